#include "updater/HttpTransfer.h"

#include "updater/CurlApi.h"

#include <QIODevice>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <mutex>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The window processes its events when a wait has been idle this long.
constexpr auto kIdleWaitSlice = std::chrono::milliseconds(250);
// Longest single wait inside curl_multi_poll: short, so that cancel and the idle time-out
// are seen promptly.
constexpr int kPollMs = 50;
constexpr long kMaxRedirects = 15;
// The system's own code for a connection not made in time, where libcurl's time-out ends the
// attempt before the system gives one.
#ifdef Q_OS_WIN
constexpr int kTimedOutCode = WSAETIMEDOUT;
#else
constexpr int kTimedOutCode = ETIMEDOUT;
#endif
// A redirect's own body is thrown away; one that never ends is refused.
constexpr qint64 kMaxDiscardedBytes = 1024 * 1024;

// The loaded functions; only called after InitCurlOnce succeeded.
const TCurlApi& Curl()
{
    return *CurlApi();
}

// Loads libcurl and initialises it, once for the process, at the first transfer.
void InitCurlOnce()
{
    QString loadError;
    if (!CurlApi(&loadError))
        throw EHttpFailure(EHttpFailure::TKind::Other, 0, loadError);
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = Curl().GlobalInit(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw EHttpFailure(EHttpFailure::TKind::Other, 0, QString::fromUtf8(Curl().EasyStrerror(result)));
}

// curl_easy_setopt is variadic; these keep every call typed and checked.
void Check(CURLcode code)
{
    if (code != CURLE_OK)
        throw EHttpFailure(EHttpFailure::TKind::Other, 0, QString::fromUtf8(Curl().EasyStrerror(code)));
}
void SetLong(CURL* easy, CURLoption option, long value)
{
    Check(Curl().EasySetopt(easy, option, value));
}
void SetText(CURL* easy, CURLoption option, const QByteArray& value)
{
    // libcurl copies strings it is given.
    Check(Curl().EasySetopt(easy, option, value.constData()));
}
void SetPointer(CURL* easy, CURLoption option, void* value)
{
    Check(Curl().EasySetopt(easy, option, value));
}
template <typename Function> void SetFunction(CURL* easy, CURLoption option, Function* function)
{
    Check(Curl().EasySetopt(easy, option, function));
}

// Whether a redirect's Location leads to an http or https address. A relative one keeps the
// scheme of the request it answers. The scheme is read the way URL parsers read it (a letter,
// then letters, digits, "+", "-" or "." up to the colon), so that no address another parser
// would take for a file, ftp or other address gets through as a relative one.
bool RedirectStaysHttp(const QByteArray& location)
{
    qsizetype end = 0;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (end < location.size()) {
        const char c = location[end];
        if (!(isAlpha(c) || (end > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            break;
        ++end;
    }
    if (end == 0 || end == location.size() || location[end] != ':')
        return true; // no scheme: relative
    const QByteArray scheme = location.left(end).toLower();
    return scheme == "http" || scheme == "https";
}

quint32 Clamp32(qint64 value)
{
    return static_cast<quint32>(std::clamp<qint64>(value, 0, std::numeric_limits<quint32>::max()));
}

// The state of one GET, shared with libcurl's callbacks.
struct TTransfer
{
    QIODevice* Sink = nullptr;
    const THttpSettings* Settings = nullptr;
    const THttpCallbacks* Callbacks = nullptr;
    CURL* Easy = nullptr;

    QByteArray StatusLine; // of the latest response
    int Status = 0;
    qint64 HeaderLength = -1; // its Content-Length, -1 when none
    QByteArray Location;      // its Location header
    qint64 Declared = -1;     // declared length of the body being written, -1 before the first byte
    qint64 BodyBytes = 0;
    qint64 DiscardedBytes = 0;

    qint64 Received = 0; // every byte of every response, headers included

    bool CutOff = false;
    bool ErrorStatus = false;     // stopped at the body of an error status
    std::optional<QString> Abort; // our own reason to stop (limit, time-out, sink failure)
    std::exception_ptr HandlerError;

    bool Connected = false;
    bool EverConnected = false;
    curl_socket_t ConnectedSocket = CURL_SOCKET_BAD;
    Clock::time_point LastActivity = Clock::now();

    bool Stopped() const { return CutOff || ErrorStatus || Abort || HandlerError; }

    // Runs a caller's callback; an error it raises ends the transfer.
    template <typename Call> bool Guard(Call&& call)
    {
        try {
            call();
            return true;
        } catch (...) {
            if (!HandlerError)
                HandlerError = std::current_exception();
            return false;
        }
    }
};

size_t HeaderCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& t = *static_cast<TTransfer*>(userData);
    const size_t bytes = size * count;
    t.LastActivity = Clock::now();
    t.Received += static_cast<qint64>(bytes);
    QByteArray line(buffer, static_cast<qsizetype>(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Every response of a redirect chain starts with its status line; the last one counts.
    if (line.startsWith("HTTP/")) {
        t.StatusLine = line;
        const QList<QByteArray> parts = line.split(' ');
        t.Status = parts.size() >= 2 ? parts[1].toInt() : 0;
        t.Declared = -1;
        t.HeaderLength = -1;
        t.Location.clear();
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            t.HeaderLength = ok ? length : -1;
        } else if (name == "location") {
            t.Location = value;
            // Decided here, before libcurl follows it: which other protocols libcurl knows,
            // and so which error it would give, differs from one build of it to another.
            if (t.Status >= 300 && t.Status < 400 && !RedirectStaysHttp(value)) {
                t.Abort = HttpMessages::RedirectNotHttp;
                return 0;
            }
        }
    }
    // The end of a success response's headers: a declared length beyond the limit is
    // refused before any of the body is read.
    if (line.isEmpty() && t.Status >= 200 && t.Status < 300 && t.Settings->MaxBytes &&
        t.HeaderLength > *t.Settings->MaxBytes) {
        t.Abort = t.Settings->TooLargeMessage;
        return 0;
    }
    return bytes;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* userData)
{
    auto& t = *static_cast<TTransfer*>(userData);
    const size_t bytes = size * count;
    const auto length = static_cast<qint64>(bytes);
    t.LastActivity = Clock::now();
    t.Received += length;
    if (t.Stopped())
        return 0;

    long code = 0;
    Curl().EasyGetinfo(t.Easy, CURLINFO_RESPONSE_CODE, &code);
    if (code > 0)
        t.Status = static_cast<int>(code);
    if (t.Status >= 300 && t.Status < 400) {
        // The body of a redirect that is followed; one that is not followed ends as an
        // error status after the transfer.
        t.DiscardedBytes += length;
        if (t.DiscardedBytes > kMaxDiscardedBytes) {
            t.Abort = HttpMessages::EndlessRedirect;
            return 0;
        }
        return bytes;
    }
    if (t.Status < 200 || t.Status >= 300) {
        // An error page is not the document asked for: stop reading it.
        t.ErrorStatus = true;
        return 0;
    }

    if (t.Declared < 0) {
        curl_off_t declared = -1;
        Curl().EasyGetinfo(t.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        t.Declared = std::max<qint64>(declared, 0);
        if (t.Settings->MaxBytes && declared > *t.Settings->MaxBytes) {
            t.Abort = t.Settings->TooLargeMessage;
            return 0;
        }
    }
    if (t.Settings->MaxBytes && t.BodyBytes + length > *t.Settings->MaxBytes) {
        t.Abort = t.Settings->TooLargeMessage;
        return 0;
    }
    if (t.Sink->write(data, length) != length) {
        t.Abort = HttpMessages::NotWritten.arg(t.Sink->errorString());
        return 0;
    }
    t.BodyBytes += length;

    // A progress report: the caller's handler, then the cancel test.
    if (t.Callbacks->Progress && !t.Guard([&] { t.Callbacks->Progress(Clamp32(t.Declared), Clamp32(t.BodyBytes)); }))
        return 0;
    if (t.Callbacks->Cancelled && t.Callbacks->Cancelled()) {
        t.CutOff = true;
        return 0;
    }
    return bytes;
}

// Called once a connection is made, right before the request goes out. Every connection of
// a transfer is new (HTTP/1.0, no reuse), so this is the connect event.
int PrereqCallback(void* userData, char*, char*, int, int)
{
    auto& t = *static_cast<TTransfer*>(userData);
    t.LastActivity = Clock::now();
    curl_socket_t socket = CURL_SOCKET_BAD;
    Curl().EasyGetinfo(t.Easy, CURLINFO_ACTIVESOCKET, &socket);
    t.ConnectedSocket = socket;
    t.Connected = true;
    t.EverConnected = true;
    if (t.Callbacks->Connected && !t.Guard([&] { t.Callbacks->Connected(); }))
        return CURL_PREREQFUNC_ABORT;
    return CURL_PREREQFUNC_OK;
}

// libcurl closes every socket here, also those of connection attempts that failed; only the
// closing of the connected one is the disconnect event.
int CloseSocketCallback(void* userData, curl_socket_t socket)
{
    auto& t = *static_cast<TTransfer*>(userData);
    const bool wasConnected = t.Connected && (socket == t.ConnectedSocket || t.ConnectedSocket == CURL_SOCKET_BAD);
#ifdef Q_OS_WIN
    // A Windows socket is no file descriptor: only closesocket releases it.
    const int result = ::closesocket(socket);
#else
    const int result = ::close(socket);
#endif
    if (wasConnected) {
        t.Connected = false;
        t.ConnectedSocket = CURL_SOCKET_BAD;
        if (t.Callbacks->Disconnected)
            t.Guard([&] { t.Callbacks->Disconnected(); });
    }
    return result;
}

// Owns the handles of one GET; cleaning up closes the connection (the disconnect event) while
// the transfer state is still alive.
struct THandles
{
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
    curl_slist* Headers = nullptr;
    bool Added = false;

    ~THandles()
    {
        if (Multi && Easy && Added)
            Curl().MultiRemoveHandle(Multi, Easy);
        if (Easy)
            Curl().EasyCleanup(Easy);
        if (Multi)
            Curl().MultiCleanup(Multi);
        if (Headers)
            Curl().SlistFreeAll(Headers);
    }
};

double Seconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::duration<double>>(duration).count();
}

// Whether the transfer keeps to its deadline and minimum rate; sets Abort when not.
bool Paced(TTransfer& t, const THttpSettings& settings, Clock::time_point started, Clock::time_point& windowStart,
           qint64& windowBytes)
{
    const auto now = Clock::now();
    if (settings.Deadline && now - started >= *settings.Deadline) {
        t.Abort = HttpMessages::DeadlinePassed.arg(Seconds(*settings.Deadline));
        return false;
    }
    if (settings.MinBytesPerSecond > 0 && settings.RateWindow.count() > 0 && now - windowStart >= settings.RateWindow) {
        const qint64 needed = settings.MinBytesPerSecond * settings.RateWindow.count() / 1000;
        if (t.Received - windowBytes < needed) {
            t.Abort = HttpMessages::TooSlow.arg(needed).arg(Seconds(settings.RateWindow));
            return false;
        }
        windowStart = now;
        windowBytes = t.Received;
    }
    return true;
}

QString HandlerMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

QString PrintableText(const QString& text, bool keepLineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool lineBreak = u == u'\n' || u == u'\r';
        if ((u < 0x20 && !(keepLineBreaks && lineBreak)) || (u >= 0x7f && u < 0xa0))
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, u'0').toUpper();
        else
            out += c;
    }
    return out;
}

bool IsHttpAddress(const QString& url)
{
    // The scheme is all that is decided here; libcurl parses the rest, and is itself allowed
    // no other protocol.
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (url.startsWith(scheme, Qt::CaseInsensitive) && url.size() > scheme.size())
            return true;
    }
    return false;
}

THttpResult HttpGet(const QString& url, QIODevice& sink, const THttpSettings& settings, const THttpCallbacks& callbacks)
{
    InitCurlOnce();

    TTransfer t;
    t.Sink = &sink;
    t.Settings = &settings;
    t.Callbacks = &callbacks;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;
    bool done = false;
    long osError = 0;
    QString redirectTarget;
    {
        THandles h;
        h.Easy = Curl().EasyInit();
        h.Multi = Curl().MultiInit();
        if (!h.Easy || !h.Multi)
            throw EHttpFailure(EHttpFailure::TKind::Other, 0, QStringLiteral("The HTTP client could not be created."));
        t.Easy = h.Easy;
        CURL* easy = h.Easy;

        SetText(easy, CURLOPT_URL, url.toUtf8());
        SetText(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        SetText(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        SetLong(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        SetLong(easy, CURLOPT_FOLLOWLOCATION, 1L);
        SetLong(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Every connection is new and closed at the end of its response; nothing survives the
        // call. No cookie engine is ever switched on.
        SetLong(easy, CURLOPT_FRESH_CONNECT, 1L);
        SetLong(easy, CURLOPT_FORBID_REUSE, 1L);
        SetLong(easy, CURLOPT_NOSIGNAL, 1L);
        SetLong(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeout.count()));
        SetText(easy, CURLOPT_USERAGENT, settings.UserAgent.toUtf8());
        if (!settings.ExtraHeader.isEmpty()) {
            h.Headers = Curl().SlistAppend(nullptr, settings.ExtraHeader.constData());
            SetPointer(easy, CURLOPT_HTTPHEADER, h.Headers);
        }
        if (settings.ProxyHost.isEmpty()) {
            // Also keeps libcurl from taking a proxy from the environment.
            SetText(easy, CURLOPT_PROXY, "");
        } else {
            SetText(easy, CURLOPT_PROXY, settings.ProxyHost.toUtf8());
            SetLong(easy, CURLOPT_PROXYPORT, settings.ProxyPort);
            // libcurl percent-decodes these; encoded here, they go out exactly as typed.
            SetText(easy, CURLOPT_PROXYUSERNAME, QUrl::toPercentEncoding(settings.ProxyUser));
            SetText(easy, CURLOPT_PROXYPASSWORD, QUrl::toPercentEncoding(settings.ProxyPassword));
            SetLong(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            // Every host goes through the proxy, whatever no_proxy says.
            SetText(easy, CURLOPT_NOPROXY, "");
        }
        SetPointer(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        SetFunction(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
        SetPointer(easy, CURLOPT_HEADERDATA, &t);
        SetFunction(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
        SetPointer(easy, CURLOPT_WRITEDATA, &t);
        SetFunction(easy, CURLOPT_PREREQFUNCTION, &PrereqCallback);
        SetPointer(easy, CURLOPT_PREREQDATA, &t);
        SetFunction(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocketCallback);
        SetPointer(easy, CURLOPT_CLOSESOCKETDATA, &t);

        if (Curl().MultiAddHandle(h.Multi, easy) != CURLM_OK)
            throw EHttpFailure(EHttpFailure::TKind::Other, 0, QStringLiteral("The HTTP client could not be started."));
        h.Added = true;

        const auto started = Clock::now();
        auto idleSince = started;
        // The minimum rate is measured over whole windows from the start.
        auto windowStart = started;
        qint64 windowBytes = 0;
        for (;;) {
            int running = 0;
            const CURLMcode performed = Curl().MultiPerform(h.Multi, &running);
            if (performed != CURLM_OK) {
                t.Abort = QString::fromUtf8(Curl().MultiStrerror(performed));
                break;
            }
            int queued = 0;
            while (CURLMsg* message = Curl().MultiInfoRead(h.Multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || t.Stopped())
                break;

            int ready = 0;
            const CURLMcode polled = Curl().MultiPoll(h.Multi, nullptr, 0, kPollMs, &ready);
            if (polled != CURLM_OK) {
                t.Abort = QString::fromUtf8(Curl().MultiStrerror(polled));
                break;
            }
            const auto now = Clock::now();
            if (ready > 0) {
                idleSince = now;
                // A server that trickles is bounded by the deadline and the rate, not the
                // silence time-out, which each byte resets.
                if (!Paced(t, settings, started, windowStart, windowBytes))
                    break;
                continue;
            }
            // An idle wait: keep the window alive, and see whether the user cancelled, also on a
            // connection that delivers nothing at all.
            if (now - idleSince >= kIdleWaitSlice) {
                idleSince = now;
                if (callbacks.IdleWait && !t.Guard([&] { callbacks.IdleWait(); }))
                    break;
            }
            if (callbacks.Cancelled && callbacks.Cancelled()) {
                t.CutOff = true;
                break;
            }
            if (t.EverConnected && Clock::now() - t.LastActivity >= settings.IdleTimeout) {
                const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(settings.IdleTimeout);
                t.Abort = HttpMessages::NoData.arg(seconds.count());
                break;
            }
            if (!Paced(t, settings, started, windowStart, windowBytes))
                break;
        }
        if (done) {
            Curl().EasyGetinfo(easy, CURLINFO_OS_ERRNO, &osError);
            char* target = nullptr;
            if (Curl().EasyGetinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
                redirectTarget = QString::fromUtf8(target);
            else
                redirectTarget = QString::fromUtf8(t.Location);
        }
    } // handles cleaned up: the connection is closed here

    if (t.HandlerError)
        throw EHttpFailure(EHttpFailure::TKind::Other, 0, HandlerMessage(t.HandlerError));
    if (t.CutOff)
        return THttpResult{t.Status, true};
    if (t.Abort)
        throw EHttpFailure(EHttpFailure::TKind::Other, 0, *t.Abort);
    // Redirects are followed, so a 3xx left at the end is one that could not be followed.
    const auto statusFailure = [&] {
        // The status line is the server's own text: shown only printable and cut short.
        QString line = PrintableText(QString::fromLatin1(t.StatusLine));
        if (line.size() > kMaxServerText)
            line = line.left(kMaxServerText) + QStringLiteral("...");
        return EHttpFailure(EHttpFailure::TKind::Status, t.Status, line);
    };
    if (t.ErrorStatus)
        throw statusFailure();

    switch (result) {
    case CURLE_GOT_NOTHING:
        // Closed without a response: nothing arrived that could count.
        if (t.StatusLine.isEmpty())
            throw EHttpFailure(EHttpFailure::TKind::Other, 0, HttpMessages::NoResponse);
        [[fallthrough]];
    case CURLE_OK:
    case CURLE_PARTIAL_FILE: // closed before the declared length: whatever arrived counts
        if (t.Status >= 300)
            throw statusFailure();
        return THttpResult{t.Status, false};
    case CURLE_TOO_MANY_REDIRECTS:
        throw statusFailure();
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        throw EHttpFailure(EHttpFailure::TKind::Socket, static_cast<int>(osError), QString());
    case CURLE_OPERATION_TIMEDOUT:
        // Only the connect time-out is libcurl's own; no connection was made in time.
        throw EHttpFailure(EHttpFailure::TKind::Socket, osError ? static_cast<int>(osError) : kTimedOutCode, QString());
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        // The address itself was checked before: either a redirect led somewhere other than
        // http, or what came back was no HTTP response at all.
        if (result == CURLE_UNSUPPORTED_PROTOCOL && !t.StatusLine.isEmpty() && !redirectTarget.isEmpty())
            throw EHttpFailure(EHttpFailure::TKind::Other, 0, HttpMessages::RedirectNotHttp);
        throw EHttpFailure(EHttpFailure::TKind::Other, 0, HttpMessages::NotHttpReply);
    default:
        break;
    }
    throw EHttpFailure(EHttpFailure::TKind::Other, 0,
                       errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                      : QString::fromUtf8(Curl().EasyStrerror(result)));
}
