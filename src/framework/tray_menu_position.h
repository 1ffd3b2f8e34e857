// Where the notification-area icon's menu opens: beside the icon, never over it, so that a
// second click meant for the icon cannot land on an item and choose it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace framework {

// The menu's top-left corner: below the icon when the menu fits there, else above it, else on
// the side with more room; across, at the pointer, kept on the screen. Without the icon's
// geometry (a tray that does not say it), at the pointer.
QPoint TrayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen,
                        const QPoint& pointer);

} // namespace framework
