// The GUI thread: Qt widgets live there only. Work from another thread is posted to it.
#pragma once

#include <functional>

namespace framework {

// True on the GUI thread, and in a process without a GUI.
bool IsGuiThread();
// Runs work on the GUI thread later (at once in a process without a GUI).
void PostToGuiThread(std::function<void()> work);
// Runs work on the GUI thread and waits for it to finish (at once when already there).
void RunOnGuiThread(const std::function<void()>& work);

} // namespace framework
