#pragma once

#include "core/RowOrder.h"

#include <QAbstractListModel>

#include <functional>
#include <vector>

// The rows of one of the window's lists, in the order the list shows them, as the model of a
// list view: each row is the name the catalogue or the glossary already holds (shared, not
// copied) and what the row stands for (a unit or a term number). No row has an object of its
// own, so a list of 100,000 rows costs one vector, and the view asks for the rows it paints.
// A list whose names are found from what the rows stand for holds only that: 8 bytes a row.
class TRowListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The same answer as the base class's, without its calls back to rowCount and
    // columnCount: a view laying out its rows asks once a row.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces every row at once (a reset of the model: a view loses its selection).
    void SetRows(std::vector<TNamedRow> rows);
    // The same with rows that are values alone, each named by nameOf(value) when asked for.
    using TNameOf = std::function<QString(quint64 value)>;
    void SetValueRows(std::vector<quint64> values, TNameOf nameOf);
    void Clear();

    int Count() const { return int(FNameOf ? FValues.size() : FRows.size()); }
    // The name of a row; empty for a row out of range.
    QString Name(int row) const;
    // What a row stands for; 0 for a row out of range.
    quint64 Value(int row) const;
    // The first row standing for value, or -1.
    int FindValue(quint64 value) const;

private:
    std::vector<TNamedRow> FRows;
    // With FNameOf set, the rows are these instead.
    std::vector<quint64> FValues;
    TNameOf FNameOf;
};
