#pragma once

// Forms laid out by position for the design's narrow 8-point font (Tahoma at 96 pixels per
// inch: 13 pixels a line, 5 pixels the average character) grow with the font the system
// gives them, so that every text keeps the room the design gave it: Debian's default font
// is wider at the same size, and a screen of 120 or 144 pixels per inch makes every font
// larger.

#include <QSize>

class QFont;
class QWidget;

namespace FormScale {

inline constexpr int kDesignedLineHeight = 13;
inline constexpr int kDesignedAverageCharWidth = 5;

// How much larger than the designed font the given font is; never below 1.
double Factor(const QFont& font);

// Scales the place and size of every direct child of parent by factor, leaving the band
// above top (a header drawn by the parent itself) as it is: a child at y lands at
// top + (y - top) x factor.
void ScaleChildren(QWidget* parent, double factor, int top);

// A designed size scaled the same way, the band above top and the strip of height bottom
// below the scaled part kept as they are.
QSize ScaledSize(const QSize& designed, double factor, int top, int bottom);

} // namespace FormScale
