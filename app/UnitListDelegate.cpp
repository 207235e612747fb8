#include "app/UnitListDelegate.h"

#include "core/UnitCaption.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListView>
#include <QStyle>

#include <utility>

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
    // The style draws the text inside this rectangle, less a margin on either side. With the
    // selection drawn over the whole row the rectangle is the row's whatever the text, and
    // is found without measuring the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QStyleOptionViewItem textless = *option;
    if (KnowsStyle(style) && option->showDecorationSelected &&
        style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, option, widget))
        textless.text.clear();
    const int available = style->subElementRect(QStyle::SE_ItemViewItemText, &textless, widget).width() - 2 * margin;
    // Each try at a shorter name measures it: the names shortened for each room and this
    // font are kept, the rows are painted again at every scroll.
    if (option->font != FShortFont) {
        FShort.clear();
        FShortFont = option->font;
    }
    if (!FShort.contains(available) && FShort.size() >= kKeptRooms)
        FShort.clear();
    QHash<QString, QString>& kept = FShort[available];
    if (const auto found = kept.constFind(option->text); found != kept.constEnd()) {
        option->text = *found;
        return;
    }
    const QFontMetrics metrics(option->font);
    QString shown = ShortUnitCaption(option->text,
                                     [&](const QString& text) { return metrics.horizontalAdvance(text) <= available; });
    if (kept.size() >= qsizetype(kKeptNames))
        kept.clear();
    kept.insert(option->text, shown);
    option->text = std::move(shown);
}
