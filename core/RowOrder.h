#pragma once

#include <QString>

#include <functional>
#include <vector>

// A row of one of the window's lists before it is shown: its text and what it holds (a
// unit, a category or a term number).
struct TNamedRow
{
    QString Name;
    quint64 Value = 0;
};

// Orders rows as the lists show them: by the catalogue's comparison of names; rows of equal
// names keep their order.
void SortRows(std::vector<TNamedRow>& rows);

// Puts the name at position into name, which the caller passes again and again, so that a
// name decoded from bytes can reuse its buffer instead of allocating one each time.
using TNameReader = std::function<void(size_t position, QString& name)>;
// The positions 0 to count - 1 in the order SortRows gives rows with those names: for a list
// whose rows hold no names (the glossary's rows are term numbers).
std::vector<quint32> NameOrder(size_t count, const TNameReader& readName);
