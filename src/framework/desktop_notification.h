// A notification through the desktop's notification service (the freedesktop Notifications
// interface on the session bus): sent and forgotten, nothing when the session has no such service.
#pragma once

#include <QString>

namespace framework {

void NotifyDesktop(const QString& summary, const QString& body, const QString& iconName);

} // namespace framework
