// The driver keys of this host's interfaces in the machine folder: one key per interface,
// found again by its NetCfgInstanceId at every start, holding what the system knows of its
// driver and nothing more, beside an INF file named after the driver that names its files, and
// the advanced properties its driver offers with the device's values (a value set and not yet
// applied stays). The keys of virtual interfaces that went are removed; an adapter's key stays for
// its return (a replug, the next boot).
#pragma once

#include "hardware/hardware_source.h"
#include "hardware/linux/inventory/interface_list.h"
#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/outcome.h"

#include <map>
#include <string>
#include <vector>

namespace hardware::linuxhost {

// The driver key ("0003") of each interface: the one that names it, else a free number.
std::map<std::string, std::string> AssignDriverKeys(const std::vector<std::string>& interfaces);

// Brings the keys in line with the devices of a listing just taken (with the link layers its dump
// told, when given); writes only what changed, and reads nothing more when the interfaces and
// what their facts come from are those of the last sync.
bool SyncHostDriverKeys(KernelRequests& kernel, const hardware::NetworkDeviceSet& devices,
                        std::string& error, const DumpedLinkLayers* dumped = nullptr);

// Writes what a user asked of the interface and it took (kept beside each description) into its
// key where the key holds something else now, each as set and not yet applied: the next restart
// of the device gives them to it again, as a driver reads its key when the device starts.
Outcome PutBackRequestedValues(const std::string& interface);
// The driver key (below HKLM) that names the interface; empty when none does.
std::string DriverKeyPathOf(const std::string& interface);
// Whether a user asked anything of the interface that its key keeps.
bool HasRequestedValues(const std::string& interface);

} // namespace hardware::linuxhost
