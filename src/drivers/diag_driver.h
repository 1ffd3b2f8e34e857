// Chkdrv20, the diagnostic driver: the device "\\.\Chkdrv20", answering its I/O controls (PCI
// configuration, registers, PHY, station address, self-tests, auto-negotiation) from the
// hardware source.
#pragma once

#include "hardware/hardware_source.h"
#include "platform/kernel/kernel_driver.h"
#include "protocol/driver_protocol.h"

namespace drivers {

class DiagDriver : public platform::KernelDriver {
public:
    // A driver serves the hardware the program chose as it started.
    explicit DiagDriver(std::shared_ptr<hardware::HardwareSource> source);

    std::shared_ptr<platform::DeviceObject> Open(std::string_view name) override;
    bool MayName(std::string_view name) const override;

private:
    const std::shared_ptr<hardware::HardwareSource> m_source;
};

} // namespace drivers
