#include "core/RowOrder.h"

#include "catalogue/CatUnits.h"

#include <algorithm>
#include <utility>

namespace {

// One UTF-16 unit with its case folded, ASCII without a table.
char16_t Folded(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? (u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded().unicode();
}

// The names' folded units compared in turn, a shorter name first when it is where the longer
// begins.
int CompareFolded(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = Folded(a[i]);
        const char16_t y = Folded(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

void SortRows(std::vector<TNamedRow>& rows)
{
    // Most names compare by their case-folded text as the catalogue's comparison does, and
    // that text compares many times faster: sort by it, check the order with the
    // catalogue's comparison in one pass, and sort by that only when the check fails. Each
    // key carries its name's first eight folded characters as two numbers, which settles
    // most comparisons; only names that agree that far are folded further, as they are
    // compared, so that the sort needs no copy of the names (at 80,000 names those keys and
    // copies were 5 MB at the moment the term list's memory peaks). Equal names keep their
    // order.
    struct TKey
    {
        quint64 High;
        quint64 Low;
        quint32 Row;
    };
    static_assert(sizeof(TKey) == 24);
    std::vector<TKey> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Read through a const view: reading a QString that is not const detaches it,
        // which would give every row a copy of a name it shares with the catalogue.
        const QString& name = std::as_const(rows[i].Name);
        quint64 high = 0;
        quint64 low = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            high = (high << 16) | (k < name.size() ? quint64(Folded(name[k])) : 0);
            low = (low << 16) | (k + 4 < name.size() ? quint64(Folded(name[k + 4])) : 0);
        }
        keys.push_back({high, low, quint32(i)});
    }
    std::sort(keys.begin(), keys.end(), [&rows](const TKey& a, const TKey& b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        const int c = CompareFolded(std::as_const(rows[a.Row].Name), std::as_const(rows[b.Row].Name));
        return c != 0 ? c < 0 : a.Row < b.Row;
    });
    // The rows are put in that order where they are, one cycle of the permutation at a time,
    // rather than into a second vector: at 100,000 rows that copy was 3 MB at the moment
    // the list's memory peaks.
    // A list has fewer rows than an int counts, so no row has this number.
    constexpr quint32 kPlaced = quint32(-1);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].Row == kPlaced)
            continue;
        TNamedRow held = std::move(rows[i]);
        size_t to = i;
        for (;;) {
            const size_t from = keys[to].Row;
            keys[to].Row = kPlaced;
            if (from == i) {
                rows[to] = std::move(held);
                break;
            }
            rows[to] = std::move(rows[from]);
            to = from;
        }
    }
    std::vector<TKey>().swap(keys);
    for (size_t i = 1; i < rows.size(); ++i) {
        if (CompareNames(rows[i - 1].Name, rows[i].Name) > 0) {
            std::stable_sort(rows.begin(), rows.end(),
                             [](const TNamedRow& a, const TNamedRow& b) { return CompareNames(a.Name, b.Name) < 0; });
            return;
        }
    }
}
