// A page of the property view: a modeless dialog from a template, told when it becomes and
// stops being the active page, and able to refuse either.
#pragma once

#include "framework/dialog.h"
#include "framework/key_message.h"

class CPropertyView;

class CPropertyViewPage : public framework::CDialog {
public:
    explicit CPropertyViewPage(const framework::DialogTemplate& dialogTemplate);

    // Never consumes a key; Ctrl with Tab, Page Up, Page Down, F4 or F6 goes on to the view.
    virtual BOOL PreTranslateMessage(const MSG& msg);
    // A page never ends itself the way a dialog does on OK or Cancel.
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual BOOL OnSetActive() = 0;
    virtual BOOL OnKillActive() = 0;
    // After the view's initial update: members to controls.
    virtual void OnInitialUpdate() { UpdateData(false); }

    bool Create(QWidget* parent) override;
    CPropertyView* GetPropertyView() const { return m_pPropertyView; }

    CPropertyView* m_pPropertyView = nullptr;
    int m_nNaturalWidth = 0;
    int m_nNaturalHeight = 0;
};
