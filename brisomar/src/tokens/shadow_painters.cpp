/*
 * Parses CSS shadow text and paints the shadows inside or outside a rounded box. Both painters
 * limit the radius to the box, set a clip and send each shape through fillBlurred, so an installed
 * blur replacement affects them too. The inset painter fills the area around a hole and clips it
 * to the box; the outer one fills a grown or shrunken box and clips the box itself away.
 */
#include "brisomar/src/tokens/shadow_painters.h"

#include "brisomar/src/tokens/mask_blur.h"

#include <QPainter>

#include <cmath>

namespace brisomar {

QList<CssShadow> cssShadowsOf(const Tokens &tokens, const QString &text) {
    return evalShadows(tokens.resolve(text), tokens.css());
}

QList<BoxShadow> CssShadowLayers::outer(const QList<CssShadow> &shadows) {
    QList<BoxShadow> out;
    for (const CssShadow &s : shadows)
        if (!s.inset) out.append(s.toBoxShadow());
    return out;
}

QList<CssShadow> CssShadowLayers::visibleInset(const QList<CssShadow> &shadows) {
    QList<CssShadow> out;
    for (const CssShadow &s : shadows)
        if (s.inset && s.color.alphaF() > 0) out.append(s);
    return out;
}

double clampRadius(double radius, QSizeF size) {
    // The inner maximum keeps the upper bound from going below zero for a negative size, which
    // std::clamp doesn't allow. A radius of 12 on a 30 by 10 box becomes 5.
    return std::clamp(radius, 0.0, std::max(0.0, std::min(size.width(), size.height()) / 2));
}

QPainterPath roundedBox(const QRectF &rect, double radius) {
    QPainterPath p;
    p.addRoundedRect(rect, radius, radius);
    return p;
}

void InsetPainter::paint(QPainter &p, QSizeF size) const {
    const QRectF box(QPointF(0, 0), size);
    const double r = clampRadius(_radius, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipPath(roundedBox(box, r));
    // Painting runs from last to first so that the first shadow in the list ends up on top, as CSS
    // requires.
    for (auto it = _shadows.crbegin(); it != _shadows.crend(); ++it) {
        const CssShadow &s = *it;
        const QRectF holeRect = box.adjusted(s.spread, s.spread, -s.spread, -s.spread).translated(s.offset);
        const double holeRadius = std::max(0.0, r - s.spread);
        // The frame must reach past the box by more than the blur, spread and offset together, or
        // its own blurred outer edge would show inside the clip.
        const double grow = std::abs(s.spread) + s.blur + std::hypot(s.offset.x(), s.offset.y()) + 1;
        QPainterPath region;
        region.addRect(box.adjusted(-grow, -grow, grow, grow));
        // When the spread uses up the box there is no hole and the whole box is filled: a 20 by 20
        // box with spread 10 leaves a width of 0.
        if (holeRect.width() > 0 && holeRect.height() > 0) region.addRoundedRect(holeRect, holeRadius, holeRadius);
        region.setFillRule(Qt::OddEvenFill);
        fillBlurred(p, region, s.color, s.blur > 0 ? s.blur / 2 : 0);
    }
    p.restore();
}

bool InsetPainter::shouldRepaint(const InsetPainter &old) const {
    if (_radius != old._radius || _shadows.size() != old._shadows.size()) return true;
    for (int i = 0; i < _shadows.size(); ++i) {
        const CssShadow &a = _shadows[i], &b = old._shadows[i];
        if (a.offset != b.offset || a.blur != b.blur || a.spread != b.spread || a.color != b.color) return true;
    }
    return false;
}

double OuterPainter::margin() const {
    double m = 0;
    for (const BoxShadow &s : _shadows)
        m = std::max(m, std::hypot(s.offset.x(), s.offset.y()) + std::abs(s.spread) + 2 * s.blurRadius + 1);
    return m;
}

void OuterPainter::paint(QPainter &p, QSizeF size) const {
    if (_shadows.isEmpty()) return;
    const QRectF box(QPointF(0, 0), size);
    const double r = clampRadius(_radius, size);
    const double m = margin();
    QPainterPath clip;
    clip.addRect(box.adjusted(-m, -m, m, m));
    clip.addPath(roundedBox(box, r));
    // With the odd-even rule the box inside the larger rectangle becomes a hole, so no shadow
    // shows through a translucent fill.
    clip.setFillRule(Qt::OddEvenFill);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipPath(clip);
    for (const BoxShadow &s : _shadows) {
        const QRectF rect = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        // A negative spread can shrink the shape to nothing: a width of 20 with spread -10 gives
        // 0, and that shadow is skipped.
        if (rect.width() <= 0 || rect.height() <= 0) continue;
        const double cr = std::max(0.0, r + s.spread);
        fillBlurred(p, roundedBox(rect, cr), s.color, s.sigma());
    }
    p.restore();
}

bool OuterPainter::shouldRepaint(const OuterPainter &old) const {
    return _radius != old._radius || _shadows != old._shadows;
}

} // namespace brisomar
