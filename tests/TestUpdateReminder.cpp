// The update reminder's arithmetic: calendar days between the last reminder and now, the
// intervals, and the text the settings keep the moment in.

#include "core/Clock.h"
#include "core/UpdateReminder.h"

#include <QElapsedTimer>
#include <QTest>

using namespace UpdateReminder;

class TestUpdateReminder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isDue_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("last"); // as stored
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");
        const auto at = [](int y, int m, int d, int h = 12, int min = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, min));
        };
        const auto stored = [](const QDateTime& moment) { return DaysText(DaysSinceEpoch(moment), u'.'); };
        const QDateTime last = at(2026, 3, 1);
        QTest::newRow("monthly, 29 days") << 1 << stored(last) << last.addDays(29) << false;
        QTest::newRow("monthly, 30 days") << 1 << stored(last) << last.addDays(30) << true;
        QTest::newRow("two-monthly, 59 days") << 2 << stored(last) << last.addDays(59) << false;
        QTest::newRow("two-monthly, 60 days") << 2 << stored(last) << last.addDays(60) << true;
        QTest::newRow("23:59 to 00:01 thirty days later")
            << 1 << stored(at(2026, 3, 1, 23, 59)) << at(2026, 3, 31, 0, 1) << true;
        QTest::newRow("00:01 to 23:59 twenty-nine days later")
            << 1 << stored(at(2026, 3, 1, 0, 1)) << at(2026, 3, 30, 23, 59) << false;
        QTest::newRow("last reminder in the future") << 1 << stored(last.addDays(400)) << last << false;
        QTest::newRow("never, nothing stored") << 0 << NeverChecked << last << false;
        QTest::newRow("never, long ago") << 0 << stored(last.addYears(-3)) << last << false;
        QTest::newRow("nothing stored") << 1 << NeverChecked << last << true;
        QTest::newRow("another decimal separator") << 1 << "46082,5" << last << true;
        QTest::newRow("not a number") << 2 << "yesterday" << last << true;
        QTest::newRow("beyond any calendar") << 1 << "1e300" << last << true;
        QTest::newRow("other frequency counts monthly") << 7 << stored(last) << last.addDays(30) << true;
    }

    void isDue()
    {
        QFETCH(int, frequency);
        QFETCH(QString, last);
        QFETCH(QDateTime, now);
        QFETCH(bool, due);
        QCOMPARE(IsDue(frequency, last, now, u'.'), due);
    }

    void daysText_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << QChar(u'.') << "36526";
        QTest::newRow("evening, comma") << QDateTime(QDate(2000, 1, 1), QTime(18, 0)) << QChar(u',') << "36526,75";
        QTest::newRow("fifteen digits") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)) << QChar(u'.')
                                        << "36526.0000115741";
        QTest::newRow("the first day") << QDateTime(QDate(1899, 12, 30), QTime(6, 0)) << QChar(u'.') << "0.25";
    }

    void daysText()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QChar, decimal);
        QFETCH(QString, text);
        QCOMPARE(DaysText(DaysSinceEpoch(moment), decimal), text);
        // Read back with the same separator, the same calendar day.
        QCOMPARE(ElapsedDays(ReadDays(text, decimal), DaysSinceEpoch(moment)), 0);
    }

    void testClock()
    {
        const QDateTime now(QDate(2031, 5, 6), QTime(7, 8));
        Clock::SetTestDateTime(now);
        Clock::SetTestTickCount(0xFFFFFF00u);
        Clock::AdvanceTestTickCount(0x200);
        QCOMPARE(Clock::CurrentDateTime(), now);
        QCOMPARE(Clock::TickCount(), 0x100u);
        Clock::ResetTestClock();
        QVERIFY(Clock::CurrentDateTime() != now);
    }

    // The tick count runs from a moment long before the program, as the system's does: the
    // progress display's first half second after a fresh start is no different from any
    // other (counted from the program's start, a first report at tick 100 would be taken
    // for one that came 100 ms after the last display at tick 0, and not drawn).
    void tickCountIsTheSystems()
    {
        QElapsedTimer reference;
        reference.start();
        const auto system = quint32(quint64(reference.msecsSinceReference()));
        const quint32 ticks = Clock::TickCount();
        QVERIFY2(ticks - system < 1000u, qPrintable(QStringLiteral("%1 against %2").arg(ticks).arg(system)));
        QTest::qWait(20);
        QVERIFY(Clock::TickCount() - ticks >= 15u);
    }
};

QTEST_GUILESS_MAIN(TestUpdateReminder)
#include "TestUpdateReminder.moc"
