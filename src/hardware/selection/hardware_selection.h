// The hardware behind the drivers: the lab of the machine folder in use ("sim") or this host's
// adapters ("linux"). Chosen by --lab / --host on a program's command line, else by
// PROBIX_HARDWARE, else by where the program runs: the lab from a build tree, this host's
// adapters once installed. A program chooses once, as it starts, and hands the source to the
// drivers.
#pragma once

#include "hardware/hardware_source.h"

#include <filesystem>
#include <memory>
#include <string>

namespace hardware {

// Takes --lab and --host out of argv (wherever they stand; the last one wins) and makes the
// choice the process's and its children's (PROBIX_HARDWARE). Returns the arguments left.
int TakeHardwareOption(int argc, char** argv);
// A new source for the machine folder in use; anything but "linux" is the lab (a refused value
// is said by SelectionProblem before a program starts).
std::shared_ptr<HardwareSource> ChooseSource();
// Whether the choice is this host's adapters.
bool HostChosen();
// The option that starts another program on the same hardware ("--host" or "--lab").
const char* HardwareOption();
// The lab a machine folder made on first use gets: "host" with this host's adapters, so that the
// lab's devices never sit beside them; else "default".
std::string FirstUseLab();
// Why PROBIX_HARDWARE is refused, or empty.
std::string SelectionProblem();

// Installs the named lab (one of sim::kLabNames) into the machine folder in use; "host" with this
// host's driver keys.
bool InstallLab(const std::filesystem::path& root, const std::string& name, std::string& error);

} // namespace hardware
