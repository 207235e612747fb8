#pragma once

#include <QString>

// How other programs (installers) find running instances and ask them to end: every
// instance holds a shared lock on one file (the "MorvexToolsMutex") for its whole life, and
// listens on a local socket "MorvexToolsMessage-<pid>" for the 32-bit message whose value 1
// ends it. Both live in the user's runtime folder. The receiving end is the window's
// (app/InstanceServer.h); this side needs no more than the operating system's sockets, so
// that the command-line tool, which only sends, does not load a network library.

inline constexpr const char* kInstanceMutexName = "MorvexToolsMutex";
inline constexpr const char* kInstanceMessageName = "MorvexToolsMessage";
// The message value that ends an instance.
inline constexpr quint32 kMessageQuit = 1;

// The file name of an instance's socket: "MorvexToolsMessage-" and the process id.
QString InstanceMessagePrefix();

// The user's runtime folder, where the lock file and the sockets live. Every program of the
// user must find the same folder whatever its environment: a window started by the desktop
// session has XDG_RUNTIME_DIR, a tool run from cron, su or an installer often has not.
QString InstanceFolder();

// The rule behind InstanceFolder, with its inputs open for tests: the folder that
// XDG_RUNTIME_DIR names (runtimeVariable, empty when unset) if it is the user's; else
// runUserRoot/UID (the folder the login manager makes) if it exists and is the user's; else
// the fixed fallbackRoot/morvex-tools-UID, made private to the user. Empty when even that
// cannot be had safely (it exists and is not the user's private folder).
QString InstanceFolderFor(const QString& runtimeVariable, uint uid,
                          const QString& runUserRoot = QStringLiteral("/run/user"),
                          const QString& fallbackRoot = QStringLiteral("/tmp"));

// Held by every instance from start to end; nobody ever waits on it.
class TInstanceMutex
{
public:
    explicit TInstanceMutex(const QString& folder = InstanceFolder());
    ~TInstanceMutex();
    TInstanceMutex(const TInstanceMutex&) = delete;
    TInstanceMutex& operator=(const TInstanceMutex&) = delete;

    bool Held() const { return FHandle >= 0; }

private:
    int FHandle = -1;
};

// Whether any process holds the instance mutex in that folder.
bool IsInstanceRunning(const QString& folder = InstanceFolder());

struct TSendResult
{
    // Instances the message was delivered to.
    int Reached = 0;
    // Of those, the ones that ended within the wait (only counted for kMessageQuit).
    int Ended = 0;
};

// Sends wParam to every instance listening in the folder. For kMessageQuit it waits up to
// waitMs for each reached instance to end (its connection closes when the process ends).
TSendResult SendInstanceMessage(quint32 wParam, int waitMs, const QString& folder = InstanceFolder());
