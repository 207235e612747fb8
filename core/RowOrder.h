#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <vector>

class QThread;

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
// name decoded from bytes can reuse its buffer instead of allocating one each time. A long
// list is sorted on two threads at once: the reader is called from both, each with buffers
// of its own, so it must only read what it reads the names from.
using TNameReader = std::function<void(size_t position, QString& name)>;
// The positions 0 to count - 1 in the order SortRows gives rows with those names: for a list
// whose rows hold no names (the glossary's rows are term numbers).
std::vector<quint32> NameOrder(size_t count, const TNameReader& readName);

// Sorts rows as SortRows does, on a thread of its own from construction on, so that its
// caller can build other things meanwhile. The caller must not compare names (the
// catalogue's collation) until it has taken the rows.
class TRowSorter
{
public:
    explicit TRowSorter(std::vector<TNamedRow> rows);
    // Waits for the thread when the rows were never taken.
    ~TRowSorter();
    TRowSorter(const TRowSorter&) = delete;
    TRowSorter& operator=(const TRowSorter&) = delete;

    // Waits for the sort to end and hands over the rows; once only. What the sort threw
    // (out of memory) is thrown here.
    std::vector<TNamedRow> Take();

private:
    void Wait();

    std::vector<TNamedRow> FRows;
    std::exception_ptr FFailure;
    QThread* FThread = nullptr;
};
