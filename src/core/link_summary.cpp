/*
 * Turns the current adapter's status into the tray's link state and tooltip. ReadLinkSummary picks
 * the adapter, reads it and settles its name; SummarizeLink builds the text from those values
 * alone.
 */
#include "core/link_summary.h"

#include "core/adapter_names.h"
#include "core/probix4420_doc.h"

#include <cstring>

namespace core {

namespace {

constexpr const char* kNoAdapterTip = "Talvo Lan Utility: no network adapter";
// What the longest tip holds after the adapter's name.
constexpr const char* kLongestTipAfterName = ": Connected, 100000 Mbps, 255.255.255.255";

} // namespace

LinkSummary SummarizeLink(const std::string& adapterName, const GeneralStatus& status) {
    LinkSummary summary;
    const bool up = status.linkUp.value_or(false);
    summary.link = up ? TrayLink::kConnected : TrayLink::kDisconnected;
    summary.adapter = adapterName;
    summary.tip = adapterName + ": " + (up ? "Connected" : "Disconnected");
    if (up && status.speed != kUnknownText)
        summary.tip += ", " + status.speed;
    if (up && status.ip != kUnknownText)
        summary.tip += ", " + status.ip;
    return summary;
}

LinkSummary ReadLinkSummary(CProbix4420Doc& document, size_t longestTip) {
    CNdisAdaper* adapter = document.GetCurrentAdapter();
    if (!adapter)
        return {TrayLink::kNoAdapter, "", kNoAdapterTip};
    // Remembers whether this call opened the device, so that a handle held by someone else is left
    // open at the end.
    const bool opened = adapter->m_hDevice == INVALID_HANDLE_VALUE;
    if (opened)
        adapter->Open();
    GeneralStatus status;
    const bool read = ReadGeneralStatus(adapter, StatisticsRows(), status);
    if (opened && adapter->m_hDevice != INVALID_HANDLE_VALUE)
        adapter->Close();
    // One name in every state: the description when the longest tip still fits with it.
    const std::string interface = InterfaceName(*adapter);
    const std::string& description = adapter->m_strDescription;
    std::string name = interface.empty() ? description : interface;
    // The text after the name takes up to 41 characters. With a limit of 100, a description of 60
    // makes 101 and is cut to its first word; one of 59 stays whole.
    if (interface.empty() && name.size() + std::strlen(kLongestTipAfterName) > longestTip)
        name = description.substr(0, description.find(' '));
    // A failed read is shown as disconnected.
    if (!read)
        return {TrayLink::kDisconnected, name, name + ": Disconnected"};
    return SummarizeLink(name, status);
}

} // namespace core
