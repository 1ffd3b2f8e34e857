// SIGTERM, SIGHUP and SIGINT (a log-out, systemctl, kill, Ctrl+C) reach the GUI thread as a
// call, so that the window can end the way closing ends it.
#pragma once

#include <functional>

namespace framework {

// From now on the two signals call onSignal on the GUI thread.
void OnTerminationSignals(std::function<void()> onSignal);

} // namespace framework
