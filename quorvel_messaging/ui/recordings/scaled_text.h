#pragma once

#include "stelvane_view/text_scale.h"

#include <QFont>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings {

// A token's font at the text size set where w stands.
inline QFont scaledFont(QFont f, const QWidget *w) {
    const double s = stelvane::view::textScaleAt(w);
    if (s == 1)
        return f;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * s))));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * s);
    return f;
}

} // namespace quorvel::recordings
