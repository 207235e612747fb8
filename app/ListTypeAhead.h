#pragma once

#include "core/PrefixSearch.h"

#include <QObject>

class TRowListModel;

// Type-ahead of one of the window's lists: the first row, in list order, whose text begins
// with the typed text (ignoring case). The index is built on the first search after the rows
// change, so filling a list costs nothing more and a keystroke does not scan the list.
class TListTypeAhead : public QObject
{
public:
    // Lives as long as the rows (their child).
    explicit TListTypeAhead(TRowListModel* rows);
    // The row, or -1 when no row's text begins with prefix.
    int FindFirst(const QString& prefix);

private:
    void Invalidate() { FBuilt = false; }

    TRowListModel* FRows;
    TPrefixIndex FIndex;
    bool FBuilt = false;
};
