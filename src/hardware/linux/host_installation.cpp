/*
 * Writes a driver key for each network device the host source lists, from its identity and the
 * facts read about its driver, and an INF file for drivers that have files. The key's InfPath and
 * InfSection lead a reader to that file, whose install section leads on to the file list. An INF
 * that cannot be written ends the loop at once, while the registry writer's status is looked at
 * only at the end.
 */
#include "hardware/linux/host_installation.h"

#include "hardware/linux/driver_facts.h"
#include "hardware/linux/host_source.h"
#include "hardware/linux/sysfs_bus.h"

#include <fstream>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

// Serves as the heading in the INF text and as the key's InfSection, so the two cannot differ.
constexpr const char* kInfSection = "Host.ndi";

// An INF file whose install section copies the driver's files, as the Driver page reads them.
std::string InfText(const std::string& interface, const DriverFacts& facts) {
    // The [Host.CopyFiles] heading must stay last, since the file names are appended right below
    // it.
    std::string text = "; the driver of " + interface + " as this host knows it\n"
                       "[Version]\nSignature = \"$Windows NT$\"\nClass = Net\n\n[" +
                       std::string(kInfSection) + "]\nCopyFiles = Host.CopyFiles\n\n"
                                                  "[Host.CopyFiles]\n";
    for (const auto& file : facts.files)
        text += file + "\n";
    return text;
}

} // namespace

bool InstallHostDriverKeys(RegistryWriter& reg, const fs::path& root, std::string& error) {
    HostSource host;
    for (const auto& info : host.NetworkDevices()) {
        const std::string interface = HostSource::InterfaceName(info.instanceId);
        const std::string key = DriverKeyPath(info.driverKey);
        const DriverFacts facts = ReadDriverFacts(interface, FindInterfaceBus("/sys", interface));
        reg.Text(key, "NetCfgInstanceId", info.netCfgInstanceId);
        reg.Text(key, "BusType", std::to_string(info.busType));
        reg.Text(key, "ProviderName", facts.provider);
        if (facts.description)
            reg.Text(key, "DriverDesc", *facts.description);
        if (facts.version)
            reg.Text(key, "DriverVersion", *facts.version);
        if (facts.firmwareVersion)
            reg.Text(key, "FirmwareVersion", *facts.firmwareVersion);
        if (facts.files.empty())
            continue; // a driver built into the kernel: no file to name
        const std::string inf = "linux-" + interface + ".inf";
        std::ofstream out(root / "Windows" / "INF" / inf);
        // A file that did not open leaves the stream failed, so this one test catches that too.
        if (!(out << InfText(interface, facts))) {
            error = "cannot write " + (root / "Windows" / "INF" / inf).string();
            return false;
        }
        // Set only after the file is written, so the key is not pointed at an INF that failed.
        reg.Text(key, "InfPath", inf);
        reg.Text(key, "InfSection", kInfSection);
    }
    return reg.Status() == ERROR_SUCCESS;
}

} // namespace hardware::linuxhost
