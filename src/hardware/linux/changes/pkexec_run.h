// A privileged helper run through polkit's pkexec, waited for: what it printed and how it ended.
#pragma once

#include "hardware/outcome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct HelperRun {
    bool spawned = false;
    int exitCode = -1;   // -1 when it did not end by itself
    std::string output;  // its standard output, bounded
    std::string message; // its standard error, bounded and trimmed
};

// The helper of that file name: installed beside the programs' folder, or among them in a build
// tree.
std::filesystem::path HelperPath(const std::string& name);

// Runs helper with the arguments through pkexec (its agent asks on a terminal when there is one,
// a desktop's agent otherwise).
HelperRun RunThroughPkexec(const std::filesystem::path& helper,
                           const std::vector<std::string>& arguments);

// The outcome of a run that ended other than with 0: polkit's refusal (ERROR_ACCESS_DENIED,
// naming the action), or the helper's own message, or otherwise.
Outcome HelperRefusal(const HelperRun& run, const std::string& action,
                      const std::string& otherwise);

} // namespace hardware::linuxhost
