// The installations of a new machine folder: "default" (the lab a developer or a test starts
// from), "empty" (no hardware at all) and "host" (driver keys for this Linux host's interfaces).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace hardware::sim {

// The labs init --lab takes.
inline constexpr const char* kLabNames[] = {"default", "empty", "host"};

// Writes the driver keys of the "host" lab's devices, which only the host's own source knows.
using HostKeysWriter = std::function<bool(std::string& error)>;

// Installs the named lab into the machine folder in use: its hardware file, registry, services
// and Windows files; the "host" lab's keys come from hostKeys.
bool InstallLab(const std::filesystem::path& root, const std::string& name,
                const HostKeysWriter& hostKeys, std::string& error);

} // namespace hardware::sim
