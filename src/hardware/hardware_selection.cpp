#include "hardware/hardware_selection.h"

#include "hardware/linux/host_source.h"
#include "hardware/sim/lab_file.h"
#include "hardware/sim/lab_source.h"

#include <cstdlib>

namespace hardware {
namespace {

bool HostChosen() {
    const char* kind = std::getenv("PROBIX_HARDWARE");
    return kind && std::string(kind) == "linux";
}

} // namespace

std::string SelectionProblem() {
    const char* kind = std::getenv("PROBIX_HARDWARE");
    if (!kind || !*kind || std::string(kind) == "sim" || std::string(kind) == "linux")
        return {};
    return std::string("PROBIX_HARDWARE=") + kind +
           ": takes sim (the lab, the default) or linux (this host's adapters)";
}

std::string FirstUseLab() {
    return HostChosen() ? "host" : "default";
}

std::shared_ptr<HardwareSource> ChooseSource() {
    if (HostChosen())
        return std::make_shared<linuxhost::HostSource>();
    return std::make_shared<sim::LabSource>(sim::LabFile::DefaultPath());
}

} // namespace hardware
