#pragma once

// How a list of plain text rows paints a row, as the standard item drawing does, for less:
// the style draws the row without its text (background, selection, focus frame) and the text
// is laid out once and kept for the rows painted lately, where the style lays a row's text
// out three times at every paint (to place it, to shorten it, to draw it). A list that
// scrolls at each keystroke of its search box paints a screenful of rows each time. Rows the
// quick way cannot paint exactly as the style would (a text wider than its room, which the
// style shortens, more than one line, an icon or a check box, the focus frame) are left to the
// style.

#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <QHash>

#include <list>
#include <memory>
#include <utility>

class TTextRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~TTextRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many laid-out texts are kept at most: a few screenfuls.
    static constexpr size_t kKeptLayouts = 256;

    // Whether the quick way knows how style draws a row: Fusion, whose drawing the tests
    // compare with pixel for pixel (the default on Linux). Other styles (the Windows ones, a
    // desktop's own) draw the text in their own colour or place, and draw every row.
    static bool KnowsStyle(const QStyle* style);

private:
    // A laid-out text by its room and its text: the unit lists' room changes with their
    // scroll bar, shown for some categories and not for others, and both rooms' texts stay.
    using TKeptKey = std::pair<int, QString>;
    struct TKept
    {
        TKeptKey Key;
        std::unique_ptr<QTextLayout> Layout;
    };
    // The layout of text as one line of width in font with textOption, from the kept ones or
    // made and kept.
    QTextLayout* LayoutFor(const QString& text, const QFont& font, const QTextOption& textOption, int width) const;

    // What the kept layouts were made for besides their room and text (font, direction and
    // alignment): when a row asks for another, they are all dropped.
    mutable QFont FKeptFont;
    mutable Qt::LayoutDirection FKeptDirection = Qt::LayoutDirectionAuto;
    mutable Qt::Alignment FKeptAlignment;
    // Most recently used first; FByText finds an entry by its room and text.
    mutable std::list<TKept> FKept;
    mutable QHash<TKeptKey, std::list<TKept>::iterator> FByText;
};
