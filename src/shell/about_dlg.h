// The About box: the program's icon, name and version.
#pragma once

#include "framework/modal_dialog.h"

class CAboutDlg : public framework::CModalDialog {
public:
    explicit CAboutDlg(QWidget* owner);
};
