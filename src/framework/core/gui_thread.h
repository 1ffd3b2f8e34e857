// The GUI thread: Qt widgets live there only. Work from another thread is posted to it. The
// window installs how its thread is woken; a process without a GUI runs the work at once.
#pragma once

#include <functional>

namespace framework {

// Called on the GUI thread once its event loop exists: wake asks that loop to call
// RunPostedGuiWork soon, from any thread.
void InstallGuiThread(std::function<void()> wake);
// Runs the work posted so far; the GUI thread's loop calls it when woken.
void RunPostedGuiWork();

// True on the GUI thread, and in a process without a GUI.
bool IsGuiThread();
// Runs work on the GUI thread later (at once in a process without a GUI).
void PostToGuiThread(std::function<void()> work);
// Runs work on the GUI thread and waits for it to finish (at once when already there).
void RunOnGuiThread(const std::function<void()>& work);

} // namespace framework
