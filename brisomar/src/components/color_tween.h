#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>

namespace stelvane::view {
class AnimationController;
}

namespace brisomar {

// A colour that eases to each new target (the first one it takes at once).
// Fades from or to a fully transparent end keep the other end's hue.
class ColorTween : public QObject {
    Q_OBJECT
public:
    explicit ColorTween(QObject *parent = nullptr);
    void setTarget(const QColor &target, qint64 durationMs, const QEasingCurve &curve);
    QColor value() const;
    QColor target() const { return _to; }
    bool isAnimating() const;

    static QColor mix(const QColor &a, const QColor &b, double t);

Q_SIGNALS:
    void changed();

private:
    stelvane::view::AnimationController *_anim;
    QColor _from;
    QColor _to;
};

} // namespace brisomar
