// The start-up launch at log-on: the Run value that the program reads back, and beside it an
// XDG autostart entry that a Linux desktop starts at log-on. Both are written and removed
// together.
#pragma once

#include "protocol/program_settings.h"

#include <filesystem>
#include <string>

namespace core {

// One argument of a desktop entry's Exec line, written the way desktop launchers parse it:
// quoted when it holds a reserved character (", `, $ and \ escaped inside), then escaped as
// every string value is (a backslash doubled, line breaks written \n), "%" doubled.
std::string DesktopExecArgument(const std::string& argument);
// A string value of a desktop entry: backslashes doubled, line breaks and tabs written as
// escapes, a leading space as \s.
std::string DesktopStringValue(const std::string& text);
// The autostart entry's Exec: the program (a name PATH finds, or a path), started hidden; on a
// folder other than the default one, on the folder the entry runs in (its Path); on this host's
// adapters when the window that wrote it shows them.
std::string AutostartExec(const std::string& program, bool defaultFolder, bool host);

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

} // namespace core
