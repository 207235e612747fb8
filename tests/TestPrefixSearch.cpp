// Type-ahead's index against the plain scan from the top of the list, for every prefix of
// every name of a large catalogue in the list's own order.
#include "catalogue/CatUnits.h"
#include "core/PrefixSearch.h"
#include "core/RowOrder.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Names that mix letter case, accented letters (which the locale sorts beside their base
// letter, so runs of one prefix interleave), spaces, digits, repeats, letters outside Latin
// and a character beyond the basic plane.
std::vector<QString> Catalogue(const QLocale& locale, int count)
{
    static const QString pieces[] = {QStringLiteral("e"),
                                     QStringLiteral("E"),
                                     QStringLiteral("\u00e9"),
                                     QStringLiteral("\u00c9"),
                                     QStringLiteral("ee"),
                                     QStringLiteral("a"),
                                     QStringLiteral("\u00e4"),
                                     QStringLiteral("Ae"),
                                     QStringLiteral("ss"),
                                     QStringLiteral("\u00df"),
                                     QStringLiteral(" "),
                                     QStringLiteral("2"),
                                     QStringLiteral("-"),
                                     QStringLiteral("\u03a9"),
                                     QStringLiteral("\u03c9"),
                                     QStringLiteral("z"),
                                     QStringLiteral("\u0130"),
                                     QStringLiteral("i"),
                                     QString::fromUcs4(U"\U0001D400"),
                                     QStringLiteral("m")};
    QRandomGenerator random(4711);
    std::vector<TNamedRow> rows;
    for (int i = 0; i < count; ++i) {
        QString name;
        const int length = 1 + int(random.bounded(6));
        for (int k = 0; k < length; ++k)
            name += pieces[random.bounded(int(std::size(pieces)))];
        rows.push_back({name, quint64(i)});
    }
    SetNamesLocale(locale);
    SortRows(rows);
    std::vector<QString> names;
    for (const TNamedRow& row : rows)
        names.push_back(row.Name);
    return names;
}

} // namespace

class TestPrefixSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetNamesLocale(QLocale::system()); }
    void sameAsScan_data();
    void sameAsScan();
    void emptyList();
};

void TestPrefixSearch::sameAsScan_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

void TestPrefixSearch::sameAsScan()
{
    QFETCH(QLocale, locale);
    const std::vector<QString> names = Catalogue(locale, 2500);
    TPrefixIndex index;
    index.Build(int(names.size()), [&](int row) { return names[size_t(row)]; });
    int checked = 0;
    for (const QString& name : names) {
        for (qsizetype length = 0; length <= name.size(); ++length) {
            // Each prefix as written, in the other case, and continued by a character that
            // most of the list does not continue with.
            const QString prefix = name.left(length);
            for (const QString& typed : {prefix, prefix.toUpper(), prefix.toLower(), prefix + QLatin1Char('q')}) {
                const int expected = FindFirstByScan(names, typed);
                if (index.FindFirst(typed) != expected)
                    QFAIL(qPrintable(QStringLiteral("'%1': index %2, scan %3")
                                         .arg(typed)
                                         .arg(index.FindFirst(typed))
                                         .arg(expected)));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 10000);
}

void TestPrefixSearch::emptyList()
{
    TPrefixIndex index;
    QCOMPARE(index.FindFirst(QString()), -1);
    QCOMPARE(index.FindFirst(QStringLiteral("a")), -1);
    index.Build(0, [](int) { return QString(); });
    QCOMPARE(index.FindFirst(QStringLiteral("a")), -1);
}

QTEST_GUILESS_MAIN(TestPrefixSearch)
#include "TestPrefixSearch.moc"
