/*
 * Sizes and paints the small plate that sits in a line of text. inlinePlateGeometry turns a style
 * and a font size into the room needed on each side of the name; Fields carry that result into
 * InlinePainter, which places the body, cap and marks by the same numbers, so the factors of the
 * two halves must agree. paint runs its parts in a fixed order, behind, still and front, and opens
 * the gate only for those its pass asks for. A style with sig set leaves this path early: paintSig
 * takes over its painting.
 */
#include "quorvel_screens/me/plates/inline_plate.h"

#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/scatter.h"
#include "quorvel_screens/me/plates/signature.h"

#include <algorithm>
#include <cmath>

namespace quorvel::plates {

namespace {
// The gap between the plate's end and the name, as a share of the font size. The look decides
// first; only looks that reach its default, such as flat or metal, go by the body. At 20 px a flat
// chevron gets 0.85 * 20 = 17 px, a glow 6 px whatever its body.
double endFactor(const NameplateStyle &s) {
    switch (s.look) {
    case PlateLook::underline:
    case PlateLook::wave: return 0;
    case PlateLook::marker: return 0.22;
    case PlateLook::glow: return 0.3;
    case PlateLook::rails: return 0.35;
    case PlateLook::brackets:
    case PlateLook::corners: return 0.5;
    case PlateLook::dots: return 0.85;
    default: break;
    }
    switch (s.body) {
    case PlateBody::chevron:
    case PlateBody::banner:
    case PlateBody::sweep:
    case PlateBody::step: return 0.85;
    case PlateBody::crescent: return 0.72;
    case PlateBody::facet:
    case PlateBody::fin: return 0.62;
    case PlateBody::blade:
    case PlateBody::wedge:
    case PlateBody::ticket: return 0.75;
    case PlateBody::capsule:
    case PlateBody::bubble:
    case PlateBody::leaf: return 0.62;
    default: return 0.5;
    }
}
} // namespace

InlinePlateGeometry inlinePlateGeometry(const NameplateStyle &s, double fontSize) {
    // Zero, a negative size and NaN all fail the test and count as 14, so the plate never
    // collapses to no height.
    const double x = fontSize > 0 ? fontSize : 14;
    InlinePlateGeometry g;
    g.height = 1.5 * x;
    const double h = g.height;
    // Effects share their room: the largest need wins and needs are not added up. At 20 px the
    // height is 30, so wings with orbit reserve 28.5 px on the left, and any number of trailing
    // effects reserve 36 px on the right.
    for (PlateFx fx : s.effects) {
        switch (fx) {
        case PlateFx::wings: g.leftRoom = std::max(g.leftRoom, 0.95 * h); break;
        case PlateFx::orbit: g.leftRoom = std::max(g.leftRoom, 0.3 * h); break;
        case PlateFx::streaks:
        case PlateFx::pixels:
        case PlateFx::flames:
        case PlateFx::eq:
        case PlateFx::signal:
        case PlateFx::smoke:
        case PlateFx::wisps:
        case PlateFx::prism:
        case PlateFx::shards: g.trail = std::max(g.trail, 1.2 * h); break;
        default: break;
        }
    }
    const double d = endFactor(s) * x;
    const bool hasCap = fused(s.cap);
    // At a height of 30 a slim cap is 18.6 px wide and a full one 37.2 px, wider than the plate is
    // tall.
    g.capWidth = !hasCap ? 0 : slim(s.cap) ? 0.62 * h : 1.24 * h;
    // The name starts past whatever stands before it. The icon's sum is a margin of 0.8 * d, the
    // 1.1 * x symbol and a gap of 0.28 * x: with x = 20 and d = 10 that is 8 + 22 + 5.6 = 35.6 px.
    // paint finds the symbol's centre by counting back from this value.
    if (hasCap)
        g.textLeft = g.leftRoom + g.capWidth + (slim(s.cap) ? 0.36 : 0.3) * x;
    else if (s.cap == PlateCap::icon)
        g.textLeft = 0.8 * d + g.leftRoom + 1.1 * x + 0.28 * x;
    else if (s.look == PlateLook::bar)
        g.textLeft = 0.7 * x + g.leftRoom;
    else
        g.textLeft = g.leftRoom + d;
    g.rightPad = d + g.trail + (s.body == PlateBody::tag ? 0.35 * x : 0);
    // Replaces the left-hand measures worked out above, while rightPad, trail and height stay as
    // they were.
    if (s.sig) {
        const SigGeometry sg = sigGeometry(s.sig, s.tier);
        g.capWidth = 0;
        g.leftRoom = sg.span * h;
        g.textLeft = sg.room * h;
    }
    return g;
}

// The base is built before _f, so it reads f before the move empties it. Its third argument is the
// cap's centre line, leftRoom plus half the cap.
InlinePainter::InlinePainter(Fields f)
    : NameplatePainter(f.style, f.geometry.height, f.geometry.capWidth / 2 + f.geometry.leftRoom, f.geometry.capWidth,
                       f.geometry.trail),
      _f(std::move(f)) {}

bool InlinePainter::shouldRepaint(const InlinePainter &o) const {
    // The time counts only while animating, so a still plate is not repainted because the clock
    // went on.
    return o._style != _style || o._height != _height || o.leftRoom() != leftRoom() || o.textLeft() != textLeft() ||
           o.rightPad() != rightPad() || o._f.ink != _f.ink || o._right != _right || o._f.animate != _f.animate ||
           o._f.shader != _f.shader || (_f.animate && o._f.seconds != _f.seconds);
}

// Slots 0 to 3 hold the rectangle, 4 the time, 5 the shader kind, 6 to 14 three colours without
// their alpha, and 15 the seed. The program is handed them by position, so the order must not
// change.
std::array<float, 16> InlinePainter::shaderUniforms(const QRectF &rect) const {
    const NameplateStyle &s = *_style;
    const QList<QColor> &fill = s.fill;
    const QColor first = fill.isEmpty() ? s.accent : fill[0];
    const QColor second = fill.size() >= 2 ? fill[1] : s.accent2.value_or(s.accent);
    // accent3 comes before the fill's last colour, and a fill of fewer than three colours falls
    // back to the accents.
    const QColor third = s.accent3 ? *s.accent3 : fill.size() >= 3 ? fill.last() : s.accent2.value_or(s.accent);
    std::array<float, 16> u{};
    u[0] = float(rect.width());
    u[1] = float(rect.height());
    u[2] = float(rect.left());
    u[3] = float(rect.top());
    // Wrapping at 1000 seconds keeps the float fine enough for smooth motion. A still plate shows
    // the moment 1.5.
    u[4] = _f.animate ? float(std::fmod(_f.seconds, 1000.0)) : 1.5f;
    u[5] = float(int(s.shader.value_or(PlateShader::galaxy)));
    int i = 6;
    for (const QColor &c : {first, second, third}) {
        u[i++] = float(c.redF());
        u[i++] = float(c.greenF());
        u[i++] = float(c.blueF());
    }
    // The remainder is small enough for a float to hold exactly, and the same id gives the same
    // seed at each paint.
    u[15] = float(idHash(s.id) % 997);
    return u;
}

std::optional<QBrush> InlinePainter::shaderPaint(const QRectF &rect) const {
    // None here lets paintFill use the style's gradient instead, for example until the program has
    // loaded.
    if (!_f.shader || !_style->shader || rect.width() <= 0 || rect.height() <= 0)
        return std::nullopt;
    // The cap at 4 bounds the picture's size; a ratio that is not finite or not above zero counts
    // as 1. A 100.5 by 30 rectangle at ratio 2 gives 201 by 60 pixels.
    const double ratio = std::isfinite(_f.pixelRatio) && _f.pixelRatio > 0 ? std::min(_f.pixelRatio, 4.0) : 1.0;
    const auto u = shaderUniforms(rect);
    QImage image(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    _f.shader->run(image, u, ratio);
    // The picture lies over the rectangle, one device pixel a pixel.
    QBrush brush(image);
    // Points are scaled down first and then moved, so pixel (0, 0) lands on the rectangle's top
    // left corner. The other order would shrink the offset too.
    brush.setTransform(QTransform::fromTranslate(rect.left(), rect.top()).scale(1 / ratio, 1 / ratio));
    return brush;
}

std::optional<double> InlinePainter::motion() const {
    if (!_f.animate)
        return std::nullopt;
    // Wraps as the shader's time does, so both follow the same cycle.
    return std::fmod(_f.seconds, 1000.0);
}

void InlinePainter::paintFill(Canvas &canvas, const QRectF &b, const QPainterPath &outline, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double h = _height;
    // Goes down before the fill, which covers all but what the shift leaves showing: 2.1 px
    // downwards at a height of 30.
    if (s.shadow)
        canvas.fill(outline.translated(0, 0.07 * h), argb(0x59000000), 0.09 * h);
    // The shader's picture wins over the gradient. With neither, the body stays unfilled and only
    // shadow, pattern and sheen are drawn.
    if (const std::optional<QBrush> shaded = shaderPaint(b))
        canvas.fill(outline, Fill{*shaded});
    else if (!s.fill.isEmpty())
        canvas.fill(outline, Fill{linear(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()), s.fill)});
    // Pattern and sheen are drawn on plain rectangles, so the clip keeps them inside the outline;
    // the restore must stay paired with the save or the clip would hold for later painting.
    if (s.pattern != PanelPattern::none || s.sheen) {
        canvas.save();
        canvas.clip(outline);
        paintPattern(canvas, b, random);
        // A white veil over the upper half only, fading from about 28 % to 4 % opacity at the
        // middle.
        if (s.sheen) {
            const QRectF upper(b.topLeft(), QPointF(b.right(), b.center().y()));
            canvas.fillRect(upper, linear(upper.topLeft(), upper.bottomLeft(),
                                          QGradientStops{{0, argb(0x47FFFFFF)}, {1, argb(0x0AFFFFFF)}}));
        }
        canvas.restore();
    }
}

namespace {

QPainterPath plateSegment(QPointF a, QPointF b) {
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

} // namespace

// The looks drawn under the name: a line, a wave or a marker stroke.
bool InlinePainter::_paintUnderLook(Canvas &canvas, QSizeF size, QColor c1, QColor c2) const {
    const NameplateStyle &s = *_style;
    // v is one pixel at a 15 px font, so the offsets below read as pixels at that size and grow
    // with the text.
    const double x = _f.fontSize, v = x / 15;
    const double cy = size.height() / 2;
    const double o = textLeft(), e = size.width() - rightPad();
    // Both ends share one height, so the colour runs straight across from the name's start to its
    // end, and y has no effect on it.
    auto ramp = [&](double y) { return linear(QPointF(o, y - 2), QPointF(e, y - 2), QList<QColor>{c1, c2}); };
    switch (s.look) {
    case PlateLook::underline: {
        const double y = cy + 0.66 * x;
        canvas.stroke(plateSegment({o, y}, {e, y}), Stroke{ramp(y), s.lineWeight * 1.9 / 1.2 * v, Qt::RoundCap, Qt::RoundJoin});
        if (s.symbolCount == 2)
            canvas.stroke(plateSegment({o, y + 3.4 * v}, {e, y + 3.4 * v}), Stroke{ramp(y), v, Qt::RoundCap, Qt::RoundJoin});
        break;
    }
    case PlateLook::wave: {
        const double y = cy + 0.68 * x;
        QPainterPath p;
        p.moveTo(o, y);
        // Each step adds a hump and a dip over 6 * v and may overshoot the end. At 15 px, a name
        // from 0 to 20 takes steps at 0, 6, 12 and 18, so the wave runs to 24 and the clip below
        // cuts it at 21.
        for (double q = o; q < e; q += 6 * v) {
            p.quadTo(q + 1.5 * v, y - 2.2 * v, q + 3 * v, y);
            p.quadTo(q + 4.5 * v, y + 2.2 * v, q + 6 * v, y);
        }
        canvas.save();
        canvas.clip(QRectF(QPointF(o - v, y - 4 * v), QPointF(e + v, y + 4 * v)));
        canvas.stroke(p, Stroke{ramp(y), 1.6 * v, Qt::RoundCap, Qt::RoundJoin});
        canvas.restore();
        break;
    }
    case PlateLook::marker: {
        const double y1 = cy - 0.2 * x, y2 = cy + 0.6 * x;
        // The uneven corners slant the stroke and carry it past the name at both ends.
        canvas.fill(polygon({{o - 3 * v, y1 + 1.5 * v}, {e + 1.5 * v, y1}, {e + 3.5 * v, y2 - 1.2 * v}, {o - 1.5 * v, y2}}),
                    at(c1, 0.42));
        break;
    }
    default:
        return false;
    }
    return true;
}

// The still look of the plate: its body, or the lines and marks around the name.
void InlinePainter::_paintLook(Canvas &canvas, QSizeF size, const QRectF &B, const QPainterPath &outline, bool hasCap, QColor c1,
                               QColor c2, Scatter &random) const {
    const NameplateStyle &s = *_style;
    const double x = _f.fontSize, v = x / 15, h = _height;
    const double W = size.width();
    const double cy = size.height() / 2;
    // With a cap the body begins at the cap's centre, so the cap, painted later, covers that end.
    const double L = hasCap ? _left : leftRoom();
    const double T = cy - h / 2, R = W - _right, U = cy + h / 2;
    const Stroke base{c1, s.lineWeight * v, Qt::RoundCap, Qt::RoundJoin};
    const double T2 = T + 0.06 * h, U2 = U - 0.06 * h;
    // The under-name looks need no body and are finished here; the rest go through the switch.
    if (_paintUnderLook(canvas, size, c1, c2))
        return;
    switch (s.look) {
    case PlateLook::metal:
        paintBody(canvas, B, outline, !hasCap, random, [this](const QRectF &r) { return shaderPaint(r); });
        break;
    case PlateLook::flat:
        paintFill(canvas, B, outline, random);
        break;
    case PlateLook::neon:
        paintFill(canvas, B, outline, random);
        // Widest stroke first, so the narrower ones stay visible on top: 2.4, 1.7 and 0.6 px at 15
        // px text.
        canvas.stroke(outline, Stroke{at(c1, 0.95), 2.4 * v, Qt::FlatCap, Qt::MiterJoin, 0.2 * h});
        canvas.stroke(outline, Stroke{base.brush, 1.7 * v, base.cap, base.join});
        canvas.stroke(outline, Stroke{argb(0xCCFFFFFF), 0.6 * v});
        break;
    case PlateLook::brackets: {
        const Stroke sq{base.brush, base.width, Qt::SquareCap, Qt::RoundJoin};
        const double t = T + 0.04 * h, u = U - 0.04 * h;
        QPainterPath p;
        p.moveTo(L + v + 4.5 * v, t);
        p.lineTo(L + v, t);
        p.lineTo(L + v, u);
        p.lineTo(L + v + 4.5 * v, u);
        p.moveTo(R - v - 4.5 * v, t);
        p.lineTo(R - v, t);
        p.lineTo(R - v, u);
        p.lineTo(R - v - 4.5 * v, u);
        canvas.stroke(p, sq);
        break;
    }
    case PlateLook::corners: {
        const QRectF k = B.adjusted(v, v, -v, -v);
        const double a = 5 * v;
        QPainterPath p;
        // dx and dy point inwards from each corner. At the top right (-1, 1) the line comes from 5
        // * v to the left, meets the corner and goes 5 * v down.
        for (auto [pt, dx, dy] : {std::tuple{k.topLeft(), 1.0, 1.0}, std::tuple{k.topRight(), -1.0, 1.0},
                                  std::tuple{k.bottomRight(), -1.0, -1.0}, std::tuple{k.bottomLeft(), 1.0, -1.0}}) {
            p.moveTo(pt + QPointF(dx * a, 0));
            p.lineTo(pt);
            p.lineTo(pt + QPointF(0, dy * a));
        }
        canvas.stroke(p, base);
        break;
    }
    case PlateLook::rails: {
        const QBrush g = linear(QPointF(L, cy), QPointF(R, cy),
                                QGradientStops{{0, at(c1, 0)}, {0.18, c1}, {0.82, c2}, {1, at(c2, 0)}});
        QPainterPath p = plateSegment({L, T2}, {R, T2});
        p.addPath(plateSegment({L, U2}, {R, U2}));
        canvas.stroke(p, Stroke{g, base.width, base.cap, base.join});
        break;
    }
    case PlateLook::block: {
        const QColor shade = s.inkLines ? _f.ink : argb(0xFF0B0B0F);
        // The shifted copy must come before the fill, which hides all but its lower right edge;
        // the contour comes last to lie over the fill's rim.
        canvas.fill(outline.translated(2.4 * v, 2.4 * v), shade);
        paintFill(canvas, B, outline, random);
        canvas.stroke(outline, Stroke{shade, 1.6 * v, Qt::FlatCap, Qt::MiterJoin});
        break;
    }
    case PlateLook::sticker:
        canvas.fill(outline.translated(0, 1.6 * v), argb(0x73000000), 2.6 * v);
        // The stroke is centred on the outline and the fill then covers its inner half, so a solid
        // body keeps a white rim of 2.3 * v.
        canvas.stroke(outline, Stroke{argb(0xFFFFFFFF), 4.6 * v, Qt::FlatCap, Qt::RoundJoin});
        paintFill(canvas, B, outline, random);
        break;
    case PlateLook::bar:
        // Starts under the middle of the 3 * v wide bar drawn next, so no gap shows beside the
        // bar's round ends.
        canvas.fillRect(QRectF(QPointF(L + 1.5 * v, T2), QPointF(R, U2)),
                        linear(QPointF(L + 1.5 * v, cy), QPointF(R, cy), QList<QColor>{at(c1, 0.24), at(c1, 0)}));
        canvas.fill(roundRect(QRectF(QPointF(L, T2), QPointF(L + 3 * v, U2)), 1.5 * v),
                    Fill{linear(QPointF(L, T2), QPointF(L, U2), QList<QColor>{c1, c2})});
        break;
    case PlateLook::glow:
        canvas.fill(roundRect(B.adjusted(0.14 * h, 0.14 * h, -0.14 * h, -0.14 * h), h / 2), at(c1, 0.6), 0.3 * h);
        break;
    case PlateLook::dots:
        // At 15 px without a cap the dot's inner edge is 4.8 + 2.3 = 7.1 px in, clear of the name,
        // which endFactor starts at 12.75 px.
        canvas.fill(circle({L + 0.32 * x, cy}, 2.3 * v), c1);
        canvas.fill(circle({R - 0.32 * x, cy}, 2.3 * v), c2);
        break;
    default: // drawn under the name
        break;
    }
}

void InlinePainter::paint(Canvas &target, QSizeF size) const {
    const NameplateStyle &s = *_style;
    GateCanvas canvas(target);
    if (s.sig) {
        paintSig(*this, canvas, size);
        return;
    }
    const double x = _f.fontSize, h = _height;
    const double W = size.width(), H = size.height();
    const double cy = H / 2;
    const bool hasCap = fused(s.cap);
    const double L = hasCap ? _left : leftRoom();
    const double T = cy - h / 2, R = W - _right, U = cy + h / 2;
    const QRectF B(QPointF(L, T), QPointF(R, U));
    // Without a cap the effects still get a place: an empty rectangle at the middle of the body's
    // left end.
    QRectF cap(QPointF(L, cy), QSizeF(0, 0));
    if (hasCap) {
        const QSizeF box = slim(s.cap) ? QSizeF(_capSize, 1.14 * h) : QSizeF(_capSize, _capSize);
        cap = QRectF(QPointF(_left - box.width() / 2, cy - box.height() / 2), box);
    }
    const QPainterPath outline = bodyOutline(s.body, B, !hasCap);
    // Seeded by the style's id, so each repaint scatters alike. The parts below draw from this one
    // sequence, so reordering them can change the picture.
    Scatter random(s.id);
    QColor c1 = s.accent, c2 = s.accent2.value_or(s.accent);
    // Both colours become the name's ink, which turns the ramps between them into one flat colour.
    if (s.inkLines)
        c1 = c2 = _f.ink;
    enter(canvas, PlatePass::behind);
    for (PlateFx fx : s.effects)
        paintBehind(canvas, fx, B, cap, outline, random);
    enter(canvas, PlatePass::still);
    _paintLook(canvas, size, B, outline, hasCap, c1, c2, random);
    if (hasCap)
        paintCap(canvas, cap);
    if (s.cap == PlateCap::icon) {
        const double side = 1.1 * x;
        // 0.83 is the gap of 0.28 plus half the symbol's 1.1, which undoes the sum in
        // inlinePlateGeometry. A style without a symbol path gets the emblem in the same square.
        const QPointF centre(textLeft() - 0.83 * x, cy);
        if (const auto p = symbolPath(s.symbol, centre, s.symbolCount, side))
            canvas.fill(*p, c1);
        else
            paintEmblem(canvas, QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
    enter(canvas, PlatePass::front);
    for (PlateFx fx : s.effects)
        paintFront(canvas, fx, B, cap, random);
}

} // namespace quorvel::plates
