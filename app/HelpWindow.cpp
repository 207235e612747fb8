#include "app/HelpWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#if MORVEX_QT_HELP
#include <QDeadlineTimer>
#include <QHelpContentItem>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QTemporaryDir>
#include <QThread>
#else
#include <QFile>
#include <QListWidget>
#include <QResource>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#endif

namespace {
QPointer<THelpWindow>& TheHelpWindow()
{
    static QPointer<THelpWindow> window;
    return window;
}

// Centred over the window that asked for it, but whole on that window's screen where it fits,
// and its title bar on it always: centred over a window near the screen's top left corner it
// would start above and left of the screen, out of reach where no window manager moves it back
// (Windows places a window where the program says).
void PlaceOverOwner(QWidget& window, const QWidget* owner)
{
    const QScreen* screen = owner != nullptr ? owner->screen() : window.screen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    QRect placed(QPoint(), window.size());
    placed.moveCenter(owner != nullptr ? owner->frameGeometry().center() : available.center());
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    // A window's position is that of its frame, title bar included.
    window.move(placed.topLeft());
}
} // namespace

#if MORVEX_QT_HELP
namespace {
QUrl ContentsPage(QHelpEngineCore& engine)
{
    const QString contents = QString::fromLatin1(kHelpContentsPage);
    for (const QString& ns : engine.registeredDocumentations()) {
        for (const QUrl& file : engine.files(ns, QString(), QStringLiteral("htm"))) {
            if (file.fileName().compare(contents, Qt::CaseInsensitive) == 0)
                return file;
        }
    }
    return {};
}
} // namespace

THelpTarget FindHelpTopic(QHelpEngineCore& engine, const QString& topic)
{
    if (!topic.isEmpty()) {
        // The program's topic names are the keywords' identifiers; a keyword's own name is
        // accepted too, as the index shows it.
        QList<QHelpLink> documents = engine.documentsForIdentifier(topic);
        if (documents.isEmpty())
            documents = engine.documentsForKeyword(topic);
        if (!documents.isEmpty())
            return {documents.first().url};
    }
    return {ContentsPage(engine)};
}

THelpBrowser::THelpBrowser(QHelpEngineCore* engine, QWidget* parent) : QTextBrowser(parent), FEngine(engine)
{
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpBrowser::LinkClicked);
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    if (name.scheme() == QLatin1String("qthelp"))
        return FEngine->fileData(name);
    return QTextBrowser::loadResource(type, name);
}

bool THelpBrowser::IsHelpPage(const QUrl& url) const
{
    return url.scheme() == QLatin1String("qthelp");
}
#else
namespace {
// Each book maps its file at a root of its own, so a book being replaced and its successor
// never share names.
QString NewBookRoot()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("/morvex-help-%1").arg(++counter);
}

constexpr qint64 kMaxProjectBytes = 1 << 20;
constexpr int kMaxSectionDepth = 16;
} // namespace

THelpBook::~THelpBook()
{
    if (!FRoot.isEmpty())
        QResource::unregisterResource(FFile, FRoot);
}

bool THelpBook::Load(const QString& helpFile)
{
    if (!FRoot.isEmpty() || !QFileInfo(helpFile).isFile())
        return false;
    const QString root = NewBookRoot();
    if (!QResource::registerResource(helpFile, root))
        return false;
    FRoot = root;
    FFile = helpFile;
    QFile project(QLatin1Char(':') + FRoot + QStringLiteral("/morvextools.qhp"));
    if (!project.open(QIODevice::ReadOnly) || project.size() > kMaxProjectBytes)
        return false;
    return ReadProject(project.readAll());
}

QUrl THelpBook::PageUrl(const QString& file) const
{
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    url.setPath(FRoot + QLatin1Char('/') + file);
    return url;
}

bool THelpBook::Contains(const QUrl& url) const
{
    return url.scheme() == QLatin1String("qrc") && url.path().startsWith(FRoot + QLatin1Char('/'));
}

// The help project as qhelpgenerator reads it: the table of contents (nested sections with a
// title and a page), the keywords (a name, an optional identifier and a page) and the files.
bool THelpBook::ReadProject(const QByteArray& project)
{
    QXmlStreamReader xml(project);
    std::vector<TSection*> open; // the sections being read, innermost last
    bool inToc = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return false; // no entities of any kind
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == QLatin1String("toc")) {
                inToc = true;
            } else if (name == QLatin1String("section") && inToc) {
                if (open.size() >= static_cast<size_t>(kMaxSectionDepth))
                    return false;
                std::vector<TSection>& siblings = open.empty() ? FContents : open.back()->Children;
                siblings.push_back({attributes.value(QLatin1String("title")).toString(),
                                    PageUrl(attributes.value(QLatin1String("ref")).toString()),
                                    {}});
                open.push_back(&siblings.back());
            } else if (name == QLatin1String("keyword")) {
                FKeywords.push_back({attributes.value(QLatin1String("name")).toString(),
                                     attributes.value(QLatin1String("id")).toString(),
                                     PageUrl(attributes.value(QLatin1String("ref")).toString())});
            } else if (name == QLatin1String("file")) {
                FFiles.append(xml.readElementText());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("toc"))
                inToc = false;
            else if (name == QLatin1String("section") && inToc && !open.empty())
                open.pop_back();
        }
    }
    if (xml.hasError() || FFiles.isEmpty())
        return false;
    std::stable_sort(FKeywords.begin(), FKeywords.end(), [](const TKeyword& a, const TKeyword& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    return true;
}

THelpTarget FindHelpTopic(const THelpBook& book, const QString& topic)
{
    if (!topic.isEmpty()) {
        // The program's topic names are the keywords' identifiers; a keyword's own name is
        // accepted too, as the index shows it.
        for (const THelpBook::TKeyword& keyword : book.Keywords()) {
            if (keyword.Id == topic)
                return {keyword.Url};
        }
        for (const THelpBook::TKeyword& keyword : book.Keywords()) {
            if (keyword.Name == topic)
                return {keyword.Url};
        }
    }
    const QString contents = QString::fromLatin1(kHelpContentsPage);
    const QUrl page = book.PageUrl(contents);
    if (QFile::exists(QLatin1Char(':') + page.path()))
        return {page};
    return {};
}

THelpBrowser::THelpBrowser(const THelpBook* book, QWidget* parent) : QTextBrowser(parent), FBook(book)
{
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &THelpBrowser::LinkClicked);
}

bool THelpBrowser::IsHelpPage(const QUrl& url) const
{
    return FBook->Contains(url);
}
#endif

void THelpBrowser::LinkClicked(const QUrl& link)
{
    const QUrl target = source().resolved(link);
    if (IsHelpPage(target))
        setSource(target);
    else
        QDesktopServices::openUrl(target);
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Morvex Tools Help"));
    resize(820, 560);
    // Closed like the other windows of a desktop: Escape, and Ctrl+W as in browsers.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

THelpWindow::~THelpWindow()
{
#if MORVEX_QT_HELP
    // The engine must not go while its threads still build the contents or the index from
    // its data; they take milliseconds.
    if (FEngine == nullptr)
        return;
    const QDeadlineTimer deadline(10000);
    while ((FEngine->contentModel()->isCreatingContents() || FEngine->indexModel()->isCreatingIndex()) &&
           !deadline.hasExpired())
        QThread::msleep(2);
#endif
}

// The same window with either source of help: the contents and the index as tabs beside
// the page. The browser is made after the tabs so that Tab goes from the contents to the page.
void THelpWindow::LayOut(QWidget* contents, QWidget* index, const std::function<THelpBrowser*()>& makeBrowser)
{
    FTabs = new QTabWidget(this);
    FTabs->setAccessibleName(QStringLiteral("Contents and index"));
    FTabs->addTab(contents, QStringLiteral("&Contents"));
    FTabs->addTab(index, QStringLiteral("&Index"));
    contents->setAccessibleName(QStringLiteral("Contents"));
    index->setAccessibleName(QStringLiteral("Index"));
    FBrowser = makeBrowser();
    FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    FBrowser->setAccessibleName(QStringLiteral("Help page"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(FTabs);
    splitter->addWidget(FBrowser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

#if MORVEX_QT_HELP
bool THelpWindow::Load(const QString& helpFile)
{
    if (!QFileInfo(helpFile).isFile())
        return false;
    // The engine needs a collection file of its own; a temporary one serves, since the help
    // file is registered afresh whenever the window is created.
    FCollectionDir = std::make_unique<QTemporaryDir>();
    if (!FCollectionDir->isValid())
        return false;
    const QString collection = FCollectionDir->filePath(QStringLiteral("morvextools.qhc"));
    // The help file is registered by an engine without models first. A QHelpEngine builds its
    // contents and index on threads of its own at every set-up, and registering runs a second
    // set-up while the first threads still read the collection: Qt then frees what they
    // read (seen under AddressSanitizer). So the window's engine is set up once, complete.
    {
        QHelpEngineCore registrar(collection);
        registrar.setReadOnly(false);
        if (!registrar.setupData())
            return false;
        if (!registrar.registerDocumentation(helpFile) || registrar.registeredDocumentations().isEmpty())
            return false;
    }
    FEngine = new QHelpEngine(collection, this);
    if (!FEngine->setupData())
        return false;
    FHelpFile = helpFile;

    LayOut(FEngine->contentWidget(), FEngine->indexWidget(), [this] { return new THelpBrowser(FEngine, this); });

    connect(FEngine->contentWidget(), &QHelpContentWidget::linkActivated, this, &THelpWindow::OpenLink);
    // A single click opens a topic, as in the help viewers people know; Enter activates it.
    connect(FEngine->contentWidget(), &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (QHelpContentItem* item = FEngine->contentModel()->contentItemAt(index))
            OpenLink(item->url());
    });
    // The contents are few: show them all, and the page being read, once they are built.
    connect(FEngine->contentModel(), &QHelpContentModel::contentsCreated, this, [this] {
        FEngine->contentWidget()->expandAll();
        SyncContents();
    });
    connect(FBrowser, &QTextBrowser::sourceChanged, this, &THelpWindow::SyncContents);
    connect(FEngine->indexWidget(), &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& document, const QString&) { OpenLink(document.url); });
    connect(FEngine->indexWidget(), &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& documents, const QString&) { OpenDocuments(documents); });
    return true;
}

THelpTarget THelpWindow::FindTopic(const QString& topic) const
{
    return FindHelpTopic(*FEngine, topic);
}

QAbstractItemView* THelpWindow::ContentsView() const
{
    return FEngine ? FEngine->contentWidget() : nullptr;
}

QWidget* THelpWindow::IndexWidget() const
{
    return FEngine ? FEngine->indexWidget() : nullptr;
}

void THelpWindow::SyncContents()
{
    const QModelIndex index = FEngine->contentWidget()->indexOf(FBrowser->source());
    if (index.isValid())
        FEngine->contentWidget()->setCurrentIndex(index);
}

void THelpWindow::OpenDocuments(const QList<QHelpLink>& documents)
{
    if (!documents.isEmpty())
        OpenLink(documents.first().url);
}
#else
namespace {
constexpr int kUrlRole = Qt::UserRole;
}

bool THelpWindow::Load(const QString& helpFile)
{
    auto book = std::make_unique<THelpBook>();
    if (!book->Load(helpFile))
        return false;
    FBook = std::move(book);
    FHelpFile = helpFile;

    FContents = new QTreeWidget(this);
    FContents->setHeaderHidden(true);
    FIndex = new QListWidget(this);
    FillContents();
    FillIndex();
    LayOut(FContents, FIndex, [this] { return new THelpBrowser(FBook.get(), this); });

    // A single click opens a topic, as in the help viewers people know; Enter activates it.
    const auto openItem = [this](QTreeWidgetItem* item) {
        if (item != nullptr)
            OpenLink(item->data(0, kUrlRole).toUrl());
    };
    connect(FContents, &QTreeWidget::itemClicked, this, openItem);
    connect(FContents, &QTreeWidget::itemActivated, this, openItem);
    connect(FIndex, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenLink(item->data(kUrlRole).toUrl()); });
    connect(FBrowser, &QTextBrowser::sourceChanged, this, &THelpWindow::SyncContents);
    return true;
}

void THelpWindow::FillContents()
{
    const auto add = [this](const auto& self, const std::vector<THelpBook::TSection>& sections,
                            QTreeWidgetItem* parent) -> void {
        for (const THelpBook::TSection& section : sections) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FContents);
            item->setText(0, section.Title);
            item->setData(0, kUrlRole, section.Url);
            self(self, section.Children, item);
        }
    };
    add(add, FBook->Contents(), nullptr);
    // The contents are few: show them all.
    FContents->expandAll();
}

void THelpWindow::FillIndex()
{
    for (const THelpBook::TKeyword& keyword : FBook->Keywords()) {
        auto* item = new QListWidgetItem(keyword.Name, FIndex);
        item->setData(kUrlRole, keyword.Url);
    }
}

THelpTarget THelpWindow::FindTopic(const QString& topic) const
{
    return FindHelpTopic(*FBook, topic);
}

QAbstractItemView* THelpWindow::ContentsView() const
{
    return FContents;
}

QWidget* THelpWindow::IndexWidget() const
{
    return FIndex;
}

void THelpWindow::SyncContents()
{
    const QUrl page = FBrowser->source().adjusted(QUrl::RemoveFragment);
    for (QTreeWidgetItemIterator it(FContents); *it != nullptr; ++it) {
        if ((*it)->data(0, kUrlRole).toUrl() == page) {
            FContents->setCurrentItem(*it);
            return;
        }
    }
}
#endif

void THelpWindow::ShowTopic(const QString& topic)
{
    const THelpTarget target = FindTopic(topic);
    if (target.ShowIndex()) {
        FTabs->setCurrentWidget(IndexWidget());
        IndexWidget()->setFocus();
    } else {
        FTabs->setCurrentWidget(ContentsView());
        OpenLink(target.Url);
    }
}

QUrl THelpWindow::CurrentPage() const
{
    return FBrowser ? FBrowser->source() : QUrl();
}

bool THelpWindow::IndexShown() const
{
    return FTabs && FTabs->currentWidget() == IndexWidget();
}

void THelpWindow::OpenLink(const QUrl& link)
{
    FBrowser->setSource(link);
}

bool OpenHelpTopic(const QString& helpFile, const QString& topic, QWidget* ownerWindow)
{
    QPointer<THelpWindow>& window = TheHelpWindow();
    if (window && window->HelpFile() != helpFile)
        delete window.data();
    if (!window) {
        auto created = std::make_unique<THelpWindow>(ownerWindow);
        if (!created->Load(helpFile))
            return false;
        PlaceOverOwner(*created, ownerWindow);
        window = created.release();
    } else if (window->parentWidget() != ownerWindow) {
        // A help window owned by a window that is now blocked by a modal dialog could not be
        // used; it moves to the window that asked.
        const QRect geometry = window->geometry();
        window->setParent(ownerWindow, Qt::Window);
        window->setGeometry(geometry);
    }
    window->ShowTopic(topic);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

THelpWindow* CurrentHelpWindow()
{
    return TheHelpWindow().data();
}

QString HelpStartupPage(const QString& helpFile)
{
    // The help window is made but never shown: loading the help file proves that the help
    // engine and its database driver work where the program is installed.
    THelpWindow help;
    if (!help.Load(helpFile))
        return QStringLiteral("none");
    help.ShowTopic(QStringLiteral("AContents"));
    return help.IndexShown() ? QStringLiteral("index") : help.CurrentPage().fileName();
}

#if MORVEX_HELP_MODULE
// What the program looks up in this library (app/HelpLoader.cpp).
extern "C" Q_DECL_EXPORT bool MorvexOpenHelpTopic(const QString& helpFile, const QString& topic, QWidget* ownerWindow)
{
    return OpenHelpTopic(helpFile, topic, ownerWindow);
}

extern "C" Q_DECL_EXPORT void MorvexHelpStartupPage(const QString& helpFile, QString& page)
{
    page = HelpStartupPage(helpFile);
}
#endif
