#include "framework/modal_dialog.h"

#include "framework/core/message_box.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTimer>

namespace framework {

CModalDialog::CModalDialog(const DialogTemplate& dialogTemplate, QWidget* owner)
    : QDialog(owner), m_template(dialogTemplate) {
    // A dialog of fixed size: a caption and a close box, nothing to maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

bool CModalDialog::Create() {
    if (m_created)
        return false;
    m_created = true;
    setWindowTitle(QString::fromLocal8Bit(m_template.caption.c_str()));
    BuildDialog(m_template, this);
    setFixedSize(size());
    if (auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(IDOK)))
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    if (auto* cancel = qobject_cast<QAbstractButton*>(GetDlgItem(IDCANCEL)))
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    OnInitDialog();
    return true;
}

void CModalDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Some window managers (openbox) offer to minimise any window. A minimised modal dialog
    // would leave the window behind it waiting for something no one can see: it comes back.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] {
            if (windowState() & Qt::WindowMinimized)
                showNormal();
        });
}

int CModalDialog::DoModal() {
    Create();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace framework
