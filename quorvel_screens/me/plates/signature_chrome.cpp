// The orbit, core, chevrons, sleeve and yoke ornaments of signature plates.

#include "quorvel_screens/me/plates/signature.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);

// The align point counts from the box centre in half-widths and half-heights, so {-0.45, -0.5}
// lands 27.5% across and 25% down the box. The radius follows the width alone, and the floor of
// 1e-6 keeps it positive for an empty box.
QBrush radialIn(const QRectF &box, QPointF align, double radiusShare, const QGradientStops &stops) {
    const QPointF focal(box.center().x() + align.x() * box.width() / 2, box.center().y() + align.y() * box.height() / 2);
    QRadialGradient g(focal, std::max(radiusShare * box.width(), 1e-6));
    g.setStops(stops);
    return QBrush(g);
}

QPainterPath arcOn(const QRectF &box, double start, double sweep) {
    QPainterPath p;
    addArc(p, box, start, sweep);
    return p;
}
} // namespace

// Strokes one half of a tilted ellipse around pc(). front() calls it with back true, then
// planet(), then with back false, so the planet covers the far half and the near half covers the
// planet. Another order would break the look of a ring passing round it.
void Sig::ring(bool back) const {
    const double h = height;
    canvas.save();
    canvas.translate(pc().x(), pc().y());
    canvas.rotate(-0.24);
    // The clip comes after the rotation, so the cut runs along the ring's own long axis, not the
    // plate's horizontal. Both calls share the edge y = 0 and must go on using the same tilt, or
    // the halves would not meet.
    canvas.clip(back ? QRectF(QPointF(-2 * h, -2 * h), QPointF(2 * h, 0)) : QRectF(QPointF(-2 * h, 0), QPointF(2 * h, 2 * h)));
    const QRectF box(-0.81 * h, -0.22 * h, 1.62 * h, 0.44 * h);
    const QPainterPath e = oval(box);
    canvas.stroke(e, Stroke{argb(kOutlineInk), 0.13 * h});
    canvas.stroke(e, Stroke{linear(QPointF(box.left(), 0), QPointF(box.right(), 0),
                                   QList<QColor>{style.chrome.first(), a2(), style.chrome.first(), style.chrome.value(1)}),
                            0.08 * h});
    canvas.stroke(e, Stroke{argb(0x66000000), std::max(0.015 * h, 0.5)});
    canvas.restore();
}

void Sig::planet() const {
    const double h = height, b = 0.55 * h;
    const QPointF P = pc();
    const QRectF box(P - QPointF(b, b), QSizeF(2 * b, 2 * b));
    specks(QRectF(QPointF(0, midY - 0.62 * h), QPointF(0.3 * h, midY + 0.62 * h)), 3, 5);
    canvas.fill(circle(P, 1.06 * b), at(a2(), 0.55), 0.16 * h);
    const QPainterPath disc = oval(box);
    part(disc, radialIn(box, {-0.45, -0.5}, 1.25,
                        QGradientStops{{0, mix(style.accent, kWhite, 0.6)}, {0.35, style.accent},
                                       {0.78, mix(style.accent, kBlack, 0.55)}, {1.0, argb(0xFF05040C)}}));
    // The clip is set while the canvas is still in plate coordinates, where disc was built; only
    // then is the canvas moved and tilted. The bands use the ring's angle of -0.24 and reach 1.2 b
    // either way, past the radius b, so the disc's edge trims their ends.
    canvas.save();
    canvas.clip(disc);
    canvas.translate(P.x(), P.y());
    canvas.rotate(-0.24);
    for (auto [top, height_, colour] : {std::tuple{-0.46, 0.1, 0x24FFFFFFu}, std::tuple{-0.14, 0.16, 0x2E000000u},
                                        std::tuple{0.16, 0.08, 0x1FFFFFFFu}, std::tuple{0.36, 0.12, 0x26000000u}})
        canvas.fillRect(QRectF(QPointF(-1.2 * b, top * b), QPointF(1.2 * b, (top + height_) * b)), QBrush(argb(colour)));
    canvas.restore();
    canvas.stroke(arcOn(box.adjusted(0.02 * h, 0.02 * h, -0.02 * h, -0.02 * h), 0.95 * kPi, 0.75 * kPi),
                  Stroke{at(a2(), 0.9), std::max(0.045 * h, 0.8), Qt::RoundCap});
}

void Sig::core() const {
    const double h = height, s = span / 2;
    const QPointF C(s, midY);
    const QRectF box(C - QPointF(s, s), QSizeF(2 * s, 2 * s));
    // The hexagon has corners at 0 and 180 degrees, so hex(s) spans exactly 0 to span in width.
    // The factor 0.92 flattens it: its top and bottom edges lie 0.797 rho from the centre instead
    // of 0.866 rho.
    auto hex = [&](double rho) {
        QList<QPointF> pts;
        for (int n = 0; n < 6; ++n) {
            const double th = n * kPi / 3;
            pts.append({C.x() + rho * std::cos(th), C.y() + 0.92 * rho * std::sin(th)});
        }
        return polygon(pts);
    };
    const QPainterPath shell = hex(s);
    shadow(shell);
    part(shell, chrome(box));
    catchLight(shell, box);
    recess(hex(0.74 * s), box.adjusted(0.26 * s, 0.26 * s, -0.26 * s, -0.26 * s));
    canvas.fill(circle(C, 0.5 * s), at(style.accent, 0.95), 0.16 * h);
    canvas.fill(circle(C, 0.34 * s), Fill{radial(C, 0.34 * s,
                                                 QGradientStops{{0, kWhite}, {0.3, a2()}, {0.72, style.accent}, {1.0, at(style.accent, 0)}})});
    const QRectF arcs(C - QPointF(0.52 * s, 0.52 * s), QSizeF(1.04 * s, 1.04 * s));
    for (int i = 0; i < 3; ++i)
        canvas.stroke(arcOn(arcs, i * 2 * kPi / 3 + 0.35, 1.45), Stroke{a2(), std::max(0.04 * h, 0.7), Qt::RoundCap});
    // Studs go on the four upper and lower corners; the left and right ones stay bare. 0.87 s is
    // halfway between the recess at 0.74 s and the shell at s, and 0.92 repeats the flattening in
    // hex, so the two must change together.
    for (double th : {kPi / 3, 2 * kPi / 3, 4 * kPi / 3, 5 * kPi / 3}) {
        const QPointF at_(s + 0.87 * s * std::cos(th), midY + 0.87 * s * 0.92 * std::sin(th));
        canvas.fill(circle(at_, 0.045 * h), argb(kOutlineInk));
        canvas.fill(circle(at_, 0.03 * h), style.chrome.first());
    }
}

void Sig::chevrons() const {
    const double h = height, y = midY;
    for (int i = 0; i < 2; ++i) {
        // At every height the arm is 0.21 h wide, and the second one is shifted by 0.3 h, which
        // leaves a gap of 0.09 h.
        const double d = 0.3 * h * i;
        const QPainterPath c = polygon({{d, y - 0.56 * h}, {d + 0.21 * h, y - 0.56 * h}, {d + 0.61 * h, y},
                                        {d + 0.21 * h, y + 0.56 * h}, {d, y + 0.56 * h}, {d + 0.4 * h, y}});
        const QRectF box(QPointF(d, y - 0.56 * h), QPointF(d + 0.61 * h, y + 0.56 * h));
        shadow(c);
        part(c, chrome(box));
        catchLight(c, box, 0.3);
        QPainterPath inner;
        inner.moveTo(d + 0.105 * h, y - 0.48 * h);
        inner.lineTo(d + 0.505 * h, y);
        inner.lineTo(d + 0.105 * h, y + 0.48 * h);
        canvas.stroke(inner, Stroke{at(style.accent, 0.8), 0.06 * h, Qt::FlatCap, Qt::MiterJoin, 0.06 * h});
        canvas.stroke(inner, Stroke{a2(), std::max(0.03 * h, 0.6), Qt::FlatCap, Qt::RoundJoin});
    }
}

void Sig::sleeve() const {
    const double h = height, S = span, u = 0.15 * h, y = midY;
    const QPainterPath shell = polygon({{0, y}, {0.36 * h, y - 0.6 * h}, {S, y - 0.6 * h}, {S - 0.2 * h, y + 0.6 * h}, {0.36 * h, y + 0.6 * h}});
    const QRectF box(QPointF(0, y - 0.6 * h), QPointF(S, y + 0.6 * h));
    shadow(shell);
    part(shell, chrome(box));
    catchLight(shell, box);
    // B and E are the top and bottom ends of the panel's right edge. They differ by 0.15 h over a
    // height of 0.9 h, the same slope as the shell's 0.2 h over 1.2 h, and keep 0.1275 h to it.
    // The constants hold only for u = 0.15 h.
    const double B = S - 0.1525 * h, E = S - 0.3025 * h;
    const QPainterPath panel = polygon({{1.55 * u, y}, {0.36 * h + 0.5 * u, y - 0.6 * h + u}, {B, y - 0.6 * h + u},
                                        {E, y + 0.6 * h - u}, {0.36 * h + 0.5 * u, y + 0.6 * h - u}});
    const QRectF pbox(QPointF(1.55 * u, y - 0.6 * h + u), QPointF(B, y + 0.6 * h - u));
    recess(panel, pbox);
    mark(QPointF((1.55 * u + (B + E) / 2) / 2 + 0.02 * h, y), brightInk(pbox), 0.6 * h, false, at(style.accent, 0.55));
}

void Sig::leaves() const {
    const double h = height;
    struct Leaf {
        double angle, length, width, side;
    };
    // Angles are clockwise degrees on screen from the right, so 208 points up and left and 152
    // down and left. For those two, side puts the fuller bulge, W / 2 against W / 4, on the edge
    // facing away from the middle line. The level leaf lies over both.
    for (const Leaf &l : {Leaf{208, 1.14, 0.4, 1}, Leaf{152, 1.14, 0.4, -1}, Leaf{180, 1.0, 0.32, 1}}) {
        const double L = l.length * h, W = l.width * h;
        QPainterPath leaf;
        leaf.setFillRule(Qt::WindingFill);
        leaf.moveTo(0, 0);
        leaf.quadTo(0.42 * L, l.side * W, L, 0);
        leaf.quadTo(0.5 * L, -l.side * W / 2, 0, 0);
        leaf.closeSubpath();
        const QRectF box(QPointF(0, -W), QPointF(L, W));
        canvas.save();
        canvas.translate(1.15 * h, midY);
        canvas.rotate(l.angle * kPi / 180);
        canvas.fill(leaf, at(style.accent, 0.5), 0.14 * h);
        canvas.fill(leaf, Fill{linear(QPointF(0, 0), QPointF(L, 0),
                                      QGradientStops{{0, at(style.accent, 0.95)}, {0.6, at(a2(), 0.55)}, {1.0, at(a2(), 0.12)}})});
        canvas.save();
        canvas.clip(leaf);
        hexes(box, argb(0x47FFFFFF), 0.1 * h);
        canvas.restore();
        canvas.stroke(leaf, Stroke{at(a2(), 0.9), std::max(0.03 * h, 0.7)});
        canvas.restore();
    }
    specks(QRectF(QPointF(0, midY - 0.55 * h), QPointF(0.75 * h, midY + 0.55 * h)), 6, 7);
}

void Sig::medallion() const {
    const double h = height, r = 0.6 * h, e = 1.1 * r;
    const QPointF M = hm();
    for (int s : {-1, 1}) {
        const double y = s < 0 ? bodyRect.top() : bodyRect.bottom();
        // The arm's two inner corners lie 0.996 r and 0.82 r from M, so the disc painted
        // afterwards covers them. At the other end the arm overlaps the body's edge, 0.03 h
        // outside and 0.19 h inside.
        const QPainterPath arm = polygon({{1.3 * h + 0.3 * r, midY + 0.95 * r * s}, {1.3 * h + r + 0.4 * h, y + 0.03 * h * s},
                                          {1.3 * h + r + 0.1 * h, y - 0.19 * h * s}, {1.3 * h + 0.8 * r, midY + 0.2 * r * s}});
        const QRectF box(QPointF(1.3 * h, midY - e), QPointF(1.3 * h + r + 0.45 * h, midY + e));
        shadow(arm);
        part(arm, chrome(box));
        catchLight(arm, box, 0.3);
    }
    const QRectF discBox(M - QPointF(r, r), QSizeF(2 * r, 2 * r));
    const QPainterPath disc = circle(M, r);
    shadow(disc);
    part(disc, chrome(discBox, true));
    canvas.stroke(circle(M, 0.86 * r), Stroke{argb(0x59000000), std::max(0.03 * h, 0.6)});
    // r is 0.6 h, so this ring of 0.08 h reaches from about 0.65 r to 0.79 r. The face at 0.68 r
    // is painted next and overlaps its inner edge, which leaves no gap.
    canvas.stroke(circle(M, 0.72 * r), Stroke{at(style.accent, 0.95), 0.08 * h, Qt::FlatCap, Qt::MiterJoin, 0.08 * h});
    const QRectF faceBox(M - QPointF(0.68 * r, 0.68 * r), QSizeF(1.36 * r, 1.36 * r));
    const QPainterPath face = circle(M, 0.68 * r);
    canvas.fill(face, Fill{radialIn(faceBox, {-0.3, -0.4}, 1.0,
                                    evenStops({mix(style.face.first(), style.accent, 0.45), style.face.first(), style.face.last()}))});
    canvas.save();
    canvas.clip(face);
    hexes(faceBox, at(style.accent, 0.18), 0.09 * h);
    canvas.restore();
    canvas.stroke(face, Stroke{a2(), std::max(0.035 * h, 0.8)});
    mark(M, brightInk(faceBox), e, false, at(style.accent, 0.85));
    canvas.stroke(arcOn(QRectF(M - QPointF(0.93 * r, 0.93 * r), QSizeF(1.86 * r, 1.86 * r)), 1.02 * kPi, kPi / 2),
                  Stroke{argb(0xCCFFFFFF), std::max(0.04 * h, 0.8), Qt::RoundCap});
}

} // namespace quorvel::plates
