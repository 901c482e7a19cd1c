#pragma once

// Drawing straight in device pixels. The raster engine hands the blending
// of a fill or a turned or scaled picture with many spans to worker threads,
// and waking them costs more than the drawing; a picture drawn unscaled at
// device pixels is blended on the painting thread.

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace quorvel::effects {

// Whether the painter maps points by scale and shift alone, the same scale
// both ways.
inline bool drawsByScaleAndShift(const QPainter &c) {
    const QTransform m = c.deviceTransform();
    return m.type() <= QTransform::TxScale && std::abs(std::abs(m.m11()) - std::abs(m.m22())) < 1e-9 &&
           std::abs(m.m11()) > 1e-9;
}

// The world transform under which points are device pixels: it undoes the
// device's own scale (its pixel ratio), which resetTransform() keeps.
inline QTransform devicePixelsWorld(const QPainter &c) {
    return (c.worldTransform().inverted() * c.deviceTransform()).inverted();
}

} // namespace quorvel::effects
