// The attributes of a netlink message (rtnetlink's and generic netlink's share one layout), walked
// one by one; a malformed attribute ends the walk.
#pragma once

#include <linux/netlink.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace hardware::linuxhost {

// take(type, value) for each attribute in data; the type without its nested and byte-order flags.
template <class Take>
void ForEachNetlinkAttribute(std::span<const std::uint8_t> data, Take&& take) {
    while (data.size() >= NLA_HDRLEN) {
        nlattr attribute{};
        std::memcpy(&attribute, data.data(), sizeof attribute);
        if (attribute.nla_len < NLA_HDRLEN || attribute.nla_len > data.size())
            return;
        take(static_cast<std::uint16_t>(attribute.nla_type & NLA_TYPE_MASK),
             data.subspan(NLA_HDRLEN, attribute.nla_len - NLA_HDRLEN));
        data = data.subspan(std::min<size_t>(NLA_ALIGN(attribute.nla_len), data.size()));
    }
}

} // namespace hardware::linuxhost
