/*
 * Paints a nameplate body together with the ornament at its left, in three steps: behind the body,
 * the body itself, and in front of it. paintSig takes the layout from sigGeometry, builds a Sig
 * that carries the measures and callbacks into the painter, and picks by tier, signature and trim
 * which steps to run. The Sig helpers share that layout and draw outlined metal, shadows,
 * highlights and patterns on one canvas; trimmed paints a body and passes the trims it does not
 * finish to laterFrame. Lengths are shares of the plate height, often with a least width so thin
 * lines survive on small plates.
 */
#include "quorvel_screens/me/plates/signature.h"

#include "quorvel_screens/me/plates/inline_plate.h"
#include "quorvel_screens/me/plates/outlines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <QPolygonF>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
} // namespace

// The numbers are in plate heights; paintSig multiplies them by h. Tier outranks signature: at
// tier 3 the answer is the same whatever `sig` holds, and `sig` is read just when the tier is
// below 1. A value without a case of its own gets the same default geometry as no signature.
SigGeometry sigGeometry(std::optional<int> sig, int tier) {
    if (tier >= 4)
        return {1.85, 2.3, 2.42};
    if (tier == 3)
        return {0.35, 0.8, 0.92};
    if (tier >= 1)
        return {0.1, 0.1, 0.92};
    if (!sig)
        return {};
    switch (PlateSig(*sig)) {
    case PlateSig::sleeve: return {0.75, 1.1, 1.22};
    case PlateSig::yoke: return {1.3, 2.3, 2.4};
    case PlateSig::drum: return {0.7, 1.02, 1.16};
    case PlateSig::chevrons: return {0.61, 0.95, 1.2};
    case PlateSig::shards: return {0.95, 1.1, 1.36};
    case PlateSig::orbit: return {0.95, 1.62, 1.74};
    case PlateSig::core: return {0.85, 1.28, 1.4};
    case PlateSig::eclipse: return {0.8, 1.22, 1.34};
    case PlateSig::herald: return {1.4, 2.2, 2.5};
    case PlateSig::angel:
    case PlateSig::solar:
    case PlateSig::blades:
    case PlateSig::holo:
    case PlateSig::fairy:
    case PlateSig::dragonfly: return {1.85, 2.3, 2.42};
    default: return {};
    }
}

QColor Sig::a2() const { return style.accent2.value_or(mix(style.accent, kWhite, 0.55)); }

// The ink goes down first and the fill covers its inner half, so about half the stroke width shows
// as an outline. The default is 0.07 of the height but at least 1.1: a height of 20 gives 1.4, a
// height of 10 gives 1.1.
void Sig::part(const QPainterPath &path, const QBrush &paint, std::optional<double> stroke) const {
    canvas.stroke(path, Stroke{argb(kOutlineInk), stroke.value_or(std::max(0.07 * height, 1.1)), Qt::FlatCap,
                               Qt::RoundJoin});
    canvas.fill(path, Fill{paint});
}

// An empty `metal` means the style's own chrome. The chosen list needs at least one colour, since
// first() and last() are read; with a single colour the middle falls back to it. The close stops
// at 0.5 and 0.54 make the sharp horizon line of polished metal.
QBrush Sig::chrome(const QRectF &rect, bool diagonal, const QList<QColor> &metal) const {
    const QList<QColor> &m = metal.isEmpty() ? style.chrome : metal;
    const QPointF from = diagonal ? rect.topLeft() : QPointF(rect.center().x(), rect.top());
    const QPointF to = diagonal ? rect.bottomRight() : QPointF(rect.center().x(), rect.bottom());
    const QColor middle = m.size() > 1 ? m[1] : m.first();
    return linear(from, to,
                  QGradientStops{{0, mix(m.first(), kWhite, 0.6)}, {0.3, m.first()}, {0.5, middle},
                                 {0.54, m.last()}, {1.0, middle}});
}

// Strokes the whole path but lets just the top `share` of the rect through: with a rect 20 high
// and a share of 0.15, the top 3 units. The clip reaches one height beyond the other three sides
// so that the outer half of the stroke is not cut there.
void Sig::catchLight(const QPainterPath &path, const QRectF &rect, double share) const {
    const double h = height;
    canvas.save();
    canvas.clip(QRectF(QPointF(rect.left() - h, rect.top() - h), QPointF(rect.right() + h, rect.top() + share * rect.height())));
    canvas.stroke(path, Stroke{argb(kCatchLight), std::max(0.035 * h, 0.8), Qt::FlatCap, Qt::RoundJoin});
    canvas.restore();
}

void Sig::shadow(const QPainterPath &path) const {
    canvas.fill(path.translated(0, 0.07 * height), argb(0x80000000), 0.07 * height);
}

// Draws nothing when the style's symbol yields no path. The engraved form returns early, so
// `glowIn` has no effect on it.
void Sig::mark(QPointF centre, const QBrush &paint, double size, bool engraved, std::optional<QColor> glowIn) const {
    const auto y = symbolPath(style.symbol, centre, style.symbolCount, size, 0.78 * size);
    if (!y)
        return;
    if (engraved) {
        // A pale copy slightly lower, mostly covered by the next fill, leaves a bright sliver
        // under the lower edges, which reads as cut into the surface.
        canvas.fill(y->translated(0, 0.035 * height), argb(0x99FFFFFF));
        canvas.fill(*y, Fill{paint});
        return;
    }
    if (glowIn)
        canvas.fill(*y, *glowIn, 0.08 * height);
    canvas.stroke(*y, Stroke{argb(0xD9000000), std::max(0.05 * height, 0.8), Qt::FlatCap, Qt::RoundJoin});
    canvas.fill(*y, Fill{paint});
}

void Sig::specks(const QRectF &rect, int count, std::uint64_t seed) const {
    Scatter r(seed ^ idHash(style.id));
    for (int i = 0; i < count; ++i) {
        // The three draws from `r` are made whether or not there is motion, so a speck has the
        // same home place still and moving.
        double x = rect.left() + r.next() * rect.width();
        double y = rect.top() + r.next() * rect.height();
        double s = (0.02 + 0.03 * r.next()) * height;
        double opacity = 0.55;
        if (motion) {
            // Motion draws from a generator of its own for each speck; taking these numbers from
            // `r` would shift the specks that follow.
            Scatter m(seed * 31 + std::uint64_t(i));
            const int k = m.below(4);
            const double u1 = m.next();
            const int j = m.below(2);
            const double u2 = m.next();
            const double t = *motion;
            // Both waves make a whole number of turns in 10 units of motion, so the picture at t =
            // 10 equals that at t = 0 and the loop has no jump. A fractional factor here would
            // break that.
            const double s1 = std::sin((k + 2) * 2 * kPi * t / 10 + 2 * kPi * u1);
            const double s2 = std::sin((j + 1) * 2 * kPi * t / 10 + 2 * kPi * u2);
            y += 0.05 * height * s2;
            // q runs from 0 to 0.5, so the size swings between 0.6 and 1.1 of its base and the
            // opacity between 0.2 and 0.7.
            const double q = (0.5 * s1 + 0.5) * 0.5;
            s *= q + 0.6;
            opacity = q + 0.2;
        }
        canvas.fill(circle({x, y}, 2.4 * s), at(style.accent, opacity), 1.6 * s);
        canvas.fill(circle({x, y}, s), mix(a2(), kWhite, 0.5));
    }
}

void Sig::recess(const QPainterPath &path, const QRectF &rect) const {
    const double h = height;
    part(path,
         linear(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()),
                QList<QColor>{mix(style.face.first(), style.accent, 0.22), style.face.last()}),
         std::max(0.045 * h, 0.8));
    canvas.save();
    canvas.clip(path);
    // Shades the inside of the upper edge. The stroke covers 0.025 to 0.095 of the height below
    // the path's line: at the top that lies inside the clip, at the bottom it falls outside and
    // vanishes.
    canvas.stroke(path.translated(0, 0.06 * h), Stroke{argb(0x73000000), 0.07 * h});
    canvas.restore();
    canvas.save();
    // Limits the light line to the lowest 30 percent of the rect, opposite the shade above, so the
    // shape looks sunk.
    canvas.clip(QRectF(QPointF(rect.left() - h, rect.bottom() - 0.3 * rect.height()), QPointF(rect.right() + h, rect.bottom() + h)));
    canvas.stroke(path, Stroke{at(a2(), 0.6), std::max(0.025 * h, 0.6)});
    canvas.restore();
}

QBrush Sig::brightInk(const QRectF &rect) const {
    return linear(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()),
                  QList<QColor>{kWhite, mix(kWhite, a2(), 0.55)});
}

QPainterPath Sig::hexAt(QPointF c, double r) {
    QList<QPointF> pts;
    for (int n = 0; n < 6; ++n) {
        // The first corner lies straight to the right, so the cell has points at its sides, unlike
        // the cells of hexes, which have them at top and bottom. Heights are squashed to 0.9.
        const double th = n * kPi / 3;
        pts.append({c.x() + r * std::cos(th), c.y() + 0.9 * r * std::sin(th)});
    }
    return polygon(pts);
}

namespace {
// How far left and right a closed polygon reaches between two heights; an
// empty range when it does not reach them.
std::pair<double, double> reachBetween(const QPolygonF &shape, double top, double bottom) {
    // Starting with lo above hi makes "not reached" an empty range: hexes then skips every cell of
    // that row.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        QPointF a = shape[i], b = shape[(i + 1) % shape.size()];
        if (a.y() > b.y())
            std::swap(a, b);
        if (b.y() < top || a.y() > bottom)
            continue;
        // Along a straight edge x is furthest out at an end, so the two clipped ends are enough. A
        // level edge would divide by zero and reports its first corner instead; its other corner
        // is reported by the next edge.
        auto xAt = [&](double y) { return b.y() == a.y() ? a.x() : a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()); };
        for (double x : {xAt(std::max(a.y(), top)), xAt(std::min(b.y(), bottom))}) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    return {lo, hi};
}
} // namespace

// Builds a honeycomb of upright cells: sqrt(3) * r wide, rows 1.5 * r apart, odd rows moved by
// half a cell. `r` must be above 0, or the loops do not advance. Without `within` the range is
// endless and no cell is dropped.
void Sig::hexes(const QRectF &rect, const QColor &colour, double r, const QPainterPath *within) const {
    const double s3 = std::sqrt(3.0);
    const double width = std::max(0.02 * height, 0.5);
    // The corners of a cell about its centre.
    QPointF corner[6];
    for (int n = 0; n < 6; ++n) {
        const double th = kPi / 6 + n * kPi / 3;
        corner[n] = {r * std::cos(th), r * std::sin(th)};
    }
    // A cell is kept when it comes within a margin of the shape's row.
    const QPolygonF shape = within ? within->toFillPolygon() : QPolygonF();
    // Covers the cell's radius and its line, plus one unit. Kept cells may stick out past the
    // shape, as nothing here clips them to it.
    const double margin = r + width + 1;
    QPainterPath cells;
    int row = 0;
    for (double y = rect.top() - r; y < rect.bottom() + r; y += 1.5 * r, ++row) {
        const auto [lo, hi] = within ? reachBetween(shape, y - margin, y + margin)
                                     : std::pair{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        for (double x = rect.left() - s3 * r + (row % 2 ? s3 * r / 2 : 0); x < rect.right() + s3 * r; x += s3 * r) {
            if (x + margin < lo || x - margin > hi)
                continue;
            cells.moveTo(x + corner[0].x(), y + corner[0].y());
            for (int n = 1; n < 6; ++n)
                cells.lineTo(x + corner[n].x(), y + corner[n].y());
            cells.closeSubpath();
        }
    }
    canvas.stroke(cells, Stroke{colour, width});
}

void Sig::rails() const {
    const double X = root().x(), c = 0.36 * height, h = height;
    for (int s : {-1, 1}) {
        const double y = s < 0 ? bodyRect.top() : bodyRect.bottom();
        // The sign mirrors the polygon, so on both rails the longer side faces away from the body.
        // With h = 20 the top rail's long side lies 1.6 above the body's edge and its short side
        // 1.6 below.
        const double v = 0.08 * h * s;
        const QPainterPath rail =
            polygon({{X + 0.3 * c, y + v}, {X + c + 0.78 * h, y + v}, {X + c + 0.64 * h, y - v}, {X + 0.55 * c, y - v}});
        const QRectF box(QPointF(X, y - 0.1 * h), QPointF(X + c + 0.8 * h, y + 0.1 * h));
        shadow(rail);
        part(rail, chrome(box, false, style.rim));
        catchLight(rail, box, 0.4);
    }
}

// Paints from the bottom up: shadow, fill, pattern, sheen, dark foot, then the trim. The inner
// layers are clipped to the outline; the trim comes after restore() because its strokes straddle
// the edge.
void Sig::trimmed(const QPainterPath &outline) const {
    const QRectF &R = bodyRect;
    const double h = height;
    const bool glass = style.trim == PlateTrim::glass;
    canvas.fill(outline.translated(0, 0.07 * h), argb(glass ? 0x40000000 : 0x73000000), 0.08 * h);
    // The group fades fill, pattern and sheen as one sheet, at 166/255 or about 0.65, instead of
    // layer by layer. The shadow stays outside it, and endGroup must follow restore() so that the
    // two nest.
    if (glass)
        canvas.beginGroup(0xA6 / 255.0);
    // Both the callback and its answer may be empty; either way the style's gradient is used.
    std::optional<QBrush> paint = shaderPaint ? shaderPaint(R) : std::nullopt;
    if (!paint)
        paint = linear(QPointF(R.left(), R.center().y()), QPointF(R.right(), R.center().y()), style.fill);
    canvas.fill(outline, Fill{*paint});
    canvas.save();
    canvas.clip(outline);
    if (paintPattern)
        paintPattern(R);
    const QRectF upper(R.topLeft(), QPointF(R.right(), R.center().y()));
    canvas.fillRect(upper, linear(upper.topLeft(), upper.bottomLeft(),
                                  QGradientStops{{0, argb(0x38FFFFFF)}, {1, argb(0x05FFFFFF)}}));
    canvas.fillRect(QRectF(QPointF(R.left(), R.bottom() - 0.15 * h), R.bottomRight()), QBrush(argb(0x38000000)));
    if (style.trim == PlateTrim::line) {
        canvas.fillRect(QRectF(R.topLeft(), QPointF(R.right(), R.top() + 0.075 * h)),
                        linear(QPointF(R.left(), R.center().y()), QPointF(R.right(), R.center().y()),
                               QList<QColor>{style.accent, a2(), at(a2(), 0.2)}));
        canvas.fill(polygon({{R.right() - 1.9 * h, R.bottom() - 0.14 * h}, {R.right(), R.bottom() - 0.14 * h},
                             {R.right(), R.bottom()}, {R.right() - 2.02 * h, R.bottom()}}),
                    style.accent);
    }
    canvas.restore();
    if (glass)
        canvas.endGroup();
    switch (style.trim) {
    case PlateTrim::segments: {
        // Ink at 0.13 under metal at 0.07 leaves 0.03 of the height as a dark edge on each side of
        // a dash. A rim with a single colour uses that one, but the rim must not be empty.
        const QPainterPath dashes = dashed(outline, 1.1 * h, 0.22 * h);
        canvas.stroke(dashes, Stroke{argb(kOutlineInk), 0.13 * h});
        canvas.stroke(dashes, Stroke{mix(style.rim.value(1, style.rim.first()), style.accent, 0.35), 0.07 * h});
        break;
    }
    case PlateTrim::bare:
    case PlateTrim::line:
        catchLight(outline, R, 0.15);
        break;
    default:
        laterFrame(outline);
        break;
    }
}

// Where the body comes clear of the ornament. With h = 20, a body from 15 and a span of 22, it is
// the larger of 17 and 23.2, so 23.2.
double Sig::openStart() const { return std::max(bodyRect.left() + 0.1 * height, span + 0.06 * height); }

void Sig::edged(const QPainterPath &path, const QBrush &paint, double width, Qt::PenCapStyle cap,
                Qt::PenJoinStyle join) const {
    // Twice the width beneath leaves half a line width of ink on either side: a line of 2 over an
    // edge of 4 shows 1 and 1.
    const Stroke edge{argb(kOutlineInk), 2 * width, cap, join}, line{paint, width, cap, join};
    if (cap == Qt::RoundCap && join == Qt::RoundJoin) {
        // A scroll's many short segments: drawn from each pixel's distance.
        canvas.strokeRound(path, edge);
        canvas.strokeRound(path, line);
        return;
    }
    canvas.stroke(path, edge);
    canvas.stroke(path, line);
}

void Sig::laterFrame(const QPainterPath &O) const {
    const QRectF &R = bodyRect;
    const double h = height, X = openStart();
    const double left = R.left(), top = R.top(), right = R.right(), bottom = R.bottom();
    switch (style.trim) {
    case PlateTrim::stelvane: {
        canvas.save();
        canvas.clip(O);
        const QColor v = argb(0xFF4A1A9E), m = argb(0xFFA0206E), p = argb(0xFFC85A9E);
        // The gradient starts at openStart, not at the body's left, so its stops spread over the
        // part the ornament leaves open.
        canvas.fillRect(QRectF(QPointF(left, top), QPointF(right, top + 0.07 * h)),
                        linear(QPointF(X, top), QPointF(right, top),
                               QGradientStops{{0, at(v, 0.15)}, {0.18, at(v, 0.8)}, {0.36, at(v, 0.1)}, {0.55, at(m, 0.75)},
                                              {0.72, at(m, 0.12)}, {0.88, at(p, 0.6)}, {1.0, at(p, 0.2)}}));
        canvas.fill(polygon({{right - 2.2 * h, bottom - 0.13 * h}, {right, bottom - 0.13 * h}, {right, bottom},
                             {right - 2.32 * h, bottom}}),
                    Fill{linear(QPointF(right - 2.3 * h, top), QPointF(right, top),
                                QGradientStops{{0, at(v, 0)}, {0.3, at(v, 0.7)}, {0.55, at(m, 0.2)}, {0.8, at(m, 0.75)},
                                               {1.0, at(p, 0.35)}})});
        canvas.restore();
        break;
    }
    case PlateTrim::glass: {
        const QRectF depth(QPointF(left, bottom - 0.2 * h), QPointF(right, bottom + 0.12 * h));
        // The moved outline minus the outline itself leaves a sliver along the lower and right
        // edges, which gives the pane its thickness. It is drawn after trimmed closed its group,
        // so it is not faded with the body.
        canvas.fill(subtract(O.translated(0.03 * h, 0.1 * h), O),
                    Fill{linear(QPointF(depth.center().x(), depth.top()), QPointF(depth.center().x(), depth.bottom()),
                                QList<QColor>{at(style.accent, 0.8), at(style.accent, 0.2)})});
        canvas.save();
        canvas.clip(O);
        const double x0 = X + 0.16 * (right - X);
        // Two slanted reflections, each given as offset, width and opacity. The first spans 0 to
        // 0.55 heights and the second starts at 0.75, so a gap of 0.2 parts them.
        for (auto [k, b, a] : {std::tuple{0.0, 0.55, 0.14}, std::tuple{0.75, 0.14, 0.2}}) {
            const double x = x0 + k * h;
            canvas.fill(polygon({{x, bottom}, {x + b * h, bottom}, {x + b * h + 0.5 * h, top}, {x + 0.5 * h, top}}),
                        at(QColor(Qt::white), a));
        }
        canvas.restore();
        canvas.stroke(O, Stroke{at(style.accent, 0.6), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.08 * h});
        canvas.stroke(O, Stroke{argb(0xE6FFFFFF), std::max(0.035 * h, 0.8)});
        break;
    }
    case PlateTrim::filigree: {
        const double x0 = X - 0.1 * h, xe = right - 0.95 * h, d = 0.17 * h;
        QPainterPath scrolls;
        QList<QPointF> jewels;
        for (auto [s, y] : {std::pair{1.0, top}, std::pair{-1.0, bottom}}) {
            scrolls.moveTo(x0, y);
            scrolls.lineTo(xe, y);
            jewels.append(QPointF(xe, y - s * d));
            // Winds 2.3 turns inwards about a centre one `d` outside the edge, shrinking to 0.28
            // of `d`. The angle starts at pi / 2, which is just where the straight line ended, so
            // they join; `s` mirrors the curl for the bottom edge.
            for (int j = 1; j <= 40; ++j) {
                const double th = kPi / 2 - 4.6 * kPi * j / 40, r = (1 - 0.72 * j / 40) * d;
                scrolls.lineTo(xe + r * std::cos(th), y - s * d + s * r * std::sin(th));
            }
        }
        // The scrolls rise up to 0.34 heights beyond the body, so the gradient's rect is widened
        // by half a height to hold them.
        edged(scrolls, chrome(R.adjusted(-0.5 * h, -0.5 * h, 0.5 * h, 0.5 * h), false, style.rim), std::max(0.05 * h, 0.8),
              Qt::RoundCap, Qt::RoundJoin);
        for (QPointF j : jewels) {
            canvas.fill(circle(j, 0.07 * h), at(style.accent, 0.8), 0.05 * h);
            canvas.fill(circle(j, 0.045 * h), style.accent);
            canvas.fill(circle(j - QPointF(0.012 * h, 0.012 * h), 0.016 * h), argb(0xE6FFFFFF));
        }
        const QPointF M((x0 + xe) / 2, top);
        part(polygon({{M.x() - 0.176 * h, top}, {M.x(), top - 0.11 * h}, {M.x() + 0.176 * h, top}, {M.x(), top + 0.11 * h}}),
             chrome(QRectF(M - QPointF(0.176 * h, 0.11 * h), QSizeF(0.352 * h, 0.22 * h)), false, style.rim),
             std::max(0.045 * h, 0.8));
        canvas.fill(circle(M, 0.03 * h), style.accent);
        catchLight(O, R, 0.12);
        break;
    }
    default:
        break;
    }
}


// The body starts at the geometry's left edge, ends painter.right() short of the canvas and is one
// height tall about the middle. The ornament's box begins at 0 and reaches 0.1 heights further up
// and down than the body.
void paintSig(const InlinePainter &painter, GateCanvas &canvas, QSizeF size) {
    const NameplateStyle &s = painter.style();
    const double h = painter.height();
    const double midY = size.height() / 2;
    const SigGeometry g = sigGeometry(s.sig, s.tier);
    const QRectF body(QPointF(g.bodyLeft * h, midY - h / 2), QPointF(size.width() - painter.right(), midY + h / 2));
    const bool plain = s.tier == 1 || s.tier == 2;
    // Without effects only the ornament moves, and a moving pass paints
    // just its own half of it: the body and its scatter are not needed.
    const PlatePass pass = painter.pass();
    // With effects, or in another pass, all three parts run and painter.enter is told before each
    // which one follows.
    const bool lone = s.effects.isEmpty() && (pass == PlatePass::behind || pass == PlatePass::front);
    const bool behindPart = !lone || pass == PlatePass::behind, stillPart = !lone, frontPart = !lone || pass == PlatePass::front;
    // The outline can stay empty in a lone pass: the body is skipped and there is no effect to
    // read it.
    const QPainterPath outline = !stillPart ? QPainterPath() : plain ? bodyOutline(s.body, body, true) : sigOutline(s, body);
    const QRectF ornament(QPointF(0, midY - 0.6 * h), QPointF(g.span * h, midY + 0.6 * h));
    Scatter random(s.id);
    // Where the ornament is rooted, by tier: with h = 20 that is 4.4 for tiers 1 and 2, 10 for
    // tier 3 and 40 from 4 up. Tier 0 leaves it unset.
    std::optional<double> rootX;
    if (s.tier == 1 || s.tier == 2)
        rootX = 0.22 * h;
    else if (s.tier == 3)
        rootX = 0.5 * h;
    else if (s.tier >= 4)
        rootX = 2 * h;
    // The callbacks hold references to this call's arguments, so `sig` must not outlive it.
    Sig sig{canvas, s, h, midY, g.span * h, body, painter.motion(), rootX,
            [&painter](Canvas &c, const QRectF &r) { painter.paintEmblem(c, r); },
            [&painter](const QRectF &r) { return painter.shaderPaint(r); },
            [&painter, &canvas, &s](const QRectF &r) {
                // A new scatter for each call makes the pattern depend on the style's id alone,
                // not on what was drawn from `random` before.
                Scatter fresh(s.id);
                painter.paintPattern(canvas, r, fresh);
            }};
    painter.enter(canvas, PlatePass::behind);
    if (behindPart) {
        for (PlateFx fx : s.effects)
            painter.paintBehind(canvas, fx, body, ornament, outline, random);
        if (s.tier == 0 || s.tier >= 4)
            sig.behind();
    }
    painter.enter(canvas, PlatePass::still);
    if (stillPart) {
        // The herald signature is tested first and so wins over the trim; an unset signature never
        // equals it. Of the rest, a full trim goes to the painter's own body, the others to
        // trimmed.
        if (s.sig == int(PlateSig::herald))
            sig.heraldBody(outline);
        else if (s.trim == PlateTrim::full)
            painter.paintBody(canvas, body, outline, false, random,
                              [&painter](const QRectF &r) { return painter.shaderPaint(r); },
                              [&s](const QRectF &r) { return std::optional<QPainterPath>(sigOutline(s, r)); });
        else
            sig.trimmed(outline);
        if ((s.tier == 0 && s.trim == PlateTrim::stelvane) || s.tier >= 2)
            sig.rails();
    }
    painter.enter(canvas, PlatePass::front);
    if (frontPart) {
        // Tier 3 gets a front but no back, tiers 1 and 2 get neither. Effects follow, so they lie
        // over the ornament.
        if (s.tier == 0 || s.tier >= 3)
            sig.front();
        for (PlateFx fx : s.effects)
            painter.paintFront(canvas, fx, body, ornament, random);
    }
}

} // namespace quorvel::plates
