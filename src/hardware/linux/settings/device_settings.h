// The settings of a network device that its driver lets a user change, read and changed through
// the kernel's requests: link modes, flow control, offloads, rings, channels, wake-on-LAN, MTU
// and station address. A change is all or nothing: when the driver refuses one part, the parts
// changed before it are put back.
#pragma once

#include "hardware/linux/kernel/kernel_requests.h"
#include "hardware/mac_address.h"

#include <linux/ethtool.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hardware::linuxhost {

struct SpeedDuplex {
    std::uint32_t mbps = 0;
    bool full = true;
    bool operator==(const SpeedDuplex&) const = default;
};

struct LinkModes {
    std::vector<SpeedDuplex> supported; // the modes the device can run, slowest first
    bool canAutoneg = false;
    // The mode chosen, nothing for auto-negotiation over every supported mode. A mode below a
    // gigabit is forced; a faster one is the only one negotiated, as copper gigabit links are
    // never forced.
    std::optional<SpeedDuplex> chosen;
    std::vector<std::uint8_t> answer; // the whole ETHTOOL_GLINKSETTINGS answer, sent back altered
};

struct Offload {
    std::string name; // the kernel's feature name ("rx-gro")
    unsigned bit = 0;
    bool on = false;
};

struct Offloads {
    unsigned featureCount = 0;
    std::vector<Offload> changeable; // never the fixed ones
};

struct LinkLayer {
    int index = 0;   // the kernel's interface index
    bool up = false; // up as an administrator set it (IFF_UP), whatever the carrier
    // maxMtu 0: the driver sets no upper limit.
    std::uint32_t mtu = 0, minMtu = 0, maxMtu = 0;
    MacAddress address{};
    std::optional<MacAddress> permanent;
};

struct DeviceSettings {
    std::optional<LinkModes> link;
    std::optional<ethtool_pauseparam> pause;
    std::optional<Offloads> offloads;
    std::optional<ethtool_ringparam> rings;
    std::optional<ethtool_channels> channels;
    std::optional<ethtool_wolinfo> wol;
    bool wolWithheld = false; // the kernel tells wake-on-LAN to CAP_NET_ADMIN alone
    std::optional<LinkLayer> linkLayer;
};

// The interface's index, MTU and addresses, with one request; nothing when it is not there.
std::optional<LinkLayer> ReadLinkLayer(KernelRequests& kernel, const std::string& interface);
// The kernel's index of the named interface; nothing when there is none.
std::optional<int> InterfaceIndexOf(KernelRequests& kernel, const std::string& interface);
// The name the interface with that index has now; nothing when there is none.
std::optional<std::string> InterfaceNameOf(KernelRequests& kernel, int index);

// The features of the interface that a user may switch (never the fixed ones); nothing when the
// driver tells none.
std::optional<Offloads> ReadOffloads(KernelRequests& kernel, const std::string& interface);

// The link layer an RTM_NEWLINK message tells; nothing when it lacks the MTU or the address.
std::optional<LinkLayer> ParseLinkLayer(std::span<const std::uint8_t> message);

// What the device holds now; a setting its driver does not offer stays empty. dumped, when given,
// is the link layer as a link dump of this moment told it, and is not asked again.
DeviceSettings ReadDeviceSettings(KernelRequests& kernel, const std::string& interface,
                                  const LinkLayer* dumped = nullptr);

// Carries out a change that the driver takes only while the interface is down (it answered
// EBUSY): takes the interface down, makes the change, brings it up and puts back what the down
// destroyed. Returns the change's outcome.
using WhileDown = std::function<Outcome(const std::function<Outcome()>& change)>;

// Changes what differs between current and wanted on the running interface, one request per kind
// of setting; a change the driver takes only while down goes through whileDown (when there is
// none, it is refused). When one is refused, it and those made before it are put back in reverse
// order and the refusal is returned, its text naming what was refused and why.
Outcome ApplyDeviceSettings(KernelRequests& kernel, const std::string& interface,
                            const DeviceSettings& current, const DeviceSettings& wanted,
                            const WhileDown& whileDown);

// Puts back every kind of setting that differs between current and changed, in reverse order,
// sending current; for offloads the requests the kernel kept but could not honour go too. Fails
// naming what could not be put back.
Outcome RestoreDeviceSettings(KernelRequests& kernel, const std::string& interface,
                              const DeviceSettings& current, const DeviceSettings& changed,
                              const WhileDown& whileDown);

} // namespace hardware::linuxhost
