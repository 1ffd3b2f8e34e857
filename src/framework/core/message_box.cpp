/*
 * Turns each kind of box into one request, which Show hands to the installed handler on the GUI
 * thread. With no handler the text is printed and the answer is IDOK, so even a question counts as
 * confirmed. The caller blocks until there is an answer.
 */
#include "framework/core/message_box.h"

#include "framework/core/gui_thread.h"
#include "framework/core/string_table.h"

#include <cstdio>
#include <mutex>

namespace framework {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;

int PrintToStandardError(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return IDOK;
}

int Show(const MessageBoxRequest& request) {
    int answer = IDOK;
    // RunOnGuiThread returns only when the work is done, so the locals captured by reference
    // outlive their use.
    RunOnGuiThread([&] {
        MessageBoxHandler handler;
        {
            // The lock covers only the copy: a handler may take long, or show another box, which
            // would deadlock here.
            std::lock_guard lock(g_mutex);
            handler = g_handler;
        }
        answer = handler ? handler(request) : PrintToStandardError(request);
    });
    return answer;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    // After the swap the parameter holds the previous handler, which the caller can put back
    // later.
    std::swap(g_handler, handler);
    return handler;
}

} // namespace framework

int AfxMessageBox(const std::string& text, UINT type) {
    return framework::Show(
        {text, framework::LoadString(framework::AFX_IDS_APP_TITLE), type, 0, {}, {}});
}

int AfxErrorMessageBox(const std::string& text, DWORD error) {
    return framework::Show({text + "\nError No: " + std::to_string(error),
                            framework::LoadString(framework::AFX_IDS_APP_TITLE),
                            MB_OK | MB_ICONEXCLAMATION,
                            error,
                            text,
                            {}});
}

int AfxConfirmBox(const std::string& text, const std::string& okText) {
    return framework::Show({text,
                            framework::LoadString(framework::AFX_IDS_APP_TITLE),
                            MB_OKCANCEL | MB_ICONQUESTION,
                            0,
                            {},
                            okText});
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    return framework::Show({text ? text : "", caption ? caption : "Error", type, 0, {}, {}});
}
