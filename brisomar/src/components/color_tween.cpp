/*
 * Eases a colour towards its target on an animation controller, whose value changes are passed on
 * as changed(); at rest the value is simply the target.
 */
#include "brisomar/src/components/color_tween.h"

#include "stelvane_view/animation.h"

namespace brisomar {

ColorTween::ColorTween(QObject *parent) : QObject(parent), _anim(new stelvane::view::AnimationController(0, this)) {
    connect(_anim, &stelvane::view::AnimationController::valueChanged, this, &ColorTween::changed);
}

QColor ColorTween::mix(const QColor &a, const QColor &b, double t) {
    // A transparent end borrows the other end's red, green and blue. Fading from transparent black
    // to red is thus half-transparent red midway, not a dark red.
    const QColor from = a.alpha() == 0 ? QColor(b.red(), b.green(), b.blue(), 0) : a;
    const QColor to = b.alpha() == 0 ? QColor(a.red(), a.green(), a.blue(), 0) : b;
    QColor c;
    c.setRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
              float(from.blueF() + (to.blueF() - from.blueF()) * t),
              float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
    return c;
}

QColor ColorTween::value() const {
    if (!_anim->isAnimating())
        return _to;
    return mix(_from, _to, _anim->curvedValue());
}

bool ColorTween::isAnimating() const { return _anim->isAnimating(); }

void ColorTween::setTarget(const QColor &target, qint64 durationMs, const QEasingCurve &curve) {
    if (target == _to && _to.isValid())
        return;
    if (!_to.isValid() || durationMs <= 0) {
        _from = _to = target;
        _anim->stop();
        _anim->jumpTo(1);
        Q_EMIT changed();
        return;
    }
    // Read before _to changes, because value() depends on it. Starting from the colour now shown
    // keeps a new target in mid-fade from making a jump.
    _from = value();
    _to = target;
    _anim->setCurve(curve);
    _anim->setDuration(durationMs);
    _anim->jumpTo(0);
    _anim->forward();
}

} // namespace brisomar
