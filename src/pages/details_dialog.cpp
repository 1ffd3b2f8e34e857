#include "pages/details_dialog.h"

#include "core/device_details.h"
#include "framework/core/message_box.h"
#include "framework/list_view.h"

#include <QTreeWidget>

namespace {

using framework::ControlKind;

constexpr int kColumnWidth = 120;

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
