// The request to end the program: posted now, honoured when the message loop runs.
#pragma once

namespace framework {

void AfxPostQuitMessage(int exitCode);
// Whether a quit was asked for in this process, and with which code.
bool QuitRequested(int* exitCode = nullptr);
// Forgets an earlier request (a process that builds several documents, such as a test).
void ClearQuitRequest();

} // namespace framework
