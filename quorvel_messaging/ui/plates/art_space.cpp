// The space motifs.

#include "quorvel_messaging/ui/plates/art.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates::art {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kInk = QColor::fromRgba(0xF00A0812);

// Unit vector for an angle in radians. With y growing downwards, angles run clockwise on screen: 0
// is right, pi/2 is down and -pi/2 is up.
QPointF dir(double phi) { return {std::cos(phi), std::sin(phi)}; }

QPainterPath line2(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

Stroke round(const QColor &c, double w) { return Stroke{c, w, Qt::RoundCap, Qt::RoundJoin}; }

QPainterPath ovalOf(QPointF c, double w, double h) { return oval(QRectF(c - QPointF(w / 2, h / 2), QSizeF(w, h))); }
} // namespace

// Paints from back to front: halo, portal disc with its ripples, the metal ring around it, then
// the marks and the nine lamps on that ring. Sizes are fractions of h: the ring runs from r =
// 0.414 h to R = 0.56 h, and g is the middle of that band, where the marks sit.
void gate(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF O = a.o();
    const double R = 0.56 * h, r = 0.74 * R, g = (R + r) / 2;
    a.glow(Art::circ(O, 1.05 * R), plates::at(color, 0.45), 0.16 * h);
    const QPainterPath portal = Art::circ(O, r);
    const QRectF sq(O - QPointF(r, r), QSizeF(2 * r, 2 * r));
    cv.fill(portal, Fill{Art::rad(sq, {Art::lt(a2, 0.6), a2, color, Art::dk(color, 0.45)}, {-0.15, -0.1}, 0.5, {0, 0.25, 0.7, 1.0})});
    cv.save();
    cv.clip(portal);
    for (int k = 1; k <= 5; ++k) {
        QList<QPointF> ring;
        for (int j = 0; j <= 48; ++j) {
            const double t = 2 * kPi * j / 48;
            // Each ripple is a circle with a 4 % wobble of five lobes, its phase shifted by k so
            // that neighbours don't run parallel. The largest reaches at most 5 / 5.5 * 1.04 =
            // 0.945 r, inside the portal. Steps 0 and 48 meet at the same angle.
            ring.append(O + dir(t) * (k / 5.5) * r * (1 + 0.04 * std::sin(5 * t + k)));
        }
        // The 0.4 floor keeps thin lines from fading out on small plates: at h = 20 the width
        // would be 0.32, so 0.4 is used. The other fine strokes here do the same.
        cv.stroke(Art::poly(ring), round(plates::at(kWhite, 0.35 - 0.04 * k), std::max(0.016 * h, 0.4)));
    }
    a.glow(Art::circ(O + QPointF(-0.3 * r, -0.3 * r), 0.35 * r), argb(0x66FFFFFF), 0.1 * h);
    cv.restore();
    // The portal is cut out of the disc, so the metal leaves the ripples already painted there
    // uncovered.
    a.metal(subtract(Art::circ(O, R), portal), true);
    cv.stroke(Art::circ(O, g), Art::ln(argb(0x8C000000), 0.4 * (R - r)));
    const double m = 0.022 * h;
    for (int k = 0; k < 36; ++k) {
        const double phi = k * kPi / 18 + 0.04;
        // Marks stand 10 degrees apart, and k % 3 cycles through block, triangle and dot, twelve
        // of each. The extra quarter turn makes local -y point away from the centre, so the
        // triangles point outwards.
        a.local(O + g * dir(phi), phi + kPi / 2, [&] {
            QPainterPath mark;
            switch (k % 3) {
            case 0: mark.addRect(QRectF(-0.6 * m, -0.7 * m, 1.2 * m, 1.4 * m)); break;
            case 1: mark = Art::poly({{0, -m}, {0.8 * m, 0.7 * m}, {-0.8 * m, 0.7 * m}}); break;
            default: mark = Art::circ({0, 0}, 0.6 * m); break;
            }
            cv.fill(mark, s.style.chrome[1]);
        });
    }
    for (int k = 0; k < 9; ++k) {
        // Nine places 40 degrees apart, with k = 0 at the top; that one gets the lighter lamp.
        // Without a quarter turn here, local x is the outward direction, and the notch at x =
        // -0.018 faces the centre.
        const double psi = 2 * kPi * k / 9 - kPi / 2;
        a.local(O + 0.97 * R * dir(psi), psi, [&] {
            auto L = [&](double x, double y) { return QPointF(x, y) * h; };
            const QPainterPath body = Art::poly({L(-0.063, -0.09), L(0.045, -0.0495), L(0.045, 0.0495), L(-0.063, 0.09), L(-0.018, 0)});
            const QPainterPath lamp =
                Art::poly({L(-0.0135, -0.036), L(0.027, -0.027), L(0.027, 0.027), L(-0.0135, 0.036), L(0.0045, 0)});
            s.part(body, s.chrome(body.boundingRect(), false, s.style.rim), 0.022 * h);
            a.glow(lamp, a2, 0.03 * h);
            cv.fill(lamp, Art::lt(a2, k == 0 ? 0.7 : 0.35));
        });
    }
}

// Uses two frames: the tower and base stand upright around B, while the bowl, its face and the
// struts are drawn in a frame at P turned by tau, about 45 degrees to the left. Work on the bowl
// belongs in the turned frame, or it will no longer follow the tilt.
void dish(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const QPointF B(0.78 * h, s.midY), P = B + QPointF(0, -0.02 * h);
    const double tau = -0.78;
    auto b = [&](double x, double y) { return B + QPointF(x, y) * h; };
    a.metal(Art::poly({b(-0.08, 0.04), b(0.08, 0.04), b(0.2, 0.5), b(-0.2, 0.5)}), false, true, s.style.rim);
    for (double v : {0.22, 0.36}) {
        // The bars jut slightly past the tower's sloping sides: at v = 0.22 a bar reaches 0.146 h
        // from the middle, while the side is at about 0.127 h.
        const double w = 0.3 * v + 0.08;
        cv.stroke(line2(b(-w, v), b(w, v)), round(argb(0x59000000), std::max(0.014 * h, 0.4)));
    }
    a.metal(roundRect(QRectF(b(-0.36, 0.48), b(0.36, 0.6)), 0.03 * h));
    // The same point as (0, -0.44) in the turned frame, where the struts meet, but worked out in
    // outer coordinates because the waves and the final lamp are drawn outside that frame. Change
    // the strut tip and this offset together.
    const QPointF F = P + Art::turned(QPointF(0, -0.44 * h), tau);
    for (int k = 0; k < 3; ++k) {
        const double rr = (0.12 + 0.1 * k) * h;
        QPainterPath arc;
        // Centred on the direction the dish faces: the arc starts 0.55 rad before the axis and
        // sweeps 1.1. Radii grow from 0.12 h to 0.32 h as opacity falls from 0.9 to 0.4.
        addArc(arc, QRectF(F - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr)), -kPi / 2 + tau - 0.55, 1.1);
        a.neon(arc, plates::at(a2, 0.9 - 0.25 * k), 0.018 * h);
    }
    a.local(P, tau, [&] {
        auto L = [&](double x, double y) { return QPointF(x, y) * h; };
        QPainterPath bowl;
        bowl.moveTo(L(-0.48, -0.1));
        // A quadratic curve goes only halfway to its control point, so the bowl's lowest point is
        // at 0.12 h, not 0.34 h.
        bowl.quadTo(L(0, 0.34), L(0.48, -0.1));
        bowl.closeSubpath();
        a.solid(bowl, Art::lin(bowl.boundingRect(), {ch[1], ch[2]}), false);
        const QPainterPath face = ovalOf(L(0, -0.1), 0.96 * h, 0.3 * h);
        s.part(face, Art::rad(face.boundingRect(), {Art::lt(ch[0], 0.5), ch[0], ch[1]}, {0, 0.3}, 0.8), 0.025 * h);
        cv.save();
        cv.clip(face);
        for (double v : {0.33, 0.66})
            cv.stroke(ovalOf(L(0, -0.1 + 0.024 * (1 - v)), 0.96 * v * h, 0.3 * v * h), round(argb(0x40000000), std::max(0.01 * h, 0.4)));
        QPainterPath ribs;
        for (int k = 0; k < 8; ++k) {
            ribs.moveTo(L(0, -0.1));
            ribs.lineTo(L(0.48 * std::cos(k * kPi / 4), -0.1 + 0.15 * std::sin(k * kPi / 4)));
        }
        cv.stroke(ribs, round(argb(0x33000000), std::max(0.008 * h, 0.4)));
        cv.restore();
        for (int sd : {-1, 1}) {
            const QPainterPath strut = line2(L(0.4 * sd, -0.12), L(0, -0.44));
            // The wider dark stroke must come first; what shows on both sides of the metal one
            // becomes its outline.
            cv.stroke(strut, round(kInk, std::max(0.03 * h, 0.4)));
            cv.stroke(strut, round(ch[1], std::max(0.014 * h, 0.4)));
        }
        a.metal(roundRect(QRectF(L(-0.05, -0.51), L(0.05, -0.37)), 0.025 * h), false, true, {}, false);
    });
    a.glow(Art::circ(F, 0.05 * h), a2, 0.04 * h);
    cv.fill(Art::circ(F, 0.022 * h), Art::lt(a2, 0.6));
}

// Two spiral arms half a turn apart, seen as a tilted disc: y is halved to flatten the circle,
// then plane() turns the point by tau. The soft ovals use the same angle through local(), so both
// tilts must change together.
void galaxy(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2(), a3 = a.a3();
    const QPointF O = a.o();
    const double tau = -0.32;
    auto plane = [&](double x, double y) { return O + Art::turned(QPointF(x, y), tau); };
    Scatter g(idHash(s.style.id) ^ 0x61);
    a.local(O, tau, [&] {
        a.glow(ovalOf({0, 0}, 1.3 * h, 0.65 * h), plates::at(color, 0.35), 0.18 * h);
        a.glow(ovalOf({0, 0}, 0.8 * h, 0.4 * h), plates::at(a2, 0.35), 0.1 * h);
    });
    for (double alpha : {0.0, kPi}) {
        QList<QPointF> spine;
        for (int j = 0; j <= 30; ++j) {
            const double t = j / 30.0, th = 3.4 * t + alpha + 0.25, rho = (0.06 + 0.52 * t) * h;
            spine.append(plane(rho * std::cos(th), 0.5 * rho * std::sin(th)));
        }
        const QPainterPath sp = Art::poly(spine, false);
        cv.stroke(sp, Stroke{plates::at(color, 0.45), 0.16 * h, Qt::FlatCap, Qt::MiterJoin, 0.06 * h});
        cv.stroke(sp, Stroke{plates::at(a2, 0.4), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.03 * h});
        cv.stroke(sp.translated(0.025 * h, 0.02 * h), round(argb(0x4D000000), std::max(0.025 * h, 0.4)));
        for (int j = 0; j < 110; ++j) {
            const double t = j / 110.0;
            // Drawn in separate statements because C++ doesn't fix the order of calls inside one
            // expression. Adding, removing or reordering a draw changes the stars that follow.
            const double u1 = g.next(), u2 = g.next();
            const double th = 3.4 * t + alpha + 0.35 * (u1 - 0.5), rho = (0.06 + 0.56 * t) * h * (0.9 + 0.2 * u2);
            const QPointF p = plane(rho * std::cos(th), 0.5 * rho * std::sin(th));
            // Colour follows the distance along the arm: a lightened a2 at the start, plain a2 at
            // t = 0.4, then towards a3, halfway there at t = 0.7.
            const QColor c = t < 0.4 ? mix(Art::lt(a2, 0.5), a2, t / 0.4) : mix(a2, a3, (t - 0.4) / 0.6);
            const double sz = (0.01 + 0.024 * g.next()) * h * (1.3 - 0.6 * t);
            if (j % 5 == 0)
                cv.fill(Art::circ(p, 3 * sz), plates::at(c, 0.7), 2 * sz);
            cv.fill(Art::circ(p, sz), c);
        }
    }
    a.glow(Art::circ(O, 0.16 * h), Art::lt(a2, 0.4), 0.08 * h);
    a.local(O, tau, [&] {
        const QPainterPath core = ovalOf({0, 0}, 0.24 * h, 0.14 * h);
        cv.fill(core, Fill{Art::rad(core.boundingRect(), {kWhite, Art::lt(a2, 0.3), plates::at(a2, 0)})});
    });
    s.specks(QRectF(QPointF(0.05 * h, s.midY - 0.62 * h), QPointF(1.35 * h, s.midY + 0.62 * h)), 5, 101);
}

// Layer order carries the picture: loose stones, then crystals, then the rock over the crystals'
// roots, then craters and cracks clipped to the rock. The stones spread over the left side, away
// from the crystals at the upper right.
void asteroid(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const QPointF C(0.68 * h, s.midY + 0.02 * h);
    const double R = 0.46 * h;
    Scatter g(idHash(s.style.id) ^ 0x59);
    for (int k = 0; k < 5; ++k) {
        const double u1 = g.next(), u2 = g.next(), u3 = g.next(), u4 = g.next();
        const QPointF c = C + (1.15 + 0.3 * u2) * R * dir(2 + 0.55 * k + 0.3 * u1);
        s.part(Art::ngon(c, 5, (0.025 + 0.03 * u3) * h, 3 * u4), QBrush(ch[1]), 0.012 * h);
    }
    QPointF p[16];
    for (int k = 0; k < 16; ++k)
        p[k] = C + (0.84 + 0.16 * g.next()) * R * dir(k * kPi / 8);
    QPainterPath rock;
    rock.setFillRule(Qt::WindingFill);
    rock.moveTo((p[0] + p[1]) / 2);
    // The 16 points serve as control points and the curve passes through the midpoints between
    // them, which rounds every corner. At k = 16 the indices wrap to p[0] and p[1], ending exactly
    // where moveTo began.
    for (int k = 1; k <= 16; ++k)
        rock.quadTo(p[k % 16], (p[k % 16] + p[(k + 1) % 16]) / 2);
    rock.closeSubpath();
    struct Crystal {
        double beta, L, W;
    };
    for (const Crystal &c : {Crystal{-0.85, 0.42, 0.11}, Crystal{-0.5, 0.34, 0.09}, Crystal{-1.2, 0.3, 0.08}}) {
        // Roots start 0.6 R = 0.276 h from the centre, so the rock painted later hides them. The
        // longest tip lies at 0.276 + 0.42 = 0.696 h, well beyond R = 0.46 h.
        a.local(C + 0.6 * R * dir(c.beta), c.beta, [&] {
            auto L = [&](double x, double y) { return QPointF(x, y) * h; };
            const QPainterPath shape = Art::poly({L(0, -c.W), L(0.8 * c.L, -c.W), L(c.L, 0), L(0.8 * c.L, c.W), L(0, c.W)});
            a.glow(shape, plates::at(color, 0.7), 0.06 * h);
            s.part(shape, Art::lin(QRectF(L(0, -c.W), L(c.L, c.W)), {Art::lt(a2, 0.5), color, Art::dk(color, 0.4)}), 0.018 * h);
            cv.stroke(line2(L(0, 0), L(c.L, 0)), Art::ln(plates::at(Art::lt(a2, 0.6), 0.7), 0.01 * h));
        });
    }
    a.solid(rock,
            Art::rad(QRectF(C - QPointF(R, R), QSizeF(2 * R, 2 * R)), {Art::lt(ch[1], 0.25), ch[1], ch[2], Art::dk(ch[2], 0.5)},
                     {-0.45, -0.5}, 1.1, {0, 0.35, 0.75, 1.0}),
            false);
    cv.save();
    cv.clip(rock);
    for (int k = 0; k < 6; ++k) {
        const double u1 = g.next(), u2 = g.next(), u3 = g.next();
        const QPointF c(C.x() + 1.3 * R * (u1 - 0.5), C.y() + 1.3 * R * (u2 - 0.5));
        const double v = (0.05 + 0.07 * u3) * h;
        const QRectF box(c - QPointF(v, 0.8 * v), QSizeF(2 * v, 1.6 * v));
        cv.fill(oval(box), argb(0x40000000));
        QPainterPath lower, upper;
        addArc(lower, box, kPi / 10, 4 * kPi / 5);
        addArc(upper, box, 11 * kPi / 10, 4 * kPi / 5);
        // A light lower lip and a dark upper one make the oval read as a hollow, matching the
        // rock's highlight at the upper left.
        cv.stroke(lower, round(plates::at(Art::lt(ch[1], 0.35), 0.7), std::max(0.014 * h, 0.4)));
        cv.stroke(upper, round(argb(0x8C000000), std::max(0.014 * h, 0.4)));
    }
    for (int k = 0; k < 3; ++k) {
        const QPointF S = C + 0.95 * R * dir(2 * kPi * g.next());
        const QPointF E = C + R * dir(2 * kPi * g.next());
        const QPointF T = 0.6 * E + 0.4 * C;
        QPainterPath crack;
        QPointF cur = S;
        crack.moveTo(cur);
        for (int j = 1; j <= 6; ++j) {
            // Each step covers j / 6 of the distance still left, so the last one lands on T apart
            // from its jitter. T lies 60 % of the way from the centre towards E.
            QPointF next = cur + (T - cur) * (j / 6.0);
            const double u = g.next(), u2 = g.next();
            next += QPointF((u - 0.5) * 0.1 * h, (u2 - 0.5) * 0.1 * h);
            crack.lineTo(next);
            cur = next;
        }
        a.neon(crack, color, 0.02 * h);
    }
    cv.restore();
    // Stroked after restore(), since the clip would cut off the outer half of the outline.
    cv.stroke(rock, Stroke{plates::at(a2, 0.5), 0.02 * h, Qt::FlatCap, Qt::MiterJoin, 0.02 * h});
}

} // namespace quorvel::plates::art
