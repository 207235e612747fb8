/*
 * Tests the custom units page of the preferences dialog. The page builds a working copy of the
 * catalogue's custom units as a tree, the user's edits change only that copy, ValidateWorkingCopy
 * checks it, and CommitCustomUnits writes it into the catalogue. init gives each test a fresh
 * catalogue and page, with hooks that answer message boxes and the input box and record what they
 * were shown. Run replays edits written as text, so a data row can set up a state in a few words,
 * and Dump turns a catalogue into one line to compare. The later tests start the main window on
 * files in a temporary folder to check the dialog, custom.dat and the converter around the page.
 */
#include "prefs/CustomUnits.h"

#include "tests/gui/MainFormFixture.h"

#include "app/ElidedLabel.h"
#include "app/PopupHelp.h"
#include "app/kestmsgdlg.h"
#include "catalogue/CatUnits.h"
#include "catalogue/CatalogueFiles.h"
#include "prefs/prefs.h"
#include "tests/SettingsSandbox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <new>

namespace {

// Length: two built-in units (one of factor 1) and two custom ones. Mass: built-in units
// none of which has factor 1, one custom unit. Speed: custom units only. Area: built-in
// only. Temperature: the category read from the data files, which takes no custom units.
std::unique_ptr<TConvCategories> MakeCatalogue()
{
    // A factor is how many of the unit make one base unit, so a unit's list text is the
    // reference's factor divided by its own. Furlong 0.25 against Metres 1 reads 1/0.25 = 4
    // Metres.
    auto catalogue = std::make_unique<TConvCategories>();
    TConvCategory* length = catalogue->AddCategory(QStringLiteral("Length"));
    length->AddUnit(QStringLiteral("Metres"), false, 1.0);
    length->AddUnit(QStringLiteral("Feet"), false, 3.25);
    length->AddUnit(QStringLiteral("Furlong"), true, 0.25);
    length->AddUnit(QStringLiteral("Chain"), true, 0.05);
    TConvCategory* mass = catalogue->AddCategory(QStringLiteral("Mass"));
    mass->AddUnit(QStringLiteral("Tonnes"), false, 0.001);
    mass->AddUnit(QStringLiteral("Grams"), false, 1000.0);
    mass->AddUnit(QStringLiteral("Stone"), true, 0.002);
    TConvCategory* speed = catalogue->AddCategory(QStringLiteral("Speed"));
    speed->AddUnit(QStringLiteral("Knot"), true, 2.0);
    speed->AddUnit(QStringLiteral("Kph"), true, 4.0);
    catalogue->AddCategory(QStringLiteral("Area"))->AddUnit(QStringLiteral("Square metres"), false, 1.0);
    TConvCategory* temperature = catalogue->AddCategory(QStringLiteral("Temperature"));
    temperature->AddUnit(QStringLiteral("Degrees Celsius"), false, 1.0);
    // Set after the unit is added. The tests expect the page to leave this category out of the
    // category list and to refuse it as the target of a move.
    temperature->IsTemperature = true;
    return catalogue;
}

// "Category: unit=factor, ...; ..." for the units the filter selects; with ufAll the custom
// units are marked with *. Categories without such units are left out.
QString Dump(const TConvCategories& catalogue, TUnitFilter filter = TUnitFilter::ufCustom)
{
    // Walks categories and units in catalogue order, so two dumps match only when the order
    // matches too. QString::number keeps six significant digits by default, so 1/0.3048 shows as
    // 3.28084.
    QStringList categories;
    for (int c = 0; c < catalogue.Count(); ++c) {
        const TConvCategory* category = catalogue.Categories(c);
        QStringList units;
        for (int u = 0; u < category->UnitCount(); ++u) {
            const TConvUnit* unit = category->Units(u);
            // ufAll keeps every unit, ufCustom skips the built-in ones, and ufBuiltIn skips the
            // custom ones.
            if ((filter == TUnitFilter::ufCustom && !unit->Custom) ||
                (filter == TUnitFilter::ufBuiltIn && unit->Custom))
                continue;
            units << unit->Name + QLatin1Char('=') + QString::number(unit->Factor) +
                         (unit->Custom && filter == TUnitFilter::ufAll ? QStringLiteral("*") : QString());
        }
        if (!units.isEmpty())
            categories << category->Name + QStringLiteral(": ") + units.join(QStringLiteral(", "));
    }
    return categories.join(QStringLiteral("; "));
}

// Whether the unit is one of the catalogue's (compares addresses only: a freed unit is never
// read).
bool IsLive(const TConvCategories& catalogue, const TConvUnit* unit)
{
    for (int c = 0; c < catalogue.Count(); ++c) {
        const TConvCategory* category = catalogue.Categories(c);
        for (int u = 0; u < category->UnitCount(); ++u) {
            if (category->Units(u) == unit)
                return true;
        }
    }
    return false;
}

// The same address check for a category, such as the window's category filter or a category
// pointer kept in a combo box entry.
bool IsLive(const TConvCategories& catalogue, const TConvCategory* category)
{
    for (int c = 0; c < catalogue.Count(); ++c) {
        if (catalogue.Categories(c) == category)
            return true;
    }
    return false;
}

// One message the hook answered: its text and its dialog type.
struct TMessage
{
    QString Text;
    TMsgDlgType Type;
};

} // namespace

class TestCustomUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buildsWorkingCopy();
    void listTexts_data();
    void listTexts();
    void editingFollowsFocusedRow_data();
    void editingFollowsFocusedRow();
    void newUnit_data();
    void newUnit();
    void rename_data();
    void rename();
    void factor_data();
    void factor();
    void referenceUnit_data();
    void referenceUnit();
    void moveUnit_data();
    void moveUnit();
    void deleteUnit_data();
    void deleteUnit();
    void boxesApplyWhenLeft();
    void popupMenuIsNoLeaving_data();
    void popupMenuIsNoLeaving();
    void caseOnlyRenameIsCommitted();
    void nameColumn_data();
    void nameColumn();
    void untouchedFactorIsKept_data();
    void untouchedFactorIsKept();
    void refusedRowStaysSelected_data();
    void refusedRowStaysSelected();
    void closeWithoutValidating_data();
    void closeWithoutValidating();
    void cancelChangesNothing();
    void commit_data();
    void commit();
    void duplicateNamesKeepDialogOpen_data();
    void duplicateNamesKeepDialogOpen();
    void customFileReadBackOnNextStart();
    void catalogueReloadedWhileOpen();
    void popupMenu();
    void preferencesDialog_data();
    void preferencesDialog();
    void factorBoxUsesMainEditMenu();
    void converterFollowsRenamedUnits_data();
    void converterFollowsRenamedUnits();
    void failedCommitLeavesConverterConsistent_data();
    void failedCommitLeavesConverterConsistent();
    void factorLineKeepsItsBoxes();

private:
    TUnitNode* Row(const QString& path) const;
    QStringList RowNames() const;
    void Focus(const QString& path);
    void Choose(QComboBox* box, const QString& text);
    void Run(const QStringList& actions);

    // Looks the control up by object name among the page's descendants. Q_ASSERT checks only in
    // debug builds.
    template <typename T> T* Control(const char* name) const
    {
        T* control = FPage->findChild<T*>(QLatin1String(name));
        Q_ASSERT(control != nullptr);
        return control;
    }
    TUnitsTree* Tree() const { return Control<TUnitsTree>("VSUnits"); }
    QComboBox* CmbCategory() const { return Control<QComboBox>("CmbCategory"); }
    QComboBox* CmbBaseUnit() const { return Control<QComboBox>("CmbBaseUnit"); }
    QLineEdit* EditName() const { return Control<QLineEdit>("EditName"); }
    QLineEdit* EditFactor() const { return Control<QLineEdit>("EditFactor"); }
    QLabel* LblUnitName() const { return Control<QLabel>("LblUnitName"); }

    // Owned here; the page is given the raw pointer, so cleanup destroys the page before the
    // catalogue.
    std::unique_ptr<TConvCategories> FCatalogue;
    std::unique_ptr<TCustomUnitsPage> FPage;
    // Filled by the message hook set in init and emptied at the start of every test.
    QList<TMessage> FMessages;
    // The input box hook's answer; an empty optional is a Cancel. init resets it, and a move in
    // Run with a fourth part or moveUnit sets it.
    std::optional<QString> FInputAnswer;
    // Each input box call as "title|prompt".
    QStringList FInputPrompts;
    // One settings folder for the whole run; it must outlive every test because the sandbox points
    // into it.
    QTemporaryDir FSettingsDir;
};

void TestCustomUnits::initTestCase()
{
    // Test mode sends QStandardPaths to test locations instead of the user's, before any path is
    // asked for.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FSettingsDir.isValid());
    // From here on the program's settings are read and written in this folder.
    SandboxSettings(FSettingsDir.path());
}

void TestCustomUnits::init()
{
    FMessages.clear();
    FInputPrompts.clear();
    FInputAnswer.reset();
    // Every message box the page would show is recorded and answered OK instead, so no test waits
    // on a dialog.
    SetMessageDlgHook([this](const QString& text, TMsgDlgType type) {
        FMessages.append(TMessage{text, type});
        return QMessageBox::Ok;
    });
    FCatalogue = MakeCatalogue();
    FPage = std::make_unique<TCustomUnitsPage>();
    // The expected texts of the tests follow from these settings. For example, Furlong against
    // Feet shows 0.25/3.25 as 0.07692308, seven significant digits with a dot.
    FPage->Setup(FCatalogue.get(), [] {
        TFormatSettings settings;
        settings.NumberFormat = 0;
        settings.Precision = 7;
        settings.Separators.Decimal = QLatin1Char('.');
        settings.Separators.Thousands = QLatin1Char(',');
        return settings;
    });
    // Records the title and prompt and returns FInputAnswer, so a test chooses the answer, or
    // Cancel, before the box is opened.
    FPage->SetInputBox([this](const QString& title, const QString& prompt) {
        FInputPrompts << title + QLatin1Char('|') + prompt;
        return FInputAnswer;
    });
    // The page has to be shown and active: the focus checks and the handling of a box being left
    // need an active window.
    FPage->resize(400, 320);
    FPage->show();
    QApplication::setActiveWindow(FPage.get());
    QVERIFY(QTest::qWaitForWindowActive(FPage.get()));
    // Called last, after Setup and showing; it fills the tree and the lists from the catalogue.
    FPage->BuildWorkingCopy();
}

void TestCustomUnits::cleanup()
{
    // The page goes first because it points into the catalogue. The hook is cleared last, so
    // messages after this test are no longer recorded here.
    FPage.reset();
    FCatalogue.reset();
    SetMessageDlgHook({});
}

// "Length" is the category row, "Length/Furlong" the first unit row of that name under it.
TUnitNode* TestCustomUnits::Row(const QString& path) const
{
    // Matching is exact and case-sensitive. Only top-level category rows and their direct unit
    // rows are searched, and nullptr is returned when none matches.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (TUnitNode* row : Tree()->Rows()) {
        if (row->IsCategory && row->Name == parts[0]) {
            if (parts.size() == 1)
                return row;
            for (int u = 0; u < row->childCount(); ++u) {
                if (row->UnitRow(u)->Name == parts[1])
                    return row->UnitRow(u);
            }
        }
    }
    return nullptr;
}

QStringList TestCustomUnits::RowNames() const
{
    QStringList names;
    for (const TUnitNode* row : Tree()->Rows())
        names << (row->IsCategory ? row->Name : QStringLiteral("  ") + row->Name);
    return names;
}

void TestCustomUnits::Focus(const QString& path)
{
    // An empty path clears the current item; this is how "new|" in Run reaches the case where
    // nothing is focused.
    TUnitNode* row = path.isEmpty() ? nullptr : Row(path);
    // On failure QVERIFY2 leaves Focus only, and the caller goes on.
    QVERIFY2(path.isEmpty() || row != nullptr, qPrintable(path));
    Tree()->setCurrentItem(row);
}

// As the user picks an entry of a drop-down list.
void TestCustomUnits::Choose(QComboBox* box, const QString& text)
{
    // Exact and case-sensitive, so "length" cannot pick "Length".
    const int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which only a user's pick sends, so it is emitted by
    // hand.
    Q_EMIT box->activated(at);
}

// Edits written as "action|row|argument": focus, new (an empty row: nothing focused), delete,
// rename, factor, reference, move (to an entry of the category list; "<Add Category>" takes a
// fourth part, the answer of the input box).
void TestCustomUnits::Run(const QStringList& actions)
{
    for (const QString& action : actions) {
        // Splits into verb, row path and argument; part.value(1) is empty when the row part is
        // missing, which Focus reads as nothing focused.
        const QStringList part = action.split(QLatin1Char('|'));
        const QString& verb = part[0];
        // Every action, "focus" included, first makes its row the current one, the way a user
        // selects before editing.
        Focus(part.value(1));
        if (verb == QLatin1String("focus")) {
        } else if (verb == QLatin1String("new")) {
            FPage->BtnNewClick();
        } else if (verb == QLatin1String("delete")) {
            FPage->BtnDeleteClick();
        } else if (verb == QLatin1String("rename")) {
            EditName()->setText(part[2]);
            // Sets the text and calls EditNameExit directly, as leaving the box would.
            FPage->EditNameExit();
        } else if (verb == QLatin1String("factor")) {
            EditFactor()->setText(part[2]);
            FPage->EditFactorExit();
        } else if (verb == QLatin1String("reference")) {
            Choose(CmbBaseUnit(), part[2]);
        } else if (verb == QLatin1String("move")) {
            // The fourth part answers the input box that "<Add Category>" opens. It stays set for
            // later moves in the same test.
            if (part.size() > 3)
                FInputAnswer = part[3];
            Choose(CmbCategory(), part[2]);
        } else {
            // QFAIL fails the test and returns from Run only.
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }
}

void TestCustomUnits::buildsWorkingCopy()
{
    // Only categories with custom units get a row; catalogue order throughout.
    QCOMPARE(RowNames(), (QStringList{QStringLiteral("Length"), QStringLiteral("  Chain"), QStringLiteral("  Furlong"),
                                      QStringLiteral("Mass"), QStringLiteral("  Stone"), QStringLiteral("Speed"),
                                      QStringLiteral("  Knot"), QStringLiteral("  Kph")}));
    // Every category but temperature; the entry that adds one comes first.
    QStringList entries;
    // Chain is listed before Furlong although MakeCatalogue adds Furlong first, and Area leads the
    // categories here.
    for (int i = 0; i < CmbCategory()->count(); ++i)
        entries << CmbCategory()->itemText(i);
    QCOMPARE(entries, (QStringList{QStringLiteral("<Add Category>"), QStringLiteral("Area"), QStringLiteral("Length"),
                                   QStringLiteral("Mass"), QStringLiteral("Speed")}));
    // The item data of the first entry marks the add entry, and that of the others marks a real
    // category.
    QCOMPARE(CmbCategory()->itemData(0).toInt(), kAddCategoryTag);
    QCOMPARE(CmbCategory()->itemData(1).toInt(), kCategoryTag);
    QCOMPARE(Tree()->headerItem()->text(0), QStringLiteral("Unit Name"));
    QCOMPARE(Tree()->headerItem()->text(1), QStringLiteral("Conversion Factor"));

    // The first row is focused; editing starts disabled and empty.
    QCOMPARE(FPage->FocusedRow(), Row(QStringLiteral("Length")));
    QVERIFY(!EditName()->isEnabled());
    QVERIFY(!CmbCategory()->isEnabled());
    QVERIFY(!Control<QPushButton>("BtnDelete")->isEnabled());
    QVERIFY(Control<QPushButton>("BtnNew")->isEnabled());
    QCOMPARE(CmbCategory()->currentText(), QString());
    QCOMPARE(LblUnitName()->text(), QString());
}

void TestCustomUnits::listTexts_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("expected");
    // Furlong 0.25 against Metres 1: 1/0.25 = 4.
    QTest::newRow("against a built-in unit of factor 1") << "Length/Furlong"
                                                         << "4 Metres";
    // Mass has no unit of factor 1, so Tonnes 0.001 is the reference: 0.001/0.002 = 0.5.
    QTest::newRow("against a built-in unit of another factor") << "Mass/Stone"
                                                               << "0.5 Tonnes";
    // Knot's factor 2 is closer to 1 than Kph's 4, so Knot is the reference and Kph reads 2/4 =
    // 0.5 Knot.
    QTest::newRow("custom units only, closest to 1 is the reference") << "Speed/Kph"
                                                                      << "0.5 Knot";
    QTest::newRow("the reference itself") << "Speed/Knot"
                                          << "1 Knot";
    // Category rows have an empty second column.
    QTest::newRow("category row") << "Length"
                                  << "";
}

void TestCustomUnits::listTexts()
{
    QFETCH(QString, row);
    QFETCH(QString, expected);
    QCOMPARE(Row(row)->text(1), expected);
    // The first column holds the unit's name, the last part of the path.
    QCOMPARE(Row(row)->text(0), row.section(QLatin1Char('/'), -1));
}

void TestCustomUnits::editingFollowsFocusedRow_data()
{
    QTest::addColumn<QString>("keys"); // typed into the list; ">" stands for the Down key
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("factor");
    // The tree starts on the Length row: one Down reaches Chain, two reach Furlong, and three
    // reach the Mass category row. The factor box shows the unit's factor over the reference's,
    // here 0.05/1.
    QTest::newRow("down to a unit") << ">"
                                    << "Chain"
                                    << "Length"
                                    << "Metres"
                                    << "0.05";
    QTest::newRow("down again") << ">>"
                                << "Furlong"
                                << "Length"
                                << "Metres"
                                << "0.25";
    QTest::newRow("down to a category row") << ">>>"
                                            << ""
                                            << ""
                                            << ""
                                            << "";
    // Typing "kp" moves to Kph by type-ahead; against Knot its factor box shows 4/2 = 2.
    QTest::newRow("type-ahead into another category") << "kp"
                                                      << "Kph"
                                                      << "Speed"
                                                      << "Knot"
                                                      << "2";
    // Stone against Tonnes: 0.002/0.001 = 2, the inverse of the 0.5 Tonnes in the list.
    QTest::newRow("type-ahead, other case") << "STO"
                                            << "Stone"
                                            << "Mass"
                                            << "Tonnes"
                                            << "2";
}

void TestCustomUnits::editingFollowsFocusedRow()
{
    QFETCH(QString, keys);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, reference);
    QFETCH(QString, factor);

    // The tree needs the focus for the key clicks to be handled as a user's keys.
    Tree()->setFocus();
    for (const QChar key : keys) {
        if (key == QLatin1Char('>'))
            QTest::keyClick(Tree(), Qt::Key_Down);
        else
            QTest::keyClicks(Tree(), QString(key));
    }
    QCOMPARE(EditName()->text(), name);
    QCOMPARE(EditName()->isEnabled(), !name.isEmpty());
    QCOMPARE(CmbCategory()->currentText(), category);
    QCOMPARE(CmbBaseUnit()->currentText(), reference);
    QCOMPARE(EditFactor()->text(), factor);
    // The label after the factor box shows "x " and the name, and is empty for a category row.
    QCOMPARE(LblUnitName()->text(), name.isEmpty() ? QString() : QStringLiteral("x ") + name);
}

void TestCustomUnits::newUnit_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<bool>("factorEnabled");
    QTest::addColumn<QString>("listText");
    // The new unit gets factor 1 in the category of the focused row; against Metres it shows 1 and
    // is listed as 1 Metres.
    QTest::newRow("reference of factor 1") << "Length"
                                           << "Length"
                                           << "Metres"
                                           << "1" << true << "1 Metres";
    QTest::newRow("from a unit row") << "Length/Furlong"
                                     << "Length"
                                     << "Metres"
                                     << "1" << true << "1 Metres";
    // Against Tonnes 0.001, the factor box shows 1/0.001 = 1000 while the list shows 0.001/1 =
    // 0.001 Tonnes.
    QTest::newRow("reference of another factor") << "Mass"
                                                 << "Mass"
                                                 << "Tonnes"
                                                 << "1000" << true << "0.001 Tonnes";
    // Nothing focused: the first category of the list, which has no row yet.
    QTest::newRow("nothing focused") << ""
                                     << "Area"
                                     << "Square metres"
                                     << "1" << true << "1 Square metres";
    // Among custom units only, the new unit's own factor 1 makes it the reference.
    QTest::newRow("becomes its own reference") << "Speed"
                                               << "Speed"
                                               << "New unit"
                                               << "1" << false << "1 New unit";
}

void TestCustomUnits::newUnit()
{
    QFETCH(QString, focus);
    QFETCH(QString, category);
    QFETCH(QString, reference);
    QFETCH(QString, factor);
    QFETCH(bool, factorEnabled);
    QFETCH(QString, listText);

    Focus(focus);
    FPage->BtnNewClick();

    TUnitNode* row = FPage->FocusedRow();
    QVERIFY(row != nullptr && !row->IsCategory);
    QCOMPARE(row->CategoryRow()->Name, category);
    // The new row is added as the last child of its category row.
    QCOMPARE(row->CategoryRow()->child(row->CategoryRow()->childCount() - 1), row);
    QCOMPARE(row->Name, QStringLiteral("New unit"));
    QCOMPARE(row->Factor, 1.0);
    QVERIFY(row->LinkName.isEmpty());
    QCOMPARE(row->text(1), listText);
    QCOMPARE(EditName()->text(), QStringLiteral("New unit"));
    // The focus moves to the name box so the user can type the name at once.
    QVERIFY(EditName()->hasFocus());
    QCOMPARE(CmbCategory()->currentText(), category);
    QCOMPARE(CmbBaseUnit()->currentText(), reference);
    QCOMPARE(EditFactor()->text(), factor);
    // The factor box is disabled when the unit is its own reference, since its factor against
    // itself can only be 1.
    QCOMPARE(EditFactor()->isEnabled(), factorEnabled);
    QCOMPARE(LblUnitName()->text(), QStringLiteral("x New unit"));

    // Validate and then commit; the unit reaches the catalogue as a custom unit with factor 1.
    QVERIFY(FPage->ValidateWorkingCopy());
    FPage->CommitCustomUnits();
    const TConvCategory* committed = FCatalogue->FindCategory(category);
    QVERIFY(committed != nullptr);
    const int at = committed->IndexOfUnit(QStringLiteral("New unit"));
    QVERIFY(at >= 0);
    QVERIFY(committed->Units(at)->Custom);
    QCOMPARE(committed->Units(at)->Factor, 1.0);
}

void TestCustomUnits::rename_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: accepted
    // Names are compared without letter case, as the "METRES" and "chain" rows show.
    const QString taken = QString::fromLatin1(kUnitNameTaken);
    QTest::newRow("free name") << QStringList() << "Length/Furlong"
                               << "Rod"
                               << "";
    // The names that count are those the category holds after OK. (These two were refused
    // while the check looked at the catalogue as it was when the dialog was shown.)
    QTest::newRow("own name in other case") << QStringList() << "Length/Furlong"
                                            << "furlong"
                                            << "";
    // Metres is a built-in Length unit; built-in names stay taken in their category.
    QTest::newRow("built-in unit, other case") << QStringList() << "Length/Chain"
                                               << "METRES" << taken;
    // Deleting Chain first frees its name within the working copy, though the catalogue still
    // holds Chain.
    QTest::newRow("a deleted unit's name") << QStringList{QStringLiteral("delete|Length/Chain")} << "Length/Furlong"
                                           << "chain"
                                           << "";
    // Furlong is renamed away and then back again; its own earlier name does not count against it.
    QTest::newRow("back to its own name")
        << QStringList{QStringLiteral("rename|Length/Furlong|Furlongs")} << "Length/Furlongs"
        << "Furlong"
        << "";
    // Chain gave up its name by becoming Rod, so Furlong may take "Chain".
    QTest::newRow("a name another row gave up")
        << QStringList{QStringLiteral("rename|Length/Chain|Rod")} << "Length/Furlong"
        << "Chain"
        << "";
    // Chain moved to Mass frees its name in Length.
    QTest::newRow("the name of a unit moved away")
        << QStringList{QStringLiteral("move|Length/Chain|Mass")} << "Length/Furlong"
        << "CHAIN"
        << "";
    QTest::newRow("another row's name") << QStringList() << "Length/Furlong"
                                        << "chain" << taken;
    // Chain now holds "Rod", so "rod" is taken in any letter case.
    QTest::newRow("a name another row took")
        << QStringList{QStringLiteral("rename|Length/Chain|Rod")} << "Length/Furlong"
        << "rod" << taken;
    // The new row made in Length is named "New unit", which blocks that name for Furlong.
    QTest::newRow("a new row's name") << QStringList{QStringLiteral("new|Length/Chain")} << "Length/Furlong"
                                      << "NEW UNIT" << taken;
    // Stone moved into Length brings its name with it.
    QTest::newRow("a unit moved in") << QStringList{QStringLiteral("move|Mass/Stone|Length")} << "Length/Furlong"
                                     << "stone" << taken;
    // An empty name is refused with its own message.
    QTest::newRow("empty") << QStringList() << "Length/Furlong"
                           << "" << QString::fromLatin1(kEnterUnitName);
    // The message names the character and its code point.
    QTest::newRow("not storable in the data file")
        << QStringList() << "Length/Furlong" << QStringLiteral("Furlong \u03A9")
        << QStringLiteral("The name 'Furlong \u03A9' cannot be stored in the data file. The data file cannot store "
                          "the character '\u03A9' (U+03A9).");
    // Flow exists only in the working copy and has no built-in Metres to clash with.
    QTest::newRow("built-in name in a category only in the working copy")
        << QStringList{QStringLiteral("move|Length/Furlong|<Add Category>|Flow")} << "Flow/Furlong"
        << "Metres"
        << "";
    // A name needs to be unique only within its category: Knot belongs to Speed.
    QTest::newRow("name of a unit in another category") << QStringList() << "Length/Furlong"
                                                        << "Knot"
                                                        << "";
}

void TestCustomUnits::rename()
{
    QFETCH(QStringList, before);
    QFETCH(QString, row);
    QFETCH(QString, name);
    QFETCH(QString, message);

    Run(before);
    TUnitNode* node = Row(row);
    QVERIFY(node != nullptr);
    const QString oldName = node->Name;
    // Messages from the setup edits are dropped so that only the rename's are counted.
    FMessages.clear();
    Run({QStringLiteral("rename|") + row + QLatin1Char('|') + name});

    if (message.isEmpty()) {
        QVERIFY(FMessages.isEmpty());
        QCOMPARE(node->Name, name);
        QCOMPARE(node->text(0), name);
        QCOMPARE(LblUnitName()->text(), QStringLiteral("x ") + name);
        // The reference unit list follows the rename at once: the new name is in it and the old
        // one is gone.
        QVERIFY(CmbBaseUnit()->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0);
        QCOMPARE(CmbBaseUnit()->findText(oldName, Qt::MatchFixedString | Qt::MatchCaseSensitive), -1);
    } else {
        // A refused name gives exactly one error message and leaves the row's name as it was.
        QCOMPARE(FMessages.size(), 1);
        QCOMPARE(FMessages[0].Text, message);
        QCOMPARE(FMessages[0].Type, TMsgDlgType::mtError);
        QCOMPARE(node->Name, oldName);
        // QTRY_VERIFY waits, since the focus may come back to the box only after pending events
        // have run.
        QTRY_VERIFY(EditName()->hasFocus());
        // The dialog cannot be closed with the refused text.
        QVERIFY(!FPage->ValidateWorkingCopy());
    }
}

void TestCustomUnits::factor_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("listText");
    // A typed factor is read against the reference: 2.5 against Metres 1 stores 2.5, listed as
    // 1/2.5 = 0.4 Metres.
    QTest::newRow("against factor 1") << "Length/Furlong"
                                      << "2.5" << 2.5 << "" << false << "0.4 Metres";
    // A negative factor is accepted: -2 is listed as 1/-2 = -0.5 Metres.
    QTest::newRow("negative") << "Length/Furlong"
                              << "-2" << -2.0 << "" << false << "-0.5 Metres";
    // 500 against Tonnes 0.001 stores 500 × 0.001 = 0.5; the list shows 0.001/0.5 = 0.002 Tonnes.
    QTest::newRow("against another factor") << "Mass/Stone"
                                            << "500" << 0.5 << "" << false << "0.002 Tonnes";
    // Zero is refused with a message; the factor stays 0.25 and the list stays at 4 Metres.
    QTest::newRow("zero") << "Length/Furlong"
                          << "0" << 0.25 << QString::fromLatin1(kNonZeroFactor) << true << "4 Metres";
    // Text that reads as no number gives no message, yet is refused all the same: the factor is
    // kept, the focus stays and validation fails.
    QTest::newRow("unreadable: a beep only") << "Length/Furlong"
                                             << "abc" << 0.25 << "" << true << "4 Metres";
    QTest::newRow("empty: a beep only") << "Length/Furlong"
                                        << "" << 0.25 << "" << true << "4 Metres";
    // Readable, but the list could only show its ratio as infinite.
    QTest::newRow("too small to show") << "Length/Furlong"
                                       << "4e-324" << 0.25 << QString::fromLatin1(kNonZeroFactor) << true << "4 Metres";
    // 1e-310 against 0.001 would store 1e-313, and 0.001/1e-313 = 1e310 is beyond the largest
    // double, so the list would show infinity; it is refused like zero.
    QTest::newRow("too small against another factor")
        << "Mass/Stone"
        << "1e-310" << 0.002 << QString::fromLatin1(kNonZeroFactor) << true << "0.5 Tonnes";
}

void TestCustomUnits::factor()
{
    QFETCH(QString, row);
    QFETCH(QString, text);
    QFETCH(double, factor);
    QFETCH(QString, message);
    QFETCH(bool, refused);
    QFETCH(QString, listText);

    Run({QStringLiteral("factor|") + row + QLatin1Char('|') + text});
    // The stored factor after the edit is the new one when accepted and the old one when refused.
    QCOMPARE(Row(row)->Factor, factor);
    QCOMPARE(Row(row)->text(1), listText);
    QCOMPARE(FMessages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(FMessages[0].Text, message);
    // A refused text keeps the focus in the factor box.
    if (refused)
        QTRY_VERIFY(EditFactor()->hasFocus());
    // The dialog can be closed only when the factor was accepted.
    QCOMPARE(FPage->ValidateWorkingCopy(), !refused);
}

void TestCustomUnits::referenceUnit_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<double>("referenceFactor");
    // With itself as reference the box shows 1 and is disabled.
    QTest::newRow("itself") << "Furlong" << false << "1" << 1.0;
    // Furlong 0.25 against Feet 3.25: 0.25/3.25 = 0.07692308 at seven significant digits.
    QTest::newRow("built-in unit") << "Feet" << true << "0.07692308" << 3.25;
    // Furlong 0.25 against Chain 0.05: 0.25/0.05 = 5.
    QTest::newRow("another custom unit") << "Chain" << true << "5" << 0.05;
    QTest::newRow("back to the reference") << "Metres" << true << "0.25" << 1.0;
}

void TestCustomUnits::referenceUnit()
{
    QFETCH(QString, reference);
    QFETCH(bool, enabled);
    QFETCH(QString, factor);
    QFETCH(double, referenceFactor);

    Run({QStringLiteral("reference|Length/Furlong|") + reference});
    QCOMPARE(EditFactor()->isEnabled(), enabled);
    QCOMPARE(EditFactor()->text(), factor);
    // ReferenceFactor is the factor of the reference unit now chosen.
    QCOMPARE(FPage->ReferenceFactor(), referenceFactor);
    // The unit's own factor does not change by choosing a reference.
    QCOMPARE(Row(QStringLiteral("Length/Furlong"))->Factor, 0.25);

    // A factor typed now is read against the chosen reference.
    if (enabled) {
        Run({QStringLiteral("factor|Length/Furlong|2")});
        // Typing 2 against Feet stores 2 × 3.25 = 6.5, and against Chain 2 × 0.05 = 0.1.
        QCOMPARE(Row(QStringLiteral("Length/Furlong"))->Factor, 2 * referenceFactor);
    }
}

void TestCustomUnits::moveUnit_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("entry");
    // The category list after the move and the factor box's text follow; an empty factor means the
    // unit is its own reference, so the box shows 1 and is disabled.
    QTest::addColumn<QString>("answer"); // of the input box; "-" for cancel
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("shown"); // category list afterwards
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("message");

    const QString stone = QStringLiteral("  Stone");
    const QStringList length{QStringLiteral("Length"), QStringLiteral("  Chain"), QStringLiteral("  Furlong")};
    const QStringList speed{QStringLiteral("Speed"), QStringLiteral("  Knot"), QStringLiteral("  Kph")};
    // The rows as MakeCatalogue gives them, for the moves that change nothing.
    const QStringList unchanged = length + QStringList{QStringLiteral("Mass"), stone} + speed;

    // Stone leaves Mass empty, so the Mass row goes; Stone follows Furlong under Length and shows
    // 0.002/1 = 0.002 against Metres.
    QTest::newRow("last unit out of its category") << "Mass/Stone"
                                                   << "Length"
                                                   << "" << (length + QStringList{stone} + speed) << "Length"
                                                   << "0.002"
                                                   << "";
    // Area has only built-in units, so it gains a row, placed after the rows already shown.
    QTest::newRow("into a catalogue category without a row")
        << "Mass/Stone"
        << "Area"
        << "" << (length + speed + QStringList{QStringLiteral("Area"), stone}) << "Area"
        << "0.002"
        << "";
    // Knot joins Length and keeps its factor 2, shown as 2 against Metres; Speed keeps Kph.
    QTest::newRow("not the last unit") << "Speed/Knot"
                                       << "Length"
                                       << ""
                                       << (length + QStringList{QStringLiteral("  Knot"), QStringLiteral("Mass"), stone,
                                                                QStringLiteral("Speed"), QStringLiteral("  Kph")})
                                       << "Length"
                                       << "2"
                                       << "";
    // The input box's answer names the new category, and Stone alone there is its own reference.
    QTest::newRow("new category") << "Mass/Stone"
                                  << "<Add Category>"
                                  << "Flow" << (length + speed + QStringList{QStringLiteral("Flow"), stone}) << "Flow"
                                  << ""
                                  << "";
    // "length" names the existing Length category in another case, so Stone goes there and no new
    // category is made.
    QTest::newRow("category named again in other case") << "Mass/Stone"
                                                        << "<Add Category>"
                                                        << "length" << (length + QStringList{stone} + speed) << "Length"
                                                        << "0.002"
                                                        << "";
    // Temperature is refused with an information message and nothing moves; against Tonnes, Stone
    // still shows 0.002/0.001 = 2.
    QTest::newRow("temperature refused") << "Mass/Stone"
                                         << "<Add Category>"
                                         << "temperature" << unchanged << "Mass"
                                         << "2"
                                         << "Sorry, you cannot add units to the Temperature category.";
    // Cancel, or an empty answer, leaves Stone in Mass with no message.
    QTest::newRow("input cancelled") << "Mass/Stone"
                                     << "<Add Category>"
                                     << "-" << unchanged << "Mass"
                                     << "2"
                                     << "";
    QTest::newRow("input empty") << "Mass/Stone"
                                 << "<Add Category>"
                                 << "" << unchanged << "Mass"
                                 << "2"
                                 << "";
    // Choosing the unit's own category does nothing.
    QTest::newRow("same category") << "Mass/Stone"
                                   << "Mass"
                                   << "" << unchanged << "Mass"
                                   << "2"
                                   << "";
}

void TestCustomUnits::moveUnit()
{
    QFETCH(QString, row);
    QFETCH(QString, entry);
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);
    QFETCH(QString, shown);
    QFETCH(QString, factor);
    QFETCH(QString, message);

    Focus(row);
    TUnitNode* unit = FPage->FocusedRow();
    // "-" leaves the answer unset, so the hook answers Cancel.
    if (answer != QLatin1String("-"))
        FInputAnswer = answer;
    Choose(CmbCategory(), entry);

    QCOMPARE(RowNames(), rows);
    QCOMPARE(CmbCategory()->currentText(), shown);
    // The same row object stays focused after the move.
    QCOMPARE(FPage->FocusedRow(), unit);
    QCOMPARE(EditName()->text(), unit->Name);
    // The factor box states the factor against the reference of the unit's category now.
    // Stone alone in a new category is its own reference.
    QCOMPARE(EditFactor()->text(), factor.isEmpty() ? QStringLiteral("1") : factor);
    QCOMPARE(EditFactor()->isEnabled(), !factor.isEmpty());
    // The input box is asked once, with this title and prompt.
    if (entry == QLatin1String("<Add Category>"))
        QCOMPARE(FInputPrompts, QStringList{QStringLiteral("Add Category|Enter the name of the new category")});
    QCOMPARE(FMessages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(FMessages[0].Text, message);
        QCOMPARE(FMessages[0].Type, TMsgDlgType::mtInformation);
    }
    // A new category joins the category list.
    QVERIFY(CmbCategory()->findText(shown) > 0);
}

void TestCustomUnits::deleteUnit_data()
{
    QTest::addColumn<QStringList>("rows"); // deleted one after the other
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QStringList>("remaining");

    // After a delete the focus goes to the next row.
    QTest::newRow("unit with a next row")
        << QStringList{QStringLiteral("Length/Chain")} << false << "Furlong"
        << QStringList{QStringLiteral("Length"),  QStringLiteral("  Furlong"), QStringLiteral("Mass"),
                       QStringLiteral("  Stone"), QStringLiteral("Speed"),     QStringLiteral("  Knot"),
                       QStringLiteral("  Kph")};
    // Stone was Mass's only unit, so the Mass row goes with it and the focus moves on to the next
    // row, the Speed category.
    QTest::newRow("only unit of its category, by the Delete key")
        << QStringList{QStringLiteral("Mass/Stone")} << true << "Speed"
        << QStringList{QStringLiteral("Length"), QStringLiteral("  Chain"), QStringLiteral("  Furlong"),
                       QStringLiteral("Speed"),  QStringLiteral("  Knot"),  QStringLiteral("  Kph")};
    // With no next row, the focus moves back to the row before.
    QTest::newRow("last row") << QStringList{QStringLiteral("Speed/Kph")} << false << "Knot"
                              << QStringList{QStringLiteral("Length"),    QStringLiteral("  Chain"),
                                             QStringLiteral("  Furlong"), QStringLiteral("Mass"),
                                             QStringLiteral("  Stone"),   QStringLiteral("Speed"),
                                             QStringLiteral("  Knot")};
    // Deleting Kph and then Knot empties Speed at the end of the tree, so the Speed row goes and
    // the focus moves back to Stone.
    QTest::newRow("last category emptied from its end")
        << QStringList{QStringLiteral("Speed/Kph"), QStringLiteral("Speed/Knot")} << true << "Stone"
        << QStringList{QStringLiteral("Length"), QStringLiteral("  Chain"), QStringLiteral("  Furlong"),
                       QStringLiteral("Mass"), QStringLiteral("  Stone")};
    // When every row is gone nothing is focused.
    QTest::newRow("everything") << QStringList{QStringLiteral("Length/Chain"), QStringLiteral("Length/Furlong"),
                                               QStringLiteral("Mass/Stone"), QStringLiteral("Speed/Knot"),
                                               QStringLiteral("Speed/Kph")}
                                << false << "" << QStringList();
    // Delete on a category row does nothing.
    QTest::newRow("category row: nothing")
        << QStringList{QStringLiteral("Mass")} << true << "Mass"
        << QStringList{QStringLiteral("Length"), QStringLiteral("  Chain"), QStringLiteral("  Furlong"),
                       QStringLiteral("Mass"),   QStringLiteral("  Stone"), QStringLiteral("Speed"),
                       QStringLiteral("  Knot"), QStringLiteral("  Kph")};
}

void TestCustomUnits::deleteUnit()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, byKey);
    QFETCH(QString, focused);
    QFETCH(QStringList, remaining);

    // Every unit, built-in and custom, before the deletes, to show that none of them reached the
    // catalogue.
    const QString before = Dump(*FCatalogue, TUnitFilter::ufAll);
    for (const QString& row : rows) {
        Focus(row);
        if (byKey) {
            // The Delete key reaches the tree only while it has the focus.
            Tree()->setFocus();
            QTest::keyClick(Tree(), Qt::Key_Delete);
        } else {
            FPage->BtnDeleteClick();
        }
    }
    QCOMPARE(RowNames(), remaining);
    // The name of the focused row, or empty when nothing is focused.
    QCOMPARE(FPage->FocusedRow() != nullptr ? FPage->FocusedRow()->Name : QString(), focused);
    const bool unitShown = FPage->FocusedRow() != nullptr && !FPage->FocusedRow()->IsCategory;
    // The name box shows and enables only a unit row.
    QCOMPARE(EditName()->text(), unitShown ? focused : QString());
    QCOMPARE(EditName()->isEnabled(), unitShown);
    QVERIFY(FMessages.isEmpty());
    // Nothing reaches the catalogue before OK.
    QCOMPARE(Dump(*FCatalogue, TUnitFilter::ufAll), before);
}

// Leaving a box applies its text; pressing OK (Enter) while a box is being edited applies it too.
void TestCustomUnits::boxesApplyWhenLeft()
{
    Focus(QStringLiteral("Length/Furlong"));
    EditName()->setFocus();
    EditName()->setText(QStringLiteral("Rod"));
    // Moving the focus from the name box to the factor box leaves it: the rename is applied, so
    // Length/Rod exists and its factor is still 0.25.
    EditFactor()->setFocus();
    QCOMPARE(Row(QStringLiteral("Length/Rod"))->Factor, 0.25);

    EditFactor()->setText(QStringLiteral("0.5"));
    // Leaving the factor box applies 0.5 in the same way.
    Tree()->setFocus();
    QCOMPARE(Row(QStringLiteral("Length/Rod"))->Factor, 0.5);

    // Refused on leaving: the message, then the focus back in the box.
    EditName()->setFocus();
    // Feet is a built-in Length unit, so leaving the box refuses it once and the row keeps the
    // name Rod.
    EditName()->setText(QStringLiteral("Feet"));
    Tree()->setFocus();
    QCOMPARE(FMessages.size(), 1);
    QCOMPARE(FMessages[0].Text, QString::fromLatin1(kUnitNameTaken));
    QTRY_VERIFY(EditName()->hasFocus());
    QVERIFY(Row(QStringLiteral("Length/Rod")) != nullptr);

    // Still in the box, OK applies the corrected text.
    EditName()->setText(QStringLiteral("Perch"));
    // Validation applies the text of the box being edited before it checks, so Perch is taken
    // without leaving the box.
    QVERIFY(FPage->ValidateWorkingCopy());
    QVERIFY(Row(QStringLiteral("Length/Perch")) != nullptr);
    FPage->CommitCustomUnits();
    // Perch keeps the 0.5 applied before the refused rename.
    QCOMPARE(Dump(*FCatalogue),
             QStringLiteral("Length: Chain=0.05, Perch=0.5; Mass: Stone=0.002; Speed: Knot=2, Kph=4"));
}

void TestCustomUnits::popupMenuIsNoLeaving_data()
{
    QTest::addColumn<bool>("nameBox");
    QTest::addColumn<QString>("text");
    QTest::newRow("name box") << true << "Feet";
    // "Feet" would be refused in the name box and "0" in the factor box, so any applying would
    // show as a message.
    QTest::newRow("factor box") << false << "0";
}

// A pop-up menu opened while a box has the focus takes the focus for a moment, but the user
// has not left the box: its text is neither applied nor refused.
void TestCustomUnits::popupMenuIsNoLeaving()
{
    QFETCH(bool, nameBox);
    QFETCH(QString, text);

    Focus(QStringLiteral("Length/Furlong"));
    QLineEdit* box = nameBox ? EditName() : EditFactor();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->setText(text);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // A real pop-up takes the focus while it is shown; after it closes, the box must have the
    // focus again without having been left.
    menu.popup(box->mapToGlobal(QPoint(2, 2)));
    QTRY_VERIFY(menu.isVisible());
    menu.close();
    QTRY_VERIFY(!menu.isVisible());
    QVERIFY(box->hasFocus());
    QVERIFY(FMessages.isEmpty());
    // Neither text was applied: the factor is still 0.25 and no message was shown.
    QCOMPARE(Row(QStringLiteral("Length/Furlong"))->Factor, 0.25);
    QCOMPARE(box->text(), text);
}

// A unit moved to another category, renamed there in letter case only and moved back is
// renamed in place by the commit, and the rename is reported.
void TestCustomUnits::caseOnlyRenameIsCommitted()
{
    const TConvCategory* length = FCatalogue->FindCategory(QStringLiteral("Length"));
    // The unit object is kept from before the edits, to check that the commit renames it and does
    // not replace it.
    const TConvUnit* furlong = length->Units(length->IndexOfUnit(QStringLiteral("Furlong")));
    // In Mass the unit may take the name FURLONG; moved back to Length, FURLONG differs from its
    // own name only in case, so nothing clashes.
    Run({QStringLiteral("move|Length/Furlong|Mass"), QStringLiteral("rename|Mass/Furlong|FURLONG"),
         QStringLiteral("move|Mass/FURLONG|Length")});
    QVERIFY(FMessages.isEmpty());
    QVERIFY(Row(QStringLiteral("Length/FURLONG")) != nullptr);
    QVERIFY(FPage->ValidateWorkingCopy());
    std::vector<TUnitRename> renames;
    FPage->CommitCustomUnits(&renames);
    // Only the case of the name changes; the factor 0.25 is kept.
    QCOMPARE(Dump(*FCatalogue),
             QStringLiteral("Length: Chain=0.05, FURLONG=0.25; Mass: Stone=0.002; Speed: Knot=2, Kph=4"));
    // The same object, renamed.
    QCOMPARE(length->Units(length->IndexOfUnit(QStringLiteral("Furlong"))), furlong);
    // One rename, in Length, is reported, though the unit passed through Mass.
    QCOMPARE(int(renames.size()), 1);
    QCOMPARE(renames[0].Category, QStringLiteral("Length"));
    QCOMPARE(renames[0].OldName, QStringLiteral("Furlong"));
    QCOMPARE(renames[0].NewName, QStringLiteral("FURLONG"));
}

void TestCustomUnits::nameColumn_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("category row") << "Length";
    QTest::newRow("unit row") << "Length/Furlong of a very long name that no column shows whole";
}

// The name column starts 100 pixels wide; the user may widen it by dragging its edge, and
// every row tells its full name in its tooltip.
void TestCustomUnits::nameColumn()
{
    QFETCH(QString, row);
    Run({QStringLiteral("rename|Length/Furlong|Furlong of a very long name that no column shows whole")});

    QHeaderView* header = Tree()->header();
    // The name column starts 100 pixels wide.
    QCOMPARE(header->sectionSize(0), 100);
    const int y = header->height() / 2;
    // Pressing one pixel inside the section's right edge grabs the resize handle; dragging from 99
    // to 180 moves the edge by 81, so 100 + 81 = 181.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(99, y));
    QTest::mouseMove(header->viewport(), QPoint(140, y));
    QTest::mouseMove(header->viewport(), QPoint(180, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(180, y));
    QCOMPARE(header->sectionSize(0), 181);

    TUnitNode* node = Row(row);
    QVERIFY(node != nullptr);
    // Both columns of the row, category rows included, give the row's full name as tooltip.
    for (int column = 0; column < 2; ++column)
        QCOMPARE(node->data(column, Qt::ToolTipRole).toString(), node->Name);
}

void TestCustomUnits::untouchedFactorIsKept_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("shown");

    // Fixed notation with two digits shows both only roughly.
    QTest::newRow("rounded when shown") << 2.18722659667542 << "2.19";
    // 0.001 shown with two fixed digits is "0.00"; read back, that text would give a zero factor.
    QTest::newRow("shown as zero") << 0.001 << "0.00";
}

// Tabbing through the factor box changes nothing: only a text the user changed is applied.
void TestCustomUnits::untouchedFactorIsKept()
{
    QFETCH(double, factor);
    QFETCH(QString, shown);

    // The factor is set in the catalogue itself, before the working copy is built again.
    FCatalogue->FindCategory(QStringLiteral("Length"))
        ->Units(FCatalogue->FindCategory(QStringLiteral("Length"))->IndexOfUnit(QStringLiteral("Furlong")))
        ->Factor = factor;
    // Setup again with fixed notation and two digits, then a new working copy, so the factor box
    // shows the rounded text.
    FPage->Setup(FCatalogue.get(), [] {
        TFormatSettings settings;
        settings.NumberFormat = quint8(TNumberFormat::nfFixed);
        settings.Precision = 2;
        return settings;
    });
    FPage->BuildWorkingCopy();
    Focus(QStringLiteral("Length/Furlong"));
    QCOMPARE(EditFactor()->text(), shown);
    EditFactor()->setFocus();
    QTRY_VERIFY(EditFactor()->hasFocus());
    // Leaving the box without typing must not apply the rounded text.
    Tree()->setFocus();
    QTRY_VERIFY(Tree()->hasFocus());
    QVERIFY(FMessages.isEmpty());
    QCOMPARE(Row(QStringLiteral("Length/Furlong"))->Factor, factor);

    // Also when OK is pressed while the box has the focus.
    EditFactor()->setFocus();
    QTRY_VERIFY(EditFactor()->hasFocus());
    // Pressing OK while the untouched box has the focus keeps the exact factor too.
    QVERIFY(FPage->ValidateWorkingCopy());
    FPage->CommitCustomUnits();
    const TConvCategory* length = FCatalogue->FindCategory(QStringLiteral("Length"));
    QCOMPARE(length->Units(length->IndexOfUnit(QStringLiteral("Furlong")))->Factor, factor);
    QVERIFY(FMessages.isEmpty());
}

void TestCustomUnits::refusedRowStaysSelected_data()
{
    QTest::addColumn<bool>("nameBox");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("name taken") << true << "Feet" << QString::fromLatin1(kUnitNameTaken);
    QTest::newRow("empty name") << true << "" << QString::fromLatin1(kEnterUnitName);
    // Zero is the factor case that raises a message.
    QTest::newRow("zero factor") << false << "0" << QString::fromLatin1(kNonZeroFactor);
}

// The click on another row that made a box refuse its text does not move the selection: the
// user stays with the row the message is about, the focus in its box.
void TestCustomUnits::refusedRowStaysSelected()
{
    QFETCH(bool, nameBox);
    QFETCH(QString, text);
    QFETCH(QString, message);

    Focus(QStringLiteral("Length/Furlong"));
    QLineEdit* box = nameBox ? EditName() : EditFactor();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->setText(text);
    // The rectangle of Knot's row in the viewport; an invalid one would mean the row is not on
    // screen.
    const QRect other = Tree()->visualItemRect(Row(QStringLiteral("Speed/Knot")));
    QVERIFY(other.isValid());
    // A real click both leaves the box and tries to select Knot; the checks below expect the
    // refusal to win.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, other.center());

    QCOMPARE(FMessages.size(), 1);
    QCOMPARE(FMessages[0].Text, message);
    QCOMPARE(FPage->FocusedRow(), Row(QStringLiteral("Length/Furlong")));
    QCOMPARE(Tree()->selectedItems(), QList<QTreeWidgetItem*>{Row(QStringLiteral("Length/Furlong"))});
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(box->text(), text);
    // The refused row is still a unit row, so the name box stays enabled.
    QCOMPARE(EditName()->isEnabled(), true);
}

void TestCustomUnits::closeWithoutValidating_data()
{
    QTest::addColumn<bool>("nameBox");
    QTest::addColumn<QString>("way");

    // Six rows: name box or factor box, each closed by Cancel, the close box or Escape.
    for (const bool nameBox : {true, false}) {
        for (const char* way : {"cancel", "close box", "escape"}) {
            const QString row = QStringLiteral("%1, %2").arg(nameBox ? "name" : "factor", way);
            QTest::newRow(qPrintable(row)) << nameBox << QString::fromLatin1(way);
        }
    }
}

// While a box holds text it would refuse, Cancel, Escape and the close box still close the
// dialog at once, with no message and nothing applied.
void TestCustomUnits::closeWithoutValidating()
{
    QFETCH(bool, nameBox);
    QFETCH(QString, way);

    // The page made in init is dropped; this test works on the dialog's own page in a started main
    // window.
    FPage.reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    Fixture::WriteStandardData(folder);
    std::unique_ptr<TMainForm> window = Fixture::StartForm(folder);
    QVERIFY(!window->TerminateRequested());
    auto prefs = std::make_unique<TPrefsForm>(window.get());
    prefs->show();
    QApplication::setActiveWindow(prefs.get());
    QVERIFY(QTest::qWaitForWindowActive(prefs.get()));
    auto* page = prefs->findChild<TCustomUnitsPage*>();
    auto* pages = prefs->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    // The custom units tab is made current so that its boxes can take the focus.
    pages->setCurrentWidget(prefs->findChild<QWidget*>(QStringLiteral("TabCustom")));
    page->BtnNewClick();
    auto* box = page->findChild<QLineEdit*>(QLatin1String(nameBox ? "EditName" : "EditFactor"));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Metres is taken in Length and 0 is a zero factor, so leaving either box would refuse it.
    box->setText(nameBox ? QStringLiteral("Metres") : QStringLiteral("0"));

    // Each of the three ways to close the dialog, chosen by the row.
    if (way == QLatin1String("cancel"))
        QTest::mouseClick(prefs->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
    else if (way == QLatin1String("close box"))
        prefs->close();
    else
        QTest::keyClick(box, Qt::Key_Escape);

    QVERIFY(!prefs->isVisible());
    QCOMPARE(prefs->result(), int(QDialog::Rejected));
    QVERIFY(FMessages.isEmpty());
    // The new unit never reached the window's catalogue.
    QCOMPARE(window->Catalogue().FindCategory(QStringLiteral("Length"))->IndexOfUnit(QStringLiteral("New unit")), -1);
}

void TestCustomUnits::cancelChangesNothing()
{
    const QString before = Dump(*FCatalogue, TUnitFilter::ufAll);
    const QStringList rowsBefore = RowNames();
    // Renames, a factor, deletes, a move into a new category and a new unit, all in the working
    // copy only.
    Run({QStringLiteral("rename|Length/Furlong|Rod"), QStringLiteral("factor|Length/Rod|9"),
         QStringLiteral("delete|Length/Chain"), QStringLiteral("move|Mass/Stone|<Add Category>|Flow"),
         QStringLiteral("new|Speed"), QStringLiteral("delete|Speed/Knot")});
    QVERIFY(RowNames() != rowsBefore);

    // Cancel commits nothing; the next showing starts again from the catalogue.
    FPage->BuildWorkingCopy();
    // The catalogue is just as it was before the edits.
    QCOMPARE(Dump(*FCatalogue, TUnitFilter::ufAll), before);
    QCOMPARE(RowNames(), rowsBefore);
    // The list of deleted units starts empty again with the new working copy.
    QVERIFY(FPage->DeletedUnits().empty());
    QCOMPARE(CmbCategory()->findText(QStringLiteral("Flow")), -1);
    // After the rebuild the Length category row is focused, so editing is disabled.
    QVERIFY(!EditName()->isEnabled());
}

void TestCustomUnits::commit_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("custom");     // custom units after OK
    QTest::addColumn<QStringList>("absent"); // categories gone from the catalogue

    // The custom units as MakeCatalogue gives them.
    QTest::newRow("nothing changed") << QStringList()
                                     << "Length: Chain=0.05, Furlong=0.25; Mass: Stone=0.002; Speed: Knot=2, Kph=4"
                                     << QStringList();
    // 4 is typed against Metres 1, so 4 is stored.
    QTest::newRow("rename and factor") << QStringList{QStringLiteral("rename|Length/Furlong|Rod"),
                                                      QStringLiteral("factor|Length/Rod|4")}
                                       << "Length: Chain=0.05, Rod=4; Mass: Stone=0.002; Speed: Knot=2, Kph=4"
                                       << QStringList();
    // Both Speed units are deleted, so the category leaves the catalogue too.
    QTest::newRow("delete, category left empty disappears")
        << QStringList{QStringLiteral("delete|Speed/Knot"), QStringLiteral("delete|Speed/Kph")}
        << "Length: Chain=0.05, Furlong=0.25; Mass: Stone=0.002" << QStringList{QStringLiteral("Speed")};
    // Flow is listed first in the dump. Mass is absent from it because only built-in units remain
    // there, though the category itself stays.
    QTest::newRow("move into a new category")
        << QStringList{QStringLiteral("move|Mass/Stone|<Add Category>|Flow")}
        << "Flow: Stone=0.002; Length: Chain=0.05, Furlong=0.25; Speed: Knot=2, Kph=4" << QStringList();
    // After Kph is deleted and Knot moved, Speed holds nothing and is removed. Knot keeps its
    // stored factor 2 in Length.
    QTest::newRow("move the last custom unit of a custom-only category")
        << QStringList{QStringLiteral("delete|Speed/Kph"), QStringLiteral("move|Speed/Knot|Length")}
        << "Length: Chain=0.05, Furlong=0.25, Knot=2; Mass: Stone=0.002" << QStringList{QStringLiteral("Speed")};
    // "new|" with nothing focused puts the unit into Area, the first category of the list; Acre's
    // 0.0002 is read against Square metres 1.
    QTest::newRow("new units in an existing category and a built-in one")
        << QStringList{QStringLiteral("new|"), QStringLiteral("rename|Area/New unit|Acre"),
                       QStringLiteral("factor|Area/Acre|0.0002"), QStringLiteral("new|Length")}
        << "Area: Acre=0.0002; Length: Chain=0.05, Furlong=0.25, New unit=1; Mass: Stone=0.002; Speed: Knot=2, Kph=4"
        << QStringList();
    // The category of a row is emptied during the commit by a unit moved into a row listed
    // before it; the row's units go into a category of that name made again.
    QTest::newRow("linked category emptied by a move into an earlier row")
        << QStringList{QStringLiteral("delete|Speed/Kph"), QStringLiteral("new|Speed"),
                       QStringLiteral("move|Speed/Knot|Length")}
        << "Length: Chain=0.05, Furlong=0.25, Knot=2; Mass: Stone=0.002; Speed: New unit=1" << QStringList();
    // Speed is emptied and then receives Stone, so the dump holds a Speed category with Stone
    // only.
    QTest::newRow("category deleted and named again")
        << QStringList{QStringLiteral("delete|Speed/Knot"), QStringLiteral("delete|Speed/Kph"),
                       QStringLiteral("move|Mass/Stone|Speed")}
        << "Length: Chain=0.05, Furlong=0.25; Speed: Stone=0.002" << QStringList();
    // A moved unit arrives under a name that a unit of the same category gives up later in
    // the list: the edits are consistent and must be committed whole.
    QTest::newRow("name given up by a unit listed later")
        << QStringList{QStringLiteral("rename|Length/Chain|Rod"), QStringLiteral("move|Length/Rod|Speed"),
                       QStringLiteral("rename|Speed/Knot|Chain"), QStringLiteral("move|Speed/Chain|Length"),
                       QStringLiteral("move|Speed/Rod|Length")}
        << "Length: Chain=2, Furlong=0.25, Rod=0.05; Mass: Stone=0.002; Speed: Kph=4" << QStringList();
}

void TestCustomUnits::commit()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, custom);
    QFETCH(QStringList, absent);

    // Built-in units before the edits, to be compared with those after the commit.
    const QString builtIn = Dump(*FCatalogue, TUnitFilter::ufBuiltIn);
    Run(actions);
    // Every action of the row was accepted without a message.
    QVERIFY(FMessages.isEmpty());
    QVERIFY(FPage->ValidateWorkingCopy());
    FPage->CommitCustomUnits();

    QCOMPARE(Dump(*FCatalogue), custom);
    for (const QString& name : absent)
        QCOMPARE(FCatalogue->IndexOf(name), -1);
    // Built-in units are never touched.
    QCOMPARE(Dump(*FCatalogue, TUnitFilter::ufBuiltIn), builtIn);

    // The next showing lists exactly what was committed.
    FPage->BuildWorkingCopy();
    QCOMPARE(Dump(*FCatalogue), custom);
}

void TestCustomUnits::duplicateNamesKeepDialogOpen_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    // The index of the row to be selected among the children of its category row.
    QTest::addColumn<int>("offending"); // position of the row to be selected in its category

    // Length holds Chain, Furlong, New unit and New unit; the second New unit, at index 3, is the
    // one selected.
    QTest::newRow("two new units") << QStringList{QStringLiteral("new|Length"), QStringLiteral("new|Length")}
                                   << "New unit"
                                   << "Length" << 3;
    // Chain is renamed Knot, then Speed's Knot moves in with no message at move time; the moved
    // row comes third, at index 2.
    QTest::newRow("moved onto a unit renamed in the target")
        << QStringList{QStringLiteral("rename|Length/Chain|Knot"), QStringLiteral("move|Speed/Knot|Length")} << "Knot"
        << "Length" << 2;
    // Kph renamed FEET is allowed in Speed; moved into Length it clashes with the built-in Feet,
    // and the message names it FEET.
    QTest::newRow("moved onto a built-in unit")
        << QStringList{QStringLiteral("rename|Speed/Kph|FEET"), QStringLiteral("move|Speed/FEET|Length")} << "FEET"
        << "Length" << 2;
}

void TestCustomUnits::duplicateNamesKeepDialogOpen()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(int, offending);

    const QString before = Dump(*FCatalogue, TUnitFilter::ufAll);
    Run(actions);
    QVERIFY(FMessages.isEmpty());
    // The focus is put elsewhere first, so the test can see validation move it to the offending
    // row.
    Focus(QStringLiteral("Mass/Stone"));

    QVERIFY(!FPage->ValidateWorkingCopy());
    QCOMPARE(FMessages.size(), 1);
    // The message names the unit and the category.
    QCOMPARE(FMessages[0].Text, QString::fromLatin1(kNameClash).arg(name, category));
    QCOMPARE(FMessages[0].Type, TMsgDlgType::mtError);

    // The offending row is selected and shown for editing.
    TUnitNode* row = FPage->FocusedRow();
    QCOMPARE(row, Row(category)->UnitRow(offending));
    QVERIFY(row->isSelected());
    QCOMPARE(EditName()->text(), name);
    QVERIFY(EditName()->hasFocus());

    // Committing anyway changes nothing at all.
    QVERIFY_THROWS_EXCEPTION(EConvError, FPage->CommitCustomUnits());
    // The failed commit left every unit of the catalogue as it was before the edits.
    QCOMPARE(Dump(*FCatalogue, TUnitFilter::ufAll), before);

    // Once the name is changed, OK goes through.
    EditName()->setText(QStringLiteral("Unique"));
    // A name the category does not hold lets validation and the commit go through.
    QVERIFY(FPage->ValidateWorkingCopy());
    FPage->CommitCustomUnits();
    QVERIFY(FCatalogue->FindCategory(category)->IndexOfUnit(QStringLiteral("Unique")) >= 0);
}

// OK commits, the main window writes custom.dat, and the next start reads the units back.
void TestCustomUnits::customFileReadBackOnNextStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    {
        // units.dat gets the built-in units only, after the two bytes "11", so custom units on the
        // next start can come only from custom.dat.
        QFile units(folder + QStringLiteral("units.dat"));
        QVERIFY(units.open(QIODevice::WriteOnly));
        units.write("11");
        FCatalogue->SaveToStream(units, TUnitFilter::ufBuiltIn);
    }

    // Kph deleted, Stone moved to a new Flow category, Furlong renamed Rod, and a new unit that
    // goes into Area since nothing is focused.
    Run({QStringLiteral("delete|Speed/Kph"), QStringLiteral("move|Mass/Stone|<Add Category>|Flow"),
         QStringLiteral("rename|Length/Furlong|Rod"), QStringLiteral("new|")});
    QVERIFY(FPage->ValidateWorkingCopy());
    FPage->CommitCustomUnits();
    // Writes custom.dat into the folder from the catalogue's custom units.
    SaveCustomUnits(*FCatalogue, folder);

    // custom.dat holds the custom units and nothing else.
    TConvCategories stored;
    {
        QFile custom(folder + QStringLiteral("custom.dat"));
        QVERIFY(custom.open(QIODevice::ReadOnly));
        // custom.dat also opens with the two bytes, then holds the catalogue, and nothing may
        // follow it.
        QCOMPARE(custom.read(2), QByteArray("11"));
        stored.LoadFromStream(custom, true);
        QVERIFY(custom.atEnd());
    }
    // Mass is missing because Stone left it; Area gains New unit, Flow has Stone, Length has Rod
    // and Speed keeps Knot.
    const QString expected =
        QStringLiteral("Area: New unit=1; Flow: Stone=0.002; Length: Chain=0.05, Rod=0.25; Speed: Knot=2");
    QCOMPARE(Dump(stored), expected);
    for (int c = 0; c < stored.Count(); ++c) {
        for (int u = 0; u < stored.Categories(c)->UnitCount(); ++u)
            QVERIFY(stored.Categories(c)->Units(u)->Custom);
    }

    TConvCategories restarted;
    // Reads units.dat and custom.dat into a fresh catalogue, as a new start of the program does.
    const TLoadResult result = LoadCatalogueFiles(restarted, folder, false);
    QVERIFY2(result.Ok, qPrintable(result.Message));
    QCOMPARE(Dump(restarted), expected);
    // Every unit comes back as the committed catalogue holds it, built-in and custom alike.
    QCOMPARE(Dump(restarted, TUnitFilter::ufAll), Dump(*FCatalogue, TUnitFilter::ufAll));
}

// The update wizard, opened from the dialog, may reload the catalogue while the working copy
// is open: every catalogue object the page was built from is then gone.
void TestCustomUnits::catalogueReloadedWhileOpen()
{
    // Edits made while the working copy still refers to the catalogue's first objects.
    Run({QStringLiteral("rename|Length/Furlong|Rod"), QStringLiteral("delete|Speed/Knot"),
         QStringLiteral("move|Mass/Stone|Length")});
    // The catalogue is emptied and filled again from a fresh copy without Mass, so Stone's old
    // category no longer exists.
    FCatalogue->Clear();
    std::unique_ptr<TConvCategories> fresh = MakeCatalogue();
    fresh->RemoveCategory(fresh->FindCategory(QStringLiteral("Mass")));
    FCatalogue->Merge(*fresh);
    // The fresh copy goes after the merge; only the merged catalogue is used from here on.
    fresh.reset();

    // Further edits after the reload: Rod's factor 0.5 is read against the Metres of the reloaded
    // catalogue.
    Run({QStringLiteral("focus|Length/Rod"), QStringLiteral("factor|Length/Rod|0.5"), QStringLiteral("new|Speed")});
    QVERIFY(FPage->ValidateWorkingCopy());
    FPage->CommitCustomUnits();
    // Stone keeps 0.002 in Length though Mass is gone, Knot stays deleted, and New unit joins
    // Speed beside Kph.
    QCOMPARE(Dump(*FCatalogue), QStringLiteral("Length: Chain=0.05, Rod=0.5, Stone=0.002; Speed: Kph=4, New unit=1"));
}

void TestCustomUnits::popupMenu()
{
    QMenu* popup = FPage->CustomPopup();
    QCOMPARE(popup->objectName(), QStringLiteral("CustomPopup"));
    QStringList texts;
    for (QAction* action : popup->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("&New..."), QStringLiteral("&Delete"), QStringLiteral("-"),
                                 QStringLiteral("&What's This?")}));
    // Delete is the second item of the menu.
    QAction* remove = popup->actions().at(1);

    Focus(QStringLiteral("Length"));
    // CustomPopupPopup sets the items' enabled state for the focused row, as when the menu opens.
    FPage->CustomPopupPopup();
    // A category row cannot be deleted, so Delete is disabled.
    QVERIFY(!remove->isEnabled());
    Focus(QStringLiteral("Length/Chain"));
    FPage->CustomPopupPopup();
    QVERIFY(remove->isEnabled());
    remove->trigger();
    QCOMPARE(Row(QStringLiteral("Length/Chain")), nullptr);

    // New makes a unit and focuses it.
    popup->actions().at(0)->trigger();
    QCOMPARE(FPage->FocusedRow()->Name, QStringLiteral("New unit"));

    QSignalSpy whatsThis(FPage.get(), &TCustomUnitsPage::WhatsThisRequested);
    popup->actions().at(3)->trigger();
    QCOMPARE(whatsThis.size(), 1);
    // "What's This?" emits one request carrying the help context of the unit list.
    QCOMPARE(whatsThis[0][0].toInt(), kUnitListHelpContext);
}

// The page inside the preferences dialog, with the main window doing its part after OK.
void TestCustomUnits::preferencesDialog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("newUnits");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("written"); // custom.dat

    QTest::newRow("a new unit") << QStringList() << 1 << true << true;
    // Two new units in Length share a name, so OK is refused and custom.dat is not written.
    QTest::newRow("two units of one name") << QStringList() << 2 << false << false;
    // In read-only mode there is no page; OK is accepted and nothing is written.
    QTest::newRow("read-only") << QStringList{QStringLiteral("/readonly")} << 0 << true << false;
}

void TestCustomUnits::preferencesDialog()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, newUnits);
    QFETCH(bool, accepted);
    QFETCH(bool, written);

    FPage.reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    Fixture::WriteStandardData(folder);
    std::unique_ptr<TMainForm> window = Fixture::StartForm(folder, arguments);
    QVERIFY(!window->TerminateRequested());
    auto prefs = std::make_unique<TPrefsForm>(window.get());
    prefs->show();
    QVERIFY(QTest::qWaitForWindowExposed(prefs.get()));

    auto* pages = prefs->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* customTab = prefs->findChild<QWidget*>(QStringLiteral("TabCustom"));
    auto* page = prefs->findChild<TCustomUnitsPage*>();
    QVERIFY(pages != nullptr);
    // In read-only mode the page does not exist, so no unit can be edited there.
    QCOMPARE(customTab != nullptr && page != nullptr, !window->ReadOnly());
    // In read-only mode newUnits is 0, so the missing page is never used.
    for (int i = 0; i < newUnits; ++i)
        page->BtnNewClick();
    const int precision = window->Precision;
    // The precision is changed as well, to 4 if it is 3 and to 3 otherwise, so a refused OK can be
    // seen to have applied nothing.
    prefs->findChild<QSpinBox*>(QStringLiteral("SpinPrecision"))->setValue(precision == 3 ? 4 : 3);

    QTest::mouseClick(prefs->findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    QCOMPARE(prefs->isVisible(), !accepted);
    if (accepted) {
        QCOMPARE(prefs->result(), int(QDialog::Accepted));
        // After an accepted dialog the test calls the window's refresh itself, which writes
        // custom.dat in the accepted rows.
        window->RefreshAfterPreferences();
    } else {
        // Nothing of the dialog was applied; the user sees the page and the row to correct.
        QCOMPARE(FMessages.size(), 1);
        QCOMPARE(FMessages[0].Text,
                 QString::fromLatin1(kNameClash).arg(QStringLiteral("New unit"), QStringLiteral("Length")));
        QCOMPARE(window->Precision, precision);
        // The custom units tab is current, so the user sees the row to correct.
        QCOMPARE(pages->currentWidget(), customTab);
        QCOMPARE(page->FocusedRow()->Name, QStringLiteral("New unit"));
        QCOMPARE(window->Catalogue().FindCategory(QStringLiteral("Length"))->IndexOfUnit(QStringLiteral("New unit")),
                 -1);
    }
    QCOMPARE(QFile::exists(folder + QStringLiteral("custom.dat")), written);

    if (written) {
        // In the converter at once, and again after a restart.
        auto* units = window->findChild<QListView*>(QStringLiteral("LstFromUnits"));
        QVERIFY(Fixture::ItemTexts(units).contains(QStringLiteral("New unit")));
        // The dialog is destroyed before its parent window; a new window on the same folder must
        // then read the unit back.
        prefs.reset();
        window.reset();
        std::unique_ptr<TMainForm> restarted = Fixture::StartForm(folder);
        const TConvCategory* length = restarted->Catalogue().FindCategory(QStringLiteral("Length"));
        const int at = length->IndexOfUnit(QStringLiteral("New unit"));
        QVERIFY(at >= 0);
        QVERIFY(length->Units(at)->Custom);
        QVERIFY(Fixture::ItemTexts(restarted->findChild<QListView*>(QStringLiteral("LstFromUnits")))
                    .contains(QStringLiteral("New unit")));
    }
}

// The factor box's right click opens the main window's edit menu while the dialog is modal;
// its items act on the factor box and "What's This?" shows the box's number.
void TestCustomUnits::factorBoxUsesMainEditMenu()
{
    FPage.reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    Fixture::WriteStandardData(folder);
    std::unique_ptr<TMainForm> window = Fixture::StartForm(folder);
    QVERIFY(!window->TerminateRequested());
    auto prefs = std::make_unique<TPrefsForm>(window.get());
    // Application-modal, so the main window's menu has to work while the dialog blocks other
    // input.
    prefs->setWindowModality(Qt::ApplicationModal);
    prefs->show();
    QVERIFY(QTest::qWaitForWindowExposed(prefs.get()));
    auto* pages = prefs->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    pages->setCurrentWidget(prefs->findChild<QWidget*>(QStringLiteral("TabCustom")));
    auto* page = prefs->findChild<TCustomUnitsPage*>();
    QVERIFY(page != nullptr);
    // A new unit in Length is not its own reference, so the factor box is enabled.
    page->BtnNewClick();
    auto* factor = page->findChild<QLineEdit*>(QStringLiteral("EditFactor"));
    QVERIFY(factor != nullptr && factor->isEnabled());
    factor->setText(QStringLiteral("2.5"));
    // Nothing is selected, so Select All below has a visible effect.
    factor->deselect();

    QList<int> popups;
    // Records the help number of each pop-up help request instead of showing help.
    SetPopupHelpHook([&popups](int number, const QPoint&) { popups.append(number); });
    QMenu* menu = window->EditHelpPopup();
    // Right-clicks the box and clicks the menu's item, as the user does.
    const auto choose = [&](const char* item) {
        // A mouse context-menu event sent to the box, as a right click would send it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), factor->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(factor, &event);
        QTRY_VERIFY(menu->isVisible());
        // The window notes which control its edit menu was opened for, so the items act on the
        // factor box.
        QCOMPARE(window->PopupControl(), static_cast<QWidget*>(factor));
        auto* action = window->findChild<QAction*>(QLatin1String(item));
        QVERIFY(action != nullptr && action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    };
    choose("WhatsThis2");
    SetPopupHelpHook({});
    // A failed check inside choose leaves only the lambda, so the test stops here when one has
    // failed.
    if (QTest::currentTestFailed())
        return;
    // Exactly one help request was made, with the factor box's number.
    QCOMPARE(popups, QList<int>{212});
    choose("SelectAll1");
    QCOMPARE(factor->selectedText(), QStringLiteral("2.5"));
    // The clipboard is cleared so that only Copy can put 2.5 there.
    QGuiApplication::clipboard()->clear();
    choose("Copy1");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2.5"));
    // Closes the dialog without applying anything.
    prefs->reject();
}

void TestCustomUnits::converterFollowsRenamedUnits_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("renames");
    QTest::addColumn<QString>("shownFrom");
    QTest::addColumn<QString>("shownTo");

    const auto row = [](const char* name, const QStringList& values, const QStringList& renames) {
        QTest::newRow(name) << values[0] << values[1] << renames << values[2] << values[3];
    };
    // From, to, and the units then shown; the renames as "old name>new name", made in order,
    // each on the row of that name before any rename.
    row("input unit", {"Cubits", "Feet", "Ells", "Feet"}, {"Cubits>Ells"});
    // A new name that no longer sorts first, so that a fallback to the first unit shows.
    row("output unit", {"Feet", "Cubits", "Feet", "Spans"}, {"Cubits>Spans"});
    // Both sides on Cubits follow it to Spans.
    row("both units", {"Cubits", "Cubits", "Spans", "Spans"}, {"Cubits>Spans"});
    // Renaming Rods, which neither side shows, changes nothing shown.
    row("another unit", {"Cubits", "Feet", "Cubits", "Feet"}, {"Rods>Poles"});
    // Each rename is made on the row of that name before any rename, so Cubits and Rods swap names
    // and the selection follows the objects.
    row("swap", {"Cubits", "Rods", "Rods", "Cubits"}, {"Cubits>Rods", "Rods>Cubits"});
    // The same swap, with the renames listed in the other order.
    row("swap, listed the other way", {"Cubits", "Rods", "Rods", "Cubits"}, {"Rods>Cubits", "Cubits>Rods"});
    // Rods becomes Poles and Cubits becomes Rods: the input shows Rods and the output Poles.
    row("chain", {"Cubits", "Rods", "Rods", "Poles"}, {"Rods>Poles", "Cubits>Rods"});
    row("chain, output first", {"Rods", "Cubits", "Poles", "Rods"}, {"Rods>Poles", "Cubits>Rods"});
}

// A unit renamed in the custom units editor stays selected in the converter under its new
// name after OK: the converter shows the same unit objects.
void TestCustomUnits::converterFollowsRenamedUnits()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, renames);
    QFETCH(QString, shownFrom);
    QFETCH(QString, shownTo);

    FPage.reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    Fixture::WriteStandardData(folder);
    // custom.dat gives Length two custom units, Cubits and Rods.
    Fixture::WriteFile(
        folder + QStringLiteral("custom.dat"),
        Fixture::UnitsFile({{"Length", "Cubits", 1.0 / 0.4572}, {"Length", "Rods", 1.0 / 5.0292}}, true));
    std::unique_ptr<TMainForm> window = Fixture::StartForm(folder);
    QVERIFY(!window->TerminateRequested());
    // The dialog object's creation restores the settings, which selects the first units.
    auto prefs = std::make_unique<TPrefsForm>(window.get());
    TConvCategory* length = window->Catalogue().FindCategory(QStringLiteral("Length"));
    QVERIFY(length != nullptr && length->IndexOfUnit(QStringLiteral("Cubits")) >= 0);
    TConvUnit* const fromUnit = length->Units(length->IndexOfUnit(from));
    TConvUnit* const toUnit = length->Units(length->IndexOfUnit(to));
    // The converter is made to hold these unit objects, so the test can check it holds the same
    // ones after OK.
    window->SelectFromUnit(fromUnit);
    window->SelectToUnit(toUnit);
    auto* fromLabel = Fixture::Child<QLabel>(*window, "LblFromUnit");
    auto* toLabel = Fixture::Child<QLabel>(*window, "LblToUnit");
    QCOMPARE(fromLabel->text(), from);
    QCOMPARE(toLabel->text(), to);
    // The recent list follows the renames as the selection does, each name once.
    auto* recentBox = Fixture::Child<QComboBox>(*window, "CmbFromUnit");
    // The expected recent list: each old name is replaced by the new one of the first rename that
    // names it.
    QStringList recent = Fixture::ItemTexts(recentBox);
    for (QString& entry : recent) {
        for (const QString& rename : renames) {
            if (entry == rename.section(QLatin1Char('>'), 0, 0)) {
                entry = rename.section(QLatin1Char('>'), 1);
                break;
            }
        }
    }
    // Showing the input unit again moves its name to the top.
    for (qsizetype i = 0; i < recent.size(); ++i) {
        // The shown input name is removed, whatever its case, and then put first.
        if (recent[i].compare(shownFrom, Qt::CaseInsensitive) == 0) {
            recent.removeAt(i);
            break;
        }
    }
    recent.prepend(shownFrom);

    prefs->show();
    QVERIFY(QTest::qWaitForWindowExposed(prefs.get()));
    auto* page = prefs->findChild<TCustomUnitsPage*>();
    QVERIFY(page != nullptr);
    auto* tree = page->findChild<TUnitsTree*>(QStringLiteral("VSUnits"));
    auto* name = page->findChild<QLineEdit*>(QStringLiteral("EditName"));
    // Rows are found by name before any rename, so both rows of a swap are found.
    QList<std::pair<TUnitNode*, QString>> edits;
    for (const QString& rename : renames) {
        const QStringList names = rename.split(QLatin1Char('>'));
        const QList<QTreeWidgetItem*> rows = tree->findItems(names[0], Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(rows.size(), 1);
        edits.append({static_cast<TUnitNode*>(rows.first()), names[1]});
    }
    for (const auto& [row, newName] : edits) {
        // IndexOfUnit looks at the committed catalogue, not at the working copy.
        if (length->IndexOfUnit(newName) >= 0) {
            // The name box refuses a name the catalogue still has; the working copy holds it
            // all the same, so it is written into the row.
            row->Name = newName;
            continue;
        }
        tree->setCurrentItem(row);
        name->setText(newName);
        // EditNameExit reports whether the name was accepted.
        QVERIFY(page->EditNameExit());
    }
    QTest::mouseClick(prefs->findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
    QCOMPARE(prefs->result(), int(QDialog::Accepted));
    // The window's refresh after an accepted dialog, as in the preferences test.
    window->RefreshAfterPreferences();
    QVERIFY(FMessages.isEmpty());

    QCOMPARE(fromLabel->text(), shownFrom);
    QCOMPARE(toLabel->text(), shownTo);
    // The same objects as before, now under their new names.
    QCOMPARE(window->FromUnit, fromUnit);
    QCOMPARE(window->ToUnit, toUnit);
    QCOMPARE(window->FromUnit->Name, shownFrom);
    QCOMPARE(window->ToUnit->Name, shownTo);
    QCOMPARE(Fixture::SelectedText(Fixture::Child<QListView>(*window, "LstFromUnits")), shownFrom);
    QCOMPARE(Fixture::SelectedText(Fixture::Child<QListView>(*window, "LstToUnits")), shownTo);
    // The recent list holds each name once, the input unit's name first.
    QCOMPARE(Fixture::ItemTexts(recentBox), recent);
}

void TestCustomUnits::failedCommitLeavesConverterConsistent_data()
{
    QTest::addColumn<bool>("outOfMemory");
    QTest::newRow("a unit refused") << false;
    QTest::newRow("out of memory") << true;
}

// A commit that fails after it has freed and renamed units leaves the converter pointing at
// nothing of the old catalogue: it shows the catalogue of the files again, and the user
// cancels the dialog without the converter reaching a freed unit.
void TestCustomUnits::failedCommitLeavesConverterConsistent()
{
    QFETCH(bool, outOfMemory);

    FPage.reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    Fixture::WriteStandardData(folder);
    // Widgets is a custom-only category with one unit, so deleting Wids removes the category.
    const QByteArray custom = Fixture::UnitsFile(
        {{"Length", "Cubits", 1.0 / 0.4572}, {"Length", "Rods", 1.0 / 5.0292}, {"Widgets", "Wids", 1.0}}, true);
    Fixture::WriteFile(folder + QStringLiteral("custom.dat"), custom);
    std::unique_ptr<TMainForm> window = Fixture::StartForm(folder);
    QVERIFY(!window->TerminateRequested());
    auto prefs = std::make_unique<TPrefsForm>(window.get());
    // Length is chosen and Cubits and Rods are clicked, so the window holds pointers to units the
    // commit will free or rename.
    auto* cats = Fixture::Child<QComboBox>(*window, "CmbCats");
    cats->setCurrentIndex(cats->findText(QStringLiteral("Length")));
    auto* fromList = Fixture::Child<QListView>(*window, "LstFromUnits");
    auto* toList = Fixture::Child<QListView>(*window, "LstToUnits");
    Fixture::ClickItem(fromList, QStringLiteral("Cubits"));
    Fixture::ClickItem(toList, QStringLiteral("Rods"));
    QCOMPARE(window->ToUnit->Name, QStringLiteral("Rods"));

    prefs->show();
    QVERIFY(QTest::qWaitForWindowExposed(prefs.get()));
    auto* page = prefs->findChild<TCustomUnitsPage*>();
    QVERIFY(page != nullptr);
    auto* tree = page->findChild<TUnitsTree*>(QStringLiteral("VSUnits"));
    // Cubits goes, Rods is renamed, and the Widgets category goes with its only unit.
    for (const char* deleted : {"Cubits", "Wids"}) {
        const QList<QTreeWidgetItem*> rows =
            tree->findItems(QLatin1String(deleted), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(rows.size(), 1);
        tree->setCurrentItem(rows.first());
        page->BtnDeleteClick();
    }
    const QList<QTreeWidgetItem*> rods = tree->findItems(QStringLiteral("Rods"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(rods.size(), 1);
    tree->setCurrentItem(rods.first());
    auto* name = page->findChild<QLineEdit*>(QStringLiteral("EditName"));
    name->setText(QStringLiteral("Poles"));
    QVERIFY(page->EditNameExit());
    // The commit does its work and then fails, as a unit refused at the end would.
    page->SetCommit(
        [outOfMemory](TConvCategories& catalogue, const TWorkingCopy& copy, std::vector<TUnitRename>* renames) {
            // The real commit runs first, so units are freed and renamed before the failure.
            CommitWorkingCopy(catalogue, copy, renames);
            // Widgets being gone shows that the commit changed the catalogue before it failed.
            QVERIFY(catalogue.FindCategory(QStringLiteral("Widgets")) == nullptr);
            if (outOfMemory)
                throw std::bad_alloc();
            // Thrown as a unit refused at the end would be.
            throw EConvError(QString::fromLatin1(kUnitExists).arg(QStringLiteral("Spans")));
        });
    // BtnOKClick lets the exception out and the dialog stays open.
    if (outOfMemory)
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, prefs->BtnOKClick());
    else
        QVERIFY_THROWS_EXCEPTION(EConvError, prefs->BtnOKClick());
    QVERIFY(prefs->isVisible());
    // Cancel: the converter is not refreshed.
    prefs->reject();

    const TConvCategories& catalogue = window->Catalogue();
    // Each pointer the window holds is null or one of the catalogue's objects.
    QVERIFY(window->FromUnit == nullptr || IsLive(catalogue, window->FromUnit));
    QVERIFY(window->ToUnit == nullptr || IsLive(catalogue, window->ToUnit));
    QVERIFY(window->CategoryFilter == nullptr || IsLive(catalogue, window->CategoryFilter));
    // Nothing half-committed is left: the catalogue is the one of the files.
    TConvCategories reread;
    // The catalogue read again from the files on disk.
    QVERIFY(LoadCatalogueFiles(reread, folder, false).Ok);
    // The window's catalogue matches what the files hold.
    QCOMPARE(Dump(catalogue, TUnitFilter::ufAll), Dump(reread, TUnitFilter::ufAll));
    QFile file(folder + QStringLiteral("custom.dat"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // custom.dat is byte for byte as written at the start: a failed commit writes nothing.
    QCOMPARE(file.readAll(), custom);

    // Every row of every list leads to a unit of the catalogue.
    for (int c = 0; c < cats->count(); ++c) {
        // Each entry's data holds a category pointer as a quintptr; a null value is allowed.
        const auto* category = reinterpret_cast<const TConvCategory*>(cats->itemData(c).value<quintptr>());
        QVERIFY(category == nullptr || IsLive(catalogue, category));
    }
    // Widgets is listed again because the catalogue came back from the files.
    for (const QString& category : {QStringLiteral("Widgets"), QStringLiteral("Length")}) {
        const int at = cats->findText(category);
        QVERIFY2(at >= 0, qPrintable(category));
        cats->setCurrentIndex(at);
        // Clicks every unit of both lists, each pair once, checking that every click selects a
        // unit of the catalogue under the clicked name.
        for (const QString& unit : Fixture::ItemTexts(fromList)) {
            Fixture::ClickItem(fromList, unit);
            QVERIFY(IsLive(catalogue, window->FromUnit));
            QCOMPARE(window->FromUnit->Name, unit);
            for (const QString& other : Fixture::ItemTexts(toList)) {
                Fixture::ClickItem(toList, other);
                QVERIFY(IsLive(catalogue, window->ToUnit));
                QCOMPARE(window->ToUnit->Name, other);
            }
        }
    }
}

// A long unit name after the factor box shortens in the middle (its whole text in the
// tooltip) instead of squeezing the factor box, which shows a factor of 1E308 whole, and
// the reference unit box, which keeps room for a name's first words.
void TestCustomUnits::factorLineKeepsItsBoxes()
{
    // A narrow page, so the long name cannot fit beside the other boxes.
    FPage->resize(384, 320);
    const QString name = QStringLiteral("Furlongs of the old survey per fortnight of the racing calendar (fur)");
    // 1E308 typed against Metres 1 stores 1E308, near the largest double.
    Run({QStringLiteral("rename|Length/Furlong|") + name, QStringLiteral("factor|Length/") + name + "|1E308"});
    Focus(QStringLiteral("Length/") + name);
    QTRY_COMPARE(EditName()->text(), name);
    // Lets the layout settle before the sizes are measured.
    QCoreApplication::processEvents();
    auto* label = qobject_cast<TElidedLabel*>(LblUnitName());
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QStringLiteral("x ") + name);
    // The label shortens its text; text() still returns the whole of it.
    QVERIFY(label->IsElided());
    QTRY_COMPARE(label->toolTip(), QStringLiteral("x ") + name);
    const QString factor = EditFactor()->text();
    QCOMPARE(factor, QStringLiteral("1E308"));
    // The factor text, plus an 8-pixel margin, fits inside the box.
    QVERIFY2(EditFactor()->fontMetrics().horizontalAdvance(factor) < EditFactor()->width() - 8,
             qPrintable(QStringLiteral("%1 in %2 px").arg(factor).arg(EditFactor()->width())));
    const QString reference = CmbBaseUnit()->currentText();
    // The reference box stays at least as wide as the word "Kilometres".
    QVERIFY(CmbBaseUnit()->width() >= CmbBaseUnit()->fontMetrics().horizontalAdvance(QStringLiteral("Kilometres")));
    QVERIFY(!reference.isEmpty());
    // Everything on the line lies inside the page.
    for (QWidget* control :
         {static_cast<QWidget*>(CmbBaseUnit()), static_cast<QWidget*>(EditFactor()), static_cast<QWidget*>(label)}) {
        // Each control's rectangle in the page's coordinates must lie inside the page.
        const QRect inPage(control->mapTo(FPage.get(), QPoint(0, 0)), control->size());
        QVERIFY2(FPage->rect().contains(inPage), qPrintable(control->objectName()));
    }
}

// Creates the application and runs every test slot, with init and cleanup around each one.
QTEST_MAIN(TestCustomUnits)
#include "TestCustomUnits.moc"
