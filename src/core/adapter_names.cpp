/*
 * Derives an adapter's names from its record and resolves a typed name back to a position in the
 * adapter list. FindAdapter tries its readings in a fixed order and the first that fits wins: with
 * three adapters, "2" means the third even if another one's interface is called "2". InterfaceName
 * serves both the lookup and the listings, and its empty result marks an adapter without an
 * interface. No state is kept here, so a returned position holds only for the list that was passed
 * in.
 */
#include "core/adapter_names.h"

#include "hardware/mac_address.h"
#include "platform/registry/text_encoding.h"
#include "protocol/driver_protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace core {

namespace {

// A NetCfgInstanceId "{8-4-4-4-12}" names a Windows-style device; the host's are "{eth0}".
bool IsGuid(const std::string& text) {
    // Dash positions in 8-4-4-4-12: 8, then 8+1+4=13, 18 and 23; 32 hex digits and 4 dashes make
    // the 36 characters.
    static constexpr size_t kDashes[] = {8, 13, 18, 23};
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = std::find(std::begin(kDashes), std::end(kDashes), i) != std::end(kDashes);
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

} // namespace

std::string InterfaceName(const CNdisAdaper& adapter) {
    // The bounded length keeps the read inside the array when the name fills it without a
    // terminating zero.
    const std::string device(adapter.m_szDeviceName,
                             strnlen(adapter.m_szDeviceName, sizeof adapter.m_szDeviceName));
    const std::string prefix = kPacketNtDevicePrefix;
    if (device.rfind(prefix, 0) != 0)
        return {};
    const std::string id = device.substr(prefix.size());
    // Three characters are the least that leave something between the braces; "{}" names nothing.
    if (id.size() < 3 || id.front() != '{' || id.back() != '}')
        return {};
    const std::string inner = id.substr(1, id.size() - 2);
    return IsGuid(inner) ? std::string() : inner;
}

std::string MacText(const CNdisAdaper& adapter) {
    hardware::MacAddress mac;
    std::memcpy(mac.data(), adapter.m_MacAddress, mac.size());
    return hardware::FormatMac(mac);
}

std::string PciAddress(const CNdisAdaper& adapter) {
    if (!(adapter.m_byFlags & ADAPTER_FLAG_PCI))
        return {};
    // The configuration block keeps the bus and device it was read from in its first words.
    DWORD bus = 0, device = 0;
    std::memcpy(&bus, adapter.m_PciConfig, sizeof bus);
    std::memcpy(&device, adapter.m_PciConfig + sizeof bus, sizeof device);
    char text[16];
    // Domain and function are fixed text. The masks hold the bus to two hex digits and the device
    // to five bits: bus 2, device 0 gives "0000:02:00.0".
    std::snprintf(text, sizeof text, "0000:%02x:%02x.0", static_cast<unsigned>(bus & 0xFF),
                  static_cast<unsigned>(device & 0x1F));
    return text;
}

std::optional<size_t> FindAdapter(const std::vector<CNdisAdaper*>& adapters,
                                  const std::string& name, std::string* ambiguity) {
    // Nine digits fit an unsigned long, so stoul cannot overflow. A longer run such as
    // "001122334455" is left for the MAC reading, and an index past the end also goes on to the
    // later readings.
    if (!name.empty() && name.size() <= 9 &&
        name.find_first_not_of("0123456789") == std::string::npos) {
        const size_t index = std::stoul(name);
        if (index < adapters.size())
            return index;
    }
    // An interface is named as the kernel has it, or as the JSON output escapes it.
    for (size_t i = 0; i < adapters.size(); ++i)
        if (const std::string interface = InterfaceName(*adapters[i]);
            !name.empty() && !interface.empty() &&
            (interface == name || platform::EscapedName(interface) == name))
            return i;
    const auto mac = hardware::ParseMac(name);
    if (!mac)
        return std::nullopt;
    std::vector<CNdisAdaper*> fitting;
    std::optional<size_t> found;
    for (size_t i = 0; i < adapters.size(); ++i)
        if (std::memcmp(adapters[i]->m_MacAddress, mac->data(), mac->size()) == 0) {
            found = i;
            fitting.push_back(adapters[i]);
        }
    // Without a match found is still empty; with one it holds that adapter's index.
    if (fitting.size() <= 1)
        return found;
    if (ambiguity) {
        std::string list;
        for (size_t i = 0; i < adapters.size(); ++i)
            if (std::find(fitting.begin(), fitting.end(), adapters[i]) != fitting.end())
                list += (list.empty() ? "" : "; ") + std::to_string(i) + " (" +
                        InterfaceName(*adapters[i]) + ")";
        *ambiguity = name + " is the MAC address of more than one adapter: " + list +
                     "; name it by its index or interface";
    }
    return std::nullopt;
}

std::string AdapterNameList(const std::vector<CNdisAdaper*>& adapters) {
    std::string list;
    for (size_t i = 0; i < adapters.size(); ++i) {
        const std::string interface = InterfaceName(*adapters[i]);
        list += (list.empty() ? "" : "; ") + std::to_string(i) + " (" +
                (interface.empty() ? "" : interface + ", ") + MacText(*adapters[i]) + ")";
    }
    return list.empty() ? "none" : list;
}

} // namespace core
