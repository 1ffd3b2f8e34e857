#include "hardware/linux/sysfs_bus.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace hardware::linuxhost {

std::string ReadSysfsLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

InterfaceBus FindInterfaceBus(const std::string& interface, const fs::path& sysRoot) {
    InterfaceBus found;
    std::error_code ec;
    // A virtual interface has no device link: one look, where resolving the path would read
    // every link along it.
    const fs::path link = sysRoot / "class" / "net" / interface / "device";
    if (!fs::is_symlink(link, ec))
        return found;
    const fs::path device = fs::canonical(link, ec);
    if (ec)
        return found;
    found.hasDevice = true;
    found.deviceFolder = device;
    const fs::path top = fs::canonical(sysRoot / "devices", ec);
    for (fs::path at = device; !ec && at != top && at.has_relative_path(); at = at.parent_path()) {
        std::error_code noLink;
        const std::string bus = fs::read_symlink(at / "subsystem", noLink).filename().string();
        if (bus == "pci") {
            found.pci = true;
            found.pciAddress = at.filename().string();
            found.pciFolder = at;
            return found;
        }
        // A virtio device rides on the PCI function above it; folders without a bus of their
        // own (a USB interface's configuration, say) are passed over too.
        if (!bus.empty() && bus != "virtio")
            return found;
    }
    return found;
}

} // namespace hardware::linuxhost
