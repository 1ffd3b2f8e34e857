#include "hardware/net_addr.h"

#include "hardware/hardware_selection.h"

#include <cstring>

BOOLEAN GetIpInformation(const BYTE* mac, char* text) {
    if (!mac || !text)
        return 0;
    hardware::MacAddress address;
    std::memcpy(address.data(), mac, address.size());
    auto ip = hardware::CurrentSource()->Ipv4Address(address);
    if (!ip || ip->size() >= kIpInformationTextSize)
        return 0;
    std::memcpy(text, ip->c_str(), ip->size() + 1);
    return 1;
}
