// The bus of an interface, read from a copy of a sysfs tree.
#include "hardware/linux/kernel/sysfs_bus.h"
#include "support/machine_folder_fixture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class SysfsBusTest : public testsupport::MachineFolderTest {
protected:
    fs::path Sys() const { return Root().parent_path() / "sys"; }

    // A device folder under devices/ with its subsystem link, as the kernel makes it.
    void Device(const std::string& path, const std::string& bus) {
        fs::create_directories(Sys() / "devices" / path);
        fs::create_directories(Sys() / "bus" / bus);
        fs::create_symlink(fs::relative(Sys() / "bus" / bus, Sys() / "devices" / path),
                           Sys() / "devices" / path / "subsystem");
    }
    void Interface(const std::string& name, const std::string& devicePath) {
        const fs::path folder = Sys() / "class" / "net" / name;
        fs::create_directories(folder);
        if (!devicePath.empty())
            fs::create_symlink(fs::relative(Sys() / "devices" / devicePath, folder),
                               folder / "device");
    }
    // As the kernel makes it: class/net holds a link to the interface's folder in its device's.
    void LinkedInterface(const std::string& name, const std::string& devicePath) {
        const fs::path folder = Sys() / "devices" / devicePath / "net" / name;
        fs::create_directories(folder);
        fs::create_symlink("../../" + fs::path(devicePath).filename().string(), folder / "device");
        fs::create_directories(Sys() / "class" / "net");
        fs::create_symlink(fs::relative(folder, Sys() / "class" / "net"),
                           Sys() / "class" / "net" / name);
    }
};

TEST_F(SysfsBusTest, ThePciFunctionAboveAnInterfaceMakesItAPciDevice) {
    Device("pci0000:00/0000:00:03.0", "pci");
    Device("pci0000:00/0000:00:03.0/virtio2", "virtio");
    Device("pci0000:00/0000:02:00.0", "pci");
    Device("pci0000:00/0000:00:14.0", "pci");
    Device("pci0000:00/0000:00:14.0/usb1/1-1", "usb");
    Device("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0", "usb");
    Interface("eth0", "pci0000:00/0000:00:03.0/virtio2");
    Interface("enp2s0", "pci0000:00/0000:02:00.0");
    Interface("usb0", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0");
    Interface("veth0", "");
    Device("pci0000:00/0000:00:05.0", "pci");
    Device("pci0000:00/0000:00:05.0/virtio4", "virtio");
    LinkedInterface("ens5", "pci0000:00/0000:00:05.0/virtio4");

    struct Case {
        const char* interface;
        bool pci;
        const char* address;
        bool hasDevice;
    };
    const Case cases[] = {
        {"eth0", true, "0000:00:03.0", true},   // a virtio adapter rides on its PCI function
        {"enp2s0", true, "0000:02:00.0", true}, // a physical PCI adapter
        {"usb0", false, "", true},              // USB, though its host controller is on PCI
        {"veth0", false, "", false},            // virtual: no device at all
        {"ens5", true, "0000:00:05.0", true},   // reached through class/net's link
        {"missing", false, "", false},
    };
    for (const Case& c : cases) {
        const auto bus = hardware::linuxhost::FindInterfaceBus(c.interface, Sys());
        EXPECT_EQ(bus.pci, c.pci) << c.interface;
        EXPECT_EQ(bus.pciAddress, c.address) << c.interface;
        EXPECT_EQ(bus.hasDevice, c.hasDevice) << c.interface;
        if (c.pci) {
            EXPECT_EQ(bus.pciFolder, fs::canonical(Sys() / "devices" / "pci0000:00" / c.address))
                << c.interface;
        }
    }
}

} // namespace
