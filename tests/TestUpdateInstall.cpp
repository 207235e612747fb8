// Installing updates without a window: the operation by component ID and install type, the
// data files replaced only by files that load, the versions recorded, installers started.

#include "updater/DataVersions.h"
#include "updater/UpdateInstall.h"

#include "catalogue/CatUnits.h"
#include "core/SettingsStore.h"
#include "core/defreg.h"
#include "tests/CatalogueBytes.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_WIN
#include <string>

#include <windows.h>
#endif

// Registering the enum lets TInstallOperation be used as a QTest data column in operationFor_data.
Q_DECLARE_METATYPE(TInstallOperation)

namespace {

// The old and new unit files differ by one unit, Furlong, so a test can tell whether units.dat was
// replaced.
const QByteArray kOldUnits = Bytes::File({Bytes::Category("Length", {Bytes::Unit("Metre", 1.0)})});
const QByteArray kNewUnits =
    Bytes::File({Bytes::Category("Length", {Bytes::Unit("Metre", 1.0), Bytes::Unit("Furlong", 0.00497)})});
// The old glossary has one entry and the new one adds a second, so the two files can be told apart
// after an install.
const QByteArray kOldTerms = QByteArrayLiteral("1\x01"
                                               "Beam\x01"
                                               "A member.\x01");
const QByteArray kNewTerms = QByteArrayLiteral("1\x01"
                                               "Beam\x01"
                                               "A member.\x01"
                                               "2\x01"
                                               "Strut\x01"
                                               "A post.\x01");
// A number field that is no number: the glossary reader refuses it.
const QByteArray kBrokenTerms = QByteArrayLiteral("x\x01"
                                                  "Beam\x01"
                                                  "A member.\x01");
// The right mark, then a count with nothing behind it.
const QByteArray kBrokenUnits = QByteArrayLiteral("11") + Bytes::I32(3);

class THost : public TInstallHost
{
public:
    explicit THost(QString folder) : FFolder(std::move(folder)) {}
    QString DataFolder() const override { return FFolder; }
    bool ReadOnly() const override { return false; }
    void ReloadCatalogue() override { ++CatalogueReloads; }
    void ReloadTerms() override { ++TermsReloads; }
    int CatalogueReloads = 0;
    int TermsReloads = 0;

private:
    QString FFolder;
};

// An unreadable or missing file reads as empty, so a QTRY loop waiting for a marker file simply
// keeps polling.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestUpdateInstall : public QObject
{
    Q_OBJECT

private:
    // All of these are created anew in init, which QTest runs before every test function, so no
    // test sees another's files or settings.
    std::unique_ptr<QTemporaryDir> FSettingsDir;
    std::unique_ptr<QTemporaryDir> FData;
    std::unique_ptr<QTemporaryDir> FDownloads;
    std::unique_ptr<TAppUpdater> FUpdater;
    QString FFolder;
    // Numbers the downloads mvx1.tmp, mvx2.tmp and so on, so that several downloads in one test
    // never share a file.
    int FDownloadCount = 0;
    // Set as XDG_CACHE_HOME for the run. installerThatCannotStart expects its morvex-tools
    // subfolder to be left with no files.
    std::unique_ptr<QTemporaryDir> FCache;

    // An update of the component with the given ID (added when it is none of the program's),
    // downloaded with the given content.
    TAppComponentUpdate& Downloaded(const QString& id, const QString& installType, const QByteArray& content)
    {
        // An ID that the program does not know is added as a component at version 1.0. The update
        // entry always has version 1.6, which is what the install rows expect to be recorded.
        TAppComponentItem* item = FUpdater->Components()->FindByID(id);
        if (item == nullptr)
            item = &FUpdater->Components()->Add(id, id, QStringLiteral("1.0"));
        TUpdate entry;
        entry.ID = id;
        entry.Version = QStringLiteral("1.6");
        entry.InstallType = installType;
        item->AttachUpdate(std::make_unique<TAppComponentUpdate>(*item, entry, 0));
        // The callback copies content, so it still holds the bytes after this call returns. Each
        // call to Downloaded replaces the callback before its own download.
        FUpdater->OnDownloadFile = [content](TAppUpdater&, const QString&, QIODevice& stream) {
            stream.write(content);
        };
        item->Update()->DownloadTo(FDownloads->filePath(QStringLiteral("mvx%1.tmp").arg(++FDownloadCount)));
        return *item->Update();
    }

    // An installer that writes "started" into marker, a file beside the installer: a script,
    // or where only programs are started (Windows) a small program of the tests that does so.
    static QByteArray InstallerThatLeavesMarker(const QString& marker)
    {
#ifdef Q_OS_WIN
        Q_UNUSED(marker);
        return ReadAll(Bytes::ProgramFile(qEnvironmentVariable("MORVEX_BIN_DIR"), QStringLiteral("InstallerProbe")));
#else
        return "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n";
#endif
    }

    // Returns the stored setting, or "none" when it is absent, which is the value the rows expect
    // for a version that was never recorded.
    QString Installed(const QString& name) const
    {
        return ReadRegistryString(name, QStringLiteral("none"));
    }

private Q_SLOTS:
    // Each test starts with sandboxed settings, a data folder that holds only the old units.dat
    // and terms.dat, and an updater that knows the program's own components.
    void init()
    {
        FSettingsDir = std::make_unique<QTemporaryDir>();
        SandboxSettings(FSettingsDir->path());
        FData = std::make_unique<QTemporaryDir>();
        FDownloads = std::make_unique<QTemporaryDir>();
        // Where an installer that cannot start in the temporary folder is tried again.
        FCache = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", FCache->path().toLocal8Bit());
        FFolder = FData->path() + QLatin1Char('/');
        Write(FFolder + "units.dat", kOldUnits);
        Write(FFolder + "terms.dat", kOldTerms);
        FUpdater = std::make_unique<TAppUpdater>();
        AddProgramComponents(*FUpdater->Components());
    }

    void operationFor_data()
    {
        // Component IDs are matched regardless of case. Units and terms match only their exact ID,
        // while any ID that starts with Morvex.Tools.Branded maps to the application.
        QTest::addColumn<QString>("id");
        QTest::addColumn<TInstallOperation>("operation");
        QTest::newRow("units") << "Morvex.Tools.Units" << TInstallOperation::Units;
        QTest::newRow("units, lower case") << "morvex.tools.units" << TInstallOperation::Units;
        QTest::newRow("terms, upper case") << "MORVEX.TOOLS.TERMS" << TInstallOperation::Terms;
        QTest::newRow("application") << "Morvex.Tools" << TInstallOperation::Application;
        QTest::newRow("branded") << "Morvex.Tools.BrandedAcme" << TInstallOperation::Application;
        QTest::newRow("branded, lower case") << "morvex.tools.branded" << TInstallOperation::Application;
        // One letter short of the Branded prefix, so the ID maps to no operation.
        QTest::newRow("prefix one short") << "Morvex.Tools.Brande" << TInstallOperation::None;
        QTest::newRow("units with more") << "Morvex.Tools.Units2" << TInstallOperation::None;
        QTest::newRow("other") << "Acme.Thing" << TInstallOperation::None;
    }

    void operationFor()
    {
        QFETCH(QString, id);
        QFETCH(TInstallOperation, operation);
        QCOMPARE(InstallOperationFor(id), operation);
    }

    void install_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("installType");
        QTest::addColumn<QByteArray>("content");
        // The test compares only the start of the message. The remaining columns describe the
        // folder, the recorded versions and the reload counts after the install.
        QTest::addColumn<QString>("error");    // the start of the message; empty: installed
        QTest::addColumn<QByteArray>("units"); // units.dat afterwards
        QTest::addColumn<QByteArray>("terms");
        QTest::addColumn<QString>("unitsVersion"); // UnitDataVersion afterwards
        QTest::addColumn<QString>("termsVersion");
        QTest::addColumn<int>("catalogueReloads");
        QTest::addColumn<int>("termsReloads");
        const QString units = ProgramComponents::UnitsID;
        const QString terms = ProgramComponents::TermsID;
        // The install type is matched regardless of case (copy, COPY, Copy). A successful copy
        // records version 1.6 and reloads only the matching part, once.
        QTest::newRow("units copy") << units << "copy" << kNewUnits << "" << kNewUnits << kOldTerms << "1.6"
                                    << "none" << 1 << 0;
        QTest::newRow("units COPY") << units << "COPY" << kNewUnits << "" << kNewUnits << kOldTerms << "1.6"
                                    << "none" << 1 << 0;
        QTest::newRow("terms copy") << terms << "Copy" << kNewTerms << "" << kOldUnits << kNewTerms << "none"
                                    << "1.6" << 0 << 1;
        QTest::newRow("units zip") << units << "zip" << kNewUnits << "Installation type not supported ('zip')."
                                   << kOldUnits << kOldTerms << "none"
                                   << "none" << 0 << 0;
        QTest::newRow("terms zip") << terms << "zip" << kNewTerms << "Installation type not supported (zip)"
                                   << kOldUnits << kOldTerms << "none"
                                   << "none" << 0 << 0;
        // The application and branded components support no copy install: the install throws and
        // changes nothing.
        QTest::newRow("application copy")
            << ProgramComponents::AppID << "copy" << kNewUnits << "Installation type not supported ('copy')."
            << kOldUnits << kOldTerms << "none"
            << "none" << 0 << 0;
        QTest::newRow("branded copy") << "Morvex.Tools.BrandedAcme"
                                      << "copy" << kNewUnits << "Installation type not supported ('copy')." << kOldUnits
                                      << kOldTerms << "none"
                                      << "none" << 0 << 0;
        // A file that fails to load is refused before anything is replaced. The old files stay, no
        // version is recorded and nothing is reloaded. The message continues with the loader's
        // reason.
        QTest::newRow("broken units") << units << "copy" << kBrokenUnits
                                      << "The new unit data file could not be loaded: " << kOldUnits << kOldTerms
                                      << "none"
                                      << "none" << 0 << 0;
        // An empty download counts as a file that does not load.
        QTest::newRow("empty units") << units << "copy" << QByteArray()
                                     << "The new unit data file could not be loaded: " << kOldUnits << kOldTerms
                                     << "none"
                                     << "none" << 0 << 0;
        QTest::newRow("broken terms") << terms << "copy" << kBrokenTerms
                                      << "The new glossary file could not be loaded: " << kOldUnits << kOldTerms
                                      << "none"
                                      << "none" << 0 << 0;
        // A component with no install operation installs nothing, without an error.
        QTest::newRow("other component") << "Acme.Thing"
                                         << "copy" << kNewUnits << "" << kOldUnits << kOldTerms << "none"
                                         << "none" << 0 << 0;
    }

    void install()
    {
        QFETCH(QString, id);
        QFETCH(QString, installType);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(QByteArray, units);
        QFETCH(QByteArray, terms);
        QFETCH(QString, unitsVersion);
        QFETCH(QString, termsVersion);
        QFETCH(int, catalogueReloads);
        QFETCH(int, termsReloads);
        THost host(FFolder);
        TAppComponentUpdate& update = Downloaded(id, installType, content);
        QString raised;
        // Only EInstallError is caught, so any other exception fails the test.
        try {
            InstallUpdate(update, host);
        } catch (const EInstallError& e) {
            raised = e.Message();
        }
        if (error.isEmpty())
            QCOMPARE(raised, QString());
        else
            QVERIFY2(raised.startsWith(error), qPrintable(raised));
        QCOMPARE(ReadAll(FFolder + "units.dat"), units);
        QCOMPARE(ReadAll(FFolder + "terms.dat"), terms);
        QCOMPARE(Installed(SettingNames::UnitDataVersion), unitsVersion);
        QCOMPARE(Installed(SettingNames::TermsDataVersion), termsVersion);
        QCOMPARE(host.CatalogueReloads, catalogueReloads);
        QCOMPARE(host.TermsReloads, termsReloads);
        // The folder's record names what the settings name; nothing else is left beside the
        // data files.
        QCOMPARE(RecordedDataVersion(FFolder, DataVersions::UnitsFile).value_or("none"), unitsVersion);
        QCOMPARE(RecordedDataVersion(FFolder, DataVersions::TermsFile).value_or("none"), termsVersion);
        // With the record file set aside, only the two data files may remain, so no temporary or
        // backup file is left in the folder.
        QStringList files = QDir(FFolder).entryList(QDir::Files, QDir::Name);
        files.removeAll(DataVersions::RecordFile);
        QCOMPARE(files, (QStringList{"terms.dat", "units.dat"}));
    }

    // The record is written after the data file: when it cannot be, the new file is in place
    // but neither the record nor the settings name its version, so it is offered again.
    void recordNotWritten()
    {
        // A folder named like the record file makes writing the record fail, while the data file
        // itself can still be replaced.
        QVERIFY(QDir(FFolder).mkdir(DataVersions::RecordFile)); // a folder where the record goes
        THost host(FFolder);
        // The current units.dat is used as the download, so the new file is sure to load and only
        // the record can fail.
        const QByteArray content = ReadAll(FFolder + "units.dat");
        TAppComponentUpdate& update = Downloaded(ProgramComponents::UnitsID, "copy", content);
        try {
            InstallUpdate(update, host);
            QFAIL("installed without its record");
        } catch (const EUpdaterException& e) {
            // Only the text of NotWritten up to its first % placeholder is compared; for example,
            // "Cannot write %1" gives "Cannot write ".
            QVERIFY2(e.Message().startsWith(DataVersions::NotWritten.section(u'%', 0, 0)), qPrintable(e.Message()));
        }
        QCOMPARE(Installed(SettingNames::UnitDataVersion), QStringLiteral("none"));
        QCOMPARE(RecordedDataVersion(FFolder, DataVersions::UnitsFile), std::nullopt);
    }

    // The user's own units are loaded with the new file, as the main window will load them.
    void unitsCheckedWithCustomUnits()
    {
        const QByteArray custom = Bytes::File({Bytes::Category("Length", {Bytes::Unit("Pace", 1.3)})});
        Write(FFolder + "custom.dat", custom);
        THost host(FFolder);
        InstallUpdate(Downloaded(ProgramComponents::UnitsID, "copy", kNewUnits), host);
        QCOMPARE(ReadAll(FFolder + "units.dat"), kNewUnits);
        QCOMPARE(ReadAll(FFolder + "custom.dat"), custom);
        // A broken custom.dat makes the new file fail as the start-up would.
        Write(FFolder + "custom.dat", QByteArrayLiteral("99"));
        const QString download = FDownloads->filePath("units");
        Write(download, kNewUnits);
        // The same new units file is refused while custom.dat is broken and accepted once
        // custom.dat is removed.
        QVERIFY_THROWS_EXCEPTION(EInstallError, CheckUnitsFile(download, FFolder, false));
        QFile::remove(FFolder + "custom.dat");
        CheckUnitsFile(download, FFolder, false);
    }

    void unreplaceableDataFile_data()
    {
        // Each row makes units.dat impossible to replace in a different way, and the install must
        // fail without side effects.
        QTest::addColumn<bool>("readOnly"); // else a folder stands in the file's place
        QTest::newRow("read-only file") << true;
        QTest::newRow("a folder in its place") << false;
    }

    void unreplaceableDataFile()
    {
        QFETCH(bool, readOnly);
        const QString target = FFolder + "units.dat";
        if (readOnly) {
            // With owner read only, a non-root user cannot write the file. Root can write it
            // anyway, so the row is skipped then.
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
            if (QFileInfo(target).isWritable())
                QSKIP("running as a user who may write any file");
        } else {
            QVERIFY(QFile::remove(target));
            QVERIFY(QDir(FFolder).mkdir("units.dat"));
        }
        THost host(FFolder);
        QString raised;
        try {
            InstallUpdate(Downloaded(ProgramComponents::UnitsID, "copy", kNewUnits), host);
        } catch (const EInstallError& e) {
            raised = e.Message();
        }
        // The exact message names the target file. Afterwards no reload has happened, no version
        // is recorded, and AllEntries confirms that no stray file or folder was left.
        QCOMPARE(raised, "Error copying to " + target);
        if (readOnly)
            QCOMPARE(ReadAll(target), kOldUnits);
        else
            QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(host.CatalogueReloads, 0);
        QCOMPARE(Installed(SettingNames::UnitDataVersion), QStringLiteral("none"));
        QCOMPARE(QDir(FFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"terms.dat", "units.dat"}));
        // Gives the owner write permission on the target again.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    void replaceKeepsPermissions()
    {
#ifdef Q_OS_WIN
        // Windows has no owner, group and other bits; what its owner sets on a file are its
        // attributes (the read-only one refuses the update, above). Its access list cannot be
        // tested here: Wine makes it up from the Unix permission bits.
        const QString target = FFolder + "terms.dat";
        const std::wstring wide = QDir::toNativeSeparators(target).toStdWString();
        // The hidden and system attributes must carry over to the new file, and the read-only
        // attribute must not appear.
        const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        QVERIFY(::SetFileAttributesW(wide.c_str(), attributes));
        const QString source = FDownloads->filePath("new");
        Write(source, kNewTerms);
        ReplaceDataFile(source, target);
        QCOMPARE(ReadAll(target), kNewTerms);
        QCOMPARE(::GetFileAttributesW(wide.c_str()) & (attributes | FILE_ATTRIBUTE_READONLY), attributes);
        // Clears the attributes again for the files that follow.
        QVERIFY(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
#else
        const QString target = FFolder + "terms.dat";
        // The target is set to owner read and write plus group read. After the replace, the same
        // bits must be back on the new file.
        const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(target, permissions));
        const QString source = FDownloads->filePath("new");
        Write(source, kNewTerms);
        ReplaceDataFile(source, target);
        QCOMPARE(ReadAll(target), kNewTerms);
        // The User bits are Qt's view for the current user, so they are masked out and only the
        // owner, group and other bits are compared.
        QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser), permissions);
#endif
    }

    void installerStarted_data()
    {
        QTest::addColumn<QString>("id");
        // The execute install type works for every component, data ones included. When nameTaken
        // is set, an older file at the installer's path is replaced by the new installer.
        QTest::addColumn<bool>("nameTaken"); // a file of the installer's name exists already
        QTest::newRow("application") << ProgramComponents::AppID << false;
        QTest::newRow("unit data, name taken") << ProgramComponents::UnitsID << true;
        QTest::newRow("glossary") << ProgramComponents::TermsID << false;
    }

    void installerStarted()
    {
        QFETCH(QString, id);
        QFETCH(bool, nameTaken);
        THost host(FFolder);
        const QString marker = FDownloads->filePath("marker");
        const QByteArray script = InstallerThatLeavesMarker(marker);
        QVERIFY(!script.isEmpty());
        TAppComponentUpdate& update = Downloaded(id, "Execute", script);
        // The installer is the downloaded file's path with kInstallerSuffix appended.
        const QString installer = update.LocalFile() + QLatin1String(kInstallerSuffix);
        if (nameTaken)
            Write(installer, "old");
        InstallUpdate(update, host);
        // The download is moved to the installer's path, marked executable for its owner and
        // started without waiting for it. The marker therefore gets up to 20 seconds to appear.
        QVERIFY(!QFile::exists(update.LocalFile()));
        QCOMPARE(ReadAll(installer), script);
        QVERIFY(QFileInfo(installer).permissions() & QFile::ExeOwner);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && ReadAll(marker) == "started\n", 20000);
        // An installer records no version and reloads nothing.
        QCOMPARE(Installed(SettingNames::UnitDataVersion), QStringLiteral("none"));
        QCOMPARE(host.CatalogueReloads + host.TermsReloads, 0);
    }

    // A temporary folder mounted without execution (common hardening) does not stop a script
    // installer: its interpreter reads it.
    void installerInFolderWithoutExecution()
    {
        QProcess mount;
        // tmpfs mounted with noexec over the downloads folder; this works only with root rights,
        // otherwise the test is skipped.
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "noexec,size=1m", "tmpfs", FDownloads->path()});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no folder without execution can be mounted here (that needs root)");
        // The guard unmounts on every way out of the test after a successful mount, so the
        // temporary folder can still be removed.
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {FDownloads->path()}); });
        THost host(FFolder);
        // The marker is written to the data folder, outside the noexec mount.
        const QString marker = FData->filePath("marker");
        const QByteArray script = "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n";
        TAppComponentUpdate& update = Downloaded(ProgramComponents::AppID, "execute", script);
        InstallUpdate(update, host);
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(marker) == "started\n", 20000);
    }

    void installerCommand_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A #! line gives the interpreter and, split on white space, its arguments, with the
        // installer's path last. Anything else, including a relative interpreter like sh, is
        // started as the file itself.
        QTest::addColumn<QStringList>("command"); // {} stands for the installer's path
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\nexit 0\n") << QStringList{"/bin/sh", "{}"};
        QTest::newRow("interpreter with an argument")
            << QByteArray("#! /usr/bin/env  sh\n") << QStringList{"/usr/bin/env", "sh", "{}"};
        QTest::newRow("program") << QByteArray("\x7f"
                                               "ELF\x02\x01")
                                 << QStringList{"{}"};
        QTest::newRow("relative interpreter") << QByteArray("#!sh\n") << QStringList{"{}"};
    }

    void installerCommand()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, command);
        const QString path = FDownloads->filePath("installer");
        Write(path, content);
#ifdef Q_OS_WIN
        // Windows runs no script by its first line: whatever the content, the file is started.
        command = QStringList{QStringLiteral("{}")};
#endif
        command.replaceInStrings(QStringLiteral("{}"), path);
        QCOMPARE(InstallerCommand(path), command);
    }

    void installerThatCannotStart()
    {
        THost host(FFolder);
        // No interpreter line: nothing can run it.
        TAppComponentUpdate& update = Downloaded(ProgramComponents::AppID, "execute", QByteArray(64, '\x7f'));
        const QString installer = update.LocalFile() + QLatin1String(kInstallerSuffix);
        QVERIFY_THROWS_EXCEPTION(EInstallError, InstallUpdate(update, host));
        // After the failure, neither the installer nor the download is left behind.
        QVERIFY(!QFile::exists(installer));
        QVERIFY(!QFile::exists(update.LocalFile()));
        // Not left in the user's own folder either, where it was tried once more.
        QCOMPARE(QDir(FCache->filePath("morvex-tools")).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestUpdateInstall)
#include "TestUpdateInstall.moc"
