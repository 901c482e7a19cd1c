/*
 * Draws a widget subtree faded, scaled and shifted by rendering it to a pixmap and painting that
 * under a transform. PoseBox owns the effect and one child, and posed() wraps an element in such a
 * box, setting origin and pose on it.
 */
#include "stelvane_view/effects.h"

#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace stelvane::view {

// t is not clamped, so an easing that overshoots carries through: opacity 0 to 1 at t 1.2 gives
// 1.2, which draw caps at 1.
Pose lerp(const Pose &a, const Pose &b, double t) {
    return {a.opacity + (b.opacity - a.opacity) * t, a.scale + (b.scale - a.scale) * t,
            a.shift + (b.shift - a.shift) * t};
}

PoseEffect::PoseEffect(QObject *parent) : QGraphicsEffect(parent) { setEnabled(false); }

void PoseEffect::setPose(const Pose &pose) {
    if (pose == _pose)
        return;
    _pose = pose;
    // Off at the identity, which spares the pixmap. The new pose must already be stored, as the
    // bounding rectangle below is computed from it.
    setEnabled(!pose.isIdentity());
    updateBoundingRect();
    update();
}

void PoseEffect::setOrigin(Qt::Alignment origin) {
    _origin = origin;
    update();
}

QTransform PoseEffect::transformFor(const QRectF &box) const {
    double x = box.center().x(), y = box.center().y();
    // Left and right origins mirror in right-to-left (unless AlignAbsolute).
    auto *owner = qobject_cast<const QWidget *>(parent());
    const Qt::Alignment origin =
        QStyle::visualAlignment(owner ? owner->layoutDirection() : Qt::LeftToRight, _origin);
    if (origin & Qt::AlignLeft)
        x = box.left();
    else if (origin & Qt::AlignRight)
        x = box.right();
    if (origin & Qt::AlignTop)
        y = box.top();
    else if (origin & Qt::AlignBottom)
        y = box.bottom();
    // The last call applies to a point first: origin to zero, scale, then back plus shift. At
    // scale 0.5 a box from 0 to 100 spans 25 to 75 about its centre, but 0 to 50 about its left
    // edge.
    QTransform t;
    t.translate(x + _pose.shift.x(), y + _pose.shift.y());
    t.scale(_pose.scale, _pose.scale);
    t.translate(-x, -y);
    return t;
}

QRectF PoseEffect::boundingRectFor(const QRectF &rect) const {
    return transformFor(rect).mapRect(rect).united(rect);
}

void PoseEffect::draw(QPainter *painter) {
    if (_pose.opacity <= 0)
        return;
    if (_pose.isIdentity()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplied into the painter's own opacity, so an outer fade still counts.
    painter->setOpacity(painter->opacity() * std::min(1.0, _pose.opacity));
    painter->setTransform(transformFor(sourceBoundingRect(Qt::LogicalCoordinates)), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

PoseBox::PoseBox(QWidget *parent) : QWidget(parent), _effect(new PoseEffect(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setGraphicsEffect(_effect);
}

void PoseBox::setPose(const Pose &pose) { _effect->setPose(pose); }

QWidget *PoseBox::child() const {
    return layout()->count() ? layout()->itemAt(0)->widget() : nullptr;
}

// Uses the first slot alone and leaves the layout untouched when the child is the same.
void PoseBox::placeChildren(const std::vector<Slot> &children) {
    QWidget *next = children.empty() ? nullptr : children.front().widget.data();
    if (child() == next)
        return;
    while (QLayoutItem *item = layout()->takeAt(0))
        delete item;
    if (next)
        layout()->addWidget(next);
}

Element posed(QString key, Pose pose, Element child, Qt::Alignment origin) {
    std::vector<Element> kids;
    // Pushed rather than listed in braces, as an initializer list would copy the element.
    kids.push_back(std::move(child));
    return widget<PoseBox>(std::move(key), [pose, origin](PoseBox &b) {
        b.setOrigin(origin);
        b.setPose(pose);
    }, std::move(kids));
}

} // namespace stelvane::view
