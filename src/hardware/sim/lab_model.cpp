/*
 * Converts a lab to JSON and back, and lays out a PCI function's configuration space. FromJson
 * hands each list entry to ReadFunction or ReadDevice, which use the small Read helpers; a failure
 * comes back as false with a reason, and FromJson adds the list and position in front. The tables
 * of numbers and texts serve both directions, so a row added there is read and written under one
 * name. Names that no reader asks for are ignored.
 */
#include "hardware/sim/lab_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <variant>

namespace hardware::sim {

const char* FaultName(LabFault fault) {
    for (const auto& known : kLabFaultNames)
        if (known.fault == fault)
            return known.name;
    return "";
}

std::optional<LabFault> FaultFromName(std::string_view name) {
    for (const auto& known : kLabFaultNames)
        if (name == known.name)
            return known.fault;
    return std::nullopt;
}

namespace {

std::string Hex(std::uint64_t value, int digits) {
    // Pads with zeros up to the digits but does not shorten a longer value: 6 with 2 digits gives
    // 0x06.
    char text[24];
    // At most a 64-bit number's 16 digits: the text always fits.
    std::snprintf(text, sizeof text, "0x%0*llX", std::clamp(digits, 1, 16),
                  static_cast<unsigned long long>(value));
    return text;
}

// A number written as JSON number or as text in decimal or 0x hex.
bool ReadNumber(const nlohmann::json& json, const char* name, std::uint64_t max, std::uint64_t& out,
                std::string& error, bool required = true) {
    // An optional number that is absent leaves out untouched, so whatever the caller put there is
    // the default.
    auto it = json.find(name);
    if (it == json.end()) {
        if (required)
            error = std::string("\"") + name + "\" is missing";
        return !required;
    }
    std::uint64_t value = 0;
    // Negative and fractional JSON numbers are not unsigned and end in the last branch as not a
    // number.
    if (it->is_number_unsigned()) {
        value = it->get<std::uint64_t>();
    } else if (it->is_string()) {
        const std::string text = it->get<std::string>();
        try {
            size_t used = 0;
            value = std::stoull(text, &used, 0);
            // stoull stops at the first character it cannot use; "12x" uses 2 of 3 characters and
            // is refused here instead of being read as 12.
            if (used != text.size())
                throw std::invalid_argument(text);
        } catch (const std::exception&) {
            error = std::string("\"") + name + "\" is not a number: " + text;
            return false;
        }
    } else {
        error = std::string("\"") + name + "\" is not a number";
        return false;
    }
    if (value > max) {
        error = std::string("\"") + name + "\" is out of range";
        return false;
    }
    out = value;
    return true;
}

template <class T>
bool ReadField(const nlohmann::json& json, const char* name, T& out, std::string& error,
               bool required = true) {
    // Starts from the field's own value, which is what an absent optional number leaves in it. The
    // type's largest value is the limit, so the cast back loses nothing: 256 for an 8-bit field is
    // out of range, not 0.
    std::uint64_t value = out;
    if (!ReadNumber(json, name, static_cast<std::uint64_t>(std::numeric_limits<T>::max()), value,
                    error, required))
        return false;
    out = static_cast<T>(value);
    return true;
}

bool ReadSlot(const nlohmann::json& json, PciSlot& slot, std::string& error) {
    // ReadField knows only the limit of the field's type; PCI's own, 255 for a bus and 31 for a
    // device, are checked once both are read.
    return ReadField(json, "bus", slot.bus, error) &&
           ReadField(json, "device", slot.device, error) &&
           (slot.bus <= 255 && slot.device <= 31 ? true
                                                 : (error = "bus or device out of range", false));
}

bool ReadText(const nlohmann::json& json, const char* name, std::string& out, std::string& error,
              bool required = true) {
    auto it = json.find(name);
    if (it == json.end()) {
        if (required)
            error = std::string("\"") + name + "\" is missing";
        return !required;
    }
    if (!it->is_string()) {
        error = std::string("\"") + name + "\" is not text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool ReadBool(const nlohmann::json& json, const char* name, bool& out, std::string& error) {
    auto it = json.find(name);
    if (it == json.end())
        return true;
    if (!it->is_boolean()) {
        error = std::string("\"") + name + "\" is not true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

// A PCI function's numbers in the lab file, one row each: read from and written to the same
// name. Identifiers are written in hex with their width's digits (0: a plain number).
struct FunctionNumber {
    const char* name;
    // The pointer's type carries the field's width. std::visit passes it on, so ReadField checks
    // revision against 8 bits and bar0 against 32 without a column for the limit.
    std::variant<std::uint8_t LabPciFunction::*, std::uint16_t LabPciFunction::*,
                 std::uint32_t LabPciFunction::*>
        field;
    int hexDigits;
    bool required;
};
const FunctionNumber kFunctionNumbers[] = {
    {"vendor_id", &LabPciFunction::vendorId, 4, true},
    {"device_id", &LabPciFunction::deviceId, 4, true},
    {"class", &LabPciFunction::classCode, 2, true},
    {"subclass", &LabPciFunction::subclass, 2, true},
    {"revision", &LabPciFunction::revision, 2, false},
    {"bar0", &LabPciFunction::bar0, 8, false},
    {"subsystem_vendor_id", &LabPciFunction::subsystemVendorId, 4, false},
    {"subsystem_id", &LabPciFunction::subsystemId, 4, false},
    {"interrupt_line", &LabPciFunction::interruptLine, 0, false},
};

// A network device's texts in the lab file: its description for Windows, or the lab's own.
struct DeviceText {
    const char* name;
    // Each row sets one of info and own and leaves the other null. In() takes info when it is set
    // and otherwise follows own without a check, so a row with neither must not be added.
    std::string NetworkDeviceInfo::*info;
    std::string LabNetworkDevice::*own;
    bool required;

    std::string& In(LabNetworkDevice& device) const {
        return info ? device.info.*info : device.*own;
    }
    const std::string& In(const LabNetworkDevice& device) const {
        return info ? device.info.*info : device.*own;
    }
};
const DeviceText kDeviceTexts[] = {
    {"instance_id", &NetworkDeviceInfo::instanceId, nullptr, true},
    {"description", &NetworkDeviceInfo::description, nullptr, false},
    {"net_cfg_instance_id", &NetworkDeviceInfo::netCfgInstanceId, nullptr, true},
    {"driver_key", &NetworkDeviceInfo::driverKey, nullptr, true},
    {"ipv4", nullptr, &LabNetworkDevice::ipv4, false},
};

bool ReadFunction(const nlohmann::json& json, LabPciFunction& function, std::string& error) {
    // A failed ReadSlot has already given its reason, so an error that is still empty means the
    // value was no object. That holds only if error comes in empty.
    if (!json.is_object() || !ReadSlot(json, function.slot, error))
        return error.empty() ? (error = "not an object", false) : false;
    for (const auto& row : kFunctionNumbers) {
        const bool read = std::visit(
            [&](auto field) {
                return ReadField(json, row.name, function.*field, error, row.required);
            },
            row.field);
        if (!read)
            return false;
    }
    std::string station;
    if (!ReadText(json, "station_address", station, error, false))
        return false;
    // Absent and empty text both leave the address unset; other text has to parse, or the function
    // is refused.
    if (!station.empty()) {
        function.stationAddress = ParseMac(station);
        if (!function.stationAddress) {
            error = "\"station_address\" is not a MAC address";
            return false;
        }
    }
    return true;
}

bool ReadCounters(const nlohmann::json& json, LabCounters& counters, std::string& error) {
    if (!json.is_object()) {
        error = "\"counters\" is not an object";
        return false;
    }
    // Without a "width" the model's own choice stays.
    std::uint64_t width = counters.wide ? 64 : 32;
    if (!ReadNumber(json, "width", 64, width, error, false))
        return false;
    // ReadNumber has only kept the width to 64 at most; a 48 gets this far and is refused here.
    if (width != 32 && width != 64) {
        error = "\"width\" is 32 or 64";
        return false;
    }
    counters.wide = width == 64;
    // Each counter has two optional numbers, its start under the name from protocol::kCounters and
    // its growth under that name with _per_s. Either one left out keeps the value the model gave
    // it.
    for (std::size_t i = 0; i < protocol::kCounterCount; ++i) {
        const char* name = protocol::kCounters[i].labName;
        const std::string rate = std::string(name) + "_per_s";
        if (!ReadNumber(json, name, UINT64_MAX, counters.start[i], error, false) ||
            !ReadNumber(json, rate.c_str(), UINT64_MAX, counters.perSecond[i], error, false))
            return false;
    }
    return true;
}

bool ReadDevice(const nlohmann::json& json, LabNetworkDevice& device, std::string& error) {
    if (!json.is_object()) {
        error = "not an object";
        return false;
    }
    for (const auto& row : kDeviceTexts)
        if (!ReadText(json, row.name, row.In(device), error, row.required))
            return false;
    // The cable counts as plugged when the file does not mention it. The mac has no such default:
    // its ReadText call leaves it required.
    std::string mac, cable = "plugged";
    auto& info = device.info;
    if (!ReadField(json, "bus_type", info.busType, error, false) ||
        !ReadBool(json, "hidden", info.hidden, error) || !ReadText(json, "mac", mac, error) ||
        !ReadText(json, "cable", cable, error, false) ||
        !ReadField(json, "speed_mbps", device.speedMbps, error, false))
        return false;
    auto parsed = ParseMac(mac);
    if (!parsed) {
        error = "\"mac\" is not a MAC address: " + mac;
        return false;
    }
    device.mac = *parsed;
    if (cable != "plugged" && cable != "unplugged") {
        error = "\"cable\" is plugged or unplugged";
        return false;
    }
    device.cablePlugged = cable == "plugged";
    // Without a "pci" entry the device has no slot, as for a USB adapter. The slot is not compared
    // with pci_functions here, so it may name one where no function is listed.
    if (auto it = json.find("pci"); it != json.end()) {
        PciSlot slot;
        if (!ReadSlot(*it, slot, error))
            return false;
        device.pci = slot;
    }
    if (auto it = json.find("counters");
        it != json.end() && !ReadCounters(*it, device.counters, error))
        return false;
    if (auto it = json.find("faults"); it != json.end()) {
        if (!it->is_array()) {
            error = "\"faults\" is not a list";
            return false;
        }
        for (const auto& fault : *it) {
            // A fault that is not text ends up like an unknown name, and one such entry refuses
            // the whole lab. A fault listed twice counts once, since the faults are a set.
            const auto known =
                fault.is_string() ? FaultFromName(fault.get<std::string>()) : std::nullopt;
            if (!known) {
                error = "unknown fault " + fault.dump();
                return false;
            }
            device.faults.insert(*known);
        }
    }
    return true;
}

// The order is the set's, not that of the file the faults were read from.
std::vector<std::string> FaultNames(const std::set<LabFault>& faults) {
    std::vector<std::string> names;
    for (LabFault fault : faults)
        names.push_back(FaultName(fault));
    return names;
}

} // namespace

PciConfigSpace LabPciFunction::ConfigSpace() const {
    // Starts as zeros, so registers not set below read as 0.
    PciConfigSpace space{};
    // Configuration space is little-endian: 0x1D9A at offset 0 becomes 9A at 0 and 1D at 1.
    auto put16 = [&](size_t at, std::uint16_t v) {
        space[at] = static_cast<std::uint8_t>(v);
        space[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0x00, vendorId);
    put16(0x02, deviceId);
    put16(0x04, 0x0007); // I/O, memory and bus master enabled
    space[0x08] = revision;
    space[0x0A] = subclass;
    space[0x0B] = classCode;
    // Lowest byte first, like put16: 0xE801 is stored as 01 E8 00 00.
    for (int i = 0; i < 4; ++i)
        space[0x10 + i] = static_cast<std::uint8_t>(bar0 >> (8 * i));
    put16(0x2C, subsystemVendorId);
    put16(0x2E, subsystemId);
    space[0x3C] = interruptLine;
    // The interrupt pin: 1 is INTA, 0 means that the function uses no interrupt, so the pin
    // follows whether a line is given.
    space[0x3D] = interruptLine ? 1 : 0;
    return space;
}

std::uint32_t LabPciFunction::IoBase() const {
    // Bit 0 set means an I/O range, and the two lowest bits are not part of the address: 0xD801
    // gives 0xD800. For a memory range the result is 0, which IndexedLab takes as no range to
    // list.
    return (bar0 & 1) ? (bar0 & ~3u) : 0;
}

nlohmann::json ToJson(const Lab& lab) {
    nlohmann::json json;
    json["pci_functions"] = nlohmann::json::array();
    for (const auto& f : lab.pci) {
        nlohmann::json item = {{"bus", f.slot.bus}, {"device", f.slot.device}};
        for (const auto& row : kFunctionNumbers)
            std::visit(
                [&](auto field) {
                    // Hex goes out as text, which ReadNumber accepts as well as a number, so a
                    // written lab can be read again.
                    if (row.hexDigits > 0)
                        item[row.name] = Hex(f.*field, row.hexDigits);
                    else
                        item[row.name] = f.*field;
                },
                row.field);
        if (f.stationAddress)
            item["station_address"] = FormatMac(*f.stationAddress);
        json["pci_functions"].push_back(item);
    }
    json["network_devices"] = nlohmann::json::array();
    for (const auto& d : lab.devices) {
        nlohmann::json item = {
            {"bus_type", d.info.busType}, {"hidden", d.info.hidden},
            {"mac", FormatMac(d.mac)},    {"cable", d.cablePlugged ? "plugged" : "unplugged"},
            {"speed_mbps", d.speedMbps},  {"faults", FaultNames(d.faults)}};
        for (const auto& row : kDeviceTexts)
            item[row.name] = row.In(d);
        // Left out for a device without a slot, because ReadDevice takes a "pci" entry that is
        // present as a slot and requires both of its numbers.
        if (d.pci)
            item["pci"] = {{"bus", d.pci->bus}, {"device", d.pci->device}};
        nlohmann::json counters = {{"width", d.counters.wide ? 64 : 32}};
        for (std::size_t i = 0; i < protocol::kCounterCount; ++i) {
            const char* name = protocol::kCounters[i].labName;
            counters[name] = d.counters.start[i];
            counters[std::string(name) + "_per_s"] = d.counters.perSecond[i];
        }
        item["counters"] = counters;
        json["network_devices"].push_back(item);
    }
    return json;
}

bool FromJson(const nlohmann::json& json, Lab& lab, std::string& error) {
    // Nothing of the caller's earlier lab remains. After a failure lab holds the entries read
    // before the bad one, so it is of use only when the result is true.
    lab = Lab{};
    if (!json.is_object()) {
        error = "the lab is not a JSON object";
        return false;
    }
    // A list may be missing, which means no entries, but one of another type is refused before any
    // entry is read.
    for (const char* list : {"pci_functions", "network_devices"}) {
        if (auto it = json.find(list); it != json.end() && !it->is_array()) {
            error = std::string("\"") + list + "\" is not a list";
            return false;
        }
    }
    if (auto it = json.find("pci_functions"); it != json.end()) {
        for (size_t i = 0; i < it->size(); ++i) {
            // A new function for each entry, so a number left out takes the model's default and
            // not the value of the entry before.
            LabPciFunction function;
            if (!ReadFunction((*it)[i], function, error)) {
                // Entries count from 0: a third function without a class gives pci_functions[2]:
                // "class" is missing.
                error = "pci_functions[" + std::to_string(i) + "]: " + error;
                return false;
            }
            lab.pci.push_back(function);
        }
    }
    if (auto it = json.find("network_devices"); it != json.end()) {
        for (size_t i = 0; i < it->size(); ++i) {
            LabNetworkDevice device;
            if (!ReadDevice((*it)[i], device, error)) {
                error = "network_devices[" + std::to_string(i) + "]: " + error;
                return false;
            }
            lab.devices.push_back(device);
        }
    }
    return true;
}

} // namespace hardware::sim
