// A host interface's advanced properties between its driver key and the device: refreshed from
// the device, and given to it by the restart that follows a change of properties.
#pragma once

#include "hardware/linux/kernel_requests.h"

#include "platform/win_types.h"

#include <string>

namespace hardware::linuxhost {

// Writes what the device holds now into its driver key (below HKLM), keeping the values set
// and not yet applied.
bool RefreshHostParams(KernelRequests& kernel, const std::string& interface,
                       const std::string& keyPath, std::string& error);

// Gives the device the values of its driver key and takes it down and up. All or nothing: when
// the driver refuses a value, what was changed before it is put back and the device comes up as
// it was. Either way the key then holds what the device holds. A Windows error, with its detail
// (the right missing, the driver's refusal) recorded.
DWORD RestartWithDriverKey(KernelRequests& kernel, const std::string& interface,
                           const std::string& keyPath);

} // namespace hardware::linuxhost
