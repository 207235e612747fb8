/*
 * Builds the About dialog and the about page. The dialog shows the version line, a logo that opens
 * the maker's website on a left click, a website link and, when the data is read-only, a line
 * saying why. The page is an HTML resource whose placeholders are filled with the maker's links,
 * loaded into a text browser at most once. The read-only reason comes from the read-only flag and
 * whether the data folder can be written, and ShowAboutBox runs the dialog modally.
 */
#include "app/about.h"

#include "app/Accessibility.h"
#include "app/BuiltInPicture.h"
#include "app/MakerLinks.h"
#include "core/Version.h"
#include "ui_about.h"
#include "updater/DataFolderAccess.h"

#include <QFile>
#include <QMouseEvent>
#include <QTextBrowser>

// The page is compiled into the window library, a static library: its resources are
// registered only when asked for. (Outside any namespace, as the resource macro requires.)
static void InitAboutPageResources()
{
    Q_INIT_RESOURCE(aboutpage);
}

namespace {
// The browser property that records that the about page has been loaded into it.
constexpr const char* kAboutPageLoaded = "aboutPageLoaded";

QString AboutPageHtml()
{
    // Registered before the resource path is opened; FormCreate does the same before loading the
    // logo.
    InitAboutPageResources();
    QFile page(QStringLiteral(":/aboutpage/about.htm"));
    // A missing resource gives an empty page rather than an error.
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QString html = QString::fromUtf8(page.readAll());
    // The links are HTML-escaped because they land inside the page's markup; the feedback URL is
    // taken in its encoded form first.
    html.replace(QStringLiteral("%WEBSITE%"), MakerLinks::WebSite().toHtmlEscaped());
    html.replace(QStringLiteral("%PROGRAMPAGE%"), MakerLinks::ProgramPage().toHtmlEscaped());
    html.replace(QStringLiteral("%FEEDBACK%"),
                 QString::fromLatin1(MakerLinks::FeedbackUrl().toEncoded()).toHtmlEscaped());
    return html;
}
} // namespace

QString ReadOnlyLine(TReadOnlyReason reason)
{
    switch (reason) {
    case TReadOnlyReason::None:
        break;
    case TReadOnlyReason::FolderNotWritable:
        return QStringLiteral("Read-only: this installation's folder is not writable, so there are no custom units; "
                              "for them, install a copy of your own (the per-user installation in the README).");
    case TReadOnlyReason::Other:
        return QStringLiteral("Read-only: started with /readonly or with read-only data files, so there are no "
                              "custom units.");
    }
    // None gives an empty line, and so does any value the switch does not name.
    return QString();
}

TReadOnlyReason AboutReadOnlyReason(bool readOnly, const QString& dataFolder)
{
    if (!readOnly)
        return TReadOnlyReason::None;
    // Read-only with a writable folder means the flag or the data files caused it, not the folder.
    return CanWriteDataFolder(dataFolder) ? TReadOnlyReason::Other : TReadOnlyReason::FolderNotWritable;
}

QString AboutVersionLine(const QString& productVersion, const QString& fileVersion)
{
    return QStringLiteral("Version: ") + productVersion + QStringLiteral(" (") + fileVersion + QStringLiteral(")");
}

TAboutForm::TAboutForm(QWidget* parent)
    : TAboutForm(QStringLiteral(MORVEX_PRODUCT_VERSION), QStringLiteral(MORVEX_FILE_VERSION), parent)
{}

TAboutForm::TAboutForm(const QString& productVersion, const QString& fileVersion, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAboutForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FormCreate(productVersion, fileVersion);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::FormCreate(const QString& productVersion, const QString& fileVersion)
{
    ui->LblVersion->setText(AboutVersionLine(productVersion, fileVersion));
    InitAboutPageResources();
    SetLogo(BuiltInPicture(QStringLiteral(":/aboutpage/logo.png")), MakerLinks::WebSite());
    ui->LblWebsite->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(MakerLinks::WebSite().toHtmlEscaped(), MakerLinks::WebSite().toHtmlEscaped()));
    // The label's links go through OpenLink, so they get its wait cursor.
    connect(ui->LblWebsite, &QLabel::linkActivated, this, [](const QString& link) { OpenLink(QUrl(link)); });
    // The logo is a plain label: its clicks reach ImgLogoClick only through eventFilter.
    ui->ImgLogo->installEventFilter(this);
    MarkAsLink(ui->LblWebsite);
    MarkAsLink(ui->ImgLogo, QStringLiteral("Morvex website"));
    ApplyAccessibleNames(this);
    // Close is both the default button and, through Escape, the cancel button.
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutForm::SetLogo(const QPixmap& picture, const QString& hint)
{
    // A null picture or an empty hint leaves what the form already shows, so ShowAboutBox can pass
    // either one empty.
    if (!picture.isNull())
        ui->ImgLogo->setPixmap(picture);
    if (!hint.isEmpty())
        ui->ImgLogo->setToolTip(hint);
}

QString TAboutForm::VersionText() const
{
    return ui->LblVersion->text();
}

void TAboutForm::SetReadOnlyReason(TReadOnlyReason reason)
{
    ui->LblReadOnly->setText(ReadOnlyLine(reason));
    // With no reason the label is hidden, and ReadOnlyText then reports an empty text.
    ui->LblReadOnly->setVisible(reason != TReadOnlyReason::None);
}

QString TAboutForm::ReadOnlyText() const
{
    // isVisibleTo asks whether the label would show together with the dialog, so the answer holds
    // before the dialog is shown.
    return ui->LblReadOnly->isVisibleTo(this) ? ui->LblReadOnly->text() : QString();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->ImgLogo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ImgLogoClick();
        // Consumed, so the label does not also handle the release.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::ImgLogoClick()
{
    // The tooltip doubles as the address, so a SetLogo call with another hint changes where a
    // click goes.
    OpenLink(QUrl(ui->ImgLogo->toolTip()));
}

void ShowAboutBox(QWidget* parent, const QPixmap& logo, const QString& logoHint, TReadOnlyReason readOnly)
{
    TAboutForm form(parent);
    form.SetLogo(logo, logoHint);
    form.SetReadOnlyReason(readOnly);
    form.exec();
}

bool ShowAboutPage(QTextBrowser* browser)
{
    // The property marks a browser already loaded, so a second call leaves its page as it is and
    // returns false.
    if (browser->property(kAboutPageLoaded).toBool())
        return false;
    browser->setProperty(kAboutPageLoaded, true);
    // Links in the page open in the system's browser rather than inside this one.
    browser->setOpenExternalLinks(true);
    browser->setHtml(AboutPageHtml());
    return true;
}
