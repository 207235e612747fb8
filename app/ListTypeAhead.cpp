#include "app/ListTypeAhead.h"

#include <QListWidget>

TListTypeAhead::TListTypeAhead(QListWidget* list) : QObject(list), FList(list)
{
    // Any change of the rows or of their texts makes the index stale.
    const QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TListTypeAhead::Invalidate);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TListTypeAhead::Invalidate);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TListTypeAhead::Invalidate);
    connect(model, &QAbstractItemModel::dataChanged, this, &TListTypeAhead::Invalidate);
    connect(model, &QAbstractItemModel::modelReset, this, &TListTypeAhead::Invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TListTypeAhead::Invalidate);
}

int TListTypeAhead::FindFirst(const QString& prefix)
{
    if (!FBuilt) {
        FIndex.Build(FList->count(), [this](int row) { return FList->item(row)->text(); });
        FBuilt = true;
    }
    return FIndex.FindFirst(prefix);
}
