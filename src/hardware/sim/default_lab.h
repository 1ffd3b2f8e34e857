// The installations of a new machine folder: "default" (the lab a developer or a test starts
// from), "empty" (no hardware at all) and "host" (driver keys for this Linux host's interfaces).
#pragma once

#include <filesystem>
#include <string>

namespace hardware::sim {

// The labs init --lab takes.
inline constexpr const char* kLabNames[] = {"default", "empty", "host"};

// Installs the named lab into the machine folder in use: its hardware file, registry, services
// and Windows files.
bool InstallLab(const std::filesystem::path& root, const std::string& name, std::string& error);

} // namespace hardware::sim
