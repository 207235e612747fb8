// The glossary page of the main window: terms.dat, the term list, the search box and the
// definition pane.
#include "app/MainForm.h"
#include "ui_MainForm.h"

#include "app/ListTypeAhead.h"
#include "app/RowListModel.h"
#include "app/kestmsgdlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <vector>

bool TMainForm::LoadTerms()
{
    FTerms.Clear();
    return TakeTerms(TTermsFileReader::Read(FDataFolder + QStringLiteral("terms.dat"), TTermsKeeping::InFile));
}

bool TMainForm::TakeTerms(TTermsFileResult read)
{
    FTerms.Clear();
    if (!read.Opened) {
        BeepMessageDlg(QLatin1String(kUnableToOpenTerms), TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
        RequestTerminate(kExitDataFile);
        return false;
    }
    if (read.Error) {
        // A malformed number: the file is damaged, and the program ends as for a missing
        // file, naming the fault.
        BeepMessageDlg(QLatin1String(kUnableToOpenTerms) + QLatin1Char('\r') + *read.Error, TMsgDlgType::mtError,
                       QMessageBox::Ok, 0, this);
        RequestTerminate(kExitDataFile);
        return false;
    }
    FTerms = std::move(read.Table);
    return true;
}

void TMainForm::StoreTerm(quint64 number, const QString& term, const QString& definition)
{
    FTerms.StoreTerm(number, term, definition);
}

void TMainForm::ReloadTerms()
{
    // The new table replaces the list and its selection entirely.
    FTermListPending = false;
    FPendingTerm.reset();
    if (LoadTerms()) {
        FillTermList();
    } else {
        // Nothing may show a term of the table that is gone.
        FSelecting = true;
        FTermRows->Clear();
        FSelecting = false;
    }
}

void TMainForm::FillTermList()
{
    // The rows are the term numbers alone, named from the table when shown: the names stay
    // where the table holds them, as its bytes.
    std::vector<quint32> named; // the table's positions of the terms that have a name
    named.reserve(size_t(FTerms.Count()));
    for (qsizetype i = 0; i < FTerms.Count(); ++i) {
        if (FTerms.HasNameAt(i))
            named.push_back(quint32(i));
    }
    std::vector<quint64> rows;
    {
        const std::vector<quint32> order =
            NameOrder(named.size(), [this, &named](size_t i, QString& read) { FTerms.ReadNameAt(named[i], read); });
        rows.reserve(order.size());
        for (const quint32 position : order)
            rows.push_back(FTerms.NumberAt(named[position]));
    }
    std::vector<quint32>().swap(named);
    const bool empty = rows.empty();
    FSelecting = true;
    FTermRows->SetValueRows(std::move(rows), [this](quint64 number) { return FTerms.NameOf(number); });
    FSelecting = false;
    SelectListRow(ui->LstTerms, empty ? -1 : 0);
    LstTermsClick();
}

void TMainForm::LstTermsClick()
{
    const quint64 number = FTermRows->Value(SelectedRow(ui->LstTerms));
    if (number > 0) {
        const TTerm term = FTerms.Term(number);
        // The search selects the same term again at each further letter: a text already shown
        // is not laid out again, only shown from its start as a new one would be.
        if (ui->LblTerm->text() != term.Name)
            ui->LblTerm->setText(term.Name);
        ui->LblTerm->setCursorPosition(0);
        ui->LblTerm->show();
        // A CR LF in the file is a line break.
        QString definition = term.Definition;
        definition.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (ui->MemoTerm->toPlainText() == definition) {
            // Moving the caret lays the text out to find its place: only when it moved.
            const QTextCursor caret = ui->MemoTerm->textCursor();
            if (caret.position() != 0 || caret.hasSelection())
                ui->MemoTerm->moveCursor(QTextCursor::Start);
            ui->MemoTerm->verticalScrollBar()->setValue(0);
        } else {
            // Emptied first: replacing the laid-out text in one step costs two fifths more
            // than emptying the box and then writing the new text.
            ui->MemoTerm->clear();
            ui->MemoTerm->setPlainText(definition);
        }
    } else {
        ui->LblTerm->hide();
    }
}

void TMainForm::LstTermsDblClick()
{
    // The click before it has shown the term.
}

void TMainForm::EditTermChange()
{
    CompleteStartup();
    const QString text = ui->EditTerm->text();
    QListView* list = ui->LstTerms;
    const int row = FTermTypeAhead->FindFirst(text);
    if (row < 0)
        return;
    SelectListRow(list, row);
    list->scrollTo(FTermRows->index(row), QAbstractItemView::PositionAtTop);
    LstTermsClick();
}

void TMainForm::RestoreTerm(qint64 number)
{
    if (FTermListPending)
        FPendingTerm = number;
    else
        SelectTerm(number);
}

bool TMainForm::SelectTerm(qint64 number)
{
    CompleteStartup();
    const int row = FTermRows->FindValue(quint64(number));
    if (row < 0)
        return false;
    SelectListRow(ui->LstTerms, row);
    LstTermsClick();
    return true;
}

std::optional<quint64> TMainForm::SelectedTermNumber() const
{
    // The term restored at start-up is the selection even before the list is filled.
    if (FTermListPending)
        const_cast<TMainForm*>(this)->CompleteStartup();
    const int row = SelectedRow(ui->LstTerms);
    if (row < 0)
        return std::nullopt;
    return FTermRows->Value(row);
}

void TMainForm::CopyTerm()
{
    CompleteStartup();
    const QString crlf = QStringLiteral("\r\n");
    QString text = ui->LblTerm->text() + QLatin1Char(':') + crlf + crlf;
    // The definition's lines as the box shows them, each ended by a line break; a final
    // line break does not start another line.
    QString definition = ui->MemoTerm->toPlainText();
    if (!definition.isEmpty()) {
        if (definition.endsWith(QLatin1Char('\n')))
            definition.chop(1);
        const QStringList lines = definition.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            text += line + crlf;
    }
    QGuiApplication::clipboard()->setText(text);
}
