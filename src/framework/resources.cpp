/*
 * Maps resource ids to SVG paths or icon theme names and makes icons and pixmaps from them on
 * request. The two tables are filled by the Add functions and have no lock, so registering and
 * loading belong on the GUI thread. Drawings are read and rendered anew at each load.
 */
#include "framework/resources.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <map>
#include <memory>

namespace framework {
namespace {

std::map<UINT, std::string>& Paths() {
    static std::map<UINT, std::string> paths;
    return paths;
}

std::map<UINT, std::string>& ThemeNames() {
    static std::map<UINT, std::string> names;
    return names;
}

QPixmap Render(QSvgRenderer& renderer, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through wherever the drawing is
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting has to end before the image is read for the conversion.
    painter.end();
    return QPixmap::fromImage(image);
}

// The picture's drawing, or null for an id without one.
std::unique_ptr<QSvgRenderer> Drawing(UINT id) {
    auto it = Paths().find(id);
    if (it == Paths().end())
        return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(it->second));
    // A path that is missing or holds no valid SVG ends up like an unknown id: null.
    return renderer->isValid() ? std::move(renderer) : nullptr;
}

} // namespace

void AddResource(UINT id, const std::string& path) {
    Paths()[id] = path;
}

void AddThemedIcon(UINT id, const std::string& themeName) {
    ThemeNames()[id] = themeName;
}

void AddIconSearchPath(const std::string& folder) {
    QStringList paths = QIcon::fallbackSearchPaths();
    if (!paths.contains(QString::fromStdString(folder)))
        QIcon::setFallbackSearchPaths(paths << QString::fromStdString(folder));
}

QIcon LoadIconResource(UINT id) {
    // The theme name wins over a path under the same id, and there is no falling back to the
    // drawing if the theme lacks the name.
    if (auto named = ThemeNames().find(id); named != ThemeNames().end())
        return QIcon::fromTheme(QString::fromStdString(named->second));
    auto renderer = Drawing(id);
    if (!renderer)
        return {};
    QIcon icon;
    // Each size is rendered from the vector drawing, so small icons are not scaled down from big
    // ones.
    for (int side : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(Render(*renderer, {side, side}));
    return icon;
}

QPixmap LoadBitmapResource(UINT id, QSize size) {
    auto renderer = Drawing(id);
    if (!renderer)
        return {};
    // The default QSize is -1 by -1, which is invalid and so selects the drawing's own size.
    return Render(*renderer, size.isValid() ? size : renderer->defaultSize());
}

} // namespace framework
