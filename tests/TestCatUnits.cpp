/*
 * Tests the unit catalogue's name rules: case-insensitive, locale-aware comparison, lookup,
 * refusal of taken names, ownership on insert, sorted order, merging, removal and renaming. Each
 * test builds its own TConvCategories through AddCategory and AddUnit, runs one operation, and
 * checks names, counts and unit fields. Data-driven tests pair a _data slot with rows that the
 * test slot reads through QFETCH. The names locale is shared global state: compareNames sets it,
 * and cleanup restores the system locale after each run.
 */
#include "catalogue/CatUnits.h"

#include <QCollator>
#include <QLocale>
#include <QStringList>
#include <QTest>

namespace {

// Collects unit names in the category's stored order, so comparing the result with a list also
// checks the sort order.
QStringList UnitNames(const TConvCategory& category)
{
    QStringList names;
    for (int i = 0; i < category.UnitCount(); ++i)
        names << category.Units(i)->Name;
    return names;
}

// Category names in the catalogue's stored order, for the same order checks.
QStringList CategoryNames(const TConvCategories& catalogue)
{
    QStringList names;
    for (int i = 0; i < catalogue.Count(); ++i)
        names << catalogue.Categories(i)->Name;
    return names;
}

// Reduces a comparison result of any size to -1, 0 or 1, e.g. 7 gives 1 and -3 gives -1, so rows
// can state only the expected sign.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Whether Qt here has a collation library that can order by a real locale.
bool HasLocaleCollation()
{
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Both checks must pass. A comparison by code units puts U+00C5 after "Bar" because 0xC5 is
    // greater than 'B', and a case-sensitive one keeps "metre" and "METRE" apart.
    return collator.compare(QStringLiteral("\u00C5ngstr\u00F6m"), QStringLiteral("Bar")) < 0 &&
           collator.compare(QStringLiteral("metre"), QStringLiteral("METRE")) == 0;
}

} // namespace

class TestCatUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test run so that a locale set by compareNames cannot change the sort order
    // seen by later tests.
    void cleanup();

    void compareNames_data();
    void compareNames();
    void lookupIgnoresCase_data();
    void lookupIgnoresCase();
    void takenNameIsRefused_data();
    void takenNameIsRefused();
    void insertTakesOwnershipOnlyOnSuccess();
    void listsStaySorted_data();
    void listsStaySorted();
    void mergeUnits_data();
    void mergeUnits();
    void mergeCatalogues();
    void removeUnit_data();
    void removeUnit();
    void removeUnitTouchesOnlyThatUnit();
    void rename_data();
    void rename();
};

void TestCatUnits::cleanup()
{
    SetNamesLocale(QLocale::system());
}

void TestCatUnits::compareNames_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Expected sign of CompareNames(a, b); the reversed call must give its negation.
    QTest::addColumn<int>("sign");

    // Under the C locale a plain collator compares case too; the catalogue must not.
    const QLocale c = QLocale::c();
    QTest::newRow("C: case ignored") << c << "Metre"
                                     << "METRE" << 0;
    QTest::newRow("C: 8-bit letters fold") << c << QStringLiteral("\u00C4rger") << QStringLiteral("\u00E4RGER") << 0;
    QTest::newRow("C: Windows-1252 letters fold")
        << c << QStringLiteral("\u0160ilo") << QStringLiteral("\u0161ILO") << 0;
    // Only a case-insensitive order puts "acre" first; by code units 'B' (0x42) comes before 'a'
    // (0x61).
    QTest::newRow("C: order ignores case") << c << "acre"
                                           << "Bar" << -1;
    QTest::newRow("C: order ignores case, reversed") << c << "BAR"
                                                     << "acre" << 1;
    // A name that is a prefix of the other sorts first.
    QTest::newRow("C: prefix first") << c << "Foot"
                                     << "foot (survey)" << -1;
    // The C locales have no collation: the root order puts accented letters with their base.
    QTest::newRow("C: accented letter sorts with its base")
        << c << QStringLiteral("\u00C5ngstr\u00F6ms (\u00C5)") << "Zettabytes (ZB)" << -1;
    QTest::newRow("C: accented letter before the next letter") << c << QStringLiteral("\u00E9cu") << "Farad" << -1;
    QTest::newRow("C: accented capital and small letter alike")
        << c << QStringLiteral("\u00C5ngstr\u00F6ms") << QStringLiteral("\u00E5NGSTR\u00D6MS") << 0;

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("en_US: case ignored") << english << "Metre"
                                         << "METRE" << 0;
    QTest::newRow("en_US: accented letter sorts with its base")
        << english << QStringLiteral("\u00C5ngstr\u00F6m") << "Bar" << -1;
    // É and E share a base letter, but the accent still breaks the tie, so "écu" sorts after
    // "ECU".
    QTest::newRow("en_US: accent still distinguishes") << english << QStringLiteral("\u00E9cu") << "ECU" << 1;
    QTest::newRow("en_US: order ignores case") << english << "acre"
                                               << "Bar" << -1;
}

void TestCatUnits::compareNames()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // A row needs real collation when a plain case-insensitive compare disagrees with its sign.
    // For "Ångström (Å)" against "Zettabytes (ZB)", folded U+00E5 is above 'z', so the plain sign
    // is 1 against the expected -1.
    const bool needsCollation = Sign(QString::compare(a, b, Qt::CaseInsensitive)) != sign;
    // Rows under a real locale, or rows whose order needs collation, are skipped when the
    // collation check fails. C-locale rows that plain folding already orders still run.
    if ((locale != QLocale::c() || needsCollation) && !HasLocaleCollation())
        QSKIP("Qt has no collation library here");
    SetNamesLocale(locale);
    QCOMPARE(Sign(CompareNames(a, b)), sign);
    // Checks antisymmetry, so a comparison that ignores one argument's case but not the other's
    // fails.
    QCOMPARE(Sign(CompareNames(b, a)), -sign);
}

void TestCatUnits::lookupIgnoresCase_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<int>("unitIndex");
    QTest::addColumn<int>("categoryIndex");

    // Units: Foot, Metre, Yard; categories: Length, Pressure.
    QTest::newRow("same case") << "Metre" << 1 << -1;
    QTest::newRow("upper") << "METRE" << 1 << -1;
    QTest::newRow("lower") << "yard" << 2 << -1;
    QTest::newRow("first") << "fOOT" << 0 << -1;
    QTest::newRow("category") << "PRESSURE" << -1 << 1;
    QTest::newRow("missing") << "Furlong" << -1 << -1;
    QTest::newRow("prefix only") << "Met" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void TestCatUnits::lookupIgnoresCase()
{
    QFETCH(QString, lookup);
    QFETCH(int, unitIndex);
    QFETCH(int, categoryIndex);

    // Units are added out of order. The expected indices (Foot 0, Metre 1, Yard 2) hold only if
    // the category keeps them sorted.
    TConvCategories catalogue;
    TConvCategory* length = catalogue.AddCategory("Length");
    catalogue.AddCategory("Pressure");
    length->AddUnit("Yard");
    length->AddUnit("Metre");
    length->AddUnit("Foot");

    QCOMPARE(length->IndexOfUnit(lookup), unitIndex);
    QCOMPARE(catalogue.IndexOf(lookup), categoryIndex);
    // FindCategory must agree with IndexOf, returning the same object or nullptr when there is no
    // match.
    QCOMPARE(catalogue.FindCategory(lookup), categoryIndex < 0 ? nullptr : catalogue.Categories(categoryIndex));
}

void TestCatUnits::takenNameIsRefused_data()
{
    QTest::addColumn<bool>("unit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("unit, other case") << true << "metre"
                                      << "A unit with the name 'metre' already exists.";
    QTest::newRow("unit, same case") << true << "Metre"
                                     << "A unit with the name 'Metre' already exists.";
    QTest::newRow("category, other case") << false << "LENGTH"
                                          << "A category with name 'LENGTH' already exists.";
    QTest::newRow("name holding a placeholder") << true << "metre%2"
                                                << "A unit with the name 'metre%2' already exists.";
}

void TestCatUnits::takenNameIsRefused()
{
    QFETCH(bool, unit);
    QFETCH(QString, name);
    QFETCH(QString, message);

    TConvCategories catalogue;
    TConvCategory* length = catalogue.AddCategory("Length");
    TConvUnit* metre = length->AddUnit("Metre", false, 1.0);
    // A second unit with a different case and a literal "%2" makes "metre%2" a clash. That row
    // then checks that the message keeps the name verbatim.
    length->AddUnit("METRE%2", true, 2.0);

    try {
        if (unit)
            length->AddUnit(name, true, 5.0);
        else
            catalogue.AddCategory(name);
        QFAIL("a taken name was accepted");
    } catch (const EConvError& error) {
        // The message quotes the name as it was passed in, not the stored spelling.
        QCOMPARE(error.Message(), message);
    }
    // Nothing changed.
    QCOMPARE(catalogue.Count(), 1);
    QCOMPARE(length->UnitCount(), 2);
    QCOMPARE(metre->Factor, 1.0);
    QCOMPARE(metre->Custom, false);
}

void TestCatUnits::insertTakesOwnershipOnlyOnSuccess()
{
    TConvCategories catalogue;
    TConvCategory* length = catalogue.AddCategory("Length");
    length->AddUnit("Metre");

    auto clash = std::make_unique<TConvUnit>(nullptr);
    clash->Name = "METRE";
    // InsertUnit takes the unique_ptr by reference. When it throws, the object stays with the
    // caller and Category stays null.
    QVERIFY_THROWS_EXCEPTION(EConvError, length->InsertUnit(clash));
    QVERIFY(clash != nullptr);
    QCOMPARE(clash->Category, nullptr);

    auto fresh = std::make_unique<TConvUnit>(nullptr);
    fresh->Name = "Inch";
    TConvUnit* raw = fresh.get();
    // On success the pointer is moved out, the unit is given its category, and "Inch" sorts before
    // "Metre" at index 0.
    QCOMPARE(length->InsertUnit(fresh), raw);
    QVERIFY(fresh == nullptr);
    QCOMPARE(raw->Category, length);
    QCOMPARE(length->Units(0), raw);

    auto category = std::make_unique<TConvCategory>(nullptr);
    category->Name = "length";
    // "length" clashes with "Length" because category names are also compared without case.
    QVERIFY_THROWS_EXCEPTION(EConvError, catalogue.InsertCategory(category));
    QVERIFY(category != nullptr);
    category->Name = "Area";
    TConvCategory* area = catalogue.InsertCategory(category);
    // "Area" sorts before "Length", so the inserted category takes index 0.
    QCOMPARE(area->Catalogue, &catalogue);
    QCOMPARE(catalogue.Categories(0), area);
}

void TestCatUnits::listsStaySorted_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    const QStringList sorted = {"acre", "Bar", "foot", "Inch", "metre", "Yard"};
    QTest::newRow("in order") << sorted << sorted;
    QTest::newRow("reversed") << QStringList{"Yard", "metre", "Inch", "foot", "Bar", "acre"} << sorted;
    QTest::newRow("mixed") << QStringList{"Inch", "acre", "Yard", "foot", "metre", "Bar"} << sorted;
    QTest::newRow("single") << QStringList{"Bar"} << QStringList{"Bar"};
}

void TestCatUnits::listsStaySorted()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);

    TConvCategories catalogue;
    TConvCategory* category = catalogue.AddCategory("Test");
    for (const QString& name : added) {
        category->AddUnit(name);
        // The same names also go in as categories. The IndexOf check skips a name that is already
        // present, because adding a taken name throws.
        if (catalogue.IndexOf(name) < 0)
            catalogue.AddCategory(name);
    }
    QCOMPARE(UnitNames(*category), expected);
    // Expected category order is the unit order plus "Test", which sorts between "metre" and
    // "Yard" when case is ignored.
    QStringList categories = expected;
    categories << "Test";
    categories.sort(Qt::CaseInsensitive);
    QCOMPARE(CategoryNames(catalogue), categories);
}

void TestCatUnits::mergeUnits_data()
{
    // Target holds shipped foot (0.3048) and Metre; source brings Foot, Inch, Chain.
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("custom");

    // On a clash the target's non-custom unit keeps its own factor, 3.28084, and the source Foot's
    // 99.0 is dropped.
    QTest::newRow("shipped unit kept over custom") << "foot" << 3.28084 << false;
    QTest::newRow("untouched unit") << "Metre" << 1.0 << false;
    QTest::newRow("new custom unit copied") << "Inch" << 39.37 << true;
    QTest::newRow("new shipped unit copied") << "Chain" << 0.0497 << false;
}

void TestCatUnits::mergeUnits()
{
    QFETCH(QString, name);
    QFETCH(double, factor);
    QFETCH(bool, custom);

    TConvCategories catalogue;
    TConvCategory* target = catalogue.AddCategory("Length");
    target->AddUnit("foot", false, 3.28084);
    target->AddUnit("Metre", false, 1.0);

    TConvCategories other;
    TConvCategory* source = other.AddCategory("Length");
    source->AddUnit("Foot", true, 99.0);
    source->AddUnit("Inch", true, 39.37);
    source->AddUnit("Chain", false, 0.0497);

    // Merging copies only units whose names are new to the target, with their factor and Custom
    // flag, into the target category.
    target->MergeUnits(*source);

    // Four units remain: "Foot" matched "foot", so it added nothing, and the target keeps its own
    // spelling.
    QCOMPARE(UnitNames(*target), (QStringList{"Chain", "foot", "Inch", "Metre"}));
    const int at = target->IndexOfUnit(name);
    QVERIFY(at >= 0);
    const TConvUnit* unit = target->Units(at);
    QCOMPARE(unit->Name, name);
    QCOMPARE(unit->Factor, factor);
    QCOMPARE(unit->Custom, custom);
    QCOMPARE(unit->Category, target);
    // The source keeps its own units.
    QCOMPARE(UnitNames(*source), (QStringList{"Chain", "Foot", "Inch"}));
    // Index 1 in the source's sorted order Chain, Foot, Inch is Foot, still with its own factor.
    QCOMPARE(source->Units(1)->Factor, 99.0);
}

void TestCatUnits::mergeCatalogues()
{
    TConvCategories catalogue;
    TConvCategory* pressure = catalogue.AddCategory("Pressure");
    pressure->AddUnit("Pascal", false, 1.0);

    TConvCategories source;
    TConvCategory* lower = source.AddCategory("pressure");
    lower->AddUnit("Torr", true, 0.0075);
    lower->AddUnit("PASCAL", true, 5.0);
    TConvCategory* temperature = source.AddCategory("Temperature");
    temperature->IsTemperature = true;
    temperature->AddUnit("Degrees Celsius", true, 1.0);

    // "pressure" matches "Pressure", so its units merge into the existing category, which keeps
    // the target's spelling. The clashing "PASCAL" leaves the shipped Pascal's factor 1.0 and
    // Custom false in place.
    catalogue.Merge(source);

    QCOMPARE(CategoryNames(catalogue), (QStringList{"Pressure", "Temperature"}));
    QCOMPARE(UnitNames(*pressure), (QStringList{"Pascal", "Torr"}));
    QCOMPARE(pressure->Units(0)->Factor, 1.0);
    QCOMPARE(pressure->Units(0)->Custom, false);
    QCOMPARE(pressure->Units(1)->Custom, true);
    // Only reading a file sets the flag, whatever the category is called.
    TConvCategory* merged = catalogue.FindCategory("temperature");
    QVERIFY(merged != nullptr);
    // The merged copy belongs to this catalogue and its unit points back to the copy, not to the
    // source objects.
    QCOMPARE(merged->IsTemperature, false);
    QCOMPARE(merged->Catalogue, &catalogue);
    QCOMPARE(merged->Units(0)->Category, merged);
    // A category created by AddCategory also starts with IsTemperature false, even with a
    // temperature-like name.
    QCOMPARE(catalogue.AddCategory("Temperature (2)")->IsTemperature, false);
    // The source still holds its own objects.
    QCOMPARE(source.Count(), 2);
    QCOMPARE(lower->UnitCount(), 2);
}

void TestCatUnits::removeUnit_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<bool>("dropIfEmpty");
    QTest::addColumn<bool>("categoryStays");

    QTest::newRow("last unit, drop") << 1 << true << false;
    QTest::newRow("last unit, keep") << 1 << false << true;
    QTest::newRow("not last, drop") << 2 << true << true;
}

void TestCatUnits::removeUnit()
{
    QFETCH(int, units);
    QFETCH(bool, dropIfEmpty);
    QFETCH(bool, categoryStays);

    TConvCategories catalogue;
    catalogue.AddCategory("Area");
    TConvCategory* category = catalogue.AddCategory("Custom stuff");
    TConvUnit* doomed = category->AddUnit("Widget", true, 2.0);
    if (units > 1)
        category->AddUnit("Gadget", true, 3.0);

    // RemoveUnit drops the whole category from the catalogue only when dropIfEmpty is set and the
    // removal leaves it with no units.
    category->RemoveUnit(doomed, dropIfEmpty);

    QCOMPARE(catalogue.IndexOf("Custom stuff") >= 0, categoryStays);
    // "Area" stays throughout, so the count is 2 when "Custom stuff" stays and 1 when it is
    // dropped.
    QCOMPARE(catalogue.Count(), categoryStays ? 2 : 1);
    // The category pointer is only used when the category is still in the catalogue.
    if (categoryStays) {
        QCOMPARE(category->IndexOfUnit("Widget"), -1);
        QCOMPARE(category->UnitCount(), units - 1);
    }
}

void TestCatUnits::removeUnitTouchesOnlyThatUnit()
{
    TConvCategories catalogue;
    TConvCategory* length = catalogue.AddCategory("Length");
    TConvCategory* area = catalogue.AddCategory("Area");
    length->AddUnit("Rod");
    TConvUnit* areaRod = area->AddUnit("Rod");

    // A unit that this category does not hold removes nothing here, even by the same name.
    length->RemoveUnit(areaRod, true);
    QCOMPARE(length->UnitCount(), 1);
    QCOMPARE(catalogue.Count(), 2);

    // After an unchecked rename two entries share a name; each removal takes its own unit.
    TConvUnit* first = length->AddUnit("Perch");
    TConvUnit* second = length->AddUnit("Pole");
    // Rename accepts a name that is already taken, which leaves two units whose names match when
    // case is ignored.
    second->Rename("PERCH");
    length->RemoveUnit(second, false);
    QCOMPARE(length->UnitCount(), 2);
    // Removal goes by object, not by name, so the remaining "perch" match is the first unit.
    QCOMPARE(length->Units(length->IndexOfUnit("perch")), first);
}

void TestCatUnits::rename_data()
{
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("expected");

    // Category holds Bar, Foot, Metre, Yard.
    QTest::newRow("to the front") << "Yard"
                                  << "acre" << QStringList{"acre", "Bar", "Foot", "Metre"};
    QTest::newRow("to the back") << "Bar"
                                 << "Zoll" << QStringList{"Foot", "Metre", "Yard", "Zoll"};
    QTest::newRow("stays in place") << "Foot"
                                    << "Fathom" << QStringList{"Bar", "Fathom", "Metre", "Yard"};
    QTest::newRow("case only") << "Metre"
                               << "METRE" << QStringList{"Bar", "Foot", "METRE", "Yard"};
}

void TestCatUnits::rename()
{
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QStringList, expected);

    TConvCategories catalogue;
    TConvCategory* category = catalogue.AddCategory("Test");
    for (const char* name : {"Yard", "Foot", "Metre", "Bar"})
        category->AddUnit(name, true, 2.5);
    // The unit is looked up by its old name before the rename.
    TConvUnit* unit = category->Units(category->IndexOfUnit(oldName));

    // Rename moves the unit to its sorted place. "Yard" renamed to "acre" goes from last to first,
    // and "Foot" renamed to "Fathom" stays second.
    unit->Rename(newName);

    QCOMPARE(unit->Name, newName);
    QCOMPARE(UnitNames(*category), expected);
    QCOMPARE(category->Units(category->IndexOfUnit(newName)), unit);
    // A rename that changes only the case still matches the old name, so the old-name check runs
    // only when the names differ under CompareNames.
    if (CompareNames(oldName, newName) != 0)
        QCOMPARE(category->IndexOfUnit(oldName), -1);
    // Renaming keeps the factor and Custom flag that AddUnit set.
    QCOMPARE(unit->Factor, 2.5);
    QCOMPARE(unit->Custom, true);
}

// Builds main without a GUI application. The .moc include supplies meta-object code for the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestCatUnits)
#include "TestCatUnits.moc"
