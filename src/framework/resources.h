// The program's pictures by resource id (icons, bitmaps), drawn as SVG and kept as Qt
// resources; the program registers where each one lives.
#pragma once

#include "platform/win_types.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <string>

namespace framework {

void AddResource(UINT id, const std::string& path);
// An icon known by its name in the icon theme (installed, or in a search path added here).
void AddThemedIcon(UINT id, const std::string& themeName);
// A folder where named icons are found when the theme has none of that name.
void AddIconSearchPath(const std::string& folder);
// An icon at every size a desktop asks for; a null icon for an unknown id.
QIcon LoadIconResource(UINT id);
// A bitmap at its drawn size (or the size given); a null pixmap for an unknown id.
QPixmap LoadBitmapResource(UINT id, QSize size = {});

} // namespace framework
