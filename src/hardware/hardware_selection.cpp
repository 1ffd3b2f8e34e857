#include "hardware/hardware_selection.h"

#include "hardware/linux/host_source.h"
#include "hardware/sim/lab_file.h"
#include "hardware/sim/lab_source.h"

#include "platform/machine_folder.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace hardware {

std::string SelectionProblem() {
    const char* kind = std::getenv("PROBIX_HARDWARE");
    if (!kind || !*kind || std::string(kind) == "sim" || std::string(kind) == "linux")
        return {};
    return std::string("PROBIX_HARDWARE=") + kind +
           ": takes sim (the lab, the default) or linux (this host's adapters)";
}

std::shared_ptr<HardwareSource> CurrentSource() {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<HardwareSource>> sources;
    const char* kind = std::getenv("PROBIX_HARDWARE");
    const bool host = kind && std::string(kind) == "linux";
    const std::string key = (host ? "linux:" : "sim:") + platform::MachineFolder().string();
    std::lock_guard lock(mutex);
    auto& source = sources[key];
    if (!source) {
        if (host)
            source = std::make_shared<linuxhost::HostSource>();
        else
            source = std::make_shared<sim::LabSource>(sim::LabFile::DefaultPath());
    }
    return source;
}

} // namespace hardware
