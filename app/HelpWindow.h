#pragma once

// The program's HTML help: the pages compiled into morvextools.qch, shown in a help window of
// the program. Topics are asked for by name ("AContents", "APrefs", "APrefsCustom",
// "APrefsUpdate"); a name the help file does not know shows its contents page, and a help
// file without a contents page shows its index.
//
// Where Qt Help is not available (the Windows build: its SQLite driver is not part of the Qt
// we build there), the same help project is compiled into a Qt resource file,
// morvextools.rcc, and the window reads its contents, keywords and pages from there, with
// the same look-up and the same window.

#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QTabWidget;
#if MORVEX_QT_HELP
class QHelpEngine;
class QHelpEngineCore;
struct QHelpLink;
class QTemporaryDir;
#else
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
#endif

// The help file in the program folder.
#if MORVEX_QT_HELP
inline constexpr const char* kHelpFileName = "morvextools.qch";
#else
inline constexpr const char* kHelpFileName = "morvextools.rcc";
#endif

// Shown, as an error, when the help file or the help engine cannot be used. The wording is
// the one users of the program have always seen for missing help; each carriage return
// starts a new line in the message box.
inline constexpr const char* kUnableToFindHtmlHelp = "Unable to find the required hhctrl.ocx library.\r"
                                                     "Please update your system to Internet Explorer 4.0 (or better)\r"
                                                     "or download the HTML Help Update from Microsoft's website.";

// Page shown when a topic is not found.
inline constexpr const char* kHelpContentsPage = "contents.htm";

// Where a topic leads: a page of the help file, or (Url empty) the index.
struct THelpTarget
{
    QUrl Url;
    bool ShowIndex() const { return Url.isEmpty(); }
};

#if MORVEX_QT_HELP
// Looks a topic up in the documentation registered with the engine: the page whose keyword
// identifier or keyword is the topic, else the contents page, else the index.
THelpTarget FindHelpTopic(QHelpEngineCore& engine, const QString& topic);
#else
// The help project (its table of contents, keywords and pages) read from a compiled resource
// file. The file stays registered while the book lives.
class THelpBook
{
public:
    struct TSection
    {
        QString Title;
        QUrl Url;
        std::vector<TSection> Children;
    };
    struct TKeyword
    {
        QString Name;
        QString Id;
        QUrl Url;
    };

    THelpBook() = default;
    ~THelpBook();
    THelpBook(const THelpBook&) = delete;
    THelpBook& operator=(const THelpBook&) = delete;

    // False when the file is missing, is not a compiled help file, or its project is bad.
    bool Load(const QString& helpFile);

    const std::vector<TSection>& Contents() const { return FContents; }
    // In the order the index shows them: by name, ignoring case.
    const std::vector<TKeyword>& Keywords() const { return FKeywords; }
    // The address of a page of the book, and whether an address is one.
    QUrl PageUrl(const QString& file) const;
    bool Contains(const QUrl& url) const;

private:
    bool ReadProject(const QByteArray& project);

    QString FRoot; // where the resource file is mapped, empty while none is
    QString FFile;
    std::vector<TSection> FContents;
    std::vector<TKeyword> FKeywords;
    QStringList FFiles;
};

// Looks a topic up in the book: the page whose keyword identifier or keyword is the topic,
// else the contents page, else the index.
THelpTarget FindHelpTopic(const THelpBook& book, const QString& topic);
#endif

// Text browser that reads the pages from the help file and hands links outside the help
// (web and mail addresses) to the system.
class THelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
#if MORVEX_QT_HELP
    THelpBrowser(QHelpEngineCore* engine, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
#else
    THelpBrowser(const THelpBook* book, QWidget* parent = nullptr);
#endif

private:
    void LinkClicked(const QUrl& link);
    bool IsHelpPage(const QUrl& url) const;

#if MORVEX_QT_HELP
    QHelpEngineCore* FEngine;
#else
    const THelpBook* FBook;
#endif
};

// The help window: contents and index on the left, the page on the right. One exists at a
// time; it belongs to the window that asked for help, like the owned window of HTML help.
class THelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit THelpWindow(QWidget* parent = nullptr);
    ~THelpWindow() override;

    // Opens helpFile (with a fresh help engine where Qt Help is used); false when the file
    // or the engine cannot be used.
    bool Load(const QString& helpFile);
    QString HelpFile() const { return FHelpFile; }

    // Where the topic leads in the loaded help file.
    THelpTarget FindTopic(const QString& topic) const;
    // Shows the topic's page, or the index when the help file has neither the topic nor a
    // contents page.
    void ShowTopic(const QString& topic);

#if MORVEX_QT_HELP
    QHelpEngine* Engine() const
    {
        return FEngine;
    }
#endif
    // The contents tree, whose items show the sections' titles.
    QAbstractItemView* ContentsView() const;
    QUrl CurrentPage() const;
    bool IndexShown() const;

private:
    void LayOut(QWidget* contents, QWidget* index, const std::function<THelpBrowser*()>& makeBrowser);
    void OpenLink(const QUrl& link);
    void SyncContents();
    QWidget* IndexWidget() const;
#if MORVEX_QT_HELP
    void OpenDocuments(const QList<QHelpLink>& documents);

    std::unique_ptr<QTemporaryDir> FCollectionDir;
    QHelpEngine* FEngine = nullptr;
#else
    void FillContents();
    void FillIndex();

    std::unique_ptr<THelpBook> FBook;
    QTreeWidget* FContents = nullptr;
    QListWidget* FIndex = nullptr;
#endif
    QString FHelpFile;
    QTabWidget* FTabs = nullptr;
    THelpBrowser* FBrowser = nullptr;
};

// Opens the help file at a topic in the program's help window, owned by owner's window (the
// active window when none is given). Shows kUnableToFindHtmlHelp and returns false when the
// help file or the help engine cannot be used (app/HelpLoader.cpp).
bool ShowHelpTopic(const QString& helpFile, const QString& topic, QWidget* owner = nullptr);

// What the start-up report says of the help: the file name of the page the contents topic
// leads to, "index", or "none" when the help cannot be used (app/HelpLoader.cpp).
QString ReportedHelpPage(const QString& helpFile);

// Where Qt Help is used on Linux, the help window is a library of its own beside the program
// (kHelpModuleFileName), opened by the two functions above at their first call; these are
// the library's, for them and for tests.
#if MORVEX_HELP_MODULE
inline constexpr const char* kHelpModuleFileName = "libmorvexhelp.so";
#endif

// ShowHelpTopic's work once its owner window is chosen, without the message.
bool OpenHelpTopic(const QString& helpFile, const QString& topic, QWidget* ownerWindow);
// ReportedHelpPage's work.
QString HelpStartupPage(const QString& helpFile);

// The help window of the last successful ShowHelpTopic while it is open.
THelpWindow* CurrentHelpWindow();
