/*
 * Checks the shipped unit catalogue and the morvex command line that builds and dumps it.
 * initTestCase loads three things that the tests only read: the parsed text source data/units.txt,
 * the bytes of the built units.dat decoded into categories, and the recorded table of GNU units
 * answers. Source checks work in-process on TUnitSource, and shipped-file checks compare bytes,
 * names or conversions. Command-line checks start morvex or factor-check.py as child processes and
 * inspect the exit code, the output and the error text. On Linux agreesWithGnuUnits also asks the
 * installed GNU units and collects its answers in FGnuAsked, which cleanupTestCase writes out as
 * the new table when MORVEX_GNU_UNITS_TABLE names a file. Windows builds compare against that
 * recorded table instead.
 */
#include "catalogue/CatUnits.h"
#include "catalogue/ConvArith.h"
#include "catalogue/UnitSource.h"
#include "core/ConvText.h"
#include "tests/CatalogueBytes.h"
#include "tests/TestFiles.h"

#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <optional>

// A question to GNU units: how many of the second unit make one of the first.
using TGnuQuestion = QPair<QString, QString>;
using TGnuTable = QHash<TGnuQuestion, long double>;

namespace {

// The table of GNU units' answers (tests/gnu-units-answers.txt): one question a line, the
// unit asked about, the unit to give it in and GNU units' answer, separated by tabs.
constexpr const char* kGnuTableFile = "/tests/gnu-units-answers.txt";
// Appended to every table-related failure so the message says how to regenerate the table. It is
// used both for a question missing from the table and for an answer that GNU units now gives
// differently.
constexpr const char* kGnuTableStale =
    "tests/gnu-units-answers.txt is out of date: run scripts/gnu-units-table.sh on Linux";

// The variable holds the output path, so any non-empty value means this run regenerates the table.
// cleanupTestCase then writes FGnuAsked, and agreesWithGnuUnits stops comparing live answers with
// the old table, which would otherwise fail on every changed answer.
bool WritingGnuTable()
{
    return !qEnvironmentVariableIsEmpty("MORVEX_GNU_UNITS_TABLE");
}

// Looks the question up by exact (unit, reference) string pair. On a miss it fills `error` and
// returns nullopt. On a hit `error` is left as it was, so a caller that reuses the same string
// keeps whatever an earlier step put there.
std::optional<long double> AnswerFromTable(const TGnuTable& table, const TGnuQuestion& question, QString& error)
{
    const auto found = table.constFind(question);
    if (found == table.cend()) {
        error = QStringLiteral("'%1' in '%2' is not in %3")
                    .arg(question.first, question.second, QString::fromLatin1(kGnuTableStale));
        return std::nullopt;
    }
    return *found;
}

} // namespace

// The shipped unit data: its source agrees with GNU units, the built units.dat is that
// source and covers everyday engineering, and "morvex data" turns it into text and back.
class TestUnitsData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Loads the shared members once, before every test; the tests that follow assume it has
    // passed.
    void initTestCase();
    void cleanupTestCase();

    // Checks of the text source alone, plus the GNU units comparison, which needs a reference unit
    // in every category.
    void everyUnitIsCrossChecked();
    void agreesWithGnuUnits_data();
    void agreesWithGnuUnits();

    // Checks of the source's shape and of units.dat as shipped, decoded or rebuilt.
    void everyCategoryHasTwoUnits();
    void equalFactorsAreDeclaredAliases();
    void shippedFileIsBuiltFromSource();
    void buildIsTheSameInEveryLocale_data();
    void buildIsTheSameInEveryLocale();
    void shippedFactorsAreCorrectlyRounded();
    void factorCheckFindsAMovedFactor();
    void shippedCategories_data();
    void shippedCategories();
    void temperatureHasTheFourScales();
    void wellKnownConversions_data();
    void wellKnownConversions();
    void namesOfACategory_data();
    void namesOfACategory();

    // Checks that run the morvex program itself.
    void tableOfTheManualPage();
    void commandLineRoundTrip_data();
    void commandLineRoundTrip();
    void commandLineFailures_data();
    void commandLineFailures();
    void dumpLeavesOldFilesAlone();
    void dumpHandsOtherFilesToTheGlossary();
    void dumpKnowsGlossaryFromUnitMark();

private:
    // Result of one child process. ExitCode stays -1 when the process did not start, ran past the
    // timeout or crashed, so a test comparing with 0, 2 or 3 fails instead of reading stale
    // output.
    struct TRun
    {
        int ExitCode = -1;
        QByteArray Out;
        QString Err;
    };
    // Runs morvex with the environment's variables changed by `environment`.
    TRun Morvex(const QStringList& args, const QList<QPair<QString, QString>>& environment = {}) const;
    // Runs scripts/factor-check.py with python3 from the source tree, passing `args` after the
    // script path.
    TRun FactorCheck(const QStringList& args) const;
    // Every file a test writes goes under the one temporary directory, which QTemporaryDir removes
    // when the test object is destroyed.
    QString Tmp(const QString& name) const { return FTemp.filePath(name); }
    // Returns a reference, so a missing category cannot be reported with QVERIFY, which only
    // returns from void functions. It throws instead, and QtTest records the exception as a
    // failure of the running test.
    const TConvCategory& Shipped(const QString& category) const;

    // Root of the source checkout, taken from MORVEX_SOURCE_DIR; data, scripts and the answers
    // table are found under it.
    QString FSourceDir;
    QString FSourcePath;
    // Build directory holding the morvex program, units.dat and, when built, terms.dat.
    QString FBinDir;
    QTemporaryDir FTemp;
    // Parsed data/units.txt. Its unit list, in file order, drives the source checks and the GNU
    // comparison.
    TUnitSource FSource;
    // Raw bytes of the shipped units.dat, kept for byte-for-byte comparisons with fresh builds.
    QByteArray FShippedBytes;
    TConvCategories FShipped;
    // GNU units' answers as recorded, and (on Linux) as it gave them in this run.
    TGnuTable FGnuTable;
    // A QMap, so cleanupTestCase writes the table in sorted question order. Regenerating it from
    // the same answers then gives the same file.
    QMap<TGnuQuestion, long double> FGnuAsked;
};

// Order matters: the environment check must pass before any path is built from FSourceDir or
// FBinDir. A failed QVERIFY here stops the whole test case.
void TestUnitsData::initTestCase()
{
    // Points QStandardPaths at test locations, so nothing the child processes inherit from this
    // process touches the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FTemp.isValid());
    FSourceDir = qEnvironmentVariable("MORVEX_SOURCE_DIR");
    FBinDir = qEnvironmentVariable("MORVEX_BIN_DIR");
    QVERIFY2(!FSourceDir.isEmpty() && !FBinDir.isEmpty(), "run through ctest: MORVEX_SOURCE_DIR and MORVEX_BIN_DIR");

    FSourcePath = FSourceDir + QStringLiteral("/data/units.txt");
    QFile source(FSourcePath);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(FSourcePath));
    FSource = ParseUnitSource(source.readAll(), FSourcePath);

    FShippedBytes = Bytes::ReadFile(FBinDir + QStringLiteral("/units.dat"));
    // FShipped is decoded once here and shared. factorCheckFindsAMovedFactor decodes its own copy
    // before changing a factor.
    ReadCatalogueFileBytes(FShippedBytes, FShipped, false);

    const QByteArray table = Bytes::ReadFile(FSourceDir + QString::fromLatin1(kGnuTableFile));
    // Each line is trimmed before splitting, so a trailing carriage return or space does not join
    // the third field. Comment lines and any line without exactly three tab-separated fields,
    // blank ones included, are skipped. An unparsable answer on a three-field line fails the run.
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (line.startsWith('#') || fields.size() != 3)
            continue;
        bool ok = false;
        // Read as double because the table is written with 17 significant digits, which restores
        // every double exactly; widening it to long double adds no digits.
        const double answer = fields[2].toDouble(&ok);
        QVERIFY2(ok, line.constData());
        FGnuTable.insert({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1])}, answer);
    }
}

// With MORVEX_GNU_UNITS_TABLE set (scripts/gnu-units-table.sh), the answers GNU units gave
// in this run become the table the Windows build compares with.
void TestUnitsData::cleanupTestCase()
{
    // Without the variable the answers gathered in this run are simply dropped.
    if (!WritingGnuTable())
        return;
    const QString out = qEnvironmentVariable("MORVEX_GNU_UNITS_TABLE");
    // The header lines start with '#', which initTestCase skips when the table is read back.
    QByteArray text = "# GNU units' answers to the questions of TestUnitsData::agreesWithGnuUnits, for the\n"
                      "# Windows build, which cannot run GNU units: how many of the second unit make one of\n"
                      "# the first (units -t -o %.17g -- FIRST SECOND). Written by scripts/gnu-units-table.sh.\n";
    // One tab-separated line per question asked in this run, in key order. Questions not asked in
    // this run drop out of the new table.
    for (auto it = FGnuAsked.cbegin(); it != FGnuAsked.cend(); ++it)
        text += it.key().first.toUtf8() + '\t' + it.key().second.toUtf8() + '\t' +
                QByteArray::number(double(it.value()), 'g', 17) + '\n';
    QVERIFY2(Bytes::WriteFile(out, text), qPrintable(out));
}

// With an empty `environment` the child inherits this process's environment unchanged. Otherwise
// the whole system environment is copied and only the named variables are overridden.
TestUnitsData::TRun TestUnitsData::Morvex(const QStringList& args,
                                          const QList<QPair<QString, QString>>& environment) const
{
    QProcess process;
    if (!environment.isEmpty()) {
        QProcessEnvironment changed = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            changed.insert(name, value);
        process.setProcessEnvironment(changed);
    }
    process.start(Bytes::ProgramFile(FBinDir, QStringLiteral("morvex")), args);
    TRun run;
    // A minute's limit. On a timeout or start failure the default TRun, with ExitCode -1 and no
    // output, is returned.
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return run;
    // A crash counts as -1, so it can never match an expected exit code of 0, 2 or 3.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = Bytes::PrintedText(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(Bytes::PrintedText(process.readAllStandardError()));
    return run;
}

// Same timeout and exit-code rules as Morvex. The output is kept as raw bytes, because the tests
// match the script's exact text with startsWith and endsWith.
TestUnitsData::TRun TestUnitsData::FactorCheck(const QStringList& args) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Python honours PYTHONIOENCODING for its standard streams, so unit names with non-ASCII
    // characters reach the test as UTF-8 whatever the console encoding.
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("python3"),
                  QStringList{FSourceDir + QStringLiteral("/scripts/factor-check.py")} + args);
    TRun run;
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return run;
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

const TConvCategory& TestUnitsData::Shipped(const QString& category) const
{
    const TConvCategory* found = FShipped.FindCategory(category);
    if (found == nullptr)
        throw std::runtime_error("no category " + category.toStdString());
    return *found;
}

namespace {

// The unit every other one of its category is measured against: the first with factor 1
// that GNU units knows.
const TSourceUnit* ReferenceOf(const TUnitSource& source, const QString& category)
{
    // Takes the first match in file order. Two units of factor 1 in one category therefore leave
    // the reference fixed by which comes first in units.txt.
    for (const TSourceUnit& unit : source.Units) {
        if (unit.Category == category && unit.Factor == 1 && !unit.Gnu.isEmpty())
            return &unit;
    }
    // A category without a qualifying unit gets no reference. everyUnitIsCrossChecked reports it,
    // and agreesWithGnuUnits fails that category's row.
    return nullptr;
}

#ifndef Q_OS_WIN
// How many of `want` make one `have`, as GNU units says; nullopt and a reason otherwise.
std::optional<long double> AskGnuUnits(const QString& have, const QString& want, const QString& home, QString& error)
{
    // Each question starts its own units process. A category of n cross-checked units costs n
    // runs, the reference unit's own included.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Neither the locale nor a personal units file may change the answer.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // A fresh HOME, the test's temporary directory, keeps GNU units from finding a personal units
    // file under the real home.
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("MYUNITSFILE"));
    process.setProcessEnvironment(environment);
    // -t gives the bare number, and -o %.17g prints it with enough digits to round-trip a double.
    // The -- stops option parsing, so a unit name starting with '-' is read as a name.
    process.start(QStringLiteral("units"), {QStringLiteral("-t"), QStringLiteral("-o"), QStringLiteral("%.17g"),
                                            QStringLiteral("--"), have, want});
    // This message is recognised by its "did not start" wording in agreesWithGnuUnits, which turns
    // it into an immediate QFAIL rather than one mismatch per unit.
    if (!process.waitForStarted()) {
        error = QStringLiteral("GNU units ('units', Debian package units) is needed by this test and did not start");
        return std::nullopt;
    }
    // The result of the wait is not checked. A process still running after 30 s leaves empty or
    // partial output, which the number and exit-code test below rejects.
    process.waitForFinished(30000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    bool ok = false;
    const double value = out.toDouble(&ok); // always the C locale
    // Both a number that does not parse and a non-zero exit code are failures. The message carries
    // GNU units' own standard error for diagnosis.
    if (!ok || process.exitCode() != 0) {
        error = QStringLiteral("units '%1' '%2' answered '%3' %4")
                    .arg(have, want, out, QString::fromUtf8(process.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return value;
}
#endif

} // namespace

// Collects every problem before failing, so one run lists all offending units and categories
// instead of stopping at the first. A unit passes with a GNU name, with a stated reason for
// lacking one, or with both.
void TestUnitsData::everyUnitIsCrossChecked()
{
    QStringList problems;
    QStringList categories;
    for (const TSourceUnit& unit : FSource.Units) {
        if (unit.Gnu.isEmpty() && unit.NoCounterpart.isEmpty())
            problems << QStringLiteral("line %1: '%2' has neither a GNU units name nor a reason for lacking one")
                            .arg(unit.Line)
                            .arg(unit.Name);
        if (!categories.contains(unit.Category))
            categories << unit.Category;
    }
    // Categories are checked in order of first appearance in the source, so the problem list
    // follows the file.
    for (const QString& category : categories) {
        if (ReferenceOf(FSource, category) == nullptr)
            problems << QStringLiteral("'%1' has no unit of factor 1 with a GNU units name").arg(category);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// One row per category, in order of first appearance, tagged with the category name, so a failure
// names the category it happened in.
void TestUnitsData::agreesWithGnuUnits_data()
{
    QTest::addColumn<QString>("category");
    QStringList seen;
    for (const TSourceUnit& unit : FSource.Units) {
        if (!seen.contains(unit.Category)) {
            seen << unit.Category;
            QTest::newRow(qPrintable(unit.Category)) << unit.Category;
        }
    }
}

// Each unit with a GNU name is compared with the category's reference unit. For example, with
// metres as Length's reference, GNU units is asked how many metres make one foot.
void TestUnitsData::agreesWithGnuUnits()
{
    QFETCH(QString, category);
    const TSourceUnit* reference = ReferenceOf(FSource, category);
    QVERIFY(reference != nullptr);

    QStringList mismatches;
    for (const TSourceUnit& unit : FSource.Units) {
        // Units without a GNU name were already excused by everyUnitIsCrossChecked and are not
        // compared.
        if (unit.Category != category || unit.Gnu.isEmpty())
            continue;
        QString error;
        const TGnuQuestion question{unit.Gnu, reference->Gnu};
#ifdef Q_OS_WIN
        // GNU units is a Linux program that a Windows test cannot start: its answers as the
        // Linux build recorded them.
        const auto gnu = AnswerFromTable(FGnuTable, question, error);
#else
        const auto gnu = AskGnuUnits(question.first, question.second, FTemp.path(), error);
        if (gnu) {
            // Recorded even when the table check below fails, so a run with MORVEX_GNU_UNITS_TABLE
            // set can still write the fresh answer.
            FGnuAsked.insert(question, *gnu);
            // The table must give what GNU units gives, unless it is being written anew.
            const auto recorded = AnswerFromTable(FGnuTable, question, error);
            // The table must equal the live answer exactly, bit for bit, not merely within
            // tolerance. A table that drifts from the installed GNU units is reported as stale.
            if (!WritingGnuTable() && (!recorded || *recorded != *gnu)) {
                mismatches << QStringLiteral("line %1: %2")
                                  .arg(unit.Line)
                                  .arg(recorded ? QStringLiteral("GNU units now answers %1 for '%2' in '%3'; %4")
                                                      .arg(double(*gnu), 0, 'g', 17)
                                                      .arg(question.first, question.second,
                                                           QString::fromLatin1(kGnuTableStale))
                                                : error);
            }
        }
#endif
        // On Linux this branch is reached only when units could not be asked. On Windows it is
        // also reached when the question is missing from the table.
        if (!gnu) {
            if (error.contains(QLatin1String("did not start")))
                QFAIL(qPrintable(error));
            mismatches << QStringLiteral("line %1: %2").arg(unit.Line).arg(error);
            continue;
        }
        // The factor counts units in one base unit; GNU units gives base units in one unit.
        const long double ours = 1.0L / unit.Factor;
        // A relative difference, so tiny and huge units get the same test. If GNU units answered
        // 0, the division gives infinity or NaN, and either is reported below.
        const long double relative = std::fabs(ours - *gnu) / std::fabs(*gnu);
        // Units marked Exact must agree to about a double's last few digits. The others may differ
        // in the twelfth significant digit, for example 0.3048 against 0.3048000000003.
        const long double tolerance = unit.Exact ? 1e-15L : 1e-12L;
        // Written as a negated <= so that a NaN relative difference, which compares false with
        // everything, is reported as a mismatch.
        if (!(relative <= tolerance))
            mismatches << QStringLiteral("line %1: '%2' is %3 %4, GNU units says %5 (relative difference %6)")
                              .arg(unit.Line)
                              .arg(unit.Name)
                              .arg(double(ours), 0, 'g', 17)
                              .arg(reference->Name)
                              .arg(double(*gnu), 0, 'g', 17)
                              .arg(double(relative), 0, 'g', 3);
    }
    // All of the category's mismatches are reported together, one per line, each naming the unit's
    // line in units.txt.
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
}

// The example of the manual page, on the shipped data: one pound per square inch in every
// unit of pressure.
void TestUnitsData::tableOfTheManualPage()
{
    // Asks the table command for 1 psi in every unit of its category. The notation and precision
    // values are what produce the E+003 style with four fractional digits seen in the expected
    // lines below.
    const TRun run = Morvex({QStringLiteral("table"), QStringLiteral("--notation"), QStringLiteral("3"),
                             QStringLiteral("--precision"), QStringLiteral("4"), QStringLiteral("1"),
                             QStringLiteral("Pounds per square inch (psi)")});
    QCOMPARE(run.Err, QString());
    QCOMPARE(run.ExitCode, 0);
    const QStringList lines = QString::fromUtf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One output line per unit of the category, the psi row itself included, so a unit missing
    // from the table is caught.
    QCOMPARE(lines.size(), Shipped(QStringLiteral("Pressure and Stress")).UnitCount());
    // Each line is the value, a tab, then the unit name. 1 psi is about 6894.757 Pa, which shows
    // as 6.895E+003.
    QVERIFY(lines.contains(QStringLiteral("6.895E+003\tPascals (Pa)")));
    QVERIFY(lines.contains(QStringLiteral("1.000E+000\tPounds per square inch (psi)")));
}

// A category of one unit converts nothing.
void TestUnitsData::everyCategoryHasTwoUnits()
{
    // A QMap, so any lonely categories are listed in sorted order.
    QMap<QString, int> counts;
    for (const TSourceUnit& unit : FSource.Units)
        ++counts[unit.Category];
    QStringList lonely;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < 2)
            lonely << it.key();
    }
    QVERIFY2(lonely.isEmpty(), qPrintable(lonely.join(QStringLiteral(", "))));
}

// Two names for one factor in a category are a slip (a unit entered twice, or a wrong
// factor) unless the file says the second name is an alias: its comment starts with
// "alias of NAME:" naming a unit of the same category and factor. Temperature converts by
// formula, not by factor.
void TestUnitsData::equalFactorsAreDeclaredAliases()
{
    // The pattern is non-greedy, so the alias target ends at the first colon. Only a comment that
    // begins with the phrase, once trimmed, counts.
    static const QRegularExpression alias(QStringLiteral("^alias of (.+?):"));
    QStringList problems;
    // The key joins category and factor printed with 17 significant digits, so only factors that
    // are the same double share a key. For example 0.3048 and 0.30480000000000002 fall into the
    // same group only if they parse to the same double.
    QHash<QString, QList<const TSourceUnit*>> byFactor; // category and factor -> units
    for (const TSourceUnit& unit : FSource.Units) {
        // Temperature is skipped in any letter case. Temperature Difference does not match the
        // whole name, so it is still checked.
        if (unit.Category.compare(QLatin1String("Temperature"), Qt::CaseInsensitive) != 0)
            byFactor[unit.Category + u'\t' + QString::number(unit.Factor, 'g', 17)] << &unit;
    }
    // Within a group one unexplained unit is allowed, as the name the aliases point to. Every
    // alias must name another unit of the same group.
    for (const QList<const TSourceUnit*>& units : std::as_const(byFactor)) {
        int unexplained = 0;
        for (const TSourceUnit* unit : units) {
            const QRegularExpressionMatch match = alias.match(unit->Comment.trimmed());
            if (!match.hasMatch()) {
                ++unexplained;
                continue;
            }
            const QString target = match.captured(1);
            // The target must be a different unit in the same group. An alias naming itself, or
            // naming a unit of another factor or category, is reported.
            const bool found = std::any_of(units.cbegin(), units.cend(), [&](const TSourceUnit* other) {
                return other != unit && other->Name == target;
            });
            if (!found)
                problems << QStringLiteral("line %1: '%2' is called an alias of '%3', which is no unit of '%4' "
                                           "with the same factor")
                                .arg(unit->Line)
                                .arg(unit->Name, target, unit->Category);
        }
        // Example: Litres with no alias comment, plus Liters marked "alias of Litres:", leaves
        // unexplained at 1 and passes. Two uncommented names sharing one factor fail.
        if (units.size() > 1 && unexplained > 1) {
            QStringList names;
            for (const TSourceUnit* unit : units)
                names << QStringLiteral("'%1' (line %2)").arg(unit->Name).arg(unit->Line);
            problems << QStringLiteral("same factor without an alias: ") + names.join(QStringLiteral(", "));
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestUnitsData::shippedFileIsBuiltFromSource()
{
    TConvCategories built;
    // Builds in-process from the same parsed source. Serialising in the portable order must then
    // give exactly the bytes of the shipped file.
    BuildCatalogue(FSource, FSourcePath, built, false);
    QCOMPARE(FShippedBytes, CatalogueFileBytes(built, TUnitFilter::ufAll, TWriteOrder::woPortable));
}

void TestUnitsData::buildIsTheSameInEveryLocale_data()
{
    // The C locale has no collation of its own, so it gives a plain code-point order to compare
    // the others with.
    QTest::addColumn<QString>("locale");
    // Swedish sorts \u00C5ngstr\u00F6ms after Zettabytes, the others with A; the C locale has
    // no collation of its own.
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// The shipped file does not depend on the collation of the machine that builds it.
void TestUnitsData::buildIsTheSameInEveryLocale()
{
    QFETCH(QString, locale);
    // Each locale writes its own file, so one row's output cannot be mistaken for another's.
    const QString built = Tmp(QStringLiteral("units-%1.dat").arg(locale));
    const TRun run = Morvex({QStringLiteral("data"), QStringLiteral("build"), FSourcePath, QStringLiteral("-o"), built},
                            {{QStringLiteral("LC_ALL"), locale}, {QStringLiteral("LANG"), locale}});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QCOMPARE(Bytes::ReadFile(built), FShippedBytes);
}

// factor-check.py is a Python script of the build machine. Under Wine a Windows program
// starts a Linux program but can neither wait for it nor read its output; the Windows build's
// units.dat is the Linux build's byte for byte (scripts/windows/compare-data.sh), which is
// checked here on Linux.
#ifdef Q_OS_WIN
#define SKIP_FACTOR_CHECK_ON_WINDOWS() QSKIP("factor-check.py runs on the Linux build")
#else
// Expands to nothing on other systems, so the factor-check tests run there.
#define SKIP_FACTOR_CHECK_ON_WINDOWS()
#endif

void TestUnitsData::shippedFactorsAreCorrectlyRounded()
{
    SKIP_FACTOR_CHECK_ON_WINDOWS();
    // A check of the build's arithmetic by other means: the script works every expression
    // out in exact rational arithmetic, rounds once and compares each factor bit for bit.
    const TRun run = FactorCheck({QStringLiteral("exact"), FSourcePath, FBinDir + QStringLiteral("/units.dat")});
    // Both streams are shown on failure, because the script's report goes to standard output.
    QVERIFY2(run.ExitCode == 0, qPrintable(QString::fromUtf8(run.Out) + run.Err));
    // The closing summary line must count exactly as many factors as units.txt has units, so a
    // unit dropped from the built file also fails here.
    QVERIFY2(
        run.Out.endsWith(QStringLiteral("%1 factors, 0 not correctly rounded\n").arg(FSource.Units.size()).toUtf8()),
        run.Out.constData());
}

// Checks that the script's two modes really notice a change, so the passing check above is not
// silently vacuous.
void TestUnitsData::factorCheckFindsAMovedFactor()
{
    SKIP_FACTOR_CHECK_ON_WINDOWS();
    // The shipped file with one factor a unit in the last place up: the check against the
    // source and the comparison with the shipped file name that unit, and only it.
    TConvCategories moved;
    ReadCatalogueFileBytes(FShippedBytes, moved, false);
    // Takes the second unit of Length, index 1. Which unit that is does not matter, because the
    // expected output is built from its name.
    TConvUnit* unit = moved.FindCategory(QStringLiteral("Length"))->Units(1);
    // std::nextafter towards HUGE_VAL moves the double up to the next representable value, one
    // unit in the last place, a change no printed 15-digit conversion would show.
    unit->Factor = std::nextafter(unit->Factor, HUGE_VAL);
    // Written without the portable order argument, unlike shippedFileIsBuiltFromSource. The checks
    // below match the moved unit by name and count the factors rather than comparing bytes.
    QVERIFY(Bytes::WriteFile(Tmp(QStringLiteral("moved.dat")), CatalogueFileBytes(moved, TUnitFilter::ufAll)));
    const QByteArray named = "Length / " + unit->Name.toUtf8() + ": ";

    // The exact mode fails, with exit code 1, and both its first reported line and its final tally
    // must name just the one moved factor.
    const TRun exact = FactorCheck({QStringLiteral("exact"), FSourcePath, Tmp(QStringLiteral("moved.dat"))});
    QCOMPARE(exact.ExitCode, 1);
    QVERIFY2(exact.Out.startsWith(named) && exact.Out.contains(" is +1 ulp from the correctly rounded "),
             exact.Out.constData());
    QVERIFY2(exact.Out.endsWith(" 1 not correctly rounded\n"), exact.Out.constData());

    const TRun diff =
        FactorCheck({QStringLiteral("diff"), FBinDir + QStringLiteral("/units.dat"), Tmp(QStringLiteral("moved.dat"))});
    // The diff mode reports differences without failing, so exit code 0 is expected even though
    // one factor moved.
    QCOMPARE(diff.ExitCode, 0);
    QVERIFY2(diff.Out.startsWith(named) && diff.Out.contains("(+1 ulp)\n"), diff.Out.constData());
    // The summary counts one moved factor out of all the source's units, which shows no other
    // factor was disturbed.
    QVERIFY2(diff.Out.endsWith(QStringLiteral("\n1 of %1 factors moved\n").arg(FSource.Units.size()).toUtf8()),
             diff.Out.constData());
}

void TestUnitsData::shippedCategories_data()
{
    QTest::addColumn<QString>("category");
    // Everyday engineering, as the converter promises it.
    for (const char* name : {"Length",
                             "Area",
                             "Volume",
                             "Mass",
                             "Time",
                             "Speed",
                             "Acceleration",
                             "Angle",
                             "Solid Angle",
                             "Frequency",
                             "Angular Velocity",
                             "Force",
                             "Pressure and Stress",
                             "Energy and Work",
                             "Power",
                             "Torque",
                             "Density",
                             "Dynamic Viscosity",
                             "Kinematic Viscosity",
                             "Volumetric Flow",
                             "Mass Flow",
                             "Fuel Consumption",
                             "Fuel Economy",
                             "Thermal Conductivity",
                             "Heat Transfer Coefficient",
                             "Specific Heat Capacity",
                             "Heat Flux",
                             "Specific Energy",
                             "Electric Current",
                             "Voltage",
                             "Electric Resistance",
                             "Capacitance",
                             "Inductance",
                             "Electric Charge",
                             "Electric Conductance",
                             "Magnetic Flux",
                             "Magnetic Flux Density",
                             "Illuminance",
                             "Luminance",
                             "Radiation Absorbed Dose",
                             "Radiation Dose Equivalent",
                             "Radioactivity",
                             "Data Storage",
                             "Data Rate",
                             "Mass Concentration",
                             "Molar Concentration",
                             "Moment of Inertia",
                             "Temperature",
                             "Temperature Difference"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Every row repeats the same totals check before looking at its own category: at least 40
// categories and 800 units overall.
void TestUnitsData::shippedCategories()
{
    QFETCH(QString, category);
    QVERIFY(FShipped.Count() >= 40);
    int units = 0;
    for (int i = 0; i < FShipped.Count(); ++i)
        units += FShipped.Categories(i)->UnitCount();
    QVERIFY2(units >= 800, qPrintable(QString::number(units)));

    const TConvCategory* found = FShipped.FindCategory(category);
    QVERIFY(found != nullptr);
    // The name comes from the decoded category, so this requires the exact spelling and case of
    // the row, whatever FindCategory accepts.
    QCOMPARE(found->Name, category); // spelt as the users see it
    // Each listed category must offer at least four units.
    QVERIFY(found->UnitCount() >= 4);
}

void TestUnitsData::temperatureHasTheFourScales()
{
    // Shipped throws if the category is missing, which fails this test.
    const TConvCategory& temperature = Shipped(QStringLiteral("Temperature"));
    QVERIFY(temperature.IsTemperature);
    QStringList names;
    for (int i = 0; i < temperature.UnitCount(); ++i) {
        names << temperature.Units(i)->Name;
        // Every unit of the category must map to a temperature scale, or a reading in it could not
        // be converted by formula.
        QVERIFY(TemperatureScaleOf(*temperature.Units(i)).has_value());
    }
    // Sorted before comparing, so the order in the file does not matter. Exactly these four names
    // are required, no more.
    names.sort();
    QCOMPARE(names, QStringList({"Degrees Celsius", "Degrees Fahrenheit", "Degrees Kelvin", "Degrees Rankine"}));
    // Differences convert by factor, so that category must not carry the temperature flag.
    QVERIFY(!Shipped(QStringLiteral("Temperature Difference")).IsTemperature);
}

void TestUnitsData::wellKnownConversions_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Values from the defining documents, shown at 15 significant digits.
    const auto row = [](const char* tag, const char* category, const char* from, const char* to, const char* value,
                        const char* expected) {
        QTest::newRow(tag) << QString::fromUtf8(category) << QString::fromUtf8(from) << QString::fromUtf8(to)
                           << QString::fromUtf8(value) << QString::fromUtf8(expected);
    };
    // Worked example: 1 psi is 6894.757293168361 Pa, and at 15 significant digits that is
    // 6894.75729316836.
    row("psi", "Pressure and Stress", "Pounds per square inch (psi)", "Pascals (Pa)", "1", "6894.75729316836");
    row("atm in psi", "Pressure and Stress", "Standard atmospheres (atm)", "Pounds per square inch (psi)", "1",
        "14.6959487755134");
    // Exactly 760 torr make one atmosphere, so the expected text has no trailing digits.
    row("torr", "Pressure and Stress", "Torr", "Standard atmospheres (atm)", "760", "1");
    row("inch", "Length", "Inches (in)", "Centimetres (cm)", "1", "2.54");
    row("mile", "Length", "Miles (mi)", "Kilometres (km)", "1", "1.609344");
    row("nautical mile", "Length", "Nautical miles (NM)", "Feet (ft)", "1", "6076.1154855643");
    row("pound", "Mass", "Pounds (lb)", "Grams (g)", "1", "453.59237");
    row("pound-force", "Force", "Pounds-force (lbf)", "Newtons (N)", "1", "4.4482216152605");
    row("horsepower", "Power", "Horsepower (hp)", "Watts (W)", "1", "745.69987158227");
    row("Btu", "Energy and Work", "British thermal units (Btu)", "Joules (J)", "1", "1055.05585262");
    row("kWh", "Energy and Work", "Kilowatt-hours (kWh)", "Megajoules (MJ)", "1", "3.6");
    row("US gallon", "Volume", "US gallons (gal)", "Litres (L)", "1", "3.785411784");
    row("imperial gallon", "Volume", "Imperial gallons (imp gal)", "Litres (L)", "1", "4.54609");
    row("speed limit", "Speed", "Kilometres per hour (km/h)", "Miles per hour (mph)", "100", "62.1371192237334");
    row("mpg", "Fuel Economy", "Miles per US gallon (mpg US)", "Kilometres per litre (km/L)", "1", "0.425143707430272");
    row("k-value", "Thermal Conductivity", "Btu per hour foot °F (Btu/(h·ft·°F))", "Watts per metre kelvin (W/(m·K))",
        "1", "1.73073466637139");
    row("half turn", "Angle", "Degrees (°)", "Radians (rad)", "180", "3.14159265358979");
    row("gibibyte", "Data Storage", "Gibibytes (GiB)", "Megabytes (MB)", "1", "1073.741824");
    row("curie", "Radioactivity", "Curies (Ci)", "Gigabecquerels (GBq)", "1", "37");
    row("ampere-hour", "Electric Charge", "Ampere-hours (Ah)", "Coulombs (C)", "1", "3600");
    // A reading converts by formula, an interval by factor.
    row("boiling point", "Temperature", "Degrees Celsius", "Degrees Fahrenheit", "100", "212");
    // −40 is the one reading equal on both scales, which tests the offset of the formula as well
    // as its slope.
    row("equal readings", "Temperature", "Degrees Fahrenheit", "Degrees Celsius", "-40", "-40");
    // A difference uses only the factor 9/5: 100 × 1.8 = 180, with no 32 added as for a reading.
    row("rise of 100 °C", "Temperature Difference", "Degrees Celsius (°C)", "Degrees Fahrenheit (°F)", "100", "180");
    row("rise of 1 K", "Temperature Difference", "Kelvins (K)", "Degrees Rankine (°R)", "1", "1.8");
}

// Runs the application's own conversion routine on the decoded shipped units and compares the
// formatted text. A wrong factor or a wrong display rounding both change the string.
void TestUnitsData::wellKnownConversions()
{
    QFETCH(QString, category);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const TConvCategory& units = Shipped(category);
    const int fromIndex = units.IndexOfUnit(from);
    const int toIndex = units.IndexOfUnit(to);
    // Names are matched through IndexOfUnit. A row naming a unit that is not shipped fails here
    // with that name rather than crashing on a bad index.
    QVERIFY2(fromIndex >= 0, qPrintable(from));
    QVERIFY2(toIndex >= 0, qPrintable(to));
    TFormatSettings format;
    format.NumberFormat = 0;
    // Fifteen significant digits, matching the precision of the expected strings in the rows.
    format.Precision = 15;
    // A fixed point separator, so the expected strings do not change with the machine's locale.
    format.Separators = TSeparators{QLatin1Char('.'), std::nullopt};
    QCOMPARE(Recalculate(value, *units.Units(fromIndex), *units.Units(toIndex), false, format), expected);
}

void TestUnitsData::namesOfACategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Symbols that Windows-1252 cannot hold are spelt out, and every prefixed form is
    // written the same way.
    QTest::newRow("resistance") << "Electric Resistance"
                                << QStringList{"Ohms (ohm)",      "Microohms (\u00B5ohm)", "Milliohms (mohm)",
                                               "Kiloohms (kohm)", "Megaohms (Mohm)",       "Gigaohms (Gohm)",
                                               "Teraohms (Tohm)", "Abohms (abohm)",        "Statohms (statohm)"}
                                << QStringList{"Ohms", "Kilohms", "Megohms", "Gigohms", "Teraohms"};
    // A thousand pounds is a kip in every name.
    QTest::newRow("kips") << "Pressure and Stress"
                          << QStringList{"Kips per square inch (ksi)", "Kips per square foot (ksf)"}
                          << QStringList{"Kilopounds per square inch (ksi)"};
}

// A present name must match exactly. An absent name must not appear in any letter case, but only a
// whole-name match counts, so "Ohms" as a forbidden name does not clash with "Ohms (ohm)".
void TestUnitsData::namesOfACategory()
{
    QFETCH(QString, category);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const TConvCategory& units = Shipped(category);
    QStringList names;
    for (int i = 0; i < units.UnitCount(); ++i)
        names << units.Units(i)->Name;
    for (const QString& name : present)
        QVERIFY2(names.contains(name), qPrintable(name + QStringLiteral(" missing from ") + names.join(u'|')));
    for (const QString& name : absent)
        QVERIFY2(!names.contains(name, Qt::CaseInsensitive), qPrintable(name));
    // For resistance the present list is the complete set, so no other unit may exist in that
    // category.
    if (category == QLatin1String("Electric Resistance"))
        QCOMPARE(names.size(), present.size());
}

// One row dumps the shipped file and one a custom file made by the test. The custom build needs
// --custom on both builds so that the rebuilt bytes match.
void TestUnitsData::commandLineRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("buildOptions");
    QTest::newRow("shipped units.dat") << FBinDir + QStringLiteral("/units.dat") << QStringList();
    QTest::newRow("custom.dat") << Tmp(QStringLiteral("custom/custom.dat")) << QStringList{"--custom"};
}

void TestUnitsData::commandLineRoundTrip()
{
    QFETCH(QString, file);
    QFETCH(QStringList, buildOptions);

    // The custom row first builds its file from a small source. That source has a factor given as
    // an expression, a category of its own and a name containing '#', and all must survive the
    // round trip.
    if (file.endsWith(QLatin1String("custom/custom.dat"))) {
        QVERIFY(QDir(FTemp.path()).mkpath(QStringLiteral("custom")));
        const QByteArray text = "Length\tCubits\t1 / 0.4572\nMy things\tWidgets\t12\nMy things\tGauge #9\t0.1\n";
        QVERIFY(Bytes::WriteFile(Tmp(QStringLiteral("custom/source.txt")), text));
        const TRun made =
            Morvex(QStringList{"data", "build", Tmp(QStringLiteral("custom/source.txt")), "-o", file} + buildOptions);
        QCOMPARE(made.ExitCode, 0);
    }

    // Both rows reuse the same dump and rebuilt paths, each row overwriting the files of the one
    // before.
    const QString text = Tmp(QStringLiteral("dump.txt"));
    const QString rebuilt = Tmp(QStringLiteral("rebuilt.dat"));
    const TRun dump = Morvex({"data", "dump", file, "-o", text});
    QVERIFY2(dump.ExitCode == 0, qPrintable(dump.Err));
    const TRun build = Morvex(QStringList{"data", "build", text, "-o", rebuilt} + buildOptions);
    QVERIFY2(build.ExitCode == 0, qPrintable(build.Err));
    // Dumping and rebuilding must reproduce the original bytes exactly, so the text form loses
    // nothing the binary file holds.
    QCOMPARE(Bytes::ReadFile(rebuilt), Bytes::ReadFile(file));

    // Standard output carries the same text.
    const TRun toStdout = Morvex({"data", "dump", file});
    QCOMPARE(toStdout.ExitCode, 0);
    QCOMPARE(toStdout.Out, Bytes::ReadFile(text));
}

// Exit code 2 is expected for wrong usage, such as a missing action, argument or option, and 3 for
// failures of the files themselves. An empty message matches any error text.
void TestUnitsData::commandLineFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    using namespace Bytes;
    // Small inputs for the rows. dup.txt repeats a name differing only in case, short.dat is a
    // valid file cut short by four bytes, and the lonely custom.dat has no units.dat beside it.
    QVERIFY(WriteFile(Tmp(QStringLiteral("good.txt")), "Length\tMetres\t1\n"));
    QVERIFY(WriteFile(Tmp(QStringLiteral("dup.txt")), "Length\tMetres\t1\nLength\tmetres\t2\n"));
    QVERIFY(WriteFile(Tmp(QStringLiteral("short.dat")), File({Category("Length", {Unit("Metres", 1)})}).chopped(4)));
    QVERIFY(QDir(FTemp.path()).mkpath(QStringLiteral("lonely")));
    QVERIFY(WriteFile(Tmp(QStringLiteral("lonely/custom.dat")), OldCustom({OldUnit(1, "Slabs", 2)})));
    // A small file in glossary form, used for the glossary row.
    QVERIFY(WriteFile(Tmp(QStringLiteral("glossary.dat")), "1\x01Gear\x01Toothed wheel.\x01"));
    const QString existing = Tmp(QStringLiteral("existing.dat"));

    QTest::newRow("no action") << QStringList{"data"} << 2 << "";
    QTest::newRow("unknown action") << QStringList{"data", "frobnicate"} << 2 << "unknown action";
    QTest::newRow("build without output") << QStringList{"data", "build", Tmp("good.txt")} << 2 << "";
    // existing.dat is the output of every build row. commandLineFailures checks afterwards that it
    // is untouched.
    QTest::newRow("build without source") << QStringList{"data", "build", "-o", existing} << 2 << "";
    QTest::newRow("dump without file") << QStringList{"data", "dump"} << 2 << "";
    QTest::newRow("dump of two files") << QStringList{"data", "dump", Tmp("good.txt"), Tmp("dup.txt")} << 2 << "";
    QTest::newRow("unknown option") << QStringList{"data", "build", Tmp("good.txt"), "-o", existing, "--fast"} << 2
                                    << "fast";
    // A glossary dump takes no unit options, so passing --custom is refused as usage.
    QTest::newRow("glossary dump takes no options")
        << QStringList{"data", "dump", Tmp("glossary.dat"), "--custom"} << 2 << "not a unit data file";
    QTest::newRow("missing source") << QStringList{"data", "build", Tmp("missing.txt"), "-o", existing} << 3
                                    << "missing.txt";
    QTest::newRow("duplicate name") << QStringList{"data", "build", Tmp("dup.txt"), "-o", existing} << 3
                                    << Tmp("dup.txt") +
                                           ":2: " + QString::fromLatin1(kUnitExists).arg(QStringLiteral("metres"));
    QTest::newRow("unwritable output") << QStringList{"data", "build", Tmp("good.txt"), "-o", Tmp("no/such/x.dat")} << 3
                                       << "x.dat";
    QTest::newRow("missing data file") << QStringList{"data", "dump", Tmp("missing.dat")} << 3 << "missing.dat";
    QTest::newRow("truncated data file") << QStringList{"data", "dump", Tmp("short.dat")} << 3
                                         << QString::fromLatin1(kInvalidDataFile);
    QTest::newRow("old custom file without its units file")
        << QStringList{"data", "dump", Tmp("lonely/custom.dat")} << 3 << "units.dat";
}

// existing.dat is rewritten before every row and compared afterwards. A row that does not target
// it still proves that morvex left it alone.
void TestUnitsData::commandLineFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // A failed build must leave the file it would have written as it was.
    const QString existing = Tmp(QStringLiteral("existing.dat"));
    QVERIFY(Bytes::WriteFile(existing, "previous content"));

    const TRun run = Morvex(args);
    QCOMPARE(run.ExitCode, exitCode);
    // contains rather than equality, so only the part of the message that matters is pinned down.
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    QCOMPARE(Bytes::ReadFile(existing), QByteArray("previous content"));
}

// Builds old-format files in their own directory and checks that dumping reads them without
// rewriting them.
void TestUnitsData::dumpLeavesOldFilesAlone()
{
    using namespace Bytes;
    QVERIFY(QDir(FTemp.path()).mkpath(QStringLiteral("old")));
    const QString unitsPath = Tmp(QStringLiteral("old/units.dat"));
    const QString customPath = Tmp(QStringLiteral("old/custom.dat"));
    // The old format refers to categories by number: 3 is Length and 4 is Mass in this units.dat.
    const QByteArray oldUnits = OldUnits({OldCategory(3, "Length"), OldCategory(4, "Mass")},
                                         {OldUnit(3, "Metres", 1), OldUnit(4, "Kilograms", 1)});
    // The custom unit refers to category 4, which only units.dat beside it turns into Mass.
    const QByteArray oldCustom = OldCustom({OldUnit(4, "Slabs", 0.05)});
    QVERIFY(WriteFile(unitsPath, oldUnits));
    QVERIFY(WriteFile(customPath, oldCustom));

    const TRun units = Morvex({"data", "dump", unitsPath});
    QCOMPARE(units.ExitCode, 0);
    QVERIFY(units.Out.contains("Length\tMetres\t1\n"));
    QVERIFY(units.Out.contains("Mass\tKilograms\t1\n"));

    // custom.dat is known by its name and takes its category numbers from units.dat beside it.
    const TRun custom = Morvex({"data", "dump", customPath});
    QCOMPARE(custom.ExitCode, 0);
    QVERIFY(custom.Out.contains("Mass\tSlabs\t0.05\n"));
    // Only the custom file's own units are dumped, not the units of the units.dat it borrows
    // category numbers from.
    QVERIFY(!custom.Out.contains("Kilograms"));

    // Both files must be byte-for-byte unchanged after the dumps.
    QCOMPARE(ReadFile(unitsPath), oldUnits);
    QCOMPARE(ReadFile(customPath), oldCustom);
}

void TestUnitsData::dumpHandsOtherFilesToTheGlossary()
{
    // A file that is no unit data file by its first two bytes is the glossary's to dump.
    const QString terms = FBinDir + QStringLiteral("/terms.dat");
    // Skipped rather than failed when the build produced no glossary.
    if (!QFile::exists(terms))
        QSKIP("no terms.dat built");
    const TRun viaDump = Morvex({"data", "dump", terms});
    const TRun direct = Morvex({"data", "dump-terms", terms});
    // Exit code, output and error text must all be the same as the dedicated dump-terms action, so
    // the glossary is dumped exactly as if asked for directly.
    QCOMPARE(viaDump.ExitCode, direct.ExitCode);
    QCOMPARE(viaDump.Out, direct.Out);
    QCOMPARE(viaDump.Err, direct.Err);
}

void TestUnitsData::dumpKnowsGlossaryFromUnitMark()
{
    // Term number 11 puts the bytes of the unit data mark at the start of a glossary.
    const QString terms = Tmp(QStringLiteral("eleven.dat"));
    // The file starts with term number 11, the case where a glossary's first bytes look like the
    // mark of a unit data file.
    QVERIFY(Bytes::WriteFile(terms, QByteArray("11\x01Gear\x01Toothed wheel.\x01")));
    const TRun viaDump = Morvex({"data", "dump", terms});
    const TRun direct = Morvex({"data", "dump-terms", terms});
    // Both actions must succeed and give the same output, so the unit-mark bytes alone do not make
    // the dump treat the file as unit data.
    QCOMPARE(direct.ExitCode, 0);
    QCOMPARE(viaDump.ExitCode, 0);
    QCOMPARE(viaDump.Out, direct.Out);
}

// Provides main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestUnitsData)
#include "TestUnitsData.moc"
