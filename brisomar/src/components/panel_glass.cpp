/*
 * Builds and paints the look of glass panels: text style, shadows, surface and a blurred picture
 * of the page behind. Tokens are first resolved into plain values such as MenuGlassLook, which the
 * painters then use without looking up tokens again. The backdrop is rendered from the window's
 * widgets in a deferred step and cached, so a paint may get an older image or none until that step
 * has run. Painting goes from outer shadows to backdrop to surface, since the later layers are
 * translucent over the earlier ones.
 */
#include "brisomar/src/components/panel_glass.h"

#include "brisomar/src/components/anchored_layer.h"

#include "brisomar/src/tokens/mask_blur.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/root_overlay.h"

#include <QPointer>

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace brisomar {

// Starts from base and replaces its colour and family, and drops its shadows. Token families A, B,
// C over a base with fallback D give family A and fallbacks B, C, D; with fewer than two token
// families the base's fallbacks stay as they were.
TextStyle panelTextStyle(const Tokens &t, const TextStyle &base) {
    TextStyle s = base;
    const QStringList families = t.families(QStringLiteral("brisomar-font-sans"));
    s.color = t.color(QStringLiteral("brisomar-text"));
    if (families.isEmpty())
        s.family.reset();
    else
        s.family = families.first();
    if (families.size() >= 2) {
        QStringList fallbacks = families.mid(1);
        if (base.fallbacks)
            fallbacks += *base.fallbacks;
        s.fallbacks = fallbacks;
    }
    s.shadows.reset();
    return s;
}

BackdropFilter panelGlassFilter(const Tokens &t) {
    BackdropFilter f;
    f.sigma = t.len(QStringLiteral("brisomar-blur-lg"));
    f.saturation = t.len(QStringLiteral("brisomar-glass-saturate"));
    return f;
}

// Returns the part of the window under a global rectangle, at ratio pixels per logical unit. A
// null image means there was nothing to draw: no widget, an empty rectangle, or no visible child
// beneath it.
QImage pageBehind(const QWidget *inOverlay, const QRect &global, double ratio) {
    if (!inOverlay || global.isEmpty())
        return {};
    QWidget *win = inOverlay->window();
    const auto *overlay = stelvane::view::RootOverlay::find(inOverlay);
    if (!win)
        return {};
    const QRect inWin(win->mapFromGlobal(global.topLeft()), global.size());
    QImage img((QSizeF(global.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // The window's own background shows wherever no child covers the rectangle.
    img.fill(win->palette().color(win->backgroundRole()));
    QPainter p(&img);
    bool drew = false;
    for (QObject *o : win->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // The overlay is left out because the panel lives in it and would otherwise appear in its
        // own backdrop. Child windows are separate surfaces and are skipped too.
        if (!w || w == overlay || !w->isVisible() || w->isWindow())
            continue;
        const QRect part = w->geometry().intersected(inWin);
        if (part.isEmpty())
            continue;
        // The target offset is relative to the image, the region relative to the child. With the
        // rectangle at (100, 50) and a child at (80, 40) covering it, the child's area from (20,
        // 10) lands at (0, 0).
        w->render(&p, part.topLeft() - inWin.topLeft(), QRegion(part.translated(-w->pos())),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
        drew = true;
    }
    p.end();
    return drew ? img : QImage();
}

// An absent saturation counts as 1, the same value at() stores, so the two compare equal.
bool GlassBackdropCache::matches(const QRect &global, const BackdropFilter &f, double ratio) const {
    return !_image.isNull() && _global == global && _sigma == f.sigma && _saturation == f.saturation.value_or(1)
           && _ratio == ratio;
}

// Gives the cached backdrop on a match; otherwise schedules a new one and returns what can be
// shown meanwhile. The reference points into the cache, so its content changes when the deferred
// step runs.
const QImage &GlassBackdropCache::at(QWidget *w, const QRect &global, const BackdropFilter &f, double ratio) {
    static const QImage none;
    if (matches(global, f, ratio))
        return _image;
    // One render is pending at a time. A different request made meanwhile is not queued; a later
    // call finds the mismatch and schedules it.
    if (!_pending) {
        _pending = true;
        QPointer<QWidget> target(w);
        stelvane::view::FrameScheduler::instance().defer(w, [this, target, global, f, ratio] {
            // Cleared before the early return, or a vanished target would block later renders for
            // good.
            _pending = false;
            if (!target)
                return;
            _global = global;
            _sigma = f.sigma;
            _saturation = f.saturation.value_or(1);
            _ratio = ratio;
            // Rendered with room around it, so the blur does not fade at the
            // panel's edges (the blur counts what lies outside as empty).
            const int pad = int(std::ceil(3 * f.sigma));
            QImage wide = pageBehind(target, global.adjusted(-pad, -pad, pad, pad), ratio);
            if (!wide.isNull()) {
                blurImage(wide, f.sigma * ratio);
                if (f.saturation)
                    applyColorMatrix(wide, saturateMatrix(*f.saturation));
                // Cuts the padding off again, in pixels. For sigma 10, ratio 2 and a 200 by 100
                // panel, pad is 30, the wide image is 520 by 320, and the cut starts at (60, 60)
                // and is 400 by 200.
                _image = wide.copy(QRect((QPointF(pad, pad) * ratio).toPoint(), (QSizeF(global.size()) * ratio).toSize()));
                _image.setDevicePixelRatio(ratio);
            } else {
                _image = {};
            }
            invalidateChrome(target);
        });
    }
    // The last image while the new one is made, when the size still fits.
    return !_image.isNull() && _global.size() == global.size() ? _image : none;
}

// The blur sigma is half the CSS blur radius, so blur 24 gives sigma 12. Opacity scales the
// colour's own alpha: 0.5 at opacity 0.5 becomes 0.25.
ShadowPaint shadowPaint(const CssShadow &s, double opacity) {
    QColor c = s.color;
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return {c, s.blur > 0 ? s.blur / 2 : 0};
}

// Order counts, since the painters put earlier shadows on top of later ones.
bool sameShadows(const QList<CssShadow> &a, const QList<CssShadow> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].offset != b[i].offset || a[i].blur != b[i].blur || a[i].spread != b[i].spread
            || a[i].color != b[i].color)
            return false;
    return true;
}

namespace {

QPainterPath rounded(const QRectF &r, double radius) {
    QPainterPath p;
    const double rr = std::max(0.0, radius);
    p.addRoundedRect(r, rr, rr);
    return p;
}

} // namespace

// How far the shadows may reach beyond the box, taking the largest. Offset (0, 8), blur 24 and
// spread -4 give 8 + 48 + 4 = 60; the absolute spread keeps this an upper bound for negative
// spreads.
double OuterShadowPainter::extent() const {
    double e = 0;
    for (const CssShadow &s : shadows)
        e = std::max(e, std::hypot(s.offset.x(), s.offset.y()) + 2 * s.blur + std::abs(s.spread));
    return e;
}

void OuterShadowPainter::paint(QPainter &p, QSizeF size) const {
    if (shadows.isEmpty() || opacity <= 0)
        return;
    const QRectF box(QPointF(0, 0), size);
    const double e = extent();
    QPainterPath clip;
    // With odd-even filling the box becomes a hole in the larger rectangle, so shadows are drawn
    // just outside it and do not darken a translucent fill.
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(box.adjusted(-e - 1, -e - 1, e + 1, e + 1));
    clip.addPath(rounded(box, radius));
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    // Backwards, because in CSS the first shadow in the list lies on top.
    for (auto it = shadows.crbegin(); it != shadows.crend(); ++it) {
        const ShadowPaint paint = shadowPaint(*it, opacity);
        const QRectF r = box.translated(it->offset).adjusted(-it->spread, -it->spread, it->spread, it->spread);
        fillBlurred(p, rounded(r, std::max(0.0, radius + it->spread)), paint.color, paint.sigma);
    }
    p.restore();
}

void SurfacePainter::paint(QPainter &p, QSizeF size) const {
    const QRectF outerRect(QPointF(0, 0), size);
    const QPainterPath outer = rounded(outerRect, radius);
    const QRectF innerRect = outerRect.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth);
    const QPainterPath inner = rounded(innerRect, std::max(0.0, radius - borderWidth));
    // The fill runs under the border as well, so a translucent border blends with it.
    p.fillPath(outer, fill);
    for (auto it = insets.crbegin(); it != insets.crend(); ++it) {
        const ShadowPaint paint = shadowPaint(*it, 1);
        // Pushes the band's outer edge far enough out that neither its offset nor its blur shows
        // inside the clip.
        const double grow = std::hypot(it->offset.x(), it->offset.y()) + 2 * it->blur + std::abs(it->spread) + 1;
        QPainterPath band;
        band.setFillRule(Qt::OddEvenFill);
        band.addRect(innerRect.adjusted(-grow, -grow, grow, grow));
        // An inset shadow is the area around a moved and shrunken hole. With offset (0, 1), no
        // blur and no spread, the hole sits one unit lower and leaves a one-unit line along the
        // top edge.
        const QRectF hole = innerRect.translated(it->offset).adjusted(it->spread, it->spread, -it->spread, -it->spread);
        band.addPath(rounded(hole, std::max(0.0, radius - borderWidth - it->spread)));
        p.save();
        p.setClipPath(inner, Qt::IntersectClip);
        fillBlurred(p, band, paint.color, paint.sigma);
        p.restore();
    }
    // The border comes last, as the ring between the outer and inner shapes, drawn over the fill.
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addPath(outer);
    ring.addPath(inner);
    p.fillPath(ring, border);
}

void UnderlayPainter::paint(QPainter &p, QSizeF size) const {
    p.save();
    // Shifting before the clip is set moves the shape down by 6 together with the colour.
    p.translate(0, 6);
    p.setClipPath(shape, Qt::IntersectClip);
    QPainterPath all;
    all.addRect(QRectF(QPointF(0, 0), size));
    fillBlurred(p, all, color, 14);
    p.restore();
}

void OutlinePainter::paint(QPainter &p) const {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    // The pen is centred on the path: a width of 2 puts 1 inside the shape and 1 outside.
    p.drawPath(shape);
    p.restore();
}

MenuGlassLook MenuGlassLook::of(const Tokens &t) {
    MenuGlassLook look;
    const QList<CssShadow> all = cssShadowsOf(
        t, QStringLiteral("inset 0 var(--brisomar-hairline) 0 var(--brisomar-glass-highlight), var(--brisomar-shadow-4)"));
    // Splits the one shadow list by kind and keeps the order within each, as the outer ones go
    // beneath the surface and the inset ones onto it.
    for (const CssShadow &s : all)
        (s.inset ? look.inset : look.outer).append(s);
    look.radius = t.radius(QStringLiteral("lg"));
    look.fill = t.color(QStringLiteral("brisomar-glass-thick"));
    look.border = t.color(QStringLiteral("brisomar-glass-border"));
    look.borderWidth = t.len(QStringLiteral("brisomar-hairline"));
    look.filter = panelGlassFilter(t);
    return look;
}

void paintMenuGlass(QPainter &p, const QRectF &body, const MenuGlassLook &look, const QImage &backdrop,
                    double opacity) {
    p.save();
    p.translate(body.topLeft());
    // The painter already carries the presence's opacity; the shadows take
    // theirs from it too.
    OuterShadowPainter{look.outer, look.radius, 1}.paint(p, body.size());
    p.save();
    // The backdrop is a plain rectangle, so it is clipped to the rounded shape. The inner save and
    // restore end this clip before the surface is painted.
    p.setClipPath(rounded(QRectF(QPointF(0, 0), body.size()), look.radius), Qt::IntersectClip);
    if (!backdrop.isNull())
        p.drawImage(QRectF(QPointF(0, 0), body.size()), backdrop);
    p.restore();
    SurfacePainter{look.fill, look.border, look.borderWidth, look.radius, look.inset}.paint(p, body.size());
    p.restore();
    Q_UNUSED(opacity);
}

} // namespace brisomar
