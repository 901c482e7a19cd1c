/*
 * Draws a switch and moves it towards the value its owner sets. A tap passes the opposite value to
 * the callback and leaves the stored one alone; setValue stores it and calls settle, which starts
 * two separate motions, a spring for the thumb's offset and a timed fade for the track's colour.
 * Both just ask for repaints, and paintSwitch reads their present state. Geometry is worked out
 * afresh from the theme's tokens on each call, so painting and sizeHint share the same metrics.
 */
#include "brisomar/src/components/switch.h"

#include "brisomar/src/components/spring_value.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/animation.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace brisomar {

namespace {

constexpr int kRoom = 4; // the focus ring: offset 2 + width 2
const QString kThumbShadows =
    QStringLiteral("inset 0 var(--brisomar-hairline) 0 var(--brisomar-glass-highlight), var(--brisomar-shadow-2)");

// Linear mix of each channel, alpha included: t = 0 gives a, t = 1 gives b.
QColor mixColor(const QColor &a, const QColor &b, double t) {
    QColor c;
    c.setRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
              float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    return c;
}

} // namespace

BrisomarSwitch::BrisomarSwitch(QWidget *parent) : BrisomarPressable(parent) {
    setHaptic(HapticKind::selection);
    setButton(false);
    setToggled(false);
    _position = new SpringValue(0, stelvane::view::SpringTolerance{0.5, 0.001, 2.0}, this);
    connect(_position, &SpringValue::valueChanged, this, [this] { update(); });
    _track = new stelvane::view::AnimationController(0, this);
    connect(_track, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    setOnTap([this] { tapped(); });
    setPainter([this](QPainter &p, const QRectF &r, const PressState &s) { paintSwitch(p, r, s); });
}

BrisomarSwitch::~BrisomarSwitch() = default;

// Without a theme the defaults in Metrics stand. They match the md lengths at 16 px per rem:
// 2.75rem is 44, 1.625rem is 26, 1.375rem is 22.
BrisomarSwitch::Metrics BrisomarSwitch::metrics() const {
    Metrics m;
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarSwitch *>(this));
        if (!t)
            return;
        const bool md = _size == BrisomarSwitchSize::md;
        m.trackW = t->lenOf(md ? QStringLiteral("2.75rem") : QStringLiteral("2.375rem"));
        m.trackH = t->lenOf(md ? QStringLiteral("1.625rem") : QStringLiteral("1.375rem"));
        m.thumb = t->lenOf(md ? QStringLiteral("1.375rem") : QStringLiteral("1.125rem"));
        m.pad = t->lenOf(QStringLiteral("0.125rem"));
        m.gap = t->space(2);
    });
    return m;
}

// The thumb's resting offset from the start edge, whatever the text direction; thumbRect does the
// mirroring.
double BrisomarSwitch::restOffset() const { return _value ? switchSide(_size) : 0; }

void BrisomarSwitch::setValue(bool value) {
    // A dynamic property marks that a value was set before. The first one places the thumb at
    // once, so a switch that is created on does not slide there.
    const bool first = !property("brisomarSwitchSet").isValid();
    setProperty("brisomarSwitchSet", true);
    _value = value;
    setToggled(value);
    if (first) {
        // With the target already at rest, settle below finds nothing to move and handles just the
        // track's colour.
        _target = restOffset();
        _position->jumpTo(_target);
    }
    settle();
    update();
}

void BrisomarSwitch::setDisabled(bool disabled) {
    _disabled = disabled;
    if (disabled)
        setOnTap({});
    else
        setOnTap([this] { tapped(); });
    update();
}

void BrisomarSwitch::setSwitchSize(BrisomarSwitchSize size) {
    _size = size;
    updateGeometry();
    // When on, the resting offset depends on the size, so the thumb springs to its new end; when
    // off it stays at 0.
    settle();
}

void BrisomarSwitch::setLabel(std::optional<QString> label) {
    _label = std::move(label);
    updateGeometry();
    update();
}

double BrisomarSwitch::thumbOffset() const { return _position->value(); }
bool BrisomarSwitch::springing() const { return _position->isAnimating(); }

// Brings colour and thumb to the current value. It can be called at any time: whatever already
// heads for the right place is left running.
void BrisomarSwitch::settle() {
    const double rest = restOffset();
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            const QColor want = t->color(_value ? QStringLiteral("brisomar-accent-solid") : QStringLiteral("brisomar-border"));
            // The first colour has nothing to fade from, and reduced motion wants no fade, so both
            // take the colour directly.
            if (!_trackTo.isValid() || t->reducedMotion()) {
                _trackFrom = _trackTo = want;
                _track->jumpTo(1);
            } else if (want != _trackTo) {
                // A fade cut short goes on from the mix now on screen. This must come before the
                // new curve and the jump to 0, as it reads the old fade's progress.
                _trackFrom = mixColor(_trackFrom, _trackTo, _track->curvedValue());
                _trackTo = want;
                _track->setCurve(t->curve(QStringLiteral("brisomar-ease-out")));
                _track->setDuration(t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000);
                _track->jumpTo(0);
                _track->forward();
            }
        }
    });
    // A tap the owner did not accept, or the same value set again, ends here and does not restart
    // the spring.
    if (rest == _target)
        return;
    _target = rest;
    bool reduced = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            reduced = t->reducedMotion();
    });
    if (reduced)
        _position->jumpTo(rest);
    else
        _position->animateTo(rest);
}

void BrisomarSwitch::tapped() {
    // The callback may delete this switch, so the pointer is checked before settling.
    QPointer<BrisomarSwitch> self(this);
    if (_onChanged) {
        // Runs a copy, so a callback that calls setOnChanged does not destroy the function being
        // run.
        auto fn = _onChanged;
        fn(!_value);
    }
    if (self)
        settle();
}

// Stands at the start side, kRoom in from the edge, and centred in height. A 52 by 34 widget with
// the default metrics has its track at (4, 4) in either direction.
QRectF BrisomarSwitch::trackRect() const {
    const Metrics m = metrics();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double y = (height() - m.trackH) / 2;
    const double x = rtl ? width() - kRoom - m.trackW : kRoom;
    return QRectF(x, y, m.trackW, m.trackH);
}

QRectF BrisomarSwitch::thumbRect() const {
    const Metrics m = metrics();
    const QRectF track = trackRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double y = track.top() + (track.height() - m.thumb) / 2;
    const double start = rtl ? track.right() - m.pad - m.thumb : track.left() + m.pad;
    // The offset counts from the start edge, so right-to-left subtracts it. With the track from 4
    // to 48, an offset of 18 takes the thumb's left edge from 6 to 24, or from 24 to 6 when
    // mirrored.
    const double shift = rtl ? -thumbOffset() : thumbOffset();
    return QRectF(start + shift, y, m.thumb, m.thumb);
}

// Room for the focus ring is kept on all sides: 44 by 26 becomes 52 by 34. A label widens this,
// and raises it if its font is taller.
QSize BrisomarSwitch::sizeHint() const {
    const Metrics m = metrics();
    double w = m.trackW + 2 * kRoom;
    double h = m.trackH + 2 * kRoom;
    if (_label) {
        QFont f = font();
        tokenGuard([&] {
            // The same text style paintSwitch draws with, so the measured width fits the drawn
            // label.
            if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarSwitch *>(this)))
                f = t->text(QStringLiteral("sm")).font();
        });
        const QFontMetricsF fm(f);
        w += m.gap + fm.horizontalAdvance(*_label) + 2;
        h = std::max(h, fm.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void BrisomarSwitch::paintSwitch(QPainter &p, const QRectF &r, const PressState &s) {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    if (_disabled)
        p.setOpacity(0.5);
    const Metrics m = metrics();
    const QRectF track = trackRect();
    const QColor want = t->color(_value ? QStringLiteral("brisomar-accent-solid") : QStringLiteral("brisomar-border"));
    // The fade counts only while it leads to the colour wanted now. If the theme has changed that
    // colour since the last settle, the new one is drawn directly.
    const QColor trackInk = _track->isAnimating() && _trackTo == want
                                ? mixColor(_trackFrom, _trackTo, _track->curvedValue())
                                : want;
    p.setPen(Qt::NoPen);
    p.setBrush(trackInk);
    p.drawRoundedRect(track, m.trackH / 2, m.trackH / 2);
    if (s.focused)
        paintFocusRing(p, track, std::nullopt, 2, 2, t->color(QStringLiteral("brisomar-focus-ring")));

    QColor thumbInk = t->colorOf(QStringLiteral("oklch(0.995 0 0)"));
    const auto *hooks = BrisomarOverrides::maybeOf(this);
    if (hooks && hooks->paper)
        thumbInk = hooks->paper(*t);
    const QRectF thumb = thumbRect();
    const QList<CssShadow> shadows = cssShadowsOf(*t, kThumbShadows);
    p.save();
    // The shadow painters are given just a size, so the origin moves to the thumb; the restore
    // below brings it back before the label is drawn.
    p.translate(thumb.topLeft());
    // Outer shadows go under the disc and inset ones over it, or the disc would hide them. A
    // radius of half the thumb makes both round.
    OuterPainter(CssShadowLayers::outer(shadows), m.thumb / 2).paint(p, thumb.size());
    p.setPen(Qt::NoPen);
    p.setBrush(thumbInk);
    p.drawEllipse(QRectF(QPointF(0, 0), thumb.size()));
    InsetPainter(CssShadowLayers::visibleInset(shadows), m.thumb / 2).paint(p, thumb.size());
    p.restore();

    if (_label) {
        const TextStyle style = t->text(QStringLiteral("sm"));
        p.setFont(style.font());
        p.setPen(style.color.value_or(t->color(QStringLiteral("brisomar-text"))));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF text = r;
        if (rtl)
            text.setRight(track.left() - m.gap);
        else
            text.setLeft(track.right() + kRoom + m.gap - kRoom);
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), *_label);
    }
}

void BrisomarSwitch::changeEvent(QEvent *e) {
    BrisomarPressable::changeEvent(e);
    // The mirrored places are computed while painting, so a repaint is enough and neither
    // animation is touched.
    if (e->type() == QEvent::LayoutDirectionChange)
        update();
}

} // namespace brisomar
