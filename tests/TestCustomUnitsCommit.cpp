// The custom units editor's commit without its window: which working copies clash, and what
// the catalogue holds after one is applied.
#include "catalogue/CatUnits.h"
#include "core/CustomUnitsCommit.h"

#include <QTest>

namespace {

// A row of a working copy written as "Category|Name|Factor|LinkCategory|LinkName" (the link
// empty for a new unit); a deleted unit as "Category|Name".
TWorkingCopy MakeCopy(const QStringList& rows, const QStringList& deleted)
{
    TWorkingCopy copy;
    for (const QString& row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        // Categories are matched by exact name, so rows of one category are grouped in the order
        // the category first appears, and "Length" and "length" would become two categories.
        auto category = std::find_if(copy.Categories.begin(), copy.Categories.end(),
                                     [&](const TWorkingCategory& c) { return c.Name == f[0]; });
        if (category == copy.Categories.end()) {
            copy.Categories.push_back({f[0], {}});
            // push_back may reallocate the vector, so the iterator is taken anew from end()
            // instead of keeping the one from before the push.
            category = copy.Categories.end() - 1;
        }
        // value() instead of [] lets a row stop after its factor; the absent link fields then come
        // back as empty strings, which marks a new unit.
        category->Units.push_back({f[1], f[2].toDouble(), f.value(3), f.value(4)});
    }
    for (const QString& entry : deleted) {
        const QStringList f = entry.split(QLatin1Char('|'));
        // The name (f[1]) goes in before the category (f[0]), the reverse of the text order.
        copy.Deleted.push_back({f[1], f[0]});
    }
    return copy;
}

// Length holds two built-in and two custom units, Mine one custom unit.
void FillCatalogue(TConvCategories& catalogue)
{
    TConvCategory* length = catalogue.AddCategory(QStringLiteral("Length"));
    // The second argument is the Custom flag: Metre and Foot are built-in, so CustomUnits and the
    // expected lists never show them.
    length->AddUnit(QStringLiteral("Metre"), false, 1.0);
    length->AddUnit(QStringLiteral("Foot"), false, 3.28);
    length->AddUnit(QStringLiteral("Span"), true, 4.37);
    length->AddUnit(QStringLiteral("Cubit"), true, 2.18);
    catalogue.AddCategory(QStringLiteral("Mine"))->AddUnit(QStringLiteral("Widget"), true, 12.0);
}

// Every custom unit as "Category/Name=Factor", in catalogue order.
QStringList CustomUnits(const TConvCategories& catalogue)
{
    QStringList units;
    for (int c = 0; c < catalogue.Count(); ++c) {
        const TConvCategory* category = catalogue.Categories(c);
        for (int u = 0; u < category->UnitCount(); ++u) {
            const TConvUnit* unit = category->Units(u);
            if (unit->Custom)
                units << QStringLiteral("%1/%2=%3").arg(category->Name, unit->Name).arg(unit->Factor);
        }
    }
    return units;
}

// Each constant's link names its own category and name, so the row keeps its unit as it is; the
// factors match FillCatalogue, so a copy made only of these changes nothing.
const QString kSpan = QStringLiteral("Length|Span|4.37|Length|Span");
const QString kCubit = QStringLiteral("Length|Cubit|2.18|Length|Cubit");
const QString kWidget = QStringLiteral("Mine|Widget|12|Mine|Widget");

} // namespace

class TestCustomUnitsCommit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commit_data();
    void commit();
};

void TestCustomUnitsCommit::commit_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("deleted");
    // Empty when the copy is refused (clash names the row); otherwise the custom units after.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("clash"); // "category row,unit row" or empty
    QTest::addColumn<QStringList>("renames");

    const QStringList none;
    // Span is added before Cubit in FillCatalogue, yet Cubit is listed first: the listing follows
    // the catalogue's sorted order, not the row order.
    QTest::newRow("unchanged") << QStringList{kSpan, kCubit, kWidget} << none
                               << QStringList{"Length/Cubit=2.18", "Length/Span=4.37", "Mine/Widget=12"} << "" << none;
    // The link still names Span, so this row renames that object and changes its factor; the
    // change is reported as one rename, Span>Spans.
    QTest::newRow("rename and new factor")
        << QStringList{"Length|Spans|4.5|Length|Span", kCubit, kWidget} << none
        << QStringList{"Length/Cubit=2.18", "Length/Spans=4.5", "Mine/Widget=12"} << "" << QStringList{"Span>Spans"};
    // Each row links to the other's unit, so the factors follow the objects: Cubit ends with
    // Span's 4.37, and both renames are reported in row order.
    QTest::newRow("swapped names keep their objects")
        << QStringList{"Length|Cubit|4.37|Length|Span", "Length|Span|2.18|Length|Cubit", kWidget} << none
        << QStringList{"Length/Cubit=4.37", "Length/Span=2.18", "Mine/Widget=12"} << ""
        << QStringList{"Span>Cubit", "Cubit>Span"};
    // METRE matches the built-in Metre when case is ignored, so the copy is refused at category
    // row 0, unit row 0.
    QTest::newRow("built-in name in other case")
        << QStringList{"Length|METRE|4.37|Length|Span", kCubit, kWidget} << none << QStringList{} << "0,0" << none;
    // Ell and ell differ only in case; the clash names the second of the two, unit row 1.
    QTest::newRow("two rows of one name") << QStringList{"Length|Ell|4.37|Length|Span", "Length|ell|2.18|Length|Cubit"}
                                          << none << QStringList{} << "0,1" << none;
    // The deleted Span frees its name for a new unit with an empty link and factor 9; this is
    // neither a clash nor a rename.
    QTest::newRow("name of a deleted unit reused")
        << QStringList{kCubit, "Length|Span|9||", kWidget} << QStringList{"Length|Span"}
        << QStringList{"Length/Cubit=2.18", "Length/Span=9", "Mine/Widget=12"} << "" << none;
    // Moving Cubit creates the Ancient category; the name stays Cubit, so no rename is reported.
    QTest::newRow("moved to a new category")
        << QStringList{kSpan, "Ancient|Cubit|2.18|Length|Cubit", kWidget} << none
        << QStringList{"Ancient/Cubit=2.18", "Length/Span=4.37", "Mine/Widget=12"} << "" << none;
    // Deleting Widget leaves Mine with no units, so the category is removed as well, which the
    // last check of commit confirms.
    QTest::newRow("emptied category goes") << QStringList{kSpan, kCubit} << QStringList{"Mine|Widget"}
                                           << QStringList{"Length/Cubit=2.18", "Length/Span=4.37"} << "" << none;
}

void TestCustomUnitsCommit::commit()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, after);
    QFETCH(QString, clash);
    QFETCH(QStringList, renames);

    TConvCategories catalogue;
    FillCatalogue(catalogue);
    const TWorkingCopy copy = MakeCopy(rows, deleted);
    const std::optional<TNameClash> found = FindNameClash(catalogue, copy);
    // A found clash is written as "category row,unit row", so a null optional compares against the
    // empty clash column.
    QCOMPARE(found ? QStringLiteral("%1,%2").arg(found->CategoryRow).arg(found->UnitRow) : QString(), clash);

    std::vector<TUnitRename> made;
    if (!clash.isEmpty()) {
        // A refused copy changes nothing.
        QVERIFY_THROWS_EXCEPTION(EConvError, CommitWorkingCopy(catalogue, copy, &made));
        QCOMPARE(CustomUnits(catalogue), QStringList({"Length/Cubit=2.18", "Length/Span=4.37", "Mine/Widget=12"}));
        // No rename is reported for a refused copy, not even one met before the clash.
        QVERIFY(made.empty());
        return;
    }
    CommitWorkingCopy(catalogue, copy, &made);
    QCOMPARE(CustomUnits(catalogue), after);
    QStringList madeText;
    for (const TUnitRename& rename : made)
        madeText << rename.OldName + QLatin1Char('>') + rename.NewName;
    // Renames are compared in the order CommitWorkingCopy reported them.
    QCOMPARE(madeText, renames);
    // The Mine category exists after the commit exactly when Widget is still listed, so an emptied
    // category must be gone and not just left without units.
    QCOMPARE(catalogue.FindCategory(QStringLiteral("Mine")) != nullptr,
             after.contains(QStringLiteral("Mine/Widget=12")));
}

QTEST_GUILESS_MAIN(TestCustomUnitsCommit)
#include "TestCustomUnitsCommit.moc"
