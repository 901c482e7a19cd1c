// The effects drawn from shapes when no sprite pictures were loaded.
#include "quorvel_screens/effects/effect_painter.h"

#include "quorvel_screens/effects/device_pixels.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace quorvel::effects {

namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kPi = std::numbers::pi;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// An alpha outside 0 to 1 is clamped, so callers may pass the plain result of their fading sums.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(clamp01(a)));
    return c;
}

// A line from a to b, r on either side, with semicircular caps, as one
// closed outline.
void addCapsule(QPainterPath &path, QPointF a, QPointF b, double r) {
    QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // When both ends coincide there is no direction to take, so the angle is 0 and the two caps
    // close into a disc.
    const double base = len > 1e-9 ? std::atan2(d.y(), d.x()) : 0.0;
    constexpr int kSteps = 4; // per quarter turn of a cap
    bool first = true;
    for (int cap = 0; cap < 2; ++cap) {
        const QPointF c = cap == 0 ? b : a;
        // The first cap goes half a turn round b and the second the other half round a, in steps
        // of 22.5 degrees. The long sides need no code of their own: they are the lines joining
        // one cap's last point to the next one's first.
        const double from = base - kPi / 2 + cap * kPi;
        for (int i = 0; i <= 2 * kSteps; ++i) {
            const double th = from + kPi * i / (2 * kSteps);
            const QPointF p(c.x() + std::cos(th) * r, c.y() + std::sin(th) * r);
            if (first) {
                path.moveTo(p);
                first = false;
            } else {
                path.lineTo(p);
            }
        }
    }
    path.closeSubpath();
}

// Thin round-capped rays drawn straight into small pictures in device
// pixels, each blended in one piece. Filling a ray's outline hands the
// blending of its many short spans to worker threads, and waking them costs
// more than the drawing; a picture of one ray is blended on this thread.
class RayPictures {
public:
    // Else the rays are filled as outlines.
    static bool fits(const QPainter &c) { return drawsByScaleAndShift(c); }

    // The transforms are read once, so an instance serves only while the painter keeps the
    // transform it had here. draw() changes it between save() and restore() for that reason.
    explicit RayPictures(const QPainter &c)
        : _to(c.deviceTransform()), _scale(std::abs(_to.m11())),
          _unscaled(devicePixelsWorld(c)) {}

    // A line from a to b, r on either side, with round caps, in ink.
    void draw(QPainter &c, QPointF a, QPointF b, double r, const QColor &ink) {
        a = _to.map(a);
        b = _to.map(b);
        const double reach = r * _scale + 0.5; // coverage falls off over the last pixel
        const int x0 = int(std::floor(std::min(a.x(), b.x()) - reach));
        const int y0 = int(std::floor(std::min(a.y(), b.y()) - reach));
        const int x1 = int(std::ceil(std::max(a.x(), b.x()) + reach));
        const int y1 = int(std::ceil(std::max(a.y(), b.y()) + reach));
        const int w = x1 - x0, h = y1 - y0;
        if (w <= 0 || h <= 0)
            return;
        // The picture only grows and is used again for the next ray. Old pixels may remain outside
        // w by h, but the rows are cleared up to w and only that part is drawn.
        if (_picture.width() < w || _picture.height() < h)
            _picture = QImage(std::max(w, _picture.width()), std::max(h, _picture.height()),
                              QImage::Format_ARGB32_Premultiplied);
        const QRgb premul = qPremultiply(ink.rgba());
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double len2 = dx * dx + dy * dy;
        const double inner = reach - 1; // fully covered within this distance
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(_picture.scanLine(y));
            std::fill(line, line + w, QRgb(0));
            const double py = y0 + y + 0.5 - a.y();
            // Only the stretch of the line within reach of this row can cover it.
            double tLo = 0, tHi = 1;
            // Finds the part of the line whose height is within reach of this row. With dy = 20,
            // reach = 1.8 and a row 10 below a, t runs from 0.41 to 0.59. A rising line gives the
            // two ends in reverse, hence the swap; a nearly level one keeps its whole length, as
            // dividing by dy would be useless.
            if (std::abs(dy) > 1e-9) {
                tLo = std::clamp((py - reach) / dy, 0.0, 1.0);
                tHi = std::clamp((py + reach) / dy, 0.0, 1.0);
                if (tLo > tHi)
                    std::swap(tLo, tHi);
            }
            const double sx = a.x() - x0 - 0.5;
            // The stretch becomes a range of columns, widened by reach on both sides and cut to
            // the picture. Columns outside it keep the clear value filled in above.
            const int from = std::max(0, int(std::floor(sx + std::min(tLo * dx, tHi * dx) - reach)));
            const int to = std::min(w, int(std::ceil(sx + std::max(tLo * dx, tHi * dx) + reach)) + 1);
            for (int x = from; x < to; ++x) {
                const double px = x0 + x + 0.5 - a.x();
                // t marks the nearest point of the line to this pixel's centre. Clamping it to the
                // ends is what rounds the caps, and a line of no length becomes a dot.
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                const double d2 = ex * ex + ey * ey;
                // Squared distances settle the pixels wholly outside or inside, so the square root
                // is taken only for those on the soft edge.
                if (d2 >= reach * reach)
                    continue;
                if (d2 <= inner * inner) {
                    line[x] = premul;
                    continue;
                }
                // Coverage falls from 256 to 0 over the last pixel: with reach 1.8, a distance of
                // 1.3 gives about 128, half the ink.
                const int cover = int((reach - std::sqrt(d2)) * 256);
                line[x] = cover >= 256 ? premul : coverOf(premul, cover);
            }
        }
        // Drawn with no scale left between the picture and the device.
        c.save();
        c.setWorldTransform(_unscaled);
        c.drawImage(QPoint(x0, y0), _picture, QRect(0, 0, w, h));
        c.restore();
    }

private:
    // Works on two channels at once, each with eight spare bits above it, so a product with cover
    // up to 256 cannot spill into its neighbour. A channel of 200 at cover 128 gives (25600 + 128)
    // >> 8 = 100. Colour channels and alpha shrink together, as the premultiplied format requires.
    static QRgb coverOf(QRgb p, int cover) {
        // Every channel times cover / 256, rounded.
        const quint32 rb = ((p & 0x00ff00ffu) * quint32(cover) + 0x00800080u) >> 8 & 0x00ff00ffu;
        const quint32 ag = (((p >> 8) & 0x00ff00ffu) * quint32(cover) + 0x00800080u) & 0xff00ff00u;
        return rb | ag;
    }

    QTransform _to;
    double _scale;
    QTransform _unscaled; // undoes the device's own scale (its pixel ratio)
    QImage _picture;
};

} // namespace

// A piece takes all its random numbers before it can be skipped, so from the same starting state
// of r it gets the same ones at any t. Moving a draw below a continue would shift the numbers of
// the pieces after it. The other effects that take r keep this rule.
void EffectPainter::_confetti(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) {
    const double W = size.width(), H = size.height();
    const auto palette = partyPalette();
    c.setPen(Qt::NoPen);
    for (int i = 0; i < 140; ++i) {
        double u[7];
        for (double &v : u)
            v = r.next();
        const QColor colour = palette[size_t(r.pick(7))];
        // Progress is a delayed start times a speed of its own: with u[1] and u[2] at 0.5 and t =
        // 0.575, p is 0.4 * 1.3 = 0.52. At zero or less the piece has not set out yet.
        const double p = (t - 0.35 * u[1]) * (0.8 * u[2] + 0.9);
        if (p <= 0)
            continue;
        const double y = p * (H + 60) * 1.25 - 20;
        if (y > H + 20)
            continue;
        const double C = u[4] * kTau;
        const double x = u[0] * W + std::sin(9 * p + C) * (26 * u[3] + 10);
        const double w = 6 * u[6] + 6;
        // The height swings between 0.45 and 1.05 of the width, which makes the flat piece look as
        // if it tumbles.
        const double h = w * 0.45 + w * 0.6 * std::abs(std::cos(2 * C + 14 * p));
        c.save();
        c.translate(x, y);
        c.rotate(((u[5] - 0.5) * 16 * p + C) * 180 / kPi);
        c.fillRect(QRectF(-w / 2, -h / 2, w, h), withAlpha(colour, fade));
        c.restore();
    }
}

void EffectPainter::_balloons(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) {
    const double W = size.width(), H = size.height();
    const auto palette = partyPalette();
    for (int i = 0; i < 16; ++i) {
        double u[5];
        for (double &v : u)
            v = r.next();
        const QColor colour = palette[size_t(r.pick(7))];
        const double p = (t - 0.4 * u[1]) * (0.5 * u[2] + 0.9);
        if (p <= 0)
            continue;
        const double phi = u[4] * kTau;
        const double A = 16 * u[3] + 24;
        const double x = (0.88 * u[0] + 0.06) * W + std::sin(6 * p + phi) * 14;
        // The centre starts 2A below the bottom edge and reaches -4A at p = 5/6. The string ends
        // 3.05A below the centre, so by then the whole balloon has left over the top. With H = 600
        // and A = 30 the centre goes from 660 to -120.
        const double cy = H + 2 * A - (6 * A + H) * p * 1.2;
        const double b = cy + 1.05 * A;
        // The string is drawn first so that the knot covers its upper end. Only the curve's
        // control point swings, by up to 8, so both ends stay under the balloon.
        QPainterPath string(QPointF(x, b + 5));
        string.quadTo(QPointF(x + std::sin(phi + 10 * p) * 8, b + A), QPointF(x, b + 2 * A));
        c.setBrush(Qt::NoBrush);
        c.setPen(QPen(withAlpha(QColor(0x9A9AA2), 0.8 * fade), 1.2));
        c.drawPath(string);
        c.setPen(Qt::NoPen);
        c.setBrush(withAlpha(colour, 0.92 * fade));
        c.drawEllipse(QPointF(x, cy), 1.7 * A / 2, 2.1 * A / 2);
        const QPointF knot[] = {{x - 5, b + 6}, {x + 5, b + 6}, {x, b - 2}};
        c.drawPolygon(knot, 3);
        c.setBrush(withAlpha(Qt::white, 0.35 * fade));
        c.drawEllipse(QPointF(x - 0.32 * A, cy - 0.42 * A), 0.34 * A / 2, 0.52 * A / 2);
    }
}

// The outline lies round the origin, from the tip at 0.35w below to the notch at 0.42w above, so
// that callers can turn and scale it in place. It comes out about 1.2w across, somewhat wider than
// w.
QPainterPath EffectPainter::_heart(double w) {
    QPainterPath path(QPointF(0, 0.35 * w));
    path.cubicTo(QPointF(-1.1 * w, -0.35 * w), QPointF(-0.45 * w, -w), QPointF(0, -0.42 * w));
    path.cubicTo(QPointF(0.45 * w, -w), QPointF(1.1 * w, -0.35 * w), QPointF(0, 0.35 * w));
    path.closeSubpath();
    return path;
}

void EffectPainter::_hearts(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) {
    static const QColor colours[] = {QColor(0xFF3B5C), QColor(0xFF6B8B), QColor(0xE0245E), QColor(0xFF8FA3)};
    const double W = size.width(), H = size.height();
    c.setPen(Qt::NoPen);
    for (int i = 0; i < 30; ++i) {
        double u[5];
        for (double &v : u)
            v = r.next();
        const QColor colour = colours[r.pick(4)];
        const double p = (t - 0.45 * u[1]) * (0.7 * u[2] + 0.8);
        if (p <= 0)
            continue;
        const double phi = u[4] * kTau;
        const double w = 22 * u[3] + 14;
        const double x = (0.9 * u[0] + 0.05) * W + std::sin(7 * p + phi) * 18;
        const double y = H + w - (4 * w + H) * p * 1.15;
        // The heart springs up to full size while p goes from 0 to 0.2, then keeps it for the rest
        // of the way.
        const double pop = curves::easeOutBack(clamp01(5 * p));
        c.save();
        c.translate(x, y);
        c.rotate(std::sin(phi + 5 * p) * 0.25 * 180 / kPi);
        c.scale(pop, pop);
        c.fillPath(_heart(w), withAlpha(colour, clamp01(0.9 - 0.35 * p) * fade));
        c.restore();
    }
}

void EffectPainter::_snow(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) {
    const double W = size.width(), H = size.height();
    // Flakes start spread over the whole height instead of entering from above, so they fade in
    // over the first 8% of the run.
    const double a = clamp01(t / 0.08);
    c.setPen(Qt::NoPen);
    const QColor rim = withAlpha(QColor(0x9DB4D6), 0.55 * fade * a);
    const QColor flake = withAlpha(Qt::white, 0.95 * fade * a);
    for (int i = 0; i < 110; ++i) {
        double u[5];
        for (double &v : u)
            v = r.next();
        if (a <= 0 || fade <= 0)
            continue;
        const double v = 0.7 * u[2] + 0.5;
        // The fall wraps round: u[1] = 0.8 with v = 1 and t = 0.5 gives 1.5, which becomes 0.5,
        // halfway down. The jump goes from 10 below the bottom to 10 above the top, and the
        // largest flake with its rim has a radius of 5.5, so it happens out of sight.
        const double y = std::fmod(u[1] + 1.4 * v * t, 1.0) * (H + 20) - 10;
        const double x = u[0] * W + std::sin(u[4] * kTau + 8 * v * t) * 16;
        const double radius = 3.2 * u[3] + 1.5;
        // The slightly larger disc beneath leaves a bluish edge, without which a white flake would
        // vanish on a white ground.
        c.setBrush(rim);
        c.drawEllipse(QPointF(x, y), radius + 0.8, radius + 0.8);
        c.setBrush(flake);
        c.drawEllipse(QPointF(x, y), radius, radius);
    }
}

// A domed body with straight sides and a hem of three scallops, e wide and 1.24e high, centred on
// the origin so that it can be turned in place. The dome's centre lies at -0.12e, which puts its
// top at -0.62e to match the hem's points at 0.62e.
QPainterPath EffectPainter::_quorvel(double e) {
    const double b = e / 2, d = 0.62 * e;
    QPainterPath path(QPointF(-b, d));
    path.lineTo(-b, b - d);
    // Half a circle of radius b over the top, centred at (0, b - d).
    path.arcTo(QRectF(-b, b - d - b, 2 * b, 2 * b), 180, -180);
    path.lineTo(b, d);
    path.quadTo(QPointF(0.66 * b, 0.42 * e), QPointF(0.33 * b, d));
    path.quadTo(QPointF(0, 0.42 * e), QPointF(-0.33 * b, d));
    path.quadTo(QPointF(-0.66 * b, 0.42 * e), QPointF(-b, d));
    path.closeSubpath();
    return path;
}

void EffectPainter::_quorvels(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) {
    const double W = size.width(), H = size.height();
    for (int i = 0; i < 14; ++i) {
        double u[5];
        for (double &v : u)
            v = r.next();
        const double p = (t - 0.4 * u[1]) * (0.5 * u[2] + 0.8);
        if (p <= 0)
            continue;
        // One wave drives both the sideways sway and the lean, so the figure tips towards the side
        // it drifts to, by at most 0.14 radians.
        const double s = std::sin(u[4] * kTau + 6 * p);
        const double a = clamp01(0.92 - 0.3 * p) * fade;
        const double E = 34 * u[3] + 34;
        const double x = (0.84 * u[0] + 0.08) * W + 22 * s;
        const double y = H + E - (4 * E + H) * p * 1.15;
        c.save();
        c.translate(x, y);
        c.rotate(0.14 * s * 180 / kPi);
        const QPainterPath body = _quorvel(E);
        // The outline goes under the body, which covers its inner half and leaves a rim about 1.5
        // wide.
        c.strokePath(body, QPen(withAlpha(QColor(0x8C95FF), 0.55 * a), 3));
        c.fillPath(body, withAlpha(Qt::white, a));
        c.setPen(Qt::NoPen);
        c.setBrush(withAlpha(QColor(0x1C1C22), a));
        c.drawEllipse(QPointF(-0.16 * E, -0.12 * E), 0.13 * E / 2, 0.19 * E / 2);
        c.drawEllipse(QPointF(0.16 * E, -0.12 * E), 0.13 * E / 2, 0.19 * E / 2);
        c.restore();
    }
}

// The palette must not be empty, as a colour is picked from it for each burst.
void EffectPainter::_fireworks(QPainter &c, QSizeF size, EffectRandom &r, std::span<const QColor> palette, int bursts,
                               double t, double fade) {
    const double W = size.width(), H = size.height();
    std::optional<RayPictures> pictures;
    if (RayPictures::fits(c))
        pictures.emplace(c);
    for (int i = 0; i < bursts; ++i) {
        const double u0 = r.next(), u1 = r.next(), u2 = r.next();
        const QColor colour = palette[size_t(r.pick(int(palette.size())))];
        const double u3 = r.next();
        const int k = 26 + r.pick(10);
        // k is at most 26 + 9 = 35, so both arrays hold it; a wider pick needs larger arrays. All
        // angles are drawn before the lengths, and merging the two loops would change the pattern
        // a given r produces.
        double angle[36], length[36];
        for (int j = 0; j < k; ++j)
            angle[j] = double(j) / k * kTau + 0.2 * r.next();
        for (int j = 0; j < k; ++j)
            length[j] = 0.7 + 0.5 * r.next();
        // Bursts start one after another across the first 0.72 of the run, each lasting 0.34 of
        // it. With six bursts the fourth starts at 0.36 plus a shift of up to 0.05, so neighbours
        // overlap.
        const double start = 0.72 / bursts * i + 0.05 * u2;
        const double q = (t - start) / 0.34;
        if (q <= 0 || q >= 1)
            continue;
        // Two curves of the same progress: the rays shoot out quickly and slow down, while their
        // fading begins slowly and gathers pace.
        const double e = curves::easeOutCubic(q);
        const double f = curves::easeIn(q);
        const double cx = (0.7 * u0 + 0.15) * W, cy = (0.45 * u1 + 0.12) * H;
        const double R = (0.12 * u3 + 0.16) * W;
        // Every ray a round-capped line 2.6 wide, filled as its outline:
        // cheaper than stroking it with a round-capped pen.
        const QColor ink = withAlpha(colour, (1 - f) * fade);
        for (int j = 0; j < k; ++j) {
            const double L = R * length[j];
            const double dx = std::cos(angle[j]) * L * e, dy = std::sin(angle[j]) * L * e;
            // Only the outer 22% of the way from the centre is drawn, as a streak. Both ends sink
            // with the square of the time, the head faster than the tail, so the rays droop as
            // they fade.
            const QPointF from(cx + dx * 0.78, cy + dy * 0.78 + 36 * q * q), to(cx + dx, cy + dy + 46 * q * q);
            if (pictures) {
                pictures->draw(c, from, to, 1.3, ink);
                continue;
            }
            // Taken when the painter is turned or scaled unevenly, where a ray drawn in device
            // pixels would not fit.
            QPainterPath ray;
            addCapsule(ray, from, to, 1.3);
            c.fillPath(ray, ink);
        }
        if (q < 0.12) {
            c.setPen(Qt::NoPen);
            c.setBrush(withAlpha(Qt::white, 0.8 * fade));
            // A white flash shrinks from radius 16 to 2 during the first 12% of the burst.
            const double radius = (1 - q / 0.12) * 14 + 2;
            c.drawEllipse(QPointF(cx, cy), radius, radius);
        }
    }
}

void EffectPainter::_lasers(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) {
    static const QColor colours[] = {QColor(0x39FF14), QColor(0xFF2BD6), QColor(0x2BD9FF), QColor(0xFFE600)};
    const double W = size.width(), H = size.height();
    const QPointF from(W / 2, -10);
    for (int i = 0; i < 12; ++i) {
        const QColor colour = colours[i % 4];
        const double u0 = r.next(), u1 = r.next(), u2 = r.next(), u3 = r.next();
        // Half of pi points straight down, as y grows downwards. The beam stands up to 0.8 radians
        // off that and swings about its own line, by 0.35 to 0.85 radians, one and a half to four
        // times over the run.
        const double angle = kPi / 2 + (u0 - 0.5) * 1.6 + std::sin((5 * u2 + 3) * kPi * t + u3 * kTau) * (0.5 * u1 + 0.35);
        const QPointF to(W / 2 + std::cos(angle) * 1.4 * H, -10 + std::sin(angle) * 1.4 * H);
        const double k = 0.45 * std::abs(std::sin(u3 * kTau + 40 * t)) + 0.55;
        // A wide faint line under a narrow bright one gives the beam its glow; k makes both
        // flicker together between 0.55 and 1 of their strength.
        c.setPen(QPen(withAlpha(colour, 0.16 * fade * k), 10, Qt::SolidLine, Qt::RoundCap));
        c.drawLine(from, to);
        c.setPen(QPen(withAlpha(colour, 0.85 * fade * k), 2.2, Qt::SolidLine, Qt::RoundCap));
        c.drawLine(from, to);
    }
}

void EffectPainter::_spotlight(QPainter &c, QSizeF size, double t) {
    const double W = size.width(), H = size.height();
    // The dark comes up over the first 0.15, holds until 0.8 and goes by the end, so no fade is
    // passed in. At t = 0.9 d is 0.5 and the sheet's alpha 0.39.
    const double d = t < 0.15 ? t / 0.15 : t <= 0.8 ? 1.0 : clamp01((1 - t) / 0.2);
    if (d <= 0)
        return;
    const QPointF centre(0.5 * W, 0.78 * H);
    // The hole breathes twice during the run, between 0.43 and 0.49 of the width.
    const double radius = W * (0.46 + 0.03 * std::sin(4 * kPi * t));
    // A dark sheet with a soft hole: clear out to 0.72 of the radius, then
    // the dark fading in to the rim, the sheet beyond.
    const QColor dark = withAlpha(Qt::black, 0.78 * d);
    QRadialGradient g(centre, radius);
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(0.72, Qt::transparent);
    g.setColorAt(1, dark);
    g.setSpread(QGradient::PadSpread);
    c.fillRect(QRectF(QPointF(0, 0), size), g);
}

// Makes one line of at most 28 characters as a reader counts them, plus an ellipsis if more
// follow. Cutting at a grapheme boundary keeps an emoji or an accented letter of several code
// units whole. Blank text gives a ghost, so there is something to draw.
QString EffectPainter::echoText(const QString &text) {
    QString one = text.trimmed();
    one.replace(u'\n', u' ');
    if (one.isEmpty())
        return QStringLiteral("👻");
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, one);
    int n = 0;
    qsizetype at = 0;
    while (clusters.toNextBoundary() != -1) {
        // Counting goes on past the cut, because only a 29th cluster shows that the text is too
        // long; exactly 28 come back whole.
        if (++n == 28)
            at = clusters.position();
    }
    if (n <= 28)
        return one;
    return one.left(at) + QChar(0x2026);
}

void EffectPainter::_echo(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) const {
    const double W = size.width(), H = size.height();
    // The text is laid out once and its picture scaled for the copies, which spares a layout for
    // each of the 26.
    const LaidOut &text = laidOut(echoText(_text), 26, _style.color.value_or(QColor(0x111111)));
    for (int i = 0; i < 26; ++i) {
        const double u0 = r.next(), u1 = r.next(), u2 = r.next(), u3 = r.next();
        const double p = (t - 0.45 * u1) * (0.7 * u2 + 0.8);
        if (p <= 0)
            continue;
        const double k = 1.1 * u3 + 0.35;
        // Larger copies are stronger, as if nearer: before fading, k = 0.35 gives about 0.41 and k
        // = 1.45 about 0.9.
        const double opacity = clamp01((0.45 * k + 0.25) * fade * (1 - 0.3 * p));
        if (opacity <= 0)
            continue;
        const double y = 40 + H - p * (H + 160) * 1.2;
        const double w = text.size.width() * k;
        // x runs from -w to W, so a copy may hang over either side and long texts are not confined
        // to the middle.
        const double x = u0 * (W + w) - w;
        c.save();
        c.translate(x, y);
        c.scale(k, k);
        c.setOpacity(opacity);
        c.drawImage(QRectF(QPointF(0, 0), text.size), text.picture);
        c.restore();
    }
}

} // namespace quorvel::effects
