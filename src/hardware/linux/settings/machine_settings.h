// What users asked of this machine's interfaces and the devices took, kept for the machine rather
// than in one user's folder: root's own sets and the privileged helper's (a desktop user's change
// through polkit) write it, every program reads it, and the boot's apply gives each interface
// back what it holds. One file, root's, readable by all; a file anyone else could have planted
// (a link, another owner, writable by others) is never read.
#pragma once

#include "hardware/outcome.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace hardware::linuxhost {

// /var/lib/probix4420/settings; PROBIX_MACHINE_SETTINGS moves it for tests (never for the
// privileged helper, which takes no path).
std::filesystem::path MachineSettingsFile();

// The values recorded for the interface, by property name.
std::map<std::string, std::string> RecordedSettings(const std::string& interface);

// Records what the interface took (a value taken out is no longer recorded). Only root writes the
// file: for anyone else this records nothing, the helper having recorded it already.
Outcome RecordSettings(const std::string& interface,
                       const std::map<std::string, std::optional<std::string>>& taken);

} // namespace hardware::linuxhost
