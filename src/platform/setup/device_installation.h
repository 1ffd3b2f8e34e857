// Device installation (SetupAPI and the configuration manager): the class GUID of "Net", the
// set of present devices, their status, driver keys, descriptions and the property-change
// restart.
#pragma once

#include "platform/registry/registry_types.h"
#include "platform/win_types.h"

// GuidEquals compares the raw bytes, so a member that brought in padding would break it.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

using HDEVINFO = void*;
using DEVINST = DWORD;
using CONFIGRET = DWORD;
using DI_FUNCTION = UINT;

// The caller sets cbSize before every call, SetupDiEnumDeviceInfo included; another size is
// refused with ERROR_INVALID_USER_BUFFER. Reserved carries the element's index in its set as a
// shortcut, and DevInst decides which device is meant.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};

// cbSize is the size of this header alone, even where it opens a larger structure; the full size
// is passed as paramsSize.
struct SP_CLASSINSTALL_HEADER {
    DWORD cbSize;
    DI_FUNCTION InstallFunction;
};

// The header has to stay the first member: SetupDiSetClassInstallParamsA gets a pointer to it and
// copies the whole structure from there.
struct SP_PROPCHANGE_PARAMS {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    DWORD StateChange;
    DWORD Scope;
    DWORD HwProfile;
};

constexpr DWORD DIGCF_DEFAULT = 0x1;
constexpr DWORD DIGCF_PRESENT = 0x2;
// With this flag the class GUID may be null; without it, a null GUID is an error.
constexpr DWORD DIGCF_ALLCLASSES = 0x4;
constexpr DWORD DICS_FLAG_GLOBAL = 1;
constexpr DWORD DICS_FLAG_CONFIGSPECIFIC = 2;
constexpr DWORD DIREG_DEV = 1;
constexpr DWORD DIREG_DRV = 2;
constexpr DWORD DICS_ENABLE = 1;
constexpr DWORD DICS_DISABLE = 2;
constexpr DWORD DICS_PROPCHANGE = 3;
constexpr DI_FUNCTION DIF_PROPERTYCHANGE = 0x12;
constexpr DWORD SPDRP_DEVICEDESC = 0x0;
constexpr DWORD SPDRP_DRIVER = 0x9;
constexpr DWORD DN_DRIVER_LOADED = 0x2;
constexpr DWORD DN_STARTED = 0x8;
constexpr DWORD DN_NO_SHOW_IN_DM = 0x40000000;
// CONFIGRET values are the function's result itself, so read the return value, not the last error.
constexpr CONFIGRET CR_SUCCESS = 0;
constexpr CONFIGRET CR_INVALID_POINTER = 0x3;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x5;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0xD;

BOOL SetupDiClassGuidsFromNameA(LPCSTR className, GUID* guidList, DWORD guidListSize,
                                LPDWORD requiredSize);
// Fails with INVALID_HANDLE_VALUE. The handle is the caller's to release with
// SetupDiDestroyDeviceInfoList.
HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, SP_DEVINFO_DATA* data);
CONFIGRET CM_Get_DevNode_Status(PULONG status, PULONG problemNumber, DEVINST devInst, ULONG flags);
HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope, DWORD hwProfile,
                          DWORD keyType, REGSAM desired);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       LPDWORD regDataType, LPBYTE buffer, DWORD bufferSize,
                                       LPDWORD requiredSize);
BOOL SetupDiSetClassInstallParamsA(HDEVINFO set, SP_DEVINFO_DATA* data,
                                   SP_CLASSINSTALL_HEADER* params, DWORD paramsSize);
BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO set, SP_DEVINFO_DATA* data);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

namespace platform {

bool GuidEquals(const GUID& a, const GUID& b);
GUID NetClassGuid();

} // namespace platform
