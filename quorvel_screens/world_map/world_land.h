#pragma once

// The built-in coastline: the world's land as rings of points, drawn while
// map tiles load or when they cannot be had.

#include "quorvel_screens/world_map/mercator.h"

#include <QPainterPath>
#include <QPolygonF>

#include <optional>
#include <vector>

namespace quorvel::world_land {

struct Ring {
    int level = 1;    // 1: land, 2: a lake in it
    QPolygonF points; // (lon, lat) in degrees
};

// The rings of the committed table, read once per call.
std::vector<Ring> rings();
// The land through a projection, lakes as holes (odd-even fill); with a box,
// cut to it, so a zoomed-in map fills only what it shows.
QPainterPath worldPath(const std::vector<Ring> &rings, const world_map::Projection &projection,
                       std::optional<QRectF> within = std::nullopt);
// What of a closed polygon lies in the box, as one polygon (its cuts run
// along the box's edges, so it fills the same inside the box).
QPolygonF clippedTo(const QPolygonF &polygon, const QRectF &box);

} // namespace quorvel::world_land
