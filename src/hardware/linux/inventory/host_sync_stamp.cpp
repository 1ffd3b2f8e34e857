#include "hardware/linux/inventory/host_sync_stamp.h"

#include "hardware/linux/inventory/instance_ids.h"
#include "hardware/linux/kernel/sysfs_bus.h"
#include "hardware/linux/settings/device_settings.h"
#include "hardware/linux/settings/host_params.h"

#include "platform/machine_folder.h"
#include "platform/registry/registry.h"
#include "platform/shared_file.h"

#include <fcntl.h>
#include <linux/ethtool.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

// A stamp is a few lines per interface; anything larger is no stamp of ours.
constexpr size_t kMostStampBytes = 1u << 20;

fs::path StampFile() {
    return platform::WindowsFolder() / "INF" / "host-drivers.stamp";
}

std::string FileStamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return file.string() + " missing";
    return file.string() + " " + std::to_string(st.st_size) + " " +
           std::to_string(platform::MtimeNs(st));
}

std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The driver as ETHTOOL_GDRVINFO names it: module, version, firmware and bus address.
std::string DriverStamp(KernelRequests& kernel, const std::string& interface) {
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    if (kernel.Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&info), sizeof info}) != 0)
        return "no-driver-info";
    return Field(info.driver, sizeof info.driver) + "|" + Field(info.version, sizeof info.version) +
           "|" + Field(info.fw_version, sizeof info.fw_version) + "|" +
           Field(info.bus_info, sizeof info.bus_info);
}

// The advanced properties the device offers now, with their values, as a digest.
std::string SettingsStamp(KernelRequests& kernel, const std::string& interface,
                          const LinkLayer* dumped) {
    const auto values = HostParamValues(ReadDeviceSettings(kernel, interface, dumped));
    size_t size = 0;
    for (const auto& [name, value] : values)
        size += name.size() + value.size() + 2;
    std::string described;
    described.reserve(size);
    for (const auto& [name, value] : values)
        described.append(name).append(1, '=').append(value).append(1, '\n');
    return std::to_string(std::hash<std::string>{}(described));
}

// The interface's link layer as the dump told it; null when there was no dump or it lacked one.
const LinkLayer* DumpedLayer(const DumpedLinkLayers* dumped, const std::string& interface) {
    if (!dumped)
        return nullptr;
    const auto layer = dumped->find(interface);
    return layer == dumped->end() ? nullptr : &layer->second;
}

// When the machine hive was last written: every write gives it a later time.
std::string HiveStamp() {
    return "hive " + std::to_string(platform::HiveWrittenNs(HKEY_LOCAL_MACHINE)) + "\n";
}

} // namespace

std::vector<fs::path> DriverFactSources() {
    std::vector<fs::path> files = {"/usr/share/misc/pci.ids", "/usr/share/misc/pci.ids.gz"};
    struct utsname system {};
    if (::uname(&system) == 0) {
        const fs::path modules = fs::path("/lib/modules") / system.release;
        for (const char* index :
             {"modules.dep.bin", "modules.builtin.bin", "modules.builtin.modinfo"})
            files.push_back(modules / index);
    }
    return files;
}

std::string SyncSourcesText(KernelRequests& kernel, const NetworkDeviceSet& devices,
                            const std::vector<fs::path>& files, const DumpedLinkLayers* dumped) {
    std::string text = "host-drivers 1\n";
    for (const auto& file : files)
        text += "source " + FileStamp(file) + "\n";
    for (const auto& info : devices) {
        const std::string interface = InterfaceOfInstance(info.instanceId);
        const InterfaceBus bus = FindInterfaceBus(interface);
        text += "interface " + interface + " " + std::to_string(info.kernelIndex) + " key " +
                info.driverKey + " bus " + std::to_string(info.busType) +
                (info.hidden ? " hidden" : " shown") + " driver " + DriverStamp(kernel, interface);
        if (bus.pci)
            text += " pci " + ReadSysfsLine(bus.pciFolder / "vendor") + ":" +
                    ReadSysfsLine(bus.pciFolder / "device");
        if (!info.hidden)
            text += " settings " + SettingsStamp(kernel, interface, DumpedLayer(dumped, interface));
        text += "\n";
    }
    return text;
}

bool SyncStampMatches(const std::string& sources) {
    const int fd = platform::OpenPrivateFile(StampFile(), O_RDONLY);
    if (fd < 0)
        return false;
    std::string stored;
    const bool read = platform::ReadWholeFile(fd, stored, kMostStampBytes);
    ::close(fd);
    return read && stored == sources + HiveStamp();
}

void WriteSyncStamp(const std::string& sources) {
    // Atomic is enough: a stamp lost to a power cut only costs the next start a whole sync.
    platform::ReplaceFileDurably(StampFile(), sources + HiveStamp(), 0, nullptr,
                                 platform::Durability::kAtomic);
}

} // namespace hardware::linuxhost
