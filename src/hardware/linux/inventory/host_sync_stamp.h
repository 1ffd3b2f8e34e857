// What the host's driver keys were last brought in line from, kept beside the INF files they
// name: the databases read for them (the PCI ID list, the kernel's module index) by size and
// time, and each interface by index, driver and settings. A start that finds the same needs no
// database and writes nothing.
#pragma once

#include "hardware/hardware_source.h"
#include "hardware/linux/inventory/interface_list.h"
#include "hardware/linux/kernel/kernel_requests.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hardware::linuxhost {

// The files whose change may change a driver's facts: the PCI ID list and the module index of
// the running kernel.
std::vector<std::filesystem::path> DriverFactSources();

// The text that says what a sync of these devices' keys would read now; files are stamped by
// size and modification time, a missing one as missing. dumped, when given, holds the devices'
// link layers as a dump of this moment told them.
std::string SyncSourcesText(KernelRequests& kernel, const NetworkDeviceSet& devices,
                            const std::vector<std::filesystem::path>& files,
                            const DumpedLinkLayers* dumped = nullptr);

// Whether the last sync was made from exactly that.
bool SyncStampMatches(const std::string& sources);
// Records a sync made from sources; a stamp that cannot be written only costs the next start a
// whole sync.
void WriteSyncStamp(const std::string& sources);

} // namespace hardware::linuxhost
