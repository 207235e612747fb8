#include "core/CustomUnitsCommit.h"

#include <set>

TConvUnit* ResolveLinkedUnit(const TConvCategories& catalogue, const QString& category, const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    const TConvCategory* found = catalogue.FindCategory(category);
    if (found == nullptr)
        return nullptr;
    const int at = found->IndexOfUnit(name);
    if (at < 0)
        return nullptr;
    TConvUnit* unit = found->Units(at);
    return unit->Custom ? unit : nullptr;
}

namespace {

// The catalogue units that the working copy speaks for: those of its linked rows and of
// its deleted rows. Every other unit of the catalogue stays as it is.
std::set<const TConvUnit*> ManagedUnits(const TConvCategories& catalogue, const TWorkingCopy& copy)
{
    std::set<const TConvUnit*> managed;
    for (const TDeletedUnit& deleted : copy.Deleted) {
        if (const TConvUnit* unit = ResolveLinkedUnit(catalogue, deleted.Category, deleted.Name))
            managed.insert(unit);
    }
    for (const TWorkingCategory& category : copy.Categories) {
        for (const TWorkingUnit& row : category.Units) {
            if (const TConvUnit* unit = ResolveLinkedUnit(catalogue, row.LinkCategory, row.LinkName))
                managed.insert(unit);
        }
    }
    return managed;
}

} // namespace

std::optional<TNameClash> FindNameClash(const TConvCategories& catalogue, const TWorkingCopy& copy)
{
    const std::set<const TConvUnit*> managed = ManagedUnits(catalogue, copy);
    for (int c = 0; c < int(copy.Categories.size()); ++c) {
        const TWorkingCategory& category = copy.Categories[size_t(c)];
        const TConvCategory* target = catalogue.FindCategory(category.Name);
        for (int u = 0; u < int(category.Units.size()); ++u) {
            const QString& name = category.Units[size_t(u)].Name;
            bool clash = false;
            for (int earlier = 0; earlier < u && !clash; ++earlier)
                clash = CompareNames(category.Units[size_t(earlier)].Name, name) == 0;
            if (!clash && target != nullptr) {
                // A unit the working copy does not speak for keeps its name after the commit.
                const int at = target->IndexOfUnit(name);
                clash = at >= 0 && managed.count(target->Units(at)) == 0;
            }
            if (clash)
                return TNameClash{c, u, name, category.Name};
        }
    }
    return std::nullopt;
}

void CommitWorkingCopy(TConvCategories& catalogue, const TWorkingCopy& copy, std::vector<TUnitRename>* renames)
{
    if (const std::optional<TNameClash> clash = FindNameClash(catalogue, copy))
        throw EConvError(QString::fromLatin1(kNameClash).arg(clash->Name, clash->Category));

    // Resolve every link before the catalogue changes under the names.
    std::vector<TConvUnit*> deleted;
    for (const TDeletedUnit& entry : copy.Deleted)
        deleted.push_back(ResolveLinkedUnit(catalogue, entry.Category, entry.Name));
    std::vector<std::vector<TConvUnit*>> links;
    for (const TWorkingCategory& category : copy.Categories) {
        links.emplace_back();
        for (const TWorkingUnit& row : category.Units)
            links.back().push_back(ResolveLinkedUnit(catalogue, row.LinkCategory, row.LinkName));
    }

    // First everything that leaves a category, so that no name is still taken when a unit
    // arrives under it. A category left empty goes; the rows of that name re-create it
    // below, which is why categories are always looked up by name here.
    for (TConvUnit* unit : deleted) {
        if (unit != nullptr)
            unit->Category->RemoveUnit(unit, true);
    }
    for (size_t c = 0; c < copy.Categories.size(); ++c) {
        for (TConvUnit*& unit : links[c]) {
            if (unit != nullptr && unit->Category != catalogue.FindCategory(copy.Categories[c].Name)) {
                unit->Category->RemoveUnit(unit, true);
                unit = nullptr; // added again in its new category
            }
        }
    }

    // Units that stay in their category keep their object.
    for (size_t c = 0; c < copy.Categories.size(); ++c) {
        for (size_t u = 0; u < copy.Categories[c].Units.size(); ++u) {
            TConvUnit* unit = links[c][u];
            if (unit == nullptr)
                continue;
            const TWorkingUnit& row = copy.Categories[c].Units[u];
            if (unit->Name != row.Name) {
                const QString oldName = unit->Name;
                unit->Rename(row.Name);
                if (renames != nullptr)
                    renames->push_back({unit->Category->Name, oldName, unit->Name});
            }
            unit->Factor = row.Factor;
            unit->Custom = true;
        }
    }

    // New units and moved ones.
    for (size_t c = 0; c < copy.Categories.size(); ++c) {
        const TWorkingCategory& category = copy.Categories[c];
        TConvCategory* target = nullptr;
        for (size_t u = 0; u < category.Units.size(); ++u) {
            if (links[c][u] != nullptr)
                continue;
            if (target == nullptr) {
                target = catalogue.FindCategory(category.Name);
                if (target == nullptr)
                    target = catalogue.AddCategory(category.Name);
            }
            target->AddUnit(category.Units[u].Name, true, category.Units[u].Factor);
        }
    }
}
