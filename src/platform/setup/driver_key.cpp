#include "platform/setup/driver_key.h"

#include "platform/registry/registry.h"

namespace platform {

DriverKey::DriverKey(HDEVINFO set, SP_DEVINFO_DATA* element, REGSAM access)
    : m_key(SetupDiOpenDevRegKey(set, element, DICS_FLAG_GLOBAL, 0, DIREG_DRV, access)) {}

DriverKey::~DriverKey() {
    if (IsOpen())
        RegCloseKey(m_key);
}

bool DriverKey::IsOpen() const {
    return m_key != nullptr && m_key != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
}

} // namespace platform
