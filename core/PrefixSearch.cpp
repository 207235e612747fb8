#include "core/PrefixSearch.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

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
    // The order of QString::compare ignoring case, which the search's binary searches rely
    // on, without folding the texts again at each of the sort's comparisons: each text is
    // folded once, unit by unit as that comparison does (a low surrogate after a high one
    // stands for the folded code point of the pair), into one buffer. Equal texts by row, so
    // that the order is complete and the build repeatable.
    std::u32string folded;
    std::vector<std::pair<size_t, size_t>> spans(static_cast<size_t>(count));
    for (size_t row = 0; row < spans.size(); ++row) {
        const size_t start = folded.size();
        char32_t last = 0;
        for (const QChar c : std::as_const(FNames[row])) { // const: no copy of the shared name
            char32_t unit = c.unicode();
            if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(last))
                unit = QChar::surrogateToUcs4(char16_t(last), char16_t(unit));
            last = c.unicode();
            folded.push_back(QChar::toCaseFolded(unit));
        }
        spans[row] = {start, folded.size() - start};
    }
    const std::u32string_view all(folded);
    std::sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
        const auto [aStart, aLength] = spans[size_t(a)];
        const auto [bStart, bLength] = spans[size_t(b)];
        const int c = all.substr(aStart, aLength).compare(all.substr(bStart, bLength));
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
