#pragma once

// The updater's data model, the update manifest, the rule that decides whether an update
// applies, and the transfers that fetch the manifest and update files. No widgets: the
// window reaches in through the events and the keep-responsive callback below.

#include "catalogue/MorvexError.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class TAppUpdater;
class TAppComponentCollection;
class TAppComponentItem;

// Raised for an unusable manifest and for transfer failures.
class EUpdaterException : public EMorvexError
{
public:
    using EMorvexError::EMorvexError;
};

// An HTTP error status other than 404, passed on as the HTTP client reports it: its message
// is the status line as the server sent it ("HTTP/1.0 500 Internal Server Error").
class EHTTPProtocolError : public EMorvexError
{
public:
    EHTTPProtocolError(int code, const QString& statusLine) : EMorvexError(statusLine), FErrorCode(code) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

namespace UpdaterMessages {
inline const QString NotValid = QStringLiteral("Not a valid update file");
inline const QString NotFound404 = QStringLiteral("The update file does not exist on the server. (HTTP 404)");
// %1: the status code of a GET that returned with a status other than 200.
inline const QString NotFoundStatus = QStringLiteral("The update file does not exist on the server. (HTTP %1)");
// %1: the operating system's error code; 0 when the system gives none (a name that does not
// resolve), ETIMEDOUT (WSAETIMEDOUT on Windows) when no connection was made in time.
inline const QString NoServer =
    QStringLiteral("The server could not be contacted or its name could not be resolved. (%1)");
inline const QString NoFile = QStringLiteral("No file to authenticate");
// %1: the text that is not an integer.
inline const QString NotInteger = QStringLiteral("'%1' is not a valid integer value");
inline const QString NegativeSize = QStringLiteral("The size of an update cannot be negative (%1).");
inline const QString NoMD5Hash = QStringLiteral("The location of an update has no md5hash attribute.");
// %1: the index that is out of range.
inline const QString BadIndex = QStringLiteral("There is no update entry %1.");
inline const QString NoUpdater = QStringLiteral("The update belongs to no updater.");
inline const QString EntitiesRefused =
    QStringLiteral("The update information declares or uses XML entities, which are not allowed.");
// %1: the limit in bytes.
inline const QString ManifestTooLarge =
    QStringLiteral("The update information is larger than %1 bytes and was refused.");
// %1: the size the manifest gives.
inline const QString FileTooLarge =
    QStringLiteral("The update file is larger than the %1 bytes the update information gives and was refused.");
} // namespace UpdaterMessages

// The largest manifest, and the largest signature file, that is read into memory.
inline constexpr qint64 kMaxManifestBytes = 4 * 1024 * 1024;

// One manifest entry as read.
struct TUpdate
{
    QString ID;
    QString Location;
    QString MoreInfo;
    QString Description;
    QString InstallType;
    QString Version;
    QString MinVersion;
    QString MaxVersion;
    QString License;
    qint32 Size = 0; // bytes; never negative
    bool Exclusive = false;
    QString MD5Hash;
    // Whether the entry has a size element: only then is a download longer than Size refused.
    bool HasSize = false;
};

// One applicable update, attached to (and owned by) its component.
class TAppComponentUpdate
{
public:
    TAppComponentUpdate(TAppComponentItem& item, const TUpdate& entry, int index);

    TAppComponentItem& Item() const { return FItem; }

    bool Exclusive = false;
    QString MD5Hash;
    qint32 Size = 0;
    QString MinVersion;
    QString Description;
    QString License;
    QString ID;
    QString Location;
    QString InstallType;
    QString MoreInfo;
    QString MaxVersion;
    QString Version;
    bool HasSize = false;

    const QString& LocalFile() const { return FLocalFile; }
    bool HasError() const { return FHasError; }
    const QString& ErrorText() const { return FErrorText; }
    int Index() const { return FIndex; }

    // ErrorText := text; HasError := whether the text is non-empty. Returns HasError.
    bool SetError(const QString& text);

    // LocalFile := fileName; creates (or empties) the file and downloads Location into it
    // through the updater of this update's component. The file is closed on every path and
    // a failed download leaves the partial file in place. A file that cannot be created
    // raises the file system's error before any transfer. A download longer than the size
    // the manifest gives is refused.
    void DownloadTo(const QString& fileName);

    // Whether the MD5 digest of LocalFile, as 32 hexadecimal digits, equals MD5Hash ignoring
    // case. A file that cannot be opened, or an empty one, gives the digest of zero bytes.
    // Raises "No file to authenticate" while LocalFile is empty.
    bool Authenticate() const;

private:
    TAppComponentItem& FItem;
    QString FLocalFile;
    bool FHasError = false;
    QString FErrorText;
    int FIndex = 0;
};

// One updatable component.
class TAppComponentItem
{
public:
    explicit TAppComponentItem(TAppComponentCollection& collection) : FCollection(collection) {}

    QString ID;      // compared ignoring case
    QString Name;    // shown to the user
    QString Version; // installed version, dotted decimal numbers

    TAppComponentUpdate* Update() const { return FUpdate.get(); }
    bool HasUpdate() const { return FUpdate != nullptr; }
    TAppComponentCollection& Collection() const { return FCollection; }

    // Attaches an update, destroying the one attached before.
    void AttachUpdate(std::unique_ptr<TAppComponentUpdate> update) { FUpdate = std::move(update); }

private:
    TAppComponentCollection& FCollection;
    std::unique_ptr<TAppComponentUpdate> FUpdate;
};

// The components in the order they were added, with a back link to their updater.
class TAppComponentCollection
{
public:
    TAppComponentCollection() = default;
    TAppComponentCollection(const TAppComponentCollection&) = delete;
    TAppComponentCollection& operator=(const TAppComponentCollection&) = delete;

    TAppComponentItem& Add(const QString& id, const QString& name, const QString& version);
    int Count() const { return static_cast<int>(FItems.size()); }
    TAppComponentItem& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
    // The first item whose ID equals id ignoring case, or none.
    TAppComponentItem* FindByID(const QString& id) const;

    TAppUpdater* Updater() const { return FUpdater; }

private:
    friend class TAppUpdater;
    std::vector<std::unique_ptr<TAppComponentItem>> FItems;
    TAppUpdater* FUpdater = nullptr;
};

// The program's updatable components.
namespace ProgramComponents {
inline const QString AppID = QStringLiteral("Morvex.Tools");
inline const QString UnitsID = QStringLiteral("Morvex.Tools.Units");
inline const QString TermsID = QStringLiteral("Morvex.Tools.Terms");
} // namespace ProgramComponents

// The three components of the program, in this order, with their configured versions: the
// application ("???" until the caller puts the program's file version in), the unit data
// and the glossary data (the shipped versions, MORVEX_UNITS_DATA_VERSION and
// MORVEX_TERMS_DATA_VERSION).
void AddProgramComponents(TAppComponentCollection& components);

class TAppUpdater
{
public:
    TAppUpdater();
    ~TAppUpdater();
    TAppUpdater(const TAppUpdater&) = delete;
    TAppUpdater& operator=(const TAppUpdater&) = delete;

    // --- Components and manifest ---------------------------------------------------------

    TAppComponentCollection* Components() const { return FComponents.get(); }
    // Puts another collection in place (or none). The collection held so far is handed back
    // with its back link cleared; the new one links back to this updater.
    std::unique_ptr<TAppComponentCollection> SetComponents(std::unique_ptr<TAppComponentCollection> components);

    QString UpdateURL;

    // Parses a manifest. A parse error is raised as EUpdaterException with the parser's
    // message; then no document is held and ManifestText keeps its previous value. A
    // document type that declares entities is refused before anything is expanded.
    bool LoadManifest(const QByteArray& text);
    // Checks the root, lists the entries and attaches the applicable updates.
    void ProcessManifest();
    int UpdateCount() const { return static_cast<int>(FEntries.size()); }
    // Reads entry index into update.
    void GetUpdate(int index, TUpdate& update) const;
    // Negative when v1 is older than v2, 0 when equal, positive when newer. Raises a
    // conversion error (EUpdaterException) for a field that is reached and is no integer.
    int CompareVersions(const QString& v1, const QString& v2);
    bool IsApplicable(const QString& current, const QString& newVersion, const QString& minVersion,
                      const QString& maxVersion);
    // The bytes last given to LoadManifest successfully, exactly as received.
    const QByteArray& ManifestText() const { return FManifestText; }

    // --- Transfers -----------------------------------------------------------------------

    // Fetches url and writes the body into stream. maxBytes refuses a longer body (and a
    // longer declared length) with tooLargeMessage. A transfer cut off by Cancel raises
    // nothing: it returns with what had arrived, and Cancelled() tells.
    void Download(const QString& url, QIODevice& stream, std::optional<qint64> maxBytes = std::nullopt,
                  const QString& tooLargeMessage = QString());
    // Fetches a document of at most kMaxManifestBytes into memory (the manifest, its
    // signature file).
    QByteArray DownloadText(const QString& url);
    // Fetches url and keeps the bytes as ReceivedText, unparsed: nothing from the network is
    // parsed before it has been authenticated. Returns whether any bytes arrived (false
    // when cancelled).
    bool DownloadManifest(const QString& url);
    // False at once when UpdateURL is empty; otherwise DownloadManifest(UpdateURL).
    bool CheckForUpdates();
    // The manifest bytes last received, exactly as they came; not yet authenticated.
    const QByteArray& ReceivedText() const { return FReceivedText; }
    // Once ReceivedText has been authenticated: LoadManifest(ReceivedText) unless it is
    // empty (then no document is held and ProcessManifest finds none).
    bool LoadReceivedManifest();
    void SetProxy(const QString& host, const QString& user, const QString& password, int port);
    // Sets the cancel flag; nothing clears it. The running transfer is cut off at its next
    // progress report or idle wait.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }

    // A connection must be made within connect, and a connected server must send something
    // at least every idle, or the transfer fails.
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle);
    // Bounds that a server sending a byte now and then cannot stretch: the manifest and its
    // signature must each arrive within documentDeadline (120 s by default); any other
    // download must bring minBytesPerSecond on average in every rateWindow (1 KiB/s over
    // 60 s by default, which slow real links keep to).
    void SetPace(std::chrono::milliseconds documentDeadline, qint64 minBytesPerSecond,
                 std::chrono::milliseconds rateWindow);

    // --- Events (the updater is always the sender) -----------------------------------------

    // When set, replaces the HTTP transfer altogether: no events, no error mapping.
    std::function<void(TAppUpdater& sender, const QString& url, QIODevice& stream)> OnDownloadFile;
    // When set, replaces the built-in comparison; it must set result.
    std::function<void(TAppUpdater& sender, const QString& version1, const QString& version2, int& result)>
        OnCompareVersions;
    // Progress: the declared length (0 when none is declared) and the body bytes so far.
    std::function<void(TAppUpdater& sender, quint32 maxBytes, quint32 bytesRead)> OnHTTPRead;
    std::function<void(TAppUpdater& sender)> OnHTTPConnect;
    std::function<void(TAppUpdater& sender)> OnHTTPDisconnect;
    // Keep-responsive: called whenever a wait for the network has been idle for 250 ms, so
    // the window can process its pending events (and Cancel).
    std::function<void()> KeepResponsive;

private:
    std::unique_ptr<TAppComponentCollection> FComponents;
    QDomDocument FDocument;
    bool FHasDocument = false;
    QList<QDomElement> FEntries;
    QByteArray FManifestText;
    QByteArray FReceivedText;

    QString FProxyHost;
    QString FProxyUser;
    QString FProxyPassword;
    int FProxyPort = 0;
    bool FCancelled = false;
    std::chrono::milliseconds FConnectTimeout{30000};
    std::chrono::milliseconds FIdleTimeout{60000};
    std::chrono::milliseconds FDocumentDeadline{120000};
    qint64 FMinBytesPerSecond = 1024;
    std::chrono::milliseconds FRateWindow{60000};
    // Set while DownloadText runs: the deadline applies instead of the minimum rate.
    bool FFetchingText = false;
};
