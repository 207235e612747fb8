#pragma once

// Scroll bars drawn by the Fusion style, a band of rows at a time.
//
// Qt's raster painting hands a fill of more than about 95 spans (rows of pixels, or pieces of
// them) to a pool of threads and waits for them: on a machine of two cores the hand-over and
// its wake-ups cost more than the fill. A list that scrolls at each keystroke of its search
// box repaints its vertical scroll bar each time, whose groove Fusion fills from top to bottom
// in three tall pieces. Drawn in bands of a few rows, each fill stays on the painting thread;
// the pixels are the same (the tests compare them with Fusion's own drawing).
//
// Fusion draws the groove's inner edge with a clip of its own, which replaces the band's: the
// groove is therefore drawn band by band from the bottom up, each band told a groove that
// ends just outside it, so that the edge falls on the band's rows and on the row above, which
// the next band paints over.
//
// TQuickScrollBar, drawn by Fusion, repaints only the rows its handle left and took when its
// value changes (a list scrolled by a keystroke), and the style draws only the bands of those
// rows.

#include <QProxyStyle>
#include <QScrollBar>

#include <optional>

class TBandedScrollBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Rows a band of the groove: two edges a row stay below the hand-over.
    static constexpr int kGrooveRows = 40;
    // Rows a band of the handle, whose rounded outline gives a row up to four spans.
    static constexpr int kHandleRows = 20;

    // Takes base, which draws everything; bands only where base is Fusion.
    explicit TBandedScrollBarStyle(QStyle* base);

    // Whether style draws as Fusion, itself or through one of these.
    static bool DrawsAsFusion(const QStyle* style);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;

    // Gives bar the banded drawing of the application's style, one style for the whole
    // application, when that style is Fusion; otherwise leaves bar as it is.
    static void Apply(QScrollBar* bar);

private:
    // Whether the bar of option drawn by painter can be drawn in bands.
    bool CanBand(const QStyleOptionComplex* option, const QPainter* painter, const QWidget* widget) const;
    // Draws in bands of rows, from first to last, each clipped from the painter's clip.
    template <typename TDraw> static void DrawInBands(QPainter* painter, int first, int last, int rows, TDraw draw);

    bool FFusion = false;
    // While a band of the groove is drawn: the groove to tell the base style.
    mutable std::optional<QRect> FBandGroove;
};

class TQuickScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

    // The rows being painted, while they are; the whole bar otherwise.
    QRect PaintedRect() const { return FPainting.isValid() ? FPainting : rect(); }

    // Puts one of these in place of view's vertical scroll bar, with its values and
    // connections.
    static TQuickScrollBar* Replace(class QAbstractItemView* view);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect HandleRect() const;

    // Where the handle was last painted, and at which value; none before the first paint.
    QRect FShownHandle;
    int FShownValue = 0;
    QRect FPainting;
};
