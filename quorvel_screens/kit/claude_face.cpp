/*
 * Draws a burst mark from plain painter calls, alone or centred on a cream ground, and wraps it in
 * a fixed-size widget beside a small "AI" tag. The face painter lays the ground and passes a
 * smaller square to the mark painter, which the mark widget also calls with its own rect. The tag
 * stores no measurements: its size hint and its painted pill each work from the current font and
 * lead, so a change to one sum needs the same change in the other.
 */
#include "quorvel_screens/kit/claude_face.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/text_scale.h"

#include <QEvent>
#include <QFontMetricsF>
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
    // The shorter edge sets the mark's size, so it stays square on a stretched box: 100 by 60
    // gives a side of 37.2.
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
        // Odd rays lean a further 0.08 rad, so the gaps alternate between about 34.6 and 25.4
        // degrees instead of an even 30.
        const double a = i * 2 * M_PI / count + (i % 2 ? 0.08 : 0);
        const double length = side / 2 * (i % 3 == 0 ? 1.0 : 0.82);
        const double w = side * 0.075;
        QPainterPath ray;
        ray.addRoundedRect(QRectF(-w / 2, -length, w, length - side * 0.06), w / 2, w / 2);
        QTransform t;
        // The rotation reaches the points first and the move second, so each ray, built upright at
        // the origin, swings about the box's centre.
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

ClaudeTag::ClaudeTag(bool compact, QWidget *parent) : QWidget(parent), _compact(compact) {
    setObjectName(QStringLiteral("claude-tag"));
    setAccessibleName(QStringLiteral("AI"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont ClaudeTag::letters() const {
    QFont f = font();
    f.setBold(true);
    // At least 1, since Qt refuses a pixel size of zero or less. Compact at scale 1.5 is 13.5,
    // rounded to 14.
    f.setPixelSize(std::max(1, int(std::lround((_compact ? 9 : 10) * stelvane::view::textScaleAt(this)))));
    return f;
}

double ClaudeTag::lead() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ClaudeTag *>(this));
    return t ? t->space(1) : 4;
}

QRectF ClaudeTag::pill() const {
    const QFontMetricsF m(letters());
    const double across = _compact ? 4 : 5;
    const double w = m.horizontalAdvance(QStringLiteral("AI")) + 2 * across;
    const double h = m.height() + 2;
    const double top = (height() - h) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, the lead falls on the pill's right: with width 30, lead 4 and w 20 the pill
    // starts at 6, not 4.
    return QRectF(rtl ? width() - lead() - w : lead(), top, w, h);
}

QSize ClaudeTag::sizeHint() const {
    const QFontMetricsF m(letters());
    const double across = _compact ? 4 : 5;
    // Rounded up, as a whole-pixel size below the sum would clip the pill: 26.3 asks for 27.
    return QSize(int(std::ceil(lead() + m.horizontalAdvance(QStringLiteral("AI")) + 2 * across)),
                 int(std::ceil(m.height() + 2)));
}

void ClaudeTag::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
}

void ClaudeTag::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = pill();
    // A copy, so the alpha thins the pill only and the letters stay solid.
    QColor fill = kClaudeOrange;
    fill.setAlphaF(0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 4, 4);
    p.setFont(letters());
    p.setPen(kClaudeOrange);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("AI"));
}

} // namespace quorvel::kit
