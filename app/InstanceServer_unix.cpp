#include "app/InstanceServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What one connection may take: a sender writes its message right after connecting, so a
// connection that has not delivered one in this time is dropped; and at most this many
// connections are kept at once (a quit request's stays open until this instance ends).
constexpr int kMessageTimeoutMs = 5000;
constexpr std::size_t kMaxPeers = 32;

bool FillAddress(sockaddr_un& address, const QByteArray& path)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

void CloseHandle(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

} // namespace

// One sender's connection.
struct TInstanceMessageServer::TPeer
{
    int Handle = -1;
    char Bytes[sizeof(quint32)] = {};
    int Have = 0;
    // A quit request arrived: the connection stays open until this instance ends, so that the
    // sender sees the end.
    bool Quit = false;
    bool Dead = false;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::unique_ptr<QTimer> Timeout;

    ~TPeer() { CloseHandle(Handle); }
};

TInstanceMessageServer::TInstanceMessageServer(const QString& folder, QObject* parent)
    : QObject(parent), FFolder(folder)
{}

TInstanceMessageServer::~TInstanceMessageServer()
{
    // Removes the socket file and drops the connections of senders that wait for this
    // instance to end.
    Close();
}

QString TInstanceMessageServer::FullServerName() const
{
    return FFolder + QLatin1Char('/') + InstanceMessagePrefix() + QString::number(QCoreApplication::applicationPid());
}

void TInstanceMessageServer::Close()
{
    FListenerNotifier.reset();
    if (FListener >= 0) {
        ::close(FListener);
        FListener = -1;
        ::unlink(QFile::encodeName(FSocketPath).constData());
    }
    FPeers.clear();
}

bool TInstanceMessageServer::Listen()
{
    Close();
    if (FFolder.isEmpty())
        return false;
    const QString name = FullServerName();
    const QByteArray path = QFile::encodeName(name);
    // Bound under a name no sender looks for (and no longer than the socket's own), made the
    // user's alone, then given its own name: nobody else can connect in between.
    const QByteArray scratch = QFile::encodeName(FFolder + QStringLiteral("/.MorvexToolsBind-") +
                                                 QString::number(QCoreApplication::applicationPid()));
    sockaddr_un address{};
    if (!FillAddress(address, scratch) || !FillAddress(address, path))
        return false;
    FillAddress(address, scratch);

    // A socket of a former process that had the same process id.
    ::unlink(path.constData());
    ::unlink(scratch.constData());
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        return false;
    const bool made = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::chmod(scratch.constData(), S_IRWXU) == 0 && ::listen(handle, 16) == 0 &&
                      ::rename(scratch.constData(), path.constData()) == 0;
    if (!made) {
        ::close(handle);
        ::unlink(scratch.constData());
        return false;
    }
    FListener = handle;
    FSocketPath = name;
    FListenerNotifier = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
    connect(FListenerNotifier.get(), &QSocketNotifier::activated, this, &TInstanceMessageServer::Accept);
    return true;
}

void TInstanceMessageServer::Accept()
{
    for (;;) {
        const int handle = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (handle < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // nothing more waiting (or no handle left for one: it waits in the backlog)
        }
        if (FPeers.size() >= kMaxPeers) {
            ::close(handle);
            continue;
        }
        auto peer = std::make_unique<TPeer>();
        TPeer* raw = peer.get();
        peer->Handle = handle;
        peer->Notifier = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
        connect(peer->Notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
        peer->Timeout = std::make_unique<QTimer>();
        peer->Timeout->setSingleShot(true);
        connect(peer->Timeout.get(), &QTimer::timeout, this, [this, raw] {
            if (!raw->Quit)
                Drop(raw);
        });
        peer->Timeout->start(kMessageTimeoutMs);
        FPeers.push_back(std::move(peer));
    }
}

void TInstanceMessageServer::Read(TPeer* peer)
{
    // One message a wake-up: what a sender wrote after it waits for the next one.
    while (!peer->Dead) {
        const ssize_t got =
            ::recv(peer->Handle, peer->Bytes + peer->Have, sizeof peer->Bytes - std::size_t(peer->Have), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            // The sender closed its end (or the connection failed).
            Drop(peer);
            return;
        }
        peer->Have += int(got);
        if (peer->Have < int(sizeof peer->Bytes))
            continue;
        peer->Have = 0;
        const quint32 wParam = qFromLittleEndian<quint32>(peer->Bytes);
        if (wParam == kMessageQuit) {
            peer->Quit = true;
            peer->Timeout->stop();
        } else {
            Drop(peer);
        }
        // The handler may run an event loop of its own, in which this connection can be read
        // again or dropped: nothing of it is touched after the signal.
        Q_EMIT MessageReceived(wParam);
        return;
    }
}

void TInstanceMessageServer::Drop(TPeer* peer)
{
    if (peer->Dead)
        return;
    // The connection ends now; its notifier and timer go later, since one of them may be
    // the sender of the signal being handled.
    peer->Dead = true;
    peer->Notifier->setEnabled(false);
    peer->Timeout->stop();
    CloseHandle(peer->Handle);
    peer->Handle = -1;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FPeers.erase(std::remove_if(FPeers.begin(), FPeers.end(), [](const auto& p) { return p->Dead; }),
                         FPeers.end());
        },
        Qt::QueuedConnection);
}
