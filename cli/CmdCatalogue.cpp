/*
 * Implements the catalogue commands convert, table, categories, units and complete. Each builds
 * its own QCommandLineParser, declares its options through AddOption, calls ParseArguments, and
 * checks the count of arguments and the format options before loading the catalogue, so a usage
 * error needs no data files. Units are looked up by name across the categories; when a name is in
 * several, --category picks one, otherwise the command refuses with ExitUsage. With '-' as the
 * value, lines come through TLineReader, and the answers gather in a pending string that is
 * written in large pieces, or whenever the reader is about to wait for input.
 */
#include "cli/Commands.h"

#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "cli/CliCommon.h"
#include "core/ConvText.h"

#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

// Option name shared by convert, table and complete.
const QString kCategory = QStringLiteral("category");

// Names in the given order, for error messages: "Length, Area".
QString CategoryList(const std::vector<TConvCategory*>& categories)
{
    QStringList names;
    for (const TConvCategory* category : categories)
        names << category->Name;
    return names.join(QStringLiteral(", "));
}

// Every category, in catalogue order, whose IndexOfUnit finds the name; one name may be in
// several.
std::vector<TConvCategory*> CategoriesWithUnit(const TConvCategories& catalogue, const QString& unit)
{
    std::vector<TConvCategory*> found;
    for (int i = 0; i < catalogue.Count(); ++i) {
        if (catalogue.Categories(i)->IndexOfUnit(unit) >= 0)
            found.push_back(catalogue.Categories(i));
    }
    return found;
}

// The category that holds both units: the named one, or the only one that has both.
// Prints the reason and returns nothing when there is no such single category.
TConvCategory* ChooseCategory(const TConvCategories& catalogue, const QCommandLineParser& parser, const QString& from,
                              const QString& to)
{
    // A named category must exist and hold both units; no other category is searched then.
    if (parser.isSet(kCategory)) {
        TConvCategory* category = catalogue.FindCategory(parser.value(kCategory));
        if (!category) {
            PrintError(QStringLiteral("no category named '%1'").arg(parser.value(kCategory)));
            return nullptr;
        }
        for (const QString& unit : {from, to}) {
            if (category->IndexOfUnit(unit) < 0) {
                PrintError(QStringLiteral("the category '%1' has no unit named '%2'").arg(category->Name, unit));
                return nullptr;
            }
        }
        return category;
    }

    // A missing unit is reported on its own, the FROM unit before the TO unit, before asking
    // whether the two share a category.
    const std::vector<TConvCategory*> withFrom = CategoriesWithUnit(catalogue, from);
    const std::vector<TConvCategory*> withTo = CategoriesWithUnit(catalogue, to);
    for (const auto& [unit, found] : {std::pair{from, withFrom}, std::pair{to, withTo}}) {
        if (found.empty()) {
            PrintError(QStringLiteral("no unit named '%1'").arg(unit));
            return nullptr;
        }
    }
    // The categories holding both, in the order of withFrom. Example: with 'x' in A and B and 'y'
    // in B and C, both is {B} and B is chosen; with 'y' also in A, both is {A, B} and the user
    // must pass --category.
    std::vector<TConvCategory*> both;
    for (TConvCategory* category : withFrom) {
        if (category->IndexOfUnit(to) >= 0)
            both.push_back(category);
    }
    if (both.empty()) {
        PrintError(QStringLiteral("'%1' (%2) and '%3' (%4) are not units of one category")
                       .arg(from, CategoryList(withFrom), to, CategoryList(withTo)));
        return nullptr;
    }
    if (both.size() > 1) {
        PrintError(QStringLiteral("'%1' and '%2' are units of more than one category (%3); choose one with "
                                  "--category")
                       .arg(from, to, CategoryList(both)));
        return nullptr;
    }
    return both.front();
}

// Standard input in large pieces. Before it would wait for more input, the output so far is
// written out: a terminal or a program feeding one value at a time then sees each answer at
// once, while a file or a fast pipe is answered in large writes.
class TLineReader
{
public:
    // The reader does not own the answers: pending is the caller's output string, which Flush
    // writes and empties.
    explicit TLineReader(std::string& pending) : FPending(pending) {}

    // The next line without its line end; false at the end of the input.
    bool Next(std::string& line)
    {
        // Returns lines from FBuffer while a whole one is there; otherwise drops the consumed part
        // and reads more, until the input ends.
        for (;;) {
            const std::size_t end = FBuffer.find('\n', FPos);
            if (end != std::string::npos) {
                line.assign(FBuffer, FPos, end - FPos);
                FPos = end + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            // At the end of input a last line without a line end is still returned, while input
            // ending in '\n' gives no extra empty line.
            if (FAtEnd) {
                if (FPos >= FBuffer.size())
                    return false;
                line.assign(FBuffer, FPos, std::string::npos);
                FPos = FBuffer.size();
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            // Lines already returned are removed before reading, so the buffer keeps only the
            // unfinished line and the new chunk.
            FBuffer.erase(0, FPos);
            FPos = 0;
            Fill();
        }
    }

    // Writes the answers so far.
    void Flush()
    {
        // fflush runs even with nothing pending, so answers that FlushLarge left in the stdout
        // buffer reach the reader too.
        if (!FPending.empty()) {
            std::fwrite(FPending.data(), 1, FPending.size(), stdout);
            FPending.clear();
        }
        std::fflush(stdout);
    }

private:
    void Fill()
    {
        char chunk[65536];
#ifdef Q_OS_UNIX
        // poll with a zero timeout only asks whether input is ready; when none is, the answers so
        // far are written before read blocks.
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (::poll(&ready, 1, 0) == 0)
            Flush();
        ssize_t got = 0;
        // A read interrupted by a signal is retried; another error leaves got negative and, like
        // the end of input, ends the reading.
        do
            got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        while (got < 0 && errno == EINTR);
#elif defined(Q_OS_WIN)
        // The C library's fread would wait for a whole chunk, and a program that writes one
        // line and waits for its answer would wait for ever: ReadFile returns what a pipe
        // holds, or a line of the console.
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        // PeekNamedPipe fails on a console, which is not a pipe, so a console always flushes
        // before waiting; a pipe flushes only when it holds nothing.
        DWORD waiting = 0;
        if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
            Flush();
        DWORD read = 0;
        // A failed ReadFile counts as the end of input.
        if (!::ReadFile(input, chunk, sizeof chunk, &read, nullptr))
            read = 0;
        const std::size_t got = read;
#else
        // With no way to ask whether input is waiting, the output is flushed before every read.
        Flush();
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
#endif
        // Zero bytes at the end of input, or a negative count after a read error, both end the
        // reading; later calls of Next then drain only what FBuffer holds.
        if (got <= 0)
            FAtEnd = true;
        else
            FBuffer.append(chunk, std::size_t(got));
    }

    // FPending refers to the caller's string, which must outlive the reader. FBuffer holds input
    // read but not yet returned from FPos on; FAtEnd is set once a read gives nothing.
    std::string& FPending;
    std::string FBuffer;
    std::size_t FPos = 0;
    bool FAtEnd = false;
};

// Writes out the answers gathered so far once they are many, so that memory stays small
// whatever the length of the input.
void FlushLarge(std::string& pending)
{
    // At 64 KiB the pending answers go to the C stream without fflush; the stream's buffering
    // decides when they reach the file, and Flush forces it.
    if (pending.size() >= 65536) {
        std::fwrite(pending.data(), 1, pending.size(), stdout);
        pending.clear();
    }
}

// One answer per line of standard input, in order; N/A for a line that cannot be read or
// converted, and then exit code 1 at the end.
int ConvertInputLines(const TConvUnit& from, const TConvUnit& to, const TFormatSettings& settings)
{
    // Every line gets an answer, N/A included, so output line n belongs to input line n; reading
    // goes on after a failure.
    std::string pending;
    TLineReader reader(pending);
    std::string line;
    bool anyFailed = false;
    const QString notAvailable = QString::fromLatin1(kNotAvailable);
    while (reader.Next(line)) {
        // Each line is decoded from UTF-8 and converted like a VALUE given on the command line.
        const QString result =
            Recalculate(QString::fromUtf8(line.data(), qsizetype(line.size())), from, to, false, settings);
        // A failure shows only as the N/A text that Recalculate returns.
        anyFailed = anyFailed || result == notAvailable;
        pending += result.toStdString();
        pending += '\n';
        FlushLarge(pending);
    }
    // The last answers are written and stdout flushed before the exit code is chosen.
    reader.Flush();
    return anyFailed ? ExitValue : ExitOk;
}

// The table of one value: a line per unit of the category, in its order, the converted value,
// a tab and the unit's name. Returns whether every unit got a number (none is N/A).
bool AppendTable(std::string& out, const QString& value, const TConvUnit& from, const TConvCategory& category,
                 const TFormatSettings& settings)
{
    // The FROM unit is in the list too, so its own line shows the value as formatted.
    bool allConverted = true;
    const QString notAvailable = QString::fromLatin1(kNotAvailable);
    for (int i = 0; i < category.UnitCount(); ++i) {
        const TConvUnit& unit = *category.Units(i);
        const QString result = Recalculate(value, from, unit, false, settings);
        allConverted = allConverted && result != notAvailable;
        // toStdString encodes as UTF-8, the same encoding PrintLine uses.
        out += (result + u'\t' + unit.Name).toStdString();
        out += '\n';
    }
    return allConverted;
}

// One table per line of standard input, separated by a blank line.
int TableInputLines(const TConvUnit& from, const TConvCategory& category, const TFormatSettings& settings)
{
    std::string pending;
    TLineReader reader(pending);
    std::string line;
    bool anyFailed = false;
    bool first = true;
    while (reader.Next(line)) {
        // The blank line goes before every table but the first, so none trails the last.
        if (!first)
            pending += '\n';
        first = false;
        // AppendTable comes before the ||, so every line's table is built even after an earlier
        // failure.
        anyFailed =
            !AppendTable(pending, QString::fromUtf8(line.data(), qsizetype(line.size())), from, category, settings) ||
            anyFailed;
        FlushLarge(pending);
    }
    reader.Flush();
    return anyFailed ? ExitValue : ExitOk;
}

// The one category that holds the unit: the named one, or the only one that has it. Prints the
// reason and returns nothing when there is no such single category.
TConvCategory* ChooseUnitCategory(const TConvCategories& catalogue, const QCommandLineParser& parser,
                                  const QString& unit)
{
    // The same rules as ChooseCategory, for a single unit.
    if (parser.isSet(kCategory)) {
        TConvCategory* category = catalogue.FindCategory(parser.value(kCategory));
        if (!category) {
            PrintError(QStringLiteral("no category named '%1'").arg(parser.value(kCategory)));
            return nullptr;
        }
        if (category->IndexOfUnit(unit) < 0) {
            PrintError(QStringLiteral("the category '%1' has no unit named '%2'").arg(category->Name, unit));
            return nullptr;
        }
        return category;
    }
    const std::vector<TConvCategory*> found = CategoriesWithUnit(catalogue, unit);
    if (found.empty()) {
        PrintError(QStringLiteral("no unit named '%1'").arg(unit));
        return nullptr;
    }
    if (found.size() > 1) {
        PrintError(QStringLiteral("'%1' is a unit of more than one category (%2); choose one with --category")
                       .arg(unit, CategoryList(found)));
        return nullptr;
    }
    return found.front();
}

} // namespace

// One table for VALUE in the category that holds UNIT, or one for each input line when VALUE is
// '-'.
int CmdTable(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a value into every unit of its unit's category: one line per unit in the "
                       "program's order, the value as the program shows it, a tab and the unit's name. Unit "
                       "names ignore case; N/A for a unit the value cannot be converted into (exit code 1). "
                       "With '-' as VALUE, a table for each line of standard input, separated by a blank "
                       "line."));
    parser.addPositionalArgument(QStringLiteral("VALUE"),
                                 QStringLiteral("The value, as typed into the program; '-': each line of "
                                                "standard input."));
    parser.addPositionalArgument(QStringLiteral("UNIT"), QStringLiteral("The unit of the value."));
    AddOption(parser, QCommandLineOption(kCategory,
                                         QStringLiteral("The category of the unit, when more than one has a "
                                                        "unit of that name."),
                                         QStringLiteral("NAME")));
    AddDataOptions(parser);
    AddFormatOptions(parser, true);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return UsageError(QStringLiteral("expected VALUE UNIT"));
    TFormatSettings settings;
    if (const auto error = ReadFormatOptions(parser, true, settings))
        return UsageError(*error);

    TConvCategories catalogue;
    // A load failure ends with its own code; LoadCatalogue has already printed the message.
    if (const int loaded = LoadCatalogue(parser, catalogue); loaded != ExitOk)
        return loaded;
    const TConvCategory* category = ChooseUnitCategory(catalogue, parser, positional[1]);
    // ChooseUnitCategory has printed the reason; an unknown or ambiguous unit counts as a usage
    // error.
    if (!category)
        return ExitUsage;
    // The index is not negative here: ChooseUnitCategory checked that the category holds the unit.
    const TConvUnit& from = *category->Units(category->IndexOfUnit(positional[1]));
    // A lone "-" reaches here as an argument, because ProtectNegativeNumbers never treats it as an
    // option.
    if (positional[0] == QLatin1String("-"))
        return TableInputLines(from, *category, settings);
    std::string out;
    const bool allConverted = AppendTable(out, positional[0], from, *category, settings);
    // The table goes out in one write and in full even with N/A lines, which only change the exit
    // code to ExitValue.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return allConverted ? ExitOk : ExitValue;
}

// One value from FROM to TO, or each input line when VALUE is '-' or left out.
int CmdConvert(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts a value from one unit to another unit of the same category, reading and "
                       "writing numbers as the program does. Unit names ignore case; N/A (exit code 1) when "
                       "the value cannot be read or converted. Without VALUE, or with '-', converts each line "
                       "of standard input, one answer a line."));
    parser.addPositionalArgument(QStringLiteral("VALUE"),
                                 QStringLiteral("The value, as typed into the program; '-' or none: each line of "
                                                "standard input."),
                                 QStringLiteral("[VALUE]"));
    parser.addPositionalArgument(QStringLiteral("FROM"), QStringLiteral("The unit of the value."));
    parser.addPositionalArgument(QStringLiteral("TO"), QStringLiteral("The unit to convert to."));
    AddOption(parser, QCommandLineOption(kCategory,
                                         QStringLiteral("The category of the two units, when they share more "
                                                        "than one."),
                                         QStringLiteral("NAME")));
    AddDataOptions(parser);
    AddFormatOptions(parser, true);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    QStringList positional = parser.positionalArguments();
    // Two arguments are FROM and TO; a "-" is put in front so they read as "- FROM TO". Example:
    // "convert C F" reads standard input, while "convert -40 C F" converts -40, kept as an
    // argument by ProtectNegativeNumbers.
    if (positional.size() == 2)
        positional.prepend(QStringLiteral("-"));
    if (positional.size() != 3)
        return UsageError(QStringLiteral("expected [VALUE] FROM TO"));
    TFormatSettings settings;
    if (const auto error = ReadFormatOptions(parser, true, settings))
        return UsageError(*error);

    TConvCategories catalogue;
    if (const int loaded = LoadCatalogue(parser, catalogue); loaded != ExitOk)
        return loaded;
    // ChooseCategory makes sure the category holds both units, so the two indexes below are valid.
    const TConvCategory* category = ChooseCategory(catalogue, parser, positional[1], positional[2]);
    if (!category)
        return ExitUsage;
    const TConvUnit& from = *category->Units(category->IndexOfUnit(positional[1]));
    const TConvUnit& to = *category->Units(category->IndexOfUnit(positional[2]));
    if (positional[0] == QLatin1String("-"))
        return ConvertInputLines(from, to, settings);
    const QString result = Recalculate(positional[0], from, to, false, settings);
    PrintLine(result);
    // N/A is printed like any answer and also gives exit code ExitValue.
    return result == QLatin1String(kNotAvailable) ? ExitValue : ExitOk;
}

int CmdCategories(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lists the categories of units, one a line, in the "
                                                    "program's order."));
    AddDataOptions(parser);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    if (!parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("no arguments expected"));

    TConvCategories catalogue;
    if (const int loaded = LoadCatalogue(parser, catalogue); loaded != ExitOk)
        return loaded;
    // Names print in the catalogue's order.
    for (int i = 0; i < catalogue.Count(); ++i)
        PrintLine(catalogue.Categories(i)->Name);
    return ExitOk;
}

// Lists units with their exact factor, for one category or for all of them.
int CmdUnits(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists units, one a line, tab-separated: name, factor (the number of the unit in one "
                       "base unit, exact), and 'custom' or 'built-in'. Without CATEGORY every category's units "
                       "are listed, each line starting with the category's name."));
    parser.addPositionalArgument(QStringLiteral("CATEGORY"), QStringLiteral("The category to list."),
                                 QStringLiteral("[CATEGORY]"));
    AddDataOptions(parser);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return UsageError(QStringLiteral("expected at most one CATEGORY"));

    TConvCategories catalogue;
    if (const int loaded = LoadCatalogue(parser, catalogue); loaded != ExitOk)
        return loaded;

    // The factor goes through ShortestDecimal, so reading the printed text back gives exactly the
    // stored double.
    auto printUnits = [](const TConvCategory& category, bool withCategory) {
        for (int i = 0; i < category.UnitCount(); ++i) {
            const TConvUnit& unit = *category.Units(i);
            QStringList fields;
            if (withCategory)
                fields << category.Name;
            fields << unit.Name << ShortestDecimal(unit.Factor)
                   << (unit.Custom ? QStringLiteral("custom") : QStringLiteral("built-in"));
            PrintLine(fields.join(u'\t'));
        }
    };
    // Without CATEGORY each category is listed in order, each line starting with its category's
    // name.
    if (positional.isEmpty()) {
        for (int i = 0; i < catalogue.Count(); ++i)
            printUnits(*catalogue.Categories(i), true);
        return ExitOk;
    }
    const TConvCategory* category = catalogue.FindCategory(positional[0]);
    // An unknown category is a usage error, as an unknown unit is in convert.
    if (!category) {
        PrintError(QStringLiteral("no category named '%1'").arg(positional[0]));
        return ExitUsage;
    }
    printUnits(*category, false);
    return ExitOk;
}

// Offers names for shell completion; it prints nothing on stderr and never converts files.
int CmdComplete(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("For the shell's completion: the unit names (or with --categories the category names) "
                       "that begin with WORD, ignoring case, one a line, each name once."));
    parser.addPositionalArgument(QStringLiteral("WORD"), QStringLiteral("The start of the name."),
                                 QStringLiteral("[WORD]"));
    const QCommandLineOption categories(QStringLiteral("categories"), QStringLiteral("Complete category names."));
    AddOption(parser, categories);
    AddOption(parser, QCommandLineOption(kCategory, QStringLiteral("Only the units of this category."),
                                         QStringLiteral("NAME")));
    AddDataOptions(parser);
    if (const auto exit = ParseArguments(parser, args))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return UsageError(QStringLiteral("expected at most one WORD"));
    const QString word = positional.value(0);

    // Completing a word must never write: files in the old layout are left as they are (and
    // complete nothing), and a broken file completes nothing rather than print into the line.
    TConvCategories catalogue;
    // Loaded read-only whatever --readonly says, and without LoadCatalogue, so a failure prints
    // nothing and only the exit code tells the shell.
    if (!LoadCatalogueFiles(catalogue, DataFolder(parser), true).Ok)
        return ExitDataFile;
    QStringList names;
    // A prefix match that ignores case; an empty WORD matches every name. A name already offered
    // in another case is skipped, so the first spelling met wins.
    auto offer = [&](const QString& name) {
        if (name.startsWith(word, Qt::CaseInsensitive) && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    };
    if (parser.isSet(categories)) {
        for (int i = 0; i < catalogue.Count(); ++i)
            offer(catalogue.Categories(i)->Name);
    } else {
        // With --category, only the units of the category FindCategory returns are offered; the
        // loop skips every other one.
        const TConvCategory* only = parser.isSet(kCategory) ? catalogue.FindCategory(parser.value(kCategory)) : nullptr;
        for (int i = 0; i < catalogue.Count(); ++i) {
            const TConvCategory* category = catalogue.Categories(i);
            if (only && category != only)
                continue;
            for (int j = 0; j < category->UnitCount(); ++j)
                offer(category->Units(j)->Name);
        }
    }
    for (const QString& name : names)
        PrintLine(name);
    return ExitOk;
}
