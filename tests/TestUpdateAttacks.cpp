// Attacks on the updater, end to end against the local test server (tests/updateserver.py,
// started by a CTest fixture), through the code the update wizard runs: the check sequence
// as `morvex update check` runs it, and the core's download and authentication of an update
// file as the wizard drives them. Every attack must be refused with its message, nothing may
// be installed, no file of the program folder may change and no temporary file may be left.
//
// One table of attacks; the column "path" says through which code an attack is run, so the
// offscreen wizard's rows join the same table.

#include "core/defreg.h"
#include "tests/TestFiles.h"
#include "tests/UpdateAttackFiles.h"
#include "updater/AppUpdater.h"
#include "updater/HttpTransfer.h"
#include "updater/ManifestSignature.h"
#include "updater/ManifestXml.h"
#include "updater/UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString ReadLine(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

QByteArray Md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Every file under the folder with its content.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

const QString kDownloadError = QStringLiteral("Error downloading update information:\n");

} // namespace

class TestUpdateAttacks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void attack_data();
    void attack();

private:
    // Publishes a manifest (and, with signer, its signature) and returns its address.
    QString Publish(const QString& name, QByteArray manifest, const QByteArray* signer);
    QByteArray UnitsEntry(const QByteArray& version, const QByteArray& location, const QByteArray& md5,
                          qint64 size) const;
    QString ManifestFor(const QString& attack);
    void RunCli(const QString& url, const QString& expectedErr);
    void RunCore(const QString& url, const QString& expected);

    QString FBase;
    std::unique_ptr<QTemporaryDir> FPublished;
    QString FPublishedUrl;
    TKeyPair FMaker;
    TKeyPair FOther;
    QByteArray FUnits16;    // the genuine unit data release 1.6
    QByteArray FUnits15;    // an earlier genuine release
    QTemporaryDir FProgram; // the program folder, which nothing may change
    QTemporaryDir FTemp;    // the temporary folder of the processes and downloads
    QTemporaryDir FConfig;  // the settings
};

void TestUpdateAttacks::initTestCase()
{
    const QString server = qEnvironmentVariable("MORVEX_TEST_SERVER_DIR");
    const QString port = ReadLine(server + "/port");
    QVERIFY2(!port.isEmpty(), "the update test server is not running (fixture UpdateServerStart)");
    FBase = "http://127.0.0.1:" + port;
    FPublished = std::make_unique<QTemporaryDir>(server + "/root/attacks-XXXXXX");
    QVERIFY(FPublished->isValid());
    FPublishedUrl = FBase + "/files/" + QFileInfo(FPublished->path()).fileName() + "/";
    QVERIFY(FProgram.isValid() && FTemp.isValid() && FConfig.isValid());

    FMaker = GenerateKeyPair();
    FOther = GenerateKeyPair();
    FUnits16 = QByteArray("11 unit data 1.6 ").repeated(200);
    FUnits15 = QByteArray("11 unit data 1.5 ").repeated(200);
    QVERIFY(Bytes::WriteFile(FPublished->filePath("units-1.6.dat"), FUnits16));
    QVERIFY(Bytes::WriteFile(FPublished->filePath("units-1.5.dat"), FUnits15));
    QByteArray tampered = FUnits16;
    tampered[100] = 'X';
    QVERIFY(Bytes::WriteFile(FPublished->filePath("units-1.6-tampered.dat"), tampered));

    // A program folder with its data files; none of them may change.
    QVERIFY(Bytes::WriteFile(FProgram.filePath("units.dat"), "11\0\0\0\0"));
    QVERIFY(Bytes::WriteFile(FProgram.filePath("custom.dat"), "11\0\0\0\0"));
    QVERIFY(Bytes::WriteFile(FProgram.filePath("terms.dat"), "1\x01Term\x01"
                                                             "Definition\x01"));
    // The updater installed unit data 1.6 into this folder, under another account.
    QVERIFY(Bytes::WriteFile(FProgram.filePath("data-versions"), "units.dat=1.6\n"));
}

QByteArray TestUpdateAttacks::UnitsEntry(const QByteArray& version, const QByteArray& location, const QByteArray& md5,
                                         qint64 size) const
{
    return "<update name=\"Morvex.Tools.Units\" version=\"" + version +
           "\"><installtype>copy</installtype><location md5hash=\"" + md5 + "\">" + location + "</location><size>" +
           QByteArray::number(size) + "</size></update>";
}

QString TestUpdateAttacks::Publish(const QString& name, QByteArray manifest, const QByteArray* signer)
{
    manifest.replace("{base}", FPublishedUrl.toLatin1());
    Bytes::WriteFileOrFail(FPublished->filePath(name), manifest);
    if (signer)
        Bytes::WriteFileOrFail(FPublished->filePath(name + ".sig"), SignManifest(manifest, *signer));
    return FPublishedUrl + name;
}

// The manifest address each attack is made through.
QString TestUpdateAttacks::ManifestFor(const QString& attack)
{
    const QByteArray md5 = Md5Hex(FUnits16);
    const auto good = [&](const QByteArray& location, qint64 size) {
        return "<?xml version=\"1.0\"?>\n<updateinfo>\n" + UnitsEntry("1.6", location, md5, size) + "\n</updateinfo>\n";
    };
    const QString name = QString(attack).replace(u' ', u'-') + ".xml";
    const QByteArray* maker = &FMaker.PrivateKeyText;
    const QByteArray* other = &FOther.PrivateKeyText;

    if (attack == "manifest changed by one byte") {
        const QString url = Publish(name, good("{base}units-1.6.dat", FUnits16.size()), maker);
        QByteArray changed = good(FPublishedUrl.toLatin1() + "units-1.6.dat", FUnits16.size());
        changed.replace("version=\"1.6\"", "version=\"1.7\"");
        Bytes::WriteFileOrFail(FPublished->filePath(name), changed);
        return url;
    }
    if (attack == "missing signature")
        return Publish(name, good("{base}units-1.6.dat", FUnits16.size()), nullptr);
    if (attack == "signature by another key")
        return Publish(name, good("{base}units-1.6.dat", FUnits16.size()), other);
    if (attack == "signature file of garbage" || attack == "signature file of 10 MiB") {
        const QString url = Publish(name, good("{base}units-1.6.dat", FUnits16.size()), nullptr);
        Bytes::WriteFileOrFail(FPublished->filePath(name + ".sig"),
                               AttackFiles::GarbageSignature(attack.contains("10 MiB")));
        return url;
    }
    if (const auto shaped = AttackFiles::ShapedManifest(attack))
        return Publish(name, shaped->Text, shaped->Signed ? maker : other);
    if (const QString route = AttackFiles::ServerRoute(FBase, attack); !route.isEmpty())
        return route;
    if (attack == "older version offered")
        return Publish(name,
                       "<updateinfo>" + UnitsEntry("1.4", "{base}units-1.5.dat", Md5Hex(FUnits15), FUnits15.size()) +
                           "<update name=\"Morvex.Tools\" version=\"0.9\"><installtype>execute</installtype>"
                           "</update></updateinfo>",
                       maker);
    if (attack == "replayed older release")
        return Publish(name,
                       "<updateinfo>" + UnitsEntry("1.5", "{base}units-1.5.dat", Md5Hex(FUnits15), FUnits15.size()) +
                           "</updateinfo>",
                       maker);
    if (attack == "external entity")
        return Publish(name, AttackFiles::ExternalEntityManifest(), maker);
    if (attack == "entity expansion bomb")
        return Publish(name, AttackFiles::EntityBombManifest(), maker);
    if (attack == "update file tampered")
        return Publish(name, good("{base}units-1.6-tampered.dat", FUnits16.size()), maker);
    if (attack == "update file truncated by an orderly close") {
        // The server declares the whole length and closes after a part of it.
        const QByteArray whole(4000, 'x');
        return Publish(name,
                       "<updateinfo>" +
                           UnitsEntry("1.6", FBase.toLatin1() + "/short?declared=4000&amp;send=1000", Md5Hex(whole),
                                      whole.size()) +
                           "</updateinfo>",
                       maker);
    }
    if (attack == "another signed release's file")
        return Publish(name, good("{base}units-1.5.dat", FUnits16.size()), maker);
    if (attack == "endless update file")
        return Publish(name, good(FBase.toLatin1() + "/endless", 100000), maker);
    if (attack == "location with a file address")
        return Publish(name, good("file:///etc/passwd", 10), maker);
    if (attack == "dripping update file")
        return Publish(name, good(FBase.toLatin1() + "/drip?bytes=500&amp;interval=300", 500), maker);
    return QString();
}

void TestUpdateAttacks::attack_data()
{
    QTest::addColumn<QString>("path"); // "cli": morvex update check; "core": download and Authenticate
    QTest::addColumn<QString>("expected");

    const QString notAuthentic = kDownloadError + CheckMessages::NotAuthentic + "\n";
    QTest::newRow("manifest changed by one byte") << "cli" << notAuthentic;
    QTest::newRow("missing signature") << "cli" << kDownloadError + UpdaterMessages::NotFound404 + "\n";
    QTest::newRow("signature by another key") << "cli" << notAuthentic;
    QTest::newRow("signature file of garbage") << "cli" << notAuthentic;
    QTest::newRow("signature file of 10 MiB")
        << "cli" << kDownloadError + UpdaterMessages::ManifestTooLarge.arg(kMaxManifestBytes) + "\n";
    QTest::newRow("endless manifest") << "cli"
                                      << kDownloadError + UpdaterMessages::ManifestTooLarge.arg(kMaxManifestBytes) +
                                             "\n";
    QTest::newRow("redirect loop") << "cli" << kDownloadError + "HTTP/1.0 302 Found\n";
    QTest::newRow("redirect to a file address") << "cli" << kDownloadError + HttpMessages::RedirectNotHttp + "\n";
    QTest::newRow("status line with control characters")
        << "cli" << kDownloadError + AttackFiles::ShownStatusLine() + "\n";
    QTest::newRow("reply that is no HTTP") << "cli" << kDownloadError + HttpMessages::NotHttpReply + "\n";
    QTest::newRow("closed without a response") << "cli" << kDownloadError + HttpMessages::NoResponse + "\n";
    QTest::newRow("dripping manifest") << "core"
                                       << kDownloadError +
                                              HttpMessages::DeadlinePassed.arg(AttackFiles::kDripDeadline.count());
    // Refused by the version rules: nothing is offered, which is no error.
    QTest::newRow("older version offered") << "cli" << QString();
    // A genuine earlier release replayed to an account whose settings know nothing newer: the
    // folder's record of what is installed refuses it.
    QTest::newRow("replayed older release") << "cli" << QString();
    QTest::newRow("external entity") << "cli" << kDownloadError + UpdaterMessages::EntitiesRefused + "\n";
    QTest::newRow("entity expansion bomb") << "cli" << kDownloadError + UpdaterMessages::EntitiesRefused + "\n";

    // Nothing is read before it is authenticated, and a signed manifest beyond the reader's
    // limits is refused before the reader's work grows with it.
    QTest::newRow("forged manifest nested 200,000 deep") << "cli" << notAuthentic;
    QTest::newRow("forged manifest of 40,000 attributes") << "cli" << notAuthentic;
    QTest::newRow("forged manifest of 100,000 namespaces") << "cli" << notAuthentic;
    QTest::newRow("forged text that is no XML") << "cli" << notAuthentic;
    QTest::newRow("signed manifest nested 17 deep")
        << "cli" << kDownloadError + ManifestLimits::TooDeep.arg(ManifestLimits::kMaxDepth) + "\n";
    QTest::newRow("signed manifest of 65 attributes")
        << "cli" << kDownloadError + ManifestLimits::TooManyAttributes.arg(ManifestLimits::kMaxAttributes) + "\n";
    QTest::newRow("signed manifest of 10,001 entries")
        << "cli" << kDownloadError + ManifestLimits::TooManyEntries.arg(ManifestLimits::kMaxEntries) + "\n";

    QTest::newRow("silent server with Cancel") << "core"
                                               << "(cancelled)";
    QTest::newRow("update file tampered") << "core" << CheckMessages::FileNotAuthentic;
    QTest::newRow("update file truncated by an orderly close") << "core" << CheckMessages::FileNotAuthentic;
    QTest::newRow("another signed release's file") << "core" << CheckMessages::FileNotAuthentic;
    QTest::newRow("endless update file") << "core" << UpdaterMessages::FileTooLarge.arg(100000);
    QTest::newRow("location with a file address") << "core" << HttpMessages::NotHttp.arg("file:///etc/passwd");
    QTest::newRow("dripping update file")
        << "core"
        << HttpMessages::TooSlow.arg(AttackFiles::kDripMinRate * AttackFiles::kDripRateWindow.count())
               .arg(AttackFiles::kDripRateWindow.count());
}

void TestUpdateAttacks::attack()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString url = ManifestFor(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!url.isEmpty());

    const QMap<QString, QByteArray> program = Snapshot(FProgram.path());
    if (path == "cli")
        RunCli(url, expected);
    else
        RunCore(url, expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Snapshot(FProgram.path()), program);
    QCOMPARE(Snapshot(FTemp.path()), (QMap<QString, QByteArray>()));
}

// The check as the administrator runs it; nothing may be offered.
void TestUpdateAttacks::RunCli(const QString& url, const QString& expectedErr)
{
    const QString morvex = Bytes::ProgramFile(qEnvironmentVariable("MORVEX_BIN_DIR"), "morvex");
    QVERIFY2(QFileInfo(morvex).isExecutable(), qPrintable(morvex));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", FConfig.path());
#ifdef Q_OS_WIN
    env.insert(kSettingsFolderVariable, FConfig.path());
#endif
    env.insert("TMPDIR", FTemp.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(FProgram.path());
    QStringList args{"update",      "check",
                     "--url",       url,
                     "--public",    FMaker.PublicKeyText,
                     "--data-dir",  FProgram.path(),
                     "--installed", "Morvex.Tools=1.0.0.0"};
    // This account's own view, unless the attack is on the versions the folder records.
    if (QTest::currentDataTag() != QByteArray("replayed older release"))
        args << "--installed"
             << "Morvex.Tools.Units=1.5";
    process.start(morvex, args);
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The wizard's message, then the address whose transfer or content failed.
    const QString err = QString::fromUtf8(Bytes::PrintedText(process.readAllStandardError()));
    QCOMPARE(err.left(expectedErr.size()), expectedErr);
    const QString address = err.mid(expectedErr.size());
    if (expectedErr.isEmpty())
        QCOMPARE(address, QString());
    else
        QVERIFY2(address == "Address: " + url + "\n" || address == "Address: " + url + ".sig\n", qPrintable(address));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QString());
    QCOMPARE(process.exitCode(), expectedErr.isEmpty() ? 0 : 1);
}

// The wizard's sequence on the core: the check, then the unit data update's download into the
// temporary folder and its authentication; the download is removed afterwards, as the wizard
// cleans up its downloads.
void TestUpdateAttacks::RunCore(const QString& url, const QString& expected)
{
    TAppUpdater updater;
    AddProgramComponents(*updater.Components());
    updater.Components()->FindByID(ProgramComponents::AppID)->Version = "1.0.0.0";
    updater.Components()->FindByID(ProgramComponents::UnitsID)->Version = "1.5";
    updater.UpdateURL = url;
    updater.SetTimeouts(std::chrono::seconds(30), std::chrono::seconds(30));
    updater.SetPace(AttackFiles::kDripDeadline, AttackFiles::kDripMinRate, AttackFiles::kDripRateWindow);
    int idle = 0;
    // The window's Cancel button, pressed while the wait for the server is idle.
    updater.KeepResponsive = [&] {
        if (++idle == 2 && expected == "(cancelled)")
            updater.Cancel();
    };

    const TCheckOutcome outcome = RunUpdateCheck(updater, FMaker.PublicKeyText);
    if (expected == "(cancelled)") {
        QVERIFY(outcome.Cancelled);
        QVERIFY(!outcome.Error);
        QVERIFY(!updater.Components()->FindByID(ProgramComponents::UnitsID)->HasUpdate());
        return;
    }
    // An attack on the check itself ends there, with the wizard's message.
    if (expected.startsWith(kDownloadError)) {
        QCOMPARE(outcome.Error.value_or(QString()).replace("\r\n", "\n"), expected);
        return;
    }
    QVERIFY2(!outcome.Error, qPrintable(outcome.Error.value_or(QString())));
    TAppComponentItem* units = updater.Components()->FindByID(ProgramComponents::UnitsID);
    QVERIFY(units->HasUpdate());
    TAppComponentUpdate& update = *units->Update();

    QString message;
    try {
        update.DownloadTo(QDir(FTemp.path()).filePath("update-units.tmp"));
        if (!update.Authenticate())
            message = CheckMessages::FileNotAuthentic;
    } catch (const std::exception& error) {
        message = ErrorText(error);
    }
    if (!update.LocalFile().isEmpty())
        QFile::remove(update.LocalFile());
    QCOMPARE(message, expected);
}

QTEST_GUILESS_MAIN(TestUpdateAttacks)
#include "TestUpdateAttacks.moc"
