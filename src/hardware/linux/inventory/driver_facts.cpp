#include "hardware/linux/inventory/driver_facts.h"

#include "hardware/linux/kernel/shared_library.h"

#include <libkmod.h>
#include <linux/ethtool.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <pci/pci.h>
}

namespace fs = std::filesystem;

namespace hardware::linuxhost {
namespace {

std::optional<std::string> NonEmpty(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    return std::string(text);
}

// A text field of a kernel structure, which need not end in a zero.
std::string FixedText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

std::optional<unsigned> ReadHex(const fs::path& file) {
    std::ifstream in(file);
    unsigned value = 0;
    if (in >> std::hex >> value)
        return value;
    return std::nullopt;
}

// ETHTOOL_GDRVINFO asks no right of its caller.
bool ReadDriverInfo(KernelRequests& kernel, const std::string& interface, ethtool_drvinfo& info) {
    info = {};
    info.cmd = ETHTOOL_GDRVINFO;
    return kernel.Ethtool(interface, {reinterpret_cast<std::uint8_t*>(&info), sizeof info}) == 0;
}

// An absent database leaves the name unknown; it is nothing to print.
void IgnoreMessage(char*, ...) {}
// libpci calls this only when it cannot go on (out of memory), and it must not return.
__attribute__((noreturn)) void LookupFailed(char* message, ...) {
    std::fprintf(stderr, "libpci: %s\n", message);
    std::abort();
}

} // namespace

// The calls into libkmod, bound when the library is opened; without the library the module's
// files and author stay unknown.
struct DriverFactReader::KmodCalls {
    SharedLibrary library{"libkmod.so.2"};
    decltype(&kmod_new) newContext = nullptr;
    decltype(&kmod_unref) unref = nullptr;
    decltype(&kmod_module_new_from_name) moduleFromName = nullptr;
    decltype(&kmod_module_unref) moduleUnref = nullptr;
    decltype(&kmod_module_get_path) modulePath = nullptr;
    decltype(&kmod_module_get_info) moduleInfo = nullptr;
    decltype(&kmod_module_info_free_list) freeInfo = nullptr;
    decltype(&kmod_module_info_get_key) infoKey = nullptr;
    decltype(&kmod_module_info_get_value) infoValue = nullptr;
    decltype(&kmod_list_next) listNext = nullptr;
    const bool bound = library.Bind("kmod_new", newContext) && library.Bind("kmod_unref", unref) &&
                       library.Bind("kmod_module_new_from_name", moduleFromName) &&
                       library.Bind("kmod_module_unref", moduleUnref) &&
                       library.Bind("kmod_module_get_path", modulePath) &&
                       library.Bind("kmod_module_get_info", moduleInfo) &&
                       library.Bind("kmod_module_info_free_list", freeInfo) &&
                       library.Bind("kmod_module_info_get_key", infoKey) &&
                       library.Bind("kmod_module_info_get_value", infoValue) &&
                       library.Bind("kmod_list_next", listNext);
};

// The calls into libpci; without the library a device's model name stays unknown.
struct DriverFactReader::PciCalls {
    SharedLibrary library{"libpci.so.3"};
    decltype(&pci_alloc) alloc = nullptr;
    decltype(&pci_cleanup) cleanup = nullptr;
    decltype(&pci_lookup_name) lookupName = nullptr;
    const bool bound = library.Bind("pci_alloc", alloc) && library.Bind("pci_cleanup", cleanup) &&
                       library.Bind("pci_lookup_name", lookupName);
};

DriverFactReader::DriverFactReader() = default;

DriverFactReader::~DriverFactReader() {
    if (m_pci)
        m_pciCalls->cleanup(m_pci);
    if (m_modules)
        m_kmod->unref(m_modules);
}

std::optional<std::string> DriverFactReader::PciModelName(unsigned vendor, unsigned device) {
    if (!m_pciCalls)
        m_pciCalls = std::make_unique<PciCalls>();
    if (!m_pciCalls->bound)
        return std::nullopt;
    if (!m_pci) {
        m_pci = m_pciCalls->alloc();
        if (!m_pci)
            return std::nullopt;
        // The name list needs no access to the bus, so the access is not initialised; its
        // message functions are then ours to set.
        m_pci->warning = IgnoreMessage;
        m_pci->debug = IgnoreMessage;
        m_pci->error = LookupFailed;
    }
    char name[256];
    // Debian's pci.ids alone: udev's hardware database would hold a udev handle the list's
    // cleanup never frees.
    return NonEmpty(m_pciCalls->lookupName(
        m_pci, name, sizeof name, PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_NUMBERS | PCI_LOOKUP_NO_HWDB,
        static_cast<int>(vendor), static_cast<int>(device)));
}

// The module's file, the firmware files it declares and its author, through libkmod.
void DriverFactReader::ReadModule(DriverFacts& facts) {
    if (!m_kmod)
        m_kmod = std::make_unique<KmodCalls>();
    if (!m_kmod->bound)
        return;
    const KmodCalls& kmod = *m_kmod;
    if (!m_modules)
        m_modules = kmod.newContext(nullptr, nullptr);
    kmod_module* module = nullptr;
    if (!m_modules || kmod.moduleFromName(m_modules, facts.module.c_str(), &module) != 0)
        return;
    // A driver built into the kernel has no file of its own.
    if (const char* path = kmod.modulePath(module))
        facts.files.push_back(fs::path(path).filename().string());
    kmod_list* info = nullptr;
    if (kmod.moduleInfo(module, &info) >= 0) {
        for (kmod_list* entry = info; entry; entry = kmod.listNext(info, entry)) {
            const std::string key = kmod.infoKey(entry);
            const char* value = kmod.infoValue(entry);
            if (!value || !*value)
                continue;
            if (key == "author" && facts.provider == "Linux")
                facts.provider = value;
            else if (key == "firmware")
                facts.files.push_back(fs::path(value).filename().string());
        }
        kmod.freeInfo(info);
    }
    kmod.moduleUnref(module);
}

DriverFacts DriverFactReader::Read(KernelRequests& kernel, const std::string& interface,
                                   const InterfaceBus& bus) {
    DriverFacts facts;
    ethtool_drvinfo info{};
    if (ReadDriverInfo(kernel, interface, info)) {
        facts.module = FixedText(info.driver, sizeof info.driver);
        facts.version = NonEmpty(FixedText(info.version, sizeof info.version).c_str());
        facts.firmwareVersion =
            NonEmpty(FixedText(info.fw_version, sizeof info.fw_version).c_str());
    }
    if (bus.pci) {
        const auto vendor = ReadHex(bus.pciFolder / "vendor");
        const auto device = ReadHex(bus.pciFolder / "device");
        if (vendor && device)
            facts.description = PciModelName(*vendor, *device);
    }
    if (!facts.description && bus.hasDevice)
        facts.description = NonEmpty(ReadSysfsLine(bus.deviceFolder / "product").c_str());
    // A module name that ethtool gives with dashes is found by kmod all the same.
    if (!facts.module.empty())
        ReadModule(facts);
    return facts;
}

} // namespace hardware::linuxhost
