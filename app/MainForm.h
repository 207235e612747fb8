#pragma once

#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "core/ExitCodes.h"
#include "core/NumberFormat.h"
#include "core/RowOrder.h"
#include "core/TermsFile.h"
#include "core/TermsFileReader.h"
#include "prefs/PrefsHost.h"
#include "updater/UpdateHost.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHelpEvent;
class QLabel;
class QListView;
class QMenu;
class QTimer;

// Follows the file error when custom.dat could not be written after the preferences dialog.
inline constexpr const char* kCustomUnitsNotSaved = "Your changes to the custom units were not saved.";

namespace Ui {
class TMainForm;
} // namespace Ui
class TListTypeAhead;
class TRowListModel;

// The main window: the converter page, the glossary page and the about page, the one
// catalogue and the glossary table of the program. Its implementation is split by concern:
// MainForm.cpp (creation, messages, layout, destruction), MainForm_Converter.cpp,
// MainForm_Glossary.cpp, MainForm_Commands.cpp (menus, tool bar, help, links, clipboard) and
// MainForm_Settings.cpp (the window's state between runs).
class TMainForm : public QMainWindow, public TPrefsHost, public TUpdateHost
{
    Q_OBJECT

public:
    // dataFolder: where the data files are looked up; empty means the folder of the program
    // file. arguments: the command-line arguments without the program name (read for
    // "/readonly"). The window loads its data here; when that fails it has shown the message
    // and TerminateRequested() is true, and it must not be shown.
    explicit TMainForm(const QString& dataFolder = QString(), const QStringList& arguments = QStringList(),
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Number format and update reminder, set by the preferences dialog and the settings.
    quint8 NumberFormat = 0;
    int Precision = 15;
    int UpdateCheck = 1;

    TConvCategories& Catalogue() override;
    bool ReadOnly() const override { return FReadOnly; }
    // The data folder, always ending with a separator.
    QString DataFolder() const override { return FDataFolder; }
    QString HtmlHelpPath() const { return FHtmlHelpPath; }
    QString ProductVersion() const { return FProductVersion; }
    QString FileVersion() const { return FFileVersion; }
    const QPixmap& LogoPicture() const { return FLogoPicture; }
    // The current notation and precision with the user's separators.
    TFormatSettings FormatSettings() const override;
    QWidget* HostWindow() override { return this; }
    TDisplayPreferences DisplayPreferences() const override;
    void SetDisplayPreferences(const TDisplayPreferences& preferences) override;

    // Settings: applied after creation, saved before destruction (by the preferences dialog
    // object, which lives in between). RestoreSettings selects the first units when nothing
    // is stored; LoadSettings returns whether anything was.
    void RestoreSettings() override;
    bool LoadSettings();
    void SaveSettings() override;
    // Sizes the window around its pages and makes that its minimum (large-fonts screens).
    void FitToPages();

    // The converter's part of the Preferences command, after OK.
    void RefreshAfterPreferences();
    // Units of the catalogue were renamed in place (the custom units editor's commit): the
    // converter's remembered selection follows the new names, so that RefreshAfterPreferences
    // finds the units again. Each remembered name is matched against the names before the
    // commit, once (the first rename of it counts), so that swapped or chained names do not
    // carry a selection on to another unit.
    void FollowUnitRenames(const std::vector<TUnitRename>& renames) override;
    TConvUnit* FindReferenceUnit(TConvCategory* category, bool includeCustom) const;
    void CheckForUpdates() override;
    // The update-check reminder (MainForm_Updates.cpp): Timer runs once, about a second after
    // the window is created.
    QTimer* Timer = nullptr;
    void TimerTimer();
    void RemindUpdateCheck();
    void ShowHelpTopic(const QString& topic) override;

    // Lifecycle. A fatal data-file problem or the quit message asks the program to end; a
    // request made before the message loop runs ends it as soon as it starts. The loop
    // returns exitCode.
    void RequestTerminate(int exitCode = 0);
    bool TerminateRequested() const { return FTerminateRequested; }
    // Non-zero when a data file could not be loaded: the program then ends with it.
    int TerminateExitCode() const { return FTerminateExitCode; }
    // The registered message "MorvexToolsMessage": 1 ends the program, anything else is ignored.
    void HandleRegisteredMessage(quint32 wParam);
    // Sets the client area (the window without its menu bar) to width x height pixels.
    void ResizeClient(int width, int height);
    void FormResize();

    // Unit data (units.dat, custom.dat).
    bool LoadCatalogue();
    void ReloadCatalogue() override;
    void SaveCustomUnits();

    // Converter page. The selection state; none is nullptr. FromUnit, ToUnit and
    // CategoryFilter point into the catalogue and are never owned.
    TConvUnit* FromUnit = nullptr;
    TConvUnit* ToUnit = nullptr;
    TConvCategory* CategoryFilter = nullptr;
    bool Reverse = false;
    // The page writes a value box; its change handler ignores it. Set from creation until the
    // first recalculation.
    bool Updating = true;

    void FillCategories();
    void SetCategoryFilter(TConvCategory* category);
    void FillFromUnits();
    // The input list's rows of every unit, in catalogue order (not yet sorted).
    std::vector<TNamedRow> AllUnitRows() const;
    void FillToUnits();
    void SelectFromUnit(TConvUnit* unit);
    void SelectToUnit(TConvUnit* unit);
    // Selects the unit's row in the list (row 0 when it is not there), without the click.
    void SelectUnitRow(QListView* list, TConvUnit* unit);
    void SetFromUnit(TConvUnit* unit);
    void SetToUnit(TConvUnit* unit);
    void UpdateFactor();
    void Recalculate();
    void CopyConversion();

    // Work the first paint does not need, done right after that paint or at first use, once:
    // filling the term list from the glossary read at creation (and selecting the restored
    // term), and fitting the drop-downs of the category and recent-units boxes to their
    // entries. A caller that looks at these before the window has painted calls it.
    void CompleteStartup();

    // Glossary page (terms.dat). LoadTerms reads it and takes it as TakeTerms does.
    bool LoadTerms();
    void ReloadTerms() override;
    void FillTermList();
    void StoreTerm(quint64 number, const QString& term, const QString& definition);
    const TTermTable& Terms() const { return FTerms; }
    void CopyTerm();
    // Selects the term of that number in the list and shows it; false when it is not listed.
    bool SelectTerm(qint64 number);
    // The restored term: selected as SelectTerm does, or, while the term list waits to be
    // filled, once it is.
    void RestoreTerm(qint64 number);
    // The number of the selected term; none when no term is selected.
    std::optional<quint64> SelectedTermNumber() const;

    // The handlers of the controls, bound in the constructor.
    void CmbCatsChange();
    void LstFromUnitsClick();
    void LstToUnitsClick();
    void CmbFromUnitChange();
    void CmbFromUnitExit();
    void EditToUnitChange();
    void EditFromValueChange();
    void EditToValueChange();
    void EditTermChange();
    void LstTermsClick();
    void LstTermsDblClick();

    // Commands: the menus, the tool bar and the pop-up menus.
    void Preferences1Click();
    void OpenCalculator1Click();
    void Exit1Click();
    void Edit1Click();
    void Cut2Click();
    void Copy2Click();
    void Paste2Click();
    void CopyConversiontoClipboard1Click();
    void Contents1Click();
    void About1Click();
    void SendFeedback1Click();
    void CheckforUpdate1Click();
    void BtnWebsiteClick();
    void ToolButton1Click();
    void ImgLogoClick();
    void PageControlChange();
    void SheetAboutShow();
    // Right click of a control with a help number: the edit pop-up also remembers the
    // control its editing items act on. Both then open their menu at globalPosition.
    void EditContextPopup(QWidget* control, const QPoint& globalPosition) override;
    void ItemContextPopup(QWidget* control, const QPoint& globalPosition);
    void EditHelpPopupPopup();
    void WhatsThis1Click();
    void WhatsThis2Click();
    void Undo1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void SelectAll1Click();
    QMenu* HelpPopup() const { return FHelpPopup; }
    QMenu* EditHelpPopup() const { return FEditHelpPopup; }
    QWidget* PopupControl() const { return FPopupControl; }
    // The help number "What's This?" shows.
    int HelpPopupContext() const;
    // The calculator programs tried in turn, the first that starts wins.
    static QStringList CalculatorPrograms();

    // The tooltip of a list item too long for its list: true, with the item's text and row,
    // when the item under position (viewport coordinates) is wider than the list less 25
    // pixels.
    static bool ListItemHint(const QListView* list, const QPoint& position, QString* text, QRect* rect);
    static constexpr int kListHintMargin = 25;
    static constexpr int kListHintHideMs = 3500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    // Takes the glossary read, or shows why it could not be read and asks the program to
    // end; false then, and the table is empty.
    bool TakeTerms(TTermsFileResult read);
    // Shows the catalogue's load failure, if any, and asks the program to end; false then.
    bool CatalogueLoaded(const TLoadResult& result);
    // The reload's lists once the catalogue is loaded (or failed to load).
    void ListCatalogue(bool loaded);
    void StartUpdateReminder();
    void FormDestroy();
    void ReadVersionInfo();
    void DetectReadOnly(const QStringList& arguments);
    void ConnectHandlers();
    void ConnectCommands();
    bool ShowListItemHint(QListView* list, QHelpEvent* event);
    // The selected units and category by name, so that they are found again after the
    // catalogue's objects have been replaced.
    void RememberSelection();

    // Key-down of both unit boxes: Backspace and Delete stop the next completion.
    void EditToUnitKeyDown(int key);
    // Key filter of both value boxes; true when the typed character is to be discarded.
    bool EditFromValueKeyPress(const QString& text, Qt::KeyboardModifiers modifiers) const;
    // Type-ahead shared by the two unit boxes.
    void SearchUnit(QListView* list, bool fromSide);
    void AddRecentUnit(const QString& name);
    // A unit's name in its label beside a value box, shortened to fit the label with the
    // symbol kept; the whole name is the label's tooltip.
    void ShowUnitCaption(QLabel* label, const QString& name);
    // Drops the converter's references to objects no longer in the catalogue.
    void DropStaleReferences();
    void ClearUnitLists();
    // Selects a row of a list as the program's own change; the click handler runs once.
    void SelectListRow(QListView* list, int row);
    // The rows of LstFromUnits, LstToUnits or LstTerms.
    TRowListModel* RowsOf(const QListView* list) const;
    // The unit a row of LstFromUnits or LstToUnits holds; none for no row.
    TConvUnit* UnitAt(const QListView* list, int row) const;
    // The selected row of a list, -1 for none.
    static int SelectedRow(const QListView* list);
    // Raises the window's minimum size to what its pages need, whenever that grows.
    void KeepContentsWhole();
    // Fits a combo box's drop-down to its longest entry: measures the entries first .. last,
    // and with grow only widens the drop-down to them, else fits it to them alone.
    static void FitDropDown(QComboBox* combo, int first, int last, bool grow);
    // Scrolls a list so that its selected row is in view.
    static void ScrollSelectionIntoView(QListView* list);
    static constexpr const char* kSelectionShownProperty = "selectionShown";

    std::unique_ptr<Ui::TMainForm> ui;
    std::unique_ptr<TConvCategories> FCatalogue;
    TTermTable FTerms;
    // The rows of the three lists (LstFromUnits, LstToUnits, LstTerms), their models: each
    // row the name the catalogue or the glossary holds and what it stands for (a unit, a term
    // number), without an item object or a copy of the text a row.
    TRowListModel* FFromRows = nullptr;
    TRowListModel* FToRows = nullptr;
    TRowListModel* FTermRows = nullptr;
    // Type-ahead of the two unit lists and the term list (children of the lists).
    TListTypeAhead* FFromTypeAhead = nullptr;
    TListTypeAhead* FToTypeAhead = nullptr;
    TListTypeAhead* FTermTypeAhead = nullptr;
    QString FDataFolder;
    // terms.dat, read from the window's creation on while the window is built and the units
    // are read; taken before anything depends on it.
    std::unique_ptr<TTermsFileReader> FTermsReader;
    // The units read before the controls are built (none when reading them would convert
    // files), and the input list's rows of all units, sorted meanwhile; the first fill of
    // the input list takes them.
    std::optional<TLoadResult> FEarlyUnits;
    std::unique_ptr<TRowSorter> FAllUnitsSorter;
    std::optional<std::vector<TNamedRow>> FSortedAllUnits;
    QString FHtmlHelpPath;
    QString FProductVersion;
    QString FFileVersion;
    QPixmap FLogoPicture;
    bool FReadOnly = false;
    bool FTerminateRequested = false;
    // The glossary is read but its list not yet filled; the term to select then.
    bool FTermListPending = false;
    // The drop-downs' widths are not yet fitted to their entries.
    bool FDropDownsPending = true;
    // Whether the styles left for after the first paint (the banded drawing of the controls
    // that keystrokes repaint, the category box's drop-down) are still to be set.
    bool FStylesPending = true;
    bool FStartupQueued = false;
    std::optional<qint64> FPendingTerm;
    int FTerminateExitCode = 0;

    // The page writes a unit box, or the last key there was Backspace or Delete.
    bool NoSearch = false;
    // The recent list of CmbFromUnit is being changed by the page.
    bool FRecentUpdating = false;
    // A list's selection is being set by the page, which runs the click handler itself.
    bool FSelecting = false;

    // Names of the selection (category name, unit name); the filter's category name.
    QString FFromCategoryName;
    QString FFromUnitName;
    QString FToCategoryName;
    QString FToUnitName;
    QString FFilterName;

    QMenu* FHelpPopup = nullptr;
    QMenu* FEditHelpPopup = nullptr;
    QPointer<QWidget> FPopupControl;
    QPoint FHelpPopupPosition;
};
