// The main window's commands: menus, tool bar, the two pop-up menus with "What's This?" and
// editing, help, the copy command that follows the active tab, the calculator, the links,
// the about box and page, and the tooltips of list items too long for their list.
#include "app/MainForm.h"
#include "ui_MainForm.h"

#include "app/Accessibility.h"
#include "app/BuiltInPicture.h"
#include "app/HelpWindow.h"
#include "app/MakerLinks.h"
#include "app/PopupHelp.h"
#include "app/about.h"
#include "prefs/prefs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

// Name of the dynamic property that holds a control's help number. ConnectCommands sets it on each
// control in kControlHelp, and both pop-up handlers copy it onto FHelpPopup, where
// HelpPopupContext reads it back, so either menu's "What's This?" finds the number in one place.
constexpr const char* kHelpContextProperty = "helpContext";
// The shared copy command's two captions, swapped by PageControlChange to match the tab. In Qt
// action text a single & marks the accelerator letter and && shows a literal ampersand.
constexpr const char* kCopyConversionCaption = "C&opy Conversion to Clipboard";
constexpr const char* kCopyTermCaption = "C&opy Term && Definition to Clipboard";

// Help numbers of the window's controls and which pop-up menu each uses.
struct TControlHelp
{
    // Object name of the control, looked up with findChild, so it must match the name in the
    // form's design.
    const char* Control;
    // Help number stored in the control's help property and read by "What's This?".
    int Number;
    // True picks the edit pop-up (editing items plus "What's This?"); false picks the pop-up with
    // "What's This?" alone.
    bool EditMenu;
};

// A list and the text box that searches it share a number (EditToUnit and LstToUnits both 103), so
// both show the same help. The category box has no text editing, so it gets only the help pop-up.
constexpr TControlHelp kControlHelp[] = {
    {"EditFromValue", 101, true}, {"EditToValue", 102, true},   {"EditToUnit", 103, true},
    {"LstToUnits", 103, false},   {"EditTerm", 104, true},      {"LstTerms", 104, false},
    {"CmbFromUnit", 105, true},   {"LstFromUnits", 105, false}, {"CmbCats", 106, false},
};

// False both when the clipboard offers no MIME data and when the data has no text; this decides
// whether Paste is enabled in both menus.
bool ClipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

// The wait cursor for the life of the object.
class TWaitCursor
{
public:
    // Qt stacks override cursors, so each set must be paired with exactly one restore; the
    // destructor does that on every way out of the scope. Copying is deleted so one object cannot
    // restore twice.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// Wires the menus, builds the tool bar and the two pop-up menus, and sets up help numbers,
// tooltips and links. Every step reaches controls through ui or findChild by object name, so the
// designer's controls must already exist.
void TMainForm::ConnectCommands()
{
    connect(ui->Preferences1, &QAction::triggered, this, &TMainForm::Preferences1Click);
    connect(ui->OpenCalculator1, &QAction::triggered, this, &TMainForm::OpenCalculator1Click);
    connect(ui->Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(ui->Edit1, &QMenu::aboutToShow, this, &TMainForm::Edit1Click);
    connect(ui->Cut2, &QAction::triggered, this, &TMainForm::Cut2Click);
    connect(ui->Copy2, &QAction::triggered, this, &TMainForm::Copy2Click);
    connect(ui->Paste2, &QAction::triggered, this, &TMainForm::Paste2Click);
    connect(ui->CopyConversiontoClipboard1, &QAction::triggered, this, &TMainForm::CopyConversiontoClipboard1Click);
    connect(ui->Contents1, &QAction::triggered, this, &TMainForm::Contents1Click);
    connect(ui->About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(ui->SendFeedback1, &QAction::triggered, this, &TMainForm::SendFeedback1Click);
    connect(ui->CheckforUpdate1, &QAction::triggered, this, &TMainForm::CheckforUpdate1Click);
    // The window's shortcuts work wherever the focus is inside it.
    for (QAction* action : {ui->OpenCalculator1, ui->Exit1, ui->CopyConversiontoClipboard1, ui->Contents1})
        action->setShortcutContext(Qt::WindowShortcut);

    // The tool bar: flat buttons with image and caption.
    struct TButton
    {
        // Object name, which PageControlChange later uses to find the copy button; a null name
        // marks a separator entry.
        const char* Name;
        const char* Caption;
        const char* Hint;
        const char* Icon;
        // Member handler run by the button's click.
        void (TMainForm::*Handler)();
    };
    // The all-null entry puts a separator between the program's own buttons and the link buttons.
    const TButton buttons[] = {
        {"BtnCopyOutput", " Copy Output", "Copy the current output to the clipboard (Ctrl+Shift+C)",
         ":/images/copy.png", &TMainForm::CopyConversiontoClipboard1Click},
        {"BtnCalculator", " Calculator", "Open Calculator (F6)", ":/images/calculator.png",
         &TMainForm::OpenCalculator1Click},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"BtnWebsite", " Morvex Website", "Visit Morvex's website", ":/images/website.png",
         &TMainForm::BtnWebsiteClick},
        {"ToolButton1", " Send to a Friend", "Let a friend know about the program", ":/images/mail.png",
         &TMainForm::ToolButton1Click},
    };
    ui->ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Buttons are added in table order, so the table order is the tool bar's order.
    for (const TButton& entry : buttons) {
        if (entry.Name == nullptr) {
            ui->ToolBar1->addSeparator();
            continue;
        }
        // Parented to the tool bar, so the tool bar owns and deletes it; addWidget below places
        // it.
        auto* button = new QToolButton(ui->ToolBar1);
        button->setObjectName(QLatin1String(entry.Name));
        button->setText(QLatin1String(entry.Caption));
        button->setToolTip(QLatin1String(entry.Hint));
        button->setIcon(BuiltInIcon(QLatin1String(entry.Icon)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        // Connects directly to the member pointer from the table, so a new button needs only a new
        // entry.
        connect(button, &QToolButton::clicked, this, entry.Handler);
        ui->ToolBar1->addWidget(button);
    }

    // The pop-up menus.
    FHelpPopup = new QMenu(this);
    FHelpPopup->setObjectName(QStringLiteral("HelpPopup"));
    FHelpPopup->addAction(ui->WhatsThis1);
    // The edit pop-up reuses the window's actions, so its items' enabled state is shared with any
    // other place those actions appear.
    FEditHelpPopup = new QMenu(this);
    FEditHelpPopup->setObjectName(QStringLiteral("EditHelpPopup"));
    FEditHelpPopup->addAction(ui->WhatsThis2);
    FEditHelpPopup->addSeparator();
    FEditHelpPopup->addAction(ui->Undo1);
    FEditHelpPopup->addSeparator();
    FEditHelpPopup->addActions({ui->Cut1, ui->Copy1, ui->Paste1, ui->Delete1});
    FEditHelpPopup->addSeparator();
    FEditHelpPopup->addAction(ui->SelectAll1);
    // Runs before each showing, so the editing items reflect the clicked control's current
    // selection, undo and clipboard state.
    connect(FEditHelpPopup, &QMenu::aboutToShow, this, &TMainForm::EditHelpPopupPopup);
    connect(ui->WhatsThis1, &QAction::triggered, this, &TMainForm::WhatsThis1Click);
    connect(ui->WhatsThis2, &QAction::triggered, this, &TMainForm::WhatsThis2Click);
    connect(ui->Undo1, &QAction::triggered, this, &TMainForm::Undo1Click);
    connect(ui->Cut1, &QAction::triggered, this, &TMainForm::Cut1Click);
    connect(ui->Copy1, &QAction::triggered, this, &TMainForm::Copy1Click);
    connect(ui->Paste1, &QAction::triggered, this, &TMainForm::Paste1Click);
    connect(ui->Delete1, &QAction::triggered, this, &TMainForm::Delete1Click);
    connect(ui->SelectAll1, &QAction::triggered, this, &TMainForm::SelectAll1Click);

    // Gives each listed control its help number and a right-click handler that opens the pop-up
    // its table entry names.
    for (const TControlHelp& entry : kControlHelp) {
        auto* control = findChild<QWidget*>(QLatin1String(entry.Control));
        control->setProperty(kHelpContextProperty, entry.Number);
        const bool editMenu = entry.EditMenu;
        // source is the widget that got the click and control the one the menu acts on. They
        // differ for an editable combo box: a click at (5,3) in its text box is mapped from the
        // text box's coordinates, while the combo box itself is passed on.
        const auto popup = [this, control, editMenu](QWidget* source, const QPoint& position) {
            const QPoint global = source->mapToGlobal(position);
            if (editMenu)
                EditContextPopup(control, global);
            else
                ItemContextPopup(control, global);
        };
        // A custom context-menu policy makes Qt emit customContextMenuRequested instead of showing
        // the widget's built-in menu.
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, this,
                [control, popup](const QPoint& position) { popup(control, position); });
        // An editable combo box receives the right click in its text box.
        if (auto* combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->lineEdit() != nullptr) {
            QLineEdit* edit = combo->lineEdit();
            edit->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(edit, &QWidget::customContextMenuRequested, this,
                    [edit, popup](const QPoint& position) { popup(edit, position); });
        }
    }
    ApplyWhatsThisTexts(this);

    // Long list items show their whole text as a tooltip.
    for (QListView* list : {ui->LstFromUnits, ui->LstToUnits})
        list->viewport()->installEventFilter(this);

    // The about page's own show step runs after the shared page handling, only when that tab
    // becomes current.
    connect(ui->PageControl, &QTabWidget::currentChanged, this, [this] {
        PageControlChange();
        if (ui->PageControl->currentWidget() == ui->SheetAbout)
            SheetAboutShow();
    });
    // The converter's caption stands until the first tab change lets PageControlChange set it.
    ui->CopyConversiontoClipboard1->setText(QLatin1String(kCopyConversionCaption));

    // Links of the logos and footers.
    for (QWidget* logo : {static_cast<QWidget*>(ui->ImgLogo), static_cast<QWidget*>(ui->ImgLogo2)}) {
        logo->setCursor(Qt::PointingHandCursor);
        logo->installEventFilter(this);
    }
    for (QLabel* label : {ui->LblFooter1, ui->LblTermFooter2}) {
        // With external opening off, the label emits linkActivated instead of following the link
        // itself; the handler ignores the link text and always opens the website.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this, [this] { BtnWebsiteClick(); });
        MarkAsLink(label);
    }
    for (QLabel* logo : {ui->ImgLogo, ui->ImgLogo2})
        MarkAsLink(logo, QStringLiteral("Morvex website"));
    ApplyAccessibleNames(this);
}

// ---- File menu -------------------------------------------------------------------------

void TMainForm::Preferences1Click()
{
    // The one dialog object of the program, created right after the window.
    auto* prefs = findChild<TPrefsForm*>(QString(), Qt::FindDirectChildrenOnly);
    // No preferences dialog among the direct children means the command does nothing.
    if (prefs == nullptr)
        return;
    // The page is refreshed only after OK; Cancel leaves the converter untouched.
    if (prefs->exec() == QDialog::Accepted)
        RefreshAfterPreferences();
}

// Tried in this order by OpenCalculator1Click, so an earlier entry wins whenever it is installed.
QStringList TMainForm::CalculatorPrograms()
{
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
}

// The loop stops at the first program that startDetached reports started; when none starts,
// nothing happens apart from the wait cursor.
void TMainForm::OpenCalculator1Click()
{
    // Whether a calculator started is not reported: there is nothing the user could do.
    const TWaitCursor wait;
    for (const QString& program : CalculatorPrograms()) {
        if (QProcess::startDetached(program, {}))
            break;
    }
}

void TMainForm::Exit1Click()
{
    // close() alone only hides the window; RequestTerminate also ends the message loop with exit
    // code 0, or ends it as soon as the loop starts when asked earlier.
    close();
    RequestTerminate();
}

// ---- Edit menu -------------------------------------------------------------------------

namespace {

// The focused control as an edit box: a text box of the window, the text part of an
// editable combo box excluded (it is a combo box to the menu).
QLineEdit* FocusedLineEdit(QWidget* focused)
{
    // A text box whose parent is a combo box counts as the combo box, so the Edit menu treats an
    // editable combo box as no edit box at all.
    auto* edit = qobject_cast<QLineEdit*>(focused);
    if (edit != nullptr && qobject_cast<QComboBox*>(edit->parentWidget()) != nullptr)
        return nullptr;
    return edit;
}

} // namespace

// Runs as the Edit menu is about to open. Cut and Copy need an edit box with selected text; Paste
// needs only an edit box and text on the clipboard. With the focus in a combo box's text, all
// three are disabled.
void TMainForm::Edit1Click()
{
    QWidget* focused = focusWidget();
    QLineEdit* edit = FocusedLineEdit(focused);
    auto* memo = qobject_cast<QPlainTextEdit*>(focused);
    bool selection = false;
    if (edit != nullptr)
        selection = edit->hasSelectedText();
    else if (memo != nullptr)
        selection = memo->textCursor().hasSelection();
    const bool editBox = edit != nullptr || memo != nullptr;
    ui->Cut2->setEnabled(editBox && selection);
    ui->Copy2->setEnabled(editBox && selection);
    ui->Paste2->setEnabled(editBox && ClipboardHasText());
}

// Acts on the window's focused control; when that is not an edit box, nothing happens.
void TMainForm::Cut2Click()
{
    QWidget* focused = focusWidget();
    if (QLineEdit* edit = FocusedLineEdit(focused))
        edit->cut();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(focused))
        memo->cut();
}

void TMainForm::Copy2Click()
{
    QWidget* focused = focusWidget();
    if (QLineEdit* edit = FocusedLineEdit(focused))
        edit->copy();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(focused))
        memo->copy();
}

void TMainForm::Paste2Click()
{
    QWidget* focused = focusWidget();
    if (QLineEdit* edit = FocusedLineEdit(focused))
        edit->paste();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(focused))
        memo->paste();
}

void TMainForm::PageControlChange()
{
    // Showing the glossary tab is a first use that CompleteStartup waits for, so the term list is
    // filled here if the first paint has not done it yet.
    QWidget* page = ui->PageControl->currentWidget();
    if (page == ui->SheetRef)
        CompleteStartup();
    const bool converter = page == ui->SheetUnits;
    const bool glossary = page == ui->SheetRef;
    if (converter)
        ui->CopyConversiontoClipboard1->setText(QLatin1String(kCopyConversionCaption));
    else if (glossary)
        ui->CopyConversiontoClipboard1->setText(QLatin1String(kCopyTermCaption));
    // On the about page the caption keeps its last text, but the item and the tool bar button are
    // disabled.
    ui->CopyConversiontoClipboard1->setEnabled(converter || glossary);
    // Found by the object name given in ConnectCommands, so that name and this lookup must change
    // together.
    findChild<QToolButton*>(QStringLiteral("BtnCopyOutput"))->setEnabled(converter || glossary);
}

void TMainForm::CopyConversiontoClipboard1Click()
{
    // The shortcut reaches here even while the item is disabled on the about tab.
    if (!ui->CopyConversiontoClipboard1->isEnabled())
        return;
    // Only the glossary page reaches the else branch, because the command is disabled on the about
    // page.
    if (ui->PageControl->currentWidget() == ui->SheetUnits)
        CopyConversion();
    else
        CopyTerm();
}

// ---- Help menu and links ---------------------------------------------------------------

void TMainForm::ShowHelpTopic(const QString& topic)
{
    ::ShowHelpTopic(FHtmlHelpPath, topic, this);
}

void TMainForm::Contents1Click()
{
    ShowHelpTopic(QStringLiteral("AContents"));
}

void TMainForm::About1Click()
{
    // The about box gets the logo's picture and tooltip and the reason, if any, that the program
    // runs read-only.
    ShowAboutBox(this, ui->ImgLogo->pixmap(), ui->ImgLogo->toolTip(), AboutReadOnlyReason(ReadOnly(), DataFolder()));
}

void TMainForm::SendFeedback1Click()
{
    OpenLink(MakerLinks::FeedbackUrl());
}

void TMainForm::CheckforUpdate1Click()
{
    CheckForUpdates();
}

void TMainForm::BtnWebsiteClick()
{
    OpenLink(QUrl(MakerLinks::WebSite()));
}

void TMainForm::ToolButton1Click()
{
    OpenLink(MakerLinks::SendToFriendUrl());
}

void TMainForm::ImgLogoClick()
{
    BtnWebsiteClick();
}

void TMainForm::SheetAboutShow()
{
    ShowAboutPage(ui->WebBrowser);
}

// ---- Pop-up menus ----------------------------------------------------------------------

int TMainForm::HelpPopupContext() const
{
    // EditContextPopup also writes the number onto FHelpPopup, so this serves both menus; it gives
    // 0 before any pop-up has been opened.
    return FHelpPopup->property(kHelpContextProperty).toInt();
}

// The position is kept so that "What's This?" shows its help where the menu was opened, not where
// the item is clicked.
void TMainForm::ItemContextPopup(QWidget* control, const QPoint& globalPosition)
{
    FHelpPopup->setProperty(kHelpContextProperty, control->property(kHelpContextProperty).toInt());
    FHelpPopupPosition = globalPosition;
    FHelpPopup->popup(globalPosition);
}

void TMainForm::EditContextPopup(QWidget* control, const QPoint& globalPosition)
{
    // FPopupControl is a QPointer, so it turns null if the control is destroyed, and the editing
    // handlers then find no edit box and do nothing.
    FPopupControl = control;
    FHelpPopup->setProperty(kHelpContextProperty, control->property(kHelpContextProperty).toInt());
    FHelpPopupPosition = globalPosition;
    FEditHelpPopup->popup(globalPosition);
}

void TMainForm::EditHelpPopupPopup()
{
    // Any other control (the combo box) leaves the items as they were.
    auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data());
    auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data());
    if (edit != nullptr) {
        const bool selection = edit->hasSelectedText();
        ui->Cut1->setEnabled(selection);
        ui->Copy1->setEnabled(selection);
        ui->Delete1->setEnabled(selection);
        ui->Undo1->setEnabled(edit->isUndoAvailable());
        // Select All is disabled once the whole text is selected: with "12.5" fully selected, 4
        // equals 4. An empty box is covered too, since 0 equals 0.
        ui->SelectAll1->setEnabled(edit->selectedText().size() != edit->text().size());
    } else if (memo != nullptr) {
        const QTextCursor cursor = memo->textCursor();
        const bool selection = cursor.hasSelection();
        ui->Cut1->setEnabled(selection);
        ui->Copy1->setEnabled(selection);
        ui->Delete1->setEnabled(selection);
        ui->Undo1->setEnabled(memo->document()->isUndoAvailable());
        ui->SelectAll1->setEnabled(cursor.selectedText().size() != memo->toPlainText().size());
    } else {
        return;
    }
    // Reached only for an edit box or a text area, because the other case has already returned.
    ui->Paste1->setEnabled(ClipboardHasText());
}

void TMainForm::WhatsThis1Click()
{
    ShowPopupHelp(HelpPopupContext(), FHelpPopupPosition);
}

// Both pop-ups share one "What's This?" action, whose number and position both pop-up handlers
// have already stored.
void TMainForm::WhatsThis2Click()
{
    WhatsThis1Click();
}

void TMainForm::Undo1Click()
{
    if (auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data()))
        edit->undo();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data()))
        memo->undo();
}

void TMainForm::Cut1Click()
{
    if (auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data()))
        edit->cut();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data()))
        memo->cut();
}

void TMainForm::Copy1Click()
{
    if (auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data()))
        edit->copy();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data()))
        memo->copy();
}

void TMainForm::Paste1Click()
{
    if (auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data()))
        edit->paste();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data()))
        memo->paste();
}

void TMainForm::Delete1Click()
{
    if (auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data()))
        edit->del();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data()))
        memo->textCursor().removeSelectedText();
}

void TMainForm::SelectAll1Click()
{
    if (auto* edit = qobject_cast<QLineEdit*>(FPopupControl.data()))
        edit->selectAll();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(FPopupControl.data()))
        memo->selectAll();
}

// ---- Tooltips of long list items -------------------------------------------------------

bool TMainForm::ListItemHint(const QListView* list, const QPoint& position, QString* text, QRect* rect)
{
    // position is in viewport coordinates; below the last row indexAt gives an invalid index, and
    // no tooltip is shown.
    const QModelIndex item = list->indexAt(position);
    if (!item.isValid())
        return false;
    const QString name = item.data(Qt::DisplayRole).toString();
    const int width = list->fontMetrics().horizontalAdvance(name);
    // With a list 200 pixels wide, names wider than 175 pixels get a tooltip; a name of exactly
    // 175 pixels does not.
    if (width <= list->width() - kListHintMargin)
        return false;
    if (text != nullptr)
        *text = name;
    if (rect != nullptr) {
        const QRect row = list->visualRect(item);
        *rect = QRect(0, row.top(), list->viewport()->width(), row.height());
    }
    return true;
}

bool TMainForm::ShowListItemHint(QListView* list, QHelpEvent* event)
{
    QString text;
    QRect rect;
    if (!ListItemHint(list, event->pos(), &text, &rect))
        return false;
    // The rectangle is in viewport coordinates, hence the viewport as the widget. The tooltip
    // hides when the mouse leaves the row or after kListHintHideMs.
    QToolTip::showText(event->globalPos(), text, list->viewport(), rect, kListHintHideMs);
    return true;
}
