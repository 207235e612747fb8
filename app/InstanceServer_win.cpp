#include "app/InstanceServer.h"

#include <QCoreApplication>

#include <windows.h>

namespace {

const wchar_t* Wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

} // namespace

// The window procedure of the hidden window: the registered message goes to the server that
// owns the window, everything else to the default handling.
struct TMessageWindow
{
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* server = reinterpret_cast<TInstanceMessageServer*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (server != nullptr && message == server->FMessage) {
            Q_EMIT server->MessageReceived(quint32(wParam));
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
};

TInstanceMessageServer::TInstanceMessageServer(const QString& folder, QObject* parent)
    : QObject(parent), FFolder(folder)
{}

TInstanceMessageServer::~TInstanceMessageServer()
{
    // The window goes before the process does, so that a sender that cannot wait for the
    // process sees the instance end.
    if (FWindow != nullptr)
        ::DestroyWindow(static_cast<HWND>(FWindow));
}

QString TInstanceMessageServer::FullServerName() const
{
    return InstanceObjectName(kInstanceWindowClass, FFolder);
}

bool TInstanceMessageServer::Listen()
{
    if (FFolder.isEmpty() || FWindow != nullptr)
        return FWindow != nullptr;
    FMessage = ::RegisterWindowMessageW(Wide(InstanceObjectName(kInstanceMessageName, FFolder)));
    if (FMessage == 0)
        return false;
    const QString windowClass = FullServerName();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = &TMessageWindow::Procedure;
    description.hInstance = instance;
    description.lpszClassName = Wide(windowClass);
    if (::RegisterClassExW(&description) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // A hidden top-level window, not a message-only one: a message broadcast to all windows
    // (as installers send it) reaches top-level windows only.
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, Wide(windowClass), L"Morvex Tools", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
    if (window == nullptr)
        return false;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FWindow = window;
    return true;
}
