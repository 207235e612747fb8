/*
 * Runs the update wizard. The welcome page takes proxy settings; the check page downloads the
 * manifest and its signature and verifies them; the updates page lists the components with a
 * downloadable update for the user to tick; the download page downloads, authenticates and
 * installs each ticked one in turn; the summary page then shows each outcome. FAppUpdater holds
 * the components: list rows refer to them by index through kComponentRole, and errors recorded on
 * their updates carry from one step to the summary. FState tells the progress callback which bars
 * to move. Long steps run inside RunStep, whose FBusy count makes a close requested meanwhile wait
 * until the step returns.
 */
#include "updater/update.h"
#include "ui_update.h"

#include "app/Accessibility.h"
#include "app/FormScale.h"
#include "app/MakerLinks.h"
#include "app/kestmsgdlg.h"
#include "core/Clock.h"
#include "core/SettingsStore.h"
#include "core/defreg.h"
#include "updater/DataFolderAccess.h"
#include "updater/DataVersions.h"
#include "updater/HttpTransfer.h"
#include "updater/KestWizard.h"
#include "updater/ManifestSignature.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateConfig.h"
#include "updater/UpdateHost.h"
#include "updater/UpdateInstall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// Which component a row of the two lists holds: its index in the components.
constexpr int kComponentRole = Qt::UserRole;
// The state icon of an entry of the chosen updates.
constexpr int kStateIconRole = Qt::UserRole + 1;

// Shows the hour-glass cursor for the life of the object.
class TWaitCursor
{
public:
    // Qt keeps override cursors on a stack, so nested waits each restore only their own cursor.
    TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Progress bars count in int; sizes beyond it show as full.
int BarValue(qint64 value)
{
    // For example, 3,000,000,000 bytes show as 2147483647 and a negative value shows as 0.
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

// Line breaks of any kind, as the text panes show them.
QString PaneText(QString text)
{
    // "\r\n" is replaced first so that it becomes one break: "a\r\nb" gives "a\nb", not "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The wizard's pictures, drawn here: the header's update picture and the four state icons.
QPixmap Canvas(int size)
{
    QPixmap pixmap(size, size);
    // Transparent, so only the drawn shapes cover the background of the header or list.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap UpdatePicture()
{
    QPixmap pixmap = Canvas(48);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xa8), 3));
    p.setBrush(QColor(0xd8, 0xe8, 0xf8));
    p.drawEllipse(QRectF(6, 6, 36, 36));
    // A downward arrow into a tray.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x8b, 0x3a));
    QPainterPath arrow;
    arrow.moveTo(20, 12);
    arrow.lineTo(28, 12);
    arrow.lineTo(28, 24);
    arrow.lineTo(34, 24);
    arrow.lineTo(24, 34);
    arrow.lineTo(14, 24);
    arrow.lineTo(20, 24);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pixmap;
}

// kind is an icon index; any kind other than the three named cases gets the red cross.
QIcon StateIcon(int kind)
{
    QPixmap pixmap = Canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case TUpdateForm::siInProgress: // a blue arrow down
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        p.drawPolygon(QPolygonF({QPointF(6, 2), QPointF(10, 2), QPointF(10, 8), QPointF(13, 8), QPointF(8, 14),
                                 QPointF(3, 8), QPointF(6, 8)}));
        break;
    case TUpdateForm::siDownloaded: // a sheet with a blue tick
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(QPen(QColor(0x1f, 0x5f, 0xa8), 2));
        p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(7.5, 11), QPointF(11, 5)}));
        break;
    case TUpdateForm::siInstalled: // a green tick
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    default: // a red cross
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    return QIcon(pixmap);
}

QString LinkText(const QString& address, const QString& shown)
{
    // Both parts are escaped so that an address or name holding '<', '"' or '&' cannot break the
    // label's markup.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), shown.toHtmlEscaped());
}

} // namespace

TUpdateForm::TUpdateForm(TUpdateHost* host, QWidget* parent)
    : QDialog(parent != nullptr ? parent : (host != nullptr ? host->HostWindow() : nullptr)),
      PublicKeyText(QStringLiteral(MORVEX_UPDATE_PUBLIC_KEY)), ui(std::make_unique<Ui::TUpdateForm>()), FHost(host)
{
    ui->setupUi(this);
    // A dialog of fixed size with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Laid out for the design's narrow 8-point font; the pages grow with the system's font so
    // that every text keeps its room.
    const double scale = FormScale::Factor(font());
    // Scales every page before the fixed size is set, so the dialog and its pages grow by the same
    // factor.
    for (TKestWizardPage* page : findChildren<TKestWizardPage*>())
        FormScale::ScaleChildren(page, scale, TKestWizardHeader::kHeight);
    setFixedSize(
        FormScale::ScaledSize(QSize(437, 323), scale, TKestWizardHeader::kHeight, TKestWizard::kLineFromBottom));
    ui->KestWizard->setGeometry(rect());

    FAppUpdater.UpdateURL = QStringLiteral(MORVEX_UPDATE_URL);
    AddProgramComponents(*FAppUpdater.Components());
    FAppUpdater.OnHTTPRead = [this](TAppUpdater& sender, quint32 maxBytes, quint32 bytesRead) {
        AppUpdaterHTTPRead(sender, maxBytes, bytesRead);
    };
    // Lets the event loop run during the updater's waits, so Cancel and close clicks still arrive.
    FAppUpdater.KeepResponsive = [] { QCoreApplication::processEvents(); };

    // IconList is indexed by state kind, and SetStateIcon reads it with the same kinds.
    for (int i = 0; i < int(IconList.size()); ++i)
        IconList[size_t(i)] = StateIcon(i);

    TKestWizardHeader& header = ui->KestWizard->Header();
    header.SetIcon(UpdatePicture());
    header.SetShowBevel(true);
    header.SetShowIcon(true);
    QFont subtitleFont = font();
    header.SetSubtitleFont(subtitleFont);
    QFont titleFont = font();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    header.SetTitleFont(titleFont);

    // The panes read like labels.
    for (QPlainTextEdit* pane : {ui->MemoDesc, ui->Memo1, ui->MemoError}) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        pane->setPalette(palette);
    }
    QFont bold = ui->MemoError->font();
    bold.setBold(true);
    ui->MemoError->setFont(bold);
    ui->ImgError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
    const QString website = MakerLinks::WebSite();
    const QString mail = MakerLinks::InfoMail();
    ui->LblWebsite->setText(LinkText(website, website));
    ui->LblSupport->setText(LinkText(QStringLiteral("mailto:") + mail, mail));
    for (QLabel* link : {ui->LblWebsite, ui->LblSupport}) {
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QLabel::linkActivated, this, [](const QString& address) { OpenLink(QUrl(address)); });
        MarkAsLink(link);
    }
    ui->LstUpdates2->setIconSize(QSize(16, 16));

    TKestWizard* wizard = ui->KestWizard;
    wizard->OnNext = [this](TKestWizard& w, TCustomKestWizardPage*& next) { KestWizardNext(w, next); };
    wizard->OnCancel = [this](TKestWizard&) { KestWizardCancel(); };
    wizard->OnFinish = [this](TKestWizard&) { KestWizardFinish(); };
    ui->PgCheck->OnShow = [this](TCustomKestWizardPage&) { PgCheckShow(); };
    ui->PgUpdates->OnShow = [this](TCustomKestWizardPage&) { PgUpdatesShow(); };
    ui->PgDownload->OnShow = [this](TCustomKestWizardPage&) { PgDownloadShow(); };
    ui->PgFinished->OnShow = [this](TCustomKestWizardPage&) { PgFinishedShow(); };
    connect(ui->ChkProxy, &QCheckBox::toggled, this, [this] { ChkProxyClick(); });
    // FUpdating is set while the code itself fills or changes the list, so those changes do not
    // re-enter the click handlers.
    connect(ui->LstUpdates, &QListWidget::itemSelectionChanged, this, [this] {
        if (!FUpdating)
            LstUpdatesClick();
    });
    connect(ui->LstUpdates, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!FUpdating)
            LstUpdatesClickCheck(item);
    });

    // Runs before the first page is shown, so the installed data versions are known when the check
    // compares them.
    FormCreate();
    ApplyAccessibleNames(this);
    wizard->SetInitialPage(ui->PgWelcome);
    wizard->show();
    wizard->Loaded();
}

TUpdateForm::~TUpdateForm() = default;

TKestWizard* TUpdateForm::KestWizard() const
{
    return ui->KestWizard;
}

int TUpdateForm::StateIconOf(int row) const
{
    // Gives -1 for a missing row or a row whose state icon was never set.
    const QListWidgetItem* item = ui->LstUpdates2->item(row);
    if (item == nullptr)
        return -1;
    const QVariant icon = item->data(kStateIconRole);
    return icon.isValid() ? icon.toInt() : -1;
}

// ---- Creation and the welcome page -----------------------------------------------------

void TUpdateForm::FormCreate()
{
    FCancelled = false;
    FState = TState::stIdle;
    ReadDataVersions();
    ShowProxyFields(false);
}

// Each component's Version is replaced by what is installed, so that the manifest's versions are
// compared against it.
void TUpdateForm::ReadDataVersions()
{
    TAppComponentCollection& components = *FAppUpdater.Components();
    // The folder's record first: the data files are shared by every account that runs the
    // program from it; the settings are this account's fallback for a folder without one.
    const QString folder = FHost != nullptr ? FHost->DataFolder() : QString();
    const auto installed = [&](const QString& file, const QString& setting, const QString& shipped) {
        // The version the program ships with is the default when the setting is absent.
        const QString fallback = ReadRegistryString(setting, shipped);
        // With no data folder only the setting counts; otherwise the folder's record wins and the
        // setting is its fallback.
        return folder.isEmpty() ? fallback : InstalledDataVersion(folder, file, fallback);
    };
    if (TAppComponentItem* units = components.FindByID(ProgramComponents::UnitsID))
        units->Version = installed(DataVersions::UnitsFile, SettingNames::UnitDataVersion, units->Version);
    if (TAppComponentItem* terms = components.FindByID(ProgramComponents::TermsID))
        terms->Version = installed(DataVersions::TermsFile, SettingNames::TermsDataVersion, terms->Version);
}

void TUpdateForm::ShowProxyFields(bool visible)
{
    for (QWidget* field : {static_cast<QWidget*>(ui->EditProxyHost), static_cast<QWidget*>(ui->EditProxyPort),
                           static_cast<QWidget*>(ui->EditProxyUser), static_cast<QWidget*>(ui->EditProxyPasswd),
                           static_cast<QWidget*>(ui->LblProxyHost), static_cast<QWidget*>(ui->LblProxyPort),
                           static_cast<QWidget*>(ui->LblProxyUser), static_cast<QWidget*>(ui->LblProxyPasswd)})
        field->setVisible(visible);
}

void TUpdateForm::ChkProxyClick()
{
    ShowProxyFields(ui->ChkProxy->isChecked());
}

bool TUpdateForm::ValidateProxy()
{
    if (!ui->ChkProxy->isChecked())
        return true;
    if (ui->EditProxyHost->text().isEmpty()) {
        BeepMessageDlg(UpdateFormMessages::ProxyHost, TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
        ui->EditProxyHost->setFocus();
        return false;
    }
    bool ok = false;
    // Base 10 only: "80x" and an empty field fail to parse and are refused; 0 to 65535 pass.
    const int port = ui->EditProxyPort->text().toInt(&ok, 10);
    if (!ok || port < 0 || port > 65535) {
        BeepMessageDlg(UpdateFormMessages::ProxyPort, TMsgDlgType::mtError, QMessageBox::Ok, 0, this);
        ui->EditProxyPort->setFocus();
        return false;
    }
    // The proxy reaches the updater only after both checks pass.
    FAppUpdater.SetProxy(ui->EditProxyHost->text(), ui->EditProxyUser->text(), ui->EditProxyPasswd->text(), port);
    return true;
}

// Setting nextPage to the current page keeps the wizard where it is; pages not handled here keep
// the wizard's own choice.
void TUpdateForm::KestWizardNext(TKestWizard& wizard, TCustomKestWizardPage*& nextPage)
{
    if (wizard.CurrentPage() == ui->PgWelcome) {
        if (ui->ChkProxy->isChecked() && !ValidateProxy())
            nextPage = wizard.CurrentPage();
    } else if (FState == TState::stChoosing) {
        bool anyChecked = false;
        for (int i = 0; i < ui->LstUpdates->count(); ++i)
            anyChecked = anyChecked || ui->LstUpdates->item(i)->checkState() == Qt::Checked;
        // With nothing ticked the download page is skipped and the summary shows that nothing was
        // applied.
        nextPage = anyChecked ? static_cast<TCustomKestWizardPage*>(ui->PgDownload)
                              : static_cast<TCustomKestWizardPage*>(ui->PgFinished);
    }
}

// ---- Checking ---------------------------------------------------------------------------

template <typename F> void TUpdateForm::RunStep(F&& step)
{
    // FBusy is decremented on both the normal and the exception path, so a close requested during
    // the step is carried out once the outermost step ends.
    ++FBusy;
    try {
        step();
    } catch (...) {
        --FBusy;
        if (FBusy == 0 && FCloseRequested)
            CloseWindow();
        // Rethrows after the pending close, so the caller still sees the error.
        throw;
    }
    --FBusy;
    if (FBusy == 0 && FCloseRequested)
        CloseWindow();
}

void TUpdateForm::PgCheckShow()
{
    RunStep([this] { RunCheck(); });
}

void TUpdateForm::RunCheck()
{
    FLastBytes = 0;
    FFirstRead = true;
    FState = TState::stChecking;
    // Lets the check page paint before the blocking transfer starts.
    QCoreApplication::processEvents();
    const auto cancelled = [this] { return FCancelled || FAppUpdater.Cancelled(); };
    try {
        FAppUpdater.CheckForUpdates();
        if (cancelled())
            return;
        // The manifest is loaded and processed only after its signature has been verified.
        const bool authentic = AuthenticateManifest();
        // A signature cut off by Cancel is no reason to report a forged manifest.
        if (cancelled())
            return;
        // Thrown into the catch below, so the user sees the download-error text followed by this
        // reason.
        if (!authentic)
            throw EUpdaterException(CheckMessages::NotAuthentic);
        FAppUpdater.LoadReceivedManifest();
        try {
            FAppUpdater.ProcessManifest();
        } catch (const std::exception&) {
            ShowError(CheckMessages::Invalid);
            return;
        }
        int available = 0;
        int noLocation = 0;
        const TAppComponentCollection& components = *FAppUpdater.Components();
        for (int i = 0; i < components.Count(); ++i) {
            const TAppComponentItem& item = components.Items(i);
            if (!item.HasUpdate())
                continue;
            ++available;
            if (!item.Update()->Location.isEmpty())
                continue;
            ++noLocation;
            // Only the first update without a download location offers the web page, so several
            // such updates ask only once.
            if (noLocation == 1 && BeepMessageDlg(UpdateFormMessages::VisitWebpage, TMsgDlgType::mtConfirmation,
                                                  QMessageBox::Yes | QMessageBox::No, 0, this) == QMessageBox::Yes)
                OpenLink(QUrl(item.Update()->MoreInfo));
        }
        if (available == 0) {
            FState = TState::stUpToDate;
            ui->KestWizard->SetCurrentPage(ui->PgUpToDate);
            return;
        }
        FState = TState::stChoosing;
        // The list page is shown only when at least one update can be downloaded; when none can,
        // the summary follows directly.
        if (noLocation < available)
            ui->KestWizard->SelectNextPage(true);
        else
            ui->KestWizard->SetCurrentPage(ui->PgFinished);
    } catch (const std::exception& error) {
        ShowError(CheckMessages::DownloadError + QStringLiteral("\r\n") + ErrorText(error));
    }
}

bool TUpdateForm::AuthenticateManifest()
{
    // The check page's bar follows the signature's transfer from its start.
    FFirstRead = true;
    FLastBytes = 0;
    // The signature's URL is derived from the manifest's URL, and the verification covers the
    // exact text that was received.
    const QByteArray signature = FAppUpdater.DownloadText(SignatureURL(FAppUpdater.UpdateURL));
    // The cursor shows only during verification; the download reports its own progress.
    const TWaitCursor wait;
    return VerifyManifestSignature(FAppUpdater.ReceivedText(), signature, PublicKeyText);
}

void TUpdateForm::ShowError(const QString& text)
{
    // Messages may carry a server's text: nothing in it may act as a control character.
    ui->MemoError->setPlainText(PaneText(PrintableText(text, true)));
    ui->KestWizard->SetCurrentPage(ui->PgError);
}

// ---- Choosing ---------------------------------------------------------------------------

TAppComponentItem* TUpdateForm::ComponentOfRow(const QListWidgetItem* item) const
{
    if (item == nullptr)
        return nullptr;
    const int index = item->data(kComponentRole).toInt();
    const TAppComponentCollection& components = *FAppUpdater.Components();
    // Gives null for a null row or an index outside the collection.
    return index >= 0 && index < components.Count() ? &components.Items(index) : nullptr;
}

void TUpdateForm::PgUpdatesShow()
{
    ui->LblSize->setText(QStringLiteral("0KB"));
    // Each new row's setCheckState raises itemChanged, which FUpdating keeps away from
    // LstUpdatesClickCheck.
    FUpdating = true;
    ui->LstUpdates->clear();
    const TAppComponentCollection& components = *FAppUpdater.Components();
    for (int i = 0; i < components.Count(); ++i) {
        const TAppComponentItem& component = components.Items(i);
        if (!component.HasUpdate() || component.Update()->Location.isEmpty())
            continue;
        // Joined, not formatted: a name may hold any character.
        auto* row = new QListWidgetItem(component.Name + QStringLiteral(" (%1KB)").arg(component.Update()->Size / 1024),
                                        ui->LstUpdates);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        row->setData(kComponentRole, i);
    }
    FUpdating = false;
    // Said before anything is downloaded: a data update could only fail at the copy.
    bool dataOffered = false;
    for (int i = 0; i < components.Count(); ++i) {
        const TAppComponentItem& component = components.Items(i);
        const TInstallOperation operation = InstallOperationFor(component.ID);
        dataOffered = dataOffered || (component.HasUpdate() && !component.Update()->Location.isEmpty() &&
                                      (operation == TInstallOperation::Units || operation == TInstallOperation::Terms));
    }
    const bool folderNote = dataOffered && FHost != nullptr && !FHost->DataFolderWritable();
    ui->LblFolderNote->setText(folderNote ? FolderMessages::NotWritable : QString());
    ui->LblFolderNote->setVisible(folderNote);
    if (folderNote) {
        // The note takes up to three lines under the list and the description, which end
        // above it (the list still shows five rows: there are three components).
        const int top = ui->LblFolderNote->y();
        // Both widgets end 5 pixels above the note and the description 13 pixels above it, so
        // nothing overlaps.
        for (QWidget* shrunk : {static_cast<QWidget*>(ui->LstUpdates), static_cast<QWidget*>(ui->BevelDesc)}) {
            QRect area = shrunk->geometry();
            area.setBottom(top - 5);
            shrunk->setGeometry(area);
        }
        QRect memo = ui->MemoDesc->geometry();
        memo.setBottom(top - 13);
        ui->MemoDesc->setGeometry(memo);
    }
    ui->LstUpdates->setFocus();
}

void TUpdateForm::LstUpdatesClick()
{
    QPlainTextEdit* memo = ui->MemoDesc;
    memo->clear();
    const QList<QListWidgetItem*> selected = ui->LstUpdates->selectedItems();
    const TAppComponentItem* component = selected.isEmpty() ? nullptr : ComponentOfRow(selected.first());
    if (component == nullptr || !component->HasUpdate())
        memo->setPlainText(UpdateFormMessages::SelectForMore);
    else
        memo->setPlainText(PaneText(component->Update()->Description));
    memo->moveCursor(QTextCursor::Start);
    memo->ensureCursorVisible();
}

// Runs after the user ticks or unticks a row.
void TUpdateForm::LstUpdatesClickCheck(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    // The toggled row is the selected one.
    FUpdating = true;
    // Selecting the row under FUpdating prevents a second LstUpdatesClick; it is called once,
    // directly, below.
    ui->LstUpdates->setCurrentItem(item);
    FUpdating = false;
    LstUpdatesClick();
    const TAppComponentItem* component = ComponentOfRow(item);
    if (component != nullptr && component->HasUpdate() && component->Update()->Exclusive) {
        const bool checked = item->checkState() == Qt::Checked;
        if (checked)
            BeepMessageDlg(UpdateFormMessages::Exclusive, TMsgDlgType::mtInformation, QMessageBox::Ok, 0, this);
        FUpdating = true;
        for (int i = 0; i < ui->LstUpdates->count(); ++i) {
            QListWidgetItem* other = ui->LstUpdates->item(i);
            if (other == item)
                continue;
            // Ticking an exclusive update disables and unticks every other row; unticking it
            // enables them again, still unticked.
            other->setFlags(checked ? other->flags() & ~Qt::ItemIsEnabled : other->flags() | Qt::ItemIsEnabled);
            other->setCheckState(Qt::Unchecked);
        }
        FUpdating = false;
    }
    ui->LblSize->setText(QStringLiteral("%1 KB").arg(SelectedSize() / 1024));
}

// Totals the manifest's sizes of the ticked rows; the progress callback may later replace a size
// with the length the server declares.
qint64 TUpdateForm::SelectedSize() const
{
    qint64 size = 0;
    for (int i = 0; i < ui->LstUpdates->count(); ++i) {
        const QListWidgetItem* row = ui->LstUpdates->item(i);
        const TAppComponentItem* component = ComponentOfRow(row);
        if (row->checkState() == Qt::Checked && component != nullptr && component->HasUpdate())
            size += component->Update()->Size;
    }
    return size;
}

// ---- Downloading and installing ---------------------------------------------------------

void TUpdateForm::PgDownloadShow()
{
    // The download list copies the ticked rows with their component indexes, and its repainting is
    // paused while it fills.
    RunStep([this] {
        FState = TState::stDownloading;
        ui->ProgTotal->setValue(0);
        ui->ProgTotal->setMaximum(BarValue(SelectedSize()));
        ui->LstUpdates2->setUpdatesEnabled(false);
        ui->LstUpdates2->clear();
        for (int i = 0; i < ui->LstUpdates->count(); ++i) {
            const QListWidgetItem* row = ui->LstUpdates->item(i);
            if (row->checkState() != Qt::Checked)
                continue;
            auto* entry = new QListWidgetItem(row->text(), ui->LstUpdates2);
            entry->setData(kComponentRole, row->data(kComponentRole));
        }
        ui->LstUpdates2->setUpdatesEnabled(true);
        DownloadAndInstall();
        ui->KestWizard->SetCurrentPage(ui->PgFinished);
    });
}

// The downloads are deleted whether the steps finish or an exception escapes; a cancel during
// downloading skips installing entirely.
void TUpdateForm::DownloadAndInstall()
{
    try {
        DownloadUpdates();
        if (!FCancelled && !FAppUpdater.Cancelled()) {
            ui->ProgUpdate->hide();
            ui->ProgTotal->setValue(0);
            // From here on the total bar counts entries instead of bytes.
            ui->ProgTotal->setMaximum(ui->LstUpdates2->count());
            InstallUpdates();
        }
    } catch (...) {
        DeleteDownloads();
        throw;
    }
    DeleteDownloads();
}

void TUpdateForm::SetStateIcon(int row, int icon)
{
    QListWidgetItem* entry = ui->LstUpdates2->item(row);
    // Records the kind next to the icon, so StateIconOf can report it later.
    entry->setData(kStateIconRole, icon);
    entry->setIcon(IconList[size_t(icon)]);
}

void TUpdateForm::StepTotal(qint64 bytes)
{
    // The value is widened to 64 bits before adding, so a large step cannot overflow int before
    // BarValue clamps it.
    ui->ProgTotal->setValue(BarValue(qint64(ui->ProgTotal->value()) + bytes));
}

void TUpdateForm::DownloadUpdates()
{
    for (int row = 0; row < ui->LstUpdates2->count(); ++row) {
        TAppComponentItem* component = ComponentOfRow(ui->LstUpdates2->item(row));
        if (component == nullptr || !component->HasUpdate())
            continue;
        TAppComponentUpdate& update = *component->Update();
        SetStateIcon(row, siInProgress);
        FCurrent = component;
        ui->LblUpdateState->setText(QStringLiteral("Downloading:"));
        ui->LblUpdateName->setText(component->Name);
        ui->ProgUpdate->setValue(0);
        ui->ProgUpdate->setMaximum(BarValue(update.Size));
        FFirstRead = true;
        FLastBytes = 0;
        try {
            // A name of our own in the temporary folder; kept until the clean-up deletes it.
            QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kTempPrefix) +
                                QStringLiteral("XXXXXX.tmp"));
            file.setAutoRemove(false);
            if (!file.open())
                throw EUpdaterException(UpdateFormMessages::NoTemporaryFile);
            const QString name = file.fileName();
            file.close();
            update.DownloadTo(name);
            if (FCancelled || FAppUpdater.Cancelled())
                break;
            ui->LblUpdateState->setText(QStringLiteral("Authenticating:"));
            ui->LblUpdateName->setText(component->Name);
            QCoreApplication::processEvents();
            bool authentic = false;
            {
                const TWaitCursor wait;
                authentic = update.Authenticate();
            }
            if (!authentic)
                throw EUpdaterException(CheckMessages::FileNotAuthentic);
            SetStateIcon(row, siDownloaded);
        } catch (const std::exception& error) {
            // The error recorded on the update makes InstallUpdates skip it, and the summary shows
            // it.
            update.SetError(UpdateFormMessages::DownloadFailed + ErrorText(error));
            SetStateIcon(row, siFailed);
            // Moves the total bar by what was left of this file: with a file bar of 1000 at 400,
            // the total advances 600.
            StepTotal(qint64(ui->ProgUpdate->maximum()) - ui->ProgUpdate->value());
        }
    }
}

void TUpdateForm::DeleteDownloads()
{
    const TAppComponentCollection& components = *FAppUpdater.Components();
    for (int i = 0; i < components.Count(); ++i) {
        const TAppComponentItem& component = components.Items(i);
        // An installer that RunInstaller renamed keeps its old LocalFile name, so the started
        // installer survives this cleanup.
        if (component.HasUpdate() && !component.Update()->LocalFile().isEmpty())
            QFile::remove(component.Update()->LocalFile());
    }
}

void TUpdateForm::InstallUpdates()
{
    for (int row = 0; row < ui->LstUpdates2->count(); ++row) {
        TAppComponentItem* component = ComponentOfRow(ui->LstUpdates2->item(row));
        if (component == nullptr || !component->HasUpdate())
            continue;
        FCurrent = component;
        TAppComponentUpdate& update = *component->Update();
        // Downloads that failed or were not authentic were already marked with errors and are not
        // installed.
        if (update.HasError())
            continue;
        ui->LblUpdateState->setText(QStringLiteral("Installing:"));
        ui->LblUpdateName->setText(component->Name);
        QCoreApplication::processEvents();
        try {
            if (FHost == nullptr)
                throw EInstallError(QStringLiteral("There is no program to install the update into."));
            InstallUpdate(update, *FHost);
            SetStateIcon(row, siInstalled);
        } catch (const std::exception& error) {
            update.SetError(InstallMessages::Failed + ErrorText(error));
            SetStateIcon(row, siFailed);
        }
        // The total bar advances by one for each install attempt, successful or not.
        ui->ProgTotal->setValue(ui->ProgTotal->value() + 1);
    }
}

void TUpdateForm::AppUpdaterHTTPRead(TAppUpdater&, quint32 maxBytes, quint32 bytesRead)
{
    // Processes events first, so a cancel clicked during the transfer is passed on to the updater
    // at once.
    QCoreApplication::processEvents();
    if (FCancelled)
        FAppUpdater.Cancel();
    const quint32 now = Clock::TickCount();
    // Unsigned subtraction keeps the refresh interval right even when the tick counter wraps
    // around.
    if (now - FLastTick < kRefreshMs)
        return;
    // Whole seconds, at least 1: with 2.5 s elapsed and 500 KB more read the rate shows as 250
    // KB/sec.
    const quint32 seconds = std::max(1u, (now - FLastTick) / 1000u);
    FLastTick = now;
    const quint32 rate = bytesRead == FLastBytes ? 0u : ((bytesRead - FLastBytes) / 1024u) / seconds;
    switch (FState) {
    case TState::stChecking:
        if (FFirstRead) {
            FFirstRead = false;
            if (maxBytes > 0)
                ui->ProgBarCheck->setMaximum(BarValue(maxBytes));
        }
        ui->ProgBarCheck->setValue(BarValue(bytesRead));
        break;
    case TState::stDownloading:
        if (FFirstRead) {
            FFirstRead = false;
            if (maxBytes > 0) {
                // The declared length replaces the manifest's size in both bars.
                ui->ProgTotal->setMaximum(
                    BarValue(qint64(maxBytes) + ui->ProgTotal->maximum() - ui->ProgUpdate->maximum()));
                ui->ProgUpdate->setMaximum(BarValue(maxBytes));
            }
        }
        ui->ProgUpdate->setValue(BarValue(bytesRead));
        // Adds only what arrived since the last refresh; FLastBytes is reset to 0 for each file.
        StepTotal(qint64(bytesRead - FLastBytes));
        if (FCurrent != nullptr)
            ui->LblUpdateName->setText(FCurrent->Name + QStringLiteral(" (%1KB of %2KB, %3KB/sec)")
                                                            .arg(ui->ProgUpdate->value() / 1024)
                                                            .arg(ui->ProgUpdate->maximum() / 1024)
                                                            .arg(rate));
        break;
    default:
        break;
    }
    // Updated only after the refresh interval has passed, so each refresh counts every byte read
    // since the previous one.
    FLastBytes = bytesRead;
}

// ---- The summary ------------------------------------------------------------------------

void TUpdateForm::PgFinishedShow()
{
    QListWidget* list = ui->LstUpdates2;
    if (list->count() > 0) {
        const QPoint place = list->pos();
        // The list from the download page is moved onto the summary page at the same position,
        // keeping its state icons.
        list->setParent(ui->PgFinished);
        list->move(place);
        list->resize(list->width(), list->height() + 8);
        list->show();
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { LstUpdates2Click(); });
        list->setFocusPolicy(Qt::StrongFocus);
        list->setCurrentRow(0);
        list->setFocus();
        LstUpdates2Click();
        // Rows whose update carries an error count as failed; every other row counts as installed.
        int errors = 0;
        for (int row = 0; row < list->count(); ++row) {
            const TAppComponentItem* component = ComponentOfRow(list->item(row));
            if (component != nullptr && component->HasUpdate() && component->Update()->HasError())
                ++errors;
        }
        const int count = list->count();
        ui->LblOverallStatus->setText(errors > 0
                                          ? UpdateFormMessages::SomeFailed.arg(count).arg(count - errors).arg(errors)
                                          : UpdateFormMessages::AllInstalled.arg(count));
    } else {
        // With no entries nothing was downloaded, so the detail pane and its bevel are hidden.
        ui->Memo1->hide();
        ui->Bevel2->hide();
        ui->LblOverallStatus->setText(UpdateFormMessages::AllApplied);
    }
}

void TUpdateForm::LstUpdates2Click()
{
    const QList<QListWidgetItem*> selected = ui->LstUpdates2->selectedItems();
    if (selected.isEmpty())
        return;
    ui->Memo1->clear();
    const TAppComponentItem* component = ComponentOfRow(selected.first());
    if (component != nullptr && component->HasUpdate() && component->Update()->HasError())
        ui->Memo1->setPlainText(PaneText(component->Update()->ErrorText()));
    else
        ui->Memo1->setPlainText(UpdateFormMessages::Installed);
}

// ---- Closing ----------------------------------------------------------------------------

void TUpdateForm::KestWizardCancel()
{
    // Only a running check or download is cancelled; closing is requested in every state.
    if (FState == TState::stChecking || FState == TState::stDownloading) {
        FCancelled = true;
        FAppUpdater.Cancel();
    }
    CloseWindow();
}

void TUpdateForm::KestWizardFinish()
{
    CloseWindow();
}

bool TUpdateForm::FormCloseQuery()
{
    FCancelled = true;
    return true;
}

void TUpdateForm::FormClose()
{
    FCancelled = true;
}

void TUpdateForm::CloseWindow()
{
    if (!FormCloseQuery())
        return;
    FormClose();
    // A silent server sends no progress report that would pass the cancel on: pass it now,
    // the idle waits test it.
    FAppUpdater.Cancel();
    // While a step runs, the close is only remembered; RunStep calls CloseWindow again once FBusy
    // reaches zero.
    if (FBusy > 0) {
        FCloseRequested = true;
        return;
    }
    FCloseRequested = false;
    // Calls the base class, because this class's own reject leads back to CloseWindow.
    QDialog::reject();
}

void TUpdateForm::reject()
{
    // Escape and other rejects go through the same deferred close as the Cancel button.
    CloseWindow();
}

void TUpdateForm::closeEvent(QCloseEvent* event)
{
    // While a step runs the window stays; it closes itself once the step has returned.
    CloseWindow();
    if (FBusy > 0)
        event->ignore();
    else
        event->accept();
}
