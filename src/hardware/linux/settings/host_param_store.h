// A host adapter's advanced properties in its driver key: what the driver lets a user change,
// described below Ndi\params, and the values beside them. The device's own values go in at every
// refresh, but for a value set and not yet applied: each description keeps the value the device
// held at the last refresh (InEffect), and a key value that differs from it waits for a restart.
#pragma once

#include "hardware/linux/settings/host_params.h"
#include "hardware/outcome.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hardware::linuxhost {

enum class UnappliedValues { Keep, Replace };

// Writes the descriptions and values of params into the driver key at keyPath (below HKLM) as one
// change of the hive, and nothing when nothing changed. Descriptions no longer offered go with
// their values, but for those named in kept (what the device withheld from this caller).
Outcome StoreHostParams(const std::string& keyPath, const std::vector<HostParam>& params,
                        const std::set<std::string>& kept, UnappliedValues unapplied);

// Writes the properties the device describes, with the values it holds, into its driver key
// (nothing for an empty keyPath: a change of the device alone). A property the kernel withheld
// from this caller (wake-on-LAN) keeps its description.
Outcome StoreDeviceParams(const DeviceSettings& device, const std::string& keyPath,
                          UnappliedValues unapplied);
// Writes what the device holds now into its driver key (below HKLM), keeping the values set
// and not yet applied.
Outcome RefreshHostParams(KernelRequests& kernel, const std::string& interface,
                          const std::string& keyPath);

// What a user asked of the device and it took, by property name (nothing: the value taken out
// of the key), kept beside each description (Requested) until the user asks otherwise; a refresh
// leaves it, so that the device is given it again when it appears (a boot, a replug).
Outcome StoreRequestedValues(const std::string& keyPath,
                             const std::map<std::string, std::optional<std::string>>& requested);
// The values kept so, by property name.
std::map<std::string, std::string> RequestedValues(const std::string& keyPath);

} // namespace hardware::linuxhost
