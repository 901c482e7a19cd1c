// The dispatch from a signature number to its art motif, and the drawing
// kit the motifs share.

#include "quorvel_screens/me/plates/art.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;

// Differing counts fall back to even spacing, which is also how the default empty list works. A
// gradient with four colours and three stops therefore ignores the stops.
QGradientStops stopsOf(const QList<QColor> &colors, const QList<double> &stops) {
    if (stops.size() != colors.size())
        return evenStops(colors);
    QGradientStops out;
    // Qt ignores gradient stops outside 0 to 1, so positions are clamped rather than lost.
    for (qsizetype i = 0; i < colors.size(); ++i)
        out.append({std::clamp(stops[i], 0.0, 1.0), colors[i]});
    return out;
}

// Maps (-1, -1) to the top left and (1, 1) to the bottom right. In a 100 by 40 rectangle at the
// origin, (1, 0) becomes (100, 20).
QPointF aligned(const QRectF &r, QPointF a) {
    return r.center() + QPointF(a.x() * r.width() / 2, a.y() * r.height() / 2);
}
} // namespace

namespace {
using Painter = void (*)(const Art &);
// An int without a matching enumerator falls to the default and gives null, so callers must check
// before calling through the result.
Painter painterOf(int sig) {
    switch (ArtSig(sig)) {
    case ArtSig::trophy: return art::trophy;
    case ArtSig::loot: return art::loot;
    case ArtSig::d20: return art::d20;
    case ArtSig::potion: return art::potion;
    case ArtSig::coin: return art::coin;
    case ArtSig::gears: return art::gears;
    case ArtSig::cube: return art::cube;
    case ArtSig::helix: return art::helix;
    case ArtSig::radar: return art::radar;
    case ArtSig::drone: return art::drone;
    case ArtSig::cell: return art::cell;
    case ArtSig::hazard: return art::hazard;
    case ArtSig::reticle: return art::reticle;
    case ArtSig::optic: return art::optic;
    case ArtSig::chip: return art::chip;
    case ArtSig::visor: return art::visor;
    case ArtSig::gate: return art::gate;
    case ArtSig::dish: return art::dish;
    case ArtSig::galaxy: return art::galaxy;
    case ArtSig::asteroid: return art::asteroid;
    case ArtSig::pulsar: return art::pulsar;
    case ArtSig::astrolabe: return art::astrolabe;
    case ArtSig::wormhole: return art::wormhole;
    case ArtSig::comet: return art::comet;
    case ArtSig::constellation: return art::constellation;
    case ArtSig::station: return art::station;
    case ArtSig::thruster: return art::thruster;
    case ArtSig::crescent: return art::crescent;
    case ArtSig::lotus: return art::lotus;
    case ArtSig::oni: return art::oni;
    case ArtSig::quill: return art::quill;
    case ArtSig::chalice: return art::chalice;
    case ArtSig::lantern: return art::lantern;
    case ArtSig::hourglass: return art::hourglass;
    case ArtSig::rose: return art::rose;
    case ArtSig::skull: return art::skull;
    case ArtSig::horns: return art::horns;
    case ArtSig::dragonEye: return art::dragonEye;
    case ArtSig::scry: return art::scry;
    case ArtSig::rune: return art::rune;
    default: return nullptr;
    }
}
} // namespace

// Needs both the number range and a painter, so a number added to the range without a case here
// still counts as having no motif.
bool hasArtifact(int sig) { return sig >= kFirstArt && sig <= kLastArt && painterOf(sig); }

// The lookup must pass before the call, since painterOf may return null. The temporary Art holds a
// reference to sig and lives until the painter returns.
void artifact(const Sig &sig) {
    if (!sig.style.sig || !hasArtifact(*sig.style.sig))
        return;
    painterOf(*sig.style.sig)(Art{sig});
}

void artifactBehind(const Sig &sig) {
    if (!sig.style.sig || *sig.style.sig != int(ArtSig::pulsar))
        return;
    art::pulsarBeams(Art{sig});
}

// Without a third accent, the midpoint of the other two is used.
QColor Art::a3() const { return s.style.accent3.value_or(mix(color(), a2(), 0.5)); }

QColor Art::lt(const QColor &c, double t) { return mix(c, QColor(255, 255, 255, 255), t); }
QColor Art::dk(const QColor &c, double t) { return mix(c, QColor(0, 0, 0, 255), t); }

// With y pointing down, a growing angle moves clockwise: 0 is right and π/2 is below p.
QPointF Art::at(QPointF p, double angle, double r) { return p + r * QPointF(std::cos(angle), std::sin(angle)); }

// Turns about the origin, so a vector from another centre must have that centre taken off first.
// (1, 0) turned by π/2 becomes (0, 1), which points down.
QPointF Art::turned(QPointF v, double angle) {
    const double c = std::cos(angle), sn = std::sin(angle);
    return {v.x() * c - v.y() * sn, v.x() * sn + v.y() * c};
}

// The floor keeps fine lines visible on small plates: 0.01 of a 24 pixel height would be just
// 0.24.
Stroke Art::ln(const QColor &c, double w) { return Stroke{c, std::max(w, 0.4), Qt::RoundCap, Qt::RoundJoin}; }

QBrush Art::lin(const QRectF &r, const QList<QColor> &colors, QPointF begin, QPointF end, const QList<double> &stops) {
    QLinearGradient g(aligned(r, begin), aligned(r, end));
    g.setStops(stopsOf(colors, stops));
    return QBrush(g);
}

QBrush Art::rad(const QRectF &r, const QList<QColor> &colors, QPointF center, double radius, const QList<double> &stops) {
    // The radius is a share of the shorter side, so 0.5 reaches the edge of a square. The tiny
    // floor keeps an empty rectangle from giving a zero radius.
    QRadialGradient g(aligned(r, center), std::max(radius * std::min(r.width(), r.height()), 1e-6));
    g.setStops(stopsOf(colors, stops));
    return QBrush(g);
}

QPainterPath Art::poly(const QList<QPointF> &points, bool close) {
    QPainterPath p;
    // The winding rule keeps overlapping parts filled where a tube bends across itself; the
    // odd-even rule would punch holes there.
    p.setFillRule(Qt::WindingFill);
    if (points.isEmpty())
        return p;
    p.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        p.lineTo(points[i]);
    if (close)
        p.closeSubpath();
    return p;
}

QPainterPath Art::circ(QPointF c, double r) { return circle(c, r); }

QPainterPath Art::ngon(QPointF c, int n, double r, double rot, double squash) {
    QList<QPointF> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n + rot;
        pts.append({c.x() + r * std::cos(t), c.y() + squash * r * std::sin(t)});
    }
    return poly(pts);
}

// Ten points, 36 degrees apart from the top, alternate between the outer and inner radius.
QPainterPath Art::starP(QPointF c, double outer, double inner) {
    QList<QPointF> pts;
    for (int i = 0; i < 10; ++i)
        pts.append(at(c, i * kPi / 5 - kPi / 2, i % 2 == 0 ? outer : inner));
    return poly(pts);
}

// Samples a cubic Bézier curve at n + 1 points, both ends included. A count below 1 is raised to
// 1, which avoids dividing by zero.
QList<QPointF> Art::curve(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int n) {
    QList<QPointF> out;
    n = std::max(n, 1);
    for (int k = 0; k <= n; ++k) {
        const double t = double(k) / n, u = 1 - t;
        out.append(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
    return out;
}

// Uses the neighbours on both sides for the direction, and the one existing neighbour at an end. A
// line going right gives (0, 1), so the normal points down. Coinciding neighbours give a zero
// vector instead of a division by zero.
QPointF Art::normal(const QList<QPointF> &points, qsizetype i) {
    const qsizetype m = points.size();
    const QPointF d = points[std::min(i + 1, m - 1)] - points[std::max<qsizetype>(i - 1, 0)];
    double L = std::hypot(d.x(), d.y());
    if (L == 0)
        L = 1;
    return {-d.y() / L, d.x() / L};
}

// Walks down one side of the spine and back along the other, then closes. The width runs evenly
// from w0 to w1: over 3 points from 10 to 6 it is 10, 8, 6. Fewer than two points have no
// direction and give an empty path.
QPainterPath Art::tube(const QList<QPointF> &spine, double w0, double w1) {
    const qsizetype m = spine.size();
    if (m < 2)
        return {};
    QList<QPointF> out;
    auto half = [&](qsizetype i) { return (w0 + double(i) * (w1 - w0) / double(m - 1)) / 2; };
    for (qsizetype i = 0; i < m; ++i)
        out.append(spine[i] + normal(spine, i) * half(i));
    for (qsizetype i = m - 1; i >= 0; --i)
        out.append(spine[i] - normal(spine, i) * half(i));
    return poly(out);
}

// The step draws around (0, 0) in the turned frame; save and restore keep the move from leaking
// into later drawing.
void Art::local(QPointF c, double angle, const std::function<void()> &step) const {
    canvas().save();
    canvas().translate(c.x(), c.y());
    canvas().rotate(angle);
    step();
    canvas().restore();
}

// The shadow goes down before the part and the light after it, so neither is hidden nor covers the
// wrong thing.
void Art::solid(const QPainterPath &path, const QBrush &paint, bool lit, bool shade, std::optional<double> stroke) const {
    if (shade)
        s.shadow(path);
    s.part(path, paint, stroke);
    if (lit)
        s.catchLight(path, path.boundingRect());
}

void Art::metal(const QPainterPath &path, bool diagonal, bool lit, const QList<QColor> &m, bool shade) const {
    solid(path, s.chrome(path.boundingRect(), diagonal, m), lit, shade);
}

// Three strokes from wide to narrow: a blurred halo, the colour and a pale core. For w = 10 they
// are 24, 10 and 4 wide, so w is the width of the middle one.
void Art::neon(const QPainterPath &path, const QColor &colour, double w) const {
    canvas().stroke(path, Stroke{plates::at(colour, 0.7), 2.4 * w, Qt::FlatCap, Qt::MiterJoin, 1.4 * w});
    canvas().stroke(path, ln(colour, w));
    canvas().stroke(path, ln(lt(colour, 0.75), 0.4 * w));
}

void Art::halo(QPointF c, const QColor &colour, double r, double alpha) const {
    glow(circ(c, r), plates::at(colour, alpha), 0.5 * r);
}

void Art::glint(QPointF c, double size, std::optional<QColor> colour) const {
    const QColor k = colour.value_or(a2());
    glow(circ(c, 0.6 * size), plates::at(k, 0.8), 0.5 * size);
    canvas().fill(sparklePath(c, size), lt(k, 0.75));
}

// Built up from the back: halo, faceted body, inner facet line, sparkle. The gradient's centre and
// the sparkle both sit to the upper left, so the light seems to come from one side.
void Art::jewel(QPointF c, const QColor &k, double size) const {
    const double r = size / 2;
    const QPainterPath gem = ngon(c, 6, r, 0, 0.85);
    halo(c, k, 1.6 * r, 0.55);
    const QRectF sq(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
    s.part(gem, rad(sq, {lt(k, 0.7), k, dk(k, 0.45)}, {-0.3, -0.4}, 0.9), std::max(0.03 * h(), 0.6));
    canvas().stroke(ngon(c, 6, 0.5 * r, 0, 0.85), ln(plates::at(lt(k, 0.6), 0.7), 0.012 * h()));
    canvas().fill(sparklePath(c + QPointF(-0.3 * r, -0.3 * r), 0.55 * r), argb(0xE6FFFFFF));
}

void Art::glow(const QPainterPath &path, const QColor &colour, double sigma) const { canvas().fill(path, colour, sigma); }

} // namespace quorvel::plates
