/*
 * Brings a message bubble in by painting it through a graphics effect whose scale and turn follow
 * an animation value from 0 to 1. A change of the value leads to apply(), which works out the pose
 * and hands it to the effect. The effect is attached only while the pose differs from rest, so a
 * settled bubble paints directly. A new widget starts its run on the first frame, while a change
 * of key restarts or settles it at once.
 */
#include "quorvel_screens/effects/bubble_entrance.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/effects/effect_painter.h"
#include "stelvane_view/animation.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace quorvel::effects {

namespace {
constexpr double kPi = std::numbers::pi;
// The largest scale an entrance reaches (a slam's first frame).
constexpr double kLargest = 2.4;
} // namespace

BubblePose entrancePose(BubbleEffect effect, double v) {
    switch (effect) {
    case BubbleEffect::slam:
        if (v < 0.35)
            return {2.4 - 1.5 * curves::easeIn(v / 0.35), -0.12 * (1 - v / 0.35)};
        // The factor (1 - v) damps three half waves of wobble and makes the scale exactly 1 at the
        // end, which apply() needs to drop the effect. At v = 0.5 the scale is about 0.96.
        return {1 - 0.1 * std::sin((v - 0.35) / 0.65 * 3 * kPi) * (1 - v), 0};
    case BubbleEffect::loud:
        // One swell along half a sine wave with five dying shakes; at v = 0.5 the scale is 1 +
        // 0.55 * 0.9 = 1.495.
        return {1 + 0.55 * std::sin(kPi * v) * (1 - 0.2 * v), 0.05 * std::sin(10 * kPi * v) * (1 - v)};
    case BubbleEffect::gentle:
        return {0.45 + 0.55 * curves::easeOut(v), 0};
    case BubbleEffect::invisibleInk:
        break;
    }
    return {1, 0};
}

// The bounding rectangle allows for the largest pose and does not depend on this one, so a repaint
// is enough.
void EntranceEffect::setPose(BubblePose pose) {
    if (pose == _pose)
        return;
    _pose = pose;
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF &rect) const {
    // Room for the largest pose turned a little, so nothing is cut.
    const double grow = (kLargest * 1.1 - 1) / 2;
    // Turning a wide bubble lifts its ends, so the height also grows by a share of the width: at
    // 2.4 times the size and 0.12 radians an end rises about 0.144 of the width, within the 0.15
    // given.
    return rect.adjusted(-rect.width() * grow, -rect.height() * grow - rect.width() * 0.15,
                         rect.width() * grow, rect.height() * grow + rect.width() * 0.15);
}

void EntranceEffect::draw(QPainter *painter) {
    // Always through the source's picture: drawSource() lands out of place
    // when the window is rendered into a picture.
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    // The picture's size is in device pixels; at a pixel ratio of 2, 400 by 80 becomes 200 by 40
    // here.
    const QSizeF logical = QSizeF(source.size()) / source.devicePixelRatio();
    const QPointF centre = QPointF(offset) + QPointF(logical.width() / 2, logical.height() / 2);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre);
    painter->rotate(_pose.rotation * 180 / kPi);
    painter->scale(_pose.scale, _pose.scale);
    painter->drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), source);
    painter->restore();
}

BubbleEntrance::BubbleEntrance(BubbleEffect effect, bool play, QWidget *bubble, QWidget *parent,
                               std::function<bool()> reducedMotion)
    : QWidget(parent), _effect(effect), _bubble(bubble), _reducedMotion(std::move(reducedMotion)),
      _run(new stelvane::view::AnimationController(kRunMs, this)) {
    setObjectName(QStringLiteral("bubble-entrance"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(_bubble);
    QPointer<BubbleEntrance> self = this;
    connect(_run, &stelvane::view::AnimationController::valueChanged, this, [self] {
        if (self)
            self->apply();
    });
    if (!play) {
        _run->jumpTo(1);
        apply();
        return;
    }
    _run->jumpTo(0);
    apply();
    // On the first frame: run, or at rest when motion is to be still.
    _firstFrame = new stelvane::view::Ticker(
        [this](qint64) {
            _firstFrame->stop();
            runOrRest();
        },
        this);
    _firstFrame->start();
}

// play counts only when the key changes. The same key again leaves a run going and merely swaps
// the effect at the current value.
void BubbleEntrance::setEntrance(BubbleEffect effect, const QString &key, bool play) {
    if (_key.isNull()) {
        _key = key.isNull() ? QStringLiteral("") : key;
        _effect = effect;
        apply();
        return;
    }
    if (key == _key) {
        _effect = effect;
        apply();
        return;
    }
    _key = key;
    _effect = effect;
    // Handed to another message: the first frame's start is not its own.
    if (_firstFrame)
        _firstFrame->stop();
    _run->stop();
    _run->jumpTo(play ? 0 : 1);
    apply();
    // It already stands in the list: it comes in now, or rests.
    if (play)
        runOrRest();
}

void BubbleEntrance::runOrRest() {
    bool still = false;
    if (_reducedMotion)
        still = _reducedMotion();
    else if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        still = t->reducedMotion();
    if (still || !isVisible()) {
        _run->jumpTo(1);
        apply();
    } else {
        _run->forward(0);
    }
}

double BubbleEntrance::value() const { return _run->value(); }

void BubbleEntrance::setBubble(QWidget *bubble) {
    if (bubble == _bubble)
        return;
    if (_bubble) {
        // This deletes the effect, so _look must be cleared with it; apply() then gives the new
        // bubble its own at the current pose. The old bubble is deleted here too.
        _bubble->setGraphicsEffect(nullptr);
        _look = nullptr;
        _bubble->deleteLater();
    }
    _bubble = bubble;
    layout()->addWidget(_bubble);
    apply();
}

void BubbleEntrance::apply() {
    if (!_bubble)
        return;
    const BubblePose p = pose();
    if (p.scale == 1 && p.rotation == 0) {
        if (_look) {
            _bubble->setGraphicsEffect(nullptr); // deletes it
            _look = nullptr;
        }
        return;
    }
    if (!_look) {
        // The bubble owns the effect once it is set; _look only points at it.
        _look = new EntranceEffect;
        _bubble->setGraphicsEffect(_look);
    }
    _look->setPose(p);
}

} // namespace quorvel::effects
