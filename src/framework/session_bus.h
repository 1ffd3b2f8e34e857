// The D-Bus session bus, asked for by Qt for the tray, the menu bar and accessibility.
#pragma once

namespace framework {

// Where the session has no bus (no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus), keeps
// libdbus from launching one for the X display on the first question, a bus daemon that
// outlives the program and costs its start tens of milliseconds: without a bus there is no
// StatusNotifier host or global menu to find anyway. Call before the application is made.
void KeepSessionBusFromAutolaunching();

} // namespace framework
