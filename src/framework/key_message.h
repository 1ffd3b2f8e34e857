// A key message as pre-translation sees it, and the keyboard state at that moment.
#pragma once

#include "platform/win_types.h"

class QKeyEvent;

constexpr UINT WM_KEYDOWN = 0x0100;
constexpr int VK_TAB = 0x09;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_F4 = 0x73;
constexpr int VK_F6 = 0x75;

struct MSG {
    UINT message = 0;
    WPARAM wParam = 0; // the virtual key
    LPARAM lParam = 0;
};

// The key down as a message, and the keyboard state that GetAsyncKeyState reports while it is
// being pre-translated. Keys without a virtual-key number give message 0.
MSG KeyMessage(const QKeyEvent& event);
// High bit set while the key is down.
short GetAsyncKeyState(int virtualKey);

namespace framework {

// Makes GetAsyncKeyState report the modifiers of the key event being pre-translated.
class KeyStateScope {
public:
    explicit KeyStateScope(const QKeyEvent& event);
    ~KeyStateScope();
    KeyStateScope(const KeyStateScope&) = delete;
    KeyStateScope& operator=(const KeyStateScope&) = delete;
};

} // namespace framework
