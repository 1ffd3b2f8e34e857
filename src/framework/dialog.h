// A modeless dialog built from a template: a page is its template, its data exchange and its
// handlers.
#pragma once

#include "framework/data_exchange.h"
#include "framework/dialog_template.h"

#include <QWidget>

namespace framework {

class CDialog : public QWidget {
public:
    explicit CDialog(const DialogTemplate& dialogTemplate);

    // Builds the template's controls as a child of parent; false when it has a window already.
    virtual bool Create(QWidget* parent);
    bool HasWindow() const { return m_created; }
    void DestroyWindow();
    UINT TemplateId() const { return m_template.id; }
    QWidget* GetDlgItem(int id) { return framework::GetDlgItem(this, id); }

    // Members to controls (false) or controls to members (true); false when a control's text
    // did not validate.
    bool UpdateData(bool saveAndValidate = true);
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }

protected:
    // Called after the controls exist.
    virtual void OnCreated() {}

private:
    DialogTemplate m_template;
    bool m_created = false;
};

} // namespace framework
