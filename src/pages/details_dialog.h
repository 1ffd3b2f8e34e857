// The Details dialog: the PCI identity of a supported adapter, from its configuration copy.
#pragma once

#include "driver_channels/ndis_adapter.h"
#include "framework/modal_dialog.h"

constexpr int IDC_DETAILS_LIST = 1019;

class CDetailsDialog : public framework::CModalDialog {
public:
    explicit CDetailsDialog(QWidget* owner);

    CNdisAdaper* m_pAdapter = nullptr;

protected:
    BOOL OnInitDialog() override;
};
