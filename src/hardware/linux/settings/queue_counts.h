// The ring and channel counts a device may let a user change, one row each: the property that
// shows it, where ethtool keeps the count and its limit, and the least count a user may ask. The
// properties are described and taken from these rows, and a change is judged and made by them.
#pragma once

#include <linux/ethtool.h>

#include <algorithm>
#include <cstdint>

namespace hardware::linuxhost {

template <typename Answer> struct QueueCount {
    const char* name;
    const char* description;
    std::uint32_t Answer::*count;
    std::uint32_t Answer::*max;
    long long (*least)(const Answer& now);
};

inline constexpr QueueCount<ethtool_ringparam> kRingCounts[] = {
    {"ReceiveBuffers", "Receive Buffers", &ethtool_ringparam::rx_pending,
     &ethtool_ringparam::rx_max_pending, [](const ethtool_ringparam&) { return 1LL; }},
    {"TransmitBuffers", "Transmit Buffers", &ethtool_ringparam::tx_pending,
     &ethtool_ringparam::tx_max_pending, [](const ethtool_ringparam&) { return 1LL; }},
};

// Receive or transmit queues of their own may be none beside combined ones; a device may report
// no combined channel in use of the one it has (a tap).
inline constexpr QueueCount<ethtool_channels> kChannelCounts[] = {
    {"CombinedChannels", "Combined Channels", &ethtool_channels::combined_count,
     &ethtool_channels::max_combined,
     [](const ethtool_channels& now) { return std::min<long long>(1, now.combined_count); }},
    {"ReceiveChannels", "Receive Channels", &ethtool_channels::rx_count, &ethtool_channels::max_rx,
     [](const ethtool_channels& now) { return now.max_combined > 0 ? 0LL : 1LL; }},
    {"TransmitChannels", "Transmit Channels", &ethtool_channels::tx_count,
     &ethtool_channels::max_tx,
     [](const ethtool_channels& now) { return now.max_combined > 0 ? 0LL : 1LL; }},
};

// Whether any count of the rows differs between two answers.
template <typename Answer, std::size_t N>
bool CountsDiffer(const Answer& a, const Answer& b, const QueueCount<Answer> (&rows)[N]) {
    return std::any_of(std::begin(rows), std::end(rows),
                       [&](const QueueCount<Answer>& row) { return a.*row.count != b.*row.count; });
}

// Whether the device offers none of the rows' counts (every limit 0).
template <typename Answer, std::size_t N>
bool NoneOffered(const Answer& answer, const QueueCount<Answer> (&rows)[N]) {
    return std::all_of(std::begin(rows), std::end(rows),
                       [&](const QueueCount<Answer>& row) { return answer.*row.max == 0; });
}

} // namespace hardware::linuxhost
