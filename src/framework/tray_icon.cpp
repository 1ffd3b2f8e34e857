#include "framework/tray_icon.h"

#include "framework/resources.h"

#include <QSystemTrayIcon>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace framework {
namespace {

struct TrayState {
    TrayProbe probe;
    std::map<HWND, WindowProc> procs;
    std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> icons;
};

TrayState& State() {
    static TrayState state;
    return state;
}

void Deliver(HWND window, UINT message, UINT id, LPARAM event) {
    auto it = State().procs.find(window);
    if (it != State().procs.end() && it->second)
        it->second(message, id, event);
}

void Apply(QSystemTrayIcon& icon, const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_TIP)
        icon.setToolTip(QString::fromLocal8Bit(
            data.szTip, static_cast<int>(strnlen(data.szTip, sizeof data.szTip))));
    if (data.uFlags & NIF_ICON)
        icon.setIcon(LoadIconResource(static_cast<UINT>(reinterpret_cast<uintptr_t>(data.hIcon))));
    if (data.uFlags & NIF_MESSAGE) {
        QObject::disconnect(&icon, &QSystemTrayIcon::activated, nullptr, nullptr);
        const HWND window = data.hWnd;
        const UINT message = data.uCallbackMessage, id = data.uID;
        QObject::connect(&icon, &QSystemTrayIcon::activated,
                         [window, message, id](QSystemTrayIcon::ActivationReason why) {
                             if (why == QSystemTrayIcon::DoubleClick)
                                 Deliver(window, message, id, WM_LBUTTONDBLCLK);
                             else if (why == QSystemTrayIcon::Context)
                                 Deliver(window, message, id, WM_RBUTTONDOWN);
                         });
    }
}

} // namespace

void SetWindowProc(HWND window, WindowProc proc) {
    if (proc)
        State().procs[window] = std::move(proc);
    else
        State().procs.erase(window);
}

bool IsTrayIconShown(HWND window, UINT id) {
    return State().icons.count({window, id}) != 0;
}

bool IsTrayAvailable() {
    if (State().probe)
        return State().probe();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SetTrayProbe(TrayProbe probe) {
    State().probe = std::move(probe);
}

} // namespace framework

HICON LoadIconResourceHandle(UINT id) {
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(id));
}

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    if (!data || data->cbSize != sizeof(NOTIFYICONDATAA))
        return FALSE;
    auto& icons = framework::State().icons;
    const auto key = std::make_pair(data->hWnd, data->uID);
    switch (message) {
    case NIM_ADD: {
        if (icons.count(key) || !framework::IsTrayAvailable())
            return FALSE;
        auto icon = std::make_unique<QSystemTrayIcon>();
        framework::Apply(*icon, *data);
        if (QSystemTrayIcon::isSystemTrayAvailable())
            icon->show();
        icons.emplace(key, std::move(icon));
        return TRUE;
    }
    case NIM_MODIFY: {
        auto it = icons.find(key);
        if (it == icons.end())
            return FALSE;
        framework::Apply(*it->second, *data);
        return TRUE;
    }
    case NIM_DELETE:
        return icons.erase(key) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
