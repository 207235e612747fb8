#include "core/UnitCaption.h"

namespace {

const QChar kEllipsis(0x2026);

// The largest count in [0, limit] for which accept holds, accept being monotonic (true up
// to some count, false above it); -1 when it holds for none.
qsizetype LargestAccepted(qsizetype limit, const std::function<bool(qsizetype)>& accept)
{
    if (!accept(0))
        return -1;
    qsizetype low = 0;
    qsizetype high = limit;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (accept(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

qsizetype UnitSymbolStart(const QString& name)
{
    if (!name.endsWith(QLatin1Char(')')))
        return -1;
    int depth = 0;
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] == QLatin1Char(')')) {
            ++depth;
        } else if (name[i] == QLatin1Char('(') && --depth == 0) {
            // A symbol follows a descriptive part, separated by a blank.
            if (i == 0 || name[i - 1] != QLatin1Char(' ') || name.left(i - 1).trimmed().isEmpty())
                return -1;
            return i - 1;
        }
    }
    return -1;
}

QString ShortUnitCaption(const QString& name, const std::function<bool(const QString&)>& fits)
{
    if (fits(name))
        return name;
    const qsizetype symbolStart = UnitSymbolStart(name);
    const QString description = symbolStart >= 0 ? name.left(symbolStart) : name;
    const QString symbol = symbolStart >= 0 ? name.mid(symbolStart) : QString();

    // k characters of the description kept, the first half of them from its start.
    const auto shortened = [&](qsizetype kept) {
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept - head;
        return description.left(head).trimmed() + kEllipsis + description.right(tail).trimmed() + symbol;
    };
    const qsizetype kept =
        LargestAccepted(description.size() - 1, [&](qsizetype count) { return fits(shortened(count)); });
    if (kept >= 0)
        return shortened(kept);

    // Not even the symbol fits: the name as far as it goes.
    const auto cut = [&](qsizetype count) { return name.left(count).trimmed() + kEllipsis; };
    const qsizetype shown = LargestAccepted(name.size() - 1, [&](qsizetype count) { return fits(cut(count)); });
    return cut(std::max<qsizetype>(shown, 0));
}
