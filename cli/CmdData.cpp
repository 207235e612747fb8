/*
 * Implements the data command, which turns unit data files and glossaries into text and back.
 * CmdData takes the action word and hands the rest of the arguments to DataDump, DataBuild or the
 * glossary commands. DataDump reads the whole file and checks its two-byte mark. Files marked "10"
 * or "11" are read as a unit catalogue, and other readable text is dumped as a glossary instead.
 * An old-layout custom file also needs the old units.dat to resolve its categories. DataBuild
 * parses a text source into a catalogue and writes it in a portable order. Both actions use
 * ReadWhole and WriteWhole, which hand back errors as text, and Fail, which turns that text into
 * ExitDataFile.
 */
#include "cli/Commands.h"

#include "cli/CliCommon.h"

#include "catalogue/CatUnits.h"
#include "catalogue/UnitSource.h"
#include "core/TermsFile.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Takes the stream as a parameter so that help asked for with --help goes to standard output,
// while usage printed after a mistake goes to standard error.
void PrintDataUsage(FILE* out)
{
    QTextStream(out) << "Usage: morvex data <action> ...\n"
                        "\n"
                        "  dump FILE [-o OUT] [--custom] [--units OLD_UNITS]\n"
                        "        write units.dat or custom.dat (current or old layout) as text; a file\n"
                        "        that is no unit data file is dumped as a glossary\n"
                        "  build TEXTFILE -o FILE [--custom]\n"
                        "        compile the text (a dump or a hand-written source) into a unit data file,\n"
                        "        the same bytes on every platform and in every locale\n"
                        "  dump-terms FILE                      write terms.dat as text\n"
                        "  build-terms SOURCE -o FILE           compile a glossary source into terms.dat\n";
}

// Any failure of a data file, whether reading, writing or its contents, ends with ExitDataFile, so
// scripts can tell it apart from ExitUsage.
int Fail(const QString& message)
{
    QTextStream(stderr) << message << '\n';
    return ExitDataFile;
}

// Reads a whole file, or reports why not.
std::optional<QByteArray> ReadWhole(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Errors read "path: reason", the same shape that Fail and the callers print elsewhere.
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

bool WriteWhole(const QString& path, const QByteArray& bytes, QString& error)
{
    // A half-written data file would stop the program at its next start.
    QSaveFile file(path);
    // The checks short-circuit, so commit runs only after an open and a write of every byte. If
    // any step fails, the file is never committed and an existing file at path keeps its old
    // contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ReadsAsGlossary(const QByteArray& bytes)
{
    // The binary counts of a unit data file hold zero bytes; glossary text never does.
    if (bytes.contains('\0'))
        return false;
    // The bytes are wrapped in a QBuffer so that ReadTerms can read the in-memory copy through the
    // same device interface it would use for a file.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    TTermTable table;
    // Any std::exception from ReadTerms only means the bytes are not a glossary. The message is
    // dropped because the caller reports its own error.
    try {
        ReadTerms(buffer, table);
    } catch (const std::exception&) {
        return false;
    }
    // Text that parses but yields no entries, such as an empty file, does not count as a glossary.
    // It is refused rather than dumped as nothing.
    return !table.Entries().empty();
}

int DataDump(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a unit data file as text, one unit a line."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("units.dat or custom.dat"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write the text to this file instead of standard output."),
                                          QStringLiteral("out"));
    const QCommandLineOption customOption(
        QStringLiteral("custom"),
        QStringLiteral("The file holds custom units (implied by the name custom.dat); matters for the old layout."));
    const QCommandLineOption unitsOption(
        QStringLiteral("units"),
        QStringLiteral("The old-layout units.dat whose category table an old custom.dat refers to "
                       "(default: units.dat beside it)."),
        QStringLiteral("old_units"));
    for (const QCommandLineOption& option : {outputOption, customOption, unitsOption})
        AddOption(parser, option);
    // A value here is an exit code that ends the command at once. The command goes on only when
    // ParseArguments gives nothing back.
    if (const auto done = ParseArguments(parser, args))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return UsageError(QStringLiteral("expected one data file"));
    const QString path = parser.positionalArguments().constFirst();

    QString error;
    const auto bytes = ReadWhole(path, error);
    if (!bytes)
        return Fail(error);
    // The two-byte mark decides the path. For example, a file starting "11" or "10" goes straight
    // to the catalogue reader, while "12" or an empty file falls through to the glossary test.
    if (!bytes->startsWith("11") && !bytes->startsWith("10")) {
        // Not a unit data file by its mark: the other kind of file we ship is the glossary.
        // Anything else (an empty file, a wrong version, noise) is refused as the program
        // itself would refuse it, rather than dumped as a glossary of nothing.
        if (!ReadsAsGlossary(*bytes))
            return Fail(QStringLiteral("%1: %2").arg(path, QString::fromLatin1(kInvalidDataFile)));
        // CmdDumpTerms takes only a path, so -o, --custom and --units could not apply. They are
        // refused rather than quietly ignored.
        if (parser.isSet(outputOption) || parser.isSet(customOption) || parser.isSet(unitsOption)) {
            return UsageError(path + QStringLiteral(": not a unit data file; a glossary dump takes no options"));
        }
        return CmdDumpTerms(path);
    }

    // A file counts as custom by the flag or by its name alone. The name is compared without case,
    // so "Custom.DAT" counts as well.
    const bool custom = parser.isSet(customOption) ||
                        QFileInfo(path).fileName().compare(QLatin1String("custom.dat"), Qt::CaseInsensitive) == 0;
    QByteArray legacyUnits;
    // Only a custom file in the old "10" layout needs the category table of an old units.dat.
    // Every other file leaves legacyUnits empty.
    if (custom && bytes->startsWith("10")) {
        // The default is the units.dat in the same directory. For example, dumping /x/custom.dat
        // reads /x/units.dat unless --units names another file.
        const QString unitsPath = parser.isSet(unitsOption)
                                      ? parser.value(unitsOption)
                                      : QFileInfo(path).dir().filePath(QStringLiteral("units.dat"));
        const auto units = ReadWhole(unitsPath, error);
        if (!units)
            return Fail(error + QStringLiteral(" (an old-layout custom file needs the old units.dat beside it "
                                               "or named by --units)"));
        // A units.dat marked "11" is refused, because the category numbers of an old custom file
        // refer to the old table.
        if (!units->startsWith("10"))
            return Fail(QStringLiteral("%1: an old-layout custom file needs the old-layout units.dat for its "
                                       "category numbers")
                            .arg(unitsPath));
        legacyUnits = *units;
    }

    TConvCategories catalogue;
    try {
        // The reader works on the bytes already in memory, so the file is read only once.
        ReadCatalogueFileBytes(*bytes, catalogue, custom, legacyUnits);
    } catch (const EConvError& e) {
        // A glossary whose first term number starts with 10 or 11 carries the same two
        // bytes as a unit data file's mark.
        const bool options = parser.isSet(outputOption) || parser.isSet(customOption) || parser.isSet(unitsOption);
        // A glossary is tried again only when no options were given, for the same reason as in the
        // check above. With options set, the catalogue error is reported.
        if (!options && ReadsAsGlossary(*bytes))
            return CmdDumpTerms(path);
        return Fail(QStringLiteral("%1: %2").arg(path, e.Message()));
    }

    // The text goes either to the -o file, through WriteWhole so it is replaced whole, or to
    // standard output.
    const QByteArray text = DumpCatalogue(catalogue);
    if (parser.isSet(outputOption)) {
        if (!WriteWhole(parser.value(outputOption), text, error))
            return Fail(error);
    } else {
        QFile out;
        // The QFile is opened on the stdout handle, so the bytes are written as they are, with no
        // text-stream encoding.
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(text) != text.size())
            return Fail(QStringLiteral("cannot write to standard output"));
    }
    return ExitOk;
}

int DataBuild(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Compiles the text form of unit data into a data file."));
    parser.addPositionalArgument(QStringLiteral("textfile"), QStringLiteral("a dump or a hand-written source"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("The data file to write (required)."), QStringLiteral("file"));
    const QCommandLineOption customOption(QStringLiteral("custom"),
                                          QStringLiteral("Write a custom.dat: every unit is a custom unit."));
    for (const QCommandLineOption& option : {outputOption, customOption})
        AddOption(parser, option);
    if (const auto done = ParseArguments(parser, args))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return UsageError(QStringLiteral("expected one text file"));
    // -o is required because build never writes binary data to standard output.
    if (!parser.isSet(outputOption))
        return UsageError(QStringLiteral("the data file to write is given with -o FILE"));
    const QString sourcePath = parser.positionalArguments().constFirst();
    const bool custom = parser.isSet(customOption);

    QString error;
    const auto text = ReadWhole(sourcePath, error);
    if (!text)
        return Fail(error);
    TConvCategories catalogue;
    try {
        const TUnitSource source = ParseUnitSource(*text, sourcePath);
        BuildCatalogue(source, sourcePath, catalogue, custom);
    } catch (const EUnitSourceError& e) {
        // Only EUnitSourceError is caught here, and its message is printed as it stands. It comes
        // from either parsing the text or building the catalogue.
        return Fail(e.Message());
    }
    // The file ships to every platform and locale, so its order must not be this machine's
    // collation: the same source gives the same bytes everywhere. The program sorts the
    // names its own way when it loads them.
    const TUnitFilter filter = custom ? TUnitFilter::ufCustom : TUnitFilter::ufAll;
    // With --custom only custom units are written (ufCustom); otherwise every unit is written.
    // WriteWhole leaves any existing data file untouched if the write fails.
    if (!WriteWhole(parser.value(outputOption), CatalogueFileBytes(catalogue, filter, TWriteOrder::woPortable), error))
        return Fail(error);
    return ExitOk;
}

} // namespace

int CmdData(const QStringList& args)
{
    // args[0] is the command's name and args[1] the action, so fewer than two entries means no
    // action was given.
    if (args.size() < 2) {
        PrintDataUsage(stderr);
        return ExitUsage;
    }
    const QString action = args[1];
    if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
        PrintDataUsage(stdout);
        return ExitOk;
    }
    // Each action sees "morvex data <action>" as its program name, then its own arguments.
    QStringList rest = args.mid(2);
    // For example, {"morvex data", "dump", "units.dat", "-o", "u.txt"} becomes {"morvex data
    // dump", "units.dat", "-o", "u.txt"}, so each action's parser sees its own name.
    rest.prepend(args[0] + QLatin1Char(' ') + action);
    if (action == QLatin1String("dump"))
        return DataDump(rest);
    if (action == QLatin1String("build"))
        return DataBuild(rest);
    if (action == QLatin1String("build-terms"))
        return CmdBuildTerms(rest);
    if (action == QLatin1String("dump-terms")) {
        // dump-terms parses its arguments here, because CmdDumpTerms takes a path rather than an
        // argument list.
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Writes a glossary file (terms.dat) as text."));
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The glossary file."));
        if (const std::optional<int> done = ParseArguments(parser, rest))
            return *done;
        if (parser.positionalArguments().size() != 1)
            return UsageError(QStringLiteral("takes one FILE"));
        return CmdDumpTerms(parser.positionalArguments()[0]);
    }
    // Any other word, including a misspelled action, is reported with the usage text and
    // ExitUsage.
    QTextStream(stderr) << "morvex data: unknown action '" << action << "'\n";
    PrintDataUsage(stderr);
    return ExitUsage;
}
