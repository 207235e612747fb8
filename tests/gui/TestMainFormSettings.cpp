// The window's state between runs: what a first run chooses and writes, what a stored
// state restores, and how stored values that are out of range or no longer match are read.
#include "tests/gui/MainFormFixture.h"

#include "prefs/prefs.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Fixture;

namespace {

using TValues = QList<QPair<QString, QVariant>>;

} // namespace

// Each test gets a fresh temporary data directory and settings sandbox from init; cleanup stops
// the form before removing them, so anything saved at the program's end lands in the sandbox while
// it still exists.
class TestMainFormSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    // Tests read and write this sandbox's FileName() directly as an INI file, both to set up a
    // stored state before Start and to check what Stop wrote.
    std::unique_ptr<TSettingsSandbox> FSettings;
    std::unique_ptr<TMainForm> FForm;
    // Built with the form as its argument and reset before the form in Stop, so it never outlives
    // FForm.
    std::unique_ptr<TPrefsForm> FPrefs;

    // The program's start: the window, then the preferences dialog object, which restores.
    void Start()
    {
        // The form reads its data files from the temporary directory that init filled, or that a
        // test overwrote before calling Start.
        FForm = std::make_unique<TMainForm>(FDir->path());
        QVERIFY(!FForm->TerminateRequested());
        FPrefs = std::make_unique<TPrefsForm>(FForm.get());
        FForm->CompleteStartup();
    }

    // The program's end: the dialog object goes first and saves.
    void Stop()
    {
        // A second call does nothing, since resetting empty pointers is a no-op; cleanup calls
        // Stop even after tests that already stopped.
        FPrefs.reset();
        FForm.reset();
    }

    // Only the given keys are set and others in the file are left as they are, so successive calls
    // add up; the QSettings object writes the file when it goes out of scope, before any form is
    // built.
    void Store(const TValues& values)
    {
        QSettings settings(FSettings->FileName(), QSettings::IniFormat);
        for (const auto& [name, value] : values)
            settings.setValue(name, value);
    }

    // Text of the selected row in the form's list view with the given object name.
    QString Selected(const char* list) const { return SelectedText(Child<QListView>(*FForm, list)); }
    QString Category() const { return Child<QComboBox>(*FForm, "CmbCats")->currentText(); }

private Q_SLOTS:
    // Test mode points standard locations at test paths, so runs do not touch the user's own
    // files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        FSettings = std::make_unique<TSettingsSandbox>();
        // The expected names in the tests, such as Degrees Celsius, Feet and Pounds, come from
        // these standard data files.
        WriteStandardData(FDir->path());
    }

    // Stop must come first: it saves into the sandbox and directory that the next two lines
    // remove.
    void cleanup()
    {
        Stop();
        FSettings.reset();
        FDir.reset();
    }

    // With nothing stored, the form picks its defaults: precision 15, format 0, category "*All
    // units" and the first unit on both sides.
    void firstRunChoosesDefaultsAndWritesEverything()
    {
        Start();
        QCOMPARE(FForm->Precision, 15);
        QCOMPARE(FForm->NumberFormat, quint8(0));
        QCOMPARE(FForm->UpdateCheck, 1);
        QCOMPARE(Category(), QStringLiteral("*All units"));
        QCOMPARE(Selected("LstFromUnits"), QStringLiteral("Degrees Celsius"));
        QCOMPARE(Selected("LstToUnits"), QStringLiteral("Degrees Celsius"));
        const QPoint position = FForm->pos();
        const QSize size = FForm->size();
        Stop();

        // Reopening the file after Stop shows exactly what the program's end wrote.
        QSettings saved(FSettings->FileName(), QSettings::IniFormat);
        const QStringList written = {"PosX",     "PosY",         "PosW",       "PosH",
                                     "Term",     "UpdateCheck",  "Precision",  "NumberFormat",
                                     "Category", "FromUnitName", "ToUnitName", "MRU/From0"};
        for (const QString& name : written)
            QVERIFY2(saved.contains(name), qPrintable(name));
        // A first run writes no update-check time and no data-version keys.
        for (const char* name : {"LastUpdateCheck", "UnitDataVersion", "TermsDataVersion"})
            QVERIFY2(!saved.contains(QLatin1String(name)), name);
        QCOMPARE(saved.value(QStringLiteral("Precision")).toInt(), 15);
        QCOMPARE(saved.value(QStringLiteral("Category")).toString(), QStringLiteral("*All units"));
        QCOMPARE(saved.value(QStringLiteral("ToUnitName")).toString(), QStringLiteral("Degrees Celsius"));
        QCOMPARE(saved.value(QStringLiteral("Term")).toInt(), 2); // "Beam", first in order
        // The saved geometry is compared with the position and size read before Stop.
        QCOMPARE(QPoint(saved.value(QStringLiteral("PosX")).toInt(), saved.value(QStringLiteral("PosY")).toInt()),
                 position);
        QCOMPARE(QSize(saved.value(QStringLiteral("PosW")).toInt(), saved.value(QStringLiteral("PosH")).toInt()), size);
    }

    void storedStateIsRestored()
    {
        // Category and unit names are stored in the wrong letter case to show that restoring
        // matches them ignoring case; the recent keys jump from From2 to From8.
        Store({{"PosX", 40},
               {"PosY", 30},
               {"PosW", 900},
               {"PosH", 600},
               {"Term", 3},
               {"UpdateCheck", 2},
               {"Precision", 3},
               {"NumberFormat", 1},
               {"Category", "mass"},
               {"FromUnitName", "pounds"},
               {"ToUnitName", "GRAMS"},
               {"MRU/From0", "Pounds"},
               {"MRU/From1", "Feet"},
               {"MRU/From2", "Hours"},
               {"MRU/From8", "Seconds"}});
        Start();
        QCOMPARE(FForm->pos(), QPoint(40, 30));
        QCOMPARE(FForm->size(), QSize(900, 600));
        QCOMPARE(FForm->UpdateCheck, 2);
        QCOMPARE(FForm->Precision, 3);
        QCOMPARE(FForm->NumberFormat, quint8(1));
        // The category comes back in the data's own spelling, "Mass", not the stored "mass".
        QCOMPARE(Category(), QStringLiteral("Mass"));
        // The Mass category limits the from-list to its four units, in this order.
        QCOMPARE(ItemTexts(Child<QListView>(*FForm, "LstFromUnits")),
                 (QStringList{"Grams", "Kilograms", "Metric tonnes", "Pounds"}));
        QCOMPARE(Selected("LstFromUnits"), QStringLiteral("Pounds"));
        QCOMPARE(Selected("LstToUnits"), QStringLiteral("Grams"));
        // Stored Term 3 selects the term named Bending moment.
        QCOMPARE(SelectedText(Child<QListView>(*FForm, "LstTerms")), QStringLiteral("Bending moment"));
        // The units are shown in the restored number format.
        QCOMPARE(Child<QLineEdit>(*FForm, "EditFactor")->text(), QStringLiteral("453.592"));
        // Gaps in the recent list are skipped; From8 is the ninth name looked for.
        QCOMPARE(ItemTexts(Child<QComboBox>(*FForm, "CmbFromUnit")),
                 (QStringList{"Pounds", "Feet", "Hours", "Seconds"}));
    }

    // After a restart the restored selections are in view, also far down a long list and
    // on the page not shown first.
    void restoredSelectionsAreInView()
    {
        std::vector<TUnitRow> units;
        std::vector<QByteArray> names;
        std::vector<TTermRow> terms;
        names.reserve(80); // the rows point into the names
        for (int i = 0; i < 80; ++i) {
            names.push_back(QByteArray("Unit ") + QByteArray::number(100 + i));
            units.push_back({"Length", names.back().constData(), 1.0 + i});
            // Term i+1 is named Term 100+i, so stored Term 75 (i = 74) shows as Term 174 below;
            // likewise Unit 170 is row 70 of 80.
            terms.push_back({QByteArray::number(i + 1), QByteArray("Term ") + QByteArray::number(100 + i), "Text."});
        }
        // These long lists replace the standard data files written by init.
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile(units));
        WriteFile(FDir->filePath(QStringLiteral("terms.dat")), TermsFile(terms));
        // A small stored size keeps the lists short compared with their 80 rows.
        Store({{"Category", "Length"},
               {"FromUnitName", "Unit 170"},
               {"ToUnitName", "Unit 175"},
               {"Term", 75},
               {"PosW", 640},
               {"PosH", 420}});
        Start();
        // Shown and exposed first, because viewport rectangles of a window that was never shown do
        // not reflect the real layout.
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // QRect::contains with a rectangle needs the whole row inside the viewport, so a row cut
        // off at the edge counts as out of view.
        const auto inView = [](QListView* list) {
            return list->currentIndex().isValid() &&
                   list->viewport()->rect().contains(list->visualRect(list->currentIndex()));
        };
        auto* from = Child<QListView>(*FForm, "LstFromUnits");
        auto* to = Child<QListView>(*FForm, "LstToUnits");
        QCOMPARE(from->currentIndex().data().toString(), QStringLiteral("Unit 170"));
        QCOMPARE(to->currentIndex().data().toString(), QStringLiteral("Unit 175"));
        // QTRY_VERIFY retries until a timeout, since scrolling to the current row may happen later
        // in the event loop.
        QTRY_VERIFY(inView(from));
        QTRY_VERIFY(inView(to));
        // Page 1 holds the terms list; the check runs only after switching to it.
        Child<QTabWidget>(*FForm, "PageControl")->setCurrentIndex(1);
        auto* termList = Child<QListView>(*FForm, "LstTerms");
        QCOMPARE(termList->currentIndex().data().toString(), QStringLiteral("Term 174"));
        QTRY_VERIFY(inView(termList));
    }

    void restoredRecentNameMovesUp_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("recent");

        // Each row gives the stored recent names, the unit clicked, and the recent list expected
        // after the click.
        QTest::newRow("stored in small letters")
            << QStringList{"Hours", "feet"} << "Feet" << QStringList{"Feet", "Hours"};
        QTest::newRow("stored in capitals")
            << QStringList{"Feet", "HOURS", "Grams"} << "Hours" << QStringList{"Hours", "Feet", "Grams"};
        QTest::newRow("stored as written") << QStringList{"Feet", "Hours"} << "Hours" << QStringList{"Hours", "Feet"};
    }

    // Choosing a unit whose name the restored recent list holds in any letter case moves that
    // entry to the top instead of listing the name twice.
    void restoredRecentNameMovesUp()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, chosen);
        QFETCH(QStringList, recent);

        TValues values;
        // Stored names go to MRU/From0, From1 and on, with no gaps.
        for (int i = 0; i < stored.size(); ++i)
            values.append({QStringLiteral("MRU/From%1").arg(i), stored[i]});
        Store(values);
        Start();
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // Restored names keep their stored spelling, such as "feet" or "HOURS".
        QCOMPARE(ItemTexts(Child<QComboBox>(*FForm, "CmbFromUnit")), stored);
        // For the first row, stored {"Hours", "feet"} plus a click on Feet gives {"Feet",
        // "Hours"}: the lower-case entry is dropped and the list's spelling goes to the top.
        ClickItem(Child<QListView>(*FForm, "LstFromUnits"), chosen);
        QCOMPARE(ItemTexts(Child<QComboBox>(*FForm, "CmbFromUnit")), recent);
    }

    void restartFindsTheWindowAsLeft()
    {
        Start();
        auto* cats = Child<QComboBox>(*FForm, "CmbCats");
        cats->setCurrentIndex(cats->findText(QStringLiteral("Length")));
        ClickItem(Child<QListView>(*FForm, "LstFromUnits"), QStringLiteral("Feet"));
        ClickItem(Child<QListView>(*FForm, "LstToUnits"), QStringLiteral("Millimetres"));
        // The term is chosen by its number, which SelectedTermNumber reports after the restart.
        FForm->SelectTerm(4);
        // These fields are set directly and are written by Stop like any other state.
        FForm->NumberFormat = 2;
        FForm->Precision = 4;
        FForm->UpdateCheck = 0;
        // Captured after the clicks, so the second run is compared with the recent list as it was
        // left.
        const QStringList recent = ItemTexts(Child<QComboBox>(*FForm, "CmbFromUnit"));
        Stop();

        Start();
        QCOMPARE(Category(), QStringLiteral("Length"));
        QCOMPARE(Selected("LstFromUnits"), QStringLiteral("Feet"));
        QCOMPARE(Selected("LstToUnits"), QStringLiteral("Millimetres"));
        QCOMPARE(FForm->SelectedTermNumber(), std::optional<quint64>(4));
        QCOMPARE(FForm->NumberFormat, quint8(2));
        QCOMPARE(FForm->Precision, 4);
        QCOMPARE(FForm->UpdateCheck, 0);
        QCOMPARE(ItemTexts(Child<QComboBox>(*FForm, "CmbFromUnit")), recent);
    }

    void valuesOutOfRangeOrUnreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<int>("restored");

        // Precision keeps 0 through 20; out of range, missing or not a number it restores as 7,
        // unlike the 15 a first run picks when nothing is stored.
        QTest::newRow("Precision 25") << "Precision" << QVariant(25) << 7;
        QTest::newRow("Precision -1") << "Precision" << QVariant(-1) << 7;
        QTest::newRow("Precision 20") << "Precision" << QVariant(20) << 20;
        QTest::newRow("Precision 0") << "Precision" << QVariant(0) << 0;
        QTest::newRow("Precision missing") << "Precision" << QVariant() << 7;
        QTest::newRow("Precision not a number") << "Precision" << QVariant("many") << 7;
        // NumberFormat keeps values up to 3 and turns 9 into 0; UpdateCheck keeps 0 and turns 3
        // into 1.
        QTest::newRow("NumberFormat 9") << "NumberFormat" << QVariant(9) << 0;
        QTest::newRow("NumberFormat 3") << "NumberFormat" << QVariant(3) << 3;
        QTest::newRow("UpdateCheck 3") << "UpdateCheck" << QVariant(3) << 1;
        QTest::newRow("UpdateCheck 0") << "UpdateCheck" << QVariant(0) << 0;
    }

    void valuesOutOfRangeOrUnreadable()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(int, restored);
        // Something must be stored for the key to exist at all.
        Store({{"Category", "Length"}});
        // Rows with an invalid variant leave the key out, testing the missing case.
        if (stored.isValid())
            Store({{name, stored}});
        Start();
        // Picks the member the row names; NumberFormat is a quint8, so it is widened to compare
        // with the int column.
        const int value = name == QLatin1String("Precision")      ? FForm->Precision
                          : name == QLatin1String("NumberFormat") ? int(FForm->NumberFormat)
                                                                  : FForm->UpdateCheck;
        QCOMPARE(value, restored);
    }

    void storedNamesMatchIgnoringCase_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("restoredCategory");
        QTest::addColumn<QString>("restoredFrom");
        QTest::addColumn<QString>("restoredTo");

        // Each row stores a category and two unit names, then gives the names expected after
        // restoring.
        QTest::newRow("all units") << "*All units"
                                   << "Hours"
                                   << "Minutes"
                                   << "*All units"
                                   << "Hours"
                                   << "Minutes";
        QTest::newRow("all units in capitals") << "*ALL UNITS"
                                               << "hours"
                                               << "SECONDS"
                                               << "*All units"
                                               << "Hours"
                                               << "Seconds";
        QTest::newRow("category in small letters") << "time"
                                                   << "Minutes"
                                                   << "Hours"
                                                   << "Time"
                                                   << "Minutes"
                                                   << "Hours";
        // What no longer exists gives the first entry.
        QTest::newRow("gone") << "Volume"
                              << "Gallons"
                              << "Litres"
                              << "*All units"
                              << "Degrees Celsius"
                              << "Degrees Celsius";
        // A unit outside the stored category falls back to that category's first unit, Feet for
        // Length.
        QTest::newRow("unit of another category") << "Length"
                                                  << "Pounds"
                                                  << "Grams"
                                                  << "Length"
                                                  << "Feet"
                                                  << "Feet";
    }

    void storedNamesMatchIgnoringCase()
    {
        QFETCH(QString, category);
        QFETCH(QString, from);
        QFETCH(QString, to);
        Store({{"Category", category}, {"FromUnitName", from}, {"ToUnitName", to}});
        Start();
        // QTEST compares with the named column of the current data row.
        QTEST(Category(), "restoredCategory");
        QTEST(Selected("LstFromUnits"), "restoredFrom");
        QTEST(Selected("LstToUnits"), "restoredTo");
    }

    void savedValuesAreNeverDeleted()
    {
        // A shorter recent list leaves the older names in place.
        Store({{"Category", "Time"},
               {"FromUnitName", "Hours"},
               {"MRU/From0", "Hours"},
               {"MRU/From5", "Kilograms"},
               {"MRU/From7", "Feet"}});
        // The restored recent list has three names, the gaps skipped, yet the checks below show
        // From7 still holds its old name after saving.
        Start();
        Stop();
        QSettings saved(FSettings->FileName(), QSettings::IniFormat);
        // From0 holds the same name it was stored with.
        QCOMPARE(saved.value(QStringLiteral("MRU/From0")).toString(), QStringLiteral("Hours"));
        QCOMPARE(saved.value(QStringLiteral("MRU/From7")).toString(), QStringLiteral("Feet"));
    }

    void failedDataFileSavesNothing()
    {
        Store({{"Precision", 4}});
        // Without units.dat, construction fails and the form asks to terminate.
        QFile::remove(FDir->filePath(QStringLiteral("units.dat")));
        TMessageRecorder messages;
        // No preferences object is built here, unlike in Start.
        FForm = std::make_unique<TMainForm>(FDir->path());
        QVERIFY(FForm->TerminateRequested());
        // Saving is called explicitly on the failed form; the check below shows it writes no new
        // keys.
        FForm->SaveSettings();
        FForm.reset();
        QSettings saved(FSettings->FileName(), QSettings::IniFormat);
        // Only the key stored before the start remains in the file.
        QCOMPARE(saved.allKeys(), QStringList{QStringLiteral("Precision")});
    }
};

// QTEST_MAIN builds the application object and runs the private slots, calling init and cleanup
// around each test function and each data row.
QTEST_MAIN(TestMainFormSettings)
#include "TestMainFormSettings.moc"
