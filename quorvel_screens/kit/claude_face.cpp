#include "quorvel_screens/kit/claude_face.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

void paintClaudeFace(QPainter &p, const QRectF &box, bool square) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xEE, 0xE6));
    if (square)
        p.drawRect(box);
    else
        p.drawEllipse(box);
    // The mark: 0.62 of the face.
    const double side = std::min(box.width(), box.height()) * 0.62;
    paintClaudeMark(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), kClaudeOrange);
    p.restore();
}

void paintClaudeMark(QPainter &p, const QRectF &box, const QColor &color) {
    // A burst of rounded rays around a small disc.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double side = std::min(box.width(), box.height());
    const QPointF c = box.center();
    QPainterPath rays;
    constexpr int count = 12;
    for (int i = 0; i < count; ++i) {
        const double a = i * 2 * M_PI / count + (i % 2 ? 0.08 : 0);
        const double length = side / 2 * (i % 3 == 0 ? 1.0 : 0.82);
        const double w = side * 0.075;
        QPainterPath ray;
        ray.addRoundedRect(QRectF(-w / 2, -length, w, length - side * 0.06), w / 2, w / 2);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotateRadians(a);
        rays.addPath(t.map(ray));
    }
    rays.addEllipse(c, side * 0.1, side * 0.1);
    p.setBrush(color);
    p.drawPath(rays.simplified());
    p.restore();
}

ClaudeMark::ClaudeMark(int side, QColor color, QWidget *parent) : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("claude-mark"));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Claude"));
}

void ClaudeMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintClaudeMark(p, rect(), _color);
}

} // namespace quorvel::kit
