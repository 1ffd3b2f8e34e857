// What the tray tells of the current adapter at a glance: its link (connected, disconnected, or
// no adapter at all) and the tooltip that names it ("eth0: Connected, 1000 Mbps, 192.0.2.2").
#pragma once

#include "core/general_status.h"

#include <string>

class CProbix4420Doc;

namespace core {

enum class TrayLink { kConnected, kDisconnected, kNoAdapter };

struct LinkSummary {
    TrayLink link = TrayLink::kNoAdapter;
    std::string adapter; // the name the tip gives it; empty without one
    std::string tip;
    bool operator==(const LinkSummary&) const = default;
};

// The tooltip's text from what the General page shows: the adapter's name (its interface, else
// its description), its link, and while connected its speed and IPv4 address when known.
LinkSummary SummarizeLink(const std::string& adapterName, const GeneralStatus& status);
// The current adapter's summary, read now (its device opened for the read when no page holds
// it open); kNoAdapter without one. An adapter without an interface is named by its description,
// or by the description's first word (its model) where the longest tip would not fit longestTip.
LinkSummary ReadLinkSummary(CProbix4420Doc& document, size_t longestTip);

} // namespace core
