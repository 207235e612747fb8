#pragma once

// The files the crash-safety test and its writer process (CrashWriter) share: large enough
// that writing them takes a while, so that kills land in the middle of the writing.

#include "catalogue/CatUnits.h"
#include "tests/CatalogueBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace CrashData {

inline constexpr int kCategories = 60;
inline constexpr int kUnitsPerCategory = 100;

inline QByteArray CategoryName(int c)
{
    return "Category " + QByteArray::number(c).rightJustified(3, '0');
}

inline QByteArray UnitName(int c, int u, const char* tag)
{
    return QByteArray(tag) + " unit " + QByteArray::number(c) + "-" + QByteArray::number(u).rightJustified(4, '0');
}

// The shipped units in the current layout.
inline QByteArray ShippedUnits()
{
    QList<QByteArray> categories;
    for (int c = 0; c < kCategories; ++c)
        categories << Bytes::Category(CategoryName(c), {Bytes::Unit("Base", 1.0)});
    return Bytes::File(categories);
}

// One of two sets of custom units (variant 0 or 1), as a catalogue.
inline void AddCustomUnits(TConvCategories& catalogue, int variant)
{
    for (int c = 0; c < kCategories; ++c) {
        TConvCategory* category = catalogue.FindCategory(QString::fromLatin1(CategoryName(c)));
        if (!category)
            category = catalogue.AddCategory(QString::fromLatin1(CategoryName(c)));
        for (int u = 0; u < kUnitsPerCategory / 2; ++u)
            category->AddUnit(QString::fromLatin1(UnitName(c, u, variant == 0 ? "Old" : "New")), true,
                              1.0 + u + variant);
    }
}

// The old layout: every category numbered, shipped units and the user's units.
inline QByteArray OldShippedUnits()
{
    QList<QByteArray> categories;
    QList<QByteArray> units;
    for (int c = 0; c < kCategories; ++c) {
        categories << Bytes::OldCategory(quint8(c + 1), CategoryName(c));
        for (int u = 0; u < kUnitsPerCategory; ++u)
            units << Bytes::OldUnit(quint8(c + 1), UnitName(c, u, "Shipped"), 1.0 + u);
    }
    return Bytes::OldUnits(categories, units);
}

inline QByteArray OldUserUnits()
{
    QList<QByteArray> units;
    for (int c = 0; c < kCategories; ++c)
        for (int u = 0; u < kUnitsPerCategory / 4; ++u)
            units << Bytes::OldUnit(quint8(c + 1), UnitName(c, u, "Mine"), 2.0 + u);
    return Bytes::OldCustom(units);
}

} // namespace CrashData
