// Chkdrv20, the diagnostic driver: the device "\\.\Chkdrv20", answering its I/O controls (PCI
// configuration, registers, PHY, station address, self-tests, auto-negotiation) from the
// hardware source.
#pragma once

#include "protocol/driver_protocol.h"
#include "platform/kernel_driver.h"

namespace drivers {

constexpr const char* kDiagServiceName = "Chkdrv20";


class DiagDriver : public platform::KernelDriver {
public:
    std::shared_ptr<platform::DeviceObject> Open(const std::string& name) override;
};

} // namespace drivers
