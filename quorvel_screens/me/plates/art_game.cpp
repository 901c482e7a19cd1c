// The game motifs: trophy, loot, d20, potion and coin.

#include "quorvel_screens/me/plates/art.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates::art {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
// fromRgba keeps the alpha byte, 0xF0 or 240 of 255, which the plain QRgb constructor of QColor
// would drop. Ink strokes are therefore slightly translucent and pick up a little of what lies
// under them.
const QColor kInk = QColor::fromRgba(0xF00A0812);

// Points and lengths in h-units about an anchor.
struct Units {
    QPointF A;
    double h;
    // Scales first, then shifts: with A = (100, 50) and h = 40, (0.5, -0.2) becomes (120, 42).
    // Negative y is up, since painter y grows downward.
    QPointF operator()(double x, double y) const { return A + QPointF(x, y) * h; }
    // Takes four edges, not a width and height, so l must be below r and t below b or the
    // rectangle comes out with a negative size.
    QRectF rect(double l, double t, double r, double b) const { return QRectF((*this)(l, t), (*this)(r, b)); }
    // The centre is in h-units like everything else here. Passing a point that has already been
    // through operator() would scale and shift it twice.
    QRectF square(QPointF c, double half) const { return rect(c.x() - half, c.y() - half, c.x() + half, c.y() + half); }
};

QColor lerpWhite(const QColor &c, double t) { return Art::lt(c, t); }
QColor lerpBlack(const QColor &c, double t) { return Art::dk(c, t); }

// Both w and hgt are full extents in painter lengths, not radii and not h-units, so callers
// multiply by h themselves.
QPainterPath ovalAt(QPointF c, double w, double hgt) { return oval(QRectF(c - QPointF(w / 2, hgt / 2), QSizeF(w, hgt))); }
} // namespace

// Painted back to front: foot, plinth, stem, handles, cup, mouth, star. The handles start at x =
// 0.3 and end at x = 0.18, both inside the cup's outline, so the cup has to come after them to
// hide their round ends.
void trophy(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const Units P{a.o(), h};
    const QColor color = a.color(), a2 = a.a2();
    const QList<QColor> &ch = s.style.chrome;
    a.glow(Art::circ(P(0, -0.2), 0.5 * h), plates::at(color, 0.45), 0.16 * h);
    a.metal(Art::poly({P(-0.2, 0.24), P(0.2, 0.24), P(0.28, 0.36), P(-0.28, 0.36)}), false, true, {}, false);
    const QPainterPath plinth = roundRect(P.rect(-0.36, 0.35, 0.36, 0.6), 0.03 * h);
    a.solid(plinth, Art::lin(plinth.boundingRect(), {Art::lt(s.style.fill.first(), 0.15), s.style.fill.last()}));
    const QRectF plate = P.rect(-0.2, 0.41, 0.2, 0.54);
    QPainterPath platePath;
    platePath.addRect(plate);
    s.part(platePath, s.chrome(plate), 0.016 * h);
    for (double y : {0.455, 0.495}) {
        QPainterPath l;
        l.moveTo(P(-0.15, y));
        l.lineTo(P(0.15, y));
        cv.stroke(l, Art::ln(argb(0x66000000), 0.012 * h));
    }
    // The stem runs from 0.04 to 0.25 while the cup ends at 0.05 and the foot starts at 0.24. That
    // 0.01 overlap at either end keeps a gap from opening between the pieces.
    QPainterPath stem;
    stem.addRect(P.rect(-0.045, 0.04, 0.045, 0.25));
    a.metal(stem, false, true, {}, false);
    a.metal(ovalAt(P(0, 0.14), 0.18 * h, 0.09 * h), false, true, {}, false);
    // sd flips the sign of x alone, so one set of control points yields both handles.
    for (int sd : {-1, 1}) {
        QPainterPath handle;
        handle.moveTo(P(0.3 * sd, -0.44));
        handle.cubicTo(P(0.6 * sd, -0.46), P(0.58 * sd, -0.1), P(0.18 * sd, -0.06));
        // A wide dark stroke goes under a 0.06 h metal one, leaving a 0.02 h rim on either side.
        // The 0.4 floor stops the rim from thinning away once h drops below 4.
        cv.stroke(handle, Stroke{kInk, std::max(0.1 * h, 0.4), Qt::RoundCap, Qt::RoundJoin});
        // boundingRect measures the bare curve without its pen. Growing it by 0.05 h makes the
        // gradient box cover the stroke's half width of 0.03 h as well.
        const QRectF b = handle.boundingRect().adjusted(-0.05 * h, -0.05 * h, 0.05 * h, 0.05 * h);
        cv.stroke(handle, Stroke{Art::lin(b, {Art::lt(ch[0], 0.4), ch[1], ch[2]}), 0.06 * h, Qt::RoundCap, Qt::MiterJoin});
    }
    QPainterPath cup;
    cup.setFillRule(Qt::WindingFill);
    cup.moveTo(P(-0.34, -0.5));
    cup.lineTo(P(0.34, -0.5));
    cup.cubicTo(P(0.34, -0.12), P(0.14, 0.02), P(0.07, 0.05));
    cup.lineTo(P(-0.07, 0.05));
    cup.cubicTo(P(-0.14, 0.02), P(-0.34, -0.12), P(-0.34, -0.5));
    cup.closeSubpath();
    a.metal(cup, true);
    // The highlight bar and the dark line overshoot the cup on purpose and are trimmed by the
    // clip. The restore must precede the mouth, whose oval reaches x = 0.35 and y = -0.55, outside
    // the cup path.
    cv.save();
    cv.clip(cup);
    cv.fillRect(P.rect(-0.25, -0.5, -0.17, 0.05), argb(0x59FFFFFF));
    QPainterPath line;
    line.moveTo(P(-0.4, -0.42));
    line.lineTo(P(0.4, -0.42));
    cv.stroke(line, Art::ln(argb(0x59000000), 0.014 * h));
    cv.restore();
    const QPainterPath mouth = ovalAt(P(0, -0.5), 0.7 * h, 0.1 * h);
    cv.fill(mouth, Fill{s.chrome(mouth.boundingRect())});
    // Positive left and top offsets with negative right and bottom ones shrink the box evenly,
    // from 0.7 by 0.1 to 0.65 by 0.05 in h-units, which leaves a metal lip 0.025 h thick.
    const QRectF inner = mouth.boundingRect().adjusted(0.025 * h, 0.025 * h, -0.025 * h, -0.025 * h);
    cv.fill(oval(inner), Art::dk(ch[2], 0.4));
    cv.stroke(mouth, Art::ln(kInk, 0.022 * h));
    const QPainterPath star = Art::starP(P(0, -0.24), 0.13 * h, 0.055 * h);
    a.glow(star, color, 0.05 * h);
    s.part(star, Art::lin(star.boundingRect(), {Art::lt(a2, 0.5), color, Art::dk(color, 0.3)}), 0.02 * h);
    a.glint(P(-0.44, -0.6), 0.08 * h, kWhite);
    a.glint(P(0.48, -0.62), 0.06 * h);
}

// The beam and rays are laid down before the gem, which then covers the beam's lower end at y =
// 0.06 and the inner ends of the rays, 0.3 h from G. Drawing the gem earlier would leave both
// showing across its face.
void loot(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const Units P{a.o(), h};
    const QColor color = a.color(), a2 = a.a2();
    const QRectF beam = P.rect(-0.2, -0.95, 0.2, 0.06);
    QPainterPath grown;
    grown.addRect(beam.adjusted(-0.06 * h, -0.06 * h, 0.06 * h, 0.06 * h));
    a.glow(grown, plates::at(a2, 0.3), 0.1 * h);
    cv.fillRect(beam, Art::lin(beam, {plates::at(a2, 0), plates::at(a2, 0.6)}));
    // The narrow core reuses the gradient box of the wide beam. Both have the same top and bottom,
    // so they fade out at the same height.
    cv.fillRect(P.rect(-0.05, -0.95, 0.05, 0.06), Art::lin(beam, {plates::at(kWhite, 0), plates::at(kWhite, 0.7)}));
    const QPointF G = P(0, 0.06);
    for (int i = 0; i < 10; ++i) {
        // With ten rays the middle index is 4.5, so the angles run from -1.44 to 1.44 radians
        // around straight up. No ray is exactly vertical; the two nearest lie 0.16 to either side.
        // Even indices get the longer reach.
        const double t = (i - 4.5) * 0.32 - kPi / 2, L = i % 2 == 0 ? 0.62 : 0.5;
        QPainterPath ray;
        ray.moveTo(Art::at(G, t, 0.3 * h));
        ray.lineTo(Art::at(G, t, L * h));
        cv.stroke(ray, Art::ln(plates::at(a2, 0.35), 0.014 * h));
    }
    a.glow(ovalAt(P(0, 0.5), 0.9 * h, 0.16 * h), plates::at(color, 0.75), 0.06 * h);
    // These nine points, five along the girdle, three along the top and one tip, feed the outline
    // as well as the facets. Because neighbouring facets share them, the pieces tile the gem
    // without gaps, and moving a point moves everything that touches it.
    const QPointF g[5] = {P(-0.44, -0.06), P(-0.22, -0.06), P(0, -0.06), P(0.22, -0.06), P(0.44, -0.06)};
    const QPointF t[3] = {P(-0.2, -0.28), P(0, -0.28), P(0.2, -0.28)};
    const QPointF tip = P(0, 0.5);
    const QPainterPath outline = Art::poly({g[0], t[0], t[2], g[4], tip});
    a.glow(outline, plates::at(color, 0.85), 0.1 * h);
    struct Facet {
        QList<QPointF> points;
        double shade;
    };
    // The sign of the shade chooses the lightening or the darkening branch below, and its size
    // sets the strength. Upper facets come first, then the four that meet at the tip.
    const Facet facets[] = {{{g[0], t[0], g[1]}, 0.45},       {{g[1], t[0], t[1], g[2]}, 0.6}, {{g[2], t[1], t[2], g[3]}, 0.3},
                            {{g[3], t[2], g[4]}, 0.05},       {{g[0], g[1], tip}, -0.05},      {{g[1], g[2], tip}, 0.15},
                            {{g[2], g[3], tip}, -0.25},       {{g[3], g[4], tip}, -0.5}};
    for (const Facet &f : facets) {
        const QPainterPath path = Art::poly(f.points);
        const double sh = f.shade;
        // A shade of 0.45 gives lerpWhite amounts of 0.60 and 0.225; a shade of -0.5 gives
        // lerpBlack amounts of 0.25 and 0.5. The largest shade, 0.6, reaches 0.75, so a table
        // entry above 0.85 would push the first amount past 1.
        const QList<QColor> colours = sh >= 0 ? QList<QColor>{lerpWhite(color, sh + 0.15), lerpWhite(color, 0.5 * sh)}
                                              : QList<QColor>{lerpBlack(color, 0.5 * -sh), lerpBlack(color, -sh)};
        cv.fill(path, Fill{Art::lin(path.boundingRect(), colours)});
        cv.stroke(path, Art::ln(plates::at(Art::lt(a2, 0.5), 0.7), 0.012 * h));
    }
    // Follows the facets so that the ink covers the outer facet edges, whose strokes spill half
    // their width beyond the gem.
    cv.stroke(outline, Art::ln(kInk, 0.03 * h));
    QPainterPath girdle;
    girdle.moveTo(g[0]);
    girdle.lineTo(g[4]);
    cv.stroke(girdle, Art::ln(Art::lt(a2, 0.6), 0.016 * h));
    Q_UNUSED(s);
    a.glint(t[0] + QPointF(0.04, 0.04) * h, 0.12 * h, kWhite);
    a.glint(P(0.42, -0.36), 0.08 * h);
    a.glint(P(-0.46, 0.24), 0.06 * h);
}

void d20(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const Units P{a.o(), h};
    const QColor color = a.color(), a2 = a.a2();
    // R is in h-units here, so it goes through P unscaled but needs a factor h wherever a painter
    // length is expected.
    const double R = 0.54;
    QPointF V[6];
    // V[0] is the top corner and the index runs clockwise on screen: V[1] upper right, V[3]
    // bottom, V[5] upper left. The face table relies on this order.
    for (int i = 0; i < 6; ++i)
        V[i] = Art::at(P.A, -kPi / 2 + i * kPi / 3, R * h);
    const QPointF T = P(0, -0.5 * R), L = P(-0.6 * R, 0.36 * R), Q = P(0.6 * R, 0.36 * R);
    const QPainterPath hex = Art::ngon(P.A, 6, R * h);
    a.glow(hex, plates::at(color, 0.6), 0.14 * h);
    s.shadow(hex);
    struct Face {
        QPointF p0, p1, p2;
        double shade;
    };
    // Ten triangles that tile the hexagon exactly: the front face T, L, Q and nine around it. The
    // order matters beyond painting, because the dots at the end of the function pick faces by
    // index.
    const Face faces[] = {{T, L, Q, 0.15},       {V[0], V[5], T, 0.55}, {V[0], T, V[1], 0.35}, {V[5], T, L, 0.4},
                          {V[1], Q, T, 0.05},    {V[5], L, V[4], 0.2},  {V[1], V[2], Q, -0.3}, {V[4], L, V[3], -0.2},
                          {V[2], V[3], Q, -0.55}, {L, V[3], Q, -0.35}};
    for (const Face &f : faces) {
        const QPainterPath path = Art::poly({f.p0, f.p1, f.p2});
        const double sh = f.shade;
        const QList<QColor> colours = sh >= 0 ? QList<QColor>{lerpWhite(color, sh), lerpWhite(color, 0.4 * sh)}
                                              : QList<QColor>{lerpBlack(color, 0.6 * -sh), lerpBlack(color, -sh)};
        cv.fill(path, Fill{Art::lin(path.boundingRect(), colours, {-1, -1}, {1, 1})});
        cv.stroke(path, Stroke{plates::at(Art::lt(a2, 0.45), 0.85), std::max(0.016 * h, 0.4), Qt::RoundCap, Qt::RoundJoin});
    }
    cv.stroke(hex, Art::ln(kInk, 0.035 * h));
    s.catchLight(hex, P.square(QPointF(0, 0), R), 0.3);
    // U is the numeral's own grid step, 0.17 * 0.54 = 0.0918 h-units. The lambda n applies U and h
    // together, while the ellipse radii and pen widths must carry U * h explicitly.
    const double U = 0.17 * R;
    const QPointF N = P(0, 0.1 * R);
    auto n = [&](double x, double y) { return N + QPointF(x, y) * U * h; };
    QPainterPath numeral;
    numeral.moveTo(n(-1.75, -0.45));
    numeral.cubicTo(n(-1.7, -1.05), n(-0.35, -1.1), n(-0.35, -0.4));
    numeral.cubicTo(n(-0.35, 0), n(-1.1, 0.4), n(-1.75, 0.95));
    numeral.lineTo(n(-0.25, 0.95));
    // The ellipse begins a new subpath, so no line joins the 2 to the 0 although both live in one
    // path.
    numeral.addEllipse(n(0.95, 0), 0.625 * U * h, 0.95 * U * h);
    // Three passes over one path: a dark copy shifted down, an ink outline, then white. The widths
    // 0.62 and 0.36 leave 0.13 U * h of ink on each side of the white, so the white pass has to be
    // last.
    cv.stroke(numeral.translated(0, 0.015 * h), Art::ln(Art::dk(color, 0.75), 0.62 * U * h));
    cv.stroke(numeral, Art::ln(kInk, 0.62 * U * h));
    cv.stroke(numeral, Art::ln(kWhite, 0.36 * U * h));
    // Entries 1 to 4 are the faces that touch T apart from the front one, and each gets a dot at
    // its centroid, the mean of its corners. Reordering the table would move the dots.
    for (int i = 1; i <= 4; ++i) {
        const Face &f = faces[i];
        cv.fill(Art::circ((f.p0 + f.p1 + f.p2) / 3, 0.016 * h), plates::at(kWhite, 0.6));
    }
    a.glint(V[5] + QPointF(0.08, 0.02) * h, 0.1 * h, kWhite);
}

void potion(const Art &a) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const Units P{QPointF(0.72 * h, s.midY), h};
    const QColor color = a.color(), a2 = a.a2();
    const double rho = 0.36;
    const QPointF B = P(0, 0.16);
    QPainterPath neck;
    // The neck's lower edge is at 0.16 - 0.7 * 0.36 = -0.092, well inside the bulb, whose top is
    // at -0.2. The overlap lets unite merge the two into one outline with no line across the
    // joint.
    neck.addRect(P.rect(-0.09, -0.4, 0.09, 0.16 - 0.7 * rho));
    const QPainterPath F = unite(Art::circ(B, rho * h), neck);
    a.glow(Art::circ(B, 1.3 * rho * h), plates::at(color, 0.55), 0.18 * h);
    QPainterPath cord;
    cord.moveTo(P(-0.09, -0.3));
    cord.quadTo(P(-0.25, -0.34), P(-0.36, -0.22));
    cv.stroke(cord, Art::ln(argb(0xFFB89A6A), 0.014 * h));
    a.local(P(-0.42, -0.16), -0.4, [&] {
        // Inside the callback the origin is already the label's own position, so this second Units
        // is anchored at zero. Using P here would add the flask's anchor again.
        const Units Q{QPointF(0, 0), h};
        const QPainterPath label = Art::poly({Q(0.07, -0.07), Q(0.07, 0.09), Q(-0.11, 0.09), Q(-0.15, 0.01), Q(-0.11, -0.07)});
        a.solid(label, Art::lin(label.boundingRect(), {argb(0xFFFFF6E0), argb(0xFFE6D2A8)}), true, true, 0.018 * h);
        cv.fill(Art::circ(Q(0.035, -0.035), 0.014 * h), argb(0xFF8A6A3A));
        s.mark(Q(-0.04, 0.01), QBrush(Art::dk(color, 0.3)), 0.1 * h);
    });
    cv.fill(F, plates::at(s.style.fill.last(), 0.35));
    // S is the height of the liquid surface: 0.16 - 0.12 * 0.36 = 0.1168, just above the bulb's
    // centre at 0.16.
    const double S = 0.16 - 0.12 * rho;
    cv.save();
    cv.clip(F);
    // A plain rectangle from the surface to the bottom of the bulb; the clip to F gives it the
    // round shape.
    cv.fillRect(P.rect(-rho, S, rho, 0.16 + rho),
                Art::rad(P.square(QPointF(0, 0.16), rho), {Art::lt(a2, 0.3), a2, color, Art::dk(color, 0.5)}, {-0.25, 0.1},
                         0.5, {0, 0.3, 0.7, 1.0}));
    cv.fill(ovalAt(P(0, S), 1.95 * rho * h, 0.08 * h), plates::at(Art::lt(a2, 0.45), 0.85));
    Scatter bubbles(idHash(s.style.id) ^ 103);
    const double ring = std::max(0.01 * h, 0.4);
    for (int i = 0; i < 8; ++i) {
        // Each bubble takes three draws in a fixed order. Separate declarators guarantee that
        // order, whereas calls placed directly in the argument list could be evaluated in another.
        const double u1 = bubbles.next(), u2 = bubbles.next(), u3 = bubbles.next();
        cv.stroke(Art::circ(P(-0.234 + 0.468 * u1, S + 0.05 + 0.324 * u2), (0.015 + 0.03 * u3) * h),
                  Stroke{plates::at(Art::lt(a2, 0.7), 0.8), ring, Qt::RoundCap, Qt::RoundJoin});
    }
    // Centres and radii are in h-units and converted in the loop. The heights S - 0.12, S - 0.24
    // and S - 0.36 put these bubbles above the liquid, climbing towards the neck.
    const std::pair<QPointF, double> rising[] = {{{0.02, S - 0.12}, 0.025}, {{-0.03, S - 0.24}, 0.018}, {{0.01, S - 0.36}, 0.014}};
    for (const auto &[c, r] : rising)
        cv.stroke(Art::circ(P(c.x(), c.y()), r * h), Stroke{plates::at(Art::lt(a2, 0.6), 0.7), ring, Qt::RoundCap, Qt::RoundJoin});
    QPainterPath reflection;
    addArc(reflection, QRectF(B - QPointF(0.8 * rho, 0.8 * rho) * h, QSizeF(1.6 * rho, 1.6 * rho) * h), 1.05 * kPi, 0.35 * kPi);
    cv.stroke(reflection, Art::ln(plates::at(kWhite, 0.7), 0.035 * h));
    cv.fill(Art::circ(B + QPointF(-0.35 * rho, -0.62 * rho) * h, 0.02 * h), argb(0xCCFFFFFF));
    QPainterPath neckLight;
    neckLight.moveTo(P(-0.05, -0.34));
    neckLight.lineTo(P(-0.05, 0.16 - 0.7 * rho));
    cv.stroke(neckLight, Art::ln(argb(0x80FFFFFF), 0.02 * h));
    cv.restore();
    // Stroked after the restore, because the clip to F would cut away the outer half of both
    // lines.
    cv.stroke(F, Art::ln(kInk, 0.04 * h));
    cv.stroke(F, Art::ln(plates::at(Art::lt(a2, 0.6), 0.85), 0.016 * h));
    const QPainterPath cork = roundRect(P.rect(-0.075, -0.58, 0.075, -0.4), 0.025 * h);
    a.solid(cork, Art::lin(cork.boundingRect(), {argb(0xFFD8AE76), argb(0xFFA8783E), argb(0xFF7A5228)}));
    for (QPointF c : {QPointF(-0.03, -0.53), QPointF(0.025, -0.48), QPointF(-0.015, -0.44)})
        cv.fill(Art::circ(P(c.x(), c.y()), 0.01 * h), argb(0x806A4220));
    // The collar spans -0.43 to -0.36 and so covers the joint at -0.4, where the cork meets the
    // neck.
    a.metal(roundRect(P.rect(-0.125, -0.43, 0.125, -0.36), 0.03 * h), false, true, {}, false);
    a.glint(B + QPointF(0.85 * rho, -0.85 * rho) * h, 0.08 * h);
}

namespace {
// p and r are painter lengths, already multiplied by h. The coin's thickness comes from a second
// disc E, shifted right and down, which shows as a crescent beside the face.
void coinAt(const Art &a, QPointF p, double r, bool front) {
    const Sig &s = a.s;
    Canvas &cv = a.canvas();
    const double h = a.h();
    const QList<QColor> &ch = s.style.chrome;
    const QPointF E = p + QPointF(0.045, 0.03) * h;
    const QPainterPath edge = Art::circ(E, r);
    s.shadow(edge);
    s.part(edge, QBrush(Art::dk(ch[1], 0.35)));
    const QPainterPath face = Art::circ(p, r);
    cv.save();
    // Limits the ticks to that crescent. They span 0.9 r to 1.05 r and would otherwise stick out
    // past the rim.
    cv.clip(subtract(edge, face));
    QPainterPath ticks;
    for (int i = 0; i < 60; ++i) {
        const double t = i * kPi / 30;
        ticks.moveTo(Art::at(E, t, 0.9 * r));
        ticks.lineTo(Art::at(E, t, 1.05 * r));
    }
    cv.stroke(ticks, Stroke{argb(0x66000000), std::max(0.01 * h, 0.4), Qt::RoundCap, Qt::RoundJoin});
    cv.restore();
    const QRectF sq(p - QPointF(r, r), QSizeF(2 * r, 2 * r));
    s.part(face, Art::rad(sq, {Art::lt(ch[0], 0.5), ch[0], ch[1], ch[2]}, {-0.4, -0.45}, 1.1, {0, 0.3, 0.7, 1.0}));
    cv.stroke(Art::circ(p, 0.86 * r), Art::ln(plates::at(Art::dk(ch[1], 0.4), 0.8), 0.02 * h));
    // The lighter ring is shifted right and down from the dark one, so the pair looks like a cut
    // groove.
    cv.stroke(Art::circ(p + QPointF(0.008, 0.01) * h, 0.86 * r), Art::ln(plates::at(Art::lt(ch[0], 0.4), 0.6), 0.01 * h));
    // A rear coin stops here with its edge, face and groove; beads, mark and sheen are left for
    // the front one.
    if (!front)
        return;
    // Thirty beads 12 degrees apart. Their radius of 0.77 r sits between the groove at 0.86 r and
    // the inner field at 0.68 r.
    for (int i = 0; i < 30; ++i) {
        const QPointF q = Art::at(p, i * kPi / 15, 0.77 * r);
        cv.fill(Art::circ(q, 0.011 * h), Art::lt(ch[0], 0.3));
        cv.fill(Art::circ(q + QPointF(0.004, 0.005) * h, 0.006 * h), Art::dk(ch[1], 0.3));
    }
    const QRectF field(p - QPointF(0.68 * r, 0.68 * r), QSizeF(1.36 * r, 1.36 * r));
    cv.fill(Art::circ(p, 0.68 * r), Fill{Art::rad(field, {ch[0], ch[1]}, {-0.3, -0.4})});
    s.mark(p, s.chrome(sq), 0.82 * r);
    for (double sx : {-0.5, 0.5})
        cv.fill(Art::starP(p + QPointF(sx * r, 0.05 * r), 0.035 * h, 0.015 * h), Art::lt(ch[0], 0.4));
    cv.save();
    cv.clip(face);
    // The slanted band extends to 1.2 r above and below the centre so that its flat ends fall
    // outside the clip.
    cv.fill(Art::poly({p + QPointF(-0.5 * r, -1.2 * r), p + QPointF(-0.2 * r, -1.2 * r), p + QPointF(0.6 * r, 1.2 * r),
                       p + QPointF(0.3 * r, 1.2 * r)}),
            argb(0x40FFFFFF));
    cv.restore();
    s.catchLight(face, sq, 0.35);
}
} // namespace

void coin(const Art &a) {
    const double h = a.h();
    const Units P{QPointF(0.76 * h, a.s.midY), h};
    const double R = 0.48;
    a.glow(Art::circ(P.A, 1.2 * R * h), plates::at(a.color(), 0.45), 0.16 * h);
    // The rear coin goes first because the discs overlap: the centres are about 0.38 h apart, the
    // radii 0.37 h and 0.48 h.
    coinAt(a, P(-0.36, 0.12), 0.78 * R * h, false);
    coinAt(a, P.A, R * h, true);
    a.glint(P(-0.62 * R, -0.62 * R), 0.1 * h, kWhite);
    a.glint(P(0.7 * R, 0.5 * R), 0.06 * h);
}

} // namespace quorvel::plates::art
