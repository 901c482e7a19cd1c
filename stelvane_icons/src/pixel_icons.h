#pragma once

#include <QString>

#include <optional>

namespace stelvane::icons {

// Pixel-art twins of some drawn icons: rectangles on a 24-unit grid.
std::optional<QString> pixelDrawing(const QString &iconName);

// Icons that turn over in right-to-left text.
bool mirrorsInRtl(const QString &iconName);

} // namespace stelvane::icons
