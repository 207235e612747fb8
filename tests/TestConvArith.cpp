/*
 * Tests the unit arithmetic of the catalogue: finding a temperature scale from a unit's name,
 * converting a value between two units, recalculating typed text, and showing a conversion factor
 * or formula. Each test builds a small catalogue through TPair and then calls one of
 * TemperatureScaleOf, ConvertValue, Recalculate or FactorText. A category named "Temperature", in
 * any letter case, switches every call from the factor ratio to the scale formulas. Whenever a
 * unit has no scale, or a factor makes the ratio unusable, the result is NaN or the kNotAvailable
 * text.
 */
#include "catalogue/CatUnits.h"
#include "catalogue/ConvArith.h"
#include "core/ConvText.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Infinite and NaN factors stand for the values a damaged catalogue file may hold.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The order must match the TemperatureScale values, since temperatureScale compares int(*found)
// with these indexes 0 to 3.
const char* const kScales[] = {"Degrees Celsius", "Degrees Fahrenheit", "Degrees Kelvin", "Degrees Rankine"};

// A category of the given name holding units "A" (factor a) and "B" (factor b), or the
// named units when given.
struct TPair
{
    // The catalogue owns both units, so From and To stay valid only as long as the TPair lives.
    TConvCategories Catalogue;
    TConvUnit* From = nullptr;
    TConvUnit* To = nullptr;

    TPair(const QString& category, const QString& fromName, double fromFactor, const QString& toName, double toFactor)
    {
        TConvCategory* c = Catalogue.AddCategory(category);
        From = c->AddUnit(fromName, false, fromFactor);
        // Names that match without regard to case give one unit for both ends, and toFactor is
        // then never used: ("m", 1.0, "M", 5.0) gives a single unit with factor 1.
        To = fromName.compare(toName, Qt::CaseInsensitive) == 0 ? From : c->AddUnit(toName, false, toFactor);
    }
};

QString Bits(double value)
{
    // Seventeen significant digits plus the 64-bit pattern, padded to 16 hex digits, show any
    // difference in the last bit when two doubles fail to match.
    return QString::number(value, 'g', 17) +
           QStringLiteral(" (0x%1)").arg(std::bit_cast<quint64>(value), 16, 16, QLatin1Char('0'));
}

} // namespace

// Data-driven tests: each slot named with _data fills the rows that its partner slot reads through
// QFETCH.
class TestConvArith : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void temperatureScale_data();
    void temperatureScale();
    void temperatureTable_data();
    void temperatureTable();
    void linearUsesRatio();
    void recalculate_data();
    void recalculate();
    void factorText_data();
    void factorText();
};

void TestConvArith::temperatureScale_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scale"); // -1: none

    QTest::newRow("Celsius") << "Degrees Celsius" << 0;
    QTest::newRow("Fahrenheit, small letters") << "degrees fahrenheit" << 1;
    QTest::newRow("Kelvin, capitals") << "DEGREES KELVIN" << 2;
    QTest::newRow("Rankine") << "Degrees Rankine" << 3;
    QTest::newRow("short name") << "Celsius" << -1;
    QTest::newRow("other scale") << QStringLiteral("Degrees R\u00E9aumur") << -1;
    // The scale name must match in full: a trailing space or the short name finds no scale.
    QTest::newRow("trailing space") << "Degrees Kelvin " << -1;
}

void TestConvArith::temperatureScale()
{
    QFETCH(QString, name);
    QFETCH(int, scale);
    // Only Name is set, and the unit has no category, so the lookup depends on the name alone.
    TConvUnit unit(nullptr);
    unit.Name = name;
    const std::optional<TemperatureScale> found = TemperatureScaleOf(unit);
    QCOMPARE(found ? int(*found) : -1, scale);
}

void TestConvArith::temperatureTable_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    const QString t = "Temperature";
    QTest::newRow("100 C in F") << t << 0 << 1 << 100.0 << 212.0;
    QTest::newRow("100 C in K") << t << 0 << 2 << 100.0 << 373.15;
    // The trailing 1 shows the rounding of the formula's steps, which the bit-for-bit comparison
    // pins down.
    QTest::newRow("100 C in R") << t << 0 << 3 << 100.0 << 671.6700000000001;
    QTest::newRow("-40 C in F") << t << 0 << 1 << -40.0 << -40.0;
    QTest::newRow("0 K in C") << t << 2 << 0 << 0.0 << -273.15;
    QTest::newRow("0 R in C") << t << 3 << 0 << 0.0 << -273.15;
    QTest::newRow("0 R in F") << t << 3 << 1 << 0.0 << -459.67;
    QTest::newRow("212 F in C") << t << 1 << 0 << 212.0 << 100.0;
    QTest::newRow("373.15 K in F") << t << 2 << 1 << 373.15 << 212.0;
    QTest::newRow("671.67 R in K") << t << 3 << 2 << 671.67 << 373.15;
    QTest::newRow("32 F in K") << t << 1 << 2 << 32.0 << 273.15;
    QTest::newRow("0 F in R") << t << 1 << 3 << 0.0 << 459.67;

    // Values where another grouping of the same formula gives other last digits.
    QTest::newRow("F to C, times 5 then divided by 9") << t << 1 << 0 << -143.05 << -97.25;
    // Each of these rows fixes one order of operations: any other grouping of the same formula
    // changes the last digits and fails the bit comparison.
    QTest::newRow("R to C, 459.67 then 32") << t << 3 << 0 << 986.48 << 274.8944444444444;
    QTest::newRow("C to R, 32 then 459.67") << t << 0 << 3 << 280.11 << 995.8680000000002;
    QTest::newRow("K to R, 32 then 459.67") << t << 2 << 3 << 540.56 << 973.008;

    // Converting a scale to itself must return the value unchanged, bit for bit.
    for (int scale = 0; scale < 4; ++scale)
        QTest::addRow("%s unchanged", kScales[scale]) << t << scale << scale << 12.34 << 12.34;

    // The category's name decides, whatever its case and its flag.
    QTest::newRow("category in capitals") << "TEMPERATURE" << 0 << 1 << 100.0 << 212.0;
}

void TestConvArith::temperatureTable()
{
    QFETCH(QString, category);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, value);
    QFETCH(double, expected);

    // Factors that a linear conversion would use, to show that they are ignored.
    TPair pair(category, kScales[from], 7.0, kScales[to], 3.0);
    // The category's flag stays false, so the formula can only have been chosen by the category's
    // name.
    QCOMPARE(pair.From->Category->IsTemperature, false);
    // Neither the ratio 1000 nor the factors 7 and 3 affect a temperature conversion; with a
    // linear rule, 100 would become 100000.
    const double result = ConvertValue(*pair.From, *pair.To, value, 1000.0);
    // Compares bit patterns instead of values, so results that are merely close still fail.
    QVERIFY2(std::bit_cast<quint64>(result) == std::bit_cast<quint64>(expected),
             qPrintable(Bits(result) + " != " + Bits(expected)));
}

void TestConvArith::linearUsesRatio()
{
    // A category not named exactly like the temperature one converts linearly, even with
    // the scale names.
    TPair pair("Temperatures", "Degrees Celsius", 1.0, "Degrees Fahrenheit", 1.0);
    // The result is value times ratio: 100 * 0.5 = 50, with the scale names ignored.
    QCOMPARE(ConvertValue(*pair.From, *pair.To, 100.0, 0.5), 50.0);

    // A temperature unit without a scale has no result.
    TPair odd("Temperature", "Degrees Celsius", 1.0, "Gas mark", 1.0);
    // Both directions are checked, because either end can be the unit without a scale.
    QVERIFY(std::isnan(ConvertValue(*odd.From, *odd.To, 100.0, 1.0)));
    QVERIFY(std::isnan(ConvertValue(*odd.To, *odd.From, 100.0, 1.0)));
}

void TestConvArith::recalculate_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<double>("fromFactor");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<double>("toFactor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<bool>("comma"); // regional decimal comma, no thousands separator
    QTest::addColumn<QString>("expected");

    // Every failure below compares against this text, never against an empty string.
    const QString na = QString::fromLatin1(kNotAvailable);
    const QString t = "Temperature";
    const QString c = kScales[0];
    const QString f = kScales[1];

    QTest::newRow("base to a thousandfold unit") << "Length"
                                                 << "m" << 1.0 << "km" << 0.001 << "1" << false << false << "0.001";
    // Reverse reads the text as a value of the To unit: 2 km / 0.001 = 2000 m.
    QTest::newRow("typed into the output") << "Length"
                                           << "m" << 1.0 << "km" << 0.001 << "2" << true << false << "2000";
    // With a comma as the decimal separator, "1,5" parses as 1.5, and 1.5 * 100 = 150 cm.
    QTest::newRow("regional decimal comma") << "Length"
                                            << "m" << 1.0 << "cm" << 100.0 << "1,5" << false << true << "150";
    QTest::newRow("same unit") << "Length"
                               << "m" << 1.0 << "m" << 1.0 << "42" << false << false << "42";
    QTest::newRow("empty input") << "Length"
                                 << "m" << 1.0 << "km" << 0.001 << "" << false << false << na;
    QTest::newRow("letters") << "Length"
                             << "m" << 1.0 << "km" << 0.001 << "abc" << false << false << na;
    QTest::newRow("letters in the output") << "Length"
                                           << "m" << 1.0 << "km" << 0.001 << "2x" << true << false << na;
    // 1e10 * 1e300 = 1e310, which is past the largest double, so the overflow is reported as not
    // available instead of being shown as infinity.
    QTest::newRow("result beyond a double") << "Length"
                                            << "m" << 1.0 << "big" << 1e300 << "1e10" << false << false << na;

    // Factors a damaged file may hold.
    QTest::newRow("input factor 0") << "Length"
                                    << "m" << 0.0 << "km" << 0.001 << "1" << false << false << na;
    QTest::newRow("input factor 0, reverse") << "Length"
                                             << "m" << 0.0 << "km" << 0.001 << "1" << true << false << na;
    QTest::newRow("output factor 0") << "Length"
                                     << "m" << 1.0 << "km" << 0.0 << "1" << false << false << na;
    QTest::newRow("output factor 0, reverse") << "Length"
                                              << "m" << 1.0 << "km" << 0.0 << "1" << true << false << na;
    QTest::newRow("infinite factor") << "Length"
                                     << "m" << 1.0 << "km" << kInf << "1" << false << false << na;
    QTest::newRow("NaN factor") << "Length"
                                << "m" << kNaN << "km" << 1.0 << "1" << true << false << na;

    QTest::newRow("100 C in F") << t << c << 1.0 << f << 1.0 << "100" << false << false << "212";
    QTest::newRow("212 typed as F") << t << c << 1.0 << f << 1.0 << "212" << true << false << "100";
    QTest::newRow("100 C in R") << t << c << 1.0 << QString(kScales[3]) << 1.0 << "100" << false << false << "671.67";
    // Temperature uses the scale formulas, so zero factors do no harm: 100 C still gives 212 F.
    QTest::newRow("temperature ignores a zero factor") << t << c << 0.0 << f << 0.0 << "100" << false << false << "212";
    QTest::newRow("temperature unit without a scale")
        << t << c << 1.0 << "Gas mark" << 1.0 << "100" << false << false << na;
    QTest::newRow("temperature, letters") << t << c << 1.0 << f << 1.0 << "hot" << false << false << na;
}

void TestConvArith::recalculate()
{
    QFETCH(QString, category);
    QFETCH(QString, fromName);
    QFETCH(double, fromFactor);
    QFETCH(QString, toName);
    QFETCH(double, toFactor);
    QFETCH(QString, text);
    QFETCH(bool, reverse);
    QFETCH(bool, comma);
    QFETCH(QString, expected);

    TPair pair(category, fromName, fromFactor, toName, toFactor);
    TFormatSettings format;
    // Without a thousands separator, the comma can only be read as the decimal point.
    if (comma) {
        format.Separators.Decimal = QLatin1Char(',');
        format.Separators.Thousands = std::nullopt;
    }
    QCOMPARE(Recalculate(text, *pair.From, *pair.To, reverse, format), expected);
}

void TestConvArith::factorText_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<double>("fromFactor");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<double>("toFactor");
    QTest::addColumn<int>("notation");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("expected");

    const QString na = QString::fromLatin1(kNotAvailable);
    const QString t = "Temperature";
    // The ratio is toFactor / fromFactor, here 1 / 0.3048; notation 0 with precision 15 gives 15
    // significant digits.
    QTest::newRow("ratio") << "Length"
                           << "m" << 1.0 << "ft" << 1 / 0.3048 << 0 << 15 << "3.28083989501312";
    // Notation 1 is fixed point, and precision 2 counts digits after the point.
    QTest::newRow("ratio in fixed notation") << "Length"
                                             << "m" << 1.0 << "ft" << 1 / 0.3048 << 1 << 2 << "3.28";
    QTest::newRow("same unit") << "Length"
                               << "m" << 1.0 << "m" << 1.0 << 0 << 15 << "1";
    // A zero output factor gives a ratio of 0 / 1, which is shown as 0; a zero input factor would
    // be a division by zero and gives the not-available text.
    QTest::newRow("output factor 0 shows 0") << "Length"
                                             << "m" << 1.0 << "x" << 0.0 << 0 << 15 << "0";
    QTest::newRow("input factor 0") << "Length"
                                    << "m" << 0.0 << "x" << 1.0 << 0 << 15 << na;
    QTest::newRow("both factors 0") << "Length"
                                    << "m" << 0.0 << "x" << 0.0 << 0 << 15 << na;
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            // For temperature pairs the text is a formula, not a number, and a scale paired with
            // itself shows "1". The formulas offset Kelvin by 273, not by the 273.15 that the
            // conversions use.
            static const char* const formulas[4][4] = {
                {"1", "F = C * 9/5 + 32", "K = C + 273", "R = C * 9/5 + 491.67"},
                {"C = (F - 32) * 5/9", "1", "K = (F - 32) * 5/9 + 273", "R = F + 459.67"},
                {"C = K - 273", "F = (K - 273) * 9/5 + 32", "1", "R = (K - 273) * 9/5 + 491.67"},
                {"C = (R - 491.67) * 5/9", "F = R - 459.67", "K = (R - 491.67) * 5/9 + 273", "1"},
            };
            QTest::addRow("%s to %s", kScales[from], kScales[to])
                << t << QString(kScales[from]) << 1.0 << QString(kScales[to]) << 1.0 << 0 << 15
                << QString(formulas[from][to]);
        }
    }
    // The factors 1 and 2 would give 2 by ratio, so the formula here proves that the category name
    // wins in any case.
    QTest::newRow("category name in capitals")
        << "TEMPERATURE" << QString(kScales[0]) << 1.0 << QString(kScales[1]) << 2.0 << 0 << 15 << "F = C * 9/5 + 32";
    QTest::newRow("temperature unit without a scale")
        << t << QString(kScales[0]) << 1.0 << "Gas mark" << 1.0 << 0 << 15 << na;
    // Outside the temperature category the scale names are ordinary units, and the factor shown is
    // 4 / 1 = 4.
    QTest::newRow("scale names in another category")
        << "Heat" << QString(kScales[0]) << 1.0 << QString(kScales[1]) << 4.0 << 0 << 15 << "4";
}

void TestConvArith::factorText()
{
    QFETCH(QString, category);
    QFETCH(QString, fromName);
    QFETCH(double, fromFactor);
    QFETCH(QString, toName);
    QFETCH(double, toFactor);
    QFETCH(int, notation);
    QFETCH(int, precision);
    QFETCH(QString, expected);

    TPair pair(category, fromName, fromFactor, toName, toFactor);
    TFormatSettings format;
    // The notation is stored as a quint8 in the settings, so the column's int is narrowed to fit.
    format.NumberFormat = quint8(notation);
    format.Precision = precision;
    QCOMPARE(FactorText(*pair.From, *pair.To, format), expected);
}

// Runs the tests without a GUI application, so they need no display.
QTEST_GUILESS_MAIN(TestConvArith)
#include "TestConvArith.moc"
