/*
 * Runs a tick from a single Clock timer that is replaced whenever visibility flips. The
 * constructor reads the visibility, follows its changes and arms the timer; a real change goes
 * through changed(), which arms anew and, on coming back into view, ticks at once. cancel() ends
 * both the timer and the following.
 */
#include "stelvane_base/paced_timer.h"

#include "stelvane_base/clock.h"

namespace stelvane {

PacedTimer::PacedTimer(qint64 seenMs, std::optional<qint64> unseenMs, std::function<void()> tick, Visibility seen)
    : _seenMs(seenMs), _unseenMs(unseenMs), _tick(std::move(tick)), _visibility(std::move(seen)) {
    _seen = _visibility.now ? _visibility.now() : true;
    if (_visibility.follow)
        _following = _visibility.follow([this](bool now) { changed(now); });
    arm();
}

PacedTimer::~PacedTimer() { cancel(); }

void PacedTimer::arm() {
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
        _timer = nullptr;
    }
    const bool seen = _visibility.now ? _visibility.now() : true;
    const std::optional<qint64> pace = seen ? std::optional<qint64>(_seenMs) : _unseenMs;
    if (!pace)
        return;
    _timer = Clock::instance().createTimer(&_context);
    QObject::connect(_timer, &Timer::timeout, &_context, [this] {
        if (!_cancelled && _tick)
            _tick();
    });
    _timer->start(*pace);
}

void PacedTimer::changed(bool seen) {
    if (_cancelled || seen == _seen)
        return;
    _seen = seen;
    // Armed before the tick, so a tick that calls cancel() stops the new timer too.
    arm();
    if (seen && _tick)
        _tick();
}

void PacedTimer::cancel() {
    _cancelled = true;
    if (_timer) {
        _timer->stop();
        _timer = nullptr;
    }
    _following.reset();
}

} // namespace stelvane
