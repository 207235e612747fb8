/*
 * Answers type-ahead searches from a prefix index over the row model's names. The model's change
 * signals only clear the built flag, so several edits between two keystrokes lead to a single
 * rebuild, done inside the next FindFirst.
 */
#include "app/ListTypeAhead.h"

#include "app/RowListModel.h"

TListTypeAhead::TListTypeAhead(TRowListModel* rows) : QObject(rows), FRows(rows)
{
    // Any change of the rows or of their texts makes the index stale.
    connect(rows, &QAbstractItemModel::rowsInserted, this, &TListTypeAhead::Invalidate);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &TListTypeAhead::Invalidate);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &TListTypeAhead::Invalidate);
    connect(rows, &QAbstractItemModel::dataChanged, this, &TListTypeAhead::Invalidate);
    connect(rows, &QAbstractItemModel::modelReset, this, &TListTypeAhead::Invalidate);
    connect(rows, &QAbstractItemModel::layoutChanged, this, &TListTypeAhead::Invalidate);
}

int TListTypeAhead::FindFirst(const QString& prefix)
{
    if (!FBuilt) {
        // Takes the row count and every row's name from the model as they stand now, so the index
        // matches the rows at the time of this search.
        FIndex.Build(FRows->Count(), [this](int row) { return FRows->Name(row); });
        FBuilt = true;
    }
    return FIndex.FindFirst(prefix);
}
