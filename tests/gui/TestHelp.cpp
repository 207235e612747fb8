/*
 * Exercises the help window, the popup hint texts, the about box and the maker links through Qt
 * Test slots, which run as cases in the order they are declared. Each case that needs help builds
 * its own file in one shared temporary folder: it generates a help project and compiles it with a
 * Qt tool, then loads it into a THelpWindow or passes it to ShowHelpTopic. initTestCase diverts
 * message boxes, popup hints and links handed to the desktop to hooks that record into FMessages,
 * FPopups and FLinks. init empties those records before every case, so each case checks only what
 * it caused itself, and cleanupTestCase removes the hooks and URL handlers again.
 */
#include "app/HelpWindow.h"
#include "app/MakerLinks.h"
#include "app/PopupHelp.h"
#include "app/about.h"
#include "app/kestmsgdlg.h"
#include "core/Version.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Receives the links the program hands to the system.
class TLinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL delivered to Open, in order of arrival; cases compare the whole list, so a
    // duplicate or stray link fails them.
    QList<QUrl> Opened;

public Q_SLOTS:
    // QDesktopServices::setUrlHandler calls this slot by its name "Open", so renaming it stops
    // links from being recorded.
    void Open(const QUrl& url) { Opened.append(url); }
};

// The cases that compile help files of their own need Qt's resource compiler for the system
// they run on. The Windows build's Qt is cross-built with Linux's tools, which a Windows program
// under Wine can start but not wait for: there those cases are skipped, and the others still
// read and show the shipped help.
#define SKIP_WITHOUT_HELP_COMPILER(file)                                                                               \
    if ((file).isEmpty())                                                                                              \
    QSKIP("no resource compiler for this system: the Windows build's Qt has Linux's tools")

// Test object run by QTEST_MAIN; its private slots are the cases, and each _data slot supplies the
// rows for the case of the same name.
class TestHelp : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole run, shared by every case; a later write under the same
    // name overwrites an earlier one, as with the hints.hlp written anew for each popupHelpTexts
    // row.
    QTemporaryDir FDir;
    // Texts handed to the message dialog hook, in order.
    QStringList FMessages;
    // Context numbers handed to the popup help hook.
    QList<int> FPopups;
    // Receives http, https and mailto links once initTestCase has registered it.
    TLinkCatcher FLinks;

    // Writes bytes to name inside FDir and returns the full path; a failed open or a short write
    // aborts the whole run with qFatal instead of failing a single case.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // Compiles a small help file with the given pages (each with the keyword ids given for
    // it, separated by spaces) and returns its path.
    QString MakeHelpFile(const QString& name, const QList<QPair<QString, QString>>& pages,
                         const QByteArray& extraBody = {})
    {
        // Three fragments are built side by side for each page: the keyword entries, the file list
        // and the table of contents.
        QByteArray keywords, files, toc;
        // Example: {"prefs.htm", "APrefs APrefsUpdate"} writes prefs.htm and adds one file entry
        // and one section entry. It also adds two keywords, named "Name of APrefs" and "Name of
        // APrefsUpdate", both pointing at prefs.htm.
        for (const auto& [page, ids] : pages) {
            // Each page body holds "Page <name>" so cases can tell pages apart by their text;
            // extraBody goes into every page alike.
            WriteFile(page, "<html><body><p>Page " + page.toUtf8() + "</p>" + extraBody + "</body></html>");
            files += "<file>" + page.toUtf8() + "</file>";
            toc += "<section title=\"Page " + page.toUtf8() + "\" ref=\"" + page.toUtf8() + "\"/>";
            // SkipEmptyParts means an empty id string adds no keyword, which is how the contents
            // and intro pages stay without ids.
            for (const QString& id : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                keywords += "<keyword name=\"Name of " + id.toUtf8() + "\" id=\"" + id.toUtf8() + "\" ref=\"" +
                            page.toUtf8() + "\"/>";
        }
        // The namespace carries the fixture name, so each name gets a namespace of its own.
        const QByteArray qhp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><QtHelpProject version=\"1.0\">"
                               "<namespace>test." +
                               name.toUtf8() + "</namespace><virtualFolder>doc</virtualFolder><filterSection><toc>" +
                               toc + "</toc><keywords>" + keywords + "</keywords><files>" + files +
                               "</files></filterSection></QtHelpProject>";
        // The project goes to disk first, because both compilers read it from there.
        const QString project = WriteFile(name + QStringLiteral(".qhp"), qhp);
        // Qt's tool folder, where qhelpgenerator and rcc are looked for.
        const QString tools = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath);
#ifdef Q_OS_WIN
        // The empty path returned here is what SKIP_WITHOUT_HELP_COMPILER checks for; the pages
        // and the project are already written, but nothing gets compiled.
        if (!QFileInfo::exists(tools + QStringLiteral("/rcc.exe")))
            return {};
#endif
        QProcess process;
#if MORVEX_QT_HELP
        // With Qt Help enabled, qhelpgenerator compiles the project into a .qch file.
        const QString output = FDir.filePath(name + QStringLiteral(".qch"));
        process.start(tools + QStringLiteral("/qhelpgenerator"), {project, QStringLiteral("-o"), output});
#else
        // As the build compiles the shipped help: the project under its fixed name, and the
        // pages, in a resource file.
        QByteArray qrc = "<RCC><qresource prefix=\"/\"><file alias=\"morvextools.qhp\">" + project.toUtf8() + "</file>";
        // Each page is added under its bare file name as the alias, so the project's ref
        // attributes resolve inside the resource.
        for (const auto& page : pages)
            qrc += "<file alias=\"" + page.first.toUtf8() + "\">" + FDir.filePath(page.first).toUtf8() + "</file>";
        const QString list = WriteFile(name + QStringLiteral(".qrc"), qrc + "</qresource></RCC>");
        const QString output = FDir.filePath(name + QStringLiteral(".rcc"));
        // --binary makes rcc write a resource file that can be registered at run time, instead of
        // C++ source.
        process.start(tools + QStringLiteral("/rcc"), {QStringLiteral("--binary"), list, QStringLiteral("-o"), output});
#endif
        // Waits up to 60 seconds. A tool that fails to start, times out or exits non-zero aborts
        // the run and prints its error output.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            qFatal("compiling the help failed: %s", process.readAllStandardError().constData());
        // Path of the compiled file; on this path it is never empty.
        return output;
    }

    QString ShippedHelpFile() const
    {
        // The shipped file is looked for in the folder named by an environment variable; if the
        // variable is unset, the path starts with '/'.
        return qEnvironmentVariable("MORVEX_BIN_DIR") + QLatin1Char('/') + QString::fromLatin1(kHelpFileName);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the run does not touch the user's
        // real settings and data folders.
        QStandardPaths::setTestModeEnabled(true);
        // If the temporary folder could not be made, the run fails here, before any fixture is
        // written.
        QVERIFY(FDir.isValid());
        // Each message is recorded instead of shown. An error answers Ok and any other type
        // answers NoButton, so code waiting for the answer gets a value without a modal box.
        SetMessageDlgHook([this](const QString& text, TMsgDlgType type) {
            FMessages.append(text);
            return type == TMsgDlgType::mtError ? QMessageBox::Ok : QMessageBox::NoButton;
        });
        // Popup hints record only their number; the position is ignored.
        SetPopupHelpHook([this](int number, const QPoint&) { FPopups.append(number); });
        // Links with these three schemes go to the Open slot of FLinks instead of a browser or
        // mail program.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FLinks, "Open");
    }

    void cleanupTestCase()
    {
        // Unregisters the same three schemes that initTestCase registered.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        SetMessageDlgHook({});
        SetPopupHelpHook({});
    }

    // Runs before each case and before each data row of a case, so recordings never carry over
    // between them.
    void init()
    {
        FMessages.clear();
        FPopups.clear();
        FLinks.Opened.clear();
    }

    // Each row picks one of two fixtures: "full" has a contents page and three keyword ids;
    // "nocontents" has an intro page without ids plus prefs.htm.
    void topicLookup_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("expectedPage"); // empty: the index

        QTest::newRow("by identifier") << "full"
                                       << "APrefsUpdate"
                                       << "update.htm";
        QTest::newRow("identifier on the contents page") << "full"
                                                         << "AContents"
                                                         << "contents.htm";
        QTest::newRow("by keyword name") << "full"
                                         << "Name of APrefs"
                                         << "prefs.htm";
        // An unknown id and an empty topic both land on contents.htm when the help has that page.
        QTest::newRow("unknown topic falls back to contents") << "full"
                                                              << "ANoSuchTopic"
                                                              << "contents.htm";
        QTest::newRow("empty topic falls back to contents") << "full"
                                                            << ""
                                                            << "contents.htm";
        // Without a page keyed AContents, an unknown topic falls back to the index, which the row
        // marks with an empty expected page.
        QTest::newRow("no contents page: index") << "nocontents"
                                                 << "ANoSuchTopic"
                                                 << "";
        QTest::newRow("no contents page, known topic") << "nocontents"
                                                       << "APrefs"
                                                       << "prefs.htm";
    }

    void topicLookup()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, topic);
        QFETCH(QString, expectedPage);
        QString file;
        // The fixture is built before the skip check, because only the returned path shows whether
        // a compiler exists.
        if (fixture == QLatin1String("full"))
            file = MakeHelpFile(fixture, {{QStringLiteral("contents.htm"), QStringLiteral("AContents")},
                                          {QStringLiteral("prefs.htm"), QStringLiteral("APrefs")},
                                          {QStringLiteral("update.htm"), QStringLiteral("APrefsUpdate")}});
        else
            file = MakeHelpFile(fixture, {{QStringLiteral("intro.htm"), QString()},
                                          {QStringLiteral("prefs.htm"), QStringLiteral("APrefs")}});
        SKIP_WITHOUT_HELP_COMPILER(file);
        THelpWindow window;
        QVERIFY(window.Load(file));
        // FindTopic resolves the topic without showing anything; in the index case its Url has an
        // empty file name and ShowIndex is true.
        const THelpTarget target = window.FindTopic(topic);
        QCOMPARE(target.Url.fileName(), expectedPage);
        QCOMPARE(target.ShowIndex(), expectedPage.isEmpty());

        // ShowTopic must agree with FindTopic: the index is shown exactly when no page is
        // expected.
        window.ShowTopic(topic);
        QCOMPARE(window.IndexShown(), expectedPage.isEmpty());
        if (!expectedPage.isEmpty()) {
            QCOMPARE(window.CurrentPage().fileName(), expectedPage);
            // The browser text proves that the page body was loaded, not just that the URL was
            // set.
            QVERIFY(window.findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Page ") + expectedPage));
        }
    }

    // Every topic id the shipped help must answer, with the page each one must resolve to.
    void shippedHelpHasEveryTopic_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("expectedPage");
        QTest::newRow("contents") << "AContents"
                                  << "contents.htm";
        QTest::newRow("number formats") << "APrefs"
                                        << "prefs.htm";
        QTest::newRow("custom units") << "APrefsCustom"
                                      << "prefs-custom.htm";
        QTest::newRow("update reminder") << "APrefsUpdate"
                                         << "prefs-update.htm";
    }

    void shippedHelpHasEveryTopic()
    {
        QFETCH(QString, topic);
        QFETCH(QString, expectedPage);
        // Skipped rather than failed when the help file has not been built next to the program.
        if (!QFile::exists(ShippedHelpFile()))
            QSKIP("the help file has not been built");
        THelpWindow window;
        QVERIFY(window.Load(ShippedHelpFile()));
        // Only the file name is compared, so the folder layout inside the help file may change.
        QCOMPARE(window.FindTopic(topic).Url.fileName(), expectedPage);
    }

    void showHelpTopicOpensTheWindow()
    {
        const QString file =
            MakeHelpFile(QStringLiteral("shown"), {{QStringLiteral("contents.htm"), QString()},
                                                   {QStringLiteral("prefs.htm"), QStringLiteral("APrefs")}});
        SKIP_WITHOUT_HELP_COMPILER(file);
        QWidget owner;
        owner.show();
        // For a usable file, ShowHelpTopic returns true and raises no message; the window it opens
        // is found afterwards through CurrentHelpWindow.
        QVERIFY(ShowHelpTopic(file, QStringLiteral("APrefs"), &owner));
        QVERIFY(FMessages.isEmpty());
        THelpWindow* window = CurrentHelpWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // The window is parented to the widget that asked for it.
        QCOMPARE(window->parentWidget(), &owner);
        QCOMPARE(window->CurrentPage().fileName(), QStringLiteral("prefs.htm"));

        // The same window serves the next request.
        QVERIFY(ShowHelpTopic(file, QStringLiteral("AContents"), &owner));
        // Same pointer: the second request reuses the open window instead of opening another one.
        QCOMPARE(CurrentHelpWindow(), window);
        QCOMPARE(window->CurrentPage().fileName(), QStringLiteral("contents.htm"));
        // QTRY_VERIFY below processes events while it waits, so CurrentHelpWindow may clear after
        // close returns; the next case then starts with no help window.
        window->close();
        QTRY_VERIFY(!CurrentHelpWindow());
    }

    // Asked for from a window in the screen's top left corner, the help window does not
    // start above or left of the screen (centred over that window it would), so its title bar
    // can be reached; over a window in the middle it stays over that window.
    void helpWindowOnTheScreen_data()
    {
        QTest::addColumn<bool>("corner");
        QTest::newRow("owner in the corner") << true;
        QTest::newRow("owner in the middle") << false;
    }

    void helpWindowOnTheScreen()
    {
        QFETCH(bool, corner);
        const QString file = MakeHelpFile(QStringLiteral("placed"), {{QStringLiteral("contents.htm"), QString()}});
        SKIP_WITHOUT_HELP_COMPILER(file);
        QWidget owner;
        // The available geometry leaves out task bars and docks, so its top left is the usable
        // corner.
        const QRect available = owner.screen()->availableGeometry();
        owner.resize(300, 200);
        if (corner)
            owner.move(available.topLeft());
        else
            owner.move(available.center() - QPoint(150, 100));
        owner.show();
        // The owner must be exposed before help is asked for, so that its frame geometry is final.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QVERIFY(ShowHelpTopic(file, QStringLiteral("AContents"), &owner));
        THelpWindow* window = CurrentHelpWindow();
        QVERIFY(window != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // frameGeometry includes the title bar, which is the part that must stay reachable.
        const QRect frame = window->frameGeometry();
        // Only the top left is checked; the window may still reach past the right or bottom edge.
        QVERIFY2(available.contains(frame.topLeft()),
                 qPrintable(QStringLiteral("help window at %1,%2").arg(frame.left()).arg(frame.top())));
        // Over the window that asked.
        if (!corner)
            QVERIFY(frame.contains(owner.frameGeometry().center()));
        window->close();
        QTRY_VERIFY(!CurrentHelpWindow());
    }

    // Escape and Ctrl+W close the help window.
    void closingKeys_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    void closingKeys()
    {
        QFETCH(QKeySequence, keys);
        const QString file = MakeHelpFile(QStringLiteral("keys"), {{QStringLiteral("contents.htm"), QString()}});
        SKIP_WITHOUT_HELP_COMPILER(file);
        QWidget owner;
        owner.show();
        QVERIFY(ShowHelpTopic(file, QStringLiteral("AContents"), &owner));
        THelpWindow* window = CurrentHelpWindow();
        QVERIFY(window != nullptr);
        // Keys go to the active window, so the help window is activated, and the case waits for
        // that before typing the sequence.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // keySequence types each key of the sequence in turn; Ctrl+W is a single key with a
        // modifier.
        QTest::keySequence(window, keys);
        QTRY_VERIFY(!CurrentHelpWindow());
    }

    // Help asked for from a modal dialog (the preferences' Help button, which reaches the
    // main window) belongs to that dialog, so the dialog does not block it.
    void helpFromAModalDialogIsUsable()
    {
        const QString file = MakeHelpFile(QStringLiteral("modal"), {{QStringLiteral("contents.htm"), QString()}});
        SKIP_WITHOUT_HELP_COMPILER(file);
        QWidget owner;
        owner.show();
        QDialog dialog(&owner);
        // Application modality blocks input to every other window, which is what the help window
        // has to get past.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Confirms the dialog is the modal widget before help is asked for.
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        // Help is asked for with the owner, not the dialog.
        QVERIFY(ShowHelpTopic(file, QStringLiteral("AContents"), &owner));
        THelpWindow* window = CurrentHelpWindow();
        QVERIFY(window != nullptr);
        // The parent is the active modal dialog, not the owner that was passed in.
        QCOMPARE(window->parentWidget(), &dialog);
        QVERIFY(window->isVisible());
        // Input reaches it: Escape closes it while the dialog is still open.
        window->activateWindow();
        // The static_cast gives QTRY_COMPARE the same pointer type on both sides.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!CurrentHelpWindow());
        // The help window handled Escape on its own: the dialog is still open.
        QVERIFY(dialog.isVisible());
    }

    // One click on a topic of the contents opens it.
    void singleClickOpensATopic()
    {
        const QString file =
            MakeHelpFile(QStringLiteral("click"), {{QStringLiteral("contents.htm"), QString()},
                                                   {QStringLiteral("prefs.htm"), QStringLiteral("APrefs")}});
        SKIP_WITHOUT_HELP_COMPILER(file);
        QWidget owner;
        owner.show();
        QVERIFY(ShowHelpTopic(file, QStringLiteral("AContents"), &owner));
        THelpWindow* window = CurrentHelpWindow();
        QVERIFY(window != nullptr);
        // ContentsView is the item view that shows the table of contents.
        QAbstractItemView* contents = window->ContentsView();
        // QTRY_VERIFY waits for rows in case the model fills after the window is shown.
        QTRY_VERIFY(contents->model()->rowCount() > 0);
        // Searches the whole tree for the section titled "Page prefs.htm", the title MakeHelpFile
        // gives it; returns an invalid index until that entry exists.
        const auto findPrefs = [contents] {
            const QModelIndexList found =
                contents->model()->match(contents->model()->index(0, 0), Qt::DisplayRole,
                                         QStringLiteral("Page prefs.htm"), 1, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? QModelIndex() : found.first();
        };
        QModelIndex prefs;
        // Retried until the entry appears, and the found index is kept.
        QTRY_VERIFY((prefs = findPrefs()).isValid());
        // A row scrolled out of view would have a visual rect outside the viewport, so it is
        // brought into view first.
        contents->scrollTo(prefs);
        // The click goes to the viewport, which receives the view's mouse events, at the centre of
        // the row.
        QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, contents->visualRect(prefs).center());
        // Checked right after the click, with no event wait, so one click must open the page at
        // once.
        QCOMPARE(window->CurrentPage().fileName(), QStringLiteral("prefs.htm"));
        window->close();
        QTRY_VERIFY(!CurrentHelpWindow());
    }

    // A link to another page of the help opens it in the window; any other address goes to
    // the system, and the page stays.
    void linksInPages_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("expectedPage");
        QTest::addColumn<QString>("expectedOpened"); // empty: nothing handed to the system
        QTest::newRow("another page of the help") << "prefs.htm"
                                                  << "prefs.htm"
                                                  << "";
        QTest::newRow("web address") << "https://www.morvex.example/tips/"
                                     << "contents.htm"
                                     << "https://www.morvex.example/tips/";
        QTest::newRow("mail link") << "mailto:support@morvex.example"
                                   << "contents.htm"
                                   << "mailto:support@morvex.example";
    }

    void linksInPages()
    {
        QFETCH(QString, href);
        QFETCH(QString, expectedPage);
        QFETCH(QString, expectedOpened);
        // extraBody puts the same link into both pages, so the text check below finds it on
        // contents.htm.
        const QString file = MakeHelpFile(QStringLiteral("links"),
                                          {{QStringLiteral("contents.htm"), QStringLiteral("AContents")},
                                           {QStringLiteral("prefs.htm"), QStringLiteral("APrefs")}},
                                          "<p><a href=\"prefs.htm\">Preferences</a></p>");
        SKIP_WITHOUT_HELP_COMPILER(file);
        THelpWindow window;
        QVERIFY(window.Load(file));
        window.ShowTopic(QStringLiteral("AContents"));
        auto* browser = window.findChild<QTextBrowser*>();
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Preferences")));
        // Emitting anchorClicked directly gives the window the link without any layout or mouse
        // handling.
        Q_EMIT browser->anchorClicked(QUrl(href));
        // A relative link changes the page; an external address leaves contents.htm shown.
        QCOMPARE(window.CurrentPage().fileName(), expectedPage);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Page ") + expectedPage));
        // External addresses reach FLinks through the URL handlers set in initTestCase; a link to
        // a help page must hand nothing to the system.
        QCOMPARE(FLinks.Opened, expectedOpened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(expectedOpened)});
    }

    void unusableHelpShowsTheMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not a help file") << QByteArray("This is not a compiled help file.\n");
    }

    void unusableHelpShowsTheMessage()
    {
        QFETCH(QByteArray, bytes);
        // Empty bytes mean no file is written, so the path names a file that does not exist.
        const QString file = bytes.isEmpty() ? FDir.filePath(QStringLiteral("missing.qch"))
                                             : WriteFile(QStringLiteral("broken.qch"), bytes);
        // Called without an owner; for an unusable file the call returns false.
        QVERIFY(!ShowHelpTopic(file, QStringLiteral("AContents")));
        // Exactly one message was shown, and its text is the kUnableToFindHtmlHelp constant.
        QCOMPARE(FMessages, QStringList{QString::fromLatin1(kUnableToFindHtmlHelp)});
        // Lines are separated by carriage returns, which the message box shows as breaks.
        QVERIFY(FMessages.first().startsWith(
            QLatin1String("Unable to find the required hhctrl.ocx library.\rPlease update your system")));
        // No help window is left open after the failure.
        QVERIFY(!CurrentHelpWindow());
    }

    void everyContextNumberHasAText()
    {
        // Reads the hint file from the source tree, whose folder comes from an environment
        // variable.
        SetPopupHelpFile(qEnvironmentVariable("MORVEX_SOURCE_DIR") + QStringLiteral("/data/morvexhints.hlp"));
        // Each listed number must have a text; the number in the failure message points to the one
        // without.
        for (int number : {101, 102, 103, 104, 105, 106})
            QVERIFY2(!PopupHelpText(number).isEmpty(), qPrintable(QString::number(number)));
        // 201 to 212 inclusive: twelve numbers.
        for (int number = 201; number <= 212; ++number)
            QVERIFY2(!PopupHelpText(number).isEmpty(), qPrintable(QString::number(number)));
        // Guards against every number returning the same text.
        QVERIFY(PopupHelpText(102) != PopupHelpText(101));
    }

    void popupHelpTexts_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        // The file keeps the text after an unquoted comma, and for a quoted entry it strips the
        // quotes and keeps the comma. A number absent from the file, and 0, both give an empty
        // string.
        QTest::newRow("plain") << 101 << "First box.";
        QTest::newRow("quoted comma") << 102 << "Second, with a comma.";
        QTest::newRow("unquoted comma") << 103 << "Third, unquoted";
        QTest::newRow("missing number") << 104 << "";
        QTest::newRow("no number") << 0 << "";
    }

    void popupHelpTexts()
    {
        QFETCH(int, number);
        QFETCH(QString, expected);
        // The file is rewritten for every row before SetPopupHelpFile takes its path; its [Topics]
        // section maps numbers to texts.
        SetPopupHelpFile(WriteFile(QStringLiteral("hints.hlp"),
                                   "[Topics]\n101=First box.\n102=\"Second, with a comma.\"\n"
                                   "103=Third, unquoted\n"));
        QCOMPARE(PopupHelpText(number), expected);
    }

    void popupHelpWithoutFileIsEmpty()
    {
        // A path in FDir that nothing ever writes.
        SetPopupHelpFile(FDir.filePath(QStringLiteral("nowhere.hlp")));
        QCOMPARE(PopupHelpText(101), QString());
    }

    void aboutBoxVersionLine_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        // The version line takes the form "Version: product (file)".
        QTest::newRow("release") << "1.4"
                                 << "1.4.4.0"
                                 << "Version: 1.4 (1.4.4.0)";
        // Adjacent string literals join this build's version macros into the expected line at
        // compile time.
        QTest::newRow("this build") << MORVEX_PRODUCT_VERSION << MORVEX_FILE_VERSION
                                    << "Version: " MORVEX_PRODUCT_VERSION " (" MORVEX_FILE_VERSION ")";
    }

    void aboutBoxVersionLine()
    {
        QFETCH(QString, product);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        TAboutForm form(product, file);
        QCOMPARE(form.VersionText(), expected);
        // The LblVersion label shows the same text as VersionText.
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("LblVersion"))->text(), expected);
        // A form made without arguments uses this build's versions.
        QCOMPARE(TAboutForm().VersionText(),
                 QStringLiteral("Version: " MORVEX_PRODUCT_VERSION " (" MORVEX_FILE_VERSION ")"));
    }

    // Read-only mode says why in the about box, and where custom units are to be had.
    void aboutBoxSaysWhyReadOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("folder"); // "writable", "missing", "read-only"
        QTest::addColumn<QString>("says");   // empty: no line
        QTest::newRow("writable, not read-only") << false << "writable" << QString();
        // Read-only with a writable folder: the reason names the /readonly switch.
        QTest::newRow("read-only by switch or file") << true << "writable" << QStringLiteral("/readonly");
        QTest::newRow("folder gone") << true << "missing" << QStringLiteral("per-user installation");
        QTest::newRow("folder without write permission")
            << true << "read-only" << QStringLiteral("folder is not writable");
    }

    void aboutBoxSaysWhyReadOnly()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, folder);
        QFETCH(QString, says);
        // Each row gets its own temporary folder, which is removed at the end of the case.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.path();
        if (folder == QLatin1String("missing"))
            path = dir.filePath(QStringLiteral("gone"));
        // Restores the owner's rights on scope exit, early QSKIP returns included, so
        // QTemporaryDir, destroyed after this guard, can delete the folder.
        const auto restore = qScopeGuard(
            [&dir] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        if (folder == QLatin1String("read-only")) {
#ifdef Q_OS_UNIX
            // Root can write whatever the permission bits say, so this row could not show a
            // read-only folder.
            if (::geteuid() == 0)
                QSKIP("root writes any folder");
#endif
#ifdef Q_OS_WIN
            QSKIP("a folder's read-only attribute does not stop writing into it on Windows; its access list would");
#endif
            // Drops the owner's write bit and keeps read and execute.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
        }
        TAboutForm form;
        // The folder is passed with a trailing slash.
        form.SetReadOnlyReason(AboutReadOnlyReason(readOnly, path + u'/'));
        if (says.isEmpty()) {
            QCOMPARE(form.ReadOnlyText(), QString());
        } else {
            // The expected phrase must appear in the text, and the failure message prints the
            // whole text.
            QVERIFY2(form.ReadOnlyText().contains(says), qPrintable(form.ReadOnlyText()));
            QVERIFY(form.ReadOnlyText().startsWith(QLatin1String("Read-only: ")));
        }
    }

    void aboutBoxLogoOpensItsHint()
    {
        TAboutForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("About"));
        auto* logo = form.findChild<QLabel*>(QStringLiteral("ImgLogo"));
        QVERIFY(!logo->pixmap().isNull());
        // By default the logo's tooltip is the maker's web site.
        QCOMPARE(logo->toolTip(), MakerLinks::WebSite());

        // The main window's picture and hint replace ours; a click opens the hint.
        QPixmap picture(10, 10);
        picture.fill(Qt::red);
        // SetLogo replaces both the picture and the link; the 10 by 10 size below proves that the
        // new picture is shown.
        form.SetLogo(picture, QStringLiteral("https://logo.example/"));
        QCOMPARE(logo->pixmap().size(), QSize(10, 10));
        form.show();
        QTest::mouseClick(logo, Qt::LeftButton);
        // Exactly one link is opened: the new hint, not the default web site.
        QCOMPARE(FLinks.Opened, QList<QUrl>{QUrl(QStringLiteral("https://logo.example/"))});
    }

    void aboutBoxCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Close button") << false;
        QTest::newRow("Escape") << true;
    }

    void aboutBoxCloses()
    {
        QFETCH(bool, escape);
        TAboutForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* close = form.findChild<QPushButton*>(QStringLiteral("BtnClose"));
        // "&Close" makes C the button's mnemonic.
        QCOMPARE(close->text(), QStringLiteral("&Close"));
        QVERIFY(close->isDefault());
        if (escape)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            QTest::mouseClick(close, Qt::LeftButton);
        // Checked without waiting, so both ways must hide the form at once.
        QVERIFY(!form.isVisible());
    }

    void makerLinks()
    {
        // The program page is appended as it is, so the comparison holds only if that page needs
        // no percent-encoding.
        QCOMPARE(MakerLinks::SendToFriendUrl().toEncoded(),
                 QByteArray("mailto:?subject=Engineering%20Tools%20Utility&body=%0D%0A%0D%0ADownload%20a%20useful%"
                            "20conversion%20calculator%20and%20terminology%20application%20at%20") +
                     MakerLinks::ProgramPage().toLatin1());
        QVERIFY(MakerLinks::ProgramPage().endsWith(QLatin1String("/tips/toolsapp/")));
        QCOMPARE(MakerLinks::FeedbackUrl().toEncoded(),
                 "mailto:" + MakerLinks::InfoMail().toLatin1() + "?subject=Morvex%20Tools%20Feedback");
    }

    void aboutPageLoadsOnce()
    {
        QTextBrowser browser;
        // The first call returns true and fills the page's web site placeholder with
        // MakerLinks::WebSite.
        QVERIFY(ShowAboutPage(&browser));
        QVERIFY(browser.toPlainText().contains(QStringLiteral("About Morvex")));
        QVERIFY(browser.toHtml().contains(MakerLinks::WebSite()));
        QVERIFY(!browser.toHtml().contains(QStringLiteral("%WEBSITE%")));
        // The browser opens links externally by itself.
        QVERIFY(browser.openExternalLinks());

        // Shown again: the page is not reloaded.
        browser.setPlainText(QStringLiteral("scrolled and selected by the user"));
        // A second call on the same browser returns false.
        QVERIFY(!ShowAboutPage(&browser));
        QCOMPARE(browser.toPlainText(), QStringLiteral("scrolled and selected by the user"));
    }
};

// QTEST_MAIN creates the application and runs every case; the moc include is needed because the
// Q_OBJECT classes are defined in this .cpp file.
QTEST_MAIN(TestHelp)
#include "TestHelp.moc"
