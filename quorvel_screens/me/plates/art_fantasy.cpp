// The fantasy motifs.

#include "quorvel_screens/me/plates/art.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates::art {

namespace {
// Draws thirteen emblems as layered vector art, each by one free function that takes an Art and
// paints straight onto its canvas. Sizes are fractions of a.h() and positions hang on one anchor
// point, so a motif scales as a whole; two minimum line widths in quill and chalice and one offset
// in skull are in plain canvas units instead. Nothing is returned or kept between calls, so the
// order of the drawing calls is the stacking order: glows and hidden roots first, bodies next,
// highlights last. Clips are set between save and restore, and whatever must spill past a shape's
// edge is drawn after the restore.
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kInk = QColor::fromRgba(0xF00A0812);

// Gives an open two-point path, which encloses no area, so it is of use only for stroking.
QPainterPath seg(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

// Takes the full width and height, not radii: a width of 0.22h reaches 0.11h to each side of c.
QPainterPath ellipseAt(QPointF c, double w, double h) { return oval(QRectF(c - QPointF(w / 2, h / 2), QSizeF(w, h))); }

// Points in h-units about an anchor.
struct At {
    // The origin in canvas coordinates; h below is the length of one unit in those same
    // coordinates.
    QPointF A;
    double h;
    // Y grows downwards, so negative y is above the anchor. With h = 100 and A = (72, 50), P(0.22,
    // -0.3) is (94, 20). Multiplying x by a side of -1 or 1 mirrors a point about the anchor,
    // which the paired loops rely on.
    QPointF operator()(double x, double y) const { return A + QPointF(x, y) * h; }
};
} // namespace

// The moon is a disc with a smaller disc cut out of it. The star goes into the hollow that the cut
// leaves on the right, and the jewel onto the thick left side.
void crescent(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF C(0.6 * h, s.midY);
    const double R = 0.55 * h;
    // The cut's centre lies about 0.28h from C and its radius is 0.84 * 0.55h = 0.46h. It
    // therefore reaches 0.74h from C, past the disc's 0.55h, which opens the right side and leaves
    // about 0.37h of metal at the thickest point. A smaller shift or radius could close the ring.
    const QPointF K = C + QPointF(0.27 * h, -0.07 * h);
    const QPainterPath cut = Art::circ(K, 0.84 * R);
    const QPainterPath M = subtract(Art::circ(C, R), cut);
    a.glow(Art::circ(C, 1.05 * R), plates::at(color, 0.45), 0.18 * h);
    a.metal(M, true);
    cv.save();
    // The next strokes and dots follow whole circles; the clip keeps only what lies on the moon,
    // so the stroke along the cut shows just its inner half.
    cv.clip(M);
    cv.stroke(cut, Stroke{plates::at(a2, 0.9), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.05 * h});
    cv.stroke(Art::circ(C, 0.9 * R), Art::ln(argb(0x59000000), 0.015 * h));
    cv.stroke(Art::circ(C + QPointF(0.006, 0.012) * h, 0.9 * R), Art::ln(argb(0x33FFFFFF), 0.01 * h));
    for (int i = 0; i < 18; ++i) {
        // Eighteen dots make 17 gaps, hence the division by 17. They run from 0.35π through π, the
        // left side, to 1.65π. The last one lies about 0.37h from the cut's centre, inside its
        // 0.46h radius, so the clip hides it.
        const double t = 0.35 * kPi + i * 1.3 * kPi / 17;
        cv.fill(Art::circ(C + 0.9 * R * QPointF(std::cos(t), std::sin(t)), 0.012 * h), s.style.chrome[0]);
    }
    // The star and glints lie outside the moon's outline, so the clip has to end before them.
    cv.restore();
    a.jewel(C + QPointF(-0.73 * R, 0.04 * h), color, 0.15 * h);
    const QPointF S = C + QPointF(0.38, -0.02) * h;
    a.glow(Art::circ(S, 0.2 * h), plates::at(a2, 0.75), 0.12 * h);
    cv.fill(sparklePath(S, 0.24 * h), Art::lt(a2, 0.6));
    cv.fill(sparklePath(S, 0.12 * h), kWhite);
    a.glint(C + QPointF(0.62, -0.36) * h, 0.08 * h);
    a.glint(C + QPointF(0.5, 0.32) * h, 0.06 * h);
}

// Petals are drawn back to front as fans that share the root P: two nearly flat ones, then seven,
// then five shorter ones, with the bud last. Negative angles point upwards because y grows
// downwards.
void lotus(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2(), a3 = a.a3();
    const QPointF P(0.7 * h, s.midY + 0.24 * h);
    const double sizes[3][2] = {{1.34, 0.24}, {1.02, 0.18}, {0.72, 0.13}};
    // The ripples shrink while their opacity rises, 0.35, 0.55, 0.75, so the innermost is the
    // strongest.
    for (int i = 0; i < 3; ++i)
        a.neon(ellipseAt(P + QPointF(0, 0.16 * h), sizes[i][0] * h, sizes[i][1] * h), plates::at(color, 0.35 + 0.2 * i), 0.014 * h);
    a.glow(Art::circ(P + QPointF(0, -0.2 * h), 0.5 * h), plates::at(a2, 0.4), 0.18 * h);
    // Draws one petal from the origin along +x, so it has to run inside a.local, which supplies
    // root and direction. L and W come in as h-units and are scaled in place; after the next two
    // lines they are canvas lengths.
    auto petal = [&](double L, double W, double shade) {
        L *= h;
        W *= h;
        QPainterPath o;
        o.setFillRule(Qt::WindingFill);
        o.moveTo(0, 0);
        // A quadratic curve reaches only half way to its control point, so 1.7 * W gives a half
        // width of 0.85 * W: for W = 0.14 that is about 0.12h to each side.
        o.quadTo(0.45 * L, -1.7 * W, L, 0);
        o.quadTo(0.45 * L, 1.7 * W, 0, 0);
        o.closeSubpath();
        // The gradient runs from root to tip. The shade argument sets the root tone: 0.3, 0.2 and
        // 0 give dk amounts of 0.55, 0.45 and 0.25, which separates the back fans from the front
        // one.
        s.part(o, Art::lin(QRectF(QPointF(0, -W), QPointF(L, W)), {Art::dk(color, shade + 0.25), color, Art::lt(a2, 0.35)}, {-1, 0}, {1, 0}),
               0.022 * h);
        cv.stroke(seg({0.08 * L, 0}, {0.85 * L, 0}), Art::ln(plates::at(Art::lt(a2, 0.6), 0.6), 0.012 * h));
        // Each vein its own stroke: they all start at one point.
        const Stroke vein = Art::ln(plates::at(Art::lt(a2, 0.6), 0.35), 0.008 * h);
        for (double t : {0.3, 0.55})
            for (double side : {-1.0, 1.0})
                cv.stroke(seg({0.1 * L, 0}, {(t + 0.25) * L, side * 0.55 * W}), vein);
        cv.fill(Art::circ({0.92 * L, 0}, 0.02 * h), plates::at(Art::lt(a2, 0.7), 0.8));
    };
    for (double angle : {-3.05, -0.09})
        a.local(P, angle, [&] { petal(0.56, 0.12, 0.3); });
    // Seven petals from -(π - 0.3) to -0.3, about 0.42 rad apart and symmetric about straight up.
    // The offset outside the product must stay half of the 0.6 taken from the span, or the fan
    // tilts.
    for (int i = 0; i <= 6; ++i)
        a.local(P, i * (kPi - 0.6) / 6 - (kPi - 0.3), [&] { petal(0.62, 0.14, 0.2); });
    // The same scheme with margins of 0.62 on each side: five petals about 0.48 rad apart, from
    // -2.52 to -0.62.
    for (int i = 0; i <= 4; ++i)
        a.local(P, i * (kPi - 1.24) / 4 - (kPi - 0.62), [&] { petal(0.44, 0.13, 0.0); });
    const QPointF Q = P + QPointF(0, -0.12 * h);
    a.glow(Art::circ(Q, 0.14 * h), Art::lt(a2, 0.3), 0.08 * h);
    const QPainterPath bud = ellipseAt(Q, 0.18 * h, 0.1 * h);
    cv.fill(bud, Fill{Art::rad(bud.boundingRect(), {kWhite, Art::lt(a2, 0.4), a3})});
    s.specks(QRectF(QPointF(0.1 * h, s.midY - 0.66 * h), QPointF(1.3 * h, s.midY - 0.1 * h)), 6, 47);
}

// The horns come first so that the face hides their roots, which start at y = -0.3, below the top
// of the head at -0.42. The features are then built in mirrored pairs, and the fangs follow the
// mouth so they can overlap its edge.
void oni(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const At P{QPointF(0.72 * h, s.midY + 0.04 * h), h};
    for (int sd : {-1, 1}) {
        const QList<QPointF> spine = Art::curve(P(0.22 * sd, -0.3), P(0.26 * sd, -0.5), P(0.42 * sd, -0.56), P(0.46 * sd, -0.72), 14);
        const QPainterPath horn = Art::tube(spine, 0.15 * h, 0.01 * h);
        a.solid(horn, s.chrome(horn.boundingRect(), true));
        QPainterPath ridges;
        for (int j = 2; j <= 8; j += 2) {
            const QPointF n = Art::normal(spine, j);
            // Half the horn's width at step j. The horn narrows from 0.15h to 0.01h over 14 steps,
            // 0.01h a step, so j = 4 gives 0.055h. These numbers repeat the arguments of curve and
            // tube above and have to change with them, or the ridges stop short of the edge or
            // stick out.
            const double o = (0.15 * h - 0.01 * h * j) / 2;
            ridges.moveTo(spine[j] + n * o);
            ridges.lineTo(spine[j] - n * o);
        }
        cv.stroke(ridges, Art::ln(argb(0x59000000), 0.012 * h));
    }
    // Returns the head outline scaled by k about the anchor and then lowered by dy, which is not
    // scaled. The inner line uses face(0.9, 0.01), so its top lies at 0.9 * -0.42 + 0.01 = -0.368.
    auto face = [&](double k, double dy) {
        auto F = [&](double x, double y) { return P(k * x, k * y + dy); };
        QPainterPath f;
        f.setFillRule(Qt::WindingFill);
        f.moveTo(F(0, -0.42));
        f.cubicTo(F(0.34, -0.42), F(0.45, -0.12), F(0.41, 0.14));
        f.cubicTo(F(0.37, 0.42), F(0.18, 0.54), F(0, 0.54));
        f.cubicTo(F(-0.18, 0.54), F(-0.37, 0.42), F(-0.41, 0.14));
        f.cubicTo(F(-0.45, -0.12), F(-0.34, -0.42), F(0, -0.42));
        f.closeSubpath();
        return f;
    };
    const QPainterPath F = face(1, 0);
    a.solid(F, Art::rad(F.boundingRect(), {Art::lt(color, 0.3), color, Art::dk(color, 0.55)}, {-0.3, -0.4}, 0.85));
    cv.stroke(face(0.9, 0.01), Art::ln(plates::at(ch[1], 0.9), 0.018 * h));
    for (int sd : {-1, 1}) {
        QPainterPath fold;
        fold.moveTo(P(0.12 * sd, 0.1));
        fold.quadTo(P(0.3 * sd, 0.12), P(0.32 * sd, 0.3));
        cv.stroke(fold, Art::ln(Art::dk(color, 0.6), 0.03 * h));
        // The light copy is thinner and moves up and towards the middle on both sides, since sd
        // flips the x shift; the dark crease stays visible beside it.
        cv.stroke(fold.translated(-0.012 * sd * h, -0.012 * h), Art::ln(plates::at(Art::lt(color, 0.4), 0.6), 0.012 * h));
        // The brow's inner end is lower than its outer end, which gives the frown. It is painted
        // before the eye, so the eye lies on top where they meet.
        const QPainterPath brow = Art::poly({P(0.38 * sd, -0.24), P(0.05 * sd, -0.1), P(0.06 * sd, -0.02), P(0.36 * sd, -0.13)});
        s.part(brow, Art::lin(brow.boundingRect(), {Art::dk(color, 0.6), Art::dk(color, 0.85)}), 0.02 * h);
        cv.stroke(seg(P(0.36 * sd, -0.235), P(0.06 * sd, -0.1)), Art::ln(plates::at(ch[0], 0.8), 0.014 * h));
        QPainterPath eye;
        eye.moveTo(P(0.07 * sd, 0));
        eye.quadTo(P(0.2 * sd, -0.08), P(0.31 * sd, -0.04));
        eye.quadTo(P(0.22 * sd, 0.06), P(0.07 * sd, 0));
        eye.closeSubpath();
        cv.fill(eye, a2, 0.04 * h);
        s.part(eye, QBrush(Art::lt(a2, 0.3)), 0.022 * h);
        cv.fill(Art::circ(P(0.18 * sd, -0.015), 0.028 * h), argb(0xFF0A0408));
    }
    for (int sd : {-1, 1}) {
        QPainterPath nostril;
        // The two arcs are mirror images: the right one sweeps from -0.4π to 0.6π, the left from
        // 0.4π to 1.4π, so each bulges away from the nose.
        addArc(nostril, QRectF(P(0.06 * sd - 0.05, 0.15 - 0.035), P(0.06 * sd + 0.05, 0.15 + 0.035)), sd > 0 ? -0.4 * kPi : 0.4 * kPi, kPi);
        cv.stroke(nostril, Art::ln(Art::dk(color, 0.7), 0.022 * h));
    }
    QPainterPath mouth;
    mouth.setFillRule(Qt::WindingFill);
    mouth.moveTo(P(-0.27, 0.26));
    mouth.quadTo(P(0, 0.2), P(0.27, 0.26));
    mouth.quadTo(P(0.2, 0.44), P(0, 0.44));
    mouth.quadTo(P(-0.2, 0.44), P(-0.27, 0.26));
    mouth.closeSubpath();
    s.part(mouth, QBrush(argb(0xFF14040A)), 0.025 * h);
    cv.save();
    // The strip of teeth is a plain rectangle starting at y = 0.2, while the upper lip curves down
    // to 0.23 in the middle and 0.26 at the corners. The clip trims the teeth to the lip.
    cv.clip(mouth);
    cv.fillRect(QRectF(P(-0.3, 0.2), P(0.3, 0.29)), argb(0xFFF6F0E6));
    QPainterPath gaps;
    for (int i = 0; i < 7; ++i) {
        const double x = -0.2 + 0.067 * i;
        gaps.moveTo(P(x, 0.2));
        gaps.lineTo(P(x, 0.29));
    }
    cv.stroke(gaps, Art::ln(argb(0x66000000), 0.012 * h));
    cv.restore();
    // Drawn after the restore because the fang tips at y = 0.16 rise above the upper lip and the
    // mouth clip would cut them off.
    for (int sd : {-1, 1}) {
        const QPainterPath fang = Art::poly({P(0.22 * sd, 0.4), P(0.12 * sd, 0.4), P(0.2 * sd, 0.16)});
        s.part(fang, Art::lin(fang.boundingRect(), {kWhite, argb(0xFFE6DCC8)}), 0.018 * h);
    }
    a.local(P(-0.2, -0.28), -0.5, [&] { cv.fill(ellipseAt({0, 0}, 0.22 * h, 0.07 * h), argb(0x73FFFFFF)); });
}

// The feather is worked out in a straight frame with the nib's point at the origin and the tip at
// x = L, then turned into place by a.local. In that frame the wide side is negative y, which the
// rotation turns to the lower left of the canvas.
void quill(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF N(1.2 * h, s.midY + 0.52 * h), T(0.06 * h, s.midY - 0.5 * h);
    // N is the nib point and T the feather tip, so L is about 1.53h and phi about -2.41 rad,
    // pointing up and to the left. Moving either point changes both length and slant.
    const double L = std::hypot(T.x() - N.x(), T.y() - N.y());
    const double phi = std::atan2(T.y() - N.y(), T.x() - N.x());
    s.specks(QRectF(QPointF(0, s.midY - 0.66 * h), QPointF(0.55 * h, s.midY - 0.15 * h)), 8, 31);
    // The vane starts at s0; the stretch before it is left to the bare shaft and the nib. V is the
    // vane's length, about 1.17h.
    const double s0 = 0.36 * h, V = L - s0;
    // Half width of the vane's wide side at x, rising from zero to 0.27h and back. The exponent
    // 0.8 moves the widest point to u = 0.5^1.25, about 0.42, nearer the nib than the middle.
    auto up = [&](double x) {
        // Callers pass x values beyond L, such as x + 0.13h for barbs near the tip. They get zero
        // width here, and pow is kept from a negative base, which with a fractional exponent would
        // give NaN.
        if (x < s0 || x > L)
            return 0.0;
        const double u = (x - s0) / V;
        return 0.27 * h * std::pow(std::sin(kPi * std::pow(u, 0.8)), 0.7);
    };
    a.local(N, phi, [&] {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        outline.moveTo(s0, 0);
        for (int i = 0; i <= 40; ++i) {
            const double x = s0 + i * V / 40;
            outline.lineTo(x, -up(x));
        }
        // Walks back along the other side at 0.62 of the width, so the outline is one loop and the
        // feather is lopsided: at most 0.27h on one side and about 0.17h on the other.
        for (int i = 40; i >= 0; --i) {
            const double x = s0 + i * V / 40;
            outline.lineTo(x, 0.62 * up(x));
        }
        outline.closeSubpath();
        QPainterPath vane = outline;
        // Cuts three slanted slits, given as a position along the vane and a side. Each begins
        // 0.02h off the centre line, so the vane stays joined along the shaft, and runs 0.05h or
        // more past the edge, so it opens to the outside.
        for (auto [t, side] : {std::pair{0.52, -1}, {0.74, -1}, {0.62, 1}}) {
            const double x0 = s0 + t * V, w = up(x0 + 0.16 * h) + 0.05 * h;
            vane = subtract(vane, Art::poly({{x0, 0.02 * h * side}, {x0 + 0.16 * h, w * side}, {x0 + 0.19 * h, w * side},
                                             {x0 + 0.035 * h, 0.02 * h * side}}));
        }
        a.glow(vane, plates::at(color, 0.7), 0.1 * h);
        s.part(vane, Art::lin(QRectF(QPointF(s0, -0.3 * h), QPointF(L, 0.2 * h)), {Art::dk(color, 0.25), color, a2, Art::lt(a2, 0.5)},
                              {-1, 0}, {1, 0}, {0, 0.35, 0.75, 1.0}),
               0.03 * h);
        cv.save();
        // Barbs are drawn 5% too long and straight across the slits; the clip trims them to the
        // notched outline.
        cv.clip(vane);
        QPainterPath darkBarbs, lightUpper, lightLower;
        for (double x = s0; x < L; x += 0.032 * h) {
            // Alternates dark and light by step number. The start, 0.36h / 0.032h = 11.25, lies a
            // quarter step past a whole number, and so does each later x, so small rounding errors
            // in the running sum do not upset the floor.
            const bool dark = int(std::floor(x / (0.032 * h))) % 2 == 0;
            const QPainterPath upper = seg({x, 0}, {x + 0.13 * h, -1.05 * up(x + 0.13 * h)});
            const QPainterPath lower = seg({x, 0}, {x + 0.1 * h, 0.62 * 1.05 * up(x + 0.1 * h)});
            // The floor of 0.4 takes over when h is below 40, where 0.01h would make the barbs too
            // faint.
            const double w = std::max(0.01 * h, 0.4);
            cv.stroke(upper, Stroke{argb(dark ? 0x40000000 : 0x33FFFFFF), w, Qt::RoundCap, Qt::RoundJoin});
            cv.stroke(lower, Stroke{argb(dark ? 0x40000000 : 0x26FFFFFF), w, Qt::RoundCap, Qt::RoundJoin});
        }
        const QRectF sheen(QPointF(s0, -0.3 * h), QPointF(L, -0.12 * h));
        cv.fillRect(sheen, Art::lin(sheen, {argb(0x33FFFFFF), argb(0x00FFFFFF)}));
        cv.restore();
        cv.stroke(vane, Stroke{plates::at(Art::lt(a2, 0.3), 0.8), 0.025 * h, Qt::FlatCap, Qt::MiterJoin, 0.02 * h});
        QList<QPointF> shaft;
        for (int j = 0; j <= 8; ++j)
            shaft.append({0.22 * h + j * (L - 0.22 * h) / 8, 0});
        cv.fill(Art::tube(shaft, 0.05 * h, 0.01 * h),
                Fill{Art::lin(QRectF(QPointF(0, -0.03 * h), QPointF(L, 0.03 * h)), {argb(0xFFFFF6E6), argb(0xFFD8C8A8)})});
        a.metal(Art::poly({{0, 0}, {0.2 * h, -0.065 * h}, {0.28 * h, -0.06 * h}, {0.28 * h, 0.06 * h}, {0.2 * h, 0.065 * h}}), false, true,
                {}, false);
        cv.stroke(seg({0.03 * h, 0}, {0.16 * h, 0}), Art::ln(kInk, 0.018 * h));
        cv.fill(Art::circ({0.16 * h, 0}, 0.018 * h), kInk);
        cv.stroke(seg({0.22 * h, -0.06 * h}, {0.22 * h, 0.06 * h}), Art::ln(argb(0x66000000), 0.014 * h));
    });
}

// Built upwards so that each part hides the joint of the one before: foot, stem, knob, bowl, and
// last the rim ellipse. The light above goes in first and stays behind the cup.
void chalice(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const At P{a.o(), h};
    const QPainterPath beam = Art::poly({P(-0.3, -0.34), P(-0.52, -0.95), P(0.52, -0.95), P(0.3, -0.34)});
    cv.fill(beam, Fill{Art::lin(beam.boundingRect(), {plates::at(a2, 0), plates::at(a2, 0.5)})});
    QPainterPath rays;
    // Seven rays spread from a spacing of 0.07 at the cup to 0.15 at the top; the outermost runs
    // from x = 0.21 to 0.45.
    for (int i = -3; i <= 3; ++i) {
        rays.moveTo(P(0.07 * i, -0.38));
        rays.lineTo(P(0.15 * i, -0.82));
    }
    cv.stroke(rays, Art::ln(plates::at(Art::lt(a2, 0.6), 0.35), 0.015 * h));
    a.glow(Art::circ(P(0, -0.34), 0.4 * h), plates::at(color, 0.55), 0.16 * h);
    QPainterPath foot;
    foot.setFillRule(Qt::WindingFill);
    foot.moveTo(P(-0.06, 0.38));
    foot.quadTo(P(-0.1, 0.5), P(-0.34, 0.53));
    foot.lineTo(P(-0.34, 0.6));
    foot.lineTo(P(0.34, 0.6));
    foot.lineTo(P(0.34, 0.53));
    foot.quadTo(P(0.1, 0.5), P(0.06, 0.38));
    foot.closeSubpath();
    a.metal(foot);
    cv.stroke(seg(P(-0.32, 0.555), P(0.32, 0.555)), Art::ln(argb(0x4D000000), 0.015 * h));
    QPainterPath stem;
    // The stem overlaps its neighbours on purpose: it runs from 0.1 to 0.4 while the bowl ends at
    // 0.12 and the foot begins at 0.38, so no gap shows at either end.
    stem.addRect(QRectF(P(-0.05, 0.1), P(0.05, 0.4)));
    a.metal(stem, false, true, {}, false);
    a.metal(ellipseAt(P(0, 0.24), 0.22 * h, 0.11 * h), false, true, {}, false);
    a.jewel(P(0, 0.24), a2, 0.07 * h);
    QPainterPath bowl;
    bowl.setFillRule(Qt::WindingFill);
    bowl.moveTo(P(-0.38, -0.34));
    bowl.lineTo(P(0.38, -0.34));
    bowl.cubicTo(P(0.38, 0), P(0.16, 0.1), P(0.06, 0.12));
    bowl.lineTo(P(-0.06, 0.12));
    bowl.cubicTo(P(-0.16, 0.1), P(-0.38, 0), P(-0.38, -0.34));
    bowl.closeSubpath();
    a.metal(bowl, true);
    cv.save();
    // The bands run to x = ±0.4, wider than the bowl, and rely on this clip to end at its curved
    // sides. The dots at y = -0.225 sit midway between the two lines.
    cv.clip(bowl);
    for (double y : {-0.25, -0.2})
        cv.stroke(seg(P(-0.4, y), P(0.4, y)), Stroke{argb(0x73000000), std::max(0.014 * h, 0.4), Qt::RoundCap, Qt::RoundJoin});
    for (int i = 0; i < 11; ++i)
        cv.fill(Art::circ(P(-0.33 + 0.066 * i, -0.225), 0.012 * h), s.style.chrome[0]);
    cv.fillRect(QRectF(P(-0.3, -0.34), P(-0.22, 0.1)), argb(0x4DFFFFFF));
    cv.restore();
    a.jewel(P(0, -0.06), color, 0.15 * h);
    // The ellipse is centred on y = -0.34, the bowl's flat top edge, and is slightly wider than
    // it, so it covers that edge and reads as an opening seen from above.
    const QRectF E(P(-0.39, -0.41), P(0.39, -0.27));
    cv.fill(oval(E), Fill{s.chrome(E)});
    // Insetting by 0.03h on each side leaves a band of the chrome ellipse visible as the lip, with
    // the glowing content inside it.
    cv.fill(oval(E.adjusted(0.03 * h, 0.03 * h, -0.03 * h, -0.03 * h)), Fill{Art::rad(E, {kWhite, Art::lt(a2, 0.3), color})});
    cv.stroke(oval(E), Art::ln(kInk, 0.025 * h));
    a.glint(P(-0.4, -0.62), 0.08 * h);
    a.glint(P(0.36, -0.7), 0.06 * h);
}

// Works from inside out: lit pane, candle and flame first, then the bars, caps, roof and base that
// stand in front of them. The pane G fixes the frame, and the bars and caps repeat its edges as
// plain numbers, so resizing it means changing those as well.
void lantern(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const At P{a.o(), h};
    const QRectF G(P(-0.3, -0.28), P(0.3, 0.38));
    a.glow(Art::circ(P(0, 0.04), 0.62 * h), plates::at(color, 0.5), 0.24 * h);
    const QPainterPath ring = Art::circ(P(0, -0.55), 0.075 * h);
    // The same circle is stroked wide in ink and then narrower in metal, which leaves 0.015h of
    // ink showing on either side as an outline.
    cv.stroke(ring, Art::ln(kInk, 0.065 * h));
    cv.stroke(ring, Art::ln(ch[1], 0.035 * h));
    QPainterPath top;
    addArc(top, ring.boundingRect(), kPi, 0.8 * kPi);
    cv.stroke(top, Art::ln(ch[0], 0.015 * h));
    cv.fillRect(G, Art::rad(G, {Art::lt(a2, 0.65), a2, color, Art::dk(color, 0.45)}, {0, 0.1}, 0.8, {0, 0.25, 0.65, 1.0}));
    cv.save();
    cv.clip(G);
    QPainterPath lattice;
    for (int i = 0; i < 12; ++i) {
        // Each step adds two crossing lines at 45 degrees, 0.66 across and 0.66 down. The first
        // ends exactly at x = -0.3, the left edge of the pane, and later ones start as far right
        // as 0.25, so the pane is covered; the clip removes the rest.
        const double x0 = -0.96 + 0.11 * i;
        lattice.moveTo(P(x0, 0.38));
        lattice.lineTo(P(x0 + 0.66, -0.28));
        lattice.moveTo(P(x0, -0.28));
        lattice.lineTo(P(x0 + 0.66, 0.38));
    }
    cv.stroke(lattice, Art::ln(argb(0x40000000), 0.012 * h));
    cv.restore();
    const QRectF candle(P(-0.05, 0.16), P(0.05, 0.38));
    cv.fillRect(candle, Art::lin(candle, {argb(0xFFE8DCC0), argb(0xFFFFF6E6), argb(0xFFC8B898)}, {-1, 0}, {1, 0}));
    // Builds a flame scaled about its foot at the candle's top rather than about the anchor, so
    // flames of different size stand on the same point. flame(1, 1) has its tip at y = -0.2;
    // flame(0.5, 0.55) reaches 0.16 - 0.55 * 0.36 = -0.038.
    auto flame = [&](double sx, double sy) {
        const QPointF base = P(0, 0.16);
        auto F = [&](double x, double y) { return base + QPointF(sx * x, sy * (y - 0.16)) * h; };
        QPainterPath f;
        f.setFillRule(Qt::WindingFill);
        f.moveTo(F(0, -0.2));
        f.cubicTo(F(0.13, -0.02), F(0.1, 0.15), F(0, 0.16));
        f.cubicTo(F(-0.1, 0.15), F(-0.13, -0.02), F(0, -0.2));
        f.closeSubpath();
        return f;
    };
    const QPainterPath F = flame(1, 1);
    a.glow(F, kWhite, 0.06 * h);
    cv.fill(F, Fill{Art::lin(F.boundingRect(), {kWhite, Art::lt(a2, 0.5), a2, color})});
    cv.fill(flame(0.5, 0.55), argb(0xE6FFFFFF));
    for (double x : {-0.3, -0.135, 0.135, 0.3}) {
        // The threshold 0.27 only tells the outer bars at ±0.3 from the inner ones at ±0.135, and
        // makes the outer ones thicker.
        const double b = std::abs(x) > 0.27 ? 0.07 : 0.045;
        const QRectF r(P(x - b / 2, -0.28), P(x + b / 2, 0.38));
        QPainterPath bar;
        bar.addRect(r);
        s.part(bar, s.chrome(r));
    }
    // The caps overlap the bar ends at -0.28 and 0.38, so they have to follow the bars.
    for (const QRectF &r : {QRectF(P(-0.33, -0.32), P(0.33, -0.24)), QRectF(P(-0.33, 0.345), P(0.33, 0.415))}) {
        QPainterPath cap;
        cap.addRect(r);
        a.solid(cap, s.chrome(r), true, false);
    }
    QPainterPath roof;
    roof.setFillRule(Qt::WindingFill);
    roof.moveTo(P(-0.42, -0.3));
    roof.quadTo(P(-0.15, -0.36), P(-0.066, -0.46));
    roof.lineTo(P(0.066, -0.46));
    roof.quadTo(P(0.15, -0.36), P(0.42, -0.3));
    roof.closeSubpath();
    a.metal(roof, true);
    for (int sd : {-1, 1})
        cv.stroke(seg(P(0.135 * sd, -0.32), P(0.042 * sd, -0.44)), Art::ln(argb(0x66000000), 0.016 * h));
    a.metal(Art::circ(P(0, -0.47), 0.06 * h), false, true, {}, false);
    a.metal(Art::poly({P(-0.345, 0.4), P(0.345, 0.4), P(0.42, 0.54), P(-0.42, 0.54)}));
    cv.fillRect(QRectF(P(-0.276, -0.22), P(-0.216, 0.32)), argb(0x40FFFFFF));
}

// The posts go behind the glass, the sand is clipped inside it, and the end bars come last,
// covering the cut ends of both glass and posts.
void hourglass(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const At P{a.o(), h};
    a.glow(Art::circ(P.A, 0.55 * h), plates::at(color, 0.35), 0.18 * h);
    for (double x : {-0.42, 0.42}) {
        const QPainterPath post = roundRect(QRectF(P(x - 0.035, -0.56), P(x + 0.035, 0.56)), 0.03 * h);
        a.solid(post, s.chrome(post.boundingRect()), true, false);
        for (double y : {-0.28, 0.0, 0.28}) {
            const QPainterPath r = ellipseAt(P(x, y), 0.12 * h, 0.075 * h);
            s.part(r, s.chrome(r.boundingRect()), 0.025 * h);
        }
    }
    QPainterPath G;
    // One closed outline holds both bulbs, joined by a neck 0.06 wide at y = 0. It serves as fill,
    // clip and final outline, so a change to it reaches all three.
    G.setFillRule(Qt::WindingFill);
    G.moveTo(P(-0.33, -0.5));
    G.cubicTo(P(-0.33, -0.24), P(-0.05, -0.1), P(-0.03, 0));
    G.cubicTo(P(-0.05, 0.1), P(-0.33, 0.24), P(-0.33, 0.5));
    G.lineTo(P(0.33, 0.5));
    G.cubicTo(P(0.33, 0.24), P(0.05, 0.1), P(0.03, 0));
    G.cubicTo(P(0.05, -0.1), P(0.33, -0.24), P(0.33, -0.5));
    G.closeSubpath();
    cv.fill(G, plates::at(s.style.fill.last(), 0.55));
    cv.save();
    cv.clip(G);
    const QRectF gb = G.boundingRect();
    // One brush spans from above the upper sand to the bottom of the lower heap and is used for
    // both, so the colour runs on from one to the other instead of starting again in each.
    const QBrush sand = Art::lin(QRectF(QPointF(gb.left(), P(0, -0.3).y()), QPointF(gb.right(), P(0, 0.56).y())),
                                 {Art::lt(a2, 0.35), color, Art::dk(color, 0.35)});
    QPainterPath upper;
    upper.moveTo(P(-0.33, -0.2));
    // The surface sags to y = -0.14 in the middle, half way to the control point. Sides and bottom
    // are left square, and the glass clip shapes them into the funnel.
    upper.quadTo(P(0, -0.08), P(0.33, -0.2));
    upper.lineTo(P(0.33, 0));
    upper.lineTo(P(-0.33, 0));
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(P(-0.33, 0.56));
    lower.lineTo(P(-0.33, 0.42));
    // The heap's peak lies at (0.42 + 0.12) / 2 = 0.27, and the stream drawn below ends at 0.28,
    // just inside it. Move the two together, or the stream hangs free or runs deep into the heap.
    lower.quadTo(P(0, 0.12), P(0.33, 0.42));
    lower.lineTo(P(0.33, 0.56));
    lower.closeSubpath();
    for (const QPainterPath &p : {upper, lower}) {
        a.glow(p, plates::at(color, 0.8), 0.05 * h);
        cv.fill(p, Fill{sand});
    }
    const QPainterPath stream = seg(P(0, -0.1), P(0, 0.28));
    cv.stroke(stream, Stroke{a2, 0.05 * h, Qt::FlatCap, Qt::MiterJoin, 0.03 * h});
    cv.stroke(stream, Art::ln(Art::lt(a2, 0.6), 0.02 * h));
    for (QPointF g : {QPointF(-0.016, 0.33), QPointF(0, 0.37), QPointF(0.016, 0.41)})
        cv.fill(Art::circ(P(g.x(), g.y()), 0.012 * h), mix(a2, kWhite, 0.5));
    // The offsets 0.2376 and 0.1485 are 0.72 and 0.45 of the glass's half width of 0.33, so the
    // shine has to be worked out again if that width changes.
    cv.stroke(seg(P(-0.2376, -0.44), P(-0.1485, -0.18)), Art::ln(argb(0xA6FFFFFF), 0.03 * h));
    cv.stroke(seg(P(-0.1485, 0.18), P(-0.2376, 0.44)), Art::ln(argb(0x73FFFFFF), 0.03 * h));
    cv.restore();
    // Stroked after the restore so that the full line width shows; inside the clip its outer half
    // would be lost.
    cv.stroke(G, Art::ln(plates::at(Art::lt(a2, 0.6), 0.85), 0.022 * h));
    for (double y0 : {-0.56, 0.56}) {
        const QPainterPath bar = roundRect(QRectF(P(-0.52, y0 - 0.065), P(0.52, y0 + 0.065)), 0.045 * h);
        a.solid(bar, s.chrome(bar.boundingRect()));
        for (double x : {-0.4, 0.4}) {
            cv.fill(Art::circ(P(x, y0), 0.03 * h), kInk);
            cv.fill(Art::circ(P(x, y0), 0.018 * h), s.style.chrome[0]);
        }
        a.jewel(P(0, y0), color, 0.1 * h);
    }
}

// Stems and leaves go down first, and the flower then covers their inner ends. The bloom is three
// rings of petals from the outside in, closed by a dark disc with a spiral on it.
void rose(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    // Used for both stems and leaves; a style without an accent3 gets the fixed colour.
    const QColor L = s.style.accent3.value_or(argb(0xFF2E7D4F));
    const At P{QPointF(0.72 * h, s.midY), h};
    for (int sd : {-1, 1}) {
        QPainterPath stem;
        stem.moveTo(P(0.2, 0.3 * sd));
        stem.quadTo(P(0.55, 0.5 * sd), P(0.78, 0.5 * sd));
        stem.lineTo(P(2.18, 0.5 * sd));
        cv.stroke(stem, Art::ln(kInk, 0.07 * h));
        cv.stroke(stem, Art::ln(Art::dk(L, 0.15), 0.04 * h));
        for (int i = 0; i < 5; ++i) {
            // Thorns stand 0.36 apart, from x = 0.53 to 1.97. Multiplying y by sd points them away
            // from the middle line on both stems.
            const double x0 = 0.53 + 0.36 * i;
            s.part(Art::poly({P(x0 - 0.05, 0.5 * sd), P(x0 + 0.06, 0.61 * sd), P(x0 + 0.04, 0.5 * sd)}), QBrush(Art::dk(L, 0.2)), 0.02 * h);
        }
    }
    // Angle and length of each leaf. The blades start 0.15 from the centre, under the petals, and
    // only what passes the outer ring's length of 0.47 shows clearly, about 0.15 for the longest.
    for (auto [angle, len] : {std::pair{2.55, 0.62}, std::pair{-2.6, 0.58}, std::pair{2.95, 0.5}}) {
        a.local(P.A, angle, [&] {
            // Scales without adding the anchor, because a.local has already moved the origin
            // there; using P here would shift the leaf twice.
            auto Q = [&](double x, double y) { return QPointF(x, y) * h; };
            QPainterPath blade;
            blade.setFillRule(Qt::WindingFill);
            blade.moveTo(Q(0.15, 0));
            blade.quadTo(Q(0.6 * len, -0.255), Q(len, 0));
            blade.quadTo(Q(0.6 * len, 0.255), Q(0.15, 0));
            blade.closeSubpath();
            s.part(blade, Art::lin(QRectF(Q(0, -0.17), Q(len, 0.17)), {Art::lt(L, 0.25), L, Art::dk(L, 0.5)}));
            cv.stroke(seg(Q(0.15, 0), Q(0.95 * len, 0)), Art::ln(plates::at(Art::lt(L, 0.4), 0.8), 0.014 * h));
            QPainterPath veins;
            for (int k = 0; k < 4; ++k) {
                const double t = 0.35 + 0.17 * k;
                veins.moveTo(Q(t * len, 0));
                veins.lineTo(Q((t + 0.1) * len, -0.102));
                veins.moveTo(Q(t * len, 0));
                veins.lineTo(Q((t + 0.1) * len, 0.102));
            }
            cv.stroke(veins, Art::ln(plates::at(mix(L, kWhite, 0.3), 0.5), 0.01 * h));
        });
    }
    a.glow(Art::circ(P.A, 0.5 * h), plates::at(color, 0.4), 0.16 * h);
    struct Ring {
        // Number of petals, spread evenly over a full turn.
        int n;
        // Petal length k and width control w in h-units, starting angle phi, and d, which is taken
        // off the darkness at the root, so inner rings are lighter there: 0.65, 0.53, 0.40.
        double k, w, phi, d;
    };
    // The order matters, as each shorter ring must cover the roots of the longer one before it.
    // The second ring starts at 0.93, about half of the 1.257 rad petal spacing after 0.3, so its
    // petals fill the gaps of the first.
    for (const Ring &r : {Ring{5, 0.47, 0.25, 0.3, 0.0}, Ring{5, 0.36, 0.2, 0.93, 0.12}, Ring{4, 0.25, 0.15, 0.1, 0.25}}) {
        for (int i = 0; i < r.n; ++i) {
            a.local(P.A, r.phi + 2 * kPi * i / r.n, [&] {
                const double k = r.k * h, w = r.w * h;
                QPainterPath petal;
                petal.setFillRule(Qt::WindingFill);
                petal.moveTo(0, 0);
                petal.cubicTo(0.15 * k, -1.15 * w, 1.06 * k, -0.95 * w, k, 0);
                petal.cubicTo(1.06 * k, 0.95 * w, 0.15 * k, 1.15 * w, 0, 0);
                petal.closeSubpath();
                // The gradient square is centred on the petal's root, not on the petal, so tone
                // depends on the distance from the flower's heart and matches all round the ring.
                s.part(petal,
                       Art::rad(QRectF(-k, -k, 2 * k, 2 * k), {Art::dk(color, 0.65 - r.d), Art::dk(color, 0.15), color, Art::lt(color, 0.25)},
                                {0, 0}, 1.0, {0, 0.4, 0.8, 1.0}),
                       0.022 * h);
                QPainterPath curl;
                // The arc's box is centred at 0.82k and ends at exactly k, so the middle of the
                // 2.4 rad sweep touches the petal's tip and follows its edge as a rolled lip.
                addArc(curl, QRectF(0.82 * k - 0.18 * k, -0.8 * w, 0.36 * k, 1.6 * w), -1.2, 2.4);
                cv.stroke(curl, Art::ln(plates::at(Art::lt(a2, 0.45), 0.8), 0.016 * h));
            });
        }
    }
    cv.fill(Art::circ(P.A, 0.12 * h), Art::dk(color, 0.55));
    // Thirty-seven points make about 2.4 turns while the radius grows from 0.015h to 0.116h, just
    // inside the disc's 0.12h.
    QList<QPointF> spiral;
    for (int j = 0; j <= 36; ++j)
        spiral.append(P.A + (0.015 + 0.0028 * j) * h * QPointF(std::cos(0.42 * j), std::sin(0.42 * j)));
    const QPainterPath sp = Art::poly(spiral, false);
    cv.stroke(sp, Art::ln(Art::lt(color, 0.15), 0.02 * h));
    cv.stroke(sp.translated(0.01 * h, 0.01 * h), Art::ln(Art::dk(color, 0.75), 0.012 * h));
    cv.fill(Art::circ(P(-0.2, -0.22), 0.03 * h), argb(0xCCFFFFFF));
    cv.fill(Art::circ(P(0.24, -0.16), 0.018 * h), argb(0xB3FFFFFF));
}

// The trails from the eyes come before the head, which hides their beginnings; the sockets and
// their glow are then set on the head at the same points E, so fire and eyes line up.
void skull(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const At P{QPointF(0.74 * h, s.midY + 0.01 * h), h};
    const QPointF E[2] = {QPointF(-0.17, 0.03), QPointF(0.17, 0.03)};
    for (int i = 0; i < 2; ++i) {
        const QPointF p0 = E[i];
        // Both trails sweep up and to the left. The terms with i make the second one longer and
        // higher, so the two do not lie on top of each other.
        const QList<QPointF> spine = Art::curve(P(p0.x(), p0.y()), P(p0.x() - 0.25, p0.y() - 0.05),
                                                P(p0.x() - 0.35, p0.y() - 0.3 - 0.05 * i),
                                                P(p0.x() - 0.62 - 0.12 * i, p0.y() - 0.36 - 0.12 * i), 18);
        const QPainterPath T = Art::tube(spine, 0.16 * h, 0.01 * h);
        a.glow(T, plates::at(color, 0.85), 0.06 * h);
        cv.fill(T, Fill{Art::lin(T.boundingRect(), {Art::lt(a2, 0.4), a2, plates::at(color, 0.2)}, {1, 0}, {-1, 0})});
        // The bright core follows only the first 12 points of the spine and has its own taper, so
        // it fades out before the trail does.
        cv.fill(Art::tube(spine.mid(0, 12), 0.06 * h, 0.01 * h), plates::at(mix(a2, kWhite, 0.7), 0.8));
    }
    // Skull and jaw are merged and the cheek hollows cut out before any painting, so metal gets a
    // single outline with no seam between the parts.
    QPainterPath head = unite(ellipseAt(P(0, -0.11), 0.84 * h, 0.78 * h),
                              roundRect(QRectF(P(-0.25, 0.06), P(0.25, 0.5)), 0.04 * h, 0.04 * h, 0.12 * h, 0.12 * h));
    for (int sd : {-1, 1})
        head = subtract(head, ellipseAt(P(0.37 * sd, 0.22), 0.2 * h, 0.26 * h));
    a.metal(head, true);
    for (int i = 0; i < 2; ++i) {
        const double sd = i == 0 ? -1 : 1;
        const QPointF e = E[i];
        // Offsets count from the socket's centre. With sd on x the corner at -0.11 faces the nose
        // and the one at 0.15 faces outwards, which gives a mirrored, slanted pair.
        auto Q = [&](double x, double y) { return P(e.x() + x, e.y() + y); };
        const QPainterPath socket = Art::poly({Q(0.15 * sd, -0.11), Q(-0.11 * sd, -0.03), Q(-0.1 * sd, 0.09), Q(0.01 * sd, 0.14), Q(0.14 * sd, 0.08)});
        s.recess(socket, socket.boundingRect());
        a.glow(Art::circ(Q(0, 0.02), 0.1 * h), plates::at(color, 0.95), 0.06 * h);
        cv.fill(Art::circ(Q(0, 0.02), 0.04 * h), mix(a2, kWhite, 0.6));
    }
    QPainterPath nose;
    nose.moveTo(P(0, 0.14));
    nose.lineTo(P(-0.06, 0.26));
    nose.quadTo(P(0, 0.23), P(0.06, 0.26));
    nose.closeSubpath();
    cv.fill(nose, s.style.fill.last());
    cv.stroke(seg(P(-0.19, 0.385), P(0.19, 0.385)), Art::ln(argb(0xB3000000), 0.02 * h));
    QPainterPath dividers;
    // Six dividers from x = -0.15 to 0.15, crossing the mouth line at y = 0.385 so that they mark
    // upper and lower teeth at once.
    for (int i = 0; i < 6; ++i) {
        const double x = -0.15 + 0.06 * i;
        dividers.moveTo(P(x, 0.32));
        dividers.lineTo(P(x, 0.45));
    }
    cv.stroke(dividers, Art::ln(argb(0x99000000), 0.016 * h));
    for (int sd : {-1, 1}) {
        QPainterPath temple;
        temple.moveTo(P(0.36 * sd, -0.2));
        temple.quadTo(P(0.3 * sd, -0.02), P(0.33 * sd, 0.1));
        cv.stroke(temple, Art::ln(argb(0x59000000), 0.016 * h));
    }
    const QPainterPath crack = Art::poly({P(0.1, -0.5), P(0.15, -0.4), P(0.11, -0.33), P(0.19, -0.23)}, false);
    // The light copy goes first so that the dark crack lies over it. Its offset is 0.7 canvas
    // units, not a share of h, so it does not grow with the motif.
    cv.stroke(crack.translated(0.7, 0.7), Art::ln(argb(0x66FFFFFF), 0.012 * h));
    cv.stroke(crack, Art::ln(argb(0xCC000000), 0.018 * h));
    s.mark(P(0, -0.29), QBrush(s.style.fill.last()), 0.15 * h, true);
}

// Each horn is a spiral that winds inwards while it narrows. The lower horn is the upper one
// mirrored about s.midY, and the crest is painted last, over both.
void horns(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color();
    const QList<QColor> &ch = s.style.chrome;
    const At P{QPointF(0, s.midY), h};
    for (int side : {-1, 1}) {
        // The centre of this side's spiral, used to place the gradient. It repeats the 0.57 and
        // 0.23 in the loop below, and the two places have to agree.
        const QPointF Qc(0.57, 0.23 * side);
        QList<QPointF> spine;
        QList<double> w;
        for (int j = 0; j <= 44; ++j) {
            // Over 44 steps the angle turns 0.95 of a circle and the radius falls from 0.36 to
            // 0.12; at j = 22 it is 0.24.
            const double th = 0.35 - 2 * kPi * 0.95 * j / 44, r = 0.36 - 0.24 * j / 44;
            const double x = 0.57 + r * std::cos(th), y = -0.23 + r * std::sin(th);
            spine.append(P(x, side < 0 ? y : -y));
            // Width at each spine point, from 0.24h to 0.025h, the same ends as passed to tube
            // below. The shading uses spine[j] and w[j] together, so both lists need equal length
            // and the same taper.
            w.append((0.24 - 0.215 * j / 44) * h);
        }
        const QPainterPath H = Art::tube(spine, 0.24 * h, 0.025 * h);
        s.shadow(H);
        const QPointF q = P(Qc.x(), Qc.y());
        s.part(H, Art::rad(QRectF(q - QPointF(0.42, 0.42) * h, QSizeF(0.84, 0.84) * h), {ch[2], ch[1], ch[0], mix(ch[0], kWhite, 0.35)},
                           {0, 0}, 0.5, {0, 0.35, 0.75, 1.0}));
        cv.save();
        cv.clip(H);
        QList<QPointF> edge, light;
        for (int j = 0; j <= 44; ++j) {
            const QPointF n = Art::normal(spine, j);
            // The dark line runs along one edge at the full half width, where the clip keeps its
            // inner half; the light line runs at 0.8 of the half width on the other side.
            edge.append(spine[j] - n * w[j] / 2);
            light.append(spine[j] + n * 0.8 * w[j] / 2);
        }
        cv.stroke(Art::poly(edge, false), Art::ln(argb(0x8C000000), 0.07 * h));
        // A ridge at each third point from 1 to 40. Stopping before 43 also keeps spine[j + 1]
        // inside the 45 points.
        for (int j = 1; j < 43; j += 3) {
            const QPointF n = Art::normal(spine, j);
            const QPainterPath ridge = seg(spine[j] + n * w[j] / 2, spine[j] - n * w[j] / 2);
            cv.stroke(ridge, Art::ln(argb(0x8C000000), 0.02 * h));
            const QPointF d = spine[j + 1] - spine[j];
            const double len = std::hypot(d.x(), d.y());
            // If two neighbouring points coincide, as they do when h is 0, the direction becomes a
            // zero vector instead of a division by zero, and the light copy simply stays on the
            // ridge.
            const QPointF u = len > 0 ? d / len : QPointF();
            cv.stroke(ridge.translated(u * 0.012 * h), Art::ln(argb(0x40FFFFFF), 0.01 * h));
        }
        cv.restore();
        cv.stroke(Art::poly(light, false), Art::ln(argb(0x8CFFFFFF), 0.018 * h));
        a.glow(Art::circ(spine.last(), 0.05 * h), plates::at(color, 0.85), 0.04 * h);
    }
    a.metal(Art::poly({P(0.74, 0), P(0.93, -0.27), P(1.2, -0.19), P(1.3, 0), P(1.2, 0.19), P(0.93, 0.27)}), true, true, s.style.rim);
    const QPainterPath setting = Art::poly({P(0.84, 0), P(0.97, -0.17), P(1.16, -0.12), P(1.21, 0), P(1.16, 0.12), P(0.97, 0.17)});
    s.recess(setting, setting.boundingRect());
    a.jewel(P(1.03, 0), color, 0.2 * h);
}

// The spikes go behind, then the scaled lid, then the eyeball with iris and pupil clipped to the
// opening E, and last the eye's outline over the clip's edge.
void dragonEye(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const At P{QPointF(0.72 * h, s.midY + 0.05 * h), h};
    struct Spike {
        QPointF base;
        // Spike length in h-units and the angle at which it leaves its base.
        double k, phi;
    };
    for (const Spike &sp : {Spike{{0.3, -0.26}, 0.62, -2.62}, Spike{{0.02, -0.25}, 0.58, -2.78}, Spike{{-0.26, -0.15}, 0.44, -2.95}}) {
        QList<QPointF> spine;
        for (int j = 0; j <= 12; ++j) {
            // The angle grows by 0.025 a step, 0.3 rad by the tip, which bends the spike. The
            // bases lie inside the lid, so the lid covers them.
            const double t = sp.phi + 0.025 * j;
            spine.append(P(sp.base.x() + sp.k * j / 12 * std::cos(t), sp.base.y() + sp.k * j / 12 * std::sin(t)));
        }
        const QPainterPath band = Art::tube(spine, 0.14 * h, 0.01 * h);
        a.solid(band, s.chrome(band.boundingRect(), true));
    }
    QPainterPath lid;
    lid.setFillRule(Qt::WindingFill);
    lid.moveTo(P(-0.6844, 0.02));
    lid.cubicTo(P(-0.406, -0.567), P(0.348, -0.594), P(0.6496, -0.02));
    lid.cubicTo(P(0.348, 0.513), P(-0.406, 0.513), P(-0.6844, 0.02));
    lid.closeSubpath();
    a.glow(lid, plates::at(color, 0.5), 0.14 * h);
    a.solid(lid, Art::lin(lid.boundingRect(), {mix(ch[1], s.style.fill.first(), 0.4), s.style.fill.first(), s.style.fill.last()}));
    cv.save();
    cv.clip(lid);
    const QRectF lb = lid.boundingRect();
    const double sa = 0.07 * h;
    // Scale by scale, rim then its light, so each row lies over the one before.
    const Stroke rim = Art::ln(argb(0x8C000000), 0.022 * h);
    const Stroke rimLight = Art::ln(plates::at(mix(ch[0], kWhite, 0.2), 0.35), 0.012 * h);
    int row = 0;
    for (double y = lb.top(); y < lb.bottom() + sa; y += 0.9 * sa, ++row) {
        // Odd rows start one radius further right, half of the 2 * sa between columns, which sets
        // each scale between two of its neighbours. The loops overrun the right and bottom edges
        // so no gap is left there, and the clip removes the excess.
        for (double x = lb.left() + (row % 2 == 1 ? sa : 0); x < lb.right() + sa; x += 2 * sa) {
            QPainterPath under, over;
            addArc(under, QRectF(x - sa, y - sa, 2 * sa, 2 * sa), 0.15, kPi - 0.3);
            // The light arc is shorter than the rim and 0.012h higher, so it lies along the inside
            // of the scale.
            addArc(over, QRectF(x - sa, y - sa - 0.012 * h, 2 * sa, 2 * sa), 0.5, kPi - 1);
            cv.stroke(under, rim);
            cv.stroke(over, rimLight);
        }
    }
    cv.restore();
    QPainterPath E;
    E.setFillRule(Qt::WindingFill);
    E.moveTo(P(-0.58, 0));
    E.quadTo(P(-0.058, -0.567), P(0.58, -0.03));
    E.quadTo(P(-0.058, 0.513), P(-0.58, 0));
    E.closeSubpath();
    s.part(E, Art::rad(E.boundingRect(), {Art::lt(a2, 0.4), color, Art::dk(color, 0.6)}, {0, 0}, 0.75));
    cv.save();
    // The iris reaches slightly below the opening, to about 0.27 against 0.25 for the lower lid,
    // so this clip makes the lid seem to overlap it.
    cv.clip(E);
    const QPointF I = P(0.02, -0.01);
    const double r = 0.2835 * h;
    cv.fill(Art::circ(I, r), Fill{Art::rad(QRectF(I - QPointF(r, r), QSizeF(2 * r, 2 * r)), {Art::lt(a2, 0.55), a2, color, Art::dk(color, 0.7)},
                                           {0, 0}, 0.5, {0, 0.3, 0.75, 1.0})});
    // Fibres run from 0.3r to 0.95r with a slant of 0.05 rad. The count must stay even for dark
    // and light to alternate across the join between the last and the first.
    for (int i = 0; i < 28; ++i) {
        const double psi = 2 * kPi * i / 28;
        cv.stroke(seg(Art::at(I, psi, 0.3 * r), Art::at(I, psi + 0.05, 0.95 * r)),
                  Art::ln(i % 2 == 0 ? argb(0x59000000) : plates::at(mix(a2, kWhite, 0.6), 0.5), 0.012 * h));
    }
    cv.stroke(Art::circ(I, r), Art::ln(Art::dk(color, 0.75), 0.03 * h));
    QPainterPath pupil;
    pupil.setFillRule(Qt::WindingFill);
    pupil.moveTo(I + QPointF(0, -1.05 * r));
    // The curve goes half way to its control, so the slit is 0.0375h to each side; at 1.05r its
    // ends pass just beyond the iris.
    pupil.quadTo(I + QPointF(0.075 * h, 0), I + QPointF(0, 1.05 * r));
    pupil.quadTo(I + QPointF(-0.075 * h, 0), I + QPointF(0, -1.05 * r));
    pupil.closeSubpath();
    a.glow(pupil, Art::dk(color, 0.8), 0.03 * h);
    cv.fill(pupil, argb(0xFF050308));
    const QRectF eb = E.boundingRect();
    // Shadow of the upper lid over the top 35% of the eye. It follows the pupil so that it darkens
    // it too, and comes before the highlight, which must stay bright.
    const QRectF shade(eb.topLeft(), QSizeF(eb.width(), 0.35 * eb.height()));
    cv.fillRect(shade, Art::lin(shade, {argb(0x99000000), argb(0x00000000)}));
    cv.fill(ellipseAt(I + QPointF(-0.45 * r, -0.45 * r), 0.1 * h, 0.06 * h), argb(0xE6FFFFFF));
    cv.restore();
    cv.stroke(E, Art::ln(argb(0xF0050308), 0.045 * h));
    cv.stroke(E.translated(0, 0.03 * h), Art::ln(plates::at(Art::lt(color, 0.3), 0.35), 0.012 * h));
}

// The stand is drawn first and the ball overlaps its neck; the swirls stay clipped inside the
// ball; the claws then grip it from outside, and a ring hides their roots.
void scry(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const At P{QPointF(0.7 * h, s.midY - 0.1 * h), h};
    const QPointF C = P.A;
    const double e = 0.39;
    a.glow(Art::circ(C, 1.3 * e * h), plates::at(color, 0.55), 0.2 * h);
    a.metal(Art::poly({P(-0.1, 0.312), P(0.1, 0.312), P(0.16, 0.56), P(-0.16, 0.56)}));
    a.metal(roundRect(QRectF(P(-0.36, 0.55), P(0.36, 0.7)), 0.05 * h));
    cv.stroke(seg(P(-0.3, 0.625), P(0.3, 0.625)), Art::ln(argb(0x59000000), 0.02 * h));
    const QPainterPath B = Art::circ(C, e * h);
    const QRectF sq(C - QPointF(e, e) * h, QSizeF(2 * e, 2 * e) * h);
    s.part(B, Art::rad(sq, {Art::lt(a2, 0.25), color, Art::dk(color, 0.55), Art::dk(color, 0.85)}, {0.1, 0.2}, 0.5, {0, 0.38, 0.82, 1.0}));
    cv.save();
    cv.clip(B);
    for (int i = 0; i < 4; ++i) {
        QList<QPointF> swirl;
        for (int j = 0; j <= 18; ++j)
            swirl.append(Art::at(C, i * kPi / 2 + 0.4 + 0.17 * j, (0.12 + 0.042 * j) * e * h));
        const QPainterPath sw = Art::poly(swirl, false);
        cv.stroke(sw, Stroke{plates::at(a2, 0.5), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.035 * h});
        cv.stroke(sw, Art::ln(plates::at(mix(a2, kWhite, 0.5), 0.75), 0.014 * h));
    }
    s.specks(sq.adjusted(0.3 * e * h, 0.3 * e * h, -0.3 * e * h, -0.3 * e * h), 6, 23);
    a.local(C + QPointF(-0.38 * e, -0.46 * e) * h, -0.6, [&] { cv.fill(ellipseAt({0, 0}, 0.62 * e * h, 0.26 * e * h), argb(0x8CFFFFFF)); });
    cv.fill(Art::circ(C + QPointF(0.42 * e, -0.2 * e) * h, 0.06 * e * h), argb(0xB3FFFFFF));
    QPainterPath rim;
    // Pulled in by 0.025h so that the 0.03h stroke ends 0.01h inside the ball's edge and is not
    // cut by the clip.
    const double rr = (e - 0.025) * h;
    addArc(rim, QRectF(C - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr)), 0.15 * kPi, 0.7 * kPi);
    cv.stroke(rim, Art::ln(Art::lt(a2, 0.3), 0.03 * h));
    cv.restore();
    // A claw follows the ball from angle a0 to a1 and tapers towards a1. The sine lifts its middle
    // to 1.07 of the ball's radius while both ends stay on the surface.
    auto claw = [&](double a0, double a1) {
        QList<QPointF> pts;
        for (int k = 0; k <= 14; ++k)
            pts.append(Art::at(C, a0 + (a1 - a0) * k / 14, (1 + 0.07 * std::sin(kPi * k / 14)) * e * h));
        return Art::tube(pts, 0.14 * h, 0.012 * h);
    };
    // The second pair of angles mirrors the first: π - 1.95 = 1.19 and π - 3.55 = -0.41. Both
    // start at the bottom, since positive angles point down, so the thick ends meet at the stand.
    for (const QPainterPath &c : {claw(1.95, 3.55), claw(1.19, -0.41)})
        a.solid(c, s.chrome(c.boundingRect(), true));
    a.metal(ellipseAt(P(0, 0.98 * e), 0.36 * h, 0.11 * h), false, false);
}

// Everything is placed by fractions of the disc radius b around one centre: two rings with signs
// between them, a six-pointed star, and an eye small enough to sit inside the star's middle.
void rune(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF A = a.o();
    const double b = 0.56 * h;
    a.glow(Art::circ(A, 1.1 * b), plates::at(color, 0.4), 0.22 * h);
    cv.fill(Art::circ(A, b), Fill{Art::rad(QRectF(A - QPointF(b, b), QSizeF(2 * b, 2 * b)),
                                           {plates::at(mix(s.style.fill.first(), color, 0.25), 0.94), plates::at(s.style.fill.last(), 0.97)})});
    a.neon(Art::circ(A, b), color, 0.035 * h);
    a.neon(Art::circ(A, 0.79 * b), color, 0.018 * h);
    // Half the height of a sign. Its 0.084h fits the band between the rings, which is 0.21 * b,
    // about 0.118h wide.
    const double c = 0.042 * h;
    for (int k = 0; k < 12; ++k) {
        const double phi = k * kPi / 6 + 0.13;
        // 0.895 is the middle between the rings at 0.79 and 1. Adding π / 2 to the angle turns
        // each sign so that its top points away from the centre.
        a.local(Art::at(A, phi, 0.895 * b), phi + kPi / 2, [&] {
            QPainterPath r;
            r.moveTo(0, -c);
            r.lineTo(0, c);
            // Each sign is the upright stroke above plus one of four additions, so the set repeats
            // three times around the ring.
            switch (k % 4) {
            case 0:
                r.moveTo(0, -0.2 * c);
                r.lineTo(0.75 * c, -c);
                break;
            case 1:
                r.moveTo(-0.65 * c, -c);
                r.lineTo(0, -0.25 * c);
                r.lineTo(0.65 * c, -c);
                break;
            case 2:
                r.moveTo(0, -0.5 * c);
                r.lineTo(0.65 * c, 0);
                r.lineTo(0, 0.5 * c);
                break;
            default:
                r.moveTo(-0.65 * c, 0.25 * c);
                r.lineTo(0.65 * c, -0.45 * c);
                break;
            }
            cv.stroke(r, Stroke{plates::at(a2, 0.7), 0.04 * h, Qt::FlatCap, Qt::MiterJoin, 0.02 * h});
            cv.stroke(r, Art::ln(Art::lt(a2, 0.5), 0.018 * h));
        });
    }
    a.neon(Art::ngon(A, 3, 0.77 * b, -kPi / 2), a2, 0.02 * h);
    a.neon(Art::ngon(A, 3, 0.77 * b, kPi / 2), a2, 0.02 * h);
    // 0.445 is 0.77 / √3, the distance from the centre at which the two triangles cross, so the
    // hexagon's corners fall on those crossings. Change the triangles' size and this has to
    // follow.
    a.neon(Art::ngon(A, 6, 0.445 * b, 0), color, 0.012 * h);
    for (int i = 0; i < 6; ++i) {
        // The same radius and starting angle as the first triangle, stepping by 60 degrees, so the
        // six lights land on the tips of both triangles.
        const QPointF n = Art::at(A, i * kPi / 3 - kPi / 2, 0.77 * b);
        a.glow(Art::circ(n, 0.065 * h), plates::at(a2, 0.9), 0.045 * h);
        cv.fill(Art::circ(n, 0.028 * h), mix(a2, kWhite, 0.75));
    }
    QPainterPath eye;
    eye.setFillRule(Qt::WindingFill);
    eye.moveTo(A + QPointF(-0.36 * b, 0));
    // The lids open to half the control distance, 0.17b, which leaves room for the iris of radius
    // 0.11b drawn inside.
    eye.quadTo(A + QPointF(0, -0.34 * b), A + QPointF(0.36 * b, 0));
    eye.quadTo(A + QPointF(0, 0.34 * b), A + QPointF(-0.36 * b, 0));
    eye.closeSubpath();
    cv.fill(eye, s.style.fill.last());
    a.neon(eye, color, 0.018 * h);
    a.glow(Art::circ(A, 0.14 * b), a2, 0.07 * h);
    const double ir = 0.11 * b;
    cv.fill(Art::circ(A, ir), Fill{Art::rad(QRectF(A - QPointF(ir, ir), QSizeF(2 * ir, 2 * ir)), {kWhite, Art::lt(a2, 0.3), a2})});
    cv.fill(ellipseAt(A, 0.05 * b, 0.16 * b), s.style.fill.last());
}

} // namespace quorvel::plates::art
