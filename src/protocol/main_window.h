// The main window's private message and the requests it carries in lParam.
#pragma once

#include "platform/messages/window_messages.h"

constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;
constexpr LPARAM TRAY_REQUEST_SHOW = 0x5678;
constexpr LPARAM TRAY_REQUEST_SWITCH_LAUNCH = 0x1234;
constexpr LPARAM TRAY_REQUEST_EXIT = 0x9ABC;

constexpr const char* kMainWindowTitle = "Talvo - VNL4420/4410 Gigabit Ethernet Diagnostic Program";
