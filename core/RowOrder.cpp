#include "core/RowOrder.h"

#include "catalogue/CatUnits.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

// One UTF-16 unit with its case folded, ASCII without a table.
char16_t Folded(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? (u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u) : c.toCaseFolded().unicode();
}

// The names' folded units compared in turn from from on (the units before it are known to
// be alike), a shorter name first when it is where the longer begins.
int CompareFolded(QStringView a, QStringView b, qsizetype from)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = std::min(from, common); i < common; ++i) {
        const char16_t x = Folded(a[i]);
        const char16_t y = Folded(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct TKey
{
    quint64 High;
    quint64 Low;
    quint32 Position;
};
static_assert(sizeof(TKey) == 24);

// The keys in the order of their names' folded text, equal names by position (so no two
// keys are equal and any sort gives the one order). A long list is sorted in two halves at
// once, one on a thread of its own, and the halves merged: the caller (the window at
// start-up, or the sort's own thread) is waiting for it, and the machine has a second core.
// The folding is Qt's own tables; the catalogue's collation is not used here.
template <typename TNameAt> void SortKeys(std::vector<TKey>& keys, const TNameAt& nameAt)
{
    // Each thread reads names into buffers of its own.
    struct TKeyOrder
    {
        const TNameAt& NameAt;
        QString FirstBuffer = {};
        QString SecondBuffer = {};
        bool operator()(const TKey& a, const TKey& b)
        {
            if (a.High != b.High)
                return a.High < b.High;
            if (a.Low != b.Low)
                return a.Low < b.Low;
            // Equal keys: the first eight units (as far as the names go) fold alike.
            const int c = CompareFolded(NameAt(a.Position, FirstBuffer), NameAt(b.Position, SecondBuffer), 8);
            return c != 0 ? c < 0 : a.Position < b.Position;
        }
    };
    constexpr size_t kHalvedFrom = 16384;
    if (keys.size() < kHalvedFrom || QThread::idealThreadCount() < 2) {
        TKeyOrder order{nameAt};
        std::sort(keys.begin(), keys.end(), std::ref(order));
        return;
    }
    const auto middle = keys.begin() + std::ptrdiff_t(keys.size() / 2);
    std::exception_ptr failure;
    std::unique_ptr<QThread> helper(QThread::create([&] {
        try {
            TKeyOrder order{nameAt};
            std::sort(middle, keys.end(), std::ref(order));
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    helper->start();
    {
        // The helper is joined however this half ends.
        const auto join = qScopeGuard([&helper] { helper->wait(); });
        TKeyOrder order{nameAt};
        std::sort(keys.begin(), middle, std::ref(order));
    }
    if (failure)
        std::rethrow_exception(failure);
    TKeyOrder order{nameAt};
    std::inplace_merge(keys.begin(), middle, keys.end(), std::ref(order));
}

// NameOrder for any way of reaching the names: nameAt(position, buffer) gives a view of the
// name, decoded into buffer where it has to be.
template <typename TNameAt> std::vector<quint32> OrderNames(size_t count, const TNameAt& nameAt)
{
    // Most names compare by their case-folded text as the catalogue's comparison does, and
    // that text compares many times faster: sort by it, check the order with the
    // catalogue's comparison in one pass, and sort by that only when the check fails. Each
    // key carries its name's first eight folded characters as two numbers, which settles
    // most comparisons; only names that agree that far are folded further, as they are
    // compared, so that the sort needs no copy of the names (at 80,000 names those keys and
    // copies were 5 MB at the moment the term list's memory peaks). Equal names keep their
    // order.
    QString firstBuffer;
    QString secondBuffer;
    std::vector<TKey> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const QStringView name = nameAt(i, firstBuffer);
        quint64 high = 0;
        quint64 low = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            high = (high << 16) | (k < name.size() ? quint64(Folded(name[k])) : 0);
            low = (low << 16) | (k + 4 < name.size() ? quint64(Folded(name[k + 4])) : 0);
        }
        keys.push_back({high, low, quint32(i)});
    }
    SortKeys(keys, nameAt);
    std::vector<quint32> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = keys[i].Position;
    std::vector<TKey>().swap(keys);
    // Each name is read once for the check: the one before is kept from the last step.
    QStringView previous = count > 0 ? nameAt(order[0], firstBuffer) : QStringView();
    for (size_t i = 1; i < count; ++i) {
        // The buffers take turns, so that the name before stays readable.
        QString& buffer = i % 2 == 0 ? firstBuffer : secondBuffer;
        const QStringView next = nameAt(order[i], buffer);
        if (CompareNames(previous, next) > 0) {
            std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
                return CompareNames(nameAt(a, firstBuffer), nameAt(b, secondBuffer)) < 0;
            });
            break;
        }
        previous = next;
    }
    return order;
}

} // namespace

std::vector<quint32> NameOrder(size_t count, const TNameReader& readName)
{
    return OrderNames(count, [&readName](size_t i, QString& buffer) {
        readName(i, buffer);
        return QStringView(buffer);
    });
}

void SortRows(std::vector<TNamedRow>& rows)
{
    // Read through views: no copy of a name, nor a count of its references to keep.
    std::vector<quint32> order =
        OrderNames(rows.size(), [&rows](size_t i, QString&) { return QStringView(rows[i].Name); });
    // The rows are put in that order where they are, one cycle of the permutation at a time,
    // rather than into a second vector: at 100,000 rows that copy was 3 MB at the moment
    // the list's memory peaks. A list has fewer rows than an int counts, so no row has the
    // number that marks a placed one.
    constexpr quint32 kPlaced = quint32(-1);
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == kPlaced)
            continue;
        TNamedRow held = std::move(rows[i]);
        size_t to = i;
        for (;;) {
            const size_t from = order[to];
            order[to] = kPlaced;
            if (from == i) {
                rows[to] = std::move(held);
                break;
            }
            rows[to] = std::move(rows[from]);
            to = from;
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
