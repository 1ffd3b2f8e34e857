/*
 * Fills the Details dialog's list in one of two ways, chosen when the dialog starts. A supported
 * adapter gets fixed rows decoded from its stored PCI configuration. Another adapter that can run
 * host tests gets a taller dialog with live counters, which a timer reads again through
 * RefreshStatistics. m_pAdapter must be set before the dialog runs; without it the list stays
 * empty.
 */
#include "pages/details_dialog.h"

#include "core/adapter_changes.h"
#include "core/adapter_names.h"
#include "core/device_details.h"
#include "core/host_diag_run.h"
#include "framework/core/message_box.h"
#include "framework/list_view.h"

#include <QTimer>
#include <QTreeWidget>

namespace {

using framework::ControlKind;

constexpr int kColumnWidth = 120;
// A host adapter's statistics: name, value and where the counter comes from, in a list grown
// to show a screenful of them (dialog units).
constexpr int kStatisticWidths[] = {125, 65, 50};
constexpr int kStatisticsListHeight = 200;
// The 103 is the list's height in DetailsTemplate and must change with it. The growth is 200 - 103
// = 97 units, by which the OK button moves down and the dialog gets taller.
constexpr int kStatisticsGrowth = kStatisticsListHeight - 103;
constexpr int kStatisticsRefreshMs = 1000;

framework::DialogTemplate DetailsTemplate() {
    framework::DialogTemplate t;
    t.id = 102;
    t.cx = 202;
    t.cy = 157;
    t.caption = "Details";
    t.items = {{IDOK, ControlKind::DefaultButton, "OK", 123, 130, 50, 14},
               {IDC_DETAILS_LIST, ControlKind::ListView, "", 15, 14, 171, 103}};
    return t;
}

} // namespace

CDetailsDialog::CDetailsDialog(QWidget* owner) : CModalDialog(DetailsTemplate(), owner) {}

BOOL CDetailsDialog::OnInitDialog() {
    auto* list = qobject_cast<QTreeWidget*>(GetDlgItem(IDC_DETAILS_LIST));
    // Both checks are needed: a supported adapter shows its PCI rows even if it could run the host
    // tests.
    if (list && m_pAdapter && !core::IsSupportedAdapter(*m_pAdapter) &&
        core::IsHostTestAdapter(*m_pAdapter)) {
        ShowStatistics(list);
        return TRUE;
    }
    if (list)
        list->setAccessibleName("PCI configuration");
    if (!list || !m_pAdapter)
        return TRUE;
    framework::MakeReportList(list);
    framework::ListViewInsertColumn(list, 0, "Item", kColumnWidth);
    framework::ListViewInsertColumn(list, 1, "Value", kColumnWidth);
    for (const core::DetailsRow& row : core::DeviceDetailsRows(m_pAdapter->m_PciConfig)) {
        const int item = framework::ListViewInsertItem(list, row.item);
        framework::ListViewSetItemText(list, item, 1, row.value);
    }
    return TRUE;
}

void CDetailsDialog::ShowStatistics(QTreeWidget* list) {
    list->setAccessibleName("Statistics");
    list->resize(list->width(), framework::DluToPixelsY(kStatisticsListHeight));
    if (QWidget* ok = GetDlgItem(IDOK))
        ok->move(ok->x(), ok->y() + framework::DluToPixelsY(kStatisticsGrowth));
    setFixedSize(width(), height() + framework::DluToPixelsY(kStatisticsGrowth));
    framework::MakeReportList(list);
    const char* columns[] = {"Item", "Value", "From"};
    for (int column = 0; column < 3; ++column)
        framework::ListViewInsertColumn(list, column, columns[column], kStatisticWidths[column]);
    // RefreshStatistics reads through m_statistics, so it has to exist before the first call.
    m_statistics = std::make_unique<core::HostStatistics>(core::InterfaceName(*m_pAdapter));
    // The first read fills the list at once instead of after the timer's first second.
    RefreshStatistics(list);
    // The timer is a child of the dialog and ends with it, so no tick reaches a list that is gone.
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this, list] { RefreshStatistics(list); });
    timer->start(kStatisticsRefreshMs);
}

void CDetailsDialog::RefreshStatistics(QTreeWidget* list) {
    const auto rows = m_statistics->Read();
    // The rows stay where they are while the driver keeps the same counters; the values move.
    if (framework::ListViewGetItemCount(list) != static_cast<int>(rows.size())) {
        list->clear();
        for (const core::StatisticRow& row : rows) {
            const int item = framework::ListViewInsertItem(list, row.name);
            framework::ListViewSetItemText(list, item, 2, row.source);
        }
    }
    // Row i of the list belongs to rows[i], so the values rely on Read keeping its order while the
    // number of rows stays the same.
    for (size_t i = 0; i < rows.size(); ++i)
        framework::ListViewSetItemText(list, static_cast<int>(i), 1, std::to_string(rows[i].value));
}
