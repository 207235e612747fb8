#pragma once

// One HTTP GET on libcurl, driven on the calling thread through a multi handle so that the
// caller stays in control between socket waits. The updater maps what this reports onto its
// own messages; this file knows nothing of them beyond the texts it is handed.

#include "catalogue/MorvexError.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QIODevice;

namespace HttpMessages {
// %1: the address.
inline const QString NotHttp = QStringLiteral("The address is not an http or https address: %1");
// %1: seconds.
inline const QString NoData = QStringLiteral("The connection timed out: the server sent nothing for %1 seconds.");
// %1: the device's error text.
inline const QString NotWritten = QStringLiteral("The downloaded data could not be written: %1");
inline const QString EndlessRedirect = QStringLiteral("The server sent a redirect without end.");
// The address a server redirects to is its own text: it is not repeated to the user.
inline const QString RedirectNotHttp =
    QStringLiteral("The server redirected to an address that is not an http or https address.");
inline const QString NotHttpReply = QStringLiteral("The server's reply is not an HTTP response.");
inline const QString NoResponse = QStringLiteral("The server closed the connection without sending a response.");
// %1: seconds.
inline const QString DeadlinePassed = QStringLiteral("The transfer did not finish within %1 seconds.");
// %1: bytes, %2: seconds.
inline const QString TooSlow =
    QStringLiteral("The transfer is too slow: fewer than %1 bytes arrived in the last %2 seconds.");
} // namespace HttpMessages

// The longest text of a server's own (a status line) that is shown; the rest is cut off.
inline constexpr qsizetype kMaxServerText = 200;

// A server's text as it may be shown in a window or printed on a terminal: control
// characters (C0 but the line breaks when keepLineBreaks, DEL, C1) written as \xHH, so that
// nothing the server sends can move the cursor or rewrite a terminal's lines.
QString PrintableText(const QString& text, bool keepLineBreaks = false);

struct THttpSettings
{
    QString UserAgent;
    QByteArray ExtraHeader; // one raw request header line
    QString ProxyHost;      // no proxy while empty
    QString ProxyUser;
    QString ProxyPassword;
    int ProxyPort = 0;
    std::chrono::milliseconds ConnectTimeout{30000};
    std::chrono::milliseconds IdleTimeout{60000};
    // The whole transfer must end within this (the manifest and its signature), or
    std::optional<std::chrono::milliseconds> Deadline;
    // at least MinBytesPerSecond on average must arrive in every RateWindow (update files,
    // which may be large on a slow link).
    qint64 MinBytesPerSecond = 0;
    std::chrono::milliseconds RateWindow{60000};
    // A body (or a declared length) beyond this is refused with TooLargeMessage.
    std::optional<qint64> MaxBytes;
    QString TooLargeMessage;
};

// Everything is called on the calling thread, from inside HttpGet. A callback may throw: the
// transfer then ends and HttpGet raises THttpFailure::Other with the error's text.
struct THttpCallbacks
{
    std::function<void(quint32 maxBytes, quint32 bytesRead)> Progress;
    std::function<void()> Connected;
    std::function<void()> Disconnected;
    std::function<void()> IdleWait; // the wait has been idle for 250 ms
    std::function<bool()> Cancelled;
};

// How a GET failed.
class EHttpFailure : public EMorvexError
{
public:
    enum class TKind
    {
        Status, // an HTTP error status: Code, Message = the status line as received
        Socket, // no connection, or the name does not resolve: Code = the system's error code
        Other   // anything else: Message
    };
    EHttpFailure(TKind kind, int code, const QString& message) : EMorvexError(message), FKind(kind), FCode(code) {}
    TKind Kind() const noexcept { return FKind; }
    int Code() const noexcept { return FCode; }

private:
    TKind FKind;
    int FCode;
};

struct THttpResult
{
    int StatusCode = 0;  // of the last response; 0 when none arrived
    bool CutOff = false; // ended by the Cancelled callback; nothing is raised then
};

// Only http and https addresses are fetched, and only those are followed on a redirect.
bool IsHttpAddress(const QString& url);

// GETs url into sink: HTTP/1.0, no cookies, redirects followed (at most 15), the settings'
// user agent and extra header line, a proxy with basic authentication when one is set. The
// body goes into sink as it arrives, and only the body of a success status (2xx) does. A
// connection closed by the server in an orderly way, also before the declared length, is
// no error. Raises EHttpFailure.
THttpResult HttpGet(const QString& url, QIODevice& sink, const THttpSettings& settings,
                    const THttpCallbacks& callbacks);
