/*
 * Reads the settings a driver offers for an interface, by ethtool requests and route messages, and
 * writes changed ones back. Reading fills one DeviceSettings, where a kind the device lacks stays
 * empty; the writers build their requests from such values. One table pairs each kind's comparison
 * with its writer and sets the order. Applying walks it forward and, at the first refusal, puts
 * changed kinds back in reverse; restoring walks it backward and goes on past failures. Both
 * repeat a write with the interface down when the driver is busy and the caller gave a way to do
 * so.
 */
#include "hardware/linux/settings/device_settings.h"

#include "hardware/linux/kernel/route_message.h"
#include "hardware/linux/settings/queue_counts.h"

#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hardware::linuxhost {
namespace {

// A view, not a copy: the kernel's answer is written straight into value, which must outlive the
// span.
template <class T> std::span<std::uint8_t> BytesOf(T& value) {
    return {reinterpret_cast<std::uint8_t*>(&value), sizeof value};
}

// An ethtool query whose answer is one fixed structure; nothing when the driver has none.
template <class T>
std::optional<T> Query(KernelRequests& kernel, const std::string& interface, std::uint32_t command,
                       int* refusal = nullptr) {
    T value{};
    value.cmd = command;
    const int error = kernel.Ethtool(interface, BytesOf(value));
    if (refusal)
        *refusal = error;
    return error == 0 ? std::optional<T>(value) : std::nullopt;
}

struct ModeBit {
    unsigned bit;
    SpeedDuplex mode;
};

// The link modes a user picks by speed and duplex; media variants of one speed are one choice.
constexpr ModeBit kModeBits[] = {
    {ETHTOOL_LINK_MODE_10baseT_Half_BIT, {10, false}},
    {ETHTOOL_LINK_MODE_10baseT_Full_BIT, {10, true}},
    {ETHTOOL_LINK_MODE_100baseT_Half_BIT, {100, false}},
    {ETHTOOL_LINK_MODE_100baseT_Full_BIT, {100, true}},
    {ETHTOOL_LINK_MODE_1000baseT_Half_BIT, {1000, false}},
    {ETHTOOL_LINK_MODE_1000baseT_Full_BIT, {1000, true}},
    {ETHTOOL_LINK_MODE_1000baseKX_Full_BIT, {1000, true}},
    {ETHTOOL_LINK_MODE_1000baseX_Full_BIT, {1000, true}},
    {ETHTOOL_LINK_MODE_2500baseT_Full_BIT, {2500, true}},
    {ETHTOOL_LINK_MODE_2500baseX_Full_BIT, {2500, true}},
    {ETHTOOL_LINK_MODE_5000baseT_Full_BIT, {5000, true}},
    {ETHTOOL_LINK_MODE_10000baseT_Full_BIT, {10000, true}},
    {ETHTOOL_LINK_MODE_10000baseKX4_Full_BIT, {10000, true}},
    {ETHTOOL_LINK_MODE_10000baseKR_Full_BIT, {10000, true}},
    {ETHTOOL_LINK_MODE_25000baseCR_Full_BIT, {25000, true}},
    {ETHTOOL_LINK_MODE_40000baseCR4_Full_BIT, {40000, true}},
    {ETHTOOL_LINK_MODE_100000baseCR4_Full_BIT, {100000, true}},
};

ethtool_link_settings* LinkHeader(std::vector<std::uint8_t>& buffer) {
    return reinterpret_cast<ethtool_link_settings*>(buffer.data());
}

// The three masks behind the header: supported, advertised and the partner's, words each.
std::uint32_t* LinkMasks(std::vector<std::uint8_t>& buffer) {
    return reinterpret_cast<std::uint32_t*>(buffer.data() + sizeof(ethtool_link_settings));
}

// A bit past the end of the mask counts as clear, as a kernel with shorter masks does not know
// that mode. Bit 47 lies in word 1 at position 15: with one word it reads as false, with two it is
// looked up.
bool HasBit(const std::uint32_t* mask, unsigned words, unsigned bit) {
    return bit / 32 < words && ((mask[bit / 32] >> (bit % 32)) & 1);
}

void SetBit(std::uint32_t* mask, unsigned bit, bool on) {
    if (on)
        mask[bit / 32] |= 1u << (bit % 32);
    else
        mask[bit / 32] &= ~(1u << (bit % 32));
}

// From this speed in Mbit/s on, WriteLink does not force a chosen mode on a device that can
// negotiate but advertises it alone: gigabit over twisted pair needs negotiation.
constexpr std::uint32_t kNegotiatedOnlyFrom = 1000;

// The mode an answer shows chosen: the forced one, or the only one advertised beside others the
// device supports; nothing for auto-negotiation over them all.
std::optional<SpeedDuplex> ChosenMode(std::vector<std::uint8_t>& answer) {
    const ethtool_link_settings& settings = *LinkHeader(answer);
    // Without negotiation the speed and duplex in the header are the forced mode; a duplex that is
    // not full, unknown included, counts as half.
    if (settings.autoneg != AUTONEG_ENABLE)
        return SpeedDuplex{settings.speed, settings.duplex == DUPLEX_FULL};
    const auto words = static_cast<unsigned>(settings.link_mode_masks_nwords);
    const std::uint32_t* supported = LinkMasks(answer);
    const std::uint32_t* advertised = supported + words;
    std::vector<SpeedDuplex> offered, advertisedModes;
    for (const auto& [bit, mode] : kModeBits) {
        auto& list = HasBit(advertised, words, bit) ? advertisedModes : offered;
        if (HasBit(supported, words, bit) &&
            std::find(list.begin(), list.end(), mode) == list.end())
            list.push_back(mode);
    }
    // Compared by mode, not by bit: with 1000baseT advertised and 1000baseKX only supported, 1000
    // full stands in both lists and is not left out.
    const bool othersLeftOut = std::any_of(offered.begin(), offered.end(), [&](SpeedDuplex mode) {
        return std::find(advertisedModes.begin(), advertisedModes.end(), mode) ==
               advertisedModes.end();
    });
    // A device that supports 100 and 1000 full but advertises 1000 full alone has that mode
    // chosen. One that supports only 1000 full and advertises it leaves nothing out, so it counts
    // as plain auto-negotiation.
    if (advertisedModes.size() == 1 && othersLeftOut)
        return advertisedModes.front();
    return std::nullopt;
}

std::optional<LinkModes> ReadLinkModes(KernelRequests& kernel, const std::string& interface) {
    // The first request asks the size of the masks, the second reads them.
    std::vector<std::uint8_t> buffer(sizeof(ethtool_link_settings));
    LinkHeader(buffer)->cmd = ETHTOOL_GLINKSETTINGS;
    // The kernel answers a count it does not expect with its own, negated, and without masks. An
    // answer that is not negative gives no size to go on with.
    if (kernel.Ethtool(interface, buffer) != 0 || LinkHeader(buffer)->link_mode_masks_nwords >= 0)
        return std::nullopt;
    const int words = -LinkHeader(buffer)->link_mode_masks_nwords;
    // Three masks of 4-byte words: a count of 4 adds 48 bytes. The assignment also clears the
    // first answer and may move the buffer, so the header is looked up afresh.
    buffer.assign(sizeof(ethtool_link_settings) + 3 * static_cast<size_t>(words) * 4, 0);
    LinkHeader(buffer)->cmd = ETHTOOL_GLINKSETTINGS;
    LinkHeader(buffer)->link_mode_masks_nwords = static_cast<std::int8_t>(words);
    if (kernel.Ethtool(interface, buffer) != 0 ||
        LinkHeader(buffer)->link_mode_masks_nwords != words)
        return std::nullopt;
    const std::uint32_t* supported = LinkMasks(buffer);
    LinkModes modes;
    for (const auto& [bit, mode] : kModeBits)
        if (HasBit(supported, static_cast<unsigned>(words), bit) &&
            std::find(modes.supported.begin(), modes.supported.end(), mode) ==
                modes.supported.end())
            modes.supported.push_back(mode);
    std::sort(modes.supported.begin(), modes.supported.end(),
              [](auto a, auto b) { return a.mbps != b.mbps ? a.mbps < b.mbps : a.full < b.full; });
    modes.canAutoneg =
        HasBit(supported, static_cast<unsigned>(words), ETHTOOL_LINK_MODE_Autoneg_BIT);
    // A virtual device reports a speed but no mode to choose.
    if (modes.supported.empty() && !modes.canAutoneg)
        return std::nullopt;
    modes.chosen = ChosenMode(buffer);
    // Moved last, since ChosenMode and the supported pointer read the same buffer. WriteLink later
    // starts from this raw answer, which keeps header fields and mask bits that LinkModes does not
    // name.
    modes.answer = std::move(buffer);
    return modes;
}

// The kernel's feature names: lower-case words joined by dashes ("tx-tcp-segmentation").
bool IsFeatureName(const std::string& name) {
    return !name.empty() && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

} // namespace

// Takes three answers that must agree: how many features there are, their names, and their states.
// The position of a name in the second is the bit number of its state in the third.
std::optional<Offloads> ReadOffloads(KernelRequests& kernel, const std::string& interface) {
    // The answer's one count follows the structure.
    alignas(ethtool_sset_info)
        std::uint8_t setsBuffer[sizeof(ethtool_sset_info) + sizeof(std::uint32_t)] = {};
    auto* sets = reinterpret_cast<ethtool_sset_info*>(setsBuffer);
    sets->cmd = ETHTOOL_GSSET_INFO;
    sets->sset_mask = 1ULL << ETH_SS_FEATURES;
    constexpr unsigned kMostFeatures = 4096;
    std::uint32_t count = 0;
    // The kernel clears the mask bit of a string set the device does not have, and then no count
    // follows.
    if (kernel.Ethtool(interface, setsBuffer) != 0 ||
        !(sets->sset_mask & (1ULL << ETH_SS_FEATURES)))
        return std::nullopt;
    std::memcpy(&count, setsBuffer + sizeof(ethtool_sset_info), sizeof count);
    if (count == 0 || count > kMostFeatures)
        return std::nullopt;
    std::vector<std::uint8_t> strings(sizeof(ethtool_gstrings) + count * ETH_GSTRING_LEN);
    auto* names = reinterpret_cast<ethtool_gstrings*>(strings.data());
    names->cmd = ETHTOOL_GSTRINGS;
    names->string_set = ETH_SS_FEATURES;
    names->len = count;
    // Rounded up to whole blocks of 32 bits: 64 features take 2 blocks, 65 take 3.
    const unsigned blocks = (count + 31) / 32;
    std::vector<std::uint8_t> answer(sizeof(ethtool_gfeatures) +
                                     blocks * sizeof(ethtool_get_features_block));
    auto* features = reinterpret_cast<ethtool_gfeatures*>(answer.data());
    features->cmd = ETHTOOL_GFEATURES;
    features->size = blocks;
    if (kernel.Ethtool(interface, strings) != 0 || kernel.Ethtool(interface, answer) != 0)
        return std::nullopt;
    Offloads offloads;
    offloads.featureCount = count;
    const auto* text = reinterpret_cast<const char*>(strings.data() + sizeof(ethtool_gstrings));
    // The list built here skips bits, so each entry keeps its own bit number for WriteOffloads;
    // its place in the list does not tell it.
    for (unsigned bit = 0; bit < count; ++bit) {
        const ethtool_get_features_block& block = features->features[bit / 32];
        const std::uint32_t mask = 1u << (bit % 32);
        // Only what a user can switch is listed: a feature fixed by the driver is not available,
        // and one the kernel never lets change is marked so.
        if (!(block.available & mask) || (block.never_changed & mask))
            continue;
        // A name that fills its slot has no closing zero, so its length is measured within the
        // slot.
        std::string name(text + bit * ETH_GSTRING_LEN,
                         strnlen(text + bit * ETH_GSTRING_LEN, ETH_GSTRING_LEN));
        // A feature the kernel names oddly, or not at all, has no property of its own.
        if (IsFeatureName(name))
            offloads.changeable.push_back({std::move(name), bit, (block.active & mask) != 0});
    }
    return offloads;
}

// Gives nothing unless the reply holds both an MTU and an address of MacAddress's length, the two
// values the route steps can write; the limits and the permanent address may be missing.
std::optional<LinkLayer> ParseLinkLayer(std::span<const std::uint8_t> reply) {
    LinkLayer layer;
    LinkHeaderFields header;
    if (!ReadLinkHeader(reply, header))
        return std::nullopt;
    layer.index = header.index;
    layer.up = (header.flags & IFF_UP) != 0;
    bool hasMtu = false, hasAddress = false;
    ForEachLinkAttribute(reply, [&](unsigned short type, std::span<const std::uint8_t> data) {
        std::uint32_t number = 0;
        if (data.size() == sizeof number)
            std::memcpy(&number, data.data(), sizeof number);
        switch (type) {
        case IFLA_MTU:
            layer.mtu = number;
            hasMtu = data.size() == sizeof number;
            break;
        case IFLA_MIN_MTU:
            layer.minMtu = number;
            break;
        case IFLA_MAX_MTU:
            layer.maxMtu = number;
            break;
        case IFLA_ADDRESS:
        case IFLA_PERM_ADDRESS:
            if (data.size() == layer.address.size()) {
                MacAddress mac;
                std::memcpy(mac.data(), data.data(), mac.size());
                // A permanent address of all zeros means that none is known, and is not taken.
                if (type == IFLA_ADDRESS)
                    layer.address = mac, hasAddress = true;
                else if (mac != MacAddress{})
                    layer.permanent = mac;
            }
            break;
        default:
            break;
        }
    });
    if (!hasMtu || !hasAddress)
        return std::nullopt;
    return layer;
}

std::optional<LinkLayer> ReadLinkLayer(KernelRequests& kernel, const std::string& interface) {
    RouteMessage request(RTM_GETLINK, interface);
    // The settings need no counters: the kernel gathers none (a start reads every interface).
    request.AddU32(IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS);
    std::vector<std::uint8_t> reply;
    std::string refusal;
    if (kernel.Route(request.Bytes(), reply, refusal) != 0)
        return std::nullopt;
    return ParseLinkLayer(reply);
}

namespace {

// Sets the device to `to` where it differs from `from`; a refusal in the driver's own words.
using WriteStep = Outcome (*)(KernelRequests&, const std::string&, const DeviceSettings& to,
                              const DeviceSettings& from);
using Differs = bool (*)(const DeviceSettings&, const DeviceSettings&);

// One kind of setting that can be changed by itself. differs must be true only when both sides
// hold the kind, as the writers dereference it without a check.
struct Step {
    const char* what;
    Differs differs;
    WriteStep write;
    // The kernel may keep part of a request it answered with a refusal: put back even then.
    bool requestsLinger = false;
};

// value is a copy, so neither the command nor what the kernel writes back reaches the caller's
// settings.
template <class T>
Outcome Send(KernelRequests& kernel, const std::string& interface, T value, std::uint32_t command) {
    value.cmd = command;
    return KernelAnswer(kernel.Ethtool(interface, BytesOf(value)));
}

Outcome WriteLink(KernelRequests& kernel, const std::string& interface, const DeviceSettings& to,
                  const DeviceSettings&) {
    const LinkModes& link = *to.link;
    std::vector<std::uint8_t> buffer = link.answer;
    ethtool_link_settings& settings = *LinkHeader(buffer);
    settings.cmd = ETHTOOL_SLINKSETTINGS;
    // Putting back what was read sends it as it came.
    if (ChosenMode(buffer) == link.chosen)
        return KernelAnswer(kernel.Ethtool(interface, buffer));
    const auto& mode = link.chosen;
    // 100 full is forced here. 1000 full on a device that can negotiate goes on below instead, and
    // is forced only where negotiation is missing.
    if (mode && !(mode->mbps >= kNegotiatedOnlyFrom && link.canAutoneg)) {
        settings.autoneg = AUTONEG_DISABLE;
        settings.speed = mode->mbps;
        settings.duplex = mode->full ? DUPLEX_FULL : DUPLEX_HALF;
        return KernelAnswer(kernel.Ethtool(interface, buffer));
    }
    // Auto-negotiation advertises every mode the device supports, or the one chosen alone.
    settings.autoneg = AUTONEG_ENABLE;
    const auto words = static_cast<size_t>(settings.link_mode_masks_nwords);
    std::uint32_t* advertised = LinkMasks(buffer) + words;
    // Starting from everything supported, rather than from what was advertised, lets a return to
    // full negotiation bring back modes that an earlier choice had removed. Bits outside
    // kModeBits, such as those for pause, stay set where supported.
    std::copy_n(LinkMasks(buffer), words, advertised);
    if (mode)
        for (const auto& [bit, known] : kModeBits)
            if (known != *mode)
                SetBit(advertised, bit, false);
    return KernelAnswer(kernel.Ethtool(interface, buffer));
}

Outcome WriteOffloads(KernelRequests& kernel, const std::string& interface,
                      const DeviceSettings& to, const DeviceSettings& from) {
    const unsigned blocks = (to.offloads->featureCount + 31) / 32;
    std::vector<std::uint8_t> buffer(sizeof(ethtool_sfeatures) +
                                     blocks * sizeof(ethtool_set_features_block));
    auto* request = reinterpret_cast<ethtool_sfeatures*>(buffer.data());
    request->cmd = ETHTOOL_SFEATURES;
    request->size = blocks;
    // The lists are paired by position, so they must hold the same features in the same order; the
    // step's comparison lets only lists of equal length come here.
    for (size_t i = 0; i < to.offloads->changeable.size(); ++i) {
        const Offload& offload = to.offloads->changeable[i];
        if (offload.on == from.offloads->changeable[i].on)
            continue;
        ethtool_set_features_block& block = request->features[offload.bit / 32];
        // valid names the bits this request touches and requested their new value, so an offload
        // to switch off has only its valid bit set. Bit 37 is bit 5 of block 1.
        block.valid |= 1u << (offload.bit % 32);
        if (offload.on)
            block.requested |= 1u << (offload.bit % 32);
    }
    // The kernel keeps a request it cannot honour yet (another offload it needs is off) and
    // settles the rest itself: whether each value took is judged by reading the device back.
    return KernelAnswer(kernel.Ethtool(interface, buffer));
}

Outcome WriteMtu(KernelRequests& kernel, const std::string& interface, const DeviceSettings& to,
                 const DeviceSettings&) {
    RouteMessage request(RTM_NEWLINK, interface);
    request.AddU32(IFLA_MTU, to.linkLayer->mtu);
    return ChangeRoute(kernel, request.Bytes());
}

Outcome WriteAddress(KernelRequests& kernel, const std::string& interface, const DeviceSettings& to,
                     const DeviceSettings&) {
    RouteMessage request(RTM_NEWLINK, interface);
    request.Add(IFLA_ADDRESS, to.linkLayer->address);
    return ChangeRoute(kernel, request.Bytes());
}

// A kind of setting that one ethtool structure sets whole.
template <auto Field, std::uint32_t Command>
Outcome WriteWhole(KernelRequests& kernel, const std::string& interface, const DeviceSettings& to,
                   const DeviceSettings&) {
    // The whole structure is sent, so members that the step does not compare go out as they stand
    // in to.
    return Send(kernel, interface, *(to.*Field), Command);
}

// A kind missing on either side is no difference, so it is not written: what could not be read
// cannot be put back.
template <class T> bool Both(const std::optional<T>& a, const std::optional<T>& b) {
    return a.has_value() && b.has_value();
}

// The kinds of settings in the order they are changed; undone in the reverse order.
const Step kSteps[] = {
    {"link speed and duplex",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.link, b.link) && a.link->chosen != b.link->chosen;
     },
     WriteLink},
    {"flow control",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.pause, b.pause) &&
                (a.pause->rx_pause != b.pause->rx_pause || a.pause->tx_pause != b.pause->tx_pause);
     },
     WriteWhole<&DeviceSettings::pause, ETHTOOL_SPAUSEPARAM>},
    {"offloads",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         if (!Both(a.offloads, b.offloads))
             return false;
         const auto& x = a.offloads->changeable;
         const auto& y = b.offloads->changeable;
         // Lists of different length count as no difference, since WriteOffloads could not pair
         // their entries.
         return x.size() == y.size() &&
                !std::equal(x.begin(), x.end(), y.begin(),
                            [](const Offload& p, const Offload& q) { return p.on == q.on; });
     },
     WriteOffloads, true},
    {"ring sizes",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.rings, b.rings) && CountsDiffer(*a.rings, *b.rings, kRingCounts);
     },
     WriteWhole<&DeviceSettings::rings, ETHTOOL_SRINGPARAM>},
    {"channels",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.channels, b.channels) &&
                CountsDiffer(*a.channels, *b.channels, kChannelCounts);
     },
     WriteWhole<&DeviceSettings::channels, ETHTOOL_SCHANNELS>},
    {"wake-on-LAN",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.wol, b.wol) && a.wol->wolopts != b.wol->wolopts;
     },
     WriteWhole<&DeviceSettings::wol, ETHTOOL_SWOL>},
    {"MTU",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.linkLayer, b.linkLayer) && a.linkLayer->mtu != b.linkLayer->mtu;
     },
     WriteMtu},
    {"network address",
     [](const DeviceSettings& a, const DeviceSettings& b) {
         return Both(a.linkLayer, b.linkLayer) && a.linkLayer->address != b.linkLayer->address;
     },
     WriteAddress},
};

// One step's request on the running interface; one that the driver takes only while the
// interface is down (EBUSY) is made again that way when the caller allows it.
Outcome WriteLive(KernelRequests& kernel, const std::string& interface, const Step& step,
                  const DeviceSettings& to, const DeviceSettings& from,
                  const WhileDown& whileDown) {
    Outcome result = step.write(kernel, interface, to, from);
    // Without a whileDown the busy refusal goes back to the caller as it is; a result other than
    // EBUSY is final in either case.
    if (result.Errno() != EBUSY || !whileDown)
        return result;
    return whileDown([&] { return step.write(kernel, interface, to, from); });
}

} // namespace

std::optional<int> InterfaceIndexOf(KernelRequests& kernel, const std::string& interface) {
    const auto layer = ReadLinkLayer(kernel, interface);
    return layer ? std::optional<int>(layer->index) : std::nullopt;
}

std::optional<std::string> InterfaceNameOf(KernelRequests& kernel, int index) {
    // The name is left empty because the index alone picks the interface; an index of 0 or below
    // is turned down before anything is sent.
    RouteMessage request(RTM_GETLINK, "");
    request.SetIndex(index);
    std::vector<std::uint8_t> reply;
    std::string refusal;
    if (index <= 0 || kernel.Route(request.Bytes(), reply, refusal) != 0)
        return std::nullopt;
    std::optional<std::string> name;
    ForEachLinkAttribute(reply, [&](std::uint16_t type, std::span<const std::uint8_t> data) {
        if (type == IFLA_IFNAME)
            name = std::string(reinterpret_cast<const char*>(data.data()),
                               strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    });
    return name;
}

// Each kind is read by itself, so one that fails stays empty and the rest are still filled. A
// dumped link layer, if the caller has one, saves a route request.
DeviceSettings ReadDeviceSettings(KernelRequests& kernel, const std::string& interface,
                                  const LinkLayer* dumped) {
    DeviceSettings settings;
    settings.link = ReadLinkModes(kernel, interface);
    settings.pause = Query<ethtool_pauseparam>(kernel, interface, ETHTOOL_GPAUSEPARAM);
    settings.offloads = ReadOffloads(kernel, interface);
    settings.rings = Query<ethtool_ringparam>(kernel, interface, ETHTOOL_GRINGPARAM);
    // Emptied when nothing is offered, which makes the ring step see no difference and write
    // nothing; channels and wake-on-LAN below are treated alike.
    if (settings.rings && NoneOffered(*settings.rings, kRingCounts))
        settings.rings.reset();
    settings.channels = Query<ethtool_channels>(kernel, interface, ETHTOOL_GCHANNELS);
    if (settings.channels && NoneOffered(*settings.channels, kChannelCounts))
        settings.channels.reset();
    int refusal = 0;
    settings.wol = Query<ethtool_wolinfo>(kernel, interface, ETHTOOL_GWOL, &refusal);
    // Keeps a reading refused for want of rights apart from a device without wake-on-LAN, since
    // both leave wol empty.
    settings.wolWithheld = refusal == EPERM || refusal == EACCES;
    if (settings.wol && settings.wol->supported == 0)
        settings.wol.reset();
    settings.linkLayer =
        dumped ? std::optional<LinkLayer>(*dumped) : ReadLinkLayer(kernel, interface);
    return settings;
}

Outcome ApplyDeviceSettings(KernelRequests& kernel, const std::string& interface,
                            const DeviceSettings& current, const DeviceSettings& wanted,
                            const WhileDown& whileDown) {
    std::vector<const Step*> done;
    for (const Step& step : kSteps) {
        if (!step.differs(current, wanted))
            continue;
        const Outcome written = WriteLive(kernel, interface, step, wanted, current, whileDown);
        if (written) {
            done.push_back(&step);
            continue;
        }
        // The refusal's own code stands; what failed while putting back is added to its text.
        Outcome refused =
            written.Said(interface + " refused the new " + step.what + ": " + written.Text());
        // A driver may have taken part of a request before refusing it, so the device itself is
        // asked. No dumped layer is passed: the MTU and address must be those of this moment.
        const DeviceSettings now = ReadDeviceSettings(kernel, interface);
        if (step.requestsLinger || step.differs(now, current))
            done.push_back(&step);
        // If flow control and ring sizes took and the MTU was refused, ring sizes go back first,
        // then flow control; the MTU comes before both if it no longer reads as in current.
        for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
            // The two states change places. The difference is still taken against wanted, so
            // WriteOffloads names every offload that was to change, whether or not it took.
            const Outcome put = WriteLive(kernel, interface, **undo, current, wanted, whileDown);
            refused.Add(put.Said("putting back the " + std::string((*undo)->what) +
                                 " failed too: " + put.Text()));
        }
        return refused;
    }
    return Outcome::Done();
}

Outcome RestoreDeviceSettings(KernelRequests& kernel, const std::string& interface,
                              const DeviceSettings& current, const DeviceSettings& changed,
                              const WhileDown& whileDown) {
    Outcome failures;
    for (auto step = std::rbegin(kSteps); step != std::rend(kSteps); ++step) {
        if (!step->differs(current, changed))
            continue;
        // Here current is the state to return to and changed the one to leave. A failure does not
        // end the loop, unlike in ApplyDeviceSettings: the remaining kinds still go back, and what
        // failed is gathered in one outcome.
        const Outcome put = WriteLive(kernel, interface, *step, current, changed, whileDown);
        failures.Add(
            put.Said("putting back the " + std::string(step->what) + " failed: " + put.Text()));
    }
    return failures;
}

} // namespace hardware::linuxhost
