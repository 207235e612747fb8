#include "app/TextRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLine>

#include <cmath>

namespace {

// A row the quick way paints exactly as the style does: one line of text and nothing else,
// with the selection drawn over the whole row (so that where the style puts the text does not
// depend on the text's length), and without the focus frame, which the style draws over the
// text (the current row of a focused list: one row of a screenful).
bool PlainTextRow(const QStyleOptionViewItem& row, const QStyle* style)
{
    using TFeature = QStyleOptionViewItem::ViewItemFeature;
    if (row.features & (TFeature::WrapText | TFeature::HasCheckIndicator | TFeature::HasDecoration))
        return false;
    if (!TTextRowDelegate::KnowsStyle(style))
        return false;
    if ((row.state & (QStyle::State_Editing | QStyle::State_HasFocus)) || row.text.isEmpty() ||
        !row.showDecorationSelected || !style->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &row, row.widget))
        return false;
    for (const QChar c : row.text) {
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

TTextRowDelegate::~TTextRowDelegate() = default;

bool TTextRowDelegate::KnowsStyle(const QStyle* style)
{
    return style != nullptr && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

QTextLayout* TTextRowDelegate::LayoutFor(const QString& text, const QFont& font, const QTextOption& textOption,
                                         int width) const
{
    if (font != FKeptFont || textOption.textDirection() != FKeptDirection || textOption.alignment() != FKeptAlignment) {
        FByText.clear();
        FKept.clear();
        FKeptFont = font;
        FKeptDirection = textOption.textDirection();
        FKeptAlignment = textOption.alignment();
    }
    TKeptKey key{width, text};
    if (const auto found = FByText.constFind(key); found != FByText.constEnd()) {
        FKept.splice(FKept.begin(), FKept, *found);
        return FKept.front().Layout.get();
    }
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setTextOption(textOption);
    // The glyphs found for the line are kept with it, for drawing it again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    FKept.push_front({key, std::move(layout)});
    FByText.insert(std::move(key), FKept.begin());
    while (FKept.size() > kKeptLayouts) {
        FByText.remove(FKept.back().Key);
        FKept.pop_back();
    }
    return FKept.front().Layout.get();
}

void TTextRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const QWidget* widget = row.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (!PlainTextRow(row, style)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The text's room, as the style gives it: the row's, less a margin on either side.
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QStyleOptionViewItem textless = row;
    textless.text.clear();
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &textless, widget).adjusted(textMargin, 0, -textMargin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(row.direction);
    textOption.setAlignment(QStyle::visualAlignment(row.direction, row.displayAlignment));
    QTextLayout* layout = LayoutFor(row.text, row.font, textOption, textRect.width());
    if (layout->lineCount() != 1 || layout->lineAt(0).naturalTextWidth() > textRect.width()) {
        // The style shortens a text too long for its room.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The row without its text: its background and selection.
    style->drawControl(QStyle::CE_ItemViewItem, &textless, painter, widget);

    // The text in the colour, place and clip the style gives it.
    painter->save();
    painter->setClipRect(row.rect);
    QPalette::ColorGroup group = (row.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(row.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->setPen(
        row.palette.color(group, (row.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    const QTextLine line = layout->lineAt(0);
    const QSize layoutSize(textRect.width(), int(line.height()));
    const QRect layoutRect = QStyle::alignedRect(row.direction, row.displayAlignment, layoutSize, textRect);
    layout->draw(painter, QPointF(textRect.x(), layoutRect.top()));
    painter->restore();
}
