/*
 * Fills a new machine folder: driver keys and program settings in the registry, the INF, the
 * driver files, the packet driver's service and the hardware file. InstallLab is the way in; it
 * refuses an unknown name first, then takes the steps in order and stops at the first that fails,
 * leaving what earlier steps wrote. Registry values written here go through one RegistryWriter,
 * whose status is asked once, in InstallSettings, after the driver keys. The default lab is built
 * in code, its PCI functions and network devices tied together by slot and its devices to the
 * registry by driver key number.
 */
#include "hardware/sim/default_lab.h"

#include "hardware/registry_writer.h"
#include "hardware/sim/lab_file.h"
#include "protocol/driver_key.h"
#include "protocol/driver_protocol.h"
#include "protocol/program_settings.h"

#include "platform/last_error.h"
#include "platform/program_folder.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/setup/device_installer.h"
#include "platform/shared_file.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <utility>
#include <vector>

namespace hardware::sim {
namespace {

namespace dk = protocol::driver_key;

// Raw text pieces are joined around the protocol's constants, so that the bus type and the two
// driver file names agree with what the programs use. The first join is with a std::string, which
// makes each later + a string join as well. In raw text the backslash ending the AddReg line
// reaches the file, where it continues the INF's line.
std::string InfText() {
    return R"INF(; VNL4420/4410 Gigabit Ethernet Controller
[Version]
Signature   = "$Windows NT$"
Class       = Net
ClassGUID   = {4d36e972-e325-11ce-bfc1-08002be10318}
Provider    = %Talvo%
DriverVer   = 05/12/2008,5.712.512.2008

[Manufacturer]
%Talvo% = Talvo, NTx86

[Talvo.NTx86]
%VNL4420.DeviceDesc% = VNL4420.ndi, PCI\VEN_1D9A&DEV_4420

[VNL4420.ndi.NT]
Characteristics = 0x84
BusType         = )INF" +
           std::to_string(protocol::kPciBusType) + R"INF(
AddReg          = VNL4420.reg, \
                  VNL4420.params
CopyFiles       = VNL4420.CopyFiles, VNL4420.Utility.CopyFiles

[VNL4420.CopyFiles]
vnl4420.sys,,,2

[VNL4420.Utility.CopyFiles]
Probix4420.exe
HaltDrv.exe
"NetAddr.dll"       ; the address helper
)INF" + std::string(protocol::kPacketDriverFile) +
           "\n" + protocol::kDiagDriverFile + R"INF(

[Strings]
Talvo              = "Talvo Networks"
VNL4420.DeviceDesc = "VNL4420 PCI-E Gigabit Ethernet Controller"
)INF";
}

LabPciFunction Function(unsigned bus, unsigned device, std::uint16_t vendor, std::uint16_t id,
                        std::uint8_t classCode, std::uint8_t subclass, std::uint32_t bar0,
                        std::uint8_t revision, std::uint8_t irq) {
    // The subsystem vendor repeats the vendor and the subsystem id is 1. The SUBSYS part of the
    // default lab's instance ids spells the same pair, id first: SUBSYS_00011D9A is 0001 and 1D9A.
    LabPciFunction f;
    f.slot = PciSlot{bus, device};
    f.vendorId = vendor;
    f.deviceId = id;
    f.classCode = classCode;
    f.subclass = subclass;
    f.bar0 = bar0;
    f.revision = revision;
    f.interruptLine = irq;
    f.subsystemVendorId = vendor;
    f.subsystemId = 0x0001;
    return f;
}

LabNetworkDevice Device(const std::string& instanceId, const std::string& description,
                        const std::string& netCfg, const std::string& driverKey, int busType,
                        const std::string& mac) {
    // Slot, IPv4 address, speed and counters keep the model's defaults until the caller sets them.
    // The mac has to be one that ParseMac accepts, since its result is dereferenced at once; the
    // callers pass literals.
    LabNetworkDevice d;
    d.info = NetworkDeviceInfo{instanceId, description, netCfg, driverKey, busType, false};
    d.mac = *ParseMac(mac);
    return d;
}

Lab DefaultLab() {
    Lab lab;
    // Bit 0 of bar0 marks an I/O range, so 0xE801 gives the base 0xE800 and 0xD801 gives 0xD800.
    // The last function's 0xF7E00000 has the bit clear: IoBase() returns 0 for it and no port
    // leads to it.
    lab.pci = {
        Function(0, 0, 0x8086, 0x29C0, 0x06, 0x00, 0, 0x02, 0),       // host bridge
        Function(0, 28, 0x8086, 0x27D0, 0x06, 0x04, 0, 0x01, 0),      // root port
        Function(2, 0, 0x1D9A, 0x4420, 0x02, 0x00, 0xE801, 0x10, 11), // VNL4420
        Function(3, 0, 0x1D9A, 0x4420, 0x02, 0x00, 0xD801, 0x20, 10), // VNL4410
        Function(4, 0, 0x8086, 0x10D3, 0x02, 0x00, 0xF7E00000, 0x00, 5),
    };
    // The VEN, DEV, SUBSYS and REV parts repeat the numbers of the function in slot 2:0. Nothing
    // here compares the two, so a change to one has to be made in the other as well.
    auto first = Device("PCI\\VEN_1D9A&DEV_4420&SUBSYS_00011D9A&REV_10\\4&2B8F3A1&0&0010",
                        "VNL4420 PCI-E Gigabit Ethernet Controller",
                        "{6D2A1C40-4420-4E10-9A01-1D9A44200001}", "0000", protocol::kPciBusType,
                        "00:1D:9A:44:20:01");
    first.ipv4 = "192.168.20.21";
    first.pci = PciSlot{2, 0};
    first.counters = LabCounters{true, {152340, 398211, 0, 3}, {40, 95, 0, 0}};
    auto second = Device("PCI\\VEN_1D9A&DEV_4420&SUBSYS_00011D9A&REV_20\\4&3C7E12B&0&0018",
                         "VNL4410 PCI-E Gigabit Ethernet Controller",
                         "{6D2A1C40-4420-4E10-9A01-1D9A44200002}", "0001", protocol::kPciBusType,
                         "00:1D:9A:44:20:02");
    second.ipv4 = "10.0.3.15";
    second.pci = PciSlot{3, 0};
    second.speedMbps = 100;
    // 32-bit counters, the first starting 7296 below 2^32: at 120 a second it reaches the end of
    // its range after about 61 seconds, so a wrap can be seen without a long wait.
    second.counters = LabCounters{false, {4294960000u, 88000, 1, 0}, {120, 60, 0, 0}};
    auto other = Device("PCI\\VEN_8086&DEV_10D3&SUBSYS_00018086&REV_00\\4&1F2E3D4C&0&00E0",
                        "Intel(R) 82574L Gigabit Network Connection",
                        "{8F5E2B11-7C3D-4A1E-B2F0-10D3000000E0}", "0002", protocol::kPciBusType,
                        "00:1B:21:3A:4F:10");
    other.ipv4 = "192.168.20.40";
    other.pci = PciSlot{4, 0};
    other.counters = LabCounters{true, {9000, 12000, 0, 0}, {10, 12, 0, 0}};
    // Has the PCI bus type but no slot, so a lookup by slot does not find it.
    auto hidden = Device("ROOT\\MS_NDISWANIP\\0000", "WAN Miniport (IP)",
                         "{A1B2C3D4-0000-4000-8000-00000000WAN1}", "0003", protocol::kPciBusType,
                         "50:50:54:50:30:30");
    hidden.info.hidden = true;
    // A USB id spells the vendor VID_1D9A, not VEN_1D9A, so InstallLab counts this adapter as not
    // supported in spite of the same vendor number.
    auto usb = Device("USB\\VID_1D9A&PID_7720\\000000000001", "VNL USB 2.0 Ethernet Adapter",
                      "{B7C1E9A0-7720-4C0E-9D11-1D9A77200001}", "0004", 15, "00:1D:9A:77:20:01");
    usb.speedMbps = 100;
    lab.devices = {first, second, other, hidden, usb};
    return lab;
}

// A supported device's version, INF name and section have to agree with InfText; the date is the
// same day in another form, 5-12-2008 here and 05/12/2008 there. Other devices get the values of a
// Microsoft driver. Failed writes are not noticed here but through the writer's status later.
void WriteDriverKey(RegistryWriter& reg, const LabNetworkDevice& device, bool supported) {
    const std::string key = DriverKeyPath(device.info.driverKey);
    reg.Text(key, dk::kNetCfgInstanceId, device.info.netCfgInstanceId);
    reg.Text(key, dk::kBusType, std::to_string(device.info.busType));
    reg.Text(key, dk::kDriverDesc, device.info.description);
    reg.Text(key, dk::kProviderName, supported ? "Talvo Networks" : "Microsoft");
    reg.Text(key, dk::kDriverDate, supported ? "5-12-2008" : "6-21-2006");
    reg.Text(key, dk::kDriverVersion, supported ? "5.712.512.2008" : "9.13.41.0");
    reg.Text(key, dk::kInfPath, supported ? "vnl4420.inf" : "net1yx64.inf");
    reg.Text(key, dk::kInfSection, supported ? "VNL4420.ndi" : "E10D3.ndi");
    if (!supported)
        return;
    // Appended to the section name VNL4420.ndi, this gives VNL4420.ndi.NT, the section that
    // InfText defines.
    reg.Text(key, dk::kInfSectionExt, ".NT");
    // The settings are stored as text, numbers included. Those that WriteNdiParams describes have
    // to fit its choices and limits: NumRxDesc 256 lies within 64 to 512, and DuplexMode 1 is one
    // of the listed choices.
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"DuplexMode", "1"},
                                                          {"WakeUpFrame", "0"},
                                                          {"CksOffload", "1"},
                                                          {"Largesend", "0"},
                                                          {"Jumboframe", "0"},
                                                          {"Support8021p", "0"},
                                                          {"NumTxDesc", "256"},
                                                          {"NumRxDesc", "256"},
                                                          {"NumTxDescHPQ", "64"},
                                                          {"RegVlanid", "0"}})
        reg.Text(key, name, value);
}

// The first controller's driver describes its properties; the second's does not, so that
// both ways of loading the advanced properties show.
void WriteNdiParams(RegistryWriter& reg, const std::string& driverKey) {
    // Ends in a backslash so that a parameter's name can be appended as it is.
    const std::string params = dk::ParamsPath(DriverKeyPath(driverKey)) + "\\";
    // The first choice becomes the default, so the order of the list matters and it must not be
    // empty. Each choice is a registry value named by what the driver key stores and holding the
    // text to show: "6" holds "1000Mbps/Full Duplex".
    auto enumParam = [&](const std::string& name, const std::string& desc,
                         std::vector<std::pair<std::string, std::string>> choices) {
        reg.Text(params + name, dk::kParamDesc, desc);
        reg.Text(params + name, dk::kParamType, dk::kTypeEnum);
        reg.Text(params + name, dk::kParamDefault, choices.front().first);
        for (const auto& [value, text] : choices)
            reg.Text(params + name + "\\" + dk::kParamChoices, value, text);
    };
    // Unlike enumParam this writes no default, only the limits, and those as text.
    auto intParam = [&](const std::string& name, const std::string& desc, const char* min,
                        const char* max) {
        reg.Text(params + name, dk::kParamDesc, desc);
        reg.Text(params + name, dk::kParamType, dk::kTypeInt);
        reg.Text(params + name, dk::kParamMin, min);
        reg.Text(params + name, dk::kParamMax, max);
    };
    enumParam("DuplexMode", "Link Speed/Duplex Mode",
              {{"1", "Auto Negotiation"},
               {"2", "10Mbps/Half Duplex"},
               {"3", "10Mbps/Full Duplex"},
               {"4", "100Mbps/Half Duplex"},
               {"5", "100Mbps/Full Duplex"},
               {"6", "1000Mbps/Full Duplex"}});
    enumParam("Jumboframe", "Jumbo Frame", {{"0", "Disable"}, {"6", "Enable"}});
    enumParam("WakeUpFrame", "WakeUp on ARP/PING", {{"0", "Disable"}, {"1", "Enable"}});
    intParam("NumRxDesc", "Number of Rx Descriptor", "64", "512");
    intParam("NumTxDesc", "Number of Tx Descriptor", "64", "512");
    intParam("RegVlanid", "802.1Q VLAN ID", "0", "4094");
    // Optional, and WriteDriverKey stores no NetworkAddress, so the first controller starts with
    // this property described but without a value.
    reg.Text(params + "NetworkAddress", dk::kParamDesc, "Network Address");
    reg.Text(params + "NetworkAddress", dk::kParamType, dk::kTypeEdit);
    reg.Text(params + "NetworkAddress", dk::kParamOptional, "1");
    // A kind the property model does not edit.
    reg.Text(params + "InterruptModeration", dk::kParamDesc, "Interrupt Moderation Rate");
    reg.Text(params + "InterruptModeration", dk::kParamType, "long");
}

bool WriteFile(const std::filesystem::path& path, const std::string& text, std::string& error) {
    const int fd = platform::OpenPrivateFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    // A write of fewer bytes than asked counts as failed and is not continued. O_TRUNC has emptied
    // an older file by then, so a failure can leave it empty or cut short.
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0 && ::close(fd) != 0)
        return false;
    if (!written)
        error = "cannot write " + path.string();
    return written;
}

// The files come first, so that the service is not registered when its image could not be written.
// They hold a line of text each; only the packet driver gets a service, the diagnostic driver just
// its file.
bool InstallDrivers(const std::filesystem::path& root, std::string& error) {
    const auto drivers = root / "Windows" / "System32" / "Drivers";
    if (!WriteFile(drivers / protocol::kPacketDriverFile,
                   "Probix4420 protocol driver (user space)\n", error) ||
        !WriteFile(drivers / protocol::kDiagDriverFile,
                   "Probix4420 diagnostic driver (user space)\n", error))
        return false;
    // Relative to the Windows folder and with backslashes, as a driver's image path is in the
    // registry; it names the packet driver file written above.
    const std::string imagePath = std::string("System32\\Drivers\\") + protocol::kPacketDriverFile;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Without a manager the service stays null too, so the one test below covers both failures.
    SC_HANDLE service =
        manager ? CreateServiceA(manager, protocol::kPacketServiceName,
                                 protocol::kPacketServiceName, SERVICE_ALL_ACCESS,
                                 SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                 imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)
                : nullptr;
    // The reason is taken before the handles are closed, since closing them could replace the last
    // error.
    if (!service)
        error = std::string("cannot register the ") + protocol::kPacketServiceName +
                " service: " + platform::LastErrorText();
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return service != nullptr;
}

bool InstallSettings(RegistryWriter& reg, std::string& error) {
    // The programs stand together, built or installed: the start-up launch starts the window
    // from the folder of the program that made the machine folder.
    using protocol::settings::Setting;
    reg.Text(protocol::settings::kSettingsKey, protocol::settings::Value(Setting::kAppDir).name,
             platform::ProgramFolder().string());
    reg.Text(protocol::settings::kSettingsKey,
             protocol::settings::Value(Setting::kShowTrayIcon).name,
             protocol::settings::Value(Setting::kShowTrayIcon).defaultText);
    // Every Windows machine has the key of the programs started at log-on, empty or not.
    reg.Key(protocol::settings::kRunKey);
    // The writer is the one InstallLab used for the driver keys, and its status is asked nowhere
    // else. A registry write added after this call would fail unnoticed.
    if (reg.Status() != ERROR_SUCCESS)
        error = "cannot write the registry: " +
                platform::DescribeError(static_cast<DWORD>(reg.Status()));
    return reg.Status() == ERROR_SUCCESS;
}

} // namespace

bool InstallLab(const std::filesystem::path& root, const std::string& name,
                const HostKeysWriter& hostKeys, std::string& error) {
    // Checked before anything is written, so a mistyped name leaves the folder as it was.
    if (std::find(std::begin(kLabNames), std::end(kLabNames), name) == std::end(kLabNames)) {
        error = "no lab is called " + name + " (default, empty or host)";
        return false;
    }
    RegistryWriter reg;
    Lab lab;
    // "empty" takes neither branch: its lab stays without parts, yet it still gets the settings,
    // the drivers and a lab.json.
    if (name == "default") {
        lab = DefaultLab();
        // Holds for the two VNL controllers on PCI; the Intel, WAN and USB devices get the other
        // driver's values.
        for (const auto& device : lab.devices)
            WriteDriverKey(reg, device,
                           device.info.instanceId.find("VEN_1D9A") != std::string::npos);
        // "0000" is the driver key of the first controller in DefaultLab.
        WriteNdiParams(reg, "0000");
        if (!WriteFile(root / "Windows" / "INF" / "vnl4420.inf", InfText(), error))
            return false;
    } else if (name == "host") {
        if (!hostKeys) {
            error = "the host lab needs this host's adapters";
            return false;
        }
        // The host's keys do not go through reg, so success and reason come from the call itself.
        if (!hostKeys(error))
            return false;
    }
    if (!InstallSettings(reg, error) || !InstallDrivers(root, error))
        return false;
    // The host lab ends without a lab.json; the others write theirs last, once every other step
    // has succeeded.
    return name == "host" || LabFile(root / "lab.json").Write(lab, error);
}

} // namespace hardware::sim
