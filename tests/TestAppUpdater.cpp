// The updater without a network: versions, applicability, the manifest format, the
// program's components, and the authentication of manifests and update files.

#include "updater/AppUpdater.h"
#include "updater/CryptoApi.h"
#include "updater/CurlApi.h"
#include "updater/HttpTransfer.h"
#include "updater/ManifestSignature.h"
#include "updater/ManifestXml.h"
#include "updater/rsaintf.h"
#ifndef Q_OS_WIN
#include "updater/LibraryLoader.h"
#endif

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A manifest with one entry per line given.
QByteArray Manifest(const QByteArray& entries, const QByteArray& root = "updateinfo")
{
    // The entries go on a line of their own between the opening and closing root tags, after an
    // XML declaration; for example Manifest("<u/>") gives the declaration, "<updateinfo>", "<u/>"
    // and "</updateinfo>" on four lines. The root parameter lets a row give the root another name
    // or spelling, as "updates" (refused as not valid) or "UpdateInfo" (accepted).
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + entries + "\n</" + root + ">\n";
}

QString Md5Hex(const QByteArray& bytes)
{
    // toHex yields lower-case hex digits, 32 of them for an MD5 digest, so the "upper case" row
    // must upper-case the result itself; Md5Hex({}) is the digest of zero bytes.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// An updater with the program's three components at the given installed versions.
std::unique_ptr<TAppUpdater> Updater(const QString& app = QStringLiteral("1.4.4.0"),
                                     const QString& units = QStringLiteral("1.4"),
                                     const QString& terms = QStringLiteral("1.0"))
{
    auto updater = std::make_unique<TAppUpdater>();
    // The components are added in the order application, unit data, glossary data, so Items(0),
    // Items(1) and Items(2) below name them in that order.
    AddProgramComponents(*updater->Components());
    // The shipped versions are overwritten so that each test decides what counts as newer: with
    // units at "1.4", a manifest entry offering "1.5" applies.
    updater->Components()->Items(0).Version = app;
    updater->Components()->Items(1).Version = units;
    updater->Components()->Items(2).Version = terms;
    return updater;
}

} // namespace

// QtTest runs the private slots in the order declared; each slot with a _data partner runs once
// per row that the partner adds, fetching the row's columns with QFETCH.
class TestAppUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programComponents();
    void findByIdIgnoresCase();
    void componentsCanBeReplaced();

    // Version comparison and applicability, without any manifest.
    void compareVersions_data();
    void compareVersions();
    void compareVersionsConversionError_data();
    void compareVersionsConversionError();
    void compareVersionsHandlerReplacesBuiltIn();
    void isApplicable_data();
    void isApplicable();

    // Reading a manifest into entries and attaching them to components, and the limits and
    // refusals of the parser.
    void manifestEntries_data();
    void manifestEntries();
    void manifestAttachesUpdates_data();
    void manifestAttachesUpdates();
    void manifestFailures_data();
    void manifestFailures();
    void manifestTextKeptExactly();
    void parseErrorKeepsPreviousText();
    void entitiesRefused_data();
    void entitiesRefused();
    void manifestLimits_data();
    void manifestLimits();
    void processingTwiceCountsOnce();

    // A downloaded file against the MD5 digest its entry names, and the error state of an update.
    void authenticateFile_data();
    void authenticateFile();
    void authenticateWithoutFile();
    void setError();

    // Manifest signatures, the key notation and the verifier object beneath them.
    void signatures_data();
    void signatures();
    void badKeyTextIsAnError_data();
    void badKeyTextIsAnError();
    void verifierSequence();
    void keyNotation();
    void libraryLoading_data();
    void libraryLoading();

    // What is fetched and when, with the transfer replaced by handlers wherever possible.
    void downloadHandlerReplacesTransfer();
    void checkWithoutAddressDoesNothing();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void downloadToUnwritableFileFailsBeforeTransfer();
};

void TestAppUpdater::programComponents()
{
    // A bare updater holds no components until AddProgramComponents fills its collection.
    TAppUpdater updater;
    AddProgramComponents(*updater.Components());
    const TAppComponentCollection& c = *updater.Components();
    QCOMPARE(c.Count(), 3);
    const QStringList ids{"Morvex.Tools", "Morvex.Tools.Units", "Morvex.Tools.Terms"};
    const QStringList names{"Morvex Tools Application", "Morvex Tools Unit Data", "Morvex Tools Glossary Data"};
    const QStringList versions{"???", "1.5", "1.1"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(c.Items(i).ID, ids[i]);
        QCOMPARE(c.Items(i).Name, names[i]);
        QCOMPARE(c.Items(i).Version, versions[i]);
        // No manifest has been processed, so no component has an update attached yet.
        QVERIFY(!c.Items(i).HasUpdate());
    }
    // The collection keeps a pointer back to the updater that owns it.
    QCOMPARE(c.Updater(), &updater);
}

void TestAppUpdater::findByIdIgnoresCase()
{
    TAppComponentCollection c;
    c.Add("A.b", "first", "1");
    c.Add("a.B", "second", "1");
    // Matching ignores case, and with two IDs differing only in case the first added wins: "A.B"
    // finds "A.b", named "first".
    QCOMPARE(c.FindByID("A.B")->Name, QStringLiteral("first"));
    // A prefix of an ID is not a match.
    QVERIFY(c.FindByID("A.") == nullptr);
}

void TestAppUpdater::componentsCanBeReplaced()
{
    TAppUpdater updater;
    auto other = std::make_unique<TAppComponentCollection>();
    TAppComponentCollection* raw = other.get();
    // SetComponents hands back the collection it replaces, now detached from the updater (its
    // Updater() is null), and points the new one at the updater.
    std::unique_ptr<TAppComponentCollection> old = updater.SetComponents(std::move(other));
    QCOMPARE(old->Updater(), nullptr);
    QCOMPARE(raw->Updater(), &updater);
    QCOMPARE(updater.Components(), raw);

    // Without a collection, processing lists the entries and attaches nothing.
    updater.SetComponents(nullptr);
    updater.LoadManifest(Manifest("<u name=\"Morvex.Tools\" version=\"9\"/>"));
    updater.ProcessManifest();
    // With no collection, an entry naming a component is still counted as an update, though
    // nothing can be attached to it.
    QCOMPARE(updater.UpdateCount(), 1);
}

void TestAppUpdater::compareVersions_data()
{
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("v2");
    QTest::addColumn<int>("sign");
    QTest::newRow("4 < 10 in the third field") << "1.4.4.0"
                                               << "1.4.10" << -1;
    QTest::newRow("1.10 newer than 1.9") << "1.10"
                                         << "1.9" << 1;
    QTest::newRow("extra field counts as newer") << "1.4.0"
                                                 << "1.4" << 1;
    QTest::newRow("shorter is older") << "1.4"
                                      << "1.4.0" << -1;
    QTest::newRow("equal") << "1.4.4.0"
                           << "1.4.4.0" << 0;
    QTest::newRow("empty older than anything") << ""
                                               << "0" << -1;
    QTest::newRow("two empty equal") << ""
                                     << "" << 0;
    QTest::newRow("non-empty newer than empty") << "1.0"
                                                << "" << 1;
    QTest::newRow("first fields differ: stops before 2b") << "1.2b"
                                                          << "2.0" << -1;
    QTest::newRow("double dot ends both") << "1..5"
                                          << "1..3" << 0;
    QTest::newRow("empty field against a field") << "1..5"
                                                 << "1.0.3" << -1;
    QTest::newRow("trailing dot") << "1.2."
                                  << "1.2" << 0;
    QTest::newRow("leading zeros") << "1.04"
                                   << "1.4" << 0;
    QTest::newRow("fields at the 32-bit limits") << "2147483647"
                                                 << "-2147483648" << 1;
}

void TestAppUpdater::compareVersions()
{
    QFETCH(QString, v1);
    QFETCH(QString, v2);
    QFETCH(int, sign);
    TAppUpdater updater;
    const int result = updater.CompareVersions(v1, v2);
    // CompareVersions may return any magnitude; only its sign is compared.
    QCOMPARE((result > 0) - (result < 0), sign);
}

// The field column is the text the error message names. In "1.2b" against "1.3" the first fields
// are equal, so the second fields must be read and "2b" fails; " 2" shows that blanks are not
// trimmed; 4294967296 is 2^32, one past what 32 bits hold unsigned.
void TestAppUpdater::compareVersionsConversionError_data()
{
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("v2");
    QTest::addColumn<QString>("field");
    QTest::newRow("second fields both read") << "1.2b"
                                             << "1.3"
                                             << "2b";
    QTest::newRow("letters first") << "x"
                                   << "1"
                                   << "x";
    QTest::newRow("blank in a field") << "1. 2"
                                      << "1.2"
                                      << " 2";
    QTest::newRow("beyond 32 bits") << "4294967296"
                                    << "1"
                                    << "4294967296";
}

void TestAppUpdater::compareVersionsConversionError()
{
    QFETCH(QString, v1);
    QFETCH(QString, v2);
    QFETCH(QString, field);
    TAppUpdater updater;
    try {
        updater.CompareVersions(v1, v2);
        QFAIL("no conversion error");
    } catch (const EUpdaterException& e) {
        // Only EUpdaterException is caught: any other exception, or none, fails the row.
        QCOMPARE(e.Message(), UpdaterMessages::NotInteger.arg(field));
    }
}

void TestAppUpdater::compareVersionsHandlerReplacesBuiltIn()
{
    auto updater = Updater();
    QStringList seen;
    // The handler is given the installed version first and the offered one second, and its result
    // replaces the built-in comparison entirely.
    updater->OnCompareVersions = [&](TAppUpdater& sender, const QString& a, const QString& b, int& result) {
        QCOMPARE(&sender, updater.get());
        seen << a + u'|' + b;
        result = -1; // everything is older: every entry applies
    };
    // "not a version" would make the built-in comparison throw NotInteger, as the "1.b" row of
    // manifestFailures does; the handler keeps that from happening.
    updater->LoadManifest(Manifest("<u name=\"Morvex.Tools.Units\" version=\"not a version\"/>"));
    updater->ProcessManifest();
    QVERIFY(updater->Components()->Items(1).HasUpdate());
    // Exactly one comparison is made for an entry without minversion or maxversion.
    QCOMPARE(seen, QStringList{"1.4|not a version"});
}

// An entry applies when the installed version is older than the offered one and lies within the
// bounds, an empty bound being no bound. The bounds are compared with the installed version, not
// the offered one: "below min" fails because installed 1.2 is under 1.3. An empty offered version
// is older than any installed one, so it never applies, while an empty installed version is older
// than "1.0", so that entry applies.
void TestAppUpdater::isApplicable_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newer");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<bool>("applies");
    QTest::newRow("newer, no bounds") << "1.2"
                                      << "1.3"
                                      << ""
                                      << "" << true;
    QTest::newRow("same version") << "1.3"
                                  << "1.3"
                                  << ""
                                  << "" << false;
    QTest::newRow("older offered") << "1.3"
                                   << "1.2"
                                   << ""
                                   << "" << false;
    QTest::newRow("entry without version") << "1.3"
                                           << ""
                                           << ""
                                           << "" << false;
    QTest::newRow("empty installed") << ""
                                     << "1.0"
                                     << ""
                                     << "" << true;
    QTest::newRow("min equal applies") << "1.2"
                                       << "1.5"
                                       << "1.2"
                                       << "" << true;
    QTest::newRow("max equal applies") << "1.2"
                                       << "1.5"
                                       << ""
                                       << "1.2" << true;
    QTest::newRow("below min") << "1.2"
                               << "1.5"
                               << "1.3"
                               << "" << false;
    QTest::newRow("above max") << "1.2"
                               << "1.5"
                               << ""
                               << "1.1" << false;
    QTest::newRow("between bounds") << "1.2"
                                    << "1.5"
                                    << "1.0"
                                    << "1.4" << true;
}

void TestAppUpdater::isApplicable()
{
    QFETCH(QString, current);
    QFETCH(QString, newer);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(bool, applies);
    TAppUpdater updater;
    // The arguments are installed version, offered version, minimum, maximum.
    QCOMPARE(updater.IsApplicable(current, newer, min, max), applies);
}

// The field column names TUpdate members separated by '|', and the value column holds their
// expected values joined the same way. Attribute names must match exactly, while child element
// names ignore case; of repeated children the last one wins; white space is kept as written; a
// child's text gathers the text of its descendants, CDATA and resolved character references but
// not comments or processing instructions. Exclusive is set by "YES" or "1", not by "true".
void TestAppUpdater::manifestEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    QTest::newRow("attributes") << QByteArray("<u name=\"N\" version=\"2\" minversion=\"1\" maxversion=\"3\"/>")
                                << "ID|Version|MinVersion|MaxVersion"
                                << "N|2|1|3";
    QTest::newRow("attribute names are exact") << QByteArray("<u NAME=\"N\" Version=\"2\"/>") << "ID|Version"
                                               << "|";
    QTest::newRow("child names ignore case")
        << QByteArray("<u><LOCATION md5hash=\"ab\">http://h/f</LOCATION><Size>12</Size><InstallType>copy</InstallType>"
                      "<MoreInfo>m</MoreInfo><LICENSE>l</LICENSE><Description>d</Description></u>")
        << "Location|MD5Hash|Size|InstallType|MoreInfo|License|Description"
        << "http://h/f|ab|12|copy|m|l|d";
    QTest::newRow("last child wins") << QByteArray("<u><size>1</size><description>a</description><size>7</size></u>")
                                     << "Size|Description"
                                     << "7|a";
    QTest::newRow("white space kept")
        << QByteArray("<u><location md5hash=\"x\">\n   http://h/f  \n</location><description>  </description></u>")
        << "Location|Description"
        << "\n   http://h/f  \n|  ";
    QTest::newRow("text of descendants, comments and PIs left out")
        << QByteArray("<u><description>a<b>b<i> </i></b><!-- c --><?pi d?><![CDATA[<e>]]>&amp;</description></u>")
        << "Description"
        << "ab <e>&";
    QTest::newRow("line breaks in a description")
        << QByteArray("<u><description>one\r\ntwo</description></u>") << "Description"
        << "one\ntwo";
    QTest::newRow("absent size is 0") << QByteArray("<u/>") << "Size|Location|MD5Hash"
                                      << "0||";
    QTest::newRow("exclusive YES") << QByteArray("<u exclusive=\"YES\"/>") << "Exclusive"
                                   << "1";
    QTest::newRow("exclusive 1") << QByteArray("<u exclusive=\"1\"/>") << "Exclusive"
                                 << "1";
    QTest::newRow("exclusive true") << QByteArray("<u exclusive=\"true\"/>") << "Exclusive"
                                    << "0";
    QTest::newRow("exclusive 0") << QByteArray("<u exclusive=\"0\"/>") << "Exclusive"
                                 << "0";
    QTest::newRow("non-ASCII text") << QByteArray("<u><description>\xc2\xb5m \xe2\x80\x93 \xc3\xa9</description></u>")
                                    << "Description" << QString::fromUtf8("\xc2\xb5m \xe2\x80\x93 \xc3\xa9");
}

void TestAppUpdater::manifestEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, field);
    QFETCH(QString, value);
    TAppUpdater updater;
    // A comment before the entry and text and a processing instruction after it show that only
    // elements count as entries, so the count stays 1.
    QVERIFY(updater.LoadManifest(Manifest("<!-- before -->" + entry + "text between<?pi x?>")));
    updater.ProcessManifest();
    QCOMPARE(updater.UpdateCount(), 1);
    TUpdate u;
    updater.GetUpdate(0, u);
    // Mapping names to members lets a row pick its fields by name; an unknown name gives an empty
    // string through value().
    const QMap<QString, QString> fields{{"ID", u.ID},
                                        {"Location", u.Location},
                                        {"MoreInfo", u.MoreInfo},
                                        {"Description", u.Description},
                                        {"InstallType", u.InstallType},
                                        {"Version", u.Version},
                                        {"MinVersion", u.MinVersion},
                                        {"MaxVersion", u.MaxVersion},
                                        {"License", u.License},
                                        {"Size", QString::number(u.Size)},
                                        {"Exclusive", u.Exclusive ? "1" : "0"},
                                        {"MD5Hash", u.MD5Hash}};
    QStringList got;
    for (const QString& name : field.split(u'|'))
        got << fields.value(name);
    QCOMPARE(got.join(u'|'), value);
}

// The attached column gives, per component in the order application, units, glossary, the Index()
// of the update attached to it, or "-" for none.
void TestAppUpdater::manifestAttachesUpdates_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QStringList>("attached"); // per component: the attached update's Index, or "-"

    QTest::newRow("root in another case")
        << QByteArray("<u name=\"Morvex.Tools.Units\" version=\"1.5\"/>") << QStringList{"-", "0", "-"};
    QTest::newRow("name in lower case") << QByteArray("<u name=\"morvex.tools.units\" version=\"1.5\"/>")
                                        << QStringList{"-", "0", "-"};
    // Installed units are 1.4: the 1.5 entry applies, then the 1.6 entry (Index 1) replaces it,
    // and the 1.3 entry does not apply, so it leaves 1.6 in place.
    QTest::newRow("last applicable entry wins")
        << QByteArray("<u name=\"Morvex.Tools.Units\" version=\"1.5\"/><u name=\"Morvex.Tools.Units\" version=\"1.6\"/>"
                      "<u name=\"Morvex.Tools.Units\" version=\"1.3\"/>")
        << QStringList{"-", "1", "-"};
    QTest::newRow("unknown component ignored")
        << QByteArray("<u name=\"Other\" version=\"9\"/>") << QStringList{"-", "-", "-"};
    // Any element below the root is an entry, whatever its name; 1.4.10 is newer than the
    // installed 1.4.4.0.
    QTest::newRow("entry name not examined")
        << QByteArray("<anything name=\"Morvex.Tools\" version=\"1.4.10\"/>") << QStringList{"0", "-", "-"};
    // Installed glossary is 1.0: the first entry's maxversion 0.9 excludes it, while the second's
    // bounds of 1.0 to 1.0 include it, so Index 1 is attached.
    QTest::newRow("ranges per installed version")
        << QByteArray("<u name=\"Morvex.Tools.Terms\" version=\"2.0\" maxversion=\"0.9\"/>"
                      "<u name=\"Morvex.Tools.Terms\" version=\"2.0\" minversion=\"1.0\" maxversion=\"1.0\"/>")
        << QStringList{"-", "-", "1"};
}

void TestAppUpdater::manifestAttachesUpdates()
{
    QFETCH(QByteArray, entries);
    QFETCH(QStringList, attached);
    auto updater = Updater();
    // The rows carry only entries, so the root spelling is chosen by the row's tag.
    updater->LoadManifest(Manifest(entries, QTest::currentDataTag() == QByteArray("root in another case")
                                                ? QByteArray("UpdateInfo")
                                                : QByteArray("updateinfo")));
    updater->ProcessManifest();
    QStringList got;
    for (int i = 0; i < 3; ++i) {
        const TAppComponentItem& item = updater->Components()->Items(i);
        // Index() is the position of the entry in the manifest, counting from 0.
        got << (item.HasUpdate() ? QString::number(item.Update()->Index()) : QStringLiteral("-"));
        if (item.HasUpdate()) {
            // An attached update points back to its component, and starts with no error and no
            // local file.
            QCOMPARE(&item.Update()->Item(), &item);
            QVERIFY(!item.Update()->HasError());
            QVERIFY(item.Update()->LocalFile().isEmpty());
        }
    }
    QCOMPARE(got, attached);
}

// attachedBefore is 1 when the good units entry comes before the failing one: entries are handled
// in order and the throw does not undo what was attached before it. A wrong root is refused before
// any entry, hence 0.
void TestAppUpdater::manifestFailures_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("attachedBefore"); // updates attached before the failing entry stay

    const QByteArray good = "<u name=\"Morvex.Tools.Units\" version=\"1.5\"/>";
    QTest::newRow("other root") << Manifest(good, "updates") << UpdaterMessages::NotValid << 0;
    QTest::newRow("size 12.5") << Manifest(good + "<u><size>12.5</size></u>") << UpdaterMessages::NotInteger.arg("12.5")
                               << 1;
    QTest::newRow("size -1") << Manifest(good + "<u><size>-1</size></u>") << UpdaterMessages::NegativeSize.arg("-1")
                             << 1;
    QTest::newRow("size with blanks") << Manifest("<u><size> 5</size></u>") << UpdaterMessages::NotInteger.arg(" 5")
                                      << 0;
    QTest::newRow("location without md5hash")
        << Manifest(good + "<u><location>http://h/f</location></u>") << UpdaterMessages::NoMD5Hash << 1;
    // The installed glossary is 1.0, so the first fields are equal and the second field "b" must
    // be converted, which is the text the message names.
    QTest::newRow("version not a number") << Manifest(good + "<u name=\"Morvex.Tools.Terms\" version=\"1.b\"/>")
                                          << UpdaterMessages::NotInteger.arg("b") << 1;
}

void TestAppUpdater::manifestFailures()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, message);
    QFETCH(int, attachedBefore);
    auto updater = Updater();
    QVERIFY(updater->LoadManifest(manifest));
    try {
        updater->ProcessManifest();
        QFAIL("ProcessManifest did not fail");
    } catch (const EUpdaterException& e) {
        QCOMPARE(e.Message(), message);
    }
    // bool converts to 0 or 1 to match the column.
    QCOMPARE(int(updater->Components()->Items(1).HasUpdate()), attachedBefore);
}

void TestAppUpdater::manifestTextKeptExactly()
{
    // Windows line ends, a byte-order mark and an encoding of its own: kept byte for byte,
    // read by its declaration.
    const QByteArray text = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<updateinfo>\r\n"
                            "<u name=\"Morvex.Tools.Units\" version=\"1.5\"><description>\xb5m</description></u>"
                            "\r\n</updateinfo>\r\n";
    // The manifest loaded is the text after its first three bytes, with CR LF line ends and a
    // declaration naming ISO-8859-1.
    QByteArray latin1 = text.mid(3);
    auto updater = Updater();
    QVERIFY(updater->LoadManifest(latin1));
    // ManifestText returns the bytes loaded, CR LF included, not a re-serialised document.
    QCOMPARE(updater->ManifestText(), latin1);
    updater->ProcessManifest();
    // The description's byte is decoded by the declared encoding; the expected string is the same
    // character written in UTF-8.
    QCOMPARE(updater->Components()->Items(1).Update()->Description, QString::fromUtf8("\xc2\xb5m"));
}

void TestAppUpdater::parseErrorKeepsPreviousText()
{
    TAppUpdater updater;
    const QByteArray good = Manifest("<u/>");
    QVERIFY(updater.LoadManifest(good));
    // The unclosed <u> makes the parse fail, and LoadManifest throws rather than returning false.
    QVERIFY_THROWS_EXCEPTION(EUpdaterException, updater.LoadManifest("<updateinfo><u></updateinfo>"));
    // The text of the last good manifest stays, but the parsed document is dropped, so
    // ProcessManifest below has nothing to read and throws NotValid.
    QCOMPARE(updater.ManifestText(), good);
    // No document is held any more.
    try {
        updater.ProcessManifest();
        QFAIL("processed without a document");
    } catch (const EUpdaterException& e) {
        QCOMPARE(e.Message(), UpdaterMessages::NotValid);
    }
}

void TestAppUpdater::entitiesRefused_data()
{
    QTest::addColumn<QByteArray>("manifest");
    // Each entity l1 to l9 refers ten times to the one before it, so expanding &l9; would give
    // 10^9 copies of l0's text; the parser must refuse the declarations rather than expand them.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE updateinfo [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<updateinfo><u name=\"Morvex.Tools\"><description>&l9;</description></u></updateinfo>\n";
    QTest::newRow("billion laughs") << laughs;
    QTest::newRow("external entity") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE updateinfo [<!ENTITY x SYSTEM "
                                                   "\"file:///etc/passwd\">]><updateinfo><u>&x;</u></updateinfo>");
    // An outside document type could declare it; nothing outside is read, so the reference
    // can only be refused, never dropped.
    QTest::newRow("undeclared entity") << QByteArray("<!DOCTYPE updateinfo SYSTEM \"http://127.0.0.1/x.dtd\">"
                                                     "<updateinfo><u name=\"a\">&x;</u></updateinfo>");
    QTest::newRow("parameter entity") << QByteArray("<!DOCTYPE updateinfo [<!ENTITY % p SYSTEM \"http://127.0.0.1/\">"
                                                    "%p;]><updateinfo/>");
}

void TestAppUpdater::entitiesRefused()
{
    QFETCH(QByteArray, manifest);
    TAppUpdater updater;
    try {
        updater.LoadManifest(manifest);
        QFAIL("entities were accepted");
    } catch (const EUpdaterException& e) {
        QCOMPARE(e.Message(), UpdaterMessages::EntitiesRefused);
    }
    // A refused manifest leaves no text behind.
    QVERIFY(updater.ManifestText().isEmpty());
}

void TestAppUpdater::manifestLimits_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("refusal"); // empty: read
    // attributes(3, "a") gives a0="v" a1="v" a2="v", each preceded by a blank.
    const auto attributes = [](int count, const QByteArray& prefix) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += " " + prefix + QByteArray::number(i) + "=\"v\"";
        return text;
    };
    // nested(16) is the root, 14 <a> elements and <b>, 16 element levels; the text inside <b> is
    // not counted as a level, since the "16 levels" row is read.
    const auto nested = [](int levels) {
        // The root is the first level; the innermost element holds a text.
        return "<updateinfo>" + QByteArray("<a>").repeated(levels - 2) + "<b>t</b>" +
               QByteArray("</a>").repeated(levels - 2) + "</updateinfo>";
    };
    // The messages are built from the limit constants, while the row counts (16, 64, 10,000,
    // 200,000) are written out, so the rows must change with the constants.
    const QString deep = ManifestLimits::TooDeep.arg(ManifestLimits::kMaxDepth);
    const QString wide = ManifestLimits::TooManyAttributes.arg(ManifestLimits::kMaxAttributes);
    const QString many = ManifestLimits::TooManyEntries.arg(ManifestLimits::kMaxEntries);
    QTest::newRow("16 levels") << nested(16) << QString();
    QTest::newRow("17 levels") << nested(17) << deep;
    QTest::newRow("16 levels, the innermost empty")
        << "<updateinfo>" + QByteArray("<a>").repeated(14) + "<b/>" + QByteArray("</a>").repeated(14) + "</updateinfo>"
        << QString();
    QTest::newRow("64 attributes") << "<updateinfo><u" + attributes(64, "a") + "/></updateinfo>" << QString();
    QTest::newRow("65 attributes") << "<updateinfo><u" + attributes(65, "a") + "/></updateinfo>" << wide;
    // Namespace declarations count as attributes: 64 of them and one attribute make 65.
    QTest::newRow("64 namespaces and an attribute")
        << "<updateinfo><u" + attributes(64, "xmlns:n") + " a=\"v\"/></updateinfo>" << wide;
    QTest::newRow("65 attributes on the root") << "<updateinfo" + attributes(65, "a") + "/>" << wide;
    QTest::newRow("10,000 entries") << "<updateinfo>" + QByteArray("<u/>").repeated(10000) + "</updateinfo>"
                                    << QString();
    QTest::newRow("10,001 entries") << "<updateinfo>" + QByteArray("<u/>").repeated(10001) + "</updateinfo>" << many;
    // The root, <u> and 199,998 <x/> make 200,000 elements; the next row has one <x/> more.
    QTest::newRow("200,000 elements") << "<updateinfo><u>" + QByteArray("<x/>").repeated(199998) + "</u></updateinfo>"
                                      << QString();
    QTest::newRow("200,001 elements") << "<updateinfo><u>" + QByteArray("<x/>").repeated(199999) + "</u></updateinfo>"
                                      << ManifestLimits::TooManyElements.arg(ManifestLimits::kMaxElements);
    // The 17 <a> in the comment would exceed the depth limit if counted, and the '=' and '>'
    // inside attribute values and CDATA would add attributes or elements.
    QTest::newRow("markup in comments and values does not count")
        << QByteArray("<updateinfo><!-- <a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a> --><u a=\"=====\" b='y=z>'>"
                      "<![CDATA[<a b=c d=e>]]></u></updateinfo>")
        << QString();
    // UTF-16 is read as characters, not bytes.
    const QString utf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><updateinfo><u" +
                          QString::fromLatin1(attributes(65, "a")) + "/></updateinfo>";
    // The bytes FF FE begin the text, followed by the string's UTF-16 code units.
    QByteArray bytes("\xff\xfe");
    bytes += QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    QTest::newRow("65 attributes in UTF-16") << bytes << wide;
}

void TestAppUpdater::manifestLimits()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, refusal);
    TAppUpdater updater;
    try {
        // A row with a refusal must throw before the QVERIFY2 below; reaching it with a refusal
        // fails the row.
        QVERIFY(updater.LoadManifest(manifest));
        QVERIFY2(refusal.isEmpty(), "read beyond the limits");
    } catch (const EUpdaterException& e) {
        QCOMPARE(e.Message(), refusal);
        // A refused manifest keeps no text, as in entitiesRefused.
        QVERIFY(updater.ManifestText().isEmpty());
        return;
    }
    // The text of an element 16 levels down is read through every level.
    if (QTest::currentDataTag() == QByteArray("16 levels")) {
        // ElementText of the root's first child, the outermost <a>, must gather the "t" held 14
        // levels beneath it.
        QDomDocument document = ParseManifestXml(manifest);
        QCOMPARE(ElementText(document.documentElement().firstChildElement()), QStringLiteral("t"));
    }
}

void TestAppUpdater::processingTwiceCountsOnce()
{
    auto updater = Updater();
    updater->LoadManifest(Manifest("<u/><u/>"));
    updater->ProcessManifest();
    // A second ProcessManifest on the same document does not add the entries again.
    updater->ProcessManifest();
    QCOMPARE(updater->UpdateCount(), 2);
    // A new manifest drops the entries of the old document.
    updater->LoadManifest(Manifest("<u/>"));
    // Loading a new manifest clears the entries until it is processed.
    QCOMPARE(updater->UpdateCount(), 0);
    updater->ProcessManifest();
    QCOMPARE(updater->UpdateCount(), 1);
}

// The content "<missing>" means the file is deleted. The hash is compared ignoring case, an empty
// hash matches nothing, blanks around it are not trimmed, and a missing file is read as zero
// bytes, so it matches the digest of zero bytes.
void TestAppUpdater::authenticateFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>": no file at all
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("authentic");
    const QByteArray data = "units data\n";
    QTest::newRow("lower case") << data << Md5Hex(data) << true;
    QTest::newRow("upper case") << data << Md5Hex(data).toUpper() << true;
    QTest::newRow("one byte changed") << QByteArray("units datA\n") << Md5Hex(data) << false;
    QTest::newRow("empty hash") << data << QString() << false;
    QTest::newRow("zero bytes, digest of zero bytes") << QByteArray() << Md5Hex({}) << true;
    QTest::newRow("zero bytes, other digest") << QByteArray() << Md5Hex(data) << false;
    QTest::newRow("missing file is zero bytes") << QByteArray("<missing>") << Md5Hex({}) << true;
    QTest::newRow("white space around the hash") << data << u' ' + Md5Hex(data) << false;
}

void TestAppUpdater::authenticateFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, md5);
    QFETCH(bool, authentic);
    QTemporaryDir dir;
    const QString path = dir.filePath("update.bin");
    if (content != "<missing>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto updater = Updater();
    // The address is never contacted: the download handler set below replaces the transfer.
    updater->LoadManifest(Manifest("<u name=\"Morvex.Tools.Units\" version=\"2\"><location md5hash=\"" +
                                   md5.toLatin1() + "\">http://127.0.0.1:1/x</location></u>"));
    updater->ProcessManifest();
    TAppComponentUpdate* update = updater->Components()->Items(1).Update();
    QVERIFY(update);
    updater->OnDownloadFile = [](TAppUpdater&, const QString&, QIODevice&) {}; // no transfer
    // DownloadTo with the empty handler records the path as the update's local file.
    update->DownloadTo(path);
    // The content is written after DownloadTo so that Authenticate reads exactly the row's bytes,
    // whatever DownloadTo left in the file.
    if (content != "<missing>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        QFile::remove(path);
    }
    QCOMPARE(update->LocalFile(), path);
    QCOMPARE(update->Authenticate(), authentic);
}

void TestAppUpdater::authenticateWithoutFile()
{
    auto updater = Updater();
    updater->LoadManifest(Manifest("<u name=\"Morvex.Tools\" version=\"9\"/>"));
    updater->ProcessManifest();
    try {
        // No DownloadTo has been called, so the update has no local file and Authenticate throws
        // rather than returning false.
        updater->Components()->Items(0).Update()->Authenticate();
        QFAIL("authenticated without a file");
    } catch (const EUpdaterException& e) {
        QCOMPARE(e.Message(), QStringLiteral("No file to authenticate"));
    }
}

void TestAppUpdater::setError()
{
    auto updater = Updater();
    updater->LoadManifest(Manifest("<u name=\"Morvex.Tools\" version=\"9\"/>"));
    updater->ProcessManifest();
    TAppComponentUpdate& u = *updater->Components()->Items(0).Update();
    // SetError returns true for non-empty text and records it.
    QVERIFY(u.SetError("broken"));
    QVERIFY(u.HasError());
    QCOMPARE(u.ErrorText(), QStringLiteral("broken"));
    // Empty text clears the error and returns false.
    QVERIFY(!u.SetError(QString()));
    QVERIFY(!u.HasError());
}

void TestAppUpdater::signatures_data()
{
    QTest::addColumn<QByteArray>("signedText");
    QTest::addColumn<QByteArray>("checkedText");
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<QByteArray>("signatureEdit"); // how the signature file is spoiled, if at all
    QTest::addColumn<bool>("valid");

    // Each row signs one text and checks another, so a single byte or line end changed between
    // them must make the signature invalid.
    const QByteArray m = Manifest("<u name=\"Morvex.Tools\" version=\"2\"/>");
    QByteArray blank = m;
    // The blank goes inside the XML declaration, so the text differs while still being a valid
    // manifest.
    blank.insert(10, ' ');
    QByteArray crlf = m;
    crlf.replace("\n", "\r\n");
    QTest::newRow("valid") << m << m << false << QByteArray() << true;
    // The signature file itself may have CR LF line ends; only the signed text must match byte for
    // byte.
    QTest::newRow("signature with CR LF") << m << m << false << QByteArray("crlf") << true;
    QTest::newRow("one blank added") << m << blank << false << QByteArray() << false;
    QTest::newRow("line ends converted") << m << crlf << false << QByteArray() << false;
    QTest::newRow("other key") << m << m << true << QByteArray() << false;
    QTest::newRow("empty signature") << m << m << false << QByteArray("empty") << false;
    QTest::newRow("signature bit flipped") << m << m << false << QByteArray("flip") << false;
    QTest::newRow("not our notation") << m << m << false << QByteArray("garbage") << false;
    // 64 bytes leave 4 unused bits in the last base64 character: a second spelling of the
    // same bytes is not the signature file the maker's tool writes.
    QTest::newRow("last character's unused bits changed") << m << m << false << QByteArray("unused bits") << false;
}

void TestAppUpdater::signatures()
{
    QFETCH(QByteArray, signedText);
    QFETCH(QByteArray, checkedText);
    QFETCH(bool, otherKey);
    QFETCH(QByteArray, signatureEdit);
    QFETCH(bool, valid);
    // A fresh key pair per row keeps rows from depending on one another.
    const TKeyPair pair = GenerateKeyPair();
    QByteArray signature = SignManifest(signedText, pair.PrivateKeyText);
    if (signatureEdit == "crlf")
        signature.replace("\n", "\r\n");
    else if (signatureEdit == "empty")
        signature.clear();
    else if (signatureEdit == "flip")
        signature[10] = signature[10] == 'A' ? 'B' : 'A';
    else if (signatureEdit == "garbage")
        signature = "not a signature";
    else if (signatureEdit == "unused bits") {
        // The notation's 64 characters in value order, with '-' where standard base64 has '/'.
        static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
        // trimmed() drops the trailing line end, so last indexes the final base64 character; the
        // signature begins with its prefix, so nothing is trimmed from the front.
        const qsizetype last = signature.trimmed().size() - 1;
        // XOR with 1 flips the lowest of the character's six bits, for example 'A' (0) becomes 'B'
        // (1), leaving the decoded bytes unchanged and touching only the unused bits.
        signature[last] = alphabet[alphabet.indexOf(signature[last]) ^ 1];
        QCOMPARE(RSANotation::DecodeSignature(signature), std::nullopt);
    }
    const QString key = otherKey ? GenerateKeyPair().PublicKeyText : pair.PublicKeyText;
    // A wrong signature or key gives false; only a malformed key throws, as the next test shows.
    QCOMPARE(VerifyManifestSignature(checkedText, signature, key), valid);
}

void TestAppUpdater::badKeyTextIsAnError_data()
{
    QTest::addColumn<QString>("key");
    const QString good = GenerateKeyPair().PublicKeyText;
    QString typo = good;
    typo[10] = typo[10] == u'A' ? u'B' : u'A';
    QTest::newRow("empty") << QString();
    // The first seven characters are the six-character prefix and its colon, per keyNotation.
    QTest::newRow("no prefix") << good.mid(7);
    // The public key's body behind the private key's prefix.
    QTest::newRow("other prefix") << QStringLiteral("MVXSK1") + good.mid(6);
    QTest::newRow("one character changed") << typo;
    QTest::newRow("one character less") << good.chopped(1);
    // A '/' where the notation uses '-' is refused; keys without '-' cannot make this row.
    QTest::newRow("slash") << QString(good).replace(u'-', u'/');
}

void TestAppUpdater::badKeyTextIsAnError()
{
    QFETCH(QString, key);
    if (QTest::currentDataTag() == QByteArray("slash") && !key.contains(u'/'))
        QSKIP("this key has no '-' to turn into '/'");
    const TKeyPair pair = GenerateKeyPair();
    const QByteArray m = "manifest";
    // The signature is good and made with a fresh pair; only the malformed key makes verification
    // throw.
    QVERIFY_THROWS_EXCEPTION(EUpdaterException, VerifyManifestSignature(m, SignManifest(m, pair.PrivateKeyText), key));
}

void TestAppUpdater::verifierSequence()
{
    const TKeyPair pair = GenerateKeyPair();
    const QByteArray m = "manifest text";
    const QByteArray digest = QCryptographicHash::hash(m, QCryptographicHash::Md5);
    const auto* bytes = reinterpret_cast<const unsigned char*>(digest.constData());
    const auto fresh = [] {
        IRSAImpl* impl = nullptr;
        GetRSAImpl(impl);
        // The deleter checks that Release returns 0, meaning each test block held the only
        // reference.
        return std::unique_ptr<IRSAImpl, void (*)(IRSAImpl*)>(impl, [](IRSAImpl* i) { QCOMPARE(i->Release(), 0); });
    };
    {
        auto v = fresh();
        v->Switch(true);
        v->SetKey(pair.PublicKeyText);
        v->SetSignature(SignManifest(m, pair.PrivateKeyText));
        // The digest buffer holds the 16-byte MD5 digest; only the arguments 15 and 16 are
        // accepted, and changing either by one throws.
        QVERIFY(v->Verify(bytes, 15, 16));
        // Only the MD5 digest of 16 bytes is accepted.
        QVERIFY_THROWS_EXCEPTION(EUpdaterException, v->Verify(bytes, 14, 16));
        QVERIFY_THROWS_EXCEPTION(EUpdaterException, v->Verify(bytes, 15, 15));
    }
    {
        auto v = fresh(); // not switched to verification
        v->SetKey(pair.PublicKeyText);
        v->SetSignature(SignManifest(m, pair.PrivateKeyText));
        // Verify needs Switch(true) first; without it, it throws.
        QVERIFY_THROWS_EXCEPTION(EUpdaterException, v->Verify(bytes, 15, 16));
    }
    {
        auto v = fresh(); // no key
        v->Switch(true);
        v->SetSignature(SignManifest(m, pair.PrivateKeyText));
        // Verify without SetKey throws.
        QVERIFY_THROWS_EXCEPTION(EUpdaterException, v->Verify(bytes, 15, 16));
    }
    {
        auto v = fresh(); // a reference taken is a reference to give back
        // AddRef raises the count to 2 and Release brings it back to 1, so the deleter's Release
        // reaches 0.
        QCOMPARE(v->AddRef(), 2);
        QCOMPARE(v->Release(), 1);
    }
}

void TestAppUpdater::keyNotation()
{
    const TKeyPair pair = GenerateKeyPair();
    const QString key = pair.PublicKeyText;
    // The six-character prefix, then one colon, then the body.
    QCOMPARE(key.indexOf(u':'), 6);
    QCOMPARE(key.count(u':'), 1);
    for (const QChar c : key.mid(7))
        QVERIFY2(c.isLetterOrNumber() || c == u'+' || c == u'-', qPrintable(key));
    // The public key text can be derived again from the private key text.
    QCOMPARE(PublicKeyOf(pair.PrivateKeyText), key);
    QVERIFY(pair.PrivateKeyText.startsWith("MVXSK1:"));
    const QByteArray sig = SignManifest("x", pair.PrivateKeyText);
    QVERIFY(sig.startsWith("MVXSG1:"));
    // The signature is printable ASCII with line ends, so it can be kept as a text file.
    for (const char c : sig)
        QVERIFY(c == '\n' || (c >= 0x20 && c < 0x7f));
    // A private key whose body is too short to decode throws.
    QVERIFY_THROWS_EXCEPTION(EUpdaterException, SignManifest("x", "MVXSK1:short\n"));
}

void TestAppUpdater::downloadHandlerReplacesTransfer()
{
    TAppUpdater updater;
    int events = 0;
    updater.OnHTTPRead = [&](TAppUpdater&, quint32, quint32) { ++events; };
    updater.OnHTTPConnect = [&](TAppUpdater&) { ++events; };
    // Counting the transfer events shows that none fires while the handler replaces the transfer.
    updater.OnHTTPDisconnect = [&](TAppUpdater&) { ++events; };
    QString asked;
    updater.OnDownloadFile = [&](TAppUpdater& sender, const QString& url, QIODevice& stream) {
        QCOMPARE(&sender, &updater);
        asked = url;
        stream.write(Manifest("<u/>"));
    };
    // Any address: the handler decides what it means.
    QVERIFY(updater.DownloadManifest(QStringLiteral("ftp://example/manifest")));
    QCOMPARE(asked, QStringLiteral("ftp://example/manifest"));
    QCOMPARE(events, 0);
    // Received, not parsed: that waits for the signature.
    QCOMPARE(updater.ReceivedText(), Manifest("<u/>"));
    QVERIFY(updater.ManifestText().isEmpty());
    // LoadReceivedManifest parses what DownloadManifest received and returns true.
    QVERIFY(updater.LoadReceivedManifest());
    QCOMPARE(updater.ManifestText(), Manifest("<u/>"));

    // An empty manifest is not parsed.
    updater.OnDownloadFile = [](TAppUpdater&, const QString&, QIODevice&) {};
    // A handler that writes nothing leaves an empty text: DownloadManifest returns false and
    // LoadReceivedManifest refuses it, keeping the previous manifest text.
    QVERIFY(!updater.DownloadManifest(QStringLiteral("x")));
    QVERIFY(!updater.LoadReceivedManifest());
    QCOMPARE(updater.ManifestText(), Manifest("<u/>"));
}

void TestAppUpdater::checkWithoutAddressDoesNothing()
{
    TAppUpdater updater;
    bool asked = false;
    updater.OnDownloadFile = [&](TAppUpdater&, const QString&, QIODevice&) { asked = true; };
    // No manifest address is set, so CheckForUpdates returns false without calling the download
    // handler.
    QVERIFY(!updater.CheckForUpdates());
    QVERIFY(!asked);
}

void TestAppUpdater::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("ftp") << "ftp://127.0.0.1/update.exe";
    QTest::newRow("relative") << "update.exe";
    // An empty location is refused like any other non-web address.
    QTest::newRow("empty") << "";
    QTest::newRow("white space around") << " http://127.0.0.1/update.exe";
}

void TestAppUpdater::onlyWebAddressesAreFetched()
{
    QFETCH(QString, location);
    auto updater = Updater();
    // The location is escaped so that the element's text reads back as the row's string; the empty
    // md5hash attribute keeps ProcessManifest from throwing NoMD5Hash.
    updater->LoadManifest(Manifest("<u name=\"Morvex.Tools\" version=\"9\"><location md5hash=\"\">" +
                                   location.toHtmlEscaped().toUtf8() + "</location></u>"));
    updater->ProcessManifest();
    bool connected = false;
    updater->OnHTTPConnect = [&](TAppUpdater&) { connected = true; };
    QTemporaryDir dir;
    try {
        updater->Components()->Items(0).Update()->DownloadTo(dir.filePath("f"));
        QFAIL("fetched a non-web address");
    } catch (const EUpdaterException& e) {
        // The message names the location exactly as it was read from the manifest.
        QCOMPARE(e.Message(), HttpMessages::NotHttp.arg(location));
    }
    // The address is refused before any connection is opened.
    QVERIFY(!connected);
}

void TestAppUpdater::downloadToUnwritableFileFailsBeforeTransfer()
{
    auto updater = Updater();
    updater->LoadManifest(Manifest("<u name=\"Morvex.Tools\" version=\"9\"><location md5hash=\"\">"
                                   "http://127.0.0.1:1/f</location></u>"));
    updater->ProcessManifest();
    bool asked = false;
    updater->OnDownloadFile = [&](TAppUpdater&, const QString&, QIODevice&) { asked = true; };
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/folder/f");
    TAppComponentUpdate& u = *updater->Components()->Items(0).Update();
    // The file's folder does not exist, so opening it for writing fails and DownloadTo throws.
    QVERIFY_THROWS_EXCEPTION(EUpdaterException, u.DownloadTo(path));
    // The path is recorded as the local file even though the download failed.
    QCOMPARE(u.LocalFile(), path);
    // The file is opened before the transfer, so the handler is never asked.
    QVERIFY(!asked);
}

// A library that cannot be had, or lacks a function, is an error that names it; the functions
// of one that can be had are found.
void TestAppUpdater::libraryLoading_data()
{
#ifdef Q_OS_WIN
    // Skipping in the _data slot skips every row of libraryLoading.
    QSKIP("The Windows build links its libraries directly.");
#else
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("errorStart");

    QTest::newRow("found") << QByteArray(kCryptoLibrary) << QByteArray("EVP_DigestVerify") << true << QString();
    QTest::newRow("no such function") << QByteArray(kCryptoLibrary) << QByteArray("morvex_no_such_function") << false
                                      << LibraryMessages::NoFunction.arg(QLatin1String(kCryptoLibrary),
                                                                         QStringLiteral("morvex_no_such_function"));
    // The error's end is the system loader's own message, so only its start is compared.
    QTest::newRow("no such library") << QByteArray("libmorvex-no-such-library.so.1") << QByteArray("EVP_DigestVerify")
                                     << false
                                     << QStringLiteral(
                                            "The library libmorvex-no-such-library.so.1 could not be loaded: ");
#endif
}

void TestAppUpdater::libraryLoading()
{
#ifdef Q_OS_WIN
    QSKIP("The Windows build links its libraries directly.");
#else
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, function);
    QFETCH(bool, found);
    QFETCH(QString, errorStart);

    // TSharedLibrary loads the library on construction; failures show in Error() rather than as
    // exceptions.
    TSharedLibrary loaded(library.constData());
    void (*resolved)() = nullptr;
    // Resolve reports whether the function was found and sets the pointer only then.
    QCOMPARE(loaded.Resolve(resolved, function.constData()), found);
    QCOMPARE(resolved != nullptr, found);
    if (found) {
        QVERIFY(loaded.Error().isEmpty());
    } else {
        // On failure the error names the library, and the function when one is missing.
        QVERIFY2(loaded.Error().startsWith(errorStart), qPrintable(loaded.Error()));
    }
    // The tables the updater uses are complete in this build's libraries.
    QVERIFY(CurlApi() != nullptr);
    // A null table or a missing DigestVerify would leave the updater unable to fetch or verify.
    QVERIFY(CryptoApi().DigestVerify != nullptr);
#endif
}

// QTEST_GUILESS_MAIN runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAppUpdater)
#include "TestAppUpdater.moc"
