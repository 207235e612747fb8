/*
 * Reads the tab-separated text form of unit data into TSourceUnit records, builds a catalogue from
 * those records, and writes a catalogue back out as text or as data file bytes. ParseUnitSource
 * walks the lines in order, collecting "@define" names into a table that later expressions read,
 * so a name can only be used below its definition. Each factor goes through TExpressionParser, a
 * recursive descent of Sum, Product, Unary, Power and Primary over double-double values.
 * BuildCatalogue then checks and adds the parsed units. ReadCatalogueFileBytes accepts data file
 * bytes marked "10" or "11", converting "10" bytes to "11" in memory first.
 */
#include "catalogue/UnitSource.h"

#include "catalogue/DoubleDouble.h"
#include "catalogue/Win1252.h"
#include "catalogue/legacycatunits.h"

#include <QBuffer>
#include <QStringDecoder>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace {

QString Located(const QString& fileName, int line, const QString& message)
{
    return QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(message);
}

// Length of the number literal at pos (digits, point, exponent), 0 if none.
qsizetype LiteralLength(const QString& text, qsizetype pos)
{
    qsizetype i = pos;
    qsizetype digits = 0;
    // Only ASCII digits count, since isDigit also accepts digits of other scripts. For example,
    // "1.5e3x" gives 5, ".5" gives 2 and "1e" gives 1.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80) {
            ++i;
            ++digits;
        }
    }
    // A lone point, or no digit at all, is not a number.
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        qsizetype expDigits = 0;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 0x80) {
            ++j;
            ++expDigits;
        }
        // With no exponent digits the 'e' stays unread, and the parser later reports it as
        // unexpected.
        if (expDigits > 0)
            i = j;
    }
    return i - pos;
}

// Recursive descent over one expression. Numbers are read twice: into a double-double for
// the arithmetic, and into double so that an expression that is a lone number (what a dump
// writes) gives exactly the double it was written from, without a second rounding.
class TExpressionParser
{
public:
    TExpressionParser(const QString& text, const TSourceNames& names) : FText(text), FNames(names) {}

    // LoneNumber does not move FPos, so the full parse still starts at the beginning of the text.
    double Evaluate()
    {
        if (const auto lone = LoneNumber())
            return *lone;
        return EvaluateDoubleDouble().ToDouble();
    }

    // The whole text must form one Sum: in "2 3" the 3 is left over and reported with the rest of
    // the text.
    TDoubleDouble EvaluateDoubleDouble()
    {
        SkipBlanks();
        if (AtEnd())
            throw EUnitSourceError(QStringLiteral("empty expression"));
        const TDoubleDouble value = Sum();
        SkipBlanks();
        if (!AtEnd())
            throw EUnitSourceError(QStringLiteral("unexpected '%1' in expression '%2'").arg(FText.mid(FPos), FText));
        return value;
    }

private:
    bool AtEnd() const { return FPos >= FText.size(); }
    // At the end a null QChar is returned, which matches no character the parser accepts.
    QChar Peek() const { return AtEnd() ? QChar() : FText[FPos]; }

    void SkipBlanks()
    {
        while (!AtEnd() && (FText[FPos] == QLatin1Char(' ') || FText[FPos] == QLatin1Char('\t')))
            ++FPos;
    }

    // Blanks are skipped first, so every operator and parenthesis may be surrounded by spaces or
    // tabs.
    bool Accept(char c)
    {
        SkipBlanks();
        if (Peek() == QLatin1Char(c)) {
            ++FPos;
            return true;
        }
        return false;
    }

    static EUnitSourceError OutOfRange(const std::string& literal)
    {
        return EUnitSourceError(QStringLiteral("number %1 is out of range").arg(QString::fromStdString(literal)));
    }

    static EUnitSourceError Malformed(const std::string& literal)
    {
        return EUnitSourceError(QStringLiteral("malformed number %1").arg(QString::fromStdString(literal)));
    }

    // The literal must be consumed whole; a value too large for a double, such as 1e400, throws
    // the out-of-range error.
    static double ReadDouble(const std::string& literal)
    {
        double value = 0;
        const char* first = literal.data();
        const char* last = first + literal.size();
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range)
            throw OutOfRange(literal);
        if (ec != std::errc() || ptr != last)
            throw Malformed(literal);
        return value;
    }

    static TDoubleDouble ReadDoubleDouble(const std::string& literal)
    {
        const DoubleDouble::TParseResult result = DoubleDouble::ParseDecimal(literal);
        if (result.Status == DoubleDouble::TParseStatus::OutOfRange)
            throw OutOfRange(literal);
        if (result.Status != DoubleDouble::TParseStatus::Ok)
            throw Malformed(literal);
        return result.Value;
    }

    // The whole expression as one optionally signed number, read straight into a double.
    std::optional<double> LoneNumber() const
    {
        QString text = FText.trimmed();
        bool negative = false;
        if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
            negative = text.startsWith(QLatin1Char('-'));
            text = text.mid(1);
        }
        // The dump writes these for factors that a build then refuses with a clear message.
        if (text == QLatin1String("inf"))
            return negative ? -HUGE_VAL : HUGE_VAL;
        if (text == QLatin1String("nan"))
            return std::nan("");
        if (text.isEmpty() || LiteralLength(text, 0) != text.size())
            return std::nullopt;
        const double value = ReadDouble(text.toStdString());
        return negative ? -value : value;
    }

    // Left-associative: 1-2-3 is (1-2)-3, which is -4.
    TDoubleDouble Sum()
    {
        TDoubleDouble value = Product();
        for (;;) {
            if (Accept('+'))
                value = value + Product();
            else if (Accept('-'))
                value = value - Product();
            else
                return value;
        }
    }

    // Left-associative: 8/2/2 is 2. The underflow check learns whether both operands are nonzero,
    // so 0*5 gives a proper zero while two nonzero values whose product comes out zero throw.
    TDoubleDouble Product()
    {
        TDoubleDouble value = Unary();
        for (;;) {
            if (Accept('*')) {
                const TDoubleDouble factor = Unary();
                value = NoUnderflow(value * factor, value.Hi != 0 && factor.Hi != 0);
            } else if (Accept('/')) {
                const TDoubleDouble divisor = Unary();
                // The divisor is tested on its high part before dividing.
                if (divisor.Hi == 0)
                    throw EUnitSourceError(QStringLiteral("division by zero in '%1'").arg(FText));
                // Only the dividend is tested for the vanished case, since 0/x is a genuine zero.
                value = NoUnderflow(value / divisor, value.Hi != 0);
            } else {
                return value;
            }
        }
    }

    // Every nesting (parentheses, signs, powers) passes through Unary; counting there keeps
    // a hostile or broken source from running the recursion off the stack.
    class TDepthGuard
    {
    public:
        // The counter is shared by every guard of one parser. When the limit is passed, the
        // increment is undone by hand, because a destructor does not run for a constructor that
        // throws.
        explicit TDepthGuard(int& depth) : FDepth(depth)
        {
            if (++FDepth > kMaxExpressionDepth) {
                --FDepth;
                throw EUnitSourceError(
                    QStringLiteral("expression nests deeper than %1 levels").arg(kMaxExpressionDepth));
            }
        }
        ~TDepthGuard() { --FDepth; }
        TDepthGuard(const TDepthGuard&) = delete;
        TDepthGuard& operator=(const TDepthGuard&) = delete;

    private:
        int& FDepth;
    };

    // A sign binds more loosely than ^, as in writing: -2^2 is -4.
    TDoubleDouble Unary()
    {
        // Each call counts one level. With kMaxExpressionDepth at 256, a number behind 256 '-'
        // signs needs 257 calls and throws.
        const TDepthGuard guard(FDepth);
        if (Accept('-'))
            return -Unary();
        if (Accept('+'))
            return Unary();
        return Power();
    }

    TDoubleDouble Power()
    {
        const TDoubleDouble base = Primary();
        if (!Accept('^'))
            return base;
        // Reading the exponent through Unary also allows a signed exponent: 10^-3 is 0.001.
        const TDoubleDouble exponent = Unary(); // right-associative: 2^3^2 is 2^9
        // A zero base is allowed to give zero, as in 0^2.
        return NoUnderflow(Raise(base, exponent), base.Hi != 0);
    }

    // A product, quotient or power that falls below the normal doubles has lost its
    // precision, or all of it, without a sign, and a later step could scale that back into a
    // wrong factor. (Overflow needs no check: infinity stays infinite or becomes NaN or a
    // zero factor, all of which the build refuses.)
    TDoubleDouble NoUnderflow(TDoubleDouble result, bool operandsNonZero) const
    {
        const bool vanished = result.Hi == 0 && operandsNonZero;
        if (vanished || (result.Hi != 0 && std::fabs(result.Hi) < std::numeric_limits<double>::min()))
            throw EUnitSourceError(QStringLiteral("a step of '%1' falls below the range of doubles").arg(FText));
        return result;
    }

    TDoubleDouble Raise(TDoubleDouble base, TDoubleDouble exponent) const
    {
        // For example, 0^-1 throws. (-8)^(1/3) throws for its fractional exponent, while -8^(1/3)
        // is -(8^(1/3)), since the sign binds more loosely.
        if (base.Hi == 0 && exponent.Hi < 0)
            throw EUnitSourceError(QStringLiteral("division by zero in '%1'").arg(FText));
        if (base.Hi < 0 && !DoubleDouble::IsInteger(exponent))
            throw EUnitSourceError(QStringLiteral("fractional power of a negative number in '%1'").arg(FText));
        // Whole exponents multiply out, so that 0.3048^3 stays as close as a product can, and
        // halves and quarters take square roots.
        return DoubleDouble::Pow(base, exponent);
    }

    // Tries a parenthesised Sum, then a number literal, then a name. Defined names are looked up
    // before pi, and ReadDefine refuses to define pi.
    TDoubleDouble Primary()
    {
        SkipBlanks();
        if (Accept('(')) {
            const TDoubleDouble value = Sum();
            if (!Accept(')'))
                throw EUnitSourceError(QStringLiteral("missing ')' in '%1'").arg(FText));
            return value;
        }
        if (const qsizetype length = LiteralLength(FText, FPos); length > 0) {
            // The literal holds only ASCII characters, so toStdString keeps it unchanged.
            const std::string literal = FText.mid(FPos, length).toStdString();
            FPos += length;
            return ReadDoubleDouble(literal);
        }
        if (Peek().isLetter() || Peek() == QLatin1Char('_')) {
            const qsizetype start = FPos;
            // A name starts with a letter or '_' (a leading digit was taken as a literal) and goes
            // on through letters, digits and '_'.
            while (!AtEnd() && (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('_')))
                ++FPos;
            const QString name = FText.mid(start, FPos - start);
            if (const auto it = FNames.constFind(name); it != FNames.constEnd())
                return *it;
            if (name == QLatin1String("pi"))
                return DoubleDouble::Pi;
            throw EUnitSourceError(QStringLiteral("unknown name '%1' in '%2'").arg(name, FText));
        }
        // Text that ends early, such as "2*", is told apart from a stray character, such as "2*)".
        if (AtEnd())
            throw EUnitSourceError(QStringLiteral("expression '%1' ends too early").arg(FText));
        throw EUnitSourceError(QStringLiteral("unexpected '%1' in expression '%2'").arg(FText.mid(FPos), FText));
    }

    QString FText;
    // A reference: the names passed to the constructor must outlive the parser.
    const TSourceNames& FNames;
    // Current Unary nesting, kept by TDepthGuard.
    int FDepth = 0;
    // Index of the next unread character of FText.
    qsizetype FPos = 0;
};

// The same rule that Primary uses to scan a name, so every defined name can be written in an
// expression.
bool IsIdentifier(const QString& name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == QLatin1Char('_')))
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

// Only the blank character is trimmed: a tab separates fields, and other white space
// (a no-break space, for one) may belong to a name.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// Empty fields are dropped, so several tabs in a row act as one separator, and a blank line gives
// no fields.
QStringList SplitFields(const QString& line)
{
    QStringList fields;
    for (const QString& raw : line.split(QLatin1Char('\t'))) {
        const QString field = TrimBlanks(raw);
        if (!field.isEmpty())
            fields << field;
    }
    return fields;
}

// The fields after the factor: flags, the GNU units name and a trailing comment.
void ReadAnnotations(const QStringList& fields, qsizetype first, TSourceUnit& unit)
{
    // Fields may come in any order and may repeat; a later gnu: value replaces an earlier one. A
    // field starting with '#' takes the rest of the line: its '#' and leading blanks are removed,
    // and the remaining fields are joined with single spaces.
    for (qsizetype i = first; i < fields.size(); ++i) {
        const QString& field = fields[i];
        if (field.startsWith(QLatin1Char('#'))) {
            QStringList rest = fields.mid(i);
            rest[0] = TrimBlanks(rest[0].mid(1));
            unit.Comment = rest.join(QLatin1Char(' '));
            return;
        }
        if (field == QLatin1String("exact")) {
            unit.Exact = true;
        } else if (field.startsWith(QLatin1String("gnu:"))) {
            const QString value = TrimBlanks(field.mid(4));
            // For example, "gnu: - no such unit" stores "no such unit" in NoCounterpart and leaves
            // Gnu empty.
            if (value.startsWith(QLatin1Char('-'))) {
                unit.NoCounterpart = TrimBlanks(value.mid(1));
                if (unit.NoCounterpart.isEmpty())
                    throw EUnitSourceError(QStringLiteral("'gnu: -' needs the reason why there is no counterpart"));
            } else if (value.isEmpty()) {
                throw EUnitSourceError(QStringLiteral("'gnu:' needs a GNU units expression or '- (reason)'"));
            } else {
                unit.Gnu = value;
            }
        } else {
            throw EUnitSourceError(QStringLiteral("unknown field '%1' (expected exact, gnu: or # comment)").arg(field));
        }
    }
}

// Any line whose first field starts with '@' arrives here. That field must hold "@define NAME =
// EXPRESSION", with the name between the 8-character prefix and the first '='. A definition may
// carry "exact" and a comment but no gnu: field.
void ReadDefine(const QStringList& fields, TSourceNames& names)
{
    const QString& head = fields[0];
    const qsizetype equals = head.indexOf(QLatin1Char('='));
    if (!head.startsWith(QLatin1String("@define ")) || equals < 0)
        throw EUnitSourceError(QStringLiteral("expected '@define NAME = EXPRESSION'"));
    const QString name = TrimBlanks(head.mid(8, equals - 8));
    if (!IsIdentifier(name))
        throw EUnitSourceError(QStringLiteral("'%1' is not a valid name").arg(name));
    // Redefining a name, or shadowing pi, is refused rather than silently replacing the value.
    if (names.contains(name) || name == QLatin1String("pi"))
        throw EUnitSourceError(QStringLiteral("'%1' is already defined").arg(name));
    TSourceUnit annotations;
    ReadAnnotations(fields, 1, annotations);
    if (!annotations.Gnu.isEmpty() || !annotations.NoCounterpart.isEmpty())
        throw EUnitSourceError(QStringLiteral("'gnu:' belongs to a unit, not to a definition"));
    // Named numbers keep the double-double, so a chain of definitions rounds once.
    TExpressionParser parser(head.mid(equals + 1), names);
    // The parser sees the names as they were before this insert, so "@define a = a" reports an
    // unknown name 'a'.
    names.insert(name, parser.EvaluateDoubleDouble());
}

// Always two uppercase hexadecimal digits, as in "\x7F" for U+007F; the callers only pass
// characters below U+00A0.
QString HexEscape(char16_t c)
{
    return QStringLiteral("\\x") + QStringLiteral("%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Errors leave here without a file or line; ParseUnitSource adds those.
double EvaluateExpression(const QString& expression, const TSourceNames& names)
{
    TExpressionParser parser(expression, names);
    return parser.Evaluate();
}

// Invalid UTF-8 anywhere throws before any line is read, and a leading byte order mark is dropped.
TUnitSource ParseUnitSource(const QByteArray& text, const QString& fileName)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(text);
    if (decoder.hasError())
        throw EUnitSourceError(QStringLiteral("%1: the text is not valid UTF-8").arg(fileName));
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);

    TUnitSource source;
    TSourceNames names;
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Line numbers are 1-based and count blank and comment lines too.
        const int lineNumber = int(index + 1);
        QString line = lines[index];
        // Dropping a trailing '\r' makes CRLF text read like LF text.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = SplitFields(line);
        // Only a first field that starts with '#' makes a comment line; an escaped "\#" name is
        // data.
        if (fields.isEmpty() || fields[0].startsWith(QLatin1Char('#')))
            continue;
        try {
            if (fields[0].startsWith(QLatin1Char('@'))) {
                ReadDefine(fields, names);
                continue;
            }
            if (fields.size() < 3)
                throw EUnitSourceError(
                    QStringLiteral("expected CATEGORY, UNIT and FACTOR separated by tabs, found %1 field(s)")
                        .arg(fields.size()));
            TSourceUnit unit;
            unit.Line = lineNumber;
            unit.Category = UnescapeName(fields[0]);
            unit.Name = UnescapeName(fields[1]);
            unit.Expression = fields[2];
            // Names must fit Windows-1252, the code page of names in the data files; the check
            // runs on the unescaped text.
            for (const QString* name : {&unit.Category, &unit.Name}) {
                if (!Win1252::CanEncode(*name))
                    throw EUnitSourceError(
                        QStringLiteral("'%1' has characters that Windows-1252 cannot hold").arg(*name));
            }
            // Annotations are read before the factor, so an unknown field is reported before an
            // error in the expression.
            ReadAnnotations(fields, 3, unit);
            TExpressionParser parser(unit.Expression, names);
            unit.Factor = parser.Evaluate();
            source.Units << unit;
        } catch (const EUnitSourceError& e) {
            // Every error from the line is thrown again with the "file:line: " prefix.
            throw EUnitSourceError(Located(fileName, lineNumber, e.Message()));
        }
    }
    return source;
}

// Units are added in source order, and the first failure throws; units added before it stay in the
// catalogue. The fail lambda always throws, and its EUnitSourceError passes through the EConvError
// handler below.
void BuildCatalogue(const TUnitSource& source, const QString& fileName, TConvCategories& catalogue, bool custom)
{
    for (const TSourceUnit& unit : source.Units) {
        const auto fail = [&](const QString& message) {
            throw EUnitSourceError(Located(fileName, unit.Line, message));
        };
        if (unit.Category.isEmpty())
            fail(QStringLiteral("the category name is empty"));
        if (unit.Name.isEmpty())
            fail(QStringLiteral("the unit name is empty"));
        // This rejects the "inf" and "nan" that LoneNumber accepts.
        if (!std::isfinite(unit.Factor))
            fail(QStringLiteral("the factor of '%1' is not a finite number").arg(unit.Name));
        if (unit.Factor == 0)
            fail(QStringLiteral("the factor of '%1' is zero").arg(unit.Name));
        try {
            TConvCategory* category = catalogue.FindCategory(unit.Category);
            if (category == nullptr) {
                category = catalogue.AddCategory(unit.Category);
            } else if (category->Name != unit.Category) {
                // One category written in two ways would silently take the first spelling.
                fail(QStringLiteral("category '%1' is spelt '%2' elsewhere").arg(unit.Category, category->Name));
            }
            // An EConvError from AddUnit is turned into a located EUnitSourceError below.
            category->AddUnit(unit.Name, custom, unit.Factor);
        } catch (const EConvError& e) {
            fail(e.Message());
        }
    }
}

QByteArray DumpCatalogue(const TConvCategories& catalogue)
{
    // The header is a '#' comment line, so the dump parses again as a source. No annotations are
    // written.
    QString text = QStringLiteral("# Category\tUnit\tFactor (number of the unit in one base unit)\n");
    for (int c = 0; c < catalogue.Count(); ++c) {
        const TConvCategory* category = catalogue.Categories(c);
        const QString categoryField = EscapeName(category->Name);
        for (int u = 0; u < category->UnitCount(); ++u) {
            const TConvUnit* unit = category->Units(u);
            // Single tabs separate the three fields, and the names are escaped so that tabs,
            // newlines, edge spaces and a leading '#' or '@' survive the trip.
            text += categoryField + QLatin1Char('\t') + EscapeName(unit->Name) + QLatin1Char('\t') +
                    FormatFactor(unit->Factor) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

QByteArray CatalogueFileBytes(const TConvCategories& catalogue, TUnitFilter filter, TWriteOrder order)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The "11" mark comes first, and ReadCatalogueFileBytes checks for it.
    buffer.write("11", 2);
    catalogue.SaveToStream(buffer, filter, order);
    return bytes;
}

void ReadCatalogueFileBytes(const QByteArray& bytes, TConvCategories& catalogue, bool custom,
                            const QByteArray& legacyUnits)
{
    QByteArray current = bytes;
    // For a custom file, the old category table in legacyUnits is read first to fill cats and
    // catIDs, because an old custom file numbers its categories by that table. The table's own
    // converted output is discarded in scratch.
    if (bytes.startsWith("10")) {
        // Converted in memory only: looking at a file must never rewrite it.
        TConvCategories cats;
        TCatIDs catIDs;
        if (custom) {
            // QBuffer needs a modifiable array, so the const input is copied.
            QByteArray unitsCopy = legacyUnits;
            QBuffer unitsIn(&unitsCopy);
            unitsIn.open(QIODevice::ReadOnly);
            QByteArray scratch;
            QBuffer scratchOut(&scratch);
            scratchOut.open(QIODevice::WriteOnly);
            if (!ConvertLegacyStream(unitsIn, scratchOut, &cats, &catIDs, false))
                throw EConvError(QString::fromLatin1(kInvalidDataFile));
        }
        QByteArray input = bytes;
        QBuffer in(&input);
        in.open(QIODevice::ReadOnly);
        // From here current holds the converted bytes, which start with the "11" mark.
        current.clear();
        QBuffer out(&current);
        out.open(QIODevice::WriteOnly);
        if (!ConvertLegacyStream(in, out, &cats, &catIDs, custom))
            throw EConvError(QString::fromLatin1(kInvalidDataFile));
    }
    // Any other mark is refused, as are bytes from a conversion that did not produce one.
    if (!current.startsWith("11"))
        throw EConvError(QString::fromLatin1(kInvalidDataFile));
    QBuffer stream(&current);
    stream.open(QIODevice::ReadOnly);
    // The two mark bytes are skipped before loading.
    stream.seek(2);
    catalogue.LoadFromStream(stream, custom);
}

// Backslash, tab, newline and CR get letter escapes. Other C0 and C1 controls, and a space at
// either end, become \xHH. A leading '#' or '@' gets a backslash so the line is not taken for a
// comment or definition. For example, " a#" becomes "\x20a#".
QString EscapeName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool edge = i == 0 || i == name.size() - 1;
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c == u' ' && edge))
            out += HexEscape(c);
        else if (i == 0 && (c == u'#' || c == u'@'))
            out += QLatin1Char('\\') + QChar(c);
        else
            out += QChar(c);
    }
    return out;
}

// Accepts \\, \t, \n, \r, \#, \@ (anywhere in the name) and \x with exactly two hexadecimal digits
// in either case. For example, "\x41b" gives "Ab". Any other escape, or a trailing backslash,
// throws.
QString UnescapeName(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (i + 1 >= field.size())
            throw EUnitSourceError(QStringLiteral("'%1' ends with a lone backslash").arg(field));
        const QChar next = field[++i];
        switch (next.unicode()) {
        case u'\\':
            out += QLatin1Char('\\');
            break;
        case u't':
            out += QLatin1Char('\t');
            break;
        case u'n':
            out += QLatin1Char('\n');
            break;
        case u'r':
            out += QLatin1Char('\r');
            break;
        case u'#':
        case u'@':
            out += next;
            break;
        case u'x': {
            const QString digits = field.mid(i + 1, 2);
            // isxdigit is only called for values below 0x80, which fit its argument range.
            const auto isHex = [](QChar d) { return d.unicode() < 0x80 && std::isxdigit(d.unicode()); };
            if (digits.size() != 2 || !isHex(digits[0]) || !isHex(digits[1]))
                throw EUnitSourceError(QStringLiteral("'\\x' in '%1' needs two hexadecimal digits").arg(field));
            out += QChar(char16_t(digits.toUInt(nullptr, 16)));
            // The two digits are skipped here, and the loop's ++i moves past the second one.
            i += 2;
            break;
        }
        default:
            throw EUnitSourceError(QStringLiteral("unknown escape '\\%1' in '%2'").arg(next).arg(field));
        }
    }
    return out;
}

QString FormatFactor(double factor)
{
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, factor);
    // When to_chars fails, the result is an empty string.
    return QString::fromLatin1(buffer, ec == std::errc() ? ptr - buffer : 0);
}
