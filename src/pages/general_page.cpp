/*
 * Shows an adapter's live status and feeds a graph of packet rates from a repeating timer.
 * OnSetActive opens the adapter and starts the timer, each tick runs Refresh, and OnKillActive
 * stops the timer and closes the adapter. Within that span m_bRefreshing stays set, while hiding
 * and showing the page only stop and restart the timer. Refresh reads one status and passes it to
 * the texts, the statistics list and the rate graph. The tray check box goes its own way, through
 * the document's stored setting.
 */
#include "pages/general_page.h"

#include "core/adapter_changes.h"
#include "core/host_diag_run.h"
#include "core/page_captions.h"
#include "framework/list_view.h"
#include "framework/translation.h"
#include "pages/details_dialog.h"
#include "pages/page_document.h"
#include "pages/rate_graph.h"
#include "protocol/program_settings.h"
#include "resources/resource_ids.h"

#include "platform/registry/registry.h"

#include <QAbstractButton>
#include <QTreeWidget>

namespace {

using framework::ControlKind;

constexpr int kStatColumnItemWidth = 120;
constexpr int kStatColumnValueWidth = 200;
constexpr int kGrowHeight = 120;
// The statistics rows the graph draws, in StatisticsRows' order.
constexpr size_t kSentRow = 0;
constexpr size_t kReceivedRow = 1;
constexpr size_t kSendErrorRow = 2;
constexpr size_t kReceiveErrorRow = 3;
constexpr double kRateSeconds = 1.0;
// 1.0 s divided by 200 ms gives 5. A change to either constant has to be carried over here by
// hand, or the rates are divided by the wrong span.
constexpr size_t kRefreshesPerRate = 5; // kRateSeconds of kGeneralRefreshMs
constexpr int kGrowWidth = 230;

framework::DialogTemplate GeneralTemplate() {
    framework::DialogTemplate t;
    t.id = 133;
    t.cx = 244;
    t.cy = 236;
    t.items = {
        {framework::IDC_STATIC, ControlKind::GroupBox, "Status", 7, 7, 230, 64},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kMacAddress, 16, 17, 46, 8},
        {IDC_MAC_ADDRESS, ControlKind::StaticText, "Unknown", 64, 17, 165, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kIpAddress, 16, 30, 33, 8},
        {IDC_IP_ADDRESS, ControlKind::StaticText, "Unknown", 64, 30, 160, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kLinkStatus, 16, 42, 39, 8},
        {IDC_LINK_STATUS, ControlKind::StaticText, "Unknown", 64, 42, 164, 8},
        {framework::IDC_STATIC, ControlKind::Label, core::captions::kSpeed, 16, 55, 24, 8},
        {IDC_SPEED, ControlKind::StaticText, "Unknown", 64, 55, 77, 8},
        {IDC_MORE_INFORMATION, ControlKind::Button, "More Information", 150, 53, 64, 14, true},
        {IDC_STATISTICS_GROUP, ControlKind::GroupBox, "Statistics", 9, 75, 228, 66},
        {IDC_RATE_GROUP, ControlKind::GroupBox, "Packets per Second", 9, 144, 228, 50},
        {IDC_LOGO, ControlKind::Picture, "", 7, 198, 107, 31, false, 0, IDB_LOGO},
        {IDC_SHOW_TRAY_ICON, ControlKind::CheckBox, "Show the Tray Icon", 138, 219, 86, 10},
    };
    return t;
}

} // namespace

CGeneralPage::CGeneralPage() : CPropertyViewPage(GeneralTemplate()) {}

CGeneralPage::~CGeneralPage() = default;

void CGeneralPage::OnCreated() {
    CPropertyViewPage::OnCreated();
    if (auto* box = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_SHOW_TRAY_ICON)))
        QObject::connect(box, &QAbstractButton::clicked, this, [this] { OnShowTrayIcon(); });
    if (auto* more = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_MORE_INFORMATION)))
        QObject::connect(more, &QAbstractButton::clicked, this, [this] { OnMoreInformation(); });
    if (QWidget* logo = GetDlgItem(IDC_LOGO))
        logo->setAccessibleName("Talvo LAN Utility");
}

void CGeneralPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Text(dx, IDC_MAC_ADDRESS, m_strMacAddress);
    framework::DDX_Text(dx, IDC_LINK_STATUS, m_strLinkStatus);
    framework::DDX_Text(dx, IDC_SPEED, m_strSpeed);
    framework::DDX_Text(dx, IDC_IP_ADDRESS, m_strIpAddress);
    framework::DDX_Check(dx, IDC_SHOW_TRAY_ICON, m_bTrayIconCheck);
}

void CGeneralPage::OnInitialUpdate() {
    QWidget* group = GetDlgItem(IDC_STATISTICS_GROUP);
    // An existing list means the page was already set up; going on would create a second list and
    // graph over the first.
    if (!group || m_pStatList)
        return;
    const QRect area = group->geometry().adjusted(3, 10, -3, -3);
    m_pStatList = framework::CreateReportList(this, IDC_STAT_LIST, area);
    m_pStatList->setAccessibleName(group->property("title").toString());
    framework::ListViewInsertColumn(
        m_pStatList, 0, framework::Tr(std::string("Item")).toStdString(), kStatColumnItemWidth);
    framework::ListViewInsertColumn(m_pStatList, 1,
                                    framework::Tr(std::string("Description")).toStdString(),
                                    kStatColumnValueWidth);
    // List rows, m_StatItems and the counters that Refresh writes share one order: counter i goes
    // to list row i.
    m_StatItems = core::StatisticsRows();
    for (const CStatItem& row : m_StatItems)
        framework::ListViewInsertItem(m_pStatList, framework::Tr(row.m_strLabel).toStdString());
    if (QWidget* rates = GetDlgItem(IDC_RATE_GROUP)) {
        m_pRateGraph = new pages::RateGraph(this);
        m_pRateGraph->setGeometry(rates->geometry().adjusted(5, 14, -5, -5));
        m_pRateGraph->show();
    }
    GrowMainWindow();
}

void CGeneralPage::GrowMainWindow() {
    QWidget* main = window();
    // A page without a parent window is its own window(), and there is then no frame to enlarge.
    if (!main || main == this)
        return;
    // Only ever enlarges, and each direction is judged alone. For a page 400 high the window needs
    // 520: one of 450 is raised to 520, one of 600 stays as it is.
    if (main->height() < height() + kGrowHeight)
        main->resize(main->width(), height() + kGrowHeight);
    if (main->width() < width() + kGrowWidth)
        main->resize(width() + kGrowWidth, main->height());
}

BOOL CGeneralPage::OnSetActive() {
    CProbix4420Doc* doc = pages::PageDocument(*this);
    m_pAdapter = nullptr; // the inventory may have been built again
    RestartRateGraph();
    if (CNdisAdaper* adapter = doc ? doc->GetCurrentAdapter() : nullptr) {
        m_pAdapter = adapter;
        // Paired with the Close in OnKillActive, which relies on m_pAdapter still holding the
        // adapter opened here.
        m_pAdapter->Open();

        if (QWidget* more = GetDlgItem(IDC_MORE_INFORMATION))
            more->setVisible(core::IsSupportedAdapter(*adapter) ||
                             core::IsHostTestAdapter(*adapter));
        SetTimer(kGeneralRefreshTimer, kGeneralRefreshMs);
        // Set even when the page is hidden. OnTimer then drops the timer, and this flag lets
        // showEvent start it again.
        m_bRefreshing = true;
    }
    if (doc)
        m_bTrayIconCheck = doc->m_bShowTrayIcon;
    UpdateData(false);
    return TRUE;
}

BOOL CGeneralPage::OnKillActive() {
    // The timer stops and the flag clears before Close, so neither a tick nor a later show event
    // refreshes from the closed adapter.
    KillTimer(kGeneralRefreshTimer);
    m_bRefreshing = false;
    if (m_pAdapter)
        m_pAdapter->Close();
    return TRUE;
}

void CGeneralPage::showEvent(QShowEvent* event) {
    CPropertyViewPage::showEvent(event);
    if (!m_bRefreshing)
        return;
    Refresh();
    SetTimer(kGeneralRefreshTimer, kGeneralRefreshMs);
}

void CGeneralPage::hideEvent(QHideEvent* event) {
    CPropertyViewPage::hideEvent(event);
    // Not fed while nobody sees it: it starts again when the page shows.
    RestartRateGraph();
    // Only the timer stops here; the adapter stays open and m_bRefreshing stays set for the next
    // showEvent.
    if (m_bRefreshing)
        KillTimer(kGeneralRefreshTimer);
}

void CGeneralPage::OnTimer(UINT_PTR) {
    // A window started hidden in the tray has never shown the page: no hide event stopped it.
    if (!isVisible()) {
        KillTimer(kGeneralRefreshTimer);
        return;
    }
    Refresh();
}

void CGeneralPage::Refresh() {
    // On a failed read the texts, list and graph all keep what they last showed, and no sample
    // enters the rate history.
    if (!core::ReadGeneralStatus(m_pAdapter, m_StatItems, m_status))
        return;
    FeedRateGraph();
    m_strMacAddress = m_status.mac;
    m_strIpAddress = m_status.ip;
    m_strLinkStatus = m_status.linkStatus;
    m_strSpeed = m_status.speed;
    if (m_pStatList)
        for (size_t i = 0; i < m_status.counters.size(); ++i)
            framework::ListViewSetItemText(m_pStatList, static_cast<int>(i), 1,
                                           m_status.counters[i]);
    UpdateData(false);
}

void CGeneralPage::FeedRateGraph() {
    if (!m_pRateGraph)
        return;
    // Each sample is the rate over the last second (a driver may count in steps of a second),
    // from the first refresh a second ago; none until there is one.
    m_recentValues.push_back(m_status.values);
    // A rate needs six readings. With refreshes at 0, 200, 400, 600, 800 and 1000 ms, the sixth
    // makes the size 6, and front and back lie one second apart. Dropping the front leaves five,
    // so from then on each refresh yields one sample.
    if (m_recentValues.size() <= kRefreshesPerRate)
        return;
    const auto rates =
        core::CounterRates(m_recentValues.front(), m_recentValues.back(), kRateSeconds);
    m_recentValues.pop_front();
    // Stays empty until at least one error row has a rate, which keeps "not known" apart from
    // zero. Send errors at 2 with no receive rate give 2; rates of 2 and 3 give 5.
    std::optional<double> errors;
    for (size_t row : {kSendErrorRow, kReceiveErrorRow})
        if (row < rates.size() && rates[row])
            errors = errors.value_or(0) + *rates[row];
    m_pRateGraph->AddSample(rates.size() > kSentRow ? rates[kSentRow] : std::nullopt,
                            rates.size() > kReceivedRow ? rates[kReceivedRow] : std::nullopt,
                            errors);
}

void CGeneralPage::RestartRateGraph() {
    // Old readings must go along with the drawn curve. If 3000 packets passed during a 60 second
    // gap, a reading kept from before it would give 3000 per second instead of 50.
    m_recentValues.clear();
    if (m_pRateGraph)
        m_pRateGraph->Clear();
}

void CGeneralPage::OnShowTrayIcon() {
    // Brings the box's new state into m_bTrayIconCheck first, since the value written below is
    // taken from there.
    UpdateData(true);
    CProbix4420Doc* doc = pages::PageDocument(*this);
    if (!doc ||
        !doc->WriteSetting(protocol::settings::Setting::kShowTrayIcon, m_bTrayIconCheck == 1))
        return;
    // Reached only once the setting is written. After a failed write the document keeps its old
    // value, and the next OnSetActive puts that back in the box.
    doc->m_bShowTrayIcon = m_bTrayIconCheck;
}

void CGeneralPage::OnMoreInformation() {
    CDetailsDialog dialog(nullptr);
    dialog.m_pAdapter = m_pAdapter;
    dialog.DoModal();
}
