// The converter page driven through its controls: categories, the two unit lists, type-ahead,
// the recent list, the value boxes, the factor line, copying, and refreshing after the
// preferences dialog or a reload.
#include "tests/gui/MainFormFixture.h"

#include "app/UnitListDelegate.h"
#include "catalogue/CatalogueFiles.h"
#include "core/NumberFormat.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace Fixture;

namespace {

// Every unit name of the standard data, in the order the unfiltered "*All units" list shows them.
// The first entry is what the page selects after a start or a reload, and it is the expected list
// whenever no category filters the input list.
const QStringList kAllNames = {
    "Degrees Celsius", "Degrees Fahrenheit", "Degrees Kelvin", "Degrees Rankine", "Feet",        "Grams",   "Hours",
    "Kilograms",       "Kilometres",         "Metres",         "Metric tonnes",   "Millimetres", "Minutes", "Pounds",
    "Seconds"};

// Finds the factor of a unit in the fixture's standard rows by exact name, so expected values
// follow the data files rather than fixed numbers. The output value for an input of 1 is
// `FactorOf(to) / FactorOf(from)`. For Metres to Kilometres that ratio gives 0.001, as the "typed
// number" row's 2500 → 2.5 shows.
double FactorOf(const QString& name)
{
    for (const TUnitRow& row : StandardUnits()) {
        if (name == QLatin1String(row.Name))
            return row.Factor;
    }
    // An unknown name is a mistake in the test itself, so `qFatal` stops the whole run rather than
    // handing back a factor that would make later comparisons fail misleadingly.
    qFatal("no unit %s", qPrintable(name));
    // Only satisfies the compiler: `qFatal` does not return.
    return 0;
}

} // namespace

// Each private slot is one Qt Test case, and the `_data` slots feed their namesakes row by row.
// `init` builds a fresh data folder and form before every case, so nothing carries over between
// cases. Cases that need other data reset `FForm`, rewrite the files in the same folder and start
// a new form there.
class TestMainFormConverter : public QObject
{
    Q_OBJECT

private:
    // Temporary folder that holds the data files for one case. It is released in `cleanup` after
    // the form.
    std::unique_ptr<QTemporaryDir> FDir;
    // The form under test, rebuilt by `init` for every case and replaced by cases that restart it
    // on other data or options.
    std::unique_ptr<TMainForm> FForm;

    // These accessors look the child up by object name on every call, so they stay valid after a
    // case replaces `FForm`.
    QListView* FromList() const { return Child<QListView>(*FForm, "LstFromUnits"); }
    QListView* ToList() const { return Child<QListView>(*FForm, "LstToUnits"); }
    QComboBox* Cats() const { return Child<QComboBox>(*FForm, "CmbCats"); }
    QComboBox* FromBox() const { return Child<QComboBox>(*FForm, "CmbFromUnit"); }
    QLineEdit* ToBox() const { return Child<QLineEdit>(*FForm, "EditToUnit"); }
    QLineEdit* FromValue() const { return Child<QLineEdit>(*FForm, "EditFromValue"); }
    QLineEdit* ToValue() const { return Child<QLineEdit>(*FForm, "EditToValue"); }
    QLineEdit* Factor() const { return Child<QLineEdit>(*FForm, "EditFactor"); }
    // Reads the form's own selected unit rather than what a list shows, so a test can tell the two
    // apart. The result is empty when no unit is selected, as after a failed reload.
    QString FromName() const { return FForm->FromUnit != nullptr ? FForm->FromUnit->Name : QString(); }
    QString ToName() const { return FForm->ToUnit != nullptr ? FForm->ToUnit->Name : QString(); }
    // Formats with the form's current settings, so expected texts use the same precision and
    // separators as the window.
    QString Formatted(double value) const { return FormatValue(value, FForm->FormatSettings()); }
    // "=x" is the number x as the window formats it; anything else is literal text.
    QString Expected(const QString& text) const
    {
        // For example, "=2.5" becomes `Formatted(2.5)`, while "N/A" or "x1" is compared as
        // written.
        return text.startsWith(QLatin1Char('=')) ? Formatted(text.mid(1).toDouble()) : text;
    }

    // Clicks the input list before the output list, because choosing an input unit rebuilds the
    // output list for that unit's category. The checks confirm both clicks took effect on the
    // form's state.
    void ChoosePair(const QString& from, const QString& to)
    {
        ClickItem(FromList(), from);
        ClickItem(ToList(), to);
        QCOMPARE(FromName(), from);
        QCOMPARE(ToName(), to);
    }

    // Goes through `setCurrentIndex` so the form's own index-change handling runs as it would for
    // a user pick. The check fails the test when the category is not listed.
    void ChooseCategory(const QString& text)
    {
        const int index = Cats()->findText(text);
        QVERIFY(index >= 0);
        Cats()->setCurrentIndex(index);
    }

    // Steps on a value box: "clear", "type:TEXT" (typed key by key), "paste:TEXT".
    void RunSteps(QLineEdit* box, const QStringList& steps)
    {
        for (const QString& step : steps) {
            if (step == QLatin1String("clear")) {
                // Selecting everything and pressing Delete empties the box through the keyboard,
                // so the box's editing signals fire as they would for a user.
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
            } else if (step.startsWith(QLatin1String("type:"))) {
                // `keyClicks` sends each character as its own key press. This lets the box refuse
                // single characters: the typed "2a5 0b0Z" arrives as "2500".
                QTest::keyClicks(box, step.mid(5));
            } else if (step.startsWith(QLatin1String("paste:"))) {
                // Pasting puts the whole text in at once. The "pasted letters" row shows that
                // pasted letters reach the box where typed ones do not. This step also replaces
                // whatever the clipboard held.
                QGuiApplication::clipboard()->setText(step.mid(6));
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            } else {
                // `QFAIL` records the failure and returns only from this helper, so the calling
                // test goes on to its own checks.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }

    // Sends a focus-out event straight to the combo box, so the form reacts to leaving the box
    // without a real focus change or an active window.
    void LeaveFromBox()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(FromBox(), &out);
    }

    // One settings sandbox for the whole run, created once in `initTestCase`.
    std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode redirects the standard locations. It is set before the sandbox and any form
        // exist, so no settings are read from or written to the user's real locations.
        QStandardPaths::setTestModeEnabled(true);
        FSettings = std::make_unique<TSettingsSandbox>();
    }

    void init()
    {
        // A new folder per case, so files one case rewrites or creates (such as custom.dat) cannot
        // affect the next.
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        // The standard units and terms must be on disk before the form starts, because the form
        // loads its catalogue from this folder.
        WriteStandardData(FDir->path());
        FForm = StartForm(FDir->path());
        // A start that asked to terminate means the data could not be loaded, and every check that
        // follows would be meaningless.
        QVERIFY(!FForm->TerminateRequested());
    }

    void cleanup()
    {
        // The form goes first, because it may still use files in the folder; only then is the
        // folder deleted.
        FForm.reset();
        FDir.reset();
    }

    // After start, the category box is on "*All units" and the first listed unit, Degrees Celsius,
    // is both the input and the output unit. That is why both values and the factor read 1. The
    // output list holds only that unit's category.
    void startsWithFirstUnits()
    {
        QCOMPARE(ItemTexts(Cats()), QStringList({"*All units", "Length", "Mass", "Temperature", "Time"}));
        QCOMPARE(Cats()->currentIndex(), 0);
        QCOMPARE(ItemTexts(FromList()), kAllNames);
        QCOMPARE(FromName(), QStringLiteral("Degrees Celsius"));
        QCOMPARE(ItemTexts(ToList()),
                 QStringList({"Degrees Celsius", "Degrees Fahrenheit", "Degrees Kelvin", "Degrees Rankine"}));
        QCOMPARE(ToName(), QStringLiteral("Degrees Celsius"));
        QCOMPARE(FromBox()->currentText(), QStringLiteral("Degrees Celsius"));
        QCOMPARE(ToBox()->text(), QStringLiteral("Degrees Celsius"));
        QCOMPARE(Child<QLabel>(*FForm, "LblCategory")->text(), QStringLiteral("Temperature"));
        QCOMPARE(FromValue()->text(), QStringLiteral("1"));
        QCOMPARE(ToValue()->text(), QStringLiteral("1"));
        QCOMPARE(Factor()->text(), QStringLiteral("1"));
    }

    // Each row names a label and the markup-like text it must show unchanged: the input unit, the
    // output unit, and the category.
    void namesShownAsPlainText_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");

        QTest::newRow("input unit") << "LblFromUnit"
                                    << "m<sup>2</sup>";
        QTest::newRow("output unit") << "LblToUnit"
                                     << "<i>Acres</i>";
        QTest::newRow("category") << "LblCategory"
                                  << "A<b>rea</b>";
    }

    // Names that look like markup are shown as written.
    void namesShownAsPlainText()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);

        // A separate folder and form for this case only, so the data files of `FForm` stay
        // untouched.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        WriteFile(dir.filePath(QStringLiteral("units.dat")),
                  UnitsFile({{"A<b>rea</b>", "m<sup>2</sup>", 1.0}, {"A<b>rea</b>", "<i>Acres</i>", 0.000247}}));
        WriteFile(dir.filePath(QStringLiteral("terms.dat")), StandardTerms());
        std::unique_ptr<TMainForm> form = StartForm(dir.path());
        QVERIFY(!form->TerminateRequested());
        // The units are selected through the form directly, by catalogue lookup, instead of
        // clicking rows whose text would be the same markup.
        TConvCategory* area = form->Catalogue().FindCategory(QStringLiteral("A<b>rea</b>"));
        QVERIFY(area != nullptr);
        form->SelectFromUnit(area->Units(area->IndexOfUnit(QStringLiteral("m<sup>2</sup>"))));
        form->SelectToUnit(area->Units(area->IndexOfUnit(QStringLiteral("<i>Acres</i>"))));

        auto* shownBy = form->findChild<QLabel*>(label);
        QVERIFY(shownBy != nullptr);
        QCOMPARE(shownBy->text(), shown);
        // `Qt::PlainText` keeps the label from reading the tags as rich text, whatever the text
        // looks like.
        QCOMPARE(shownBy->textFormat(), Qt::PlainText);
    }

    void categoryFilter_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("selected");

        // The four Mass units in list order. The "first unit of the category" row expects the
        // first of them, Grams.
        const QStringList mass = {"Grams", "Kilograms", "Metric tonnes", "Pounds"};
        QTest::newRow("current unit stays") << "Kilograms"
                                            << "Mass" << mass << "Kilograms";
        QTest::newRow("first unit of the category") << "Metres"
                                                    << "Mass" << mass << "Grams";
        QTest::newRow("back to all units") << "Pounds"
                                           << "*All units" << kAllNames << "Pounds";
    }

    // Every row first filters to Mass, then picks the row's category. If the current unit belongs
    // to the chosen category, it stays selected. Otherwise the first unit of that category is
    // taken. Going back to "*All units" lists everything and keeps the unit.
    void categoryFilter()
    {
        QFETCH(QString, start);
        QFETCH(QString, category);
        QFETCH(QStringList, listed);
        QFETCH(QString, selected);

        ClickItem(FromList(), start);
        ChooseCategory(QStringLiteral("Mass"));
        ChooseCategory(category);
        QCOMPARE(ItemTexts(FromList()), listed);
        QCOMPARE(SelectedText(FromList()), selected);
        QCOMPARE(FromName(), selected);
    }

    void chooseUnits_data()
    {
        QTest::addColumn<QString>("firstFrom");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("secondFrom");
        QTest::addColumn<QStringList>("toListed");
        QTest::addColumn<QString>("expectedTo");

        // Expected output lists after the second input unit: the Mass units for Kilograms, the
        // Length units for Metres.
        const QStringList mass = {"Grams", "Kilograms", "Metric tonnes", "Pounds"};
        const QStringList length = {"Feet", "Kilometres", "Metres", "Millimetres"};
        QTest::newRow("same category keeps the output unit") << "Grams"
                                                             << "Pounds"
                                                             << "Kilograms" << mass << "Pounds";
        QTest::newRow("another category takes its first unit") << "Grams"
                                                               << "Pounds"
                                                               << "Metres" << length << "Feet";
    }

    // Choosing another input unit of the same category leaves the output unit as it was. Choosing
    // one of another category switches the output to that category's first unit, here Feet for
    // Metres. The labels, the output box and the output value all follow.
    void chooseUnits()
    {
        QFETCH(QString, firstFrom);
        QFETCH(QString, to);
        QFETCH(QString, secondFrom);
        QFETCH(QStringList, toListed);
        QFETCH(QString, expectedTo);

        ChoosePair(firstFrom, to);
        ClickItem(FromList(), secondFrom);
        QCOMPARE(FromName(), secondFrom);
        QCOMPARE(ItemTexts(ToList()), toListed);
        QCOMPARE(ToName(), expectedTo);
        QCOMPARE(SelectedText(ToList()), expectedTo);
        QCOMPARE(ToBox()->text(), expectedTo);
        QCOMPARE(Child<QLabel>(*FForm, "LblFromUnit")->text(), secondFrom);
        QCOMPARE(Child<QLabel>(*FForm, "LblToUnit")->text(), expectedTo);
        // With the input value still 1, the output value is the plain ratio of the two factors,
        // for example Pounds over Kilograms.
        QCOMPARE(ToValue()->text(), Formatted(FactorOf(expectedTo) / FactorOf(secondFrom)));
    }

    // Down from Feet reaches Grams, which is in another category, so the output jumps to Grams,
    // the first Mass unit. Down in the output list gives Kilograms, and 1 gram shows as 0.001
    // kilograms. Up in the input list returns to Feet, and the category change sets the output to
    // Feet again.
    void arrowKeysFollowTheLists()
    {
        ClickItem(FromList(), QStringLiteral("Feet"));
        QTest::keyClick(FromList(), Qt::Key_Down);
        QCOMPARE(FromName(), QStringLiteral("Grams"));
        QCOMPARE(ToName(), QStringLiteral("Grams"));
        QTest::keyClick(ToList(), Qt::Key_Down);
        QCOMPARE(ToName(), QStringLiteral("Kilograms"));
        QCOMPARE(ToValue()->text(), Formatted(0.001));
        QTest::keyClick(FromList(), Qt::Key_Up);
        QCOMPARE(FromName(), QStringLiteral("Feet"));
        QCOMPARE(ToName(), QStringLiteral("Feet"));
    }

    void typeAhead_data()
    {
        QTest::addColumn<bool>("outputBox");
        QTest::addColumn<QString>("keys"); // '\b' is Backspace
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QString>("unit");

        // Completion takes the first name in list order that starts with the typed text, ignoring
        // case: "kil" finds Kilograms, and "m" finds Metres before Metric tonnes, Millimetres and
        // Minutes. The completed rest of the name stays highlighted. A letter that matches no name
        // keeps the text as typed, but the unit found so far stays selected. Backspace does not
        // complete, though the next letter does again.
        QTest::newRow("lower-case prefix completes") << false << "kil"
                                                     << "Kilograms"
                                                     << "ograms"
                                                     << "Kilograms";
        QTest::newRow("first of a shared prefix") << false << "m"
                                                  << "Metres"
                                                  << "etres"
                                                  << "Metres";
        QTest::newRow("letter no name continues") << false << "kilx"
                                                  << "Kilx"
                                                  << ""
                                                  << "Kilograms";
        QTest::newRow("backspace does not complete") << false << "met\b"
                                                     << "Met"
                                                     << ""
                                                     << "Metres";
        QTest::newRow("next letter completes again") << false << "met\bri"
                                                     << "Metric tonnes"
                                                     << "c tonnes"
                                                     << "Metric tonnes";
        QTest::newRow("output box") << true << "k"
                                    << "Kilometres"
                                    << "ilometres"
                                    << "Kilometres";
        // The output box only searches the output list, which holds Length units after Metres. So
        // "g" finds nothing, and the output unit stays Feet, the Length unit taken when Metres was
        // chosen.
        QTest::newRow("output box, other category") << true << "g"
                                                    << "g"
                                                    << ""
                                                    << "Feet";
    }

    void typeAhead()
    {
        QFETCH(bool, outputBox);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, highlighted);
        QFETCH(QString, unit);

        // Choosing Metres first fixes the output list to the Length units for every row.
        ClickItem(FromList(), QStringLiteral("Metres"));
        // Keys go to the combo box or output edit as a user's would, while the checks read the
        // line edit that shows the text.
        QWidget* target = outputBox ? static_cast<QWidget*>(ToBox()) : static_cast<QWidget*>(FromBox());
        QLineEdit* edit = outputBox ? ToBox() : FromBox()->lineEdit();
        // Everything is selected first, so the first key replaces the current name instead of
        // being added to it.
        edit->selectAll();
        // Each key is sent alone, so a Backspace lands between the letters exactly where the row
        // puts it.
        for (const QChar key : keys) {
            if (key == QLatin1Char('\b'))
                QTest::keyClick(target, Qt::Key_Backspace);
            else
                QTest::keyClicks(target, QString(key));
        }
        QCOMPARE(edit->text(), text);
        // The highlighted part is the completed rest of the name. It is empty when nothing was
        // completed, after Backspace or when no name matched.
        QCOMPARE(edit->selectedText(), highlighted);
        QCOMPARE(outputBox ? ToName() : FromName(), unit);
        if (!outputBox)
            QCOMPARE(Child<QLabel>(*FForm, "LblFromUnit")->text(), unit);
    }

    void recentList_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<int>("current");

        // Nine clicks on top of the initial "Degrees Celsius" entry make ten names. The list keeps
        // the eight most recent, newest first, so Feet and the initial entry are dropped.
        const QStringList nine = {"Feet",   "Grams",   "Hours",  "Kilograms", "Kilometres",
                                  "Metres", "Minutes", "Pounds", "Seconds"};
        const QStringList lastEight = {"Seconds",    "Pounds",    "Minutes", "Metres",
                                       "Kilometres", "Kilograms", "Hours",   "Grams"};
        QTest::newRow("nine units keep the last eight") << nine << false << lastEight << 0;
        // Clicking Kilograms again moves it to the top instead of listing it twice, and the list
        // stays at eight names.
        QTest::newRow("a listed name moves to the top")
            << (nine + QStringList{"Kilograms"}) << false
            << QStringList({"Kilograms", "Seconds", "Pounds", "Minutes", "Metres", "Kilometres", "Hours", "Grams"})
            << 0;
        // After one click the list is Feet, then the initial Degrees Celsius. Leaving the box
        // appends Feet at the end and makes that appended entry current, index 2.
        QTest::newRow("leaving adds the name once more")
            << QStringList{"Feet"} << true << QStringList({"Feet", "Degrees Celsius", "Feet"}) << 2;
        // The appended entry is trimmed again and the box keeps showing the name; the combo
        // box's own end of editing then makes the listed entry of that name current.
        QTest::newRow("leaving a full list changes it not") << nine << true << lastEight << 0;
    }

    void recentList()
    {
        QFETCH(QStringList, clicks);
        QFETCH(bool, leave);
        QFETCH(QStringList, recent);
        QFETCH(int, current);

        // Every click on the input list counts as a use of that unit for the recent list.
        for (const QString& name : clicks)
            ClickItem(FromList(), name);
        if (leave)
            LeaveFromBox();
        QCOMPARE(ItemTexts(FromBox()), recent);
        QCOMPARE(FromBox()->currentIndex(), current);
        // Whatever the list holds, the box shows and the form selects the last unit clicked.
        QCOMPARE(FromBox()->currentText(), clicks.last());
        QCOMPARE(FromName(), clicks.last());
    }

    void leavingShowsTheInputUnit_data()
    {
        QTest::addColumn<QString>("keys"); // '\b' is Backspace
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");

        QTest::newRow("completion cut short") << "met\b"
                                              << "Met"
                                              << "Metres";
        QTest::newRow("letter no name continues") << "kilx"
                                                  << "Kilx"
                                                  << "Kilograms";
        QTest::newRow("prefix only") << "ho"
                                     << "Hours"
                                     << "Hours";
    }

    // Leaving the input unit box with Tab makes the appended recent entry current: the box
    // shows the input unit's name, not the text typed.
    void leavingShowsTheInputUnit()
    {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, shown);

        // This case needs real focus, because the Tab key must move focus out of the box. The
        // window therefore has to be active first.
        FForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        ClickItem(FromList(), QStringLiteral("Feet"));
        FromBox()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(FromBox()->hasFocus());
        // Everything is selected first, so the typed keys replace the name Feet.
        FromBox()->lineEdit()->selectAll();
        for (const QChar key : keys) {
            if (key == QLatin1Char('\b'))
                QTest::keyClick(FromBox(), Qt::Key_Backspace);
            else
                QTest::keyClicks(FromBox(), QString(key));
        }
        // Confirms the typed text before leaving, so the later comparison shows that leaving, not
        // the typing, replaced it.
        QCOMPARE(FromBox()->lineEdit()->text(), typed);
        // A real Tab key, so the focus actually moves and the box's own end of editing runs.
        QTest::keyClick(FromBox(), Qt::Key_Tab);
        QVERIFY(!FromBox()->hasFocus());

        QCOMPARE(FromName(), shown);
        QCOMPARE(FromBox()->lineEdit()->text(), shown);
        // The name appended by leaving sits last and is the current entry.
        QCOMPARE(FromBox()->currentIndex(), FromBox()->count() - 1);
        QCOMPARE(FromBox()->itemText(FromBox()->count() - 1), shown);
    }

    // Picking an older entry in the recent list selects that unit in the input list as a search
    // would, and moves the name to the top of the recent list.
    void recentPickRunsTheSearch()
    {
        ClickItem(FromList(), QStringLiteral("Grams"));
        ClickItem(FromList(), QStringLiteral("Hours"));
        FromBox()->setCurrentIndex(FromBox()->findText(QStringLiteral("Grams")));
        QCOMPARE(FromName(), QStringLiteral("Grams"));
        QCOMPARE(SelectedText(FromList()), QStringLiteral("Grams"));
        QCOMPARE(FromBox()->itemText(0), QStringLiteral("Grams"));
    }

    void valueBoxes_data()
    {
        QTest::addColumn<bool>("outputBox");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("fromText");
        QTest::addColumn<QString>("toText");

        // Metres to Kilometres divides by 1000 for every row: 2500 → 2.5, 2e3 → 2, and 3 → 0.003.
        // Text that cannot be read as a number, including an empty box, shows "N/A" in the other
        // box.
        QTest::newRow("typed number") << false << QStringList{"clear", "type:2500"} << "2500"
                                      << "=2.5";
        QTest::newRow("letters and spaces are refused") << false << QStringList{"clear", "type:2a5 0b0Z"} << "2500"
                                                        << "=2.5";
        QTest::newRow("exponent letters pass") << false << QStringList{"clear", "type:2e3"} << "2e3"
                                               << "=2";
        QTest::newRow("pasted letters") << false << QStringList{"clear", "paste:abc"} << "abc"
                                        << "N/A";
        QTest::newRow("empty") << false << QStringList{"clear"} << ""
                               << "N/A";
        QTest::newRow("correction recovers") << false << QStringList{"clear", "paste:abc", "clear", "type:3"} << "3"
                                             << "=0.003";
        // Typing in the output box converts backwards: 2 kilometres shows 2000 metres in the input
        // box.
        QTest::newRow("output drives backwards") << true << QStringList{"clear", "type:2"} << "=2000"
                                                 << "2";
        QTest::newRow("output unreadable") << true << QStringList{"clear", "paste:x1"} << "N/A"
                                           << "x1";
    }

    // `Reverse` records which box drives the conversion. It must be set exactly when the row typed
    // into the output box.
    void valueBoxes()
    {
        QFETCH(bool, outputBox);
        QFETCH(QStringList, steps);
        QFETCH(QString, fromText);
        QFETCH(QString, toText);

        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Kilometres"));
        RunSteps(outputBox ? ToValue() : FromValue(), steps);
        QCOMPARE(FromValue()->text(), Expected(fromText));
        QCOMPARE(ToValue()->text(), Expected(toText));
        QCOMPARE(FForm->Reverse, outputBox);
    }

    void writtenTextShowsFromStart_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("box");

        // Each row names an action and the box whose cursor must then be at the start.
        QTest::newRow("result in the output box") << "type input"
                                                  << "EditToValue";
        QTest::newRow("result in the input box") << "type output"
                                                 << "EditFromValue";
        QTest::newRow("output unit chosen") << "choose output"
                                            << "EditToUnit";
        QTest::newRow("input unit chosen") << "choose input"
                                           << "CmbFromUnit";
        QTest::newRow("input box left") << "leave input box"
                                        << "CmbFromUnit";
        QTest::newRow("recent unit picked") << "pick recent"
                                            << "CmbFromUnit";
        QTest::newRow("input unit typed ahead") << "type ahead"
                                                << "CmbFromUnit";
    }

    // Every value and name the page writes into a box shows from its start, so that a long
    // result is read from its leading digits and a long name from its first word.
    void writtenTextShowsFromStart()
    {
        QFETCH(QString, action);
        QFETCH(QString, box);

        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Kilometres"));
        if (action == QLatin1String("type input")) {
            // A long input value and a long output value, so that a result too wide for its box
            // would otherwise show its end.
            RunSteps(FromValue(), {"clear", "type:0.0000000000066845871222684"});
        } else if (action == QLatin1String("type output")) {
            RunSteps(ToValue(), {"clear", "type:123456789012345678"});
        } else if (action == QLatin1String("choose output")) {
            ClickItem(ToList(), QStringLiteral("Millimetres"));
        } else if (action == QLatin1String("choose input")) {
            ClickItem(FromList(), QStringLiteral("Metric tonnes"));
        } else if (action == QLatin1String("leave input box")) {
            ClickItem(FromList(), QStringLiteral("Metric tonnes"));
            // The cursor is moved off the start first, so only the leaving can bring it back to 0.
            FromBox()->lineEdit()->setCursorPosition(3);
            LeaveFromBox();
        } else if (action == QLatin1String("pick recent")) {
            ClickItem(FromList(), QStringLiteral("Metric tonnes"));
            ClickItem(FromList(), QStringLiteral("Grams"));
            const int at = FromBox()->findText(QStringLiteral("Metric tonnes"));
            FromBox()->setCurrentIndex(at);
            // `setCurrentIndex` alone does not emit `activated`, which Qt only sends for user
            // picks. It is emitted by hand so the form handles it as a pick from the drop-down.
            Q_EMIT FromBox()->activated(at);
        } else if (action == QLatin1String("type ahead")) {
            FromBox()->lineEdit()->selectAll();
            QTest::keyClicks(FromBox(), QStringLiteral("metr"));
            // "metr" completes to Metres, with the caret after the typed letters.
            QCOMPARE(FromBox()->lineEdit()->text(), QStringLiteral("Metres"));
        }
        // The combo box's text lives in its line edit; the other boxes are found by name.
        const QLineEdit* edit =
            box == QLatin1String("CmbFromUnit") ? FromBox()->lineEdit() : Child<QLineEdit>(*FForm, qPrintable(box));
        if (action == QLatin1String("type ahead")) {
            // The caret stays where typing goes on; the rest of the name is highlighted.
            QCOMPARE(edit->cursorPosition(), 4);
            QCOMPARE(edit->selectedText(), QStringLiteral("es"));
        } else {
            // Cursor at 0 means the box shows the text from its first character.
            QCOMPARE(edit->cursorPosition(), 0);
        }
    }

    // An input unit of the same category keeps the output list, but the input value drives
    // the conversion again.
    void inputUnitChangeAfterTypingInOutput()
    {
        // 2 typed in the output box drives backwards to 2000 metres.
        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Kilometres"));
        RunSteps(ToValue(), {"clear", "type:2"});
        QVERIFY(FForm->Reverse);
        QCOMPARE(FromValue()->text(), Formatted(2000));
        ClickItem(FromList(), QStringLiteral("Millimetres"));
        QCOMPARE(ToName(), QStringLiteral("Kilometres"));
        QVERIFY(!FForm->Reverse);
        // After the input unit changes, the input box's 2000 drives again, now as millimetres:
        // 2000 mm is 0.002 km.
        QCOMPARE(FromValue()->text(), Formatted(2000));
        QCOMPARE(ToValue()->text(), Formatted(0.002));
    }

    // Choosing another output unit also gives the drive back to the input box. The 2000 metres
    // already there now convert to 2,000,000 millimetres.
    void unitChangeAfterTypingInOutput()
    {
        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Kilometres"));
        RunSteps(ToValue(), {"clear", "type:2"});
        QCOMPARE(FromValue()->text(), Formatted(2000));
        ClickItem(ToList(), QStringLiteral("Millimetres"));
        QVERIFY(!FForm->Reverse);
        QCOMPARE(FromValue()->text(), Formatted(2000));
        QCOMPARE(ToValue()->text(), Formatted(2000000));
    }

    void factorLine_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("factor"); // "ratio": the output factor over the input factor

        // Pairs of temperature units show a formula rather than a factor. Kelvin to Kelvin shows
        // "1". Linear pairs show the ratio of factors, which the test computes through
        // `Formatted`, also for a ratio that is not exact, such as Feet to Metres.
        QTest::newRow("C to F") << "Degrees Celsius"
                                << "Degrees Fahrenheit"
                                << "F = C * 9/5 + 32";
        QTest::newRow("C to R") << "Degrees Celsius"
                                << "Degrees Rankine"
                                << "R = C * 9/5 + 491.67";
        QTest::newRow("F to K") << "Degrees Fahrenheit"
                                << "Degrees Kelvin"
                                << "K = (F - 32) * 5/9 + 273";
        QTest::newRow("K to C") << "Degrees Kelvin"
                                << "Degrees Celsius"
                                << "C = K - 273";
        QTest::newRow("K to R") << "Degrees Kelvin"
                                << "Degrees Rankine"
                                << "R = (K - 273) * 9/5 + 491.67";
        QTest::newRow("R to F") << "Degrees Rankine"
                                << "Degrees Fahrenheit"
                                << "F = R - 459.67";
        QTest::newRow("R to K") << "Degrees Rankine"
                                << "Degrees Kelvin"
                                << "K = (R - 491.67) * 5/9 + 273";
        QTest::newRow("same scale") << "Degrees Kelvin"
                                    << "Degrees Kelvin"
                                    << "1";
        QTest::newRow("linear") << "Metres"
                                << "Kilometres"
                                << "ratio";
        QTest::newRow("linear, inexact") << "Feet"
                                         << "Metres"
                                         << "ratio";
    }

    void factorLine()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, factor);

        ChoosePair(from, to);
        // For linear rows the expected text is computed, so it uses the same rounding as the
        // window.
        if (factor == QLatin1String("ratio"))
            factor = Formatted(FactorOf(to) / FactorOf(from));
        QCOMPARE(Factor()->text(), factor);
    }

    void temperatureValues_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("expected");

        // 100 degrees Celsius in each other scale, the water boiling point in each.
        QTest::newRow("Fahrenheit") << "Degrees Fahrenheit" << 212.0;
        QTest::newRow("Kelvin") << "Degrees Kelvin" << 373.15;
        QTest::newRow("Rankine") << "Degrees Rankine" << 671.67;
    }

    void temperatureValues()
    {
        QFETCH(QString, to);
        QFETCH(double, expected);

        ChoosePair(QStringLiteral("Degrees Celsius"), to);
        RunSteps(FromValue(), {"clear", "type:100"});
        QCOMPARE(ToValue()->text(), Formatted(expected));
    }

    void copyConversion_data()
    {
        QTest::addColumn<bool>("outputBox");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clipboard");

        // The copied line always begins with the box that drives: typing in the output box puts
        // the millimetres first.
        QTest::newRow("input drives") << false << "3"
                                      << "3 Metres = 3000 Millimetres";
        QTest::newRow("output drives") << true << "5000"
                                       << "5000 Millimetres = 5 Metres";
    }

    void copyConversion()
    {
        QFETCH(bool, outputBox);
        QFETCH(QString, typed);
        QFETCH(QString, clipboard);

        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Millimetres"));
        RunSteps(outputBox ? ToValue() : FromValue(), {"clear", "type:" + typed});
        // Called directly, the same as the page's copy command.
        FForm->CopyConversion();
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void formResize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fromWidth");
        QTest::addColumn<int>("toLeft");
        QTest::addColumn<int>("toWidth");
        QTest::addColumn<int>("labelLeft");
        QTest::addColumn<int>("labelWidth");

        // Expected pixel positions for two group box widths. In both rows the output box starts 30
        // pixels after the input box's width, and the output label starts 6 pixels to its right
        // and is 6 pixels narrower. At 297 the two boxes differ by one pixel, 128 and 129.
        QTest::newRow("297") << 297 << 128 << 158 << 129 << 164 << 123;
        QTest::newRow("400") << 400 << 180 << 210 << 180 << 216 << 174;
    }

    void formResize()
    {
        QFETCH(int, width);
        QFETCH(int, fromWidth);
        QFETCH(int, toLeft);
        QFETCH(int, toWidth);
        QFETCH(int, labelLeft);
        QFETCH(int, labelWidth);

        auto* box = Child<QGroupBox>(*FForm, "BoxConversion");
        // Only the group box is resized, and its height is kept, so any change in the boxes comes
        // from the width alone.
        box->resize(width, box->height());
        QCOMPARE(FromValue()->width(), fromWidth);
        QCOMPARE(ToValue()->x(), toLeft);
        QCOMPARE(ToValue()->width(), toWidth);
        auto* label = Child<QLabel>(*FForm, "LblToUnit");
        QCOMPARE(label->x(), labelLeft);
        QCOMPARE(label->width(), labelWidth);
    }

    // The preferences dialog changes the catalogue; the page then shows it as it is.
    void refreshShowsAddedUnits()
    {
        // The pair is chosen before the change, so the refresh can be seen to keep it.
        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Feet"));
        // The unit is added straight to the form's catalogue, as the preferences dialog would, and
        // is flagged custom by the second argument, as the reread below confirms.
        FForm->Catalogue().FindCategory(QStringLiteral("Length"))->AddUnit(QStringLiteral("Cubits"), true, 1 / 0.4572);
        FForm->RefreshAfterPreferences();
        QVERIFY(ItemTexts(FromList()).contains(QStringLiteral("Cubits")));
        QVERIFY(ItemTexts(ToList()).contains(QStringLiteral("Cubits")));
        // The refresh keeps the selected units and the output row selection.
        QCOMPARE(FromName(), QStringLiteral("Metres"));
        QCOMPARE(ToName(), QStringLiteral("Feet"));
        QCOMPARE(SelectedText(ToList()), QStringLiteral("Feet"));

        TConvCategories reread;
        // A separate catalogue is read from the data folder, which proves the refresh saved the
        // added unit to disk and not only showed it.
        QCOMPARE(LoadCatalogueFiles(reread, FForm->DataFolder(), false).Ok, true);
        TConvCategory* length = reread.FindCategory(QStringLiteral("Length"));
        QVERIFY(length != nullptr);
        const int cubits = length->IndexOfUnit(QStringLiteral("Cubits"));
        QVERIFY(cubits >= 0);
        QVERIFY(length->Units(cubits)->Custom);
    }

    // Deleting the input unit falls back to the first listed unit, Degrees Celsius. That changes
    // the category, so the output becomes Degrees Celsius too.
    void refreshDropsDeletedUnits_data()
    {
        QTest::addColumn<bool>("deleteInput");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");

        // A deleted input unit gives way to the first listed unit, a deleted output unit to
        // the first unit of the input unit's category.
        QTest::newRow("input unit deleted") << true << "Degrees Celsius"
                                            << "Degrees Celsius";
        QTest::newRow("output unit deleted") << false << "Metres"
                                             << "Feet";
    }

    void refreshDropsDeletedUnits()
    {
        QFETCH(bool, deleteInput);
        QFETCH(QString, from);
        QFETCH(QString, to);

        TConvCategory* length = FForm->Catalogue().FindCategory(QStringLiteral("Length"));
        // Cubits is added and saved first, so it can be chosen and then deleted in a second
        // refresh.
        length->AddUnit(QStringLiteral("Cubits"), true, 1 / 0.4572);
        FForm->RefreshAfterPreferences();
        if (deleteInput)
            ChoosePair(QStringLiteral("Cubits"), QStringLiteral("Metres"));
        else
            ChoosePair(QStringLiteral("Metres"), QStringLiteral("Cubits"));

        length->RemoveUnit(length->Units(length->IndexOfUnit(QStringLiteral("Cubits"))), false);
        FForm->RefreshAfterPreferences();
        QVERIFY(!ItemTexts(FromList()).contains(QStringLiteral("Cubits")));
        QVERIFY(!ItemTexts(ToList()).contains(QStringLiteral("Cubits")));
        QCOMPARE(FromName(), from);
        QCOMPARE(ToName(), to);
        QCOMPARE(SelectedText(ToList()), to);
        // The output value follows the new pair. With Celsius on both sides the ratio is 1.
        QCOMPARE(ToValue()->text(), Formatted(FactorOf(to) / FactorOf(from)));
    }

    void refreshDropsRemovedCategory()
    {
        // A new category with one unit appears in the category box only after the refresh.
        TConvCategory* own = FForm->Catalogue().AddCategory(QStringLiteral("Widgets"));
        own->AddUnit(QStringLiteral("Wids"), true, 1.0);
        FForm->RefreshAfterPreferences();
        ChooseCategory(QStringLiteral("Widgets"));
        QCOMPARE(FromName(), QStringLiteral("Wids"));

        FForm->Catalogue().RemoveCategory(FForm->Catalogue().FindCategory(QStringLiteral("Widgets")));
        FForm->RefreshAfterPreferences();
        // When the chosen category is removed, the filter returns to "*All units" and the first
        // unit of all is selected.
        QCOMPARE(Cats()->currentText(), QStringLiteral("*All units"));
        QCOMPARE(ItemTexts(FromList()), kAllNames);
        QCOMPARE(FromName(), kAllNames.first());
    }

    void refreshInReadOnlyModeWritesNothing()
    {
        // The form is restarted with the read-only option, on the same folder and standard data.
        FForm.reset();
        FForm = StartForm(FDir->path(), {"/ReadOnly"});
        QVERIFY(FForm->ReadOnly());
        FForm->Catalogue().FindCategory(QStringLiteral("Mass"))->AddUnit(QStringLiteral("Stones"), true, 0.157473);
        FForm->RefreshAfterPreferences();
        QVERIFY(ItemTexts(FromList()).contains(QStringLiteral("Stones")));
        // Refreshing shows the new unit but creates no custom.dat in read-only mode.
        QVERIFY(!QFile::exists(FDir->filePath(QStringLiteral("custom.dat"))));
    }

    void failedSaveTellsChangesAreLost_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("customIsFolder");
        QTest::addColumn<QString>("fileError"); // how the message starts; computed for a folder

        // Two ways the save fails: a folder that takes custom.dat's name, and a unit name the file
        // cannot store. For the folder row, the expected message is filled in by the test, since
        // its path is known only at run time.
        QTest::newRow("custom.dat cannot be created") << "Stones" << true << QString();
        QTest::newRow("name outside the code page")
            << QStringLiteral("\u2126 stones") << false << NameNotStorableMessage(QStringLiteral("\u2126 stones"));
    }

    // custom.dat cannot be written after the dialog: the catalogue is read back from the
    // files, and the user learns both why and that the edits are gone.
    void failedSaveTellsChangesAreLost()
    {
        QFETCH(QString, unit);
        QFETCH(bool, customIsFolder);
        QFETCH(QString, fileError);

        if (customIsFolder) {
            // A folder with the file's name makes creating custom.dat fail.
            QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("custom.dat")));
            // The file's message, up to the system's reason.
            fileError = QString::fromLatin1(kCannotCreateFile)
                            .arg(QDir::toNativeSeparators(FDir->filePath(QStringLiteral("custom.dat"))), QString())
                            .trimmed();
        }
        ChoosePair(QStringLiteral("Metres"), QStringLiteral("Feet"));
        FForm->Catalogue().FindCategory(QStringLiteral("Mass"))->AddUnit(unit, true, 0.157473);
        // The refresh must throw `EConvError`. Reaching `QFAIL` means the save claimed success.
        try {
            FForm->RefreshAfterPreferences();
            QFAIL("the save reported success");
        } catch (const EConvError& error) {
            // The message is two lines joined by '\r': why the file failed, then that the custom
            // units were not saved.
            const QStringList lines = error.Message().split(QLatin1Char('\r'));
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines[0].startsWith(fileError), qPrintable(lines[0]));
            QCOMPARE(lines[1], QLatin1String(kCustomUnitsNotSaved));
        }
        // The added unit is gone from the catalogue, because the catalogue was read back from the
        // files.
        QCOMPARE(FForm->Catalogue().FindCategory(QStringLiteral("Mass"))->IndexOfUnit(unit), -1);
        QVERIFY(!ItemTexts(FromList()).contains(unit));
        QVERIFY(!ItemTexts(ToList()).contains(unit));
        // As after any reload: the first unit of all.
        QCOMPARE(Cats()->currentIndex(), 0);
        QCOMPARE(FromName(), kAllNames.first());
        // The page still works after the reload.
        ClickItem(FromList(), QStringLiteral("Pounds"));
        QCOMPARE(FromName(), QStringLiteral("Pounds"));
    }

    void reloadCatalogue()
    {
        ClickItem(FromList(), QStringLiteral("Pounds"));
        // The standard rows plus one more Mass unit, written over units.dat, so only the reload
        // can bring it in.
        std::vector<TUnitRow> rows = StandardUnits();
        rows.push_back({"Mass", "Ounces", 16 / 0.45359237});
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile(rows));
        FForm->ReloadCatalogue();
        QVERIFY(ItemTexts(FromList()).contains(QStringLiteral("Ounces")));
        // A reload starts over: the category filter is back on "*All units" and the first unit of
        // all is selected, not Pounds.
        QCOMPARE(Cats()->currentIndex(), 0);
        QCOMPARE(FromName(), kAllNames.first());
        ClickItem(FromList(), QStringLiteral("Ounces"));
        // Ounces belongs to Mass, so choosing it switches the output to Grams, the first Mass
        // unit.
        QCOMPARE(ToName(), QStringLiteral("Grams"));
    }

    // A name too long for its label keeps its symbol and shows whole in the tooltip; the
    // copied conversion has the whole name.
    void longNamesKeepTheirSymbol()
    {
        // The old form is released before its data files are replaced. custom.dat is removed so
        // only the two units written here exist.
        FForm.reset();
        // The data file holds this name as bytes. The form must read it as the same text as `full`
        // below, which the selection by that text checks.
        const QByteArray name = QByteArray("Calories per second square centimetre (cal_th/(s\xb7"
                                           "cm\xb2))");
        WriteFile(FDir->filePath(QStringLiteral("units.dat")),
                  UnitsFile({{"Heat Flux", "Watts per square metre (W/m\xb2)", 1.0},
                             {"Heat Flux", name.constData(), 2.3900573613766728e-5}}));
        QFile::remove(FDir->filePath(QStringLiteral("custom.dat")));
        FForm = StartForm(FDir->path());
        QVERIFY(!FForm->TerminateRequested());
        const QString full = QString::fromUtf8("Calories per second square centimetre (cal_th/(s·cm²))");
        ChoosePair(full, QStringLiteral("Watts per square metre (W/m\u00B2)"));

        auto* label = Child<QLabel>(*FForm, "LblFromUnit");
        // The tooltip carries the whole name, even when the label shows it shortened.
        QCOMPARE(label->toolTip(), full);
        QVERIFY2(label->text().endsWith(QString::fromUtf8(" (cal_th/(s·cm²))")), qPrintable(label->text()));
        // Measures the label's text wrapped at the label's width, with plenty of height, to see
        // whether it fits the label's height.
        const QRect needed =
            label->fontMetrics().boundingRect(QRect(QPoint(0, 0), QSize(label->contentsRect().width(), 10000)),
                                              Qt::TextWordWrap | int(label->alignment()), label->text());
        QVERIFY2(needed.height() <= label->contentsRect().height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(label->contentsRect().height())));

        // The copied conversion uses the whole name, not the label's shortened one.
        FForm->CopyConversion();
        QVERIFY2(QGuiApplication::clipboard()->text().contains(full), qPrintable(QGuiApplication::clipboard()->text()));
    }

    // Both unit lists draw their rows themselves, for speed: pixel for pixel as the style's
    // own drawing of the same shortened names does, with and without the focus.
    void unitRowsPaintAsTheStyle_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("focus");
        // Both lists, each with and without keyboard focus, because focus changes how the style
        // draws the current row.
        QTest::newRow("input list, focused") << "LstFromUnits" << true;
        QTest::newRow("input list, without focus") << "LstFromUnits" << false;
        QTest::newRow("output list, focused") << "LstToUnits" << true;
        QTest::newRow("output list, without focus") << "LstToUnits" << false;
    }

    void unitRowsPaintAsTheStyle()
    {
        QFETCH(QString, list);
        QFETCH(bool, focus);

        // Records messages instead of showing them, so no modal box can stop the case.
        TMessageRecorder messages;
        FForm.reset();
        const QByteArray name = QByteArray("Calories per second square centimetre (cal_th/(s\xb7"
                                           "cm\xb2))");
        WriteFile(FDir->filePath(QStringLiteral("units.dat")),
                  UnitsFile({{"Heat Flux", "Watts per square metre (W/m\xb2)", 1.0},
                             {"Heat Flux", name.constData(), 2.3900573613766728e-5},
                             {"Heat Flux",
                              "Btu per hour square foot (Btu/(h\xb7"
                              "ft\xb2))",
                              0.3170},
                             {"Length", "Metres (m)", 1.0},
                             {"Length", "Feet (ft)", 3.2808398950131}}));
        QFile::remove(FDir->filePath(QStringLiteral("custom.dat")));
        FForm = StartForm(FDir->path());
        QVERIFY(!FForm->TerminateRequested());
        // Shown and active, so the grabs below draw the lists as on screen.
        FForm->show();
        QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
        ChoosePair(QString::fromUtf8("Calories per second square centimetre (cal_th/(s·cm²))"),
                   QStringLiteral("Watts per square metre (W/m\u00B2)"));
        auto* view = Child<QListView>(*FForm, qPrintable(list));
        // The input value box takes the focus when the list must not have it.
        QWidget* elsewhere = Child<QLineEdit>(*FForm, "EditFromValue");
        (focus ? static_cast<QWidget*>(view) : elsewhere)->setFocus();
        QTRY_VERIFY(view->hasFocus() == focus);

        // The style's drawing of the rows, with the lists' shortening of the names.
        class TStyleDrawnRows : public TUnitListDelegate
        {
        public:
            using TUnitListDelegate::TUnitListDelegate;
            // Skips the lists' own row painting and lets the style draw, while keeping the rest of
            // `TUnitListDelegate`.
            void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
            {
                QStyledItemDelegate::paint(painter, option, index);
            }
        };
        const QImage drawn = view->viewport()->grab().toImage();
        // A second grab checks that drawing the same rows again, after the first paint, still
        // matches the style.
        const QImage drawnAgain = view->viewport()->grab().toImage();
        QAbstractItemDelegate* own = view->itemDelegate();
        TStyleDrawnRows byStyleDelegate;
        view->setItemDelegate(&byStyleDelegate);
        const QImage byStyle = view->viewport()->grab().toImage();
        // The list's own delegate is restored before the stack-held replacement goes out of scope.
        view->setItemDelegate(own);
        QCOMPARE(drawn, byStyle);
        QCOMPARE(drawnAgain, byStyle);
    }

    // The two unit lists (and the boxes above them) are equally wide and shorten a long name
    // alike, keeping its symbol, with no horizontal scroll bar; the recent units' drop-down
    // is wide enough for its longest name.
    void unitListsAlike()
    {
        // A failing wait must not end in the update reminder's modal question.
        TMessageRecorder messages;
        FForm.reset();
        const QByteArray name = QByteArray("Calories per second square centimetre (cal_th/(s\xb7"
                                           "cm\xb2))");
        // A long category name too: the category box above the output list must not widen
        // that column at the input list's cost.
        const char* category = "Heat flux density, irradiance and radiant exitance";
        WriteFile(FDir->filePath(QStringLiteral("units.dat")),
                  UnitsFile({{category, "Abcoulombs per square metre (abC/m\xb2)", 1.0},
                             {category, name.constData(), 2.3900573613766728e-5}}));
        FForm = StartForm(FDir->path());
        QVERIFY(!FForm->TerminateRequested());
        // At the minimum size, the long names and the long category compete hardest for width.
        FForm->resize(FForm->minimumSize());
        // The two columns share the width equally; an odd width leaves one pixel to one of
        // them (which width is odd depends on the style's frames and the font).
        const auto alike = [](int a, int b) { return qAbs(a - b) <= 1; };
        // `QTRY_` waits for the layout to settle through the event loop.
        QTRY_VERIFY2(alike(FromList()->width(), ToList()->width()),
                     qPrintable(QStringLiteral("%1 and %2").arg(FromList()->width()).arg(ToList()->width())));
        QVERIFY2(alike(FromBox()->width(), ToBox()->width()),
                 qPrintable(QStringLiteral("%1 and %2").arg(FromBox()->width()).arg(ToBox()->width())));
        const QString full = QString::fromUtf8("Calories per second square centimetre (cal_th/(s·cm²))");
        ChoosePair(full, full);
        // The same checks hold for both lists.
        for (QListView* list : {FromList(), ToList()}) {
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            // The row as drawn: as wide as the list, its text shortened to it, symbol kept.
            const QModelIndex index = list->currentIndex();
            QStyleOptionViewItem option;
            option.initFrom(list);
            // The rect the view gives the current row. It must span the whole viewport.
            option.rect = list->visualRect(index);
            QCOMPARE(option.rect.width(), list->viewport()->width());
            // The delegate asks for no more width than the viewport has, which keeps the
            // horizontal scroll bar away.
            QVERIFY(list->itemDelegate()->sizeHint(option, index).width() <= list->viewport()->width());
            auto* delegate = qobject_cast<TUnitListDelegate*>(list->itemDelegate());
            QVERIFY(delegate != nullptr);
            const QString shown = delegate->ShownText(option, index);
            QVERIFY2(shown != full && shown.endsWith(QString::fromUtf8(" (cal_th/(s·cm²))")), qPrintable(shown));
            // The shortened text really fits the viewport's width.
            QVERIFY(list->fontMetrics().horizontalAdvance(shown) < list->viewport()->width());
            // The delegate keeps the names it shortened: for another room it shortens anew,
            // as a delegate that never shortened a name does.
            const auto shownByNew = [&index](const QStyleOptionViewItem& at) {
                // A new delegate, so its result cannot come from names shortened before.
                TUnitListDelegate fresh;
                return fresh.ShownText(at, index);
            };
            QCOMPARE(shown, shownByNew(option));
            // A narrower width, a wider one, then the original again, so a shortening kept for one
            // width is never reused for another.
            for (const int width : {option.rect.width() - 60, option.rect.width() + 40, option.rect.width()}) {
                QStyleOptionViewItem resized = option;
                resized.rect.setWidth(width);
                QCOMPARE(delegate->ShownText(resized, index), shownByNew(resized));
            }
            // Checks that the narrower width really gives a different text, so the comparisons
            // above are not trivially equal.
            QVERIFY(delegate->ShownText(option, index) != [&] {
                QStyleOptionViewItem narrower = option;
                narrower.rect.setWidth(option.rect.width() - 60);
                return delegate->ShownText(narrower, index);
            }());
            // The item's text stays whole: the list's tooltip and the copy show all of it.
            QCOMPARE(list->currentIndex().data().toString(), full);
        }
        // The recent drop-down is not narrower than its longest name.
        QVERIFY(FromBox()->view()->minimumWidth() >= FromBox()->view()->fontMetrics().horizontalAdvance(full));
    }

    void boxesReadAsLabels_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("factor line") << "EditFactor";
        QTest::newRow("term name") << "LblTerm";
    }

    // The read-only boxes that stand for labels paint no field of their own: without text,
    // their place looks exactly as their parent paints it.
    void boxesReadAsLabels()
    {
        QFETCH(QString, box);
        auto* edit = Child<QLineEdit>(*FForm, qPrintable(box));
        // On its page, laid out as the user sees it.
        auto* pages = Child<QTabWidget>(*FForm, "PageControl");
        // Switches to the tab that holds the box, so the box is laid out and visible.
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(edit))
                pages->setCurrentIndex(i);
        }
        QTRY_VERIFY(edit->isVisible());
        // Without text, only the box's own frame and field could differ from the parent's
        // background.
        edit->setText(QString());
        QWidget* parent = edit->parentWidget();
        const QRect place = edit->geometry();
        // The parent as drawn over the box's place, box included.
        const QImage withBox = parent->grab(place).toImage().convertToFormat(QImage::Format_ARGB32);
        QPixmap bare(place.size());
        // Only the parent's background over the same place, drawn without its children, so the box
        // is left out.
        parent->render(&bare, QPoint(), QRegion(place), QWidget::DrawWindowBackground);
        QVERIFY(!withBox.isNull());
        QCOMPARE(withBox, bare.toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // With many categories the drop-down scrolls rather than growing past the window.
    void categoryDropDownFitsTheWindow()
    {
        FForm.reset();
        std::vector<QByteArray> names;
        // Sixty categories, named "Category 10" to "Category 69", one unit each.
        for (int i = 0; i < 60; ++i)
            names.push_back(QByteArray("Category ") + QByteArray::number(i + 10));
        std::vector<TUnitRow> rows;
        for (const QByteArray& name : names)
            rows.push_back({name.constData(), "Unit", 1.0});
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile(rows));
        QFile::remove(FDir->filePath(QStringLiteral("custom.dat")));
        FForm = StartForm(FDir->path());
        QVERIFY(!FForm->TerminateRequested());
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // The sixty categories plus "*All units".
        QCOMPARE(Cats()->count(), 61);

        Cats()->showPopup();
        // The popup is the view's top-level window, whose height is what could exceed the form's.
        QWidget* popup = Cats()->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY2(popup->height() < FForm->height(),
                 qPrintable(QStringLiteral("%1 >= %2").arg(popup->height()).arg(FForm->height())));
        // Closed again, so no open popup is left behind when the form is destroyed.
        Cats()->hidePopup();
    }

    // A recalculation clears the guard whatever it finds, also before any unit exists.
    void recalculateWithoutUnitsClearsUpdating()
    {
        FForm.reset();
        // A data file with no units, so the form starts without any input or output unit.
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), UnitsFile({}));
        QFile::remove(FDir->filePath(QStringLiteral("custom.dat")));
        FForm = StartForm(FDir->path());
        QVERIFY(!FForm->TerminateRequested());
        QVERIFY(FForm->FromUnit == nullptr && FForm->ToUnit == nullptr);
        // The flag is set by hand, so the check shows that `Recalculate` clears it even with
        // nothing to convert.
        FForm->Updating = true;
        FForm->Recalculate();
        QVERIFY(!FForm->Updating);
    }

    // A reload that fails leaves nothing that points into the emptied catalogue.
    void failedReloadLeavesNoUnits()
    {
        // Records the error message instead of showing a modal box.
        TMessageRecorder messages;
        // Announces one category that is not there.
        WriteFile(FDir->filePath(QStringLiteral("units.dat")), QByteArray("11\x01\0\0\0", 6));
        FForm->ReloadCatalogue();
        // One message, made of the two texts joined by '\r'.
        QCOMPARE(int(messages.Messages.size()), 1);
        QCOMPARE(messages.Messages[0].Text,
                 QLatin1String(kErrorOpeningDataFile) + QLatin1Char('\r') + QLatin1String(kInvalidDataFile));
        // The failed load asks the application to end, and the page is emptied: no rows, only
        // "*All units", no selected units.
        QVERIFY(FForm->TerminateRequested());
        QCOMPARE(FromList()->model()->rowCount(), 0);
        QCOMPARE(ToList()->model()->rowCount(), 0);
        QCOMPARE(ItemTexts(Cats()), QStringList{"*All units"});
        QVERIFY(FForm->FromUnit == nullptr && FForm->ToUnit == nullptr);
        // Nothing the user does on the empty page reaches a unit.
        FromBox()->lineEdit()->selectAll();
        QTest::keyClicks(FromBox(), QStringLiteral("me"));
        RunSteps(FromValue(), {"clear", "type:5"});
        LeaveFromBox();
        FForm->CopyConversion();
    }
};

// `QTEST_MAIN` supplies `main`, which creates the application object and runs every private slot.
// The moc include is needed because the class with `Q_OBJECT` is declared in this source file.
QTEST_MAIN(TestMainFormConverter)
#include "TestMainFormConverter.moc"
