/*
 * Shows one picture in a widget and lets the user zoom and pan it. The state is a single View, a
 * scale and a shift, which the pure functions panBy and zoomAt compute and the private set()
 * stores. The wheel, pinch, mouse and key handlers turn their events into a factor or a distance,
 * and set() repaints only when the View really changed. Painting applies the View to the fitted
 * picture, so the image itself is never altered.
 */
#include "quorvel_screens/files/picture_zoom.h"

#include "brisomar/src/components/pressable.h"
#include "stelvane_base/words.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace picture_zoom {

// The scale must be at least 1, or the lower bound passed to std::clamp would lie above the upper
// one. At scale 2 in an area 400 wide the shift may run from -400 to 0, so a drag that asks for 30
// ends at 0. At scale 1 both bounds are 0.
View panBy(const View &v, QPointF delta, QSizeF area) {
    View out = v;
    const QPointF to = v.shift + delta;
    // The page scaled by s spans s·w: its shift stays within w − s·w and 0.
    out.shift = QPointF(std::clamp(to.x(), area.width() * (1 - v.scale), 0.0),
                        std::clamp(to.y(), area.height() * (1 - v.scale), 0.0));
    return out;
}

// With scale 1, no shift, focal x 100 and factor 2 the new shift is 100 - 100 × 2 = -100, and the
// page point 100 is drawn at 100 × 2 - 100 = 100 again.
View zoomAt(const View &v, QPointF focal, double factor, QSizeF area) {
    // The shift below uses the ratio of the clamped scale, not the factor: at scale 8 a further
    // zoom in gives ratio 1 and the picture stays where it is.
    const double scale = std::clamp(v.scale * factor, least, most);
    View out;
    out.scale = scale;
    // The page point under focal stays under it.
    out.shift = focal - (focal - v.shift) * (scale / v.scale);
    // Zooming out near an edge can bring the shift out of range, so a pan by nothing clamps it.
    // There the focal point gives way to the edge.
    return panBy(out, QPointF(), area);
}

QRectF fitted(QSizeF picture, QSizeF area) {
    // An empty size gives a null rectangle, which keeps the scaling below away from a zero width
    // or height.
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // A picture of 800 by 400 in an area of 400 by 400 is drawn 400 by 200, at 0, 100.
    const QSizeF shown =
        picture.width() <= area.width() && picture.height() <= area.height() ? picture : picture.scaled(area, Qt::KeepAspectRatio);
    return QRectF(QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown);
}

} // namespace picture_zoom

ZoomPicture::ZoomPicture(QImage image, QWidget *parent) : QWidget(parent), _image(std::move(image)) {
    // Reached by Tab; a click only pans.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(stelvane::words::t(QStringLiteral("Picture")));
    setAttribute(Qt::WA_AcceptTouchEvents);
}

// Every change of _view goes through here, with a View already clamped by panBy or zoomAt, or the
// default one.
void ZoomPicture::set(const picture_zoom::View &v) {
    if (v == _view)
        return;
    _view = v;
    setCursor(_view.scale > 1 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

void ZoomPicture::zoomBy(double factor, QPointF focal) { set(picture_zoom::zoomAt(_view, focal, factor, size())); }

void ZoomPicture::reset() { set({}); }

bool ZoomPicture::event(QEvent *e) {
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change in scale since the last event: 0.1 zooms by 1.1.
            zoomBy(1 + g->value(), g->position());
            return true;
        }
    }
    if (e->type() == QEvent::FocusIn) {
        // The ring shows for focus reached by the keys.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        _keyFocus = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason;
        update();
    } else if (e->type() == QEvent::FocusOut) {
        _keyFocus = false;
        update();
    }
    return QWidget::event(e);
}

void ZoomPicture::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.save();
    // Moved before scaled, so the shift counts in widget pixels and isn't multiplied by the scale.
    p.translate(_view.shift);
    p.scale(_view.scale, _view.scale);
    p.drawImage(picture_zoom::fitted(_image.deviceIndependentSize(), size()), _image);
    // The focus ring belongs to the widget, not the page, so the zoom is undone before it is
    // drawn.
    p.restore();
    if (hasFocus() && _keyFocus) {
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::paintFocusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), 6.0, 0, 2, brisomar::focusRingColorAt(this));
    }
}

void ZoomPicture::wheelEvent(QWheelEvent *e) {
    // One notch of a common wheel is 120. Finer devices send less: 60 is half a step, a factor of
    // about 1.12, and two such events make one full step.
    const double steps = e->angleDelta().y() / 120.0;
    // A purely sideways scroll has no vertical part and is left to the parent.
    if (steps == 0) {
        e->ignore();
        return;
    }
    zoomBy(std::pow(1.25, steps), e->position());
    e->accept();
}

void ZoomPicture::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || _view.scale <= 1) {
        QWidget::mousePressEvent(e);
        return;
    }
    _dragging = true;
    _grab = e->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomPicture::mouseMoveEvent(QMouseEvent *e) {
    if (!_dragging)
        return;
    set(picture_zoom::panBy(_view, e->position() - _grab, size()));
    // The grab point follows the pointer even when the pan was clamped, so turning back from an
    // edge moves the picture at once.
    _grab = e->position();
}

void ZoomPicture::mouseReleaseEvent(QMouseEvent *e) {
    if (_dragging && e->button() == Qt::LeftButton) {
        _dragging = false;
        setCursor(_view.scale > 1 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
}

void ZoomPicture::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    if (_view.scale > 1)
        reset();
    else
        zoomBy(2, e->position());
}

void ZoomPicture::keyPressEvent(QKeyEvent *e) {
    const QPointF middle(width() / 2.0, height() / 2.0);
    const double step = 48;
    switch (e->key()) {
    case Qt::Key_Plus:
    // On many keyboards + is Shift with =, so the bare key zooms in too.
    case Qt::Key_Equal:
        zoomBy(1.25, middle);
        break;
    case Qt::Key_Minus:
        zoomBy(1 / 1.25, middle);
        break;
    case Qt::Key_0:
        reset();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // At scale 1 there is nowhere to pan, so the arrows go to the base class and can serve a
        // parent.
        if (_view.scale <= 1) {
            QWidget::keyPressEvent(e);
            return;
        }
        // Arrows look further that way: the picture moves the other way.
        QPointF d;
        if (e->key() == Qt::Key_Left)
            d = QPointF(step, 0);
        else if (e->key() == Qt::Key_Right)
            d = QPointF(-step, 0);
        else if (e->key() == Qt::Key_Up)
            d = QPointF(0, step);
        else
            d = QPointF(0, -step);
        set(picture_zoom::panBy(_view, d, size()));
        break;
    }
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

// A smaller area narrows the allowed shift: at scale 2, going from 400 to 300 wide turns a shift
// of -400 into -300.
void ZoomPicture::resizeEvent(QResizeEvent *) { set(picture_zoom::panBy(_view, QPointF(), size())); }

} // namespace quorvel
