/*
 * A plain, single-line label that paints its text elided in the middle when it does not fit, and
 * meanwhile shows the whole text as its tooltip. event() records tooltips set from outside in
 * FOwnToolTip, and FSettingToolTip keeps the label's own setToolTip calls from being recorded. The
 * tooltip is rechecked on resize, font change, polish and paint.
 */
#include "app/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize TElidedLabel::minimumSizeHint() const
{
    // Room for a few characters and the ellipsis.
    const QSize hint = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int few = fontMetrics().horizontalAdvance(QStringLiteral("Mm\u2026")) + margins.left() + margins.right() +
                    2 * margin() + 2 * indent();
    // The minimum never exceeds QLabel's own hint, so a short text keeps its natural minimum.
    return QSize(std::min(hint.width(), few), hint.height());
}

int TElidedLabel::TextWidth() const
{
    return contentsRect().width() - 2 * margin();
}

QString TElidedLabel::ShownText() const
{
    // A contents area narrower than the margins is measured as zero width.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, TextWidth()));
}

void TElidedLabel::paintEvent(QPaintEvent* event)
{
    // A text that fits is painted by QLabel, which handles alignment, frame and margins the usual
    // way.
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

bool TElidedLabel::event(QEvent* event)
{
    // The base class runs first, so the new size, font or tooltip is already in place when it is
    // read below.
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::ToolTipChange:
        if (!FSettingToolTip)
            FOwnToolTip = toolTip();
        break;
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::Polish:
    case QEvent::Paint:
        UpdateToolTip();
        break;
    default:
        break;
    }
    return handled;
}

void TElidedLabel::UpdateToolTip()
{
    const QString wanted = IsElided() ? text() : FOwnToolTip;
    // Returning when nothing changes keeps setToolTip, and the ToolTipChange event it raises, from
    // running at every paint.
    if (toolTip() == wanted)
        return;
    FSettingToolTip = true;
    setToolTip(wanted);
    FSettingToolTip = false;
}
