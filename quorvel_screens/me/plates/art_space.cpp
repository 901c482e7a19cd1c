// The space motifs.

#include "quorvel_screens/me/plates/art.h"

#include <cmath>
#include <tuple>
#include <numbers>

namespace quorvel::plates::art {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
// const at namespace scope has internal linkage, so this constant belongs to this source file
// alone; changing it does not alter ink defined elsewhere.
const QColor kInk = QColor::fromRgba(0xF00A0812);

// A unit vector for an angle in radians. With y growing downward, increasing angles turn clockwise
// on screen: dir(0) points right and dir(kPi / 2) points down.
QPointF dir(double phi) { return {std::cos(phi), std::sin(phi)}; }

QPainterPath line2(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

// This name hides the global round from the maths header inside this namespace, so numeric
// rounding here has to be written std::round. The width is passed on as given; callers that want a
// minimum apply the 0.4 floor themselves.
Stroke round(const QColor &c, double w) { return Stroke{c, w, Qt::RoundCap, Qt::RoundJoin}; }

// The h parameter is the oval's full height in painter lengths, not the plate scale that the
// functions below call h.
QPainterPath ovalOf(QPointF c, double w, double h) { return oval(QRectF(c - QPointF(w / 2, h / 2), QSizeF(w, h))); }
} // namespace

void gate(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF O = a.o();
    // Unlike values handed to a scaling lambda, R, r and g are painter lengths. With h = 100 they
    // are 56, 41.44 and 48.72: outer edge, portal edge and the middle of the ring between them.
    const double R = 0.56 * h, r = 0.74 * R, g = (R + r) / 2;
    a.glow(Art::circ(O, 1.05 * R), plates::at(color, 0.45), 0.16 * h);
    const QPainterPath portal = Art::circ(O, r);
    const QRectF sq(O - QPointF(r, r), QSizeF(2 * r, 2 * r));
    cv.fill(portal, Fill{Art::rad(sq, {Art::lt(a2, 0.6), a2, color, Art::dk(color, 0.45)}, {-0.15, -0.1}, 0.5, {0, 0.25, 0.7, 1.0})});
    cv.save();
    cv.clip(portal);
    // Five closed ripples inside the portal. The largest has radius 5 / 5.5 of r, at most about
    // 0.945 r with its 4 percent wave. Adding k to the phase turns each ripple against its
    // neighbour, and since five whole waves fit one turn, the last point lands on the first.
    for (int k = 1; k <= 5; ++k) {
        QList<QPointF> ring;
        for (int j = 0; j <= 48; ++j) {
            const double t = 2 * kPi * j / 48;
            ring.append(O + dir(t) * (k / 5.5) * r * (1 + 0.04 * std::sin(5 * t + k)));
        }
        cv.stroke(Art::poly(ring), round(plates::at(kWhite, 0.35 - 0.04 * k), std::max(0.016 * h, 0.4)));
    }
    a.glow(Art::circ(O + QPointF(-0.3 * r, -0.3 * r), 0.35 * r), argb(0x66FFFFFF), 0.1 * h);
    cv.restore();
    // The portal is cut out of the disc so that the metal forms a ring and leaves the painted
    // inside visible.
    a.metal(subtract(Art::circ(O, R), portal), true);
    // A dark channel along the ring's centre line, 40 percent of the ring's width, as a bed for
    // the marks.
    cv.stroke(Art::circ(O, g), Art::ln(argb(0x8C000000), 0.4 * (R - r)));
    const double m = 0.022 * h;
    for (int k = 0; k < 36; ++k) {
        // Marks sit every 10 degrees, all shifted by 0.04 radian. Turning by phi plus a quarter
        // turn makes local up point away from the centre, so the triangle's apex at (0, -m) faces
        // outward.
        const double phi = k * kPi / 18 + 0.04;
        a.local(O + g * dir(phi), phi + kPi / 2, [&] {
            QPainterPath mark;
            // The three shapes repeat in turn; 36 is divisible by 3, so the pattern also continues
            // unbroken where the circle closes.
            switch (k % 3) {
            case 0: mark.addRect(QRectF(-0.6 * m, -0.7 * m, 1.2 * m, 1.4 * m)); break;
            case 1: mark = Art::poly({{0, -m}, {0.8 * m, 0.7 * m}, {-0.8 * m, 0.7 * m}}); break;
            default: mark = Art::circ({0, 0}, 0.6 * m); break;
            }
            cv.fill(mark, s.style.chrome[1]);
        });
    }
    for (int k = 0; k < 9; ++k) {
        // Nine clamps 40 degrees apart, starting at the top. The frame is turned by psi itself, so
        // local x points outward: the wide, notched end of the body at x = -0.063 faces the
        // portal.
        const double psi = 2 * kPi * k / 9 - kPi / 2;
        a.local(O + 0.97 * R * dir(psi), psi, [&] {
            auto L = [&](double x, double y) { return QPointF(x, y) * h; };
            const QPainterPath body = Art::poly({L(-0.063, -0.09), L(0.045, -0.0495), L(0.045, 0.0495), L(-0.063, 0.09), L(-0.018, 0)});
            const QPainterPath lamp =
                Art::poly({L(-0.0135, -0.036), L(0.027, -0.027), L(0.027, 0.027), L(-0.0135, 0.036), L(0.0045, 0)});
            s.part(body, s.chrome(body.boundingRect(), false, s.style.rim), 0.022 * h);
            a.glow(lamp, a2, 0.03 * h);
            // The clamp at k = 0, the top one, gets a stronger amount than the other eight and
            // stands out.
            cv.fill(lamp, Art::lt(a2, k == 0 ? 0.7 : 0.35));
        });
    }
}

void dish(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    // B anchors the stand, and P, slightly higher, is the pivot about which the dish turns. The
    // negative tau of about 45 degrees leans the dish to the upper left.
    const QPointF B(0.78 * h, s.midY), P = B + QPointF(0, -0.02 * h);
    const double tau = -0.78;
    auto b = [&](double x, double y) { return B + QPointF(x, y) * h; };
    a.metal(Art::poly({b(-0.08, 0.04), b(0.08, 0.04), b(0.2, 0.5), b(-0.2, 0.5)}), false, true, s.style.rim);
    for (double v : {0.22, 0.36}) {
        // The bars widen with the legs: 0.146 at v = 0.22 and 0.188 at v = 0.36, a little beyond
        // the leg edges on both sides.
        const double w = 0.3 * v + 0.08;
        cv.stroke(line2(b(-w, v), b(w, v)), round(argb(0x59000000), std::max(0.014 * h, 0.4)));
    }
    a.metal(roundRect(QRectF(b(-0.36, 0.48), b(0.36, 0.6)), 0.03 * h));
    // F is the feed point in plate coordinates. It has to match (0, -0.44) in the turned frame
    // used below, where the struts meet and the feed box is centred; change one and the waves and
    // the lamp no longer sit on the feed.
    const QPointF F = P + Art::turned(QPointF(0, -0.44 * h), tau);
    for (int k = 0; k < 3; ++k) {
        const double rr = (0.12 + 0.1 * k) * h;
        QPainterPath arc;
        // The sweep of 1.1 radians begins 0.55 before the dish's axis, -kPi / 2 + tau, so each
        // wave is centred on the direction the dish faces. Radii grow from 0.12 to 0.32 h as the
        // alpha falls from 0.9 to 0.4.
        addArc(arc, QRectF(F - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr)), -kPi / 2 + tau - 0.55, 1.1);
        a.neon(arc, plates::at(a2, 0.9 - 0.25 * k), 0.018 * h);
    }
    a.local(P, tau, [&] {
        auto L = [&](double x, double y) { return QPointF(x, y) * h; };
        QPainterPath bowl;
        bowl.moveTo(L(-0.48, -0.1));
        // A quadratic curve goes only halfway to its control point, so the bowl's lowest point is
        // y = 0.12, not 0.34.
        bowl.quadTo(L(0, 0.34), L(0.48, -0.1));
        bowl.closeSubpath();
        a.solid(bowl, Art::lin(bowl.boundingRect(), {ch[1], ch[2]}), false);
        // The face is 0.96 h wide, exactly the bowl's opening from -0.48 to 0.48, and it is drawn
        // second to hide the bowl's flat top edge.
        const QPainterPath face = ovalOf(L(0, -0.1), 0.96 * h, 0.3 * h);
        s.part(face, Art::rad(face.boundingRect(), {Art::lt(ch[0], 0.5), ch[0], ch[1]}, {0, 0.3}, 0.8), 0.025 * h);
        cv.save();
        cv.clip(face);
        for (double v : {0.33, 0.66})
            cv.stroke(ovalOf(L(0, -0.1 + 0.024 * (1 - v)), 0.96 * v * h, 0.3 * v * h), round(argb(0x40000000), std::max(0.01 * h, 0.4)));
        QPainterPath ribs;
        for (int k = 0; k < 8; ++k) {
            ribs.moveTo(L(0, -0.1));
            // 0.48 and 0.15 are half the face's width and height, which puts the rib ends on its
            // rim.
            ribs.lineTo(L(0.48 * std::cos(k * kPi / 4), -0.1 + 0.15 * std::sin(k * kPi / 4)));
        }
        cv.stroke(ribs, round(argb(0x33000000), std::max(0.008 * h, 0.4)));
        cv.restore();
        for (int sd : {-1, 1}) {
            const QPainterPath strut = line2(L(0.4 * sd, -0.12), L(0, -0.44));
            // Ink first, then a thinner metal line on top, leaving a dark edge along both sides of
            // the strut.
            cv.stroke(strut, round(kInk, std::max(0.03 * h, 0.4)));
            cv.stroke(strut, round(ch[1], std::max(0.014 * h, 0.4)));
        }
        a.metal(roundRect(QRectF(L(-0.05, -0.51), L(0.05, -0.37)), 0.025 * h), false, true, {}, false);
    });
    // Drawn outside the turned frame, using F, and after the feed box so that the light appears on
    // top of it.
    a.glow(Art::circ(F, 0.05 * h), a2, 0.04 * h);
    cv.fill(Art::circ(F, 0.022 * h), Art::lt(a2, 0.6));
}

void galaxy(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2(), a3 = a.a3();
    const QPointF O = a.o();
    const double tau = -0.32;
    // Maps a point of the untilted disc into the plate. It uses the same tau as the a.local calls,
    // so hand-placed stars and framed ovals share one tilt.
    auto plane = [&](double x, double y) { return O + Art::turned(QPointF(x, y), tau); };
    // One generator serves both arms, three draws per star. Changing the star count or the draws
    // per star in the first arm therefore reshuffles the whole second arm.
    Scatter g(idHash(s.style.id) ^ 0x61);
    a.local(O, tau, [&] {
        a.glow(ovalOf({0, 0}, 1.3 * h, 0.65 * h), plates::at(color, 0.35), 0.18 * h);
        a.glow(ovalOf({0, 0}, 0.8 * h, 0.4 * h), plates::at(a2, 0.35), 0.1 * h);
    });
    // Two arms half a turn apart.
    for (double alpha : {0.0, kPi}) {
        QList<QPointF> spine;
        for (int j = 0; j <= 30; ++j) {
            // The radius grows evenly from 0.06 h to 0.58 h while the angle advances 3.4 radians,
            // a little over half a turn. Halving y flattens the spiral to the same 2:1 proportion
            // as the glow ovals.
            const double t = j / 30.0, th = 3.4 * t + alpha + 0.25, rho = (0.06 + 0.52 * t) * h;
            spine.append(plane(rho * std::cos(th), 0.5 * rho * std::sin(th)));
        }
        // Passing false keeps the spine an open line; a closing segment would cut straight back
        // across the disc from the arm's tip to its root.
        const QPainterPath sp = Art::poly(spine, false);
        cv.stroke(sp, Stroke{plates::at(color, 0.45), 0.16 * h, Qt::FlatCap, Qt::MiterJoin, 0.06 * h});
        cv.stroke(sp, Stroke{plates::at(a2, 0.4), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.03 * h});
        // A thin translucent dark copy, shifted right and down, lies over both coloured strokes as
        // a dust lane. Stars follow afterwards and are not dimmed by it.
        cv.stroke(sp.translated(0.025 * h, 0.02 * h), round(argb(0x4D000000), std::max(0.025 * h, 0.4)));
        for (int j = 0; j < 110; ++j) {
            const double t = j / 110.0;
            const double u1 = g.next(), u2 = g.next();
            // With draws between 0 and 1 the angle strays by up to 0.175 radian and the radius by
            // up to 10 percent. The stars leave out the spine's extra 0.25 radian, so they gather
            // along one side of the band instead of its middle.
            const double th = 3.4 * t + alpha + 0.35 * (u1 - 0.5), rho = (0.06 + 0.56 * t) * h * (0.9 + 0.2 * u2);
            const QPointF p = plane(rho * std::cos(th), 0.5 * rho * std::sin(th));
            // Two blends that meet at a2 when t = 0.4, so no colour step shows there: t = 0.2 is
            // halfway through the first blend and t = 0.7 halfway through the second.
            const QColor c = t < 0.4 ? mix(Art::lt(a2, 0.5), a2, t / 0.4) : mix(a2, a3, (t - 0.4) / 0.6);
            // The last factor falls from 1.3 at the core to about 0.7 at the tip, making outer
            // stars smaller.
            const double sz = (0.01 + 0.024 * g.next()) * h * (1.3 - 0.6 * t);
            // Every fifth star first gets a disc three times its radius underneath, a halo for 22
            // stars in each arm.
            if (j % 5 == 0)
                cv.fill(Art::circ(p, 3 * sz), plates::at(c, 0.7), 2 * sz);
            cv.fill(Art::circ(p, sz), c);
        }
    }
    a.glow(Art::circ(O, 0.16 * h), Art::lt(a2, 0.4), 0.08 * h);
    // The core is painted after both arms to cover their inner ends, and its gradient ends at zero
    // alpha so that it has no visible border.
    a.local(O, tau, [&] {
        const QPainterPath core = ovalOf({0, 0}, 0.24 * h, 0.14 * h);
        cv.fill(core, Fill{Art::rad(core.boundingRect(), {kWhite, Art::lt(a2, 0.3), plates::at(a2, 0)})});
    });
    s.specks(QRectF(QPointF(0.05 * h, s.midY - 0.62 * h), QPointF(1.35 * h, s.midY + 0.62 * h)), 5, 101);
}

void asteroid(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const QPointF C(0.68 * h, s.midY + 0.02 * h);
    const double R = 0.46 * h;
    // Every random shape below draws from this one sequence in code order: debris, rock outline,
    // craters, cracks. Moving a block or adding a draw changes all the shapes that come after it.
    Scatter g(idHash(s.style.id) ^ 0x59);
    for (int k = 0; k < 5; ++k) {
        const double u1 = g.next(), u2 = g.next(), u3 = g.next(), u4 = g.next();
        // For draws between 0 and 1 the angles run from 2 to 4.5 radians, which is the left side,
        // away from the crystals at upper right. Distances of 1.15 R to 1.45 R keep the centres
        // clear of the rock.
        const QPointF c = C + (1.15 + 0.3 * u2) * R * dir(2 + 0.55 * k + 0.3 * u1);
        s.part(Art::ngon(c, 5, (0.025 + 0.03 * u3) * h, 3 * u4), QBrush(ch[1]), 0.012 * h);
    }
    QPointF p[16];
    for (int k = 0; k < 16; ++k)
        p[k] = C + (0.84 + 0.16 * g.next()) * R * dir(k * kPi / 8);
    QPainterPath rock;
    rock.setFillRule(Qt::WindingFill);
    // The outline passes through the midpoints between corners and uses the corners as control
    // points, so neighbouring curves share a tangent and no kink appears. At k = 16 the control is
    // p[0] and the end is the midpoint of p[0] and p[1], the starting point, which closes the loop
    // smoothly.
    rock.moveTo((p[0] + p[1]) / 2);
    for (int k = 1; k <= 16; ++k)
        rock.quadTo(p[k % 16], (p[k % 16] + p[(k + 1) % 16]) / 2);
    rock.closeSubpath();
    struct Crystal {
        double beta, L, W;
    };
    // Crystals are drawn before the rock so that it hides their flat bases, which start at 0.6 R.
    // The longest tip lies at 0.6 * 0.46 h + 0.42 h = 0.696 h from the centre, about 0.24 h beyond
    // R.
    for (const Crystal &c : {Crystal{-0.85, 0.42, 0.11}, Crystal{-0.5, 0.34, 0.09}, Crystal{-1.2, 0.3, 0.08}}) {
        a.local(C + 0.6 * R * dir(c.beta), c.beta, [&] {
            // This L is the scaling helper; c.L is the crystal's length. The local x axis runs
            // along the crystal, from base to tip.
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
    // The clip trims craters that reach over the edge and cracks that start near it. The outline
    // stroke at the end comes after the restore so that it is not cut in half.
    cv.save();
    cv.clip(rock);
    for (int k = 0; k < 6; ++k) {
        const double u1 = g.next(), u2 = g.next(), u3 = g.next();
        // With draws between 0 and 1, centres fall in a square reaching 0.65 R to each side of C,
        // and its corners come close to the edge.
        const QPointF c(C.x() + 1.3 * R * (u1 - 0.5), C.y() + 1.3 * R * (u2 - 0.5));
        const double v = (0.05 + 0.07 * u3) * h;
        const QRectF box(c - QPointF(v, 0.8 * v), QSizeF(2 * v, 1.6 * v));
        cv.fill(oval(box), argb(0x40000000));
        QPainterPath lower, upper;
        // Each arc spans 144 degrees, one centred below and one above, with 36 degrees left open
        // at either side. A light lower lip and a dark upper one make the oval read as a hollow.
        addArc(lower, box, kPi / 10, 4 * kPi / 5);
        addArc(upper, box, 11 * kPi / 10, 4 * kPi / 5);
        cv.stroke(lower, round(plates::at(Art::lt(ch[1], 0.35), 0.7), std::max(0.014 * h, 0.4)));
        cv.stroke(upper, round(argb(0x8C000000), std::max(0.014 * h, 0.4)));
    }
    for (int k = 0; k < 3; ++k) {
        // A crack starts near the rim at 0.95 R. Its target T lies 0.6 R from the centre in an
        // independently drawn direction, since 0.6 * E + 0.4 * C moves E inward.
        const QPointF S = C + 0.95 * R * dir(2 * kPi * g.next());
        const QPointF E = C + R * dir(2 * kPi * g.next());
        const QPointF T = 0.6 * E + 0.4 * C;
        QPainterPath crack;
        QPointF cur = S;
        crack.moveTo(cur);
        for (int j = 1; j <= 6; ++j) {
            // Each step covers j / 6 of the distance still left, so the fraction grows from 1/6 to
            // the whole of it at j = 6. The jitter is added afterwards, so the crack ends near T
            // and not exactly on it.
            QPointF next = cur + (T - cur) * (j / 6.0);
            const double u = g.next(), u2 = g.next();
            next += QPointF((u - 0.5) * 0.1 * h, (u2 - 0.5) * 0.1 * h);
            crack.lineTo(next);
            cur = next;
        }
        a.neon(crack, color, 0.02 * h);
    }
    cv.restore();
    cv.stroke(rock, Stroke{plates::at(a2, 0.5), 0.02 * h, Qt::FlatCap, Qt::MiterJoin, 0.02 * h});
}

namespace {
// The one source of the star's position for both pulsar functions. They paint separately, and a
// centre computed in each could pull the beams away from the star.
QPointF pulsarCentre(const Sig &s) { return {0.72 * s.height, s.midY - 0.02 * s.height}; }
// About -129 degrees, which points to the upper left; adding kPi gives the opposite beam at the
// lower right.
constexpr double kBeamAxis = -2.25;
} // namespace

void pulsarBeams(const Art &a) {
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF Z = pulsarCentre(a.s);
    for (double th : {kBeamAxis, kBeamAxis + kPi}) {
        // u runs along the beam and n is u turned by a quarter turn, so adding and subtracting n
        // widens the beam evenly about its axis.
        const QPointF u = dir(th), n(-std::sin(th), std::cos(th));
        const QPointF T = Z + 1.15 * h * u;
        // The beam flares from a half width of 0.02 h at the star to 0.2 h at 1.15 h away.
        const QPainterPath shape = Art::poly({Z + 0.02 * h * n, T + 0.2 * h * n, T - 0.2 * h * n, Z - 0.02 * h * n});
        a.glow(shape, plates::at(color, 0.5), 0.08 * h);
        // The gradient follows the beam from Z to T and reaches zero alpha at T, so the wide flat
        // end of the shape does not show.
        cv.fill(shape, Fill{linear(Z, T, QGradientStops{{0, plates::at(a2, 0.9)}, {0.5, plates::at(color, 0.45)}, {1, plates::at(color, 0)}})});
        // The white core line stops at three quarters of the beam and fades out over its own
        // length.
        const QPointF end = Z + 0.75 * (T - Z);
        cv.stroke(line2(Z, end), Stroke{linear(Z, end, QList<QColor>{kWhite, plates::at(kWhite, 0)}), 0.025 * h, Qt::RoundCap});
    }
}

void pulsar(const Art &a) {
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF Z = pulsarCentre(a.s);
    // The frame's x axis is the beam axis. Each loop is 1.1 r high and centred 0.55 r off that
    // axis, so its edge just touches the star: for r = 0.34 the centre and the half height are
    // both 0.187 h. Larger loops are fainter.
    a.local(Z, kBeamAxis, [&] {
        for (double r : {0.22, 0.34, 0.46})
            for (int sd : {-1, 1})
                cv.stroke(ovalOf(QPointF(0, 0.55 * sd * r) * h, 2.1 * r * h, 1.1 * r * h), Art::ln(plates::at(color, 0.55 - 0.6 * r), 0.014 * h));
    });
    // A further quarter turn sets the oval's long side across the beams.
    a.local(Z, kBeamAxis + kPi / 2, [&] { a.neon(ovalOf({0, 0}, 0.62 * h, 0.16 * h), plates::at(a2, 0.8), 0.016 * h); });
    // Glows run from wide to narrow, with the white disc and sparkle above them; in the opposite
    // order the glows would tint the white.
    a.glow(Art::circ(Z, 0.3 * h), plates::at(color, 0.8), 0.14 * h);
    a.glow(Art::circ(Z, 0.15 * h), Art::lt(a2, 0.4), 0.07 * h);
    cv.fill(Art::circ(Z, 0.075 * h), kWhite);
    cv.fill(sparklePath(Z, 0.34 * h), argb(0xD9FFFFFF));
    for (double t : {0.0, kPi / 2})
        cv.stroke(line2(Z - 0.5 * h * dir(t), Z + 0.5 * h * dir(t)), round(plates::at(Art::lt(a2, 0.6), 0.45), std::max(0.008 * h, 0.4)));
}

void astrolabe(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const QPointF B(0.7 * h, s.midY), C = B + QPointF(0, -0.04 * h);
    // D is the diameter, needed because band takes full widths and heights.
    const double R = 0.48 * h, D = 2 * R;
    auto b = [&](double x, double y) { return B + QPointF(x, y) * h; };
    QPainterPath stem;
    stem.addRect(QRectF(b(-0.04, 0.44), b(0.04, 0.52)));
    a.metal(stem, false, true, {}, false);
    a.metal(roundRect(QRectF(b(-0.26, 0.5), b(0.26, 0.6)), 0.04 * h));
    a.glow(Art::circ(C, 0.4 * R), plates::at(color, 0.7), 0.14 * h);
    // Strokes an oval centred on the origin, so it has to be called inside a.local. Units are
    // mixed: w and H are painter lengths, while the thickness t is a multiple of h. The ink is
    // 0.03 h wider than the metal, a rim of 0.015 h on each side.
    auto band = [&](double w, double H, double t, int n) {
        const QPainterPath o = ovalOf({0, 0}, w, H);
        cv.stroke(o, Art::ln(kInk, (t + 0.03) * h));
        const QRectF g = o.boundingRect().adjusted(-0.05 * h, -0.05 * h, 0.05 * h, 0.05 * h);
        cv.stroke(o, Stroke{linear(g.topLeft(), g.bottomRight(), QList<QColor>{Art::lt(ch[0], 0.4), ch[0], ch[1], ch[2]}), t * h});
        for (int i = 0; i < n; ++i)
            cv.fill(Art::circ(QPointF(std::cos(2 * kPi * i / n) * w / 2, std::sin(2 * kPi * i / n) * H / 2), 0.008 * h), argb(0x99000000));
    };
    // These two bands go down before the centre sphere and so pass behind it. The tilted band
    // further on is drawn after the sphere and passes in front.
    a.local(C, 0, [&] {
        band(0.3 * D, D, 0.04, 12);
        band(D, 0.3 * D, 0.04, 18);
    });
    for (int k = 0; k < 12; ++k)
        cv.stroke(line2(C + 0.26 * R * dir(k * kPi / 6), C + (k % 2 == 0 ? 0.4 : 0.34) * R * dir(k * kPi / 6)),
                  round(plates::at(a2, 0.8), std::max(0.014 * h, 0.4)));
    const double sr = 0.22 * R;
    s.part(Art::circ(C, sr), Art::rad(QRectF(C - QPointF(sr, sr), QSizeF(2 * sr, 2 * sr)), {kWhite, Art::lt(a2, 0.2), color, Art::dk(color, 0.3)}, {-0.3, -0.3}),
           0.02 * h);
    a.local(C, -0.42, [&] { band(D, 0.36 * D, 0.05, 24); });
    // Finds a point on the tilted band by hand: the oval with half axes R and 0.36 R at parameter
    // 0.9, then turned by -0.42. Both the proportion and the tilt must equal those of the band
    // call above or the bead leaves its track.
    const QPointF Q = C + Art::turned(QPointF(R * std::cos(0.9), 0.36 * R * std::sin(0.9)), -0.42);
    a.halo(Q, a2, 0.07 * h, 0.8);
    const double br = 0.045 * h;
    s.part(Art::circ(Q, br), Art::rad(QRectF(Q - QPointF(br, br), QSizeF(2 * br, 2 * br)), {Art::lt(a2, 0.6), a2, Art::dk(a2, 0.4)}, {-0.3, -0.3}),
           0.015 * h);
    // The outer ring follows the bands because their far ends reach R and would otherwise lie
    // across it.
    const QPainterPath ring = Art::circ(C, R);
    cv.stroke(ring, Art::ln(kInk, 0.1 * h));
    const QRectF g = ring.boundingRect().adjusted(-0.05 * h, -0.05 * h, 0.05 * h, 0.05 * h);
    cv.stroke(ring, Stroke{linear(g.topLeft(), g.bottomRight(), QList<QColor>{Art::lt(ch[0], 0.5), ch[0], ch[1], ch[2], ch[1]}), 0.07 * h});
    QPainterPath ticks;
    for (int k = 0; k < 36; ++k) {
        ticks.moveTo(C + (R - 0.03 * h) * dir(k * kPi / 18));
        // Every third tick, one per 30 degrees, crosses the ring from R - 0.03 h to R + 0.03 h;
        // the others stop at its centre line.
        ticks.lineTo(C + (k % 3 == 0 ? R + 0.03 * h : R) * dir(k * kPi / 18));
    }
    cv.stroke(ticks, round(argb(0x8C000000), std::max(0.008 * h, 0.4)));
    for (int k = 0; k < 4; ++k) {
        const QPainterPath knob = Art::circ(C + R * dir(k * kPi / 2), 0.045 * h);
        s.part(knob, s.chrome(knob.boundingRect()));
    }
    const QPointF E = Art::at(C, -0.95, 0.9 * R);
    cv.stroke(line2(C, E), Art::ln(kInk, 0.035 * h));
    cv.stroke(line2(C, E), Art::ln(Art::lt(ch[0], 0.3), 0.016 * h));
    // The pointer's way back from E is -0.95 + kPi, about 2.19. The angles 1.65 and -3.55, the
    // latter equal to 2.73, lie 0.54 radian to either side of it, so the head is symmetrical about
    // the shaft. Changing -0.95 means changing both.
    cv.fill(Art::poly({E, Art::at(E, 1.65, 0.08 * h), Art::at(E, -3.55, 0.08 * h)}), Art::lt(ch[0], 0.3));
}

void wormhole(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QPointF O = a.o();
    const double R = 0.56 * h, q = 0.95 * R;
    // T is the far end of the tunnel. Rings and arms slide from O towards it, and that shift
    // creates the sense of depth.
    const QPointF T = O + QPointF(0.12 * h, -0.03 * h);
    const QColor last = s.style.fill.last();
    cv.fill(Art::circ(O, R), Fill{Art::rad(QRectF(O - QPointF(R, R), QSizeF(2 * R, 2 * R)),
                                           {QColor(Qt::black), plates::at(last, 0.95), plates::at(last, 0)}, {0, 0}, 0.5, {0, 0.75, 1.0})});
    cv.stroke(Art::circ(O, q), Stroke{plates::at(color, 0.35), 0.08 * h, Qt::FlatCap, Qt::MiterJoin, 0.12 * h});
    for (int i = 0; i < 8; ++i) {
        // l runs from 0 to 0.875, so the ring size m shrinks from 0.95 R to 0.25 R. The rings also
        // grow thinner and more opaque as they near T.
        const double l = i / 8.0, m = (0.95 - 0.8 * l) * R;
        cv.stroke(ovalOf(O + QPointF(0.12 * h * l, -0.03 * h * l), 2 * m, 2 * 0.92 * m),
                  round(plates::at(i % 2 == 0 ? color : a2, 0.25 + 0.6 * l), std::max((0.03 - 0.02 * l) * h, 0.4)));
    }
    for (int i = 0; i < 3; ++i) {
        QList<QPointF> pts;
        for (int j = 0; j <= 30; ++j) {
            const double l = j / 30.0;
            // The arm begins at distance q from O and ends 0.12 R from T after turning 4.2
            // radians. That end is inside the black disc of radius 0.16 R drawn later, which hides
            // it. l must not exceed 1, because std::pow of a negative base with exponent 1.15 is
            // not a number.
            pts.append(O + (T - O) * l + (std::pow(1 - l, 1.15) * q + 0.12 * R * l) * dir(4.2 * l + 2 * kPi * i / 3));
        }
        const QPainterPath arm = Art::tube(pts, 0.08 * h, 0.008 * h);
        cv.fill(arm, plates::at(a2, 0.6), 0.04 * h);
        cv.fill(arm, plates::at(Art::lt(a2, 0.35), 0.8));
    }
    a.glow(Art::circ(T, 0.2 * R), Art::lt(a2, 0.4), 0.06 * h);
    // Covers the arms' inner ends; the bright ring around it is slightly larger and hides the
    // disc's edge.
    cv.fill(Art::circ(T, 0.16 * R), QColor(Qt::black));
    cv.stroke(Art::circ(T, 0.17 * R), Art::ln(Art::lt(a2, 0.6), 0.022 * h));
    cv.fill(Art::circ(T + QPointF(-0.06 * R, -0.06 * R), 0.012 * h), argb(0xCCFFFFFF));
}

void comet(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2(), a3 = a.a3();
    const double my = s.midY;
    const QPointF K(1.02 * h, my - 0.14 * h);
    // Shared gradient box for the tail and the streaks. With one box a given x has the same
    // position in both gradients, so they fade together towards the left.
    const QRectF Q(QPointF(-0.05 * h, my - 0.3 * h), QPointF(1.02 * h, my + 0.4 * h));
    Scatter g(idHash(s.style.id) ^ 0x4F);
    QPainterPath tail;
    tail.setFillRule(Qt::WindingFill);
    // The tail's right edge runs from -0.26 h to -0.02 h, centred on the head's offset of -0.14 h.
    // The left edge lies at x = -0.05 h, so the tail continues past x = 0.
    tail.moveTo(1.02 * h, my - 0.26 * h);
    tail.quadTo(0.5 * h, my - 0.2 * h, -0.05 * h, my + 0.05 * h);
    tail.lineTo(-0.05 * h, my + 0.38 * h);
    tail.quadTo(0.55 * h, my + 0.3 * h, 1.02 * h, my - 0.02 * h);
    tail.closeSubpath();
    a.glow(tail, plates::at(a2, 0.5), 0.08 * h);
    cv.fill(tail, Fill{Art::lin(Q, {plates::at(a3, 0), plates::at(a3, 0.45), plates::at(color, 0.7), plates::at(Art::lt(a2, 0.3), 0.95)},
                                {-1, 0}, {1, 0}, {0, 0.4, 0.75, 1.0})});
    for (int i = 0; i < 5; ++i) {
        const QPointF E(-0.05 * h, my - 0.32 * h + 0.07 * h * i);
        // The control points sit 30 and 70 percent of the way from K to E. On their own they would
        // give a straight line; raising the first by 0.02 h adds a slight bend.
        const QPointF K1(0.7 * K.x() + 0.3 * E.x(), 0.7 * K.y() + 0.3 * E.y() - 0.02 * h);
        const QPointF K2(0.3 * K.x() + 0.7 * E.x(), 0.3 * K.y() + 0.7 * E.y());
        // Streaks narrow with the index, from 0.07 h for the uppermost to 0.038 h for the lowest.
        const QPainterPath streak = Art::tube(Art::curve(K, K1, K2, E, 12), (0.07 - 0.008 * i) * h, 0.004 * h);
        cv.fill(streak, Fill{Art::lin(Q, {plates::at(color, 0), plates::at(color, 0.8), Art::lt(color, 0.6)}, {-1, 0}, {1, 0})});
    }
    for (int i = 0; i < 14; ++i) {
        const double u1 = g.next(), u2 = g.next();
        // u1 is the distance behind the head, and it also scales the vertical spread. At u1 = 0 a
        // spark sits at the head's height; at u1 = 1 it has dropped 0.3 h and may stray 0.2 h
        // either way. Size and alpha shrink with it too.
        const QPointF p(1.02 * h - u1 * h, K.y() + 0.3 * u1 * h + (u2 - 0.5) * 0.4 * h * u1);
        const double r = (0.008 + 0.02 * g.next()) * h * (1 - 0.5 * u1);
        cv.fill(Art::circ(p, r), plates::at(Art::lt(a2, 0.5), 1 - 0.7 * u1));
    }
    // The head is painted after the tail, streaks and sparks, which all meet at K, so their ends
    // vanish under its glow.
    a.glow(Art::circ(K, 0.3 * h), plates::at(a2, 0.65), 0.15 * h);
    a.glow(Art::circ(K, 0.16 * h), Art::lt(a2, 0.5), 0.08 * h);
    const double hr = 0.085 * h;
    cv.fill(Art::circ(K, hr), Fill{Art::rad(QRectF(K - QPointF(hr, hr), QSizeF(2 * hr, 2 * hr)), {kWhite, Art::lt(a2, 0.5), a2})});
    cv.fill(sparklePath(K, 0.3 * h), argb(0xCCFFFFFF));
}

void constellation(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2(), a3 = a.a3();
    const QPointF O = a.o();
    const double R = 0.56 * h;
    const QRectF sq(O - QPointF(R, R), QSizeF(2 * R, 2 * R));
    const QPainterPath disc = Art::circ(O, R);
    cv.fill(disc, Fill{Art::rad(sq, {plates::at(mix(s.style.fill.first(), color, 0.2), 0.95), plates::at(s.style.fill.last(), 0.97)})});
    // Keeps the two soft glows and the specks within the disc. The rim stroke waits for the
    // restore, otherwise its outer half would be lost.
    cv.save();
    cv.clip(disc);
    a.glow(Art::circ(O + QPointF(-0.3 * R, 0.2 * R), 0.7 * R), plates::at(color, 0.3), 0.2 * h);
    a.glow(Art::circ(O + QPointF(0.35 * R, -0.3 * R), 0.5 * R), plates::at(a3, 0.25), 0.18 * h);
    for (double k : {0.36, 0.7})
        cv.stroke(Art::circ(O, k * R), Art::ln(plates::at(color, 0.22), 0.01 * h));
    // One stroke per diameter: where they cross at the centre each lays its own coat.
    for (int k = 0; k < 6; ++k)
        cv.stroke(line2(O + R * dir(k * kPi / 6), O - R * dir(k * kPi / 6)), Art::ln(plates::at(color, 0.14), 0.008 * h));
    s.specks(sq.adjusted(0.1 * R, 0.1 * R, -0.1 * R, -0.1 * R), 10, 83);
    cv.restore();
    cv.stroke(disc, Art::ln(plates::at(color, 0.85), 0.025 * h));
    QPainterPath ticks;
    for (int k = 0; k < 48; ++k) {
        // Ticks stand 7.5 degrees apart. Every fourth begins further in, which is every 30
        // degrees, in line with the six diameters.
        ticks.moveTo(O + (k % 4 == 0 ? 0.88 : 0.93) * R * dir(k * kPi / 24));
        ticks.lineTo(O + 0.98 * R * dir(k * kPi / 24));
    }
    cv.stroke(ticks, Art::ln(plates::at(color, 0.6), 0.008 * h));
    // Star positions in units of R from the centre, so each entry has to stay within length 1 to
    // lie on the disc. The line pairs and the bright star below refer to these by index.
    const QPointF table[7] = {{-0.62, 0.2}, {-0.3, -0.1}, {0, 0.12}, {0.28, -0.34}, {0.58, -0.1}, {0.22, 0.44}, {-0.16, 0.52}};
    QPointF S[7];
    for (int i = 0; i < 7; ++i)
        S[i] = O + table[i] * R;
    QPainterPath figure;
    // The pairs form a chain 0-1-2-3-4 and a triangle 2-5-6. Gathering them in one path means the
    // lines are drawn by a single neon call.
    for (auto [i, j] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {2, 5}, {5, 6}, {6, 2}}) {
        figure.moveTo(S[i]);
        figure.lineTo(S[j]);
    }
    a.neon(figure, plates::at(a2, 0.8), 0.014 * h);
    for (int i = 0; i < 7; ++i) {
        // Star 3, at (0.28, -0.34), is the bright one, with a larger disc and glow, a sparkle and
        // a cross of thin lines.
        const bool bright = i == 3;
        a.glow(Art::circ(S[i], (bright ? 0.12 : 0.06) * h), plates::at(a2, 0.9), (bright ? 0.07 : 0.04) * h);
        cv.fill(Art::circ(S[i], (bright ? 0.035 : 0.022) * h), kWhite);
        if (bright) {
            cv.fill(sparklePath(S[i], 0.2 * h), Art::lt(a2, 0.6));
            cv.stroke(line2(S[i] - QPointF(0.28 * h, 0), S[i] + QPointF(0.28 * h, 0)), Art::ln(plates::at(Art::lt(a2, 0.5), 0.6), 0.008 * h));
            cv.stroke(line2(S[i] - QPointF(0, 0.28 * h), S[i] + QPointF(0, 0.28 * h)), Art::ln(plates::at(Art::lt(a2, 0.5), 0.6), 0.008 * h));
        }
    }
}

void station(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    const QPointF O = a.o();
    const double tilt = -0.18;
    auto L = [&](double x, double y) { return QPointF(x, y) * h; };
    a.glow(Art::circ(O, 0.55 * h), plates::at(color, 0.3), 0.2 * h);
    const QPainterPath E = ovalOf({0, 0}, 1.2 * h, 0.48 * h);
    // Draws half of the tilted ring, clipped at local y = 0: the upper half is the far side, the
    // lower half the near side. The body is painted between the two calls, which makes the ring
    // appear to pass around it. It draws about the origin, so both calls need the same a.local
    // frame.
    auto ring = [&](bool back) {
        cv.save();
        cv.clip(back ? QRectF(L(-2, -2), L(2, 0)) : QRectF(L(-2, 0), L(2, 2)));
        cv.stroke(E, Art::ln(kInk, 0.17 * h));
        const QRectF g = E.boundingRect().adjusted(-0.06 * h, -0.06 * h, 0.06 * h, 0.06 * h);
        cv.stroke(E, Stroke{Art::lin(g, back ? QList<QColor>{ch.last(), ch[1]} : QList<QColor>{ch[0], ch[1], ch.last()}), 0.12 * h});
        cv.stroke(ovalOf({0, 0}, 1.27 * h, 0.55 * h), Art::ln(argb(0x59000000), 0.01 * h));
        // Both passes go through all 28 lamps and leave the selection to the clip. The lamps at t
        // = 0 and t = kPi lie on the dividing line, so each pass paints half of them. Far lamps
        // are dimmed to 0.6.
        for (int k = 0; k < 28; ++k) {
            const double t = 2 * kPi * k / 28;
            cv.fill(Art::circ(L(0.6 * std::cos(t), 0.24 * std::sin(t)), 0.016 * h),
                    plates::at(k % 4 == 0 ? a2 : Art::lt(color, 0.3), back ? 0.6 : 1.0));
        }
        if (!back) {
            QPainterPath arc;
            addArc(arc, QRectF(L(-0.57, -0.21), L(0.57, 0.21)), 0.15 * kPi, 0.7 * kPi);
            cv.stroke(arc, Art::ln(argb(0x59FFFFFF), 0.012 * h));
        }
        cv.restore();
    };
    a.local(O, tilt, [&] {
        ring(true);
        for (int k = 0; k < 4; ++k) {
            const double t = kPi / 4 + k * kPi / 2;
            // 0.6 and 0.24 are half the size of E, so spokes end on the ring's centre line, where
            // the later front pass covers the two lower ends.
            const QPainterPath spoke = line2({0, 0}, L(0.6 * std::cos(t), 0.24 * std::sin(t)));
            cv.stroke(spoke, Art::ln(kInk, 0.045 * h));
            cv.stroke(spoke, Art::ln(ch[1], 0.022 * h));
        }
        for (int sd : {-1, 1}) {
            const QRectF panel = sd < 0 ? QRectF(L(-0.42, -0.5), L(-0.06, -0.38)) : QRectF(L(0.06, -0.5), L(0.42, -0.38));
            QPainterPath p;
            p.addRect(panel);
            s.part(p, Art::lin(panel, {Art::lt(s.style.fill.first(), 0.15), s.style.fill.last()}), 0.018 * h);
            QPainterPath cells;
            // The step scales with h like the panel itself, so the number of cells does not depend
            // on the plate's size.
            for (double x = panel.left() + 0.06 * h; x < panel.right(); x += 0.06 * h) {
                cells.moveTo(x, panel.top());
                cells.lineTo(x, panel.bottom());
            }
            cv.stroke(cells, Art::ln(plates::at(color, 0.7), 0.008 * h));
        }
        const QPainterPath truss = roundRect(QRectF(L(-0.06, -0.58), L(0.06, 0.58)), 0.04 * h);
        const QList<QColor> band{ch.last(), ch[0], ch[1], ch.last()};
        s.part(truss, Art::lin(truss.boundingRect(), band, {-1, 0}, {1, 0}));
        for (double y0 : {-0.24, 0.24}) {
            const QPainterPath module = roundRect(QRectF(L(-0.1, y0 - 0.07), L(0.1, y0 + 0.07)), 0.03 * h);
            s.part(module, Art::lin(module.boundingRect(), band, {-1, 0}, {1, 0}), 0.022 * h);
            cv.stroke(line2(L(-0.1, y0), L(0.1, y0)), Art::ln(plates::at(color, 0.8), 0.012 * h));
        }
    });
    // The lamps belong at the truss ends, y = -0.58 and 0.58, but are painted outside the frame,
    // so those points are turned by the same tilt here.
    const QPointF T = O + Art::turned(L(0, -0.58), tilt), B = O + Art::turned(L(0, 0.58), tilt);
    for (auto [p, lamp] : {std::pair{T, a2}, std::pair{B, color}}) {
        cv.fill(Art::circ(p, 0.05 * h), lamp, 0.04 * h);
        cv.fill(Art::circ(p, 0.02 * h), Art::lt(lamp, 0.6));
    }
    a.metal(Art::circ(O, 0.12 * h), false, true, {}, false);
    a.glow(Art::circ(O, 0.07 * h), color, 0.04 * h);
    cv.fill(Art::circ(O, 0.045 * h), Art::lt(a2, 0.5));
    // The near half comes last, over the truss and lower module; calling it any earlier would
    // break the illusion of depth.
    a.local(O, tilt, [&] { ring(false); });
}

void thruster(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    // The anchor is at x = 0, so the x values below are distances from the left edge. The engine
    // sits on the right and fires to the left.
    const QPointF A(0, s.midY);
    auto P = [&](double x, double y) { return A + QPointF(x, y) * h; };
    QPainterPath flame;
    flame.setFillRule(Qt::WindingFill);
    flame.moveTo(P(0.5, -0.36));
    flame.quadTo(P(0.2, -0.3), P(-0.08, -0.1));
    flame.lineTo(P(-0.08, 0.1));
    flame.quadTo(P(0.2, 0.3), P(0.5, 0.36));
    flame.closeSubpath();
    // One gradient box for flame and core, so their fades line up although the core is smaller.
    const QRectF Rf(P(-0.08, -0.36), P(0.5, 0.36));
    a.glow(flame, plates::at(color, 0.75), 0.12 * h);
    cv.fill(flame, Fill{Art::lin(Rf, {plates::at(color, 0), plates::at(color, 0.85), a2}, {-1, 0}, {1, 0}, {0, 0.55, 1.0})});
    QPainterPath core;
    core.moveTo(P(0.5, -0.2));
    core.quadTo(P(0.25, -0.14), P(0.02, 0));
    core.quadTo(P(0.25, 0.14), P(0.5, 0.2));
    core.closeSubpath();
    cv.fill(core, Fill{Art::lin(Rf, {plates::at(Art::lt(a2, 0.3), 0), Art::lt(a2, 0.5), kWhite}, {-1, 0}, {1, 0})});
    // Position, height and alpha of three diamonds in the exhaust, each smaller and fainter the
    // further it is from the nozzle.
    for (auto [x, ht, al] : {std::tuple{0.37, 0.17, 1.0}, std::tuple{0.22, 0.13, 0.75}, std::tuple{0.09, 0.09, 0.5}}) {
        const QPainterPath d = Art::poly({P(x - 0.05, 0), P(x, -ht / 2), P(x + 0.05, 0), P(x, ht / 2)});
        // Each diamond is filled twice, first with the extra 0.03 h argument and then plainly, so
        // a sharp shape lies on top.
        cv.fill(d, plates::at(kWhite, al), 0.03 * h);
        cv.fill(d, plates::at(kWhite, al));
    }
    QPainterPath bell;
    bell.setFillRule(Qt::WindingFill);
    bell.moveTo(P(0.88, -0.17));
    bell.quadTo(P(0.66, -0.2), P(0.48, -0.42));
    bell.lineTo(P(0.48, 0.42));
    bell.quadTo(P(0.66, 0.2), P(0.88, 0.17));
    bell.closeSubpath();
    const QRectF bb = bell.boundingRect();
    // Painted over the flame, whose root at x = 0.5 lies just inside the bell's mouth at 0.48 and
    // is hidden by it.
    a.solid(bell, Art::lin(bb, {mix(ch.last(), color, 0.75), ch.last(), ch[1], ch[0]}, {-1, 0}, {1, 0}, {0, 0.3, 0.7, 1.0}));
    cv.save();
    cv.clip(bell);
    QPainterPath hoops;
    // x is in h-units and takes the values 0.54, 0.61, 0.68, 0.75 and 0.82. The hoops run well
    // past the bell's height and are trimmed by the clip.
    for (double x = 0.54; x < 0.88; x += 0.07) {
        hoops.moveTo(P(x, -0.5));
        hoops.lineTo(P(x, 0.5));
    }
    cv.stroke(hoops, Art::ln(argb(0x40000000), 0.012 * h));
    const QRectF sheen(bb.topLeft(), QPointF(bb.right(), P(0, -0.12).y()));
    cv.fillRect(sheen, Art::lin(sheen, {argb(0x40FFFFFF), argb(0x00FFFFFF)}));
    cv.restore();
    // The oval's height of 0.84 h matches the mouth's edges at -0.42 and 0.42, turning the flat
    // end into an opening seen at an angle.
    const QPainterPath throat = ovalOf(P(0.48, 0), 0.12 * h, 0.84 * h);
    cv.fill(throat, Fill{Art::rad(throat.boundingRect(), {kWhite, Art::lt(a2, 0.3), color, Art::dk(color, 0.3)})});
    cv.stroke(throat, Art::ln(mix(color, argb(0xFFFFB13D), 0.5), 0.03 * h));
    // The housing begins at 0.84 while the bell ends at 0.88, so it has to come second to cover
    // the joint.
    a.metal(roundRect(QRectF(P(0.84, -0.34), P(1.38, 0.34)), 0.06 * h));
    QPainterPath seams;
    for (double x : {0.96, 1.08, 1.2}) {
        seams.moveTo(P(x, -0.32));
        seams.lineTo(P(x, 0.32));
    }
    cv.stroke(seams, Art::ln(argb(0x59000000), 0.016 * h));
    for (int sd : {-1, 1}) {
        // The inner edge at 0.33 lies just within the housing's 0.34, so no gap shows between fin
        // and housing. sd mirrors the shape to the other side.
        const QPainterPath fin = Art::poly({P(0.98, 0.33 * sd), P(0.8, 0.6 * sd), P(0.94, 0.6 * sd), P(1.24, 0.33 * sd)});
        a.solid(fin, s.chrome(fin.boundingRect(), true, s.style.rim));
        cv.stroke(line2(P(1.0, 0.38 * sd), P(0.88, 0.56 * sd)), Art::ln(plates::at(color, 0.9), 0.016 * h));
    }
    for (double y0 : {-0.24, 0.24}) {
        cv.fill(Art::circ(P(0.9, y0), 0.03 * h), kInk);
        cv.fill(Art::circ(P(0.9, y0), 0.018 * h), ch[0]);
    }
    cv.fillRect(QRectF(P(1.0, -0.06), P(1.3, 0.06)), s.style.fill.last());
    // Cells 0.05 wide at a pitch of 0.07 run from 1.02 to 1.28 and fit the slot from 1.0 to 1.3.
    // The first three are lit and the fourth is dim; a fifth would overrun the slot.
    for (int k = 0; k < 4; ++k)
        cv.fillRect(QRectF(P(1.02 + 0.07 * k, -0.035), QSizeF(0.05, 0.07) * h), k < 3 ? Art::lt(a2, 0.3) : plates::at(color, 0.4));
}

} // namespace quorvel::plates::art
