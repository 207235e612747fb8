#include "core/TermsFileReader.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString Render(const TTermsFileResult& result)
{
    QStringList lines;
    lines << QStringLiteral("opened %1").arg(result.Opened);
    if (result.Error)
        lines << QStringLiteral("error %1").arg(*result.Error);
    for (const auto& [number, term] : result.Table.Entries())
        lines << QStringLiteral("%1|%2|%3").arg(number).arg(term.Name, term.Definition);
    return lines.join(u'\n');
}

} // namespace

// The glossary read on a thread of its own gives what the read on the caller's thread gives,
// the failures included, and hands it over once.
class TestTermsFileReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void readsAsTheCallerWould_data();
    void readsAsTheCallerWould();
    void resultNotTakenIsWaitedFor();
};

void TestTermsFileReader::readsAsTheCallerWould_data()
{
    // A null QByteArray stands for a missing file; "<folder>" for a folder in its place.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two terms") << QByteArray("2\x01Shaft\x01Turns.\x01"
                                             "1\x01Gear\x01Has teeth.\x01")
                               << "opened 1\n1|Gear|Has teeth.\n2|Shaft|Turns.";
    QTest::newRow("code page text") << QByteArray("7\x01"
                                                  "Caf\xE9\x01\x80 5\x01")
                                    << QStringLiteral("opened 1\n7|Café|€ 5");
    QTest::newRow("empty file") << QByteArray("") << "opened 1";
    QTest::newRow("missing") << QByteArray() << "opened 0";
    QTest::newRow("folder in its place") << QByteArray("<folder>") << "opened 0";
    QTest::newRow("malformed number") << QByteArray("1\x01Gear\x01Teeth.\x01x\x01T\x01"
                                                    "D\x01")
                                      << "opened 1\nerror Malformed glossary file";
}

void TestTermsFileReader::readsAsTheCallerWould()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("terms.dat"));
    if (bytes == "<folder>") {
        QVERIFY(QDir().mkpath(path));
    } else if (!bytes.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    const QString here = Render(TTermsFileReader::Read(path, TTermsKeeping::InFile));
    TTermsFileReader reader(path, TTermsKeeping::InFile);
    const QString there = Render(reader.Take());
    QCOMPARE(there, here);
    // The error names the fault at length; its start is enough here.
    QVERIFY2(here.startsWith(expected), qPrintable(here));
    if (!expected.contains(QLatin1String("error")))
        QCOMPARE(here, expected);
    // Handed over once: what is left is an empty result.
    QCOMPARE(Render(reader.Take()), QStringLiteral("opened 0"));
}

void TestTermsFileReader::resultNotTakenIsWaitedFor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("terms.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes;
    for (int i = 1; i <= 20000; ++i)
        bytes += QByteArray::number(i) + "\x01Term " + QByteArray::number(i) + "\x01" + QByteArray(40, 'd') + '\x01';
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Destroyed while it may still read: the thread ends before the reader is gone (the
    // sanitizer build sees a thread or a table left behind).
    auto reader = std::make_unique<TTermsFileReader>(path, TTermsKeeping::InFile);
    reader.reset();
    TTermsFileReader again(path, TTermsKeeping::InFile);
    QCOMPARE(again.Take().Table.Count(), 20000);
}

QTEST_GUILESS_MAIN(TestTermsFileReader)
#include "TestTermsFileReader.moc"
