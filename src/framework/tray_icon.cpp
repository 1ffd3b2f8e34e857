/*
 * Implements the Shell_NotifyIconA calls on top of QSystemTrayIcon. One process-wide state holds
 * the icons by window and id, and the window procedures by window. Apply copies the flagged fields
 * to the Qt icon; an activation then passes through MouseEvent to Deliver, which calls the
 * window's procedure. Nothing is locked, so all of it belongs on the GUI thread.
 */
#include "framework/tray_icon.h"

#include "framework/resources.h"
#include "framework/tray_kind.h"
#include "framework/tray_menu_position.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace framework {
namespace {

struct TrayEntry {
    std::unique_ptr<QSystemTrayIcon> icon;
    // Set once when the icon is added; clicks and menus go by it for as long as the icon exists.
    TrayKind kind = TrayKind::kXEmbed;
};

struct TrayState {
    TrayProbe probe;
    std::map<HWND, WindowProc> procs;
    std::map<std::pair<HWND, UINT>, TrayEntry> icons;
};

TrayState& State() {
    static TrayState state;
    return state;
}

void Deliver(HWND window, UINT message, UINT id, LPARAM event) {
    // Looked up at each event, so a procedure may be set after the icon is added, and events for a
    // window without one are dropped.
    auto it = State().procs.find(window);
    if (it != State().procs.end() && it->second)
        it->second(message, id, event);
}

// The mouse event an activation stands for. A StatusNotifier host offers no double-click: its
// Activate (a left click there) does what the double-click does on an XEmbed tray, where a
// single click does nothing.
std::optional<LPARAM> MouseEvent(QSystemTrayIcon::ActivationReason why, TrayKind kind) {
    switch (why) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Trigger:
        if (kind == TrayKind::kStatusNotifier)
            return WM_LBUTTONDBLCLK;
        return std::nullopt;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    default:
        return std::nullopt;
    }
}

void Apply(QSystemTrayIcon& icon, TrayKind kind, const NOTIFYICONDATAA& data) {
    // Only flagged fields change: a modify with NIF_TIP alone keeps icon and callback. strnlen
    // stops at the array's end in case the tip fills it without a terminating null.
    if (data.uFlags & NIF_TIP)
        icon.setToolTip(QString::fromLocal8Bit(
            data.szTip, static_cast<int>(strnlen(data.szTip, sizeof data.szTip))));
    // The handle is the resource id itself, as LoadIconResourceHandle packs it.
    if (data.uFlags & NIF_ICON)
        icon.setIcon(LoadIconResource(static_cast<UINT>(reinterpret_cast<uintptr_t>(data.hIcon))));
    if (data.uFlags & NIF_MESSAGE) {
        // Without this, each modify with NIF_MESSAGE would add a connection and one click would be
        // delivered several times.
        QObject::disconnect(&icon, &QSystemTrayIcon::activated, nullptr, nullptr);
        // Copied out because the click comes later, when the caller's data may be gone.
        const HWND window = data.hWnd;
        const UINT message = data.uCallbackMessage, id = data.uID;
        QObject::connect(&icon, &QSystemTrayIcon::activated,
                         [window, message, id, kind](QSystemTrayIcon::ActivationReason why) {
                             if (const auto event = MouseEvent(why, kind))
                                 Deliver(window, message, id, *event);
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
    // A probe, when set, replaces Qt's answer.
    if (State().probe)
        return State().probe();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SetTrayProbe(TrayProbe probe) {
    State().probe = std::move(probe);
}

void AttachTrayMenu(HWND window, UINT id, QMenu* menu) {
    // Does nothing for an icon not yet added, so call it after NIM_ADD. The icon does not take
    // ownership of the menu.
    auto it = State().icons.find({window, id});
    // An XEmbed icon would open a menu of its own at the pointer, over itself: the owner opens
    // it with PopupTrayMenu instead.
    if (it != State().icons.end() && it->second.kind == TrayKind::kStatusNotifier)
        it->second.icon->setContextMenu(menu);
}

void PopupTrayMenu(HWND window, UINT id, QMenu* menu) {
    const QPoint pointer = QCursor::pos();
    QRect icon;
    if (auto it = State().icons.find({window, id}); it != State().icons.end())
        icon = it->second.icon->geometry();
    // The icon's own screen counts if its place is known, otherwise the one under the pointer.
    QScreen* screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(pointer, QSize(1, 1));
    // Polishing applies the style first, so that sizeHint measures the menu as it will be drawn.
    menu->ensurePolished();
    menu->popup(TrayMenuPosition(icon, menu->sizeHint(), area, pointer));
}

} // namespace framework

HICON LoadIconResourceHandle(UINT id) {
    // No handle is allocated: id 128 travels as the pointer value 128, and there is nothing to
    // free.
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(id));
}

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
    if (!data || data->cbSize != sizeof(NOTIFYICONDATAA))
        return FALSE;
    auto& icons = framework::State().icons;
    const auto key = std::make_pair(data->hWnd, data->uID);
    switch (message) {
    case NIM_ADD: {
        // A second add under the same window and id fails and leaves the first icon as it was.
        if (icons.count(key) || !framework::IsTrayAvailable())
            return FALSE;
        framework::TrayEntry entry;
        entry.icon = std::make_unique<QSystemTrayIcon>();
        entry.kind = framework::CurrentTrayKind();
        framework::Apply(*entry.icon, entry.kind, *data);
        // A probe can report a tray that Qt does not see: the icon is then recorded but not shown,
        // and IsTrayIconShown still returns true, as it only looks for the entry.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            entry.icon->show();
        icons.emplace(key, std::move(entry));
        return TRUE;
    }
    case NIM_MODIFY: {
        auto it = icons.find(key);
        if (it == icons.end())
            return FALSE;
        framework::Apply(*it->second.icon, it->second.kind, *data);
        return TRUE;
    }
    case NIM_DELETE:
        // Erasing the entry destroys the Qt icon, which takes it out of the tray; an unknown key
        // gives FALSE.
        return icons.erase(key) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
