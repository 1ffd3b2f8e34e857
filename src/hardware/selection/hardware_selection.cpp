#include "hardware/selection/hardware_selection.h"

#include "hardware/linux/host_source.h"
#include "hardware/sim/default_lab.h"
#include "hardware/sim/lab_file.h"
#include "hardware/sim/lab_source.h"

#include "platform/program_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace hardware {
namespace {

constexpr const char* kVariable = "PROBIX_HARDWARE";

struct OptionValue {
    const char* option;
    const char* value;
};
constexpr OptionValue kOptions[] = {{"--lab", "sim"}, {"--host", "linux"}};

// An installed program (its data folder, <prefix>/share/probix4420, beside its folder) shows this
// machine's adapters; one of a build tree, or a copy of one, shows the lab, which fills every page
// on any machine.
bool Installed() {
    // Where the program stands does not change while it runs: looked at once.
    static const bool installed = [] {
        const std::filesystem::path programs = platform::ProgramFolder();
        std::error_code ec;
        return !programs.empty() &&
               std::filesystem::is_directory(programs.parent_path() / "share" / "probix4420", ec);
    }();
    return installed;
}

} // namespace

int TakeHardwareOption(int argc, char** argv) {
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        const OptionValue* found = nullptr;
        for (const OptionValue& option : kOptions)
            if (std::strcmp(argv[i], option.option) == 0)
                found = &option;
        if (found)
            setenv(kVariable, found->value, 1);
        else
            argv[kept++] = argv[i];
    }
    if (kept < argc)
        argv[kept] = nullptr;
    return kept;
}

bool HostChosen() {
    const char* kind = std::getenv(kVariable);
    if (kind && *kind)
        return std::string(kind) == "linux";
    return Installed();
}

const char* HardwareOption() {
    return HostChosen() ? "--host" : "--lab";
}

std::string SelectionProblem() {
    const char* kind = std::getenv(kVariable);
    if (!kind || !*kind || std::string(kind) == "sim" || std::string(kind) == "linux")
        return {};
    return std::string(kVariable) + "=" + kind +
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

bool InstallLab(const std::filesystem::path& root, const std::string& name, std::string& error) {
    const sim::HostKeysWriter hostKeys = [](std::string& why) {
        return linuxhost::SyncHostDriverKeys(why);
    };
    return sim::InstallLab(root, name, hostKeys, error);
}

} // namespace hardware
