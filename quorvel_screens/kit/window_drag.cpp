#include "quorvel_screens/kit/window_drag.h"

#include <QLineF>
#include <QMouseEvent>
#include <QWindow>

namespace quorvel::kit {

WindowGesture::Ask WindowGesture::press(Qt::MouseButtons buttons, QPointF pos, bool onControl) {
    if (buttons == Qt::RightButton)
        return onControl ? Ask::none : Ask::menu;
    if (buttons == Qt::LeftButton) {
        _down = pos;
        _dragging = false;
    }
    return Ask::none;
}

WindowGesture::Ask WindowGesture::move(QPointF pos) {
    if (_down && !_dragging && QLineF(*_down, pos).length() > 3) {
        _dragging = true;
        return Ask::drag;
    }
    return Ask::none;
}

WindowGesture::Ask WindowGesture::release(qint64 timeMs, QPointF pos, bool onControl) {
    const std::optional<QPointF> down = std::exchange(_down, std::nullopt);
    if (!down || _dragging)
        return Ask::none;
    if (_lastRelease && timeMs - _lastRelease->first < 450 && QLineF(_lastRelease->second, pos).length() < 6) {
        _lastRelease.reset();
        return onControl ? Ask::none : Ask::zoom;
    }
    _lastRelease = std::pair{timeMs, pos};
    return Ask::none;
}

namespace window_channel {
void drag(QWidget *window) {
    if (window && window->windowHandle())
        window->windowHandle()->startSystemMove();
}
void zoom(QWidget *window) {
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}
void menu(QWidget *) {
    // Qt has no portable way to open the window manager's menu; the host
    // answers nothing here and callers ignore that.
}
} // namespace window_channel

WindowDragArea::WindowDragArea(QWidget *bar, QWidget *parent) : QWidget(parent), _bar(bar) {
    setObjectName(QStringLiteral("window-drag-area"));
    _bar->setParent(this);
    follow();
    _bar->installEventFilter(this);
    for (QWidget *child : _bar->findChildren<QWidget *>())
        child->installEventFilter(this);
}

QSize WindowDragArea::sizeHint() const { return _bar->sizeHint(); }
QSize WindowDragArea::minimumSizeHint() const { return _bar->minimumSizeHint(); }
bool WindowDragArea::hasHeightForWidth() const { return _bar->hasHeightForWidth(); }
int WindowDragArea::heightForWidth(int w) const { return _bar->heightForWidth(w); }

// The area stands where the bar would: it takes the bar's sizes as the bar
// sets them, now and whenever its layout asks again.
void WindowDragArea::follow() {
    setSizePolicy(_bar->sizePolicy());
    setMinimumSize(_bar->minimumSize());
    setMaximumSize(_bar->maximumSize());
    updateGeometry();
}

void WindowDragArea::resizeEvent(QResizeEvent *) { _bar->setGeometry(rect()); }

bool WindowDragArea::event(QEvent *e) {
    // The bar's own size changes reach its parent, this area, as a layout
    // request.
    if (e->type() == QEvent::LayoutRequest)
        follow();
    return QWidget::event(e);
}

bool WindowDragArea::onControl(QPointF pos) const {
    for (QWidget *w = childAt(pos.toPoint()); w && w != this; w = w->parentWidget())
        if (w->cursor().shape() == Qt::PointingHandCursor)
            return true;
    return false;
}

void WindowDragArea::act(WindowGesture::Ask ask) {
    if (ask == WindowGesture::Ask::none)
        return;
    if (onAsk)
        onAsk(ask);
    switch (ask) {
    case WindowGesture::Ask::drag: window_channel::drag(window()); break;
    case WindowGesture::Ask::zoom: window_channel::zoom(window()); break;
    case WindowGesture::Ask::menu: window_channel::menu(window()); break;
    case WindowGesture::Ask::none: break;
    }
}

bool WindowDragArea::eventFilter(QObject *watched, QEvent *e) {
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    // A control its page took back out of the bar (to stand in the next
    // bar) is no longer this area's to watch.
    if (w != _bar && !_bar->isAncestorOf(w)) {
        w->removeEventFilter(this);
        return false;
    }
    if (watched == _bar && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Polish))
        follow();
    // A press a child leaves goes on to its parent, which this area watches
    // too: each pointer event counts once.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick ||
        e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(e);
        const Seen seen{e->type(), m->timestamp(), m->globalPosition(), m->button()};
        if (_seen && *_seen == seen)
            return false;
        _seen = seen;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *m = static_cast<QMouseEvent *>(e);
        const QPointF pos = w->mapTo(this, m->position());
        act(_gesture.press(m->buttons(), pos, onControl(pos)));
        break;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        act(_gesture.move(w->mapTo(this, m->position())));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton) {
            const QPointF pos = w->mapTo(this, m->position());
            act(_gesture.release(qint64(m->timestamp()), pos, onControl(pos)));
        }
        break;
    }
    default: break;
    }
    return false; // the bar's own controls still see every event
}

} // namespace quorvel::kit
