// Which kind of notification area shows the icon: an XEmbed tray (the icon is a small window
// of ours that gets the clicks) or a StatusNotifier host over D-Bus (KDE Plasma, GNOME's
// AppIndicator extension, many panels), which draws the icon and the menu itself.
#pragma once

namespace framework {

enum class TrayKind { kXEmbed, kStatusNotifier };

// Asked as Qt asks it: a StatusNotifier watcher on the session bus with a host registered.
TrayKind CurrentTrayKind();

} // namespace framework
