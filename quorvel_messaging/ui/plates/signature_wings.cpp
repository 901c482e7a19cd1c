// The winged and insect ornaments of signature plates: the hub and the
// holographic wings, the fairy and dragonfly wings with their orb, and the
// light band both kinds of wing share.

#include "quorvel_messaging/ui/plates/signature.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);

// Turned by degrees about a point, clockwise on screen.
struct Turned {
    Canvas &canvas;
    Turned(Canvas &c, QPointF at, double degrees) : canvas(c) {
        canvas.save();
        canvas.translate(at.x(), at.y());
        canvas.rotate(degrees * kPi / 180);
    }
    ~Turned() { canvas.restore(); }
};

// The radius is raised to at least 1e-6, so a zero height still gives the gradient a positive
// radius. Unlike the evenly listed colours elsewhere, the stops carry their own positions, and
// focal moves the bright spot off the centre.
QBrush radialAt(QPointF centre, double radius, const QGradientStops &stops, QPointF focal) {
    QRadialGradient g(centre, std::max(radius, 1e-6), focal);
    g.setStops(stops);
    return QBrush(g);
}
} // namespace

// Paints from back to front: shadow, hexagon body, highlight, then three discs on the same centre.
// Corners at 30, 90, 150 degrees and so on put points at the top and bottom and upright sides left
// and right.
void Sig::hub() const {
    const double h = height;
    const QPointF R = root();
    QList<QPointF> pts;
    for (double a : {30.0, 90.0, 150.0, 210.0, 270.0, 330.0})
        pts.append(R + 0.36 * h * QPointF(std::cos(a * kPi / 180), std::sin(a * kPi / 180)));
    const QPainterPath H = polygon(pts);
    // The square around the corner circle, 0.72 of the height each way; the hexagon itself is
    // narrower, about 0.62, as its sides are upright.
    const QRectF rH(R - QPointF(0.36 * h, 0.36 * h), QSizeF(0.72 * h, 0.72 * h));
    shadow(H);
    part(H, chrome(rH));
    catchLight(H, rH);
    canvas.fill(circle(R, 0.2232 * h), style.face.last());
    canvas.fill(circle(R, 0.198 * h), at(style.accent, 0.95), 0.1 * h);
    canvas.fill(circle(R, 0.144 * h), Fill{radial(R, 0.144 * h, QList<QColor>{kWhite, a2(), style.accent})});
}

// Sweeps a band of light from one point to the other, once in 5 units of motion, and draws nothing
// while motion is unset. It fills a large square, so the caller must have clipped the canvas to
// the wing first.
void Sig::glint(QPointF from, QPointF to, double phase, bool spectrum) const {
    if (!motion)
        return;
    double f = *motion / 5 + phase;
    // Leaves the fraction in 0 to 1, also for a negative sum.
    f -= std::floor(f);
    // Runs from -0.4 to 1.8, past both ends, which leaves a pause between sweeps. With motion 2.5
    // and phase 0, f is 0.5 and p is 0.7, so the band shows; at f 0.8, p is 1.36 and nothing is
    // drawn.
    const double p = f * 2.2 - 0.4;
    if (p < -0.2 || p > 1.2)
        return;
    const QPointF P = from + (to - from) * p;
    const double len = std::hypot(to.x() - from.x(), to.y() - from.y());
    // Two equal points have no direction, and the division below would be by zero.
    if (len <= 0)
        return;
    const QPointF d = (to - from) / len;
    const double h = height;
    const QList<QColor> colours =
        spectrum ? QList<QColor>{argb(0x00FFFFFF), argb(0x4D5FE3FF), argb(0x59FFFFFF), argb(0x4DFF6AD5), argb(0x40FFE94D),
                                 argb(0x00FFFFFF)}
                 : QList<QColor>{argb(0x00FFFFFF), argb(0x26FFFFFF), argb(0x66FFFFFF), argb(0x26FFFFFF), argb(0x00FFFFFF)};
    // The gradient spans only 0.64 of the height along the sweep. Its end colours are fully
    // transparent, so the square's edges don't show.
    canvas.fillRect(QRectF(P - QPointF(3 * h, 3 * h), QSizeF(6 * h, 6 * h)), linear(P - 0.32 * h * d, P + 0.32 * h * d, colours));
}

// Draws one wing hinged at K. The sign a is -1 for the upper wing, as y grows downwards, and
// mirrors each vertical offset; z makes the lower wing 0.82 of the upper.
void Sig::holoWing(bool upper) const {
    const double h = height, y0 = midY;
    const double a = upper ? -1 : 1, z = upper ? 1 : 0.82;
    const QPointF K(root().x() - 0.1 * h, y0);
    const double u = 1.36 * h * z, v = h * z;
    if (motion) {
        canvas.save();
        canvas.translate(K.x(), K.y());
        // Moving to K, turning and moving back swings the wing about its hinge. The angle is in
        // radians, at most 0.055 either way, and the lower wing lags by half a radian. The
        // matching restore stands at the end under the same test of motion.
        canvas.rotate(-a * 0.055 * std::sin(kPi * *motion + (upper ? 0 : -0.5)));
        canvas.translate(-K.x(), -K.y());
    }
    const QPointF T(K.x() - 1.42 * u, y0 + 0.8 * a * v);
    // The scalloped edge from the tip back to the hinge; K comes last so that the outline ends
    // where it began.
    const QList<QPointF> qs = {{K.x() - 1.2 * u, y0 + 0.46 * a * v}, {K.x() - 0.94 * u, y0 + 0.32 * a * v},
                               {K.x() - 0.68 * u, y0 + 0.2 * a * v}, {K.x() - 0.38 * u, y0 + 0.1 * a * v}, K};
    QPainterPath O;
    O.setFillRule(Qt::WindingFill);
    O.moveTo(K);
    O.quadTo(QPointF(K.x() - 0.55 * u, y0 + 0.9 * a * v), T);
    QPointF prev = T;
    for (QPointF q : qs) {
        // The control point is the middle of the chord pushed towards the plate's midline, which
        // makes each step a rounded scallop.
        const QPointF c = (prev + q) / 2 + QPointF(0.04 * h, -0.1 * a * h * z);
        O.quadTo(c, q);
        prev = q;
    }
    O.closeSubpath();
    const QRectF rW = QRectF(T, QPointF(K.x(), y0 + 0.9 * a * v)).normalized();
    canvas.fill(O, at(style.accent, 0.6), 0.12 * h);
    canvas.fill(O, Fill{linear(QPointF(rW.right(), rW.center().y()), QPointF(rW.left(), rW.center().y()),
                               QList<QColor>{at(style.accent, 0.9), at(style.accent, 0.55), at(a2(), 0.2)})});
    // The clip holds the pattern, ribs and glint inside the wing. It is undone before the outline
    // is stroked, or the outer half of that line would be cut away.
    canvas.save();
    canvas.clip(O);
    hexes(rW.adjusted(-0.1 * h, -0.1 * h, 0.1 * h, 0.1 * h), at(a2(), 0.35), 0.08 * h);
    QPainterPath ribs;
    // The last of qs is left out: it is K itself, and its rib would have no length.
    for (QPointF q : {T, qs[0], qs[1], qs[2], qs[3]}) {
        ribs.moveTo(K);
        ribs.lineTo(q);
    }
    // The floor keeps ribs visible on small plates: at height 20, 0.02 of it is 0.4, so 0.5 is
    // used.
    canvas.stroke(ribs, Stroke{at(a2(), 0.7), std::max(0.02 * h, 0.5)});
    // A phase of 0.04 puts the lower wing's light 0.2 units of motion ahead of the upper one's.
    glint(K, T, upper ? 0 : 0.04, true);
    canvas.restore();
    canvas.stroke(O, Stroke{mix(a2(), kWhite, 0.5), std::max(0.035 * h, 0.7), Qt::FlatCap, Qt::RoundJoin});
    if (motion)
        canvas.restore();
}

void Sig::wings() const {
    const double h = height;
    const bool holo = style.sig == int(PlateSig::holo);
    // The glow is centred 0.9 of the height left of the root, since the wings reach that way.
    canvas.fill(oval(QRectF(root().x() - 0.9 * h - h, midY - 0.65 * h, 2 * h, 1.3 * h)), at(style.accent, holo ? 0.45 : 0.28),
                0.3 * h);
    if (holo) {
        holoWing(true);
        holoWing(false);
    }
}

// The focal point lies up and left of the centre but well inside the radius, about 0.13 against
// 0.24 of the height, and the sparkle sits close to it as the highlight.
void Sig::orb() const {
    const double h = height, r = 0.24 * h;
    const QPointF R = root();
    canvas.fill(circle(R, 0.48 * h), at(style.accent, 0.7), 0.18 * h);
    part(circle(R, r),
         radialAt(R, r,
                  QGradientStops{{0, kWhite}, {0.25, a2()}, {0.7, style.accent}, {1, mix(style.accent, kBlack, 0.4)}},
                  R + QPointF(-0.084 * h, -0.096 * h)),
         std::max(0.04 * h, 0.8));
    canvas.fill(sparklePath(R + QPointF(-0.072 * h, -0.084 * h), 0.168 * h), argb(0xE6FFFFFF));
}

// Draws four wings, the short pair first so that the long pair lies over it. Each is shaped along
// its own x axis from the hinge and then turned: 180 degrees points left, and larger angles tilt
// upwards. T carries the side's sign, so one outline serves upper and lower wings.
void Sig::fairy() const {
    const double h = height;
    const QPointF F(root().x() - 0.1 * h, midY);
    const QColor W = style.accent3.value_or(mix(a2(), argb(0xFFFF6AD5), 0.6));
    struct Wing {
        double angle, length, breadth;
        bool upper;
    };
    for (const Wing &w : {Wing{196, 1.35, 0.42, true}, Wing{164, 1.2, 0.38, false}, Wing{213, 1.75, 0.62, true},
                          Wing{148, 1.45, 0.52, false}}) {
        const double o = w.upper ? -1 : 1, L = w.length * h, B = w.breadth * h, T = o * B;
        // Wings of length 1.4 or more beat together, and the shorter pair trails them by 0.7
        // radians.
        const double f = motion ? std::sin(kPi * *motion + (w.length >= 1.4 ? 0 : -0.7)) : 0;
        canvas.save();
        canvas.translate(F.x(), F.y());
        canvas.rotate(w.angle * kPi / 180 - o * 0.07 * f);
        // Narrows the wing across its breadth, as the canvas is already turned: the factor is 1 at
        // f = 1 and 0.91 at f = -1.
        if (motion)
            canvas.scale(1, 1 - 0.09 * (0.5 - 0.5 * f));
        QPainterPath O;
        O.setFillRule(Qt::WindingFill);
        O.moveTo(0, 0);
        O.cubicTo(0.25 * L, 1.05 * T, 0.85 * L, T, L, 0.25 * T);
        O.cubicTo(1.04 * L, -0.15 * T, 0.55 * L, -0.28 * T, 0, 0);
        O.closeSubpath();
        canvas.fill(O, at(style.accent, 0.5), 0.12 * h);
        canvas.fill(O, Fill{linear(QPointF(0, 0), QPointF(L, 0),
                                   QGradientStops{{0, at(style.accent, 0.85)}, {0.55, at(a2(), 0.6)}, {1, at(W, 0.45)}})});
        canvas.save();
        canvas.clip(O);
        QPainterPath veins;
        // Fans the veins out from the hinge: k = 0.2 ends at 0.68 L and 0.77 T, near the belly,
        // and k = 0.95 at 0.98 L and 0.095 T, near the tip.
        for (double k : {0.2, 0.45, 0.7, 0.95}) {
            veins.moveTo(0, 0);
            veins.quadTo(0.35 * L, 0.25 * k * T, (0.6 + 0.4 * k) * L, (0.95 - 0.9 * k) * T);
        }
        canvas.stroke(veins, Stroke{argb(0x8CFFFFFF), std::max(0.022 * h, 0.5)});
        // A still band of light, there even without motion. It spans -B to B because T may have
        // either sign.
        const QRectF sheen(QPointF(0.2 * L, -B), QPointF(0.42 * L, B));
        canvas.fillRect(sheen, linear(QPointF(sheen.left(), 0), QPointF(sheen.right(), 0),
                                      QList<QColor>{argb(0x00FFFFFF), argb(0x40FFFFFF), argb(0x00FFFFFF)}));
        glint(QPointF(0, 0), QPointF(L, 0), w.upper ? 0 : 0.04);
        canvas.restore();
        canvas.stroke(O, Stroke{mix(a2(), kWhite, 0.6), std::max(0.032 * h, 0.7)});
        canvas.restore();
    }
    specks(QRectF(QPointF(0.05 * h, midY - 0.7 * h), QPointF(1.3 * h, midY + 0.7 * h)), 9, 17);
}

// Draws four slender wings, the longer, flatter pair last and on top. The index matters as well as
// the values: it picks the beat's phase and staggers the glints.
void Sig::dragonfly() const {
    const double h = height, u = 0.24 * h;
    const QPointF F(root().x() - 0.15 * h, midY);
    const std::pair<double, double> wings[] = {{197, 1.62}, {163, 1.5}, {187, 1.82}, {173, 1.7}};
    for (int i = 0; i < 4; ++i) {
        const auto [angle, length] = wings[i];
        const double r = angle > 180 ? -1 : 1, L = length * h, rho = r * u;
        // The two pairs beat against each other, half a cycle apart, once per unit of motion. At
        // motion 0.25 the first upper wing turns by +0.035 radians and the second by -0.035.
        const double beat = motion ? -r * 0.035 * std::sin(2 * kPi * *motion + (i < 2 ? 0 : kPi)) : 0;
        canvas.save();
        canvas.translate(F.x(), F.y());
        canvas.rotate(angle * kPi / 180 + beat);
        QPainterPath O;
        O.setFillRule(Qt::WindingFill);
        O.moveTo(0, 0.25 * rho);
        O.cubicTo(0.3 * L, 0.62 * rho, 0.85 * L, 0.6 * rho, L, 0.12 * rho);
        O.cubicTo(1.02 * L, -0.3 * rho, 0.6 * L, -0.42 * rho, 0, -0.25 * rho);
        O.closeSubpath();
        // Covers the wing's whole breadth: the curve's control points reach no further than 0.62 u
        // from the axis.
        const QRectF rD(QPointF(0, -u), QPointF(L, u));
        canvas.fill(O, at(style.accent, 0.35), 0.08 * h);
        canvas.fill(O, Fill{linear(QPointF(0, 0), QPointF(L, 0),
                                   QList<QColor>{at(style.accent, 0.6), at(a2(), 0.32), at(kWhite, 0.18)})});
        canvas.save();
        canvas.clip(O);
        hexes(rD, at(a2(), 0.4), 0.05 * h);
        glint(QPointF(0, 0), QPointF(L, 0), 0.03 * i);
        canvas.restore();
        QPainterPath vein;
        vein.moveTo(0, 0.18 * rho);
        vein.lineTo(0.92 * L, 0.42 * rho);
        canvas.stroke(vein, Stroke{mix(style.accent, kBlack, 0.55), std::max(0.035 * h, 0.7), Qt::RoundCap});
        // The dark spot sits on the vein: at 0.82 L the vein runs at about 0.39 rho, and the spot
        // is centred at 0.38.
        canvas.fill(oval(QRectF(0.82 * L - 0.07 * h, 0.38 * rho - 0.035 * h, 0.14 * h, 0.07 * h)), mix(style.accent, kBlack, 0.5));
        canvas.stroke(O, Stroke{at(mix(a2(), kWhite, 0.5), 0.85), std::max(0.025 * h, 0.6)});
        canvas.restore();
    }
}

// The part that belongs over the wings' hinges. Its cases group the styles as behind() does, so a
// new style needs an entry in both; a value without a case draws nothing.
void Sig::front() const {
    if (!style.sig)
        return;
    switch (PlateSig(*style.sig)) {
    case PlateSig::angel:
    case PlateSig::solar:
    case PlateSig::blades:
    case PlateSig::holo: hub(); break;
    case PlateSig::fairy:
    case PlateSig::dragonfly: orb(); break;
    default: break;
    }
}

void Sig::behind() const {
    if (!style.sig)
        return;
    switch (PlateSig(*style.sig)) {
    case PlateSig::angel:
    case PlateSig::solar:
    case PlateSig::blades:
    case PlateSig::holo: wings(); break;
    case PlateSig::fairy: fairy(); break;
    case PlateSig::dragonfly: dragonfly(); break;
    default: break;
    }
}

} // namespace quorvel::plates
