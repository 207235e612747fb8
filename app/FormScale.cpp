/*
 * Measures how much larger a font is than the design's and scales child geometries and form sizes
 * by that factor; both scaling helpers do nothing at factors of 1 or below.
 */
#include "app/FormScale.h"

#include <QFont>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace FormScale {

double Factor(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The sample stands for the texts of the forms: mixed-case words, digits, punctuation.
    const QString sample = QStringLiteral("The update files (108KB of 1024KB, 32KB/sec): Authenticating.");
    const double perChar = metrics.horizontalAdvance(sample) / double(sample.size());
    const double wide = perChar / kDesignedAverageCharWidth;
    const double tall = metrics.height() / kDesignedLineHeight;
    // E.g. a 6-pixel average character and a 15-pixel line give wide 1.2 and tall about 1.15, so
    // the factor is 1.2.
    return std::max({1.0, wide, tall});
}

void ScaleChildren(QWidget* parent, double factor, int top)
{
    if (factor <= 1.0)
        return;
    const auto scaled = [factor](int value) { return int(std::lround(value * factor)); };
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        const QRect place = child->geometry();
        // With top 20 and factor 1.5, a child at y 60 moves to 20 + 60 = 80; a child above top
        // keeps its y.
        const int y = place.y() >= top ? top + scaled(place.y() - top) : place.y();
        child->setGeometry(scaled(place.x()), y, scaled(place.width()), scaled(place.height()));
    }
}

QSize ScaledSize(const QSize& designed, double factor, int top, int bottom)
{
    if (factor <= 1.0)
        return designed;
    const int middle = designed.height() - top - bottom;
    // E.g. 400×300 with top 20, bottom 30 and factor 1.5: the middle of 250 becomes 375, giving
    // 600×425.
    return QSize(int(std::lround(designed.width() * factor)), top + int(std::lround(middle * factor)) + bottom);
}

} // namespace FormScale
