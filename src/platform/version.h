// The operating-system version query. The platform reports an NT-family version 10.0 unless
// the machine folder says otherwise under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion
// (CurrentMajorVersionNumber, CurrentMinorVersionNumber, CurrentBuildNumber, PlatformId).
#pragma once

#include "platform/win_types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// Fails with ERROR_INSUFFICIENT_BUFFER when dwOSVersionInfoSize is not the record's size.
BOOL GetVersionExA(OSVERSIONINFOA* info);
