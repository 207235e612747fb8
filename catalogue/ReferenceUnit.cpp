/*
 * Finds the unit of a category whose factor is exactly 1, or else the one nearest to 1, skipping
 * custom units unless asked; returns null when no unit qualifies.
 */
#include "catalogue/ReferenceUnit.h"

#include "catalogue/CatUnits.h"

#include <cmath>

TConvUnit* FindReferenceUnit(const TConvCategory& category, bool includeCustom)
{
    TConvUnit* best = nullptr;
    double bestDistance = 0.0;
    for (int i = 0; i < category.UnitCount(); ++i) {
        TConvUnit* unit = category.Units(i);
        if (unit->Custom && !includeCustom)
            continue;
        // The first exact 1 ends the search at once.
        if (unit->Factor == 1.0)
            return unit;
        const double distance = std::fabs(unit->Factor - 1.0);
        // A NaN factor never wins over a real one.
        if (best == nullptr || distance < bestDistance || std::isnan(bestDistance)) {
            best = unit;
            bestDistance = distance;
        }
    }
    return best;
}
