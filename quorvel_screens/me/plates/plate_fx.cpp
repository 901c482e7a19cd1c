// The plate's effects behind and in front of the body, and the panel
// patterns. Every scatter comes from the plate's one generator, drawn in
// the order written here.

#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/plate_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {

constexpr double kPi = std::numbers::pi;

QPainterPath segment(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

// The first point only moves the pen and the rest add lines. An empty list therefore gives an
// empty path, and the last point is not joined back to the first.
QPainterPath openPath(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (QPointF q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    return p;
}

QColor white(double alpha) { return at(QColor(Qt::white), alpha); }

// Halves go away from zero whatever the rounding mode, so 2.5 gives 3. The counts of drips,
// icicles and panel stars depend on it, and a different count changes how many numbers are drawn
// from the generator.
long roundAway(double x) { return std::lround(x); }

// Centred on the cap, wider than it and half as high: a 40 by 40 cap gives a 58 by 20 box, 9 units
// out on each side. The orbit effect calls this both behind and in front of the body, so its two
// parts lie on the same ellipse.
QRectF ringBox(const QRectF &cap) {
    const QSizeF s(1.45 * cap.width(), 0.5 * cap.height());
    return QRectF(cap.center() - QPointF(s.width() / 2, s.height() / 2), s);
}

// Angles are in radians, as the callers' multiples of kPi show. The second one is a sweep from the
// start, not an end angle.
QPainterPath arcPath(const QRectF &box, double start, double sweep) {
    QPainterPath p;
    addArc(p, box, start, sweep);
    return p;
}

} // namespace

// Sizes are fractions of the plate height, so an effect scales with the plate. The generator comes
// by reference: adding, dropping or reordering a draw here shifts each later value taken from it,
// and with that the look of existing plates.
void NameplatePainter::paintBehind(Canvas &canvas, PlateFx fx, const QRectF &r, const QRectF &c,
                                   const QPainterPath &outline, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double h = r.height();
    const double left = r.left(), top = r.top(), right = r.right(), cy = r.center().y();
    const QColor accent = s.accent;
    // Without a second accent this falls back to a mix of accent and white, while the front
    // effects fall back to plain white.
    const QColor soft = s.accent2.value_or(mix(accent, QColor(Qt::white), 0.6));
    switch (fx) {
    case PlateFx::wings: {
        const double q = atLeast(0.025 * h, 0.8);
        // Each feather is an angle factor, a length and a thickness, the last two in plate
        // heights. With h = 40 the middle one is 52 long with T = 16.
        for (auto [a, l, t] : {std::tuple{-0.55, 1.05, 0.34}, std::tuple{0.0, 1.3, 0.4}, std::tuple{0.55, 1.05, 0.34}}) {
            canvas.save();
            canvas.translate(c.center().x(), c.center().y());
            // The feather is built along +x and the half turn points it left from the cap centre.
            // The outer two lean 0.8 * 0.55 = 0.44 radians to either side.
            canvas.rotate(0.8 * a + kPi);
            const double L = l * h, T = t * h;
            QPainterPath f;
            f.moveTo(0, 0);
            // A quadratic curve reaches half the height of its control point, so this edge bulges
            // by T / 2 and the other by about 0.28 T. The half turn above puts the fuller edge at
            // the bottom on the plate.
            f.quadTo(0.45 * L, -T, L, 0);
            f.quadTo(0.45 * L, 0.55 * T, 0, 0);
            f.closeSubpath();
            canvas.fill(f, at(accent, 0.6), 0.12 * h);
            // The gradient runs in the feather's own coordinates, from root to tip, and ends at
            // zero alpha so the tip has no hard edge.
            canvas.fill(f, Fill{linear(QPointF(0, 0), QPointF(L, 0),
                                       QGradientStops{{0.2, at(soft, 0.95)}, {0.55, at(accent, 0.85)}, {1, at(accent, 0)}})});
            canvas.stroke(segment({0.2 * h, 0}, {0.85 * L, -0.12 * T}), Stroke{argb(0x99FFFFFF), q});
            canvas.restore();
        }
        for (int i = 0; i < 7; ++i) {
            // The draws are taken into named values first because declarators run left to right.
            // Calls to next() placed straight in function arguments would have no fixed order, and
            // the same seed could then give different pictures.
            const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
            canvas.fill(circle({c.left() - (0.2 + 0.7 * u1) * h, c.center().y() + (u2 - 0.5) * 1.2 * h},
                               (0.02 + 0.035 * u3) * h),
                        at(soft, 0.5 + 0.5 * u4));
        }
        break;
    }
    case PlateFx::streaks:
        for (auto [d, l, t] : {std::tuple{-0.3, 1.15, 0.12}, std::tuple{0.0, 1.45, 0.16}, std::tuple{0.28, 1.05, 0.1}}) {
            // The base starts 0.6 h inside the right edge and the tip lies l heights beyond it.
            // For h = 40 the middle streak runs from right - 24 to right + 58.
            const double x0 = right - 0.6 * h, y = cy + d * h, x1 = right + l * h;
            const QPainterPath tri = polygon({{x0, y - t * h / 2}, {x1, y}, {x0, y + t * h / 2}});
            canvas.fill(tri, at(accent, 0.7), 0.1 * h);
            canvas.fill(tri, Fill{linear(QPointF(x0, y), QPointF(x1, y), QList<QColor>{soft, accent, at(accent, 0)})});
        }
        break;
    case PlateFx::flames:
        for (int i = 0; i < 5; ++i) {
            const double u1 = random.next();
            // The five roots sit at 0.15 to 0.85 of the height, in steps of 0.175. The length is
            // drawn before the bend u2, and this order must stay. A draw of 0.5 gives l = 1.05 h,
            // of which 0.5 h shows past the right edge.
            const double x0 = right - 0.55 * h, y = top + (0.15 + 0.175 * i) * h, l = (0.7 + 0.7 * u1) * h;
            const double u2 = random.next();
            QPainterPath t;
            t.moveTo(x0, y - 0.11 * h);
            t.quadTo(x0 + 0.6 * l, y - (0.2 + 0.15 * u2) * h, x0 + l, y - 0.08 * h);
            t.quadTo(x0 + 0.5 * l, y + 0.02 * h, x0, y + 0.11 * h);
            t.closeSubpath();
            canvas.fill(t, at(accent, 0.6), 0.12 * h);
            canvas.fill(t, Fill{linear(QPointF(x0, y), QPointF(x0 + l, y),
                                       QGradientStops{{0, soft}, {0.45, accent}, {1, at(accent, 0)}})});
        }
        break;
    case PlateFx::smoke:
        for (int i = 0; i < 7; ++i) {
            // The divisor is 6.0 so that k is a fraction and not an integer division; it runs from
            // 0 to 1. With k the puffs move right, rise, grow and thin out: the last has radius
            // 0.42 h and an alpha factor of 0.75 * 0.4 = 0.3.
            const double k = i / 6.0, u = random.next();
            canvas.fill(circle({right - 0.3 * h + 1.2 * h * k, cy - 0.35 * h * k + (u - 0.5) * 0.3 * h}, (0.2 + 0.22 * k) * h),
                        at(accent, 0.75 * (1 - 0.6 * k)), (0.08 + 0.12 * k) * h);
        }
        break;
    case PlateFx::orbit:
        // The whole ring is drawn here. The front pass adds just under half of it again over the
        // body, which makes the ring seem to go round the cap.
        canvas.stroke(oval(ringBox(c)), Stroke{at(accent, 0.85), 0.06 * h});
        break;
    case PlateFx::glow:
        canvas.fill(outline, at(accent, 0.75), 0.28 * h);
        break;
    case PlateFx::eq:
        for (int i = 0; i < 7; ++i) {
            const double u = random.next();
            const double x = right - 0.2 * h + 0.186 * h * i;
            // This is half the bar's height, measured both ways from the centre line. The last
            // factor shrinks the bars to the right, from 1 for the first to about 0.53 for the
            // seventh. The product 0.55 * i is already a double, so dividing by 7 loses nothing.
            const double q = (0.25 + 0.75 * u) * h * (1 - 0.55 * i / 7) / 2;
            const QPainterPath bar = roundRect(QRectF(QPointF(x, cy - q), QPointF(x + 0.12 * h, cy + q)), 0.06 * h);
            const QColor col = i % 2 ? soft : accent;
            canvas.fill(bar, at(col, 0.7), 0.08 * h);
            canvas.fill(bar, col);
        }
        break;
    case PlateFx::signal:
        for (int i = 0; i < 3; ++i) {
            const double rad = (0.45 + 0.32 * i) * h;
            // All three boxes share the centre (right - 0.3 h, cy), so the arcs are concentric,
            // with radii 0.45, 0.77 and 1.09 h. The sweep from -0.7 to 0.7 radians faces right.
            const QRectF box(right - 0.3 * h - rad, cy - rad, 2 * rad, 2 * rad);
            // Only the middle arc takes the second accent, and it stays in the accent when none is
            // set; the lighter fallback mix is not used here.
            const QColor col = (i % 2 && s.accent2) ? *s.accent2 : accent;
            canvas.stroke(arcPath(box, -0.7, 1.4), Stroke{at(col, 1 - 0.22 * i), 0.08 * h, Qt::RoundCap});
        }
        break;
    default:
        Q_UNUSED(left);
        // Effects without a case above end up here too, including those that exist only in front.
        // The callee ignores what it does not know and never draws from the generator, so they
        // leave the sequence as it was.
        paintLaterBehind(canvas, fx, r, random);
        break;
    }
}

// Pixels, sparkles, stars and hearts.
bool NameplatePainter::_frontSprinkles(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const {
    // The result tells paintFront whether the effect was handled here. The default branch returns
    // before any number is drawn, so the next helper starts with an untouched generator.
    const NameplateStyle &s = *_style;
    const double h = r.height(), w = r.width();
    const double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const QColor accent = s.accent;
    const QColor spark = s.accent2.value_or(QColor(Qt::white));
    switch (fx) {
    case PlateFx::pixels:
        for (int i = 0; i < 6; ++i) {
            const double size = (0.22 - 0.02 * i) * h, x = right - 0.12 * h + 0.26 * h * i;
            // Columns fade and thin out to the right: alpha falls from 1 to 0.4 while the chance
            // to skip a cell rises from 0.12 to 0.67.
            const double a = 1 - 0.12 * i, p = 0.12 + 0.11 * i;
            for (int j = 0; j < 4; ++j) {
                // A skipped cell costs one draw and a kept one three (skip, colour, hollow).
                // Changing the skip chance therefore also changes the colours and shapes of the
                // cells after it.
                if (random.next() < p)
                    continue;
                const QRectF cell(x, top + 0.26 * h * j, size, size);
                const QColor col = at(random.below(2) == 1 ? spark : accent, a);
                if (random.next() < 0.3) {
                    QPainterPath hollow;
                    // The inset of 0.12 and half the stroke of 0.09 leave the hollow square 0.03
                    // of its size inside the cell, so it stays within the footprint of a filled
                    // one.
                    hollow.addRect(cell.adjusted(0.12 * size, 0.12 * size, -0.12 * size, -0.12 * size));
                    canvas.stroke(hollow, Stroke{col, 0.18 * size});
                } else {
                    canvas.fillRect(cell, QBrush(col));
                }
            }
        }
        break;
    case PlateFx::sparkles:
    case PlateFx::stars: {
        const bool sparkles = fx == PlateFx::sparkles;
        const int n = sparkles ? 6 : 8;
        const double k = sparkles ? 0.09 : 0.05;
        // An empty value means a still picture: the alpha stays at 0.6 and no transform is set.
        const std::optional<double> t = motion();
        for (int i = 0; i < n; ++i) {
            // Side, x, y and radius are drawn for each star whether it moves or not, so a plate
            // has its stars in the same places in both modes.
            const bool below = random.below(2) == 1;
            const double x = left + 0.6 * h + random.next() * (w - 0.4 * h);
            const double y = below ? bottom + random.next() * 0.22 * h : top - random.next() * 0.22 * h;
            double radius = (k + k * random.next()) * h;
            double a = 0.6;
            if (t) {
                // The twinkle has a generator of its own, seeded from the star's index and the
                // style id. Its phases are thus the same in each frame, and its draws do not
                // disturb the plate's sequence.
                Scatter twinkle(std::uint64_t(i) * 7919u ^ idHash(s.id));
                const int m = twinkle.below(4);
                const double p1 = twinkle.next(), p2 = twinkle.next();
                // The sine makes a whole number of turns, m + 2, while t advances by 10, so the
                // animation repeats without a jump. The tilt below makes exactly one turn in the
                // same span. A fractional factor would break the loop.
                const double s1 = std::sin((m + 2) * 2 * kPi * *t / 10 + 2 * kPi * p1);
                canvas.save();
                // Moving to the star, turning and moving back makes the turn pivot on the star's
                // own centre and not on the canvas origin.
                canvas.translate(x, y);
                canvas.rotate(0.3 * std::sin(2 * kPi * *t / 10 + 2 * kPi * p2));
                canvas.translate(-x, -y);
                // With s1 between -1 and 1, the alpha goes from 0.25 to 0.8 and the radius factor
                // below from 0.55 to 1.15. Both peak together, so a star is largest when its halo
                // is strongest.
                a = 0.25 + 0.55 * (0.5 + 0.5 * s1);
                radius *= 0.55 + 0.6 * (0.5 + 0.5 * s1);
            }
            canvas.fill(sparklePath({x, y}, 1.6 * radius), at(accent, a), radius);
            canvas.fill(sparklePath({x, y}, radius), sparkles ? spark : accent);
            // This needs the same condition as the save above; t is const, so the two cannot fall
            // out of step.
            if (t)
                canvas.restore();
        }
        break;
    }
    case PlateFx::hearts:
        for (int i = 0; i < 6; ++i) {
            // The three draws stand in separate statements, which fixes their order as x, y, size.
            const double x = right - 0.4 * h + random.next() * 0.6 * h;
            const double y = top - 0.1 * h + random.next() * 1.1 * h;
            const double size = (0.08 + 0.1 * random.next()) * h;
            canvas.fill(heartPath({x, y}, 1.3 * size), at(accent, 0.5), 0.8 * size);
            canvas.fill(heartPath({x, y}, size), i % 2 ? QColor(Qt::white) : accent);
        }
        break;
    default:
        return false;
    }
    return true;
}

// Petals, bubbles, snow, confetti and glitch bars.
bool NameplatePainter::_frontScatter(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const {
    // Same contract as the helper before it: true means drawn, false means not handled and nothing
    // taken from the generator.
    const NameplateStyle &s = *_style;
    const double h = r.height(), w = r.width();
    const double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const QColor accent = s.accent;
    const QColor spark = s.accent2.value_or(QColor(Qt::white));
    switch (fx) {
    case PlateFx::petals:
        for (int i = 0; i < 8; ++i) {
            const double x = left + 0.8 * h + random.next() * (w - 0.4 * h);
            const double y = top - 0.2 * h + random.next() * 1.4 * h;
            canvas.save();
            canvas.translate(x, y);
            // The angle is drawn before the size although the size matters first for the path.
            // Moving the size up would swap the two values and alter each petal.
            canvas.rotate(2 * kPi * random.next());
            const double size = (0.08 + 0.06 * random.next()) * h;
            QPainterPath p;
            p.moveTo(0, -size);
            // The outline goes from tip to tip and back. Control points 0.9 of the size off the
            // axis give a bulge of 0.45 on each side, so the petal is about twice as long as wide.
            p.quadTo(0.9 * size, 0, 0, size);
            p.quadTo(-0.9 * size, 0, 0, -size);
            p.closeSubpath();
            canvas.fill(p, at(i % 2 ? spark : accent, 0.9));
            canvas.restore();
        }
        break;
    case PlateFx::bubbles: {
        const double b = atLeast(0.025 * h, 0.8);
        for (int i = 0; i < 7; ++i) {
            const double x = right - 0.5 * h + random.next() * 0.9 * h;
            const double y = bottom - random.next() * 1.3 * h;
            const double rad = (0.04 + 0.08 * random.next()) * h;
            canvas.stroke(circle({x, y}, rad), Stroke{at(accent, 0.85), b});
            // The highlight sits up and to the left. Its centre is about 0.49 of the radius away
            // and it reaches 0.25 further, which keeps it inside the bubble.
            canvas.fill(circle({x - 0.35 * rad, y - 0.35 * rad}, 0.25 * rad), argb(0xCCFFFFFF));
        }
        break;
    }
    case PlateFx::snow:
        for (int i = 0; i < 14; ++i) {
            // The y range is wider than the plate, so flakes fall up to a quarter height above and
            // below it.
            const double x = left + random.next() * w, y = top - 0.25 * h + random.next() * 1.5 * h;
            const double rad = (0.025 + 0.04 * random.next()) * h;
            const double a = 0.55 + 0.45 * random.next();
            canvas.fill(circle({x, y}, rad), white(a));
        }
        break;
    case PlateFx::confetti: {
        // These colours are fixed and ignore the style's accents. The index i % 5 below is tied to
        // the array's length; if a colour is added, the divisor must change too.
        static const quint32 colours[] = {0xFFFF4D6D, 0xFFFFD23F, 0xFF33D17A, 0xFF2EB8FF, 0xFFB45CFF};
        for (int i = 0; i < 16; ++i) {
            const double x = left + random.next() * w, y = top - 0.28 * h + random.next() * 1.56 * h;
            canvas.save();
            canvas.translate(x, y);
            // Half a turn is enough, as a rectangle looks the same after it.
            canvas.rotate(kPi * random.next());
            canvas.fillRect(QRectF(-0.065 * h, -0.03 * h, 0.13 * h, 0.06 * h), QBrush(argb(colours[i % 5])));
            canvas.restore();
        }
        break;
    }
    case PlateFx::glitch:
        for (int i = 0; i < 6; ++i) {
            const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
            // The draws are not used in their order: u1 sets y, u2 the width, u3 x and u4 the
            // height. Tidying the names would move the bars.
            const double x = right - 0.4 * h + 0.7 * h * u3, y = top + u1 * h;
            canvas.fillRect(QRectF(x, y, (0.25 + 0.7 * u2) * h, (0.04 + 0.07 * u4) * h), QBrush(at(i % 2 ? spark : accent, 0.85)));
        }
        break;
    default:
        return false;
    }
    return true;
}

// Arcs, an orbit, shine, a halo and drips.
bool NameplatePainter::_frontTrims(Canvas &canvas, PlateFx fx, const QRectF &r, const QRectF &c, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double h = r.height(), w = r.width();
    const double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const QColor accent = s.accent;
    const QColor spark = s.accent2.value_or(QColor(Qt::white));
    switch (fx) {
    case PlateFx::arcs: {
        const double x0 = c.center().x() + 0.3 * h;
        // The whole top arc is drawn before the bottom one. The number of steps depends on the
        // plate's width, so a wider plate also gives the bottom arc other values.
        for (auto [y0, dir] : {std::pair{top, -1.0}, std::pair{bottom, 1.0}}) {
            QPainterPath p;
            p.moveTo(x0, y0);
            double x = x0;
            while (x < right) {
                x += (0.12 + 0.22 * random.next()) * h;
                // The factor dir turns the jitter outwards, up at the top edge and down at the
                // bottom one. A draw of 0 lies 0.08 h inside the edge and a draw of 1 lies 0.22 h
                // outside it.
                const double y = y0 + dir * (0.3 * random.next() - 0.08) * h;
                // The last point is clamped to the right edge, which also ends the loop, since x
                // has then reached it.
                p.lineTo(std::min(x, right), y);
            }
            canvas.stroke(p, Stroke{at(accent, 0.9), 0.12 * h, Qt::FlatCap, Qt::MiterJoin, 0.1 * h});
            canvas.stroke(p, Stroke{spark, 0.045 * h, Qt::FlatCap, Qt::RoundJoin});
        }
        break;
    }
    case PlateFx::orbit: {
        const QRectF e = ringBox(c);
        // The arc stops 0.15 radians short of each end of the half turn.
        canvas.stroke(arcPath(e, 0.15, kPi - 0.3), Stroke{accent, 0.06 * h});
        // The bead sits exactly on the ring: its offsets from the centre are -0.6 and 0.8 of the
        // half axes, and 0.36 + 0.64 = 1. Change one factor and the other must follow.
        canvas.fill(circle({e.left() + 0.2 * e.width(), e.center().y() + 0.4 * e.height()}, 0.09 * h), QColor(Qt::white));
        break;
    }
    case PlateFx::shine:
        canvas.save();
        // The slanted bands run the full height and would stick out at rounded or cut ends without
        // this clip. The restore below removes it again.
        canvas.clip(bodyOutline(s.body, r, !fused(s.cap)));
        for (auto [a, b, op] : {std::tuple{0.32, 0.4, 0.5}, std::tuple{0.42, 0.12, 0.35}}) {
            // The position follows the plate's width but band width and slant follow its height,
            // so the shine keeps its angle on long plates. With w = 200 and h = 40 the first band
            // starts at left + 64, is 16 wide and leans 24 to the right.
            const double x = left + a * w;
            canvas.fill(polygon({{x, bottom}, {x + b * h, bottom}, {x + b * h + 0.6 * h, top}, {x + 0.6 * h, top}}), white(op));
        }
        canvas.restore();
        break;
    case PlateFx::halo: {
        const QRectF box(left + 0.6 * h - 0.475 * h, top - 0.08 * h - 0.15 * h, 0.95 * h, 0.3 * h);
        canvas.stroke(oval(box), Stroke{at(accent, 0.8), 0.1 * h, Qt::FlatCap, Qt::MiterJoin, 0.1 * h});
        canvas.stroke(oval(box), Stroke{accent, 0.085 * h});
        canvas.stroke(arcPath(box, 1.1 * kPi, kPi / 2), Stroke{argb(0xCCFFFFFF), 0.03 * h});
        break;
    }
    case PlateFx::drip: {
        // One drip for about each 1.1 heights of width, but at least two: 200 by 40 gives 4.55, so
        // 5.
        const long n = std::max(2L, roundAway(w / (1.1 * h)));
        // These live outside the loop because the loose drop after it hangs below the last drip
        // and needs its place, width and length.
        double x = 0, dw = 0, l = 0;
        for (long i = 0; i < n; ++i) {
            const double u1 = random.next(), u2 = random.next(), u3 = random.next();
            // Each drip stays between 0.2 and 0.8 of its own slot for draws from 0 to 1, so
            // neighbours keep their order and a gap.
            x = left + 0.4 * h + (i + 0.2 + 0.6 * u1) / n * (w - 0.8 * h);
            dw = (0.13 + 0.08 * u2) * h;
            l = (0.08 + 0.18 * u3) * h;
            // The shape starts 0.12 h above the bottom edge so that it merges with the body. The
            // radius of half the width makes the lower end round.
            canvas.fill(roundRect(QRectF(QPointF(x - dw / 2, bottom - 0.12 * h), QPointF(x + dw / 2, bottom + l)), 0, 0,
                                  dw / 2, dw / 2),
                        accent);
            canvas.fill(circle({x - 0.15 * dw, bottom + l - 0.55 * dw}, 0.14 * dw), argb(0x99FFFFFF));
        }
        canvas.fill(circle({x, bottom + l + 0.12 * h}, 0.32 * dw), accent);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Icicles, a crownlet, vines, a snow cap and rivets.
bool NameplatePainter::_frontCrowns(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double h = r.height(), w = r.width();
    const double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const QColor accent = s.accent;
    const QColor spark = s.accent2.value_or(QColor(Qt::white));
    switch (fx) {
    case PlateFx::icicles: {
        // About one icicle for each 0.55 heights of width, never fewer than three: 200 by 40 gives
        // 9.
        const long n = std::max(3L, roundAway(w / (0.55 * h)));
        for (long i = 0; i < n; ++i) {
            const double u1 = random.next(), u2 = random.next(), u3 = random.next();
            const double x = left + 0.3 * h + (i + 0.6 * u1) * (w - 0.6 * h) / n;
            const double q = (0.12 + 0.1 * u2) * h / 2;
            const QPainterPath tri =
                polygon({{x - q, bottom - 0.06 * h}, {x + q, bottom - 0.06 * h}, {x, bottom + (0.1 + 0.2 * u3) * h}});
            const QRectF b = tri.boundingRect();
            // The gradient is taken from each triangle's own bounds, so a short icicle shows the
            // full change of colour just as a long one does.
            canvas.fill(tri, Fill{linear(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()),
                                         QList<QColor>{spark, accent})});
        }
        break;
    }
    case PlateFx::crownlet: {
        canvas.save();
        canvas.translate(left + 0.5 * h, top + 0.04 * h);
        canvas.rotate(-0.22);
        const QPainterPath crown = polygon({{-0.3 * h, 0}, {-0.33 * h, -0.285 * h}, {-0.15 * h, -0.135 * h}, {0, -0.36 * h},
                                            {0.15 * h, -0.135 * h}, {0.33 * h, -0.285 * h}, {0.3 * h, 0}});
        // The dark outline goes first and the fill covers its inner half, leaving a rim of 0.035 h
        // around the crown. In the reverse order the outline would eat into the gold.
        canvas.stroke(crown, Stroke{argb(0xCC1A1206), 0.07 * h, Qt::FlatCap, Qt::RoundJoin});
        canvas.fill(crown, Fill{linear(QPointF(0, -0.36 * h), QPointF(0, 0), QList<QColor>{argb(0xFFFFF3C4), argb(0xFFE8B84A)})});
        canvas.fill(circle({0, -0.114 * h}, 0.048 * h), accent);
        canvas.restore();
        break;
    }
    case PlateFx::vines: {
        QPainterPath stem;
        double x = left + 0.3 * h;
        stem.moveTo(x, bottom);
        double g = -1;
        // Each pass adds one wave of half a height and one leaf, and g flips the side. A plate no
        // wider than 0.8 h gets no pass and so no vine.
        while (x < right - 0.5 * h) {
            const double cx = x + 0.25 * h;
            stem.quadTo(cx, bottom + g * 0.12 * h, x + 0.5 * h, bottom);
            x += 0.5 * h;
            canvas.save();
            canvas.translate(cx, bottom + g * 0.08 * h);
            canvas.rotate(g < 0 ? -0.9 : 0.9);
            QPainterPath leaf;
            leaf.moveTo(0, 0);
            leaf.quadTo(0.14 * h, -0.12 * h, 0.26 * h, 0);
            leaf.quadTo(0.14 * h, 0.12 * h, 0, 0);
            leaf.closeSubpath();
            canvas.fill(leaf, g < 0 ? accent : spark);
            canvas.restore();
            g = -g;
        }
        // The stem is stroked after the loop so that it covers the roots of the leaves.
        canvas.stroke(stem, Stroke{accent, 0.045 * h});
        break;
    }
    case PlateFx::snowcap: {
        QPainterPath cap;
        // Circles overlap when two neighbouring radii add up to more than the 0.26 h step, for
        // example two of 0.14 h. The default odd-even rule would leave holes in those overlaps.
        cap.setFillRule(Qt::WindingFill);
        for (double x = left + 0.3 * h; x < right - 0.25 * h; x += 0.26 * h)
            cap.addPath(circle({x, top - 0.04 * h}, (0.09 + 0.06 * random.next()) * h));
        // The shadow is the same path moved down, painted first so the white cap covers all but
        // its lower rim. Being a single fill, it does not darken where circles overlap.
        canvas.fill(cap.translated(0, 0.05 * h), argb(0x553A6EA8));
        canvas.fill(cap, QColor(Qt::white));
        break;
    }
    case PlateFx::rivets:
        for (QPointF p : {QPointF(left + 0.22 * h, top + 0.22 * h), QPointF(left + 0.22 * h, bottom - 0.22 * h),
                          QPointF(right - 0.22 * h, top + 0.22 * h), QPointF(right - 0.22 * h, bottom - 0.22 * h)}) {
            canvas.fill(circle(p, 0.065 * h), argb(0x99000000));
            // The smaller accent disc is shifted up and left over the dark one, so more of the
            // dark shows at the lower right, like a shadow.
            canvas.fill(circle(p - QPointF(0.015 * h, 0.015 * h), 0.04 * h), accent);
        }
        break;
    default:
        return false;
    }
    return true;
}

void NameplatePainter::paintFront(Canvas &canvas, PlateFx fx, const QRectF &r, const QRectF &c,
                                  Scatter &random) const {
    // The helpers are tried in turn and the first that returns true ends the chain. A new effect
    // needs its case in just one of them, as a second would never be reached. What none of them
    // handles goes to paintLaterFront with the generator still untouched.
    if (!_frontSprinkles(canvas, fx, r, random) && !_frontScatter(canvas, fx, r, random) && !_frontTrims(canvas, fx, r, c, random)
        && !_frontCrowns(canvas, fx, r, random))
        paintLaterFront(canvas, fx, r, random);
}

namespace {
// Prism rays use all seven entries in order, while the holo wisps pick entries 0, 4 and 6, so
// reordering the table changes both.
const quint32 kSpectrum[] = {0xFFFF4D5E, 0xFFFF9F3D, 0xFFFFE94D, 0xFF4DFF8F, 0xFF4DD8FF, 0xFF6A72FF, 0xFFD25CFF};

// The triangle has its tip at o and opens by s on either side of the direction a. The full opening
// is 2 * s.
QPainterPath wedgePath(QPointF o, double a, double l, double s) {
    return polygon({o, o + l * QPointF(std::cos(a - s), std::sin(a - s)), o + l * QPointF(std::cos(a + s), std::sin(a + s))});
}
} // namespace

// A signature outline takes the place of the body's own. Work that has to stay inside the visible
// plate, such as the cracks of the shards, clips to this result.
QPainterPath NameplatePainter::shapeOf(const QRectF &r) const {
    const NameplateStyle &s = *_style;
    return s.sig ? sigOutline(s, r) : bodyOutline(s.body, r, !fused(s.cap));
}

// The generator parameter has no name because nothing here is random; these effects leave the
// sequence unchanged for the front pass.
void NameplatePainter::paintLaterBehind(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &) const {
    const NameplateStyle &s = *_style;
    const double h = r.height(), right = r.right(), cy = r.center().y();
    if (fx == PlateFx::wisps) {
        const QColor spark = s.accent2.value_or(QColor(Qt::white));
        const QColor third = s.accent3.value_or(mix(s.accent, QColor(Qt::white), 0.3));
        // The holo signature replaces the style's own accents with spectrum colours.
        const bool holo = s.sig == int(PlateSig::holo);
        const QList<QColor> K = holo ? QList<QColor>{argb(kSpectrum[0]), argb(kSpectrum[4]), argb(kSpectrum[6])}
                                     : QList<QColor>{s.accent, spark, third};
        int i = 0;
        // Each ribbon is an offset from the centre line, a length, a thickness and the drift of
        // its tip, all in heights.
        for (auto [d, l, t, c] : {std::tuple{-0.24, 1.3, 0.16, -0.22}, std::tuple{0.02, 1.55, 0.2, 0.16},
                                  std::tuple{0.27, 1.15, 0.13, 0.3}}) {
            const double x0 = right - 0.8 * h, y = cy + d * h, sh = t * h / 2, x1 = right + l * h;
            // The ribbon first swings against its drift and then past it, which gives the S shape.
            // For the middle one at h = 40 the tip ends 6.4 lower, the first control point lies
            // 5.1 higher and the second 8.3 lower.
            const double m = x0 + 0.4 * (x1 - x0), n = x0 + 0.7 * (x1 - x0), o = 0.8 * c * h, q = y + 1.3 * c * h;
            QPainterPath w;
            w.moveTo(x0, y - sh);
            w.cubicTo(m, y - sh - o, n, q, x1, y + c * h);
            // The way back uses the controls in reverse order, moved down by the thickness. Both
            // edges meet at the tip, so the ribbon tapers to a point.
            w.cubicTo(n, q + 0.35 * t * h, m, y + sh - o, x0, y + sh);
            w.closeSubpath();
            // One colour for each ribbon: both lists above must hold at least as many entries as
            // the loop has ribbons.
            const QColor k = K[i++];
            canvas.fill(w, at(k, 0.55), 0.1 * h);
            canvas.fill(w, Fill{linear(QPointF(x0, y), QPointF(x1, y),
                                       QGradientStops{{0, mix(k, QColor(Qt::white), 0.5)}, {0.45, k}, {1, at(k, 0)}})});
        }
    } else if (fx == PlateFx::prism) {
        const QPointF P(right - 0.4 * h, cy);
        for (int i = 0; i < 7; ++i) {
            const QColor k = argb(kSpectrum[i]);
            // The rays fan from -0.3 to 0.3 radians in steps of 0.1. Each opens by 0.09 in all,
            // which leaves a thin gap between neighbours. The 2.0 keeps the division from being an
            // integer one.
            const QPainterPath ray = wedgePath(P, (2.0 * i / 6 - 1) * 0.3, 1.6 * h, 0.045);
            canvas.fill(ray, at(k, 0.5), 0.06 * h);
            canvas.fill(ray, Fill{linear(P, P + QPointF(1.6 * h, 0),
                                         QGradientStops{{0, at(k, 0.95)}, {0.5, at(k, 0.75)}, {1, at(k, 0)}})});
        }
    }
}

void NameplatePainter::paintLaterFront(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double h = r.height(), right = r.right(), cy = r.center().y();
    if (fx == PlateFx::prism) {
        // The flare sits to the right of the point where the rays start, 0.12 h instead of 0.4 h
        // inside the edge.
        const QPointF Q(right - 0.12 * h, cy);
        canvas.fill(circle(Q, 0.2 * h), argb(0xCCFFFFFF), 0.12 * h);
        canvas.fill(sparklePath(Q, 0.15 * h), QColor(Qt::white));
    } else if (fx == PlateFx::shards) {
        canvas.save();
        // Cracks must not leave the plate, but the shards have to fly outside it, so the restore
        // comes before the shard loop.
        canvas.clip(shapeOf(r));
        QPainterPath cracks;
        for (int i = 0; i < 3; ++i) {
            // The cracks start on the right edge, 0.28 h apart, and walk left in four steps, each
            // 0.1 to 0.22 h for draws from 0 to 1.
            double x = right, y = cy + (i - 1) * 0.28 * h;
            cracks.moveTo(x, y);
            for (int step = 0; step < 4; ++step) {
                const double u1 = random.next(), u2 = random.next();
                x -= (0.1 + 0.12 * u1) * h;
                y += (u2 - 0.5) * 0.18 * h;
                cracks.lineTo(x, y);
            }
        }
        // All cracks are one path with one stroke, so the translucent white does not build up
        // where they cross.
        canvas.stroke(cracks, Stroke{argb(0xB3FFFFFF), atLeast(0.02 * h, 0.6)});
        canvas.restore();
        const double b = atLeast(0.022 * h, 0.6);
        const QColor spark = s.accent2.value_or(QColor(Qt::white));
        for (int i = 0; i < 7; ++i) {
            const double k = i / 6.0;
            const double u1 = random.next(), u2 = random.next(), u3 = random.next();
            canvas.save();
            // Shards further out scatter more and are smaller: for k from 0 to 1 the vertical
            // spread grows from 0.25 h to 0.55 h either way, while the base size falls from 0.24 h
            // to 0.1 h.
            canvas.translate(right + (k + 0.05 + 0.08 * u1) * h, cy + (u2 - 0.5) * h * (0.5 + 0.6 * k));
            canvas.rotate(2 * kPi * random.next());
            // The corner count is itself random and each corner takes two draws, so a triangle
            // uses 11 draws in all and a quadrilateral 13. The shards after it depend on that.
            const int n = 3 + random.below(2);
            const double L = (0.24 - 0.14 * k) * h * (0.8 + 0.4 * u3);
            QList<QPointF> corners;
            for (int j = 0; j < n; ++j) {
                const double p1 = random.next(), p2 = random.next();
                // The extra angle is at most 0.6 radians for a draw of 1, less than the quarter
                // turn between four corners. The corners therefore keep their order and the
                // outline does not cross itself.
                const double a = 2 * kPi * j / n + 0.6 * p1, rho = (0.55 + 0.45 * p2) * L;
                corners.append({rho * std::cos(a), 0.7 * rho * std::sin(a)});
            }
            const QPainterPath shard = polygon(corners);
            canvas.fill(shard, at(s.accent, 0.35), 0.3 * L);
            canvas.fill(shard, Fill{linear(QPointF(-L, -L), QPointF(L, L),
                                           QList<QColor>{at(spark, 0.7), at(s.accent, 0.15), at(spark, 0.45)})});
            canvas.stroke(shard, Stroke{argb(0xE6FFFFFF), b, Qt::FlatCap, Qt::RoundJoin});
            canvas.restore();
        }
    }
}

namespace {

// Hexagon outlines over the panel, each row offset by half a cell.
void hexCells(Canvas &canvas, const QRectF &p) {
    const double H = p.height(), left = p.left(), top = p.top(), right = p.right(), bottom = p.bottom();
    // This is a cell's width from corner to corner. Its height is about 0.866 c, so rows 0.87 c
    // apart just clear each other.
    const double c = 0.28 * H;
    QPainterPath cells;
    int row = 0;
    for (double y = top; y < bottom + c; y += 0.87 * c, ++row)
        for (double x = left + (row % 2 ? 0.75 * c : 0); x < right + c; x += 1.5 * c) {
            QList<QPointF> pts;
            for (int j = 0; j < 6; ++j)
                pts.append({x + c / 2 * std::cos(j * kPi / 3), y + c / 2 * std::sin(j * kPi / 3)});
            cells.addPath(polygon(pts));
        }
    // One stroke for all cells keeps the translucent lines even where outlines meet.
    canvas.stroke(cells, Stroke{white(0.18), atLeast(0.02 * H, 0.6)});
}

// Six board traces in the accent, each bending up or down once.
void circuitTraces(Canvas &canvas, const QRectF &p, Scatter &random, const QColor &accent) {
    const double H = p.height(), W = p.width(), left = p.left(), top = p.top();
    const double width = atLeast(0.035 * H, 0.8);
    for (int i = 0; i < 6; ++i) {
        // The three values come before the up or down choice in the generator's order.
        const double u1 = random.next(), u2 = random.next(), u3 = random.next();
        const bool up = random.below(2) == 1;
        // The start depends on the panel's width but the run only on its height, so traces do not
        // stretch on long panels.
        const double y0 = top + (0.18 + 0.64 * u1) * H, x0 = left + 0.8 * W * u2, x1 = x0 + (0.5 + u3) * H;
        const double y1 = up ? y0 - 0.15 * H : y0 + 0.15 * H;
        // The bend moves 0.15 H both across and up or down, so it is at 45 degrees. With H = 40
        // and u3 = 0.5 the trace runs 40, bends over 6 and ends 64 from its start.
        canvas.stroke(openPath({{x0, y0}, {x1, y0}, {x1 + 0.15 * H, y1}, {x1 + 0.6 * H, y1}}), Stroke{at(accent, 0.28), width});
        canvas.fill(circle({x0, y0}, 0.04 * H), at(accent, 0.4));
        canvas.fill(circle({x1 + 0.6 * H, y1}, 0.045 * H), at(accent, 0.4));
    }
}

} // namespace

// Only streaks, stars and circuit draw from the generator; the other patterns are fixed by the
// panel's size. Several of them reach past the rectangle, and no clip is set here, so trimming is
// up to the caller.
void NameplatePainter::paintPattern(Canvas &canvas, const QRectF &p, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double H = p.height(), W = p.width();
    const double left = p.left(), top = p.top(), right = p.right(), bottom = p.bottom(), cy = p.center().y();
    switch (s.pattern) {
    case PanelPattern::none:
        break;
    case PanelPattern::streaks:
        for (int i = 0; i < 6; ++i) {
            const double u1 = random.next(), u2 = random.next(), u3 = random.next();
            // The start depends on the height alone, so streaks gather near the left end however
            // long the panel is.
            const double y = top + (0.15 + 0.7 * u1) * H, x0 = left + (0.4 + 0.5 * u2) * H, x1 = x0 + (0.8 + 1.6 * u3) * H;
            canvas.stroke(segment({x0, y}, {x1, y}), Stroke{linear(QPointF(x0, y), QPointF(x1, y), QList<QColor>{white(0.4), white(0)}),
                                                            atLeast(0.035 * H, 0.8), Qt::RoundCap});
        }
        break;
    case PanelPattern::stars: {
        // The count follows the panel's proportions and keeps the density even: 200 by 40 gives
        // 15.6, so 16 stars.
        const long n = roundAway(W / (0.32 * H));
        for (long i = 0; i < n; ++i) {
            const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
            canvas.fill(circle({left + u1 * W, top + u2 * H}, (0.012 + 0.03 * u3) * H), white(0.3 + 0.5 * u4));
        }
        break;
    }
    case PanelPattern::dots: {
        const double step = 0.2 * H;
        QPainterPath dots;
        dots.setFillRule(Qt::WindingFill);
        int row = 0;
        // Odd rows move by half a step, which staggers the dots. With H = 40 the five rows lie 4,
        // 12, 20, 28 and 36 below the top.
        for (double y = top + 0.1 * H; y < bottom; y += step, ++row)
            for (double x = left + 0.1 * H + (row % 2 ? 0.1 * H : 0); x < right; x += step)
                dots.addPath(circle({x, y}, 0.022 * H));
        canvas.fill(dots, white(0.133));
        break;
    }
    case PanelPattern::hex:
        hexCells(canvas, p);
        break;
    case PanelPattern::scan: {
        QPainterPath lines;
        for (double y = top; y < bottom; y += 0.11 * H)
            lines.addPath(segment({left, y}, {right, y}));
        canvas.stroke(lines, Stroke{white(0.102), atLeast(0.035 * H, 0.6)});
        break;
    }
    case PanelPattern::grid: {
        const double c = 0.24 * H;
        QPainterPath lines;
        for (double x = left; x < right; x += c)
            lines.addPath(segment({x, top}, {x, bottom}));
        for (double y = top; y < bottom; y += c)
            lines.addPath(segment({left, y}, {right, y}));
        // Both sets of lines share one path, so the crossings are no brighter than the lines.
        canvas.stroke(lines, Stroke{at(s.accent, 0.18), atLeast(0.02 * H, 0.6)});
        break;
    }
    case PanelPattern::chevrons: {
        QPainterPath marks;
        // The arms run 0.05 H past the top and bottom, so their ends fall outside the panel.
        for (double x = left + 0.6 * H; x < right; x += 0.55 * H)
            marks.addPath(openPath({{x, top - 0.05 * H}, {x + 0.3 * H, cy}, {x, bottom + 0.05 * H}}));
        canvas.stroke(marks, Stroke{white(0.102), 0.09 * H});
        break;
    }
    case PanelPattern::carbon: {
        const double c = 0.14 * H;
        int row = 0;
        // Filled cells alternate with gaps of the same size and odd rows shift by one cell, which
        // makes a checkerboard.
        for (double y = top; y < bottom; y += c, ++row)
            for (double x = left + (row % 2 ? c : 0); x < right; x += 2 * c) {
                canvas.fillRect(QRectF(x, y, c, c), QBrush(white(0.086)));
                canvas.stroke(segment({x, y + c}, {x + c, y}), Stroke{white(0.047), 0.6});
            }
        break;
    }
    case PanelPattern::circuit:
        circuitTraces(canvas, p, random, s.accent);
        break;
    case PanelPattern::candy: {
        const double b = 0.32 * H;
        QPainterPath stripes;
        stripes.setFillRule(Qt::WindingFill);
        // Each stripe leans right by H on its way up, so the first starts H to the left; otherwise
        // the upper left corner would stay bare. Stripes are b wide with gaps of b.
        for (double x = left - H; x < right + H; x += 2 * b)
            stripes.addPath(polygon({{x, bottom}, {x + b, bottom}, {x + b + H, top}, {x + H, top}}));
        canvas.fill(stripes, white(0.2));
        break;
    }
    }
}

} // namespace quorvel::plates
