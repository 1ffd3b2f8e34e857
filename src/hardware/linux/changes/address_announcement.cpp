#include "hardware/linux/changes/address_announcement.h"

#include "hardware/linux/kernel/interface_addresses.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace hardware::linuxhost {
namespace {

// An ARP request for an address of the sender's own (RFC 5227's announcement).
struct ArpAnnouncement {
    arphdr header;
    unsigned char senderMac[protocol::kMacLength];
    unsigned char senderIp[4];
    unsigned char targetMac[protocol::kMacLength];
    unsigned char targetIp[4];
} __attribute__((packed));

} // namespace

void AnnounceStationAddress(const std::string& interface, const MacAddress& mac) {
    const unsigned index = ::if_nametoindex(interface.c_str());
    const auto addresses = AddressesOf(interface).ipv4;
    if (index == 0 || addresses.empty())
        return;
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd < 0)
        return;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = protocol::kMacLength;
    std::memset(to.sll_addr, 0xFF, protocol::kMacLength);
    for (const auto& address : addresses) {
        ArpAnnouncement frame{};
        frame.header.ar_hrd = htons(ARPHRD_ETHER);
        frame.header.ar_pro = htons(ETH_P_IP);
        frame.header.ar_hln = protocol::kMacLength;
        frame.header.ar_pln = 4;
        frame.header.ar_op = htons(ARPOP_REQUEST);
        std::memcpy(frame.senderMac, mac.data(), mac.size());
        if (::inet_pton(AF_INET, address.address.c_str(), frame.senderIp) != 1)
            continue;
        std::memcpy(frame.targetIp, frame.senderIp, 4);
        [[maybe_unused]] const auto sent = ::sendto(
            fd, &frame, sizeof frame, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    ::close(fd);
}

} // namespace hardware::linuxhost
