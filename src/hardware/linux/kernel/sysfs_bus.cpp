#include "hardware/linux/kernel/sysfs_bus.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace hardware::linuxhost {

std::string ReadSysfsLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

namespace {

// Where a sysfs link points. The kernel's links are relative and lead through real folders only,
// so the target is resolved by its text: one readlink, where resolving the whole path would read
// every component along it. Empty when the path is no link.
fs::path LinkTarget(const fs::path& link) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
        return {};
    return (link.parent_path() / std::string_view(target, static_cast<size_t>(length)))
        .lexically_normal();
}

} // namespace

InterfaceBus FindInterfaceBus(const std::string& interface, const fs::path& sysRoot) {
    InterfaceBus found;
    std::error_code ec;
    // A virtual interface has no device link: one look, the most of a start's interfaces, so
    // its path is spelled out without the path type's parsing.
    const std::string link = sysRoot.native() + "/class/net/" + interface + "/device";
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return found;
    const fs::path root = fs::canonical(sysRoot, ec);
    if (ec)
        return found;
    // class/net holds links to the interfaces' folders under devices/.
    fs::path folder = root / "class" / "net" / interface;
    if (fs::path real = LinkTarget(folder); !real.empty())
        folder = std::move(real);
    const fs::path device = LinkTarget(folder / "device");
    if (device.empty())
        return found;
    found.hasDevice = true;
    found.deviceFolder = device;
    const fs::path top = root / "devices";
    for (fs::path at = device; at != top && at.has_relative_path(); at = at.parent_path()) {
        const std::string bus = LinkTarget(at / "subsystem").filename().string();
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
