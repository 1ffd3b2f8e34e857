// What this system knows of the driver behind a network interface; nothing is filled in that
// it does not know.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/linux/kernel/sysfs_bus.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The C libraries behind the reader: libkmod and libpci.
struct kmod_ctx;
struct pci_access;

namespace hardware::linuxhost {

struct DriverFacts {
    std::string module;                         // the kernel driver's name ("virtio_net")
    std::optional<std::string> description;     // the device's model name, else its product
    std::optional<std::string> version;         // of the driver, from ETHTOOL_GDRVINFO
    std::optional<std::string> firmwareVersion; // likewise
    std::string provider = "Linux";             // the module's author when it names one
    std::vector<std::string> files;             // the module's file and the firmware it declares
};

// Reads the facts of many interfaces with one module index and one PCI ID list, each loaded
// on first use, as are libkmod and libpci themselves.
class DriverFactReader {
public:
    DriverFactReader();
    ~DriverFactReader();
    DriverFactReader(const DriverFactReader&) = delete;
    DriverFactReader& operator=(const DriverFactReader&) = delete;

    DriverFacts Read(KernelRequests& kernel, const std::string& interface, const InterfaceBus& bus);
    // The model name of a PCI device in the PCI ID database ("Virtio 1.0 network device" of
    // "Red Hat, Inc."), nothing when the database does not know it.
    std::optional<std::string> PciModelName(unsigned vendor, unsigned device);

private:
    struct KmodCalls;
    struct PciCalls;

    void ReadModule(DriverFacts& facts);

    // Declared before what they free, so that they outlive it.
    std::unique_ptr<KmodCalls> m_kmod;
    std::unique_ptr<PciCalls> m_pciCalls;
    ::kmod_ctx* m_modules = nullptr;
    ::pci_access* m_pci = nullptr;
};

} // namespace hardware::linuxhost
