#pragma once

// The conversion as the converter page and the command-line tool show it: text in, text
// out, in the user's number format.

#include "core/NumberFormat.h"

#include <QString>

class TConvUnit;

inline constexpr const char* kNotAvailable = "N/A";

// The converter's calculation: the text of the driven box for the text of the driving box.
// reverse false: driving is the input box (from -> to); true: driving is the output box.
// Returns kNotAvailable when the text does not parse, when a factor of a linear category
// is 0, infinite or NaN (only a damaged data file holds one), or when the result is not a
// finite number.
QString Recalculate(const QString& drivingText, const TConvUnit& fromUnit, const TConvUnit& toUnit, bool reverse,
                    const TFormatSettings& format);

// The factor line under the units: for the temperature category the formula from the input
// to the output scale (kNotAvailable for a unit of that category that is no scale),
// otherwise the output unit's factor over the input unit's in the number format, or
// kNotAvailable when that ratio is not finite.
QString FactorText(const TConvUnit& fromUnit, const TConvUnit& toUnit, const TFormatSettings& format);
