// What the privileged helpers that polkit's pkexec runs share: their exits (pkexec keeps 126 and
// 127 for its refusals) and the folder they work in, root's own and gone at a reboot as the
// interfaces' state is, whatever their caller's environment says.
#pragma once

#include <cstdlib>

namespace hardware::linuxhost {

constexpr int kHelperDone = 0;
constexpr int kHelperNotDone = 1;
constexpr int kHelperNotUnderstood = 2;

inline void EnterHelperFolder() {
    ::setenv("PROBIX_PREFIX", "/run/probix4420/change-helper", 1);
    ::unsetenv("PROBIX_MACHINE_SETTINGS"); // the machine's own file, whatever the caller says
}

} // namespace hardware::linuxhost
