// A device's driver key, opened through the device installer with the access asked for and
// closed with the object.
#pragma once

#include "platform/registry/registry_types.h"
#include "platform/setup/device_installation.h"

namespace platform {

class DriverKey {
public:
    DriverKey(HDEVINFO set, SP_DEVINFO_DATA* element, REGSAM access);
    ~DriverKey();
    DriverKey(const DriverKey&) = delete;
    DriverKey& operator=(const DriverKey&) = delete;

    bool IsOpen() const;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key;
};

} // namespace platform
