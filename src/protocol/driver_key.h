// A network device's driver key, below the network class's key: the names of its values and of
// the advanced properties its driver describes (Ndi\params), as both hardware sources write them
// and the system's classes read them. A misspelt name here would read as a missing value.
#pragma once

#include "platform/setup/device_installer.h"

#include <string>

namespace protocol::driver_key {

// The network class's key below HKLM, and the driver key ("0003") of one device below it.
inline std::string ClassKeyPath() {
    return std::string(platform::kClassKeyRoot) + platform::kNetClassGuidText;
}
inline std::string DriverKeyPath(const std::string& driverKey) {
    return ClassKeyPath() + "\\" + driverKey;
}

// The driver key's own values.
constexpr const char* kNetCfgInstanceId = "NetCfgInstanceId";
constexpr const char* kBusType = "BusType";
constexpr const char* kDriverDesc = "DriverDesc";
constexpr const char* kProviderName = "ProviderName";
constexpr const char* kDriverDate = "DriverDate";
constexpr const char* kDriverVersion = "DriverVersion";
constexpr const char* kFirmwareVersion = "FirmwareVersion";
constexpr const char* kInfPath = "InfPath";
constexpr const char* kInfSection = "InfSection";
constexpr const char* kInfSectionExt = "InfSectionExt";
// Set on the key of a device of a bus (one that is unplugged and comes back): the key outlives
// the device's absence.
constexpr const char* kHasDevice = "HasDevice";

// The advanced properties: one subkey each below kParams, named as the property's value in the
// driver key itself.
constexpr const char* kParams = "Ndi\\params";
constexpr const char* kParamDesc = "ParamDesc";
constexpr const char* kParamType = "type";
constexpr const char* kParamDefault = "default";
constexpr const char* kParamMin = "Min";
constexpr const char* kParamMax = "Max";
constexpr const char* kParamOptional = "Optional";
// The subkey of an enumeration's choices: value name, text shown.
constexpr const char* kParamChoices = "enum";
// Kept by this host's source beside a description: the value the device held at the last
// refresh, and the value a user asked of it and it took.
constexpr const char* kParamInEffect = "InEffect";
constexpr const char* kParamRequested = "Requested";

// The kinds of property, as kParamType names them.
constexpr const char* kTypeEnum = "enum";
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeEdit = "edit";

// The key below which a driver key describes its properties, and one property's description.
inline std::string ParamsPath(const std::string& driverKeyPath) {
    return driverKeyPath + "\\" + kParams;
}
inline std::string ParamPath(const std::string& driverKeyPath, const std::string& name) {
    return ParamsPath(driverKeyPath) + "\\" + name;
}

} // namespace protocol::driver_key
