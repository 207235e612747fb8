/*
 * Unix side of the instance lock. Each instance holds a shared flock on the lock file in the
 * runtime folder, and a checker probes it with a non-blocking exclusive lock, which fails while
 * any shared lock is held. Sending lists the sockets by their name prefix, connects to each and
 * writes the value as four little-endian bytes, removing sockets of dead processes on the way. For
 * a quit request the connections stay open, and a close is taken as that instance having ended.
 * InstanceFolderFor picks the folder that both sides must agree on.
 */
#include "core/InstanceLock.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString MutexPath(const QString& folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kInstanceMutexName);
}

// A socket left behind by a process that no longer exists.
bool IsStaleSocket(const QString& fileName)
{
    bool ok = false;
    // The pid is the text after the prefix: "MorvexToolsMessage-4711" gives 4711. A name with
    // anything else after the prefix is never treated as stale.
    const qint64 pid = fileName.mid(InstanceMessagePrefix().size()).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    // Signal 0 only tests whether the process exists. ESRCH means it does not; EPERM (another
    // user's process) keeps the socket.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString InstanceMessagePrefix()
{
    return QLatin1String(kInstanceMessageName) + QLatin1Char('-');
}

namespace {

// A real folder (not a link to one) that belongs to the user; private when asked.
bool IsUsersFolder(const QString& path, uint uid, bool mustBePrivate)
{
    struct stat info
    {};
    // lstat rather than stat, so a symbolic link to a folder is refused, not followed.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid)
        return false;
    // Private means no permission bits at all for group or others.
    return !mustBePrivate || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

QString InstanceFolderFor(const QString& runtimeVariable, uint uid, const QString& runUserRoot,
                          const QString& fallbackRoot)
{
    if (!runtimeVariable.isEmpty()) {
        // The named folder is created if missing; the result is ignored because the ownership
        // check below decides.
        QDir().mkpath(runtimeVariable);
        if (IsUsersFolder(runtimeVariable, uid, false))
            return QDir::cleanPath(runtimeVariable);
    }
    const QString perUser = runUserRoot + QLatin1Char('/') + QString::number(uid);
    if (IsUsersFolder(perUser, uid, false))
        return perUser;
    // Not TMPDIR: the two sides may not agree on it either.
    const QString fallback = fallbackRoot + QStringLiteral("/morvex-tools-") + QString::number(uid);
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    // mkdir fails harmlessly when the folder exists. The check then refuses one that someone else
    // owns or that others can enter, which is how the result can be empty.
    if (IsUsersFolder(fallback, uid, true))
        return fallback;
    return QString();
}

QString InstanceFolder()
{
    return InstanceFolderFor(qEnvironmentVariable("XDG_RUNTIME_DIR"), uint(::geteuid()));
}

TInstanceMutex::TInstanceMutex(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(MutexPath(folder));
    FHandle = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0)
        return;
    // A checker holds the lock exclusively only for an instant; try a few times rather than
    // block, since the program never waits on this lock.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Any number of instances can hold the shared lock together; only the exclusive probe
        // conflicts with it. Fifty tries 2 ms apart wait about 100 ms in all.
        if (::flock(FHandle, LOCK_SH | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        QThread::msleep(2);
    }
    ::close(FHandle);
    // Without the lock the handle is dropped, so Held() reports false.
    FHandle = -1;
}

TInstanceMutex::~TInstanceMutex()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

bool IsInstanceRunning(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(MutexPath(folder));
    const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool running = false;
    // The probe succeeds only when no shared lock is held, and close releases it again. Any error
    // other than EWOULDBLOCK counts as not running, as does a missing lock file.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0)
        running = errno == EWOULDBLOCK;
    ::close(handle);
    return running;
}

namespace {

// A connected stream socket to the instance's socket file, or -1.
int ConnectTo(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, which the zeroed address supplies, so a
    // path of exactly its size is refused.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return -1;
    int connected = -1;
    do
        connected = ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

bool WriteAll(int handle, const char* bytes, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE.
        const ssize_t written = ::send(handle, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Whether the other end closed the connection (its process ended) within the time.
bool WaitForClose(int handle, qint64 waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        pollfd ready{handle, POLLIN, 0};
        // poll takes int milliseconds, so the remaining time is clamped into that range; poll
        // returning 0 means the time ran out.
        const int timeout = int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000000));
        const int polled = ::poll(&ready, 1, timeout);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char byte = 0;
        const ssize_t got = ::recv(handle, &byte, 1, 0);
        // A read of 0 bytes is the end of the stream: the peer closed. A hard error counts as
        // closed too. A byte actually received is dropped and the wait goes on.
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

} // namespace

TSendResult SendInstanceMessage(quint32 wParam, int waitMs, const QString& folder)
{
    TSendResult result;
    if (folder.isEmpty())
        return result;
    const QDir dir(folder);
    // QDir::System is needed because sockets are not regular files.
    const QStringList names = dir.entryList({InstanceMessagePrefix() + QLatin1Char('*')},
                                            QDir::System | QDir::Files | QDir::Hidden, QDir::Name);
    std::vector<int> waiting;
    for (const QString& name : names) {
        const int handle = ConnectTo(dir.filePath(name));
        if (handle < 0) {
            if (IsStaleSocket(name))
                QFile::remove(dir.filePath(name));
            continue;
        }
        char bytes[sizeof(quint32)];
        qToLittleEndian(wParam, bytes);
        if (!WriteAll(handle, bytes, sizeof bytes)) {
            ::close(handle);
            continue;
        }
        ++result.Reached;
        // The connection of a quit request stays open until the instance ends.
        if (wParam == kMessageQuit)
            waiting.push_back(handle);
        else
            ::close(handle);
    }
    // One deadline for all the waits, so the total is bounded by waitMs, not waitMs per instance.
    const QDeadlineTimer deadline(waitMs);
    for (const int handle : waiting) {
        if (WaitForClose(handle, std::max<qint64>(0, deadline.remainingTime())))
            ++result.Ended;
        ::close(handle);
    }
    return result;
}
