/*
 * Draws a circle's face from values copied out of its manifest when the widget is built. An inline
 * picture is decoded once in the constructor; if that gives no image, painting falls back to the
 * icon on a wash of the hue. Theme tokens are read afresh on each paint, so a token change needs
 * only a repaint.
 */
#include "quorvel_messaging/circles/ui/circle_face.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {

// A picture given inline as a data address; others are not fetched here.
QImage pictureOf(const std::optional<QString> &picture) {
    if (!picture || !picture->startsWith(QStringLiteral("data:image/")))
        return {};
    // What follows the first comma is decoded as base64, whatever the header before it says. Data
    // that is no readable image gives a null QImage, which leads paintEvent to the icon.
    const qsizetype comma = picture->indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    return QImage::fromData(QByteArray::fromBase64(picture->mid(comma + 1).toLatin1()));
}

} // namespace

CircleFace::CircleFace(const Circle &circle, double size, bool ringed, bool selected, QWidget *parent)
    : QWidget(parent), _name(circle.manifest.name), _hue(circle.manifest.hue), _icon(circle.manifest.icon),
      _picture(pictureOf(circle.manifest.picture)), _size(size), _ringed(ringed), _selected(selected) {
    // The size is fixed from _size, which the initializer list has already set. Mouse events pass
    // through to what lies beneath, so a clickable parent still gets its clicks.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(_name);
}

// Rounded up so that a fractional size is not cut off: 35.5 gives a widget 36 wide.
QSize CircleFace::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

bool CircleFace::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType())
        update();
    return QWidget::event(e);
}

void CircleFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // A missing token, or a value other than "square", gives the round face.
        const bool square =
            t->raw(QStringLiteral("app-face-shape")).value_or(QString()).trimmed() == u"square";
        const QRectF box(0, 0, _size, _size);
        QPainterPath shape;
        if (square)
            shape.addRect(box);
        else
            shape.addEllipse(box);
        const QColor hue = kit::app_colors::hueSwatch(*t, _hue);
        if (!_picture.isNull()) {
            p.save();
            // The clip cuts the picture to the face's shape; restoring the painter lifts it before
            // the ring is drawn.
            p.setClipPath(shape);
            p.drawImage(box, _picture.scaled(sizeHint() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                             Qt::SmoothTransformation));
            p.restore();
        } else {
            QColor wash = hue;
            // The wash is skipped when there is a picture, so there the ring alone shows the
            // selection.
            wash.setAlphaF(_selected ? 0.28f : 0.16f);
            p.fillPath(shape, wash);
            // The icon takes 56% of the face and is centred: at size 50 its side is 28, with 11
            // left on each edge.
            const double side = 0.56 * _size;
            const auto icon = stelvane::icons::iconNamed(_icon).value_or(stelvane::icons::lucide::users);
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, hue, 2, true, false, false);
            p.save();
            p.translate((_size - side) / 2, (_size - side) / 2);
            plan.painter.paint(p, QSizeF(side, side));
            p.restore();
        }
        if (_ringed || _selected) {
            const double w = _selected ? 2 : t->len(QStringLiteral("brisomar-hairline"));
            QColor ring = hue;
            if (!_selected)
                ring.setAlphaF(0.5f);
            p.setPen(QPen(ring, w));
            p.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the ring moves in by half its width. At size 40 and
            // width 2 the path runs from 1 to 39 and the stroke stays inside the widget.
            const QRectF in = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
            if (square)
                p.drawRect(in);
            else
                p.drawEllipse(in);
        }
    });
}

} // namespace quorvel
