/*
 * Shows the devices of a machine folder's lab and changes one of them. Both commands call
 * EnsureMachineFolder before they open the LabFile at its default path. Show prints what the file
 * holds plus the link state that a LabSource reports. Set hands LabFile::Update a callback that
 * finds the device and passes each KEY=VALUE to Apply, which picks the function from kLabSettings.
 * A failure reaches ReportError as a code and a text, and the result becomes the exit code.
 */
#include "prefixctl/lab_commands.h"

#include "hardware/sim/lab_file.h"
#include "hardware/sim/lab_source.h"
#include "prefixctl/tool_output.h"

#include "platform/machine_folder.h"
#include "platform/registry/reg_tree.h"

#include <arpa/inet.h>

#include <cstdio>

namespace prefixctl {
namespace {

using hardware::sim::Lab;
using hardware::sim::LabNetworkDevice;

int Show() {
    std::string error;
    if (!platform::EnsureMachineFolder(&error))
        return ReportError(ERROR_PATH_NOT_FOUND, error);
    hardware::sim::LabFile file(hardware::sim::LabFile::DefaultPath());
    auto lab = file.Current();
    // Checked after Current and before lab is used, so a problem with the file is reported and no
    // device is printed.
    if (const std::string problem = file.Problem(); !problem.empty())
        return ReportError(ERROR_INVALID_DATA, problem);
    hardware::sim::LabSource source(hardware::sim::LabFile::DefaultPath());
    std::printf("lab %s\n", hardware::sim::LabFile::DefaultPath().c_str());
    for (const auto& device : lab->devices) {
        // The device prints as down unless MediaConnected sets this to true.
        bool link = false;
        source.MediaConnected(device.info.instanceId, link);
        std::string faults;
        for (auto fault : device.faults)
            faults += (faults.empty() ? "" : ",") + std::string(hardware::sim::FaultName(fault));
        std::printf("%s  %s\n", hardware::FormatMac(device.mac).c_str(),
                    device.info.description.c_str());
        std::printf("    instance %s\n", device.info.instanceId.c_str());
        std::printf("    bus type %d%s", device.info.busType, device.info.hidden ? ", hidden" : "");
        if (device.pci)
            std::printf(", PCI bus %u device %u", device.pci->bus, device.pci->device);
        std::printf("\n    cable %s, link %s, ipv4 %s\n",
                    device.cablePlugged ? "plugged" : "unplugged", link ? "up" : "down",
                    device.ipv4.empty() ? "none" : device.ipv4.c_str());
        std::printf("    faults %s\n", faults.empty() ? "none" : faults.c_str());
    }
    return 0;
}

// A name that is no MAC, or another device's MAC, is still compared with the instance id, so the
// caller need not say which form it gives. The id comparison ignores case.
bool Matches(const LabNetworkDevice& device, const std::string& name) {
    auto mac = hardware::ParseMac(name);
    return (mac && *mac == device.mac) || platform::NoCaseEquals(device.info.instanceId, name);
}

bool IsDottedIpv4(const std::string& text) {
    in_addr address{};
    // inet_pton wants all four decimal parts and returns 0 for other text, so 192.168.1 is
    // refused.
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool ApplyCable(LabNetworkDevice& device, const std::string& value, std::string& error) {
    if (value != "plugged" && value != "unplugged") {
        error = "cable is plugged or unplugged";
        return false;
    }
    device.cablePlugged = value == "plugged";
    return true;
}

// Faults add up: each NAME joins those already set, and none clears them all. Settings run left to
// right, so fault=none followed by fault=NAME leaves just that one.
bool ApplyFault(LabNetworkDevice& device, const std::string& value, std::string& error) {
    if (value == "none") {
        device.faults.clear();
        return true;
    }
    if (auto fault = hardware::sim::FaultFromName(value)) {
        device.faults.insert(*fault);
        return true;
    }
    error = "no fault is called " + value + "; known: none";
    for (const auto& known : hardware::sim::kLabFaultNames)
        error += std::string(", ") + known.name;
    return false;
}

bool ApplyIpv4(LabNetworkDevice& device, const std::string& value, std::string& error) {
    if (!value.empty() && !IsDottedIpv4(value)) {
        error =
            "ipv4 takes a dotted IPv4 address (192.168.1.10), or nothing to remove it: " + value;
        return false;
    }
    device.ipv4 = value;
    return true;
}

// What lab set changes: its keys, what each takes (for the help) and how it is applied.
struct LabSetting {
    const char* key;
    const char* takes;
    bool (*apply)(LabNetworkDevice& device, const std::string& value, std::string& error);
};
// These rows feed the help, the lookup in Apply and its list of known keys, so a new setting needs
// only its function and a row here.
constexpr LabSetting kLabSettings[] = {
    {"cable", "plugged|unplugged", ApplyCable},
    {"fault", "NAME|none", ApplyFault},
    {"ipv4", "ADDRESS", ApplyIpv4},
};

std::string LabSettingsHelp() {
    std::string help;
    for (const LabSetting& setting : kLabSettings)
        help += (help.empty() ? "" : ", ") + std::string(setting.key) + "=" + setting.takes;
    return help;
}

bool Apply(LabNetworkDevice& device, const std::string& setting, std::string& error) {
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) {
        error = "a setting is KEY=VALUE: " + setting;
        return false;
    }
    const std::string key = setting.substr(0, equals);
    for (const LabSetting& known : kLabSettings)
        if (key == known.key)
            return known.apply(device, setting.substr(equals + 1), error);
    std::string keys;
    for (const LabSetting& known : kLabSettings)
        keys += (keys.empty() ? "" : ", ") + std::string(known.key);
    error = "no setting is called " + key + " (" + keys + ")";
    return false;
}

int Set(const std::string& deviceName, const std::vector<std::string>& settings) {
    std::string error;
    if (!platform::EnsureMachineFolder(&error))
        return ReportError(ERROR_PATH_NOT_FOUND, error);
    // Stands for a failure of Update itself; the callback overwrites it when the device is not
    // found or a setting is refused.
    DWORD code = ERROR_INVALID_DATA;
    hardware::sim::LabFile file(hardware::sim::LabFile::DefaultPath());
    bool done = file.Update(
        [&](Lab& lab, std::string& why) {
            for (auto& device : lab.devices) {
                if (!Matches(device, deviceName))
                    continue;
                for (const auto& setting : settings) {
                    // The first refused setting ends the callback with false, though earlier ones
                    // have already changed lab in memory. All-or-nothing therefore rests on Update
                    // not keeping lab after false.
                    if (!Apply(device, setting, why)) {
                        code = ERROR_INVALID_PARAMETER;
                        return false;
                    }
                }
                return true;
            }
            code = ERROR_FILE_NOT_FOUND;
            why = "no network device has the MAC address or instance id " + deviceName;
            return false;
        },
        error);
    return done ? 0 : ReportError(code, error);
}

} // namespace

void AddLabCommands(CLI::App& app, int& exitCode) {
    auto* lab = app.add_subcommand("lab", "show the lab, pull a cable, inject a fault");
    lab->require_subcommand(1);
    lab->add_subcommand("show", "the network devices with their MACs, link and faults")
        ->callback([&exitCode] { exitCode = Show(); });
    // The callback copies these shared pointers because it runs during the parse, after this
    // function has returned. exitCode is captured by reference and must outlive the parse.
    auto device = std::make_shared<std::string>();
    auto settings = std::make_shared<std::vector<std::string>>();
    auto* set = lab->add_subcommand("set", "change a network device: " + LabSettingsHelp());
    set->add_option("DEVICE", *device, "MAC address (00:1D:9A:44:20:01) or instance id")
        ->required();
    set->add_option("SETTINGS", *settings, "KEY=VALUE ...")->required();
    set->callback([device, settings, &exitCode] { exitCode = Set(*device, *settings); });
}

} // namespace prefixctl
