// The build installed with `cmake --install` into a temporary prefix, as a user installs it
// for themselves and as the package installs it for everyone: its layout, the links on the
// search path that the programs resolve to find their folder, the menu entry, icon, metadata
// and manual pages checked by their validators, and read-only mode following who may write
// the program folder.
#include "tests/install/InstallFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

using namespace Install;

namespace {

// What layout expects at a path: a regular executable, a nonempty regular file readable by others,
// or a relative symbolic link into the program folder.
enum class TKind
{
    Executable,
    File,
    Link
};

// One id names the menu entry, the icons and the metainfo file, and the checks below require these
// names to match.
const QString kAppId = QStringLiteral("example.morvex.tools");

} // namespace

// Registering both enums lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(TKind)
Q_DECLARE_METATYPE(Install::TUser)

class TestInstall : public QObject
{
    Q_OBJECT

private:
    // The temporary root shared by the whole test case; it and everything in it are deleted with
    // the test object.
    std::unique_ptr<QTemporaryDir> FRoot;
    // Installed once in initTestCase and examined by most tests; other tests install their own
    // prefixes beside it under the same root.
    QString FPrefix;

    // Paths are relative to the prefix, e.g. "bin/morvex".
    QString Path(const QString& relative) const { return FPrefix + u'/' + relative; }
    QString Folder() const { return ProgramFolder(FPrefix); }

    // The manual page's text with roff's escaped hyphens made plain.
    QString ManSource(const QString& page) const
    {
        // A missing page gives empty text, so the later contains checks fail instead of the helper
        // stopping.
        TRunResult unpacked =
            Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), Path(page)}, QProcessEnvironment::systemEnvironment());
        // roff writes a literal hyphen as "\-", so "\-\-dry-run" becomes "--dry-run" and options
        // can be searched for as plain text.
        return unpacked.Out.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }

    QMap<QString, QString> StartupReport(TUser user, TRunResult* run)
    {
        // The prefix's bin comes first on PATH, so the tool starts by name through its link; run
        // receives the raw result for failure messages.
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), user, FPrefix + QStringLiteral("/bin"));
        *run = Run(QStringLiteral("morvextools"), {QStringLiteral("--startup-report")}, env, user);
        return ParseReport(run->Out);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(FRoot->isValid());
        // Another user must reach the installation, as they reach one under /usr.
        QVERIFY(OpenToOthers(FRoot->path()));
        FPrefix = FRoot->filePath(QStringLiteral("prefix"));
        // Every later check reads this one tree; readOnlyFollowsWhoMayWrite changes it only inside
        // a scope guard that undoes the change.
        const TRunResult install = InstallBuild(FPrefix);
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Describe()));
        // No menu reads this prefix's share folder, and the installation says so.
        QVERIFY2(install.Out.contains(FPrefix + QStringLiteral("/share is not on XDG_DATA_DIRS")),
                 qPrintable(install.Out));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<TKind>("kind");
        // Rows are relative to the prefix, e.g. "lib/morvex-tools/morvextools".
        const QString folder = Setting("MORVEX_INSTALL_PROGDIR") + u'/';
        // Each program appears twice: as the real executable in the program folder and as its link
        // in bin.
        for (const char* program : {"morvextools", "morvex"}) {
            QTest::addRow("program folder: %s", program) << folder + QLatin1String(program) << TKind::Executable;
            QTest::addRow("link: %s", program) << QStringLiteral("bin/") + QLatin1String(program) << TKind::Link;
        }
        QTest::newRow("program folder: uninstall") << folder + QStringLiteral("uninstall") << TKind::Executable;
        QTest::newRow("program folder: installed-files") << folder + QStringLiteral("installed-files") << TKind::File;
        for (const char* file : {"units.dat", "terms.dat", "morvextools.qch", "morvexhints.hlp", "libmorvexhelp.so"})
            QTest::addRow("program folder: %s", file) << folder + QLatin1String(file) << TKind::File;
        QTest::newRow("menu entry") << QStringLiteral("share/applications/%1.desktop").arg(kAppId) << TKind::File;
        QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId)
                                       << TKind::File;
        // One row per fixed size, e.g. 48 gives
        // "share/icons/hicolor/48x48/apps/example.morvex.tools.png".
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QTest::addRow("icon %dx%d", size, size)
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId) << TKind::File;
        }
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId) << TKind::File;
        QTest::newRow("man morvex") << QStringLiteral("share/man/man1/morvex.1.gz") << TKind::File;
        QTest::newRow("man morvextools") << QStringLiteral("share/man/man1/morvextools.1.gz") << TKind::File;
        for (const char* program : {"morvex", "morvex-update"}) {
            QTest::addRow("bash completion: %s", program)
                << QStringLiteral("share/bash-completion/completions/") + QLatin1String(program) << TKind::File;
        }
        QTest::newRow("copyright") << QStringLiteral("share/doc/morvex-tools/copyright") << TKind::File;
        QTest::newRow("change log") << QStringLiteral("share/doc/morvex-tools/changelog.gz") << TKind::File;
        // The pages the manual pages and the about box point to.
        for (const char* doc : {"README.md.gz", "INSTALLER.md.gz", "UPDATES.md.gz", "SECURITY.md.gz"})
            QTest::addRow("doc %s", doc) << QStringLiteral("share/doc/morvex-tools/") + QLatin1String(doc)
                                         << TKind::File;
    }

    void layout()
    {
        QFETCH(QString, path);
        QFETCH(TKind, kind);
        const QFileInfo info(Path(path));
        switch (kind) {
        case TKind::Executable:
            // isFile and isExecutable follow a link to its target, so links are excluded
            // explicitly.
            QVERIFY2(info.isFile() && !info.isSymLink() && info.isExecutable(), qPrintable(info.filePath()));
            break;
        case TKind::File:
            QVERIFY2(info.isFile() && !info.isSymLink() && info.size() > 0, qPrintable(info.filePath()));
            // A system-wide installation is used by other users, so installed files must be
            // readable by others.
            QVERIFY(info.permissions().testFlag(QFile::ReadOther));
            break;
        case TKind::Link: {
            // Relative, so a staged or moved tree still leads into its own program folder.
            QVERIFY2(info.isSymLink(), qPrintable(info.filePath()));
            const QString text = LinkText(info.filePath());
            // LinkText gives the stored text, which symLinkTarget would have turned into an
            // absolute path.
            QVERIFY2(!text.startsWith(u'/'), qPrintable(text));
            // Canonical paths resolve every remaining link on both sides, so bin/morvex must end
            // at the program folder's morvex and bin/morvextools at its morvextools.
            QCOMPARE(QFileInfo(info.symLinkTarget()).canonicalFilePath(),
                     QFileInfo(Folder() + u'/' + info.fileName()).canonicalFilePath());
            break;
        }
        }
    }

    // PREFIX/bin is on users' search path: it holds the links and nothing else of ours.
    void binHoldsOnlyTheLinks()
    {
        // System also lists sockets and broken links, so a dangling extra link still fails the
        // comparison; entryList sorts by name, matching the expected order.
        QCOMPARE(QDir(Path(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{QStringLiteral("morvex"), QStringLiteral("morvextools")}));
    }

    // The tool started by its name finds its data through the link: nothing lies beside the
    // link, so a conversion works only if the program resolved it to the program folder.
    void convertsThroughTheLinkOnThePath()
    {
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self, Path(QStringLiteral("bin")));
        // command -v in the prepared shell shows which file the name resolves to before anything
        // runs.
        const TRunResult which = Shell(QStringLiteral("command -v morvex"), env);
        QCOMPARE(which.Out.trimmed(), Path(QStringLiteral("bin/morvex")));
        const TRunResult run = Run(QStringLiteral("morvex"),
                                   {QStringLiteral("convert"), QStringLiteral("100"), QStringLiteral("Degrees Celsius"),
                                    QStringLiteral("Degrees Fahrenheit")},
                                   env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // 100 degrees Celsius is 212 degrees Fahrenheit, and the conversion data exists only in
        // the program folder, so this output shows the link was followed.
        QCOMPARE(run.Out.trimmed(), QStringLiteral("212"));
    }

    // The menu starts the program by the absolute path of its link, so the entry works when
    // PREFIX/bin is not on the search path of the desktop session.
    void menuEntryNamesTheInstalledProgram()
    {
        const QString entry =
            QString::fromUtf8(ReadAll(Path(QStringLiteral("share/applications/%1.desktop").arg(kAppId))));
        const QString program = Path(QStringLiteral("bin/morvextools"));
        // Each key is matched as a whole line between newlines, so an Exec with extra arguments or
        // another path fails.
        QVERIFY2(entry.contains(QStringLiteral("\nExec=") + program + u'\n'), qPrintable(entry));
        QVERIFY2(entry.contains(QStringLiteral("\nTryExec=") + program + u'\n'), qPrintable(entry));
        QVERIFY2(entry.contains(QStringLiteral("\nIcon=") + kAppId + u'\n'), qPrintable(entry));
        const QString metainfo =
            QString::fromUtf8(ReadAll(Path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId))));
        // The metainfo must point back at the desktop file by its id.
        QVERIFY(
            metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kAppId)));
    }

    // The program folder's uninstall removes what this installation put under its prefix and
    // nothing else: another installation from the same build folder (as the package and the
    // installer's stage are) stays whole, as do the user's custom units and files.
    void uninstallRemovesOnlyThisInstallation()
    {
        // Two fresh prefixes from the same build folder, whose lists therefore name the same
        // relative paths.
        const QString mine = FRoot->filePath(QStringLiteral("mine"));
        const QString other = FRoot->filePath(QStringLiteral("other"));
        TRunResult install = InstallBuild(mine);
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Describe()));
        install = InstallBuild(other);
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Describe()));
        // The list holds paths relative to the prefix, one per line.
        const QStringList listed = QString::fromUtf8(ReadAll(ProgramFolder(mine) + QStringLiteral("/installed-files")))
                                       .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& needed :
             {Setting("MORVEX_INSTALL_PROGDIR") + QStringLiteral("/morvextools"),
              Setting("MORVEX_INSTALL_PROGDIR") + QStringLiteral("/uninstall"), QStringLiteral("bin/morvex"),
              QStringLiteral("share/applications/%1.desktop").arg(kAppId)}) {
            QVERIFY2(listed.contains(needed), qPrintable(needed));
        }
        // The list must name itself as its final entry.
        QCOMPARE(listed.last(), Setting("MORVEX_INSTALL_PROGDIR") + QStringLiteral("/installed-files"));
        // Neither custom.dat nor mine.desktop is in the list, so uninstall must leave both.
        const QString custom = ProgramFolder(mine) + QStringLiteral("/custom.dat");
        QVERIFY(WriteAll(custom, "my units"));
        const QString ownFile = mine + QStringLiteral("/share/applications/mine.desktop");
        QVERIFY(WriteAll(ownFile, "[Desktop Entry]\n"));

        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self);
        const TRunResult dryRun =
            Run(ProgramFolder(mine) + QStringLiteral("/uninstall"), {QStringLiteral("--dry-run")}, env);
        QVERIFY2(dryRun.ExitCode == 0, qPrintable(dryRun.Describe()));
        // The dry run prints one line per listed entry and removes nothing, as the next check
        // confirms.
        QCOMPARE(dryRun.Out.split(u'\n', Qt::SkipEmptyParts).size(), listed.size());
        QVERIFY(QFileInfo::exists(ProgramFolder(mine) + QStringLiteral("/morvextools")));
        const TRunResult run = Run(ProgramFolder(mine) + QStringLiteral("/uninstall"), {}, env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // The output must mention custom.dat, the unlisted file left in the program folder.
        QVERIFY2(run.Out.contains(QStringLiteral("custom.dat")), qPrintable(run.Describe()));
        // Every listed path must be gone from mine, including links, which is why isSymLink is
        // checked beside exists; in other it must remain, where a link counts even if its target
        // is missing.
        for (const QString& relative : listed) {
            const QFileInfo gone(mine + u'/' + relative);
            QVERIFY2(!gone.exists() && !gone.isSymLink(), qPrintable(relative));
            const QFileInfo kept(other + u'/' + relative);
            QVERIFY2(kept.exists() || kept.isSymLink(), qPrintable(relative));
        }
        // bin held only the listed links, so the emptied folder must be gone as well.
        QVERIFY(!QFileInfo::exists(mine + QStringLiteral("/bin")));
        QCOMPARE(ReadAll(custom), QByteArray("my units"));
        QVERIFY(QFileInfo::exists(ownFile));
        const TRunResult converts = Run(other + QStringLiteral("/bin/morvex"),
                                        {QStringLiteral("convert"), QStringLiteral("1"), QStringLiteral("Bars (bar)"),
                                         QStringLiteral("Kilopascals (kPa)")},
                                        env);
        // One bar is 100 kPa, so the other installation still finds its data after mine is
        // removed.
        QCOMPARE(converts.Out.trimmed(), QStringLiteral("100"));
    }

    // A list that names anything outside its prefix is refused as a whole before anything goes.
    void uninstallRefusesAListLeadingOut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("parent folder") << QStringLiteral("../victim");
        QTest::newRow("parent folder inside") << QStringLiteral("share/../../victim");
        // @ROOT@ is replaced with the temporary root at run time, giving an absolute path to the
        // victim.
        QTest::newRow("absolute path") << QStringLiteral("@ROOT@/victim");
        // An empty path part is refused as well, not only paths that climb out.
        QTest::newRow("empty part") << QStringLiteral("share//x");
    }

    void uninstallRefusesAListLeadingOut()
    {
        QFETCH(QString, line);
        const QString prefix = FRoot->filePath(QStringLiteral("tampered"));
        // The victim lies beside the prefix, so "../victim" seen from the prefix names it, and so
        // does "share/../../victim".
        const QString victim = FRoot->filePath(QStringLiteral("victim"));
        QVERIFY(WriteAll(victim, "not ours"));
        const TRunResult install = InstallBuild(prefix);
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Describe()));
        const QString list = ProgramFolder(prefix) + QStringLiteral("/installed-files");
        QFile file(list);
        QVERIFY(file.open(QIODevice::Append));
        // The bad line follows all the valid entries, so the refusal shows that the whole list is
        // checked before anything is removed.
        file.write(QString(line).replace(QStringLiteral("@ROOT@"), FRoot->path()).toUtf8() + '\n');
        file.close();

        const TRunResult run =
            Run(ProgramFolder(prefix) + QStringLiteral("/uninstall"), {}, UserEnvironment(FRoot->path(), TUser::Self));
        // Exit code 1 and "nothing removed" mark the refusal; the victim, the program and the link
        // must all survive it.
        QVERIFY2(run.ExitCode == 1, qPrintable(run.Describe()));
        QVERIFY2(run.Err.contains(QStringLiteral("nothing removed")), qPrintable(run.Describe()));
        QCOMPARE(ReadAll(victim), QByteArray("not ours"));
        QVERIFY(QFileInfo::exists(ProgramFolder(prefix) + QStringLiteral("/morvextools")));
        QVERIFY(QFileInfo(prefix + QStringLiteral("/bin/morvex")).isSymLink());
    }

    void validators_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("quiet");
        // Rows marked true require an empty error stream as well as exit code 0.
        QTest::newRow("desktop-file-validate")
            << QStringLiteral("desktop-file-validate")
            << QStringList{Path(QStringLiteral("share/applications/%1.desktop").arg(kAppId))} << true;
        // Only the exit code of appstreamcli counts, and --no-net keeps it from checking online
        // resources.
        QTest::newRow("appstreamcli validate")
            << QStringLiteral("appstreamcli")
            << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                           Path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId))}
            << false;
        for (const char* page : {"morvex", "morvextools"}) {
            QTest::addRow("man %s", page)
                << QStringLiteral("man")
                << QStringList{QStringLiteral("--warnings"), QStringLiteral("-l"),
                               Path(QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(page)))}
                << true;
        }
    }

    // Each must pass; those marked quiet must not complain at all on the error stream.
    void validators()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, quiet);
        QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self);
        // A fixed width makes man's line breaking, and so its warnings, the same in any terminal.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const TRunResult run = Run(program, arguments, env);
        // -1 together with no output means the tool could not be started, which is reported as a
        // missing dependency.
        if (run.ExitCode == -1 && run.Out.isEmpty()) {
            QFAIL(
                qPrintable(program + QStringLiteral(" did not run (scripts/install-deps.sh installs it): ") + run.Err));
        }
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        if (quiet)
            QVERIFY2(run.Err.trimmed().isEmpty(), qPrintable(run.Describe()));
    }

    // Every command and every option that `morvex` offers is in its manual page.
    void manualPageCoversTheTool()
    {
        const QString page = ManSource(QStringLiteral("share/man/man1/morvex.1.gz"));
        QVERIFY(page.contains(QLatin1String(".SH EXIT STATUS")));
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self, Path(QStringLiteral("bin")));
        const TRunResult help = Run(QStringLiteral("morvex"), {QStringLiteral("--help")}, env);
        QCOMPARE(help.ExitCode, 0);
        QStringList commands;
        // A command is a help line indented by exactly two spaces and starting with a lowercase
        // word, e.g. "  convert ..." gives "convert"; at least 8 must be found.
        static const QRegularExpression commandLine(QStringLiteral("^  ([a-z][a-z-]*)\\b"),
                                                    QRegularExpression::MultilineOption);
        for (auto it = commandLine.globalMatch(help.Out); it.hasNext();)
            commands << it.next().captured(1);
        QVERIFY2(commands.size() >= 8, qPrintable(help.Out));
        static const QRegularExpression optionWord(QStringLiteral("(--[a-z][a-z-]*)"));
        for (const QString& command : commands) {
            // An entry is a .B, .BI or .BR line starting with the name, optionally quoted, then a
            // space, quote or newline, so "convert" does not match "converter".
            const QRegularExpression heading(
                QStringLiteral("^\\.(B|BI|BR) \"?%1[ \"\\n]").arg(QRegularExpression::escape(command)),
                QRegularExpression::MultilineOption);
            QVERIFY2(heading.match(page).hasMatch(), qPrintable(QStringLiteral("no entry for ") + command));
            const TRunResult commandHelp = Run(QStringLiteral("morvex"), {command, QStringLiteral("--help")}, env);
            QSet<QString> options;
            // Every --word in the command's help is collected into a set to drop repeats, and each
            // must appear somewhere in the page text.
            for (auto it = optionWord.globalMatch(commandHelp.Out); it.hasNext();)
                options.insert(it.next().captured(1));
            for (const QString& option : options)
                QVERIFY2(page.contains(option), qPrintable(command + QStringLiteral(": ") + option));
        }
    }

    void readOnlyFollowsWhoMayWrite_data()
    {
        QTest::addColumn<TUser>("user");
        QTest::addColumn<bool>("ownedByUser");
        QTest::addColumn<bool>("unitsWritable");
        QTest::addColumn<int>("custom"); // 0 none, 1 writable, 2 without write permission
        QTest::addColumn<bool>("readOnly");

        // Columns: who runs the program, whether the prefix is theirs, whether units.dat keeps
        // owner write permission, the custom.dat case, and the expected read-only state.
        QTest::newRow("own installation") << TUser::Self << true << true << 0 << false;
        QTest::newRow("own installation, writable custom units") << TUser::Self << true << true << 1 << false;
        QTest::newRow("units.dat without write permission") << TUser::Self << true << false << 0 << true;
        QTest::newRow("custom.dat without write permission") << TUser::Self << true << true << 2 << true;
        // A writable custom.dat keeps read-only mode off even when units.dat cannot be written.
        QTest::newRow("writable custom.dat, read-only units.dat") << TUser::Self << true << false << 1 << false;
        // As after installing the package: everything belongs to root, and users may read it.
        QTest::newRow("system-wide installation, another user") << TUser::Nobody << false << true << 0 << true;
        QTest::newRow("system-wide installation with custom units, another user")
            << TUser::Nobody << false << true << 1 << true;
        // As after `cmake --install build --prefix ~/.local` by that user.
        QTest::newRow("per-user installation of that user") << TUser::Nobody << true << true << 0 << false;
    }

    // The installed window starts offscreen through its link, loads its data and help from
    // the program folder, and offers custom units exactly when the user may write them.
    void readOnlyFollowsWhoMayWrite()
    {
        QFETCH(TUser, user);
        QFETCH(bool, ownedByUser);
        QFETCH(bool, unitsWritable);
        QFETCH(int, custom);
        QFETCH(bool, readOnly);
        // Becoming nobody goes through setpriv, which needs root.
        if (user == TUser::Nobody && !IsRoot())
            QSKIP("Running the program as another user needs root (CI runs the tests as root).");

        const QString units = Folder() + QStringLiteral("/units.dat");
        const QString customFile = Folder() + QStringLiteral("/custom.dat");
        // Only read bits; the rows add owner write permission where they need it.
        constexpr QFile::Permissions readable =
            QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
        // custom.dat starts as a copy of units.dat, writable by its owner in case 1 and without
        // write permission in case 2.
        if (custom != 0) {
            QVERIFY(QFile::copy(units, customFile));
            QVERIFY(
                QFile::setPermissions(customFile, readable | (custom == 1 ? QFile::WriteOwner : QFile::Permissions())));
        }
        QVERIFY(QFile::setPermissions(units, readable | (unitsWritable ? QFile::WriteOwner : QFile::Permissions())));
        // Only nobody's own installation hands the prefix to nobody; otherwise the prefix stays
        // with the test's user, which is root whenever nobody rows run.
        if (user == TUser::Nobody && ownedByUser)
            QVERIFY(ChownTree(FPrefix, kNobodyId, kNobodyId));
        // Undoes the row's changes on every exit, failed checks included: ownership goes back to
        // the test's user, custom.dat is removed and units.dat is writable again, so later rows
        // and tests see the installed state.
        const auto restore = qScopeGuard([&] {
            ChownTree(FPrefix, ::getuid(), ::getgid());
            QFile::remove(customFile);
            QFile::setPermissions(units, readable | QFile::WriteOwner | QFile::WriteUser);
        });

        TRunResult run;
        const QMap<QString, QString> report = StartupReport(user, &run);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // The data folder must be the canonical program folder with a trailing slash, which shows
        // the program resolved its link.
        QCOMPARE(report.value(QStringLiteral("data-folder")), QFileInfo(Folder()).canonicalFilePath() + u'/');
        QCOMPARE(report.value(QStringLiteral("read-only")), readOnly ? QStringLiteral("1") : QStringLiteral("0"));
        // The custom units page must be hidden exactly when read-only mode is on.
        QCOMPARE(report.value(QStringLiteral("custom-units-page")),
                 readOnly ? QStringLiteral("hidden") : QStringLiteral("shown"));
        QVERIFY2(report.value(QStringLiteral("categories")).toInt() > 0, qPrintable(run.Out));
        QVERIFY2(report.value(QStringLiteral("terms")).toInt() > 0, qPrintable(run.Out));
        QCOMPARE(report.value(QStringLiteral("help-page")), QStringLiteral("contents.htm"));
    }
};

// No GUI application object is created here; the window program only ever runs as a child process.
QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"
