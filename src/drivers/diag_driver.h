// Chkdrv20, the diagnostic driver: the device "\\.\Chkdrv20", answering its I/O controls (PCI
// configuration, registers, PHY, station address, self-tests, auto-negotiation) from the
// hardware source.
#pragma once

#include "platform/kernel_driver.h"

namespace drivers {

constexpr const char* kDiagServiceName = "Chkdrv20";

constexpr DWORD IOCTL_DIAG_READ_MAC = 0x830320C0;
constexpr DWORD IOCTL_DIAG_READ_PCI_CONFIG = 0x830320D0;
constexpr DWORD IOCTL_DIAG_READ_REGISTER = 0x83032100;
constexpr DWORD IOCTL_DIAG_WRITE_REGISTER = 0x83032104;
constexpr DWORD IOCTL_DIAG_PHY = 0x83032124;
constexpr DWORD IOCTL_DIAG_REGISTER_SELF_TEST = 0x83032140;
constexpr DWORD IOCTL_DIAG_EEPROM_SELF_TEST = 0x83032144;
constexpr DWORD IOCTL_DIAG_CONTROL_857 = 0x8303215C;
constexpr DWORD IOCTL_DIAG_CONTROL_860 = 0x83032180;
constexpr DWORD IOCTL_DIAG_NWAY = 0x83032184;

class DiagDriver : public platform::KernelDriver {
public:
    std::shared_ptr<platform::DeviceObject> Open(const std::string& name) override;
};

} // namespace drivers
