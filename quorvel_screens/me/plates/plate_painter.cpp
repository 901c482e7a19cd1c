/*
 * Works out the layout of a name plate from its style and font size, then paints it in layers.
 * fullPlateGeometry() combines the room the effects ask for, the cap size and the shape of the
 * body's ends into paddings and edges. paint() rebuilds the body and cap rectangles from the
 * measures given to the constructor, so the cap proportions in both places have to agree. It draws
 * the effects behind, the body, the cap and the effects in front, in that order, and one random
 * sequence runs through the effect passes and the panel pattern.
 */
#include "quorvel_screens/me/plates/plate_painter.h"

#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/plate_emblems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::plates {

// Effects widen the default room by maximum, not by sum: wings and orbit together give 0.95 on the
// left, not 1.35. A style without effects keeps the defaults, and listing an effect twice changes
// nothing.
Room roomOf(const NameplateStyle &style) {
    Room r;
    for (PlateFx fx : style.effects) {
        switch (fx) {
        case PlateFx::arcs:
            r.vertical = std::max(r.vertical, 0.42);
            break;
        case PlateFx::wings:
            r.left = std::max(r.left, 0.95);
            break;
        case PlateFx::orbit:
            r.left = std::max(r.left, 0.4);
            break;
        case PlateFx::streaks:
        case PlateFx::pixels:
        case PlateFx::flames:
        case PlateFx::eq:
        case PlateFx::signal:
        case PlateFx::smoke:
        case PlateFx::wisps:
        case PlateFx::prism:
        case PlateFx::shards:
            r.right = std::max(r.right, 1.25);
            break;
        // Effects without a case, such as sparkles or glow, make do with the default margins.
        default:
            break;
        }
    }
    return r;
}

// Open means that a fused cap sits on the left edge, so only the other end needs width; closed
// means the body shows both ends. The results are factors of the plate height, which
// fullPlateGeometry() multiplies by h.
double endsNeed(PlateBody body, bool closed) {
    double open = 0.5;
    switch (body) {
    case PlateBody::chevron: open = 0.5; break;
    case PlateBody::blade: open = 0.42; break;
    case PlateBody::capsule: open = 0.5; break;
    case PlateBody::notch: open = 0.28; break;
    case PlateBody::banner: open = 0.42; break;
    case PlateBody::wedge: open = 0.5; break;
    case PlateBody::sweep: open = 1.1; break;
    case PlateBody::crescent: open = 0.98; break;
    case PlateBody::facet: open = 0.62; break;
    case PlateBody::step: open = 0.62; break;
    case PlateBody::fin: open = 1.0; break;
    // Bodies without an open form: both ends always.
    case PlateBody::round: return 0.52;
    case PlateBody::ticket: return 0.4;
    case PlateBody::pixel: return 0.56;
    case PlateBody::bubble: return 0.84;
    case PlateBody::tab: return 0.8;
    case PlateBody::leaf: return 0.6;
    case PlateBody::cut: return 0.36;
    case PlateBody::tag: return 0.6;
    }
    // Bodies that return from the first switch don't get here, so their width is the same with and
    // without a fused cap.
    if (!closed)
        return open;
    switch (body) {
    case PlateBody::chevron: return 1.0;
    case PlateBody::blade: return 0.84;
    case PlateBody::capsule: return 1.0;
    case PlateBody::notch: return 0.56;
    case PlateBody::banner: return 0.84;
    case PlateBody::wedge: return 1.0;
    // Doubling gives sweep 2.2 and crescent 1.96. The values listed above are also twice their
    // open ones, for example blade 0.42 and 0.84, so change both when an end changes shape.
    default: return 2 * open; // mirrored ends
    }
}

FullPlateGeometry fullPlateGeometry(const NameplateStyle &style, double fontSize) {
    // Zero or a negative size falls back to 14, which gives a plate height of 30.1; every other
    // measure below scales from that.
    const double x = fontSize > 0 ? fontSize : 14;
    FullPlateGeometry g;
    g.height = 2.15 * x;
    const double h = g.height;
    const Room room = roomOf(style);
    // Not the same test as fused(): an icon cap reserves cap width here, yet it leaves the body
    // closed.
    const bool hasCap = style.cap != PlateCap::none;
    g.capSize = !hasCap ? 0 : slim(style.cap) ? 0.72 * h : 1.56 * h;
    switch (style.body) {
    case PlateBody::chevron:
    case PlateBody::banner: g.end = 0.75 * h; break;
    case PlateBody::blade:
    case PlateBody::wedge: g.end = 0.62 * h; break;
    case PlateBody::capsule: g.end = 0.55 * h; break;
    case PlateBody::notch: g.end = 0.4 * h; break;
    default: g.end = 0.5 * h; break;
    }
    // The text starts after the side room, the whole cap and a small gap. At font size 20 with a
    // disc cap and default room, h is 43, the cap 67.08 and textLeft 5.16 + 67.08 + 6.02 = 78.26.
    if (hasCap)
        g.textLeft = room.left * h + g.capSize + (slim(style.cap) ? 0.2 : 0.14) * h;
    else
        g.textLeft = room.left * h + g.end;
    g.textRight = g.end + room.right * h;
    // The body begins at the middle of the cap, so half of the cap overhangs it on the left. In
    // the example above that is 5.16 + 33.54 = 38.7; without a cap it is just the side room.
    g.painterLeft = room.left * h + g.capSize / 2;
    g.painterRight = room.right * h;
    // The default vertical room makes this 1.6 h, just enough for a square cap of 1.56 h. A lower
    // default would let the cap stick out of the box.
    g.boxHeight = (2 * room.vertical + 1) * h;
    g.fontSize = 1.16 * x;
    g.minBody = endsNeed(style.body, !fused(style.cap)) * h;
    return g;
}

// Cuts and corner radii are fractions of the width alone, so a tall slim cap keeps its corner
// angles instead of stretching them. paintCap() calls this twice, for the outer shape and for the
// inset face.
QPainterPath capOutline(PlateCap cap, const QRectF &k) {
    const double L = k.left(), T = k.top(), R = k.right(), B = k.bottom(), w = k.width();
    const double cx = k.center().x(), cy = k.center().y();
    switch (cap) {
    case PlateCap::disc:
        return oval(k);
    case PlateCap::hex: {
        QList<QPointF> pts;
        for (int i = 0; i < 6; ++i) {
            // Corners lie 60 degrees apart starting at the right, so the hexagon points sideways
            // and is only about 0.87 w high.
            const double a = i * std::numbers::pi / 3;
            pts.append({cx + w / 2 * std::cos(a), cy + w / 2 * std::sin(a)});
        }
        return polygon(pts);
    }
    case PlateCap::shield: {
        QPainterPath p;
        p.setFillRule(Qt::WindingFill);
        p.moveTo(cx, T);
        p.lineTo(R, T + 0.175 * w);
        p.lineTo(R - 0.04 * w, cy + 0.125 * w);
        p.quadTo(R - 0.15 * w, B - 0.1 * w, cx, B);
        p.quadTo(L + 0.15 * w, B - 0.1 * w, L + 0.04 * w, cy + 0.125 * w);
        p.lineTo(L, T + 0.175 * w);
        p.closeSubpath();
        return p;
    }
    case PlateCap::diamond:
        return polygon({{cx, T}, {R, cy}, {cx, B}, {L, cy}});
    case PlateCap::badge:
        return roundRect(k.adjusted(0.03 * w, 0.03 * w, -0.03 * w, -0.03 * w), 0.19 * w);
    case PlateCap::fin:
        return polygon({{L + 0.32 * w, T}, {R, T}, {R - 0.32 * w, B}, {L, B}});
    case PlateCap::tab:
        return roundRect(k, w / 2);
    case PlateCap::pips:
        return roundRect(k, 0.22 * w);
    case PlateCap::chip: {
        const double a = 0.28 * w;
        return polygon({{L + a, T}, {R - a, T}, {R, T + a}, {R, B - a}, {R - a, B}, {L + a, B}, {L, B - a}, {L, T + a}});
    }
    case PlateCap::spike: {
        const double a = 0.3 * w;
        return polygon({{L, T}, {R - a, T}, {R, cy}, {R - a, B}, {L, B}, {L + a, cy}});
    }
    case PlateCap::none:
    case PlateCap::icon:
        break;
    }
    // Caps with no shape of their own give an empty path, which paintCap() takes as nothing to
    // draw.
    return {};
}

// Builds the symbol around c, scaled by s. An empty result means there is no path to fill: the
// emblem is a drawing of its own, which paintCap() sends to paintEmblem() instead.
std::optional<QPainterPath> symbolPath(PlateSymbol symbol, QPointF c, int count, double s,
                                       std::optional<double> tall) {
    const double cx = c.x(), cy = c.y();
    switch (symbol) {
    case PlateSymbol::emblem:
        return std::nullopt;
    case PlateSymbol::pips: {
        // A count of 0 still draws one bar and anything above 3 draws three. Three bars span 3 ×
        // 0.17 + 2 × 0.1 = 0.71 of s, and the row is centred on c.
        const int k = std::clamp(count, 1, 3);
        const double p = 0.17 * s, t = tall.value_or(0.7 * s);
        const double width = k * p + (k - 1) * 0.1 * s;
        QPainterPath out;
        out.setFillRule(Qt::WindingFill);
        for (int i = 0; i < k; ++i) {
            const double x0 = cx - width / 2 + i * (p + 0.1 * s);
            out.addPath(roundRect(QRectF(x0, cy - t / 2, p, t), 0.25 * p));
        }
        return out;
    }
    case PlateSymbol::star: {
        QList<QPointF> pts;
        for (int i = 0; i < 10; ++i) {
            // Subtracting 90 degrees puts the first tip at the top; tips and inner corners then
            // alternate every 36 degrees.
            const double a = (i * 36 - 90) * std::numbers::pi / 180;
            const double d = (i % 2 == 0 ? 0.44 : 0.19) * s;
            pts.append({cx + d * std::cos(a), cy + d * std::sin(a)});
        }
        return polygon(pts);
    }
    case PlateSymbol::chevron: {
        QPainterPath out;
        out.setFillRule(Qt::WindingFill);
        // The two arrows are 0.28 s apart and each is 0.22 s thick, which leaves a gap of 0.06 s
        // between them.
        for (double o : {-0.16 * s, 0.12 * s}) {
            const double x0 = cx + o;
            out.addPath(polygon({{x0 - 0.12 * s, cy - 0.3 * s}, {x0 + 0.1 * s, cy - 0.3 * s}, {x0 + 0.3 * s, cy},
                                 {x0 + 0.1 * s, cy + 0.3 * s}, {x0 - 0.12 * s, cy + 0.3 * s}, {x0 + 0.08 * s, cy}}));
        }
        return out;
    }
    case PlateSymbol::plus: {
        QPainterPath a, b;
        a.addRect(QRectF(QPointF(cx - 0.13 * s, cy - 0.38 * s), QPointF(cx + 0.13 * s, cy + 0.38 * s)));
        b.addRect(QRectF(QPointF(cx - 0.38 * s, cy - 0.13 * s), QPointF(cx + 0.38 * s, cy + 0.13 * s)));
        // Joined into one outline because paintSymbol() strokes it; two separate bars would show
        // lines across the middle.
        return unite(a, b);
    }
    case PlateSymbol::dot:
        return circle(c, 0.24 * s);
    }
    return std::nullopt;
}

NameplatePainter::NameplatePainter(StyleRef style, double height, double left, double capSize, double right)
    : _style(std::move(style)), _height(height), _left(left), _capSize(capSize), _right(right) {}

// Styles are compared by reference, not by content, so a newly made style with equal values still
// counts as a change.
bool NameplatePainter::shouldRepaint(const NameplatePainter &old) const {
    return old._style != _style || old._height != _height || old._left != _left || old._capSize != _capSize ||
           old._right != _right;
}

void NameplatePainter::paint(Canvas &canvas, QSizeF size) const {
    const NameplateStyle &s = *_style;
    const double h = _height;
    const double cy = size.height() / 2;
    // The body is centred vertically, and the room above and below comes from the box being taller
    // than h.
    const QRectF body(QPointF(_left, cy - h / 2), QPointF(size.width() - _right, cy + h / 2));
    const bool closed = !fused(s.cap);
    // Without a fused cap the effects still receive a rectangle, an empty one on the body's left
    // edge.
    QRectF cap(QPointF(_left, cy), QSizeF(0, 0));
    if (!closed) {
        // Slim caps take the width from the layout, while square ones are derived from h again;
        // 1.56 must match the factor in fullPlateGeometry().
        const QSizeF box = slim(s.cap) ? QSizeF(_capSize, 1.24 * h) : QSizeF(1.56 * h, 1.56 * h);
        cap = QRectF(QPointF(_left - box.width() / 2, cy - box.height() / 2), box);
    }
    const QPainterPath outline = bodyOutline(s.body, body, closed);
    // Seeded from the id so a plate looks the same at every repaint. The passes draw from it in
    // turn, so an extra random draw in one shifts the results of those after it.
    Scatter random(s.id);
    for (PlateFx fx : s.effects)
        paintBehind(canvas, fx, body, cap, outline, random);
    paintBody(canvas, body, outline, closed, random);
    if (!closed)
        paintCap(canvas, cap);
    for (PlateFx fx : s.effects)
        paintFront(canvas, fx, body, cap, random);
}

void NameplatePainter::paintBody(Canvas &canvas, const QRectF &rect, const QPainterPath &outline, bool closed,
                                 Scatter &random,
                                 const std::function<std::optional<QBrush>(const QRectF &)> &panelFor,
                                 const std::function<std::optional<QPainterPath>(const QRectF &)> &shape) const {
    const NameplateStyle &s = *_style;
    const double h = rect.height();
    // Order matters from here on: the rim fill covers the inner half of the dark stroke, leaving
    // about 0.045 h visible outside the edge.
    canvas.fill(outline.translated(0, 0.07 * h), argb(0x66000000), 0.08 * h);
    canvas.stroke(outline, Stroke{argb(0xE60A0812), atLeast(0.09 * h, 1.5), Qt::FlatCap, Qt::RoundJoin});
    canvas.fill(outline, Fill{linear(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()),
                                     s.rim)});
    const double in = 0.11 * h;
    const QRectF panel = rect.adjusted(in, in, -in, -in);
    // A missing callback and a callback that returns nothing both lead to the style's own outline,
    // and the paint below falls back the same way.
    std::optional<QPainterPath> panelOutline = shape ? shape(panel) : std::nullopt;
    if (!panelOutline)
        panelOutline = bodyOutline(s.body, panel, closed);
    std::optional<QBrush> paint = panelFor ? panelFor(panel) : std::nullopt;
    if (!paint)
        paint = linear(QPointF(panel.left(), panel.center().y()), QPointF(panel.right(), panel.center().y()), s.fill);
    canvas.fill(*panelOutline, Fill{*paint});
    // Pattern, gloss and shade are plain rectangles or free drawing, so the clip is what keeps
    // them inside the panel's shape. It is lifted before the inner line, which would otherwise
    // lose its outer half.
    canvas.save();
    canvas.clip(*panelOutline);
    paintPattern(canvas, panel, random);
    const QRectF upper(panel.topLeft(), QPointF(panel.right(), panel.center().y()));
    canvas.fillRect(upper, linear(upper.topLeft(), upper.bottomLeft(),
                                  QGradientStops{{0, argb(0x40FFFFFF)}, {1, argb(0x08FFFFFF)}}));
    canvas.fillRect(QRectF(QPointF(panel.left(), panel.bottom() - 0.16 * h), panel.bottomRight()),
                    QBrush(argb(0x33000000)));
    canvas.restore();
    canvas.stroke(*panelOutline, Stroke{argb(0x80000000), atLeast(0.03 * h, 1)});
    canvas.save();
    // The light band is 0.1 h high and the panel starts at 0.11 h, so the highlight stays on the
    // rim.
    canvas.clip(QRectF(rect.topLeft(), QSizeF(rect.width(), 0.1 * h)));
    canvas.stroke(outline, Stroke{argb(0xB3FFFFFF), atLeast(0.04 * h, 1)});
    canvas.restore();
}

void NameplatePainter::paintCap(Canvas &canvas, const QRectF &k) const {
    const NameplateStyle &s = *_style;
    const double h = _height;
    const QPainterPath o = capOutline(s.cap, k);
    if (o.isEmpty())
        return;
    canvas.fill(o.translated(0, 0.08 * h), argb(0x80000000), 0.1 * h);
    canvas.stroke(o, Stroke{argb(0xE60A0812), atLeast(0.09 * h, 1.5), Qt::FlatCap, Qt::RoundJoin});
    canvas.fill(o, Fill{linear(k.topLeft(), k.bottomRight(), s.chrome)});
    // The rim takes its width from the shorter side so it is equal all round: a slim cap of 0.72 h
    // by 1.24 h gets 0.0756 h on each edge.
    const double m = std::min(k.width(), k.height());
    const QRectF inner = k.adjusted(0.105 * m, 0.105 * m, -0.105 * m, -0.105 * m);
    const QPainterPath face = capOutline(s.cap, inner);
    canvas.fill(face, Fill{linear(QPointF(inner.center().x(), inner.top()), QPointF(inner.center().x(), inner.bottom()),
                                  s.face)});
    canvas.stroke(face, Stroke{argb(0x66000000), atLeast(0.05 * h, 1)});
    canvas.save();
    canvas.clip(QRectF(k.topLeft(), QSizeF(k.width(), 0.35 * k.height())));
    canvas.stroke(o, Stroke{argb(0xCCFFFFFF), atLeast(0.04 * h, 1)});
    canvas.restore();
    canvas.save();
    // The clip stays on for the symbol and for the gloss after it, so the gloss lies over the
    // symbol and neither spills onto the rim.
    canvas.clip(face);
    if (s.symbol == PlateSymbol::emblem) {
        const double side = std::min(inner.width(), inner.height()) * (slim(s.cap) ? 0.92 : 0.86);
        paintEmblem(canvas, QRectF(inner.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    } else {
        paintSymbol(canvas, inner);
    }
    const QRectF upper(inner.topLeft(), QPointF(inner.right(), inner.center().y()));
    canvas.fillRect(upper, linear(upper.topLeft(), upper.bottomLeft(),
                                  QGradientStops{{0, argb(0x33FFFFFF)}, {1, argb(0x00FFFFFF)}}));
    canvas.restore();
}

void NameplatePainter::paintSymbol(Canvas &canvas, const QRectF &k) const {
    const NameplateStyle &s = *_style;
    const double h = _height;
    // Pips get their height from the face, not from its shorter side. In a slim cap that makes
    // them about 0.57 h tall instead of 0.40 h.
    const auto y = symbolPath(s.symbol, k.center(), s.symbolCount, std::min(k.width(), k.height()), 0.52 * k.height());
    if (!y)
        return;
    canvas.fill(*y, at(s.accent, 0.7), 0.08 * h);
    canvas.stroke(*y, Stroke{argb(0xCC000000), atLeast(0.05 * h, 1), Qt::FlatCap, Qt::RoundJoin});
    // Filled last, so the accent covers the inner half of the dark stroke and the symbol keeps its
    // size.
    canvas.fill(*y, s.accent);
}

void NameplatePainter::paintEmblem(Canvas &canvas, const QRectF &square) const {
    // The namespace is needed: inside the class the bare name finds only this member, which takes
    // no emblem.
    plates::paintEmblem(canvas, _style->emblem(), square);
}

} // namespace quorvel::plates
