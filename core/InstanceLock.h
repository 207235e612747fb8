#pragma once

#include <QString>

// How other programs (installers) find running instances and ask them to end: every
// instance holds the "MorvexToolsMutex" for its whole life and receives the 32-bit
// "MorvexToolsMessage", whose value 1 ends it. The receiving end is the window's
// (app/InstanceServer.h); this side needs no more than the operating system, so that the
// command-line tool, which only sends, does not load a network library.
//
// One implementation per platform behind this interface:
// - Unix (InstanceLock_unix.cpp): a shared lock on the file "MorvexToolsMutex" and a local
//   socket "MorvexToolsMessage-<pid>" per instance, both in the user's runtime folder.
// - Windows (InstanceLock_win.cpp): the named mutex itself, and the registered window message
//   posted to a hidden window of each instance. There is no folder: the "folder" is a scope.
//   The program's own scope (InstanceFolder()) uses the plain names, so that an installer
//   finds the program by them; any other scope (a test's folder) gets names of its own, so
//   that a test never sees or ends the user's running program.

inline constexpr const char* kInstanceMutexName = "MorvexToolsMutex";
inline constexpr const char* kInstanceMessageName = "MorvexToolsMessage";
// The message value that ends an instance.
inline constexpr quint32 kMessageQuit = 1;

// The file name of an instance's socket: "MorvexToolsMessage-" and the process id.
QString InstanceMessagePrefix();

#ifdef Q_OS_WIN
// The environment variable that gives the programs started with it a scope of their own
// (tests); unset, InstanceFolder() is the program's own scope.
inline constexpr const char* kInstanceScopeVariable = "MORVEX_INSTANCE_SCOPE";
// The class of the hidden window that receives the message.
inline constexpr const char* kInstanceWindowClass = "MorvexToolsMessageWindow";
// The name of the mutex, the message or the window class (base) in the scope: base itself in
// the program's own scope, else base, "-" and a digest of the scope.
QString InstanceObjectName(const char* base, const QString& folder);
#endif

// The user's runtime folder, where the lock file and the sockets live. Every program of the
// user must find the same folder whatever its environment: a window started by the desktop
// session has XDG_RUNTIME_DIR, a tool run from cron, su or an installer often has not.
// On Windows: the scope that kInstanceScopeVariable names, else the program's own.
QString InstanceFolder();

// The rule behind InstanceFolder, with its inputs open for tests: the folder that
// XDG_RUNTIME_DIR names (runtimeVariable, empty when unset) if it is the user's; else
// runUserRoot/UID (the folder the login manager makes) if it exists and is the user's; else
// the fixed fallbackRoot/morvex-tools-UID, made private to the user. Empty when even that
// cannot be had safely (it exists and is not the user's private folder). On Windows only
// runtimeVariable counts: the scope it names, else the program's own.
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

#ifdef Q_OS_WIN
    bool Held() const
    {
        return FHandle != nullptr;
    }

private:
    void* FHandle = nullptr; // the mutex
#else
    bool Held() const
    {
        return FHandle >= 0;
    }

private:
    int FHandle = -1; // the lock file
#endif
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
