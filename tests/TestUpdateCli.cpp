// The maker's and administrator's update commands of the morvex tool, end to end: a key pair,
// a manifest signed with it and published on the local test server (tests/updateserver.py,
// started by a CTest fixture), and `morvex update check` against it.

#include "core/defreg.h"
#include "tests/TestFiles.h"
#include "updater/AppUpdater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The outcome of one run of the tool. ExitCode keeps -1 unless the process finished normally, so
// no real exit code can match a run that failed to start or was killed.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Returns the file's whole content with surrounding white space trimmed, or an empty string when
// the file cannot be opened. For the server's port file, empty means the fixture did not start the
// server.
QString ReadLine(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

} // namespace

class TestUpdateCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keygenNeverOverwrites();
    void manifestEntry();
    void signAndVerify();
    void updateCheck_data();
    void updateCheck();
    void strictCheck_data();
    void strictCheck();
    void dataUpdatesForAFolderNobodyMayWrite();
    void signNeverWritesThroughALink();
    void proxyPasswordNotOnTheCommandLine_data();
    void proxyPasswordNotOnTheCommandLine();
    void usage_data();
    void usage();

private:
    TRun Run(const QStringList& args, const QByteArray& input = {}, const QStringList& environment = {},
             bool asNobody = false);
    QString Publish(const QString& name, const QByteArray& manifest, bool sign = true);

    // Full path of the tool's executable, set once in initTestCase and used by every run.
    QString FMorvex;
    QString FBase;                             // the server's address
    std::unique_ptr<QTemporaryDir> FPublished; // our folder under the server's root
    // Address of FPublished, ending in a slash, so appending a file name gives that file's address
    // on the server.
    QString FPublishedUrl;
    // Holds the key files, the data version record and manifests that the server does not need to
    // serve.
    QTemporaryDir FWork;
    // Used as the settings folder in every run; its Morvex/Tools.conf records unit data version
    // 1.5, the installed version the checks compare against.
    QTemporaryDir FConfig;
    // Private key written by keygen; FKey is the public key text that keygen printed for it.
    QString FKeyFile;
    QString FKey;
    // A second key pair, used only to show that a signature by another key is refused.
    QString FOtherKey;
    QString FOtherKeyFile;
    QByteArray FUnits; // the unit data update file
};

// Runs the tool once and collects what it prints. When the process does not start, runs past 120
// seconds or crashes, the returned ExitCode stays -1, so any comparison with a real exit code
// fails. Each environment entry has the form NAME=value and overrides the inherited variable of
// that name.
TRun TestUpdateCli::Run(const QStringList& args, const QByteArray& input, const QStringList& environment, bool asNobody)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The settings the tool reads are ours, never the user's.
    env.insert("XDG_CONFIG_HOME", FConfig.path());
#ifdef Q_OS_WIN
    env.insert(kSettingsFolderVariable, FConfig.path());
#endif
    // section(u'=', 0, 0) is the text before the first '=' and section(u'=', 1) is everything
    // after it, so a value that itself holds '=' stays whole.
    for (const QString& variable : environment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(env);
    // Runs the tool through setpriv with user and group 65534 and no supplementary groups, the
    // user that dataUpdatesForAFolderNobodyMayWrite calls nobody.
    if (asNobody)
        process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", FMorvex} + args);
    else
        process.start(FMorvex, args);
    TRun run;
    if (!process.waitForStarted())
        return run;
    // Closing the write channel after the input means a tool that reads standard input sees end of
    // file instead of waiting until the timeout.
    process.write(input);
    process.closeWriteChannel();
    // A run that hangs or crashes is killed and reported as ExitCode -1, not as a verdict of the
    // tool.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(Bytes::PrintedText(process.readAllStandardOutput()));
    run.Err = QString::fromUtf8(Bytes::PrintedText(process.readAllStandardError()));
    return run;
}

// Writes the manifest into our published folder (and its signature, made by the tool) and
// returns its address.
QString TestUpdateCli::Publish(const QString& name, const QByteArray& manifest, bool sign)
{
    // The file lands in the server's root, so it can be fetched at FPublishedUrl + name. The tool
    // writes the signature beside it as path + ".sig".
    const QString path = FPublished->filePath(name);
    Bytes::WriteFileOrFail(path, manifest);
    if (sign) {
        const TRun run = Run({"sign", "manifest", path, "--key", FKeyFile});
        // A failed signing is only logged here; the later update check then reports the missing or
        // wrong signature.
        if (run.ExitCode != 0)
            qWarning() << run.Err;
    }
    return FPublishedUrl + name;
}

// The steps run in this order: find the tool, find the running server, make the published folder,
// set up the settings, make the two key pairs, write the record, publish the units file. Every
// later test depends on the keys and the published folder made here.
void TestUpdateCli::initTestCase()
{
    const QString bin = qEnvironmentVariable("MORVEX_BIN_DIR");
    QVERIFY2(!bin.isEmpty(), "MORVEX_BIN_DIR is not set");
    FMorvex = Bytes::ProgramFile(bin, "morvex");
    QVERIFY2(QFileInfo(FMorvex).isExecutable(), qPrintable(FMorvex));
    // The fixture writes the port it listens on into the file port in this folder and serves the
    // folder's root directory.
    const QString server = qEnvironmentVariable("MORVEX_TEST_SERVER_DIR");
    const QString port = ReadLine(server + "/port");
    QVERIFY2(!port.isEmpty(), "the update test server is not running (fixture UpdateServerStart)");
    FBase = "http://127.0.0.1:" + port;
    // The XXXXXX template gives each test run its own folder under the server's root, and
    // QTemporaryDir removes it when the test ends.
    FPublished = std::make_unique<QTemporaryDir>(server + "/root/cli-XXXXXX");
    QVERIFY(FPublished->isValid());
    FPublishedUrl = FBase + "/files/" + QFileInfo(FPublished->path()).fileName() + "/";
    QVERIFY(FWork.isValid() && FConfig.isValid());
    QVERIFY(QDir(FConfig.path()).mkpath("Morvex"));
    // The installed unit data version 1.5 is below the published 1.6, so by default the units
    // update applies.
    QVERIFY(Bytes::WriteFile(FConfig.filePath("Morvex/Tools.conf"), "[General]\nUnitDataVersion=1.5\n"));

    FKeyFile = FWork.filePath("maker.key");
    TRun run = Run({"sign", "keygen", "--out", FKeyFile});
    QCOMPARE(run.ExitCode, 0);
    // keygen prints the public key on standard output and writes only the private key to --out.
    FKey = run.Out.trimmed();
    QVERIFY(FKey.startsWith("MVXPK1:"));
#ifndef Q_OS_WIN
    // Private to its owner (Windows keeps no such permission bits).
    QCOMPARE(QFileInfo(FKeyFile).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeOwner),
             QFile::Permissions());
#endif
    FOtherKeyFile = FWork.filePath("other.key");
    run = Run({"sign", "keygen", "--out", FOtherKeyFile});
    QCOMPARE(run.ExitCode, 0);
    FOtherKey = run.Out.trimmed();
    QVERIFY(FOtherKey != FKey);

    QVERIFY(QDir(FWork.path()).mkpath("record"));
    // This record names units 1.6, which is newer than the settings' 1.5. The row "folder records
    // newer data" uses it through --data-dir.
    QVERIFY(Bytes::WriteFile(FWork.filePath("record/data-versions"), "terms.dat=1.0\nunits.dat=1.6\n"));

    // 100 copies of a 26-byte line, 2600 bytes in all; the manifests give this size and its MD5.
    FUnits = QByteArray("11 unit data, version 1.6\n").repeated(100);
    QVERIFY(Bytes::WriteFile(FPublished->filePath("units-1.6.dat"), FUnits));
}

// A second keygen onto an existing key file must fail with exit 1, print no public key and leave
// the old private key byte for byte.
void TestUpdateCli::keygenNeverOverwrites()
{
    const QByteArray before = Bytes::ReadFile(FKeyFile);
    const TRun run = Run({"sign", "keygen", "--out", FKeyFile});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(run.Out.isEmpty());
    QCOMPARE(Bytes::ReadFile(FKeyFile), before);
}

// The entry's MD5 and size come from the file itself. The --url value is XML-escaped, so & becomes
// &amp;. Without --url the location is empty. A file: address is a wrong argument, exit 2, like
// the usage rows.
void TestUpdateCli::manifestEntry()
{
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(FUnits, QCryptographicHash::Md5).toHex());
    TRun run = Run({"manifest", "entry", FPublished->filePath("units-1.6.dat"), "--url", "http://h/a?x=1&y=2"});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QStringLiteral("<location md5hash=\"%1\">http://h/a?x=1&amp;y=2</location>\n<size>%2</size>\n")
                          .arg(md5)
                          .arg(FUnits.size()));
    run = Run({"manifest", "entry", FPublished->filePath("units-1.6.dat")});
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(run.Out.startsWith(QStringLiteral("<location md5hash=\"%1\"></location>\n").arg(md5)));
    run = Run({"manifest", "entry", FPublished->filePath("units-1.6.dat"), "--url", "file:///etc/passwd"});
    QCOMPARE(run.ExitCode, 2);
}

// Exit codes of verify: 0 accepted, 1 refused, 2 wrong argument. Changing only the line ending to
// \r\n makes verification fail, so the signature covers the exact bytes of the file.
void TestUpdateCli::signAndVerify()
{
    const QString path = FWork.filePath("m.xml");
    QVERIFY(Bytes::WriteFile(path, "<updateinfo/>\n"));
    TRun run = Run({"sign", "manifest", path, "--key", FKeyFile});
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(QFileInfo::exists(path + ".sig"));
    QCOMPARE(Run({"sign", "verify", path, "--public", FKey}).ExitCode, 0);
    QCOMPARE(Run({"sign", "verify", path, "--public", FOtherKey}).ExitCode, 1);
    QVERIFY(Bytes::WriteFile(path, "<updateinfo/>\r\n"));
    QCOMPARE(Run({"sign", "verify", path, "--public", FKey}).ExitCode, 1);
    // Without a .sig file beside the manifest, verification refuses with 1 and does not treat it
    // as a usage error.
    QFile::remove(path + ".sig");
    QCOMPARE(Run({"sign", "verify", path, "--public", FKey}).ExitCode, 1);
    // A key text that is no key is a wrong argument, not a verdict.
    QVERIFY(Bytes::WriteFile(path, "<updateinfo/>\n"));
    QCOMPARE(Run({"sign", "manifest", path, "--key", FKeyFile}).ExitCode, 0);
    QCOMPARE(Run({"sign", "verify", path, "--public", "MVXPK1:nonsense"}).ExitCode, 2);
    // Signing with a file that is no private key fails and writes nothing.
    QFile::remove(path + ".sig");
    // The manifest itself is passed as the key file, so signing fails and no signature is written.
    run = Run({"sign", "manifest", path, "--key", path});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(!QFileInfo::exists(path + ".sig"));
}

void TestUpdateCli::updateCheck_data()
{
    // Each row publishes a manifest in the way the publish column names, runs update check against
    // it and compares the exit code, the listed lines and the error output.
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("publish"); // "signed", "unsigned", "tampered", "other key"
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // lines; "{base}" is the published folder's address
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("failed"); // the address named after the message: "manifest", "signature", none

    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(FUnits, QCryptographicHash::Md5).toHex());
    // The units entry offers 1.6 to installations that have at least 1.4 (minversion). It points
    // at the real published file with its real MD5 and size.
    const QByteArray units = "<update name=\"Morvex.Tools.Units\" version=\"1.6\" minversion=\"1.4\">"
                             "<installtype>copy</installtype><location md5hash=\"" +
                             md5.toLatin1() + "\">{base}units-1.6.dat</location><size>" +
                             QByteArray::number(FUnits.size()) + "</size></update>";
    // The application entry is named in lower case and its location starts with a newline and a
    // space. The expected line prints the ID in the program's spelling Morvex.Tools and shows the
    // newline as \n.
    const QByteArray app = "<update name=\"morvex.tools\" version=\"99.0\"><installtype>execute</installtype>"
                           "<location md5hash=\"00\">\n {base}setup.exe</location><size>5</size></update>";
    // The terms entry appears in no row's expected output, while the application and units entries
    // do.
    const QByteArray terms = "<update name=\"Morvex.Tools.Terms\" version=\"1.0\"><location md5hash=\"00\">"
                             "{base}terms.dat</location></update>";
    const QByteArray good =
        "<?xml version=\"1.0\"?>\n<updateinfo>\n" + units + "\n" + app + "\n" + terms + "\n</updateinfo>\n";
    // Each listed update is one tab-separated line: ID, version, size, install type, location. For
    // example, the units line is Morvex.Tools.Units, 1.6, 2600, copy, {base}units-1.6.dat.
    const QStringList both{"Morvex.Tools\t99.0\t5\texecute\t\\n {base}setup.exe",
                           QStringLiteral("Morvex.Tools.Units\t1.6\t%1\tcopy\t{base}units-1.6.dat").arg(FUnits.size())};
    const QString download = "Error downloading update information:\n";

    QTest::newRow("valid") << good << "signed" << QStringList() << 0 << both << ""
                           << "";
    // With units 1.6 given as installed, the same version is not newer, so only the application
    // line remains. The lower-case ID is accepted.
    QTest::newRow("installed data newer")
        << good << "signed" << QStringList{"--installed", "morvex.tools.units=1.6"} << 0 << both.mid(0, 1) << ""
        << "";
    // The data folder's record is read before the settings (which say 1.5 here).
    QTest::newRow("folder records newer data")
        << good << "signed" << QStringList{"--data-dir", FWork.filePath("record")} << 0 << both.mid(0, 1) << ""
        << "";
    // 1.3 is below the entry's minversion 1.4, so the units update is not offered even though 1.6
    // is newer.
    QTest::newRow("installed below minversion")
        << good << "signed" << QStringList{"--installed", "Morvex.Tools.Units=1.3"} << 0 << both.mid(0, 1) << ""
        << "";
    QTest::newRow("nothing applies") << good << "signed"
                                     << QStringList{"--installed", "Morvex.Tools=99.0", "--installed",
                                                    "Morvex.Tools.Units=1.6"}
                                     << 0 << QStringList() << ""
                                     << "";
    // The manifest is signed and then changed, so its signature no longer matches. The check fails
    // with exit 1 and lists nothing.
    QTest::newRow("tampered") << good << "tampered" << QStringList() << 1 << QStringList()
                              << download + "The update information could not be authenticated.\n"
                              << "manifest";
    // The same words for a missing manifest and a missing signature: the address tells which.
    QTest::newRow("missing manifest") << good << "absent" << QStringList() << 1 << QStringList()
                                      << download + "The update file does not exist on the server. (HTTP 404)\n"
                                      << "manifest";
    // The manifest is published unsigned, so the 404 is for the .sig file, and the address line
    // names url + ".sig".
    QTest::newRow("missing signature") << good << "unsigned" << QStringList() << 1 << QStringList()
                                       << download + "The update file does not exist on the server. (HTTP 404)\n"
                                       << "signature";
    QTest::newRow("signed with another key") << good << "other key" << QStringList() << 1 << QStringList()
                                             << download + "The update information could not be authenticated.\n"
                                             << "manifest";
    // The signature verifies, but the content is refused. The message has no download prefix,
    // since fetching and authenticating succeeded.
    QTest::newRow("signed but invalid")
        << QByteArray("<updateinfo><u name=\"Morvex.Tools\" version=\"99\"><size>-1</size></u></updateinfo>")
        << "signed" << QStringList() << 1 << QStringList() << "The update information from the server is invalid.\n"
        << "manifest";
    // Validly signed, but the root element is not updateinfo, so the manifest is refused as
    // invalid.
    QTest::newRow("signed but other root") << QByteArray("<updates/>") << "signed" << QStringList() << 1
                                           << QStringList() << "The update information from the server is invalid.\n"
                                           << "manifest";
    // Only the prefix is compared, because the parser's own text follows it.
    QTest::newRow("not XML") << QByteArray("<updateinfo>") << "signed" << QStringList() << 1 << QStringList()
                             << download << "manifest"; // followed by the parser's message
}

void TestUpdateCli::updateCheck()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, publish);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QFETCH(QString, failed);

    // Each row publishes its own file, named after the data tag with spaces as dashes, for example
    // missing-manifest.xml, so rows never read each other's manifests.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + ".xml";
    // {base} is replaced before signing, so the signature covers the final bytes the tool
    // downloads.
    manifest.replace("{base}", FPublishedUrl.toLatin1());
    // Only signed and tampered are signed here. Absent and unsigned stay unsigned, and other key
    // is signed separately below.
    const QString url = Publish(name, manifest, publish == "signed" || publish == "tampered");
    const QString path = FPublished->filePath(name);
    if (publish == "absent") {
        QVERIFY(QFile::remove(path));
    } else if (publish == "tampered") {
        QByteArray changed = manifest;
        changed.replace("version=\"1.6\"", "version=\"1.7\"");
        // This makes sure the replacement actually changed the signed bytes, so the row really
        // tests a mismatch.
        QVERIFY(changed != manifest);
        QVERIFY(Bytes::WriteFile(path, changed));
    } else if (publish == "other key") {
        QCOMPARE(Run({"sign", "manifest", path, "--key", FOtherKeyFile}).ExitCode, 0);
    }

    // The tool always expects the maker's key FKey, so a manifest signed with FOtherKey must be
    // refused.
    const TRun run = Run(QStringList{"update", "check", "--url", url, "--public", FKey} + extra);
    // Only the start of the error output is compared, since some messages continue with text from
    // elsewhere. An empty expectation instead requires the whole error output to be empty.
    QCOMPARE(run.Err.left(err.size()), err);
    if (err.isEmpty())
        QCOMPARE(run.Err, QString());
    if (!failed.isEmpty()) {
        const QString address = failed == "signature" ? url + ".sig" : url;
        // Failure messages end with a line that names the address that failed: the manifest's own
        // address, or that address plus .sig.
        QVERIFY2(run.Err.endsWith("\nAddress: " + address + "\n"), qPrintable(run.Err));
    }
    QCOMPARE(run.ExitCode, exitCode);
    QStringList expected;
    for (const QString& line : out)
        expected << QString(line).replace("{base}", FPublishedUrl);
    // The expected lines are joined with newlines and followed by one final newline. No expected
    // lines means no output at all.
    QCOMPARE(run.Out, expected.isEmpty() ? QString() : expected.join(u'\n') + u'\n');
}

// --strict: what a program accepts but cannot use is reported, one line each, and fails the
// check; the updates that apply are listed all the same.
void TestUpdateCli::strictCheck_data()
{
    // Each row is a manifest with a single update entry. finding is text that --strict must report
    // for that entry.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("finding"); // empty: none

    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(FUnits, QCryptographicHash::Md5).toHex());
    const QByteArray location = "<location md5hash=\"" + md5.toLatin1() + "\">{base}units-1.6.dat</location>";
    const QByteArray size = "<size>" + QByteArray::number(FUnits.size()) + "</size>";
    QTest::newRow("clean") << "<update name=\"Morvex.Tools.Units\" version=\"1.6\">" + location + size + "</update>"
                           << 0 << QString();
    // Without --strict this location is accepted. --strict reports it and shows its embedded
    // newline as \n. The finding names the entry by its position counting from 1, its ID and its
    // version.
    QTest::newRow("location over lines")
        << "<update name=\"Morvex.Tools.Units\" version=\"1.6\"><location md5hash=\"" + md5.toLatin1() +
               "\">\n      {base}units-1.6.dat\n    </location>" + size + "</update>"
        << 1 << "Entry 1 (Morvex.Tools.Units 1.6): the location is not a single http or https address: \\n      ";
    QTest::newRow("location not http")
        << "<update name=\"Morvex.Tools.Terms\" version=\"1.1\"><location md5hash=\"00\">ftp://h/t.dat</location>" +
               size + "</update>"
        << 1 << "the location is not a single http or https address: ftp://h/t.dat";
    // The entry has no size element, so --strict reports it.
    QTest::newRow("no size") << "<update name=\"Morvex.Tools.Units\" version=\"1.6\">" + location + "</update>" << 1
                             << "Entry 1 (Morvex.Tools.Units 1.6): the entry has no size";
    // The settings record unit data 1.5; the glossary is the shipped 1.1.
    QTest::newRow("data version not above the installed")
        << "<update name=\"Morvex.Tools.Units\" version=\"1.5\">" + location + size + "</update>" << 1
        << "the version is not above the installed data version 1.5";
    QTest::newRow("glossary at the shipped version")
        << "<update name=\"Morvex.Tools.Terms\" version=\"1.1\" maxversion=\"0.9\">" + location + size + "</update>"
        << 1 << "Entry 1 (Morvex.Tools.Terms 1.1): the version is not above the installed data version 1.1";
}

void TestUpdateCli::strictCheck()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, exitCode);
    QFETCH(QString, finding);
    // For example, the row "no size" publishes strict-no-size.xml.
    const QString name = QStringLiteral("strict-%1.xml").arg(QTest::currentDataTag()).replace(u' ', u'-');
    QByteArray manifest = "<?xml version=\"1.0\"?>\n<updateinfo>\n" + entry + "\n</updateinfo>\n";
    manifest.replace("{base}", FPublishedUrl.toLatin1());
    const QString url = Publish(name, manifest);

    // Without --strict every one of them passes.
    TRun run = Run({"update", "check", "--url", url, "--public", FKey});
    QCOMPARE(run.ExitCode, 0);
    // The updates listed without --strict are kept, so that --strict can be shown to list exactly
    // the same.
    const QString listed = run.Out;
    run = Run({"update", "check", "--url", url, "--public", FKey, "--strict"});
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, listed);
    if (finding.isEmpty())
        QCOMPARE(run.Err, QString());
    else
        QVERIFY2(run.Err.contains(finding), qPrintable(run.Err));
}

// A user of a packaged installation is told before anything is downloaded that its data
// updates cannot be installed in its folder.
void TestUpdateCli::dataUpdatesForAFolderNobodyMayWrite()
{
#ifdef Q_OS_UNIX
    // Only root can switch to another user through setpriv.
    const bool root = ::geteuid() == 0;
#else
    // The user nobody and setpriv are Unix's; a Windows build folder is the user's own.
    const bool root = false;
#endif
    // If the folder is writable and the test cannot run as another user, the message under test
    // cannot appear, so the test is skipped.
    if (!root && QFileInfo(QFileInfo(FMorvex).absolutePath()).isWritable())
        QSKIP("the tool's folder is writable and there is no other user to run it as");
    // A build folder inside a private one (a clone under mktemp -d) keeps the user nobody out.
    if (root && Run({"update", "check", "--help"}, {}, {}, true).ExitCode != 0)
        QSKIP("the user nobody cannot reach the tool in this build folder");
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(FUnits, QCryptographicHash::Md5).toHex());
    // Version 9.0 is above any installed unit data version, so the update is listed.
    QByteArray manifest = "<updateinfo><update name=\"Morvex.Tools.Units\" version=\"9.0\"><location md5hash=\"" +
                          md5.toLatin1() + "\">{base}units-1.6.dat</location><size>" +
                          QByteArray::number(FUnits.size()) + "</size></update></updateinfo>";
    manifest.replace("{base}", FPublishedUrl.toLatin1());
    const QString url = Publish("read-only-folder.xml", manifest);
    // The server serves the folder; the user nobody needs to read nothing of ours but the tool.
    const TRun run = Run({"update", "check", "--url", url, "--public", FKey}, {}, {}, root);
    QCOMPARE(run.ExitCode, 0);
    // The update is still listed with exit 0; the warning goes to the error output.
    QVERIFY2(run.Out.startsWith("Morvex.Tools.Units\t9.0\t"), qPrintable(run.Out));
    QVERIFY2(run.Err.contains(QStringLiteral("This installation's folder is not writable, so data updates cannot be "
                                             "installed here; it is updated by its package manager or by the "
                                             "folder's owner.\n")),
             qPrintable(run.Err));
}

// Before signing, the .sig path is made a link to another file. On Unix, signing refuses with exit
// 1, the target keeps its content and the link stays a link.
void TestUpdateCli::signNeverWritesThroughALink()
{
    const QString path = FWork.filePath("linked.xml");
    const QString victim = FWork.filePath("victim.txt");
    QVERIFY(Bytes::WriteFile(path, "<updateinfo/>\n"));
    QVERIFY(Bytes::WriteFile(victim, "not to be replaced"));
    QFile::remove(path + ".sig");
    QVERIFY(QFile::link(victim, path + ".sig"));
    const TRun run = Run({"sign", "manifest", path, "--key", FKeyFile});
#ifdef Q_OS_WIN
    // A link made this way on Windows is a shell shortcut: a file of its own to everything
    // but the shell, replaced by the signature like any other file.
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(Run({"sign", "verify", path, "--public", FKey}).ExitCode, 0);
    QCOMPARE(Bytes::ReadFile(victim), QByteArray("not to be replaced"));
#else
    QCOMPARE(run.ExitCode, 1);
    QVERIFY2(run.Err.contains("symbolic link"), qPrintable(run.Err));
    QCOMPARE(Bytes::ReadFile(victim), QByteArray("not to be replaced"));
    QVERIFY(QFileInfo(path + ".sig").isSymLink());
#endif

    // A private key that others may read still signs, with a warning.
    QFile::remove(path + ".sig");
    // A copy of the private key that group and others may read still signs (exit 0). On Unix the
    // tool warns and names the file.
    const QString shared = FWork.filePath("shared.key");
    QVERIFY(QFile::copy(FKeyFile, shared));
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    TRun warned = Run({"sign", "manifest", path, "--key", shared});
    QCOMPARE(warned.ExitCode, 0);
#ifdef Q_OS_WIN
    // Windows keeps no group and other permission bits: there is nothing to warn of.
    QCOMPARE(warned.Err, QString());
#else
    QVERIFY2(warned.Err.contains("warning: the private key file " + shared), qPrintable(warned.Err));
#endif
    // The owner-only key made by keygen signs with nothing at all on the error output.
    warned = Run({"sign", "manifest", path, "--key", FKeyFile});
    QCOMPARE(warned.ExitCode, 0);
    QCOMPARE(warned.Err, QString());
}

void TestUpdateCli::proxyPasswordNotOnTheCommandLine_data()
{
    // Each row passes the same password in one of three ways: as an argument, on standard input,
    // or in the MORVEX_PROXY_PASSWORD variable.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("command line") << QStringList{"--proxy-password", "p%41ss"} << QByteArray() << QStringList();
    QTest::newRow("standard input") << QStringList{"--proxy-password-stdin"} << QByteArray("p%41ss\n") << QStringList();
    QTest::newRow("environment") << QStringList() << QByteArray() << QStringList{"MORVEX_PROXY_PASSWORD=p%41ss"};
}

// The recording server stands in for the proxy and shows the credentials as they arrive.
void TestUpdateCli::proxyPasswordNotOnTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, environment);
    // A recording ID per row, for example standard-input-proxy, keeps the requests recorded for
    // each row apart.
    const QString id = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + "-proxy";
    // The port is the text after the last ':' of FBase.
    const QString port = FBase.section(u':', -1);
    // The test server is given both as the proxy and as the target. The run's exit code is not
    // checked; only the request the server recorded matters.
    Run(QStringList{"update", "check", "--url", FBase + "/echo?rec=" + id, "--public", FKey, "--proxy",
                    "127.0.0.1:" + port, "--proxy-user", "u"} +
            args,
        input, environment);
    // TAppUpdater is used here only to fetch the recording from the server.
    TAppUpdater client;
    const QString recorded = QString::fromLatin1(client.DownloadText(FBase + "/recorded?id=" + id));
    // The header must be a whole line, framed by CRLF on both sides. It must hold the Base64 of
    // user u and the password exactly as given, percent sign included.
    QVERIFY2(recorded.contains("\r\nProxy-Authorization: Basic " +
                               QString::fromLatin1(QByteArray("u:p%41ss").toBase64()) + "\r\n"),
             qPrintable(recorded));
}

void TestUpdateCli::usage_data()
{
    // Every row is a wrong use of the tool. It must exit with 2 and name the offending argument in
    // the error output.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errContains");
    QTest::newRow("unknown component") << QStringList{"update", "check", "--installed", "Nope=1"} << 2 << "Nope=1";
    QTest::newRow("installed without =") << QStringList{"update", "check", "--installed", "Morvex.Tools"} << 2
                                         << "ID=VERSION";
    // 65536 is one above the largest TCP port number.
    QTest::newRow("bad proxy port") << QStringList{"update", "check", "--proxy", "127.0.0.1:65536"} << 2 << "--proxy";
    QTest::newRow("proxy without port") << QStringList{"update", "check", "--proxy", "127.0.0.1"} << 2 << "--proxy";
    QTest::newRow("unknown sub-command") << QStringList{"update", "install"} << 2 << "install";
    // keygen needs --out and signing needs --key; each omission is a usage error, not a failed
    // run.
    QTest::newRow("keygen without --out") << QStringList{"sign", "keygen"} << 2 << "--out";
    QTest::newRow("sign without --key") << QStringList{"sign", "manifest", "x.xml"} << 2 << "--key";
}

void TestUpdateCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, errContains);
    const TRun run = Run(args);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY2(run.Err.contains(errContains), qPrintable(run.Err));
}

QTEST_GUILESS_MAIN(TestUpdateCli)
#include "TestUpdateCli.moc"
