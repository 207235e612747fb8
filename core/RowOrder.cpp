#include "core/RowOrder.h"

#include "catalogue/CatUnits.h"

#include <QThread>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

void SortRows(std::vector<TNamedRow>& rows)
{
    // Most names compare by their case-folded text as the catalogue's comparison does, and
    // that text compares many times faster: sort by it, check the order with the
    // catalogue's comparison in one pass, and sort by that only when the check fails. The
    // folded names share one buffer, so that thousands of names cost one allocation; each
    // key carries its first eight folded characters as two numbers, which settles most
    // comparisons without reading the buffer. Equal names keep their order.
    std::u16string folded;
    qsizetype total = 0;
    for (const TNamedRow& row : rows)
        total += row.Name.size();
    folded.reserve(size_t(total));
    struct TKey
    {
        quint64 High;
        quint64 Low;
        size_t Start;
        size_t Length;
        size_t Row;
    };
    std::vector<TKey> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t start = folded.size();
        // Read through a const view: iterating a QString that is not const detaches it,
        // which would give every row a copy of a name it shares with the catalogue.
        for (const QChar c : std::as_const(rows[i].Name)) {
            const char16_t u = c.unicode();
            folded.push_back(u < 0x80 ? (u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded().unicode());
        }
        const size_t length = folded.size() - start;
        quint64 high = 0;
        quint64 low = 0;
        for (size_t k = 0; k < 4; ++k) {
            high = (high << 16) | (k < length ? quint64(folded[start + k]) : 0);
            low = (low << 16) | (k + 4 < length ? quint64(folded[start + k + 4]) : 0);
        }
        keys.push_back({high, low, start, length, i});
    }
    const std::u16string_view all(folded);
    std::sort(keys.begin(), keys.end(), [all](const TKey& a, const TKey& b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        const int c = all.substr(a.Start, a.Length).compare(all.substr(b.Start, b.Length));
        return c != 0 ? c < 0 : a.Row < b.Row;
    });
    // The rows are put in that order where they are, one cycle of the permutation at a time,
    // rather than into a second vector: at 100,000 rows that copy was 3 MB at the moment
    // the list's memory peaks. The folded names are not needed any more.
    std::u16string().swap(folded);
    constexpr size_t kPlaced = size_t(-1);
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

TRowSorter::TRowSorter(std::vector<TNamedRow> rows) : FRows(std::move(rows))
{
    // The thread alone touches the rows until Wait has joined it.
    FThread = QThread::create([this] {
        try {
            SortRows(FRows);
        } catch (...) {
            FFailure = std::current_exception();
        }
    });
    FThread->start();
}

TRowSorter::~TRowSorter()
{
    Wait();
}

void TRowSorter::Wait()
{
    if (FThread == nullptr)
        return;
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

std::vector<TNamedRow> TRowSorter::Take()
{
    Wait();
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
    return std::exchange(FRows, {});
}
