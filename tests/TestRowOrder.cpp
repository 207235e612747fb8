// The order of the window's lists: the catalogue's comparison of names, equal names in the
// order given, whichever path of the sort decides.
#include "catalogue/CatUnits.h"
#include "core/RowOrder.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

class TestRowOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetNamesLocale(QLocale::system()); }
    void sortRows_data();
    void sortRows();
    void nameOrderMatchesPlainSort_data();
    void nameOrderMatchesPlainSort();
    void sorterOnItsOwnThread_data() { sortRows_data(); }
    void sorterOnItsOwnThread();
};

void TestRowOrder::sortRows_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted"); // each name with the row it came from

    const QLocale c = QLocale::c();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("empty") << c << QStringList{} << QStringList{};
    QTest::newRow("letter case ignored") << c << QStringList{"b", "A", "c"} << QStringList{"A1", "b0", "c2"};
    QTest::newRow("equal names keep their order")
        << c << QStringList{"metre", "Metre", "METRE", "foot"} << QStringList{"foot3", "metre0", "Metre1", "METRE2"};
    QTest::newRow("shared first eight letters") << c << QStringList{"Pounds per square foot", "Pounds per cubic foot"}
                                                << QStringList{"Pounds per cubic foot1", "Pounds per square foot0"};
    // Moving the rows into order in place follows each cycle of the permutation: here a
    // cycle of four, a swap and a row that stays.
    QTest::newRow("several cycles") << c << QStringList{"d", "c", "a", "b", "e", "g", "f"}
                                    << QStringList{"a2", "b3", "c1", "d0", "e4", "f6", "g5"};
    // Past the eighth letter the names are folded as they are compared.
    QTest::newRow("agree beyond eight letters, in any case")
        << c << QStringList{"Kilogram-force metre", "KILOGRAM-FORCE", "kilogram-Force Metre", "Kilogram-force Metra"}
        << QStringList{"KILOGRAM-FORCE1", "Kilogram-force Metra3", "Kilogram-force metre0", "kilogram-Force Metre2"};
    QTest::newRow("prefix first") << c << QStringList{"Metres per", "Metre"} << QStringList{"Metre1", "Metres per0"};
    // The locale's collation puts accented letters beside their base letter, where the
    // case-folded text would put them after 'z'.
    QTest::newRow("accents by the locale")
        << english << QStringList{"Eclair", QStringLiteral("\u00C9b\u00E8ne"), "zinc"}
        << QStringList{QStringLiteral("\u00C9b\u00E8ne1"), "Eclair0", "zinc2"};
}

void TestRowOrder::sortRows()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);

    if (locale != QLocale::c() && QCollator(locale).compare(QStringLiteral("\u00C9"), QStringLiteral("f")) > 0)
        QSKIP("Qt has no locale collation here");
    SetNamesLocale(locale);
    std::vector<TNamedRow> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.push_back({names[i], quint64(i)});
    SortRows(rows);
    QStringList result;
    for (const TNamedRow& row : rows) {
        result << row.Name + QString::number(row.Value);
        // The rows hold the very names they were given, not copies: a list of 100,000
        // units shares its names with the catalogue.
        QVERIFY(row.Name.constData() == names[qsizetype(row.Value)].constData());
    }
    QCOMPARE(result, sorted);

    // The order of positions gives the same, the names left where they are.
    const std::vector<quint32> order =
        NameOrder(size_t(names.size()), [&names](size_t i, QString& name) { name = names[qsizetype(i)]; });
    QStringList byOrder;
    for (const quint32 position : order)
        byOrder << names[qsizetype(position)] + QString::number(position);
    QCOMPARE(byOrder, sorted);
}

// Thousands of names that share beginnings, differ in case and accents, and repeat: the
// order is the plain stable sort by the catalogue's comparison. Accented names take the
// comparison's own sort; names of plain letters the quicker one it checks.
void TestRowOrder::nameOrderMatchesPlainSort_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("count");
    const QStringList accented = {QStringLiteral("Kilo"),    QStringLiteral("kilo"),   QStringLiteral("\u00C9"),
                                  QStringLiteral("e"),       QStringLiteral("\u00E9"), QStringLiteral("gram"),
                                  QStringLiteral("-force "), QStringLiteral("metre"),  QStringLiteral("Z")};
    const QStringList plain = {QStringLiteral("Kilo"), QStringLiteral("kilo"),  QStringLiteral("gram"),
                               QStringLiteral("Gram"), QStringLiteral("metre"), QStringLiteral("s"),
                               QStringLiteral("a"),    QStringLiteral("Z")};
    QTest::newRow("C, accented") << QLocale::c() << accented << 3000;
    QTest::newRow("English, accented") << QLocale(QLocale::English, QLocale::UnitedStates) << accented << 3000;
    QTest::newRow("C, plain letters") << QLocale::c() << plain << 3000;
    QTest::newRow("English, plain letters") << QLocale(QLocale::English, QLocale::UnitedStates) << plain << 3000;
    // Long enough to be sorted in two halves at once and merged.
    QTest::newRow("C, plain letters, long list") << QLocale::c() << plain << 40000;
}

void TestRowOrder::nameOrderMatchesPlainSort()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, pieces);
    QFETCH(int, count);
    SetNamesLocale(locale);
    QRandomGenerator random(7);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name;
        const int parts = 1 + int(random.bounded(6));
        for (int k = 0; k < parts; ++k)
            name += pieces[random.bounded(int(pieces.size()))];
        names << name;
    }
    std::vector<quint32> plain(size_t(names.size()));
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = quint32(i);
    std::stable_sort(plain.begin(), plain.end(), [&names](quint32 a, quint32 b) {
        return CompareNames(names[qsizetype(a)], names[qsizetype(b)]) < 0;
    });
    // Written into the reader's buffer where it stands, as the glossary decodes its names.
    const std::vector<quint32> order = NameOrder(size_t(names.size()), [&names](size_t i, QString& name) {
        const QString& from = names[qsizetype(i)];
        name.resize(from.size());
        std::copy(from.begin(), from.end(), name.data());
    });
    QCOMPARE(order, plain);
    // The rows' sort reads the names where they are, by another path to the same order.
    std::vector<TNamedRow> rows;
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.push_back({names[i], quint64(i)});
    SortRows(rows);
    std::vector<quint32> byRows;
    for (const TNamedRow& row : rows)
        byRows.push_back(quint32(row.Value));
    QCOMPARE(byRows, plain);
}

// The sort done on a thread of its own, while the window is built, gives the same rows.
void TestRowOrder::sorterOnItsOwnThread()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);

    if (locale != QLocale::c() && QCollator(locale).compare(QStringLiteral("\u00C9"), QStringLiteral("f")) > 0)
        QSKIP("Qt has no locale collation here");
    SetNamesLocale(locale);
    std::vector<TNamedRow> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.push_back({names[i], quint64(i)});
    TRowSorter sorter(std::move(rows));
    QStringList result;
    for (const TNamedRow& row : sorter.Take()) {
        result << row.Name + QString::number(row.Value);
        QVERIFY(row.Name.constData() == names[qsizetype(row.Value)].constData());
    }
    QCOMPARE(result, sorted);
    // Taken once: nothing is left.
    QVERIFY(sorter.Take().empty());
}

QTEST_GUILESS_MAIN(TestRowOrder)
#include "TestRowOrder.moc"
