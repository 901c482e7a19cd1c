/*
 * Counts the users of one timer, which runs only while somebody is attached, and emits ticked() at
 * most once per thirtieth of a second.
 */
#include "quorvel_messaging/ui/plates/ion_clock.h"

#include <cmath>

namespace quorvel::plates {

IonClock::IonClock(QObject *parent) : QObject(parent) {
    // About one tick a display frame; the frame count below caps the news.
    _ticker.setInterval(16);
    _ticker.setTimerType(Qt::PreciseTimer);
    connect(&_ticker, &QTimer::timeout, this, [this] { tick(_run.nsecsElapsed() / 1000); });
}

void IonClock::attach() {
    if (_users++ == 0) {
        _run.start();
        _ticker.start();
    }
}

void IonClock::detach() {
    if (_users == 0)
        return;
    if (--_users == 0) {
        _base = _seconds;
        // No real frame is -1, so the first tick after a new attach() is always announced.
        _frame = -1;
        _ticker.stop();
    }
}

void IonClock::tick(qint64 elapsedMicros) {
    // _base resumes the time where the last detach() left it: 2.5 s plus 0.11 s elapsed gives
    // 2.61, frame 78.
    const double t = _base + double(elapsedMicros) / 1'000'000.0;
    const int f = int(std::floor(30 * t));
    if (f == _frame)
        return;
    _frame = f;
    _seconds = t;
    Q_EMIT ticked();
}

} // namespace quorvel::plates
