/*
 * Turns a change into the helper's command line and the helper's end into an outcome; exit code 0
 * alone counts as done.
 */
#include "hardware/linux/changes/polkit_change.h"

#include "hardware/linux/changes/pkexec_run.h"

#include <vector>

namespace hardware::linuxhost {

std::filesystem::path ChangeHelperPath() {
    return HelperPath(kChangeHelperName);
}

Outcome ChangeThroughPolkit(const std::string& interface, const AskedValues& values) {
    // The interface goes first, then one argument per value: a name "x" with the value "9" becomes
    // "x=9".
    std::vector<std::string> arguments{interface};
    // A value taken out of the key goes as the name alone.
    for (const auto& [name, value] : values)
        arguments.push_back(value ? name + "=" + *value : name);
    const HelperRun run = RunThroughPkexec(ChangeHelperPath(), arguments);
    if (run.spawned && run.exitCode == 0)
        return Outcome::Done();
    return HelperRefusal(run, kChangeAction, interface + " was not changed");
}

} // namespace hardware::linuxhost
