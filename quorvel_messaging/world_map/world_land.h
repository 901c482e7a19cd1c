#pragma once

// The built-in coastline: the world's land as rings of points, drawn while
// map tiles load or when they cannot be had.

#include "quorvel_messaging/world_map/mercator.h"

#include <QPainterPath>
#include <QPolygonF>

#include <vector>

namespace quorvel::world_land {

struct Ring {
    int level = 1;    // 1: land, 2: a lake in it
    QPolygonF points; // (lon, lat) in degrees
};

// The rings of the committed table, read once per call.
std::vector<Ring> rings();
// The land through a projection, lakes as holes (odd-even fill).
QPainterPath worldPath(const std::vector<Ring> &rings, const world_map::Projection &projection);

} // namespace quorvel::world_land
