/*
 * Linearizes each sRGB channel, then sums them weighted.
 */
#include "stelvane_base/luminance.h"

#include <cmath>

namespace stelvane {

double relativeLuminance(const QColor &color) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor c = color.toRgb();
    // Alpha plays no part; the weights sum to 1, so white gives 1.
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

} // namespace stelvane
