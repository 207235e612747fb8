// Loading time of a large units.dat (10,000 units in 100 categories), beside baselines
// measured in the same run: reading and decoding the same bytes without building a
// catalogue, and sorting the same names with the catalogue's comparison.
//
// Usage: bench_catalogue [repetitions]   (LC_ALL chooses the collation that is measured)

#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/Win1252.h"

#include "bench/BenchUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The 100 x 100 lists give the 10,000 units the report's first line prints.
constexpr int kCategories = 100;
constexpr int kUnitsPerCategory = 100;

// UnitName picks among these 20 words, so one word recurs in many names and the names share
// prefixes.
const char* const kWords[] = {"metre",  "foot",   "Pascal", "gallon", "Bar",   "second", "Joule",
                              "ounce",  "league", "Knot",   "Watt",   "tonne", "Hertz",  "acre",
                              "radian", "Litre",  "degree", "pound",  "Volt",  "candela"};

// For category 3, unit 2: w = (2 * 7 + 3) % 20 = 17, giving "pound 2-3"; the unit number and
// category suffix keep each name distinct.
QString UnitName(int category, int unit)
{
    // Mixed case and shared prefixes, like real unit names.
    const int w = (unit * 7 + category) % int(std::size(kWords));
    return QStringLiteral("%1 %2-%3").arg(QLatin1String(kWords[w])).arg(unit).arg(category);
}

// Selects which of the three files BuildFile writes, so one loader can be timed on the same units
// in different orders.
enum class TFileKind
{
    Catalogue, // as the program writes custom.dat: the user's collation
    Portable,  // as "morvex data build" writes the shipped units.dat
    Shuffled
};

// The file as the writers emit it, or with every list shuffled.
QByteArray BuildFile(TFileKind kind)
{
    // Both orders start as the identity; only the shuffled kind permutes them.
    const bool shuffled = kind == TFileKind::Shuffled;
    std::vector<int> categoryOrder(kCategories);
    std::vector<int> unitOrder(kUnitsPerCategory);
    for (int i = 0; i < kCategories; ++i)
        categoryOrder[size_t(i)] = i;
    for (int i = 0; i < kUnitsPerCategory; ++i)
        unitOrder[size_t(i)] = i;

    TConvCategories catalogue;
    // A fixed seed makes the shuffled file the same in every run, so its timings compare across
    // runs.
    QRandomGenerator random(42);
    if (shuffled)
        std::shuffle(categoryOrder.begin(), categoryOrder.end(), random);
    // The catalogue's writer always emits catalogue order; a shuffled file is written field
    // by field.
    QByteArray bytes = QByteArrayLiteral("11");
    QBuffer buffer(&bytes);
    // Append keeps the two leading bytes and lets the writer add after them.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    TDataWriter writer(buffer);
    // The ordered kinds go through a real catalogue, so the only difference between them is the
    // write order passed to SaveToStream.
    if (!shuffled) {
        for (int c : categoryOrder) {
            TConvCategory* category = catalogue.AddCategory(QStringLiteral("Category %1").arg(c));
            for (int u : unitOrder)
                category->AddUnit(UnitName(c, u), false, 1.0 + u * 0.37);
        }
        catalogue.SaveToStream(writer, TUnitFilter::ufAll,
                               kind == TFileKind::Portable ? TWriteOrder::woPortable : TWriteOrder::woCatalogue);
        return bytes;
    }
    // The layout is the one DecodeOnly walks: category count, then per category a name and a unit
    // count, then per unit a name and a double.
    writer.WriteInt32(kCategories);
    for (int c : categoryOrder) {
        writer.WriteName(QStringLiteral("Category %1").arg(c));
        writer.WriteInt32(kUnitsPerCategory);
        // Reshuffled for each category, so every unit list gets its own order from the same
        // generator.
        std::shuffle(unitOrder.begin(), unitOrder.end(), random);
        for (int u : unitOrder) {
            writer.WriteName(UnitName(c, u));
            writer.WriteDouble(1.0 + u * 0.37);
        }
    }
    return bytes;
}

// Walks the records and decodes every name, as the reader does, but builds nothing.
qint64 DecodeOnly(const QByteArray& bytes)
{
    // Skips the two leading bytes, landing on the category count.
    const char* p = bytes.constData() + 2;
    // Reads a little-endian 32-bit integer at p and moves p past it.
    auto int32 = [&p] {
        const qint32 v = qFromLittleEndian<qint32>(p);
        p += 4;
        return v;
    };
    qint64 characters = 0;
    const qint32 categories = int32();
    for (qint32 c = 0; c < categories; ++c) {
        qint32 length = int32();
        // A name is its byte length followed by that many bytes, decoded as Windows-1252.
        characters += Win1252::Decode(QByteArrayView(p, length)).size();
        p += length;
        const qint32 units = int32();
        for (qint32 u = 0; u < units; ++u) {
            length = int32();
            characters += Win1252::Decode(QByteArrayView(p, length)).size();
            // Steps over the name and the 8-byte factor after it without reading the factor.
            p += length + 8;
        }
    }
    // The character count goes into sink, so the decoding is used and cannot be dropped.
    return characters;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which the max raises to 1.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 101;

    const QByteArray sorted = BuildFile(TFileKind::Catalogue);
    const QByteArray portable = BuildFile(TFileKind::Portable);
    const QByteArray shuffled = BuildFile(TFileKind::Shuffled);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        // Only the catalogue-order file goes to disk; the decode baseline and LoadCatalogueFiles
        // both read it; a failed write ends with exit code 1.
        QFile file(folder + QStringLiteral("units.dat"));
        if (!file.open(QIODevice::WriteOnly) || file.write(sorted) != sorted.size())
            return 1;
    }

    std::vector<QString> names;
    for (int c = 0; c < kCategories; ++c) {
        for (int u = 0; u < kUnitsPerCategory; ++u)
            names.push_back(UnitName(c, u));
    }

    // Every timed body adds its result here; volatile keeps the work from being optimised out.
    volatile qint64 sink = 0;
    const double decodeUs = MedianMicroseconds(repetitions, [&] {
        QFile file(folder + QStringLiteral("units.dat"));
        file.open(QIODevice::ReadOnly);
        sink = sink + DecodeOnly(file.readAll());
    });
    const double sortUs = MedianMicroseconds(repetitions, [&] {
        // Sorts a fresh copy each time, so every repetition starts from the same unsorted order.
        std::vector<QString> copy = names;
        // Per category, as the lists are kept.
        for (int c = 0; c < kCategories; ++c) {
            // The names were pushed category by category, so each category is a run of 100
            // consecutive entries.
            auto first = copy.begin() + c * kUnitsPerCategory;
            std::sort(first, first + kUnitsPerCategory,
                      [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
        }
        sink = sink + copy.front().size();
    });
    // Loading only: destroying the catalogue again is not timed.
    TConvCategories catalogue;
    const auto clear = [&] { catalogue.Clear(); };
    const double fileUs = MedianMicroseconds(
        repetitions,
        [&] {
            const TLoadResult result = LoadCatalogueFiles(catalogue, folder, true);
            // A failed load adds -1 instead of the category count.
            sink = sink + (result.Ok ? catalogue.Count() : -1);
        },
        clear);
    auto streamLoad = [&](const QByteArray& bytes) {
        return MedianMicroseconds(
            repetitions,
            [&] {
                // Each repetition reads from its own copy, so a buffer from an earlier repetition
                // is never reused.
                QByteArray copy = bytes;
                QBuffer buffer(&copy);
                buffer.open(QIODevice::ReadOnly);
                // Skips the two leading bytes, as DecodeOnly does, so the stream starts at the
                // category count.
                buffer.seek(2);
                catalogue.LoadFromStream(buffer, false);
                sink = sink + catalogue.Count();
            },
            clear);
    };
    // Three calls time the same units in catalogue, portable and shuffled order.
    const double sortedUs = streamLoad(sorted);
    const double portableUs = streamLoad(portable);
    const double shuffledUs = streamLoad(shuffled);

    std::printf("units.dat: %d categories, %d units, %lld bytes; locale %s; median of %d runs\n", kCategories,
                kCategories * kUnitsPerCategory, static_cast<long long>(sorted.size()),
                qPrintable(QLocale::system().name()), repetitions);
    std::printf("  %-46s %9s     %s\n", "", "median", "vs read+decode");
    // Every row passes decodeUs as the reference for the "vs read+decode" column, so this first
    // row is measured against itself.
    Report("baseline: read file + decode names", decodeUs, decodeUs);
    Report("baseline: sort the names (CompareNames)", sortUs, decodeUs);
    Report("LoadCatalogueFiles (units.dat from disk)", fileUs, decodeUs);
    Report("LoadFromStream, file in catalogue order", sortedUs, decodeUs);
    Report("LoadFromStream, file in portable order", portableUs, decodeUs);
    Report("LoadFromStream, file in shuffled order", shuffledUs, decodeUs);
    return 0;
}
