// A modal dialog from a template: OnInitDialog fills it, OK (id 1) and the close box end it.
#pragma once

#include "framework/dialog_template.h"

#include <QDialog>

namespace framework {

class CModalDialog : public QDialog {
public:
    CModalDialog(const DialogTemplate& dialogTemplate, QWidget* owner);

    // Builds the controls and runs OnInitDialog once; DoModal does it before it shows.
    bool Create();
    // IDOK or IDCANCEL.
    int DoModal();
    QWidget* GetDlgItem(int id) { return framework::GetDlgItem(this, id); }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    void changeEvent(QEvent* event) override;

private:
    DialogTemplate m_template;
    bool m_created = false;
};

} // namespace framework
