// Messages between programs: a program's main window is found by its exact title among the
// programs of the same machine folder and user, and a message is posted to it over a local
// socket that accepts only its own user.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_USER = 0x0400;

HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace platform {

// Makes a main window findable under its title while the object lives; each message posted to it
// is handed to receive on the endpoint's own thread (the GUI layer moves it to its thread).
class WindowEndpoint {
public:
    using Receiver = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    // Returns null when another program of this machine folder and user has the title already
    // (why left empty) or when the endpoint cannot be made (why says so).
    static std::unique_ptr<WindowEndpoint> Create(const std::string& title, Receiver receive,
                                                  std::string* why = nullptr);
    virtual ~WindowEndpoint() = default;

protected:
    WindowEndpoint() = default;
};

struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The socket file of a window, in a folder only this account may create names in
// ($XDG_RUNTIME_DIR/probix4420, else probix4420/windows in the account's state folder), and the
// bytes of one message on it. Tests use them to play a misbehaving peer.
std::string WindowSocketPath(HWND window);
// Why no window of this account could be made findable (the sockets' folder is a link, another
// account's, or open to others), empty when one can; makes the folder when it is missing.
std::string WindowEndpointProblem();
std::string EncodeWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Null for anything but exactly one well-formed message.
std::optional<WindowMessage> DecodeWindowMessage(std::string_view packet);

} // namespace platform
