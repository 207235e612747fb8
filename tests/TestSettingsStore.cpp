/*
 * Checks how SettingsStore loads and saves the window's stored values in a QSettings INI file. It
 * also covers out-of-range, unreadable and missing values, the numbered recent-unit entries, the
 * plain string read and write helpers and the program's default store. Each test asks Settings()
 * for a new numbered file, which also becomes FPath, so FileText and any later reopen read the
 * file that test made last. initTestCase runs first: it switches Qt's standard paths to test mode
 * and points the default store into the same temporary folder. The last tests check RestoredIndex,
 * its halving counterpart on a list sorted by SortRows, and RestoredGeometry.
 */
#include "core/RowOrder.h"
#include "core/SettingsStore.h"
#include "core/defreg.h"
#include "tests/SettingsSandbox.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Removed with all its files when the test object is destroyed; every file of the run, the
    // sandboxed default store included, lives here.
    QTemporaryDir FDir;
    // Counts up across the whole run, so each call to Settings gets a name no earlier test used:
    // Tools1.conf, then Tools2.conf, and so on.
    int FFileNumber = 0;
    // Path of the file the latest Settings call made; tests that reopen or read the store must use
    // it before calling Settings again.
    QString FPath;

    // A fresh settings file holding the given INI text (nothing at all when empty).
    std::unique_ptr<QSettings> Settings(const QByteArray& ini = {})
    {
        // The pre-increment makes the first file Tools1.conf.
        FPath = FDir.filePath(QStringLiteral("Tools%1.conf").arg(++FFileNumber));
        // With no text nothing is written, so the store starts without any file at all.
        if (!ini.isEmpty()) {
            QFile file(FPath);
            // A short write stops the whole run, since every check after it would read something
            // other than the fixture given.
            if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
                qFatal("cannot write the fixture");
        }
        // The QFile above has gone out of scope and closed the file before QSettings reads it.
        return std::make_unique<QSettings>(FPath, QSettings::IniFormat);
    }

    QByteArray FileText() const
    {
        QFile file(FPath);
        // A missing or unreadable file reads as empty text rather than failing the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Standard locations that the code under test asks for then resolve to test folders rather
        // than the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Every later test writes inside this folder, so the rest cannot be trusted to run if it
        // was not made.
        QVERIFY(FDir.isValid());
        // The default store of the program must land in the temporary folder too.
        SandboxSettings(FDir.filePath(QStringLiteral("user")));
    }

    void firstRunLoadsNothing()
    {
        auto settings = Settings();
        // A fresh name with nothing written: the key does not exist and every value equals a
        // default-constructed one.
        const TSettingsLoad load = SettingsStore::LoadSettings(*settings);
        QVERIFY(!load.KeyExisted);
        QCOMPARE(load.Values, TStoredSettings());
    }

    void keyWithoutValuesGivesTableDefaults()
    {
        // Any value makes the key exist; the rest then take the table's defaults, which
        // differ from the first-run values of the window (precision 7, not 15).
        auto settings = Settings("[General]\nLastUpdateCheck=0\n");
        const TSettingsLoad load = SettingsStore::LoadSettings(*settings);
        QVERIFY(load.KeyExisted);
        const TStoredSettings& v = load.Values;
        QCOMPARE(v.Precision, 7);
        QCOMPARE(v.NumberFormat, quint8(0));
        QCOMPARE(v.UpdateCheck, 1);
        // Term is present as -1, not empty, once the key exists without a term.
        QCOMPARE(v.Term, std::optional<int>(-1));
        // With no stored position or size the window keeps its current geometry, as
        // restoredGeometry shows.
        QVERIFY(!v.PosX && !v.PosY && !v.PosW && !v.PosH);
        QVERIFY(v.Category.isEmpty() && v.FromUnitName.isEmpty() && v.ToUnitName.isEmpty());
        QVERIFY(v.RecentUnits.isEmpty());
    }

    void recentListAloneMakesTheKeyExist()
    {
        // A value in the MRU group alone, with nothing under General, still counts as the key
        // existing.
        auto settings = Settings("[MRU]\nFrom0=Metre\n");
        QVERIFY(SettingsStore::LoadSettings(*settings).KeyExisted);
    }

    void saveThenLoadRestoresEveryValue()
    {
        TStoredSettings saved;
        saved.PosX = -1200; // a position off every screen is kept as it is
        saved.PosY = 40;
        saved.PosW = 640;
        saved.PosH = 380;
        saved.Term = 42;
        saved.UpdateCheck = 2;
        saved.Precision = 20;
        saved.NumberFormat = 3;
        saved.Category = QStringLiteral("*All units");
        saved.FromUnitName = QStringLiteral("Pounds per square inch, gauge");
        saved.ToUnitName = QStringLiteral("Ångström");
        // A comma, which an unquoted INI value would read as a list, and a leading '@', which
        // QSettings uses to mark stored types, must both come back as the same text.
        saved.RecentUnits = {QStringLiteral("Foot"), QStringLiteral("Metre, 1"), QStringLiteral("@Inch")};
        {
            auto settings = Settings();
            // The inner block destroys this QSettings before the reread, so its changes reach the
            // file first.
            SettingsStore::SaveSettings(*settings, saved);
        }
        // Opened directly on FPath so the same file is read instead of Settings() making a new
        // one.
        auto settings = std::make_unique<QSettings>(FPath, QSettings::IniFormat);
        const TSettingsLoad load = SettingsStore::LoadSettings(*settings);
        QVERIFY(load.KeyExisted);
        QCOMPARE(load.Values, saved);
    }

    void saveWritesEveryTableValue()
    {
        TStoredSettings values;
        values.PosX = 1;
        values.PosY = 2;
        values.PosW = 3;
        values.PosH = 4;
        // Term 0 and a one-entry recent list give exactly one MRU key, From0.
        values.Term = 0;
        values.RecentUnits = {QStringLiteral("Metre")};
        auto settings = Settings();
        SettingsStore::SaveSettings(*settings, values);
        // Eleven values under General plus From0: the save writes every value of the table and
        // nothing else.
        QStringList expected = {
            QStringLiteral("Category"),     QStringLiteral("FromUnitName"), QStringLiteral("MRU/From0"),
            QStringLiteral("NumberFormat"), QStringLiteral("PosH"),         QStringLiteral("PosW"),
            QStringLiteral("PosX"),         QStringLiteral("PosY"),         QStringLiteral("Precision"),
            QStringLiteral("Term"),         QStringLiteral("ToUnitName"),   QStringLiteral("UpdateCheck")};
        // allKeys promises no order, so both lists are sorted before comparing.
        QStringList keys = settings->allKeys();
        keys.sort();
        expected.sort();
        QCOMPARE(keys, expected);
    }

    void saveNeverDeletesValues()
    {
        // An older, longer recent list and a term from an earlier run stay when this run
        // has a shorter list and no term selected; other programs' values stay too.
        auto settings = Settings("[General]\nTerm=17\nLastUpdateCheck=\"45000,5\"\nUnitDataVersion=1.5\n"
                                 "[MRU]\nFrom0=A\nFrom1=B\nFrom2=C\nFrom3=D\n");
        TStoredSettings values;
        // An empty Term leaves the stored 17 in place rather than removing it.
        values.Term.reset();
        // Two entries overwrite From0 and From1 only; From2 and From3 from the earlier run stay,
        // so the next load reads X, Y, C, D.
        values.RecentUnits = {QStringLiteral("X"), QStringLiteral("Y")};
        SettingsStore::SaveSettings(*settings, values);

        QSettings reread(FPath, QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("Term")).toString(), QStringLiteral("17"));
        // The quotes in the fixture make QSettings read 45000,5 as one string, not a list of two.
        QCOMPARE(reread.value(QStringLiteral("LastUpdateCheck")).toString(), QStringLiteral("45000,5"));
        QCOMPARE(reread.value(QStringLiteral("UnitDataVersion")).toString(), QStringLiteral("1.5"));
        const TSettingsLoad load = SettingsStore::LoadSettings(reread);
        QCOMPARE(load.Values.Term, std::optional<int>(17));
        QCOMPARE(load.Values.RecentUnits, (QStringList{"X", "Y", "C", "D"}));
    }

    void rangeRules_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("numberFormat");
        QTest::addColumn<int>("updateCheck");

        // Precision runs 0 to 20, NumberFormat 0 to 3 and UpdateCheck 0 to 2; a value outside
        // falls back to 7, 0 and 1 rather than to the nearest bound.
        QTest::newRow("in range") << QByteArray("Precision=0\nNumberFormat=3\nUpdateCheck=0") << 0 << 3 << 0;
        QTest::newRow("upper bounds") << QByteArray("Precision=20\nNumberFormat=0\nUpdateCheck=2") << 20 << 0 << 2;
        QTest::newRow("above range") << QByteArray("Precision=25\nNumberFormat=9\nUpdateCheck=3") << 7 << 0 << 1;
        QTest::newRow("negative") << QByteArray("Precision=-1\nNumberFormat=-1\nUpdateCheck=-1") << 7 << 0 << 1;
        // Precision 21 is one past 20 and NumberFormat 4 one past 3, so both take their defaults.
        QTest::newRow("just above") << QByteArray("Precision=21\nNumberFormat=4\nUpdateCheck=3") << 7 << 0 << 1;
        // Read as -1 or as 4294967295, this value lies outside 0 to 20 and gives 7.
        QTest::newRow("DWORD pattern of -1") << QByteArray("Precision=4294967295") << 7 << 0 << 1;
        // The precision does not even fit 64 bits; both values fall back, and UpdateCheck, absent
        // here, takes 1.
        QTest::newRow("huge") << QByteArray("Precision=99999999999999999999\nNumberFormat=256") << 7 << 0 << 1;
    }

    void rangeRules()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, precision);
        QFETCH(int, numberFormat);
        QFETCH(int, updateCheck);
        auto settings = Settings("[General]\n" + ini + "\n");
        const TStoredSettings v = SettingsStore::LoadSettings(*settings).Values;
        QCOMPARE(v.Precision, precision);
        // NumberFormat is a quint8, so it is widened before comparing with the int column.
        QCOMPARE(int(v.NumberFormat), numberFormat);
        QCOMPARE(v.UpdateCheck, updateCheck);
    }

    void unreadableValuesCountAsMissing_data()
    {
        QTest::addColumn<QByteArray>("ini");

        QTest::newRow("words") << QByteArray("Precision=high\nPosX=left\nTerm=none\nNumberFormat=sci");
        // Only whole decimal integers count: 3.5, 1.0 and 2e3 are treated as missing, and the
        // unquoted 1,5 reads as a list.
        QTest::newRow("fractions") << QByteArray("Precision=3.5\nPosX=1.0\nTerm=2e3\nNumberFormat=1,5");
        QTest::newRow("empty") << QByteArray("Precision=\nPosX=\nTerm=\nNumberFormat=");
        // A 0x prefix is not read as a number either.
        QTest::newRow("hexadecimal") << QByteArray("Precision=0x10\nPosX=0x10\nTerm=0x10\nNumberFormat=0x1");
        // Unquoted commas make QSettings read a list, which neither a number nor a name accepts.
        QTest::newRow("lists") << QByteArray("Precision=1, 2\nPosX=1, 2\nTerm=1, 2\nNumberFormat=1, 2\n"
                                             "Category=Length, Area\nFromUnitName=a, b\nToUnitName=c, d");
        // @ByteArray and @Variant mark values that QSettings stores as other types; numbers and
        // names alike treat them as missing.
        QTest::newRow("other stored types") << QByteArray(
            "Precision=@ByteArray(5)\nPosX=@ByteArray(5)\nTerm=@ByteArray(5)\nNumberFormat=@ByteArray(1)\n"
            "Category=@ByteArray(Length)\nFromUnitName=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
    }

    void unreadableValuesCountAsMissing()
    {
        QFETCH(QByteArray, ini);
        // The valid UpdateCheck also makes the key exist, whatever the row's other values.
        auto settings = Settings("[General]\nUpdateCheck=2\n" + ini + "\n");
        const TSettingsLoad load = SettingsStore::LoadSettings(*settings);
        QVERIFY(load.KeyExisted);
        const TStoredSettings& v = load.Values;
        QCOMPARE(v.Precision, 7);
        QCOMPARE(int(v.NumberFormat), 0);
        // An unreadable Term gives -1, the same as a key with no term.
        QCOMPARE(v.Term, std::optional<int>(-1));
        // An unreadable position stays empty rather than falling back to a number.
        QVERIFY(!v.PosX.has_value());
        QCOMPARE(v.Category, QString());
        QCOMPARE(v.FromUnitName, QString());
        QCOMPARE(v.ToUnitName, QString());
        // A bad value does not stop the values after it.
        QCOMPARE(v.UpdateCheck, 2);
    }

    void numericTextIsAString()
    {
        // A text store cannot tell "12" the unit name from 12 the number: it stays a name.
        auto settings = Settings("[General]\nFromUnitName=12\nCategory=\"Length, Area\"\n");
        const TStoredSettings v = SettingsStore::LoadSettings(*settings).Values;
        QCOMPARE(v.FromUnitName, QStringLiteral("12"));
        // The quoted text keeps its comma inside one string.
        QCOMPARE(v.Category, QStringLiteral("Length, Area"));
    }

    void recentListGaps_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected");

        // Slots From0 to From8 are read in order with gaps skipped, and the list stops at eight
        // names. With all nine slots filled From8 is dropped; with one gap it fills the eighth
        // place.
        QTest::newRow("three") << QByteArray("From0=A\nFrom1=B\nFrom2=C") << QStringList{"A", "B", "C"};
        QTest::newRow("three and From8") << QByteArray("From0=A\nFrom1=B\nFrom2=C\nFrom8=I")
                                         << QStringList{"A", "B", "C", "I"};
        // From9 lies past the last slot.
        QTest::newRow("From9 ignored") << QByteArray("From0=A\nFrom9=J") << QStringList{"A"};
        QTest::newRow("gap at start") << QByteArray("From1=B\nFrom5=F") << QStringList{"B", "F"};
        QTest::newRow("nine") << QByteArray("From0=A\nFrom1=B\nFrom2=C\nFrom3=D\nFrom4=E\nFrom5=F\nFrom6=G\nFrom7="
                                            "H\nFrom8=I")
                              << QStringList{"A", "B", "C", "D", "E", "F", "G", "H"};
        QTest::newRow("eight with a gap and From8")
            << QByteArray("From0=A\nFrom1=B\nFrom2=C\nFrom3=D\nFrom5=F\nFrom6=G\nFrom7=H\nFrom8=I")
            << QStringList{"A", "B", "C", "D", "F", "G", "H", "I"};
        // From01 is not slot 1, and To2 belongs to no slot.
        QTest::newRow("other names ignored") << QByteArray("From0=A\nFrom01=C\nTo2=D") << QStringList{"A"};
        // Windows compares value names without regard to case, in the registry and in its text
        // files alike; elsewhere the file's names are exact.
#ifdef Q_OS_WIN
        QTest::newRow("name in other letter case") << QByteArray("From0=A\nfrom1=B") << QStringList{"A", "B"};
#else
        QTest::newRow("name in other letter case") << QByteArray("From0=A\nfrom1=B") << QStringList{"A"};
#endif
        // An entry that reads as a list is skipped like a gap, and the slots after it are still
        // read.
        QTest::newRow("unreadable skipped") << QByteArray("From0=A\nFrom1=B, C\nFrom2=D") << QStringList{"A", "D"};
    }

    void recentListGaps()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        auto settings = Settings("[MRU]\n" + ini + "\n");
        QCOMPARE(SettingsStore::LoadSettings(*settings).Values.RecentUnits, expected);
    }

    void saveFailureIsReported()
    {
        // A store that cannot be written must not be reported as saved. The folder of this
        // file is a plain file, which no user, however privileged, can write into.
        auto blocker = Settings("[General]\nPrecision=7\n");
        // The folder of this path is the blocker file itself, so no file can be made there.
        QSettings settings(FPath + QStringLiteral("/Tools.conf"), QSettings::IniFormat);
        TStoredSettings values;
        values.Precision = 3;
        // The failure must surface as an ERegistryError from both the full save and the single
        // string write.
        QVERIFY_THROWS_EXCEPTION(ERegistryError, SettingsStore::SaveSettings(settings, values));
        QVERIFY_THROWS_EXCEPTION(ERegistryError,
                                 WriteRegistryString(settings, QStringLiteral("LastUpdateCheck"), QStringLiteral("1")));
    }

    void plainStringHelpers_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("expected");

        // Both without a file and with a file lacking the value, the caller's default comes back.
        QTest::newRow("no key") << QByteArray() << QStringLiteral("default");
        QTest::newRow("missing value") << QByteArray("[General]\nOther=1\n") << QStringLiteral("default");
        QTest::newRow("stored") << QByteArray("[General]\nUnitDataVersion=1.6\n") << QStringLiteral("1.6");
        // An empty stored string is returned as it is, not replaced by the default.
        QTest::newRow("empty string") << QByteArray("[General]\nUnitDataVersion=\n") << QString();
        // A value that reads as a list is not a string, so the default wins.
        QTest::newRow("not a string") << QByteArray("[General]\nUnitDataVersion=1, 6\n") << QStringLiteral("default");
    }

    void plainStringHelpers()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, expected);
        auto settings = Settings(ini);
        QCOMPARE(ReadRegistryString(*settings, QStringLiteral("UnitDataVersion"), QStringLiteral("default")), expected);
    }

    void plainWriteCreatesTheKey()
    {
        {
            auto settings = Settings();
            WriteRegistryString(*settings, QStringLiteral("LastUpdateCheck"), QStringLiteral("45123,25"));
        }
        // The raw file text, not a reread, shows that the write reached the file once the inner
        // block ended.
        QVERIFY(FileText().contains("LastUpdateCheck"));
        QSettings reread(FPath, QSettings::IniFormat);
        QCOMPARE(ReadRegistryString(reread, QStringLiteral("LastUpdateCheck"), QStringLiteral("0")),
                 QStringLiteral("45123,25"));
    }

    void defaultStoreIsTheUsersMorvexTools()
    {
        // The program's own store: one save, then every reader sees it.
        TStoredSettings values;
        values.Precision = 4;
        values.FromUnitName = QStringLiteral("Metre");
        // The overloads without a QSettings use the program's default store, which initTestCase
        // pointed into the temporary folder.
        SettingsStore::SaveSettings(values);
        const TSettingsLoad load = SettingsStore::LoadSettings();
        QVERIFY(load.KeyExisted);
        QCOMPARE(load.Values.Precision, 4);
        // The string helpers keyed by setting name read what SaveSettings wrote through the same
        // store.
        QCOMPARE(ReadRegistryString(SettingNames::FromUnitName, QString()), QStringLiteral("Metre"));
        WriteRegistryString(SettingNames::LastUpdateCheck, QStringLiteral("2"));
        QCOMPARE(ReadRegistryString(SettingNames::LastUpdateCheck, QStringLiteral("0")), QStringLiteral("2"));
        // The default store's file must lie under the temporary folder.
        QVERIFY(OpenMorvexSettings()->fileName().startsWith(FDir.path()));
    }

    void restoredIndex_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");

        const QStringList categories = {"*All units", "Length", "Pressure", "Temperature"};
        // A stored name that is not found, or is empty, falls back to entry 0; only with no
        // entries at all is the answer -1.
        QTest::newRow("all units") << categories << "*All units" << 0;
        QTest::newRow("same case") << categories << "Pressure" << 2;
        // Matching ignores letter case, accented letters included.
        QTest::newRow("other case") << categories << "pRESSURE" << 2;
        QTest::newRow("accented other case") << QStringList{"Metre", "Ångström"} << "ångström" << 1;
        QTest::newRow("gone") << categories << "Viscosity" << 0;
        QTest::newRow("empty text") << categories << "" << 0;
        // Among entries equal but for case the first wins: 'Bar' at 1, not 'BAR' at 2.
        QTest::newRow("first of two") << QStringList{"A", "Bar", "BAR"} << "bar" << 1;
        QTest::newRow("no entries") << QStringList() << "Length" << -1;
    }

    void restoredIndex()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        QCOMPARE(SettingsStore::RestoredIndex(entries, stored), expected);
    }

    // In a list in its shown order the halving search finds what the scan from the top
    // finds: every entry and its other cases, names that fall between entries, and names
    // that several entries equal.
    void restoredIndexInOrder_data()
    {
        QTest::addColumn<QStringList>("names");

        QTest::newRow("no entries") << QStringList();
        QTest::newRow("one entry") << QStringList{"Metre"};
        QTest::newRow("units") << QStringList{
            "Metre",  "Foot", "Inch", "Ångström", "Mile (nautical)", "mile", "Metre per second", "µm",
            "1/inch", "Zeta", "a",    "Bar"};
        QTest::newRow("names equal but for case") << QStringList{"Bar", "bar", "BAR", "Barn", "Ba", "b", "B", "bar"};
        QStringList many;
        // Multiplying by 7919 and taking the remainder by 1000 scatters the numbers (i=1 gives
        // 919, i=2 gives 838), and every third name gets an accented ending, so the sort reorders
        // the list.
        for (int i = 0; i < 500; ++i)
            many << QStringLiteral("Unit %1%2").arg(i * 7919 % 1000).arg(i % 3 == 0 ? QStringLiteral(" é") : QString());
        QTest::newRow("500 generated") << many;
    }

    void restoredIndexInOrder()
    {
        QFETCH(QStringList, names);
        std::vector<TNamedRow> rows;
        for (const QString& name : names)
            rows.push_back({name, 0});
        // RestoredIndexInOrder expects entries in SortRows order, so they are sorted the way the
        // window's lists are.
        SortRows(rows);
        QStringList entries;
        for (const TNamedRow& row : rows)
            entries << row.Name;
        // Texts that match nothing, sort before or after every entry, or share a beginning with
        // some entries.
        QStringList stored = {QString(), "Nothing like it", "zzz", "0", "Metre per", "Unit 5", "Bar", "BARN"};
        for (const QString& name : names)
            stored << name << name.toUpper() << name.toLower() << name + QLatin1Char('a') << name.chopped(1);
        for (const QString& text : std::as_const(stored))
            QCOMPARE(SettingsStore::RestoredIndexInOrder(entries, text), SettingsStore::RestoredIndex(entries, text));
    }

    void restoredGeometry_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("largeFonts");
        QTest::addColumn<QRect>("expected");

        // The window's current rectangle, kept whole when nothing is stored.
        const QRect current(10, 20, 619, 343);
        QTest::newRow("nothing stored") << false << false << current;
        // A stored position far off every screen is used as it is.
        QTest::newRow("stored") << true << false << QRect(-3000, 5000, 700, 400);
        // With large fonts only the stored position is taken and the current size stays.
        QTest::newRow("large fonts keep the size") << true << true << QRect(-3000, 5000, 619, 343);
    }

    void restoredGeometry()
    {
        QFETCH(bool, stored);
        QFETCH(bool, largeFonts);
        QFETCH(QRect, expected);
        TStoredSettings values;
        if (stored) {
            values.PosX = -3000;
            values.PosY = 5000;
            values.PosW = 700;
            values.PosH = 400;
        }
        QCOMPARE(SettingsStore::RestoredGeometry(values, QRect(10, 20, 619, 343), largeFonts), expected);
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
