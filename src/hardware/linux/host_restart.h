// A host interface's advanced properties between its driver key and the device: refreshed from
// the device, and given to it by the restart that follows a change of properties.
#pragma once

#include "hardware/linux/kernel_requests.h"

#include "platform/win_types.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace hardware::linuxhost {

// Writes what the device holds now into its driver key (below HKLM), keeping the values set
// and not yet applied.
bool RefreshHostParams(KernelRequests& kernel, const std::string& interface,
                       const std::string& keyPath, std::string& error);

// Gives the running device the values set in its driver key and not yet applied (those that
// differ from what the key says is in effect), where they differ from what the device holds now;
// nothing else, and nothing at all when it holds them already. Changes are made live; only one
// the driver takes only while down takes the interface down, and what the down destroys comes
// back. An interface that was down stays down. All or nothing: every value is read back, and
// when one was refused or did not take, everything is put back. Either way the key then holds
// what the device holds. One change at a time per interface; a journal in the machine folder
// lets the next program finish a change that was killed. A Windows error, with its detail (the
// right missing, the driver's refusal, the value that did not take) recorded.
// Values asked of a device by property name, as its driver key writes them; nothing for a value
// taken out of the key (an optional property's "not present").
using AskedValues = std::map<std::string, std::optional<std::string>>;

// Without the CAP_NET_ADMIN right, a change the device does not hold already is asked of
// privileged (when there is one): the interface and the values, by property name.
using PrivilegedChange =
    std::function<DWORD(const std::string& interface, const AskedValues& values, std::string& why)>;
DWORD RestartWithDriverKey(KernelRequests& kernel, const std::string& interface,
                           const std::string& keyPath, const PrivilegedChange& privileged = {});

// Gives the running interface the asked values (by property name, as its driver key writes
// them) by the same rules, without the key's pending values; keyPath may be empty, and then no
// key is kept: the privileged helper changes the device alone. A name that is no property of the
// device, or a value it does not take, changes nothing.
DWORD ChangeInterface(KernelRequests& kernel, const std::string& interface,
                      const AskedValues& asked, const std::string& keyPath);

// Puts back each interface that a change no longer running (its program killed) left in the
// journal: the values it held, up if it was up, its addresses and routes, key = device. Returns
// what could not be put back, empty when all was or nothing was left.
std::string RepairAbandonedChanges(KernelRequests& kernel);

} // namespace hardware::linuxhost
