// The program's start and end: read-only mode, the window's size and state at start, data
// files that end the program, the instance lock and the quit message, and the reporting of
// errors that escape an event handler.
#include "tests/gui/MainFormFixture.h"

#include "app/Application.h"
#include "app/BuiltInPicture.h"
#include "app/HelpWindow.h"
#include "app/InstanceServer.h"
#include "app/lrgfonts.h"
#include "catalogue/CatalogueFiles.h"
#include "core/InstanceLock.h"
#include "core/Version.h"
#include "prefs/prefs.h"
#include "tests/CatalogueBytes.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Fixture;

namespace {

// Throws from its event handler, as a faulty handler of the program would.
class TThrowingObject : public QObject
{
public:
    // Counts every event the object takes up, including the ones it throws from;
    // uncaughtErrorsAreReported expects 2 after one throwing event and one quiet one, which shows
    // the loop went on after the error.
    int Handled = 0;
    // Event User throws a standard exception, User + 1 throws the catalogue's EConvError, and User
    // + 2 is accepted quietly; any other type goes on to QObject so the object still behaves as an
    // ordinary one.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            // Counted before the throw, because nothing after the throw runs.
            ++Handled;
            throw std::runtime_error("Something broke.");
        }
        if (event->type() == QEvent::Type(QEvent::User + 1)) {
            ++Handled;
            throw EConvError(QStringLiteral("A unit with the name 'Feet' already exists."));
        }
        if (event->type() == QEvent::Type(QEvent::User + 2)) {
            ++Handled;
            // Returning true marks the event as handled, with nothing to report.
            return true;
        }
        return QObject::event(event);
    }
};

// How each detectReadOnly row sets up one data file: not written, written, or written and then
// left with read permissions only.
enum class TFileState
{
    Missing,
    Writable,
    ReadOnly
};

// Missing writes nothing, so the file stays absent from the fresh test folder. A failing QVERIFY
// here returns from this helper only; the calling test keeps running with the failure recorded.
void SetState(const QString& path, TFileState state, const QByteArray& content)
{
    if (state == TFileState::Missing)
        return;
    WriteFile(path, content);
    // Setting only the read bits clears every write bit, for the owner and for everyone else.
    if (state == TFileState::ReadOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther));
}

} // namespace

// Lets TFileState serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TFileState)

class TestMainFormLifecycle : public QObject
{
    Q_OBJECT

private:
    // A new, empty temporary folder for each test function: init creates it and cleanup deletes
    // it, so no test sees another test's files.
    std::unique_ptr<QTemporaryDir> FDir;

    // The folder of the running test binary; the program and the tool are started from there, or
    // copied from there.
    QString BinDir() const { return QCoreApplication::applicationDirPath(); }

    // A process environment whose runtime and settings folders are inside the test folder.
    QProcessEnvironment Environment() const
    {
        // Starts from the caller's environment so that search paths and similar settings stay as
        // they are.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child processes run without any display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Runtime and settings folders inside the test folder keep instance sockets and saved
        // settings away from the user's own.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir->filePath(QStringLiteral("config")));
#ifdef Q_OS_WIN
        // Windows has neither folder: the instances meet in a scope of the test's own, and
        // the settings go to the same file instead of the user's registry key.
        env.insert(QLatin1String(kInstanceScopeVariable), FDir->filePath(QStringLiteral("run")));
        // Both folders are the test's own, the same as on Unix, so quitRunningEndsTheProgram finds
        // the settings file under config.
        env.insert(QLatin1String(kSettingsFolderVariable), FDir->filePath(QStringLiteral("config")));
#endif
        // A copy is returned, so a caller such as helpAndVersionWithoutDisplay can change its copy
        // without affecting the others.
        return env;
    }

    // Runs the morvex tool in the test environment. It returns the exit code, or -1 when the tool
    // does not finish within 30 seconds or does not end normally. When output is given, it
    // receives standard output with the carriage returns removed.
    int RunTool(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(Bytes::ProgramFile(BinDir(), QStringLiteral("morvex")), arguments);
        // 30000 ms; a tool that hangs gives -1, so the caller's comparison fails instead of
        // waiting forever.
        if (!tool.waitForFinished(30000))
            return -1;
        if (output != nullptr)
            *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).remove(u'\r');
        // A crash gives -1, which never matches the 0 or 1 the tests expect.
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    // One settings sandbox for the whole run, created in initTestCase; tests that need a first
    // start create their own inside it.
    std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
    // QtTest runs this once, before any test function.
    void initTestCase()
    {
        // The standard paths of test mode keep anything written through QStandardPaths out of the
        // user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        FSettings = std::make_unique<TSettingsSandbox>();
    }

    // QtTest runs this before each test function and before each data row.
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }

    void cleanup()
    {
        FDir.reset();
    }

    // In these rows, custom.dat decides when it is present and units.dat decides otherwise. For
    // example, a writable custom.dat with a read-only units.dat gives false. With no data files at
    // all the form is read-only. A /readonly or --readonly switch in any case and at any position
    // forces read-only mode.
    void detectReadOnly_data()
    {
        QTest::addColumn<TFileState>("custom");
        QTest::addColumn<TFileState>("units");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("readOnly");

        const auto missing = TFileState::Missing;
        const auto writable = TFileState::Writable;
        const auto readOnly = TFileState::ReadOnly;
        QTest::newRow("writable units, no custom") << missing << writable << QStringList{} << false;
        QTest::newRow("read-only custom, writable units") << readOnly << writable << QStringList{} << true;
        QTest::newRow("writable custom, read-only units") << writable << readOnly << QStringList{} << false;
        QTest::newRow("read-only units, no custom") << missing << readOnly << QStringList{} << true;
        QTest::newRow("no data files") << missing << missing << QStringList{} << true;
        QTest::newRow("switch in capitals") << missing << writable << QStringList{"/READONLY"} << true;
        QTest::newRow("switch among others") << writable << writable << QStringList{"-x", "/ReadOnly", "file"} << true;
        QTest::newRow("switch as the tool spells it") << writable << writable << QStringList{"--readonly"} << true;
        QTest::newRow("tool's spelling in capitals") << writable << writable << QStringList{"--ReadOnly"} << true;
        // A switch without its slash, one with extra characters and one with a single dash are all
        // ignored.
        QTest::newRow("similar arguments")
            << writable << writable << QStringList{"readonly", "/readonly2", "-readonly"} << false;
    }

    void detectReadOnly()
    {
        QFETCH(TFileState, custom);
        QFETCH(TFileState, units);
        QFETCH(QStringList, arguments);
        QFETCH(bool, readOnly);

        TMessageRecorder messages;
        // terms.dat is always present and valid, so only the two unit files and the arguments
        // change from row to row.
        WriteFile(FDir->filePath(QStringLiteral("terms.dat")), StandardTerms());
        SetState(FDir->filePath(QStringLiteral("units.dat")), units, UnitsFile(StandardUnits()));
        // The length is given explicitly so that the zero bytes are kept; without it the array
        // would end at the first zero.
        SetState(FDir->filePath(QStringLiteral("custom.dat")), custom, QByteArray("11\0\0\0\0", 6));
        // The arguments go straight to the form, as the program's command line would.
        TMainForm form(FDir->path(), arguments);
        QCOMPARE(form.ReadOnly(), readOnly);
    }

    // Asking for the usage or the version works in a terminal without any display: the
    // text is printed and the program ends without a window.
    void helpAndVersionWithoutDisplay_data()
    {
        // firstLine is compared with the first line of standard output only.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("help") << QStringList{"--help"} << "Usage: morvextools [/readonly | --readonly]";
        // The version macros are joined to the text at compile time, so the row follows whatever
        // version the build was made with.
        QTest::newRow("version") << QStringList{"--version"}
                                 << QStringLiteral("Morvex Tools " MORVEX_PRODUCT_VERSION " (" MORVEX_FILE_VERSION ")");
        // The help request still works when it comes after the read-only switch.
        QTest::newRow("help after the switch")
            << QStringList{"/readonly", "--help"} << "Usage: morvextools [/readonly | --readonly]";
    }

    // The platform is xcb with no display to connect to, where an ordinary start of a GUI
    // application fails. A zero exit code, the expected first line and an empty standard error
    // therefore show that the text is printed before any display is needed.
    void helpAndVersionWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        QProcessEnvironment env = Environment();
        // The platform a desktop session uses, with no display to connect to.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Both variables are removed, so neither X11 nor Wayland can be reached.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(Bytes::ProgramFile(BinDir(), QStringLiteral("morvextools")), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Windows ends lines with CR LF.
        const QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).remove(u'\r').split(u'\n');
        // split always returns at least one element, so first() is safe even when there is no
        // output; the comparison then fails.
        QCOMPARE(lines.first(), firstLine);
        // Nothing on standard error: no warning about the missing display may appear.
        QVERIFY(program.readAllStandardError().isEmpty());
    }

    // The window has its icon also where no icon theme has it (run from the build folder):
    // the start-up gives the title-bar sizes first and the rest after the first paint.
    void windowIconWithoutTheTheme()
    {
        // A theme search path that does not exist, so no theme can supply the icon.
        QIcon::setThemeSearchPaths({FDir->filePath(QStringLiteral("no-icons"))});
        // The first call, with true, installs only 16, 32 and 48 pixels. The call without the
        // argument returns false but adds 64 and 128, as the test checks below.
        QVERIFY(TApplication::ApplyIcon(true));
        QCOMPARE(QApplication::windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
        QVERIFY(!TApplication::ApplyIcon());
        // The desktop file name is checked after both calls.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.morvex.tools"));
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // The 32-pixel size is one of the sizes installed, so a real pixmap has to come back.
        QVERIFY(!icon.pixmap(32, 32).isNull());
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
        WriteStandardData(FDir->path());
        // With the data files in place, the main window must also show an icon.
        TMainForm form(FDir->path());
        QVERIFY(!form.windowIcon().isNull());
    }

    // The program's own pictures read as PNG without the image plugins are the pictures Qt's
    // own loading gives; a missing one is null as with Qt's.
    void builtInPictures_data()
    {
        // The resource names serve as row names; where a resource is missing, both ways of loading
        // must give a null picture.
        QTest::addColumn<QString>("resource");
        for (const char* name : {":/images/logo.png", ":/images/appicon-128.png", ":/images/copy.png",
                                 ":/images/mail.png", ":/aboutpage/logo.png", ":/images/none.png"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void builtInPictures()
    {
        QFETCH(QString, resource);
        // QPixmap's own loading is the reference that BuiltInPicture and BuiltInIcon are compared
        // with.
        const QPixmap expected(resource);
        const QPixmap picture = BuiltInPicture(resource);
        QCOMPARE(picture.isNull(), expected.isNull());
        QCOMPARE(BuiltInIcon(resource).isNull(), expected.isNull());
        // Pixel by pixel; two null pictures give null images, which compare equal.
        QCOMPARE(picture.toImage(), expected.toImage());
    }

    // Each row is the designed 611 x 297 scaled per axis and cut to whole pixels. For example, 611
    // x 1.25 = 763.75 gives 763, 297 x 1.25 = 371.25 gives 371, and 611 x 1.5 = 916.5 gives 916.
    void scaledClientSize_data()
    {
        QTest::addColumn<double>("scaleX");
        QTest::addColumn<double>("scaleY");
        QTest::addColumn<QSize>("client");

        QTest::newRow("96 dpi") << 1.0 << 1.0 << QSize(611, 297);
        QTest::newRow("120 dpi") << 1.25 << 1.25 << QSize(763, 371);
        QTest::newRow("144 by 96 dpi") << 1.5 << 1.0 << QSize(916, 297);
    }

    void scaledClientSize()
    {
        QFETCH(double, scaleX);
        QFETCH(double, scaleY);
        QFETCH(QSize, client);

        // The X and Y scales are applied separately, as the 144 by 96 row shows.
        QCOMPARE(ScaledClientSize(QSize(611, 297), scaleX, scaleY), client);
    }

    // The application is titled "Morvex Tools" without pinning Qt's display name, which Qt
    // would append to the caption of every window.
    void applicationTitleLeavesCaptionsAlone()
    {
        // The name set by the call to ApplyTitle in main.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Morvex Tools"));
        // An unpinned display name follows the application's name.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString displayName = QGuiApplication::applicationDisplayName();
        TApplication::ApplyTitle();
        QCOMPARE(displayName, QStringLiteral("probe"));
    }

    // At 96 pixels per inch the window opens with the designed client area below its menu
    // bar, as the first start leaves it.
    void opensWithDesignedClientArea()
    {
        // At other resolutions the designed size is scaled; TestMainFormLargeFonts covers 120
        // pixels per inch.
        if (IsLargeFonts())
            QSKIP("needs a screen of 96 pixels per inch");
        // Its own settings sandbox makes this start a first start.
        TSettingsSandbox settings;
        WriteStandardData(FDir->path());
        TMainForm form(FDir->path());
        QVERIFY(!form.TerminateRequested());
        TPrefsForm prefs(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The designed client area, grown where the pages need more with the system's font.
        const int menu = form.menuWidget()->height();
        // The minimum size hint includes the menu bar, so the bar's height is taken off to leave
        // the minimum client area.
        const QSize needed = form.minimumSizeHint() - QSize(0, menu);
        // expandedTo takes the larger value on each axis. For example, if the pages needed 640 x
        // 280, the expected client area would be 640 x 297.
        QCOMPARE(QSize(form.width(), form.height() - menu), QSize(611, 297).expandedTo(needed));
    }

    void windowAtStart()
    {
        WriteStandardData(FDir->path());
        TMainForm form(FDir->path());
        QVERIFY(!form.TerminateRequested());
        QVERIFY(form.windowTitle().startsWith(QLatin1String("Morvex Tools - http")));
        // The data folder keeps its trailing slash, so file names can be appended to it directly.
        QVERIFY(form.DataFolder().endsWith(QLatin1Char('/')));
        // QDir compares cleaned paths, so the trailing slash does not matter here.
        QCOMPARE(QDir(form.DataFolder()), QDir(FDir->path()));
        auto* pages = Child<QTabWidget>(form, "PageControl");
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QStringLiteral("Unit Converter"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Terminology Reference Guide"));
        QCOMPARE(pages->tabText(2), QStringLiteral("About Morvex"));
        // The unit converter is the page shown at start.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("SheetUnits"));
        QVERIFY(Child<QWidget>(form, "PBoxBrand")->isHidden());
        QVERIFY(!Child<QLabel>(form, "ImgLogo2")->pixmap().isNull());
        // The designed client width is also the window's minimum width.
        QCOMPARE(form.minimumWidth(), 611);
        // Until the first conversion the value boxes drive nothing.
        QCOMPARE(Child<QLineEdit>(form, "EditFromValue")->text(), QStringLiteral("1"));

        // The client area is the window without its menu bar.
        form.ResizeClient(900, 500);
        // The form is never shown here, so the menu bar's height comes from its size hint rather
        // than from a laid-out height; a missing or hidden bar counts as 0. For example, a
        // 22-pixel bar gives 900 x 522.
        const int menu =
            form.menuWidget() != nullptr && !form.menuWidget()->isHidden() ? form.menuWidget()->sizeHint().height() : 0;
        QCOMPARE(form.size(), QSize(900, 500 + menu));
    }

    // Only the value 1 ends the program; other values, including ones above 1, are ignored.
    void registeredMessage_data()
    {
        QTest::addColumn<quint32>("wParam");
        QTest::addColumn<bool>("ends");

        QTest::newRow("1 ends the program") << quint32(1) << true;
        QTest::newRow("0 does nothing") << quint32(0) << false;
        QTest::newRow("2 does nothing") << quint32(2) << false;
    }

    void registeredMessage()
    {
        QFETCH(quint32, wParam);
        QFETCH(bool, ends);

        WriteStandardData(FDir->path());
        TMainForm form(FDir->path());
        // The server listens in the test folder, and the test connects it to the form itself with
        // the lambda below.
        TInstanceMessageServer server(FDir->path());
        QVERIFY(server.Listen());
        QObject::connect(&server, &TInstanceMessageServer::MessageReceived, &form,
                         [&form](quint32 value) { form.HandleRegisteredMessage(value); });
        // The spy exists before the message is sent, so the delivery cannot be missed.
        QSignalSpy received(&server, &TInstanceMessageServer::MessageReceived);
        // Exactly one instance is reached: this server, the only one in the fresh folder.
        const TSendResult sent = SendInstanceMessage(wParam, 0, FDir->path());
        QCOMPARE(sent.Reached, 1);
        // The message arrives through the event loop, which QTRY_COMPARE keeps running until the
        // count is reached or its timeout runs out.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).value<quint32>(), wParam);
        // The handler has run by now, because the spy's connection was made after the form's.
        QCOMPARE(form.TerminateRequested(), ends);
    }

    // Two holders in one folder both succeed, and the folder counts as running while either
    // exists. Once the block ends and both are destroyed, the folder is no longer marked as
    // running.
    void instanceMutex()
    {
        QVERIFY(!IsInstanceRunning(FDir->path()));
        {
            const TInstanceMutex first(FDir->path());
            QVERIFY(first.Held());
            // A second instance takes it as well: nobody waits on it.
            const TInstanceMutex second(FDir->path());
            QVERIFY(second.Held());
            QVERIFY(IsInstanceRunning(FDir->path()));
        }
        QVERIFY(!IsInstanceRunning(FDir->path()));
    }

    // Where instances meet when XDG_RUNTIME_DIR is missing: the login manager's folder of the
    // user when it is theirs, else one fixed private folder, never someone else's.
    void instanceFolderWithoutTheRuntimeVariable_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("runUser");  // "own", "missing", "other"
        QTest::addColumn<QString>("fallback"); // "missing", "private", "open", "link"
        QTest::addColumn<QString>("expected"); // "variable", "run", "fallback", ""
        // Each row gives the variable, the state of the /run/user folder, the state of the
        // fallback folder and the expected result; an empty result means that no folder is
        // allowed.
        QTest::newRow("variable set") << QStringLiteral("var") << QStringLiteral("own") << QStringLiteral("missing")
                                      << QStringLiteral("variable");
        QTest::newRow("no variable, the user's /run/user folder")
            << QString() << QStringLiteral("own") << QStringLiteral("missing") << QStringLiteral("run");
        QTest::newRow("no variable, no /run/user folder")
            << QString() << QStringLiteral("missing") << QStringLiteral("missing") << QStringLiteral("fallback");
        QTest::newRow("no variable, fallback already there")
            << QString() << QStringLiteral("missing") << QStringLiteral("private") << QStringLiteral("fallback");
        QTest::newRow("no variable, /run/user folder of another user")
            << QString() << QStringLiteral("other") << QStringLiteral("missing") << QStringLiteral("fallback");
        // A fallback that others can read, or one that is a symbolic link, is refused: the result
        // is empty rather than a shared folder.
        QTest::newRow("fallback open to others")
            << QString() << QStringLiteral("missing") << QStringLiteral("open") << QString();
        QTest::newRow("fallback is a link")
            << QString() << QStringLiteral("missing") << QStringLiteral("link") << QString();
    }

    void instanceFolderWithoutTheRuntimeVariable()
    {
        QFETCH(QString, variable);
        QFETCH(QString, runUser);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
#ifndef Q_OS_UNIX
        // Marks the fetched values as used, so a build without Unix compiles without warnings.
        Q_UNUSED(variable);
        Q_UNUSED(runUser);
        Q_UNUSED(fallback);
        QSKIP("the runtime folder is a rule of the Unix systems; Windows meets in the session");
#else
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Folders are named after the effective user id, as the rule under test names them.
        const uint uid = uint(::geteuid());
        // run/user/<uid> and tmp/morvex-tools-<uid> under the temporary root take the place of the
        // system folders, so the test never touches the real ones.
        const QString runRoot = root.filePath(QStringLiteral("run/user"));
        const QString runFolder = runRoot + u'/' + QString::number(uid);
        const QString tmpRoot = root.filePath(QStringLiteral("tmp"));
        const QString fallbackFolder = tmpRoot + QStringLiteral("/morvex-tools-") + QString::number(uid);
        QVERIFY(QDir().mkpath(tmpRoot));
        if (runUser != QLatin1String("missing"))
            QVERIFY(QDir().mkpath(runFolder));
        if (runUser == QLatin1String("other")) {
            // Only root can give a folder to another owner, so the row is skipped for other users.
            if (uid != 0)
                QSKIP("giving a folder to another user needs root");
            // The /run/user folder now exists but belongs to someone else, so the rule has to fall
            // back.
            QVERIFY(::chown(QFile::encodeName(runFolder).constData(), 65534, 65534) == 0);
        }
        // Read, write and search for the owner only.
        const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (fallback == QLatin1String("private") || fallback == QLatin1String("open")) {
            QVERIFY(QDir().mkpath(fallbackFolder));
            // For the open row, others also get read and search permission.
            QVERIFY(QFile::setPermissions(fallbackFolder, fallback == QLatin1String("private")
                                                              ? privateMode
                                                              : privateMode | QFile::ReadOther | QFile::ExeOther));
        } else if (fallback == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("elsewhere"))));
            // The fallback path is a link to a folder elsewhere; following the link would use a
            // folder the rule did not create.
            QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")), fallbackFolder));
        }
        // The variable's folder is placed inside the temporary root; an empty variable stands for
        // an unset one.
        const QString variableFolder = variable.isEmpty() ? QString() : root.filePath(variable);

        // The system roots are passed in as arguments, which is what lets this test work under the
        // temporary root.
        const QString folder = InstanceFolderFor(variableFolder, uid, runRoot, tmpRoot);
        const QString want = expected == QLatin1String("variable")   ? variableFolder
                             : expected == QLatin1String("run")      ? runFolder
                             : expected == QLatin1String("fallback") ? fallbackFolder
                                                                     : QString();
        QCOMPARE(folder, want);
        if (expected == QLatin1String("fallback"))
            QCOMPARE(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), privateMode);
        // Nothing is locked or looked for without a folder.
        if (folder.isEmpty()) {
            // Without a folder no lock is taken, and nothing is reported as running.
            const TInstanceMutex mutex(folder);
            QVERIFY(!mutex.Held());
            QVERIFY(!IsInstanceRunning(folder));
        }
#endif
    }

    // An instance holding its lock where the rule puts it is seen by the tool started without
    // XDG_RUNTIME_DIR, as by an installer run from a shell without a session.
    void runningWithoutTheRuntimeVariable()
    {
#ifndef Q_OS_UNIX
        QSKIP("the runtime folder is a rule of the Unix systems; Windows meets in the session");
#else
        // The folder the rule gives this user when no variable is set and the real system roots
        // are used.
        const QString folder = InstanceFolderFor(QString(), uint(::geteuid()));
        QVERIFY(!folder.isEmpty());
        QProcessEnvironment env = Environment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // Runs "morvex running" without XDG_RUNTIME_DIR; 0 means an instance was found, and a
        // timeout or crash gives -1.
        const auto running = [&env, this] {
            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.start(BinDir() + QStringLiteral("/morvex"), {QStringLiteral("running")});
            return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        };
        // If a real instance already holds the lock, a result of 0 would not show anything about
        // this test's lock.
        if (IsInstanceRunning(folder))
            QSKIP("a program of this user runs on this machine");
        const TInstanceMutex mutex(folder);
        QVERIFY(mutex.Held());
        // The tool found the lock although it had to work out the folder itself.
        QCOMPARE(running(), 0);
#endif
    }

    // A data-file problem at start: the message, no data, and the message loop, once it
    // runs, ends at once.
    void fatalDataFile_data()
    {
        // The rows cover each file missing or damaged. When both files fail, the glossary's
        // message is the one expected.
        QTest::addColumn<bool>("unitsPresent");
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<QByteArray>("terms");
        QTest::addColumn<QString>("message");

        const QByteArray units = UnitsFile(StandardUnits());
        // Two messages joined by CR; the test checks the start of the text only.
        const QString invalid =
            QLatin1String(kErrorOpeningDataFile) + QLatin1Char('\r') + QLatin1String(kInvalidDataFile);
        QTest::newRow("units.dat missing")
            << false << QByteArray() << StandardTerms() << QString::fromLatin1(kErrorOpeningDataFile);
        // Cutting 3 bytes off a valid units file is enough to damage it.
        QTest::newRow("units.dat damaged") << true << units.left(units.size() - 3) << StandardTerms() << invalid;
        QTest::newRow("terms.dat damaged")
            << true << units << QByteArray("one\x01T\x01") << QString::fromLatin1(kUnableToOpenTerms);
        // The glossary's failure is the one shown, whatever the units' state (a null
        // QByteArray: no terms.dat).
        QTest::newRow("terms.dat missing") << true << units << QByteArray() << QString::fromLatin1(kUnableToOpenTerms);
        QTest::newRow("terms.dat damaged, units.dat damaged")
            << true << units.left(units.size() - 3) << QByteArray("one\x01T\x01")
            << QString::fromLatin1(kUnableToOpenTerms);
        QTest::newRow("terms.dat missing, units.dat missing")
            << false << QByteArray() << QByteArray() << QString::fromLatin1(kUnableToOpenTerms);
    }

    void fatalDataFile()
    {
        QFETCH(bool, unitsPresent);
        QFETCH(QByteArray, units);
        QFETCH(QByteArray, terms);
        QFETCH(QString, message);

        TMessageRecorder messages;
        if (unitsPresent)
            WriteFile(FDir->filePath(QStringLiteral("units.dat")), units);
        // A null array means no terms.dat at all, whereas an empty non-null array would write an
        // empty file.
        if (!terms.isNull())
            WriteFile(FDir->filePath(QStringLiteral("terms.dat")), terms);
        TMainForm form(FDir->path());
        // A single error message, even in the rows where both files fail.
        QCOMPARE(int(messages.Messages.size()), 1);
        QVERIFY2(messages.Messages[0].Text.startsWith(message), qPrintable(messages.Messages[0].Text));
        QCOMPARE(messages.Messages[0].Type, TMsgDlgType::mtError);
        QVERIFY(form.TerminateRequested());
        // No data is kept: the catalogue is empty and the list of units has no rows.
        QCOMPARE(form.Catalogue().Count(), 0);
        QCOMPARE(Child<QListView>(form, "LstFromUnits")->model()->rowCount(), 0);
        // The request was made before the loop ran; the loop ends as soon as it starts.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        stuck.start(10000);
        // The exit was asked for before exec; the loop returns kExitDataFile as soon as it runs.
        QCOMPARE(QCoreApplication::exec(), kExitDataFile);
    }

#if MORVEX_HELP_MODULE
    // The help window is a library beside the program, opened when help is first needed: a
    // copy of the program finds the one beside itself, and without it has no help (the
    // start-up report says so) instead of failing.
    void helpLibraryBesideTheProgram_data()
    {
        // Each row gives whether the help library is copied beside the program and the page the
        // start-up report must name.
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("page");
        QTest::newRow("beside the program") << true << QStringLiteral("contents.htm");
        QTest::newRow("missing") << false << QStringLiteral("none");
    }

    void helpLibraryBesideTheProgram()
    {
        QFETCH(bool, library);
        QFETCH(QString, page);
        const QString appDir = FDir->filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(appDir));
        // The runtime folder is created owner-only, as the instance folder rule requires.
        QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("run"))));
        QVERIFY(QFile::setPermissions(FDir->filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Only the files listed here are copied into a fresh folder, so the program can find
        // nothing but these beside itself.
        QStringList files{QStringLiteral("morvextools"), QLatin1String(kHelpFileName)};
        if (library)
            files << QLatin1String(kHelpModuleFileName);
        for (const QString& file : files)
            QVERIFY2(QFile::copy(QDir(BinDir()).filePath(file), QDir(appDir).filePath(file)), qPrintable(file));
        WriteStandardData(appDir);

        QProcess program;
        program.setProcessEnvironment(Environment());
        // With --startup-report the program prints its report and exits with 0.
        program.start(QDir(appDir).filePath(QStringLiteral("morvextools")), {QStringLiteral("--startup-report")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).split(u'\n');
        // The report must contain the line "help-page " followed by the page, either contents.htm
        // or none.
        QVERIFY2(lines.contains(QStringLiteral("help-page ") + page), qPrintable(lines.join(u'|')));
    }
#endif

    // A glossary that ends the program ends it before unit files of the old layout are
    // converted: the program that ends leaves the folder as it found it.
    void damagedGlossaryLeavesOldUnitFiles()
    {
        // Unit files in the old layout, next to a terms.dat that is too short to be read.
        const QByteArray units = Bytes::OldUnits({Bytes::OldCategory(1, "Length")}, {Bytes::OldUnit(1, "Metre", 1.0)});
        const QByteArray custom = Bytes::OldCustom({Bytes::OldUnit(1, "Cubit", 2.5)});
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), units);
        WriteFile(FDir->filePath(QStringLiteral("custom.dat")), custom);
        WriteFile(FDir->filePath(QStringLiteral("terms.dat")), QByteArray("one\x01T\x01"));
        TMessageRecorder messages;
        {
            // The block destroys the form before the files are checked, so anything written during
            // its destruction is included.
            TMainForm form(FDir->path());
            QVERIFY(form.TerminateRequested());
        }
        QCOMPARE(int(messages.Messages.size()), 1);
        QVERIFY2(messages.Messages[0].Text.startsWith(QLatin1String(kUnableToOpenTerms)),
                 qPrintable(messages.Messages[0].Text));
        QCOMPARE(Bytes::ReadFile(FDir->filePath(QStringLiteral("units.dat"))), units);
        QCOMPARE(Bytes::ReadFile(FDir->filePath(QStringLiteral("custom.dat"))), custom);
        // Exactly the three files written above, hidden files included: no converted copies or
        // backups were left.
        QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // The whole program: started, found by "morvex running", ended by "morvex quit-running".
    void quitRunningEndsTheProgram()
    {
        const QString appDir = FDir->filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(appDir));
        QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("run"))));
        QVERIFY(QFile::setPermissions(FDir->filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString programFile = Bytes::ProgramFile(appDir, QStringLiteral("morvextools"));
        QVERIFY(QFile::copy(Bytes::ProgramFile(BinDir(), QStringLiteral("morvextools")), programFile));
        WriteStandardData(appDir);

        // Before the start no instance exists, so the tool reports 1.
        QCOMPARE(RunTool({QStringLiteral("running")}), 1);
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.start(programFile, {});
        QVERIFY(program.waitForStarted());
        const QString runtime = FDir->filePath(QStringLiteral("run"));
#ifdef Q_OS_WIN
        // Reachable once its window for the message exists; message 2 does nothing.
        const auto reachable = [&runtime] { return SendInstanceMessage(2, 0, runtime).Reached == 1; };
#else
        // On Unix the instance listens on a socket named after its process id in the runtime
        // folder, so the socket's presence shows that it can be reached.
        const QString socket = runtime + QStringLiteral("/MorvexToolsMessage-") + QString::number(program.processId());
        const auto reachable = [&socket] { return QFileInfo::exists(socket); };
#endif
        // The copied program may take a while to start, so the test waits up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(reachable(), 20000);
        QCOMPARE(RunTool({QStringLiteral("running")}), 0);

        QString output;
        // Asks every instance to quit and waits up to 20 seconds; the output must report one
        // instance ended.
        QCOMPARE(RunTool({QStringLiteral("quit-running"), QStringLiteral("--wait"), QStringLiteral("20")}, &output), 0);
        QVERIFY2(output.contains(QLatin1String("1 ended")), qPrintable(output));
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The socket is gone once the program has ended.
        QVERIFY(!reachable());
        // Ended like File, Exit: the settings of the first run were written.
        QSettings saved(FDir->filePath(QStringLiteral("config/Morvex/Tools.conf")), QSettings::IniFormat);
        // These values come from a first run with the standard data files.
        QCOMPARE(saved.value(QStringLiteral("Precision")).toInt(), 15);
        QCOMPARE(saved.value(QStringLiteral("FromUnitName")).toString(), QStringLiteral("Degrees Celsius"));
        QCOMPARE(saved.value(QStringLiteral("MRU/From0")).toString(), QStringLiteral("Degrees Celsius"));
        // After the quit, no instance remains.
        QCOMPARE(RunTool({QStringLiteral("running")}), 1);
        // Nobody left to ask.
        QCOMPARE(RunTool({QStringLiteral("quit-running"), QStringLiteral("--wait"), QStringLiteral("0")}, &output), 0);
        QVERIFY2(output.contains(QLatin1String("asked 0")), qPrintable(output));
    }

    void uncaughtErrorsAreReported_data()
    {
        QTest::addColumn<int>("eventType");
        QTest::addColumn<QString>("message");

        // Both a plain standard exception and the catalogue's own error must be shown with their
        // messages unchanged.
        QTest::newRow("standard error") << int(QEvent::User) << "Something broke.";
        QTest::newRow("catalogue error") << int(QEvent::User + 1) << "A unit with the name 'Feet' already exists.";
    }

    void uncaughtErrorsAreReported()
    {
        QFETCH(int, eventType);
        QFETCH(QString, message);

        TMessageRecorder messages;
        TThrowingObject target;
        // The throwing event and a quiet one are queued together, and processEvents delivers both.
        // The test expects the application created in main to report the exception and then
        // deliver the second event.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(eventType)));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 2)));
        QCoreApplication::processEvents();
        // The error is shown, and the next event is handled as usual.
        QCOMPARE(target.Handled, 2);
        QCOMPARE(int(messages.Messages.size()), 1);
        QCOMPARE(messages.Messages[0].Text, message);
        QCOMPARE(messages.Messages[0].Type, TMsgDlgType::mtError);
    }
};

// The program's own application class runs the tests, so its handling of errors and icons is the
// handling being tested.
int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    // Titles the application as the program does; applicationTitleLeavesCaptionsAlone checks the
    // result.
    TApplication::ApplyTitle();
    TestMainFormLifecycle test;
    // Records the source folder, so that QFINDTESTDATA can find files relative to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainFormLifecycle.moc"
