#include "core/adapter_changes.h"

#include "driver_channels/restart_device.h"
#include "framework/core/message_box.h"

#include "platform/last_error.h"

namespace core {

bool IsSupportedAdapter(const CNdisAdaper& adapter) {
    const BYTE both = ADAPTER_FLAG_PCI | ADAPTER_FLAG_PROTOCOL;
    return (adapter.m_byFlags & both) == both;
}

bool PropertiesDescribed(CNdisAdaper& adapter, HDEVINFO set) {
    return (adapter.m_byFlags & ADAPTER_FLAG_PCI) ||
           core::DriverDescribesParams(set, &adapter.m_DevInfoData);
}

PropertyChange RestartWithKeyValues(HDEVINFO set, CNdisAdaper& adapter) {
    const auto shown =
        framework::SetMessageBoxHandler([](const framework::MessageBoxRequest&) { return IDOK; });
    PropertyChange change;
    change.written = true;
    change.restarted = RestartDevice(set, &adapter.m_DevInfoData, DICS_PROPCHANGE) != FALSE;
    change.error = change.restarted ? ERROR_SUCCESS : GetLastError();
    framework::SetMessageBoxHandler(shown);
    return change;
}

PropertyChange ChangeAdapterProperties(HDEVINFO set, CNdisAdaper& adapter,
                                       const std::vector<CAdvancedParam*>& edited) {
    if (!core::WriteAdvancedParams(set, &adapter.m_DevInfoData, edited))
        return {};
    return RestartWithKeyValues(set, adapter);
}

} // namespace core
