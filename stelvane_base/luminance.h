#pragma once

#include <QColor>

namespace stelvane {

// Relative luminance by the WCAG definition.
double relativeLuminance(const QColor &color);

} // namespace stelvane
