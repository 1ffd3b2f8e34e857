// What a host adapter's driver lets a user change, as the advanced properties of its driver key
// describe them (Ndi\params): a name, the text a user reads, the values allowed, and the value
// the device holds now as the key stores it. Each also takes a value read from the key into the
// settings the device is to be given.
#pragma once

#include "hardware/linux/settings/device_settings.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hardware::linuxhost {

enum class HostParamKind { Enum, Int, Edit };

// The wake-on-LAN property, which the kernel tells only to a caller with CAP_NET_ADMIN.
inline constexpr const char* kWakeOnLanParam = "WakeOnLan";

struct HostParam {
    std::string name;
    std::string description;
    HostParamKind kind = HostParamKind::Enum;
    std::vector<std::pair<std::string, std::string>> choices; // stored value, text
    long long min = 0, max = 0;
    bool optional = false;
    std::string value;
    // Puts the key's value (nothing when absent) into wanted; false, with the reason, when the
    // value is none the device could take.
    bool Take(const std::optional<std::string>& value, DeviceSettings& wanted,
              std::string& error) const {
        return take(*this, value, wanted, error);
    }
    // Take's work, handed the property itself: what it checks against is not copied into it.
    std::function<bool(const HostParam& self, const std::optional<std::string>& value,
                       DeviceSettings& wanted, std::string& error)>
        take;
};

// In the order the properties are listed.
std::vector<HostParam> DescribeHostParams(const DeviceSettings& device);
// Each property's name and value alone, in the same order: what a digest of the device's
// settings needs, without the descriptions.
std::vector<std::pair<std::string, std::string>> HostParamValues(DeviceSettings device);

// The keyword the kind has in Ndi\params.
const char* HostParamKindName(HostParamKind kind);

} // namespace hardware::linuxhost
