#pragma once

// The update wizard: the user checks for updates, chooses among them, and has them
// downloaded, authenticated and installed, with progress, per-update errors and a summary.
// One dialog object is one run: it owns its updater with the program's three components.
//
// Checking, downloading and installing run inside the OnShow handlers of their pages and
// keep the window responsive by processing its events at every progress report and while
// the network is idle. Cancel and the close box only ask: the running step notices at its
// next test, and the window closes once that step has returned.

#include "updater/AppUpdater.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <array>
#include <memory>

class QListWidgetItem;
class TCustomKestWizardPage;
class TKestWizard;
class TUpdateHost;

namespace Ui {
class TUpdateForm;
}

namespace UpdateFormMessages {
inline const QString ProxyHost = QStringLiteral("Please enter a valid proxy host.");
inline const QString ProxyPort = QStringLiteral("Please enter a valid port number (0-65535).");
inline const QString VisitWebpage =
    QStringLiteral("Some of the updates cannot be downloaded. Would you like to visit the webpage instead?");
inline const QString Exclusive = QStringLiteral("This update must be downloaded and applied on its own.");
inline const QString NoTemporaryFile = QStringLiteral("Unable to create temporary file.");
// Written before the reason of a failed download, which follows on its own line.
inline const QString DownloadFailed = QStringLiteral("Error downloading this update: \r\n");
inline const QString SelectForMore = QStringLiteral("Select an update for more details.");
inline const QString Installed = QStringLiteral("This update was successfully installed.");
inline const QString AllApplied = QStringLiteral("All selected updates have been downloaded and applied.");
// %1: the number of updates.
inline const QString AllInstalled = QStringLiteral("All %1 updates were installed successfully.");
// %1: updates, %2: installed, %3: with errors.
inline const QString SomeFailed = QStringLiteral("Of %1 updates, %2 were successfully installed and %3 had errors.");
} // namespace UpdateFormMessages

class TUpdateForm : public QDialog
{
    Q_OBJECT

public:
    enum class TState
    {
        stIdle = 0,
        stChecking = 1,
        stChoosing = 2,
        stUpToDate = 3,
        stDownloading = 4
    };

    // The state icons of the chosen updates, by index.
    enum TStateIcon
    {
        siInProgress = 0,
        siDownloaded = 1,
        siInstalled = 2,
        siFailed = 3
    };

    // The temporary files of downloads are named with this prefix.
    static constexpr const char* kTempPrefix = "mvx";
    // The progress display is refreshed at most this often.
    static constexpr quint32 kRefreshMs = 500;

    // parent defaults to the host's window.
    explicit TUpdateForm(TUpdateHost* host, QWidget* parent = nullptr);
    ~TUpdateForm() override;

    TAppUpdater& AppUpdater() { return FAppUpdater; }
    // The key manifests are verified with; the program's own unless a test sets another.
    QString PublicKeyText;

    TState State() const { return FState; }
    bool Cancelled() const { return FCancelled; }
    TKestWizard* KestWizard() const;
    // The state icon of an entry of the chosen updates; -1 for none.
    int StateIconOf(int row) const;
    // The progress members, for tests of the refresh.
    quint32 LastTick() const { return FLastTick; }
    quint32 LastBytes() const { return FLastBytes; }
    // Whether a checking or downloading step is running.
    bool Busy() const { return FBusy > 0; }

    // Handlers and operations.
    void FormCreate();
    void ReadDataVersions();
    void ShowProxyFields(bool visible);
    void ChkProxyClick();
    bool ValidateProxy();
    void KestWizardNext(TKestWizard& wizard, TCustomKestWizardPage*& nextPage);
    void PgCheckShow();
    void RunCheck();
    bool AuthenticateManifest();
    void ShowError(const QString& text);
    void PgUpdatesShow();
    void LstUpdatesClick();
    void LstUpdatesClickCheck(QListWidgetItem* item);
    qint64 SelectedSize() const;
    void PgDownloadShow();
    void DownloadAndInstall();
    void DownloadUpdates();
    void DeleteDownloads();
    void InstallUpdates();
    void AppUpdaterHTTPRead(TAppUpdater& sender, quint32 maxBytes, quint32 bytesRead);
    void PgFinishedShow();
    void LstUpdates2Click();
    void KestWizardCancel();
    void KestWizardFinish();
    bool FormCloseQuery();
    void FormClose();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Closes now, or when the running step has returned.
    void CloseWindow();
    // Runs a checking or downloading step; a close asked for meanwhile happens after it.
    template <typename F> void RunStep(F&& step);
    TAppComponentItem* ComponentOfRow(const QListWidgetItem* item) const;
    void SetStateIcon(int row, int icon);
    void StepTotal(qint64 bytes);

    std::unique_ptr<Ui::TUpdateForm> ui;
    TUpdateHost* FHost;
    TAppUpdater FAppUpdater;
    std::array<QIcon, 4> IconList;

    bool FCancelled = false;
    TState FState = TState::stIdle;
    bool FFirstRead = true;
    quint32 FLastTick = 0;
    quint32 FLastBytes = 0;
    TAppComponentItem* FCurrent = nullptr;

    int FBusy = 0;
    bool FCloseRequested = false;
    // The lists are being filled or changed by the wizard itself.
    bool FUpdating = false;
};
