/*
 * Coordinates running copies of the program through one folder. Each instance holds a shared flock
 * on a lock file there, and a checker sees it as held when an exclusive lock fails. Each instance
 * also listens on a local socket named with a prefix and its process id. SendInstanceMessage
 * writes a 32-bit little-endian message to every such socket. For a quit message it keeps the
 * connections open and counts those the receivers close before the deadline, since a receiver
 * keeps its end open until it exits.
 */
#include "app/InstanceLock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

QString MutexPath(const QString& folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kInstanceMutexName);
}

QString MessagePrefix()
{
    return QLatin1String(kInstanceMessageName) + QLatin1Char('-');
}

// A socket left behind by a process that no longer exists.
bool IsStaleSocket(const QString& fileName)
{
#ifdef Q_OS_UNIX
    bool ok = false;
    // The digits after the prefix are the process id: a name of the prefix followed by 4321 gives
    // 4321. A name with anything else there is never called stale.
    const qint64 pid = fileName.mid(MessagePrefix().size()).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    // Signal 0 sends nothing and only checks that the process exists. ESRCH means it does not;
    // EPERM means it exists under another user, so its socket stays.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    Q_UNUSED(fileName);
    return false;
#endif
}

} // namespace

QString InstanceFolder()
{
    // The runtime location may be unavailable, in which case the temporary folder is used.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

TInstanceMutex::TInstanceMutex(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(MutexPath(folder));
    FHandle = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0)
        return;
    // A checker holds the lock exclusively only for an instant; try a few times rather than
    // block, since the program never waits on this lock.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Shared, so any number of instances hold it at once, and every one of them makes
        // IsInstanceRunning's exclusive attempt fail.
        if (::flock(FHandle, LOCK_SH | LOCK_NB) == 0)
            return;
        // Any other error gives up; FHandle of -1 then means no lock is held.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        QThread::msleep(2);
    }
    ::close(FHandle);
    FHandle = -1;
#else
    Q_UNUSED(folder);
#endif
}

TInstanceMutex::~TInstanceMutex()
{
#ifdef Q_OS_UNIX
    if (FHandle >= 0)
        ::close(FHandle);
#endif
}

bool IsInstanceRunning(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(MutexPath(folder));
    const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool running = false;
    // Success means no instance holds the shared lock, and closing the handle releases it again.
    // Errors other than EWOULDBLOCK, or a missing file, count as not running.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0)
        running = errno == EWOULDBLOCK;
    ::close(handle);
    return running;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

TInstanceMessageServer::TInstanceMessageServer(const QString& folder, QObject* parent)
    : QObject(parent), FFolder(folder), FServer(std::make_unique<QLocalServer>())
{
    // The socket is made accessible to the same user only.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer.get(), &QLocalServer::newConnection, this, &TInstanceMessageServer::Accept);
}

TInstanceMessageServer::~TInstanceMessageServer()
{
    // Closing the server removes its socket file and drops the connections of senders that
    // wait for this instance to end.
    FServer->close();
}

QString TInstanceMessageServer::FullServerName() const
{
    return FFolder + QLatin1Char('/') + MessagePrefix() + QString::number(QCoreApplication::applicationPid());
}

bool TInstanceMessageServer::Listen()
{
    const QString name = FullServerName();
    // A socket of a former process that had the same process id.
    QLocalServer::removeServer(name);
    return FServer->listen(name);
}

void TInstanceMessageServer::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected would otherwise wait for the next read.
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void TInstanceMessageServer::Read(QLocalSocket* socket)
{
    // Only whole 4-byte messages are taken; a partial one stays buffered until more arrives.
    while (socket->bytesAvailable() >= qint64(sizeof(quint32))) {
        const QByteArray bytes = socket->read(sizeof(quint32));
        const quint32 wParam = qFromLittleEndian<quint32>(bytes.constData());
        // The connection of a quit request stays open until this instance ends, so that the
        // sender can wait for it.
        if (wParam != kMessageQuit)
            socket->disconnectFromServer();
        Q_EMIT MessageReceived(wParam);
    }
}

TSendResult SendInstanceMessage(quint32 wParam, int waitMs, const QString& folder)
{
    TSendResult result;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({MessagePrefix() + QLatin1Char('*')}, QDir::System | QDir::Files | QDir::Hidden, QDir::Name);
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    for (const QString& name : names) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(dir.filePath(name));
        // A socket that cannot be reached is skipped and not counted, and removed only when its
        // process is gone.
        if (!socket->waitForConnected(1000)) {
            if (IsStaleSocket(name))
                QFile::remove(dir.filePath(name));
            continue;
        }
        char bytes[sizeof(quint32)];
        qToLittleEndian(wParam, bytes);
        socket->write(bytes, sizeof(bytes));
        if (!socket->waitForBytesWritten(1000))
            continue;
        ++result.Reached;
        if (wParam == kMessageQuit)
            waiting.push_back(std::move(socket));
        else
            socket->disconnectFromServer();
    }
    // One deadline for all waits, so several quitting instances together take at most waitMs, not
    // waitMs each.
    const QDeadlineTimer deadline(waitMs);
    for (const auto& socket : waiting) {
        if (socket->state() == QLocalSocket::UnconnectedState ||
            socket->waitForDisconnected(int(std::max<qint64>(0, deadline.remainingTime()))))
            ++result.Ended;
    }
    return result;
}
