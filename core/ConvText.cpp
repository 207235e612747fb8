#include "core/ConvText.h"

#include "catalogue/CatUnits.h"
#include "catalogue/ConvArith.h"

#include <cmath>
#include <exception>

namespace {

// The formula shown for a conversion between two temperature scales, by input (rows) and
// output (columns) scale. The constants are the rounded ones users know; the arithmetic
// itself uses 273.15.
constexpr const char* kTemperatureFormulas[4][4] = {
    {"1", "F = C * 9/5 + 32", "K = C + 273", "R = C * 9/5 + 491.67"},
    {"C = (F - 32) * 5/9", "1", "K = (F - 32) * 5/9 + 273", "R = F + 459.67"},
    {"C = K - 273", "F = (K - 273) * 9/5 + 32", "1", "R = (K - 273) * 9/5 + 491.67"},
    {"C = (R - 491.67) * 5/9", "F = R - 459.67", "K = (R - 491.67) * 5/9 + 273", "1"},
};

bool InTemperatureCategory(const TConvUnit& unit)
{
    return unit.Category != nullptr && IsTemperatureCategoryName(unit.Category->Name);
}

} // namespace

QString Recalculate(const QString& drivingText, const TConvUnit& fromUnit, const TConvUnit& toUnit, bool reverse,
                    const TFormatSettings& format)
{
    const QString notAvailable = QString::fromLatin1(kNotAvailable);
    try {
        const double value = ParseValue(drivingText, format.Separators);
        double result = 0.0;
        if (InTemperatureCategory(fromUnit)) {
            // The formulas do not use the factors, so a bad factor does not matter here.
            result = reverse ? ConvertValue(toUnit, fromUnit, value, 0.0) : ConvertValue(fromUnit, toUnit, value, 0.0);
        } else {
            // A factor of 0, infinity or NaN (only a damaged data file has one) gives no
            // meaningful ratio in either direction.
            if (!UsableFactor(fromUnit.Factor) || !UsableFactor(toUnit.Factor))
                return notAvailable;
            const double ratio = toUnit.Factor / fromUnit.Factor;
            result = reverse ? ConvertValue(toUnit, fromUnit, value, 1 / ratio)
                             : ConvertValue(fromUnit, toUnit, value, ratio);
        }
        if (!std::isfinite(result))
            return notAvailable;
        return FormatValue(result, format);
    } catch (const std::exception&) {
        return notAvailable;
    }
}

QString FactorText(const TConvUnit& fromUnit, const TConvUnit& toUnit, const TFormatSettings& format)
{
    const QString notAvailable = QString::fromLatin1(kNotAvailable);
    if (InTemperatureCategory(fromUnit)) {
        const std::optional<TemperatureScale> from = TemperatureScaleOf(fromUnit);
        const std::optional<TemperatureScale> to = TemperatureScaleOf(toUnit);
        if (!from || !to)
            return notAvailable;
        return QLatin1String(kTemperatureFormulas[static_cast<int>(*from)][static_cast<int>(*to)]);
    }
    const double ratio = toUnit.Factor / fromUnit.Factor;
    // A factor of zero in a data file; valid data has none.
    if (!std::isfinite(ratio))
        return notAvailable;
    return FormatValue(ratio, format);
}
