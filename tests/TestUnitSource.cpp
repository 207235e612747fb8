/*
 * Tests the text side of unit data. EvaluateExpression turns a factor expression into one double,
 * with optional named values. ParseUnitSource reads tab-separated lines, @define directives and
 * annotations into units with line numbers. BuildCatalogue turns those units into a
 * TConvCategories and checks their names and factors. The round trip chains them with the binary
 * layer: catalogue to file bytes, bytes read back, dumped to text, text parsed and built again,
 * and the bytes compared. Failures are checked through the messages of EUnitSourceError and
 * EConvError.
 */
#include "catalogue/CatUnits.h"
#include "catalogue/UnitSource.h"
#include "catalogue/Win1252.h"
#include "tests/CatalogueBytes.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

// One unit as the round-trip rows list it; Factor defaults to 1.
struct TUnitRow
{
    QString Category;
    QString Name;
    double Factor = 1;
};
// Registering the type lets QTest carry a QList<TUnitRow> in a data column.
Q_DECLARE_METATYPE(TUnitRow)

// The text form of unit data: factor expressions, the line format with its escapes and
// annotations, and the dump/build pair that must reproduce a data file byte for byte.
class TestUnitSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluate_data();
    void evaluate();
    void evaluateRejects_data();
    void evaluateRejects();
    void evaluateCorrectlyRounded_data();
    void evaluateCorrectlyRounded();

    void escapeRoundTrip_data();
    void escapeRoundTrip();
    void unescapeRejects_data();
    void unescapeRejects();

    void parseLine_data();
    void parseLine();
    void parseRejects_data();
    void parseRejects();
    void buildRejects_data();
    void buildRejects();
    void buildKeepsNegativeFactors();

    void dumpBuildRoundTrip_data();
    void dumpBuildRoundTrip();
    void dumpReadsOldLayoutInMemory();
    void readRejects_data();
    void readRejects();
};

void TestUnitSource::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");

    QTest::newRow("integer") << "1" << 1.0;
    QTest::newRow("decimal point first") << ".5" << 0.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("signed exponent") << "2.5E-3" << 0.0025;
    QTest::newRow("negative number") << "-1.5" << -1.5;
    QTest::newRow("plus sign") << "+2" << 2.0;
    // (10 - 4) - 3 = 3; grouping from the right would give 9.
    QTest::newRow("left to right minus") << "10 - 4 - 3" << 3.0;
    // (8 / 4) / 2 = 1; grouping from the right would give 4.
    QTest::newRow("left to right divide") << "8 / 4 / 2" << 1.0;
    QTest::newRow("product before sum") << "1 + 2 * 3" << 7.0;
    QTest::newRow("parentheses") << "(1 + 2) * 3" << 9.0;
    QTest::newRow("power") << "2^10" << 1024.0;
    QTest::newRow("negative power") << "2^-2" << 0.25;
    // Read as 2^(3^2) = 2^9 = 512, not as (2^3)^2 = 64.
    QTest::newRow("power is right-associative") << "2^3^2" << 512.0;
    // The sign applies after the power: -(2^2) = -4, not (-2)^2 = 4.
    QTest::newRow("sign binds looser than power") << "-2^2" << -4.0;
    QTest::newRow("fractional power") << "4^0.5" << 2.0;
    // pi is known without the names table, which in evaluate() holds only foot.
    QTest::newRow("pi") << "pi" << std::numbers::pi;
    QTest::newRow("blanks and tabs") << " 3 *\t2 " << 6.0;
    // Each of these comes out one unit in the last place off when worked in doubles.
    QTest::newRow("0.1 * 3 is 0.3") << "0.1 * 3" << 0.3;
    QTest::newRow("cubic foot") << "0.3048^3" << 0.028316846592;
    QTest::newRow("US gallon") << "231 * 0.0254^3" << 0.003785411784;
    QTest::newRow("pound-force") << "0.45359237 * 9.80665" << 4.4482216152605;
    QTest::newRow("inches in a metre") << "1 / 0.0254" << 39.37007874015748;
    // foot comes from the names table built in evaluate(), so this is 0.3048 squared, exactly
    // 0.09290304.
    QTest::newRow("named numbers") << "foot^2" << 0.09290304;
    // A lone number is read straight into the double it names, so a dump reads back exactly.
    QTest::newRow("smallest denormal") << "5e-324" << std::numeric_limits<double>::denorm_min();
    QTest::newRow("largest double") << "1.7976931348623157e308" << std::numeric_limits<double>::max();
    QTest::newRow("shortest text of a product") << "4.448221615260501" << 4.448221615260501;
    // kMaxExpressionDepth - 1 pairs are accepted, and the row with kMaxExpressionDepth pairs in
    // evaluateRejects_data is refused, so the two rows pin the limit between them.
    QTest::newRow("nested as deep as allowed")
        << QString(kMaxExpressionDepth - 1, u'(') + "2" + QString(kMaxExpressionDepth - 1, u')') << 2.0;
}

void TestUnitSource::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    // The only named value is foot, made by DoubleDouble::ParseDecimal from the decimal text
    // "0.3048".
    const TSourceNames names{{QStringLiteral("foot"), DoubleDouble::ParseDecimal("0.3048").Value}};
    const double value = EvaluateExpression(expression, names);
    // Bit for bit: QCOMPARE of doubles is fuzzy and would let a last-place difference through.
    QVERIFY2(std::bit_cast<quint64>(value) == std::bit_cast<quint64>(expected),
             qPrintable(QString::asprintf("%a instead of %a", value, expected)));
}

void TestUnitSource::evaluateRejects_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("mentions");

    // The mentions column only has to appear somewhere in the error message.
    QTest::newRow("empty") << ""
                           << "empty";
    // An expression of blanks alone counts as empty.
    QTest::newRow("blank") << "   "
                           << "empty";
    QTest::newRow("dangling operator") << "1 +"
                                       << "ends too early";
    QTest::newRow("unclosed parenthesis") << "(1 + 2"
                                          << "missing ')'";
    QTest::newRow("stray parenthesis") << "1 + 2)"
                                       << "unexpected ')'";
    // Two numbers with no operator between them: the error quotes the second.
    QTest::newRow("two numbers") << "1 2"
                                 << "unexpected '2'";
    QTest::newRow("unknown name") << "2 * furlong"
                                  << "furlong";
    QTest::newRow("double star") << "2 ** 3"
                                 << "unexpected";
    QTest::newRow("division by zero") << "1 / (2 - 2)"
                                      << "division by zero";
    QTest::newRow("out of range") << "1e999"
                                  << "out of range";
    // A comma is no decimal separator: 2 is read and the parse stops at ',5'.
    QTest::newRow("decimal comma") << "2,5"
                                   << "unexpected ',5'";
    QTest::newRow("out of range inside an expression") << "2 * 1e999"
                                                       << "out of range";
    // A subnormal literal is refused inside an expression, although the lone 5e-324 in
    // evaluate_data is accepted and the whole product, 1e-20, would be in range.
    QTest::newRow("below the normal doubles") << "1e-320 * 1e300"
                                              << "out of range";
    // 1e-200 * 1e-200 is 1e-400, below every double, even though the full product, 1e-100, is in
    // range; each step is checked, not only the result.
    QTest::newRow("a product vanishes") << "1e-200 * 1e-200 * 1e300"
                                        << "falls below the range";
    // 1e-300 / 1e10 is 1e-310, a subnormal with fewer bits of precision, so this step is refused
    // before the multiplication brings the value back up.
    QTest::newRow("a quotient loses its precision") << "1e-300 / 1e10 * 1e300"
                                                    << "falls below the range";
    // 1e-100 to the 4th is 1e-400, again below every double before the multiplication.
    QTest::newRow("a power vanishes") << "1e-100^4 * 1e300"
                                      << "falls below the range";
    // 0^-1 is 1/0 and is reported as a division by zero.
    QTest::newRow("zero to a negative power") << "0^-1"
                                              << "division by zero";
    // A negative base with a non-integer exponent is refused, even where a real root exists, such
    // as -2 for the cube root of -8.
    QTest::newRow("root of a negative number") << "(-8)^(1/3)"
                                               << "fractional power of a negative number";
    // Deep nesting is refused before it can exhaust the stack.
    QTest::newRow("parentheses 30000 deep") << QString(30000, u'(') + "1" + QString(30000, u')') << "nests deeper";
    QTest::newRow("parentheses one too deep")
        << QString(kMaxExpressionDepth, u'(') + "1" + QString(kMaxExpressionDepth, u')') << "nests deeper";
    // Signs and powers nest too, and count against the same depth limit as parentheses.
    QTest::newRow("signs 30000 deep") << QString(30000, u'-') + "(1)"
                                      << "nests deeper";
    QTest::newRow("powers 30000 deep") << QString("2^").repeated(30000) + "1"
                                       << "nests deeper";
}

void TestUnitSource::evaluateRejects()
{
    QFETCH(QString, expression);
    QFETCH(QString, mentions);
    try {
        // Any value that comes back is a failure, and the message shows what was computed.
        const double value = EvaluateExpression(expression);
        QFAIL(qPrintable(QStringLiteral("accepted, gave %1").arg(value)));
    } catch (const EUnitSourceError& e) {
        // Only part of the message is required, so its wording can change around the key phrase.
        QVERIFY2(e.Message().contains(mentions), qPrintable(e.Message()));
    }
}

void TestUnitSource::evaluateCorrectlyRounded_data()
{
    // Each expected value is the exact value of the expression rounded once to the nearest
    // double, worked out with rational arithmetic (pi and the roots to 120 digits), not with
    // the code under test. A number in parentheses is no lone number: it goes through the
    // arithmetic's own reading of decimals. "(ld)" marks the rows where extended long
    // double, which the evaluation used before, gives another double: rounding twice, or
    // running out of digits.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");

    QTest::newRow("literal pound") << "(0.45359237)" << 0x1.d07a84ab75e51p-2;
    QTest::newRow("literal nano") << "(1e-9)" << 0x1.12e0be826d695p-30;
    QTest::newRow("literal Avogadro") << "(6.02214076e23)" << 0x1.fe185ca57c517p+78;
    QTest::newRow("literal elementary charge") << "(1.602176634e-19)" << 0x1.7a4da290c1653p-63;
    QTest::newRow("literal leading zeros") << "(0.000000000000000000000001234)" << 0x1.7de78d736e961p-80;
    QTest::newRow("literal of 40 digits") << "(1234567890123456789012345678901234567890e-40)" << 0x1.f9add3746f65fp-4;
    QTest::newRow("literal largest double") << "(1.7976931348623157e308)" << 0x1.fffffffffffffp+1023;
    QTest::newRow("literal smallest normal") << "(2.2250738585072014e-308)" << 0x1.0000000000000p-1022;
    // 9007199254740993 is 2^53 + 1, halfway between 2^53 and 2^53 + 2; the tie goes to the even
    // mantissa, 2^53.
    QTest::newRow("integer on a tie rounds to even") << "(9007199254740993)" << 0x1.0000000000000p+53;
    // 2^53 + 3 lies halfway between 2^53 + 2 and 2^53 + 4, and the even one is 2^53 + 4.
    QTest::newRow("integer on a tie rounds up to even") << "(9007199254740995)" << 0x1.0000000000002p+53;
    // A fraction just above the tie must round up to 2^53 + 2; rounding first to the tie and then
    // to even would give 2^53.
    QTest::newRow("just above a tie (ld)") << "(9007199254740993.00001)" << 0x1.0000000000001p+53;
    // Both integers need more digits than a double holds; only exact arithmetic keeps their
    // difference at 1.
    QTest::newRow("31-digit integers (ld)")
        << "1234567890123456789012345678901 - 1234567890123456789012345678900" << 1.0;
    // 1e20 + 1 needs more than 53 bits, so the 1 survives only if the sum is held exactly until
    // the subtraction.
    QTest::newRow("1e20 + 1 - 1e20 (ld)") << "1e20 + 1 - 1e20" << 1.0;
    QTest::newRow("integer quotient (ld)") << "3299 / 915482" << 0x1.d8539e0828511p-9;
    QTest::newRow("decimal quotient (ld)") << "6.06 / 9.21766" << 0x1.509b25382b103p-1;
    QTest::newRow("decimal product (ld)") << "9.1632669 * 1120275" << 0x1.394645a71d92bp+23;
    QTest::newRow("chain (ld)") << "0.45359237 / 1e-6 / 0.3048 * 1.8 * 101325 * 9.80665 / 7000 * 1.8"
                                << 0x1.465dbceed0fb1p+29;
    QTest::newRow("pounds per square inch") << "0.45359237 * 9.80665 / 0.0254^2" << 0x1.aeec1ddf70f99p+12;
    // Twenty factors in a row, or twelve divisors below: per-step rounding errors would add up,
    // yet the result may be rounded only once.
    QTest::newRow("foot to the 20th") << "0.3048" + QString(" * 0.3048").repeated(19) << 0x1.a54c34b6e9bfcp-35;
    QTest::newRow("12 divisions by the inch") << "1" + QString(" / 0.0254").repeated(12) << 0x1.80e5e26f333f1p+63;
    QTest::newRow("mixed chain")
        << "0.45359237 / 7000 * 9.80665 / 0.3048 * 3600 / 1609.344 * 1.00000200000400000800 / 4.184 * 4.1868"
        << 0x1.31d7c6ac3fef0p-8;
    // No tenth is exact in binary, but the exact decimals sum to 4.5, so the result must not carry
    // the rounding of each addition.
    QTest::newRow("sum of tenths") << "0.1 + 0.2 + 0.3 + 0.4 + 0.5 + 0.6 + 0.7 + 0.8 + 0.9" << 4.5;
    QTest::newRow("degree") << "180 / pi" << 0x1.ca5dc1a63c1f8p+5;
    QTest::newRow("parsec") << "1 / (648000 / pi * 149597870700)" << 0x1.2ae8bccb1ccd2p-55;
    QTest::newRow("circular mil") << "1 / (pi / 4 * (0.0254 / 1000)^2)" << 0x1.d6866be58f583p+30;
    QTest::newRow("square root of 2") << "2^0.5" << 0x1.6a09e667f3bcdp+0;
    QTest::newRow("square root of 1000") << "1000^0.5" << 0x1.f9f6e4990f227p+4;
    QTest::newRow("three quarter power") << "9.80665^0.75" << 0x1.62aab06a8b0bfp+2;
    QTest::newRow("reciprocal square root") << "10^-0.5" << 0x1.43d136248490fp-2;
    QTest::newRow("cube root of 2") << "2^(1/3)" << 0x1.428a2f98d728bp+0;
    // The exact value is 2, so even with the exponent 1/3 the result must be exactly 2.0.
    QTest::newRow("cube root of 8") << "8^(1/3)" << 2.0;
}

void TestUnitSource::evaluateCorrectlyRounded()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    const double value = EvaluateExpression(expression);
    // Bit comparison again, as in evaluate(), since a last-place difference is the whole point of
    // these rows.
    QVERIFY2(std::bit_cast<quint64>(value) == std::bit_cast<quint64>(expected),
             qPrintable(QString::asprintf("%a instead of %a", value, expected)));
}

void TestUnitSource::escapeRoundTrip_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "Pounds per square inch (psi)";
    QTest::newRow("code page letters") << QStringLiteral("Ångströms (Å) € µ ² ‰");
    // At the start of a line # begins a comment and @ a directive, so a leading one must come back
    // unchanged through the escape.
    QTest::newRow("leading hash") << "#5 wire";
    QTest::newRow("leading at") << "@home";
    // A # inside a name must not cut the field.
    QTest::newRow("inner hash") << "Gauge #5";
    QTest::newRow("tab") << "a\tb";
    QTest::newRow("line breaks") << "a\r\nb";
    QTest::newRow("backslash") << "C:\\units";
    // The parser drops blanks around fields, so blanks that belong to the name must survive
    // through the escape.
    QTest::newRow("leading and trailing blanks") << " padded ";
    QTest::newRow("only blanks") << "   ";
    QTest::newRow("control and unassigned bytes") << QString(QChar(0x01)) + QChar(0x81) + QChar(0x7F);
    // The no-break space is not trimmed like a blank and comes back as it was.
    QTest::newRow("no-break space kept") << QString(QChar(0xA0)) + "x" + QChar(0xA0);
}

void TestUnitSource::escapeRoundTrip()
{
    QFETCH(QString, name);
    const QString escaped = EscapeName(name);
    // An escaped name holds no tab or line feed, so it cannot split a field or a line.
    QVERIFY(!escaped.contains(QLatin1Char('\t')));
    QVERIFY(!escaped.contains(QLatin1Char('\n')));
    QCOMPARE(UnescapeName(escaped), name);

    // And as fields of a line, with blanks around them as a hand-written file might have.
    const QString line = QStringLiteral("%1 \t %1 \t 2\n").arg(escaped);
    // Category and name carry the same escaped text, and the factor 2 completes the three fields a
    // unit line needs.
    const TUnitSource source = ParseUnitSource(line.toUtf8(), QStringLiteral("t.txt"));
    QCOMPARE(source.Units.size(), 1);
    QCOMPARE(source.Units[0].Category, name);
    QCOMPARE(source.Units[0].Name, name);
}

void TestUnitSource::unescapeRejects_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("lone backslash at the end") << "abc\\";
    QTest::newRow("unknown escape") << "a\\qb";
    // A \x escape is refused when it has too few digits, digits that are not hex, or a sign in
    // front.
    QTest::newRow("short hex") << "a\\x4";
    QTest::newRow("not hex") << "a\\xZZ";
    QTest::newRow("signed hex") << "a\\x+1";
}

void TestUnitSource::unescapeRejects()
{
    QFETCH(QString, field);
    QVERIFY_THROWS_EXCEPTION(EUnitSourceError, UnescapeName(field));
}

void TestUnitSource::parseLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("exact");
    // gnu holds the name given after 'gnu:'; noCounterpart holds the reason given after 'gnu: -'.
    QTest::addColumn<QString>("gnu");
    QTest::addColumn<QString>("noCounterpart");
    QTest::addColumn<QString>("comment");
    // line is the one-based line of the unit in the text, counting comments, blank lines and
    // definitions.
    QTest::addColumn<int>("line");

    QTest::newRow("dump line") << QByteArray("Length\tFeet\t3.280839895013123\n") << "Length"
                               << "Feet" << 3.280839895013123 << false << ""
                               << ""
                               << "" << 1;
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("# header\n\n   # indented\nLength\tFeet\t2\n") << "Length"
        << "Feet" << 2.0 << false << ""
        << ""
        << "" << 4;
    // A run of tabs separates only two fields, and blanks around a field are dropped.
    QTest::newRow("several tabs and blanks") << QByteArray("Length\t\t\tFeet  \t  2\n") << "Length"
                                             << "Feet" << 2.0 << false << ""
                                             << ""
                                             << "" << 1;
    // The byte order mark and the carriage return are removed before the fields are split.
    QTest::newRow("CRLF and byte order mark") << QByteArray("\xEF\xBB\xBFLength\tFeet\t2\r\n") << "Length"
                                              << "Feet" << 2.0 << false << ""
                                              << ""
                                              << "" << 1;
    QTest::newRow("no final newline") << QByteArray("Length\tFeet\t2") << "Length"
                                      << "Feet" << 2.0 << false << ""
                                      << ""
                                      << "" << 1;
    // The definition's comment is dropped. The unit's comment field loses its '# ', and the text
    // after the next tab is joined on with a blank, giving 'with a tab' at the end.
    QTest::newRow("annotations") << QByteArray(
                                        "@define ft = 0.3048\texact\t# international foot\n"
                                        "Length\tFeet (ft)\t1 / ft\texact\tgnu: ft\t# 1 ft = 0.3048 m\twith a tab\n")
                                 << "Length"
                                 << "Feet (ft)" << 1 / 0.3048 << true << "ft"
                                 << ""
                                 << "1 ft = 0.3048 m with a tab" << 2;
    QTest::newRow("no counterpart") << QByteArray("Length\tSpans\t4\tgnu: - (not known there)\n") << "Length"
                                    << "Spans" << 4.0 << false << ""
                                    << "(not known there)"
                                    << "" << 1;
    QTest::newRow("definitions chain") << QByteArray("@define a = 0.1\n@define b = a * 3\nX\tY\tb\n") << "X"
                                       << "Y" << 0.3 << false << ""
                                       << ""
                                       << "" << 3;
    QTest::newRow("UTF-8 name") << QByteArray("Area\tSquare metres (m\xC2\xB2)\t1\n") << "Area"
                                << QStringLiteral("Square metres (m²)") << 1.0 << false << ""
                                << ""
                                << "" << 1;
}

void TestUnitSource::parseLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(double, factor);
    QFETCH(bool, exact);
    QFETCH(QString, gnu);
    QFETCH(QString, noCounterpart);
    QFETCH(QString, comment);
    QFETCH(int, line);

    const TUnitSource source = ParseUnitSource(text, QStringLiteral("t.txt"));
    QCOMPARE(source.Units.size(), 1);
    const TSourceUnit& unit = source.Units[0];
    QCOMPARE(unit.Category, category);
    QCOMPARE(unit.Name, name);
    // QCOMPARE on doubles allows a small relative difference, unlike the bit checks in evaluate();
    // this row checks the parse, not the rounding.
    QCOMPARE(unit.Factor, factor);
    QCOMPARE(unit.Exact, exact);
    QCOMPARE(unit.Gnu, gnu);
    QCOMPARE(unit.NoCounterpart, noCounterpart);
    QCOMPARE(unit.Comment, comment);
    QCOMPARE(unit.Line, line);
}

void TestUnitSource::parseRejects_data()
{
    QTest::addColumn<QByteArray>("text");
    // location is the 'file:line:' prefix every message of the parser starts with.
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("too few fields") << QByteArray("# c\nLength\tFeet 2\n") << "src.txt:2:"
                                    << "found 2";
    // Only tabs separate fields, so a line split by blanks is one field.
    QTest::newRow("blanks do not separate") << QByteArray("Length Feet 2\n") << "src.txt:1:"
                                            << "found 1";
    QTest::newRow("bad expression") << QByteArray("Length\tFeet\t1 /\n") << "src.txt:1:"
                                    << "ends too early";
    QTest::newRow("unknown name") << QByteArray("Length\tFeet\t1 / ft\n") << "src.txt:1:"
                                  << "'ft'";
    // A definition counts only from its own line on, so a use above it is unknown.
    QTest::newRow("name used before its definition")
        << QByteArray("Length\tFeet\t1 / ft\n@define ft = 0.3048\n") << "src.txt:1:"
        << "'ft'";
    QTest::newRow("unknown field") << QByteArray("Length\tFeet\t2\texcat\n") << "src.txt:1:"
                                   << "'excat'";
    QTest::newRow("counterpart without reason") << QByteArray("Length\tFeet\t2\tgnu: -\n") << "src.txt:1:"
                                                << "reason";
    QTest::newRow("empty counterpart") << QByteArray("Length\tFeet\t2\tgnu:\n") << "src.txt:1:"
                                       << "gnu:";
    QTest::newRow("malformed definition") << QByteArray("@define ft 0.3048\n") << "src.txt:1:"
                                          << "@define";
    QTest::newRow("unknown directive") << QByteArray("@include other.txt\n") << "src.txt:1:"
                                       << "@define";
    QTest::newRow("bad definition name") << QByteArray("@define 2ft = 0.6\n") << "src.txt:1:"
                                         << "'2ft'";
    QTest::newRow("definition twice") << QByteArray("@define ft = 1\n@define ft = 2\n") << "src.txt:2:"
                                      << "already defined";
    // pi is defined from the start, so defining it again is a clash.
    QTest::newRow("pi redefined") << QByteArray("@define pi = 3\n") << "src.txt:1:"
                                  << "already defined";
    // gnu: belongs to unit lines and is refused on a @define.
    QTest::newRow("counterpart on a definition") << QByteArray("@define ft = 1\tgnu: ft\n") << "src.txt:1:"
                                                 << "belongs to a unit";
    // The name is valid UTF-8 but holds a character with no Windows-1252 byte.
    QTest::newRow("outside Windows-1252") << QByteArray("Resistance\tOhms (\xCE\xA9)\t1\n") << "src.txt:1:"
                                          << "Windows-1252";
    QTest::newRow("bad escape in a name") << QByteArray("Length\tFe\\et\t1\n") << "src.txt:1:"
                                          << "escape";
    // Only the file name is required at the start, so the failure to decode need not name a line.
    QTest::newRow("not UTF-8") << QByteArray("Length\tF\xFF\xFEt\t1\n") << "src.txt:"
                               << "UTF-8";
}

void TestUnitSource::parseRejects()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, location);
    QFETCH(QString, mentions);
    try {
        ParseUnitSource(text, QStringLiteral("src.txt"));
        QFAIL("accepted");
    } catch (const EUnitSourceError& e) {
        QVERIFY2(e.Message().startsWith(location), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(mentions), qPrintable(e.Message()));
    }
}

void TestUnitSource::buildRejects_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("unit name taken ignoring case")
        << QByteArray("Length\tMetre\t1\nLength\tFoot\t3\nLength\tMETRE\t2\n")
        << "src.txt:3: " + QString::fromLatin1(kUnitExists).arg(QStringLiteral("METRE"));
    // Metre in Length and again in Area is fine; metre in Area clashes only with Area's own Metre.
    QTest::newRow("same name in two categories is fine, a clash is not")
        << QByteArray("Length\tMetre\t1\nArea\tMetre\t1\nArea\tmetre\t1\n")
        << "src.txt:3: " + QString::fromLatin1(kUnitExists).arg(QStringLiteral("metre"));
    // Category names are matched ignoring case but must be spelt the same on every line.
    QTest::newRow("category spelt in two ways") << QByteArray("Length\tMetre\t1\nlength\tFoot\t3\n")
                                                << "src.txt:2: category 'length' is spelt 'Length' elsewhere";
    QTest::newRow("zero factor") << QByteArray("Length\tNothing\t2 - 2\n")
                                 << "src.txt:1: the factor of 'Nothing' is zero";
    // -0 compares equal to zero and is refused the same way.
    QTest::newRow("negative zero factor")
        << QByteArray("Length\tNothing\t-0\n") << "src.txt:1: the factor of 'Nothing' is zero";
    QTest::newRow("infinite factor") << QByteArray("Length\tHuge\tinf\n")
                                     << "src.txt:1: the factor of 'Huge' is not a finite number";
    // The product overflows and gives the same message as the infinite literal above.
    QTest::newRow("overflowing product") << QByteArray("Length\tHuge\t1e300 * 1e300 * 1e300 * 1e300 * 1e300\n")
                                         << "src.txt:1: the factor of 'Huge' is not a finite number";
    QTest::newRow("not a number") << QByteArray("Length\tOdd\tnan\n")
                                  << "src.txt:1: the factor of 'Odd' is not a finite number";
}

void TestUnitSource::buildRejects()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    TConvCategories catalogue;
    try {
        // false builds an ordinary catalogue; QCOMPARE checks the whole message, the location
        // included.
        BuildCatalogue(ParseUnitSource(text, QStringLiteral("src.txt")), QStringLiteral("src.txt"), catalogue, false);
        QFAIL("accepted");
    } catch (const EUnitSourceError& e) {
        QCOMPARE(e.Message(), message);
    }
}

void TestUnitSource::buildKeepsNegativeFactors()
{
    // The custom units editor accepts negative factors, so a dump of custom.dat can hold one.
    TConvCategories catalogue;
    // true builds the unit as custom, which the check on Custom below relies on.
    BuildCatalogue(ParseUnitSource("Odd\tInverted\t-2.5\n", QStringLiteral("t")), QStringLiteral("t"), catalogue, true);
    QCOMPARE(catalogue.Count(), 1);
    QCOMPARE(catalogue.Categories(0)->Units(0)->Factor, -2.5);
    QVERIFY(catalogue.Categories(0)->Units(0)->Custom);
}

void TestUnitSource::dumpBuildRoundTrip_data()
{
    QTest::addColumn<QList<TUnitRow>>("units");
    QTest::addColumn<bool>("custom");

    QTest::newRow("ordinary") << QList<TUnitRow>{{"Length", "Metres", 1},
                                                 {"Length", "Feet", 3.280839895013123},
                                                 {"Length", "Inches", 39.37007874015748},
                                                 {"Mass", "Kilograms", 1},
                                                 {"Mass", "Pounds", 2.2046226218487757}}
                              << false;
    // These doubles need up to 17 significant digits, a subnormal or an exponent, so the dump must
    // write enough digits to give back the same bits.
    QTest::newRow("awkward doubles") << QList<TUnitRow>{{"Numbers", "a third", 1.0 / 3},
                                                        {"Numbers", "denormal", 5e-324},
                                                        {"Numbers", "largest", 1.7976931348623157e308},
                                                        {"Numbers", "negative", -2.5},
                                                        {"Numbers", "tiny", 1e-300},
                                                        {"Numbers", "tenth", 0.1},
                                                        {"Numbers", "huge", 1e21}}
                                     << false;
    // Names that need escapes: a leading # or @, a tab, blanks at either end, a backslash, a line
    // break, control and unassigned bytes, and code page letters.
    QTest::newRow("awkward names") << QList<TUnitRow>{{"#tag", "@at", 1},
                                                      {"#tag", "a\tb", 2},
                                                      {"#tag", " lead", 3},
                                                      {"#tag", "trail ", 4},
                                                      {QStringLiteral("Code page €µÿ") + QChar(0x81), "back\\slash", 5},
                                                      {"Code page", "line\r\nbreak", 6},
                                                      {"Code page", QString(QChar(1)) + QChar(0x7F), 7},
                                                      {"Code page", "#", 8}}
                                   << false;
    QTest::newRow("custom units") << QList<TUnitRow>{{"Length", "Cubits", 2.1872265966754156},
                                                     {"My own", "Widgets", 12}}
                                  << true;
    // An empty custom file must also write, read, dump and build back to the same bytes.
    QTest::newRow("empty custom file") << QList<TUnitRow>{} << true;
}

void TestUnitSource::dumpBuildRoundTrip()
{
    QFETCH(QList<TUnitRow>, units);
    QFETCH(bool, custom);
    // Custom rows go through the filter for custom units, the rest through the one for all units.
    const TUnitFilter filter = custom ? TUnitFilter::ufCustom : TUnitFilter::ufAll;

    // The file as the program writes it.
    TConvCategories original;
    // Categories are made when first seen, so rows of one category need not be next to each other.
    for (const TUnitRow& row : units) {
        TConvCategory* category = original.FindCategory(row.Category);
        if (category == nullptr)
            category = original.AddCategory(row.Category);
        category->AddUnit(row.Name, custom, row.Factor);
    }
    const QByteArray file = CatalogueFileBytes(original, filter);

    TConvCategories read;
    // The dump is made from the catalogue read back from the bytes, so it shows what the file
    // holds, not the original in memory.
    ReadCatalogueFileBytes(file, read, custom);
    const QByteArray text = DumpCatalogue(read);

    TConvCategories built;
    BuildCatalogue(ParseUnitSource(text, QStringLiteral("dump")), QStringLiteral("dump"), built, custom);
    // Both the file bytes and the dump text must match, so neither a change of order nor a lost
    // digit passes.
    QCOMPARE(CatalogueFileBytes(built, filter), file);
    QCOMPARE(DumpCatalogue(built), text);
}

void TestUnitSource::dumpReadsOldLayoutInMemory()
{
    using namespace Bytes;
    // The old layout numbers its categories, here 7 and 9, and each unit names its category by
    // that number.
    const QByteArray oldUnits =
        OldUnits({OldCategory(7, "Length"), OldCategory(9, "Mass")},
                 {OldUnit(7, "Metres", 1), OldUnit(7, "Feet", 3.280839895013123), OldUnit(9, "Kilograms", 1)});
    const QByteArray oldCustom = OldCustom({OldUnit(9, "Slabs", 0.05)});

    TConvCategories units;
    ReadCatalogueFileBytes(oldUnits, units, false);
    // Feet comes before Metres in the dump although the old bytes list Metres first, and a header
    // comment opens the text.
    QCOMPARE(DumpCatalogue(units),
             QByteArray("# Category\tUnit\tFactor (number of the unit in one base unit)\n"
                        "Length\tFeet\t3.280839895013123\nLength\tMetres\t1\nMass\tKilograms\t1\n"));

    // An old custom.dat names its categories by the numbers of the old units.dat.
    TConvCategories custom;
    // The old units bytes go in as the fourth argument so that category number 9 resolves to Mass.
    ReadCatalogueFileBytes(oldCustom, custom, true, oldUnits);
    QCOMPARE(custom.Count(), 1);
    QCOMPARE(custom.Categories(0)->Name, QStringLiteral("Mass"));
    QCOMPARE(custom.Categories(0)->UnitCount(), 1);
    QCOMPARE(custom.Categories(0)->Units(0)->Name, QStringLiteral("Slabs"));
    QVERIFY(custom.Categories(0)->Units(0)->Custom);
}

void TestUnitSource::readRejects_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QByteArray>("legacyUnits");

    using namespace Bytes;
    const QByteArray good = File({Category("Length", {Unit("Metres", 1)})});
    QTest::newRow("wrong mark") << QByteArray("12") + good.mid(2) << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    // Dropping the last three bytes cuts the final record short.
    QTest::newRow("cut inside a record") << good.left(good.size() - 3) << false << QByteArray();
    // The first two bytes of an empty file, then a count of 3 with no records behind it.
    QTest::newRow("count beyond the records") << File({}).left(2) + I32(3) << false << QByteArray();
    QTest::newRow("name of length zero") << File({Category("", {Unit("Metres", 1)})}) << false << QByteArray();
    // Names that differ only in case are refused on reading too.
    QTest::newRow("duplicate unit") << File({Category("Length", {Unit("Metres", 1), Unit("METRES", 2)})}) << false
                                    << QByteArray();
    // An old custom file cannot resolve its category numbers without old units bytes, and bytes in
    // the current layout do not serve either.
    QTest::newRow("old custom file without the old units file")
        << OldCustom({OldUnit(1, "Slabs", 2)}) << true << QByteArray();
    QTest::newRow("old custom file with a current units file") << OldCustom({OldUnit(1, "Slabs", 2)}) << true << good;
}

void TestUnitSource::readRejects()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, custom);
    QFETCH(QByteArray, legacyUnits);
    TConvCategories catalogue;
    // Every failure in reading is an EConvError, not the EUnitSourceError of the text side.
    QVERIFY_THROWS_EXCEPTION(EConvError, ReadCatalogueFileBytes(file, catalogue, custom, legacyUnits));
}

QTEST_GUILESS_MAIN(TestUnitSource)
#include "TestUnitSource.moc"
