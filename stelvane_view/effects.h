#pragma once

#include "stelvane_view/element.h"

#include <QGraphicsEffect>
#include <QPointF>

namespace stelvane::view {

// Opacity, scale and shift of a whole subtree, for presence and press
// animations. The scale is about an alignment point of the box; the shift is
// in logical pixels. Hit testing keeps the untransformed box.
struct Pose {
    double opacity = 1;
    double scale = 1;
    QPointF shift;

    bool isIdentity() const { return opacity >= 1 && scale == 1 && shift.isNull(); }
    bool operator==(const Pose &) const = default;
};
Pose lerp(const Pose &a, const Pose &b, double t);

// Draws the source (a widget and its children) under a pose.
class PoseEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit PoseEffect(QObject *parent = nullptr);
    void setPose(const Pose &pose);
    const Pose &pose() const { return _pose; }
    void setOrigin(Qt::Alignment origin);
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    QTransform transformFor(const QRectF &box) const;
    Pose _pose;
    Qt::Alignment _origin = Qt::AlignCenter;
};

// A box with one child that fills it, drawn under a pose. At the identity
// pose the effect is off and the child paints directly.
class PoseBox : public QWidget, public ChildHost {
    Q_OBJECT
public:
    explicit PoseBox(QWidget *parent = nullptr);
    void setPose(const Pose &pose);
    const Pose &pose() const { return _effect->pose(); }
    void setOrigin(Qt::Alignment origin) { _effect->setOrigin(origin); }
    QWidget *child() const;

protected:
    void placeChildren(const std::vector<Slot> &children) override;

private:
    PoseEffect *_effect;
};

// An element of a PoseBox around child.
Element posed(QString key, Pose pose, Element child, Qt::Alignment origin = Qt::AlignCenter);

} // namespace stelvane::view
