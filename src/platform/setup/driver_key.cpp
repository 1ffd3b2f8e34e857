#include "platform/setup/driver_key.h"

#include "platform/registry/registry.h"

namespace platform {
namespace {

// The installer answers a key it could not open as INVALID_HANDLE_VALUE, which is never closed.
HKEY Opened(HKEY key) {
    return key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE) ? nullptr : key;
}

} // namespace

DriverKey::DriverKey(HDEVINFO set, SP_DEVINFO_DATA* element, REGSAM access)
    : m_key(Opened(SetupDiOpenDevRegKey(set, element, DICS_FLAG_GLOBAL, 0, DIREG_DRV, access))) {}

} // namespace platform
