/*
 * Builds a glossary file from its UTF-8 source and dumps one back to source text. The build reads
 * the whole source, parses it with ParseTermsSource, and only then writes the table through a
 * QSaveFile. The dump reads with ReadTerms and prints FormatTermsSource's bytes. Failures print
 * one "morvex: " line and return ExitDataFile; argument problems return ExitUsage.
 */
#include "cli/Commands.h"
#include "core/TermsFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Only reports the message; every caller returns its own exit code after it.
void Fail(const QString& message)
{
    QTextStream(stderr) << "morvex: " << message << '\n';
}

// The parser names the executable in its usage line; the command's own name reads better.
QString HelpText(const QCommandLineParser& parser, const QString& command)
{
    QString text = parser.helpText();
    // Swaps the first line, the parser's usage line: for args[0] "morvex data build-terms" it
    // becomes "Usage: morvex data build-terms SOURCE -o FILE".
    const qsizetype lineEnd = text.indexOf(u'\n');
    text.replace(0, lineEnd, QStringLiteral("Usage: %1 SOURCE -o FILE").arg(command));
    return text;
}

} // namespace

int CmdBuildTerms(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Compiles the readable glossary source (UTF-8) into the glossary file terms.dat."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("the glossary source, e.g. data/terms.txt"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("the glossary file to write"), QStringLiteral("FILE"));
    parser.addOption(outputOption);
    // parse rather than process, so an unknown option comes back as an error text and exit 2
    // instead of Qt ending the process itself.
    if (!parser.parse(args)) {
        Fail(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << HelpText(parser, args.value(0));
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    // Exactly one SOURCE and the -o option are required; anything else prints the help on standard
    // error.
    if (positional.size() != 1 || !parser.isSet(outputOption)) {
        QTextStream(stderr) << HelpText(parser, args.value(0));
        return ExitUsage;
    }

    const QString sourcePath = positional.first();
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot open %1: %2").arg(sourcePath, source.errorString()));
        return ExitDataFile;
    }
    const QByteArray text = source.readAll();
    source.close();

    const QString outputPath = parser.value(outputOption);
    try {
        // The parse comes before the output is opened, so an error in the source leaves any
        // existing output file untouched.
        const TTermTable table = ParseTermsSource(text, QFileInfo(sourcePath).fileName());
        // Written beside the target and renamed over it, so a failed build leaves no
        // truncated glossary for the program to find.
        QSaveFile output(outputPath);
        if (!output.open(QIODevice::WriteOnly)) {
            Fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
            return ExitDataFile;
        }
        WriteTerms(output, table);
        // If WriteTerms throws, the QSaveFile is destroyed without a commit and the target keeps
        // its old content.
        if (!output.commit()) {
            Fail(QStringLiteral("cannot write %1: %2").arg(outputPath, output.errorString()));
            return ExitDataFile;
        }
    } catch (const ETermsSourceError& error) {
        Fail(ErrorText(error));
        return ExitDataFile;
    } catch (const ETermsFormatError& error) {
        Fail(ErrorText(error));
        return ExitDataFile;
    }
    return ExitOk;
}

int CmdDumpTerms(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return ExitDataFile;
    }
    TTermTable table;
    try {
        ReadTerms(file, table);
    } catch (const ETermsFormatError& error) {
        Fail(QStringLiteral("%1: %2").arg(path, ErrorText(error)));
        return ExitDataFile;
    }
    const QByteArray text = FormatTermsSource(table);
    // Raw bytes go out through fwrite; both a short write and a failing flush, such as on a full
    // disk, count as failure.
    if (std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) != std::size_t(text.size()) ||
        std::fflush(stdout) != 0) {
        Fail(QStringLiteral("cannot write the dump"));
        return ExitDataFile;
    }
    return ExitOk;
}
