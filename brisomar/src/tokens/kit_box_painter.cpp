/*
 * Builds rounded box outlines and paints a box from back to front: shadows, ring, fill, border,
 * then a shade band along the top edge. Ring, border and band are no strokes but even-odd fills
 * between two outlines, all based on the same clamped radius. The painter's state is saved and
 * restored around the whole.
 */
#include "brisomar/src/tokens/kit_box_painter.h"

#include "brisomar/src/tokens/mask_blur.h"
#include "brisomar/src/tokens/shadow_painters.h"

#include <QPainter>

#include <cmath>

namespace brisomar {

// The top corners are circular with radius rt; the bottom ones are elliptical, rbx across and rby
// up, for boxes whose bottom border differs from the sides. An empty rectangle gives an empty
// path.
QPainterPath roundedRectPath(const QRectF &r, double rt, double rbx, double rby) {
    QPainterPath p;
    if (r.width() <= 0 || r.height() <= 0) return p;
    rt = std::min({rt, r.width() / 2, r.height() / 2});
    rbx = std::min(rbx, r.width() / 2);
    rby = std::min(rby, r.height() / 2);
    p.moveTo(r.left() + rt, r.top());
    p.lineTo(r.right() - rt, r.top());
    // Angles run counter-clockwise in Qt, so the negative sweeps follow the outline clockwise.
    if (rt > 0) p.arcTo(QRectF(r.right() - 2 * rt, r.top(), 2 * rt, 2 * rt), 90, -90);
    p.lineTo(r.right(), r.bottom() - rby);
    if (rbx > 0 && rby > 0) p.arcTo(QRectF(r.right() - 2 * rbx, r.bottom() - 2 * rby, 2 * rbx, 2 * rby), 0, -90);
    else p.lineTo(r.right(), r.bottom());
    p.lineTo(r.left() + rbx, r.bottom());
    if (rbx > 0 && rby > 0) p.arcTo(QRectF(r.left(), r.bottom() - 2 * rby, 2 * rbx, 2 * rby), 270, -90);
    else p.lineTo(r.left(), r.bottom());
    p.lineTo(r.left(), r.top() + rt);
    if (rt > 0) p.arcTo(QRectF(r.left(), r.top(), 2 * rt, 2 * rt), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath KitBoxPainter::outer(QSizeF size) const {
    return roundedBox(QRectF(QPointF(0, 0), size), clampRadius(radius, size));
}

QRectF KitBoxPainter::innerRect(QSizeF size) const {
    const double e = borderWidth, d = bottomWidth.value_or(borderWidth);
    return QRectF(QPointF(e, e), QPointF(size.width() - e, size.height() - d));
}

QPainterPath KitBoxPainter::inner(QSizeF size) const {
    const double r = clampRadius(radius, size);
    const double e = borderWidth, d = bottomWidth.value_or(borderWidth);
    // Each radius shrinks by the border beside it. Radius 12 with sides of 1 and a bottom of 3
    // gives 11 at the top and 11 by 9 at the bottom.
    return roundedRectPath(innerRect(size), std::max(r - e, 0.0), std::max(r - e, 0.0), std::max(r - d, 0.0));
}

void KitBoxPainter::paint(QPainter &p, QSizeF size) const {
    const QRectF box(QPointF(0, 0), size);
    const double r = clampRadius(radius, size);
    const QPainterPath outerPath = outer(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);

    QList<BoxShadow> visible;
    for (const BoxShadow &s : shadows)
        if (s.color.alphaF() > 0) visible.append(s);
    if (!visible.isEmpty()) {
        double extent = 0;
        // Blur 10, spread 2 and offset (3, 4) reach 20 + 2 + 5 = 27 beyond the box.
        for (const BoxShadow &s : visible)
            extent = std::max(extent, 2 * s.blurRadius + std::abs(s.spread) + std::hypot(s.offset.x(), s.offset.y()));
        QPainterPath clip;
        clip.addRect(box.adjusted(-extent - 1, -extent - 1, extent + 1, extent + 1));
        // With the odd-even rule this cuts the box out of the clip, so shadows do not show through
        // a translucent fill.
        clip.addPath(outerPath);
        clip.setFillRule(Qt::OddEvenFill);
        p.save();
        p.setClipPath(clip);
        for (const BoxShadow &s : visible) {
            const QRectF rect = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
            // A negative spread can shrink the shadow to nothing.
            if (rect.width() <= 0 || rect.height() <= 0) continue;
            const double cr = std::max(0.0, r + s.spread);
            fillBlurred(p, roundedBox(rect, cr), s.color, s.blurRadius > 0 ? s.blurRadius / 2 : 0);
        }
        p.restore();
    }

    if (shows(ringColor) && ringWidth > 0) {
        QPainterPath ring = roundedBox(box.adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth), r + ringWidth);
        ring.addPath(outerPath);
        ring.setFillRule(Qt::OddEvenFill);
        p.fillPath(ring, *ringColor);
    }
    if (shows(fill)) p.fillPath(outerPath, *fill);
    const double d = bottomWidth.value_or(borderWidth);
    if (shows(borderColor) && (borderWidth > 0 || d > 0)) {
        QPainterPath border = outerPath;
        border.addPath(inner(size));
        border.setFillRule(Qt::OddEvenFill);
        p.fillPath(border, *borderColor);
    }
    if (shows(shadeColor) && shadeDepth > 0) {
        const QPainterPath target = shadeInsideBorder ? inner(size) : outerPath;
        const double w = shadeDepth;
        const QRectF t = target.boundingRect();
        p.save();
        p.setClipPath(target);
        QPainterPath band;
        band.addRect(t.adjusted(-(1 + w), -(1 + w), 1 + w, 1 + w));
        // The shape moved down by the depth leaves uncovered a strip that follows the rounded top
        // corners; the clip removes what lies outside the target.
        band.addPath(target.translated(0, w));
        band.setFillRule(Qt::OddEvenFill);
        p.fillPath(band, *shadeColor);
        p.restore();
    }
    p.restore();
}

} // namespace brisomar
