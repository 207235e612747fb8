#include "core/PrefixSearch.h"

#include <algorithm>
#include <climits>

namespace {

// Compares the start of name, as long as prefix, with prefix, ignoring case the way
// QString::startsWith does: negative when the name sorts before every text that begins with
// prefix, zero when it begins with it, positive after them.
int ComparePrefix(const QString& name, const QString& prefix)
{
    return QStringView(name).left(prefix.size()).compare(prefix, Qt::CaseInsensitive);
}

} // namespace

void TPrefixIndex::Build(int count, const std::function<QString(int)>& name)
{
    Clear();
    if (count <= 0)
        return;
    FNames.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        FNames.push_back(name(row));
    FOrder.resize(size_t(count));
    for (int row = 0; row < count; ++row)
        FOrder[size_t(row)] = row;
    // Equal texts by row, so that the order is complete and the build repeatable.
    std::sort(FOrder.begin(), FOrder.end(), [this](int a, int b) {
        const int c = FNames[size_t(a)].compare(FNames[size_t(b)], Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    FLeaves = size_t(count);
    FTree.assign(2 * FLeaves, INT_MAX);
    for (size_t i = 0; i < FLeaves; ++i)
        FTree[FLeaves + i] = FOrder[i];
    for (size_t i = FLeaves - 1; i > 0; --i)
        FTree[i] = std::min(FTree[2 * i], FTree[2 * i + 1]);
}

void TPrefixIndex::Clear()
{
    FNames.clear();
    FOrder.clear();
    FTree.clear();
    FLeaves = 0;
}

int TPrefixIndex::SmallestRow(size_t from, size_t to) const
{
    int best = INT_MAX;
    for (from += FLeaves, to += FLeaves; from < to; from /= 2, to /= 2) {
        if (from % 2 == 1)
            best = std::min(best, FTree[from++]);
        if (to % 2 == 1)
            best = std::min(best, FTree[--to]);
    }
    return best;
}

int TPrefixIndex::FindFirst(const QString& prefix) const
{
    if (FNames.empty())
        return -1;
    // Every text begins with the empty text: the first row.
    if (prefix.isEmpty())
        return 0;
    const auto first = std::partition_point(FOrder.begin(), FOrder.end(),
                                            [&](int row) { return ComparePrefix(FNames[size_t(row)], prefix) < 0; });
    const auto last = std::partition_point(first, FOrder.end(),
                                           [&](int row) { return ComparePrefix(FNames[size_t(row)], prefix) == 0; });
    if (first == last)
        return -1;
    return SmallestRow(size_t(first - FOrder.begin()), size_t(last - FOrder.begin()));
}

int FindFirstByScan(const std::vector<QString>& names, const QString& prefix)
{
    for (size_t row = 0; row < names.size(); ++row) {
        if (names[row].startsWith(prefix, Qt::CaseInsensitive))
            return int(row);
    }
    return -1;
}
