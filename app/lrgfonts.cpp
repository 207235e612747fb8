/*
 * Measures how far the primary screen's logical DPI exceeds the designed 96, per axis, with 1.0
 * when there is no screen, and scales a designed size by such factors.
 */
#include "app/lrgfonts.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
constexpr double kDesignedDpi = 96.0;

QScreen* Screen()
{
    return QGuiApplication::primaryScreen();
}
} // namespace

double ScreenScaleX()
{
    const QScreen* screen = Screen();
    return screen != nullptr ? screen->logicalDotsPerInchX() / kDesignedDpi : 1.0;
}

double ScreenScaleY()
{
    const QScreen* screen = Screen();
    return screen != nullptr ? screen->logicalDotsPerInchY() / kDesignedDpi : 1.0;
}

bool IsLargeFonts()
{
    return ScreenScaleX() > 1.0 || ScreenScaleY() > 1.0;
}

QSize ScaledClientSize(QSize designed, double scaleX, double scaleY)
{
    // Truncation drops the fraction: 611 x 297 at 1.25 gives 763.75 x 371.25, so 763 x 371.
    return QSize(int(std::trunc(designed.width() * scaleX)), int(std::trunc(designed.height() * scaleY)));
}
