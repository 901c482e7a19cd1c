#pragma once

#include <QColor>
#include <QSizeF>
#include <QStringList>

#include <optional>

class QPainter;

namespace stelvane::icons {

// Fills SVG paths scaled from their design grid into the painted size.
struct DrawnIconPainter {
    QStringList strokes;
    QStringList washes;
    QStringList fills;
    bool crisp = false; // fills without anti-aliasing (pixel drawings)
    std::optional<double> washOpacity;
    QColor color;
    double strokeWidth = 2;
    double viewBox = 256;

    static constexpr double kDefaultWashOpacity = 0.33;

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const DrawnIconPainter &old) const;
};

} // namespace stelvane::icons
