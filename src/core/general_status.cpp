#include "core/general_status.h"

#include "core/adapter_names.h"
#include "driver_channels/io_packet.h"
#include "hardware/net_addr.h"
#include "protocol/driver_protocol.h"

#include <cstdio>

namespace core {

namespace {

constexpr DWORD kQueryLength = 100;
constexpr DWORD kDisconnected = protocol::kMediaDisconnected;
constexpr DWORD kPerMbps = protocol::kLinkSpeedUnitsPerMbps;

// A query of the first 32-bit words of Data; the block is zeroed first, so a 32-bit answer
// leaves the high word at 0.
bool Query(CNdisAdaper& adapter, DWORD oid, DWORD& lo, DWORD* hi = nullptr) {
    if (adapter.m_bReady != 1)
        return false;
    COidRequestBuffer block(oid, kQueryLength);
    if (!adapter.Request(FALSE, block.Get()))
        return false;
    lo = block.DataWord();
    if (hi) {
        const BYTE* data = block->Data;
        *hi = static_cast<DWORD>(data[4] | (data[5] << 8) | (data[6] << 16)) |
              (static_cast<DWORD>(data[7]) << 24);
    }
    return true;
}

} // namespace

const std::vector<CStatItem>& StatisticsRows() {
    static const std::vector<CStatItem> rows = [] {
        std::vector<CStatItem> made;
        for (const auto& counter : protocol::kCounters)
            made.push_back({counter.oid, counter.rowTitle, counter.oid == OID_GEN_XMIT_ERROR});
        return made;
    }();
    return rows;
}

std::uint64_t ShownCounter(BYTE flags, const CStatItem& row, DWORD lo, DWORD hi) {
    // A 32-bit answer leaves hi at 0; a 64-bit one (this host's counters) is shown whole.
    const std::uint64_t value = (static_cast<std::uint64_t>(hi) << 32) | lo;
    if (!(flags & ADAPTER_FLAG_PCI))
        return value;
    if (row.m_bShownOneLess)
        return value == 0 ? 0 : value - 1;
    return value;
}

std::vector<std::optional<double>> CounterRates(const CounterValues& before,
                                                const CounterValues& now, double seconds) {
    std::vector<std::optional<double>> rates(now.size());
    for (size_t i = 0; i < rates.size() && i < before.size() && seconds > 0; ++i)
        if (now[i] && before[i])
            rates[i] = (static_cast<double>(*now[i]) - static_cast<double>(*before[i])) / seconds;
    return rates;
}

std::string SpeedText(DWORD speed) {
    // Every whole number of Mbps, as 10, 100 and 1000 are shown: an adapter at 2500 or 10000
    // Mbps runs at a known speed.
    if (speed == 0 || speed % kPerMbps != 0)
        return kUnknownText;
    return std::to_string(speed / kPerMbps) + " Mbps";
}

bool ReadGeneralStatus(CNdisAdaper* adapter, const std::vector<CStatItem>& rows,
                       GeneralStatus& status) {
    if (!adapter || adapter->m_hDevice == INVALID_HANDLE_VALUE)
        return false;
    status.mac = MacText(*adapter);
    char text[kIpInformationTextSize] = {};
    // Two interfaces may share a station address: one of this host's is asked by its name.
    const std::string interface = InterfaceName(*adapter);
    status.ip = (interface.empty() ? GetIpInformation(adapter->m_MacAddress, text)
                                   : GetInterfaceIpInformation(interface, text))
                    ? text
                    : kUnknownText;

    status.linkStatus = kUnknownText;
    DWORD linkState = kDisconnected;
    status.linkUp.reset();
    if (Query(*adapter, OID_GEN_MEDIA_CONNECT_STATUS, linkState)) {
        status.linkStatus = linkState == kDisconnected ? "Disconnected" : "Connected";
        status.linkUp = linkState != kDisconnected;
    }
    status.speed = kUnknownText;
    status.speedBitsPerSecond.reset();
    DWORD speed = 0;
    if (linkState == protocol::kMediaConnected && Query(*adapter, OID_GEN_LINK_SPEED, speed)) {
        status.speed = SpeedText(speed);
        status.speedBitsPerSecond = std::uint64_t{speed} * protocol::kLinkSpeedUnitBitsPerSecond;
    }

    status.counters.assign(rows.size(), kUnknownText);
    status.values.assign(rows.size(), std::nullopt);
    for (size_t i = 0; i < rows.size(); ++i) {
        DWORD lo = 0, hi = 0;
        if (!Query(*adapter, rows[i].m_dwOid, lo, &hi))
            continue;
        const std::uint64_t shown = ShownCounter(adapter->m_byFlags, rows[i], lo, hi);
        status.values[i] = shown;
        status.counters[i] = std::to_string(shown);
    }
    return true;
}

} // namespace core
