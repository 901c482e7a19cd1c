#pragma once

// The colours of strong controls (a filled pill button): the ink on the
// paper, or the accent under a look preset.

#include <QColor>

#include <utility>

namespace brisomar {
class Tokens;
}

namespace quorvel::kit::app_colors {

// (fill, ink).
std::pair<QColor, QColor> strongFill(const brisomar::Tokens &t);

} // namespace quorvel::kit::app_colors
