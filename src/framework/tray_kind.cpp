#include "framework/tray_kind.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

namespace framework {

TrayKind CurrentTrayKind() {
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcher))
        return TrayKind::kXEmbed;
    QDBusInterface watcher(kWatcher, "/StatusNotifierWatcher", kWatcher, bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool()
               ? TrayKind::kStatusNotifier
               : TrayKind::kXEmbed;
}

} // namespace framework
