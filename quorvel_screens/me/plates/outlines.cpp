/*
 * Turns a plate body and a rectangle into a path, with insets measured as fractions of the height,
 * so a wider plate stretches in the middle and keeps its ends. bodyOutline picks between openForm,
 * which leaves a straight left edge, and closedOutline, which shapes both ends. Those two call
 * each other: openForm passes on bodies it has no case for, and closedOutline builds five bodies
 * from openForm and its mirror image. sigOutline starts from bodyOutline's default form and cuts
 * the left end for two of the signatures.
 */
#include "quorvel_screens/me/plates/outlines.h"

#include "quorvel_screens/me/plates/canvas.h"

#include <QTransform>

namespace quorvel::plates {

namespace {

struct Box {
    double L, T, R, B, h, cy;
    explicit Box(const QRectF &r)
        : L(r.left()), T(r.top()), R(r.right()), B(r.bottom()), h(r.height()), cy((r.top() + r.bottom()) / 2) {}
};

// The five bodies that closedOutline mirrors must keep their own cases here. If one fell through
// to default, the two functions would call each other without end.
QPainterPath openForm(PlateBody body, const QRectF &rect) {
    const Box b(rect);
    const double L = b.L, T = b.T, R = b.R, B = b.B, h = b.h, cy = b.cy;
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    switch (body) {
    case PlateBody::chevron:
        return polygon({{L, T}, {R - 0.5 * h, T}, {R, cy}, {R - 0.5 * h, B}, {L, B}});
    case PlateBody::blade:
        return polygon({{L, T}, {R, T}, {R - 0.42 * h, B}, {L, B}});
    case PlateBody::capsule:
        return roundRect(rect, 0, 0.5 * h, 0.5 * h, 0);
    case PlateBody::notch:
        return polygon({{L, T}, {R - 0.28 * h, T}, {R, T + 0.28 * h}, {R, B - 0.28 * h}, {R - 0.28 * h, B}, {L, B}});
    case PlateBody::banner:
        return polygon({{L, T}, {R, T}, {R - 0.42 * h, cy}, {R, B}, {L, B}});
    case PlateBody::wedge:
        p.moveTo(L, T);
        p.lineTo(R, T);
        p.quadTo(R - 0.1 * h, cy, R - 0.5 * h, B);
        p.lineTo(L, B);
        p.closeSubpath();
        return p;
    case PlateBody::sweep:
        p.moveTo(L, T);
        p.lineTo(R - 1.1 * h, T);
        p.cubicTo(R - 0.45 * h, T, R - 0.08 * h, cy - 0.1 * h, R, B);
        p.lineTo(L, B);
        p.closeSubpath();
        return p;
    case PlateBody::crescent: {
        QPainterPath r;
        r.addRect(rect);
        // The circle's centre lies outside the right edge. With h 50 it sits 15 past R with radius
        // 34, so the bite reaches 19 inside at mid height.
        return subtract(r, circle({R + 0.3 * h, cy}, 0.68 * h));
    }
    case PlateBody::facet:
        return polygon({{L, T}, {R - 0.62 * h, T}, {R - 0.16 * h, T + 0.2 * h}, {R, cy}, {R - 0.16 * h, B - 0.2 * h},
                        {R - 0.62 * h, B}, {L, B}});
    case PlateBody::step:
        return polygon({{L, T}, {R - 0.2 * h, T}, {R, T + 0.2 * h}, {R, cy + 0.06 * h}, {R - 0.3 * h, cy + 0.06 * h},
                        {R - 0.62 * h, B}, {L, B}});
    case PlateBody::fin:
        p.moveTo(L, T);
        p.lineTo(R - h, T);
        // The tip climbs 0.3 * h above the rectangle, 15 units at h 50, so the path's bounds are
        // taller than rect.
        p.quadTo(R - 0.45 * h, T, R - 0.14 * h, T - 0.3 * h);
        p.lineTo(R, T - 0.3 * h);
        p.lineTo(R - 0.3 * h, B);
        p.lineTo(L, B);
        p.closeSubpath();
        return p;
    default:
        return closedOutline(body, rect);
    }
}

QPainterPath mirrored(const QPainterPath &p, const QRectF &rect) {
    // x to L + R - x, y kept.
    const QTransform t(-1, 0, 0, 1, rect.left() + rect.right(), 0);
    return t.map(p);
}

} // namespace

QPainterPath closedOutline(PlateBody body, const QRectF &rect) {
    const Box b(rect);
    const double L = b.L, T = b.T, R = b.R, B = b.B, h = b.h, cy = b.cy;
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    switch (body) {
    case PlateBody::capsule:
        return roundRect(rect, 0.5 * h);
    case PlateBody::chevron:
        return polygon({{L + 0.5 * h, T}, {R - 0.5 * h, T}, {R, cy}, {R - 0.5 * h, B}, {L + 0.5 * h, B}, {L, cy}});
    case PlateBody::blade:
        return polygon({{L + 0.42 * h, T}, {R, T}, {R - 0.42 * h, B}, {L, B}});
    case PlateBody::notch: {
        const double a = 0.28 * h;
        return polygon({{L + a, T}, {R - a, T}, {R, T + a}, {R, B - a}, {R - a, B}, {L + a, B}, {L, B - a}, {L, T + a}});
    }
    case PlateBody::banner:
        return polygon({{L, T}, {R, T}, {R - 0.42 * h, cy}, {R, B}, {L, B}, {L + 0.42 * h, cy}});
    case PlateBody::wedge:
        p.moveTo(L + 0.5 * h, T);
        p.lineTo(R, T);
        p.quadTo(R - 0.1 * h, cy, R - 0.5 * h, B);
        p.lineTo(L, B);
        p.quadTo(L + 0.1 * h, cy, L + 0.5 * h, T);
        p.closeSubpath();
        return p;
    case PlateBody::round:
        return roundRect(rect, 0.26 * h);
    case PlateBody::ticket:
        return subtract(roundRect(rect, 0.16 * h), unite(circle({L, cy}, 0.2 * h), circle({R, cy}, 0.2 * h)));
    case PlateBody::pixel: {
        const double a = 0.14 * h, g = 2 * a;
        return polygon({{L + g, T}, {R - g, T}, {R - g, T + a}, {R - a, T + a}, {R - a, T + g}, {R, T + g},
                        {R, B - g}, {R - a, B - g}, {R - a, B - a}, {R - g, B - a}, {R - g, B}, {L + g, B},
                        {L + g, B - a}, {L + a, B - a}, {L + a, B - g}, {L, B - g}, {L, T + g}, {L + a, T + g},
                        {L + a, T + a}, {L + g, T + a}});
    }
    case PlateBody::bubble:
        // The tail's tip hangs 0.2 * h below the rectangle, while its other two points lie above
        // the bottom edge so that the tail joins the body.
        return unite(roundRect(rect, 0.42 * h),
                     polygon({{L + 0.42 * h, B - 0.12 * h}, {L + 0.3 * h, B + 0.2 * h}, {L + 0.8 * h, B - 0.04 * h}}));
    case PlateBody::tab:
        return roundRect(rect, 0.4 * h, 0.4 * h, 0, 0);
    case PlateBody::leaf:
        return roundRect(rect, 0.5 * h, 0.1 * h, 0.5 * h, 0.1 * h);
    case PlateBody::cut: {
        const double a = 0.36 * h;
        return polygon({{L, T}, {R - a, T}, {R, T + a}, {R, B}, {L + a, B}, {L, B - a}});
    }
    case PlateBody::tag: {
        QPainterPath both = roundRect(QRectF(QPointF(L, T), QPointF(R - 0.4 * h, B)), 0.2 * h, 0, 0, 0.2 * h);
        both.addPath(polygon({{R - 0.4 * h, T}, {R, cy}, {R - 0.4 * h, B}}));
        both.setFillRule(Qt::WindingFill);
        return both;
    }
    case PlateBody::sweep:
    case PlateBody::crescent:
    case PlateBody::facet:
    case PlateBody::step:
    case PlateBody::fin: {
        const QPainterPath open = openForm(body, rect);
        // Keeping what both paths share shapes the two ends alike. On a wide plate the raised tips
        // of fin sit at opposite ends, do not overlap and drop out.
        return intersect(open, mirrored(open, rect));
    }
    }
    return p;
}

QPainterPath bodyOutline(PlateBody body, const QRectF &rect, bool closed) {
    // Depends on the enum's order: bodies valued at round or above take the closed form even when
    // closed is false, so a new body with an open form must come before round.
    if (closed || int(body) >= int(PlateBody::round))
        return closedOutline(body, rect);
    return openForm(body, rect);
}

QPainterPath sigOutline(const NameplateStyle &style, const QRectF &rect) {
    QPainterPath p = bodyOutline(style.body, rect);
    if (!style.sig)
        return p;
    const Box b(rect);
    const double L = b.L, T = b.T, B = b.B, h = b.h, cy = b.cy;
    // The cutting shape starts 1 unit outside the rectangle so that no sliver of the old edge
    // survives. At h 50 the notch reaches 18 units in at mid height.
    if (*style.sig == int(PlateSig::chevrons))
        return subtract(p, polygon({{L - 1, T - 1}, {L + 0.36 * h, cy}, {L - 1, B + 1}}));
    // Takes away both left corners instead, leaving a point at mid height on the left edge.
    if (*style.sig == int(PlateSig::shards))
        return subtract(p, polygon({{L - 1, T - 1}, {L + 0.34 * h, T - 1}, {L, cy}, {L + 0.34 * h, B + 1}, {L - 1, B + 1}}));
    return p;
}

} // namespace quorvel::plates
