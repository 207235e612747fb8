#pragma once

#include "core/PrefixSearch.h"

#include <QObject>

class QListWidget;

// Type-ahead of a list widget: the first row, in list order, whose text begins with the typed
// text (ignoring case). The index is built on the first search after the list changes, so
// filling a list costs nothing more and a keystroke does not scan the list.
class TListTypeAhead : public QObject
{
public:
    // Lives as long as the list (its child).
    explicit TListTypeAhead(QListWidget* list);
    // The row, or -1 when no row's text begins with prefix.
    int FindFirst(const QString& prefix);

private:
    void Invalidate() { FBuilt = false; }

    QListWidget* FList;
    TPrefixIndex FIndex;
    bool FBuilt = false;
};
