/*
 * Tests how the unit catalogue reads and writes its binary data files. Each test builds a body or
 * a whole file with the Bytes helpers, loads it through LoadFromStream from a QBuffer or from a
 * device that cannot seek, and compares a one-line-per-entry listing of the catalogue. A damaged
 * input must raise EConvError with the expected message and leave the catalogue empty; on the
 * writing side, the exact bytes are checked for each filter and order, and they are read back. The
 * later tests run LoadCatalogueFiles, SaveCustomUnits and CustomUnitsBytes on units.dat and
 * custom.dat in a temporary folder, covering read-only mode, the old layout, failed saves and a
 * folder that takes no new files.
 */
#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "tests/CatalogueBytes.h"

#include <QBuffer>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace Bytes;

namespace {

// One line a category ("Name", "[T]" when IsTemperature) and one a unit
// ("Category/Unit=factor", " custom" when Custom), in catalogue order.
QStringList Listing(const TConvCategories& catalogue)
{
    QStringList lines;
    for (int c = 0; c < catalogue.Count(); ++c) {
        const TConvCategory* category = catalogue.Categories(c);
        lines << category->Name + (category->IsTemperature ? "[T]" : "");
        for (int u = 0; u < category->UnitCount(); ++u) {
            const TConvUnit* unit = category->Units(u);
            // Each unit must point back to its category, and each category to this catalogue; a
            // broken link adds a marker line, so the comparison fails instead of passing.
            if (unit->Category != category || category->Catalogue != &catalogue)
                lines << "broken back reference";
            lines << category->Name + "/" + unit->Name + "=" +
                         QString::number(unit->Factor, 'g', QLocale::FloatingPointShortest) +
                         (unit->Custom ? " custom" : "");
        }
    }
    return lines;
}

// Builds a catalogue from lines "Category|Unit|factor|c" (c: custom, s: shipped).
void Fill(TConvCategories& catalogue, const QStringList& lines)
{
    for (const QString& line : lines) {
        const QStringList f = line.split('|');
        // The lookup comes before AddCategory, so lines that share a category add to one object;
        // any flag other than "c" makes a shipped unit.
        TConvCategory* category = catalogue.FindCategory(f[0]);
        if (category == nullptr)
            category = catalogue.AddCategory(f[0]);
        category->AddUnit(f[1], f[3] == "c", f[2].toDouble());
    }
}

// A small valid body (after the version mark), in file order that is not catalogue order.
QByteArray SmallBody()
{
    // I32(2) is the category count. In the file, Metre comes before foot; the listings expect foot
    // first because loading sorts names without regard to case.
    return I32(2) + Category("Length", {Unit("Metre", 1.0), Unit("foot", 3.28084)}) +
           Category("temperature", {Unit("Degrees Celsius", 1.0)});
}

QByteArray Shipped()
{
    // File() gives a whole file, version mark included, where SmallBody gives only the body that
    // follows the mark.
    return File({Category("Length", {Unit("Metre", 1.0), Unit("Foot", 3.28084)}),
                 Category("Temperature", {Unit("Degrees Celsius", 1.0), Unit("Degrees Kelvin", 1.0)})});
}

const QStringList kShippedListing = {"Length",         "Length/Foot=3.28084",           "Length/Metre=1",
                                     "Temperature[T]", "Temperature/Degrees Celsius=1", "Temperature/Degrees Kelvin=1"};

// Whether the collation in force puts "\u00B5m" before "Fu\u00DF \u20AC".
bool MicroSignFirst()
{
    // The helper asks the same CompareNames the catalogue sorts with, so tests that hold both
    // names follow the platform's collation instead of assuming one order.
    return CompareNames(QStringLiteral("\u00B5m"), QStringLiteral("Fu\u00DF \u20AC")) < 0;
}

QString ErrorText(const char* message)
{
    // A message from LoadCatalogueFiles is the opening-error text, a carriage return, and then the
    // reader's own message.
    return QString::fromLatin1(kErrorOpeningDataFile) + '\r' + QString::fromLatin1(message);
}

// A device that cannot tell its size, like a pipe.
class TSequentialDevice : public QIODevice
{
public:
    explicit TSequentialDevice(const QByteArray& bytes) : FBytes(bytes) {}
    // A sequential device has no usable size and cannot seek, so a reader cannot check counts
    // against the file length or step back.
    bool isSequential() const override { return true; }
    // The bytes not yet handed out plus whatever QIODevice holds in its own buffer.
    qint64 bytesAvailable() const override { return FBytes.size() - FAt + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, FBytes.size() - FAt);
        // At the end of the bytes this returns -1, not 0; QIODevice takes -1 as end of data or
        // error.
        if (count <= 0)
            return -1;
        memcpy(data, FBytes.constData() + FAt, size_t(count));
        FAt += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FBytes;
    // The number of bytes handed out so far; readData never moves it past FBytes.size().
    qint64 FAt = 0;
};

} // namespace

class TestDataFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void readsRecords_data();
    void readsRecords();
    void acceptsOddButValidFiles_data();
    void acceptsOddButValidFiles();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void readsAcrossPieces_data();
    void readsAcrossPieces();
    void loadsIntoFilledCatalogue();
    void namesKeepEveryByte();
    void writesRecords_data();
    void writesRecords();
    void writerRefusesUnstorableNames_data();
    void writerRefusesUnstorableNames();
    void portableOrder_data();
    void portableOrder();

    void loadCatalogue_data();
    void loadCatalogue();
    void droppedCustomUnitIsNotSavedAgain();
    void saveCustomUnits_data();
    void saveCustomUnits();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void writesInPlaceInLockedFolder_data();
    void writesInPlaceInLockedFolder();
};

void TestDataFiles::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so nothing here touches the user's real
    // data folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDataFiles::cleanup()
{
    // portableOrder changes the names locale. Setting it back to the system locale after every
    // test keeps the tests that follow on the default collation.
    SetNamesLocale(QLocale::system());
}

void TestDataFiles::readsRecords_data()
{
    QTest::addColumn<bool>("custom");
    QTest::newRow("units.dat") << false;
    QTest::newRow("custom.dat") << true;
}

void TestDataFiles::readsRecords()
{
    QFETCH(bool, custom);
    QByteArray body = SmallBody();
    QBuffer buffer(&body);
    QVERIFY(buffer.open(QIODevice::ReadOnly));

    TConvCategories catalogue;
    // The flag marks every loaded unit as custom, which the " custom" suffix in the expected
    // listing checks.
    catalogue.LoadFromStream(buffer, custom);

    const QString flag = custom ? " custom" : "";
    QCOMPARE(Listing(catalogue), (QStringList{"Length", "Length/foot=3.28084" + flag, "Length/Metre=1" + flag,
                                              "temperature[T]", "temperature/Degrees Celsius=1" + flag}));
    // The reader stops at the last record byte and reads nothing beyond it.
    QCOMPARE(buffer.pos(), body.size());
}

void TestDataFiles::acceptsOddButValidFiles_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("listing");

    QTest::newRow("no categories") << I32(0) << QStringList{};
    // A negative category count loads as no categories, and the "junk" after it is never looked
    // at.
    QTest::newRow("negative category count") << I32(-5) + QByteArray("junk") << QStringList{};
    QTest::newRow("category without units") << I32(1) + Category("Area", {}) << QStringList{"Area"};
    // Likewise, a negative unit count gives a category with no units.
    QTest::newRow("negative unit count") << I32(1) + Name("Area") + I32(-1) << QStringList{"Area"};
    QTest::newRow("bytes after the records are ignored")
        << I32(1) + Category("Area", {Unit("Acre", 2.5)}) + QByteArray(7, 'x') << QStringList{"Area", "Area/Acre=2.5"};
    // Where the micro sign sorts is the collation's affair (ICU puts it with the Greek mu,
    // after the Latin letters; Windows before them); what is tested is that every byte reads
    // as its Windows-1252 character.
    QStringList names1252 = {QStringLiteral("L\u00E4nge/Fu\u00DF \u20AC=1"),
                             QStringLiteral("L\u00E4nge/\u00B5m=1e+06")};
    if (MicroSignFirst())
        names1252.swapItemsAt(0, 1);
    QTest::newRow("Windows-1252 names") << I32(1) + Category("L\xE4nge", {Unit("\xB5m", 1e6), Unit("Fu\xDF \x80", 1.0)})
                                        << QStringList{QStringLiteral("L\u00E4nge")} + names1252;
    // Factors are not checked when loading: zero, infinity and NaN all come through unchanged.
    QTest::newRow("zero, infinite and NaN factors load as they are")
        << I32(1) + Category("Odd", {Unit("A", 0.0), Unit("B", std::numeric_limits<double>::infinity()),
                                     Unit("C", std::numeric_limits<double>::quiet_NaN())})
        << QStringList{"Odd", "Odd/A=0", "Odd/B=inf", "Odd/C=nan"};
    // Sorting ignores case: B falls between a and c, and X before y and z.
    QTest::newRow("reverse order is sorted") << I32(3) + Category("c", {Unit("z", 1), Unit("y", 2), Unit("X", 3)}) +
                                                    Category("B", {Unit("u", 1)}) + Category("a", {Unit("u", 1)})
                                             << QStringList{"a", "a/u=1", "B", "B/u=1", "c", "c/X=3", "c/y=2", "c/z=1"};
}

void TestDataFiles::acceptsOddButValidFiles()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, listing);
    QBuffer buffer(&body);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TConvCategories catalogue;
    catalogue.LoadFromStream(buffer, false);
    QCOMPARE(Listing(catalogue), listing);
}

void TestDataFiles::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sequential");
    QTest::addColumn<QString>("message");

    const QString invalid = QString::fromLatin1(kInvalidDataFile);
    const QByteArray body = SmallBody();
    constexpr qint32 kHuge = std::numeric_limits<qint32>::max();
    constexpr qint32 kMostNegative = std::numeric_limits<qint32>::min();

    struct TCase
    {
        QString name;
        QByteArray body;
        QString message;
    };
    QList<TCase> cases;
    // Every prefix shorter than the whole SmallBody must be refused, from the empty one to the
    // body less its last byte: one case per byte of the body.
    for (int size = 0; size < body.size(); ++size)
        cases.append({QString("cut after %1 bytes").arg(size), body.left(size), invalid});
    // The count is far beyond the single category that follows, so reading runs out of bytes and
    // the file is refused as invalid.
    cases.append({"huge category count", I32(kHuge) + Category("A", {Unit("u", 1)}), invalid});
    cases.append({"huge unit count", I32(1) + Name("A") + I32(kHuge) + Unit("u", 1), invalid});
    // A zero length is refused even though the next bytes are there to read.
    cases.append({"category name of length 0", I32(1) + I32(0) + I32(0), invalid});
    cases.append({"unit name of length 0", I32(1) + Name("A") + I32(1) + I32(0) + F64(1), invalid});
    cases.append({"negative name length", I32(1) + I32(-1) + QByteArray(16, 'a'), invalid});
    // The one qint32 value whose negation does not fit in qint32.
    cases.append({"most negative name length", I32(1) + I32(kMostNegative) + QByteArray(16, 'a'), invalid});
    // The name claims 20 bytes, but only the six of "Length" and the four of the trailing count
    // follow.
    cases.append({"name longer than the file", I32(1) + I32(20) + QByteArray("Length") + I32(0), invalid});
    cases.append({"huge name length", I32(1) + I32(kHuge) + QByteArray("Length") + I32(0), invalid});
    // A factor needs eight bytes; only seven are there.
    cases.append({"factor cut short", I32(1) + Name("A") + I32(1) + Name("u") + QByteArray(7, '\0'), invalid});
    // Names are compared without regard to case, and the message names the later of the two.
    cases.append({"duplicate category ignoring case",
                  I32(2) + Category("Length", {Unit("m", 1)}) + Category("LENGTH", {Unit("m", 1)}),
                  "A category with name 'LENGTH' already exists."});
    cases.append({"duplicate unit ignoring case", I32(1) + Category("Length", {Unit("Metre", 1), Unit("metre", 2)}),
                  "A unit with the name 'metre' already exists."});
    // Duplicates are found in file order, not after sorting: C repeats c before A repeats a, so C
    // is named.
    cases.append({"first duplicate of an unsorted file is named",
                  I32(1) + Category("L", {Unit("c", 1), Unit("a", 1), Unit("C", 1), Unit("A", 1)}),
                  "A unit with the name 'C' already exists."});
    // Three categories are announced but the third is cut off; the repeated B comes first, so the
    // duplicate message wins over the invalid-file one.
    cases.append({"duplicate before damage is named",
                  I32(3) + Category("b", {Unit("u", 1)}) + Category("B", {Unit("u", 1)}) + I32(1),
                  "A category with name 'B' already exists."});

    // Four units are announced and three are present; the repeated B comes before the missing
    // unit, so it is reported.
    cases.append({"repeated unit before damage is named",
                  I32(1) + Name("L") + I32(4) + Unit("b", 1) + Unit("a", 1) + Unit("B", 1),
                  "A unit with the name 'B' already exists."});
    // Here the damaged third unit comes before any repeat, so the plain invalid-file message is
    // expected.
    cases.append(
        {"damage before a repeat", I32(1) + Name("L") + I32(3) + Unit("b", 1) + Unit("a", 1) + I32(1), invalid});
    // The category repeat B is met before the unit repeat inside c, so it is the one reported.
    cases.append({"repeated category before a unit repeat",
                  I32(3) + Category("b", {Unit("u", 1)}) + Category("B", {Unit("u", 1)}) +
                      Category("c", {Unit("u", 1), Unit("U", 1)}),
                  "A category with name 'B' already exists."});

    for (const TCase& c : cases) {
        // Every case runs twice, from a seekable QBuffer and from a device that cannot seek, and
        // must give the same message.
        QTest::newRow(qPrintable(c.name)) << c.body << false << c.message;
        QTest::newRow(qPrintable(c.name + ", sequential")) << c.body << true << c.message;
    }
}

void TestDataFiles::refusesDamagedFiles()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, sequential);
    QFETCH(QString, message);

    std::unique_ptr<QIODevice> buffer;
    if (sequential)
        buffer = std::make_unique<TSequentialDevice>(body);
    else
        buffer = std::make_unique<QBuffer>(&body);
    QVERIFY(buffer->open(QIODevice::ReadOnly));
    TConvCategories catalogue;
    try {
        catalogue.LoadFromStream(*buffer, false);
        QFAIL("a damaged file was read");
    } catch (const EConvError& error) {
        QCOMPARE(error.Message(), message);
    }
    // After a refusal the catalogue is empty: nothing read before the damage stays.
    QCOMPARE(catalogue.Count(), 0);
}

// A file is read ahead in pieces: records that straddle two pieces, a name longer than a
// piece, and bytes after the last record (left unread where they are) read as they do from
// a device read as far as asked.
void TestDataFiles::readsAcrossPieces_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("longName");

    QTest::newRow("one piece") << 20 << 0;
    QTest::newRow("many pieces") << 3000 << 0;
    QTest::newRow("a name longer than a piece") << 1500 << 40000;
    // Per the row name, the long name's last byte falls on the end of a piece; one unit keeps the
    // record layout simple.
    QTest::newRow("a name that ends at a piece's end") << 1 << 16 * 1024 - 20;
}

void TestDataFiles::readsAcrossPieces()
{
    QFETCH(int, units);
    QFETCH(int, longName);

    QList<QByteArray> records;
    for (int i = 0; i < units; ++i)
        records << Unit("Unit number " + QByteArray::number(i * 7919 % 100003), 1.0 + i);
    if (longName > 0)
        records.insert(records.size() / 2, Unit(QByteArray(longName, 'x'), 2.5));
    const QByteArray body = I32(2) + Category("Length", records) + Category("Mass", {Unit("Gram", 0.001)});
    const QByteArray trailing("after the records");

    QByteArray bytes = body + trailing;
    QBuffer file(&bytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TConvCategories fromFile;
    fromFile.LoadFromStream(file, false);
    // The device is left at the first byte the records do not take.
    QCOMPARE(file.pos(), body.size());
    QCOMPARE(file.read(trailing.size()), trailing);

    TSequentialDevice pipe(body + trailing);
    QVERIFY(pipe.open(QIODevice::ReadOnly));
    TConvCategories fromPipe;
    fromPipe.LoadFromStream(pipe, false);
    // From a device that cannot seek, the reader likewise leaves the trailing bytes unread.
    QCOMPARE(pipe.readAll(), trailing);

    QCOMPARE(fromFile.Count(), 2);
    QCOMPARE(fromFile.Categories(0)->UnitCount(), units + (longName > 0 ? 1 : 0));
    // Both sources give the same catalogue, so reading ahead in pieces and reading as far as asked
    // agree.
    QCOMPARE(Listing(fromFile), Listing(fromPipe));

    // A file cut anywhere in its last piece is refused as a whole.
    QByteArray cut = body.left(body.size() - 5);
    QBuffer cutFile(&cut);
    QVERIFY(cutFile.open(QIODevice::ReadOnly));
    TConvCategories refused;
    // A refused cut file raises EConvError the same way a whole file does.
    QVERIFY_THROWS_EXCEPTION(EConvError, refused.LoadFromStream(cutFile, false));
}

void TestDataFiles::loadsIntoFilledCatalogue()
{
    QByteArray first = SmallBody();
    QByteArray second = I32(2) + Category("Area", {Unit("Acre", 2.5)}) + Category("Bits", {Unit("Byte", 8)});
    QByteArray clash = I32(2) + Category("Cells", {Unit("Cell", 1)}) + Category("LENGTH", {Unit("Rod", 1)});
    TConvCategories catalogue;
    for (QByteArray* body : {&first, &second}) {
        QBuffer buffer(body);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The second load adds to what the first put in; the catalogue is not cleared between
        // loads.
        catalogue.LoadFromStream(buffer, false);
    }
    QCOMPARE(Listing(catalogue),
             (QStringList{"Area", "Area/Acre=2.5", "Bits", "Bits/Byte=8", "Length", "Length/foot=3.28084",
                          "Length/Metre=1", "temperature[T]", "temperature/Degrees Celsius=1"}));

    QBuffer buffer(&clash);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    try {
        catalogue.LoadFromStream(buffer, false);
        QFAIL("a taken category name was accepted");
    } catch (const EConvError& error) {
        QCOMPARE(error.Message(), QStringLiteral("A category with name 'LENGTH' already exists."));
    }
    // A clash empties the whole catalogue, including the categories from the two loads before it.
    QCOMPARE(catalogue.Count(), 0);
}

void TestDataFiles::namesKeepEveryByte()
{
    // Every byte value, the five the code page leaves unassigned among them, reads and
    // writes back unchanged.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // The category takes bytes 1 to 255 and the two units split 0 to 127 and 128 to 255, so
    // together the three names cover every byte value.
    QByteArray body = I32(1) + Category(all.mid(1), {Unit(all.left(128), 1.0), Unit(all.mid(128), 2.0)});
    QBuffer input(&body);
    QVERIFY(input.open(QIODevice::ReadOnly));
    TConvCategories catalogue;
    catalogue.LoadFromStream(input, false);
    // 128 characters from 128 bytes: each byte, the zero byte included, became exactly one
    // character.
    QCOMPARE(catalogue.Categories(0)->Units(0)->Name.size(), 128);

    QByteArray written;
    QBuffer output(&written);
    QVERIFY(output.open(QIODevice::WriteOnly));
    catalogue.SaveToStream(output, TUnitFilter::ufAll);
    // The bytes written are the bytes read, which the hex forms show side by side when they
    // differ.
    QCOMPARE(written.toHex(' '), body.toHex(' '));
}

void TestDataFiles::writesRecords_data()
{
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QByteArray>("expected");

    // The last field is the custom flag: c for custom, s for shipped.
    const QStringList mixed = {"Volume|Litre|1|s", "Length|Metre|1|s", "Length|foot|3.28084|c", "Length|Inch|39.37|s",
                               "area|Plot|0.5|c"};
    // Without regard to case, "area" sorts before "Length", and foot before Inch and Metre.
    QTest::newRow("all, in catalogue order")
        << mixed << int(TUnitFilter::ufAll)
        << I32(3) + Category("area", {Unit("Plot", 0.5)}) +
               Category("Length", {Unit("foot", 3.28084), Unit("Inch", 39.37), Unit("Metre", 1)}) +
               Category("Volume", {Unit("Litre", 1)});
    QTest::newRow("custom only") << mixed << int(TUnitFilter::ufCustom)
                                 << I32(2) + Category("area", {Unit("Plot", 0.5)}) +
                                        Category("Length", {Unit("foot", 3.28084)});
    QTest::newRow("shipped only") << mixed << int(TUnitFilter::ufBuiltIn)
                                  << I32(2) + Category("Length", {Unit("Inch", 39.37), Unit("Metre", 1)}) +
                                         Category("Volume", {Unit("Litre", 1)});
    // When the filter selects nothing, only a zero category count is written.
    QTest::newRow("nothing selected") << QStringList{"Length|Metre|1|s"} << int(TUnitFilter::ufCustom) << I32(0);
    // In the platform's order of the two names (see acceptsOddButValidFiles): each character
    // is written as its one Windows-1252 byte.
    QList<QByteArray> units1252 = {Unit("Fu\xDF \x80", 2), Unit("\xB5m", 1e6)};
    if (MicroSignFirst())
        units1252.swapItemsAt(0, 1);
    QTest::newRow("Windows-1252 names") << QStringList{QStringLiteral("L\u00E4nge|\u00B5m|1000000|s"),
                                                       QStringLiteral("L\u00E4nge|Fu\u00DF \u20AC|2|s")}
                                        << int(TUnitFilter::ufAll) << I32(1) + Category("L\xE4nge", units1252);
}

void TestDataFiles::writesRecords()
{
    QFETCH(QStringList, content);
    QFETCH(int, filter);
    QFETCH(QByteArray, expected);

    TConvCategories catalogue;
    Fill(catalogue, content);
    QByteArray written;
    QBuffer buffer(&written);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    // The data column holds an int, so the filter is rebuilt from it here.
    catalogue.SaveToStream(buffer, TUnitFilter(filter));
    QCOMPARE(written.toHex(' '), expected.toHex(' '));

    // What was written reads back as the selected part of the catalogue.
    buffer.close();
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    TConvCategories reread;
    reread.LoadFromStream(buffer, false);
    // The reader takes exactly the bytes written: no more and no fewer.
    QCOMPARE(buffer.pos(), written.size());
}

void TestDataFiles::writerRefusesUnstorableNames_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("message");

    // The refusal names the first character the file cannot store.
    QTest::newRow("unit outside the code page")
        << "Length" << QStringLiteral("\u03A9m")
        << QStringLiteral("The name '\u03A9m' cannot be stored in the data file. The data file cannot store the "
                          "character '\u03A9' (U+03A9).");
    QTest::newRow("category outside the code page")
        << QStringLiteral("\u0414\u043B\u0438\u043D\u0430") << "m"
        << QStringLiteral("The name '\u0414\u043B\u0438\u043D\u0430' cannot be stored in the data file. The data "
                          "file cannot store the character '\u0414' (U+0414).");
    QTest::newRow("storable letters before the first that is not")
        << "Length" << QStringLiteral("\u00C5ngstr\u00F6m \u2126")
        << QStringLiteral("The name '\u00C5ngstr\u00F6m \u2126' cannot be stored in the data file. The data file "
                          "cannot store the character '\u2126' (U+2126).");
    // A character outside the 16-bit range is shown whole, as U+1F600, and not as two surrogate
    // halves.
    QTest::newRow("character beyond 16 bits, named whole")
        << "Length" << QStringLiteral("Metre \U0001F600")
        << QStringLiteral("The name 'Metre \U0001F600' cannot be stored in the data file. The data file cannot "
                          "store the character '\U0001F600' (U+1F600).");
    // An empty name is refused too, but the message then has no character clause.
    QTest::newRow("empty unit name") << "Length"
                                     << "" << QStringLiteral("The name '' cannot be stored in the data file.");
}

void TestDataFiles::writerRefusesUnstorableNames()
{
    QFETCH(QString, category);
    QFETCH(QString, unit);
    QFETCH(QString, message);

    TConvCategories catalogue;
    // One custom unit, so the filter and the name check are reached together on writing.
    catalogue.AddCategory(category)->AddUnit(unit, true, 2.0);
    QByteArray written;
    QBuffer buffer(&written);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    try {
        catalogue.SaveToStream(buffer, TUnitFilter::ufAll);
        QFAIL("an unstorable name was written");
    } catch (const EConvError& error) {
        QCOMPARE(error.Message(), message);
    }
}

void TestDataFiles::portableOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    // Locales whose collations disagree with each other and with the code points: Swedish
    // puts \u00C5 and \u00C4 after Z, German and English with A; English and German keep the
    // hyphen, which Windows ignores.
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("sv_SE") << QLocale(QLocale::Swedish, QLocale::Sweden);
}

// A file written in the portable order is the same whatever the collation, and loading it
// gives the lists in the order of the user's collation, as a file in catalogue order does.
void TestDataFiles::portableOrder()
{
    QFETCH(QLocale, locale);
    // From here on, every comparison of names goes by this locale's collation.
    SetNamesLocale(locale);

    const QStringList content = {
        QStringLiteral("Length|Zoll|39.37|s"),
        QStringLiteral("Length|\u00C5ngstr\u00F6m|1e10|s"),
        QStringLiteral("Length|metre|1|s"),
        QStringLiteral("Length|Metres|1|s"),
        QStringLiteral("Length|\u00B5m|1e6|s"),
        QStringLiteral("Length|Fu\u00DF|3.28084|s"),
        QStringLiteral("\u00C4pfel|St\u00FCck|1|s"),
        QStringLiteral("\u00C4pfel|Kisten|0.02|s"),
        QStringLiteral("electric|Amperes per centimetre|0.01|s"),
        QStringLiteral("electric|Ampere-turns per inch|0.0254|s"),
    };
    // Case folded, then code points: "-" before "s", "\u00C5" (U+00E5 folded) after Z, the
    // micro sign (folded to the Greek mu) last.
    const QByteArray portable =
        I32(3) + Category("electric", {Unit("Ampere-turns per inch", 0.0254), Unit("Amperes per centimetre", 0.01)}) +
        Category("Length", {Unit("Fu\xDF", 3.28084), Unit("metre", 1), Unit("Metres", 1), Unit("Zoll", 39.37),
                            Unit("\xC5ngstr\xF6m", 1e10), Unit("\xB5m", 1e6)}) +
        Category("\304pfel", {Unit("Kisten", 0.02), Unit("St\374ck", 1)}); // octal: "f" and "c" are hex digits

    TConvCategories catalogue;
    Fill(catalogue, content);
    // If the buffer does not open, nothing is saved and the empty result fails the comparison
    // below.
    const auto written = [&](TWriteOrder order) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (buffer.open(QIODevice::WriteOnly))
            catalogue.SaveToStream(buffer, TUnitFilter::ufAll, order);
        return bytes;
    };
    // The portable bytes are the same for every locale row, which shows that woPortable does not
    // depend on the collation.
    QCOMPARE(written(TWriteOrder::woPortable).toHex(' '), portable.toHex(' '));

    const auto loaded = [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        TConvCategories read;
        if (buffer.open(QIODevice::ReadOnly))
            read.LoadFromStream(buffer, false);
        return Listing(read);
    };
    // Loading sorts again by the current collation, so the portable file gives the same listing as
    // the catalogue it came from.
    QCOMPARE(loaded(portable), Listing(catalogue));
    // A file in catalogue order, written under this same locale, reads back to the same listing.
    QCOMPARE(loaded(written(TWriteOrder::woCatalogue)), Listing(catalogue));
}

void TestDataFiles::loadCatalogue_data()
{
    // A null QByteArray stands for a missing file.
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message"); // with a trailing '*': the start of the message
    QTest::addColumn<QStringList>("listing");

    // A null QByteArray here means the file is not written at all.
    const QByteArray none;
    const QString invalid = ErrorText(kInvalidDataFile);
    const QByteArray oldUnits = OldUnits({OldCategory(1, "Length")}, {OldUnit(1, "Metre", 1.0)});

    // File({}) holds no categories; it loads as an empty catalogue, and the Stale category set up
    // in loadCatalogue is gone.
    QTest::newRow("six-byte units.dat") << File({}) << none << false << true << QString() << QStringList{};
    QTest::newRow("no custom.dat") << Shipped() << none << false << true << QString() << kShippedListing;
    QTest::newRow("empty custom.dat") << Shipped() << File({}) << false << true << QString() << kShippedListing;
    QTest::newRow("custom unit joins its category")
        << Shipped() << File({Category("LENGTH", {Unit("Cubit", 2.5)})}) << false << true << QString()
        << QStringList{
               "Length",         "Length/Cubit=2.5 custom",       "Length/Foot=3.28084",         "Length/Metre=1",
               "Temperature[T]", "Temperature/Degrees Celsius=1", "Temperature/Degrees Kelvin=1"};
    // A custom unit whose name matches a shipped one without regard to case is dropped without an
    // error or a message.
    QTest::newRow("custom unit named like a shipped one is dropped")
        << Shipped() << File({Category("Length", {Unit("FOOT", 99.0)})}) << false << true << QString()
        << kShippedListing;
    // The IsTemperature flag, shown as [T], comes only with a category from units.dat; the same
    // name from custom.dat loads without it.
    QTest::newRow("custom category of its own")
        << File({Category("Length", {Unit("Metre", 1.0)})})
        << File({Category("Temperature", {Unit("Degrees Celsius", 1.0)})}) << false << true << QString()
        << QStringList{"Length", "Length/Metre=1", "Temperature", "Temperature/Degrees Celsius=1 custom"};
    QTest::newRow("read-only with current files") << Shipped() << none << true << true << QString() << kShippedListing;

    // The trailing '*' makes this a prefix match, since the message goes on with the path.
    QTest::newRow("units.dat missing") << none << none << false << false << ErrorText("Cannot open file \"*")
                                       << QStringList{};
    // The first two bytes are replaced, so the version mark does not match.
    QTest::newRow("units.dat of another version")
        << QByteArray("12") + Shipped().mid(2) << File({}) << false << false << invalid << QStringList{};
    QTest::newRow("units.dat of another version without custom.dat")
        << QByteArray("12") + Shipped().mid(2) << none << false << false << invalid << QStringList{};
    QTest::newRow("units.dat of one byte") << QByteArray("1") << File({}) << false << false << invalid << QStringList{};
    QTest::newRow("units.dat cut short") << Shipped().left(20) << none << false << false << invalid << QStringList{};
    QTest::newRow("units.dat with a name of length 0")
        << File({Category("Length", {Unit("", 1.0)})}) << none << false << false << invalid << QStringList{};
    QTest::newRow("units.dat with two categories of one name")
        << File({Category("Length", {Unit("m", 1.0)}), Category("length", {Unit("ft", 3.0)})}) << none << false << false
        << ErrorText("A category with name 'length' already exists.") << QStringList{};
    // In read-only mode the old layout gives kReadOnlyOutOfDate on its own, without the
    // opening-error prefix.
    QTest::newRow("old layout in read-only mode")
        << oldUnits << OldCustom({}) << true << false << QString::fromLatin1(kReadOnlyOutOfDate) << QStringList{};
    QTest::newRow("old layout without custom.dat")
        << oldUnits << none << false << false << ErrorText("Cannot open file \"*") << QStringList{};
    // Converting the old layout keeps the custom unit and marks it custom.
    QTest::newRow("old layout converted")
        << oldUnits << OldCustom({OldUnit(1, "Cubit", 2.0)}) << false << true << QString()
        << QStringList{"Length", "Length/Cubit=2 custom", "Length/Metre=1"};

    // The shipped units were read before custom.dat failed.
    QTest::newRow("custom.dat of another version")
        << Shipped() << QByteArray("10") + I32(0) << false << false << invalid << kShippedListing;
    // The shipped units are already loaded when custom.dat fails, so they stay in the listing.
    QTest::newRow("custom.dat with a duplicate")
        << Shipped() << File({Category("Area", {Unit("Plot", 1.0), Unit("PLOT", 2.0)})}) << false << false
        << ErrorText("A unit with the name 'PLOT' already exists.") << kShippedListing;
    QTest::newRow("custom.dat cut short") << Shipped() << File({Category("Area", {Unit("Plot", 1.0)})}).left(9) << false
                                          << false << invalid << kShippedListing;
}

void TestDataFiles::loadCatalogue()
{
    QFETCH(QByteArray, units);
    QFETCH(QByteArray, custom);
    QFETCH(bool, readOnly);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QStringList, listing);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    if (!units.isNull())
        QVERIFY(WriteFile(folder + "units.dat", units));
    if (!custom.isNull())
        QVERIFY(WriteFile(folder + "custom.dat", custom));

    TConvCategories catalogue;
    // No expected listing contains Stale, so LoadCatalogueFiles replaces what the catalogue held,
    // even when it fails.
    catalogue.AddCategory("Stale")->AddUnit("Old");
    const TLoadResult result = LoadCatalogueFiles(catalogue, folder, readOnly);

    QCOMPARE(result.Ok, ok);
    // chopped(1) drops the '*' before the prefix check.
    if (message.endsWith('*'))
        QVERIFY2(result.Message.startsWith(message.chopped(1)), qPrintable(result.Message));
    else
        QCOMPARE(result.Message, message);
    QCOMPARE(Listing(catalogue), listing);
    // Read-only mode never rewrites a file.
    if (readOnly) {
        QCOMPARE(ReadFile(folder + "units.dat"), units);
        if (!custom.isNull())
            QCOMPARE(ReadFile(folder + "custom.dat"), custom);
    }
}

void TestDataFiles::droppedCustomUnitIsNotSavedAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    QVERIFY(WriteFile(folder + "units.dat", Shipped()));
    // foot repeats the shipped Foot without regard to case, so it is dropped at load; the save
    // then writes only Cubit.
    QVERIFY(WriteFile(folder + "custom.dat", File({Category("Length", {Unit("Cubit", 2.0), Unit("foot", 99.0)})})));

    TConvCategories catalogue;
    QVERIFY(LoadCatalogueFiles(catalogue, folder, false).Ok);
    SaveCustomUnits(catalogue, folder);

    QCOMPARE(ReadFile(folder + "custom.dat").toHex(' '), File({Category("Length", {Unit("Cubit", 2.0)})}).toHex(' '));
}

void TestDataFiles::saveCustomUnits_data()
{
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<QByteArray>("expected");

    // With no custom unit to write, the file holds only the same six bytes as File({}).
    QTest::newRow("no custom units") << QStringList{"Length|Metre|1|s"} << QByteArray::fromHex("31 31 00 00 00 00");
    QTest::newRow("empty catalogue") << QStringList{} << QByteArray::fromHex("31 31 00 00 00 00");
    // Only categories that hold custom units are written, with their shipped units left out, and
    // in sorted order: Area before Mass.
    QTest::newRow("categories with shipped units only are left out")
        << QStringList{"Length|Metre|1|s", "Mass|Stone|0.157|c", "Volume|Litre|1|s", "Area|Plot|0.25|c",
                       "Area|Acre|0.000247|s"}
        << File({Category("Area", {Unit("Plot", 0.25)}), Category("Mass", {Unit("Stone", 0.157)})});
}

void TestDataFiles::saveCustomUnits()
{
    QFETCH(QStringList, content);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    // custom.dat starts as 100 bytes of filler, so the expected bytes show that the save replaces
    // the file instead of adding to it.
    QVERIFY(WriteFile(folder + "custom.dat", QByteArray(100, 'x')));

    TConvCategories catalogue;
    Fill(catalogue, content);
    SaveCustomUnits(catalogue, folder);

    QCOMPARE(ReadFile(folder + "custom.dat").toHex(' '), expected.toHex(' '));
    // CustomUnitsBytes gives the very bytes that SaveCustomUnits writes, without going through a
    // file.
    QCOMPARE(CustomUnitsBytes(catalogue), expected);
    // Nothing else is left behind in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"custom.dat"});
}

void TestDataFiles::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("customIsFolder");
    QTest::addColumn<QString>("message");

    // The '*' marks a prefix: the real message goes on past the part shown.
    QTest::newRow("name outside the code page")
        << QStringLiteral("\u2126 thing") << false
        << QStringLiteral("The name '\u2126 thing' cannot be stored in the data file. The data file cannot store the "
                          "character '\u2126' (U+2126).*");
    // A folder named custom.dat cannot be replaced by a file, so the save has to fail.
    QTest::newRow("custom.dat cannot be replaced") << "Widget" << true << "Cannot create file \"*";
}

void TestDataFiles::failedSaveKeepsOldFile()
{
    QFETCH(QString, unit);
    QFETCH(bool, customIsFolder);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    const QByteArray old = File({Category("Area", {Unit("Plot", 0.25)})});
    if (customIsFolder)
        QVERIFY(QDir(folder).mkdir("custom.dat"));
    else
        QVERIFY(WriteFile(folder + "custom.dat", old));

    TConvCategories catalogue;
    // Plot can be stored; the second unit comes from the data row.
    Fill(catalogue, {"Area|Plot|0.25|c", "Area|" + unit + "|3|c"});
    try {
        SaveCustomUnits(catalogue, folder);
        QFAIL("the save reported success");
    } catch (const EConvError& error) {
        QVERIFY2(error.Message().startsWith(message.chopped(1)), qPrintable(error.Message()));
    }
    // The old custom.dat keeps its bytes after a failed save.
    if (!customIsFolder)
        QCOMPARE(ReadFile(folder + "custom.dat"), old);
    // No temporary file is left behind. Where custom.dat is a folder, the Files filter lists
    // nothing at all.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             customIsFolder ? QStringList{} : QStringList{"custom.dat"});
}

#ifdef Q_OS_UNIX
namespace {

// The exit code the child uses when it cannot change user; the test turns it into a skip.
constexpr int kCannotDropPrivileges = 77;

// Runs the check in a child process as a user who may not create files in the folder: as
// "nobody" when the tests run as root (who may write anywhere), else as the user running
// the tests. Returns the child's exit code: 0 when check returned true.
int RunWithoutFolderRights(const std::function<bool()>& check)
{
    const pid_t child = fork();
    // -1 when fork fails, the same value returned when the child cannot be waited for.
    if (child < 0)
        return -1;
    if (child == 0) {
        // Root may create files anywhere, so only a root run switches user. Supplementary groups
        // and the group are dropped before the user, because once setuid succeeds the process can
        // no longer change them.
        if (geteuid() == 0) {
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0)
                _exit(kCannotDropPrivileges);
        }
        bool ok = false;
        try {
            // An exception from check counts as failure instead of escaping the child.
            ok = check();
        } catch (...) {
        }
        // _exit ends the child without running exit handlers or destructors, which belong to the
        // parent's copy of the test state.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // -1 when the wait fails or the child did not exit normally, for example when a signal ended
    // it.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace
#endif

void TestDataFiles::writesInPlaceInLockedFolder_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::newRow("custom units saved") << false;
    QTest::newRow("old layout converted at load") << true;
}

// A folder that takes no new files, holding data files the user may write: saving and the
// old-layout conversion rewrite the files in place.
void TestDataFiles::writesInPlaceInLockedFolder()
{
    QFETCH(bool, legacy);
#ifndef Q_OS_UNIX
    // A folder that takes no new file while its files stay writable is made with permission
    // bits and a user without rights to the folder; Windows has neither in this form.
    Q_UNUSED(legacy);
    QSKIP("needs permission bits and a second user");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + '/';
    // The data files are readable and writable by everyone, so the user running the check can
    // rewrite them.
    const QFileDevice::Permissions anyReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Read and search rights only, so no user without special rights can create a file in the
    // folder.
    const QFileDevice::Permissions lockedFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (legacy) {
        QVERIFY(WriteFile(folder + "units.dat", OldUnits({OldCategory(1, "Length")}, {OldUnit(1, "Metre", 1.0)})));
        QVERIFY(WriteFile(folder + "custom.dat", OldCustom({OldUnit(1, "Cubit", 2.0)})));
    } else {
        QVERIFY(WriteFile(folder + "units.dat", Shipped()));
        QVERIFY(WriteFile(folder + "custom.dat", QByteArray(100, 'x')));
    }
    for (const char* name : {"units.dat", "custom.dat"})
        QVERIFY(QFile::setPermissions(folder + name, anyReadWrite));
    QVERIFY(QFile::setPermissions(dir.path(), lockedFolder));

    const int result = RunWithoutFolderRights([&] {
        // Only meaningful where the folder really refuses new files.
        if (QFile(folder + "probe").open(QIODevice::WriteOnly))
            return false;
        if (legacy) {
            TConvCategories catalogue;
            // With the old layout, loading converts and rewrites both files, so Ok shows the
            // conversion succeeded where no new file could be created.
            return LoadCatalogueFiles(catalogue, folder, false).Ok;
        }
        TConvCategories catalogue;
        Fill(catalogue, {"Area|Plot|0.25|c"});
        SaveCustomUnits(catalogue, folder);
        return true;
    });
    // The owner gets write rights back, so QTemporaryDir can remove the folder, and the skip below
    // does not leave it locked.
    QVERIFY(QFile::setPermissions(dir.path(), lockedFolder | QFileDevice::WriteOwner));
    if (result == kCannotDropPrivileges)
        QSKIP("cannot run the check as a user without rights to the folder");
    QCOMPARE(result, 0);

    if (legacy) {
        // Both files were rewritten in place, as their new leading bytes show.
        QVERIFY(ReadFile(folder + "units.dat").startsWith("11"));
        QVERIFY(ReadFile(folder + "custom.dat").startsWith("11"));
    } else {
        QCOMPARE(ReadFile(folder + "custom.dat"), File({Category("Area", {Unit("Plot", 0.25)})}));
    }
    // Neither path created a file in the folder: only the two data files are left.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{"custom.dat", "units.dat"}));
#endif
}

QTEST_GUILESS_MAIN(TestDataFiles)
#include "TestDataFiles.moc"
