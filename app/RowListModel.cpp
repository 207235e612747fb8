#include "app/RowListModel.h"

#include <utility>

int TRowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TRowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return FRows[size_t(index.row())].Name;
}

void TRowListModel::SetRows(std::vector<TNamedRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    // The rows stay as long as the list; what the sort needed beyond them goes.
    FRows.shrink_to_fit();
    endResetModel();
}

void TRowListModel::Clear()
{
    SetRows({});
}

QString TRowListModel::Name(int row) const
{
    return row >= 0 && row < Count() ? FRows[size_t(row)].Name : QString();
}

quint64 TRowListModel::Value(int row) const
{
    return row >= 0 && row < Count() ? FRows[size_t(row)].Value : 0;
}

int TRowListModel::FindValue(quint64 value) const
{
    for (size_t row = 0; row < FRows.size(); ++row) {
        if (FRows[row].Value == value)
            return int(row);
    }
    return -1;
}
