// The request to end the program: posted now, honoured when the message loop runs.
#pragma once

#include <functional>

namespace framework {

// The window installs how its message loop is ended; without one the request is only kept.
void InstallQuitHandler(std::function<void(int exitCode)> quit);

void AfxPostQuitMessage(int exitCode);
// Whether a quit was asked for in this process, and with which code.
bool QuitRequested(int* exitCode = nullptr);
// Forgets an earlier request (a process that builds several documents, such as a test).
void ClearQuitRequest();

} // namespace framework
