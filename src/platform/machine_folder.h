// The machine folder: the one folder that holds everything the platform keeps (registry
// hives, the Windows tree with driver and INF files, the lab's hardware file, run state).
#pragma once

#include "platform/win_types.h"

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// Fills a new, empty machine folder with the installation of the named lab. Registered by
// whoever knows what a lab holds (the hardware layer); the platform only calls it.
using MachineFolderInstaller = std::function<bool(const std::filesystem::path& root,
                                                  const std::string& lab, std::string& error)>;
// firstUseLab is the lab a folder made on first use gets; it also names the default folder
// ("host" for this machine's own adapters, "lab" otherwise), so the two never mix.
void SetMachineFolderInstaller(MachineFolderInstaller installer,
                               const std::string& firstUseLab = "default");

// The machine folder in use: the one set by SetMachineFolder, else PROBIX_PREFIX, else
// $XDG_STATE_HOME/probix4420/lab (~/.local/state/probix4420/lab), or .../host for the host.
std::filesystem::path MachineFolder();
// The same folder's name as text, for a caller that only compares or looks it up; it stays as it
// is until this thread asks again.
const std::string& MachineFolderName();
// The folder MachineFolder gives without SetMachineFolder and PROBIX_PREFIX; empty when neither
// XDG_STATE_HOME nor HOME is set.
std::filesystem::path DefaultMachineFolder();
// Points this process at another machine folder (tests, the --prefix option of tools).
void SetMachineFolder(const std::filesystem::path& root);

// Creates the machine folder with the first-use lab when it does not exist yet. Every platform
// call that reaches into the folder calls this first. Returns false with a message when the
// folder cannot be created or is a non-empty folder that is no machine folder ("error N: text").
bool EnsureMachineFolder(std::string* error = nullptr);
// Creates a machine folder at root with the named lab; ERROR_SUCCESS, or the Windows error
// number with the reason in error. Refuses a non-empty folder that is not a machine folder
// (leaving it as it was) and a machine folder that exists already.
DWORD InitMachineFolder(const std::filesystem::path& root, const std::string& lab,
                        std::string& error);
// Why the programs could not keep their state in the machine folder ("error 5: ..."), or empty.
std::string UnwritableProblem();
bool IsMachineFolder(const std::filesystem::path& root);

// Folders inside the machine folder.
std::filesystem::path RegistryFolder();
std::filesystem::path RunFolder();
std::filesystem::path WindowsFolder();

// Maps a Windows path below the system root ("System32\Drivers\X.sys", "\SystemRoot\...",
// "C:\Windows\...") to the file in the machine folder, matching each name without regard to
// case as Windows does. Returns an empty path when the text names no place below the root.
std::filesystem::path ResolveSystemPath(const std::string& windowsPath);
// Finds an existing entry of dir whose name equals name without regard to case.
std::filesystem::path FindNoCase(const std::filesystem::path& dir, const std::string& name);

} // namespace platform
