/*
 * Checks an XML manifest from the web for newer versions of the program's components, and
 * downloads and checks the files it names. TAppUpdater fetches the manifest (CheckForUpdates calls
 * DownloadManifest), keeps the bytes, parses them in LoadManifest, and ProcessManifest lists the
 * root's child elements and attaches to each registered component the entries whose version bounds
 * fit its version. The updater owns its TAppComponentCollection and sets the collection's FUpdater
 * back to itself; TAppComponentUpdate::DownloadTo goes through that pointer to call Download.
 * Hooks such as OnCompareVersions and OnDownloadFile replace the built-in comparison and transfer,
 * and Authenticate compares the downloaded file's MD5 digest with the manifest's.
 */
#include "updater/AppUpdater.h"

#include "updater/HttpTransfer.h"
#include "updater/ManifestXml.h"
#include "updater/UpdateConfig.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <limits>

namespace {

const QString kUserAgent = QStringLiteral("Mozilla/3.0 (compatible; Indy Library; AppUpdater)");
const QByteArray kPragma = QByteArrayLiteral("Pragma: no-cache");

// A decimal integer as the version fields and sizes are written: an optional sign and
// ASCII digits, nothing around them, within 32 bits.
std::optional<qint32> ReadInteger(const QString& text)
{
    // Digits are checked by hand before toInt: "+7" gives 7, while "", "-", " 7" and "7a" give
    // nothing, and a number too large for 32 bits fails in toInt.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Throws NotInteger with the text instead of returning nothing, so a bad version field or size
// stops the whole operation.
qint32 ToInteger(const QString& text)
{
    const auto value = ReadInteger(text);
    if (!value)
        throw EUpdaterException(UpdaterMessages::NotInteger.arg(text));
    return *value;
}

// Takes the text up to the first "." as the field and removes it with that "."; a version
// without "." gives all of it and becomes empty.
QString TakeField(QString& version)
{
    // "2.10.3" gives "2" and leaves "10.3"; "3" gives "3" and leaves "".
    const qsizetype dot = version.indexOf(u'.');
    QString field;
    if (dot < 0) {
        field = version;
        version.clear();
    } else {
        field = version.left(dot);
        version.remove(0, dot + 1);
    }
    return field;
}

bool IsTrueText(const QString& text)
{
    // Only "yes" in any case or "1" counts as true; "true" and an absent attribute are false.
    return text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

} // namespace

// --- TAppComponentUpdate -----------------------------------------------------------------

TAppComponentUpdate::TAppComponentUpdate(TAppComponentItem& item, const TUpdate& entry, int index)
    : Exclusive(entry.Exclusive), MD5Hash(entry.MD5Hash), Size(entry.Size), MinVersion(entry.MinVersion),
      Description(entry.Description), License(entry.License), ID(entry.ID), Location(entry.Location),
      InstallType(entry.InstallType), MoreInfo(entry.MoreInfo), MaxVersion(entry.MaxVersion), Version(entry.Version),
      HasSize(entry.HasSize), FItem(item), FIndex(index)
{}

bool TAppComponentUpdate::SetError(const QString& text)
{
    // An empty text clears the error, and the return value says whether one is now set.
    FErrorText = text;
    FHasError = !text.isEmpty();
    return FHasError;
}

void TAppComponentUpdate::DownloadTo(const QString& fileName)
{
    // Recorded before the file is opened, so Authenticate reads this file even when the download
    // fails part-way.
    FLocalFile = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EUpdaterException(file.errorString());
    // The collection's back-pointer is null once the updater is destroyed or has swapped the
    // collection out, and then nothing can be downloaded.
    TAppUpdater* updater = FItem.Collection().Updater();
    if (!updater)
        throw EUpdaterException(UpdaterMessages::NoUpdater);
    // With a size in the manifest, the transfer stops at that many bytes with FileTooLarge;
    // without one, it has no limit.
    if (HasSize)
        updater->Download(Location, file, Size, UpdaterMessages::FileTooLarge.arg(Size));
    else
        updater->Download(Location, file);
    // A file that could not be written completely is a failed download, not a short file.
    if (!file.flush())
        throw EUpdaterException(HttpMessages::NotWritten.arg(file.errorString()));
}

bool TAppComponentUpdate::Authenticate() const
{
    // Only a file named by DownloadTo can be checked.
    if (FLocalFile.isEmpty())
        throw EUpdaterException(UpdaterMessages::NoFile);
    QCryptographicHash digest(QCryptographicHash::Md5);
    QFile file(FLocalFile);
    if (file.open(QIODevice::ReadOnly)) {
        // A read that fails part-way digests what was read, which cannot match.
        digest.addData(&file);
    }
    const QString text = QString::fromLatin1(digest.result().toHex());
    // Hex digits are compared ignoring case, so an upper-case hash in the manifest matches too.
    return text.compare(MD5Hash, Qt::CaseInsensitive) == 0;
}

// --- Components --------------------------------------------------------------------------

TAppComponentItem& TAppComponentCollection::Add(const QString& id, const QString& name, const QString& version)
{
    // Items are held by unique_ptr, so the returned reference stays valid when later Adds grow the
    // vector.
    auto item = std::make_unique<TAppComponentItem>(*this);
    item->ID = id;
    item->Name = name;
    item->Version = version;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

TAppComponentItem* TAppComponentCollection::FindByID(const QString& id) const
{
    // IDs match ignoring case, and the first item added with that ID wins.
    for (const auto& item : FItems) {
        if (item->ID.compare(id, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

void AddProgramComponents(TAppComponentCollection& components)
{
    components.Add(ProgramComponents::AppID, QStringLiteral("Morvex Tools Application"), QStringLiteral("???"));
    // The data components start at the versions of the data built in, taken from build-time
    // macros.
    components.Add(ProgramComponents::UnitsID, QStringLiteral("Morvex Tools Unit Data"),
                   QStringLiteral(MORVEX_UNITS_DATA_VERSION));
    components.Add(ProgramComponents::TermsID, QStringLiteral("Morvex Tools Glossary Data"),
                   QStringLiteral(MORVEX_TERMS_DATA_VERSION));
}

// --- TAppUpdater: manifest ---------------------------------------------------------------

TAppUpdater::TAppUpdater() : FComponents(std::make_unique<TAppComponentCollection>())
{
    FComponents->FUpdater = this;
}

TAppUpdater::~TAppUpdater()
{
    // Cleared so the collection, destroyed after this body, and its items no longer reach the
    // updater through FUpdater.
    if (FComponents)
        FComponents->FUpdater = nullptr;
}

std::unique_ptr<TAppComponentCollection> TAppUpdater::SetComponents(std::unique_ptr<TAppComponentCollection> components)
{
    // The old collection is detached before being handed back, so it no longer points at this
    // updater; the new one is attached.
    if (FComponents)
        FComponents->FUpdater = nullptr;
    std::swap(FComponents, components);
    if (FComponents)
        FComponents->FUpdater = this;
    return components;
}

bool TAppUpdater::LoadManifest(const QByteArray& text)
{
    // The entries point into the document being dropped.
    FEntries.clear();
    // Cleared before parsing, so if parsing throws the updater holds neither a document nor
    // entries.
    FDocument = QDomDocument();
    FHasDocument = false;
    QDomDocument document = ParseManifestXml(text);
    FDocument = document;
    FHasDocument = true;
    FManifestText = text;
    return true;
}

void TAppUpdater::ProcessManifest()
{
    const QDomElement root = FHasDocument ? FDocument.documentElement() : QDomElement();
    // The root element must be updateinfo in any case, or the manifest is rejected as not valid.
    if (root.isNull() || root.tagName().compare(QLatin1String("updateinfo"), Qt::CaseInsensitive) != 0)
        throw EUpdaterException(UpdaterMessages::NotValid);
    // Listed afresh, so that processing twice does not count every entry twice.
    FEntries.clear();
    for (QDomElement entry = root.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement())
        FEntries.append(entry);

    // Without a collection the entries are only listed, and none are matched to components.
    if (!FComponents)
        return;
    for (int index = 0; index < UpdateCount(); ++index) {
        TUpdate entry;
        // Indices follow FEntries, the root's child elements in document order, and the index goes
        // with the update so it can be looked up again.
        GetUpdate(index, entry);
        TAppComponentItem* item = FComponents->FindByID(entry.ID);
        // Entries for IDs no component has are skipped.
        if (!item)
            continue;
        if (!IsApplicable(item->Version, entry.Version, entry.MinVersion, entry.MaxVersion))
            continue;
        // Of several applicable entries for one component the last one is offered.
        item->AttachUpdate(std::make_unique<TAppComponentUpdate>(*item, entry, index));
    }
}

void TAppUpdater::GetUpdate(int index, TUpdate& update) const
{
    if (index < 0 || index >= UpdateCount())
        throw EUpdaterException(UpdaterMessages::BadIndex.arg(index));
    // Fields absent from the entry stay as a fresh TUpdate leaves them, since the update is reset
    // first.
    const QDomElement& entry = FEntries[index];
    update = TUpdate();
    update.ID = entry.attribute(QStringLiteral("name"));
    update.Version = entry.attribute(QStringLiteral("version"));
    update.MinVersion = entry.attribute(QStringLiteral("minversion"));
    update.MaxVersion = entry.attribute(QStringLiteral("maxversion"));
    update.Exclusive = IsTrueText(entry.attribute(QStringLiteral("exclusive")));

    // Child tags match ignoring case, unknown ones are ignored, and a repeated tag overwrites the
    // earlier value.
    for (QDomElement child = entry.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        const auto is = [&](const char* wanted) {
            return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
        };
        if (is("location")) {
            // A location without an md5hash attribute is rejected, so every downloadable file has
            // a digest to check.
            if (!child.hasAttribute(QStringLiteral("md5hash")))
                throw EUpdaterException(UpdaterMessages::NoMD5Hash);
            update.Location = ElementText(child);
            update.MD5Hash = child.attribute(QStringLiteral("md5hash"));
        } else if (is("moreinfo")) {
            update.MoreInfo = ElementText(child);
        } else if (is("description")) {
            update.Description = ElementText(child);
        } else if (is("installtype")) {
            update.InstallType = ElementText(child);
        } else if (is("license")) {
            update.License = ElementText(child);
        } else if (is("size")) {
            const QString text = ElementText(child);
            // A size must be a 32-bit integer that is not negative; HasSize then makes DownloadTo
            // limit the transfer to it.
            const qint32 size = ToInteger(text);
            if (size < 0)
                throw EUpdaterException(UpdaterMessages::NegativeSize.arg(text));
            update.Size = size;
            update.HasSize = true;
        }
    }
}

int TAppUpdater::CompareVersions(const QString& v1, const QString& v2)
{
    // The hook's result is returned as it is set, not reduced to -1, 0 or 1.
    if (OnCompareVersions) {
        int result = 0;
        OnCompareVersions(*this, v1, v2, result);
        return result;
    }
    QString rest1 = v1;
    QString rest2 = v2;
    // 64 bits, so that the difference of two 32-bit fields cannot overflow.
    qint64 result = 0;
    QString f1 = TakeField(rest1);
    QString f2 = TakeField(rest2);
    // Fields are compared as numbers from the left until one differs or either side runs out:
    // "1.2.10" against "1.2.9" gives 0, 0, then 10 - 9 = 1, so 1.
    while (!f1.isEmpty() && !f2.isEmpty() && result == 0) {
        result = static_cast<qint64>(ToInteger(f1)) - ToInteger(f2);
        f1 = TakeField(rest1);
        f2 = TakeField(rest2);
    }
    // When all shared fields are equal, the side with fields left is newer: "1.2.1" against "1.2"
    // gives 1.
    if (result == 0) {
        if (!f1.isEmpty() && f2.isEmpty())
            result = 1;
        else if (f1.isEmpty() && !f2.isEmpty())
            result = -1;
    }
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool TAppUpdater::IsApplicable(const QString& current, const QString& newVersion, const QString& minVersion,
                               const QString& maxVersion)
{
    // A component at 1.0 gets an entry for 1.1 with minversion 0.9 and maxversion 1.0, since 1.0 <
    // 1.1, 1.0 >= 0.9 and 1.0 <= 1.0; an empty bound does not limit.
    return CompareVersions(current, newVersion) < 0 &&
           (minVersion.isEmpty() || CompareVersions(current, minVersion) >= 0) &&
           (maxVersion.isEmpty() || CompareVersions(current, maxVersion) <= 0);
}

// --- TAppUpdater: transfers --------------------------------------------------------------

void TAppUpdater::Download(const QString& url, QIODevice& stream, std::optional<qint64> maxBytes,
                           const QString& tooLargeMessage)
{
    // The hook takes over the whole transfer, so the HTTP check, size limit, pacing and status
    // check below do not apply.
    if (OnDownloadFile) {
        OnDownloadFile(*this, url, stream);
        return;
    }
    // The manifest says where a file comes from; nothing but the web is fetched.
    if (!IsHttpAddress(url))
        throw EUpdaterException(HttpMessages::NotHttp.arg(url));

    THttpSettings settings;
    settings.UserAgent = kUserAgent;
    settings.ExtraHeader = kPragma;
    if (!FProxyHost.isEmpty()) {
        settings.ProxyHost = FProxyHost;
        settings.ProxyPort = FProxyPort;
        settings.ProxyUser = FProxyUser;
        settings.ProxyPassword = FProxyPassword;
    }
    settings.ConnectTimeout = FConnectTimeout;
    settings.IdleTimeout = FIdleTimeout;
    // The manifest gets one deadline for the whole transfer; files instead must keep a minimum
    // rate over the rate window.
    if (FFetchingText) {
        settings.Deadline = FDocumentDeadline;
    } else {
        settings.MinBytesPerSecond = FMinBytesPerSecond;
        settings.RateWindow = FRateWindow;
    }
    settings.MaxBytes = maxBytes;
    settings.TooLargeMessage = tooLargeMessage;

    THttpCallbacks callbacks;
    if (OnHTTPRead)
        callbacks.Progress = [this](quint32 maxRead, quint32 bytesRead) { OnHTTPRead(*this, maxRead, bytesRead); };
    if (OnHTTPConnect)
        callbacks.Connected = [this] { OnHTTPConnect(*this); };
    if (OnHTTPDisconnect)
        callbacks.Disconnected = [this] { OnHTTPDisconnect(*this); };
    if (KeepResponsive)
        callbacks.IdleWait = [this] { KeepResponsive(); };
    // Polled during the transfer, so Cancel can cut it off.
    callbacks.Cancelled = [this] { return FCancelled; };

    THttpResult result;
    try {
        result = HttpGet(url, stream, settings, callbacks);
    } catch (const EHttpFailure& failure) {
        // A 404 becomes its own message; other statuses become EHTTPProtocolError with the code,
        // and socket failures NoServer with the code.
        switch (failure.Kind()) {
        case EHttpFailure::TKind::Status:
            if (failure.Code() == 404)
                throw EUpdaterException(UpdaterMessages::NotFound404);
            throw EHTTPProtocolError(failure.Code(), failure.Message());
        case EHttpFailure::TKind::Socket:
            throw EUpdaterException(UpdaterMessages::NoServer.arg(failure.Code()));
        case EHttpFailure::TKind::Other:
            throw EUpdaterException(failure.Message());
        }
        // Only reached for a kind not listed above; the original failure is passed on.
        throw;
    }
    // A transfer cut off by Cancel has no status worth checking; the caller tests Cancelled.
    if (!result.CutOff && result.StatusCode != 200)
        throw EUpdaterException(UpdaterMessages::NotFoundStatus.arg(result.StatusCode));
}

QByteArray TAppUpdater::DownloadText(const QString& url)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The flag chooses the deadline over the rate in Download, and is cleared on every exit path
    // so file downloads are paced again.
    FFetchingText = true;
    try {
        Download(url, buffer, kMaxManifestBytes, UpdaterMessages::ManifestTooLarge.arg(kMaxManifestBytes));
    } catch (...) {
        FFetchingText = false;
        throw;
    }
    FFetchingText = false;
    buffer.close();
    return bytes;
}

bool TAppUpdater::DownloadManifest(const QString& url)
{
    // Cleared first, so a failed or cancelled fetch leaves nothing for LoadReceivedManifest to
    // load.
    FReceivedText.clear();
    const QByteArray text = DownloadText(url);
    // A cancelled fetch is reported as no manifest, whatever bytes arrived.
    if (FCancelled)
        return false;
    FReceivedText = text;
    return !text.isEmpty();
}

bool TAppUpdater::LoadReceivedManifest()
{
    // Nothing received means nothing to parse; otherwise the received bytes are parsed in place of
    // any earlier manifest.
    if (FReceivedText.isEmpty())
        return false;
    return LoadManifest(FReceivedText);
}

bool TAppUpdater::CheckForUpdates()
{
    // Only fetches the manifest; loading and processing it are separate calls.
    if (UpdateURL.isEmpty())
        return false;
    return DownloadManifest(UpdateURL);
}

void TAppUpdater::SetProxy(const QString& host, const QString& user, const QString& password, int port)
{
    FProxyHost = host;
    FProxyUser = user;
    FProxyPassword = password;
    FProxyPort = port;
}

void TAppUpdater::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle)
{
    // Both are passed to every built-in transfer, manifest and files alike.
    FConnectTimeout = connect;
    FIdleTimeout = idle;
}

void TAppUpdater::SetPace(std::chrono::milliseconds documentDeadline, qint64 minBytesPerSecond,
                          std::chrono::milliseconds rateWindow)
{
    // The deadline applies to the manifest only, the rate and its window to files only, as
    // Download chooses by FFetchingText.
    FDocumentDeadline = documentDeadline;
    FMinBytesPerSecond = minBytesPerSecond;
    FRateWindow = rateWindow;
}
