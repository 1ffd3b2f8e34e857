/*
 * Turns Qt key events into the small set of virtual-key messages that pre-translation handles, and
 * answers key-state queries for Ctrl and Shift. While a KeyStateScope lives, the queries read the
 * modifiers stored from its event; otherwise they ask Qt for the live keyboard.
 */
#include "framework/key_message.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Per thread, so a scope affects only queries made on its own thread.
thread_local bool t_haveEvent = false;
thread_local Qt::KeyboardModifiers t_modifiers;

// Backtab maps to VK_TAB too, so Shift+Tab differs from Tab only through
// GetAsyncKeyState(VK_SHIFT).
int VirtualKey(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_F4:
        return VK_F4;
    case Qt::Key_F6:
        return VK_F6;
    default:
        return 0;
    }
}

} // namespace

MSG KeyMessage(const QKeyEvent& event) {
    MSG msg;
    const int key = VirtualKey(event.key());
    // A key release keeps message 0, like an unmapped key.
    if (event.type() == QEvent::KeyPress && key) {
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(key);
    }
    return msg;
}

short GetAsyncKeyState(int virtualKey) {
    const Qt::KeyboardModifiers modifiers =
        t_haveEvent ? t_modifiers : QGuiApplication::queryKeyboardModifiers();
    const bool down = (virtualKey == VK_CONTROL && (modifiers & Qt::ControlModifier)) ||
                      (virtualKey == VK_SHIFT && (modifiers & Qt::ShiftModifier));
    // 0x8000 as a short is negative, so both a sign test and a mask test work.
    return down ? static_cast<short>(0x8000) : 0;
}

namespace framework {

KeyStateScope::KeyStateScope(const QKeyEvent& event) {
    t_haveEvent = true;
    // Qt reports Shift+Tab as Backtab; the Shift key is down all the same.
    t_modifiers =
        event.modifiers() | (event.key() == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
}

// Scopes don't stack: the end of any scope returns the thread to the live keyboard.
KeyStateScope::~KeyStateScope() {
    t_haveEvent = false;
}

} // namespace framework
