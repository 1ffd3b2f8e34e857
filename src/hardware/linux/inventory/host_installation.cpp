#include "hardware/linux/inventory/host_installation.h"

#include "hardware/linux/inventory/driver_facts.h"
#include "hardware/linux/inventory/host_sync_stamp.h"
#include "hardware/linux/inventory/instance_ids.h"
#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/kernel/sysfs_bus.h"
#include "hardware/linux/settings/host_param_store.h"
#include "hardware/linux/settings/machine_settings.h"
#include "hardware/registry_reader.h"
#include "hardware/registry_writer.h"
#include "protocol/driver_key.h"

#include "platform/machine_folder.h"
#include "platform/registry/opened_key.h"
#include "platform/registry/registry.h"

#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
namespace dk = protocol::driver_key;

namespace hardware::linuxhost {
namespace {

// The driver keys below the network class, with the interface each one names.
std::map<std::string, std::string> ExistingKeys() {
    std::map<std::string, std::string> keys; // key -> interface ("" for another device)
    for (const auto& [key, id] : SubkeyTexts(dk::ClassKeyPath(), dk::kNetCfgInstanceId))
        keys[key] = InterfaceOfNetCfgInstanceId(id.value_or("")).value_or("");
    return keys;
}

// Writes a fact that changed and removes one that is no longer known: a start on an unchanged
// host writes nothing.
void Settle(RegistryWriter& reg, const std::string& keyPath, const char* name,
            const std::optional<std::string>& value) {
    const auto stored = KeyText(keyPath, name);
    if (stored == value)
        return;
    if (value) {
        reg.Text(keyPath, name, *value);
        return;
    }
    platform::OpenedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_ALL_ACCESS, key.Receive()) ==
        ERROR_SUCCESS)
        RegDeleteValueA(key.Get(), name);
}

// An INF file named after the driver whose install section, named likewise, copies the driver's
// files, as the Driver page reads them: none for a driver built into the kernel.
std::string InfText(const DriverFacts& facts) {
    std::string text = "; the " + facts.module +
                       " driver as this host knows it\n"
                       "[Version]\nSignature = \"$Windows NT$\"\nClass = Net\n\n[" +
                       facts.module + "]\nCopyFiles = " + facts.module + ".CopyFiles\n\n[" +
                       facts.module + ".CopyFiles]\n";
    for (const auto& file : facts.files)
        text += file + "\n";
    return text;
}

// A driver's name as the kernel gives it is a file name of its own ("virtio_net", "e1000e").
bool UsableDriverName(const std::string& module) {
    return !module.empty() && module.size() < 64 &&
           std::all_of(module.begin(), module.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

bool WriteIfChanged(const fs::path& file, const std::string& text, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream current;
    current << in.rdbuf();
    if (in && current.str() == text)
        return true;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!(out << text)) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

} // namespace

std::map<std::string, std::string> AssignDriverKeys(const std::vector<std::string>& interfaces) {
    const auto existing = ExistingKeys();
    std::map<std::string, std::string> assigned;
    std::set<std::string> taken;
    for (const auto& [key, interface] : existing) {
        taken.insert(key);
        if (!interface.empty())
            assigned.emplace(interface, key);
    }
    unsigned next = 0;
    for (const auto& interface : interfaces) {
        if (assigned.count(interface))
            continue;
        char key[8];
        do
            std::snprintf(key, sizeof key, "%04u", next++);
        while (taken.count(key));
        taken.insert(key);
        assigned.emplace(interface, key);
    }
    return assigned;
}

namespace {

// Writes every fact of the devices that differs from what their keys hold, and removes the keys
// of virtual interfaces that went.
bool WriteDriverKeys(KernelRequests& kernel, const hardware::NetworkDeviceSet& devices,
                     std::string& error) {
    DriverFactReader facts;
    RegistryWriter reg;
    std::set<std::string> present;
    for (const auto& info : devices) {
        const std::string interface = InterfaceOfInstance(info.instanceId);
        present.insert(info.driverKey);
        const std::string keyPath = DriverKeyPath(info.driverKey);
        const InterfaceBus bus = FindInterfaceBus(interface);
        const DriverFacts driver = facts.Read(kernel, interface, bus);
        Settle(reg, keyPath, dk::kNetCfgInstanceId, info.netCfgInstanceId);
        Settle(reg, keyPath, dk::kHasDevice,
               bus.hasDevice ? std::optional<std::string>("1") : std::nullopt);
        Settle(reg, keyPath, dk::kBusType, std::to_string(info.busType));
        Settle(reg, keyPath, dk::kProviderName, driver.provider);
        Settle(reg, keyPath, dk::kDriverDesc, driver.description);
        Settle(reg, keyPath, dk::kDriverVersion, driver.version);
        Settle(reg, keyPath, dk::kFirmwareVersion, driver.firmwareVersion);
        std::optional<std::string> inf, section;
        if (UsableDriverName(driver.module)) {
            inf = driver.module + ".inf";
            section = driver.module;
            if (!WriteIfChanged(platform::MachineFolder() / "Windows" / "INF" / *inf,
                                InfText(driver), error))
                return false;
        }
        Settle(reg, keyPath, dk::kInfPath, inf);
        Settle(reg, keyPath, dk::kInfSection, section);
        Settle(reg, keyPath, dk::kInfSectionExt,
               section ? std::optional<std::string>("") : std::nullopt);
        // A hidden device (a container's veth) is never given properties to set.
        if (const Outcome refreshed =
                info.hidden ? Outcome::Done() : RefreshHostParams(kernel, interface, keyPath);
            !refreshed) {
            error = refreshed.Text();
            return false;
        }
    }
    // The keys of virtual interfaces that went, with whatever the user had set in them; an
    // adapter's stays for its return.
    for (const auto& [key, interface] : ExistingKeys())
        if (!interface.empty() && !present.count(key) &&
            !KeyText(DriverKeyPath(key), dk::kHasDevice))
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, DriverKeyPath(key).c_str());
    if (reg.Status() != ERROR_SUCCESS) {
        error = "cannot write the driver keys: error " + std::to_string(reg.Status());
        return false;
    }
    return true;
}

} // namespace

bool SyncHostDriverKeys(KernelRequests& kernel, const hardware::NetworkDeviceSet& devices,
                        std::string& error, const DumpedLinkLayers* dumped) {
    // The same interfaces with the same drivers, settings and databases as at the last sync:
    // the keys hold all of it already.
    const std::string sources = SyncSourcesText(kernel, devices, DriverFactSources(), dumped);
    if (SyncStampMatches(sources))
        return true;
    if (!WriteDriverKeys(kernel, devices, error))
        return false;
    // Read afresh after the writes: what stands now is what the next start compares with.
    WriteSyncStamp(SyncSourcesText(kernel, devices, DriverFactSources()));
    return true;
}

std::string DriverKeyPathOf(const std::string& interface) {
    for (const auto& [key, named] : ExistingKeys())
        if (named == interface)
            return DriverKeyPath(key);
    return {};
}

bool HasRequestedValues(const std::string& interface) {
    if (!RecordedSettings(interface).empty())
        return true;
    for (const auto& [key, named] : ExistingKeys())
        if (named == interface && !RequestedValues(DriverKeyPath(key)).empty())
            return true;
    return false;
}

Outcome PutBackRequestedValues(const std::string& interface) {
    RegistryWriter reg;
    for (const auto& [key, named] : ExistingKeys()) {
        if (named != interface)
            continue;
        const std::string keyPath = DriverKeyPath(key);
        // What this folder's key kept, and over it what the machine keeps.
        auto requested = RequestedValues(keyPath);
        // (A property the device no longer describes is not given.)
        for (auto& [name, value] : RecordedSettings(interface))
            if (KeyText(dk::ParamPath(keyPath, name), dk::kParamDesc))
                requested[name] = std::move(value);
        for (const auto& [name, value] : requested)
            if (KeyText(keyPath, name) != value)
                reg.Text(keyPath, name, value);
    }
    if (reg.Status() != ERROR_SUCCESS)
        return Outcome::Failed(static_cast<DWORD>(reg.Status()), "cannot write the driver key of " +
                                                                     interface + ": error " +
                                                                     std::to_string(reg.Status()));
    return Outcome::Done();
}

} // namespace hardware::linuxhost
