#include "stelvane_base/web/ping_schedule.h"

#include "stelvane_base/clock.h"

#include <algorithm>

namespace stelvane::web {

PingSchedule::Member::~Member() { leaveSchedule(); }

void PingSchedule::Member::leaveSchedule() {
    if (_on)
        _on->leave(*this);
}

PingSchedule::PingSchedule(qint64 intervalMs) : _intervalMs(std::max<qint64>(intervalMs, 1)) {}

PingSchedule::~PingSchedule() {
    while (_head)
        unlink(*_head);
}

void PingSchedule::join(Member &member) {
    if (member._on && member._on != this)
        member._on->leave(member);
    if (member._on)
        unlink(member);
    if (!_timer) {
        _timer.reset(Clock::instance().createTimer(nullptr));
        _timer->setSingleShot(true);
        QObject::connect(_timer.get(), &Timer::timeout, [this] { tellDue(); });
    }
    link(member, Clock::instance().monotonicMs() + _intervalMs);
    arm();
}

void PingSchedule::leave(Member &member) {
    if (member._on != this)
        return;
    const bool wasFirst = _head == &member;
    unlink(member);
    if (_telling)
        return; // the walk sets the timer, or lets it go, when it ends
    if (!_head)
        _timer.reset();
    else if (wasFirst)
        arm();
}

// At the tail: every member joined at some earlier now plus the same
// interval, so the list stays in the order of due times.
void PingSchedule::link(Member &member, qint64 dueMs) {
    member._on = this;
    member._dueMs = dueMs;
    member._prev = _tail;
    member._next = nullptr;
    (_tail ? _tail->_next : _head) = &member;
    _tail = &member;
}

void PingSchedule::unlink(Member &member) {
    (member._prev ? member._prev->_next : _head) = member._next;
    (member._next ? member._next->_prev : _tail) = member._prev;
    member._on = nullptr;
    member._prev = member._next = nullptr;
}

// Each due member goes back to the tail before it is told, so a member that
// leaves, joins again or is destroyed while told leaves the walk sound; one
// told now is due an interval later, after the walk.
void PingSchedule::tellDue() {
    const qint64 now = Clock::instance().monotonicMs();
    const qint64 next = now + _intervalMs;
    _telling = true;
    while (_head && _head->_dueMs <= now) {
        Member &m = *_head;
        unlink(m);
        link(m, next);
        m.pingDue();
    }
    _telling = false;
    if (_head)
        arm();
    else
        _timer.release()->deleteLater(); // this runs inside its signal
}

void PingSchedule::arm() {
    if (!_head || !_timer)
        return;
    const qint64 wait = _head->_dueMs - Clock::instance().monotonicMs();
    _timer->start(std::max<qint64>(wait, 0));
}

} // namespace stelvane::web
