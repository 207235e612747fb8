#pragma once

// How the unit lists show a name too long for them: shortened in the middle of its
// descriptive part with the symbol kept whole, as the unit labels beside the value boxes
// do, never with a horizontal scroll bar. The whole name is the row's tooltip. The rows are
// drawn as the term list's are, each shortened text laid out once.

#include "app/TextRowDelegate.h"

class QListView;

class TUnitListDelegate : public TTextRowDelegate
{
    Q_OBJECT

public:
    using TTextRowDelegate::TTextRowDelegate;

    // Rows as wide as the list, whatever the length of their names.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text the row shows in the given option's rectangle.
    QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Gives a list this way of showing names and takes its horizontal scroll bar away.
    static void Apply(QListView* list);

    // How many shortened names are kept at most, for how many rooms: the output list's room
    // changes with its scroll bar, shown for some categories and not for others.
    static constexpr size_t kKeptNames = 1024;
    static constexpr qsizetype kKeptRooms = 4;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The font the kept names were shortened for; the names by room, then by their whole
    // text.
    mutable QFont FShortFont;
    mutable QHash<int, QHash<QString, QString>> FShort;
};
