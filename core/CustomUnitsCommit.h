#pragma once

#include "catalogue/CatUnits.h"

#include <QString>

#include <optional>
#include <vector>

// The custom units editor's working copy as plain data, and what is done with it on OK. No
// widgets: the page takes a snapshot of its list and hands it to these functions.
//
// Links to the catalogue are kept as names (the category's and the unit's name when the
// working copy was built) and looked up again whenever they are used. The dialog stays open
// while the update wizard may reload the catalogue underneath it; a stored pointer would
// then point at freed memory, a name simply no longer finds anything.

struct TWorkingUnit
{
    QString Name;
    double Factor = 1.0;
    // The catalogue unit the row was made from; both empty for a unit made since.
    QString LinkCategory;
    QString LinkName;
    bool IsLinked() const { return !LinkName.isEmpty(); }
};

struct TWorkingCategory
{
    QString Name;
    std::vector<TWorkingUnit> Units;
};

// A catalogue unit whose row was deleted.
struct TDeletedUnit
{
    QString Name;
    QString Category;
};

struct TWorkingCopy
{
    std::vector<TWorkingCategory> Categories;
    std::vector<TDeletedUnit> Deleted;
};

// A unit row whose name another unit of its category already has (ignoring case) once the
// working copy is committed: the later of two rows, or a row meeting a unit that stays in
// the catalogue (a built-in one).
struct TNameClash
{
    int CategoryRow = -1;
    int UnitRow = -1;
    QString Name;
    QString Category;
};

inline constexpr const char* kNameClash =
    "The category '%2' has more than one unit named '%1'.\rPlease enter a different name.";

// The custom unit of that category and name, or none (also for a built-in unit).
TConvUnit* ResolveLinkedUnit(const TConvCategories& catalogue, const QString& category, const QString& name);

// The first row whose name would clash in the catalogue after the commit; none when the
// working copy can be committed as a whole.
std::optional<TNameClash> FindNameClash(const TConvCategories& catalogue, const TWorkingCopy& copy);

// A catalogue unit renamed in place by the commit: the same object, now under NewName.
struct TUnitRename
{
    QString Category;
    QString OldName;
    QString NewName;
};

// Applies the working copy to the catalogue: removes the deleted units, moves, renames and
// re-factors the linked ones and adds the new ones; a category left without units goes.
// Checks the whole copy first and throws EConvError(kNameClash) without changing anything
// when a name would clash, so that the edits are never applied in part. Each rename in place
// is appended to renames (when given) as it is made, so that the list is complete up to a
// failure.
void CommitWorkingCopy(TConvCategories& catalogue, const TWorkingCopy& copy,
                       std::vector<TUnitRename>* renames = nullptr);
