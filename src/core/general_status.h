// What the General page shows of an adapter, read and formatted in one place: the page and
// probix show both take their texts from here.
#pragma once

#include "driver_channels/ndis_adapter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One statistics row: the object queried, the row's label, and whether a supported adapter's
// count is shown one less (its send errors).
struct CStatItem {
    DWORD m_dwOid = 0;
    std::string m_strLabel;
    bool m_bShownOneLess = false;
};

namespace core {

// The four statistics rows, in their order.
const std::vector<CStatItem>& StatisticsRows();

constexpr const char* kUnknownText = "Unknown";

// Each statistics row's number, when it shows one.
using CounterValues = std::vector<std::optional<std::uint64_t>>;

struct GeneralStatus {
    std::string mac = kUnknownText;
    std::string ip = kUnknownText;
    std::string linkStatus = kUnknownText;
    std::string speed = kUnknownText;
    // The same facts as numbers, for scripts: unknown when the query failed.
    std::optional<bool> linkUp;
    std::optional<std::uint64_t> speedBitsPerSecond; // known only while the link is up
    // The text of each row, and the number it shows when it shows one.
    std::vector<std::string> counters;
    CounterValues values;
};

// A counter row's number as the page shows it: a PCI adapter's 64-bit hi:lo (its send errors
// one less, never below 0), another adapter's low 32 bits.
std::uint64_t ShownCounter(BYTE flags, const CStatItem& row, DWORD lo, DWORD hi);
// The link speed query's answer (units of 100 bit/s) as a text.
std::string SpeedText(DWORD speed);

// Each counter's change per second between two refreshes' values seconds apart (nothing where
// either count is unknown); probix show --watch prints them and the General page draws them.
std::vector<std::optional<double>> CounterRates(const CounterValues& before,
                                                const CounterValues& now, double seconds);

// One refresh: the six queries and the address look-up. False, with status untouched, when
// there is no adapter or its device is not open.
bool ReadGeneralStatus(CNdisAdaper* adapter, const std::vector<CStatItem>& rows,
                       GeneralStatus& status);

} // namespace core
