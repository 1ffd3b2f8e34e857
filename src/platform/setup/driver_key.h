// A device's driver key, opened through the device installer with the access asked for and
// closed with the object.
#pragma once

#include "platform/registry/opened_key.h"
#include "platform/registry/registry_types.h"
#include "platform/setup/device_installation.h"

namespace platform {

class DriverKey {
public:
    DriverKey(HDEVINFO set, SP_DEVINFO_DATA* element, REGSAM access);

    bool IsOpen() const { return static_cast<bool>(m_key); }
    HKEY Get() const { return m_key.Get(); }

private:
    OpenedKey m_key;
};

} // namespace platform
