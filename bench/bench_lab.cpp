/*
 * Clones one adapter of the simulated lab until enough are listed, in two places that must agree:
 * the lab file and the registry. The lab update picks a model device and its PCI function, appends
 * numbered copies of both and remembers the new devices. That list then drives the second step,
 * which writes a driver key for each copy, filled from the values of key 0000.
 */
#include "bench_lab.h"

#include "hardware/registry_writer.h"
#include "hardware/sim/lab_file.h"

#include "platform/registry/registry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchsupport {
namespace {

using hardware::sim::Lab;
using hardware::sim::LabNetworkDevice;
using hardware::sim::LabPciFunction;

constexpr const char* kVendor = "VEN_1D9A";
// Buses 5 to 7 are free in the default lab and inside the program's 256-slot scan.
constexpr unsigned kFirstBus = 5;
constexpr unsigned kSlotsPerBus = 32;

// Returns the values read before the first failing call, and an empty list when the key does not
// open.
std::vector<platform::NewRegValue> ValuesOf(const std::string& keyPath) {
    std::vector<platform::NewRegValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // RegEnumValueA overwrites both sizes with the lengths it found, so each pass must start
        // again from the full buffer sizes.
        DWORD nameSize = sizeof name;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        values.push_back({name, type, std::vector<BYTE>(data, data + dataSize)});
    }
    RegCloseKey(key);
    return values;
}

// Changes the data only where the name matches exactly; the type stays, and a missing name is not
// added.
void SetText(std::vector<platform::NewRegValue>& values, const std::string& name,
             const std::string& text) {
    for (auto& value : values)
        if (value.name == name)
            value.data = platform::TextData(text);
}

} // namespace

bool GrowLabTo(int adapters) {
    hardware::sim::LabFile file(hardware::sim::LabFile::DefaultPath());
    std::vector<LabNetworkDevice> added;
    std::string error;
    const bool grown = file.Update(
        [&](Lab& lab, std::string&) {
            const LabNetworkDevice* model = nullptr;
            int present = 0;
            for (const auto& device : lab.devices) {
                if (!model && device.info.instanceId.find(kVendor) != std::string::npos)
                    model = &device;
                present += device.pci && !device.info.hidden ? 1 : 0;
            }
            if (!model || !model->pci)
                return false;
            auto modelAt =
                std::find_if(lab.pci.begin(), lab.pci.end(),
                             [&](const LabPciFunction& f) { return f.slot == *model->pci; });
            if (modelAt == lab.pci.end())
                return false;
            // Copied by value because the push_backs below can reallocate both vectors and leave
            // model and modelAt dangling.
            const LabPciFunction modelFunction = *modelAt;
            const LabNetworkDevice copyOf = *model;
            // With 3 adapters present and 64 wanted, i runs from 0 to 60; with enough present,
            // nothing is added.
            for (int i = 0; present + i < adapters; ++i) {
                char text[96];
                LabNetworkDevice device = copyOf;
                std::snprintf(text, sizeof text, "%s&%04X", copyOf.info.instanceId.c_str(), i);
                device.info.instanceId = text;
                std::snprintf(text, sizeof text, "{6D2A1C40-4420-4E10-9A01-1D9A4421%04X}", i);
                device.info.netCfgInstanceId = text;
                // Read before the push_back, so the size equals the index this copy will have in
                // lab.devices.
                std::snprintf(text, sizeof text, "%04zu", lab.devices.size());
                device.info.driverKey = text;
                device.mac[4] = static_cast<std::uint8_t>(0x80 + i / 256);
                device.mac[5] = static_cast<std::uint8_t>(i % 256);
                // Copy 31 lands on bus 5, slot 31, and copy 32 on bus 6, slot 0; buses 5 to 7 hold
                // 96 copies.
                device.pci =
                    hardware::sim::PciSlot{kFirstBus + static_cast<unsigned>(i) / kSlotsPerBus,
                                           static_cast<unsigned>(i) % kSlotsPerBus};
                LabPciFunction function = modelFunction;
                function.slot = *device.pci;
                // Bit 0 marks an I/O BAR in PCI; steps of 0x100 keep the bases apart, so copy 60
                // gets 0x4C01.
                function.bar0 = 0x1001 + 0x100 * static_cast<std::uint32_t>(i);
                lab.pci.push_back(function);
                lab.devices.push_back(device);
                added.push_back(device);
            }
            return true;
        },
        error);
    if (!grown)
        return false;
    const auto modelValues = ValuesOf(hardware::DriverKeyPath("0000"));
    for (const auto& device : added) {
        auto values = modelValues;
        SetText(values, "NetCfgInstanceId", device.info.netCfgInstanceId);
        if (platform::CreateKeyWithValues(HKEY_LOCAL_MACHINE,
                                          hardware::DriverKeyPath(device.info.driverKey),
                                          values) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

} // namespace benchsupport
