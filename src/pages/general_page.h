// The General page: address, link, speed and four counters of the current adapter, refreshed
// every 200 ms while the page is active, with a graph of their rates over the last minute, and
// the choice whether the tray icon is shown.
#pragma once

#include "core/general_status.h"
#include "framework/timer_host.h"
#include "pages/property_view_page.h"

#include <deque>
#include <string>
#include <vector>

class QTreeWidget;
namespace pages {
class RateGraph;
}

constexpr int IDC_MAC_ADDRESS = 1000;
constexpr int IDC_STAT_LIST = 1001;
constexpr int IDC_LINK_STATUS = 1002;
constexpr int IDC_MORE_INFORMATION = 1006;
constexpr int IDC_IP_ADDRESS = 1008;
constexpr int IDC_STATISTICS_GROUP = 1009;
constexpr int IDC_SPEED = 1010;
constexpr int IDC_LOGO = 1011;
constexpr int IDC_SHOW_TRAY_ICON = 1046;
constexpr int IDC_RATE_GROUP = 1047;
constexpr UINT_PTR kGeneralRefreshTimer = 10;
constexpr UINT kGeneralRefreshMs = 200;

class CGeneralPage : public CPropertyViewPage, public framework::CTimerHost {
public:
    CGeneralPage();
    ~CGeneralPage() override;

    void OnInitialUpdate() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void OnTimer(UINT_PTR id) override;
    void DoDataExchange(framework::CDataExchange* dx) override;
    // One refresh, as the timer does it.
    void Refresh();
    void OnShowTrayIcon();
    void OnMoreInformation();

    std::string m_strMacAddress = core::kUnknownText;
    std::string m_strLinkStatus = core::kUnknownText;
    std::string m_strSpeed = core::kUnknownText;
    std::string m_strIpAddress = core::kUnknownText;
    BOOL m_bTrayIconCheck = 0;
    QTreeWidget* m_pStatList = nullptr;
    pages::RateGraph* m_pRateGraph = nullptr;
    CNdisAdaper* m_pAdapter = nullptr;
    std::vector<CStatItem> m_StatItems;

protected:
    void OnCreated() override;
    // Nobody sees the page while the window is hidden in the tray: it stops refreshing then,
    // and refreshes at once when it shows again.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void GrowMainWindow();
    // Gives the graph this refresh's rates; RestartRateGraph empties it for a new adapter or
    // after a gap nobody saw.
    void FeedRateGraph();
    void RestartRateGraph();
    core::GeneralStatus m_status;
    std::deque<core::CounterValues> m_recentValues; // the last second's refreshes, oldest first
    bool m_bRefreshing = false; // active with an adapter: from OnSetActive to OnKillActive
};
