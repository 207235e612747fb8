// The converter page of the main window: the category box, the input and output lists with
// their type-ahead boxes, the recent input units, the two value boxes and the factor line.
#include "app/MainForm.h"
#include "ui_MainForm.h"

#include "app/ListTypeAhead.h"
#include "app/RowListModel.h"
#include "core/ConvText.h"
#include "core/CustomUnitsCommit.h"
#include "core/UnitCaption.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kAllUnits = "*All units";
constexpr int kRecentCount = 8;
// What a unit label's caption was made for (ShowUnitCaption).
constexpr const char* kCaptionShownForProperty = "captionShownFor";

QVariant PointerData(const void* pointer)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(pointer));
}

quint64 RowValue(const void* pointer)
{
    return quint64(reinterpret_cast<quintptr>(pointer));
}

void AddUnitRows(std::vector<TNamedRow>& rows, const TConvCategory& category)
{
    for (int i = 0; i < category.UnitCount(); ++i)
        rows.push_back({category.Units(i)->Name, RowValue(category.Units(i))});
}

} // namespace

TRowListModel* TMainForm::RowsOf(const QListView* list) const
{
    return list == ui->LstFromUnits ? FFromRows : list == ui->LstToUnits ? FToRows : FTermRows;
}

TConvUnit* TMainForm::UnitAt(const QListView* list, int row) const
{
    return reinterpret_cast<TConvUnit*>(quintptr(RowsOf(list)->Value(row)));
}

int TMainForm::SelectedRow(const QListView* list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TMainForm::SelectListRow(QListView* list, int row)
{
    FSelecting = true;
    // As a list widget's current row: made current and the only one selected; no row
    // clears both.
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    FSelecting = false;
}

void TMainForm::ClearUnitLists()
{
    FSelecting = true;
    FFromRows->Clear();
    FToRows->Clear();
    for (int i = 0; i < ui->CmbCats->count(); ++i)
        ui->CmbCats->setItemData(i, QVariant());
    FSelecting = false;
}

void TMainForm::FillCategories()
{
    FSelecting = true;
    ui->CmbCats->clear();
    std::vector<TNamedRow> rows;
    for (int i = 0; i < FCatalogue->Count(); ++i)
        rows.push_back({FCatalogue->Categories(i)->Name, RowValue(FCatalogue->Categories(i))});
    SortRows(rows);
    ui->CmbCats->addItem(QLatin1String(kAllUnits), PointerData(nullptr));
    for (const TNamedRow& row : rows)
        ui->CmbCats->addItem(row.Name, QVariant::fromValue(quintptr(row.Value)));
    ui->CmbCats->setCurrentIndex(0);
    FSelecting = false;
}

void TMainForm::CmbCatsChange()
{
    const int index = ui->CmbCats->currentIndex();
    if (index < 0)
        return;
    SetCategoryFilter(reinterpret_cast<TConvCategory*>(ui->CmbCats->itemData(index).value<quintptr>()));
}

void TMainForm::SetCategoryFilter(TConvCategory* category)
{
    if (category == CategoryFilter)
        return;
    CategoryFilter = category;
    RememberSelection();
    FillFromUnits();
}

std::vector<TNamedRow> TMainForm::AllUnitRows() const
{
    std::vector<TNamedRow> rows;
    size_t count = 0;
    for (int i = 0; i < FCatalogue->Count(); ++i)
        count += size_t(FCatalogue->Categories(i)->UnitCount());
    rows.reserve(count);
    for (int i = 0; i < FCatalogue->Count(); ++i)
        AddUnitRows(rows, *FCatalogue->Categories(i));
    return rows;
}

void TMainForm::FillFromUnits()
{
    std::vector<TNamedRow> rows;
    if (CategoryFilter == nullptr && FSortedAllUnits) {
        // Sorted while the window was built.
        rows = std::move(*FSortedAllUnits);
        FSortedAllUnits.reset();
    } else {
        if (CategoryFilter != nullptr)
            AddUnitRows(rows, *CategoryFilter);
        else
            rows = AllUnitRows();
        SortRows(rows);
    }
    FSelecting = true;
    FFromRows->SetRows(std::move(rows));
    FSelecting = false;
    SelectFromUnit(FromUnit);
}

void TMainForm::FillToUnits()
{
    std::vector<TNamedRow> rows;
    if (FromUnit != nullptr && FromUnit->Category != nullptr)
        AddUnitRows(rows, *FromUnit->Category);
    SortRows(rows);
    const bool empty = rows.empty();
    FSelecting = true;
    FToRows->SetRows(std::move(rows));
    FSelecting = false;
    SelectListRow(ui->LstToUnits, empty ? -1 : 0);
    LstToUnitsClick();
}

void TMainForm::SelectUnitRow(QListView* list, TConvUnit* unit)
{
    const TRowListModel* rows = RowsOf(list);
    const int found = unit != nullptr ? rows->FindValue(RowValue(unit)) : -1;
    SelectListRow(list, rows->Count() > 0 ? std::max(found, 0) : -1);
}

void TMainForm::SelectFromUnit(TConvUnit* unit)
{
    SelectUnitRow(ui->LstFromUnits, unit);
    LstFromUnitsClick();
}

void TMainForm::SelectToUnit(TConvUnit* unit)
{
    SelectUnitRow(ui->LstToUnits, unit);
    LstToUnitsClick();
}

void TMainForm::LstFromUnitsClick()
{
    const int row = SelectedRow(ui->LstFromUnits);
    if (row < 0)
        return;
    SetFromUnit(UnitAt(ui->LstFromUnits, row));
}

void TMainForm::LstToUnitsClick()
{
    const int row = SelectedRow(ui->LstToUnits);
    if (row < 0)
        return;
    SetToUnit(UnitAt(ui->LstToUnits, row));
}

void TMainForm::SetFromUnit(TConvUnit* unit)
{
    if (unit == nullptr)
        return;
    TConvUnit* previous = FromUnit;
    FromUnit = unit;
    RememberSelection();
    Reverse = false;

    ShowUnitCaption(ui->LblFromUnit, unit->Name);
    ui->LblCategory->setText(unit->Category != nullptr ? unit->Category->Name : QString());
    ui->BoxConversion->setTitle(QString());

    NoSearch = true;
    FRecentUpdating = true;
    ui->CmbFromUnit->setEditText(unit->Name);
    FRecentUpdating = false;
    NoSearch = false;

    AddRecentUnit(unit->Name);
    // A long name shows from its start.
    ui->CmbFromUnit->lineEdit()->setCursorPosition(0);

    // The output list is only kept when it still lists the units of the new unit's
    // category with the output unit among them.
    const bool sameCategory = previous != nullptr && previous->Category == unit->Category && ToUnit != nullptr &&
                              ToUnit->Category == unit->Category;
    if (sameCategory) {
        UpdateFactor();
        Recalculate();
    } else {
        FillToUnits();
    }
}

void TMainForm::AddRecentUnit(const QString& name)
{
    QComboBox* combo = ui->CmbFromUnit;
    const QString text = combo->currentText();
    FRecentUpdating = true;
    // Already the first entry as written (the type-ahead choosing the same unit at each
    // further letter): moving it to the top would leave the list as it is.
    if (combo->count() == 0 || combo->itemText(0) != name) {
        for (int i = 0; i < combo->count(); ++i) {
            if (QString::compare(combo->itemText(i), name, Qt::CaseInsensitive) == 0) {
                combo->removeItem(i);
                break;
            }
        }
        combo->insertItem(0, name);
        while (combo->count() > kRecentCount)
            combo->removeItem(kRecentCount);
    }
    combo->setCurrentIndex(0);
    // The box keeps the text the page wrote.
    combo->setEditText(text);
    FRecentUpdating = false;
}

void TMainForm::CmbFromUnitExit()
{
    const int row = SelectedRow(ui->LstFromUnits);
    if (row < 0)
        return;
    QComboBox* combo = ui->CmbFromUnit;
    const QString name = FFromRows->Name(row);
    FRecentUpdating = true;
    // The appended entry becomes the current item, so the box shows the unit's name rather
    // than what was typed.
    combo->addItem(name);
    combo->setCurrentIndex(combo->count() - 1);
    const bool trimsCurrent = combo->count() > kRecentCount;
    while (combo->count() > kRecentCount)
        combo->removeItem(kRecentCount);
    if (trimsCurrent) {
        // The trimming deleted the current entry again: no entry is current and the box
        // keeps showing the name.
        combo->setCurrentIndex(-1);
        combo->setEditText(name);
    }
    combo->lineEdit()->setCursorPosition(0);
    FRecentUpdating = false;
}

void TMainForm::SetToUnit(TConvUnit* unit)
{
    if (unit == nullptr)
        return;
    ToUnit = unit;
    RememberSelection();
    NoSearch = true;
    ui->EditToUnit->setText(unit->Name);
    ui->EditToUnit->setCursorPosition(0);
    NoSearch = false;
    Reverse = false;
    ShowUnitCaption(ui->LblToUnit, unit->Name);
    UpdateFactor();
    Recalculate();
}

void TMainForm::SearchUnit(QListView* list, bool fromSide)
{
    if (NoSearch)
        return;
    QLineEdit* box = fromSide ? ui->CmbFromUnit->lineEdit() : ui->EditToUnit;
    const int row = (list == ui->LstFromUnits ? FFromTypeAhead : FToTypeAhead)->FindFirst(box->text());
    if (row < 0)
        return;
    const int caret = box->cursorPosition();
    TConvUnit* unit = UnitAt(list, row);
    // The box gets the unit's name as the catalogue writes it.
    NoSearch = true;
    if (fromSide)
        SelectFromUnit(unit);
    else
        SelectToUnit(unit);
    NoSearch = false;
    if (box->text() != unit->Name) {
        NoSearch = true;
        box->setText(unit->Name);
        NoSearch = false;
    }
    // The completed remainder is selected, so typing on replaces it; the caret stays where
    // the typing goes on, so that a long name shows from its start.
    box->setSelection(int(box->text().size()), caret - int(box->text().size()));
}

void TMainForm::CmbFromUnitChange()
{
    SearchUnit(ui->LstFromUnits, true);
}

void TMainForm::EditToUnitChange()
{
    SearchUnit(ui->LstToUnits, false);
}

void TMainForm::EditToUnitKeyDown(int key)
{
    NoSearch = key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

bool TMainForm::EditFromValueKeyPress(const QString& text, Qt::KeyboardModifiers modifiers) const
{
    // Clipboard and other command keys are no typed characters.
    if (text.size() != 1 || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar c = text.front();
    const TSeparators separators = SystemSeparators();
    if (c == separators.Decimal || (separators.Thousands && c == *separators.Thousands))
        return false;
    if (c == QLatin1Char(' '))
        return true;
    const char16_t u = c.unicode();
    const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
    return letter && u != u'E' && u != u'e';
}

void TMainForm::EditFromValueChange()
{
    if (Updating)
        return;
    Reverse = false;
    Recalculate();
}

void TMainForm::EditToValueChange()
{
    if (Updating)
        return;
    Reverse = true;
    Recalculate();
}

void TMainForm::Recalculate()
{
    // Without a unit pair there is nothing to convert, but the guard set at creation must
    // still come off, as after any recalculation.
    if (FromUnit == nullptr || ToUnit == nullptr) {
        Updating = false;
        return;
    }
    Updating = true;
    QLineEdit* driving = Reverse ? ui->EditToValue : ui->EditFromValue;
    QLineEdit* driven = Reverse ? ui->EditFromValue : ui->EditToValue;
    QString result;
    try {
        result = ::Recalculate(driving->text(), *FromUnit, *ToUnit, Reverse, FormatSettings());
    } catch (...) {
        result = QLatin1String(kNotAvailable);
    }
    // The same text again would only be laid out and painted again.
    if (driven->text() != result)
        driven->setText(result);
    // A long result shows its leading digits, not its exponent alone.
    driven->setCursorPosition(0);
    Updating = false;
}

void TMainForm::UpdateFactor()
{
    if (FromUnit == nullptr || ToUnit == nullptr)
        return;
    const QString factor = FactorText(*FromUnit, *ToUnit, FormatSettings());
    if (ui->EditFactor->text() != factor)
        ui->EditFactor->setText(factor);
    ui->EditFactor->setCursorPosition(0);
}

void TMainForm::ShowUnitCaption(QLabel* label, const QString& name)
{
    label->setToolTip(name);
    const QRect room = label->contentsRect();
    // The same name in the same room and font has the same caption: the type-ahead sets the
    // same unit again at each further letter, and each try at a shorter caption lays out
    // the text.
    const QString shownFor =
        QStringLiteral("%1x%2 %3\n%4").arg(room.width()).arg(room.height()).arg(label->font().key(), name);
    if (label->property(kCaptionShownForProperty).toString() == shownFor)
        return;
    const QFontMetrics metrics(label->font());
    label->setText(ShortUnitCaption(name, [&](const QString& text) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), std::numeric_limits<int>::max() / 2),
                                                  Qt::TextWordWrap | int(label->alignment()), text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    }));
    label->setProperty(kCaptionShownForProperty, shownFor);
}

void TMainForm::CopyConversion()
{
    // The labels' whole captions: a label may show its name shortened.
    const QString from = ui->EditFromValue->text() + QLatin1Char(' ') + ui->LblFromUnit->toolTip();
    const QString to = ui->EditToValue->text() + QLatin1Char(' ') + ui->LblToUnit->toolTip();
    QGuiApplication::clipboard()->setText(Reverse ? to + QStringLiteral(" = ") + from
                                                  : from + QStringLiteral(" = ") + to);
}

void TMainForm::RememberSelection()
{
    const auto categoryName = [](const TConvUnit* unit) {
        return unit != nullptr && unit->Category != nullptr ? unit->Category->Name : QString();
    };
    FFromCategoryName = categoryName(FromUnit);
    FFromUnitName = FromUnit != nullptr ? FromUnit->Name : QString();
    FToCategoryName = categoryName(ToUnit);
    FToUnitName = ToUnit != nullptr ? ToUnit->Name : QString();
    FFilterName = CategoryFilter != nullptr ? CategoryFilter->Name : QString();
}

void TMainForm::FollowUnitRenames(const std::vector<TUnitRename>& renames)
{
    const auto follow = [&renames](const QString& rememberedCategory, QString& rememberedName) {
        for (const TUnitRename& rename : renames) {
            if (rememberedName == rename.OldName &&
                QString::compare(rememberedCategory, rename.Category, Qt::CaseInsensitive) == 0) {
                rememberedName = rename.NewName;
                return;
            }
        }
    };
    follow(FFromCategoryName, FFromUnitName);
    follow(FToCategoryName, FToUnitName);

    // The recent list keeps names only: an entry follows the first rename of its name.
    QComboBox* combo = ui->CmbFromUnit;
    const QString text = combo->currentText();
    FRecentUpdating = true;
    for (int i = 0; i < combo->count(); ++i) {
        const QString entry = combo->itemText(i);
        for (const TUnitRename& rename : renames) {
            if (entry == rename.OldName) {
                combo->setItemText(i, rename.NewName);
                break;
            }
        }
    }
    combo->setEditText(text);
    FRecentUpdating = false;
}

void TMainForm::DropStaleReferences()
{
    // The old objects may be gone, and a new one may live at a freed one's address: the
    // pointers are neither followed nor compared, the selection is looked up again by name.
    const auto findCategory = [this](const QString& name) -> TConvCategory* {
        return name.isEmpty() ? nullptr : FCatalogue->FindCategory(name);
    };
    const auto findUnit = [&findCategory](const QString& category, const QString& name) -> TConvUnit* {
        TConvCategory* found = findCategory(category);
        const int index = found != nullptr ? found->IndexOfUnit(name) : -1;
        return index >= 0 ? found->Units(index) : nullptr;
    };
    FromUnit = findUnit(FFromCategoryName, FFromUnitName);
    ToUnit = findUnit(FToCategoryName, FToUnitName);
    CategoryFilter = findCategory(FFilterName);
    RememberSelection();
    ClearUnitLists();
}

void TMainForm::RefreshAfterPreferences()
{
    try {
        if (!FReadOnly) {
            // The catalogue is read back from the files below: the user must learn that the
            // dialog's edits are lost, not only that the file could not be written.
            try {
                SaveCustomUnits();
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const EConvError& error) {
                throw EConvError(error.Message() + QLatin1Char('\r') + QLatin1String(kCustomUnitsNotSaved));
            } catch (const std::exception& error) {
                throw EConvError(ErrorText(error) + QLatin1Char('\r') + QLatin1String(kCustomUnitsNotSaved));
            }
        }
        const QString category = ui->CmbCats->currentText();
        // The dialog may have deleted, moved or added units: forget what is gone and
        // rebuild every list from the catalogue as it is now.
        DropStaleReferences();
        FillCategories();
        int index = 0;
        for (int i = 0; i < ui->CmbCats->count(); ++i) {
            if (QString::compare(ui->CmbCats->itemText(i), category, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        FSelecting = true;
        ui->CmbCats->setCurrentIndex(index);
        FSelecting = false;
        CategoryFilter = reinterpret_cast<TConvCategory*>(ui->CmbCats->itemData(index).value<quintptr>());
        // The output list is rebuilt too, so that it lists units the dialog added; the
        // output unit stays when it is still in the input unit's category.
        TConvUnit* keptToUnit = ToUnit;
        if (FromUnit != nullptr && keptToUnit != nullptr && keptToUnit->Category == FromUnit->Category) {
            std::vector<TNamedRow> rows;
            AddUnitRows(rows, *FromUnit->Category);
            SortRows(rows);
            FSelecting = true;
            FToRows->SetRows(std::move(rows));
            FSelecting = false;
            // Selected as by a click, so that the unit's boxes show its name, which the
            // dialog may have changed.
            SelectToUnit(keptToUnit);
        } else {
            ToUnit = nullptr;
        }
        FillFromUnits();
    } catch (...) {
        ReloadCatalogue();
        throw;
    }
}
