/*
 * Turns the message box calls into a request that is answered on the GUI thread, and returns the
 * button chosen. Show hands the request to RunOnGuiThread, where the installed handler answers it,
 * or ShowDefault if none is set. The answer is written to a local variable of Show, so the work
 * has to be finished when RunOnGuiThread returns.
 */
#include "framework/message_box.h"

#include "framework/gui_thread.h"
#include "framework/string_table.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

namespace framework {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;

int ShowDefault(const MessageBoxRequest& request) {
    // Widgets need a QApplication; without one the text goes to stderr and the answer is IDOK,
    // even to an OK/Cancel question.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return IDOK;
    }
    QMessageBox box;
    box.setWindowTitle(QString::fromLocal8Bit(request.caption.c_str()));
    box.setText(QString::fromLocal8Bit(request.text.c_str()));
    // The icon sits in bits 4 to 7 and the buttons in bits 0 to 3: 0x21 is a question icon (0x20)
    // with OK and Cancel (1).
    const UINT icon = request.type & 0xF0;
    box.setIcon(icon == MB_ICONEXCLAMATION   ? QMessageBox::Warning
                : icon == MB_ICONHAND        ? QMessageBox::Critical
                : icon == MB_ICONINFORMATION ? QMessageBox::Information
                : icon == MB_ICONQUESTION    ? QMessageBox::Question
                                             : QMessageBox::NoIcon);
    box.setStandardButtons((request.type & 0x0F) == MB_OKCANCEL
                               ? QMessageBox::Ok | QMessageBox::Cancel
                               : QMessageBox::Ok);
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

int Show(const MessageBoxRequest& request) {
    int answer = IDOK;
    RunOnGuiThread([&] {
        MessageBoxHandler handler;
        {
            // The handler is copied and then called without the lock, because a box can stay open
            // for long and a handler that calls SetMessageBoxHandler would deadlock.
            std::lock_guard lock(g_mutex);
            handler = g_handler;
        }
        answer = handler ? handler(request) : ShowDefault(request);
    });
    return answer;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    // After the swap the parameter holds the previous handler, so a caller can put it back later.
    std::swap(g_handler, handler);
    return handler;
}

} // namespace framework

int AfxMessageBox(const std::string& text, UINT type) {
    return framework::Show({text, framework::LoadString(framework::AFX_IDS_APP_TITLE), type, 0, {}});
}

int AfxErrorMessageBox(const std::string& text, DWORD error) {
    // The shown text carries the number while the last field keeps the bare text: "Open failed"
    // with 5 shows "Open failed", then "Error No: 5" below.
    return framework::Show({text + "\nError No: " + std::to_string(error),
                            framework::LoadString(framework::AFX_IDS_APP_TITLE),
                            MB_OK | MB_ICONEXCLAMATION, error, text});
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    return framework::Show({text ? text : "", caption ? caption : "Error", type, 0, {}});
}
