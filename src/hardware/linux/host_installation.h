// The driver keys of this host's interfaces, written with what the system knows of each
// driver and nothing more, and an INF file per interface that names its driver's files.
#pragma once

#include "hardware/registry_writer.h"

#include <filesystem>
#include <string>

namespace hardware::linuxhost {

bool InstallHostDriverKeys(RegistryWriter& reg, const std::filesystem::path& root,
                           std::string& error);

} // namespace hardware::linuxhost
