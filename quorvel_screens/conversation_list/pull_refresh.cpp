/*
 * Watches the list's viewport and turns upward wheel scrolls and left-button drags at the top into
 * one pull distance. pull() passes that distance, negated, to PullTrack, which arms past its
 * limit, and end() resets the pull and runs the callback if it was armed. Events are passed on to
 * the base filter, so the pull does not swallow them.
 */
#include "quorvel_screens/conversation_list/pull_refresh.h"

#include "stelvane_base/clock.h"
#include "stelvane_view/lazy_list.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace quorvel::conversation_list {

void PullTrack::overscroll(double amount, double position) {
    if (amount < 0 && position <= 0)
        _armed = true;
}

void PullTrack::scrolled(double position) {
    // Stays armed until ended(), even if the pull shrinks again.
    if (position < armBelow)
        _armed = true;
}

bool PullTrack::ended() {
    const bool was = _armed;
    _armed = false;
    return was;
}

PullToRefresh::PullToRefresh(stelvane::view::LazyList *list, std::function<void()> refresh)
    : QObject(list), _list(list), _refresh(std::move(refresh)) {
    list->viewport()->installEventFilter(this);
}

void PullToRefresh::pull(double by) {
    _pulled = std::max(0.0, by);
    _track.scrolled(-_pulled);
}

void PullToRefresh::end() {
    _pulled = 0;
    _dragFrom.reset();
    // deleteLater, because end() may be running from this timer's own timeout.
    if (_pause)
        _pause->deleteLater();
    _pause = nullptr;
    if (_track.ended() && _refresh) {
        const auto refresh = _refresh;
        refresh();
    }
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *e) {
    if (!_list)
        return QObject::eventFilter(watched, e);
    const bool atTop = _list->offset() <= 0;
    switch (e->type()) {
    case QEvent::Wheel: {
        const auto *w = static_cast<QWheelEvent *>(e);
        // A notch of 120 counts 20 pixels: three make 60, which does not arm yet, and the fourth
        // makes 80, which does.
        const double by = !w->pixelDelta().isNull() ? w->pixelDelta().y() : w->angleDelta().y() / 120.0 * kNotchPixels;
        if (!atTop || by <= 0) {
            if (_pulled > 0)
                end();
            break;
        }
        pull(_pulled + by);
        if (!_pause) {
            _pause = stelvane::Clock::instance().createTimer(this);
            _pause->setSingleShot(true);
            connect(_pause, &stelvane::Timer::timeout, this, [this] { end(); });
        }
        // Restarts on each step, so the pull ends 200 ms after the last one.
        _pause->start(kWheelPauseMs);
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton && atTop)
            _dragFrom = m->globalPosition();
        break;
    }
    case QEvent::MouseMove: {
        const auto *m = static_cast<QMouseEvent *>(e);
        if (_dragFrom && (m->buttons() & Qt::LeftButton))
            pull(m->globalPosition().y() - _dragFrom->y());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (_dragFrom)
            end();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

} // namespace quorvel::conversation_list
