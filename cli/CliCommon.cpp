/*
 * Shared plumbing for the command-line commands: option registration, argument parsing, UTF-8
 * output, loading the data files, the number-format options and exact number text. AddOption
 * records which options take a value in gValueOptions, and ParseArguments uses that set to reorder
 * the arguments so that negative numbers reach the parser as arguments; a command's options must
 * therefore all be added before ParseArguments runs. ParseArguments also stores the command name
 * in gCommand, which PrintError and UsageError put in front of each message. FinishCommand turns a
 * failed write to standard output into a failing exit code.
 */
#include "cli/CliCommon.h"

#include "catalogue/CatalogueFiles.h"
#include "cli/Commands.h"
#include "core/ReadOnlyMode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

// The command as "morvex <command>", for messages and the help text.
QString gCommand = QStringLiteral("morvex");
// Names of the options that take a value, so that an option's value is not taken for an
// argument when the arguments are reordered.
QSet<QString> gValueOptions;

// Long option names, shared by the Add functions that declare the options and the Read functions
// that look them up, so both use one spelling.
const QString kDataDir = QStringLiteral("data-dir");
const QString kReadOnly = QStringLiteral("readonly");
const QString kNotation = QStringLiteral("notation");
const QString kPrecision = QStringLiteral("precision");
const QString kDecimal = QStringLiteral("decimal");
const QString kThousands = QStringLiteral("thousands");
const QString kNoThousands = QStringLiteral("no-thousands");
const QString kLocaleSeparators = QStringLiteral("locale-separators");

// Encodes as UTF-8 and adds the line end; write errors are not checked here but stay in the
// stream's error flag, which FinishCommand reads for stdout.
void Write(FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
}

// Examples: "-40", "-.5" and "-0x1p3" are values; "-p" and "--precision" are not, and neither is a
// lone "-", which is too short.
bool LooksLikeNegativeNumber(const QString& arg)
{
    // Options are letters after the dash; anything else (a digit, a point, a comma when it
    // is the decimal separator) starts a value.
    return arg.size() >= 2 && arg[0] == u'-' && arg[1] != u'-' && !arg[1].isLetter();
}

// The parser would read "-40" as the options -4 and -0. Options (with their values) go
// first, then "--" and the arguments in their order.
QStringList ProtectNegativeNumbers(const QStringList& args)
{
    // args[0] is the command itself and stays first; positional collects everything the parser
    // must not read as an option.
    QStringList options{args.value(0)};
    QStringList positional;
    qsizetype i = 1;
    for (; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An explicit "--" ends the options: it is dropped here and the second loop copies
        // everything after it as arguments, since the single "--" added at the end already marks
        // them.
        if (arg == QLatin1String("--")) {
            ++i;
            break;
        }
        // A lone "-" (standard input) is an argument too.
        if (LooksLikeNegativeNumber(arg) || !arg.startsWith(u'-') || arg.size() == 1) {
            positional << arg;
            continue;
        }
        options << arg;
        // The name without its dashes; "--precision=3" carries its value and takes nothing more.
        // Otherwise the next argument stays with its option even if it looks like a number.
        // Example: {"morvex convert", "-40", "C", "F", "--precision", "3"} becomes {"morvex
        // convert", "--precision", "3", "--", "-40", "C", "F"}.
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (!name.contains(u'=') && gValueOptions.contains(name) && i + 1 < args.size())
            options << args[++i];
    }
    for (; i < args.size(); ++i)
        positional << args[i];
    // The "--" is added even when there are no arguments; the parser then finds none.
    return options + QStringList{QStringLiteral("--")} + positional;
}

// A separator must not be something the grammar of numbers already uses.
std::optional<QString> CheckSeparator(const QString& name, const QString& value)
{
    // Empty and longer values are refused, so the caller can take value[0].
    if (value.size() != 1)
        return QStringLiteral("--%1 takes exactly one character").arg(name);
    const QChar c = value[0];
    // Only ASCII digits, the two signs and the exponent letter are refused; a point, a space or
    // another letter is accepted.
    if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'e' || c == u'E')
        return QStringLiteral("--%1 cannot be a digit, a sign or the letter E").arg(name);
    return std::nullopt;
}

} // namespace

// Each name of the option, short and long, is recorded when it has a value name, which is what
// makes QCommandLineParser expect a value for it.
void AddOption(QCommandLineParser& parser, const QCommandLineOption& option)
{
    parser.addOption(option);
    if (!option.valueName().isEmpty()) {
        for (const QString& name : option.names())
            gValueOptions.insert(name);
    }
}

void PrintLine(const QString& text)
{
    Write(stdout, text);
}

void PrintErrorLine(const QString& text)
{
    Write(stderr, text);
}

int FinishCommand(int code)
{
    // fflush pushes out what is still buffered, and ferror also catches an earlier failed write
    // from Write or fwrite. A failed write turns success into ExitDataFile; a command that already
    // failed keeps its own code.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintErrorLine(QStringLiteral("morvex: cannot write to standard output"));
        return code == ExitOk ? ExitDataFile : code;
    }
    return code;
}

void PrintError(const QString& message)
{
    PrintErrorLine(gCommand + QStringLiteral(": ") + message);
}

int UsageError(const QString& message)
{
    PrintError(message);
    PrintErrorLine(QStringLiteral("Run '%1 --help' for its options.").arg(gCommand));
    return ExitUsage;
}

std::optional<int> ParseArguments(QCommandLineParser& parser, const QStringList& args)
{
    // Set before parsing, so the usage error for a bad option already names this command.
    gCommand = args.value(0, QStringLiteral("morvex"));
    // The help option is added here, once per parser, after the command's own options.
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(ProtectNegativeNumbers(args)))
        return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        // The parser names the executable's path; the user typed the command.
        QString text = parser.helpText();
        const QString program = QCoreApplication::arguments().value(0);
        // Only the first place where the path appears is replaced; an empty path is skipped
        // because it would match anywhere.
        if (!program.isEmpty() && text.contains(program))
            text.replace(text.indexOf(program), program.size(), gCommand);
        // fputs writes the help text as it is, with no line end added, unlike PrintLine.
        std::fputs(text.toUtf8().constData(), stdout);
        return ExitOk;
    }
    // Neither help nor a parse error: the caller goes on to read the options.
    return std::nullopt;
}

void AddDataOptions(QCommandLineParser& parser)
{
    AddOption(parser, QCommandLineOption(kDataDir,
                                         QStringLiteral("Read units.dat and custom.dat from DIR instead of the "
                                                        "program's folder."),
                                         QStringLiteral("DIR")));
    AddOption(parser, QCommandLineOption(kReadOnly, QStringLiteral("Treat the data files as read-only: files in "
                                                                   "the old layout are not converted.")));
}

QString DataFolder(const QCommandLineParser& parser)
{
    // A relative --data-dir is made absolute against the current directory; the trailing slash
    // lets callers append a file name directly.
    const QString folder =
        parser.isSet(kDataDir) ? QDir(parser.value(kDataDir)).absolutePath() : QCoreApplication::applicationDirPath();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

int LoadCatalogue(const QCommandLineParser& parser, TConvCategories& catalogue)
{
    const QString folder = DataFolder(parser);
    // Whether files may be converted is decided by DetectReadOnlyMode from the folder and the
    // --readonly flag.
    const TLoadResult result =
        LoadCatalogueFiles(catalogue, folder, DetectReadOnlyMode(folder, parser.isSet(kReadOnly)));
    if (result.Ok)
        return ExitOk;
    QString message = result.Message;
    message.replace(u'\r', u'\n');
    PrintErrorLine(message);
    return ExitDataFile;
}

void AddFormatOptions(QCommandLineParser& parser, bool withNotation)
{
    if (withNotation) {
        AddOption(parser, QCommandLineOption(kNotation,
                                             QStringLiteral("Notation: 0 automatic (default), 1 fixed, 2 fixed "
                                                            "with thousands separators, 3 (or more) scientific."),
                                             QStringLiteral("N")));
        AddOption(parser,
                  QCommandLineOption(kPrecision,
                                     QStringLiteral("Digits, 0 to 20 (default 15): significant digits in the "
                                                    "automatic and scientific notations, decimals in the fixed ones."),
                                     QStringLiteral("P")));
    }
    AddOption(parser, QCommandLineOption(kLocaleSeparators, QStringLiteral("Start from the separators of the regional "
                                                                           "settings instead of '.' and ','.")));
    AddOption(parser,
              QCommandLineOption(kDecimal, QStringLiteral("Decimal separator (default '.')."), QStringLiteral("C")));
    AddOption(parser, QCommandLineOption(kThousands, QStringLiteral("Thousands separator (default ',')."),
                                         QStringLiteral("C")));
    AddOption(parser, QCommandLineOption(kNoThousands, QStringLiteral("No thousands separator.")));
}

std::optional<QString> ReadFormatOptions(const QCommandLineParser& parser, bool withNotation, TFormatSettings& settings)
{
    // Starts from the defaults each time, so an option that is not given leaves nothing from an
    // earlier call.
    settings = TFormatSettings();
    if (withNotation && parser.isSet(kNotation)) {
        bool ok = false;
        // toUInt refuses signs and other characters; values above 255 are refused because the
        // result is stored in a quint8.
        const uint notation = parser.value(kNotation).toUInt(&ok);
        if (!ok || notation > 255)
            return QStringLiteral("--notation takes a number from 0 to 255");
        settings.NumberFormat = quint8(notation);
    }
    if (withNotation && parser.isSet(kPrecision)) {
        bool ok = false;
        const uint precision = parser.value(kPrecision).toUInt(&ok);
        if (!ok || precision > 20)
            return QStringLiteral("--precision takes a number from 0 to 20");
        settings.Precision = int(precision);
    }
    // The regional separators are applied first so that --decimal and --thousands override them.
    if (parser.isSet(kLocaleSeparators))
        settings.Separators = SystemSeparators();
    if (parser.isSet(kDecimal)) {
        if (auto error = CheckSeparator(kDecimal, parser.value(kDecimal)))
            return error;
        // Taking the first character is enough: CheckSeparator accepted only one-character values.
        settings.Separators.Decimal = parser.value(kDecimal)[0];
        // "--decimal ," alone means a region where the comma is the decimal separator, not
        // a clash with the default thousands separator.
        if (!parser.isSet(kThousands) && settings.Separators.Thousands == settings.Separators.Decimal)
            settings.Separators.Thousands.reset();
    }
    // Checked before either is applied, so the order of the two options on the command line does
    // not matter.
    if (parser.isSet(kThousands) && parser.isSet(kNoThousands))
        return QStringLiteral("--thousands and --no-thousands exclude each other");
    if (parser.isSet(kThousands)) {
        if (auto error = CheckSeparator(kThousands, parser.value(kThousands)))
            return error;
        settings.Separators.Thousands = parser.value(kThousands)[0];
    }
    // Applied last, so it also removes a thousands separator that came from the regional settings.
    // With the default decimal '.', "--thousands ." still reaches the check below and is refused.
    if (parser.isSet(kNoThousands))
        settings.Separators.Thousands.reset();
    // Removing the thousands separator before reading would remove every decimal point.
    if (settings.Separators.Thousands == settings.Separators.Decimal)
        return QStringLiteral("the decimal and the thousands separator must differ");
    return std::nullopt;
}

std::optional<double> ReadNumberLiteral(const QString& text)
{
    // Example: " -0X1P-2 " is trimmed, its sign noted, and the "0X" after the sign selects the
    // hexadecimal branch.
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    bool negative = false;
    if (trimmed.startsWith(u'+') || trimmed.startsWith(u'-')) {
        negative = trimmed[0] == u'-';
        start = 1;
    }
    const QStringView rest = QStringView(trimmed).mid(start);
    // Without the prefix, the whole text, sign included, goes to TryParseValue with the default
    // separators but no thousands separator.
    if (!rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        TSeparators separators;
        separators.Thousands.reset();
        return TryParseValue(trimmed, separators);
    }
    // from_chars in hex format takes the digits without the "0x" prefix, so it is cut off;
    // characters outside Latin-1 become '?' and are then refused.
    const QByteArray digits = rest.mid(2).toLatin1();
    // A second sign after the prefix ("0x-1", "-0x+1") is refused, because from_chars would accept
    // the minus itself.
    if (digits.isEmpty() || digits[0] == '+' || digits[0] == '-')
        return std::nullopt;
    double value = 0;
    const char* const end = digits.constData() + digits.size();
    const auto result = std::from_chars(digits.constData(), end, value, std::chars_format::hex);
    // All the digits must be used, so "0x1.8p3z" is refused. A value beyond the double range comes
    // back as an error, and isfinite refuses any infinite or NaN result.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    // Example: "-0X1P-2" reads 1p-2 = 0.25 and returns -0.25.
    return negative ? -value : value;
}

QString HexFloat(double value)
{
    char buf[64];
    // The absolute value gives the digits with no prefix and no sign, 12 as "1.8p+3"; the sign
    // comes from signbit, so -0.0 keeps its minus.
    const auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::hex);
    const QString digits = QString::fromLatin1(buf, result.ptr - buf);
    // Infinity and NaN print as "inf" and "nan", which take no 0x prefix.
    if (!std::isfinite(value))
        return (std::signbit(value) ? QStringLiteral("-") : QString()) + digits;
    return (std::signbit(value) ? QStringLiteral("-0x") : QStringLiteral("0x")) + digits;
}

QString ShortestDecimal(double value)
{
    char buf[64];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double: 0.1 gives "0.1". 64 bytes hold the longest such text.
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, result.ptr - buf);
}

QStringList ReadInputLines()
{
    QFile in;
    // Standard input that cannot be opened gives no lines, the same as empty input.
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(in.readAll());
    QStringList lines = text.split(u'\n');
    // A final line end leaves an empty last piece, dropped here: "a\nb\n" gives two lines, while
    // "a\n\nb" keeps its empty middle line and empty input gives none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        // Lines ending in CRLF lose the carriage return as well.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}
