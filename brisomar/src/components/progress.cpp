/*
 * Draws a horizontal progress bar and the arcs of a circular usage meter. The bar has two
 * animations: one loops while there is no value to show, the other eases the fill from where it
 * stands to a new share. Setters store state, syncLoop starts or stops the loop to match, and
 * paintEvent picks its look by the same indefinite() test that the accessible facts use. The ring
 * is drawn in two steps: plan turns its fields into geometry, and paint strokes that plan.
 */
#include "brisomar/src/components/progress.h"

#include "brisomar/src/tokens/css_effects.h"
#include "brisomar/src/tokens/oklch.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/animation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace brisomar {

using stelvane::view::AnimationController;

QString progressNumberText(double value) {
    // The bound keeps the cast to qint64 in range. 42.0 gives 42, while 42.5, NaN and infinities
    // go on to shortestNumber.
    if (value == std::round(value) && std::abs(value) < 1e15)
        return QString::number(qint64(std::round(value)));
    return shortestNumber(value);
}

double indefiniteShift(double curved) { return (curved * 1.4 - 0.4) / 0.4; }

double breathingAlpha(double t) {
    static const QEasingCurve ease = evalCurve(QStringLiteral("ease-in-out"));
    // Folds the loop into a rise and a fall, so the share goes 0.3, 0.7, 0.3 at t = 0, 0.5, 1 and
    // a restart shows no jump.
    const double u = t < 0.5 ? 2 * t : 2 * (1 - t);
    return 0.3 + 0.4 * ease.valueForProgress(u);
}

BrisomarProgressBar::BrisomarProgressBar(QWidget *parent) : QWidget(parent) {
    installAccessibleFactory();
    _loop = new AnimationController(1400, this);
    connect(_loop, &AnimationController::valueChanged, this, [this] { update(); });
    // One pass ends at 1; only a bar that is still indefinite goes back to 0 and runs again.
    connect(_loop, &AnimationController::finished, this, [this](double v) {
        if (indefinite() && v >= 1) {
            _loop->jumpTo(0);
            _loop->forward();
        }
    });
    _width = new AnimationController(0, this);
    connect(_width, &AnimationController::valueChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No value is set yet, so this starts the loop at once.
    syncLoop();
}

QString BrisomarProgressBar::toneToken(BrisomarProgressBarTone tone) {
    switch (tone) {
    case BrisomarProgressBarTone::accent: return QStringLiteral("brisomar-accent-solid");
    case BrisomarProgressBarTone::success: return QStringLiteral("brisomar-success-solid");
    case BrisomarProgressBarTone::warning: return QStringLiteral("brisomar-warning-solid");
    case BrisomarProgressBarTone::danger: return QStringLiteral("brisomar-danger-solid");
    }
    return QStringLiteral("brisomar-accent-solid");
}

void BrisomarProgressBar::setValue(std::optional<double> value) {
    _value = value;
    const double share = value ? std::clamp(*value, 0.0, 100.0) / 100.0 : 0.0;
    if (share != _widthTo) {
        // Read before the ends or the curve change: a value arriving mid-animation must start from
        // the share on screen. Halfway (curved) from 0.2 to 0.8 the fill is at 0.5, and a new
        // target of 0.6 eases from there.
        const double now = fillShare();
        _widthFrom = now;
        _widthTo = share;
        qint64 ms = 0;
        tokenGuard([&] {
            if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
                ms = t->reducedMotion() ? 0 : t->duration(QStringLiteral("brisomar-duration-normal")).count() / 1000;
                _width->setCurve(t->curve(QStringLiteral("brisomar-ease-out")));
            }
        });
        _width->setDuration(ms);
        _width->jumpTo(0);
        _width->forward();
    }
    syncLoop();
    update();
}

void BrisomarProgressBar::setIndeterminate(bool indeterminate) {
    _indeterminate = indeterminate;
    syncLoop();
    update();
}

void BrisomarProgressBar::setBarSize(BrisomarProgressBarSize size) {
    _size = size;
    updateGeometry();
}

void BrisomarProgressBar::setTone(BrisomarProgressBarTone tone) {
    _tone = tone;
    update();
}

bool BrisomarProgressBar::looping() const { return _loop->isAnimating(); }
double BrisomarProgressBar::loopValue() const { return _loop->value(); }

double BrisomarProgressBar::fillShare() const {
    return _widthFrom + (_widthTo - _widthFrom) * _width->curvedValue();
}

void BrisomarProgressBar::syncLoop() {
    // Nothing to do when the loop already matches, so repeated setter calls don't restart a pass
    // under way.
    if (indefinite() == _loop->isAnimating())
        return;
    if (indefinite()) {
        _loop->forward();
    } else {
        _loop->stop();
        _loop->jumpTo(0);
    }
}

AccessibleFacts BrisomarProgressBar::accessibleFacts() const {
    AccessibleFacts s;
    s.name = _label;
    if (indefinite()) {
        s.role = QAccessible::Animation; // Qt's nearest to a loading spinner
        s.busy = true;
    } else {
        s.role = QAccessible::ProgressBar;
        // indefinite() is false only when _value is set, so it is read without a check here.
        s.value = *_value;
        s.valueText = progressNumberText(*_value);
        s.minimum = 0;
        s.maximum = 100;
    }
    return s;
}

QSize BrisomarProgressBar::sizeHint() const {
    double h = _size == BrisomarProgressBarSize::sm ? 6 : 10;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarProgressBar *>(this)))
            h = t->lenOf(_size == BrisomarProgressBarSize::sm ? QStringLiteral("0.375rem") : QStringLiteral("0.625rem"));
    });
    return QSize(160, int(std::ceil(h)));
}

void BrisomarProgressBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // The hint's height, not the widget's: a bar stretched by its layout keeps its thickness
        // and sits in the middle.
        const double h = sizeHint().height();
        const QRectF track(0, (height() - h) / 2, width(), h);
        QPainterPath clip;
        clip.addRoundedRect(track, h / 2, h / 2);
        p.fillPath(clip, t->color(QStringLiteral("brisomar-segment-track")));
        // Cuts all that follows to the track's round ends, which also hides the moving segment
        // while it is outside.
        p.setClipPath(clip);
        const QColor tone = t->color(toneToken(_tone));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.setPen(Qt::NoPen);
        if (!indefinite()) {
            const double w = track.width() * fillShare();
            QRectF fill(track.left(), track.top(), w, h);
            if (rtl)
                fill.moveRight(track.right());
            p.setBrush(tone);
            p.drawRoundedRect(fill, h / 2, h / 2);
        } else if (t->reducedMotion()) {
            QColor c = tone;
            c.setAlphaF(float(tone.alphaF() * breathingAlpha(_loop->value())));
            p.setBrush(c);
            p.drawRect(track);
        } else {
            const double w = track.width() * 0.4;
            const double curved = t->curve(QStringLiteral("brisomar-ease-in-out")).valueForProgress(_loop->value());
            // With a 200 px track w is 80, and dx runs from -80 to 200; right to left the segment
            // starts from the right edge and the sign flips.
            double dx = indefiniteShift(curved) * w;
            QRectF fill(track.left(), track.top(), w, h);
            if (rtl) {
                fill.moveRight(track.right());
                dx = -dx;
            }
            fill.translate(dx, 0);
            p.setBrush(tone);
            p.drawRoundedRect(fill, h / 2, h / 2);
        }
    });
}

UsageRingPainter::Plan UsageRingPainter::plan(QSizeF size) const {
    Plan pl;
    // Smaller by one stroke, half on each side, so the stroked circle just fits the shorter side
    // of the box.
    const double side = std::min(size.width(), size.height()) - stroke;
    pl.radius = side / 2;
    pl.circle = QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    const double a = std::clamp(used, 0.0, 1.0);
    // Extra gets only what used leaves of the circle: used 0.8 and extra 0.5 draw 0.8 and 0.2.
    const double b = std::clamp(extra, 0.0, 1.0 - a);
    const double dir = reversed ? -1 : 1;
    // -90 is twelve o'clock, and extra starts where used stops: used 0.25 puts its start at 0,
    // three o'clock. reversed flips the signs, so both arcs run the other way.
    if (b > 0)
        pl.extraArc = Arc{dir * a * 360 - 90, dir * b * 360};
    if (a > 0)
        pl.usedArc = Arc{-90, dir * a * 360};
    if (mark && *mark > 0 && *mark < 1) {
        const double th = (dir * *mark * 360 - 90) * std::numbers::pi / 180;
        const QPointF c = pl.circle.center();
        const QPointF u(std::cos(th), std::sin(th));
        // Reaches 0.9 of a stroke to each side of the centre line, so it stands out 0.4 of a
        // stroke beyond both edges of the ring.
        pl.tick = Tick{c + u * (pl.radius - 0.9 * stroke), c + u * (pl.radius + 0.9 * stroke),
                       std::max(1.5, 0.18 * stroke)};
    }
    return pl;
}

void UsageRingPainter::paint(QPainter &p, QSizeF size) const {
    const Plan pl = plan(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(pl.circle);
    auto arc = [&](const Arc &a, const QColor &c) {
        QPainterPath path;
        // Qt counts angles counter-clockwise; ours run clockwise.
        path.arcMoveTo(pl.circle, -a.startDeg);
        path.arcTo(pl.circle, -a.startDeg, -a.sweepDeg);
        p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
    };
    // Extra goes first so that used's round cap covers the joint, and the tick goes over both.
    if (pl.extraArc)
        arc(*pl.extraArc, extraColor);
    if (pl.usedArc)
        arc(*pl.usedArc, usedColor);
    if (pl.tick) {
        p.setPen(QPen(markColor, pl.tick->width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(pl.tick->from, pl.tick->to);
    }
    p.restore();
}

// Sizes come from the tokens above: measured again when they may differ.
bool BrisomarProgressBar::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

} // namespace brisomar
