// The self-extracting installer that updates of the program start: built from an install tree
// by the build's own script, run without input or terminal into a given prefix, over an
// installation whose program is running, with no arguments at all as the update wizard starts
// it, and to uninstall.
#include "tests/install/InstallFixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Install;

Q_DECLARE_METATYPE(Install::TUser)

class TestRunInstaller : public QObject
{
    Q_OBJECT

private:
    // Temporary folder that holds the stage, the installer and every prefix, home and victim file
    // the tests make; it is deleted with the test object.
    std::unique_ptr<QTemporaryDir> FRoot;
    // Install tree made by InstallBuild with --strip; the installer is built from it and installed
    // files are compared with it.
    QString FStage;
    QString FInstaller;
    // Relative paths the installer lists with --list, one per entry; the checks for installing,
    // uninstalling and building again all walk this list.
    QStringList FPayload;

    QString Root(const QString& relative) const { return FRoot->filePath(relative); }

    // Every run gets an explicit environment, so the test's own PATH and home never decide what
    // the installer finds.
    TRunResult RunInstaller(const QStringList& arguments, const QProcessEnvironment& env, TUser user = TUser::Self)
    {
        return Run(FInstaller, arguments, env, user);
    }

    // Every file of the payload is in place under the prefix, as in the tree it was made from.
    void VerifyInstalled(const QString& prefix)
    {
        // A dangling link reports exists() as false, so a listed link passes on isSymLink() and is
        // then compared by its link text, not by what it points to.
        for (const QString& relative : FPayload) {
            const QFileInfo installed(prefix + u'/' + relative);
            QVERIFY2(installed.exists() || installed.isSymLink(), qPrintable(installed.filePath()));
            if (installed.isSymLink()) {
                QCOMPARE(LinkText(installed.filePath()), LinkText(FStage + u'/' + relative));
            } else if (!relative.endsWith(QLatin1String(".desktop")) &&
                       !relative.endsWith(QLatin1String("/installed-files"))) {
                // The menu entry and the installed-files list are not compared with the staged
                // copies; the entry is checked below for Exec and TryExec lines that name this
                // prefix.
                QVERIFY2(ReadAll(installed.filePath()) == ReadAll(FStage + u'/' + relative), qPrintable(relative));
            }
        }
        const QString entry =
            QString::fromUtf8(ReadAll(prefix + QStringLiteral("/share/applications/example.morvex.tools.desktop")));
        // The newlines on both sides make the whole line match, so a path that only starts with
        // prefix/bin/morvextools does not pass.
        QVERIFY2(entry.contains(QStringLiteral("\nExec=%1/bin/morvextools\n").arg(prefix)), qPrintable(entry));
        QVERIFY2(entry.contains(QStringLiteral("\nTryExec=%1/bin/morvextools\n").arg(prefix)), qPrintable(entry));
    }

    void VerifyConverts(const QString& prefix, TUser user)
    {
        // prefix/bin goes at the front of PATH, so "morvex" is the copy just installed and not
        // another one on the path.
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), user, prefix + QStringLiteral("/bin"));
        // One bar is 100 kilopascals, so the installed program and its unit data must print
        // exactly "100".
        const TRunResult run = Run(QStringLiteral("morvex"),
                                   {QStringLiteral("convert"), QStringLiteral("1"), QStringLiteral("Bars (bar)"),
                                    QStringLiteral("Kilopascals (kPa)")},
                                   env, user);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        QCOMPARE(run.Out.trimmed(), QStringLiteral("100"));
    }

    QMap<QString, QString> Report(const QString& prefix, TUser user)
    {
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), user, prefix + QStringLiteral("/bin"));
        // A non-zero exit is only logged; the caller's comparisons of the parsed keys decide the
        // test.
        const TRunResult run = Run(QStringLiteral("morvextools"), {QStringLiteral("--startup-report")}, env, user);
        if (run.ExitCode != 0)
            qWarning("%s", qPrintable(run.Describe()));
        return ParseReport(run.Out);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(FRoot->isValid());
        // The folder must be reachable by another user, because the user-install rows run the
        // installer as Nobody when the test runs as root.
        QVERIFY(OpenToOthers(FRoot->path()));
        FStage = Root(QStringLiteral("stage"));
        // --strip makes the stage, and so the installer's payload, a stripped install tree.
        const TRunResult install = InstallBuild(FStage, {QStringLiteral("--strip")});
        QVERIFY2(install.ExitCode == 0, qPrintable(install.Describe()));
        FInstaller = Root(QStringLiteral("morvex-tools-test.run"));
        // The installer is made by the build's own script run in cmake -P mode, with the stage,
        // output path, version and program folder passed as -D definitions.
        const TRunResult make =
            Run(Setting("MORVEX_CMAKE_COMMAND"),
                {QStringLiteral("-DSTAGE=") + FStage, QStringLiteral("-DOUTPUT=") + FInstaller,
                 QStringLiteral("-DVERSION=") + Setting("MORVEX_VERSION"),
                 QStringLiteral("-DPROGDIR=") + Setting("MORVEX_INSTALL_PROGDIR"), QStringLiteral("-P"),
                 Setting("MORVEX_SOURCE_DIR") + QStringLiteral("/packaging/MakeRunInstaller.cmake")},
                QProcessEnvironment::systemEnvironment());
        QVERIFY2(make.ExitCode == 0, qPrintable(make.Describe()));
        QVERIFY(QFileInfo(FInstaller).isExecutable());

        // --list prints the payload without installing; the test then expects it to hold the
        // launcher, the command-line tool, the unit data, the uninstall script and its list, and
        // the manual page.
        const TRunResult list = RunInstaller({QStringLiteral("--list")}, UserEnvironment(FRoot->path(), TUser::Self));
        QVERIFY2(list.ExitCode == 0, qPrintable(list.Describe()));
        FPayload = list.Out.split(u'\n', Qt::SkipEmptyParts);
        const QString folder = Setting("MORVEX_INSTALL_PROGDIR");
        for (const QString& needed :
             {QStringLiteral("bin/morvextools"), QStringLiteral("bin/morvex"), folder + QStringLiteral("/morvextools"),
              folder + QStringLiteral("/units.dat"), folder + QStringLiteral("/installed-files"),
              folder + QStringLiteral("/uninstall"), QStringLiteral("share/man/man1/morvex.1.gz")}) {
            QVERIFY2(FPayload.contains(needed), qPrintable(needed));
        }
    }

    void installsIntoTheGivenPrefix()
    {
        const QString prefix = Root(QStringLiteral("given"));
        const TRunResult run =
            RunInstaller({QStringLiteral("--prefix"), prefix}, UserEnvironment(FRoot->path(), TUser::Self));
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // No menu reads that prefix's share folder, and the installer says so.
        QVERIFY2(run.Out.contains(prefix + QStringLiteral("/share is not on XDG_DATA_DIRS")), qPrintable(run.Out));
        VerifyInstalled(prefix);
        VerifyConverts(prefix, TUser::Self);
        const QMap<QString, QString> report = Report(prefix, TUser::Self);
        // The program must report its data folder as the canonical path of this prefix's program
        // folder with a trailing slash, and as writable (read-only 0).
        QCOMPARE(report.value(QStringLiteral("data-folder")),
                 QFileInfo(ProgramFolder(prefix)).canonicalFilePath() + u'/');
        QCOMPARE(report.value(QStringLiteral("read-only")), QStringLiteral("0"));
    }

    // An update of the program runs while the program does (the wizard started it): files are
    // replaced by renaming, so the running program is not disturbed and nothing fails as busy;
    // the user's custom units and files stay; what the older version had and this one has not
    // goes.
    void updatesARunningInstallationKeepingTheUsersFiles()
    {
        const QString prefix = Root(QStringLiteral("running"));
        // The same environment serves the installer, the morvex commands and the running program,
        // so all of them see this prefix first on PATH.
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self, prefix + QStringLiteral("/bin"));
        QCOMPARE(RunInstaller({QStringLiteral("--prefix=") + prefix}, env).ExitCode, 0);

        const QString folder = ProgramFolder(prefix);
        // A unit of the user's own: one smoot is 1.7018 m.
        const QString source = Root(QStringLiteral("custom.txt"));
        // The third column is units per metre, as in the old units file below where metres are 1
        // and feet 3.28..., so 0.5876... smoots make one metre.
        QVERIFY(WriteAll(source, "Length\tSmoots\t0.58761311552479727\n"));
        const TRunResult build = Run(QStringLiteral("morvex"),
                                     {QStringLiteral("data"), QStringLiteral("build"), QStringLiteral("--custom"),
                                      source, QStringLiteral("-o"), folder + QStringLiteral("/custom.dat")},
                                     env);
        QVERIFY2(build.ExitCode == 0, qPrintable(build.Describe()));
        const QByteArray customUnits = ReadAll(folder + QStringLiteral("/custom.dat"));
        QVERIFY(WriteAll(folder + QStringLiteral("/notes.txt"), "mine"));
        // An older units.dat, one the running program loads without complaint.
        const QString oldSource = Root(QStringLiteral("old-units.txt"));
        QVERIFY(WriteAll(oldSource, "Length\tMetres (m)\t1\nLength\tFeet (ft)\t3.280839895013123\n"));
        QCOMPARE(Run(QStringLiteral("morvex"),
                     {QStringLiteral("data"), QStringLiteral("build"), oldSource, QStringLiteral("-o"),
                      folder + QStringLiteral("/units.dat")},
                     env)
                     .ExitCode,
                 0);
        // retired.dat is written and appended to installed-files, as if an older version had
        // shipped it; the update must remove it because the new payload does not list it.
        QVERIFY(WriteAll(folder + QStringLiteral("/retired.dat"), "shipped by an older version"));
        QFile list(folder + QStringLiteral("/installed-files"));
        QVERIFY(list.open(QIODevice::Append));
        list.write(Setting("MORVEX_INSTALL_PROGDIR").toUtf8() + "/retired.dat\n");
        list.close();

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(prefix + QStringLiteral("/bin/morvextools"), {});
        QVERIFY(program.waitForStarted());
        // If a check below fails and returns early, the guard still kills and reaps the program,
        // so no process outlives the test.
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        // Retries for up to 30 s until "morvex running" succeeds, so the installer is only started
        // once the program is up.
        QTRY_COMPARE_WITH_TIMEOUT(Run(QStringLiteral("morvex"), {QStringLiteral("running")}, env).ExitCode, 0, 30000);

        const TRunResult run = RunInstaller({QStringLiteral("--prefix"), prefix}, env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // The program is still running after its files were replaced under it.
        QCOMPARE(program.state(), QProcess::Running);
        VerifyInstalled(prefix);
        QCOMPARE(ReadAll(folder + QStringLiteral("/custom.dat")), customUnits);
        QCOMPARE(ReadAll(folder + QStringLiteral("/notes.txt")), QByteArray("mine"));
        // Gone because the old list named it and the new payload does not; custom.dat and
        // notes.txt were in no list and keep their bytes.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/retired.dat")));
        // No temporary file is left behind.
        QDirIterator it(prefix, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY2(!it.next().endsWith(QLatin1String(".morvex-new")), qPrintable(it.filePath()));

        // The program is asked to quit and must exit normally within 30 s; the kill in the guard
        // is then only cleanup.
        const TRunResult quit = Run(QStringLiteral("morvex"), {QStringLiteral("quit-running")}, env);
        QVERIFY2(quit.ExitCode == 0, qPrintable(quit.Describe()));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

    // Reinstalling over a folder whose unit data the updater replaced by a newer release keeps
    // that file with its line of the data version record, so the newer data is neither lost
    // nor offered again; data older than what is shipped is replaced, and its line follows.
    void reinstallKeepsNewerDataWithItsRecord()
    {
        const QString prefix = Root(QStringLiteral("updated"));
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self);
        QCOMPARE(RunInstaller({QStringLiteral("--prefix"), prefix}, env).ExitCode, 0);
        const QString folder = ProgramFolder(prefix);
        const QString stageFolder = FStage + u'/' + Setting("MORVEX_INSTALL_PROGDIR");
        // The data version record lists one "name=version" line per data file; the shipped one
        // must list both units.dat and terms.dat.
        const QByteArray shippedRecord = ReadAll(stageFolder + QStringLiteral("/data-versions"));
        QVERIFY2(shippedRecord.contains("units.dat=") && shippedRecord.contains("terms.dat="),
                 shippedRecord.constData());
        QCOMPARE(ReadAll(folder + QStringLiteral("/data-versions")), shippedRecord);

        QVERIFY(WriteAll(folder + QStringLiteral("/units.dat"), "unit data 99.0 from the updater"));
        QVERIFY(WriteAll(folder + QStringLiteral("/terms.dat"), "glossary 0.1, older than the shipped one"));
        // The installation now records units.dat at 99.0, newer than shipped, and terms.dat at
        // 0.1, older than shipped.
        QVERIFY(WriteAll(folder + QStringLiteral("/data-versions"), "terms.dat=0.1\nunits.dat=99.0\n"));
        const TRunResult run = RunInstaller({QStringLiteral("--prefix"), prefix}, env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));

        QCOMPARE(ReadAll(folder + QStringLiteral("/units.dat")), QByteArray("unit data 99.0 from the updater"));
        QCOMPARE(ReadAll(folder + QStringLiteral("/terms.dat")), ReadAll(stageFolder + QStringLiteral("/terms.dat")));
        QByteArray expected = shippedRecord;
        // The expected record is the shipped one with only the units line changed: the replace
        // spans from "units.dat=" up to, not including, its newline, so "units.dat=X\n" becomes
        // "units.dat=99.0\n" and the other lines keep their shipped text.
        const qsizetype units = expected.indexOf("units.dat=");
        expected.replace(units, expected.indexOf('\n', units) - units, "units.dat=99.0");
        QCOMPARE(ReadAll(folder + QStringLiteral("/data-versions")), expected);

        // A record whose version is not newer than the shipped one keeps nothing.
        QVERIFY(WriteAll(folder + QStringLiteral("/data-versions"), "units.dat=0.9\n"));
        QCOMPARE(RunInstaller({QStringLiteral("--prefix"), prefix}, env).ExitCode, 0);
        VerifyInstalled(prefix);
    }

    // Started as the update wizard starts it: no arguments. The installation on the search
    // path is the one updated.
    void withoutArgumentsUpdatesTheInstallationOnThePath()
    {
        const QString prefix = Root(QStringLiteral("on-path"));
        // The installation is made by the build's install step, not by the installer; the
        // installer can find it only through prefix/bin on PATH.
        QVERIFY(InstallBuild(prefix).ExitCode == 0);
        const QString units = ProgramFolder(prefix) + QStringLiteral("/units.dat");
        QVERIFY(WriteAll(units, "an older units.dat"));
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self, prefix + QStringLiteral("/bin"));

        const TRunResult run = RunInstaller({}, env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        VerifyInstalled(prefix);
        // No ~/.local/bin appears, so the installer did not fall back to a per-user installation.
        QVERIFY(!QFileInfo::exists(HomeOf(FRoot->path(), TUser::Self) + QStringLiteral("/.local/bin")));
    }

    void withoutArgumentsInstallsForTheUser_data()
    {
        QTest::addColumn<bool>("systemInstallation");
        // Each row passes a flag saying whether a system-wide installation is on PATH before the
        // installer runs.
        QTest::newRow("nothing installed") << false;
        QTest::newRow("only a system-wide installation the user cannot write") << true;
    }

    // With no installation the user may update, the user gets one of their own in ~/.local,
    // which is writable and so has custom units; a system-wide installation is left alone.
    void withoutArgumentsInstallsForTheUser()
    {
        QFETCH(bool, systemInstallation);
        // As root every folder is writable, so the installer runs as Nobody; as a non-root user
        // the system folder sits in the user's own temporary folder and would be writable, hence
        // the skip.
        const TUser user = IsRoot() ? TUser::Nobody : TUser::Self;
        if (systemInstallation && user == TUser::Self)
            QSKIP("A folder the user cannot write needs another user than root to run the installer.");
        const QString home = HomeOf(FRoot->path(), user);
        // Removed first so that one row's ~/.local cannot make the next row look like an update.
        QDir(home + QStringLiteral("/.local")).removeRecursively();

        QString pathFront;
        QByteArray systemUnits;
        const QString system = Root(QStringLiteral("system"));
        if (systemInstallation) {
            QVERIFY(InstallBuild(system).ExitCode == 0);
            systemUnits = "units.dat of the system-wide installation";
            QVERIFY(WriteAll(ProgramFolder(system) + QStringLiteral("/units.dat"), systemUnits));
            // Putting the system installation first on PATH makes it the one the installer finds,
            // and the one it must leave alone.
            pathFront = system + QStringLiteral("/bin");
        }
        // In the first row pathFront stays empty, so no installation of the program is on the
        // path.
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), user, pathFront);

        const TRunResult run = RunInstaller({}, env, user);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // ~/.local/share is where the menu looks first: nothing to say about it.
        QVERIFY2(!run.Out.contains(QLatin1String("XDG_DATA_DIRS")), qPrintable(run.Out));
        const QString prefix = home + QStringLiteral("/.local");
        VerifyInstalled(prefix);
        VerifyConverts(prefix, user);
        if (systemInstallation)
            QCOMPARE(ReadAll(ProgramFolder(system) + QStringLiteral("/units.dat")), systemUnits);

        const QMap<QString, QString> report = Report(prefix, user);
        QCOMPARE(report.value(QStringLiteral("read-only")), QStringLiteral("0"));
        // The per-user installation is writable, so the program shows its custom units page.
        QCOMPARE(report.value(QStringLiteral("custom-units-page")), QStringLiteral("shown"));
        // Started without a terminal, it leaves its account in the user's state folder.
        const QByteArray log = ReadAll(home + QStringLiteral("/.local/state/morvex-tools/installer.log"));
        // The log must name the prefix the installer chose, under the user's state folder rather
        // than on a terminal.
        QVERIFY2(log.contains("installed in " + prefix.toUtf8()), log.constData());
    }

    // The installer's --uninstall and the uninstall script it leaves in the program folder read
    // the same list, so either removes the installation.
    void uninstallRemovesWhatItInstalledButCustomUnits_data()
    {
        QTest::addColumn<bool>("byScript");
        QTest::newRow("installer --uninstall") << false;
        QTest::newRow("program folder's uninstall") << true;
    }

    void uninstallRemovesWhatItInstalledButCustomUnits()
    {
        QFETCH(bool, byScript);
        const QString prefix = Root(QStringLiteral("removed"));
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self);
        // Both rows use the same prefix, so the custom.dat this row keeps is deleted at the end
        // and the next row starts from nothing.
        QCOMPARE(RunInstaller({QStringLiteral("--prefix"), prefix}, env).ExitCode, 0);
        const QString custom = ProgramFolder(prefix) + QStringLiteral("/custom.dat");
        QVERIFY(WriteAll(custom, "my units"));

        const TRunResult run =
            byScript ? Run(ProgramFolder(prefix) + QStringLiteral("/uninstall"), {}, env)
                     : RunInstaller({QStringLiteral("--uninstall"), QStringLiteral("--prefix"), prefix}, env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        for (const QString& relative : FPayload) {
            const QFileInfo info(prefix + u'/' + relative);
            // A listed link is checked with isSymLink() too, since a dangling link would not show
            // in exists().
            QVERIFY2(!info.exists() && !info.isSymLink(), qPrintable(relative));
        }
        // bin and share hold only payload files, so uninstalling must leave them gone as folders,
        // not as empty ones.
        QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("/bin")));
        QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("/share")));
        // custom.dat is in no list, so it survives either way of uninstalling.
        QCOMPARE(ReadAll(custom), QByteArray("my units"));
        QVERIFY(QFile::remove(custom));
    }

    // An installation's list may have been changed: neither an update over it nor an
    // uninstall removes anything outside the prefix for a line that leads out of it.
    void changedListRemovesNothingOutside()
    {
        const QString prefix = Root(QStringLiteral("changed-list"));
        // victim lies beside the prefix inside the temporary root, which is where "../victim"
        // relative to the prefix leads.
        const QString victim = Root(QStringLiteral("victim"));
        QVERIFY(WriteAll(victim, "not ours"));
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self);
        const QString list = ProgramFolder(prefix) + QStringLiteral("/installed-files");
        // Appends one line to the installation's list and reports whether the whole line and its
        // newline were written.
        const auto appendToList = [&list](const QByteArray& line) {
            QFile file(list);
            return file.open(QIODevice::Append) && file.write(line + '\n') == line.size() + 1;
        };
        QCOMPARE(RunInstaller({QStringLiteral("--prefix"), prefix}, env).ExitCode, 0);
        QVERIFY(appendToList("../victim"));
        // The victim is added both as a relative path climbing out of the prefix and as an
        // absolute path; the update must ignore both and still succeed.
        QVERIFY(appendToList(victim.toUtf8()));
        TRunResult run = RunInstaller({QStringLiteral("--prefix"), prefix}, env);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        QCOMPARE(ReadAll(victim), QByteArray("not ours"));

        QVERIFY(appendToList("share/../../victim"));
        run = RunInstaller({QStringLiteral("--uninstall"), QStringLiteral("--prefix"), prefix}, env);
        // For uninstall, a line leading out of the prefix makes the installer refuse with exit
        // code 1 and "nothing removed" on standard error, and the next check confirms that even
        // the program file stays.
        QVERIFY2(run.ExitCode == 1 && run.Err.contains(QLatin1String("nothing removed")), qPrintable(run.Describe()));
        QCOMPARE(ReadAll(victim), QByteArray("not ours"));
        QVERIFY(QFileInfo::exists(ProgramFolder(prefix) + QStringLiteral("/morvextools")));
    }

    // The same tree gives the same installer byte for byte, built again a second later with
    // its files' times changed; SOURCE_DATE_EPOCH, when set, is the time of every file.
    void sameTreeGivesTheSameInstaller()
    {
        const QString stage = FStage;
        // Waiting over a second makes the new modification times differ from the first build's
        // even on filesystems with one-second timestamps.
        QTest::qWait(1100);
        for (const QString& relative : FPayload) {
            QFile file(stage + u'/' + relative);
            // Links are skipped because setting a time through them would change their target; a
            // file that cannot be opened keeps its time.
            if (!QFileInfo(file).isSymLink() && file.open(QIODevice::ReadWrite))
                QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime));
        }
        const auto build = [&](const QString& output, const QString& epoch) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Any inherited SOURCE_DATE_EPOCH is removed, so only the value passed in decides the
            // file times.
            env.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
            if (!epoch.isEmpty())
                env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), epoch);
            return Run(Setting("MORVEX_CMAKE_COMMAND"),
                       {QStringLiteral("-DSTAGE=") + stage, QStringLiteral("-DOUTPUT=") + output,
                        QStringLiteral("-DVERSION=") + Setting("MORVEX_VERSION"),
                        QStringLiteral("-DPROGDIR=") + Setting("MORVEX_INSTALL_PROGDIR"), QStringLiteral("-P"),
                        Setting("MORVEX_SOURCE_DIR") + QStringLiteral("/packaging/MakeRunInstaller.cmake")},
                       env);
        };
        const QString again = Root(QStringLiteral("again.run"));
        TRunResult run = build(again, QString());
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        // The installer built in initTestCase is the first build; the touched tree must give the
        // same bytes.
        const QByteArray first = ReadAll(FInstaller);
        QVERIFY(!first.isEmpty());
        QVERIFY2(ReadAll(again) == first, "two builds of the same tree differ");

        const QString dated = Root(QStringLiteral("dated.run"));
        run = build(dated, QStringLiteral("1700000000"));
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Describe()));
        const QByteArray bytes = ReadAll(dated);
        const QByteArray marker = "\n__MORVEX_PAYLOAD_BELOW__\n";
        // The payload is whatever follows the marker line; everything before it is the script part
        // of the installer.
        const qsizetype at = bytes.indexOf(marker);
        QVERIFY(at > 0);
        const QByteArray payload = bytes.mid(at + marker.size());
        // gzip's header: magic, method, flags (no name), then a zero time.
        QVERIFY(payload.startsWith("\x1f\x8b\x08\x00\x00\x00\x00\x00"));
        const QString payloadFile = Root(QStringLiteral("dated.tar.gz"));
        QVERIFY(WriteAll(payloadFile, payload));
        QProcessEnvironment utc = UserEnvironment(FRoot->path(), TUser::Self);
        // TZ=UTC makes tar print the times in UTC, so the expected time text does not depend on
        // the machine's zone.
        utc.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        const TRunResult listing =
            Run(QStringLiteral("tar"), {QStringLiteral("--full-time"), QStringLiteral("-tvzf"), payloadFile}, utc);
        QVERIFY2(listing.ExitCode == 0, qPrintable(listing.Describe()));
        const QStringList lines = listing.Out.split(u'\n', Qt::SkipEmptyParts);
        // tar -tv prints one line per entry, so the archive must hold exactly the entries --list
        // reported.
        QCOMPARE(lines.size(), FPayload.size());
        for (const QString& line : lines) {
            QVERIFY2(line.contains(QLatin1String(" 2023-11-14 22:13:20 ")), qPrintable(line));
            // Each entry must also have owner and group 0/0, so the builder's own account is not
            // recorded.
            QVERIFY2(line.contains(QLatin1String(" 0/0 ")), qPrintable(line));
        }
    }

    void refusesWhatItCannotDo_data()
    {
        // Usage errors are expected to give exit code 2, requests that cannot be carried out exit
        // code 1.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2;
        QTest::newRow("prefix without folder") << QStringList{QStringLiteral("--prefix")} << 2;
        QTest::newRow("empty prefix") << QStringList{QStringLiteral("--prefix=")} << 2;
        // @ROOT@ is replaced by the temporary root before the run; the "$" in this path is the
        // character the menu entry cannot carry.
        QTest::newRow("prefix the menu entry cannot name")
            << QStringList{QStringLiteral("--prefix"), QStringLiteral("@ROOT@/a$b")} << 2;
        QTest::newRow("uninstall where nothing is installed")
            << QStringList{QStringLiteral("--uninstall"), QStringLiteral("--prefix"), QStringLiteral("@ROOT@/none")}
            << 1;
        QTest::newRow("prefix that is a file")
            << QStringList{QStringLiteral("--prefix"), QStringLiteral("@ROOT@/a-file")} << 1;
    }

    void refusesWhatItCannotDo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // The file is written for every row, so the "prefix that is a file" row always finds a
        // file at that path.
        QVERIFY(WriteAll(Root(QStringLiteral("a-file")), "not a folder"));
        arguments.replaceInStrings(QStringLiteral("@ROOT@"), FRoot->path());
        const QProcessEnvironment env = UserEnvironment(FRoot->path(), TUser::Self);
        const QString home = HomeOf(FRoot->path(), TUser::Self);
        // ~/.local/bin is removed before and checked after, so a refusal must not have started a
        // per-user installation.
        QDir(home + QStringLiteral("/.local/bin")).removeRecursively();
        const TRunResult run = RunInstaller(arguments, env);
        QVERIFY2(run.ExitCode == exitCode, qPrintable(run.Describe()));
        // Every refusal must say something on standard error.
        QVERIFY2(!run.Err.trimmed().isEmpty(), qPrintable(run.Describe()));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/bin")));
    }
};

QTEST_GUILESS_MAIN(TestRunInstaller)
#include "TestRunInstaller.moc"
