#pragma once

// What the window tests share, built once as a library: small data folders written into a
// temporary folder, a settings sandbox, a recorder that answers the program's messages
// instead of showing them, and helpers that start the window and read its lists.

#include "app/MainForm.h"
#include "app/kestmsgdlg.h"
#include "catalogue/CatUnits.h"
#include "tests/SettingsSandbox.h"

#include <QBuffer>
#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace Fixture {

struct TUnitRow
{
    const char* Category;
    const char* Name;
    double Factor;
};

// Factors are the number of the unit in one base unit of the category.
std::vector<TUnitRow> StandardUnits();

// A unit data file in the current layout.
QByteArray UnitsFile(const std::vector<TUnitRow>& rows, bool custom = false);

struct TTermRow
{
    QByteArray Number;
    QByteArray Term;
    QByteArray Definition;
};

// A glossary file: each field ended by the byte 0x01.
QByteArray TermsFile(const std::vector<TTermRow>& rows);

QByteArray StandardTerms();

void WriteFile(const QString& path, const QByteArray& bytes);

// A data folder with the standard units and terms.
void WriteStandardData(const QString& folder);

struct TMessage
{
    QString Text;
    TMsgDlgType Type;
};

// Answers every message with OK and remembers it, for the life of the object.
class TMessageRecorder
{
public:
    TMessageRecorder()
    {
        SetMessageDlgHook([this](const QString& text, TMsgDlgType type) {
            Messages.push_back({text, type});
            return QMessageBox::Ok;
        });
    }
    ~TMessageRecorder() { SetMessageDlgHook({}); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<TMessage> Messages;
};

// Opens no browser: remembers the addresses the program asks the system to open.
class TUrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public Q_SLOTS:
    void Open(const QUrl& url) { Urls.append(url); }
};

// The settings of the program are kept in a folder of this object while it lives, so that
// tests neither see nor change the user's own and every test can start without any.
class TSettingsSandbox
{
public:
    TSettingsSandbox() { SandboxSettings(FDir.path()); }
    TSettingsSandbox(const TSettingsSandbox&) = delete;
    TSettingsSandbox& operator=(const TSettingsSandbox&) = delete;
    // The file the program's settings are written to.
    QString FileName() const { return FDir.filePath(QStringLiteral("Morvex/Tools.conf")); }

private:
    QTemporaryDir FDir;
};

// The window as the program starts it: created, the settings applied, shown.
std::unique_ptr<TMainForm> StartForm(const QString& folder, const QStringList& arguments = {});

template <typename T> T* Child(const TMainForm& form, const char* name)
{
    T* child = form.findChild<T*>(QLatin1String(name));
    if (child == nullptr)
        qFatal("no control %s", name);
    return child;
}

QStringList ItemTexts(const QAbstractItemView* list);

QStringList ItemTexts(const QComboBox* combo);

QString SelectedText(const QAbstractItemView* list);

// Clicks the item of that text with the mouse (the list must be on screen).
void ClickItem(QAbstractItemView* list, const QString& text);

} // namespace Fixture
