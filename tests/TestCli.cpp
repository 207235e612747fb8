/*
 * Runs the built morvex program as a child process for each of its commands and checks the exit
 * code, standard output and standard error against fixed expectations. The unit data is built byte
 * by byte by DataFile and the legacy helpers. initTestCase writes kShipped and kCustom once into
 * FData, which most tests pass with --data-dir, while tests that need other files make their own
 * temporary folder. Most tests pair a QTest data slot (the _data table) with a slot that fetches
 * one row and calls Run, which starts the program, feeds standard input, closes it and waits for
 * the end. The expectations use the tool's exit codes: 0 for success, 1 when a value cannot be
 * read or converted, 2 for usage or lookup errors, and 3 for data file or output failures.
 */
#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "tests/CatalogueBytes.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

#ifdef Q_OS_WIN
#include <QLibrary>
#include <QLocale>
#include <QSettings>
#include <QVariant>
#endif

namespace {

// Data files written byte by byte, so that the tests do not depend on the writer they check.
struct TUnitRec
{
    // Written by PutName as a length-prefixed run of bytes, so whatever bytes are given reach the
    // file unchanged.
    QByteArray Name;
    // Written as an 8-byte little-endian double. In kShipped the category's factor-1 unit is the
    // reference: Kilometre 0.001 and Foot 3.280839895013123 count how many of each make one Metre.
    // So 2 km to feet is 2 / 0.001 × 3.280839895013123 = 6561.67979002625.
    double Factor;
};
// One category in the current layout: a name and its units. DataFile writes the units in list
// order, and the listing tests expect the program to print them sorted by name, whatever that
// order was.
struct TCatRec
{
    QByteArray Name;
    QList<TUnitRec> Units;
};

// Appends the four bytes of value least significant first, whatever the host's byte order: 1
// becomes 01 00 00 00 and -5 becomes FB FF FF FF.
void PutInt(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Appends the eight bytes of the double's bit pattern, least significant first, so the file has
// the same bytes on every host.
void PutDouble(QByteArray& out, double value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

// A name is its byte count as a 32-bit integer followed by the bytes, with no terminator; "Foot"
// takes 4 + 4 = 8 bytes. The count always matches the bytes here, so the tests that need a wrong
// length field build it by hand in withNameLength.
void PutName(QByteArray& out, const QByteArray& name)
{
    PutInt(out, qint32(name.size()));
    out.append(name);
}

// Current layout: the header "11", the category count, then for each category its name, its unit
// count and each unit's name and factor. One category "Speed" with one unit "Metre" gives 2 + 4 +
// (4 + 5) + 4 + (4 + 5) + 8 = 36 bytes.
QByteArray DataFile(const QList<TCatRec>& categories)
{
    // The two ASCII characters at the start tell the layouts apart: the legacy helpers write "10",
    // and legacyFilesFollowReadOnly expects rewritten files to begin with "11".
    QByteArray out("11");
    PutInt(out, qint32(categories.size()));
    for (const TCatRec& category : categories) {
        PutName(out, category.Name);
        PutInt(out, qint32(category.Units.size()));
        for (const TUnitRec& unit : category.Units) {
            PutName(out, unit.Name);
            PutDouble(out, unit.Factor);
        }
    }
    return out;
}

// The older layout: numbered categories, units pointing at them by number.
QByteArray LegacyUnitsFile(const QList<QPair<quint8, QByteArray>>& categories,
                           const QList<QPair<quint8, TUnitRec>>& units)
{
    // Legacy layout: the header "10", the category count, and each category as a one-byte number
    // and its name. Then come the unit count and, for each unit, two fixed bytes, the one-byte
    // number of its category, its name and its factor.
    QByteArray out("10");
    PutInt(out, qint32(categories.size()));
    for (const auto& [number, name] : categories) {
        // Only one byte holds the number, so it ranges from 0 to 255, and units find their
        // category through it rather than by position.
        out.append(char(number));
        PutName(out, name);
    }
    PutInt(out, qint32(units.size()));
    for (const auto& [number, unit] : units) {
        // The length is passed because the bytes are not a plain text string; every unit gets the
        // same two bytes.
        out.append("\xAB\xCD", 2);
        out.append(char(number));
        PutName(out, unit.Name);
        PutDouble(out, unit.Factor);
    }
    return out;
}

// The legacy custom file has no category table of its own. Its units name a category by the number
// used in the legacy units file beside it, which is how legacyFilesFollowReadOnly expects Pound
// under number 9 to land in Mass.
QByteArray LegacyCustomFile(const QList<QPair<quint8, TUnitRec>>& units)
{
    QByteArray out("10");
    PutInt(out, qint32(units.size()));
    for (const auto& [number, unit] : units) {
        // The explicit length 2 is needed: QByteArray built from "\0\0" alone would stop at the
        // first zero and append nothing.
        out.append("\0\0", 2);
        out.append(char(number));
        PutName(out, unit.Name);
        PutDouble(out, unit.Factor);
    }
    return out;
}

// Written to units.dat. Metre and Kilometre sit in both Length and Speed, so naming them alone is
// ambiguous, while Foot is only in Length. The temperature factors are all 1, yet convert expects
// 100 °C to give 212 °F, so those units are not converted by factor.
const QList<TCatRec> kShipped = {
    {"Temperature", {{"Degrees Celsius", 1}, {"Degrees Fahrenheit", 1}, {"Degrees Kelvin", 1}, {"Degrees Rankine", 1}}},
    {"Length", {{"Metre", 1}, {"Kilometre", 0.001}, {"Foot", 3.280839895013123}}},
    {"Speed", {{"Metre", 1}, {"Kilometre", 0.001}}},
};
// A unit of the user's own in a shipped category, one in a category of its own, and one
// that a shipped unit hides.
const QList<TCatRec> kCustom = {
    {"length", {{"Furlong", 0.004970969537898672}, {"FOOT", 99}}},
    {"Horse Racing", {{"Furlong", 1}, {"Mile", 0.125}}},
};

// What Run hands back. ExitCode stays -1 when the program did not start, did not finish within the
// limit or did not exit normally, so such a run fails every comparison with 0, 1, 2 or 3.
struct TRun
{
    int ExitCode = -1;
    // Filled only once the process has ended, after the bytes have passed through
    // Bytes::PrintedText and been decoded as UTF-8.
    QString Out;
    QString Err;
};

#ifdef Q_OS_WIN
// Wine's ntdll has an export of its own that Windows' has not.
bool RunningUnderWine()
{
    // resolve gives null when the library or the symbol cannot be found, so this is true only
    // where ntdll exports that function.
    return QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version") != nullptr;
}

// The user's decimal and thousands separators in the regional settings, set for the life of
// the object; the earlier values come back at its end. A program started meanwhile reads
// them as Windows' regional settings (QLocale::system()).
class TRegionalSeparators
{
public:
    // Only stores the wanted separators; the registry is untouched until Set is called.
    TRegionalSeparators(const QString& decimal, const QString& thousands) : FDecimal(decimal), FThousands(thousands) {}
    ~TRegionalSeparators()
    {
        // Nothing to put back when Set was never called or returned before writing because a value
        // was absent.
        if (!FSet)
            return;
        // Writes back the QVariant values read in Set, so the user's settings return as they were
        // read.
        QSettings settings(QString(kKey), QSettings::NativeFormat);
        settings.setValue(kDecimal, FOldDecimal);
        settings.setValue(kThousands, FOldThousands);
    }
    // A copy would restore the same values a second time at its own end, possibly over another
    // object's changes, so copying is refused.
    TRegionalSeparators(const TRegionalSeparators&) = delete;
    TRegionalSeparators& operator=(const TRegionalSeparators&) = delete;

    // Reads both old values first. If either is absent it returns false and writes nothing, so the
    // destructor has nothing to undo. Otherwise it writes the new separators and reports whether
    // the registry accepted them.
    bool Set()
    {
        QSettings settings(QString(kKey), QSettings::NativeFormat);
        FOldDecimal = settings.value(kDecimal);
        FOldThousands = settings.value(kThousands);
        if (!FOldDecimal.isValid() || !FOldThousands.isValid())
            return false;
        // Set before the writes, so the destructor restores the old values even when writing or
        // syncing fails.
        FSet = true;
        settings.setValue(kDecimal, FDecimal);
        settings.setValue(kThousands, FThousands);
        // Flushed at once, so a program started right after Set already reads the new values.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

private:
    // The per-user key where Windows keeps the regional number format; kDecimal and kThousands are
    // its value names for the two separators.
    static constexpr QLatin1String kKey{"HKEY_CURRENT_USER\\Control Panel\\International"};
    static constexpr QLatin1String kDecimal{"sDecimal"};
    static constexpr QLatin1String kThousands{"sThousand"};

    QString FDecimal;
    QString FThousands;
    // The old values as read, kept as QVariant so they go back with the type they had.
    QVariant FOldDecimal;
    QVariant FOldThousands;
    bool FSet = false;
};
#endif

// Splits text into lines without the empty entry a final line break would leave: "a\nb\n" gives
// {"a", "b"}, "a\nb" gives the same, and "" gives an empty list.
QStringList Lines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Each slot runs as a test in declaration order, after initTestCase. A slot named x_data fills the
// table of rows that QTest passes one by one to x.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void convert_data();
    void convert();
    void convertInputLines_data();
    void convertInputLines();
    void convertAnswersEachLineAtOnce();
    void table_data();
    void table();
    void complete_data();
    void complete();
    void shellCompletion_data();
    void shellCompletion();
    void listings_data();
    void listings();
    void dataFileFailures_data();
    void dataFileFailures();
    void legacyFilesFollowReadOnly();
    void readOnlyCustomFileStopsConversion();
    void dumpRefusesOtherFiles_data();
    void dumpRefusesOtherFiles();

    void format_data();
    void format();
    void parse_data();
    void parse();
    void outputThatCannotBeWrittenFails();
    void hexRoundTrip_data();
    void hexRoundTrip();
    void regionalSeparators_data();
    void regionalSeparators();
    void nameOrderOfTheLocale_data();
    void nameOrderOfTheLocale();
    void usageErrors_data();
    void usageErrors();
    void commandHelp_data();
    void commandHelp();

private:
    // Starts the program under test with args, writes input to its standard input and adds env
    // entries, each of the form NAME=value, to the inherited environment.
    TRun Run(const QStringList& args, const QByteArray& input = {}, const QStringList& env = {});

    // Full path of the morvex executable, found in initTestCase.
    QString FMorvex;
    // Lives as long as the test object, so FData and its two files stay in place for every test
    // and are removed at the end.
    QTemporaryDir FDir;
    QString FData; // units.dat and custom.dat of kShipped and kCustom
};

// Starts the process, writes all of input, closes standard input, waits up to 60 s and reads both
// output streams only after the exit. A failure at any step leaves ExitCode at -1 and the texts
// empty.
TRun TestCli::Run(const QStringList& args, const QByteArray& input, const QStringList& env)
{
    QProcess process;
    // Without entries the child inherits the test's environment unchanged.
    if (!env.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : env)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(environment);
    }
    process.start(FMorvex, args);
    TRun run;
    if (!process.waitForStarted())
        return run;
    if (!input.isEmpty())
        process.write(input);
    // Closed in every case, so a command that reads lines from standard input sees the end at
    // once. Without this, "convert Foot Metre" with no input would wait until the time limit.
    process.closeWriteChannel();
    // A timeout or a crash ends here. kill stops a program still running, and the run reports
    // ExitCode -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(Bytes::PrintedText(process.readAllStandardOutput()));
    run.Err = QString::fromUtf8(Bytes::PrintedText(process.readAllStandardError()));
    return run;
}

// Runs once before all other tests. It fails the whole test case when MORVEX_BIN_DIR is unset or
// names no executable morvex, then writes the shared data files.
void TestCli::initTestCase()
{
    const QString bin = qEnvironmentVariable("MORVEX_BIN_DIR");
    QVERIFY2(!bin.isEmpty(), "MORVEX_BIN_DIR is not set");
    FMorvex = Bytes::ProgramFile(bin, QStringLiteral("morvex"));
    QVERIFY2(QFileInfo(FMorvex).isExecutable(), qPrintable(FMorvex));
    QVERIFY(FDir.isValid());
    // A subfolder holding the two shared files; each test that needs other files makes its own
    // QTemporaryDir.
    FData = FDir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(FData));
    QVERIFY(Bytes::WriteFile(FData + QStringLiteral("/units.dat"), DataFile(kShipped)));
    QVERIFY(Bytes::WriteFile(FData + QStringLiteral("/custom.dat"), DataFile(kCustom)));
}

// errContains is a piece that must appear in standard error; an empty one checks nothing there.
// Exit 1 rows print N/A on standard output, and exit 2 rows print nothing there.
void TestCli::convert_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errContains");

    using L = QStringList;
    QTest::newRow("celsius to fahrenheit") << L{"100", "Degrees Celsius", "Degrees Fahrenheit"} << 0 << "212\n"
                                           << "";
    QTest::newRow("celsius to kelvin") << L{"100", "Degrees Celsius", "Degrees Kelvin"} << 0 << "373.15\n"
                                       << "";
    QTest::newRow("celsius to rankine") << L{"100", "Degrees Celsius", "Degrees Rankine"} << 0 << "671.67\n"
                                        << "";
    QTest::newRow("negative value") << L{"-40", "Degrees Celsius", "Degrees Fahrenheit"} << 0 << "-40\n"
                                    << "";
    // Names match regardless of case, and 0 K is -273.15 °C, an offset no factor alone could give.
    QTest::newRow("names ignore case") << L{"0", "DEGREES KELVIN", "degrees celsius"} << 0 << "-273.15\n"
                                       << "";
    QTest::newRow("linear") << L{"2", "Kilometre", "Foot", "--category", "Length"} << 0 << "6561.67979002625\n"
                            << "";
    // Foot exists only in Length, so no --category is needed; 1 / 3.280839895013123 = 0.3048.
    QTest::newRow("one shared category") << L{"1", "Foot", "Metre"} << 0 << "0.3048\n"
                                         << "";
    // The custom category "length" merges with the shipped "Length", so the category name matches
    // regardless of case. 1 / 0.004970969537898672 = 201.168 metres.
    QTest::newRow("custom unit") << L{"1", "furlong", "metre", "--category", "LENGTH"} << 0 << "201.168\n"
                                 << "";
    // Mile and Furlong appear together only in the custom category Horse Racing, so it is found
    // without --category; 1 / 0.125 = 8.
    QTest::newRow("custom category") << L{"1", "Mile", "Furlong"} << 0 << "8\n"
                                     << "";
    // custom.dat gives FOOT a factor of 99, but the shipped Foot wins. The result is
    // 3.280839895013123 shown with 15 significant digits.
    QTest::newRow("shipped unit wins over custom")
        << L{"1", "Metre", "Foot", "--category", "Length"} << 0 << "3.28083989501312\n"
        << "";
    // Notation 2 with precision 2 rounds to two decimals and groups thousands: 1234567.891 becomes
    // 1,234,567.89.
    QTest::newRow("notation and digits") << L{"1234567.891", "Metre", "Metre",       "--category", "Length",
                                              "--notation",  "2",     "--precision", "2"}
                                         << 0 << "1,234,567.89\n"
                                         << "";
    // With comma as decimal and dot as thousands, "1.234,5" reads as 1234.5, and notation 1 prints
    // it without grouping.
    QTest::newRow("typed separators") << L{"1.234,5", "Foot",       "Foot", "--decimal",   ",", "--thousands",
                                           ".",       "--notation", "1",    "--precision", "1"}
                                      << 0 << "1234,5\n"
                                      << "";

    QTest::newRow("unreadable value") << L{"abc", "Foot", "Metre"} << 1 << "N/A\n"
                                      << "";
    // 1e308 km is 1e311 m, and 1e311 × 3.28 ft goes past the largest double (about 1.8e308), so
    // the tool prints N/A and exits with 1.
    QTest::newRow("result out of range") << L{"1e308", "Kilometre", "Foot"} << 1 << "N/A\n"
                                         << "";

    // Metre and Kilometre share two categories, so the message lists both; --category settles it,
    // as in "ambiguous settled".
    QTest::newRow("ambiguous") << L{"1", "Metre", "Kilometre"} << 2 << ""
                               << "(Length, Speed)";
    QTest::newRow("ambiguous asks for --category") << L{"1", "metre", "kilometre"} << 2 << ""
                                                   << "--category";
    QTest::newRow("ambiguous settled") << L{"1", "Metre", "Kilometre", "--category", "speed"} << 0 << "0.001\n"
                                       << "";
    QTest::newRow("unknown unit") << L{"1", "Parsec", "Metre"} << 2 << ""
                                  << "Parsec";
    QTest::newRow("unknown category") << L{"1", "Metre", "Foot", "--category", "Area"} << 2 << ""
                                      << "Area";
    // Foot belongs to Length only, so inside Speed it is not found.
    QTest::newRow("unit not in category") << L{"1", "Metre", "Foot", "--category", "Speed"} << 2 << ""
                                          << "Foot";
    QTest::newRow("different categories") << L{"1", "Foot", "Degrees Celsius"} << 2 << ""
                                          << "one category";
    // One argument is too few; the usage text names the expected arguments.
    QTest::newRow("missing argument") << L{"Foot"} << 2 << ""
                                      << "[VALUE] FROM TO";
}

// --data-dir comes before the row's arguments, so options in a row follow its values. Standard
// output is compared exactly, but standard error must be empty only for exit 0.
void TestCli::convert()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errContains);

    const TRun run = Run(QStringList{QStringLiteral("convert"), QStringLiteral("--data-dir"), FData} + args);
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, out);
    if (!errContains.isEmpty())
        QVERIFY2(run.Err.contains(errContains), qPrintable(run.Err));
    if (exitCode == 0)
        QCOMPARE(run.Err, QString());
}

void TestCli::listings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    using L = QStringList;
    // Sorted by name. The custom category Horse Racing joins, and "length" merges with Length, so
    // four categories result rather than five.
    QTest::newRow("categories in name order") << L{"categories"} << 0 << "Horse Racing\nLength\nSpeed\nTemperature\n";
    // Each line is name, factor and source, separated by tabs. Factors are printed with all the
    // digits needed (3.280839895013123), unlike convert's 15, and the hidden custom FOOT does not
    // appear.
    QTest::newRow("units of one category")
        << L{"units", "LENGTH"} << 0
        << "Foot\t3.280839895013123\tbuilt-in\nFurlong\t0.004970969537898672\tcustom\nKilometre\t0.001\tbuilt-in\n"
           "Metre\t1\tbuilt-in\n";
    QTest::newRow("units of a custom category")
        << L{"units", "Horse Racing"} << 0 << "Furlong\t1\tcustom\nMile\t0.125\tcustom\n";
    // Without a category every unit is listed with its category first, sorted by category and then
    // by unit.
    QTest::newRow("all units") << L{"units"} << 0
                               << "Horse Racing\tFurlong\t1\tcustom\n"
                                  "Horse Racing\tMile\t0.125\tcustom\n"
                                  "Length\tFoot\t3.280839895013123\tbuilt-in\n"
                                  "Length\tFurlong\t0.004970969537898672\tcustom\n"
                                  "Length\tKilometre\t0.001\tbuilt-in\n"
                                  "Length\tMetre\t1\tbuilt-in\n"
                                  "Speed\tKilometre\t0.001\tbuilt-in\n"
                                  "Speed\tMetre\t1\tbuilt-in\n"
                                  "Temperature\tDegrees Celsius\t1\tbuilt-in\n"
                                  "Temperature\tDegrees Fahrenheit\t1\tbuilt-in\n"
                                  "Temperature\tDegrees Kelvin\t1\tbuilt-in\n"
                                  "Temperature\tDegrees Rankine\t1\tbuilt-in\n";
    // An unknown category, two categories, or an argument to categories are all usage or lookup
    // errors with nothing on standard output.
    QTest::newRow("unknown category") << L{"units", "Area"} << 2 << "";
    QTest::newRow("two categories") << L{"units", "Length", "Speed"} << 2 << "";
    QTest::newRow("categories takes no argument") << L{"categories", "Length"} << 2 << "";
}

// Only the exit code and standard output are checked; standard error may hold anything.
void TestCli::listings()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);

    const TRun run = Run(args + QStringList{QStringLiteral("--data-dir"), FData});
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, out);
}

void TestCli::dataFileFailures_data()
{
    // An empty optional means the file is not written at all, while an empty QByteArray writes an
    // empty file.
    QTest::addColumn<std::optional<QByteArray>>("units");
    QTest::addColumn<std::optional<QByteArray>>("custom");
    QTest::addColumn<QString>("reason"); // the failure's own message; empty: any

    const QByteArray good = DataFile(kShipped);
    // A valid header and a category count with nothing after it: withCount(3) promises three
    // categories in a file of 6 bytes.
    auto withCount = [](qint32 count) {
        QByteArray out("11");
        PutInt(out, count);
        return out;
    };
    // One category whose name has the given length field, followed by a few bytes.
    auto withNameLength = [](qint32 length) {
        // With 0 the name is empty and the following bytes are read as the next fields. With -5 or
        // 0x7fffffff the length cannot match the six bytes that follow. Every such file must end
        // in an error rather than a catalogue.
        QByteArray out("11");
        PutInt(out, 1);
        PutInt(out, length);
        out.append("Length");
        PutInt(out, 0);
        return out;
    };
    // The program's own message for a file of the wrong form, expected as the second line of
    // standard error.
    const QString invalid = QString::fromLatin1(kInvalidDataFile);
    const std::optional<QByteArray> none;

    // With units.dat missing, any non-empty second line is accepted.
    QTest::newRow("units.dat missing") << none << none << "";
    // Beside a good custom.dat, so that the old-layout conversion does not stop at opening it.
    const std::optional<QByteArray> goodCustom = DataFile(kCustom);
    QTest::newRow("units.dat empty") << std::optional(QByteArray()) << goodCustom << invalid;
    QTest::newRow("units.dat wrong version") << std::optional(QByteArray("12\0\0\0\0", 6)) << goodCustom << invalid;
    QTest::newRow("units.dat one byte") << std::optional(QByteArray("1")) << goodCustom << invalid;
    // The same bad units.dat without custom.dat fails at a different point, so only a non-empty
    // second line is required.
    QTest::newRow("units.dat wrong version, no custom.dat") << std::optional(QByteArray("12\0\0\0\0", 6)) << none << "";
    QTest::newRow("units.dat ends early") << std::optional(withCount(3)) << none << "";
    // A count far beyond the file's size must still end as a data file failure.
    QTest::newRow("units.dat huge count") << std::optional(withCount(0x7fffffff)) << none << "";
    QTest::newRow("name length 0") << std::optional(withNameLength(0)) << none << "";
    QTest::newRow("name length negative") << std::optional(withNameLength(-5)) << none << "";
    QTest::newRow("name length huge") << std::optional(withNameLength(0x7fffffff)) << none << "";
    // Category names clash regardless of case, and the message names the later one, "LENGTH".
    QTest::newRow("duplicate category") << std::optional(
                                               DataFile({{"Length", {{"Metre", 1}}}, {"LENGTH", {{"Foot", 3}}}}))
                                        << none << QString::fromLatin1(kCategoryExists).arg(QStringLiteral("LENGTH"));
    QTest::newRow("duplicate unit") << std::optional(DataFile({{"Length", {{"Metre", 1}, {"metre", 2}}}})) << none
                                    << QString::fromLatin1(kUnitExists).arg(QStringLiteral("metre"));
    // These bytes are exactly what LegacyCustomFile({}) writes, a legacy custom file with no
    // units, yet beside a current units.dat it counts as a file of the wrong form.
    QTest::newRow("custom.dat wrong version")
        << std::optional(good) << std::optional(QByteArray("10\0\0\0\0", 6)) << invalid;
    QTest::newRow("custom.dat ends early") << std::optional(good) << std::optional(withCount(1)) << "";
    // Unit names in custom.dat clash regardless of case too; the message names the later
    // "FURLONG".
    QTest::newRow("custom.dat duplicate unit")
        << std::optional(good) << std::optional(DataFile({{"Length", {{"Furlong", 1}, {"FURLONG", 2}}}}))
        << QString::fromLatin1(kUnitExists).arg(QStringLiteral("FURLONG"));
}

// Every command that reads the catalogue ends with exit code 3 and the program's message,
// its carriage return turned into a line break.
void TestCli::dataFileFailures()
{
    QFETCH(std::optional<QByteArray>, units);
    QFETCH(std::optional<QByteArray>, custom);
    QFETCH(QString, reason);

    // A fresh folder for each row, so one row's files never reach another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (units)
        QVERIFY(Bytes::WriteFile(dir.filePath(QStringLiteral("units.dat")), *units));
    if (custom)
        QVERIFY(Bytes::WriteFile(dir.filePath(QStringLiteral("custom.dat")), *custom));

    // Three commands that each need the catalogue; every one must fail in the same way.
    const QList<QStringList> commands = {
        {QStringLiteral("categories")},
        {QStringLiteral("units")},
        {QStringLiteral("convert"), QStringLiteral("1"), QStringLiteral("Metre"), QStringLiteral("Metre")}};
    for (const QStringList& command : commands) {
        const TRun run = Run(command + QStringList{QStringLiteral("--data-dir"), dir.path()});
        QCOMPARE(run.ExitCode, 3);
        QCOMPARE(run.Out, QString());
        // The messages may carry a carriage return, which must not reach the output.
        QVERIFY2(!run.Err.contains(u'\r'), qPrintable(run.Err));
        const QStringList lines = Lines(run.Err);
        // Exactly two lines: the general message, then the reason.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString::fromLatin1(kErrorOpeningDataFile));
        if (!reason.isEmpty())
            QCOMPARE(lines[1], reason);
        else
            QVERIFY(!lines[1].isEmpty());
    }
}

void TestCli::convertInputLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    using L = QStringList;
    const L feetToMetres = {"Foot", "Metre"};
    QTest::newRow("lines") << feetToMetres << QByteArray("1\n2\n") << 0 << QByteArray("0.3048\n0.6096\n");
    // "-" as the value reads standard input, just as leaving the value out does.
    QTest::newRow("dash for the value") << (L{"-"} + feetToMetres) << QByteArray("1\n2\n") << 0
                                        << QByteArray("0.3048\n0.6096\n");
    // A bad line and an empty line each get N/A in their place; the lines after them are still
    // converted, and the exit code becomes 1.
    QTest::newRow("unreadable line") << feetToMetres << QByteArray("1\nabc\n2\n") << 1
                                     << QByteArray("0.3048\nN/A\n0.6096\n");
    QTest::newRow("empty line") << feetToMetres << QByteArray("1\n\n2\n") << 1 << QByteArray("0.3048\nN/A\n0.6096\n");
    // 1e308 km overflows in feet as in convert, and 1 km gives 1 / 0.001 × 3.280839895013123 =
    // 3280.83989501312.
    QTest::newRow("out of range") << L{"Kilometre", "Foot"} << QByteArray("1e308\n1\n") << 1
                                  << QByteArray("N/A\n3280.83989501312\n");
    // A last line without a line break is still converted and answered with one.
    QTest::newRow("no line end at the end")
        << feetToMetres << QByteArray("1\n2") << 0 << QByteArray("0.3048\n0.6096\n");
    QTest::newRow("CR LF") << feetToMetres << QByteArray("1\r\n2\r\n") << 0 << QByteArray("0.3048\n0.6096\n");
    // Blanks around the number are left to the number grammar, which accepts them.
    QTest::newRow("blanks kept for the grammar") << feetToMetres << QByteArray(" 1 \n") << 0 << QByteArray("0.3048\n");
    // No input gives no output and exit 0.
    QTest::newRow("no input") << feetToMetres << QByteArray() << 0 << QByteArray();
    QTest::newRow("options apply to every line")
        << L{"Metre", "Metre", "--category", "Length", "--notation", "2", "--precision", "1"}
        << QByteArray("1234.56\n7\n") << 0 << QByteArray("1,234.6\n7.0\n");
    // Far more than one read of the input and one write of the output; order kept.
    QByteArray many;
    // 50000 integers converted from Foot to Foot come back unchanged, so the expected output is
    // the input itself, in the same order.
    for (int i = 0; i < 50000; ++i)
        many += QByteArray::number(i) + '\n';
    QTest::newRow("many lines in order") << L{"Foot", "Foot", "--category", "Length"} << many << 0 << many;
}

// Without a value the tool converts each line of standard input: one answer a line.
void TestCli::convertInputLines()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);

    const TRun run = Run(QStringList{QStringLiteral("convert"), QStringLiteral("--data-dir"), FData} + args, input);
    // Standard error must stay empty even when a line fails: N/A goes to standard output only.
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out.toUtf8(), out);
}

// A program that feeds one value and waits gets its answer before it sends the next.
void TestCli::convertAnswersEachLineAtOnce()
{
    // QProcess is used directly because Run closes standard input before reading anything.
    QProcess process;
    process.start(FMorvex, {QStringLiteral("convert"), QStringLiteral("--data-dir"), FData, QStringLiteral("Foot"),
                            QStringLiteral("Metre")});
    QVERIFY(process.waitForStarted());
    for (const QByteArray& value : {QByteArray("1"), QByteArray("x"), QByteArray("2")}) {
        process.write(value + '\n');
        QByteArray answer;
        // Reads until a whole line has come, giving up after 10 s without new data. An answer held
        // back in a buffer until the end of input would fail here, naming the value.
        while (!answer.endsWith('\n') && process.waitForReadyRead(10000))
            answer += process.readAllStandardOutput();
        QVERIFY2(answer.endsWith('\n'), value.constData());
        QCOMPARE(Bytes::PrintedText(answer), value == "1"   ? QByteArray("0.3048\n")
                                             : value == "x" ? QByteArray("N/A\n")
                                                            : QByteArray("0.6096\n"));
    }
    // Closing standard input ends the program; it exits with 1 because "x" could not be read.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
}

void TestCli::table_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errContains");

    using L = QStringList;
    // Each line is the value and the unit, separated by a tab, sorted by unit name. The
    // temperatures come from formulas, not from the factors of 1.
    QTest::newRow("temperature by formula")
        << L{"100", "Degrees Celsius"} << QByteArray() << 0
        << "100\tDegrees Celsius\n212\tDegrees Fahrenheit\n373.15\tDegrees Kelvin\n671.67\tDegrees Rankine\n"
        << "";
    // The custom Furlong takes its place in name order, and the hidden custom FOOT is absent. 1 km
    // is 1000 × 0.004970969537898672 = 4.97096953789867 furlongs.
    QTest::newRow("custom units in the category's order")
        << L{"1", "KILOMETRE", "--category", "length"} << QByteArray() << 0
        << "3280.83989501312\tFoot\n4.97096953789867\tFurlong\n1\tKilometre\n1000\tMetre\n"
        << "";
    QTest::newRow("custom category") << L{"1", "Mile"} << QByteArray() << 0 << "8\tFurlong\n1\tMile\n"
                                     << "";
    // Notation 3 is scientific with a three-digit exponent. 1 ft is 0.3048 m, so 0.3048 ×
    // 0.004970969537898672 gives about 0.001515, printed as 1.52E-003.
    QTest::newRow("notation and digits")
        << L{"1", "Foot", "--notation", "3", "--precision", "3"} << QByteArray() << 0
        << "1.00E+000\tFoot\n1.52E-003\tFurlong\n3.05E-004\tKilometre\n3.05E-001\tMetre\n"
        << "";
    // When the value cannot be read, every unit of the table shows N/A.
    QTest::newRow("unreadable value") << L{"abc", "Mile"} << QByteArray() << 1 << "N/A\tFurlong\nN/A\tMile\n"
                                      << "";
    // Only the unit whose result leaves the double range is N/A; the others are shown.
    QTest::newRow("one result out of range")
        << L{"1e308", "Metre", "--category", "Length"} << QByteArray() << 1
        << "N/A\tFoot\n4.97096953789867E305\tFurlong\n1E305\tKilometre\n1E308\tMetre\n"
        << "";
    // Each input line gives one table, with an empty line between tables but none after the last.
    QTest::newRow("a table a line") << L{"-", "Mile"} << QByteArray("1\n2\n") << 0
                                    << "8\tFurlong\n1\tMile\n\n16\tFurlong\n2\tMile\n"
                                    << "";
    // A carriage return before the line break and a last line without one change nothing in the
    // answers.
    QTest::newRow("unreadable line") << L{"-", "Mile"} << QByteArray("x\r\n1") << 1
                                     << "N/A\tFurlong\nN/A\tMile\n\n8\tFurlong\n1\tMile\n"
                                     << "";
    QTest::newRow("no input") << L{"-", "Mile"} << QByteArray() << 0 << ""
                              << "";
    QTest::newRow("ambiguous unit") << L{"1", "Metre"} << QByteArray() << 2 << ""
                                    << "--category";
    QTest::newRow("unknown unit") << L{"1", "Parsec"} << QByteArray() << 2 << ""
                                  << "Parsec";
    QTest::newRow("unit not in category") << L{"1", "Foot", "--category", "Speed"} << QByteArray() << 2 << ""
                                          << "Foot";
    // Both one argument and three arguments are refused with the usage text.
    QTest::newRow("missing unit") << L{"1"} << QByteArray() << 2 << ""
                                  << "VALUE UNIT";
    QTest::newRow("two units") << L{"1", "Foot", "Metre"} << QByteArray() << 2 << ""
                               << "VALUE UNIT";
}

// The value in every unit of its category, through the same arithmetic as convert.
void TestCli::table()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errContains);

    const TRun run = Run(QStringList{QStringLiteral("table"), QStringLiteral("--data-dir"), FData} + args, input);
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, out);
    // Stricter than convert: standard error must be empty in every row that names no error piece,
    // including the exit 1 rows.
    if (!errContains.isEmpty())
        QVERIFY2(run.Err.contains(errContains), qPrintable(run.Err));
    else
        QCOMPARE(run.Err, QString());
}

void TestCli::complete_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");

    using L = QStringList;
    // Prefixes match regardless of case, and the names come out in their stored spelling.
    QTest::newRow("units ignoring case") << L{"DEG"}
                                         << "Degrees Celsius\nDegrees Fahrenheit\nDegrees Kelvin\nDegrees Rankine\n";
    // Furlong is in Length and in Horse Racing but is offered once.
    QTest::newRow("a name of two categories once") << L{"fur"} << "Furlong\n";
    // An empty last argument is a prefix that every unit of Speed matches.
    QTest::newRow("units of one category") << L{"--category", "speed", ""} << "Kilometre\nMetre\n";
    QTest::newRow("categories") << L{"--categories", "h"} << "Horse Racing\n";
    // No match gives empty output, still with exit 0.
    QTest::newRow("nothing begins so") << L{"zz"} << "";
}

// The names the shell's completion offers: from the data the tool reads, custom units too.
void TestCli::complete()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const TRun run = Run(QStringList{QStringLiteral("complete"), QStringLiteral("--data-dir"), FData} + args);
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, out);
}

void TestCli::shellCompletion_data()
{
    QTest::addColumn<QString>("line"); // the line up to the cursor; DATA stands for the data folder
    QTest::addColumn<QString>("word"); // the part the shell replaces, as bash hands it over
    QTest::addColumn<QStringList>("offers");

    using L = QStringList;
    QTest::newRow("command") << "morvex con"
                             << "con" << L{"convert"};
    QTest::newRow("commands") << "morvex t"
                              << "t" << L{"table"};
    QTest::newRow("option of a command") << "morvex table --prec"
                                         << "--prec" << L{"--precision"};
    // A name with a blank comes back with the blank escaped by a backslash, as typed.
    QTest::newRow("unit names escaped") << "morvex table --data-dir DATA 1 degrees\\ k"
                                        << "degrees\\ k" << L{"Degrees\\ Kelvin"};
    // Inside an open quote the shell hands over the word without the quote, and names come back
    // without escapes.
    QTest::newRow("unit names inside quotes") << "morvex convert --data-dir DATA 1 \"Degrees F"
                                              << "Degrees F" << L{"Degrees Fahrenheit"};
    QTest::newRow("all that begin so") << "morvex convert --data-dir DATA 1 Foot k"
                                       << "k" << L{"Kilometre"};
    // The line ends with a blank, so the word to complete is a new, empty one.
    QTest::newRow("units of the chosen category") << "morvex convert --data-dir DATA --category Speed 1 "
                                                  << "" << L{"Kilometre", "Metre"};
    // A value position gets no offers.
    QTest::newRow("a value is not completed") << "morvex convert --data-dir DATA -4"
                                              << "-4" << L{};
    QTest::newRow("category names") << "morvex units --data-dir DATA hor"
                                    << "hor" << L{"Horse\\ Racing"};
    QTest::newRow("category option") << "morvex table --data-dir DATA --category sp"
                                     << "sp" << L{"Speed"};
    QTest::newRow("data actions") << "morvex data build-"
                                  << "build-" << L{"build-terms"};
    QTest::newRow("update actions") << "morvex sign v"
                                    << "v" << L{"verify"};
    // The second program's completion script is found by its own name.
    QTest::newRow("update program's commands") << "morvex-update s"
                                               << "s" << L{"sign"};
    QTest::newRow("update program's options")
        << "morvex-update update check --pro"
        << "--pro" << L{"--proxy", "--proxy-password", "--proxy-password-stdin", "--proxy-user"};
}

// The installed completion script, sourced into bash, offers what the line calls for.
void TestCli::shellCompletion()
{
    QFETCH(QString, line);
    QFETCH(QString, word);
    QFETCH(QStringList, offers);
#ifdef Q_OS_WIN
    Q_UNUSED(line);
    Q_UNUSED(word);
    Q_UNUSED(offers);
    QSKIP("the completion is bash's, shipped with the Linux packages only");
#endif

    // The program is the line's first word; bash hands the words over split at blanks.
    const QString program = line.section(u' ', 0, 0);
    // The script is named after the program and taken from the source tree, so MORVEX_SOURCE_DIR
    // must be set.
    const QString script =
        qEnvironmentVariable("MORVEX_SOURCE_DIR") + QStringLiteral("/packaging/completion/") + program;
    QVERIFY2(QFileInfo::exists(script), qPrintable(script));
    // DATA is replaced only after the program word has been taken, so the data path never affects
    // which script is chosen.
    line.replace(QStringLiteral("DATA"), FData);
    QProcess bash;
    // In the script $0 is the completion file, $1 the built program beside FMorvex, $2 the line,
    // $3 the word and $4 the function. It fills COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD
    // as bash would, adds an empty word when the line ends in a blank, calls the function with the
    // program and the word, and prints each entry of COMPREPLY on its own line.
    bash.start(
        QStringLiteral("bash"),
        {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
         QStringLiteral("source \"$0\" && COMP_LINE=$2 && COMP_POINT=${#COMP_LINE} && "
                        "read -ra COMP_WORDS <<<\"$COMP_LINE\" && [[ $COMP_LINE != *' ' ]] || COMP_WORDS+=('') && "
                        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && \"$4\" \"$1\" \"$3\" && "
                        "printf '%s\\n' \"${COMPREPLY[@]}\""),
         script, QFileInfo(FMorvex).dir().filePath(program), line, word,
         program == QLatin1String("morvex") ? QStringLiteral("_morvex") : QStringLiteral("_morvex_update")});
    QVERIFY(bash.waitForFinished(60000));
    // Any message from bash or from the script fails the row, and so does a non-zero exit.
    QCOMPARE(QString::fromUtf8(bash.readAllStandardError()), QString());
    QCOMPARE(bash.exitCode(), 0);
    // Empty lines are dropped and the rest sorted, so the comparison does not depend on the order
    // the function filled COMPREPLY.
    QStringList got = Lines(QString::fromUtf8(bash.readAllStandardOutput()));
    got.removeAll(QString());
    got.sort();
    QCOMPARE(got, offers);
}

void TestCli::dumpRefusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A fixed seed and a fixed multiply-add step give the same 4096 bytes on every run; each byte
    // is the top eight bits of the state.
    QByteArray noise(4096, '\0');
    quint32 state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    QTest::newRow("empty") << QByteArray();
    // The right length for a header and a count, but a version the loader does not know.
    QTest::newRow("wrong version") << QByteArray("12\0\0\0\0\0\0", 8);
    QTest::newRow("random bytes") << noise;
    QTest::newRow("text without fields") << QByteArray("hello");
}

// A file that is neither unit data nor a glossary is refused with the loader's message,
// never dumped as an empty glossary.
void TestCli::dumpRefusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("other.dat"));
    QVERIFY(Bytes::WriteFile(path, bytes));

    // data dump takes the file path directly, so no data folder is given.
    const TRun run = Run({QStringLiteral("data"), QStringLiteral("dump"), path});
    QCOMPARE(run.ExitCode, 3);
    QCOMPARE(run.Out, QString());
    // The loader's message for a file of the wrong form must appear on standard error.
    QVERIFY2(run.Err.contains(QString::fromLatin1(kInvalidDataFile)), qPrintable(run.Err));
}

void TestCli::legacyFilesFollowReadOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString unitsPath = dir.filePath(QStringLiteral("units.dat"));
    const QString customPath = dir.filePath(QStringLiteral("custom.dat"));
    // Legacy files with categories numbered 7 and 9; the units point at them by those numbers.
    const QByteArray oldUnits =
        LegacyUnitsFile({{7, "Length"}, {9, "Mass"}}, {{7, {"Metre", 1}}, {7, {"Foot", 3.28}}, {9, {"Gram", 1}}});
    const QByteArray oldCustom = LegacyCustomFile({{9, {"Pound", 0.0022}}});
    QVERIFY(Bytes::WriteFile(unitsPath, oldUnits));
    QVERIFY(Bytes::WriteFile(customPath, oldCustom));

    // Asked to stay read-only: the files are out of date and stay as they are.
    TRun run =
        Run({QStringLiteral("categories"), QStringLiteral("--readonly"), QStringLiteral("--data-dir"), dir.path()});
    // Out-of-date files under --readonly end in exit 3 with exactly the read-only message and
    // nothing more.
    QCOMPARE(run.ExitCode, 3);
    QCOMPARE(run.Err, QString::fromLatin1(kReadOnlyOutOfDate) + u'\n');
    // Both files are unchanged byte for byte. This check must come before the next run, which
    // rewrites them.
    QCOMPARE(Bytes::ReadFile(unitsPath), oldUnits);
    QCOMPARE(Bytes::ReadFile(customPath), oldCustom);

    // Writable files are brought to the current layout and then read.
    run = Run({QStringLiteral("units"), QStringLiteral("--data-dir"), dir.path()});
    // Without --readonly the same files are converted and read in one run, with nothing on
    // standard error.
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 0);
    // Pound came from the legacy custom file with category number 9, so it is listed under Mass
    // and marked custom.
    QCOMPARE(run.Out, QStringLiteral("Length\tFoot\t3.28\tbuilt-in\nLength\tMetre\t1\tbuilt-in\n"
                                     "Mass\tGram\t1\tbuilt-in\nMass\tPound\t0.0022\tcustom\n"));
    // Both files now begin with the current layout's header.
    QVERIFY(Bytes::ReadFile(unitsPath).startsWith("11"));
    QVERIFY(Bytes::ReadFile(customPath).startsWith("11"));
}

void TestCli::readOnlyCustomFileStopsConversion()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString unitsPath = dir.filePath(QStringLiteral("units.dat"));
    const QString customPath = dir.filePath(QStringLiteral("custom.dat"));
    // A legacy pair whose custom file is valid but empty.
    const QByteArray oldUnits = LegacyUnitsFile({{1, "Length"}}, {{1, {"Metre", 1}}});
    QVERIFY(Bytes::WriteFile(unitsPath, oldUnits));
    QVERIFY(Bytes::WriteFile(customPath, LegacyCustomFile({})));
    // No write permission for anybody: read-only for an administrator too, as in the window.
    QVERIFY(QFile::setPermissions(customPath, QFile::ReadOwner | QFile::ReadUser));

    // Even without --readonly, a custom file that cannot be written stops the conversion with the
    // read-only message.
    const TRun run = Run({QStringLiteral("categories"), QStringLiteral("--data-dir"), dir.path()});
    QCOMPARE(run.ExitCode, 3);
    QCOMPARE(run.Err, QString::fromLatin1(kReadOnlyOutOfDate) + u'\n');
    // units.dat keeps its old bytes, so the conversion does not rewrite one file and leave the
    // other.
    QCOMPARE(Bytes::ReadFile(unitsPath), oldUnits);
}

void TestCli::format_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    using L = QStringList;
    // By default 1234.5678 and 0.1 print as given, 1e20 as 1E020, and negative zero as 0.
    QTest::newRow("defaults") << L{"1234.5678", "0.1", "1e20", "-0"} << QByteArray() << 0
                              << "1234.5678\n0.1\n1E020\n0\n";
    // Hex floats are read too: 0x1.8p+3 is 1.5 × 8 = 12, and 0X1P-1074 is the smallest positive
    // double, printed with 15 significant digits.
    QTest::newRow("hex values") << L{"0x1.8p+3", "-0x1p-2", "0X1P-1074", "+0x1.fffffffffffffp+1023"} << QByteArray()
                                << 0 << "12\n-0.25\n4.94065645841247E-324\n1.79769313486232E308\n";
    // Notation 3 with precision 4 gives four significant digits in scientific form: 1.235E+003.
    QTest::newRow("notation and digits") << L{"--notation", "3", "--precision", "4", "1234.5678"} << QByteArray() << 0
                                         << "1.235E+003\n";
    // Given separators replace the default ones in the output, blank included.
    QTest::newRow("separators") << L{"--notation", "2",           "--precision", "2",           "--decimal",
                                     ",",          "--thousands", " ",           "-1234567.891"}
                                << QByteArray() << 0 << "-1 234 567,89\n";
    QTest::newRow("no thousands") << L{"--notation", "2", "--precision", "0", "--no-thousands", "1234567"}
                                  << QByteArray() << 0 << "1234567\n";
    // Precision counts significant digits here: 3.14159 becomes 3.14 and 0x1p4 becomes 16. A
    // carriage return and a missing final line break are both accepted.
    QTest::newRow("standard input") << L{"--precision", "3"} << QByteArray("3.14159\r\n0x1p4\n2.71828") << 0
                                    << "3.14\n16\n2.72\n";
    // A bare prefix, a missing exponent, a sign after 0x and results beyond the double range all
    // give N/A in place, and the exit code is 1.
    QTest::newRow("unreadable values") << L{"1", "abc", "0x", "0x1p", "0x-1p0", "1e999", "0x1p99999", "2"}
                                       << QByteArray() << 1 << "1\nN/A\nN/A\nN/A\nN/A\nN/A\nN/A\n2\n";
}

void TestCli::format()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);

    // format and parse read no catalogue, so no --data-dir is given; standard error is not
    // checked.
    const TRun run = Run(QStringList{QStringLiteral("format")} + args, input);
    QCOMPARE(run.Out, out);
    QCOMPARE(run.ExitCode, exitCode);
}

void TestCli::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    using L = QStringList;
    // Output is a hex float: 1234.5 = 1.20556640625 × 2^10 = 0x1.34ap+10, and -2500 = -1.220703125
    // × 2^11. "1E" with no exponent digits reads as 1, "." as 0, and "-0" keeps its sign.
    QTest::newRow("grammar") << L{"1,234.5", " -2.5e3 ", "1E", ".", "-0"} << QByteArray() << 0
                             << "0x1.34ap+10\n-0x1.388p+11\n0x1p+0\n0x0p+0\n-0x0p+0\n";
    // "--" gives no answer line, so six arguments yield five answers, and the N/A after 0x1p+0 is
    // for "--1". Two decimal points, letters and an empty string are refused.
    QTest::newRow("refused") << L{"1.2.3", "abc", "", "1", "--", "--1"} << QByteArray() << 1
                             << "N/A\nN/A\nN/A\n0x1p+0\nN/A\n";
    // The thousands separator is dropped wherever it stands: "1.5" with dot as thousands reads as
    // 15 = 1.875 × 2^3 = 0x1.ep+3.
    QTest::newRow("comma region") << L{"--decimal", ",", "--thousands", ".", "1.234,5", "1.5"} << QByteArray() << 0
                                  << "0x1.34ap+10\n0x1.ep+3\n";
    QTest::newRow("comma region, negative")
        << L{"--decimal", ",", "--thousands", ".", "-,5", "-1,5"} << QByteArray() << 0 << "-0x1p-1\n-0x1.8p+0\n";
    // Subnormals print with a 0x0. mantissa and exponent -1022. 1e-400 becomes zero without an
    // error, while 1e309 gives N/A and exit 1.
    QTest::newRow("extremes") << L{"4.9406564584124654e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
                                   "1e-400", "1e309"}
                              << QByteArray() << 1
                              << "0x0.0000000000001p-1022\n0x1p-1022\n0x1.fffffffffffffp+1023\n0x0p+0\nN/A\n";
    QTest::newRow("standard input") << L{} << QByteArray("0.5\r\n  2  \nx\n") << 1 << "0x1p-1\n0x1p+1\nN/A\n";
}

void TestCli::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);

    const TRun run = Run(QStringList{QStringLiteral("parse")} + args, input);
    QCOMPARE(run.Out, out);
    QCOMPARE(run.ExitCode, exitCode);
}

// format with 18 digits and parse bring every double back bit for bit.
void TestCli::hexRoundTrip_data()
{
    QTest::addColumn<QStringList>("formatOptions");
    QTest::addColumn<QStringList>("parseOptions");

    // Eighteen significant digits are more than any double needs to be read back exactly.
    QTest::newRow("automatic") << QStringList{"--precision", "18"} << QStringList{};
    // The comma decimal goes to parse too, with dot as its thousands separator, so the two
    // separators differ as parse requires (see "equal separators" in usageErrors).
    QTest::newRow("scientific comma") << QStringList{"--notation", "3", "--precision", "18", "--decimal", ","}
                                      << QStringList{"--decimal", ",", "--thousands", "."};
}

void TestCli::hexRoundTrip()
{
    QFETCH(QStringList, formatOptions);
    QFETCH(QStringList, parseOptions);

    // Subnormals, the smallest normal, the largest double and values one unit in the last place
    // from simple ones.
    const QStringList values = {"0x1.999999999999ap-4",    "-0x1.5555555555555p-2",   "0x1.fffffffffffffp+1023",
                                "0x0.0000000000001p-1022", "0x0.fffffffffffffp-1022", "0x1p-1022",
                                "0x1.b7cdfd9d7bdbbp+59",   "-0x1.e848p+19",           "0x1.0000000000001p+0"};
    // All values go in one run as arguments; the answers come back one a line in the same order.
    const TRun formatted = Run(QStringList{QStringLiteral("format")} + formatOptions + values);
    QCOMPARE(formatted.ExitCode, 0);
    // The formatted lines are fed back through standard input.
    const TRun parsed = Run(QStringList{QStringLiteral("parse")} + parseOptions, formatted.Out.toUtf8());
    QCOMPARE(parsed.ExitCode, 0);
    // parse must print each value in the same hex spelling it started from, which checks both the
    // value and the form of the output.
    QCOMPARE(Lines(parsed.Out), values);
}

// --locale-separators takes the separators from the regional settings of the environment.
void TestCli::regionalSeparators_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<QString>("typed");

    QTest::newRow("en_US") << "en_US.UTF-8"
                           << "1,234,567.89"
                           << "1,234.5";
    QTest::newRow("de_DE") << "de_DE.UTF-8"
                           << "1.234.567,89"
                           << "1.234,5";
    // The French grouping separator here is U+202F, and parse must accept it as typed.
    QTest::newRow("fr_FR") << "fr_FR.UTF-8" << QString::fromUtf16(u"1\u202F234\u202F567,89")
                           << QString::fromUtf16(u"1\u202F234,5");
}

void TestCli::regionalSeparators()
{
    QFETCH(QString, locale);
    QFETCH(QString, formatted);
    QFETCH(QString, typed);
#ifdef Q_OS_WIN
    // Windows takes the separators from the user's regional settings, not from the
    // environment: the test sets them as the user does, to the locale's own, and puts the
    // user's back afterwards. Only in Wine's prefix of the build, never on a real user's system.
    if (!RunningUnderWine())
        QSKIP("the separators come from the user's regional settings, which a test must not change here");
    // QLocale is named by the part before the dot, so "de_DE.UTF-8" gives "de_DE", and its
    // separators are written as the user's.
    const QLocale regional(locale.section(u'.', 0, 0));
    // Lives to the end of the function, so the user's separators come back on every return,
    // including a failed comparison.
    TRegionalSeparators separators(regional.decimalPoint(), regional.groupSeparator());
    QVERIFY(separators.Set());
    // No environment entries, since on Windows the settings, not LC_ALL, decide.
    const QStringList env;
#else
    // LC_ALL overrides every other locale variable of the child.
    const QStringList env = {QStringLiteral("LC_ALL=") + locale};
#endif
    // 1234567.891 with notation 2 and precision 2 shows both separators at once.
    TRun run =
        Run({QStringLiteral("format"), QStringLiteral("--locale-separators"), QStringLiteral("--notation"),
             QStringLiteral("2"), QStringLiteral("--precision"), QStringLiteral("2"), QStringLiteral("1234567.891")},
            {}, env);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, formatted + u'\n');

    // The typed form is read with the locale's separators and always gives 1234.5 = 0x1.34ap+10.
    run = Run({QStringLiteral("parse"), QStringLiteral("--locale-separators"), typed}, {}, env);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QStringLiteral("0x1.34ap+10\n"));
}

// Accented names stand with their letter under every locale: the C locales have no
// collation of their own, and the names then follow the root order, not code points.
void TestCli::nameOrderOfTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C.UTF-8") << "C.UTF-8";
    QTest::newRow("C") << "C";
    QTest::newRow("en_US.UTF-8") << "en_US.UTF-8";
}

void TestCli::nameOrderOfTheLocale()
{
    QFETCH(QString, locale);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Written as raw bytes by DataFile and expected back as the accented name in the list below.
    const QList<TCatRec> units = {
        {"Data", {{"Zettabytes (ZB)", 1e-21}, {"bits (b)", 8}, {"\xC5ngstr\xF6ms (\xC5)", 1}}}};
    QVERIFY(Bytes::WriteFile(dir.filePath(QStringLiteral("units.dat")), DataFile(units)));
    // "data" finds the category "Data" regardless of case.
    const TRun run = Run({QStringLiteral("units"), QStringLiteral("data"), QStringLiteral("--data-dir"), dir.path()},
                         {}, {QStringLiteral("LC_ALL=") + locale});
    QCOMPARE(run.ExitCode, 0);
    QStringList names;
    // The first column of each line is the unit name.
    for (const QString& line : run.Out.split(u'\n', Qt::SkipEmptyParts))
        names.append(line.section(u'\t', 0, 0));
    // In code point order "Zettabytes" (Z is 0x5A) would come before "bits" (b is 0x62), and
    // U+00C5 would come last. Here the accented name sorts with its base letter first, then the
    // rest regardless of case.
    QCOMPARE(names, (QStringList{QStringLiteral("\u00C5ngstr\u00F6ms (\u00C5)"), QStringLiteral("bits (b)"),
                                 QStringLiteral("Zettabytes (ZB)")}));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");

    using L = QStringList;
    QTest::newRow("unknown option") << L{"format", "--bogus", "1"};
    // The precision is allowed up to 20; 21 is refused.
    QTest::newRow("precision above 20") << L{"format", "--precision", "21", "1"};
    QTest::newRow("precision not a number") << L{"format", "--precision", "x", "1"};
    // The notation must fit in a byte, so 256 is refused.
    QTest::newRow("notation above a byte") << L{"format", "--notation", "256", "1"};
    QTest::newRow("two-character separator") << L{"format", "--decimal", ",,", "1"};
    // A digit cannot serve as a separator, nor can two characters or the same one for both.
    QTest::newRow("digit as separator") << L{"parse", "--thousands", "1", "1"};
    QTest::newRow("equal separators") << L{"parse", "--decimal", ",", "--thousands", ",", "1"};
    // A thousands separator and --no-thousands cannot be given together.
    QTest::newRow("thousands and none") << L{"parse", "--thousands", "'", "--no-thousands", "1"};
    QTest::newRow("parse has no notation") << L{"parse", "--notation", "1", "1"};
    QTest::newRow("convert without units") << L{"convert", "1"};
    QTest::newRow("table without a unit") << L{"table", "1"};
    QTest::newRow("glossary dump without a file") << L{"data", "dump-terms"};
    QTest::newRow("running with an argument") << L{"running", "now"};
}

// Every command and action answers --help with its usage, also those that take a file.
void TestCli::commandHelp_data()
{
    // Each string is split at blanks into the command and action words, and the string itself
    // names the row.
    QTest::addColumn<QStringList>("command");
    for (const char* command : {"convert",         "table",       "categories",   "units",          "format",
                                "parse",           "data",        "data dump",    "data build",     "data build-terms",
                                "data dump-terms", "running",     "quit-running", "sign",           "sign keygen",
                                "sign manifest",   "sign verify", "manifest",     "manifest entry", "update",
                                "update check"})
        QTest::newRow(command) << QString::fromLatin1(command).split(QLatin1Char(' '));
}

void TestCli::commandHelp()
{
    QFETCH(QStringList, command);
    // --help goes after the command words, including for actions that otherwise need a file.
    const TRun run = Run(command + QStringList{QStringLiteral("--help")});
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 0);
    // The usage line names the program and the words of the command in the order given.
    QVERIFY2(run.Out.startsWith(QStringLiteral("Usage: morvex ") + command.join(QLatin1Char(' '))),
             qPrintable(run.Out));
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    // Runs without --data-dir; these errors must come before any data is read.
    const TRun run = Run(args);
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Out, QString());
    // The message on standard error points to --help, and standard output stays empty.
    QVERIFY(run.Err.contains(QStringLiteral("--help")));
}

// A full disk must not pass for success with nothing written.
void TestCli::outputThatCannotBeWrittenFails()
{
    // Writing to /dev/full always fails for lack of space; systems without it skip the test.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    QProcess process;
    // Only standard output goes to /dev/full; standard error stays readable below.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(FMorvex, {QStringLiteral("categories"), QStringLiteral("--data-dir"), FData});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // A failed write ends in exit 3 with a "cannot write" message, not in exit 0 after losing the
    // output.
    QCOMPARE(process.exitCode(), 3);
    QVERIFY(process.readAllStandardError().contains("cannot write"));
}

// Creates a QCoreApplication, with no GUI, and runs every slot of TestCli.
QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
