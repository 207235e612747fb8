#include "app/HelpWindow.h"

#include "app/kestmsgdlg.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHelpContentItem>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

namespace {
QPointer<THelpWindow>& TheHelpWindow()
{
    static QPointer<THelpWindow> window;
    return window;
}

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

void THelpBrowser::LinkClicked(const QUrl& link)
{
    const QUrl target = source().resolved(link);
    if (target.scheme() == QLatin1String("qthelp"))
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
    // The engine must not go while its threads still build the contents or the index from
    // its data; they take milliseconds.
    if (FEngine == nullptr)
        return;
    const QDeadlineTimer deadline(10000);
    while ((FEngine->contentModel()->isCreatingContents() || FEngine->indexModel()->isCreatingIndex()) &&
           !deadline.hasExpired())
        QThread::msleep(2);
}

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

    FTabs = new QTabWidget(this);
    FTabs->setAccessibleName(QStringLiteral("Contents and index"));
    FTabs->addTab(FEngine->contentWidget(), QStringLiteral("&Contents"));
    FTabs->addTab(FEngine->indexWidget(), QStringLiteral("&Index"));
    FBrowser = new THelpBrowser(FEngine, this);
    FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
    FEngine->contentWidget()->setAccessibleName(QStringLiteral("Contents"));
    FEngine->indexWidget()->setAccessibleName(QStringLiteral("Index"));
    FBrowser->setAccessibleName(QStringLiteral("Help page"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(FTabs);
    splitter->addWidget(FBrowser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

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

void THelpWindow::ShowTopic(const QString& topic)
{
    const THelpTarget target = FindHelpTopic(*FEngine, topic);
    if (target.ShowIndex()) {
        FTabs->setCurrentWidget(FEngine->indexWidget());
        FEngine->indexWidget()->setFocus();
    } else {
        FTabs->setCurrentWidget(FEngine->contentWidget());
        OpenLink(target.Url);
    }
}

QUrl THelpWindow::CurrentPage() const
{
    return FBrowser ? FBrowser->source() : QUrl();
}

bool THelpWindow::IndexShown() const
{
    return FTabs && FTabs->currentWidget() == FEngine->indexWidget();
}

void THelpWindow::OpenLink(const QUrl& link)
{
    FBrowser->setSource(link);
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

bool ShowHelpTopic(const QString& helpFile, const QString& topic, QWidget* owner)
{
    QWidget* ownerWindow = owner ? owner->window() : QApplication::activeWindow();
    // Asked for from a modal dialog (the preferences' Help button reaches the main window),
    // the window belongs to that dialog: owned by the main window, the dialog would block it
    // until it closed, and it would open behind the main window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != ownerWindow)
        ownerWindow = modal;
    QPointer<THelpWindow>& window = TheHelpWindow();
    if (window && window->HelpFile() != helpFile)
        delete window.data();
    if (!window) {
        auto created = std::make_unique<THelpWindow>(ownerWindow);
        if (!created->Load(helpFile)) {
            BeepMessageDlg(QString::fromLatin1(kUnableToFindHtmlHelp), TMsgDlgType::mtError, QMessageBox::Ok, 0,
                           ownerWindow);
            return false;
        }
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
