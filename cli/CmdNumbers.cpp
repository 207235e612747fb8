/*
 * Gives scripts the program's own number handling through two commands. format reads C number
 * literals and prints them as the program displays them under the format options. parse reads text
 * the way the program reads typed input and prints each exact value as a hexadecimal floating
 * point literal. Both take their values from the arguments, or from standard-input lines when
 * there are none, and print one line per input. Any input that cannot be read prints N/A and sets
 * the exit code to ExitValue, but the remaining inputs are still handled.
 */
#include "cli/Commands.h"

#include "cli/CliCommon.h"
#include "core/NumberFormat.h"

#include <QCommandLineParser>

namespace {

// Both commands print this same word for a failed input, so each output line still lines up with
// its input line.
const QString kNotAvailable = QStringLiteral("N/A");

// The values of the arguments, or the lines of standard input when there are none.
QStringList Inputs(const QCommandLineParser& parser)
{
    const QStringList args = parser.positionalArguments();
    // An empty argument list switches to standard input, so there is no way to pass zero values on
    // the command line.
    return args.isEmpty() ? ReadInputLines() : args;
}

} // namespace

int CmdFormat(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Formats numbers as the program shows them, one line each; N/A for a value that cannot "
                       "be read (exit code 1).\nValues are written as in C: decimal (1234.5, -2.5e3) or "
                       "hexadecimal floating point (0x1.8p+3)."));
    parser.addPositionalArgument(QStringLiteral("VALUE"),
                                 QStringLiteral("Values to format; without any, the "
                                                "lines of standard input."),
                                 QStringLiteral("[VALUE...]"));
    // The same flag is passed to AddFormatOptions and ReadFormatOptions, so the options read back
    // are the ones added here. CmdParse passes false to both.
    AddFormatOptions(parser, true);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    TFormatSettings settings;
    if (const auto error = ReadFormatOptions(parser, true, settings))
        return UsageError(*error);

    int exitCode = ExitOk;
    for (const QString& input : Inputs(parser)) {
        // Input is read as a C literal, not as locale text. For example, "0x1.8p+3" and "12" give
        // the same value.
        if (const auto value = ReadNumberLiteral(input)) {
            PrintLine(FormatValue(*value, settings));
        } else {
            PrintLine(kNotAvailable);
            // Once set, ExitValue stays set, so one bad line among many still fails the run.
            exitCode = ExitValue;
        }
    }
    return exitCode;
}

int CmdParse(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads numbers as the program reads typed text and prints each exact value as a C "
                       "hexadecimal floating point literal (0x1.8p+3), or N/A for text it refuses (exit code 1)."));
    parser.addPositionalArgument(QStringLiteral("TEXT"),
                                 QStringLiteral("Texts to read; without any, the lines "
                                                "of standard input."),
                                 QStringLiteral("[TEXT...]"));
    AddFormatOptions(parser, false);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    TFormatSettings settings;
    if (const auto error = ReadFormatOptions(parser, false, settings))
        return UsageError(*error);

    int exitCode = ExitOk;
    for (const QString& input : Inputs(parser)) {
        // Reading uses settings.Separators as chosen by the options, so the same text can be read
        // differently under other separators. HexFloat then shows the exact value; for example, 12
        // prints as 0x1.8p+3.
        if (const auto value = TryParseValue(input, settings.Separators)) {
            PrintLine(HexFloat(*value));
        } else {
            PrintLine(kNotAvailable);
            exitCode = ExitValue;
        }
    }
    return exitCode;
}
