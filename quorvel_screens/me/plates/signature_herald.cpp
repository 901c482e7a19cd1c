// The herald: a broadcast plate with its own body of fading equaliser bars,
// a chrome hexagon medallion holding the emblem, rails with signal lights
// and three signal arcs behind the medallion.

#include "quorvel_screens/me/plates/signature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
} // namespace

// The light end of the chrome leans to the last fill colour, the other two to the first. An empty
// fill falls back to the accent, and a single chrome colour serves for all three; the chrome list
// itself must not be empty. heraldFront() reads entries 0 and 1, so the result needs at least two.
QList<QColor> Sig::heraldMetal() const {
    const QColor F0 = style.fill.value(0, style.accent), F1 = style.fill.isEmpty() ? style.accent : style.fill.last();
    const QColor C0 = style.chrome.first(), C1 = style.chrome.value(1, C0), C2 = style.chrome.last();
    return {mix(C0, F1, 0.06), mix(C1, F0, 0.2), mix(C2, F0, 0.35)};
}

void Sig::heraldBack() const {
    const double h = height;
    const QPointF M = hm();
    // Each arc spans a either side of angle pi, so all three face the plate's left end. Radii grow
    // through 0.84, 1.04 and 1.24 h while a shrinks through 0.88, 0.72 and 0.56 radians; the
    // smallest radius clears the medallion's 0.62 h.
    for (int i = 0; i < 3; ++i) {
        const double f = (0.84 + 0.2 * i) * h, a = 0.88 - 0.16 * i;
        const QRectF box(M - QPointF(f, f), QSizeF(2 * f, 2 * f));
        QPainterPath arc;
        addArc(arc, box, kPi - a, 2 * a);
        const QColor k = mix(style.accent, a2(), i / 2.0);
        canvas.stroke(arc, Stroke{at(k, 0.55 - 0.12 * i), 0.14 * h, Qt::FlatCap, Qt::MiterJoin, 0.1 * h});
        canvas.stroke(arc, Stroke{at(k, 1 - 0.18 * i), (0.075 - 0.015 * i) * h, Qt::RoundCap});
        // The dot falls below the middle on the first and third arcs and above it on the second.
        // The shares 0.45 and 0.55 stay below 1, which keeps it on the arc.
        const double phi = i % 2 ? kPi + 0.55 * a : kPi - 0.45 * a;
        const QPointF dot = M + f * QPointF(std::cos(phi), std::sin(phi));
        canvas.fill(circle(dot, 0.07 * h), at(kWhite, 0.9), 0.05 * h);
        canvas.fill(circle(dot, 0.035 * h), kWhite);
    }
}

void Sig::heraldBody(const QPainterPath &outline) const {
    const double h = height;
    const QRectF &R = bodyRect;
    canvas.fill(outline.translated(0, 0.08 * h), argb(0x8C000000), 0.1 * h);
    // The shader callback may be unset or may decline by returning nothing; either way the
    // gradient takes over. It uses the style's own fill only from three colours up, otherwise the
    // fixed trio.
    std::optional<QBrush> paint = shaderPaint ? shaderPaint(R) : std::nullopt;
    if (!paint) {
        const QList<QColor> colours = style.fill.size() > 2 ? style.fill
                                                            : QList<QColor>{argb(0xFF3B47C9), argb(0xFF8B5CF6), argb(0xFFEC4899)};
        paint = linear(QPointF(R.left() + 0.8 * h, R.center().y()), QPointF(R.right(), R.center().y()), colours);
    }
    canvas.fill(outline, Fill{*paint});
    canvas.save();
    canvas.clip(outline);
    Scatter r(idHash(style.id) ^ 31u);
    const double x0 = R.left() + h;
    // Bars fade and shrink to the right: b, half the height, is 0.36 h for u = 1 and t = 1 but
    // 0.0315 h for u = 0 and t = 0. On a body no wider than h the loop does not run, so the
    // division by R.right() - x0 never meets zero.
    for (double x = x0; x < R.right() - 0.3 * h; x += 0.085 * h) {
        const double t = std::clamp(1 - (x - x0) / (R.right() - x0), 0.0, 1.0);
        const double u = r.next();
        const double b = 0.36 * h * (0.25 + 0.75 * u) * (0.35 + 0.65 * t);
        canvas.fill(roundRect(QRectF(QPointF(x, midY - b), QPointF(x + 0.042 * h, midY + b)), 0.021 * h), at(a2(), 0.12 + 0.2 * t));
    }
    const QRectF upper(R.topLeft(), QPointF(R.right(), R.center().y()));
    canvas.fillRect(upper, linear(upper.topLeft(), upper.bottomLeft(), QGradientStops{{0, argb(0x33FFFFFF)}, {1, argb(0x00FFFFFF)}}));
    canvas.fillRect(QRectF(QPointF(R.left(), R.bottom() - 0.14 * h), R.bottomRight()), QBrush(argb(0x40000000)));
    canvas.fillRect(QRectF(R.topLeft(), QPointF(R.right(), R.top() + 0.07 * h)),
                    linear(QPointF(R.left(), R.center().y()), QPointF(R.right(), R.center().y()), QList<QColor>{style.accent, a2(), kWhite}));
    canvas.fill(polygon({{R.right() - 2.2 * h, R.bottom() - 0.13 * h}, {R.right(), R.bottom() - 0.13 * h}, {R.right(), R.bottom()},
                         {R.right() - 2.32 * h, R.bottom()}}),
                Fill{linear(QPointF(R.right() - 2.3 * h, R.center().y()), QPointF(R.right(), R.center().y()),
                            QList<QColor>{at(a2(), 0), a2()})});
    canvas.restore();
}

void Sig::heraldFront() const {
    const double h = height, r = hr();
    const QPointF M = hm();
    const QList<QColor> L = heraldMetal();
    for (int s : {-1, 1}) {
        const double y = s < 0 ? bodyRect.top() : bodyRect.bottom();
        const double v = 0.08 * h * s;
        const QPainterPath rail = polygon({{1.3 * h + 0.3 * r, y + v}, {1.3 * h + r + 0.78 * h, y + v},
                                           {1.3 * h + r + 0.64 * h, y - v}, {1.3 * h + 0.55 * r, y - v}});
        const QRectF box(QPointF(1.3 * h, y - 0.1 * h), QPointF(1.3 * h + r + 0.8 * h, y + 0.1 * h));
        shadow(rail);
        part(rail, chrome(box, false, L));
        catchLight(rail, box, 0.4);
        if (s < 0)
            for (int j = 0; j < 3; ++j) {
                const double height_ = (0.05 + 0.03 * j) * h;
                const QRectF light(QPointF(1.3 * h + r + (0.12 + 0.1 * j) * h, bodyRect.top() + 0.06 * h - height_),
                                   QSizeF(0.06 * h, height_));
                QPainterPath grown;
                grown.addRect(light.adjusted(-0.02 * h, -0.02 * h, 0.02 * h, 0.02 * h));
                canvas.fill(grown, at(style.accent, 0.8), 0.04 * h);
                canvas.fillRect(light, QBrush(mix(style.accent, kWhite, 0.4)));
            }
    }
    const QColor F0 = style.fill.value(0, style.accent), F1 = style.fill.isEmpty() ? style.accent : style.fill.last();
    const QRectF box(M - QPointF(r, r), QSizeF(2 * r, 2 * r));
    const QPainterPath medal = hexAt(M, r);
    shadow(medal);
    part(medal, linear(box.topRight(), box.bottomLeft(),
                       QGradientStops{{0, kWhite}, {0.28, L[0]}, {0.55, L[1]}, {0.8, mix(F1, kWhite, 0.3)}, {1.0, mix(F0, kBlack, 0.2)}}));
    canvas.stroke(hexAt(M, 0.86 * r), Stroke{argb(0x66000000), std::max(0.03 * h, 0.6)});
    const QPainterPath face = hexAt(M, 0.74 * r);
    QRadialGradient g(QPointF(box.center().x() - 0.2 * r, box.center().y() - 0.4 * r), box.width());
    g.setStops(evenStops({mix(style.face.first(), style.accent, 0.25), style.face.first(), style.face.last()}));
    canvas.fill(face, Fill{QBrush(g)});
    canvas.stroke(face, Stroke{at(style.accent, 0.9), 0.07 * h, Qt::FlatCap, Qt::MiterJoin, 0.06 * h});
    canvas.stroke(face, Stroke{mix(style.accent, kWhite, 0.5), std::max(0.035 * h, 0.7)});
    // Calling an empty std::function throws, so a herald without an emblem just shows the bare
    // face. The catch light follows, so it shines over the emblem too.
    if (emblem)
        emblem(canvas, QRectF(M - QPointF(0.56 * r, 0.56 * r), QSizeF(1.12 * r, 1.12 * r)));
    catchLight(medal, box, 0.3);
}

} // namespace quorvel::plates
