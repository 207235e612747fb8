/*
 * Builds the files the window tests write into a temporary folder and drives the main window for
 * them. Unit rows go into a real catalogue that saves itself, so the unit file has the layout the
 * program reads. Term rows are joined with 0x01 after every field. StartForm takes the window
 * through restoring settings, showing and finishing startup. The list helpers read a view's model
 * or a combo box row by row, and click a row found by its visible text.
 */
#include "tests/gui/MainFormFixture.h"

#include "tests/CatalogueBytes.h"

namespace Fixture {

std::vector<TUnitRow> StandardUnits()
{
    // Each factor is how many of the unit make one base unit: 1/0.3048, about 3.28084 feet in a
    // metre, and 1/0.45359237 pounds in a kilogram.
    return {
        {"Length", "Metres", 1.0},
        {"Length", "Kilometres", 0.001},
        {"Length", "Feet", 1.0 / 0.3048},
        {"Length", "Millimetres", 1000.0},
        {"Mass", "Kilograms", 1.0},
        {"Mass", "Grams", 1000.0},
        {"Mass", "Pounds", 1.0 / 0.45359237},
        {"Mass", "Metric tonnes", 0.001},
        {"Temperature", "Degrees Celsius", 1.0},
        {"Temperature", "Degrees Fahrenheit", 1.0},
        {"Temperature", "Degrees Kelvin", 1.0},
        {"Temperature", "Degrees Rankine", 1.0},
        {"Time", "Seconds", 1.0},
        {"Time", "Minutes", 1.0 / 60.0},
        {"Time", "Hours", 1.0 / 3600.0},
    };
}

QByteArray UnitsFile(const std::vector<TUnitRow>& rows, bool custom)
{
    TConvCategories catalogue;
    // A category is made the first time its name is met, so rows of one category need not be next
    // to each other.
    for (const TUnitRow& row : rows) {
        TConvCategory* category = catalogue.FindCategory(QLatin1String(row.Category));
        if (category == nullptr)
            category = catalogue.AddCategory(QLatin1String(row.Category));
        // With custom set, every unit is marked custom and only custom units are saved, which is
        // the form custom.dat takes.
        category->AddUnit(QLatin1String(row.Name), custom, row.Factor);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The two bytes "11" come before the catalogue; the tests that read a unit file take these two
    // bytes first and then load the catalogue.
    buffer.write("11");
    catalogue.SaveToStream(buffer, custom ? TUnitFilter::ufCustom : TUnitFilter::ufAll);
    return buffer.data();
}

QByteArray TermsFile(const std::vector<TTermRow>& rows)
{
    QByteArray bytes;
    // Every field, the last one included, ends with 0x01, so rows follow each other with no other
    // separator. For example, the row 1, Torque, A turning force. gives 1, 0x01, Torque, 0x01, A
    // turning force., 0x01.
    for (const TTermRow& row : rows)
        bytes += row.Number + '\x01' + row.Term + '\x01' + row.Definition + '\x01';
    return bytes;
}

QByteArray StandardTerms()
{
    return TermsFile({{"1", "Torque", "A turning force."},
                      {"2", "Beam", "A structural member carrying loads across a span."},
                      {"3", "Bending moment", "The moment that bends a beam at a section."},
                      {"4", "Viscosity", "A fluid's resistance to shear.\r\nMeasured in pascal seconds."}});
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // On failure QVERIFY2 records it with the path as message and returns from this helper only;
    // the caller goes on.
    QVERIFY2(Bytes::WriteFile(path, bytes), qPrintable(path));
}

void WriteStandardData(const QString& folder)
{
    WriteFile(folder + QStringLiteral("/units.dat"), UnitsFile(StandardUnits()));
    WriteFile(folder + QStringLiteral("/terms.dat"), StandardTerms());
}

std::unique_ptr<TMainForm> StartForm(const QString& folder, const QStringList& arguments)
{
    auto form = std::make_unique<TMainForm>(folder, arguments);
    // When the constructor asks to terminate, the window is returned unshown and without restored
    // settings, so callers check TerminateRequested before using it.
    if (!form->TerminateRequested()) {
        form->RestoreSettings();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("window not exposed");
        // Runs after the window is exposed, or after the wait has run out with only a warning.
        form->CompleteStartup();
    }
    return form;
}

QStringList ItemTexts(const QAbstractItemView* list)
{
    QStringList texts;
    // Reads the display text of column 0 for each top-level row of the model the view shows.
    const QAbstractItemModel* rows = list->model();
    for (int i = 0; i < rows->rowCount(); ++i)
        texts << rows->index(i, 0).data().toString();
    return texts;
}

QStringList ItemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QString SelectedText(const QAbstractItemView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // With several rows selected, the first index the selection model reports wins; an empty
    // string means nothing is selected.
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

void ClickItem(QAbstractItemView* list, const QString& text)
{
    // Takes the first row, from the top, whose display text equals the text exactly. It is
    // scrolled into view first because the click lands at the row's visual rectangle in the
    // viewport.
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->scrollTo(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found.first()).center());
}

} // namespace Fixture
