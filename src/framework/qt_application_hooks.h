// What the window installs in the core once its Qt application exists: the GUI thread's
// wake-up, the end of its message loop, and message boxes shown as Qt boxes.
#pragma once

namespace framework {

// Call on the GUI thread after the QApplication is made.
void InstallQtApplicationHooks();

} // namespace framework
