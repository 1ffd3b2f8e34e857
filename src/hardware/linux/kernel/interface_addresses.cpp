/*
 * Asks the C library for this host's whole address list, picks out one interface's IPv4 and IPv6
 * entries and returns each as text with its prefix length. Without a name, or when the list cannot
 * be read, the result is empty.
 */
#include "hardware/linux/kernel/interface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <bitset>
#include <cstring>
#include <string>

namespace hardware::linuxhost {
namespace {

int PrefixLength(const sockaddr* mask) {
    if (!mask)
        return 0;
    const auto* bytes = mask->sa_family == AF_INET
                            ? reinterpret_cast<const unsigned char*>(
                                  &reinterpret_cast<const sockaddr_in*>(mask)->sin_addr)
                            : reinterpret_cast<const unsigned char*>(
                                  &reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
    const size_t size = mask->sa_family == AF_INET ? 4 : 16;
    int bits = 0;
    for (size_t i = 0; i < size; ++i)
        bits += static_cast<int>(std::bitset<8>(bytes[i]).count());
    return bits;
}

} // namespace

InterfaceAddresses AddressesOf(const std::string& interface) {
    InterfaceAddresses found;
    ifaddrs* list = nullptr;
    if (interface.empty() || getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An IPv4 address with a label comes under the label ("va:1"); no interface name has a
        // colon, so what stands before one is the interface's.
        if (!entry->ifa_addr || !entry->ifa_name ||
            interface != std::string(entry->ifa_name).substr(0, std::strcspn(entry->ifa_name, ":")))
            continue;
        // The list also has entries of other families, such as the link-layer one, which inet_ntop
        // cannot turn into text.
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            family == AF_INET
                ? static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
        if (!inet_ntop(family, address, text, sizeof text))
            continue;
        (family == AF_INET ? found.ipv4 : found.ipv6)
            .push_back({text, PrefixLength(entry->ifa_netmask)});
    }
    // The C library allocated the list; the texts were copied into found, so nothing there points
    // into it.
    freeifaddrs(list);
    return found;
}

} // namespace hardware::linuxhost
