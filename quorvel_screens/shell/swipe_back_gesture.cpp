#include "quorvel_screens/shell/swipe_back_gesture.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>

#include <cmath>

namespace quorvel::shell {

SwipeBackGesture::SwipeBackGesture(QWidget *page, SwipeBackCalls calls)
    : QObject(page), _page(page), _calls(std::move(calls)) {
    page->setAttribute(Qt::WA_AcceptTouchEvents);
    page->installEventFilter(this);
}

bool SwipeBackGesture::eventFilter(QObject *watched, QEvent *e) {
    if (watched != _page)
        return false;
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        const auto *t = static_cast<const QTouchEvent *>(e);
        // A touchpad's touches come as a mouse would: never a swipe.
        if (t->device() && t->device()->type() == QInputDevice::DeviceType::TouchPad)
            return false;
        if (e->type() == QEvent::TouchCancel) {
            up(t->timestamp(), true);
            pass(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6));
            return false;
        }
        if (t->points().isEmpty())
            return false;
        const QEventPoint &p = t->points().first();
        const QPointF at = p.globalPosition();
        if (e->type() == QEvent::TouchBegin) {
            down(at.x(), at.y(), t->timestamp());
            press(at);
        } else if (e->type() == QEvent::TouchUpdate) {
            moved(at.x(), at.y(), t->timestamp());
            pass(QEvent::MouseMove, at);
        } else {
            up(t->timestamp(), false);
            pass(QEvent::MouseButtonRelease, at);
        }
        // A begin that reached the page (no control under the finger took it)
        // is taken, so that its updates follow; the rest pass on.
        if (e->type() == QEvent::TouchBegin) {
            e->accept();
            return true;
        }
        return false;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        const auto *t = static_cast<const QTabletEvent *>(e);
        const QPointF at = t->globalPosition();
        if (e->type() == QEvent::TabletPress)
            down(at.x(), at.y(), t->timestamp());
        else if (e->type() == QEvent::TabletMove)
            moved(at.x(), at.y(), t->timestamp());
        else
            up(t->timestamp(), false);
        return false;
    }
    default:
        return false;
    }
}

void SwipeBackGesture::press(QPointF at) {
    _under = nullptr;
    if (!_page)
        return;
    QWidget *under = _page->childAt(_page->mapFromGlobal(at).toPoint());
    if (!under)
        return;
    _under = under;
    pass(QEvent::MouseButtonPress, at);
}

// The touch as the mouse the toolkit would have made of it, had the page not
// taken it: a press, moves and a release with the left button.
void SwipeBackGesture::pass(QEvent::Type type, QPointF at) {
    QPointer<QWidget> to = _under;
    if (!to)
        return;
    if (type == QEvent::MouseButtonRelease)
        _under = nullptr;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const QPointF local = to->mapFromGlobal(at);
    // On the mouse, not the touch screen: an event of the touch screen's
    // would hand that screen's touch to the control, away from the page.
    QMouseEvent mouse(type, local, local, at, button, held, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(to, &mouse);
}

void SwipeBackGesture::down(double x, double y, quint64 ms) {
    _down = true;
    _decided = false;
    _dragging = false;
    _startX = _lastX = _prevX = x;
    _startY = y;
    _lastMs = _prevMs = ms;
}

void SwipeBackGesture::moved(double x, double y, quint64 ms) {
    if (!_down)
        return;
    if (!_decided) {
        const double dx = x - _startX, dy = y - _startY;
        if (std::hypot(dx, dy) < kSlop)
            return;
        _decided = true;
        // Only a drag along the page's width, and only when the route allows it.
        if (std::abs(dx) > std::abs(dy) && _calls.popGestureEnabled && _calls.popGestureEnabled()) {
            _dragging = true;
            // A swipe, not a press: the control under the finger lets go
            // away from itself, so it does not act.
            pass(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6));
            if (_calls.start)
                _calls.start();
        }
    }
    if (!_dragging)
        return;
    const double step = x - _lastX;
    _prevX = _lastX;
    _prevMs = _lastMs;
    _lastX = x;
    _lastMs = ms;
    if (_calls.move)
        _calls.move(step, _page ? _page->width() : 0);
}

void SwipeBackGesture::up(quint64 ms, bool cancelled) {
    _down = false;
    if (!_dragging)
        return;
    _dragging = false;
    double velocity = 0;
    // The speed of the last step, when it is recent and timed.
    if (!cancelled && _lastMs > _prevMs && ms >= _lastMs && ms - _lastMs < 100)
        velocity = (_lastX - _prevX) * 1000.0 / double(_lastMs - _prevMs);
    if (_calls.end)
        _calls.end(velocity);
}

} // namespace quorvel::shell
