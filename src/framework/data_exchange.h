// Dialog data exchange: members to controls, or controls to members with validation.
#pragma once

#include "platform/win_types.h"

#include <string>

class QString;
class QWidget;

namespace framework {

class CDataExchange {
public:
    CDataExchange(QWidget* dialog, bool saveAndValidate)
        : m_pDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

    QWidget* m_pDialog;
    bool m_bSaveAndValidate;
    // A control's text did not validate: the exchange stops and UpdateData reports failure.
    bool m_bFailed = false;
};

// The text of a label, edit or button.
QString GetControlText(QWidget* control);
void SetControlText(QWidget* control, const QString& text);

void DDX_Text(CDataExchange* dx, int id, std::string& value);
// An integer: text that is not one shows "Please enter an integer." and leaves the member as it is.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, BOOL& value);

} // namespace framework
