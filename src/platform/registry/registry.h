// The registry functions of the platform, with their Windows contracts.
#pragma once

#include "platform/registry/reg_tree.h"
#include "platform/registry/registry_types.h"
#include "platform/shared_file.h"

#include <string>
#include <vector>

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                     REGSAM desired, void* securityAttributes, PHKEY result, LPDWORD disposition);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cbData);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cbData);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a key with everything below it; with a null subKey, what lies below key.
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved,
                   LPSTR className, LPDWORD cchClass, void* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegCloseKey(HKEY key);

namespace platform {

// "HKLM\A\B" or "HKEY_LOCAL_MACHINE\A\B" (and HKCU) to its predefined key and path below it.
bool ParseRootedKeyName(const std::string& text, HKEY& root, std::string& subKey);
// The REGEDIT4 text of a key and everything below it, for `reg export`.
LONG ExportRegistryKey(HKEY root, const std::string& subKey, std::string& text);

// The data of a REG_SZ or REG_EXPAND_SZ value: the text with its terminating zero.
std::vector<BYTE> TextData(const std::string& text);
// The data of a REG_DWORD value.
std::vector<BYTE> DwordData(DWORD value);

// Creates a key that does not exist yet with its values, as one change of its hive: one write
// of the file, and none of it on disk when any of it is refused. ERROR_ALREADY_EXISTS when the
// key is there.
// Each change says how it reaches the disk: durably (the Win32-shaped calls always are), or whole
// but not forced there, for what lives only while a program runs.
LONG CreateKeyWithValues(HKEY root, const std::string& subKey,
                         const std::vector<NewRegValue>& values,
                         Durability durability = Durability::kDurable);
// Sets the values of a key, made when it is missing, as one change of its hive; nothing is
// written when every value holds its data already.
LONG SetKeyValues(HKEY root, const std::string& subKey, const std::vector<NewRegValue>& values,
                  Durability durability = Durability::kDurable);
// Carries out what a REGEDIT4 file to import asks, in its order, as one durable change of each
// hive it touches; a refused value changes nothing.
struct RegeditKeyChange;
LONG ImportRegeditChanges(const std::vector<RegeditKeyChange>& changes);
// When the hive of a predefined key was last written, -1 when that cannot be told: how a reader
// learns that another program changed it.
long long HiveWrittenNs(HKEY root);
// The root of keys that live only while programs run, as Windows keeps volatile keys: they stand
// beside the machine's in the run folder and are never forced to disk. Their paths are those
// of HKEY_LOCAL_MACHINE.
HKEY RunOnlyMachineKey();
// RegDeleteTreeA of a whole key, as durably as asked.
LONG DeleteKeyTree(HKEY root, const std::string& subKey, Durability durability);

} // namespace platform
