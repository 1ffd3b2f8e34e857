/*
 * Fills the version record with built-in numbers first, then lets the values under kVersionKey
 * replace them one by one. A missing key or value leaves its default, and the call still succeeds.
 */
#include "platform/version.h"

#include "platform/last_error.h"
#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Copies a four-byte REG_DWORD as it is and reads other data as decimal text, so the string
// "19045" gives 19045. On failure number stays untouched.
bool ReadNumber(HKEY key, const char* name, DWORD& number) {
    BYTE data[64] = {};
    DWORD type = 0;
    // The byte held back stays zero, so text stored without a terminator still ends inside the
    // buffer.
    DWORD size = sizeof data - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return false;
    if (type == REG_DWORD && size == 4)
        std::memcpy(&number, data, 4);
    else
        number = static_cast<DWORD>(std::strtoul(reinterpret_cast<const char*>(data), nullptr, 10));
    return true;
}

} // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 19045;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    platform::OpenedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, key.Receive()) ==
        ERROR_SUCCESS) {
        ReadNumber(key.Get(), "CurrentMajorVersionNumber", info->dwMajorVersion);
        ReadNumber(key.Get(), "CurrentMinorVersionNumber", info->dwMinorVersion);
        ReadNumber(key.Get(), "CurrentBuildNumber", info->dwBuildNumber);
        ReadNumber(key.Get(), "PlatformId", info->dwPlatformId);
    }
    return TRUE;
}
