/*
 * Serves a list view's rows from one of two stores: named rows, or bare values named on demand by
 * a function, and a set FNameOf decides which one is live. Each accessor checks the row against
 * Count() and answers an empty name, 0 or -1 outside it. Each setter resets the model and frees
 * the other store.
 */
#include "app/RowListModel.h"

#include <algorithm>
#include <utility>

int TRowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QModelIndex TRowListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 of a top-level row in range gets an index; anything else gets the invalid
    // index.
    return row >= 0 && row < Count() && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
}

QVariant TRowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Name(index.row());
}

void TRowListModel::SetRows(std::vector<TNamedRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    // The rows stay as long as the list; what the sort needed beyond them goes.
    FRows.shrink_to_fit();
    // Swapping with an empty vector frees the other store's memory, which clear() alone would keep
    // allocated.
    std::vector<quint64>().swap(FValues);
    FNameOf = nullptr;
    endResetModel();
}

void TRowListModel::SetValueRows(std::vector<quint64> values, TNameOf nameOf)
{
    beginResetModel();
    std::vector<TNamedRow>().swap(FRows);
    FValues = std::move(values);
    FValues.shrink_to_fit();
    FNameOf = std::move(nameOf);
    endResetModel();
}

void TRowListModel::Clear()
{
    SetRows({});
}

QString TRowListModel::Name(int row) const
{
    if (row < 0 || row >= Count())
        return QString();
    // The store is chosen by FNameOf, as in Count(), so a row number always indexes the vector
    // Count() measured.
    return FNameOf ? FNameOf(FValues[size_t(row)]) : FRows[size_t(row)].Name;
}

quint64 TRowListModel::Value(int row) const
{
    if (row < 0 || row >= Count())
        return 0;
    return FNameOf ? FValues[size_t(row)] : FRows[size_t(row)].Value;
}

// A plain linear search in either store; with duplicate values the lowest row wins.
int TRowListModel::FindValue(quint64 value) const
{
    if (FNameOf) {
        const auto it = std::find(FValues.begin(), FValues.end(), value);
        return it == FValues.end() ? -1 : int(it - FValues.begin());
    }
    for (size_t row = 0; row < FRows.size(); ++row) {
        if (FRows[row].Value == value)
            return int(row);
    }
    return -1;
}
