// The main window's commands: menus and tool bar, the copy command per tab, the edit menu
// and edit pop-up rules, "What's This?" numbers, links, help, about, preferences and the
// tooltips of long list items.
#include "tests/gui/MainFormFixture.h"

#include "app/HelpWindow.h"
#include "app/MakerLinks.h"
#include "app/PopupHelp.h"
#include "app/about.h"
#include "core/Version.h"
#include "prefs/prefs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Fixture;

// Drives a real main window through its commands with Qt Test, one fresh window per test. The
// window is built on standard data written into a new temporary directory, with settings
// sandboxed. initTestCase sends mailto, https and http links to the FUrls recorder and help-popup
// numbers to FPopups, so no browser or mail client starts; cleanupTestCase undoes both. Most
// checks are data-driven: each foo_data builds rows, and foo reads them with QFETCH or compares
// against a column with QTEST. Recorders and the clipboard are emptied before every test, so each
// test sees only what it causes.
class TestMainFormCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    // Created before the form starts, so the form reads settings from this sandbox rather than
    // from the user's own.
    std::unique_ptr<TSettingsSandbox> FSettings;
    // Destroyed in cleanup before FDir, so the window goes before the directory it was started on
    // is removed.
    std::unique_ptr<TMainForm> FForm;
    // Gets every URL that QDesktopServices::openUrl is asked to open for the three schemes,
    // through its Open slot.
    TUrlRecorder FUrls;
    // Help-context numbers handed to the popup-help hook, in the order they arrived.
    QList<int> FPopups;

    // Looks up a QAction under the form by its object name.
    QAction* Action(const char* name) const { return Child<QAction>(*FForm, name); }
    // Switching through setCurrentWidget emits currentChanged only when the tab really changes, so
    // showing the tab already current runs no tab handlers.
    void ShowTab(const char* sheet) const
    {
        Child<QTabWidget>(*FForm, "PageControl")->setCurrentWidget(Child<QWidget>(*FForm, sheet));
    }

    // The menu's items as captions, separators as "-".
    static QStringList Captions(const QMenu* menu)
    {
        // Collects object names rather than displayed text, so the order is checked by identity
        // and not by caption wording.
        QStringList captions;
        for (const QAction* action : menu->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return captions;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Makes QStandardPaths return test locations, so the run does not write into the user's
        // real folders.
        QStandardPaths::setTestModeEnabled(true);
        // QDesktopServices calls the named slot on FUrls with the URL, instead of the system
        // handler.
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &FUrls, "Open");
        // The hook captures this, so it must be removed in cleanupTestCase before the test object
        // goes away.
        SetPopupHelpHook([this](int number, const QPoint&) { FPopups.append(number); });
    }

    void cleanupTestCase()
    {
        for (const char* scheme : {"mailto", "https", "http"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        SetPopupHelpHook({});
    }

    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        // Every test starts without stored settings.
        FSettings = std::make_unique<TSettingsSandbox>();
        // The form loads its data from this directory, so the files must exist before StartForm
        // runs.
        WriteStandardData(FDir->path());
        FForm = StartForm(FDir->path());
        FUrls.Urls.clear();
        FPopups.clear();
        // Paste items depend on clipboard text; clearing it here means only a row's own clipboard
        // value can enable Paste.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        FForm.reset();
        FDir.reset();
    }

    // Each row gives an action's object name, its caption with the & mnemonic, and its shortcut;
    // an empty QKeySequence means the item must have none.
    void menuItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");

        QTest::newRow("Preferences1") << "Preferences1"
                                      << "&Preferences..." << QKeySequence();
        QTest::newRow("OpenCalculator1") << "OpenCalculator1"
                                         << "Open &Calculator" << QKeySequence(Qt::Key_F6);
        QTest::newRow("Exit1") << "Exit1"
                               << "E&xit" << QKeySequence(Qt::ALT | Qt::Key_F4);
        QTest::newRow("Cut2") << "Cut2"
                              << "Cu&t" << QKeySequence();
        QTest::newRow("Copy2") << "Copy2"
                               << "&Copy" << QKeySequence();
        QTest::newRow("Paste2") << "Paste2"
                                << "&Paste" << QKeySequence();
        QTest::newRow("CopyConversiontoClipboard1")
            << "CopyConversiontoClipboard1"
            << "C&opy Conversion to Clipboard" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
        QTest::newRow("Contents1") << "Contents1"
                                   << "&Contents" << QKeySequence(Qt::Key_F1);
        QTest::newRow("About1") << "About1"
                                << "&About..." << QKeySequence();
        QTest::newRow("SendFeedback1") << "SendFeedback1"
                                       << "&Send Feedback..." << QKeySequence();
        QTest::newRow("CheckforUpdate1") << "CheckforUpdate1"
                                         << "Check for &Updates..." << QKeySequence();
        QTest::newRow("WhatsThis1") << "WhatsThis1"
                                    << "&What's This?" << QKeySequence();
        QTest::newRow("SelectAll1") << "SelectAll1"
                                    << "Select &All" << QKeySequence();
    }

    void menuItems()
    {
        QFETCH(QString, name);
        QAction* action = Action(name.toLatin1().constData());
        // QTEST compares against the named column of the current row.
        QTEST(action->text(), "caption");
        QTEST(action->shortcut(), "shortcut");
    }

    // Menu-bar titles are compared by text, menus by object names, with "-" marking each
    // separator.
    void menuLayout()
    {
        const auto* bar = Child<QMenuBar>(*FForm, "MainMenu1");
        QStringList titles;
        for (const QAction* action : bar->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Help"}));
        QCOMPARE(Captions(Child<QMenu>(*FForm, "File1")),
                 (QStringList{"Preferences1", "OpenCalculator1", "-", "Exit1"}));
        QCOMPARE(Captions(Child<QMenu>(*FForm, "Edit1")),
                 (QStringList{"Cut2", "Copy2", "Paste2", "-", "CopyConversiontoClipboard1"}));
        QCOMPARE(Captions(Child<QMenu>(*FForm, "Help1")),
                 (QStringList{"Contents1", "About1", "-", "SendFeedback1", "-", "CheckforUpdate1"}));
        // The two context menus have separate What's This items; the edit pop-up's Cut1, Copy1 and
        // Paste1 are different actions from the Edit menu's Cut2, Copy2 and Paste2.
        QCOMPARE(Captions(FForm->HelpPopup()), QStringList{"WhatsThis1"});
        QCOMPARE(Captions(FForm->EditHelpPopup()), (QStringList{"WhatsThis2", "-", "Undo1", "-", "Cut1", "Copy1",
                                                                "Paste1", "Delete1", "-", "SelectAll1"}));
    }

    // Each caption begins with a space, and each hint that names a key matches the shortcut of the
    // matching menu item.
    void toolBar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("copy") << "BtnCopyOutput"
                              << " Copy Output"
                              << "Copy the current output to the clipboard (Ctrl+Shift+C)";
        QTest::newRow("calculator") << "BtnCalculator"
                                    << " Calculator"
                                    << "Open Calculator (F6)";
        QTest::newRow("website") << "BtnWebsite"
                                 << " Morvex Website"
                                 << "Visit Morvex's website";
        QTest::newRow("friend") << "ToolButton1"
                                << " Send to a Friend"
                                << "Let a friend know about the program";
    }

    void toolBar()
    {
        QFETCH(QString, name);
        const auto* button = Child<QToolButton>(*FForm, name.toLatin1().constData());
        QTEST(button->text(), "caption");
        QTEST(button->toolTip(), "hint");
        // A null icon would mean the button's image did not load.
        QVERIFY(!button->icon().isNull());
    }

    // "&&" in a caption shows a literal ampersand; the about row expects a disabled command and an
    // empty clipboard.
    void copyCommandFollowsTab_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("converter") << "SheetUnits"
                                   << "C&opy Conversion to Clipboard" << true
                                   << "1 Degrees Celsius = 1 Degrees Celsius";
        QTest::newRow("glossary") << "SheetRef"
                                  << "C&opy Term && Definition to Clipboard" << true
                                  << "Beam:\r\n\r\nA structural member carrying loads across a span.";
        // The caption stays that of the tab before.
        QTest::newRow("about") << "SheetAbout"
                               << "C&opy Term && Definition to Clipboard" << false << "";
    }

    void copyCommandFollowsTab()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, enabled);
        QFETCH(QString, clipboard);
        QCOMPARE(Action("CopyConversiontoClipboard1")->text(), QStringLiteral("C&opy Conversion to Clipboard"));
        // The converter row's expected text starts from this input value of 1.
        Child<QLineEdit>(*FForm, "EditFromValue")->setText(QStringLiteral("1"));
        // Showing the glossary tab first means the about row reaches its tab from the glossary,
        // whose caption is the one it must keep. For the glossary row the second switch does
        // nothing, because that tab is already current.
        ShowTab("SheetRef");
        ShowTab(sheet.toLatin1().constData());
        QTEST(Action("CopyConversiontoClipboard1")->text(), "caption");
        QCOMPARE(Action("CopyConversiontoClipboard1")->isEnabled(), enabled);
        QCOMPARE(Child<QToolButton>(*FForm, "BtnCopyOutput")->isEnabled(), enabled);
        // The shortcut.
        QTest::keyClick(FForm.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // Called directly whatever the enabled state. On the about tab the clipboard must stay as
        // init left it, empty.
        FForm->CopyConversiontoClipboard1Click();
        QString copied = QGuiApplication::clipboard()->text();
        // Only the expected number of characters is compared, so any text after the first
        // definition is ignored.
        if (sheet == QLatin1String("SheetRef"))
            copied = copied.left(clipboard.size());
        QCOMPARE(copied, clipboard);
    }

    // Example row "part selected": in "12.5", start 1 length 2 selects "2.". Cut, Copy and Delete
    // are on, Paste is off with no clipboard text, and Select All is on because not all is
    // selected.
    void editPopupRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("clipboard");
        // Enabled states of Cut, Copy, Delete, Paste, Select All.
        QTest::addColumn<QList<bool>>("enabled");

        QTest::newRow("part selected") << "12.5" << 1 << 2 << "" << QList<bool>{true, true, true, false, true};
        QTest::newRow("nothing selected") << "12.5" << 0 << 0 << "" << QList<bool>{false, false, false, false, true};
        // All four characters are selected, so Select All goes off, and clipboard text "3" turns
        // Paste on.
        QTest::newRow("all selected, clipboard text")
            << "12.5" << 0 << 4 << "3" << QList<bool>{true, true, true, true, false};
        // An empty box has nothing to select or cut, so only Paste, backed by the clipboard, is
        // on.
        QTest::newRow("empty box") << "" << 0 << 0 << "3" << QList<bool>{false, false, false, true, false};
    }

    void editPopupRules()
    {
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, clipboard);
        QFETCH(QList<bool>, enabled);
        // An empty column leaves the clipboard as init cleared it.
        if (!clipboard.isEmpty())
            QGuiApplication::clipboard()->setText(clipboard);
        auto* edit = Child<QLineEdit>(*FForm, "EditFromValue");
        edit->setText(text);
        edit->setSelection(selectionStart, selectionLength);
        // The pop-up is opened and closed again at once. The item states set on opening remain
        // readable on the actions afterwards.
        FForm->EditContextPopup(edit, edit->mapToGlobal(QPoint(2, 2)));
        FForm->EditHelpPopup()->close();
        // Delete is read before Paste to match the column order of the data.
        const QList<bool> states = {Action("Cut1")->isEnabled(), Action("Copy1")->isEnabled(),
                                    Action("Delete1")->isEnabled(), Action("Paste1")->isEnabled(),
                                    Action("SelectAll1")->isEnabled()};
        QCOMPARE(states, enabled);

        // The combo box keeps the states the items had.
        auto* combo = Child<QComboBox>(*FForm, "CmbFromUnit");
        FForm->EditContextPopup(combo, combo->mapToGlobal(QPoint(2, 2)));
        FForm->EditHelpPopup()->close();
        const QList<bool> after = {Action("Cut1")->isEnabled(), Action("Copy1")->isEnabled(),
                                   Action("Delete1")->isEnabled(), Action("Paste1")->isEnabled(),
                                   Action("SelectAll1")->isEnabled()};
        // Same expected list as for the line edit, so opening on the combo box must not recompute
        // any state.
        QCOMPARE(after, enabled);
    }

    // The edit pop-up's items work on the control it was last opened for, here EditToValue.
    void editPopupItemsActOnTheirBox()
    {
        auto* edit = Child<QLineEdit>(*FForm, "EditToValue");
        edit->setText(QStringLiteral("42"));
        FForm->EditContextPopup(edit, edit->mapToGlobal(QPoint(2, 2)));
        FForm->EditHelpPopup()->close();
        Action("SelectAll1")->trigger();
        QCOMPARE(edit->selectedText(), QStringLiteral("42"));
        // The items follow the selection from the next opening on.
        FForm->EditContextPopup(edit, edit->mapToGlobal(QPoint(2, 2)));
        FForm->EditHelpPopup()->close();
        Action("Copy1")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("42"));
        Action("Delete1")->trigger();
        QCOMPARE(edit->text(), QString());
        // Reopened so the items are set again for the now empty box, with "42" on the clipboard
        // for Paste.
        FForm->EditContextPopup(edit, edit->mapToGlobal(QPoint(2, 2)));
        FForm->EditHelpPopup()->close();
        Action("Paste1")->trigger();
        QCOMPARE(edit->text(), QStringLiteral("42"));
        // On the combo box they do nothing.
        auto* combo = Child<QComboBox>(*FForm, "CmbFromUnit");
        // Kept to prove that Delete and Paste leave the combo box's text unchanged.
        const QString unit = combo->currentText();
        FForm->EditContextPopup(combo, combo->mapToGlobal(QPoint(2, 2)));
        FForm->EditHelpPopup()->close();
        Action("Delete1")->trigger();
        Action("Paste1")->trigger();
        QCOMPARE(combo->currentText(), unit);
    }

    // The Edit menu's Cut, Copy and Paste depend on which control has focus. Lists and the
    // category box keep all three off even with a selection in the edit box and text on the
    // clipboard.
    void editMenuRules_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QList<bool>>("enabled"); // Cut, Copy, Paste

        QTest::newRow("edit with selection") << "EditFromValue" << true << "" << QList<bool>{true, true, false};
        QTest::newRow("edit, clipboard text") << "EditFromValue" << false << "7" << QList<bool>{false, false, true};
        QTest::newRow("list") << "LstFromUnits" << true << "7" << QList<bool>{false, false, false};
        QTest::newRow("category box") << "CmbCats" << true << "7" << QList<bool>{false, false, false};
    }

    void editMenuRules()
    {
        QFETCH(QString, focus);
        QFETCH(bool, select);
        QFETCH(QString, clipboard);
        QFETCH(QList<bool>, enabled);
        if (!clipboard.isEmpty())
            QGuiApplication::clipboard()->setText(clipboard);
        auto* edit = Child<QLineEdit>(*FForm, "EditFromValue");
        edit->setText(QStringLiteral("5"));
        // The selection is set in EditFromValue whatever control takes focus, so the list rows
        // show that a selection elsewhere enables nothing.
        if (select)
            edit->selectAll();
        else
            edit->deselect();
        // Focus is applied only in an active window, and the change can arrive later, so
        // QTRY_COMPARE waits for it.
        FForm->activateWindow();
        auto* control = Child<QWidget>(*FForm, focus.toLatin1().constData());
        control->setFocus();
        QTRY_COMPARE(FForm->focusWidget(), control);
        // Sets the item states as opening the Edit menu would.
        FForm->Edit1Click();
        const QList<bool> states = {Action("Cut2")->isEnabled(), Action("Copy2")->isEnabled(),
                                    Action("Paste2")->isEnabled()};
        QCOMPARE(states, enabled);
    }

    // editMenu says which context menu the control opens. number is the help number passed to the
    // hook. Paired controls share one number: EditToUnit and LstToUnits both give 103.
    void whatsThisNumbers_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("editMenu");
        QTest::addColumn<int>("number");

        QTest::newRow("EditFromValue") << "EditFromValue" << true << 101;
        QTest::newRow("EditToValue") << "EditToValue" << true << 102;
        QTest::newRow("EditToUnit") << "EditToUnit" << true << 103;
        QTest::newRow("LstToUnits") << "LstToUnits" << false << 103;
        QTest::newRow("EditTerm") << "EditTerm" << true << 104;
        QTest::newRow("LstTerms") << "LstTerms" << false << 104;
        QTest::newRow("CmbFromUnit") << "CmbFromUnit" << true << 105;
        QTest::newRow("LstFromUnits") << "LstFromUnits" << false << 105;
        QTest::newRow("CmbCats") << "CmbCats" << false << 106;
    }

    void whatsThisNumbers()
    {
        QFETCH(QString, control);
        QFETCH(bool, editMenu);
        QFETCH(int, number);
        auto* widget = Child<QWidget>(*FForm, control.toLatin1().constData());
        // As the right click does: the control asks for its menu.
        Q_EMIT widget->customContextMenuRequested(QPoint(3, 3));
        QMenu* opened = editMenu ? FForm->EditHelpPopup() : FForm->HelpPopup();
        QMenu* other = editMenu ? FForm->HelpPopup() : FForm->EditHelpPopup();
        QVERIFY(opened->isVisible());
        QVERIFY(!other->isVisible());
        opened->close();
        // What's This of the menu that opened reports the control's number through the hook.
        Action(editMenu ? "WhatsThis2" : "WhatsThis1")->trigger();
        QCOMPARE(FPopups, QList<int>{number});
        // Only the edit pop-up records the control it was opened for.
        if (editMenu)
            QCOMPARE(FForm->PopupControl(), widget);
    }

    // URLs are compared in encoded form: spaces as %20 and each line break as %0D%0A.
    void links_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("url");

        QTest::newRow("website") << "BtnWebsite" << MakerLinks::WebSite();
        QTest::newRow("send to a friend")
            << "ToolButton1"
            << "mailto:?subject=Engineering%20Tools%20Utility&body=%0D%0A%0D%0ADownload%20a%20useful%20conversion%"
               "20calculator%20and%20terminology%20application%20at%20" +
                   MakerLinks::WebSite() + "tips/toolsapp/";
        QTest::newRow("feedback") << "SendFeedback1"
                                  << "mailto:" + MakerLinks::InfoMail() + "?subject=Morvex%20Tools%20Feedback";
    }

    void links()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, url);
        // Tool buttons are found by name; any other trigger is taken as a menu action.
        if (auto* button = FForm->findChild<QToolButton*>(trigger))
            button->click();
        else
            Action(trigger.toLatin1().constData())->trigger();
        // Exactly one URL: a second open from one click would fail here.
        QCOMPARE(FUrls.Urls.size(), 1);
        QCOMPARE(QString::fromLatin1(FUrls.Urls.first().toEncoded()), url);
    }

    void logoOpensTheWebSite()
    {
        auto* logo = Child<QLabel>(*FForm, "ImgLogo");
        QTest::mouseClick(logo, Qt::LeftButton);
        QCOMPARE(FUrls.Urls, QList<QUrl>{QUrl(MakerLinks::WebSite())});
    }

    // The About box runs modally, so trigger blocks in its event loop. The zero-delay timer fires
    // inside that loop, reads the version and rejects the box, so trigger returns. If no About box
    // is active, version stays empty and the comparison fails.
    void aboutBoxShowsTheVersion()
    {
        QString version;
        QTimer::singleShot(0, this, [&version] {
            auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
            if (about != nullptr) {
                version = about->VersionText();
                about->reject();
            }
        });
        Action("About1")->trigger();
        // The two version macros are string literals joined into one at compile time.
        QCOMPARE(version, QStringLiteral("Version: " MORVEX_PRODUCT_VERSION " (" MORVEX_FILE_VERSION ")"));
    }

    // The browser stays empty until the About tab is first shown. Text changed afterwards must
    // survive leaving and returning, so the page loads only once.
    void aboutPageLoadsOnce()
    {
        auto* browser = Child<QTextBrowser>(*FForm, "WebBrowser");
        QVERIFY(browser->toPlainText().isEmpty());
        ShowTab("SheetAbout");
        QVERIFY(!browser->toPlainText().isEmpty());
        browser->setPlainText(QStringLiteral("scrolled and read"));
        ShowTab("SheetUnits");
        ShowTab("SheetAbout");
        QCOMPARE(browser->toPlainText(), QStringLiteral("scrolled and read"));
    }

    // With no help file available, Contents shows one error message and nothing else.
    void helpWithoutHelpFile()
    {
        TMessageRecorder messages;
        Action("Contents1")->trigger();
        QCOMPARE(messages.Messages.size(), size_t(1));
        QCOMPARE(messages.Messages.front().Text, QString::fromLatin1(kUnableToFindHtmlHelp));
        QCOMPARE(messages.Messages.front().Type, TMsgDlgType::mtError);
    }

    // Uses the help file from the build directory named by MORVEX_BIN_DIR, copied next to the
    // data; without it the test is skipped.
    void helpOpensTheContents()
    {
        const QString helpFile = QString::fromLatin1(kHelpFileName);
        const QString built = qEnvironmentVariable("MORVEX_BIN_DIR") + QLatin1Char('/') + helpFile;
        if (!QFileInfo::exists(built))
            QSKIP("the build has no help file");
        QVERIFY(QFile::copy(built, FDir->filePath(helpFile)));
        TMessageRecorder messages;
        Action("Contents1")->trigger();
        QVERIFY(messages.Messages.empty());
        THelpWindow* help = CurrentHelpWindow();
        QVERIFY(help != nullptr);
        QVERIFY(!help->IndexShown());
        QVERIFY2(help->CurrentPage().path().endsWith(QLatin1String(".htm")) ||
                     help->CurrentPage().path().endsWith(QLatin1String(".html")),
                 qPrintable(help->CurrentPage().toString()));
        // The help window is deleted here so it does not carry into the next test.
        delete help;
    }

    // OK applies fixed thousands with precision 2, giving "1,000.00" for a factor of 1000; Cancel
    // leaves "1000".
    void preferences_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("factor");
        QTest::newRow("OK") << true << "1,000.00";
        QTest::newRow("Cancel") << false << "1000";
    }

    void preferences()
    {
        QFETCH(bool, ok);
        auto prefs = std::make_unique<TPrefsForm>(FForm.get());
        auto* cats = Child<QComboBox>(*FForm, "CmbCats");
        cats->setCurrentIndex(cats->findText(QStringLiteral("Length")));
        ClickItem(Child<QListView>(*FForm, "LstFromUnits"), QStringLiteral("Metres"));
        ClickItem(Child<QListView>(*FForm, "LstToUnits"), QStringLiteral("Millimetres"));
        QCOMPARE(Child<QLineEdit>(*FForm, "EditFactor")->text(), QStringLiteral("1000"));

        // Runs once the dialog's event loop is going. It picks fixed thousands and precision 2,
        // then presses OK or Cancel by object name.
        QTimer::singleShot(0, this, [&prefs, ok] {
            prefs->findChild<QRadioButton*>(QStringLiteral("rdoFixedThou"))->setChecked(true);
            prefs->findChild<QSpinBox*>(QStringLiteral("SpinPrecision"))->setValue(2);
            prefs->findChild<QPushButton*>(QLatin1String(ok ? "BtnOK" : "BtnCancel"))->click();
        });
        Action("Preferences1")->trigger();
        QVERIFY(!prefs->isVisible());
        // The grouped form depends on the system group separator, so it is checked only where that
        // is a comma.
        if (!ok || QLocale::system().groupSeparator() == QLatin1String(","))
            QTEST(Child<QLineEdit>(*FForm, "EditFactor")->text(), "factor");
        // OK sets NumberFormat 2 and Precision 2; Cancel keeps 0 and 15. The selected from-unit
        // must survive either way.
        QCOMPARE(FForm->NumberFormat, quint8(ok ? 2 : 0));
        QCOMPARE(FForm->Precision, ok ? 2 : 15);
        QCOMPARE(Selected(), QStringLiteral("Metres"));
        prefs.reset();
    }

    void selectionAfterTheCatalogueChanged_data()
    {
        QTest::addColumn<QString>("from");
        // Cubits, the output unit in both, is freed by the dialog, and its memory is likely
        // reused by the unit added next.
        QTest::newRow("input and output unit replaced") << "Cubits";
        QTest::newRow("output unit replaced") << "Metres";
    }

    void selectionAfterTheCatalogueChanged()
    {
        QFETCH(QString, from);
        TConvCategory* length = FForm->Catalogue().FindCategory(QStringLiteral("Length"));
        // Adds a custom unit with factor 1 / 0.4572 to Length.
        length->AddUnit(QStringLiteral("Cubits"), true, 1 / 0.4572);
        FForm->RefreshAfterPreferences();
        auto* cats = Child<QComboBox>(*FForm, "CmbCats");
        cats->setCurrentIndex(cats->findText(QStringLiteral("Length")));
        ClickItem(Child<QListView>(*FForm, "LstFromUnits"), from);
        ClickItem(Child<QListView>(*FForm, "LstToUnits"), QStringLiteral("Cubits"));
        QCOMPARE(FForm->ToUnit->Name, QStringLiteral("Cubits"));

        // As the dialog's OK does: the custom unit goes, another comes.
        length->RemoveUnit(FForm->ToUnit, false);
        length->AddUnit(QStringLiteral("Spans"), true, 1 / 0.2286);
        FForm->RefreshAfterPreferences();
        // Neither selected unit may point at the newly added Spans.
        QVERIFY(FForm->FromUnit != nullptr && FForm->ToUnit != nullptr);
        QVERIFY(FForm->FromUnit->Name != QLatin1String("Spans"));
        QVERIFY(FForm->ToUnit->Name != QLatin1String("Spans"));
        // When the from-unit was Cubits it was removed too, so only the Metres row can expect its
        // old name.
        if (from != QLatin1String("Cubits"))
            QCOMPARE(FForm->FromUnit->Name, from);
        // Whatever is selected must still belong to the Length category, like the to-unit, and
        // both lists must show it.
        QVERIFY(length->IndexOfUnit(FForm->FromUnit->Name) >= 0);
        QCOMPARE(FForm->ToUnit->Category, FForm->FromUnit->Category);
        QCOMPARE(Selected(), FForm->FromUnit->Name);
        QCOMPARE(SelectedText(Child<QListView>(*FForm, "LstToUnits")), FForm->ToUnit->Name);
    }

    // Rows show a hint at 20 spare pixels or fewer, and none at 25 or 30. A negative value makes
    // the list narrower than the text.
    void longListItemTooltip_data()
    {
        QTest::addColumn<int>("spare"); // list width less the text's width
        QTest::addColumn<bool>("shown");
        QTest::newRow("30 pixels spare") << 30 << false;
        QTest::newRow("25 pixels spare") << 25 << false;
        QTest::newRow("20 pixels spare") << 20 << true;
        QTest::newRow("wider than the list") << -40 << true;
    }

    void longListItemTooltip()
    {
        QFETCH(int, spare);
        QFETCH(bool, shown);
        QListWidget list;
        const QString name = QStringLiteral("Pounds per square inch absolute");
        list.addItems({QStringLiteral("Bar"), name});
        // Measured with the list's own font, so the spare value is exact in pixels.
        const int textWidth = list.fontMetrics().horizontalAdvance(name);
        list.resize(textWidth + spare, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The long name is the second item; the probe point x = 2 sits at this row's vertical
        // centre.
        const QRect row = list.visualItemRect(list.item(1));
        QString text;
        QRect rect;
        // Returns whether a hint applies and, if so, fills in the item's text and the rectangle
        // for it.
        QCOMPARE(TMainForm::ListItemHint(&list, QPoint(2, row.center().y()), &text, &rect), shown);
        if (shown) {
            QCOMPARE(text, name);
            // The hint rectangle must cover exactly the row's vertical extent.
            QCOMPARE(rect.top(), row.top());
            QCOMPARE(rect.height(), row.height());
        }
        // Below the last item there is none.
        QVERIFY(!TMainForm::ListItemHint(&list, QPoint(2, row.bottom() + 30), &text, &rect));
    }

private:
    // Text of the current item in the from-units list.
    QString Selected() const { return SelectedText(Child<QListView>(*FForm, "LstFromUnits")); }
};

// Creates the application object and runs every private slot as a test; the moc include is needed
// because Q_OBJECT is declared in this file.
QTEST_MAIN(TestMainFormCommands)
#include "TestMainFormCommands.moc"
