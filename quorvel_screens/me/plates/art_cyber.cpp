// The cyber motifs.

#include "quorvel_screens/me/plates/art.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates::art {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kInk = QColor::fromRgba(0xF00A0812);

// Converts plate units to pixels around an anchor. With A = (0, 50) and h = 100, (0.6, 0.08)
// becomes (60, 58). Each motif picks its own anchor, so equal numbers in two motifs need not mean
// the same spot.
struct CyberUnits {
    QPointF A;
    double h;
    QPointF operator()(double x, double y) const { return A + QPointF(x, y) * h; }
    QRectF rect(double l, double t, double r, double b) const { return QRectF((*this)(l, t), (*this)(r, b)); }
};

// An open path without area, meant to be stroked.
QPainterPath segment(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

Stroke thin(const QColor &c, double w) { return Stroke{c, std::max(w, 0.4), Qt::RoundCap, Qt::RoundJoin}; }
} // namespace

// Each tooth takes four rim points at 0, 0.28, 0.55 and 0.83 of its pitch: up from the body at
// 0.8r, along the tip at r and down again. Thirteen teeth make 52 points.
QPainterPath gearAt(QPointF c, int n, int k, double phi, double r) {
    QList<QPointF> rim;
    for (int i = 0; i < n; ++i)
        for (auto [f, d] : {std::pair{0.0, 0.8}, std::pair{0.28, 1.0}, std::pair{0.55, 1.0}, std::pair{0.83, 0.8}})
            rim.append(Art::at(c, i * 2 * kPi / n + phi + f * 2 * kPi / n, d * r));
    QPainterPath out = Art::poly(rim);
    // The holes span 0.34r to 0.66r, clear of both the bore at 0.18r and the rim. With k = 0 the
    // loop does not run, so nothing is divided by zero.
    for (int j = 0; j < k; ++j)
        out = subtract(out, Art::circ(Art::at(c, j * 2 * kPi / k + phi, 0.5 * r), 0.16 * r));
    return subtract(out, Art::circ(c, 0.18 * r));
}

void gears(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const CyberUnits P{QPointF(0, s.midY), h};
    struct Gear {
        QPointF centre;
        double r;
        int teeth, holes;
        double phase;
        bool chromeRamp;
    };
    // Painted in this order, so the big gear comes last and lies over the two behind it. Radius
    // and centre are in plate heights from the left edge.
    const Gear list[] = {{{0.24, -0.34}, 0.17, 7, 0, 0.2, false}, {{1.1, -0.3}, 0.26, 9, 4, 0.1, false},
                         {{0.6, 0.08}, 0.42, 13, 5, 0.0, true}};
    for (const Gear &g : list) {
        const QPointF c = P(g.centre.x(), g.centre.y());
        const QPainterPath outline = gearAt(c, g.teeth, g.holes, g.phase, g.r * h);
        a.solid(outline, s.chrome(outline.boundingRect(), true, g.chromeRamp ? s.style.chrome : s.style.rim));
        // The outer groove at 0.68r passes just beyond the holes, which end at 0.66r, so it is not
        // broken by them.
        cv.stroke(Art::circ(c, 0.68 * g.r * h), thin(argb(0x4D000000), 0.014 * h));
        cv.stroke(Art::circ(c, 0.3 * g.r * h), thin(argb(0x8C000000), 0.016 * h));
        // The gear without holes gets a screw head of 0.035h, which covers its bore of about
        // 0.031h.
        if (g.holes == 0) {
            cv.fill(Art::circ(c, 0.035 * h), kInk);
            cv.fill(Art::circ(c, 0.022 * h), s.style.chrome.first());
        }
    }
    // These repeat the centres of the second and third gear in the list above; moving a gear means
    // moving its point here too.
    const QPointF hub = P(1.1, -0.3), core = P(0.6, 0.08);
    cv.fill(Art::circ(hub, 0.05 * h), kInk);
    cv.fill(Art::circ(hub, 0.035 * h), Art::lt(a.a2(), 0.2));
    a.glow(Art::circ(core, 0.14 * h), a.color(), 0.08 * h);
    const QRectF sq(core - QPointF(0.075, 0.075) * h, QSizeF(0.15, 0.15) * h);
    cv.fill(Art::circ(core, 0.075 * h), Fill{Art::rad(sq, {kWhite, Art::lt(a.a2(), 0.2), a.color()})});
    // Three arcs of 1.4 radians start a third of a turn apart, which leaves gaps of about 0.7
    // between them.
    for (int i = 0; i < 3; ++i) {
        QPainterPath arc;
        addArc(arc, QRectF(core - QPointF(0.11, 0.11) * h, QSizeF(0.22, 0.22) * h), i * 2 * kPi / 3 + 0.3, 1.4);
        cv.stroke(arc, thin(a.a2(), 0.016 * h));
    }
}

void cube(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h(), R = 0.48 * h;
    const QPointF A = a.o();
    const QColor color = a.color(), a2 = a.a2();
    // Corner 0 is at the top and the numbers go clockwise; any negative index means the centre,
    // which is the cube's near corner.
    auto v = [&](int i) { return i < 0 ? A : Art::at(A, i * kPi / 3 - kPi / 2, R); };
    const QPainterPath H = Art::ngon(A, 6, R);
    // Runs once with lines for the whole cube and again without them for the shifted slices.
    auto step = [&](bool lines) {
        auto face = [&](QList<QPointF> pts, const QColor &top, const QColor &bottom) {
            const QPainterPath f = Art::poly(pts);
            cv.fill(f, Fill{Art::lin(f.boundingRect(), {top, bottom})});
        };
        // The top face is lightest, the left one darker and the right one darkest, which makes the
        // flat hexagon read as a solid lit from above.
        face({v(0), v(1), A, v(5)}, Art::lt(color, 0.45), Art::lt(color, 0.15));
        face({v(5), A, v(3), v(4)}, color, Art::dk(color, 0.35));
        face({A, v(1), v(2), v(3)}, Art::dk(color, 0.35), Art::dk(color, 0.65));
        if (!lines)
            return;
        // Each entry names two opposite edges of a face, and a line joins the points at the same
        // share of both. Two entries per face at 1/3 and 2/3 give every face a three by three
        // grid. Both edges must run in the same direction, or the lines would cross.
        const std::pair<int, int> grid[6][2] = {{{5, -1}, {0, 1}}, {{0, 5}, {1, -1}}, {{5, -1}, {4, 3}},
                                                {{5, 4}, {-1, 3}}, {{-1, 1}, {3, 2}}, {{-1, 3}, {1, 2}}};
        for (double t : {1.0 / 3, 2.0 / 3})
            for (const auto &g : grid) {
                const QPointF p = v(g[0].first) + (v(g[0].second) - v(g[0].first)) * t;
                const QPointF q = v(g[1].first) + (v(g[1].second) - v(g[1].first)) * t;
                cv.stroke(segment(p, q), thin(plates::at(a2, 0.35), 0.01 * h));
            }
        // The six outer edges and the three that meet at the near corner.
        for (auto [i, j] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {-1, 1}, {-1, 3}, {-1, 5}})
            cv.stroke(segment(v(i), v(j)), thin(Art::lt(a2, 0.4), 0.018 * h));
    };
    a.glow(H, plates::at(color, 0.6), 0.14 * h);
    // The two coloured outlines are shifted to either side before the body is painted, so the body
    // hides their inner parts and leaves coloured fringes.
    cv.stroke(H.translated(-0.055 * h, 0), Art::ln(argb(0xB3FF2E6A), 0.03 * h));
    cv.stroke(H.translated(0.055 * h, 0), Art::ln(argb(0xB32EF0FF), 0.03 * h));
    s.part(H, QBrush(Art::dk(color, 0.5)));
    step(true);
    struct Slice {
        double y0, y1, d;
    };
    // Each slice redraws a horizontal band of the cube moved sideways. With h = 100 the first one
    // runs from 30 to 20 above the middle and moves 9 to the right.
    for (const Slice &sl : {Slice{-0.3, -0.2, 0.09}, Slice{0.12, 0.18, -0.12}, Slice{0.3, 0.34, 0.07}}) {
        const double d = sl.d * h;
        const QRectF band(QPointF(0, s.midY + sl.y0 * h), QPointF(1.5 * h, s.midY + sl.y1 * h));
        cv.save();
        // Both clips are set before the translation, so the band stays in place and the hexagon is
        // clipped where the moved cube will be.
        cv.clip(band);
        cv.clip(H.translated(d, 0));
        cv.translate(d, 0);
        step(false);
        // The canvas has already moved by d, so the band is moved back to tint the same strip that
        // was clipped.
        cv.fillRect(band.translated(-d, 0), plates::at(a2, 0.22));
        cv.restore();
    }
    // The seed mixes the style's id with a number used for this motif, so it does not change from
    // one paint to the next.
    Scatter g(idHash(s.style.id) ^ 73);
    for (int j = 0; j < 12; ++j) {
        // The four draws are taken one after another in a fixed order; inside the calls below, the
        // order of evaluation would not be guaranteed.
        const double u1 = g.next(), u2 = g.next(), u3 = g.next(), u4 = g.next();
        const double half = (0.03 + 0.05 * u1) * h / 2;
        // The squares land 0.9 to 1.5 radii left of the centre, so they seem to break off the
        // cube's left side.
        const QPointF c(A.x() - (0.9 + 0.6 * u2) * R, A.y() + (u3 - 0.5) * 1.6 * R);
        cv.fillRect(QRectF(c - QPointF(half, half), QSizeF(2 * half, 2 * half)),
                    plates::at(j % 2 == 0 ? color : a2, 0.4 + 0.5 * u4));
    }
}

// The strands are worked out along a straight x axis and the whole drawing is then turned onto the
// slanting line from P0 to P1.
void helix(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const CyberUnits P{QPointF(0, s.midY), h};
    const QColor color = a.color(), a2 = a.a2();
    const QPointF P0 = P(0.1, 0.46), P1 = P(1.3, -0.46);
    const double L = std::hypot(P1.x() - P0.x(), P1.y() - P0.y());
    const double theta = std::atan2(P1.y() - P0.y(), P1.x() - P0.x());
    // Drawn before the turned frame is entered, so the specks' area stays upright on the plate.
    s.specks(P.rect(0.05, -0.6, 1.3, 0.6), 7, 71);
    a.local(P0, theta, [&] {
        QList<QPointF> pts[2];
        QList<double> depth[2];
        for (int k = 0; k < 2; ++k) {
            // The opposite sign puts the second strand half a turn away from the first in both
            // offset and depth.
            const double sd = k == 0 ? 1 : -1;
            for (int i = 0; i <= 72; ++i) {
                // The 72 steps cover 4.2π, a little over two full turns. The cosine stands for
                // depth, with positive values toward the viewer.
                const double psi = i * 4.2 * kPi / 72;
                pts[k].append(QPointF(L * i / 72, 0.22 * h * sd * std::sin(psi)));
                depth[k].append(sd * std::cos(psi));
            }
        }
        // Segments are sorted by the depth at their starting point, then painted as back strand,
        // rungs and front strand, which gives the crossing look without real depth. Each segment
        // starts its own subpath, because neighbours may belong to different paths.
        QPainterPath back, front;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 72; ++i) {
                QPainterPath &p = depth[k][i] < 0 ? back : front;
                p.moveTo(pts[k][i]);
                p.lineTo(pts[k][i + 1]);
            }
        cv.stroke(back, Art::ln(Art::dk(color, 0.35), 0.04 * h));
        // Eighteen rungs, at points 2, 6 and so on to 70, take the two accents in turn.
        for (int k = 2; k <= 70; k += 4) {
            const int m = (k - 2) / 4;
            const QColor c = m % 2 == 0 ? color : a2;
            const QPainterPath rung = segment(pts[0][k], pts[1][k]);
            cv.stroke(rung, thin(plates::at(c, 0.85), 0.026 * h));
            cv.stroke(rung, thin(plates::at(mix(c, kWhite, 0.6), 0.7), 0.01 * h));
        }
        a.neon(front, color, 0.045 * h);
        // The beads use the same indices as the rungs, so they sit on the rung ends. Near beads
        // are larger and paler than far ones.
        for (int k = 0; k < 2; ++k)
            for (int i = 2; i <= 70; i += 4) {
                const bool near = depth[k][i] > 0;
                cv.fill(Art::circ(pts[k][i], (near ? 0.045 : 0.03) * h), near ? mix(a2, kWhite, 0.5) : Art::dk(color, 0.3));
            }
    });
}

// The screen is anchored slightly above the middle to leave room for the stand. R is the housing
// and r the glass inside it.
void radar(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const CyberUnits P{QPointF(0.7 * h, s.midY - 0.02 * h), h};
    const QPointF C = P.A;
    const double R = 0.52 * h, r = 0.84 * R;
    // The stand is painted first: its top edge at 0.416h lies inside the housing's 0.52h radius
    // and is hidden by it.
    a.metal(Art::poly({P(-0.14, 0.416), P(0.14, 0.416), P(0.24, 0.64), P(-0.24, 0.64)}), false, true, s.style.rim);
    a.metal(Art::circ(C, R), true);
    // The 24 ticks share one path and one stroke. They run from 0.88R to 0.95R, on the metal
    // between the glass at 0.84R and the rim.
    QPainterPath ticks;
    for (int i = 0; i < 24; ++i) {
        ticks.moveTo(Art::at(C, i * kPi / 12, 0.88 * R));
        ticks.lineTo(Art::at(C, i * kPi / 12, 0.95 * R));
    }
    cv.stroke(ticks, thin(argb(0x8C000000), 0.012 * h));
    const QPainterPath screen = Art::circ(C, r);
    const QRectF sq(C - QPointF(r, r), QSizeF(2 * r, 2 * r));
    s.part(screen, Art::rad(sq, {mix(s.style.fill.first(), color, 0.35), mix(s.style.fill.last(), color, 0.1)}), 0.03 * h);
    // The clip holds until the reflection is drawn, so the grid, the sweep and the blurred blips
    // cannot spill onto the metal.
    cv.save();
    cv.clip(screen);
    for (double k : {0.33, 0.66})
        cv.stroke(Art::circ(C, k * r), thin(plates::at(color, 0.4), 0.01 * h));
    cv.stroke(segment(C - QPointF(r, 0), C + QPointF(r, 0)), thin(plates::at(color, 0.35), 0.01 * h));
    cv.stroke(segment(C - QPointF(0, r), C + QPointF(0, r)), thin(plates::at(color, 0.35), 0.01 * h));
    QPainterPath wedge;
    wedge.moveTo(C);
    wedge.arcTo(sq, qtDegrees(-2.15), qtDegrees(1.5));
    wedge.closeSubpath();
    const double f = 1.5 / (2 * kPi);
    cv.fill(wedge, Fill{plates::sweep(C, -2.15, QGradientStops{{0, plates::at(color, 0)}, {f, plates::at(color, 0.7)}, {1, plates::at(color, 0.7)}})});
    a.neon(segment(C, Art::at(C, -0.65, r)), Art::lt(a2, 0.2), 0.018 * h);
    struct Blip {
        double angle, share;
        bool live;
    };
    // Positions are an angle and a share of the glass radius. The single live blip gets a stronger
    // glow, a paler dot and a ring around it.
    for (const Blip &b : {Blip{-0.95, 0.6, true}, Blip{-2.2, 0.4, false}, Blip{0.9, 0.7, false}, Blip{2.6, 0.25, false}}) {
        const QPointF p = Art::at(C, b.angle, b.share * r);
        a.glow(Art::circ(p, (b.live ? 0.07 : 0.045) * h), plates::at(a2, b.live ? 1.0 : 0.5), 0.04 * h);
        cv.fill(Art::circ(p, 0.022 * h), mix(a2, kWhite, b.live ? 0.6 : 0.2));
        if (b.live)
            cv.stroke(Art::circ(p, 0.09 * h), thin(plates::at(a2, 0.6), 0.01 * h));
    }
    QPainterPath glass;
    addArc(glass, QRectF(C - QPointF(0.92 * r, 0.92 * r), QSizeF(1.84 * r, 1.84 * r)), 1.05 * kPi, kPi / 2);
    cv.stroke(glass, thin(argb(0x40FFFFFF), 0.04 * h));
    cv.restore();
    // The hub is drawn last, over the inner end of the sweep line.
    cv.fill(Art::circ(C, 0.03 * h), Art::lt(a2, 0.5));
}

void drone(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const CyberUnits P{QPointF(0.7 * h, s.midY - 0.04 * h), h};
    const QPointF D = P.A;
    // R stays in plate heights because P multiplies by h itself; calls that take pixels, such as
    // circ, need R * h.
    const double R = 0.33; // in h
    // The beam starts at 0.8R, inside the body that is painted later, so its upper edge is hidden.
    // The gradient fades to nothing at the lower end.
    const QPainterPath cone = Art::poly({P(-0.12, 0.8 * R), P(0.12, 0.8 * R), P(0.24, 0.66), P(-0.24, 0.66)});
    cv.fill(cone, Fill{Art::lin(cone.boundingRect(), {plates::at(a2, 0.8), plates::at(a2, 0)})});
    // Two flat ovals lie across the beam, the lower one narrower, each 0.07h high.
    for (auto [cy, w] : {std::pair{0.5, 0.5}, std::pair{0.6, 0.36}})
        cv.stroke(oval(QRectF(P(-w / 2, cy - 0.035), P(w / 2, cy + 0.035))), thin(plates::at(a2, 0.7), 0.016 * h));
    // The sign mirrors a fin above and below the body. The fins' inner points lie within the
    // body's radius, so the body covers the joints.
    for (int sd : {-1, 1}) {
        a.metal(Art::poly({P(0.02, 0.8 * R * sd), P(-0.44, 1.6 * R * sd), P(-0.36, 1.45 * R * sd), P(-0.2, 0.6 * R * sd)}), true,
                true, s.style.rim);
        cv.stroke(segment(P(-0.1, 0.95 * R * sd), P(-0.36, 1.42 * R * sd)), thin(plates::at(color, 0.9), 0.016 * h));
    }
    a.metal(Art::poly({P(-0.8 * R, -0.05), P(-1.75 * R, -0.1), P(-1.65 * R, 0.06), P(-0.8 * R, 0.06)}), false, true, s.style.rim);
    const QPointF B = P(0.08, -0.9 * R), E = P(0.18, -R - 0.24);
    // A dark wide stroke under a thinner metal one gives the antenna an outline. Its foot lies
    // inside the body, which is painted over it.
    cv.stroke(segment(B, E), thin(kInk, 0.035 * h));
    cv.stroke(segment(B, E), thin(ch[1], 0.018 * h));
    a.glow(Art::circ(E, 0.06 * h), a2, 0.04 * h);
    cv.fill(Art::circ(E, 0.025 * h), Art::lt(a2, 0.6));
    const QPainterPath body = Art::circ(D, R * h);
    const QRectF sq(D - QPointF(R, R) * h, QSizeF(2 * R, 2 * R) * h);
    // Four colours need exactly four stops, or the gradient falls back to even spacing. The centre
    // at the upper left puts the highlight there. The chrome list must hold at least three
    // colours.
    a.solid(body, Art::rad(sq, {Art::lt(ch[0], 0.6), ch[0], ch[1], ch[2]}, {-0.4, -0.5}, 1.1, {0, 0.25, 0.6, 1.0}));
    cv.save();
    cv.clip(body);
    // The seams are ovals slightly larger than the body at 1.05R, so the clip cuts them at the rim
    // and they seem to run round a ball.
    cv.stroke(oval(QRectF(D - QPointF(1.05 * R, 0.25 * R) * h, QSizeF(2.1 * R, 0.5 * R) * h)), thin(argb(0x8C000000), 0.016 * h));
    cv.stroke(oval(QRectF(D - QPointF(0.4 * R, 1.05 * R) * h, QSizeF(0.8 * R, 2.1 * R) * h)), thin(argb(0x66000000), 0.014 * h));
    // The absolute value bends the row: the middle lamp sits at 0.22R and the outer two at 0.26R,
    // following the ball's curve.
    for (int i = 0; i < 5; ++i)
        cv.fill(Art::circ(P(-0.75 * R + 0.16 * R * i, 0.22 * R + 0.02 * R * std::abs(i - 2)), 0.014 * h), plates::at(color, 0.9));
    cv.restore();
    // The eye is off centre to the right. Its socket of 0.44R around 0.42R ends at about 0.86R,
    // still inside the body.
    const QPointF E2 = D + QPointF(0.42 * R, -0.05 * R) * h;
    s.part(Art::circ(E2, 0.44 * R * h), QBrush(s.style.fill.last()), 0.03 * h);
    cv.stroke(Art::circ(E2, 0.42 * R * h), thin(ch[1], 0.014 * h));
    a.glow(Art::circ(E2, 0.36 * R * h), color, 0.06 * h);
    const QRectF iris(E2 - QPointF(0.26 * R, 0.26 * R) * h, QSizeF(0.52 * R, 0.52 * R) * h);
    cv.fill(Art::circ(E2, 0.26 * R * h), Fill{Art::rad(iris, {kWhite, Art::lt(a2, 0.3), color})});
    // The small light spot is up and left of the iris centre, matching the highlight on the body.
    cv.fill(Art::circ(E2 + QPointF(-0.1 * R, -0.1 * R) * h, 0.06 * R * h), argb(0xE6FFFFFF));
}

void cell(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const CyberUnits P{a.o(), h};
    // Two cables, mirrored above and below. Their starting ends at 0.44 lie where the caps are
    // painted later, so the joint is covered.
    for (int sd : {-1, 1}) {
        const QList<QPointF> pts = Art::curve(P(0.2, 0.44 * sd), P(0.42, 0.5 * sd), P(0.4, 0.32 * sd), P(0.72, 0.3 * sd), 14);
        const QPainterPath band = Art::tube(pts, 0.1 * h, 0.08 * h);
        s.shadow(band);
        s.part(band, Art::lin(band.boundingRect(), {ch[1], ch[2]}));
        // The same points serve as an open line, so the coloured stripe follows the middle of the
        // cable exactly.
        cv.stroke(Art::poly(pts, false), thin(plates::at(color, 0.85), 0.016 * h));
    }
    const QRectF bodyRect = P.rect(-0.2, -0.4, 0.2, 0.4);
    QPainterPath body;
    body.addRect(bodyRect);
    a.glow(body, plates::at(color, 0.7), 0.14 * h);
    // The gradient runs across the width, dark at both sides and light in the middle, which makes
    // the flat rectangle look round.
    cv.fillRect(bodyRect, Art::lin(bodyRect, {Art::dk(color, 0.55), color, Art::lt(a2, 0.45), color, Art::dk(color, 0.55)},
                                   {-1, 0}, {1, 0}));
    // Waves, bolt and reflection are clipped to the glass, so their blur does not reach the parts
    // around it.
    cv.save();
    cv.clip(body);
    // Each wave swings sideways one and a half times over the height. At the larger amplitude it
    // reaches 0.14h from the middle, well inside the 0.2h half width.
    for (auto [amp, phase] : {std::pair{0.7, 0.0}, std::pair{0.5, 2.0}}) {
        QList<QPointF> wave;
        for (int j = 0; j <= 24; ++j)
            wave.append(P(std::sin(3 * kPi * j / 24 + phase) * 0.2 * amp, -0.4 + 0.8 * j / 24));
        cv.stroke(Art::poly(wave, false), thin(plates::at(mix(a2, kWhite, 0.5), 0.5), 0.03 * h));
    }
    Scatter g(idHash(s.style.id) ^ 0x43);
    QPainterPath bolt;
    bolt.moveTo(P(0, -0.4));
    // Thirteen bends come down from -0.34 to 0.38, each at most 0.12h off the middle if the draws
    // lie within 0 to 1. The first and last points are fixed on the axis, so the bolt meets both
    // caps.
    for (int i = 1; i <= 13; ++i) {
        const double y = -0.4 + 0.06 * i;
        bolt.lineTo(P((g.next() - 0.5) * 0.24, y));
    }
    bolt.lineTo(P(0, 0.4));
    // A blurred wide stroke makes the light and the thin one on top makes the core.
    cv.stroke(bolt, Stroke{kWhite, 0.04 * h, Qt::FlatCap, Qt::MiterJoin, 0.03 * h});
    cv.stroke(bolt, thin(kWhite, 0.014 * h));
    cv.fillRect(P.rect(-0.15, -0.4, -0.09, 0.4), argb(0x4DFFFFFF));
    cv.restore();
    // Half arcs draw just one side of each coil, so the glass appears to pass through it. The dark
    // stroke is wider than the metal one and stays visible as an outline.
    for (int i = 0; i < 4; ++i) {
        const QRectF r = P.rect(-0.24, -0.26 + 0.17 * i - 0.04, 0.24, -0.26 + 0.17 * i + 0.04);
        QPainterPath arc;
        addArc(arc, r, 0, kPi);
        cv.stroke(arc, thin(kInk, 0.05 * h));
        // Built directly because thin takes a colour, while this stroke needs a gradient.
        cv.stroke(arc, Stroke{Art::lin(r, {ch[1], ch[0], ch[2]}, {-1, 0}, {1, 0}), 0.03 * h});
    }
    for (int sd : {-1, 1}) {
        const QRectF r = P.rect(0.26 * sd - 0.03, -0.4, 0.26 * sd + 0.03, 0.4);
        QPainterPath rail;
        rail.addRect(r);
        s.part(rail, s.chrome(r, false, s.style.rim));
    }
    // Counted from the bottom up along the left rail, from 0.28 to -0.24. The first four are lit
    // and the top one is dark.
    for (int i = 0; i < 5; ++i) {
        const QPointF c = P(-0.26, 0.28 - 0.13 * i);
        const bool lit = i < 4;
        if (lit)
            a.glow(Art::circ(c, 0.035 * h), a2, 0.03 * h);
        cv.fillRect(QRectF(c - QPointF(0.0175, 0.035) * h, QSizeF(0.035, 0.07) * h), lit ? mix(a2, kWhite, 0.4) : s.style.fill.last());
    }
    // The caps come last because they cover the ends of the body, the rails and the cables.
    // Multiplying by the sign puts the small terminal outward on both ends.
    for (int sd : {-1, 1}) {
        const double e = 0.4 * sd;
        a.metal(roundRect(P.rect(-0.32, e - 0.08, 0.32, e + 0.08), 0.04 * h));
        QPainterPath ridges;
        for (int j = -2; j <= 2; ++j) {
            ridges.moveTo(P(0.06 * j, e - 0.06));
            ridges.lineTo(P(0.06 * j, e + 0.06));
        }
        cv.stroke(ridges, thin(argb(0x59000000), 0.014 * h));
        // Drawn without a shadow, unlike the cap it sits on.
        a.metal(roundRect(P.rect(-0.07, e + 0.12 * sd - 0.04, 0.07, e + 0.12 * sd + 0.04), 0.02 * h), false, true, {}, false);
    }
}

// The anchor is the plate's left edge at mid height, so x runs from the tip at 0.04 to 1.36.
void hazard(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const CyberUnits P{QPointF(0, s.midY), h};
    a.metal(Art::poly({P(0.04, 0), P(0.34, -0.52), P(1.36, -0.52), P(1.36, 0.52), P(0.34, 0.52)}), true);
    const QPainterPath panel = Art::poly({P(0.15, 0), P(0.4, -0.43), P(1.28, -0.43), P(1.28, 0.43), P(0.4, 0.43)});
    s.recess(panel, panel.boundingRect());
    cv.save();
    // Stripes and bars are drawn past the panel's slanted left side and its right end, and this
    // clip trims them to shape.
    cv.clip(panel);
    cv.fillRect(P.rect(0, -0.43, 1.4, -0.12), color);
    // Each stripe is 0.1 wide and repeats every 0.2. It moves 0.31 sideways over a height of 0.31,
    // so it leans at 45 degrees. The row starts at -0.4 so that the leaning stripes also fill the
    // panel's left part.
    for (int i = 0; i < 10; ++i) {
        const double x0 = -0.4 + 0.2 * i;
        cv.fill(Art::poly({P(x0, -0.12), P(x0 + 0.1, -0.12), P(x0 + 0.41, -0.43), P(x0 + 0.31, -0.43)}), argb(0xFF14120E));
    }
    // A pale strip over the upper third of the striped band makes it look glossy.
    cv.fillRect(P.rect(0, -0.43, 1.4, -0.3215), argb(0x33FFFFFF));
    cv.stroke(segment(P(0, -0.12), P(1.4, -0.12)), thin(argb(0xCC000000), 0.02 * h));
    cv.restore();
    const QPainterPath sign = Art::poly({P(0.56, -0.04), P(0.76, 0.33), P(0.36, 0.33)});
    a.glow(sign, plates::at(color, 0.6), 0.04 * h);
    s.part(sign, QBrush(color), 0.025 * h);
    // A round-capped stroke with a dot below it forms the exclamation mark on the sign.
    cv.stroke(segment(P(0.56, 0.07), P(0.56, 0.2)), thin(argb(0xFF14120E), 0.04 * h));
    cv.fill(Art::circ(P(0.56, 0.27), 0.022 * h), argb(0xFF14120E));
    Scatter g(idHash(s.style.id) ^ 0x3D);
    // Bars and gaps vary in steps from the scatter. The loop tests where a bar begins, so the last
    // one may end slightly beyond 1.22h.
    for (double x = 0.84 * h; x < 1.22 * h;) {
        const double w = (0.008 + 0.008 * g.below(3)) * h;
        cv.fillRect(QRectF(QPointF(x, s.midY - 0.04 * h), QPointF(x + w, s.midY + 0.22 * h)), mix(a2, kWhite, 0.4));
        x += w + (0.01 + 0.01 * g.below(2)) * h;
    }
    // Six blocks from 0.84 to 1.21 line up under the bars.
    for (int i = 0; i < 6; ++i)
        cv.fillRect(QRectF(P(0.84 + 0.065 * i, 0.27), QSizeF(0.045, 0.05) * h), plates::at(a2, 0.7));
    // The screws sit at 0.47, in the metal border between the panel's edge at 0.43 and the plate's
    // at 0.52.
    for (QPointF c : {QPointF(0.42, -0.47), QPointF(1.31, -0.47), QPointF(1.31, 0.47), QPointF(0.42, 0.47)}) {
        cv.fill(Art::circ(P(c.x(), c.y()), 0.03 * h), kInk);
        cv.fill(Art::circ(P(c.x(), c.y()), 0.018 * h), s.style.chrome.first());
    }
}

void reticle(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF A = a.o();
    const double R = 0.54 * h;
    const QRectF sq(A - QPointF(R, R), QSizeF(2 * R, 2 * R));
    // A nearly opaque disc slightly larger than R gives the thin glowing lines a dark ground.
    cv.fill(Art::circ(A, 1.02 * R),
            Fill{Art::rad(sq, {plates::at(mix(s.style.fill.first(), color, 0.15), 0.9), plates::at(s.style.fill.last(), 0.92)})});
    auto ringRect = [&](double k) { return QRectF(A - QPointF(k * R, k * R), QSizeF(2 * k * R, 2 * k * R)); };
    for (int i = 0; i < 4; ++i) {
        QPainterPath arc;
        // Each arc is centred on an axis and stops 0.22 short of the diagonals. That leaves gaps
        // of 0.44 radians, where the corner brackets stand.
        addArc(arc, ringRect(0.98), i * kPi / 2 - (kPi / 4 - 0.22), kPi / 2 - 0.44);
        a.neon(arc, color, 0.03 * h);
    }
    // A tick every 10 degrees, with a longer, stronger one every 30. All end at 0.9R, and the long
    // ones start further in.
    for (int i = 0; i < 36; ++i) {
        const bool major = i % 3 == 0;
        const double t = i * kPi / 18;
        cv.stroke(segment(Art::at(A, t, (major ? 0.8 : 0.84) * R), Art::at(A, t, 0.9 * R)),
                  thin(plates::at(color, major ? 0.9 : 0.55), (major ? 0.016 : 0.01) * h));
    }
    QPainterPath dashes;
    for (int i = 0; i < 20; ++i)
        addArc(dashes, ringRect(0.64), i * kPi / 10 + 0.05, kPi / 10 - 0.1);
    // Flat caps keep the dashes at their set length; round ones would eat into the gaps of 0.1
    // radians.
    cv.stroke(dashes, Stroke{plates::at(a2, 0.7), std::max(0.016 * h, 0.4), Qt::FlatCap, Qt::RoundJoin});
    // The cross hairs run from 0.16R to 0.52R, so the middle stays open and they end before the
    // dashed ring at 0.64R.
    for (int j = 0; j < 4; ++j)
        a.neon(segment(Art::at(A, j * kPi / 2, 0.16 * R), Art::at(A, j * kPi / 2, 0.52 * R)), a2, 0.018 * h);
    a.neon(Art::circ(A, 0.08 * R), a2, 0.014 * h);
    cv.fill(Art::circ(A, 0.018 * h), Art::lt(a2, 0.6));
    // The two signs choose the corner. The arms are subtracted along the same signs, so each
    // bracket opens toward the centre.
    for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        const QPointF Q = A + 0.95 * R * QPointF(sx, sy);
        a.neon(Art::poly({Q + QPointF(-0.15 * h * sx, 0), Q, Q + QPointF(0, -0.15 * h * sy)}, false), color, 0.022 * h);
    }
    const QPointF T = A + QPointF(0.3 * R, -0.26 * R);
    // With the default rotation, four corners make a diamond standing on its point.
    a.neon(Art::ngon(T, 4, 0.07 * h), Art::lt(a2, 0.2), 0.014 * h);
    cv.fill(Art::circ(T, 0.016 * h), Art::lt(a2, 0.6));
    // Three bars get shorter and fainter downward: 0.14, 0.11 and 0.08 of h, with alphas 0.8, 0.6
    // and 0.4.
    for (int j = 0; j < 3; ++j)
        cv.fillRect(QRectF(QPointF(A.x() + 0.2 * R, A.y() + 0.28 * R + 0.05 * h * j), QSizeF((0.14 - 0.03 * j) * h, 0.02 * h)),
                    plates::at(color, 0.8 - 0.2 * j));
}

void optic(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const CyberUnits P{a.o(), h};
    const QPointF A = P.A;
    // R is in plate heights, so points through P use it as it is and pixel calls take R * h.
    const double R = 0.5; // in h
    // The pair gives the hose's height at the housing and at its far end. It starts inside the
    // housing's radius, which covers that end later.
    for (auto [ca, cb] : {std::pair{-0.2, -0.3}, std::pair{0.2, 0.36}}) {
        const QList<QPointF> pts = Art::curve(P(-0.5 * R, ca), P(-1.1 * R, 1.1 * ca), P(-0.5, 1.3 * cb), P(-0.76, cb), 16);
        const QPainterPath band = Art::tube(pts, 0.12 * h, 0.1 * h);
        s.shadow(band);
        s.part(band, Art::lin(band.boundingRect(), {ch[1], ch[2]}));
        QPainterPath ribs;
        // Every second curve point gets a rib along its normal, so the ribs turn with the hose.
        // Their reach of 0.055h is about half the hose's width.
        for (int j = 2; j <= 16; j += 2) {
            const QPointF n = Art::normal(pts, j);
            ribs.moveTo(pts[j] + 0.055 * h * n);
            ribs.lineTo(pts[j] - 0.055 * h * n);
        }
        cv.stroke(ribs, thin(argb(0x66000000), 0.014 * h));
    }
    // The mount's left end at 0.3 goes under the housing, which reaches 0.5 and is painted next.
    a.metal(roundRect(P.rect(0.3, -0.13, 0.7, 0.13), 0.03 * h), false, true, s.style.rim);
    cv.fill(Art::circ(P(0.6, 0), 0.035 * h), kInk);
    a.metal(Art::circ(A, R * h), true);
    for (int i = 0; i < 16; ++i) {
        const double t = i * kPi / 8;
        const bool even = i % 2 == 0;
        cv.stroke(segment(Art::at(A, t, 0.86 * R * h), Art::at(A, t, 0.97 * R * h)),
                  Stroke{argb(even ? 0x99000000 : 0x4D000000), std::max((even ? 0.03 : 0.016) * h, 0.4), Qt::FlatCap, Qt::RoundJoin});
    }
    // Four screws on the diagonals, set into the ring at 0.91R over the notches.
    for (int i = 0; i < 4; ++i) {
        const QPointF c = Art::at(A, kPi / 4 + i * kPi / 2, 0.91 * R * h);
        cv.fill(Art::circ(c, 0.035 * h), kInk);
        cv.fill(Art::circ(c, 0.022 * h), ch[0]);
    }
    const double well = 0.78 * R * h;
    s.recess(Art::circ(A, well), QRectF(A - QPointF(well, well), QSizeF(2 * well, 2 * well)));
    QList<QColor> spokes;
    // Fifteen colours alternate, so the first and the last are the same and the sweep closes
    // without a visible seam.
    for (int i = 0; i < 15; ++i)
        spokes.append(i % 2 == 0 ? mix(s.style.fill.first(), ch[2], 0.6) : s.style.fill.last());
    cv.fill(Art::circ(A, 0.72 * R * h), Fill{plates::sweep(A, 0, spokes)});
    // Seven curved lines a seventh of a turn apart, each bending 1.25 radians on its way out, look
    // like shutter blades.
    for (int i = 0; i < 7; ++i) {
        const double c = 2 * kPi * i / 7;
        QPainterPath blade;
        blade.moveTo(Art::at(A, c, 0.3 * R * h));
        blade.quadTo(Art::at(A, c + 0.5, 0.58 * R * h), Art::at(A, c + 1.25, 0.72 * R * h));
        cv.stroke(blade, thin(argb(0xCC000000), 0.02 * h));
        // A pale copy moved by 0.6 pixels gives the dark line a lit edge. The shift is fixed and
        // does not grow with the plate.
        cv.stroke(blade.translated(0.6, 0.6), thin(plates::at(ch[1], 0.5), 0.01 * h));
    }
    // Twelve marks around the blades, with every third one brighter.
    for (int j = 0; j < 12; ++j)
        cv.fill(Art::circ(Art::at(A, j * kPi / 6, 0.75 * R * h), 0.012 * h),
                j % 3 == 0 ? mix(a2, kWhite, 0.5) : plates::at(color, 0.6));
    a.glow(Art::circ(A, 0.4 * R * h), color, 0.08 * h);
    const double pr = 0.3 * R * h;
    // Painted over the glow, so the light shows around the pupil. The four stops match the four
    // colours, and the centre stays white out to a small radius.
    s.part(Art::circ(A, pr),
           Art::rad(QRectF(A - QPointF(pr, pr), QSizeF(2 * pr, 2 * pr)), {kWhite, Art::lt(a2, 0.2), color, Art::dk(color, 0.7)},
                    {0, 0}, 0.5, {0, 0.2, 0.6, 1.0}),
           0.025 * h);
    cv.stroke(Art::circ(A, 0.18 * R * h), thin(plates::at(Art::dk(color, 0.6), 0.7), 0.012 * h));
    const double c12 = 0.12 * R * h;
    cv.stroke(segment(A - QPointF(c12, 0), A + QPointF(c12, 0)), thin(plates::at(Art::dk(color, 0.6), 0.6), 0.008 * h));
    cv.stroke(segment(A - QPointF(0, c12), A + QPointF(0, c12)), thin(plates::at(Art::dk(color, 0.6), 0.6), 0.008 * h));
    // An open arc near the pupil's edge, with a small dot on the other side, suggests a curved
    // glass.
    QPainterPath hl;
    const double hr = 0.26 * R * h;
    addArc(hl, QRectF(A - QPointF(hr, hr), QSizeF(2 * hr, 2 * hr)), 1.1 * kPi, 0.45 * kPi);
    cv.stroke(hl, thin(argb(0xCCFFFFFF), 0.02 * h));
    cv.fill(Art::circ(A + QPointF(0.12 * R, 0.1 * R) * h, 0.014 * h), argb(0xB3FFFFFF));
}

void chip(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const CyberUnits P{QPointF(0.74 * h, s.midY), h};
    const QPointF K = P.A;
    // Half the body's side, in plate heights; pins, traces and die are placed from it, so the
    // whole chip scales with this value.
    const double S = 0.34;
    Scatter g(idHash(s.style.id) ^ 0x35);
    for (int i = 0; i < 5; ++i) {
        // A value is drawn for each trace, the straight middle one included, so the later traces'
        // draws do not depend on which ones bend.
        const double u = g.next();
        const double y = -0.7 * S + 0.35 * S * i;
        // The upper two traces bend up, the lower two down and the middle one stays straight. The
        // sideways run equals |J|, which makes the bend 45 degrees: a draw of 0.5 gives 0.09 both
        // ways.
        const double J = (0.04 + 0.1 * u) * (i < 2 ? -1 : i > 2 ? 1 : 0);
        const double e = i % 2 == 0 ? -0.68 : -0.6;
        a.neon(Art::poly({P(-S - 0.1, y), P(-S - 0.2, y), P(-S - 0.2 - std::abs(J), y + J), P(e, y + J)}, false), color, 0.016 * h);
        const QPointF pad = P(e, y + J);
        cv.fill(Art::circ(pad, 0.04 * h), kInk);
        cv.stroke(Art::circ(pad, 0.028 * h), thin(mix(color, kWhite, 0.3), 0.014 * h));
        a.glow(Art::circ(pad, 0.012 * h), a2, 0.01 * h);
    }
    // Traces above and below, two on each side, leave from the middle pin and from a point left of
    // it.
    for (int sd : {-1, 1})
        for (double x0 : {-0.5 * S, 0.0}) {
            a.neon(Art::poly({P(x0, sd * (S + 0.1)), P(x0, sd * (S + 0.17)), P(x0 - 0.12, sd * (S + 0.29))}, false), color, 0.014 * h);
            cv.fill(Art::circ(P(x0 - 0.12, sd * (S + 0.29)), 0.022 * h), mix(a2, kWhite, 0.4));
        }
    // Centre and size are in plate units around the chip's middle and are turned into pixels here.
    auto pin = [&](QPointF c, double w, double hh) {
        const QRectF r(P(c.x() - w / 2, c.y() - hh / 2), P(c.x() + w / 2, c.y() + hh / 2));
        QPainterPath p;
        p.addRect(r);
        s.part(p, s.chrome(r), 0.018 * h);
    };
    // A pin's centre lies 0.05 outside the body and it is 0.11 long, so its inner end goes 0.005
    // under the edge. The body painted afterwards hides the joint, and the pin's outer end covers
    // the start of the trace.
    for (int j = 0; j < 5; ++j) {
        const double t = -0.7 * S + 0.35 * S * j;
        pin({-S - 0.05, t}, 0.11, 0.045);
        pin({S + 0.05, t}, 0.11, 0.045);
        pin({t, -S - 0.05}, 0.045, 0.11);
        pin({t, S + 0.05}, 0.045, 0.11);
    }
    const QPainterPath body = roundRect(P.rect(-S, -S, S, S), 0.05 * h);
    a.solid(body, Art::lin(body.boundingRect(), {mix(s.style.fill.first(), ch[2], 0.4), s.style.fill.last()}, {-1, -1}, {1, 1}));
    cv.fill(Art::circ(P(-0.72 * S, -0.72 * S), 0.03 * h), Art::lt(s.style.fill.first(), 0.3));
    const QRectF die = P.rect(-0.56 * S, -0.56 * S, 0.56 * S, 0.56 * S);
    QPainterPath diePath;
    diePath.addRect(die);
    s.recess(diePath, die);
    cv.save();
    // The grid and the blocks are kept inside the recess by this clip.
    cv.clip(diePath);
    // A radius of 0.75 of the side goes just past the corners, which lie at about 0.71, so the
    // darkest colour is reached there.
    cv.fillRect(die, Art::rad(die, {plates::at(color, 0.9), Art::dk(color, 0.5), Art::dk(color, 0.8)}, {0, 0}, 0.75));
    QPainterPath grid;
    // One loop draws both directions: the distance from the left edge also serves as the distance
    // from the top. This works because the die is square.
    for (double x = die.left(); x < die.right(); x += 0.045 * h) {
        grid.moveTo(x, die.top());
        grid.lineTo(x, die.bottom());
        grid.moveTo(die.left(), die.top() + (x - die.left()));
        grid.lineTo(die.right(), die.top() + (x - die.left()));
    }
    cv.stroke(grid, thin(plates::at(a2, 0.25), 0.006 * h));
    // Positions and sizes are shares of the die, so the blocks follow when it is resized.
    for (const QRectF &b : {QRectF(0.1, 0.12, 0.3, 0.2), QRectF(0.55, 0.1, 0.32, 0.12), QRectF(0.12, 0.6, 0.22, 0.28),
                            QRectF(0.62, 0.62, 0.26, 0.24)}) {
        QPainterPath block;
        block.addRect(QRectF(die.left() + b.left() * die.width(), die.top() + b.top() * die.height(), b.width() * die.width(),
                             b.height() * die.height()));
        cv.stroke(block, thin(plates::at(a2, 0.6), 0.008 * h));
    }
    cv.restore();
    // Drawn after the clip is lifted, so the glow may spread past the die's edge.
    a.glow(Art::circ(K, 0.26 * S * h), a2, 0.06 * h);
    cv.fill(Art::circ(K, 0.14 * S * h), Art::lt(a2, 0.7));
}

void visor(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const CyberUnits P{QPointF(0.7 * h, s.midY + 0.02 * h), h};
    // The antenna is painted before the helmet, and its foot at -0.46 lies below the shell's top
    // edge at -0.5, which hides the joint.
    a.metal(Art::poly({P(-0.2, -0.46), P(-0.52, -0.66), P(-0.42, -0.62), P(-0.08, -0.46)}), false, true, {}, false);
    a.glow(Art::circ(P(-0.5, -0.65), 0.03 * h), a2, 0.03 * h);
    const QPainterPath shell = Art::poly({P(-0.5, -0.2), P(-0.3, -0.5), P(0.3, -0.5), P(0.5, -0.2), P(0.46, 0.18), P(0.16, 0.52),
                                          P(-0.16, 0.52), P(-0.46, 0.18)});
    a.glow(shell, plates::at(color, 0.35), 0.14 * h);
    a.metal(shell, true);
    // Panel lines in plate units: the brow, the cheeks, the chin and the two sides of the
    // forehead.
    const std::pair<QPointF, QPointF> lines[] = {{{0, -0.5}, {0, -0.2}},        {{-0.38, 0.06}, {-0.14, 0.34}},
                                                 {{0.38, 0.06}, {0.14, 0.34}},  {{-0.14, 0.34}, {0.14, 0.34}},
                                                 {{-0.3, -0.5}, {-0.4, -0.2}}, {{0.3, -0.5}, {0.4, -0.2}}};
    for (const auto &[p0, p1] : lines) {
        const QPainterPath l = segment(P(p0.x(), p0.y()), P(p1.x(), p1.y()));
        cv.stroke(l, thin(argb(0x8C000000), 0.016 * h));
        // A pale copy 0.6 pixels down and right makes the dark line look cut into the metal.
        cv.stroke(l.translated(0.6, 0.6), thin(argb(0x33FFFFFF), 0.01 * h));
    }
    a.neon(segment(P(-0.18, -0.38), P(0.18, -0.38)), color, 0.02 * h);
    const QPainterPath glass = Art::poly({P(-0.46, -0.16), P(0.46, -0.16), P(0.41, 0), P(0, 0.1), P(-0.41, 0)});
    const QRectF b = glass.boundingRect();
    s.recess(glass, b);
    cv.save();
    // Tint, scan lines, glare and gloss are drawn inside the glass outline; without the clip,
    // their rectangles would cover the helmet.
    cv.clip(glass);
    cv.fillRect(b, Art::lin(b, {plates::at(color, 0.75), Art::lt(a2, 0.2), plates::at(color, 0.75)}, {-1, 0}, {1, 0}));
    QPainterPath scan;
    // Scan lines are collected in one path at a fixed share of h, so their number stays about the
    // same at any plate size.
    for (double y = b.top(); y < b.bottom(); y += 0.028 * h) {
        scan.moveTo(b.left(), y);
        scan.lineTo(b.right(), y);
    }
    cv.stroke(scan, thin(argb(0x4D000000), 0.008 * h));
    QPainterPath glare;
    // A vertical bar right of the middle; the blur softens its sides and the clip cuts its ends
    // along the glass.
    glare.addRect(QRectF(QPointF(P(0.06, 0).x(), b.top()), QPointF(P(0.2, 0).x(), b.bottom())));
    a.glow(glare, argb(0xCCFFFFFF), 0.04 * h);
    cv.fillRect(QRectF(b.topLeft(), QSizeF(b.width(), 0.3 * b.height())), argb(0x33FFFFFF));
    cv.restore();
    // Stroked after the clip is lifted, because half of this blurred edge is meant to shine on the
    // metal around the glass.
    cv.stroke(glass, Stroke{plates::at(color, 0.8), 0.03 * h, Qt::FlatCap, Qt::MiterJoin, 0.05 * h});
    // Vents, screw and lamp are mirrored by the sign on x, so both cheeks stay alike.
    for (int sd : {-1, 1}) {
        for (int k = 0; k < 3; ++k) {
            // Three slots start at 0.14, 0.21 and 0.28 below the anchor, and each rises by 0.05
            // toward the outside.
            const double w = 0.14 + 0.07 * k;
            s.part(Art::poly({P(0.24 * sd, w), P(0.36 * sd, w - 0.05), P(0.36 * sd, w - 0.02), P(0.24 * sd, w + 0.03)}),
                   QBrush(s.style.fill.last()), 0.012 * h);
        }
        cv.fill(Art::circ(P(0.4 * sd, -0.3), 0.03 * h), kInk);
        cv.fill(Art::circ(P(0.4 * sd, -0.3), 0.018 * h), s.style.chrome.first());
        a.glow(Art::circ(P(0.33 * sd, 0.14), 0.022 * h), a2, 0.02 * h);
    }
    // Five upright slots in the chin share one path, spaced 0.045 and even on both sides of the
    // middle.
    QPainterPath grille;
    for (double x : {-0.09, -0.045, 0.0, 0.045, 0.09}) {
        grille.moveTo(P(x, 0.38));
        grille.lineTo(P(x, 0.48));
    }
    cv.stroke(grille, thin(argb(0xB3000000), 0.02 * h));
}

} // namespace quorvel::plates::art
