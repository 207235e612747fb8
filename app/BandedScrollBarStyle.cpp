#include "app/BandedScrollBarStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// Fusion's groove edge is clipped three rows short of the groove's end.
constexpr int kEdgeShort = 3;

// Far wider than any bar: Fusion draws a little beyond its sides.
QRect Band(int top, int bottom)
{
    constexpr int kWide = 1 << 20;
    return QRect(-kWide, top, 2 * kWide, bottom - top + 1);
}

} // namespace

TBandedScrollBarStyle::TBandedScrollBarStyle(QStyle* base) : QProxyStyle(base), FFusion(DrawsAsFusion(base)) {}

bool TBandedScrollBarStyle::DrawsAsFusion(const QStyle* style)
{
    if (const auto* banded = qobject_cast<const TBandedScrollBarStyle*>(style))
        return banded->FFusion;
    return style != nullptr && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

bool TBandedScrollBarStyle::CanBand(const QStyleOptionComplex* option, const QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!FFusion || bar == nullptr || painter == nullptr || bar->orientation != Qt::Vertical ||
        bar->rect.height() <= kHandleRows || styleHint(SH_ScrollBar_Transient, option, widget))
        return false;
    // A band's edges must fall between whole pixels of the device, and the band is measured in
    // them: anything but a shift by whole pixels, on a device of one pixel a point, gets the
    // bar drawn at once.
    const QTransform& transform = painter->transform();
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx()) &&
           transform.dy() == std::floor(transform.dy()) && ratio == 1.0 && painter->opacity() == 1.0;
}

template <typename TDraw>
void TBandedScrollBarStyle::DrawInBands(QPainter* painter, int first, int last, int rows, TDraw draw)
{
    for (int top = first; top <= last; top += rows) {
        painter->save();
        painter->setClipRect(Band(top, std::min(last, top + rows - 1)), Qt::IntersectClip);
        draw();
        painter->restore();
    }
}

void TBandedScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                               QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ScrollBar || !CanBand(option, painter, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    const QRect whole = bar->rect;
    // The rows being painted, when the bar says (in its own coordinates, as the bar is drawn).
    const auto* quick = qobject_cast<const TQuickScrollBar*>(widget);
    const QRect painted = quick != nullptr && painter->device() == widget && painter->transform().isIdentity()
                              ? quick->PaintedRect()
                              : whole;

    // The groove, which Fusion draws first, over the whole bar: from the bottom up, each band
    // told the bar it is and the piece of the groove that ends just outside it.
    if (bar->subControls & SC_ScrollBarGroove) {
        const QRect groove = QProxyStyle::subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
        const int edgeTop = groove.top();
        const int edgeBottom = groove.bottom() - kEdgeShort;
        QStyleOptionSlider band = *bar;
        band.subControls = SC_ScrollBarGroove;
        for (int bottom = whole.bottom(); bottom >= whole.top(); bottom -= kGrooveRows) {
            const int top = std::max(whole.top(), bottom - kGrooveRows + 1);
            // A band the paint does not reach draws nothing; where the band below spilled onto
            // its last row, that row is outside the paint too.
            if (top > painted.bottom() || bottom < painted.top())
                continue;
            band.rect = QRect(whole.left(), top, whole.width(), bottom - top + 1);
            if (std::max(top, edgeTop) > std::min(bottom, edgeBottom)) {
                // No edge in this band: a groove whose edge has no width, within the band.
                FBandGroove = QRect(groove.left(), top, 2, bottom - top + 1 + kEdgeShort);
            } else {
                // The edge's top line only where the groove begins; elsewhere it falls on the
                // row above, which the band above paints over.
                const int pieceTop = top <= edgeTop ? groove.top() : top - 1;
                const int pieceBottom = bottom >= edgeBottom ? groove.bottom() : bottom + kEdgeShort;
                FBandGroove = QRect(groove.left(), pieceTop, groove.width(), pieceBottom - pieceTop + 1);
            }
            painter->save();
            painter->setClipRect(Band(top, bottom), Qt::IntersectClip);
            QProxyStyle::drawComplexControl(CC_ScrollBar, &band, painter, widget);
            painter->restore();
        }
        FBandGroove.reset();
    }

    // Over it, in Fusion's order: the handle in bands, then the arrows at once (they are short).
    QStyleOptionSlider rest = *bar;
    if (bar->subControls & SC_ScrollBarSlider) {
        rest.subControls = SC_ScrollBarSlider;
        // Fusion draws the handle's outline a row beyond it.
        const QRect handle =
            QProxyStyle::subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget).adjusted(0, -1, 0, 1);
        if (handle.height() <= kHandleRows)
            QProxyStyle::drawComplexControl(CC_ScrollBar, &rest, painter, widget);
        else
            DrawInBands(painter, handle.top(), handle.bottom(), kHandleRows,
                        [&] { QProxyStyle::drawComplexControl(CC_ScrollBar, &rest, painter, widget); });
    }
    rest.subControls = bar->subControls & ~(SC_ScrollBarGroove | SC_ScrollBarSlider);
    if (rest.subControls != SC_None)
        QProxyStyle::drawComplexControl(CC_ScrollBar, &rest, painter, widget);
}

QRect TBandedScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                            SubControl subControl, const QWidget* widget) const
{
    if (FBandGroove && control == CC_ScrollBar && subControl == SC_ScrollBarGroove)
        return *FBandGroove;
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void TBandedScrollBarStyle::Apply(QScrollBar* bar)
{
    static QPointer<TBandedScrollBarStyle> shared;
    if (shared.isNull()) {
        const QStyle* style = QApplication::style();
        if (!DrawsAsFusion(style))
            return;
        shared = new TBandedScrollBarStyle(QStyleFactory::create(style->name()));
        // Gone with the application; a scroll bar holds its style weakly.
        shared->setParent(qApp);
    }
    bar->setStyle(shared);
}

TQuickScrollBar* TQuickScrollBar::Replace(QAbstractItemView* view)
{
    auto* bar = new TQuickScrollBar(Qt::Vertical);
    // The scroll area connects its own slots to the new bar; the view's own (fetching more
    // rows at the bottom, the item under the mouse after a scroll) are connected here, as the
    // view connected them to the bar it was made with.
    view->setVerticalScrollBar(bar);
    QObject::connect(bar, SIGNAL(actionTriggered(int)), view, SLOT(verticalScrollbarAction(int)));
    QObject::connect(bar, SIGNAL(valueChanged(int)), view, SLOT(verticalScrollbarValueChanged(int)));
    return bar;
}

QRect TQuickScrollBar::HandleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TQuickScrollBar::sliderChange(SliderChange change)
{
    // With Fusion a move of the handle changes the rows it left and those it takes, and
    // nothing else (its groove's shading runs across the bar); other styles may stretch a
    // picture over the track. At either end of the range a style may draw an arrow
    // differently, and a bar that fades in and out draws itself anew.
    const auto atEnd = [this](int at) { return at == minimum() || at == maximum(); };
    if (change != SliderValueChange || !FShownHandle.isValid() || atEnd(value()) || atEnd(FShownValue) ||
        !TBandedScrollBarStyle::DrawsAsFusion(style()) ||
        style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A few rows about each: a style may draw the handle's outline and shadow beyond it.
    constexpr int kAbout = 3;
    const QRect moved = (FShownHandle | HandleRect()).adjusted(0, -kAbout, 0, kAbout);
    update(QRect(0, moved.top(), width(), moved.height()));
}

void TQuickScrollBar::paintEvent(QPaintEvent* event)
{
    FPainting = event->rect();
    QScrollBar::paintEvent(event);
    FPainting = QRect();
    FShownHandle = HandleRect();
    FShownValue = value();
}
