/*
 * Checks ShortUnitCaption, which gets a unit name and a predicate saying whether a text fits. It
 * returns either the whole name or a shortened one with an ellipsis (U+2026). The rows show that a
 * trailing parenthesised symbol is kept whole beside a cut name when it fits, and is dropped when
 * it does not.
 */
#include "core/UnitCaption.h"

#include <QTest>

// Captions of unit labels that are too narrow for the whole name; a label here holds a
// number of characters.
class TestUnitCaption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("caption");

        const QString calories = QString::fromUtf8("Calories per second square centimetre (cal_th/(s·cm²))");
        QTest::newRow("fits") << "Metres (m)" << 20 << "Metres (m)";
        QTest::newRow("fits exactly") << "Metres (m)" << 10 << "Metres (m)";
        // With room 36 the symbol stays whole, nested parentheses included, and the name before it
        // keeps its start and its end around the ellipsis.
        QTest::newRow("symbol with parentheses kept")
            << calories << 36 << QString::fromUtf8("Calories…entimetre (cal_th/(s·cm²))");
        QTest::newRow("only the symbol and a little") << calories << 19 << QString::fromUtf8("C… (cal_th/(s·cm²))");
        QTest::newRow("no symbol") << "Long tons-force per square inch" << 15 << QString::fromUtf8("Long to…re inch");
        QTest::newRow("symbol too long for the room") << calories << 10 << QString::fromUtf8("Calories…");
        QTest::newRow("parentheses inside, not at the end")
            << "Inches (US) of something long" << 12 << QString::fromUtf8("Inches…long");
        QTest::newRow("name that is all parentheses") << "(a very long symbol)" << 8 << QString::fromUtf8("(a v…ol)");
    }

    void caption()
    {
        QFETCH(QString, name);
        QFETCH(int, room);
        QFETCH(QString, caption);
        // Here a text fits when it has at most room characters, so each expected caption can be
        // counted by hand.
        const QString shown = ShortUnitCaption(name, [room](const QString& text) { return text.size() <= room; });
        QCOMPARE(shown, caption);
        // A caption that runs past the room must at least end in the ellipsis.
        QVERIFY(shown.size() <= room || shown.endsWith(QChar(0x2026)));
    }
};

QTEST_GUILESS_MAIN(TestUnitCaption)
#include "TestUnitCaption.moc"
