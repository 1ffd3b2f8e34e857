// The kernel's requests that go by the ethtool generic-netlink family or sysfs rather than an
// ioctl, as this system's kernel answers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hardware::linuxhost {

// Starts the interface's cable test and waits for the PHY's completion notice: its attributes in
// results. 0, or the errno of the refusal.
int RunKernelCableTest(const std::string& interface, std::vector<std::uint8_t>& results);

// Whether the interface's sysfs folder holds that entry.
bool SysfsInterfaceHas(const std::string& interface, const std::string& entry);

} // namespace hardware::linuxhost
