/*
 * Sends a notification to the desktop's notification service over the D-Bus session bus, and
 * quietly does nothing when that bus is not connected.
 */
#include "framework/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace framework {
namespace {

// Leaves the time on screen to the notification server.
constexpr int kServerDefaultTimeout = -1;

} // namespace

void NotifyDesktop(const QString& summary, const QString& body, const QString& iconName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The arguments below must keep the order and types Notify expects; 0u has to stay unsigned,
    // and as the id to replace it asks for a new notification.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    call << QString("Probix4420") << 0u << iconName << summary << body << QStringList()
         << QVariantMap{{"desktop-entry", QString("probix4420")}} << kServerDefaultTimeout;
    // Not waited for: a service that is slow or missing must not hold the window.
    bus.asyncCall(call);
}

} // namespace framework
