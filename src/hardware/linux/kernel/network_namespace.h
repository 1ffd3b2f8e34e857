// Which network namespace this process is in, told by what the kernel never gives two living
// namespaces at once: the device and inode of its nsfs file. Interface indexes count per
// namespace, so an index alone names no interface of the machine.
#pragma once

#include <optional>
#include <string>

namespace hardware::linuxhost {

struct NetworkNamespace {
    unsigned long long device = 0, inode = 0;
    bool operator==(const NetworkNamespace&) const = default;
    // "DEVICE:INODE", as a journal keeps it.
    std::string Text() const;
    static std::optional<NetworkNamespace> Parse(const std::string& text);
};

std::optional<NetworkNamespace> CurrentNetworkNamespace();

// Whether a process or a named namespace (ip netns) still holds it; nothing when that cannot be
// told (a process this account may not look into).
std::optional<bool> NetworkNamespaceLives(const NetworkNamespace& wanted);

} // namespace hardware::linuxhost
