/*
 * Converts a value from one unit to another. Units of the temperature category, recognised by the
 * category's name, go through fixed formulas between the four scales, and the scale is picked by
 * the unit's name. Every other category multiplies by the ratio it is given. All name checks use
 * CompareNames.
 */
#include "catalogue/ConvArith.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// The order must match the TemperatureScale values 0 to 3, because TemperatureScaleOf casts the
// array index straight to the enum.
constexpr std::array<const char*, 4> kScaleNames = {"Degrees Celsius", "Degrees Fahrenheit", "Degrees Kelvin",
                                                    "Degrees Rankine"};

// A unit with no category is never treated as temperature, so it falls through to the linear
// ratio.
bool IsTemperatureCategory(const TConvUnit& unit)
{
    return unit.Category != nullptr && IsTemperatureCategoryName(unit.Category->Name);
}

// Each expression is evaluated left to right exactly as the conversion table writes it;
// regrouping (v × (9 / 5), or 491.67 for 459.67 + 32) would change the last digits.
double ConvertTemperature(TemperatureScale from, TemperatureScale to, double v)
{
    using enum TemperatureScale;
    switch (from) {
    case tsCelsius:
        switch (to) {
        case tsCelsius:
            return v;
        case tsFahrenheit:
            return v * 9 / 5 + 32;
        case tsKelvin:
            return v + 273.15;
        case tsRankine:
            // Celsius to Rankine goes by way of Fahrenheit: 100 gives 100 * 9 / 5 = 180, then 180
            // + 32 = 212, then 212 + 459.67 = 671.67.
            return v * 9 / 5 + 32 + 459.67;
        }
        break;
    case tsFahrenheit:
        switch (to) {
        case tsCelsius:
            return (v - 32) * 5 / 9;
        case tsFahrenheit:
            return v;
        case tsKelvin:
            return (v - 32) * 5 / 9 + 273.15;
        case tsRankine:
            return v + 459.67;
        }
        break;
    case tsKelvin:
        switch (to) {
        case tsCelsius:
            return v - 273.15;
        case tsFahrenheit:
            return (v - 273.15) * 9 / 5 + 32;
        case tsKelvin:
            return v;
        case tsRankine:
            return (v - 273.15) * 9 / 5 + 32 + 459.67;
        }
        break;
    case tsRankine:
        switch (to) {
        case tsCelsius:
            // Both offsets are taken off before scaling: 671.67 - 459.67 - 32 = 180, and 180 * 5 /
            // 9 = 100.
            return (v - 459.67 - 32) * 5 / 9;
        case tsFahrenheit:
            return v - 459.67;
        case tsKelvin:
            return (v - 459.67 - 32) * 5 / 9 + 273.15;
        case tsRankine:
            return v;
        }
        break;
    }
    // Each of the four cases returns from its inner switch, so this is reached only for an enum
    // value outside 0 to 3.
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

bool IsTemperatureCategoryName(const QString& name)
{
    return CompareNames(name, QStringLiteral("Temperature")) == 0;
}

bool UsableFactor(double factor)
{
    // NaN, either infinity and both +0 and -0 fail this test.
    return std::isfinite(factor) && factor != 0.0;
}

std::optional<TemperatureScale> TemperatureScaleOf(const TConvUnit& unit)
{
    for (size_t i = 0; i < kScaleNames.size(); ++i) {
        // The first name that matches wins, and its index becomes the enum value.
        if (CompareNames(unit.Name, QString::fromLatin1(kScaleNames[i])) == 0)
            return TemperatureScale(i);
    }
    return std::nullopt;
}

double ConvertValue(const TConvUnit& a, const TConvUnit& b, double value, double ratio)
{
    // Only a's category is checked here. If b's name is not one of the four scale names, the
    // result is NaN.
    if (IsTemperatureCategory(a)) {
        const auto from = TemperatureScaleOf(a);
        const auto to = TemperatureScaleOf(b);
        // A unit of the temperature category without a scale has no defined conversion:
        // no number rather than a misleading 0.
        if (!from || !to)
            return std::numeric_limits<double>::quiet_NaN();
        return ConvertTemperature(*from, *to, value);
    }
    // For example, a value of 3 with a ratio of 1000 gives 3000.
    return value * ratio;
}
