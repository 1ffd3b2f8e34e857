// The program's resource ids and their registration.
#pragma once

#include "platform/win_types.h"

constexpr UINT IDR_MAINFRAME = 128; // program icon, main menu
constexpr UINT IDB_LOGO = 138;      // the brand's logo on the General page, 183 x 50
constexpr UINT IDR_TRAY_MENU = 140;
constexpr UINT IDI_ADAPTER = 141; // every item of the adapter tree
constexpr UINT IDI_TRAY = 142;
// The tray icon by the current adapter's link, themed by name (probix4420-connected...).
constexpr UINT IDI_TRAY_CONNECTED = 143;
constexpr UINT IDI_TRAY_DISCONNECTED = 144;
constexpr UINT IDI_TRAY_NO_ADAPTER = 145;

// Makes the pictures reachable by id.
void RegisterProgramResources();
