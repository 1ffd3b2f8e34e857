/*
 * Answers address queries from one process-wide source that can be replaced at run time. Each
 * query copies the shared pointer under the mutex and asks after releasing it, so a source
 * replaced meanwhile lives until the query ends.
 */
#include "hardware/net_addr.h"

#include "hardware/hardware_source.h"

#include <cstring>
#include <mutex>

namespace hardware {
namespace {

std::mutex g_sourceMutex;
std::shared_ptr<HardwareSource> g_source;

std::shared_ptr<HardwareSource> NetAddrSource() {
    std::lock_guard lock(g_sourceMutex);
    return g_source;
}

} // namespace

void SetNetAddrSource(std::shared_ptr<HardwareSource> source) {
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

} // namespace hardware

namespace {

BOOLEAN Answer(const std::optional<std::string>& ip, char* text) {
    // At most 59 characters fit beside the terminator; a longer address is refused whole, leaving
    // the buffer untouched.
    if (!ip || ip->size() >= kIpInformationTextSize)
        return 0;
    std::memcpy(text, ip->c_str(), ip->size() + 1);
    return 1;
}

} // namespace

BOOLEAN GetIpInformation(const BYTE* mac, char* text) {
    const auto source = hardware::NetAddrSource();
    if (!mac || !text || !source)
        return 0;
    hardware::MacAddress address;
    // Reads a full address from the caller's pointer, whose length cannot be checked here.
    std::memcpy(address.data(), mac, address.size());
    return Answer(source->Ipv4Address(address), text);
}

BOOLEAN GetInterfaceIpInformation(const std::string& interface, char* text) {
    const auto source = hardware::NetAddrSource();
    return text && source ? Answer(source->InterfaceIpv4Address(interface), text) : 0;
}
