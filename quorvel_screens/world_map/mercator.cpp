/*
 * Converts between degrees, the unit world square and view pixels. Drawing goes from degrees
 * through unitOf to the square, then projectUnit scales by the world's pixel width around the
 * camera's centre; unitAt and lonLatOf run the same steps backwards. All of it is plain arithmetic
 * with no stored state.
 */
#include "quorvel_screens/world_map/mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::world_map {

namespace {
constexpr double maxLat = 85.05112878;

// Clamping keeps the tangent finite at the poles. At the limit the result is about ±π, which is
// what lets unitOf map it onto 0 to 1.
double mercY(double latDeg) {
    const double phi = std::clamp(latDeg, -maxLat, maxLat) * std::numbers::pi / 180;
    return std::log(std::tan(std::numbers::pi / 4 + phi / 2));
}
} // namespace

double WorldBox::aspect() const {
    const double w = (east - west) * std::numbers::pi / 180;
    return w / (mercY(north) - mercY(south));
}

QPointF unitOf(double lon, double lat) {
    return {(lon + 180) / 360, (1 - mercY(lat) / std::numbers::pi) / 2};
}

QPointF lonLatOf(QPointF unit) {
    const double lon = unit.x() * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * unit.y());
    const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {lon, lat};
}

double Camera::worldPixels() const { return 256 * std::exp2(zoom); }

QPointF Camera::projectUnit(QSizeF view, QPointF unit) const {
    const QPointF c = unitOf(lon, lat);
    const double w = worldPixels();
    return {view.width() / 2 + (unit.x() - c.x()) * w, view.height() / 2 + (unit.y() - c.y()) * w};
}

QPointF Camera::project(QSizeF view, double lonDeg, double latDeg) const {
    return projectUnit(view, unitOf(lonDeg, latDeg));
}

QPointF Camera::unitAt(QSizeF view, QPointF pixel) const {
    const QPointF c = unitOf(lon, lat);
    const double w = worldPixels();
    return {c.x() + (pixel.x() - view.width() / 2) / w, c.y() + (pixel.y() - view.height() / 2) / w};
}

std::optional<Camera> fitted(const WorldBox &box, QSizeF view) {
    if (!std::isfinite(view.width()) || !std::isfinite(view.height()) || view.width() <= 0 || view.height() <= 0)
        return std::nullopt;
    // North-west is the smaller corner in both axes because y grows southwards. A box whose west
    // lies east of its east gives a negative dx and so no camera.
    const QPointF nw = unitOf(box.west, box.north);
    const QPointF se = unitOf(box.east, box.south);
    const double dx = se.x() - nw.x(), dy = se.y() - nw.y();
    if (dx <= 0 || dy <= 0)
        return std::nullopt;
    // The smaller zoom wins so both sides fit: a span of 1 in 512 pixels allows zoom 1.
    const double zoom = std::min(std::log2(view.width() / (dx * 256)), std::log2(view.height() / (dy * 256)));
    // The middle is taken in the square, since Mercator stretches latitude unevenly.
    const QPointF centre = lonLatOf({(nw.x() + se.x()) / 2, (nw.y() + se.y()) / 2});
    return Camera{centre.x(), centre.y(), zoom};
}

// std::clamp needs west <= east and south <= north.
Camera keptInside(Camera camera, const WorldBox &box) {
    camera.lon = std::clamp(camera.lon, box.west, box.east);
    camera.lat = std::clamp(camera.lat, box.south, box.north);
    return camera;
}

} // namespace quorvel::world_map
