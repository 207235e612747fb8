/*
 * Runs property checks for a fuzzer. Each check takes raw bytes, often uses the first byte to pick
 * a mode, separators or a flag, and feeds the rest to the program's catalogue, glossary, number,
 * manifest and signature code. It then requires round trips, agreement between readers and fixed
 * outcomes, and throws TPropertyViolation when one fails. An exception the called code is
 * documented not to raise is also turned into a violation. kTargets maps target names to checks;
 * FuzzTargets and FindFuzzTarget expose it. InitFuzzChecks sets the names locale to C and builds
 * the signing material shared through Fixed().
 */
#include "fuzz/FuzzChecks.h"

#include "catalogue/CatUnits.h"
#include "catalogue/UnitSource.h"
#include "catalogue/legacycatunits.h"
#include "core/NumberFormat.h"
#include "core/TermsFile.h"
#include "updater/AppUpdater.h"
#include "updater/ManifestSignature.h"
#include "updater/UpdateCheck.h"
#include "updater/rsaintf.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// This is how every check reports a broken property: the message names the property, so a failing
// input points straight at the rule it broke.
void Require(bool condition, const char* what)
{
    if (!condition)
        throw TPropertyViolation{what};
}

// Any exception type outside the documented error class of a call becomes a violation that carries
// the call's name and the exception text. Because it never returns, the try blocks that call it in
// their last catch need no return after it.
[[noreturn]] void Unexpected(const char* where, const std::exception& error)
{
    throw TPropertyViolation{std::string(where) + ": unexpected error: " + error.what()};
}

// Compares the stored bits rather than the values, so 0.0 and -0.0 count as different and a NaN
// matches a NaN with the same bits; == would do neither.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// --- Catalogue -------------------------------------------------------------------------------

// The structure every catalogue must keep: both lists strictly ordered by the one name
// comparison, back links right, the temperature flag following the name.
void CheckCatalogueShape(const TConvCategories& catalogue)
{
    // Each category is checked against its predecessor and its own lookup, so one pass covers
    // ordering, back links and search.
    for (int c = 0; c < catalogue.Count(); ++c) {
        const TConvCategory* category = catalogue.Categories(c);
        Require(category->Catalogue == &catalogue, "a category links back to its catalogue");
        Require(!category->Name.isEmpty(), "a category has a name");
        // The comparison must be strictly below zero, so two categories whose names compare equal
        // break the property just as a wrong order does.
        if (c > 0)
            Require(CompareNames(catalogue.Categories(c - 1)->Name, category->Name) < 0,
                    "categories are strictly ordered by name");
        // Lookup by name must land on the same position; this fails when lookup and stored order
        // disagree.
        Require(catalogue.IndexOf(category->Name) == c, "a category is found under its own name");
        for (int u = 0; u < category->UnitCount(); ++u) {
            const TConvUnit* unit = category->Units(u);
            Require(unit->Category == category, "a unit links back to its category");
            Require(!unit->Name.isEmpty(), "a unit has a name");
            if (u > 0)
                Require(CompareNames(category->Units(u - 1)->Name, unit->Name) < 0,
                        "units are strictly ordered by name");
            Require(category->IndexOfUnit(unit->Name) == u, "a unit is found under its own name");
        }
    }
}

// Same names (exactly), factors (bit for bit), flags. The temperature flag only where both
// catalogues were read from files (a category made in memory or by a merge has it false).
void RequireSameCatalogue(const TConvCategories& a, const TConvCategories& b, const char* what,
                          bool temperatureFlag = true)
{
    // The counts are compared first, so indexing b with a's positions stays in range.
    Require(a.Count() == b.Count(), what);
    for (int c = 0; c < a.Count(); ++c) {
        const TConvCategory& x = *a.Categories(c);
        const TConvCategory& y = *b.Categories(c);
        // The unit counts match before the inner loop indexes both categories by the same u.
        Require(x.Name == y.Name && x.UnitCount() == y.UnitCount(), what);
        Require(!temperatureFlag || x.IsTemperature == y.IsTemperature, what);
        for (int u = 0; u < x.UnitCount(); ++u) {
            const TConvUnit& p = *x.Units(u);
            const TConvUnit& q = *y.Units(u);
            Require(p.Name == q.Name && SameBits(p.Factor, q.Factor) && p.Custom == q.Custom, what);
        }
    }
}

// Loads records (after the version mark); false for a file the reader refuses.
bool LoadRecords(const QByteArray& bytes, TConvCategories& catalogue, bool custom)
{
    // QBuffer needs a modifiable array, so the reader gets a private copy and the caller's bytes
    // are left alone.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        catalogue.LoadFromStream(buffer, custom);
        return true;
    } catch (const EConvError&) {
        // A refused file must not leave a partly read catalogue behind.
        Require(catalogue.Count() == 0, "a refused file leaves the catalogue empty");
        return false;
    } catch (const std::exception& error) {
        Unexpected("LoadFromStream", error);
    }
}

// Writes the catalogue into memory. A failure here is always a violation, because only catalogues
// that were read are saved.
QByteArray SaveRecords(const TConvCategories& catalogue, TUnitFilter filter)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    try {
        catalogue.SaveToStream(buffer, filter);
    } catch (const std::exception& error) {
        Unexpected("SaveToStream of a catalogue that was read", error);
    }
    return bytes;
}

// A copy of the catalogue without its categories that hold no unit.
void CopyNonEmpty(const TConvCategories& source, TConvCategories& target)
{
    for (int c = 0; c < source.Count(); ++c) {
        const TConvCategory& category = *source.Categories(c);
        if (category.UnitCount() == 0)
            continue;
        // Source categories are visited in order, so the copy receives them in the same sorted
        // order; the temperature flag and every unit's flag and factor are copied with them.
        TConvCategory* copy = target.AddCategory(category.Name);
        copy->IsTemperature = category.IsTemperature;
        for (int u = 0; u < category.UnitCount(); ++u) {
            const TConvUnit& unit = *category.Units(u);
            copy->AddUnit(unit.Name, unit.Custom, unit.Factor);
        }
    }
}

// --- Numbers ---------------------------------------------------------------------------------

// Pairs of separators that regional settings give.
const TSeparators kSeparatorPairs[] = {
    {QLatin1Char('.'), QLatin1Char(',')},
    {QLatin1Char(','), QLatin1Char('.')},
    {QLatin1Char('.'), std::nullopt},
    {QLatin1Char(','), std::nullopt},
    {QLatin1Char(','), QLatin1Char(' ')},
    {QLatin1Char('.'), QLatin1Char('\'')},
    {QLatin1Char(','), QChar(char16_t(0xA0))},
    {QLatin1Char('.'), QChar(char16_t(0x202F))},
    {QChar(char16_t(0x66B)), QChar(char16_t(0x66C))},
};
// Nine pairs, so any selector byte maps onto one of them.
constexpr int kSeparatorPairCount = int(sizeof kSeparatorPairs / sizeof kSeparatorPairs[0]);

const TSeparators& SeparatorPair(unsigned char selector)
{
    // The selector wraps around: for example selector 10 gives 10 % 9 = 1, a comma decimal with a
    // dot for thousands.
    return kSeparatorPairs[selector % kSeparatorPairCount];
}

// What the typed text means, read by the grammar directly: nullopt when it is not a number.
// The value is read with std::from_chars; inRange tells whether it fits a double.
struct TReference
{
    // The double nearest the text; on a range error from std::from_chars it stays 0, because
    // from_chars leaves the value untouched when it fails.
    double Value = 0;
    // False when from_chars reports the number as outside the double range.
    bool InRange = true;
};

// A second, independent reading of the number grammar, used to judge ParseValue. The thousands
// separator is removed everywhere first. Any dot left is then turned into the decimal separator,
// so with a comma decimal and no thousands separator "1.5" reads like "1,5".
std::optional<TReference> ReferenceParse(QString text, const TSeparators& separators)
{
    if (separators.Thousands)
        text.remove(*separators.Thousands);
    if (separators.Decimal != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), separators.Decimal);
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto isDigit = [&](qsizetype k) {
        return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9');
    };
    std::string ascii;
    // Only the ASCII space is skipped, before the sign and after the number.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    // A plus sign is accepted but dropped, because std::from_chars does not take a leading '+'.
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    // A mantissa is digits, a decimal separator, or both, so a lone separator passes and later
    // reads as 0.
    bool mantissa = false;
    std::string digits;
    while (isDigit(i)) {
        digits += char(text[i++].unicode());
        mantissa = true;
    }
    std::string fraction;
    if (i < n && text[i] == separators.Decimal) {
        mantissa = true;
        ++i;
        while (isDigit(i))
            fraction += char(text[i++].unicode());
    }
    if (!mantissa)
        return std::nullopt;
    std::string exponent;
    // The exponent digits may be missing: "1e" and "1e-" both read as 1, since an empty or bare
    // "-" exponent is not appended.
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            if (text[i] == QLatin1Char('-'))
                exponent += '-';
            ++i;
        }
        while (isDigit(i))
            exponent += char(text[i++].unicode());
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    // Anything left over, such as a second separator or a letter, puts the text outside the
    // grammar.
    if (i != n)
        return std::nullopt;
    // Missing integer digits become "0", so ",5" with a comma decimal is handed to from_chars as
    // "0.5".
    ascii += digits.empty() ? std::string("0") : digits;
    if (!fraction.empty())
        ascii += "." + fraction;
    if (!exponent.empty() && exponent != "-")
        ascii += "e" + exponent;
    TReference reference;
    // from_chars ignores the locale and always expects '.', which is why the ASCII string is
    // rebuilt with '.' whatever the separators were.
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), reference.Value);
    // On success the whole rebuilt string must be consumed; on a range error the end position is
    // not checked.
    Require(end == ascii.data() + ascii.size() || error != std::errc(), "the reference reads the whole number");
    reference.InRange = error == std::errc();
    return reference;
}

// --- Terms -----------------------------------------------------------------------------------

// A sequential device that hands out a few bytes per read, as a pipe may.
class TDribbleDevice : public QIODevice
{
public:
    // A step below 1 is raised to 1, so every read of data that is left makes progress.
    TDribbleDevice(const QByteArray& bytes, int step) : FBytes(bytes), FStep(step < 1 ? 1 : step)
    {
        open(QIODevice::ReadOnly);
    }
    // Sequential, so a reader cannot seek back or rely on a known size and must cope with partial
    // reads.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Hands out at most FStep bytes per call; at the end the count is 0 and the read returns
        // 0.
        const qint64 count = std::min<qint64>({maxSize, FStep, qint64(FBytes.size()) - FPos});
        if (count <= 0)
            return 0;
        std::memcpy(data, FBytes.constData() + FPos, size_t(count));
        FPos += count;
        return count;
    }
    // The device is read-only; every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FBytes;
    qint64 FStep;
    qint64 FPos = 0;
};

// Same pattern as LoadRecords: true on success, false when the reader refuses the input, which
// must then leave the table empty.
bool ReadTable(QIODevice& device, TTermTable& table)
{
    try {
        ReadTerms(device, table);
        return true;
    } catch (const ETermsFormatError&) {
        Require(table.Entries().empty(), "a refused glossary leaves the table empty");
        return false;
    } catch (const std::exception& error) {
        Unexpected("ReadTerms", error);
    }
}

bool SameTables(const TTermTable& a, const TTermTable& b)
{
    // The sizes are compared first, so the iterator j on b never runs past its end in the loop.
    if (a.Entries().size() != b.Entries().size())
        return false;
    auto j = b.Entries().begin();
    // Both tables are walked in step, comparing the key, name and definition of each pair.
    for (const auto& [number, term] : a.Entries()) {
        if (number != j->first || term.Name != j->second.Name || term.Definition != j->second.Definition)
            return false;
        ++j;
    }
    return true;
}

// --- Updater ---------------------------------------------------------------------------------

bool SameUpdate(const TAppComponentUpdate& update, const TUpdate& entry)
{
    // Field by field, the update attached to a component must equal the entry GetUpdate returns
    // for the same index.
    return update.ID == entry.ID && update.Location == entry.Location && update.MoreInfo == entry.MoreInfo &&
           update.Description == entry.Description && update.InstallType == entry.InstallType &&
           update.Version == entry.Version && update.MinVersion == entry.MinVersion &&
           update.MaxVersion == entry.MaxVersion && update.License == entry.License && update.Size == entry.Size &&
           update.Exclusive == entry.Exclusive && update.MD5Hash == entry.MD5Hash;
}

std::optional<int> TryCompare(TAppUpdater& updater, const QString& a, const QString& b)
{
    try {
        const int result = updater.CompareVersions(a, b);
        // The result is reduced to -1, 0 or 1, so antisymmetry can be checked with a plain
        // negation whatever magnitude CompareVersions returns.
        return result < 0 ? -1 : result > 0 ? 1 : 0;
    } catch (const EUpdaterException&) {
        // None means the updater refused to compare the versions, for example text it cannot read
        // as a version.
        return std::nullopt;
    } catch (const std::exception& error) {
        Unexpected("CompareVersions", error);
    }
}

std::optional<bool> TryApplicable(TAppUpdater& updater, const QString& current, const TUpdate& entry)
{
    try {
        // None when the updater refuses one of the versions involved; otherwise whether the entry
        // applies to the current version.
        return updater.IsApplicable(current, entry.Version, entry.MinVersion, entry.MaxVersion);
    } catch (const EUpdaterException&) {
        return std::nullopt;
    } catch (const std::exception& error) {
        Unexpected("IsApplicable", error);
    }
}

// The signing material every signature check compares against: the signed manifest, the encoded
// private key, the public key derived from it and the signature over the manifest.
struct TFixedSignature
{
    QByteArray Manifest;
    QByteArray PrivateKey;
    QString PublicKey;
    QByteArray Signature;
};

const TFixedSignature& Fixed()
{
    // Built once on first use and then shared, so every check compares against one and the same
    // key and signature.
    static const TFixedSignature fixed = [] {
        TFixedSignature f;
        f.Manifest = FuzzSignedManifest();
        f.PrivateKey = RSANotation::EncodePrivateKey(FuzzPrivateKeySeed());
        f.PublicKey = PublicKeyOf(f.PrivateKey);
        f.Signature = SignManifest(f.Manifest, f.PrivateKey);
        return f;
    }();
    return fixed;
}

std::optional<bool> TryVerify(const QByteArray& manifest, const QByteArray& signature, const QString& key)
{
    try {
        return VerifyManifestSignature(manifest, signature, key);
    } catch (const EUpdaterException&) {
        return std::nullopt;
    } catch (const std::exception& error) {
        Unexpected("VerifyManifestSignature", error);
    }
}

// Each fuzz target is a name paired with its check; the names are what FindFuzzTarget matches.
const TFuzzTarget kTargets[] = {
    {"units_file", CheckUnitsFile},   {"legacy_conversion", CheckLegacyConversion}, {"terms_file", CheckTermsFile},
    {"parse_value", CheckParseValue}, {"format_value", CheckFormatValue},           {"manifest", CheckManifest},
    {"signature", CheckSignature},    {"manifest_check", CheckManifestCheck},
};

} // namespace

const TFuzzTarget* FuzzTargets(int& count)
{
    // Sets count to the number of entries, eight here.
    count = int(sizeof kTargets / sizeof kTargets[0]);
    return kTargets;
}

const TFuzzTarget* FindFuzzTarget(const char* name)
{
    // Names are compared exactly with strcmp; nullptr is returned when none matches.
    for (const TFuzzTarget& target : kTargets)
        if (std::strcmp(target.Name, name) == 0)
            return &target;
    return nullptr;
}

void InitFuzzChecks()
{
    // Name comparison, and with it catalogue ordering, uses the C locale during the checks.
    SetNamesLocale(QLocale::c());
    // Builds the shared signing material now rather than inside the first check that needs it.
    Fixed();
}

QByteArray FuzzSignedManifest()
{
    // The one manifest the fixed key signs. CheckSignature and CheckManifestCheck accept another
    // manifest as authentic only when its MD5 digest equals this one's.
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n<updateinfo>\n<update name=\"Morvex.Tools.Units\" "
                             "version=\"1.6\"><location md5hash=\"d41d8cd98f00b204e9800998ecf8427e\">"
                             "http://127.0.0.1/units.dat</location><size>0</size></update>\n</updateinfo>\n");
}

QByteArray FuzzPrivateKeySeed()
{
    // A fixed seed, so the key and signature are the same on every run and a failing input
    // reproduces.
    QByteArray seed(32, '\0');
    for (int i = 0; i < seed.size(); ++i)
        seed[i] = char(0x40 + i);
    return seed;
}

void CheckUnitsFile(const QByteArray& input)
{
    if (input.isEmpty())
        return;
    // The low bit of the first byte says whether the records are read as custom units; the
    // remaining bytes are the records that follow the version mark.
    const bool custom = (input[0] & 1) != 0;
    TConvCategories first;
    if (!LoadRecords(input.mid(1), first, custom))
        return;
    CheckCatalogueShape(first);
    // The first save writes every unit, and its bytes become the reference for the comparisons
    // that follow.
    const QByteArray saved = SaveRecords(first, TUnitFilter::ufAll);
    TConvCategories second;
    Require(LoadRecords(saved, second, custom), "a catalogue saved loads again");
    // A category without units is not written.
    TConvCategories expected;
    // The expected result of the round trip is the first catalogue without its empty categories,
    // because those are not written.
    CopyNonEmpty(first, expected);
    RequireSameCatalogue(expected, second, "a catalogue saved and loaded again is the same");
    // Saving a reloaded catalogue must give the same bytes again, so a save fixes one layout.
    Require(SaveRecords(second, TUnitFilter::ufAll) == saved, "saving again gives the same bytes");
    // Every unit of one file has the file's flag: one filter writes all, the other none.
    Require(SaveRecords(first, custom ? TUnitFilter::ufCustom : TUnitFilter::ufBuiltIn) == saved,
            "the file's own filter writes every unit");
    // The expected bytes are the ones this check takes for a save with no category in it.
    Require(SaveRecords(first, custom ? TUnitFilter::ufBuiltIn : TUnitFilter::ufCustom) == QByteArray(4, '\0'),
            "the other filter writes no category");
}

void CheckLegacyConversion(const QByteArray& input)
{
    if (input.size() < 2)
        return;
    // The first two bytes give the length of the old units file, low byte first. For example 0x05
    // 0x01 gives 5 + 256 = 261 bytes; everything after them is the old custom file.
    const int unitsLength = int(quint8(input[0])) | (int(quint8(input[1])) << 8);
    // mid clamps, so a length beyond the input takes what remains and leaves the custom part
    // empty.
    const QByteArray oldUnits = input.mid(2, unitsLength);
    const QByteArray oldCustom = input.mid(2 + unitsLength);

    // Shared by both conversions: the custom conversion adds to what the units conversion read,
    // which is why the end result is compared with cats after a merge.
    TConvCategories cats;
    TCatIDs catIDs;
    const auto convert = [&](const QByteArray& bytes, QByteArray& output, bool custom) {
        QByteArray copy = bytes;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        QBuffer out(&output);
        out.open(QIODevice::WriteOnly);
        try {
            // Returns the conversion's own verdict; a conversion error counts as a refusal, like a
            // false result.
            return ConvertLegacyStream(in, out, &cats, &catIDs, custom);
        } catch (const EConvError&) {
            return false;
        } catch (const std::exception& error) {
            Unexpected("ConvertLegacyStream", error);
        }
    };

    QByteArray newUnits;
    if (!convert(oldUnits, newUnits, false))
        return;
    // "11" is the version mark of the current layout; mid(2) strips it before the records are
    // loaded.
    Require(newUnits.startsWith("11"), "a converted units.dat is in the current layout");
    TConvCategories loadedUnits;
    Require(LoadRecords(newUnits.mid(2), loadedUnits, false), "a converted units.dat loads");
    CheckCatalogueShape(loadedUnits);
    {
        TConvCategories expected;
        CopyNonEmpty(cats, expected);
        // The temperature flag is not compared, because cats was filled by the conversion and not
        // read from a file.
        RequireSameCatalogue(loadedUnits, expected, "units.dat holds the categories with units that were read", false);
    }
    {
        // The tool's reading of the same old file, without touching any file.
        TConvCategories viaTool;
        try {
            // Reads the same old bytes the way the tool does. Any exception counts as unexpected,
            // because the conversion accepted these bytes.
            ReadCatalogueFileBytes(oldUnits, viaTool, false);
        } catch (const std::exception& error) {
            Unexpected("ReadCatalogueFileBytes of a units.dat the conversion took", error);
        }
        RequireSameCatalogue(loadedUnits, viaTool, "the tool reads an old units.dat as the conversion does");
    }

    QByteArray newCustom;
    if (!convert(oldCustom, newCustom, true))
        return;
    Require(newCustom.startsWith("11"), "a converted custom.dat is in the current layout");
    TConvCategories loadedCustom;
    Require(LoadRecords(newCustom.mid(2), loadedCustom, true), "a converted custom.dat loads");
    CheckCatalogueShape(loadedCustom);
    // Every unit loaded from the converted custom file must carry the custom flag.
    for (int c = 0; c < loadedCustom.Count(); ++c)
        for (int u = 0; u < loadedCustom.Categories(c)->UnitCount(); ++u)
            Require(loadedCustom.Categories(c)->Units(u)->Custom, "custom.dat holds custom units only");
    // After the merge, the two converted files together must equal everything the conversions
    // read. The flag is not compared, because a merge does not keep it.
    loadedUnits.Merge(loadedCustom);
    TConvCategories expected;
    CopyNonEmpty(cats, expected);
    RequireSameCatalogue(loadedUnits, expected, "both converted files load into what the conversion read", false);
}

void CheckTermsFile(const QByteArray& input)
{
    QByteArray copy = input;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TTermTable table;
    // The result of reading from a plain buffer is the reference for the dribbled read and the
    // write-back.
    const bool ok = ReadTable(buffer, table);

    // The pieces a device hands out do not change the outcome.
    TDribbleDevice dribble(input, input.isEmpty() ? 1 : 1 + quint8(input[0]) % 7);
    TTermTable dribbled;
    Require(ReadTable(dribble, dribbled) == ok, "a sequential device gives the same verdict");
    Require(SameTables(table, dribbled), "a sequential device gives the same table");
    if (!ok)
        return;

    // Counts the bytes of value 1 in the input, the separators this check counts groups by.
    qsizetype separators = input.count(char(1));
    // Bounds the number of terms by the separator count: 0 or 1 separator gives (0 + 2) / 3 = 0 or
    // 1 term at most, and 4 separators give 2.
    Require(qsizetype(table.Entries().size()) <= (separators + 2) / 3, "no more terms than groups");

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    try {
        WriteTerms(out, table);
    } catch (const std::exception& error) {
        Unexpected("WriteTerms of a table that was read", error);
    }
    // The buffer is closed before the same array is opened again for reading.
    out.close();
    QBuffer again(&written);
    again.open(QIODevice::ReadOnly);
    TTermTable reread;
    // A table that was read must be written in a form the reader accepts again, and read back
    // equal.
    Require(ReadTable(again, reread), "a glossary written loads again");
    Require(SameTables(table, reread), "a glossary written and read again is the same");
}

void CheckParseValue(const QByteArray& input)
{
    if (input.isEmpty())
        return;
    // The first byte picks the separators; the rest is the text, decoded as UTF-8.
    const TSeparators& separators = SeparatorPair(quint8(input[0]));
    const QString text = QString::fromUtf8(input.mid(1));
    std::optional<double> parsed;
    try {
        // ParseValue refuses by throwing EParseError, which leaves parsed empty.
        parsed = ParseValue(text, separators);
    } catch (const EParseError&) {
    } catch (const std::exception& error) {
        Unexpected("ParseValue", error);
    }
    // The non-throwing variant must give the same verdict and the same value.
    Require(TryParseValue(text, separators) == parsed, "TryParseValue agrees with ParseValue");
    if (parsed)
        Require(std::isfinite(*parsed), "a parsed value is finite");

    // The reference reading decides what ParseValue should have done with the text.
    const std::optional<TReference> reference = ReferenceParse(text, separators);
    if (!reference) {
        Require(!parsed, "text outside the grammar is refused");
        return;
    }
    if (!reference->InRange) {
        // Too large fails; too small may read as zero.
        Require(!parsed || *parsed == 0, "a value outside the double range is refused");
        return;
    }
    Require(parsed.has_value(), "a number of the grammar is read");
    // Exact equality: ParseValue must give the same nearest double as from_chars.
    Require(*parsed == reference->Value, "the value read is the nearest double");
}

void CheckFormatValue(const QByteArray& input)
{
    // The input needs 8 bytes for the value and one byte each for format, precision and
    // separators.
    if (input.size() < 11)
        return;
    double value = 0;
    // The first 8 bytes are the double's bits in host byte order, so any NaN, infinity or
    // subnormal can occur.
    std::memcpy(&value, input.constData(), sizeof value);
    TFormatSettings settings;
    // The format selector runs 0 to 5 and the precision 0 to 20.
    settings.NumberFormat = quint8(quint8(input[8]) % 6);
    settings.Precision = quint8(input[9]) % 21;
    settings.Separators = SeparatorPair(quint8(input[10]));

    const QString text = FormatValue(value, settings);
    Require(!text.isEmpty(), "a value formats to some text");
    if (!std::isfinite(value)) {
        // Values that are not finite must format to these fixed words.
        Require(text == (std::isnan(value) ? QStringLiteral("NAN")
                         : value > 0       ? QStringLiteral("INF")
                                           : QStringLiteral("-INF")),
                "infinities and NaN have their words");
        return;
    }
    const std::optional<double> back = TryParseValue(text, settings.Separators);

    const int p = settings.Precision;
    // Formats 1 and 2 are taken as fixed-decimal; the others are judged by significant digits.
    const bool fixed = settings.NumberFormat == 1 || settings.NumberFormat == 2;
    // For example precision 0 gives 2 significant digits and 0 decimals, and precision 20 gives 15
    // significant digits and 2 decimals.
    const int significant = p < 2 ? 2 : p > 18 ? 15 : p;
    const int decimals = p > 18 ? 2 : p;
    const double magnitude = std::fabs(value);
    constexpr double kDoubleSlack = 3e-16;
    constexpr double kTiny = 5e-324;
    double tolerance;
    // Fixed below 9.9e17 uses an absolute bound, half a unit in the last decimal plus double
    // slack. With 2 decimals and 1234.5678 it is 0.005 × 1.000001 + 1234.5678 × 3e-16 ≈
    // 0.00500001.
    if (fixed && magnitude < 9.9e17)
        tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6) + magnitude * kDoubleSlack + kTiny;
    else {
        const int s = fixed ? 18 : significant;
        // Otherwise the bound is relative, half a unit in the last significant digit. With 2
        // digits and 1234 it is 1234 × (0.05 × 1.000001 + 3e-16) ≈ 61.7.
        tolerance = magnitude * (0.5 * std::pow(10.0, 1 - s) * (1 + 1e-6) + kDoubleSlack) + kTiny;
        // Between 9.9e17 and 1.1e18 a fixed format is held to the looser of the relative and the
        // absolute bound.
        if (fixed && magnitude < 1.1e18)
            tolerance = std::max(tolerance, 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6) + magnitude * kDoubleSlack);
    }
    if (!back) {
        // Only a value that rounds up beyond the largest double has no text that reads back.
        Require(magnitude + tolerance > std::numeric_limits<double>::max(), "the text parses back");
        return;
    }
    Require(std::fabs(*back - value) <= tolerance, "the text parses back to the value within its rounding");
    if (*back == 0)
        Require(!text.startsWith(QLatin1Char('-')), "zero is never shown with a minus sign");
}

void CheckManifest(const QByteArray& input)
{
    TAppUpdater updater;
    TAppComponentCollection& components = *updater.Components();
    AddProgramComponents(components);
    // Gives the first component a set installed version, so applicability is judged against a
    // known version.
    components.Items(0).Version = QStringLiteral("1.4.4.0");

    try {
        // A false return is a refusal without an exception; there is nothing to check after it.
        if (!updater.LoadManifest(input))
            return;
    } catch (const EUpdaterException&) {
        Require(updater.ManifestText().isEmpty(), "a refused manifest is not kept");
        return;
    } catch (const std::exception& error) {
        Unexpected("LoadManifest", error);
    }
    // An accepted manifest is kept byte for byte, not re-encoded.
    Require(updater.ManifestText() == input, "the manifest text is kept exactly as received");

    bool processed = true;
    try {
        // A failed processing is recorded but does not stop the checks on the entries and on
        // version comparison.
        updater.ProcessManifest();
    } catch (const EUpdaterException&) {
        processed = false;
    } catch (const std::exception& error) {
        Unexpected("ProcessManifest", error);
    }

    const int count = updater.UpdateCount();
    // max keeps the vector size from going negative if UpdateCount reports a negative count.
    std::vector<std::optional<TUpdate>> entries(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        TUpdate entry;
        try {
            // An entry the updater cannot read stays empty; later checks only look at entries that
            // were read.
            updater.GetUpdate(i, entry);
            entries[size_t(i)] = entry;
            Require(entry.Size >= 0, "a size is never negative");
            Require(entry.HasSize || entry.Size == 0, "an entry without size has size 0");
        } catch (const EUpdaterException&) {
        } catch (const std::exception& error) {
            Unexpected("GetUpdate", error);
        }
    }
    // Both neighbours of the valid range, -1 and count, must throw.
    for (const int outside : {-1, count}) {
        TUpdate entry;
        bool refused = false;
        try {
            updater.GetUpdate(outside, entry);
        } catch (const EUpdaterException&) {
            refused = true;
        }
        Require(refused, "an entry index out of range is refused");
    }

    // The version comparison is antisymmetric and reflexive wherever it has an answer.
    QList<QString> versions;
    for (int i = 0; i < components.Count(); ++i)
        versions << components.Items(i).Version;
    for (const auto& entry : entries)
        if (entry && versions.size() < 12)
            versions << entry->Version << entry->MinVersion << entry->MaxVersion;
    for (const QString& a : versions) {
        const auto same = TryCompare(updater, a, a);
        Require(!same || *same == 0, "a version equals itself");
        for (const QString& b : versions) {
            const auto ab = TryCompare(updater, a, b);
            const auto ba = TryCompare(updater, b, a);
            Require(ab.has_value() == ba.has_value(), "a comparison fails both ways or neither");
            Require(!ab || *ab == -*ba, "comparing the other way gives the opposite sign");
        }
    }

    if (!processed)
        return;
    // For each component, the last entry that names it and applies to its version must be the
    // attached update, and a component without such an entry must have none.
    for (int c = 0; c < components.Count(); ++c) {
        TAppComponentItem& item = components.Items(c);
        int last = -1;
        for (int i = 0; i < count; ++i) {
            const auto& entry = entries[size_t(i)];
            Require(entry.has_value(), "a processed manifest has only readable entries");
            // FindByID maps the entry's ID to a component; entries for other components are
            // skipped by pointer comparison.
            if (components.FindByID(entry->ID) != &item)
                continue;
            const auto applicable = TryApplicable(updater, item.Version, *entry);
            Require(applicable.has_value(), "a processed manifest compares every version of its entries");
            if (*applicable)
                last = i;
        }
        Require(item.HasUpdate() == (last >= 0), "a component has an update exactly when an entry applies");
        if (last >= 0) {
            Require(item.Update()->Index() == last, "the last applicable entry is attached");
            Require(SameUpdate(*item.Update(), *entries[size_t(last)]), "the update holds its entry's fields");
            Require(&item.Update()->Item() == &item, "an update belongs to its component");
        }
    }
}

void CheckSignature(const QByteArray& input)
{
    if (input.isEmpty())
        return;
    const TFixedSignature& fixed = Fixed();
    const QByteArray rest = input.mid(1);
    // The first byte picks which one input is fuzzed; the other inputs are the fixed manifest, key
    // and signature.
    switch (quint8(input[0]) % 4) {
    case 0: { // the signature file
        const auto verified = TryVerify(fixed.Manifest, rest, fixed.PublicKey);
        Require(verified.has_value(), "a valid key never raises");
        const auto decoded = RSANotation::DecodeSignature(rest);
        // Only a signature that decodes to the maker's own signature may verify.
        if (*verified)
            Require(decoded && *decoded == *RSANotation::DecodeSignature(fixed.Signature),
                    "only the maker's signature verifies");
        if (decoded)
            Require(RSANotation::DecodeSignature(RSANotation::EncodeSignature(*decoded)) == decoded,
                    "a decoded signature encodes back");
        break;
    }
    case 1: { // the public key text
        // fromLatin1 maps each byte to one character, so any byte sequence becomes key text.
        const QString key = QString::fromLatin1(rest);
        const auto decoded = RSANotation::DecodePublicKey(key);
        const auto verified = TryVerify(fixed.Manifest, fixed.Signature, key);
        // Verification must throw exactly for the key texts the notation cannot decode.
        Require(verified.has_value() == decoded.has_value(), "exactly the keys of the notation are taken");
        if (decoded)
            Require(RSANotation::EncodePublicKey(*decoded) == key, "a key text is only taken in its one spelling");
        if (verified && *verified)
            Require(decoded == RSANotation::DecodePublicKey(fixed.PublicKey), "only the maker's key verifies");
        break;
    }
    case 2: { // the manifest
        const auto verified = TryVerify(rest, fixed.Signature, fixed.PublicKey);
        Require(verified.has_value(), "a valid key never raises");
        // The signature covers the MD5 digest, so a manifest verifies exactly when its digest
        // equals that of the signed manifest.
        Require(*verified == (QCryptographicHash::hash(rest, QCryptographicHash::Md5) ==
                              QCryptographicHash::hash(fixed.Manifest, QCryptographicHash::Md5)),
                "the signature verifies exactly the signed digest");
        break;
    }
    default: { // the private key file
        const auto seed = RSANotation::DecodePrivateKey(rest);
        std::optional<QString> publicKey;
        try {
            publicKey = PublicKeyOf(rest);
        } catch (const EUpdaterException&) {
        } catch (const std::exception& error) {
            Unexpected("PublicKeyOf", error);
        }
        // PublicKeyOf must accept exactly the private key texts the notation decodes.
        Require(publicKey.has_value() == seed.has_value(), "exactly the private keys of the notation are taken");
        if (seed)
            Require(RSANotation::DecodePrivateKey(RSANotation::EncodePrivateKey(*seed)) == seed,
                    "a decoded private key encodes back");
        break;
    }
    }
}

void CheckManifestCheck(const QByteArray& input)
{
    if (input.isEmpty())
        return;
    const TFixedSignature& fixed = Fixed();
    // The low bit chooses between signing the fuzzed manifest with the fixed key and reusing the
    // fixed signature of the signed manifest.
    const bool genuine = (quint8(input[0]) & 1) != 0;
    const QByteArray manifest = input.mid(1);
    const QByteArray signature = genuine ? SignManifest(manifest, fixed.PrivateKey) : fixed.Signature;
    // With the reused signature, the manifest is authentic only when its MD5 digest matches the
    // signed manifest's.
    const bool authentic = genuine || QCryptographicHash::hash(manifest, QCryptographicHash::Md5) ==
                                          QCryptographicHash::hash(fixed.Manifest, QCryptographicHash::Md5);

    TAppUpdater updater;
    AddProgramComponents(*updater.Components());
    updater.Components()->Items(0).Version = QStringLiteral("1.4.4.0");
    // Downloads go through OnDownloadFile below, which answers from memory.
    updater.UpdateURL = QStringLiteral("http://127.0.0.1/m.xml");
    updater.OnDownloadFile = [&](TAppUpdater&, const QString& url, QIODevice& stream) {
        // The signature URL gets the signature; every other URL gets the manifest.
        stream.write(url == SignatureURL(updater.UpdateURL) ? signature : manifest);
    };
    TCheckOutcome outcome;
    try {
        outcome = RunUpdateCheck(updater, fixed.PublicKey);
    } catch (const std::exception& error) {
        Unexpected("RunUpdateCheck", error);
    }
    Require(!outcome.Cancelled, "nothing cancels the check");
    if (!authentic) {
        // A manifest that fails authentication must give exactly this two-line error.
        Require(outcome.Error == CheckMessages::DownloadError + QStringLiteral("\r\n") + CheckMessages::NotAuthentic,
                "a manifest not signed by the maker is refused as not authentic");
        Require(updater.ManifestText().isEmpty() && updater.UpdateCount() == 0,
                "nothing of a manifest is read before it is authenticated");
        return;
    }
    // An authentic manifest may still be refused later, but whatever is kept must be the bytes
    // that were authenticated.
    Require(updater.ManifestText().isEmpty() || updater.ManifestText() == manifest,
            "the text read is the text authenticated");
    // A check without an error must have kept the whole manifest.
    if (!outcome.Error)
        Require(updater.ManifestText() == manifest, "a check that succeeds has read the manifest");
}
