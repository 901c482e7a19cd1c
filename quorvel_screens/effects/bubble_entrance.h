#pragma once

// A message bubble that comes in with its bubble effect: slammed down,
// swelled loud, or grown gently. Plays once, when made with play set.

#include "quorvel_messaging/effects/screen_effects.h"

#include <QGraphicsEffect>
#include <QWidget>

#include <functional>

namespace stelvane::view {
class AnimationController;
class Ticker;
}

namespace quorvel::effects {

struct BubblePose {
    double scale = 1;
    double rotation = 0; // radians, clockwise on screen
    bool operator==(const BubblePose &) const = default;
};
// The pose of an entrance at the controller's value v.
BubblePose entrancePose(BubbleEffect effect, double v);

// Draws its source scaled and turned about its centre.
class EntranceEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit EntranceEffect(QObject *parent = nullptr) : QGraphicsEffect(parent) {}
    void setPose(BubblePose pose);
    BubblePose pose() const { return _pose; }
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    BubblePose _pose;
};

class BubbleEntrance : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRunMs = 900;
    // reducedMotion: whether the platform asks for animations to be off
    // (the look's flag when not given).
    BubbleEntrance(BubbleEffect effect, bool play, QWidget *bubble, QWidget *parent = nullptr,
                   std::function<bool()> reducedMotion = {});

    BubbleEffect effect() const { return _effect; }
    QWidget *bubble() const { return _bubble; }
    double value() const;
    BubblePose pose() const { return entrancePose(_effect, value()); }
    // Another bubble in its place; the entrance goes on where it was.
    void setBubble(QWidget *bubble);
    // The entrance of the message with this key. The first key given is the
    // one it was made for; another one (a list reusing the widget for
    // another message) comes in anew when play is set, else stands at rest.
    void setEntrance(BubbleEffect effect, const QString &key, bool play);
    QString key() const { return _key; }

private:
    // Runs from the start, or stands at rest when motion is to be still or
    // it is not shown.
    void runOrRest();
    void apply();
    BubbleEffect _effect;
    QString _key;
    QWidget *_bubble;
    std::function<bool()> _reducedMotion;
    EntranceEffect *_look = nullptr;
    stelvane::view::AnimationController *_run;
    stelvane::view::Ticker *_firstFrame = nullptr; // waits for the first frame to run
};

} // namespace quorvel::effects
