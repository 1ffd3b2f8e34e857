// Messages between programs: a program's main window is found by its exact title among the
// programs of the same machine folder and user, and a message is posted to it over a local
// socket that accepts only its own user.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <memory>
#include <string>

constexpr UINT WM_USER = 0x0400;

HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace platform {

// Makes a main window findable under its title while the object lives; each message posted to it
// is handed to receive on the endpoint's own thread (the GUI layer moves it to its thread).
class WindowEndpoint {
public:
    using Receiver = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    // Returns null when another program of this machine folder and user has the title already.
    static std::unique_ptr<WindowEndpoint> Create(const std::string& title, Receiver receive);
    virtual ~WindowEndpoint() = default;

protected:
    WindowEndpoint() = default;
};

// The local socket name of a window (abstract, without its leading zero byte) and the bytes
// of one message on it: what a peer sends. Tests use them to play a misbehaving peer.
std::string WindowSocketName(HWND window);
std::string EncodeWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
