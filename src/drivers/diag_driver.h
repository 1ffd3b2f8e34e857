// Chkdrv20, the diagnostic driver: the device "\\.\Chkdrv20", answering its I/O controls (PCI
// configuration, registers, PHY, station address, self-tests, auto-negotiation) from the
// hardware source.
#pragma once

#include "protocol/driver_protocol.h"
#include "hardware/hardware_source.h"
#include "platform/kernel_driver.h"

namespace drivers {

constexpr const char* kDiagServiceName = "Chkdrv20";


class DiagDriver : public platform::KernelDriver {
public:
    // A driver serves the hardware of the machine folder it was started in, found once here.
    DiagDriver();

    std::shared_ptr<platform::DeviceObject> Open(const std::string& name) override;

private:
    const std::shared_ptr<hardware::HardwareSource> m_source;
};

} // namespace drivers
