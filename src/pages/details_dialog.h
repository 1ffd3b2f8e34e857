// The Details dialog: the PCI identity of a supported adapter, from its configuration copy; for
// a host adapter of another make, its statistics (the kernel's and its driver's), read again
// every second while the dialog shows.
#pragma once

#include "core/host_statistics.h"
#include "driver_channels/ndis_adapter.h"
#include "framework/modal_dialog.h"

#include <memory>

class QTreeWidget;

constexpr int IDC_DETAILS_LIST = 1019;

class CDetailsDialog : public framework::CModalDialog {
public:
    explicit CDetailsDialog(QWidget* owner);

    CNdisAdaper* m_pAdapter = nullptr;

protected:
    BOOL OnInitDialog() override;

private:
    void ShowStatistics(QTreeWidget* list);
    void RefreshStatistics(QTreeWidget* list);

    std::unique_ptr<core::HostStatistics> m_statistics;
};
