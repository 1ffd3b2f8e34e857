/*
 * Moves values between a dialog's controls and variables, in the direction m_bSaveAndValidate
 * gives. Each DDX function finds its control by id and does nothing when it is missing or an
 * earlier field has failed. So the first bad integer ends the exchange, with one message box and
 * the focus on that field.
 */
#include "framework/data_exchange.h"

#include "framework/core/message_box.h"
#include "framework/dialog_template.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace framework {

QString GetControlText(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        return box->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return {};
}

void SetControlText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        box->setPlainText(QString(text).replace("\r\n", "\n")); // line ends as the platform's
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    QWidget* control = GetDlgItem(dx->m_pDialog, id);
    if (!control || dx->m_bFailed)
        return;
    // The member holds the locale's 8-bit encoding, so a character outside it is lost when read
    // back.
    if (dx->m_bSaveAndValidate)
        value = GetControlText(control).toLocal8Bit().toStdString();
    else
        SetControlText(control, QString::fromLocal8Bit(value.c_str()));
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    QWidget* control = GetDlgItem(dx->m_pDialog, id);
    if (!control || dx->m_bFailed)
        return;
    if (!dx->m_bSaveAndValidate) {
        SetControlText(control, QString::number(value));
        return;
    }
    const std::string text = GetControlText(control).trimmed().toStdString();
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, since strtol then leaves end at the terminator. "12a" stops
    // at the "a"; errno catches what overflows long, and the INT limits catch 3000000000 where
    // long has 64 bits.
    if (text.empty() || *end != '\0' || errno != 0 || number < INT_MIN || number > INT_MAX) {
        AfxMessageBox("Please enter an integer.");
        dx->m_bFailed = true;
        control->setFocus();
        return;
    }
    // Reached only after every check, so a refused text leaves the old value.
    value = static_cast<int>(number);
}

void DDX_Check(CDataExchange* dx, int id, BOOL& value) {
    auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(dx->m_pDialog, id));
    if (!button || dx->m_bFailed)
        return;
    // Any nonzero value checks the button, but reading back gives exactly TRUE or FALSE.
    if (dx->m_bSaveAndValidate)
        value = button->isChecked() ? TRUE : FALSE;
    else
        button->setChecked(value != FALSE);
}

} // namespace framework
