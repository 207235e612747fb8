/*
 * Checks how the old two-file unit catalogue (units.dat with the shipped categories and units,
 * custom.dat with the user's own units) is converted to the current layout through
 * ConvertLegacyFiles, the lower-level ConvertLegacyStream and the loader LoadCatalogueFiles. Each
 * test builds exact file bytes with the Bytes helpers in a fresh temporary folder, runs one entry
 * point, and then compares both files byte for byte, so a failure shows which file was rewritten
 * and which was left alone. The rules under test are these: a file is replaced only after it was
 * read completely; units.dat may already be converted when custom.dat then fails; and an
 * interrupted conversion is finished from its waiting file at the next load.
 */
#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/legacycatunits.h"
#include "tests/CatalogueBytes.h"

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Bytes;

namespace {

// Two categories and three units; the units are in neither name nor category order.
QByteArray OldShipped()
{
    return OldUnits({OldCategory(1, "Length"), OldCategory(2, "Mass")},
                    {OldUnit(1, "Metre", 1.0), OldUnit(2, "Kilogram", 1.0), OldUnit(1, "Foot", 3.28084)});
}

QByteArray OldUserUnits()
{
    return OldCustom({OldUnit(2, "Stone", 0.157473)});
}

// The expected conversion of OldShipped. Within Length, Foot comes before Metre although
// OldShipped lists Metre first, so the written units are expected in name order.
QByteArray NewShipped()
{
    return File(
        {Category("Length", {Unit("Foot", 3.28084), Unit("Metre", 1.0)}), Category("Mass", {Unit("Kilogram", 1.0)})});
}

// Stone is numbered 2 in OldUserUnits and lands under Mass only because category 2 of OldShipped
// is Mass, so custom.dat is converted against the categories read from units.dat.
QByteArray NewUserUnits()
{
    return File({Category("Mass", {Unit("Stone", 0.157473)})});
}

// Result is the return value of ConvertLegacyFiles and stays false when an EConvError was thrown.
// False with an empty Message therefore means the files were refused without an exception, as with
// a file in neither layout.
struct TOutcome
{
    bool Result = false;
    QString Message; // of the exception, if one came
};

// folder must end with a separator, because the file names are appended to it directly. Only
// EConvError is caught, so any other exception fails the calling test.
TOutcome Convert(const QString& folder)
{
    TOutcome outcome;
    try {
        outcome.Result = ConvertLegacyFiles(folder + "units.dat", folder + "custom.dat");
    } catch (const EConvError& error) {
        outcome.Message = error.Message();
    }
    return outcome;
}

} // namespace

class TestLegacy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void convertsBothFiles_data();
    void convertsBothFiles();
    void damagedFilesAreNotRewritten_data();
    void damagedFilesAreNotRewritten();
    void streamChecksItsArguments();
    void loaderUsesConvertedFiles();
    void currentCustomFileLoadsAtNextStart();
    void interruptedConversionIsFinished_data();
    void interruptedConversionIsFinished();
    void convertsInFolderOfAnyName_data();
    void convertsInFolderOfAnyName();
    void loadSaysBeforehandWhetherItWrites_data();
    void loadSaysBeforehandWhetherItWrites();
};

void TestLegacy::initTestCase()
{
    // Qt's test mode sends QStandardPaths to test locations, so any standard path the loader
    // resolves stays away from the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLegacy::convertsBothFiles_data()
{
    // A null QByteArray stands for a missing file.
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("message"); // with a trailing '*': the start of the message
    QTest::addColumn<QByteArray>("newUnits");
    QTest::addColumn<QByteArray>("newCustom");

    // A null array, unlike an empty one, means the file is not written at all.
    const QByteArray none;
    // The message expected when a file has the old mark but its contents cannot be read as the old
    // layout, such as an empty name or an impossible unit count.
    const QString invalid = QString::fromLatin1(kInvalidDataFile);

    QTest::newRow("two categories, three units, one custom unit")
        << OldShipped() << OldUserUnits() << true << QString() << NewShipped() << NewUserUnits();
    // An empty old custom.dat still becomes a written current file; its expected bytes are given
    // literally instead of being built with File.
    QTest::newRow("no custom units") << OldShipped() << OldCustom({}) << true << QString() << NewShipped()
                                     << QByteArray::fromHex("31 31 00 00 00 00");
    // Units whose category number is missing from units.dat's table are dropped from both files
    // without failing the conversion.
    QTest::newRow("unit of a number missing from the table is dropped")
        << OldUnits({OldCategory(1, "Length")}, {OldUnit(1, "Metre", 1.0), OldUnit(9, "Lost", 2.0)})
        << OldCustom({OldUnit(9, "Lost too", 3.0), OldUnit(1, "Cubit", 2.5)}) << true << QString()
        << File({Category("Length", {Unit("Metre", 1.0)})}) << File({Category("Length", {Unit("Cubit", 2.5)})});
    // Area has no units, so it is left out of units.dat. With no custom units, custom.dat becomes
    // an empty current file.
    QTest::newRow("category without units is not written")
        << OldUnits({OldCategory(5, "Area"), OldCategory(1, "Length")}, {OldUnit(1, "Metre", 1.0)}) << OldCustom({})
        << true << QString() << File({Category("Length", {Unit("Metre", 1.0)})}) << File({});
    // Two categories carry number 1. The later one, Mass, is ignored and Cubit goes to Length, so
    // the number-to-name table keeps the first entry.
    QTest::newRow("first category of a number wins")
        << OldUnits({OldCategory(1, "Length"), OldCategory(1, "Mass")}, {OldUnit(1, "Metre", 1.0)})
        << OldCustom({OldUnit(1, "Cubit", 2.5)}) << true << QString()
        << File({Category("Length", {Unit("Metre", 1.0)})}) << File({Category("Length", {Unit("Cubit", 2.5)})});
    // Area is not written to units.dat because it has no shipped unit, yet its number still maps
    // custom units, so Plot opens a custom-only Area category.
    QTest::newRow("custom unit may start a category's custom list only")
        << OldUnits({OldCategory(1, "Length"), OldCategory(2, "Area")}, {OldUnit(1, "Metre", 1.0)})
        << OldCustom({OldUnit(2, "Plot", 0.25)}) << true << QString()
        << File({Category("Length", {Unit("Metre", 1.0)})}) << File({Category("Area", {Unit("Plot", 0.25)})});
    // 255 is accepted as a category number both in the table and in the units that refer to it.
    QTest::newRow("category number 255") << OldUnits({OldCategory(255, "Length")}, {OldUnit(255, "Metre", 1.0)})
                                         << OldCustom({}) << true << QString()
                                         << File({Category("Length", {Unit("Metre", 1.0)})}) << File({});
    // The extra bytes passed to each OldUnit are ignored whatever their value; each row's name
    // shows them in hex.
    for (const QByteArray& unused : {QByteArray("\xFF\xFF"), QByteArray("ab"), QByteArray("\x01\x02")}) {
        QTest::addRow("unused bytes %s", unused.toHex().constData())
            << OldUnits({OldCategory(1, "Length")}, {OldUnit(1, "Metre", 1.0, unused)})
            << OldCustom({OldUnit(1, "Cubit", 2.5, unused)}) << true << QString()
            << File({Category("Length", {Unit("Metre", 1.0)})}) << File({Category("Length", {Unit("Cubit", 2.5)})});
    }

    // Failures: a file is rewritten only when it was read completely.
    QTest::newRow("units.dat in neither layout")
        << QByteArray("12") + OldShipped().mid(2) << OldUserUnits() << false << QString()
        << QByteArray("12") + OldShipped().mid(2) << OldUserUnits();
    // A custom.dat already in the new layout is refused with false and no message. units.dat has
    // been converted by then and stays converted.
    QTest::newRow("custom.dat already current")
        << OldShipped() << NewUserUnits() << false << QString() << NewShipped() << NewUserUnits();
    // Names are compared regardless of case, so LENGTH clashes with Length. The message names the
    // later one, and neither file is rewritten.
    QTest::newRow("duplicate category") << OldUnits({OldCategory(1, "Length"), OldCategory(2, "LENGTH")}, {})
                                        << OldCustom({}) << false << "A category with name 'LENGTH' already exists."
                                        << OldUnits({OldCategory(1, "Length"), OldCategory(2, "LENGTH")}, {})
                                        << OldCustom({});
    QTest::newRow("duplicate unit") << OldUnits({OldCategory(1, "Length")},
                                                {OldUnit(1, "Metre", 1.0), OldUnit(1, "metre", 2.0)})
                                    << OldCustom({}) << false << "A unit with the name 'metre' already exists."
                                    << OldUnits({OldCategory(1, "Length")},
                                                {OldUnit(1, "Metre", 1.0), OldUnit(1, "metre", 2.0)})
                                    << OldCustom({});
    // Custom units are checked against the shipped names of their category. units.dat is already
    // converted when custom.dat fails on FOOT, and custom.dat keeps its old bytes.
    QTest::newRow("custom unit named like a shipped one")
        << OldShipped() << OldCustom({OldUnit(1, "FOOT", 3.0)}) << false
        << "A unit with the name 'FOOT' already exists." << NewShipped() << OldCustom({OldUnit(1, "FOOT", 3.0)});
    // An empty category name makes units.dat invalid data, and neither file is rewritten.
    QTest::newRow("category name of length 0") << OldUnits({OldCategory(1, "")}, {}) << OldCustom({}) << false
                                               << invalid << OldUnits({OldCategory(1, "")}, {}) << OldCustom({});
    QTest::newRow("unit name of length 0") << OldShipped() << OldCustom({OldUnit(1, "", 3.0)}) << false << invalid
                                           << NewShipped() << OldCustom({OldUnit(1, "", 3.0)});
    // The last four bytes of a units.dat without units are replaced by a unit count of 0x7FFFFFFF.
    // The conversion must fail with kInvalidDataFile and leave both files as they were.
    QTest::newRow("huge unit count") << OldUnits({OldCategory(1, "Length")}, {}).chopped(4) + I32(0x7FFFFFFF)
                                     << OldCustom({}) << false << invalid
                                     << OldUnits({OldCategory(1, "Length")}, {}).chopped(4) + I32(0x7FFFFFFF)
                                     << OldCustom({});
    // A missing file raises an exception whose message goes on with the path, so only its start is
    // compared.
    QTest::newRow("custom.dat missing") << OldShipped() << none << false << "Cannot open file \"*" << OldShipped()
                                        << none;
    QTest::newRow("units.dat missing") << none << OldUserUnits() << false << "Cannot open file \"*" << none
                                       << OldUserUnits();
}

void TestLegacy::convertsBothFiles()
{
    QFETCH(QByteArray, units);
    QFETCH(QByteArray, custom);
    QFETCH(bool, result);
    QFETCH(QString, message);
    QFETCH(QByteArray, newUnits);
    QFETCH(QByteArray, newCustom);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The trailing '/' is needed because Convert joins the folder and the file names by plain
    // concatenation.
    const QString folder = dir.path() + '/';
    if (!units.isNull())
        QVERIFY(WriteFile(folder + "units.dat", units));
    if (!custom.isNull())
        QVERIFY(WriteFile(folder + "custom.dat", custom));

    const TOutcome outcome = Convert(folder);

    QCOMPARE(outcome.Result, result);
    // A '*' at the end asks for a prefix match: "Cannot open file \"*" matches the message for any
    // missing path.
    if (message.endsWith('*'))
        QVERIFY2(outcome.Message.startsWith(message.chopped(1)), qPrintable(outcome.Message));
    else
        QCOMPARE(outcome.Message, message);
    // The expected side turns a null array into "<missing>", which must match what ReadFile gives
    // for an absent file. Hex with spaces makes a mismatch show the differing byte.
    QCOMPARE(ReadFile(folder + "units.dat").toHex(' '),
             (newUnits.isNull() ? QByteArray("<missing>") : newUnits).toHex(' '));
    QCOMPARE(ReadFile(folder + "custom.dat").toHex(' '),
             (newCustom.isNull() ? QByteArray("<missing>") : newCustom).toHex(' '));
    // No temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), int(!units.isNull()) + int(!custom.isNull()));
}

// Each row gives the two inputs and what units.dat must hold afterwards; custom.dat must always
// keep its bytes.
void TestLegacy::damagedFilesAreNotRewritten_data()
{
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<QByteArray>("newUnits"); // units.dat afterwards

    // Every cut of either file; a cut custom.dat still finds units.dat converted.
    const QByteArray shipped = OldShipped();
    // Sizes run from 0 to one less than the full file, so every proper prefix is tried, the empty
    // file included.
    for (int size = 0; size < shipped.size(); ++size)
        QTest::addRow("units.dat cut after %d bytes", size)
            << shipped.left(size) << OldUserUnits() << shipped.left(size);
    // With units.dat whole, units.dat is converted before custom.dat is read, so only custom.dat
    // keeps its cut bytes.
    const QByteArray user = OldUserUnits();
    for (int size = 0; size < user.size(); ++size)
        QTest::addRow("custom.dat cut after %d bytes", size) << shipped << user.left(size) << NewShipped();
}

void TestLegacy::damagedFilesAreNotRewritten()
{
    QFETCH(QByteArray, units);
    QFETCH(QByteArray, custom);
    QFETCH(QByteArray, newUnits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    QVERIFY(WriteFile(folder + "units.dat", units));
    QVERIFY(WriteFile(folder + "custom.dat", custom));

    const TOutcome outcome = Convert(folder);

    QCOMPARE(outcome.Result, false);
    // Too short for the mark: not the old layout; otherwise a damaged file.
    const QByteArray cut = units.size() < OldShipped().size() ? units : custom;
    // Only one file is cut in each row. A cut of 0 or 1 bytes is shorter than the two-byte mark
    // and is refused without an exception; a cut of 2 bytes or more, for example a units.dat cut
    // after 5 bytes, throws kInvalidDataFile.
    QCOMPARE(outcome.Message, cut.size() < 2 ? QString() : QString::fromLatin1(kInvalidDataFile));
    QCOMPARE(ReadFile(folder + "units.dat").toHex(' '), newUnits.toHex(' '));
    QCOMPARE(ReadFile(folder + "custom.dat").toHex(' '), custom.toHex(' '));
}

// Passing null for either output throws std::invalid_argument before any byte is read. The input
// therefore stays at position 0, and the same open buffer can then be converted in full.
void TestLegacy::streamChecksItsArguments()
{
    QByteArray in = OldShipped();
    QByteArray out;
    QBuffer input(&in);
    QBuffer output(&out);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QVERIFY(output.open(QIODevice::WriteOnly));
    TConvCategories cats;
    TCatIDs catIDs;

    try {
        ConvertLegacyStream(input, output, nullptr, &catIDs, false);
        QFAIL("missing Cats accepted");
    } catch (const std::invalid_argument& error) {
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Cats cannot be nil"));
    }
    try {
        ConvertLegacyStream(input, output, &cats, nullptr, false);
        QFAIL("missing CatIDs accepted");
    } catch (const std::invalid_argument& error) {
        QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("CatIDs cannot be nil"));
    }
    QCOMPARE(input.pos(), 0);

    // The pairs are kept in file order for the custom pass.
    QVERIFY(ConvertLegacyStream(input, output, &cats, &catIDs, false));
    QCOMPARE(catIDs, (TCatIDs{{"Length", 1}, {"Mass", 2}}));
    QCOMPARE(out.toHex(' '), NewShipped().toHex(' '));
}

void TestLegacy::loaderUsesConvertedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    QVERIFY(WriteFile(folder + "units.dat", OldShipped()));
    QVERIFY(WriteFile(folder + "custom.dat", OldUserUnits()));

    TConvCategories catalogue;
    // The third argument false lets the load write, so the loader converts both old files itself
    // before reading them.
    const TLoadResult result = LoadCatalogueFiles(catalogue, folder, false);

    QVERIFY2(result.Ok, qPrintable(result.Message));
    QCOMPARE(catalogue.Count(), 2);
    // The three shipped units plus Stone make four, split over Length and Mass. Stone, which came
    // from custom.dat, carries the Custom flag.
    QCOMPARE(catalogue.Categories(0)->UnitCount() + catalogue.Categories(1)->UnitCount(), 4);
    QCOMPARE(catalogue.FindCategory("Mass")->Units(catalogue.FindCategory("Mass")->IndexOfUnit("Stone"))->Custom, true);
    // Both files now begin with "11", as converted files do.
    QVERIFY(ReadFile(folder + "units.dat").startsWith("11"));
    QVERIFY(ReadFile(folder + "custom.dat").startsWith("11"));
}

void TestLegacy::currentCustomFileLoadsAtNextStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    QVERIFY(WriteFile(folder + "units.dat", OldShipped()));
    QVERIFY(WriteFile(folder + "custom.dat", NewUserUnits()));

    TConvCategories catalogue;
    // The first load converts units.dat but fails on the already-current custom.dat, and reports
    // both messages joined by a carriage return.
    const TLoadResult first = LoadCatalogueFiles(catalogue, folder, false);
    QCOMPARE(first.Ok, false);
    QCOMPARE(first.Message, QString::fromLatin1(kErrorOpeningDataFile) + '\r' + QString::fromLatin1(kInvalidDataFile));
    QCOMPARE(ReadFile(folder + "units.dat"), NewShipped());

    // At the next start both files are current, so the load succeeds and Mass holds both Kilogram
    // and Stone.
    const TLoadResult second = LoadCatalogueFiles(catalogue, folder, false);
    QVERIFY2(second.Ok, qPrintable(second.Message));
    QCOMPARE(catalogue.FindCategory("Mass")->UnitCount(), 2);
}

// A conversion killed between its replacements leaves the converted custom.dat waiting beside
// the old one (PendingCustomPath); the next start puts it in place.
void TestLegacy::interruptedConversionIsFinished_data()
{
    // A null QByteArray stands for a missing waiting file.
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("customAfter");

    QTest::newRow("units.dat replaced, custom.dat waiting")
        << NewShipped() << OldUserUnits() << NewUserUnits() << false << true << NewUserUnits();
    QTest::newRow("killed before units.dat was replaced")
        << OldShipped() << OldUserUnits() << NewUserUnits() << false << true << NewUserUnits();
    QTest::newRow("read-only mode changes nothing")
        << NewShipped() << OldUserUnits() << NewUserUnits() << true << false << OldUserUnits();
    QTest::newRow("nothing waiting") << NewShipped() << OldUserUnits() << QByteArray() << false << false
                                     << OldUserUnits();
    QTest::newRow("waiting file not converted")
        << NewShipped() << OldUserUnits() << OldUserUnits() << false << false << OldUserUnits();
}

void TestLegacy::interruptedConversionIsFinished()
{
    QFETCH(QByteArray, units);
    QFETCH(QByteArray, custom);
    QFETCH(QByteArray, waiting);
    QFETCH(bool, readOnly);
    QFETCH(bool, ok);
    QFETCH(QByteArray, customAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    // The waiting file's name comes from PendingCustomPath, so the test writes it exactly where
    // the loader looks.
    const QString pending = PendingCustomPath(folder + "custom.dat");
    QVERIFY(WriteFile(folder + "units.dat", units));
    QVERIFY(WriteFile(folder + "custom.dat", custom));
    if (!waiting.isNull())
        QVERIFY(WriteFile(pending, waiting));

    TConvCategories catalogue;
    // The loader finishes the conversion only when it may write and the waiting file is in the
    // current layout. Otherwise custom.dat is left alone, and when writing is allowed the load
    // fails as it would for an old custom.dat beside a current units.dat.
    const TLoadResult loaded = LoadCatalogueFiles(catalogue, folder, readOnly);
    QCOMPARE(loaded.Ok, ok);
    QCOMPARE(ReadFile(folder + "custom.dat"), customAfter);
    if (ok) {
        // Even in the row where units.dat was still old, a successful load leaves it converted.
        QCOMPARE(ReadFile(folder + "units.dat"), NewShipped());
        QVERIFY(!QFile::exists(pending));
        QCOMPARE(catalogue.FindCategory("Mass")->UnitCount(), 2);
    } else if (!readOnly) {
        QCOMPARE(loaded.Message,
                 QString::fromLatin1(kErrorOpeningDataFile) + '\r' + QString::fromLatin1(kInvalidDataFile));
    }
}

// The conversion's last step replaces custom.dat by the waiting file; with names outside the
// system's 8-bit code page (on Windows, where paths are wide) it must still find both files,
// and a half-converted folder must never be the result.
void TestLegacy::convertsInFolderOfAnyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("units");
    QTest::newRow("Western European") << QStringLiteral("Einheiten \u00fc\u00df");
    QTest::newRow("Cyrillic") << QStringLiteral("\u0415\u0434\u0438\u043d\u0438\u0446\u044b");
    QTest::newRow("Japanese") << QStringLiteral("\u5358\u4f4d");
    QTest::newRow("outside the basic plane") << QStringLiteral("units \U0001F4CF");
}

void TestLegacy::convertsInFolderOfAnyName()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is a subfolder named by the row and is created first; the trailing '/' again lets
    // Convert append the file names.
    const QString folder = dir.filePath(name) + '/';
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFile(folder + "units.dat", OldShipped()));
    QVERIFY(WriteFile(folder + "custom.dat", OldUserUnits()));

    const TOutcome outcome = Convert(folder);

    QVERIFY2(outcome.Result, qPrintable(outcome.Message));
    QCOMPARE(ReadFile(folder + "units.dat"), NewShipped());
    QCOMPARE(ReadFile(folder + "custom.dat"), NewUserUnits());
    // Exactly the two data files remain, so neither a waiting custom.dat nor any other temporary
    // file is left behind in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"custom.dat", "units.dat"}));
}

// The window reads the units before it knows whether the program may go on, unless the load
// may write: a load said not to write leaves the folder as it was.
void TestLegacy::loadSaysBeforehandWhetherItWrites_data()
{
    // A null QByteArray stands for a missing file.
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<QByteArray>("waiting"); // the converted custom.dat of an interrupted conversion
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("mayWrite");

    const QByteArray none;
    QTest::newRow("both current") << NewShipped() << NewUserUnits() << none << false << false;
    QTest::newRow("current, no custom.dat") << NewShipped() << none << none << false << false;
    QTest::newRow("both old") << OldShipped() << OldUserUnits() << none << false << true;
    QTest::newRow("both old, read-only") << OldShipped() << OldUserUnits() << none << true << false;
    QTest::newRow("old units.dat, current custom.dat") << OldShipped() << NewUserUnits() << none << false << true;
    QTest::newRow("current units.dat, old custom.dat, read-only")
        << NewShipped() << OldUserUnits() << none << true << false;
    // An interrupted conversion is finished only when its converted file waits beside it.
    QTest::newRow("current units.dat, old custom.dat, nothing waiting")
        << NewShipped() << OldUserUnits() << none << false << true;
    QTest::newRow("current units.dat, old custom.dat, converted one waiting")
        << NewShipped() << OldUserUnits() << NewUserUnits() << false << true;
    QTest::newRow("units.dat missing") << none << OldUserUnits() << none << false << false;
    QTest::newRow("units.dat in neither layout")
        << QByteArray("12") + OldShipped().mid(2) << none << none << false << false;
    QTest::newRow("units.dat of one byte") << QByteArray("1") << none << none << false << false;
}

void TestLegacy::loadSaysBeforehandWhetherItWrites()
{
    QFETCH(QByteArray, units);
    QFETCH(QByteArray, custom);
    QFETCH(QByteArray, waiting);
    QFETCH(bool, readOnly);
    QFETCH(bool, mayWrite);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    if (!units.isNull())
        QVERIFY(WriteFile(folder + "units.dat", units));
    if (!custom.isNull())
        QVERIFY(WriteFile(folder + "custom.dat", custom));
    if (!waiting.isNull())
        QVERIFY(WriteFile(PendingCustomPath(folder + "custom.dat"), waiting));

    // CatalogueLoadConverts must answer from the files alone, before the load. The load then runs
    // with its result ignored; only its effect on the files counts.
    QCOMPARE(CatalogueLoadConverts(folder, readOnly), mayWrite);
    TConvCategories catalogue;
    LoadCatalogueFiles(catalogue, folder, readOnly);
    // A file that was absent before must still be absent, compared as "<missing>". The waiting
    // file is not compared.
    const bool changed = ReadFile(folder + "units.dat") != (units.isNull() ? QByteArray("<missing>") : units) ||
                         ReadFile(folder + "custom.dat") != (custom.isNull() ? QByteArray("<missing>") : custom);
    // The check works one way only. A load predicted to write need not change anything (for
    // example, current units.dat with old custom.dat and nothing waiting), but a load predicted
    // not to write must change nothing.
    QVERIFY(!changed || mayWrite);
}

QTEST_GUILESS_MAIN(TestLegacy)
#include "TestLegacy.moc"
