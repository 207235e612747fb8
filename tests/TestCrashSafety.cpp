// Crash safety of the writers that may be interrupted: each runs in a child process
// (CrashWriter) that is killed at random moments, without a chance to clean up (SIGKILL; on
// Windows TerminateProcess); after every kill the files on disk must be exactly their old or
// exactly their new content, and the program's loader must still load them.
//
// Writers: the save of the custom units, the conversion of both files of the old layout, and
// a data update's replacement of units.dat and terms.dat. A writer joins as a row of the
// table below and a mode of CrashWriter.

#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/legacycatunits.h"
#include "core/TermsFile.h"
#include "tests/CatalogueBytes.h"
#include "tests/CrashSafetyData.h"
#include "tests/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

int UnitCount(const TConvCategories& catalogue)
{
    int count = 0;
    for (int c = 0; c < catalogue.Count(); ++c)
        count += catalogue.Categories(c)->UnitCount();
    return count;
}

// Whether the glossary in the folder loads (for the data update's terms.dat rows).
bool TermsLoad(const QString& folder)
{
    QFile file(folder + QStringLiteral("terms.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TTermTable table;
    try {
        ReadTerms(file, table);
    } catch (const ETermsFormatError&) {
        return false;
    }
    return true;
}

void CopyFolder(const QString& from, const QString& to, const QStringList& names)
{
    for (const QString& name : names) {
        if (QFile::exists(from + name))
            QVERIFY(QFile::copy(from + name, to + name));
    }
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedWriter_data();
    void killedWriter();

private:
    // Starts the writer; returns once it said it is about to write.
    bool StartWriter(QProcess& process, const QString& mode, const QString& folder,
                     const QStringList& more = QStringList());
    void KillCustomSave(int kills);
    void KillLegacyConversion(int kills);
    void KillDataUpdate(int kills, const QString& file);

    QString FWriter;
    QRandomGenerator FRandom;
};

void TestCrashSafety::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    SetNamesLocale(QLocale::c());
    const QString bin = qEnvironmentVariable("MORVEX_BIN_DIR");
    QVERIFY2(!bin.isEmpty(), "MORVEX_BIN_DIR is not set");
    FWriter = Bytes::ProgramFile(bin, QStringLiteral("CrashWriter"));
    QVERIFY2(QFileInfo(FWriter).isExecutable(), qPrintable(FWriter));
    // A different series of moments every run; the seed is printed to repeat one.
    const quint32 seed = qEnvironmentVariableIsSet("MORVEX_CRASH_SEED")
                             ? quint32(qEnvironmentVariableIntValue("MORVEX_CRASH_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u (MORVEX_CRASH_SEED)", seed);
    FRandom.seed(seed);
}

bool TestCrashSafety::StartWriter(QProcess& process, const QString& mode, const QString& folder,
                                  const QStringList& more)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(FWriter, QStringList{mode, folder} + more);
    if (!process.waitForStarted(30000))
        return false;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(30000))
            return false;
    }
    return Bytes::PrintedText(process.readLine()) == "ready\n";
}

void TestCrashSafety::killedWriter_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("kills");
    QTest::newRow("custom units save") << "custom" << 120;
    QTest::newRow("old layout conversion of both files") << "legacy" << 120;
    QTest::newRow("data update of units.dat") << "units.dat" << 60;
    QTest::newRow("data update of terms.dat") << "terms.dat" << 60;
}

void TestCrashSafety::killedWriter()
{
    QFETCH(QString, writer);
    QFETCH(int, kills);
    if (writer == QLatin1String("custom"))
        KillCustomSave(kills);
    else if (writer == QLatin1String("legacy"))
        KillLegacyConversion(kills);
    else
        KillDataUpdate(kills, writer);
}

void TestCrashSafety::KillCustomSave(int kills)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    QVERIFY(Bytes::WriteFile(folder + "units.dat", CrashData::ShippedUnits()));

    QByteArray variants[2];
    for (int v = 0; v < 2; ++v) {
        TConvCategories catalogue;
        QVERIFY(LoadCatalogueFiles(catalogue, folder, true).Ok);
        CrashData::AddCustomUnits(catalogue, v);
        variants[v] = CustomUnitsBytes(catalogue);
    }
    QVERIFY(Bytes::WriteFile(folder + "custom.dat", variants[0]));

    int seen[2] = {0, 0};
    for (int kill = 0; kill < kills; ++kill) {
        QProcess process;
        QVERIFY(StartWriter(process, QStringLiteral("custom"), folder));
        QThread::usleep(FRandom.bounded(30000u));
        process.kill();
        QVERIFY(process.waitForFinished(30000));

        const QByteArray now = Bytes::ReadFile(folder + "custom.dat");
        QVERIFY2(now == variants[0] || now == variants[1],
                 qPrintable(QStringLiteral("custom.dat is neither old nor new after kill %1").arg(kill)));
        ++seen[now == variants[1] ? 1 : 0];
        TConvCategories catalogue;
        const TLoadResult loaded = LoadCatalogueFiles(catalogue, folder, true);
        QVERIFY2(loaded.Ok, qPrintable(loaded.Message));
        QCOMPARE(UnitCount(catalogue), CrashData::kCategories * (1 + CrashData::kUnitsPerCategory / 2));
    }
    qInfo("custom.dat after %d kills: first set %d times, second set %d times", kills, seen[0], seen[1]);
}

void TestCrashSafety::KillLegacyConversion(int kills)
{
    const QByteArray oldUnits = CrashData::OldShippedUnits();
    const QByteArray oldCustom = CrashData::OldUserUnits();
    const QStringList names{"units.dat", "custom.dat", "custom.dat.converted"};
    const int expectedUnits = CrashData::kCategories * (CrashData::kUnitsPerCategory * 5 / 4);

    // The converted contents, and how long the writer takes from "ready" to "done": not to
    // the end of its process, which under Wine takes longer than the conversion itself.
    QByteArray newUnits;
    QByteArray newCustom;
    qint64 duration = 0;
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + u'/';
        QVERIFY(Bytes::WriteFile(folder + "units.dat", oldUnits));
        QVERIFY(Bytes::WriteFile(folder + "custom.dat", oldCustom));
        QProcess process;
        QVERIFY(StartWriter(process, QStringLiteral("legacy"), folder));
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine())
            QVERIFY(process.waitForReadyRead(120000));
        duration = timer.nsecsElapsed() / 1000;
        QCOMPARE(Bytes::PrintedText(process.readLine()), QByteArray("done\n"));
        // The writer may have ended while its last line was read: waiting then says false.
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        newUnits = Bytes::ReadFile(folder + "units.dat");
        newCustom = Bytes::ReadFile(folder + "custom.dat");
        QVERIFY(newUnits.startsWith("11") && newCustom.startsWith("11"));
        QVERIFY(!QFile::exists(folder + "custom.dat.converted"));
    }

    int states[2][2] = {{0, 0}, {0, 0}};
    for (int kill = 0; kill < kills; ++kill) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + u'/';
        QVERIFY(Bytes::WriteFile(folder + "units.dat", oldUnits));
        QVERIFY(Bytes::WriteFile(folder + "custom.dat", oldCustom));
        QProcess process;
        QVERIFY(StartWriter(process, QStringLiteral("legacy"), folder));
        // The writing comes after the reading, in the second half of the writer's run.
        QThread::usleep(quint32(duration / 2) + FRandom.bounded(quint32(duration * 7 / 10 + 1)));
        process.kill();
        QVERIFY(process.waitForFinished(30000));

        const QByteArray units = Bytes::ReadFile(folder + "units.dat");
        const QByteArray custom = Bytes::ReadFile(folder + "custom.dat");
        QVERIFY2(units == oldUnits || units == newUnits,
                 qPrintable(QStringLiteral("units.dat is neither old nor new after kill %1").arg(kill)));
        QVERIFY2(custom == oldCustom || custom == newCustom,
                 qPrintable(QStringLiteral("custom.dat is neither old nor new after kill %1").arg(kill)));
        ++states[units == newUnits ? 1 : 0][custom == newCustom ? 1 : 0];
        if (QFile::exists(folder + "custom.dat.converted"))
            QCOMPARE(Bytes::ReadFile(folder + "custom.dat.converted"), newCustom);

        // The next start, in a copy so that every kill is judged on what the kill left.
        QTemporaryDir start;
        QVERIFY(start.isValid());
        const QString next = start.path() + u'/';
        CopyFolder(folder, next, names);
        TConvCategories catalogue;
        const TLoadResult loaded = LoadCatalogueFiles(catalogue, next, false);
        QVERIFY2(loaded.Ok, qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(loaded.Message)));
        QCOMPARE(UnitCount(catalogue), expectedUnits);
        QCOMPARE(Bytes::ReadFile(next + "units.dat"), newUnits);
        QCOMPARE(Bytes::ReadFile(next + "custom.dat"), newCustom);
    }
    qInfo("after %d kills (units.dat, custom.dat): old/old %d, old/new %d, new/old %d, new/new %d", kills, states[0][0],
          states[0][1], states[1][0], states[1][1]);
}

void TestCrashSafety::KillDataUpdate(int kills, const QString& file)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    const bool units = file == QLatin1String("units.dat");
    // Two complete files the update puts in place in turn: for units.dat the shipped units and
    // a smaller catalogue in the same layout; for terms.dat two glossaries.
    QByteArray variants[2];
    if (units) {
        variants[0] = CrashData::ShippedUnits();
        QVERIFY(Bytes::WriteFile(folder + "units.dat", variants[0]));
        TConvCategories catalogue;
        QVERIFY(LoadCatalogueFiles(catalogue, folder, true).Ok);
        CrashData::AddCustomUnits(catalogue, 1);
        variants[1] = CustomUnitsBytes(catalogue);
    } else {
        for (int v = 0; v < 2; ++v) {
            TTermTable table;
            for (int t = 1; t <= 200 * (v + 1); ++t)
                table.StoreTerm(quint64(t), QStringLiteral("Term %1 of set %2").arg(t).arg(v),
                                QStringLiteral("What term %1 means, at some length. ").arg(t).repeated(4));
            QBuffer buffer(&variants[v]);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            WriteTerms(buffer, table);
        }
    }
    QVERIFY(variants[0] != variants[1]);
    for (int v = 0; v < 2; ++v)
        QVERIFY(Bytes::WriteFile(folder + QStringLiteral("next-%1").arg(v), variants[v]));
    QVERIFY(Bytes::WriteFile(folder + file, variants[0]));

    int seen[2] = {0, 0};
    for (int kill = 0; kill < kills; ++kill) {
        QProcess process;
        QVERIFY(StartWriter(process, QStringLiteral("update"), folder, {file}));
        QThread::usleep(FRandom.bounded(30000u));
        process.kill();
        QVERIFY(process.waitForFinished(30000));
        const QByteArray now = Bytes::ReadFile(folder + file);
        QVERIFY2(now == variants[0] || now == variants[1],
                 qPrintable(QStringLiteral("%1 is neither old nor new after kill %2").arg(file).arg(kill)));
        ++seen[now == variants[1] ? 1 : 0];
        if (units) {
            TConvCategories catalogue;
            const TLoadResult loaded = LoadCatalogueFiles(catalogue, folder, true);
            QVERIFY2(loaded.Ok, qPrintable(loaded.Message));
        } else {
            QVERIFY(TermsLoad(folder));
        }
    }
    qInfo("%s after %d kills: first file %d times, second file %d times", qPrintable(file), kills, seen[0], seen[1]);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "TestCrashSafety.moc"
