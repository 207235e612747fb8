// The instance mutex and the sending of the instance message on Windows: the named mutex
// itself, and the registered window message posted to the hidden window that every instance
// keeps for it (app/InstanceServer_win.cpp).
#include "core/InstanceLock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

#include <windows.h>

namespace {

// The program's own scope. Any text that is no test's folder does; it never reaches a name.
const QString kOwnScope = QStringLiteral("session");

// More windows than any desktop holds: the search ends even if windows keep appearing.
constexpr size_t kMaxWindows = 4096;

const wchar_t* Wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

struct TReached
{
    HWND Window = nullptr;
    HANDLE Process = nullptr; // null when it cannot be waited for
};

// Whether the instance behind the window ended within the time: its process ended, or, when
// the process cannot be opened, its window is gone.
bool WaitForEnd(const TReached& reached, const QDeadlineTimer& deadline)
{
    if (reached.Process != nullptr) {
        const qint64 remaining = std::clamp<qint64>(deadline.remainingTime(), 0, 0x7FFFFFFE);
        return ::WaitForSingleObject(reached.Process, DWORD(remaining)) == WAIT_OBJECT_0;
    }
    for (;;) {
        if (!::IsWindow(reached.Window))
            return true;
        if (deadline.hasExpired())
            return false;
        ::Sleep(20);
    }
}

} // namespace

QString InstanceMessagePrefix()
{
    return QLatin1String(kInstanceMessageName) + QLatin1Char('-');
}

QString InstanceObjectName(const char* base, const QString& folder)
{
    const QString name = QLatin1String(base);
    if (folder == kOwnScope)
        return name;
    // Paths hold backslashes, which object names must not; a digest holds none.
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return name + QLatin1Char('-') + QString::fromLatin1(digest);
}

QString InstanceFolderFor(const QString& runtimeVariable, uint uid, const QString& runUserRoot,
                          const QString& fallbackRoot)
{
    Q_UNUSED(uid);
    Q_UNUSED(runUserRoot);
    Q_UNUSED(fallbackRoot);
    return runtimeVariable.isEmpty() ? kOwnScope : runtimeVariable;
}

QString InstanceFolder()
{
    return InstanceFolderFor(qEnvironmentVariable(kInstanceScopeVariable), 0);
}

TInstanceMutex::TInstanceMutex(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // Created or opened alike; whether it existed is not examined.
    FHandle = ::CreateMutexW(nullptr, FALSE, Wide(InstanceObjectName(kInstanceMutexName, folder)));
}

TInstanceMutex::~TInstanceMutex()
{
    if (FHandle != nullptr)
        ::CloseHandle(FHandle);
}

bool IsInstanceRunning(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, Wide(InstanceObjectName(kInstanceMutexName, folder)));
    if (mutex != nullptr) {
        ::CloseHandle(mutex);
        return true;
    }
    // A mutex this user may not open exists all the same.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

TSendResult SendInstanceMessage(quint32 wParam, int waitMs, const QString& folder)
{
    TSendResult result;
    if (folder.isEmpty())
        return result;
    const UINT message = ::RegisterWindowMessageW(Wide(InstanceObjectName(kInstanceMessageName, folder)));
    if (message == 0)
        return result;
    const QString windowClass = InstanceObjectName(kInstanceWindowClass, folder);
    std::vector<HWND> windows;
    for (HWND window = nullptr; windows.size() < kMaxWindows;) {
        window = ::FindWindowExW(nullptr, window, Wide(windowClass), nullptr);
        if (window == nullptr)
            break;
        windows.push_back(window);
    }

    std::vector<TReached> waiting;
    for (HWND window : windows) {
        TReached reached{window, nullptr};
        DWORD processId = 0;
        if (wParam == kMessageQuit && ::GetWindowThreadProcessId(window, &processId) != 0)
            reached.Process = ::OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (!::PostMessageW(window, message, WPARAM(wParam), 0)) {
            if (reached.Process != nullptr)
                ::CloseHandle(reached.Process);
            continue;
        }
        ++result.Reached;
        if (wParam == kMessageQuit)
            waiting.push_back(reached);
    }
    const QDeadlineTimer deadline(std::max(0, waitMs));
    for (const TReached& reached : waiting) {
        if (WaitForEnd(reached, deadline))
            ++result.Ended;
        if (reached.Process != nullptr)
            ::CloseHandle(reached.Process);
    }
    return result;
}
