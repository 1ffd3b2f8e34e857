// Message boxes through one function, so that a test can read and answer them, a command-line
// tool can print them and the window can show them. Asked for off the GUI thread, a box waits
// for the GUI thread to show it.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <string>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// The framework's box: captioned with the application name, exclamation icon, OK.
int AfxMessageBox(const std::string& text, UINT type = MB_OK | MB_ICONEXCLAMATION);
// The framework's box for a failure with a Windows error number: the box shows the text and
// "Error No: N" below it; a command-line tool prints "error N: text".
int AfxErrorMessageBox(const std::string& text, DWORD error);
// A question whose OK button says what it starts ("Start"), beside Cancel; IDOK or IDCANCEL.
int AfxConfirmBox(const std::string& text, const std::string& okText);
// The platform's plain box.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace framework {

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    UINT type = MB_OK;
    // Set for a failure with a Windows error number: the sentence without its number.
    DWORD error = 0;
    std::string sentence;
    // What the OK button says, when not "OK".
    std::string okText;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Replaces how boxes are shown; returns the handler before. The window installs one that shows
// a box; without any, the text goes to standard error.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace framework
