// How this host's devices are named to the platform: the instance id "LINUX\NET\eth0" and the
// NetCfgInstanceId "{eth0}", each made from the interface's name and read back into it.
#pragma once

#include <net/if.h>

#include <optional>
#include <string>

namespace hardware::linuxhost {

inline constexpr const char* kInstancePrefix = "LINUX\\NET\\";

inline std::string InstanceIdOf(const std::string& interface) {
    return kInstancePrefix + interface;
}

// The interface ("eth0") of a device this host lists; empty for any other instance id.
inline std::string InterfaceOfInstance(const std::string& instanceId) {
    const std::string prefix = kInstancePrefix;
    return instanceId.compare(0, prefix.size(), prefix) == 0 ? instanceId.substr(prefix.size())
                                                             : std::string();
}

inline std::string NetCfgInstanceIdOf(const std::string& interface) {
    return "{" + interface + "}";
}

// The interface a NetCfgInstanceId "{eth0}" names; a GUID, too long for an interface's name, is
// another device's (a lab's, say) and is never taken for one of ours.
inline std::optional<std::string> InterfaceOfNetCfgInstanceId(const std::string& id) {
    if (id.size() < 3 || id.size() - 2 >= IFNAMSIZ || id.front() != '{' || id.back() != '}')
        return std::nullopt;
    return id.substr(1, id.size() - 2);
}

} // namespace hardware::linuxhost
