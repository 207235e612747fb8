#pragma once

#include <QString>

#include <functional>
#include <vector>

// Type-ahead over a list shown in the catalogue's order: finds the first row, in list order,
// whose text begins with a given text, ignoring case, as a scan from the top would, without
// that scan. The collation of the list puts accented names beside their letter, so the rows
// that begin with a text are not one run of the list; the index keeps the rows also in
// case-folded code order, where they are, and a tree of the smallest row number over that
// order gives the first of the run in list order. Both cost O(log n) a keystroke.
class TPrefixIndex
{
public:
    // name(row) gives the text of each row 0 .. count - 1 in list order; the index keeps its
    // own (shared, not copied) references to them.
    void Build(int count, const std::function<QString(int)>& name);
    void Clear();
    bool IsEmpty() const { return FNames.empty(); }
    // The first row whose text starts with prefix (ignoring case), or -1.
    int FindFirst(const QString& prefix) const;

private:
    int SmallestRow(size_t from, size_t to) const; // over FOrder[from, to)

    std::vector<QString> FNames; // in list order
    std::vector<int> FOrder;     // rows in case-folded code order of their text
    std::vector<int> FTree;      // smallest row over ranges of FOrder, a bottom-up segment tree
    size_t FLeaves = 0;
};

// The plain scan from the top, which TPrefixIndex answers like.
int FindFirstByScan(const std::vector<QString>& names, const QString& prefix);
