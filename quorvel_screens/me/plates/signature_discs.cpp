// The eclipse, drum and shards ornaments of signature plates.

#include "quorvel_screens/me/plates/signature.h"

#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
} // namespace

void Sig::disc() const {
    const double h = height;
    const QPointF E = ec();
    canvas.stroke(circle(E, 0.44 * h), Stroke{a2(), 0.1 * h, Qt::FlatCap, Qt::MiterJoin, 0.08 * h});
    canvas.stroke(circle(E, 0.44 * h), Stroke{mix(a2(), kWhite, 0.6), 0.05 * h});
    // The dark disc ends at 0.4224 h, inside the ring line's 0.44 h but past its inner edge at
    // 0.415 h, so painting it after the ring leaves no gap between them.
    const double r = 0.4224 * h;
    // The light spot sits low and right: the gradient's centre itself moves there.
    QRadialGradient g(E + QPointF(0.14784 * h, 0.16896 * h), r);
    g.setColorAt(0, mix(argb(0xFF15131F), style.accent, 0.12));
    g.setColorAt(1, argb(0xFF020205));
    canvas.fill(circle(E, r), Fill{QBrush(g)});
    const QPointF P = E + 0.44 * h * QPointF(std::cos(-0.8), std::sin(-0.8));
    canvas.fill(circle(P, 0.14 * h), argb(0xE6FFFFFF), 0.1 * h);
    canvas.fill(sparklePath(P, 0.3 * h), kWhite);
}

void Sig::corona() const {
    const double h = height;
    const QPointF E = ec();
    canvas.fill(circle(E, 0.528 * h), at(style.accent, 0.85), 0.2 * h);
    // The seed is built from the style's id, not from time or position, so repaints of a style
    // start from the same one. Each ray takes exactly two draws; adding another would change the
    // rays after it.
    Scatter r(idHash(style.id) ^ 11u);
    for (int i = 0; i < 14; ++i) {
        const double u1 = r.next(), u2 = r.next();
        const double g = 2 * kPi * i / 14 + 0.2 * u1;
        // The rays start at 0.396 h, inside the 0.4224 h disc that disc() later puts on the same
        // centre, so their bases are hidden. The tips reach 0.572 h for u2 = 0 and 0.713 h for u2
        // = 1.
        const QPainterPath ray = polygon({E + 0.396 * h * QPointF(std::cos(g - 0.13), std::sin(g - 0.13)),
                                          E + (1.3 + 0.32 * u2) * 0.44 * h * QPointF(std::cos(g), std::sin(g)),
                                          E + 0.396 * h * QPointF(std::cos(g + 0.13), std::sin(g + 0.13))});
        canvas.fill(ray, at(a2(), 0.75), 0.03 * h);
    }
}

void Sig::drum() const {
    const double h = height, y0 = midY;
    const QRectF rD(QPointF(0.04 * h, y0 - 0.54 * h), QPointF(span, y0 + 0.54 * h));
    const QPainterPath D = roundRect(rD, 0.24 * h);
    shadow(D);
    part(D, chrome(rD));
    // Without the clip the first grooves would stick out past the rounded corners. Each dark line
    // has a light one 0.03 h to its right, which makes it look cut in. The clip is gone again
    // before the catch light and the mark.
    canvas.save();
    canvas.clip(D);
    QPainterPath dark, light;
    for (int i = 0; i < 4; ++i) {
        const double x = (0.14 + 0.075 * i) * h;
        dark.moveTo(x, y0 - 0.54 * h);
        dark.lineTo(x, y0 + 0.54 * h);
        light.moveTo(x + 0.03 * h, y0 - 0.54 * h);
        light.lineTo(x + 0.03 * h, y0 + 0.54 * h);
    }
    canvas.stroke(dark, Stroke{argb(0x66000000), std::max(0.03 * h, 0.6)});
    canvas.stroke(light, Stroke{argb(0x80FFFFFF), std::max(0.02 * h, 0.5)});
    canvas.restore();
    catchLight(D, rD);
    mark(QPointF(0.72 * h, y0), QBrush(mix(style.chrome.last(), kBlack, 0.55)), 0.64 * h, true);
}

void Sig::streaks() const {
    const double h = height;
    const QRectF &B = bodyRect;
    // Length is capped at 5.5 h and at 80% of the run from 0.55 h to the body's right end. For h =
    // 40 and a right end at 200, the run is 178 and U is 142.4, well under the cap of 220.
    const double U = std::min(5.5 * h, 0.8 * (B.right() - 0.55 * h));
    struct Streak {
        double y, tau, length, q;
    };
    for (const Streak &s : {Streak{B.top() - 0.03 * h, 0.12 * h, U, 1.0}, Streak{B.bottom() + 0.03 * h, 0.12 * h, 0.82 * U, 1.0},
                            Streak{B.top() - 0.24 * h, 0.055 * h, 0.55 * U, 0.75},
                            Streak{B.bottom() + 0.24 * h, 0.055 * h, 0.42 * U, 0.75}}) {
        const double x0 = 0.55 * h, x1 = x0 + s.length, xm = (x0 + x1) / 2;
        QPainterPath p;
        p.setFillRule(Qt::WindingFill);
        p.moveTo(x0, s.y - s.tau);
        p.quadTo(xm, s.y - 0.4 * s.tau, x1, s.y);
        p.quadTo(xm, s.y + 0.4 * s.tau, x0, s.y + s.tau);
        p.closeSubpath();
        canvas.fill(p, at(style.accent, 0.55 * s.q), 0.1 * h);
        canvas.fill(p, Fill{linear(QPointF(x0, s.y), QPointF(x1, s.y),
                                   QGradientStops{{0, at(a2(), s.q)}, {0.4, at(style.accent, 0.85 * s.q)}, {1, at(style.accent, 0)}})});
    }
}

void Sig::shards() const {
    const double h = height;
    const QPointF S(bodyRect.left() + 0.22 * h, midY);
    canvas.fill(circle(S - QPointF(0.55 * h, 0), 0.5 * h), at(style.accent, 0.5), 0.24 * h);
    // The steep shards come first and the level one, which is also the longest, last, so it lies
    // on top. S is 0.22 h inside the body, whose paint later covers their roots.
    for (auto [angle, length] : {std::pair{213.0, 0.82}, std::pair{147.0, 0.78}, std::pair{195.0, 1.08},
                                 std::pair{165.0, 1.0}, std::pair{180.0, 1.16}}) {
        const double L = length * h;
        canvas.save();
        canvas.translate(S.x(), S.y());
        canvas.rotate(angle * kPi / 180);
        const QPainterPath O = polygon({{0, -0.15 * h}, {0.72 * L, -0.15 * h}, {L, 0}, {0.72 * L, 0.15 * h}, {0, 0.15 * h}});
        part(O, linear(QPointF(0, 0), QPointF(L, 0), QList<QColor>{mix(style.accent, kBlack, 0.5), style.accent}));
        // A turn of 147 to 213 degrees flips the shard, so this half at negative y is its lower
        // side on screen.
        canvas.fill(polygon({{0, 0}, {0, -0.15 * h}, {0.72 * L, -0.15 * h}, {L, 0}}),
                    Fill{linear(QPointF(0, 0), QPointF(L, 0), QList<QColor>{style.accent, mix(a2(), kWhite, 0.45)})});
        QPainterPath ridge;
        ridge.moveTo(0, 0);
        ridge.lineTo(L, 0);
        canvas.stroke(ridge, Stroke{argb(0xB3FFFFFF), std::max(0.03 * h, 0.6)});
        canvas.restore();
    }
}

} // namespace quorvel::plates
