// The winged and insect ornaments of signature plates: the hub and the
// holographic wings, the fairy and dragonfly wings with their orb, and the
// light band both kinds of wing share.

#include "quorvel_screens/me/plates/signature.h"

#include "quorvel_screens/me/plates/art.h"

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
    // The save comes before the move so the destructor's restore undoes both translate and rotate.
    // Use it as a named local: an unnamed one would be destroyed at once, while a named one in a
    // loop body ends with each pass.
    Turned(Canvas &c, QPointF at, double degrees) : canvas(c) {
        canvas.save();
        canvas.translate(at.x(), at.y());
        canvas.rotate(degrees * kPi / 180);
    }
    ~Turned() { canvas.restore(); }
};

QBrush radialAt(QPointF centre, double radius, const QGradientStops &stops, QPointF focal) {
    QRadialGradient g(centre, std::max(radius, 1e-6), focal);
    g.setStops(stops);
    return QBrush(g);
}
} // namespace

void Sig::hub() const {
    const double h = height;
    const QPointF R = root();
    QList<QPointF> pts;
    // Angles from 30 degrees in steps of 60 put corners at the top and bottom. front() draws the
    // hub over the wing roots, which meet 0.1 to 0.12 h left of root(), well inside its 0.36 h.
    for (double a : {30.0, 90.0, 150.0, 210.0, 270.0, 330.0})
        pts.append(R + 0.36 * h * QPointF(std::cos(a * kPi / 180), std::sin(a * kPi / 180)));
    const QPainterPath H = polygon(pts);
    const QRectF rH(R - QPointF(0.36 * h, 0.36 * h), QSizeF(0.72 * h, 0.72 * h));
    shadow(H);
    part(H, chrome(rH));
    catchLight(H, rH);
    canvas.fill(circle(R, 0.2232 * h), style.face.last());
    canvas.fill(circle(R, 0.198 * h), at(style.accent, 0.95), 0.1 * h);
    canvas.fill(circle(R, 0.144 * h), Fill{radial(R, 0.144 * h, QList<QColor>{kWhite, a2(), style.accent})});
}

// Turns the clock into a position along the line. One cycle takes 5 units of motion, and p runs
// from -0.4 to 1.8 in it; the band is drawn only between -0.2 and 1.2 and rests for the remaining
// third or so. With motion 1 and phase 0, f is 0.2 and p is 0.04, just past the start.
void Sig::glint(QPointF from, QPointF to, double phase, const QPainterPath &within, bool spectrum) const {
    if (!motion)
        return;
    double f = *motion / 5 + phase;
    // Subtracting the floor wraps f into 0 to 1 for negative values as well, which fmod would not
    // do.
    f -= std::floor(f);
    const double p = f * 2.2 - 0.4;
    if (p < -0.2 || p > 1.2)
        return;
    const QPointF P = from + (to - from) * p;
    const double len = std::hypot(to.x() - from.x(), to.y() - from.y());
    // Coinciding end points give no direction, and the division below would be by zero.
    if (len <= 0)
        return;
    const QPointF d = (to - from) / len;
    const double h = height;
    const QList<QColor> colours =
        spectrum ? QList<QColor>{argb(0x00FFFFFF), argb(0x4D5FE3FF), argb(0x59FFFFFF), argb(0x4DFF6AD5), argb(0x40FFE94D),
                                 argb(0x00FFFFFF)}
                 : QList<QColor>{argb(0x00FFFFFF), argb(0x26FFFFFF), argb(0x66FFFFFF), argb(0x26FFFFFF), argb(0x00FFFFFF)};
    // Only what the clip lets through is filled: the band cut to the
    // shape's bounds, a pixel wider so its own edges never show.
    const QRectF band = QRectF(P - QPointF(3 * h, 3 * h), QSizeF(6 * h, 6 * h)) &
                        within.boundingRect().adjusted(-0.1 * h - 1, -0.1 * h - 1, 0.1 * h + 1, 0.1 * h + 1);
    if (band.isEmpty())
        return;
    // The gradient is only 0.64 h long while the rectangle may be far larger. Both colour lists
    // start and end with zero alpha, so the area before and after the band stays clear; a new list
    // has to keep that.
    canvas.fillRect(band, linear(P - 0.32 * h * d, P + 0.32 * h * d, colours));
}

void Sig::holoWing(bool upper) const {
    const double h = height, y0 = midY;
    // One formula serves both wings: a flips the sign of y (upward is negative) and z shrinks the
    // lower wing to 82%. The upper tip lies 1.93 h left of K and 0.8 h above the middle, the lower
    // one 1.58 h left and 0.66 h below.
    const double a = upper ? -1 : 1, z = upper ? 1 : 0.82;
    const QPointF K(root().x() - 0.1 * h, y0);
    const double u = 1.36 * h * z, v = h * z;
    // Moving to K, turning and moving back makes the wing swing about its root while the points
    // below stay in plate coordinates. The factor a mirrors the swing between the two wings, and
    // the lower one runs half a radian behind. This save is undone by the matching motion test at
    // the end.
    if (motion) {
        canvas.save();
        canvas.translate(K.x(), K.y());
        canvas.rotate(-a * 0.055 * std::sin(kPi * *motion + (upper ? 0 : -0.5)));
        canvas.translate(-K.x(), -K.y());
    }
    const QPointF T(K.x() - 1.42 * u, y0 + 0.8 * a * v);
    const QList<QPointF> qs = {{K.x() - 1.2 * u, y0 + 0.46 * a * v}, {K.x() - 0.94 * u, y0 + 0.32 * a * v},
                               {K.x() - 0.68 * u, y0 + 0.2 * a * v}, {K.x() - 0.38 * u, y0 + 0.1 * a * v}, K};
    QPainterPath O;
    O.setFillRule(Qt::WindingFill);
    O.moveTo(K);
    O.quadTo(QPointF(K.x() - 0.55 * u, y0 + 0.9 * a * v), T);
    QPointF prev = T;
    for (QPointF q : qs) {
        // The control point is pushed toward the middle line, so each piece of the trailing edge
        // bulges outward as a scallop. The last point is K, which brings the outline back to where
        // it began.
        const QPointF c = (prev + q) / 2 + QPointF(0.04 * h, -0.1 * a * h * z);
        O.quadTo(c, q);
        prev = q;
    }
    O.closeSubpath();
    const QRectF rW = QRectF(T, QPointF(K.x(), y0 + 0.9 * a * v)).normalized();
    canvas.fill(O, at(style.accent, 0.6), 0.12 * h);
    canvas.fill(O, Fill{linear(QPointF(rW.right(), rW.center().y()), QPointF(rW.left(), rW.center().y()),
                               QList<QColor>{at(style.accent, 0.9), at(style.accent, 0.55), at(a2(), 0.2)})});
    canvas.save();
    canvas.clip(O);
    hexes(rW.adjusted(-0.1 * h, -0.1 * h, 0.1 * h, 0.1 * h), at(a2(), 0.35), 0.08 * h, &O);
    QPainterPath ribs;
    // The last entry of qs is K itself and would only add a rib of no length, so it is left out.
    for (QPointF q : {T, qs[0], qs[1], qs[2], qs[3]}) {
        ribs.moveTo(K);
        ribs.lineTo(q);
    }
    canvas.stroke(ribs, Stroke{at(a2(), 0.7), std::max(0.02 * h, 0.5)});
    glint(K, T, upper ? 0 : 0.04, O, true);
    canvas.restore();
    canvas.stroke(O, Stroke{mix(a2(), kWhite, 0.5), std::max(0.035 * h, 0.7), Qt::FlatCap, Qt::RoundJoin});
    if (motion)
        canvas.restore();
}

QPainterPath Sig::featherOutline(double L, double B, double side) {
    QList<QPointF> pts;
    // Unit outline: x runs from root to tip, y in shares of the breadth. With side = -1 the shape
    // is mirrored, so the tip at -0.08 B moves to +0.08 B.
    for (QPointF q : {QPointF(0, -0.2), QPointF(0.28, -0.5), QPointF(0.86, -0.5), QPointF(1.0, -0.08), QPointF(0.84, 0.5),
                      QPointF(0.22, 0.5), QPointF(0, 0.2)})
        pts.append({q.x() * L, q.y() * B * side});
    return polygon(pts);
}

// The soft kind ends at the early return; the rest of the method draws the metal kind. Both assume
// that the canvas already stands at the root with x along the feather, as wings() arranges through
// Turned.
void Sig::feather(bool soft, double L, double B, double side) const {
    const double h = height;
    const QPainterPath O = featherOutline(L, B, side);
    const QRectF rF(QPointF(0, -B / 2), QPointF(L, B / 2));
    if (soft) {
        canvas.fill(O, at(style.accent, 0.5), 0.06 * h);
        canvas.fill(O, Fill{linear(QPointF(0, 0), QPointF(L, 0),
                                   QGradientStops{{0, at(style.accent, 0.9)}, {0.55, at(a2(), 0.55)}, {1, at(a2(), 0.1)}})});
        canvas.save();
        canvas.clip(O);
        QPainterPath barbs;
        // The barbs run from -B to B, twice the feather's breadth, and rely on the clip to end at
        // the outline.
        for (double x = 0.1 * L; x < L; x += 0.07 * h) {
            barbs.moveTo(x, -B);
            barbs.lineTo(x, B);
        }
        canvas.stroke(barbs, Stroke{argb(0x40FFFFFF), std::max(0.012 * h, 0.4)});
        canvas.restore();
        canvas.stroke(O, Stroke{a2(), std::max(0.025 * h, 0.6)});
        return;
    }
    const QPointF top(0, -B / 2), bottom(0, B / 2);
    const QList<QColor> metal{mix(style.chrome.first(), kWhite, 0.4), style.chrome.value(1, style.chrome.first()),
                              style.face.first()};
    // Swapping the gradient's ends with side keeps the light colour on the edge at -0.5 B * side,
    // which wings() turns away from the middle line in both halves.
    part(O, linear(side > 0 ? top : bottom, side > 0 ? bottom : top, metal));
    QPainterPath shaft;
    shaft.moveTo(0.3 * L, -0.36 * B * side);
    shaft.lineTo(0.85 * L, -0.36 * B * side);
    shaft.lineTo(0.96 * L, -0.06 * B * side);
    canvas.stroke(shaft, Stroke{at(style.accent, 0.85), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.05 * h});
    canvas.stroke(shaft, Stroke{a2(), std::max(0.03 * h, 0.6), Qt::FlatCap, Qt::RoundJoin});
    QPainterPath vane;
    vane.moveTo(0.12 * L, 0.06 * B * side);
    vane.lineTo(0.5 * L, 0.06 * B * side);
    vane.lineTo(0.58 * L, 0.22 * B * side);
    vane.lineTo(0.74 * L, 0.22 * B * side);
    canvas.stroke(vane, Stroke{at(style.accent, 0.8), std::max(0.018 * h, 0.5)});
    canvas.fill(circle({0.74 * L, 0.22 * B * side}, std::max(0.028 * h, 0.8)), a2());
    Q_UNUSED(rF);
}

void Sig::blade(double L, double B, double side) const {
    const double h = height;
    // The tip goes to 1.05 L and -0.62 B * side, a little past the nominal length and breadth,
    // which gives the blade its swept point.
    const QPainterPath O = polygon({{0, -0.3 * B * side}, {0.7 * L, -0.5 * B * side}, {1.05 * L, -0.62 * B * side},
                                    {0.78 * L, 0.5 * B * side}, {0, 0.35 * B * side}});
    const QRectF rB(QPointF(0, -B / 2), QPointF(L, B / 2));
    const QPointF top(0, -B / 2), bottom(0, B / 2);
    part(O, linear(side > 0 ? top : bottom, side > 0 ? bottom : top, style.chrome));
    QPainterPath notches;
    for (int i = 0; i < 3; ++i) {
        notches.moveTo((0.16 + 0.08 * i) * L, -0.18 * B * side);
        notches.lineTo((0.21 + 0.08 * i) * L, 0.22 * B * side);
    }
    canvas.stroke(notches, Stroke{argb(0x99000000), std::max(0.025 * h, 0.5)});
    QPainterPath edge;
    edge.moveTo(0.42 * L, -0.18 * B * side);
    edge.lineTo(0.96 * L, -0.5 * B * side);
    canvas.stroke(edge, Stroke{at(style.accent, 0.9), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.05 * h});
    canvas.stroke(edge, Stroke{a2(), std::max(0.028 * h, 0.6), Qt::RoundCap});
    catchLight(O, rB, 0.3);
}

void Sig::solar() const {
    const double h = height;
    const QPointF anchor(root().x() - 0.1 * h, midY);
    for (auto [angle, reach] : {std::pair{196.0, 1.95}, std::pair{164.0, 1.75}}) {
        Turned t(canvas, anchor, angle);
        const QRectF strutBox(QPointF(0, -0.045 * h), QPointF(0.26 * h, 0.045 * h));
        QPainterPath strut;
        strut.addRect(strutBox);
        part(strut, chrome(strutBox));
        canvas.fill(circle({0.2 * h, 0}, 0.07 * h), argb(kOutlineInk));
        canvas.fill(circle({0.2 * h, 0}, 0.05 * h), style.chrome.first());
        // g is the length shared by two panels, each with 0.05 h cut off as a gap. At reach 1.95,
        // g is 1.75 h: the panels run from 0.28 to 1.105 h and from 1.155 to 1.98 h.
        const double g = reach * h - 0.2 * h;
        for (int j = 0; j < 2; ++j) {
            const QRectF frame(QPointF(0.28 * h + j * g / 2, -0.23 * h), QPointF(0.28 * h + (j + 1) * g / 2 - 0.05 * h, 0.23 * h));
            QPainterPath fp;
            fp.addRect(frame);
            part(fp, QBrush(style.chrome.value(1, style.chrome.first())));
            const QRectF cell = frame.adjusted(0.035 * h, 0.035 * h, -0.035 * h, -0.035 * h);
            canvas.fillRect(cell, linear(cell.topLeft(), cell.bottomRight(),
                                         QList<QColor>{mix(style.accent, kWhite, 0.15), style.accent, mix(style.accent, kBlack, 0.55)}));
            const double w = cell.width();
            QPainterPath verticals, horizontals;
            for (double f : {0.25, 0.5, 0.75}) {
                verticals.moveTo(cell.left() + f * w, cell.top());
                verticals.lineTo(cell.left() + f * w, cell.bottom());
                horizontals.moveTo(cell.left(), cell.top() + f * cell.height());
                horizontals.lineTo(cell.right(), cell.top() + f * cell.height());
            }
            canvas.stroke(verticals, Stroke{at(style.chrome.first(), 0.8), std::max(0.02 * h, 0.5)});
            canvas.stroke(horizontals, Stroke{at(a2(), 0.55), std::max(0.012 * h, 0.4)});
            // The glare's lower left corner lies 0.05 w outside the cell, so the clip has to cut
            // it.
            canvas.save();
            canvas.clip(cell);
            canvas.fill(polygon({{cell.left() + 0.15 * w, cell.top()}, {cell.left() + 0.45 * w, cell.top()},
                                 {cell.left() + 0.25 * w, cell.bottom()}, {cell.left() - 0.05 * w, cell.bottom()}}),
                        argb(0x33FFFFFF));
            canvas.restore();
        }
    }
}

void Sig::feathers() const {
    // A places the diamond so that its right corner, 0.36 h further on, ends 0.02 h short of span.
    const double h = height, y0 = midY, A = span - 0.38 * h;
    for (double v : {-1.0, 1.0})
        for (int j = 0; j < 3; ++j) {
            const double L = (1 - 0.2 * j) * h, Wj = (0.24 - 0.02 * j) * h, e = -v;
            const QPainterPath quill = polygon({{0, -Wj / 2 * e}, {0.8 * L, -Wj / 2 * e}, {L, 0.1 * Wj * e}, {0.7 * L, Wj / 2 * e},
                                                {0, Wj / 2 * e}});
            const QRectF box(QPointF(0, -Wj / 2), QPointF(L, Wj / 2));
            // The quills leave the diamond at 18, 34 and 50 degrees from the horizontal, above it
            // for v = -1 and below for v = 1, each 0.2 h shorter than the one before. Their roots
            // lie under the diamond, which has to be painted afterwards.
            Turned t(canvas, QPointF(A - 0.1 * h, y0), 180 - (18 + 16 * j) * v);
            shadow(quill);
            part(quill, chrome(box));
            QPainterPath line;
            line.moveTo(0.12 * L, 0);
            line.lineTo(0.78 * L, 0);
            canvas.stroke(line, Stroke{style.accent, std::max(0.035 * h, 0.6), Qt::RoundCap});
        }
    const QPainterPath G = polygon({{A, y0 - 0.5 * h}, {A + 0.36 * h, y0}, {A, y0 + 0.5 * h}, {A - 0.36 * h, y0}});
    const QRectF rG(QPointF(A - 0.36 * h, y0 - 0.5 * h), QPointF(A + 0.36 * h, y0 + 0.5 * h));
    shadow(G);
    part(G, chrome(rG));
    catchLight(G, rG);
    const QPainterPath J = polygon({{A, y0 - 0.32 * h}, {A + 0.22 * h, y0}, {A, y0 + 0.32 * h}, {A - 0.22 * h, y0}});
    canvas.fill(J, at(style.accent, 0.8), 0.08 * h);
    part(J, linear(rG.topLeft(), rG.bottomRight(), QList<QColor>{mix(a2(), kWhite, 0.5), style.accent, mix(style.accent, kBlack, 0.5)}),
         std::max(0.04 * h, 0.7));
    canvas.fill(polygon({{A, y0 - 0.32 * h}, {A - 0.22 * h, y0}, {A, y0}}), argb(0x59FFFFFF));
    canvas.fill(polygon({{A, y0 + 0.32 * h}, {A + 0.22 * h, y0}, {A, y0}}), argb(0x40000000));
}

// Paints a glow first, then branches: solar and holo have methods of their own and return, while
// angel and blades share the fan below and differ in whether each piece is a feather() or a
// blade().
void Sig::wings() const {
    const double h = height;
    const bool holo = style.sig == int(PlateSig::holo);
    canvas.fill(oval(QRectF(root().x() - 0.9 * h - h, midY - 0.65 * h, 2 * h, 1.3 * h)), at(style.accent, holo ? 0.45 : 0.28),
                0.3 * h);
    if (style.sig == int(PlateSig::solar)) {
        solar();
        return;
    }
    if (holo) {
        holoWing(true);
        holoWing(false);
        return;
    }
    const bool angel = style.sig == int(PlateSig::angel);
    struct Entry {
        double angle, length, breadth;
    };
    // Angles are degrees clockwise on screen from the right, so values above 180 point up and
    // left. Each list goes from steep and short to nearly level and long, and later entries lie on
    // top. For angel the position also matters: the first two become soft feathers.
    const QList<Entry> upper = {{226, 1.0, 0.24}, {213, 1.34, 0.25}, {201, 1.62, 0.26}, {190, 1.8, 0.26}, {181.5, 1.86, 0.25}};
    const QList<Entry> lower = {{134, 0.8, 0.22}, {147, 1.08, 0.23}, {159, 1.34, 0.24}, {170, 1.54, 0.24}, {178, 1.66, 0.23}};
    const QPointF F(root().x() - 0.12 * h, midY);
    for (const QList<Entry> *list : {&upper, &lower})
        for (qsizetype i = 0; i < list->size(); ++i) {
            const Entry &e = (*list)[i];
            const double side = e.angle > 180 ? -1 : 1;
            Turned t(canvas, F, e.angle);
            if (angel)
                feather(i < 2, e.length * h, e.breadth * h, side);
            else
                blade(e.length * h, e.breadth * h, side);
        }
    for (auto [angle, q] : {std::pair{206.0, -1.0}, std::pair{156.0, 1.0}}) {
        Turned t(canvas, QPointF(root().x() - 0.1 * h, midY), angle);
        const QPainterPath covert = polygon({{0, -0.17 * h * q}, {0.7125 * h, -0.1088 * h * q}, {0.95 * h, 0.017 * h * q},
                                             {0.57 * h, 0.17 * h * q}, {0, 0.136 * h * q}});
        part(covert, chrome(QRectF(QPointF(0, -0.17 * h), QPointF(0.95 * h, 0.17 * h))));
        QPainterPath quill;
        quill.moveTo(0.095 * h, -0.068 * h * q);
        quill.lineTo(0.684 * h, -0.0408 * h * q);
        canvas.stroke(quill, Stroke{style.accent, std::max(0.035 * h, 0.6), Qt::RoundCap});
    }
}

void Sig::orb() const {
    const double h = height, r = 0.24 * h;
    const QPointF R = root();
    canvas.fill(circle(R, 0.48 * h), at(style.accent, 0.7), 0.18 * h);
    // The light spot sits high and left: the gradient's centre itself moves
    // there, so the far rim takes the darkest stop.
    const QPointF spot = R + QPointF(-0.084 * h, -0.096 * h);
    part(circle(R, r),
         radialAt(spot, r,
                  QGradientStops{{0, kWhite}, {0.25, a2()}, {0.7, style.accent}, {1, mix(style.accent, kBlack, 0.4)}},
                  spot),
         std::max(0.04 * h, 0.8));
    canvas.fill(sparklePath(R + QPointF(-0.072 * h, -0.084 * h), 0.168 * h), argb(0xE6FFFFFF));
}

void Sig::fairy() const {
    const double h = height;
    const QPointF F(root().x() - 0.1 * h, midY);
    const QColor W = style.accent3.value_or(mix(a2(), argb(0xFFFF6AD5), 0.6));
    // The wings draw alike on every plate of these colours and size, so
    // rows share them; the specks over them are the plate's own.
    const QString key = QStringList{QStringLiteral("fairy"), style.accent.name(QColor::HexArgb), a2().name(QColor::HexArgb),
                                    W.name(QColor::HexArgb), QString::number(h, 'g', 17),
                                    QString::number(F.x(), 'g', 17), QString::number(F.y(), 'g', 17)}
                            .join(QChar(u'\n'));
    const QRectF reach(F - QPointF(2.6 * h, 2 * h), F + QPointF(h, 2 * h));
    // The state text separates the frames of a moving wing, while still ones share one word.
    // Whatever fairyWings() reads must appear in the key or in this text, or plates that differ in
    // it would share one picture. The lambda builds a second Sig because canvas is a reference
    // member; its arguments follow the order of the fields.
    canvas.sharedPart(key, motion ? QString::number(*motion, 'g', 17) : QStringLiteral("still"), reach,
                      [&](Canvas &on) { Sig{on, style, height, midY, span, bodyRect, motion, rootX, emblem, shaderPaint,
                                            paintPattern}.fairyWings(F, W); });
    specks(QRectF(QPointF(0.05 * h, midY - 0.7 * h), QPointF(1.3 * h, midY + 0.7 * h)), 9, 17);
}

void Sig::fairyWings(QPointF F, const QColor &W) const {
    const double h = height;
    struct Wing {
        double angle, length, breadth;
        bool upper;
    };
    for (const Wing &w : {Wing{196, 1.35, 0.42, true}, Wing{164, 1.2, 0.38, false}, Wing{213, 1.75, 0.62, true},
                          Wing{148, 1.45, 0.52, false}}) {
        const double o = w.upper ? -1 : 1, L = w.length * h, B = w.breadth * h, T = o * B;
        // The two short wings lag 0.7 radians behind the long ones. The length of 1.4 is what
        // tells them apart, so a new wing's length also picks its timing.
        const double f = motion ? std::sin(kPi * *motion + (w.length >= 1.4 ? 0 : -0.7)) : 0;
        canvas.save();
        canvas.translate(F.x(), F.y());
        canvas.rotate(w.angle * kPi / 180 - o * 0.07 * f);
        // The squeeze goes from 1 at f = 1 to 0.91 at f = -1. At f = 0 it is 0.955, not 1, so a
        // still wing has to skip it to keep its full breadth.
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
        // k fans the veins out: 0.2 ends at 0.68 L and 0.77 T, 0.95 at 0.98 L and 0.095 T, close
        // to the tip.
        for (double k : {0.2, 0.45, 0.7, 0.95}) {
            veins.moveTo(0, 0);
            veins.quadTo(0.35 * L, 0.25 * k * T, (0.6 + 0.4 * k) * L, (0.95 - 0.9 * k) * T);
        }
        canvas.stroke(veins, Stroke{argb(0x8CFFFFFF), std::max(0.022 * h, 0.5)});
        const QRectF sheen(QPointF(0.2 * L, -B), QPointF(0.42 * L, B));
        canvas.fillRect(sheen, linear(QPointF(sheen.left(), 0), QPointF(sheen.right(), 0),
                                      QList<QColor>{argb(0x00FFFFFF), argb(0x40FFFFFF), argb(0x00FFFFFF)}));
        glint(QPointF(0, 0), QPointF(L, 0), w.upper ? 0 : 0.04, O);
        canvas.restore();
        canvas.stroke(O, Stroke{mix(a2(), kWhite, 0.6), std::max(0.032 * h, 0.7)});
        canvas.restore();
    }
}

void Sig::dragonfly() const {
    const double h = height, u = 0.24 * h;
    const QPointF F(root().x() - 0.15 * h, midY);
    const std::pair<double, double> wings[] = {{197, 1.62}, {163, 1.5}, {187, 1.82}, {173, 1.7}};
    for (int i = 0; i < 4; ++i) {
        const auto [angle, length] = wings[i];
        const double r = angle > 180 ? -1 : 1, L = length * h, rho = r * u;
        // The second pair beats half a period apart from the first, and r mirrors the upper and
        // lower wing of a pair. The turn stays within 0.035 radians, with one beat per unit of
        // motion.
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
        const QRectF rD(QPointF(0, -u), QPointF(L, u));
        canvas.fill(O, at(style.accent, 0.35), 0.08 * h);
        canvas.fill(O, Fill{linear(QPointF(0, 0), QPointF(L, 0),
                                   QList<QColor>{at(style.accent, 0.6), at(a2(), 0.32), at(kWhite, 0.18)})});
        canvas.save();
        canvas.clip(O);
        hexes(rD, at(a2(), 0.4), 0.05 * h, &O);
        // A phase step of 0.03 puts each wing's band 0.15 units of motion ahead of the one before.
        glint(QPointF(0, 0), QPointF(L, 0), 0.03 * i, O);
        canvas.restore();
        QPainterPath vein;
        vein.moveTo(0, 0.18 * rho);
        vein.lineTo(0.92 * L, 0.42 * rho);
        canvas.stroke(vein, Stroke{mix(style.accent, kBlack, 0.55), std::max(0.035 * h, 0.7), Qt::RoundCap});
        // The spot's centre at 0.82 L and 0.38 rho lies almost on the vein, which is at 0.394 rho
        // there.
        canvas.fill(oval(QRectF(0.82 * L - 0.07 * h, 0.38 * rho - 0.035 * h, 0.14 * h, 0.07 * h)), mix(style.accent, kBlack, 0.5));
        canvas.stroke(O, Stroke{at(mix(a2(), kWhite, 0.5), 0.85), std::max(0.025 * h, 0.6)});
        canvas.restore();
    }
}

void Sig::front() const {
    if (!style.sig)
        return;
    // The stored id is a plain int; those without a case here, such as shards, go to artifact()
    // through the default. The test above matters because reading an empty optional is undefined.
    switch (PlateSig(*style.sig)) {
    case PlateSig::angel:
    case PlateSig::solar:
    case PlateSig::blades:
    case PlateSig::holo: hub(); break;
    case PlateSig::fairy:
    case PlateSig::dragonfly: orb(); break;
    case PlateSig::wings: feathers(); break;
    case PlateSig::eclipse: disc(); break;
    case PlateSig::drum: drum(); break;
    case PlateSig::orbit:
        ring(true);
        planet();
        ring(false);
        break;
    case PlateSig::core: core(); break;
    case PlateSig::chevrons: chevrons(); break;
    case PlateSig::sleeve: sleeve(); break;
    case PlateSig::yoke: medallion(); break;
    case PlateSig::herald: heraldFront(); break;
    default: artifact(*this); break;
    }
}

void Sig::behind() const {
    if (!style.sig)
        return;
    // PlateSig::wings has no case here: its ornament is feathers(), called from front(). The
    // method wings() serves the angel, solar, blades and holo plates instead. Splitting the work
    // with front() lets the body, painted in between, hide what lies under it.
    switch (PlateSig(*style.sig)) {
    case PlateSig::angel:
    case PlateSig::solar:
    case PlateSig::blades:
    case PlateSig::holo: wings(); break;
    case PlateSig::fairy: fairy(); break;
    case PlateSig::dragonfly: dragonfly(); break;
    case PlateSig::eclipse: corona(); break;
    case PlateSig::drum: streaks(); break;
    case PlateSig::shards: shards(); break;
    case PlateSig::yoke: leaves(); break;
    case PlateSig::herald: heraldBack(); break;
    default: artifactBehind(*this); break;
    }
}

} // namespace quorvel::plates
