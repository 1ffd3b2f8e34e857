// An rtnetlink link message: built for a request that names its interface, and read back
// attribute by attribute from the kernel's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace hardware::linuxhost {

class RouteMessage {
public:
    // A link request (RTM_GETLINK, RTM_NEWLINK) for the interface of that name.
    RouteMessage(std::uint16_t type, const std::string& interface);

    void Add(std::uint16_t attribute, std::span<const std::uint8_t> data);
    void AddU32(std::uint16_t attribute, std::uint32_t value);
    // Asks the interface to go up or down.
    void SetUp(bool up);
    // Names the interface by its index (an answer's, or a request for a renamed interface).
    void SetIndex(int index);

    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Calls take with each attribute of a link message; a malformed message ends the walk.
void ForEachLinkAttribute(
    std::span<const std::uint8_t> message,
    const std::function<void(std::uint16_t type, std::span<const std::uint8_t> data)>& take);

// The message's type, flags and interface state; false when it is no link message.
struct LinkHeaderFields {
    std::uint16_t type = 0;
    unsigned flags = 0, change = 0;
    int index = 0;
};
bool ReadLinkHeader(std::span<const std::uint8_t> message, LinkHeaderFields& fields);

} // namespace hardware::linuxhost
