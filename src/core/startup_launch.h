// The start-up launch at log-on: the Run value that the program reads back, and beside it an
// XDG autostart entry that a Linux desktop starts at log-on. Both are written and removed
// together.
#pragma once

#include "protocol/program_settings.h"

#include <filesystem>
#include <string>

namespace shell {


// The Run value's text: the program's path, quoted so that a folder with spaces cannot start
// another program, and the switch that starts it hidden.
std::string StartupLaunchCommand(const std::string& appDir);
// The program file that the launch starts.
std::filesystem::path ProgramFile(const std::string& appDir);
// $XDG_CONFIG_HOME/autostart/probix4420.desktop (~/.config/autostart when unset).
std::filesystem::path AutostartFile();

// Whether the launch can be switched: the Run key opens and the program file exists.
bool CanSwitchStartupLaunch(const std::string& appDir);
// Writes the Run value and the autostart entry; false, with neither left behind, on failure.
bool EnableStartupLaunch(const std::string& appDir);
// Removes both; false when the Run value could not be removed.
bool DisableStartupLaunch();

} // namespace shell
