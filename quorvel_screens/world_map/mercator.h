#pragma once

// Web Mercator (EPSG:3857) for the relay map: boxes of the world, a camera
// (centre and zoom) and the projection to a view's pixels.

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace quorvel::world_map {

// A box of the world in degrees.
struct WorldBox {
    double west = -180, east = 180, north = 85, south = -85;

    struct Bounds {
        double southLat, westLon, northLat, eastLon;
    };
    Bounds bounds() const { return {south, west, north, east}; }
    // Width over height in Mercator units.
    double aspect() const;
};

inline constexpr WorldBox fullBox{-168, 180, 74, -50};
inline constexpr WorldBox compactBox{-168, 180, 60, -40};

// A point of the unit world square: x from 0 (180° W) to 1, y from 0 (the
// top, about 85° N) to 1.
QPointF unitOf(double lon, double lat);
// Back to (lon, lat).
QPointF lonLatOf(QPointF unit);

struct Camera {
    double lon = 0, lat = 0;
    double zoom = 0; // the world is 256 × 2^zoom pixels wide

    double worldPixels() const;
    // The view pixel of (lon, lat) in a view of this size.
    QPointF project(QSizeF view, double lon, double lat) const;
    // The view pixel of a unit-square point.
    QPointF projectUnit(QSizeF view, QPointF unit) const;
    QPointF unitAt(QSizeF view, QPointF pixel) const;
    bool operator==(const Camera &) const = default;
};

// The camera that fits the box into the view with no padding; none when the
// view has no area.
std::optional<Camera> fitted(const WorldBox &box, QSizeF view);

// The camera moved so that its centre stays inside the box.
Camera keptInside(Camera camera, const WorldBox &box);

using Projection = std::function<QPointF(double lon, double lat)>;

} // namespace quorvel::world_map
