#include "core/adapter_changes.h"

#include "core/adapter_names.h"
#include "driver_channels/restart_device.h"
#include "framework/core/message_box.h"
#include "hardware/linux/changes/key_intent.h"
#include "hardware/linux/inventory/host_installation.h"
#include "hardware/selection/hardware_selection.h"

#include "platform/last_error.h"

namespace core {
namespace {

// The interface of a host adapter, whose kept values the machine's host code keeps; empty for
// a lab device, whose driver reads its key as it is.
std::string HostInterfaceOf(const CNdisAdaper& adapter) {
    return hardware::HostChosen() ? InterfaceName(adapter) : std::string();
}

} // namespace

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

bool HasKeptProperties(CNdisAdaper& adapter) {
    const std::string interface = HostInterfaceOf(adapter);
    return interface.empty() || hardware::linuxhost::HasRequestedValues(interface);
}

PropertyChange ApplyKeptProperties(HDEVINFO set, CNdisAdaper& adapter, std::string& why) {
    if (const std::string interface = HostInterfaceOf(adapter); !interface.empty())
        if (const hardware::Outcome put = hardware::linuxhost::PutBackRequestedValues(interface);
            !put) {
            why = put.Text();
            return {};
        }
    return RestartWithKeyValues(set, adapter);
}

PropertyChange ChangeAdapterProperties(HDEVINFO set, CNdisAdaper& adapter,
                                       const std::vector<CAdvancedParam*>& edited) {
    // A host device's key takes the values only behind a durable intent: a set killed before
    // the device took them leaves nothing the next start would show, or a boot push, as taken.
    std::unique_ptr<hardware::linuxhost::KeyIntent> intent;
    if (const std::string interface = HostInterfaceOf(adapter); !interface.empty()) {
        std::vector<std::string> names;
        for (const CAdvancedParam* param : edited)
            names.push_back(param->m_strName);
        hardware::Outcome refusal;
        intent = hardware::linuxhost::KeyIntent::Begin(
            hardware::linuxhost::DriverKeyPathOf(interface), names, refusal);
        if (!intent)
            return {false, false, refusal.Code()};
    }
    if (!core::WriteAdvancedParams(set, &adapter.m_DevInfoData, edited))
        return {};
    return RestartWithKeyValues(set, adapter);
}

} // namespace core
