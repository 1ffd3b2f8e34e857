// Where the program keeps its settings and its start-up launch in the registry.
#pragma once

namespace shell {

constexpr const char* kApplicationName = "Probix4420";
constexpr const char* kSettingsKey = "SOFTWARE\\Probix4420";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace shell
