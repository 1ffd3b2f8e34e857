// Every IPv4 and IPv6 address of one of this host's interfaces, with its prefix length.
#pragma once

#include <string>
#include <vector>

namespace hardware::linuxhost {

struct InterfaceAddress {
    std::string address; // "192.0.2.2", "fe80::1"
    int prefixLength = 0;
};

struct InterfaceAddresses {
    std::vector<InterfaceAddress> ipv4;
    std::vector<InterfaceAddress> ipv6;
};

// As the kernel lists them now; none for an interface this host does not have.
InterfaceAddresses AddressesOf(const std::string& interface);

} // namespace hardware::linuxhost
