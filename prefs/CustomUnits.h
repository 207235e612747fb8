#pragma once

#include "catalogue/CatUnits.h"
#include "core/CustomUnitsCommit.h"
#include "core/NumberFormat.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace Ui {
class TCustomUnitsPage;
}

inline constexpr const char* kEnterUnitName = "Please enter a name for this unit.";
inline constexpr const char* kUnitNameTaken = "A unit with that name already exists.\rPlease enter a different name.";
inline constexpr const char* kNonZeroFactor = "Please enter a non-zero factor.";
inline constexpr const char* kAddCategoryTitle = "Add Category";
inline constexpr const char* kAddCategoryPrompt = "Enter the name of the new category";
inline constexpr const char* kAddCategoryEntry = "<Add Category>";
inline constexpr const char* kNoUnitsInCategory = "Sorry, you cannot add units to the %1 category.";
inline constexpr const char* kNewUnitName = "New unit";

// Tags of the entries of CmbCategory.
inline constexpr int kCategoryTag = 0;
inline constexpr int kAddCategoryTag = 100;

// Pop-up help number of the unit list.
inline constexpr int kUnitListHelpContext = 208;

// One row of the unit list and its record.
class TUnitNode : public QTreeWidgetItem
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
    explicit TUnitNode(bool isCategory);

    // The texts come from the list's text callback, so they always follow the records.
    QVariant data(int column, int role) const override;
    // Tells the list that the texts of this row may have changed.
    void Repaint() { emitDataChanged(); }

    QString Name;
    double Factor = 1.0;
    // Unit rows: the catalogue unit the row was made from (see TWorkingUnit). Category rows
    // are linked to the catalogue category of their name, looked up when needed.
    QString LinkCategory;
    QString LinkName;
    bool IsCategory = false;

    TUnitNode* CategoryRow() { return IsCategory ? this : static_cast<TUnitNode*>(parent()); }
    const TUnitNode* CategoryRow() const { return IsCategory ? this : static_cast<const TUnitNode*>(parent()); }
    TUnitNode* UnitRow(int index) const { return static_cast<TUnitNode*>(child(index)); }
};

// The two-column unit list. Type-ahead searches every row, not only the siblings of the
// current one.
class TUnitsTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TUnitsTree(QWidget* parent = nullptr);

    std::function<QString(const TUnitNode& node, int column)> GetText;

    void keyboardSearch(const QString& search) override;
    // Every row, category rows followed by their unit rows.
    QList<TUnitNode*> Rows() const;

private:
    QString FSearch;
    QElapsedTimer FSearchTime;
};

// The "Custom Units" page of the preferences dialog: edits a working copy of the user's
// units, applied to the catalogue only on OK.
class TCustomUnitsPage : public QWidget
{
    Q_OBJECT

public:
    explicit TCustomUnitsPage(QWidget* parent = nullptr);
    ~TCustomUnitsPage() override;

    // The catalogue stays owned by the main window; format gives the current notation and
    // precision (and the user's separators) for every number shown or read.
    void Setup(TConvCategories* catalogue, std::function<TFormatSettings()> format);

    // Asks for a text; none when cancelled. Replaceable so that tests answer it.
    using TInputBox = std::function<std::optional<QString>(const QString& title, const QString& prompt)>;
    void SetInputBox(TInputBox inputBox);

    // At every showing of the dialog: rebuilds the working copy from the catalogue.
    void BuildWorkingCopy();
    // Controls that close the dialog without applying anything (Cancel): moving the focus
    // from a box to one of them does not count as leaving the box. Should the focus move on
    // from there to anything but that box, the box is left then.
    void AddCloseControl(QWidget* control);
    // The dialog closes without OK: nothing typed is applied or refused any more until the
    // next showing.
    void CloseWithoutApplying();
    // On OK, before anything is committed: applies the text of the box being edited, then
    // checks the names of the whole working copy. On a problem it shows the message, selects
    // the row and returns false; the dialog must then stay open.
    bool ValidateWorkingCopy();
    // On OK: applies the working copy to the catalogue; the units renamed in place are
    // appended to renames (when given).
    void CommitCustomUnits(std::vector<TUnitRename>* renames = nullptr);
    // What CommitCustomUnits runs: CommitWorkingCopy unless replaced (tests make the commit
    // fail part-way with it); an empty function restores CommitWorkingCopy.
    using TCommit = std::function<void(TConvCategories&, const TWorkingCopy&, std::vector<TUnitRename>*)>;
    void SetCommit(TCommit commit);
    // A snapshot of the list and the deleted units.
    TWorkingCopy WorkingCopy() const;

    // Handlers of the controls.
    void VSUnitsClick();
    QString VSUnitsGetText(const TUnitNode& node, int column) const;
    void CmbCategoryChange();
    void CmbBaseUnitChange();
    // The two boxes apply their text when they lose focus; false when it was refused.
    bool EditNameExit();
    bool EditFactorExit();
    void BtnNewClick();
    void BtnDeleteClick();
    void CustomPopupPopup();

    // Operations of the page.
    void EnableUnitEditing(bool enable);
    void ShowUnit(TUnitNode* row);
    void FillReferenceUnits(TUnitNode* row);
    // Name and factor of the unit the row's factor is shown against.
    std::pair<QString, double> RowReference(const TUnitNode* row) const;
    bool IsSelfReference();
    TUnitNode* FindCategoryRow(const QString& name, bool create);

    // The focused row (the list's current row), or none.
    TUnitNode* FocusedRow() const;
    double ReferenceFactor() const { return FReferenceFactor; }
    const std::vector<TDeletedUnit>& DeletedUnits() const { return FDeletedUnits; }
    QMenu* CustomPopup() const { return FCustomPopup; }

Q_SIGNALS:
    // "What's This?" of the list's menu: the dialog shows the pop-up topic where the menu
    // was opened.
    void WhatsThisRequested(int helpContext, const QPoint& globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The catalogue category a category row stands for, or none.
    TConvCategory* LinkedCategory(const TUnitNode* categoryRow) const;
    QString Format(double value) const;
    void SetFocusedRow(QTreeWidgetItem* row);
    void SelectCategoryEntry(const QString& name);
    void RepaintCategory(TUnitNode* categoryRow);
    // Puts the focus back into a box whose text was refused.
    void Refuse(QWidget* box);
    // Writes the factor box as the program's own text, which leaving the box does not apply.
    void ShowFactor(const QString& text);
    // Whether a name would meet another unit in the row's category once the working copy is
    // committed: a unit that stays in the catalogue, or another row of the category row.
    bool NameTaken(const TUnitNode* row, const QString& name) const;
    // Whether the factor can be shown, in the box and in the list, as a finite ratio.
    bool FactorShowable(TUnitNode* row, double factor) const;
    void LeaveBox(QObject* box);
    void ShowThisPage();

    std::unique_ptr<Ui::TCustomUnitsPage> ui;
    QMenu* FCustomPopup = nullptr;
    QPoint FPopupPosition;
    TConvCategories* FCatalogue = nullptr;
    std::function<TFormatSettings()> FFormat;
    TInputBox FInputBox;
    TCommit FCommit;

    std::vector<TDeletedUnit> FDeletedUnits;
    double FReferenceFactor = 1.0;
    // The list is being changed by the page, which shows the right row itself afterwards.
    bool FUpdating = false;
    // A box has just refused its text and has the focus back; OK must not go on.
    bool FEditRefused = false;
    // The text the program last wrote into the factor box; only a different text is applied.
    QString FFactorShown;
    QList<QWidget*> FCloseControls;
    // A box whose focus went to a close control: it is left when the focus moves on.
    QWidget* FBoxLeftForClose = nullptr;
    // The dialog is closing without OK.
    bool FClosing = false;
};
