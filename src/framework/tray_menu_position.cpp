#include "framework/tray_menu_position.h"

#include <algorithm>

namespace framework {

QPoint TrayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen,
                        const QPoint& pointer) {
    if (!icon.isValid() || icon.isEmpty())
        return pointer;
    const int roomBelow = screen.bottom() - icon.bottom();
    const int roomAbove = icon.top() - screen.top();
    int y = 0;
    if (menu.height() <= roomBelow)
        y = icon.bottom() + 1;
    else if (menu.height() <= roomAbove)
        y = icon.top() - menu.height();
    else
        y = roomBelow >= roomAbove ? icon.bottom() + 1 : screen.top();
    const int rightmost = std::max(screen.left(), screen.right() + 1 - menu.width());
    const int x = std::clamp(pointer.x(), screen.left(), rightmost);
    return {x, y};
}

} // namespace framework
