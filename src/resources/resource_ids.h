// The program's resource ids and their registration.
#pragma once

#include "platform/win_types.h"

constexpr UINT IDR_MAINFRAME = 128;   // program icon, main menu
constexpr UINT IDB_LOGO = 138;        // the brand's logo on the General page, 183 x 50
constexpr UINT IDR_TRAY_MENU = 140;
constexpr UINT IDI_ADAPTER = 141;     // every item of the adapter tree
constexpr UINT IDI_TRAY = 142;

// Makes the pictures reachable by id.
void RegisterProgramResources();
