#pragma once

// A round-joined stroke of closed contours whose inside is filled over next
// (a name's outline under its ink) looks like the filled shape grown by half
// the stroke's width. Grown from the shape's coverage in device pixels, it
// costs a small fraction of stroking the contours and rasterising the
// stroke's many overlapping pieces.

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace quorvel::plates {

// Fills path grown by width / 2 in colour on p. False, drawing nothing,
// where it cannot stand in for the stroke: a turned or slanted transform,
// an uneven scale, another blending mode, a width out of its range.
bool paintGrownFill(QPainter &p, const QPainterPath &path, const QColor &colour, double width);

// Strokes path (curves flattened) with round caps and joins in brush: each
// pixel's cover from its distance to the nearest segment, so a polyline's
// many joins cost nothing. False, drawing nothing, where paintGrownFill
// would be, or where long slanted segments would make it the slower way.
bool paintRoundStroke(QPainter &p, const QPainterPath &path, const QBrush &brush, double width);

} // namespace quorvel::plates
