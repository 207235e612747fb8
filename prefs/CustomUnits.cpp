/*
 * Edits the custom units as a working copy held in a two-level tree: each top-level row is a
 * category and its children are unit rows, each remembering the catalogue category and name it
 * came from. BuildWorkingCopy fills the tree and the category box from the catalogue, and the
 * editing controls then show the focused row. Name and factor edits are checked when their box
 * loses the focus, through the event filter; a refusal takes the focus back and sets FEditRefused
 * until the user types again. ValidateWorkingCopy runs the pending checks and a clash test before
 * the catalogue is written by CommitCustomUnits. FUpdating keeps the page's own changes of the
 * tree from running the focus handler, so callers that need the controls refreshed call
 * VSUnitsClick themselves.
 */
#include "prefs/CustomUnits.h"

#include "app/kestmsgdlg.h"
#include "catalogue/ReferenceUnit.h"
#include "catalogue/Win1252.h"
#include "ui_CustomUnits.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <set>

// ---------------------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------------------

TUnitNode::TUnitNode(bool isCategory) : QTreeWidgetItem(NodeType), IsCategory(isCategory) {}

// Display text comes from the tree's GetText hook, which the page sets to VSUnitsGetText; without
// a hook only column 0 shows, with the name.
QVariant TUnitNode::data(int column, int role) const
{
    if (role == Qt::DisplayRole) {
        const auto* tree = qobject_cast<const TUnitsTree*>(treeWidget());
        if (tree != nullptr && tree->GetText)
            return tree->GetText(*this, column);
        return column == 0 ? Name : QString();
    }
    // The name column is narrow and many names start alike: the whole name on hovering.
    if (role == Qt::ToolTipRole)
        return Name;
    return QTreeWidgetItem::data(column, role);
}

TUnitsTree::TUnitsTree(QWidget* parent) : QTreeWidget(parent) {}

// Flattens the tree in display order, each category row followed by its unit rows. Keyboard search
// and the choice of the next row after a delete both walk this order.
QList<TUnitNode*> TUnitsTree::Rows() const
{
    QList<TUnitNode*> rows;
    for (int c = 0; c < topLevelItemCount(); ++c) {
        auto* category = static_cast<TUnitNode*>(topLevelItem(c));
        rows.append(category);
        for (int u = 0; u < category->childCount(); ++u)
            rows.append(category->UnitRow(u));
    }
    return rows;
}

// Type-ahead search: keystrokes closer together than the keyboard input interval add up to one
// prefix. With rows Foot, Furlong and Inch and Foot current, a fresh "f" starts at Furlong and
// stops there. A quick "o" then searches "fo" from Furlong: Furlong and Inch fail, the walk wraps,
// and Foot matches.
void TUnitsTree::keyboardSearch(const QString& search)
{
    if (search.isEmpty())
        return;
    const bool fresh = !FSearchTime.isValid() || FSearchTime.elapsed() > QApplication::keyboardInputInterval();
    FSearchTime.start();
    FSearch = fresh ? search : FSearch + search;

    const QList<TUnitNode*> rows = Rows();
    if (rows.isEmpty())
        return;
    // With no current row, indexOf gives -1 and the search starts at the first row.
    int start = int(rows.indexOf(static_cast<TUnitNode*>(currentItem())));
    // A fresh search moves on from the current row; typing on refines the current match.
    if (start < 0)
        start = 0;
    else if (fresh)
        start = (start + 1) % int(rows.size());
    // Each row is tried once, wrapping at the end; when none matches, the current row stays.
    for (int i = 0; i < rows.size(); ++i) {
        TUnitNode* row = rows[(start + i) % int(rows.size())];
        if (row->text(0).startsWith(FSearch, Qt::CaseInsensitive)) {
            setCurrentItem(row);
            scrollToItem(row);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------

namespace {

// Both roles have the same value but tag different boxes: kTagRole the category box, kBuiltInRole
// the reference box.
constexpr int kTagRole = Qt::UserRole;
// Entries of CmbBaseUnit: true for a built-in unit of the catalogue, false for a unit row.
constexpr int kBuiltInRole = Qt::UserRole;

// Inserts an entry at its place in alphabetical order (ignoring case), from position first on.
int InsertSorted(QComboBox* box, int first, const QString& text, const QVariant& data)
{
    // Skips every entry that sorts before or equal to the text, so a new entry goes after its
    // equals. Starting at first keeps a leading fixed entry in place; the entries from first on
    // must already be sorted. Returns the index of the new entry.
    int at = first;
    while (at < box->count() && CompareNames(box->itemText(at), text) <= 0)
        ++at;
    box->insertItem(at, text, data);
    return at;
}

// The add-category entry is skipped, so a category named like that entry's text never selects it.
// Returns -1 when nothing matches, which leaves the box blank.
int FindEntryIgnoringCase(const QComboBox* box, const QString& text)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i, kTagRole).toInt() != kAddCategoryTag && CompareNames(box->itemText(i), text) == 0)
            return i;
    }
    return -1;
}

} // namespace

// The default format uses the system separators and the default input box is QInputDialog; Setup
// and SetInputBox can replace either.
TCustomUnitsPage::TCustomUnitsPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TCustomUnitsPage>())
{
    ui->setupUi(this);
    FFormat = [] {
        TFormatSettings settings;
        settings.Separators = SystemSeparators();
        return settings;
    };
    FInputBox = [this](const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };

    // The factor line keeps a factor box wide enough for a whole number in the widest
    // notation and a reference box for a name's first words, however long the unit's name
    // after them: a factor cut to "308" would be a wrong value on screen. The name shortens
    // instead (the label elides it, with the whole name as its tooltip).
    const QFontMetrics metrics(ui->EditFactor->font());
    // Width for the longest text a factor can take, plus room for the frame.
    ui->EditFactor->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("-8.88888888888888E+308")) + 12);
    ui->CmbBaseUnit->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Kilometres per")) + 32);
    ui->CmbBaseUnit->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->CmbBaseUnit->setMinimumContentsLength(10);
    // The name takes a share of the line like the two boxes, not the room of its whole text.
    QSizePolicy namePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    namePolicy.setHorizontalStretch(1);
    ui->LblUnitName->setSizePolicy(namePolicy);

    // The tree asks the page for its display text, so each row's column 1 follows the current
    // reference.
    ui->VSUnits->GetText = [this](const TUnitNode& node, int column) { return VSUnitsGetText(node, column); };
    ui->VSUnits->header()->setStretchLastSection(true);
    ui->VSUnits->setColumnWidth(0, 100);

    // The context menu of the list; the same actions serve as the buttons' counterparts.
    FCustomPopup = new QMenu(this);
    FCustomPopup->setObjectName(QStringLiteral("CustomPopup"));
    FCustomPopup->addAction(ui->NewItem1);
    FCustomPopup->addAction(ui->Delete1);
    FCustomPopup->addSeparator();
    FCustomPopup->addAction(ui->WhatsThis2);
    // The Delete key works in the list itself.
    ui->VSUnits->addAction(ui->Delete1);

    // The editing controls follow the focused row however it moves, by mouse or keyboard.
    connect(ui->VSUnits, &QTreeWidget::currentItemChanged, this, [this] {
        if (!FUpdating)
            VSUnitsClick();
    });
    // A click on the list reaches it after the box it took the focus from has been left.
    ui->VSUnits->viewport()->installEventFilter(this);
    connect(ui->VSUnits, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        CustomPopupPopup();
        // The position is kept so the What's This help opens where the menu was shown.
        FPopupPosition = ui->VSUnits->viewport()->mapToGlobal(pos);
        FCustomPopup->popup(FPopupPosition);
    });
    // Only choices of the user: the page's own changes of the lists run no handler.
    connect(ui->CmbCategory, &QComboBox::activated, this, [this] { CmbCategoryChange(); });
    connect(ui->CmbBaseUnit, &QComboBox::activated, this, [this] { CmbBaseUnitChange(); });
    connect(ui->BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    connect(ui->BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(ui->NewItem1, &QAction::triggered, this, [this] { BtnNewClick(); });
    connect(ui->Delete1, &QAction::triggered, this, [this] { BtnDeleteClick(); });
    connect(ui->WhatsThis2, &QAction::triggered, this,
            [this] { Q_EMIT WhatsThisRequested(kUnitListHelpContext, FPopupPosition); });
    // Typing in either box after a refusal clears the flag, so clicks on the list select again.
    connect(ui->EditName, &QLineEdit::textEdited, this, [this] { FEditRefused = false; });
    connect(ui->EditFactor, &QLineEdit::textEdited, this, [this] { FEditRefused = false; });
    ui->EditName->installEventFilter(this);
    ui->EditFactor->installEventFilter(this);

    // Nothing is focused yet; BuildWorkingCopy enables the controls through VSUnitsClick when a
    // unit row gets the focus.
    EnableUnitEditing(false);
}

TCustomUnitsPage::~TCustomUnitsPage() = default;

// A null format keeps the current one.
void TCustomUnitsPage::Setup(TConvCategories* catalogue, std::function<TFormatSettings()> format)
{
    FCatalogue = catalogue;
    if (format)
        FFormat = std::move(format);
}

void TCustomUnitsPage::SetInputBox(TInputBox inputBox)
{
    FInputBox = std::move(inputBox);
}

// Controls that close the dialog, such as Cancel. Leaving a box for one of them defers that box's
// check.
void TCustomUnitsPage::AddCloseControl(QWidget* control)
{
    FCloseControls.append(control);
    control->installEventFilter(this);
}

// Turns off the focus-out checks for the rest of this session; BuildWorkingCopy turns them on
// again.
void TCustomUnitsPage::CloseWithoutApplying()
{
    FClosing = true;
    FBoxLeftForClose = nullptr;
}

// Runs the check of the box being left; any other object is ignored.
void TCustomUnitsPage::LeaveBox(QObject* box)
{
    if (box == ui->EditName)
        EditNameExit();
    else if (box == ui->EditFactor)
        EditFactorExit();
}

// Clicks on the list are swallowed while a box has refused its text.
bool TCustomUnitsPage::eventFilter(QObject* watched, QEvent* event)
{
    // When that made the box refuse its text, the click selects nothing: the user stays with
    // the row the message is about.
    if (watched == ui->VSUnits->viewport() && FEditRefused &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    // Two cases: a box loses the focus, or a close control loses it after taking it from a box. A
    // box left for a close control is only remembered. When the focus later leaves that control
    // for anything but the remembered box, the box is checked then. If the focus goes back to the
    // box, the user is still editing there.
    if (event->type() == QEvent::FocusOut && !FClosing) {
        // Leaving the window or opening a pop-up menu is no leaving of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool leaving = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // The focus has already moved on when the old owner hears of it.
        QWidget* next = QApplication::focusWidget();
        if ((watched == ui->EditName || watched == ui->EditFactor) && leaving) {
            // Cancel closes without checking anything: a refusal here would keep taking the
            // focus back from the very button meant to get out.
            if (FCloseControls.contains(next))
                FBoxLeftForClose = static_cast<QWidget*>(watched);
            else
                LeaveBox(watched);
        } else if (FCloseControls.contains(static_cast<QWidget*>(watched)) && leaving) {
            // Taken and cleared at once, so a remembered box is checked at most once.
            QWidget* box = std::exchange(FBoxLeftForClose, nullptr);
            if (box != nullptr && next != box)
                LeaveBox(box);
        }
    }
    // The event always goes on to its target; this filter only swallows the clicks above.
    return QWidget::eventFilter(watched, event);
}

// Found by the category row's name. A category added on this page that the catalogue does not have
// gives nullptr.
TConvCategory* TCustomUnitsPage::LinkedCategory(const TUnitNode* categoryRow) const
{
    if (FCatalogue == nullptr || categoryRow == nullptr)
        return nullptr;
    return FCatalogue->FindCategory(categoryRow->Name);
}

QString TCustomUnitsPage::Format(double value) const
{
    return FormatValue(value, FFormat());
}

// Every item of the tree is a TUnitNode, so the cast holds.
TUnitNode* TCustomUnitsPage::FocusedRow() const
{
    return static_cast<TUnitNode*>(ui->VSUnits->currentItem());
}

// Restores the previous FUpdating rather than clearing it, so this works inside other guarded
// changes. No VSUnitsClick runs from here.
void TCustomUnitsPage::SetFocusedRow(QTreeWidgetItem* row)
{
    const bool was = FUpdating;
    FUpdating = true;
    if (row != nullptr) {
        ui->VSUnits->setCurrentItem(row);
        ui->VSUnits->scrollToItem(row);
    } else {
        ui->VSUnits->setCurrentItem(nullptr);
    }
    FUpdating = was;
}

// Resets the session state, then fills both lists. The category box gets every category except
// temperature ones, sorted after the add entry. The tree gets a category row only for categories
// with at least one custom unit. Each unit row records the catalogue category and name it came
// from, and the commit and NameTaken use this record.
void TCustomUnitsPage::BuildWorkingCopy()
{
    FUpdating = true;
    FDeletedUnits.clear();
    FEditRefused = false;
    FClosing = false;
    FBoxLeftForClose = nullptr;
    ui->VSUnits->clear();
    ui->CmbCategory->clear();
    ui->CmbCategory->addItem(QString::fromLatin1(kAddCategoryEntry), kAddCategoryTag);

    if (FCatalogue != nullptr) {
        for (int c = 0; c < FCatalogue->Count(); ++c) {
            const TConvCategory* category = FCatalogue->Categories(c);
            if (!category->IsTemperature)
                InsertSorted(ui->CmbCategory, 1, category->Name, kCategoryTag);
            TUnitNode* categoryRow = nullptr;
            for (int u = 0; u < category->UnitCount(); ++u) {
                const TConvUnit* unit = category->Units(u);
                if (!unit->Custom)
                    continue;
                if (categoryRow == nullptr) {
                    categoryRow = new TUnitNode(true);
                    categoryRow->Name = category->Name;
                    ui->VSUnits->addTopLevelItem(categoryRow);
                }
                auto* row = new TUnitNode(false);
                row->Name = unit->Name;
                row->Factor = unit->Factor;
                row->LinkCategory = category->Name;
                row->LinkName = unit->Name;
                categoryRow->addChild(row);
            }
        }
    }

    // FUpdating is cleared before SetFocusedRow, which sets its own guard. The focus goes to the
    // first top-level row, a category row, or to nothing when the tree is empty, so the explicit
    // VSUnitsClick leaves editing disabled.
    ui->VSUnits->expandAll();
    FUpdating = false;
    SetFocusedRow(ui->VSUnits->topLevelItem(0));
    VSUnitsClick();
}

// A snapshot in tree order. ValidateWorkingCopy uses a clash's CategoryRow and UnitRow as indices
// into the tree, so this order must match the tree's.
TWorkingCopy TCustomUnitsPage::WorkingCopy() const
{
    TWorkingCopy copy;
    copy.Deleted = FDeletedUnits;
    for (int c = 0; c < ui->VSUnits->topLevelItemCount(); ++c) {
        const auto* categoryRow = static_cast<const TUnitNode*>(ui->VSUnits->topLevelItem(c));
        TWorkingCategory category;
        category.Name = categoryRow->Name;
        for (int u = 0; u < categoryRow->childCount(); ++u) {
            const TUnitNode* row = categoryRow->UnitRow(u);
            category.Units.push_back(TWorkingUnit{row->Name, row->Factor, row->LinkCategory, row->LinkName});
        }
        copy.Categories.push_back(std::move(category));
    }
    return copy;
}

// Returning false keeps the dialog open. Order matters: the box being edited is checked first,
// then a standing refusal, then name clashes across the whole working copy.
bool TCustomUnitsPage::ValidateWorkingCopy()
{
    // OK pressed with the Enter key leaves the box being edited without losing its focus:
    // its text still counts. A box that has just refused its text keeps the dialog open.
    const QWidget* focus = QApplication::focusWidget();
    // A box left for a close control has not been checked yet, so it stands in for the focus
    // widget here.
    if (FBoxLeftForClose != nullptr)
        focus = std::exchange(FBoxLeftForClose, nullptr);
    if (focus == ui->EditName && !EditNameExit())
        return false;
    // The factor box is disabled when the unit is its own reference; it then shows "1" and there
    // is nothing to check.
    if (focus == ui->EditFactor && ui->EditFactor->isEnabled() && !EditFactorExit())
        return false;
    if (FEditRefused)
        return false;

    if (FCatalogue == nullptr)
        return true;
    const std::optional<TNameClash> clash = FindNameClash(*FCatalogue, WorkingCopy());
    if (!clash)
        return true;

    // On a clash, the page comes to the front, the clashing unit row is focused and shown, and
    // after the message the name is selected for retyping.
    ShowThisPage();
    auto* categoryRow = static_cast<TUnitNode*>(ui->VSUnits->topLevelItem(clash->CategoryRow));
    SetFocusedRow(categoryRow->UnitRow(clash->UnitRow));
    VSUnitsClick();
    BeepMessageDlg(QString::fromLatin1(kNameClash).arg(clash->Name, clash->Category), TMsgDlgType::mtError,
                   QMessageBox::Ok, 0, this);
    ui->EditName->setFocus(Qt::OtherFocusReason);
    ui->EditName->selectAll();
    return false;
}

// A commit set through SetCommit replaces CommitWorkingCopy; renames is passed through unchanged.
void TCustomUnitsPage::CommitCustomUnits(std::vector<TUnitRename>* renames)
{
    if (FCatalogue == nullptr)
        return;
    if (FCommit)
        FCommit(*FCatalogue, WorkingCopy(), renames);
    else
        CommitWorkingCopy(*FCatalogue, WorkingCopy(), renames);
}

void TCustomUnitsPage::SetCommit(TCommit commit)
{
    FCommit = std::move(commit);
}

// A tab's page sits in an inner stack whose parent is the QTabWidget. Walking up the parents
// selects the page at each level of nested tabs.
void TCustomUnitsPage::ShowThisPage()
{
    for (QWidget* page = this; page != nullptr; page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
}

// ---- the list ---------------------------------------------------------------------------

QString TCustomUnitsPage::VSUnitsGetText(const TUnitNode& node, int column) const
{
    // Column 1 of a unit row pairs a number with a reference name; category rows show only their
    // name.
    if (column == 0)
        return node.Name;
    if (node.IsCategory)
        return QString();
    // How many reference units make one of this unit.
    const auto [name, factor] = RowReference(&node);
    // The reference's factor divided by the row's: a reference factor of 1.0 and a row factor of
    // 0.5 show Format(2.0), a space and the reference's name.
    return Format(factor / node.Factor) + QLatin1Char(' ') + name;
}

// The linked catalogue category's reference unit wins. Otherwise the category's unit row with
// factor exactly 1 is taken, else the row whose factor is closest to 1; the first one wins a tie.
// With factors 0.5 and 3 the distances are 0.5 and 2, so the 0.5 row is chosen. A category row
// without units falls back to the row itself.
std::pair<QString, double> TCustomUnitsPage::RowReference(const TUnitNode* row) const
{
    const TUnitNode* categoryRow = row->CategoryRow();
    if (const TConvCategory* category = LinkedCategory(categoryRow)) {
        if (const TConvUnit* reference = FindReferenceUnit(*category, false))
            return {reference->Name, reference->Factor};
    }
    const TUnitNode* best = nullptr;
    double bestDistance = 0.0;
    for (int u = 0; u < categoryRow->childCount(); ++u) {
        const TUnitNode* candidate = categoryRow->UnitRow(u);
        if (candidate->Factor == 1.0)
            return {candidate->Name, candidate->Factor};
        const double distance = std::fabs(candidate->Factor - 1.0);
        if (best == nullptr || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        return {row->Name, row->Factor};
    return {best->Name, best->Factor};
}

// A change to one row can change the category's reference, and with it the column 1 text of each
// sibling.
void TCustomUnitsPage::RepaintCategory(TUnitNode* categoryRow)
{
    for (int u = 0; u < categoryRow->childCount(); ++u)
        categoryRow->UnitRow(u)->Repaint();
}

// Editing is enabled only for a unit row; a category row or no row clears and disables the
// controls.
void TCustomUnitsPage::VSUnitsClick()
{
    TUnitNode* row = FocusedRow();
    if (row == nullptr || row->IsCategory) {
        EnableUnitEditing(false);
        return;
    }
    EnableUnitEditing(true);
    ShowUnit(row);
}

// The menu's Delete mirrors the button, which is disabled while no unit row is focused.
void TCustomUnitsPage::CustomPopupPopup()
{
    ui->Delete1->setEnabled(ui->BtnDelete->isEnabled());
}

// ---- editing controls ----------------------------------------------------------------------

void TCustomUnitsPage::EnableUnitEditing(bool enable)
{
    // Disabling also empties the controls. ShowFactor with an empty text also resets the
    // remembered factor text.
    ui->CmbCategory->setEnabled(enable);
    ui->EditName->setEnabled(enable);
    ui->EditFactor->setEnabled(enable);
    ui->CmbBaseUnit->setEnabled(enable);
    ui->BtnDelete->setEnabled(enable);
    ui->Delete1->setEnabled(enable);
    if (!enable) {
        ui->LblUnitName->clear();
        ui->CmbCategory->setCurrentIndex(-1);
        ui->EditName->clear();
        ShowFactor(QString());
        ui->CmbBaseUnit->clear();
    }
}

void TCustomUnitsPage::SelectCategoryEntry(const QString& name)
{
    // A name with no entry gives -1 and a blank box.
    ui->CmbCategory->setCurrentIndex(FindEntryIgnoringCase(ui->CmbCategory, name));
}

// Order matters. FillReferenceUnits sets FReferenceFactor and the reference entry before the
// factor is shown, but its own IsSelfReference compares against the name box's old text. The call
// here, after the name is set, gives the enable state that stands.
void TCustomUnitsPage::ShowUnit(TUnitNode* row)
{
    FEditRefused = false;
    SelectCategoryEntry(row->CategoryRow()->Name);
    FillReferenceUnits(row);
    ui->EditName->setText(row->Name);
    if (!IsSelfReference())
        ShowFactor(Format(row->Factor / FReferenceFactor));
    ui->LblUnitName->setText(QStringLiteral("x ") + row->Name);
}

// Refills the reference box with the linked category's built-in units (tagged true) and the
// category's unit rows (tagged false), all sorted together. Custom units of the catalogue come
// only through their rows.
void TCustomUnitsPage::FillReferenceUnits(TUnitNode* row)
{
    TUnitNode* categoryRow = row->CategoryRow();
    QComboBox* box = ui->CmbBaseUnit;
    box->clear();
    if (const TConvCategory* category = LinkedCategory(categoryRow)) {
        for (int u = 0; u < category->UnitCount(); ++u) {
            if (!category->Units(u)->Custom)
                InsertSorted(box, 0, category->Units(u)->Name, true);
        }
    }
    for (int u = 0; u < categoryRow->childCount(); ++u)
        InsertSorted(box, 0, categoryRow->UnitRow(u)->Name, false);

    const auto [name, factor] = RowReference(row);
    FReferenceFactor = factor;
    // Exact, case-sensitive match; with no such entry the box shows nothing.
    box->setCurrentIndex(box->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    IsSelfReference();
}

// Besides answering, sets the factor box: disabled and showing "1" when the chosen reference has
// exactly the name in the name box, enabled otherwise.
bool TCustomUnitsPage::IsSelfReference()
{
    if (ui->CmbBaseUnit->currentText() == ui->EditName->text()) {
        ui->EditFactor->setEnabled(false);
        ShowFactor(QStringLiteral("1"));
        return true;
    }
    ui->EditFactor->setEnabled(true);
    return false;
}

// The stored factor stays; only the shown ratio changes. A built-in entry takes its factor from
// the catalogue, any other entry from the unit row of that exact name, and 1.0 when neither is
// found. Row factor 0.3048 against a reference of 0.0254 shows 12.
void TCustomUnitsPage::CmbBaseUnitChange()
{
    TUnitNode* row = FocusedRow();
    if (row == nullptr || row->IsCategory)
        return;
    if (IsSelfReference()) {
        FReferenceFactor = 1.0;
        return;
    }
    const int entry = ui->CmbBaseUnit->currentIndex();
    const QString text = ui->CmbBaseUnit->currentText();
    std::optional<double> factor;
    if (entry >= 0 && ui->CmbBaseUnit->itemData(entry, kBuiltInRole).toBool()) {
        if (const TConvCategory* category = LinkedCategory(row->CategoryRow())) {
            const int at = category->IndexOfUnit(text);
            if (at >= 0)
                factor = category->Units(at)->Factor;
        }
    }
    if (!factor) {
        TUnitNode* categoryRow = row->CategoryRow();
        for (int u = 0; u < categoryRow->childCount() && !factor; ++u) {
            if (categoryRow->UnitRow(u)->Name == text)
                factor = categoryRow->UnitRow(u)->Factor;
        }
    }
    const double reference = factor.value_or(1.0);
    ShowFactor(Format(row->Factor / reference));
    FReferenceFactor = reference;
}

// Marks the page refused, which keeps list clicks swallowed and OK refused until the user types
// again.
void TCustomUnitsPage::Refuse(QWidget* box)
{
    FEditRefused = true;
    // Deferred: when the box is being left, the focus is still on its way to the other
    // control, and taking it back from inside that change would confuse both.
    QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
}

// Remembers the page's own text, so EditFactorExit can tell an untouched box from an edit.
void TCustomUnitsPage::ShowFactor(const QString& text)
{
    ui->EditFactor->setText(text);
    FFactorShown = text;
}

// A sibling row with the same name, ignoring case, always clashes.
bool TCustomUnitsPage::NameTaken(const TUnitNode* row, const QString& name) const
{
    const TUnitNode* categoryRow = row->CategoryRow();
    for (int u = 0; u < categoryRow->childCount(); ++u) {
        const TUnitNode* other = categoryRow->UnitRow(u);
        if (other != row && CompareNames(other->Name, name) == 0)
            return true;
    }
    // A catalogue unit of that name clashes unless the working copy speaks for it: then it
    // is this row or another one (renamed, moved or deleted), which has been looked at.
    const TConvCategory* category = LinkedCategory(categoryRow);
    if (category == nullptr)
        return false;
    const int at = category->IndexOfUnit(name);
    if (at < 0)
        return false;
    const TConvUnit* unit = category->Units(at);
    // A built-in unit's name is always taken.
    if (!unit->Custom)
        return true;
    // A custom unit that a deleted entry or a working row links to is freed by the working copy.
    for (const TDeletedUnit& deleted : FDeletedUnits) {
        if (ResolveLinkedUnit(*FCatalogue, deleted.Category, deleted.Name) == unit)
            return false;
    }
    for (const TUnitNode* other : ui->VSUnits->Rows()) {
        if (!other->IsCategory && ResolveLinkedUnit(*FCatalogue, other->LinkCategory, other->LinkName) == unit)
            return false;
    }
    return true;
}

// Returns true when there is nothing to check or the new name is accepted, and false after a
// refusal, which takes the focus back to the box. Text exactly equal to the row's name passes
// unchecked. Otherwise the first failing test gives the message: empty, not storable, or already
// taken.
bool TCustomUnitsPage::EditNameExit()
{
    TUnitNode* row = FocusedRow();
    if (row == nullptr || row->IsCategory)
        return true;
    const QString text = ui->EditName->text();
    if (text == row->Name)
        return true;

    QString refusal;
    if (text.isEmpty()) {
        refusal = QString::fromLatin1(kEnterUnitName);
    } else if (!Win1252::CanEncode(text)) {
        // custom.dat could not hold the name, and saving would fail after OK.
        refusal = NameNotStorableMessage(text);
    } else if (NameTaken(row, text)) {
        refusal = QString::fromLatin1(kUnitNameTaken);
    }
    if (!refusal.isEmpty()) {
        BeepMessageDlg(refusal, TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
        Refuse(ui->EditName);
        return false;
    }

    // The reference box lists this row under its old name; renaming that entry keeps the current
    // reference pointing at the row.
    for (int i = 0; i < ui->CmbBaseUnit->count(); ++i) {
        if (!ui->CmbBaseUnit->itemData(i, kBuiltInRole).toBool() && ui->CmbBaseUnit->itemText(i) == row->Name) {
            ui->CmbBaseUnit->setItemText(i, text);
            break;
        }
    }
    ui->LblUnitName->setText(QStringLiteral("x ") + text);
    row->Name = text;
    FEditRefused = false;
    RepaintCategory(row->CategoryRow());
    return true;
}

// Returns false after a refusal, as EditNameExit does. The typed number is a ratio to the chosen
// reference, so it is multiplied back: 12 against a reference factor of 0.0254 stores 0.3048.
bool TCustomUnitsPage::EditFactorExit()
{
    TUnitNode* row = FocusedRow();
    if (row == nullptr || row->IsCategory)
        return true;
    // The program's own text states the stored factor only as closely as the number format
    // allows: applying it unchanged would round the user's factor, or even refuse it.
    if (ui->EditFactor->text() == FFactorShown)
        return true;
    const std::optional<double> value = TryParseValue(ui->EditFactor->text(), FFormat().Separators);
    const double factor = value ? *value * FReferenceFactor : 0.0;
    // Unreadable text or an overflowing product only beeps; zero and unshowable factors get a
    // message.
    if (!value || !std::isfinite(factor)) {
        QApplication::beep();
        Refuse(ui->EditFactor);
        return false;
    }
    // A factor too small for a double, or so small that its ratio cannot be shown, is as
    // unusable as zero.
    if (factor == 0.0 || !FactorShowable(row, factor)) {
        BeepMessageDlg(QString::fromLatin1(kNonZeroFactor), TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
        Refuse(ui->EditFactor);
        return false;
    }
    // From now on the accepted text counts as the page's own.
    row->Factor = factor;
    FFactorShown = ui->EditFactor->text();
    FEditRefused = false;
    RepaintCategory(row->CategoryRow());
    return true;
}

// Refuses a factor whose ratio to the current reference or to the category's reference overflows.
// Factor 1e-320 against reference 1 gives about 1e320, past the largest double, so it is refused.
bool TCustomUnitsPage::FactorShowable(TUnitNode* row, double factor) const
{
    if (!std::isfinite(FReferenceFactor / factor))
        return false;
    // The list shows the row against its category's reference, which the new factor may
    // itself change.
    const double old = row->Factor;
    // The row takes the new factor only long enough for RowReference to choose a reference with it
    // in place, and gets its old value back before returning.
    row->Factor = factor;
    const double reference = RowReference(row).second;
    row->Factor = old;
    return std::isfinite(reference / factor);
}

// ---- categories --------------------------------------------------------------------------

TUnitNode* TCustomUnitsPage::FindCategoryRow(const QString& name, bool create)
{
    // Matches ignoring case. A created row goes at the end, expanded, without running the focus
    // handler.
    for (int c = 0; c < ui->VSUnits->topLevelItemCount(); ++c) {
        auto* categoryRow = static_cast<TUnitNode*>(ui->VSUnits->topLevelItem(c));
        if (CompareNames(categoryRow->Name, name) == 0)
            return categoryRow;
    }
    if (!create)
        return nullptr;
    auto* categoryRow = new TUnitNode(true);
    categoryRow->Name = name;
    const bool was = FUpdating;
    FUpdating = true;
    ui->VSUnits->addTopLevelItem(categoryRow);
    categoryRow->setExpanded(true);
    FUpdating = was;
    return categoryRow;
}

// Moves the focused unit row to the chosen category. The add entry first asks for a name. An empty
// or cancelled name, a temperature category or a name custom.dat cannot hold puts the box back on
// the row's current category. An existing entry matching ignoring case is reused, and only a new
// name is inserted in sorted place.
void TCustomUnitsPage::CmbCategoryChange()
{
    TUnitNode* row = FocusedRow();
    if (row == nullptr || row->IsCategory)
        return;
    TUnitNode* from = row->CategoryRow();
    QComboBox* box = ui->CmbCategory;

    if (box->currentIndex() >= 0 && box->itemData(box->currentIndex(), kTagRole).toInt() == kAddCategoryTag) {
        const std::optional<QString> name =
            FInputBox(QString::fromLatin1(kAddCategoryTitle), QString::fromLatin1(kAddCategoryPrompt));
        if (!name || name->isEmpty()) {
            SelectCategoryEntry(from->Name);
            return;
        }
        const int existing = FCatalogue != nullptr ? FCatalogue->IndexOf(*name) : -1;
        if (existing >= 0 && FCatalogue->Categories(existing)->IsTemperature) {
            BeepMessageDlg(QString::fromLatin1(kNoUnitsInCategory).arg(FCatalogue->Categories(existing)->Name),
                           TMsgDlgType::mtInformation, QMessageBox::Ok, 0, this);
            SelectCategoryEntry(from->Name);
            return;
        }
        if (!Win1252::CanEncode(*name)) {
            BeepMessageDlg(NameNotStorableMessage(*name), TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
            SelectCategoryEntry(from->Name);
            return;
        }
        int entry = FindEntryIgnoringCase(box, *name);
        if (entry < 0)
            entry = InsertSorted(box, 1, *name, kCategoryTag);
        box->setCurrentIndex(entry);
    }

    const QString target = box->currentText();
    // Choosing the row's own category, even in other case, changes nothing.
    if (CompareNames(target, from->Name) == 0)
        return;

    TUnitNode* to = FindCategoryRow(target, true);
    FUpdating = true;
    from->removeChild(row);
    to->addChild(row);
    to->setExpanded(true);
    // A category row left with no units goes away; the moved row has already left it.
    if (from->childCount() == 0)
        delete from;
    FUpdating = false;
    SetFocusedRow(row);
    RepaintCategory(to);

    // The reference set belongs to the new category, so the reference box and the shown ratio are
    // rebuilt; the stored factor stays.
    FillReferenceUnits(row);
    if (!IsSelfReference())
        ShowFactor(Format(row->Factor / FReferenceFactor));
}

// ---- new and delete ----------------------------------------------------------------------

void TCustomUnitsPage::BtnNewClick()
{
    // The new unit goes into the focused row's category. With no focus it goes into the first
    // category in the box's order (entry 1, after the add entry), whose row is created if needed.
    TUnitNode* focused = FocusedRow();
    TUnitNode* categoryRow = nullptr;
    if (focused != nullptr) {
        categoryRow = focused->CategoryRow();
    } else if (ui->CmbCategory->count() > 1) {
        categoryRow = FindCategoryRow(ui->CmbCategory->itemText(1), true);
    } else {
        // No category to put a unit in: the catalogue has none that takes custom units.
        return;
    }

    auto* row = new TUnitNode(false);
    // The default name is not checked here; ValidateWorkingCopy catches a clash before OK.
    row->Name = QString::fromLatin1(kNewUnitName);
    row->Factor = 1.0;
    FUpdating = true;
    categoryRow->addChild(row);
    categoryRow->setExpanded(true);
    FUpdating = false;
    SetFocusedRow(row);
    RepaintCategory(categoryRow);
    EnableUnitEditing(true);
    ShowUnit(row);
    ui->EditName->setFocus(Qt::OtherFocusReason);
    ui->EditName->selectAll();
}

void TCustomUnitsPage::BtnDeleteClick()
{
    // The next row in display order takes the focus, or the previous one when this was the last.
    TUnitNode* row = FocusedRow();
    if (row == nullptr || row->IsCategory)
        return;

    const QList<TUnitNode*> rows = ui->VSUnits->Rows();
    const int at = int(rows.indexOf(row));
    TUnitNode* candidate = at + 1 < rows.size() ? rows[at + 1] : (at > 0 ? rows[at - 1] : nullptr);

    // Only a row that came from the catalogue is recorded for deletion; a row added on this page
    // has no link name.
    if (!row->LinkName.isEmpty())
        FDeletedUnits.push_back(TDeletedUnit{row->LinkName, row->LinkCategory});

    TUnitNode* categoryRow = row->CategoryRow();
    FUpdating = true;
    delete row;
    if (categoryRow->childCount() == 0) {
        // When the unit was the last row of the list and alone in its category, the candidate was
        // that category row, which is about to go. The choice is made again without it: with rows
        // A, a1, B, b1, deleting b1 first picks B, then a1.
        if (candidate == categoryRow) {
            const QList<TUnitNode*> left = ui->VSUnits->Rows();
            const int c = int(left.indexOf(categoryRow));
            candidate = c + 1 < left.size() ? left[c + 1] : (c > 0 ? left[c - 1] : nullptr);
        }
        delete categoryRow;
    } else {
        RepaintCategory(categoryRow);
    }
    FUpdating = false;
    // A null candidate leaves nothing focused, and VSUnitsClick then disables editing.
    SetFocusedRow(candidate);
    VSUnitsClick();
}
