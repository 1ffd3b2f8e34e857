// A change of a host interface asked of the privileged helper through polkit's pkexec, for a user
// without the CAP_NET_ADMIN right: the helper gets the interface and the values alone, checks
// them again and changes the device; the user's own machine folder keeps the key.
#pragma once

#include "hardware/linux/changes/host_restart.h"

#include "platform/win_types.h"

#include <filesystem>
#include <string>

namespace hardware::linuxhost {

// The polkit action that allows the helper to run.
constexpr const char* kChangeAction = "org.talvo.probix4420.change-adapter";
// The helper's file name, installed in <prefix>/libexec/probix4420.
constexpr const char* kChangeHelperName = "probix4420-change";

// Where the helper is: installed beside the programs' folder, or among them in a build tree.
std::filesystem::path ChangeHelperPath();

// Runs the helper through pkexec and waits for it: done when the device took the values;
// ERROR_ACCESS_DENIED when polkit said no or cannot be asked (the text says which); the
// helper's refusal otherwise (its message).
Outcome ChangeThroughPolkit(const std::string& interface, const AskedValues& values);

} // namespace hardware::linuxhost
