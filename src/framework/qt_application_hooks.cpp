/*
 * Ties the core's GUI work, quit and message box hooks to the Qt application. Wake-ups and quits
 * are queued on the application object, so they run in its thread from its event loop, whichever
 * thread asked.
 */
#include "framework/qt_application_hooks.h"

#include "framework/translation.h"

#include "framework/core/app_quit.h"
#include "framework/core/gui_thread.h"
#include "framework/core/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

namespace framework {
namespace {

QMessageBox::Icon BoxIcon(UINT type) {
    // The mask drops the button bits: 0x31, a warning with OK and Cancel, becomes 0x30 and matches
    // MB_ICONEXCLAMATION.
    switch (type & 0xF0) {
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowQtMessageBox(const MessageBoxRequest& request) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(request.caption));
    // The text is translated here, the caption is shown as it came.
    box.setText(Tr(request.text));
    box.setIcon(BoxIcon(request.type));
    box.setStandardButtons((request.type & 0x0F) == MB_OKCANCEL
                               ? QMessageBox::Ok | QMessageBox::Cancel
                               : QMessageBox::Ok);
    if (!request.okText.empty())
        box.button(QMessageBox::Ok)->setText(Tr(request.okText));
    // Anything but Cancel counts as IDOK, so a box with only an OK button cannot return IDCANCEL.
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

} // namespace

void InstallQtApplicationHooks() {
    InstallGuiThread([] {
        // Once the application is gone there is no loop left to wait for.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &RunPostedGuiWork, Qt::QueuedConnection);
        else
            RunPostedGuiWork();
    });
    // Queued because QCoreApplication::exit does nothing before the loop runs; this way the exit
    // code waits for the loop. With no application the request is dropped.
    InstallQuitHandler([](int exitCode) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    });
    SetMessageBoxHandler(&ShowQtMessageBox);
}

} // namespace framework
