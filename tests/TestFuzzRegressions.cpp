// Replays the inputs the fuzzers once found faults with (tests/fuzz-regressions/<target>/)
// through the same property checks the fuzz targets run (fuzz/FuzzChecks.h), in the
// ordinary build, so a mended fault stays mended.

#include "fuzz/FuzzChecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void replay_data();
    void replay();
};

void TestFuzzRegressions::initTestCase()
{
    InitFuzzChecks();
}

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("input");
    const QString source = qEnvironmentVariable("MORVEX_SOURCE_DIR");
    QVERIFY2(!source.isEmpty(), "MORVEX_SOURCE_DIR is not set");
    int count = 0;
    const TFuzzTarget* targets = FuzzTargets(count);
    for (int t = 0; t < count; ++t) {
        const QString name = QString::fromLatin1(targets[t].Name);
        // Every target runs at least on the empty input.
        QTest::addRow("%s/(empty)", targets[t].Name) << name << QByteArray();
        const QDir folder(source + QStringLiteral("/tests/fuzz-regressions/") + name);
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            QFile in(folder.filePath(file));
            QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.fileName()));
            QTest::addRow("%s/%s", targets[t].Name, qPrintable(file)) << name << in.readAll();
        }
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, input);
    const TFuzzTarget* check = FindFuzzTarget(target.toLatin1().constData());
    QVERIFY(check);
    try {
        check->Check(input);
    } catch (const TPropertyViolation& violation) {
        QFAIL(violation.What.c_str());
    }
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "TestFuzzRegressions.moc"
