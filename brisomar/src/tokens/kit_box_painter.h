#pragma once

#include "brisomar/src/tokens/css_effects.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

class QPainter;

namespace brisomar {

// Paints a control's box in one pass: outer shadows, focus ring, fill,
// border (the bottom edge may be thicker) and an inner top shade.
struct KitBoxPainter {
    double radius = 0;
    std::optional<QColor> fill;
    std::optional<QColor> borderColor;
    double borderWidth = 0;
    std::optional<double> bottomWidth;
    std::optional<QColor> ringColor;
    double ringWidth = 0;
    QList<BoxShadow> shadows;
    std::optional<QColor> shadeColor;
    double shadeDepth = 0;
    bool shadeInsideBorder = false;

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const KitBoxPainter &old) const { return !(*this == old); }
    bool operator==(const KitBoxPainter &) const = default;

    static bool shows(const std::optional<QColor> &c) { return c && c->alphaF() > 0; }

    // The two outlines the painter works with.
    QPainterPath outer(QSizeF size) const;
    QPainterPath inner(QSizeF size) const;
    QRectF innerRect(QSizeF size) const;
};

// A rectangle whose top corners have radius rt and whose bottom corners
// have horizontal radius rbx and vertical radius rby.
QPainterPath roundedRectPath(const QRectF &r, double rt, double rbx, double rby);

} // namespace brisomar
