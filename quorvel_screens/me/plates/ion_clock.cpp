/*
 * Counts the users of one shared animation time and runs a timer only while there are any. The
 * first attach starts a run, each tick turns the run's elapsed time into seconds and announces a
 * new frame, and the last detach stores the seconds reached as the base of the next run.
 * followClock ties a widget to this and keeps attach and detach paired through the caller's
 * attached flag.
 */
#include "quorvel_screens/me/plates/ion_clock.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/scope.h"

#include <QWidget>

#include <cmath>

namespace quorvel::plates {

IonClock::IonClock(QObject *parent) : QObject(parent) {}

void IonClock::attach() {
    if (_users++ > 0)
        return;
    // A timer of the clock that is the process's now: one made earlier may
    // belong to a fake clock that is gone.
    _runClock = &stelvane::Clock::instance();
    _runStartMs = _runClock->monotonicMs();
    _ticker = _runClock->createTimer(this);
    connect(_ticker.data(), &stelvane::Timer::timeout, this, [this] { tick((_runClock->monotonicMs() - _runStartMs) * 1000); });
    // About one tick a display frame; the frame count below caps the news.
    _ticker->start(16);
}

void IonClock::detach() {
    if (_users == 0)
        return;
    if (--_users == 0) {
        // The next run goes on from the last announced time, and frame -1 makes its first tick
        // news.
        _base = _seconds;
        _frame = -1;
        delete _ticker.data();
        _runClock = nullptr;
    }
}

void IonClock::tick(qint64 elapsedMicros) {
    const double t = _base + double(elapsedMicros) / 1'000'000.0;
    // At 16 ms a tick, 16 and 32 ms both give frame 0 and 48 ms gives 1, so the second is dropped.
    const int f = int(std::floor(30 * t));
    if (f == _frame)
        return;
    _frame = f;
    _seconds = t;
    Q_EMIT ticked();
}

bool motionAllowed(const QWidget *w) {
    auto *self = const_cast<QWidget *>(w);
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(self); t && t->reducedMotion())
        return false;
    return !brisomar::BrisomarTheme::platformViewData(self).reducedMotion;
}

ClockFollow followClock(QWidget *w, bool want, QPointer<IonClock> &clock, bool &attached) {
    if (want && !attached) {
        if (!clock)
            if (const CosmeticsKit *kit = stelvane::view::Scope<CosmeticsKit>::peek(w))
                clock = kit->clock;
        // attached stays false, so a later call tries again.
        if (!clock)
            return ClockFollow::same;
        clock->attach();
        attached = true;
        QObject::connect(clock.data(), &IonClock::ticked, w, qOverload<>(&QWidget::update), Qt::UniqueConnection);
        return ClockFollow::attached;
    }
    if (!want && attached) {
        attached = false;
        // A clock already destroyed needs no detach, but the widget still repaints.
        if (clock) {
            QObject::disconnect(clock.data(), &IonClock::ticked, w, nullptr);
            clock->detach();
        }
        w->update();
        return ClockFollow::letGo;
    }
    return ClockFollow::same;
}

} // namespace quorvel::plates
