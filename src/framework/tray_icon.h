// The notification-area icon: the platform's record and add, modify and delete over
// QSystemTrayIcon. Clicks reach the owner window as its callback message.
#pragma once

#include "platform/win_types.h"

#include <functional>

class QMenu;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;
constexpr UINT WM_LBUTTONDBLCLK = 0x203;
constexpr UINT WM_RBUTTONDOWN = 0x204;

using HICON = void*;

// The record in its first form (88 bytes with 32-bit pointers).
struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};

// Fails (FALSE) when the desktop has no notification area.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);
// The handle of one of the program's icon resources.
HICON LoadIconResourceHandle(UINT id);

namespace framework {

// Where an owner window receives its icon's callback message (message, uID, mouse event).
using WindowProc = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
void SetWindowProc(HWND window, WindowProc proc);
// Whether an icon of that owner and id is in the notification area.
bool IsTrayIconShown(HWND window, UINT id);
// Whether the desktop has a notification area, as the installed probe says.
bool IsTrayAvailable();
// What answers IsTrayAvailable; an empty probe asks the desktop (the default). A program on
// an offscreen platform that stands in for a desktop installs its own.
using TrayProbe = std::function<bool()>;
void SetTrayProbe(TrayProbe probe);

// Gives the icon its menu where the tray itself shows menus (a StatusNotifier host exports it
// over D-Bus); the owner keeps the menu's states current, since such a host may show it without
// asking the program first.
void AttachTrayMenu(HWND window, UINT id, QMenu* menu);
// Opens the menu for a right-click on the icon, beside the icon rather than over it.
void PopupTrayMenu(HWND window, UINT id, QMenu* menu);

} // namespace framework
