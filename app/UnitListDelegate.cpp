#include "app/UnitListDelegate.h"

#include "core/UnitCaption.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListView>
#include <QStyle>

QSize TUnitListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list makes every row at least as wide as itself; a narrower hint keeps a long
    // name from widening the rows beyond it.
    return QSize(1, QStyledItemDelegate::sizeHint(option, index).height());
}

QString TUnitListDelegate::ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    return shown.text;
}

void TUnitListDelegate::Apply(QListView* list)
{
    list->setItemDelegate(new TUnitListDelegate(list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideNone);
}

void TUnitListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->rect.width() <= 1 || option->text.isEmpty())
        return;
    const QWidget* widget = option->widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style draws the text inside this rectangle, less a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int available = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    const QFontMetrics metrics(option->font);
    option->text = ShortUnitCaption(option->text,
                                    [&](const QString& text) { return metrics.horizontalAdvance(text) <= available; });
}
