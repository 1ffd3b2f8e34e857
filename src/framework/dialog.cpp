#include "framework/dialog.h"

namespace framework {

CDialog::CDialog(const DialogTemplate& dialogTemplate) : m_template(dialogTemplate) {}

bool CDialog::Create(QWidget* parent) {
    if (m_created)
        return false;
    setParent(parent);
    BuildDialog(m_template, this);
    m_created = true;
    OnCreated();
    return true;
}

void CDialog::DestroyWindow() {
    // Deleting a child takes it out of the list of children: delete from a copy.
    const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(controls);
    hide();
    setParent(nullptr);
    m_created = false;
}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

} // namespace framework
