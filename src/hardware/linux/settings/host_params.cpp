/*
 * Turns a device's settings into a list of named properties with text values, and text values back
 * into settings. DescribeHostParams runs the Add functions, each of which skips a setting the
 * device lacks and builds properties mostly through EnumParam or IntParam. Those two check a value
 * before a small setter, given by the Add function, writes it into wanted. The setters write
 * straight into wanted's optional parts, so wanted must hold the same parts as the settings
 * described, as a copy of them does. HostParamValues gives the same names and values without
 * describing the offloads.
 */
#include "hardware/linux/settings/host_params.h"

#include "hardware/linux/settings/queue_counts.h"
#include "protocol/driver_key.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace hardware::linuxhost {
namespace {

using Choices = std::vector<std::pair<std::string, std::string>>;

// The offloads by the names users know them by; any other keeps the kernel's name.
const std::map<std::string, std::string> kOffloadTexts = {
    {"rx-checksum", "Receive Checksum Offload"},
    {"tx-checksum-ipv4", "Transmit Checksum Offload (IPv4)"},
    {"tx-checksum-ipv6", "Transmit Checksum Offload (IPv6)"},
    {"tx-checksum-ip-generic", "Transmit Checksum Offload"},
    {"tx-checksum-sctp", "Transmit Checksum Offload (SCTP)"},
    {"tx-scatter-gather", "Scatter-Gather"},
    {"tx-scatter-gather-fraglist", "Scatter-Gather Fragment Lists"},
    {"tx-tcp-segmentation", "Large Send Offload (IPv4)"},
    {"tx-tcp6-segmentation", "Large Send Offload (IPv6)"},
    {"tx-tcp-ecn-segmentation", "Large Send Offload with ECN"},
    {"tx-tcp-mangleid-segmentation", "Large Send Offload, IP IDs Changed"},
    {"tx-generic-segmentation", "Generic Segmentation Offload"},
    {"tx-udp-segmentation", "UDP Segmentation Offload"},
    {"rx-gro", "Generic Receive Offload"},
    {"rx-gro-hw", "Hardware Receive Offload"},
    {"rx-gro-list", "Receive Offload Lists"},
    {"rx-udp-gro-forwarding", "UDP Receive Offload Forwarding"},
    {"rx-lro", "Large Receive Offload"},
    {"rx-vlan-hw-parse", "VLAN Receive Offload"},
    {"tx-vlan-hw-insert", "VLAN Transmit Offload"},
    {"rx-vlan-filter", "VLAN Filter"},
    {"rx-hashing", "Receive Hashing"},
    {"rx-ntuple-filter", "Receive Flow Filters"},
    {"tx-nocache-copy", "No-Cache Copy"},
    {"rx-fcs", "Receive Frame Check Sequence"},
    {"rx-all", "Receive All Frames"},
    {"loopback", "Loopback"},
};

// The wake-on-LAN events, by the letters ethtool gives them.
struct WakeEvent {
    std::uint32_t bit;
    char letter;
    const char* text;
};
// The order of the rows fixes the order of letters and texts in WakeLetters and WakeText, and so
// the stored value. Changing it would make the same options read as a different text.
constexpr WakeEvent kWakeEvents[] = {
    {WAKE_PHY, 'p', "Link Change"}, {WAKE_UCAST, 'u', "Unicast"}, {WAKE_MCAST, 'm', "Multicast"},
    {WAKE_BCAST, 'b', "Broadcast"}, {WAKE_ARP, 'a', "ARP"},       {WAKE_MAGIC, 'g', "Magic Packet"},
};

// WAKE_MAGIC with WAKE_PHY gives "pg", in table order; no event gives "d". A bit without a row
// adds no letter.
std::string WakeLetters(std::uint32_t options) {
    std::string letters;
    for (const auto& event : kWakeEvents)
        if (options & event.bit)
            letters += event.letter;
    return letters.empty() ? "d" : letters;
}

std::string WakeText(std::uint32_t options) {
    std::string text;
    for (const auto& event : kWakeEvents)
        if (options & event.bit)
            text += (text.empty() ? "" : " & ") + std::string(event.text);
    return text.empty() ? "Disabled" : text;
}

// The reverse of WakeLetters. The order of letters and repeats do not matter: "gp" and "pg" give
// the same options. "d" counts only when it stands alone, since it has no row in the table: "dg"
// gives nothing, as does an empty text.
std::optional<std::uint32_t> WakeOptions(const std::string& letters) {
    std::uint32_t options = 0;
    if (letters == "d")
        return options;
    for (char letter : letters) {
        auto event = std::find_if(std::begin(kWakeEvents), std::end(kWakeEvents),
                                  [&](const WakeEvent& e) { return e.letter == letter; });
        if (event == std::end(kWakeEvents))
            return std::nullopt;
        options |= event->bit;
    }
    return letters.empty() ? std::nullopt : std::optional<std::uint32_t>(options);
}

// The stored form of a mode: 1000 at full duplex is "1000F", 100 at half is "100H". The setter in
// AddLinkParams takes it apart again, so both must change together.
std::string ModeValue(SpeedDuplex mode) {
    return std::to_string(mode.mbps) + (mode.full ? "F" : "H");
}

std::string ModeText(SpeedDuplex mode) {
    return std::to_string(mode.mbps) + " Mbps " + (mode.full ? "Full" : "Half") + " Duplex";
}

constexpr const char* kAuto = "auto";

// An enum property's take: the value must be one of its choices, then set does the rest. Set is
// a lambda of its own type, kept in take without a copy of the property's name or choices.
template <class Set>
HostParam EnumParam(std::string name, std::string description, Choices choices, std::string value,
                    Set set) {
    HostParam param{std::move(name),
                    std::move(description),
                    HostParamKind::Enum,
                    std::move(choices),
                    0,
                    0,
                    false,
                    std::move(value),
                    nullptr};
    // The choices are read from self at the time of the call, so a property that is copied or
    // moved still checks against its own.
    param.take = [set](const HostParam& self, const std::optional<std::string>& value,
                       DeviceSettings& wanted, std::string& error) {
        // A value absent from the key asks for nothing: wanted keeps what it held, and that is no
        // error.
        if (!value)
            return true;
        // The match is exact, case included. The setters rely on it: they take the text apart
        // without checking its form again.
        if (std::none_of(self.choices.begin(), self.choices.end(),
                         [&](const auto& choice) { return choice.first == *value; })) {
            error = self.name + ": \"" + *value + "\" is none of its choices";
            return false;
        }
        set(*value, wanted);
        return true;
    };
    return param;
}

// An int property's take: a whole number within the limits the property describes (those the
// driver told), judged before anything is sent: a number past them, or past what the kernel's
// field holds, is refused rather than cut to fit.
template <class Set>
HostParam IntParam(std::string name, std::string description, long long min, long long max,
                   std::uint32_t value, Set set) {
    HostParam param{std::move(name),
                    std::move(description),
                    HostParamKind::Int,
                    {},
                    min,
                    max,
                    false,
                    std::to_string(value),
                    nullptr};
    param.take = [set](const HostParam& self, const std::optional<std::string>& value,
                       DeviceSettings& wanted, std::string& error) {
        if (!value)
            return true;
        unsigned long long number = 0;
        const char* end = value->data() + value->size();
        // An unsigned number takes no sign, so "-5" stops at its first character, and "12k" stops
        // at the k; both are refused here. A number too large for the type is still read to its
        // last digit, so it passes this test and is caught through fault below, with the range as
        // the reason.
        const auto [stop, fault] = std::from_chars(value->data(), end, number);
        if (value->empty() || stop != end) {
            error = self.name + ": \"" + *value + "\" is not a whole number";
            return false;
        }
        // A minimum of 0 or less needs no test, as number is unsigned; converting a negative one
        // would turn it into a huge limit.
        const bool below = self.min > 0 && number < static_cast<unsigned long long>(self.min);
        const bool above = number > static_cast<unsigned long long>(std::max(self.max, 0LL));
        // With limits 68 to 9000, "67" is below and "9001" above, while both limits themselves are
        // taken. The callers' maxima fit 32 bits, so the cast that follows loses nothing.
        if (fault != std::errc() || below || above) {
            error = self.name + ": " + *value + " is out of range (" + std::to_string(self.min) +
                    " to " + std::to_string(self.max) + ")";
            return false;
        }
        set(static_cast<std::uint32_t>(number), wanted);
        return true;
    };
    return param;
}

void AddLinkParams(const DeviceSettings& device, std::vector<HostParam>& params) {
    if (!device.link)
        return;
    const LinkModes& link = *device.link;
    Choices choices;
    if (link.canAutoneg)
        choices.emplace_back(kAuto, "Auto Negotiation");
    for (const auto mode : link.supported)
        choices.emplace_back(ModeValue(mode), ModeText(mode));
    const std::string value = link.chosen ? ModeValue(*link.chosen) : kAuto;
    // The value the device holds must be among the choices, or Take would refuse the very value
    // the key was given. So "auto" is added for a device that cannot negotiate but has no chosen
    // mode, and a chosen mode is added when supported lacks it.
    if (std::none_of(choices.begin(), choices.end(), [&](auto& c) { return c.first == value; }))
        choices.emplace_back(value, link.chosen ? ModeText(*link.chosen) : "Auto Negotiation");
    params.push_back(EnumParam("SpeedDuplex", "Speed & Duplex", std::move(choices), value,
                               [](const std::string& value, DeviceSettings& wanted) {
                                   // The check in EnumParam leaves only "auto" or a text made by
                                   // ModeValue. For "2500F" stoul reads the digits and stops at
                                   // the letter, giving 2500, and the last character gives full
                                   // duplex.
                                   if (value == kAuto)
                                       wanted.link->chosen.reset();
                                   else
                                       wanted.link->chosen = SpeedDuplex{
                                           static_cast<std::uint32_t>(std::stoul(value)),
                                           value.back() == 'F'};
                               }));
}

void AddPauseParam(const DeviceSettings& device, std::vector<HostParam>& params) {
    if (!device.pause)
        return;
    // Transmit is bit 1 and receive bit 2, so sending pause frames alone gives "1", receiving
    // alone "2" and both "3".
    const unsigned value = (device.pause->tx_pause ? 1u : 0u) | (device.pause->rx_pause ? 2u : 0u);
    params.push_back(EnumParam(
        "FlowControl", "Flow Control",
        {{"0", "Disabled"}, {"1", "Tx Enabled"}, {"2", "Rx Enabled"}, {"3", "Rx & Tx Enabled"}},
        std::to_string(value), [](const std::string& value, DeviceSettings& wanted) {
            // One digit from 0 to 3 is certain here, as the choices hold nothing else. "2" clears
            // tx_pause and sets rx_pause; the other fields of the kernel's answer, such as
            // autoneg, keep what wanted held.
            const int bits = value[0] - '0';
            wanted.pause->tx_pause = (bits & 1) != 0;
            wanted.pause->rx_pause = (bits & 2) != 0;
        }));
}

const char* OffloadValue(const Offload& offload) {
    return offload.on ? "1" : "0";
}

void AddOffloadParams(const DeviceSettings& device, std::vector<HostParam>& params) {
    if (!device.offloads)
        return;
    // The setter keeps the offload's position, not its name. Wanted must therefore list the same
    // offloads in the same order as the device described, or another feature would be switched.
    for (size_t i = 0; i < device.offloads->changeable.size(); ++i) {
        const Offload& offload = device.offloads->changeable[i];
        const auto known = kOffloadTexts.find(offload.name);
        params.push_back(EnumParam(offload.name,
                                   known != kOffloadTexts.end() ? known->second : offload.name,
                                   {{"0", "Disable"}, {"1", "Enable"}}, OffloadValue(offload),
                                   [i](const std::string& value, DeviceSettings& wanted) {
                                       wanted.offloads->changeable[i].on = value == "1";
                                   }));
    }
}

// A property for each count of the rows that the device offers (its limit above 0).
template <typename Answer, std::size_t N>
void AddCountParams(const std::optional<Answer>& now, std::optional<Answer> DeviceSettings::*wanted,
                    const QueueCount<Answer> (&rows)[N], std::vector<HostParam>& params) {
    // One template serves rings and channels: wanted names the part of DeviceSettings and each row
    // the fields within that part. The limits are taken from the device's answer now, when the
    // property is described, and are not worked out again when a value is taken.
    if (!now)
        return;
    for (const auto& row : rows) {
        if ((*now).*row.max == 0)
            continue;
        params.push_back(IntParam(row.name, row.description, row.least(*now), (*now).*row.max,
                                  (*now).*row.count,
                                  [wanted, count = row.count](std::uint32_t n, DeviceSettings& w) {
                                      (*(w.*wanted)).*count = n;
                                  }));
    }
}

void AddQueueParams(const DeviceSettings& device, std::vector<HostParam>& params) {
    AddCountParams(device.rings, &DeviceSettings::rings, kRingCounts, params);
    AddCountParams(device.channels, &DeviceSettings::channels, kChannelCounts, params);
}

void AddWakeParam(const DeviceSettings& device, std::vector<HostParam>& params) {
    if (!device.wol)
        return;
    Choices choices = {{"d", "Disabled"}};
    // Each supported event is offered alone; combinations are not listed, so that the choices stay
    // few.
    for (const auto& event : kWakeEvents)
        if (device.wol->supported & event.bit)
            choices.emplace_back(std::string(1, event.letter), event.text);
    const std::string value = WakeLetters(device.wol->wolopts);
    // A device may wake on several events at once. With link change and magic packet on, the value
    // "pg" matches no single event and is added as "Link Change & Magic Packet", so that the
    // current state can be shown and taken back.
    if (std::none_of(choices.begin(), choices.end(), [&](auto& c) { return c.first == value; }))
        choices.emplace_back(value, WakeText(device.wol->wolopts));
    params.push_back(EnumParam(kWakeOnLanParam, "Wake on LAN", std::move(choices), value,
                               [](const std::string& value, DeviceSettings& wanted) {
                                   // Every choice is "d" or made of letters from the table, so
                                   // WakeOptions always gives a result here. Only wolopts changes;
                                   // the rest of the kernel's answer stays in wanted.
                                   wanted.wol->wolopts = WakeOptions(value).value_or(0);
                               }));
}

void AddLinkLayerParams(const DeviceSettings& device, std::vector<HostParam>& params) {
    if (!device.linkLayer)
        return;
    const LinkLayer& layer = *device.linkLayer;
    // A driver without an upper limit reports 0 (an ifb): the kernel's MTU is then an int.
    constexpr long long kNoLimit = 2147483647;
    // An MTU of 0 gives no property. Otherwise the driver's own limits apply, with the largest int
    // standing in for a missing upper one.
    if (layer.mtu > 0)
        params.push_back(
            IntParam("MTU", "MTU", layer.minMtu, layer.maxMtu > 0 ? layer.maxMtu : kNoLimit,
                     layer.mtu, [](std::uint32_t n, DeviceSettings& w) { w.linkLayer->mtu = n; }));
    // The one property here marked optional: its value may be absent from the key, and that has a
    // meaning of its own. It is built by hand because the takes of EnumParam and IntParam treat an
    // absent value as no change.
    HostParam address{"NetworkAddress",
                      "Network Address",
                      HostParamKind::Edit,
                      {},
                      0,
                      0,
                      true,
                      HexDigits(layer.address),
                      nullptr};
    address.take = [](const HostParam&, const std::optional<std::string>& value,
                      DeviceSettings& wanted, std::string& error) {
        // Not present: the device's own address, when it has one.
        if (!value) {
            // Without a known permanent address there is nothing to return to, and wanted keeps
            // the address it had.
            if (wanted.linkLayer->permanent)
                wanted.linkLayer->address = *wanted.linkLayer->permanent;
            return true;
        }
        const auto mac = ParseMac(*value);
        // The lowest bit of the first byte marks a group address, which no single station can
        // have: a first byte of 01 is refused, 02 passes. The address of all zeros is refused as
        // well.
        if (!mac || ((*mac)[0] & 1) || *mac == MacAddress{}) {
            error = "NetworkAddress: \"" + *value + "\" is no station address (12 hex digits)";
            return false;
        }
        wanted.linkLayer->address = *mac;
        return true;
    };
    params.push_back(std::move(address));
}

} // namespace

std::vector<HostParam> DescribeHostParams(const DeviceSettings& device) {
    std::vector<HostParam> params;
    // Room for all: a property is large to move, and a device may offer dozens of offloads.
    constexpr size_t kMostBesideOffloads = 16;
    // Only a reservation: more properties than this would still be stored, at the cost of moving
    // them.
    params.reserve(kMostBesideOffloads +
                   (device.offloads ? device.offloads->changeable.size() : 0));
    AddLinkParams(device, params);
    AddPauseParam(device, params);
    AddQueueParams(device, params);
    AddWakeParam(device, params);
    AddLinkLayerParams(device, params);
    // The offloads must stay last, in the order of changeable: HostParamValues appends them after
    // everything else and promises the same order.
    AddOffloadParams(device, params);
    return params;
}

// Takes its own copy of the settings, so that the names can be moved out of it without touching
// the caller's.
std::vector<std::pair<std::string, std::string>> HostParamValues(DeviceSettings device) {
    // The offloads, most of a device's properties, come last: their values are read straight
    // from the settings, and the rest described.
    std::vector<Offload> offloads;
    if (device.offloads)
        offloads = std::move(device.offloads->changeable);
    // With the offloads gone, DescribeHostParams builds no property for them, which spares their
    // texts, choices and setters. They are added at the end from the list set aside, through the
    // same OffloadValue that describes them.
    device.offloads.reset();
    std::vector<std::pair<std::string, std::string>> values;
    auto described = DescribeHostParams(device);
    values.reserve(described.size() + offloads.size());
    for (auto& param : described)
        values.emplace_back(std::move(param.name), std::move(param.value));
    for (Offload& offload : offloads)
        values.emplace_back(std::move(offload.name), OffloadValue(offload));
    return values;
}

const char* HostParamKindName(HostParamKind kind) {
    namespace dk = protocol::driver_key;
    // Indexed by the number of the kind, so the order must be that of HostParamKind: Enum, Int,
    // Edit. A kind added there needs its keyword at the same place here, or the index runs past
    // the end.
    static const char* const kNames[] = {dk::kTypeEnum, dk::kTypeInt, dk::kTypeEdit};
    return kNames[static_cast<int>(kind)];
}

} // namespace hardware::linuxhost
