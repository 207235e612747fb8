#pragma once

#include "catalogue/CatUnits.h"

#include <QString>

#include <optional>

enum class TemperatureScale : quint8
{
    tsCelsius = 0,
    tsFahrenheit = 1,
    tsKelvin = 2,
    tsRankine = 3
};

// Whether a category of that name converts by the temperature formulas: the name decides,
// compared as the catalogue compares names.
bool IsTemperatureCategoryName(const QString& name);

// The scale of a unit of the temperature category by its name; none for other names.
std::optional<::TemperatureScale> TemperatureScaleOf(const TConvUnit& unit);

// Value in unit a converted to unit b; ratio is b's factor over a's, used for linear
// categories. The temperature category (by name, ignoring case) converts by formula,
// evaluated left to right as the table writes it, and ignores ratio; a unit of that
// category whose name is none of the four scales gives NaN (there is no conversion).
double ConvertValue(const TConvUnit& a, const TConvUnit& b, double value, double ratio);

// A factor that gives a meaningful ratio: not 0, infinite or NaN (only a damaged data file
// holds one).
bool UsableFactor(double factor);
