/*
 * The process clock, real or fake, and the timers each one makes. Clock::instance() gives the
 * installed clock, or the real one when none is. A FakeClock installs itself and later puts back
 * the one before it, so nested ones must be destroyed in reverse order. It lists its running
 * timers, and advance() steps from one due time to the next.
 */
#include "stelvane_base/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QBasicTimer>
#include <QTimerEvent>

#include "stelvane_base/signal_wait.h"

#include <algorithm>

namespace stelvane {
namespace {

// On the event loop's own timer, without a QTimer inside: one object and
// no inner connection for each of the many timers a server holds.
class RealTimer : public Timer {
public:
    explicit RealTimer(QObject *parent) : Timer(parent) {}
    void start(qint64 ms) override {
        _interval = ms;
        // Qt takes an int here: a negative wait becomes 0, and the longest is about 24.8 days.
        // interval() still reports the value asked for.
        _timer.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())), Qt::PreciseTimer, this);
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

protected:
    void timerEvent(QTimerEvent *event) override {
        if (event->timerId() != _timer.timerId()) {
            Timer::timerEvent(event);
            return;
        }
        // As QTimer: a single shot is over before its slots run.
        if (_single)
            _timer.stop();
        Q_EMIT timeout();
    }

private:
    QBasicTimer _timer;
};

Clock *&slot() {
    static Clock *c = nullptr;
    return c;
}

Clock &realClock() {
    static Clock c;
    return c;
}

} // namespace

// _active is true exactly while the timer stands in its clock's list. Either side may be destroyed
// first: the timer takes itself off the list, the clock detaches its timers.
class FakeTimer : public Timer {
public:
    FakeTimer(FakeClock *clock, QObject *parent) : Timer(parent), _clock(clock) {}
    ~FakeTimer() override { unregister(); }

    void start(qint64 ms) override {
        _interval = std::max<qint64>(ms, 0);
        if (!_clock)
            return;
        _due = _clock->_mono + _interval;
        // A restart moves the due time and takes a new number, so the timer goes behind others due
        // at the same moment; it is not listed twice.
        _order = ++_clock->_seq;
        if (!_active) {
            _active = true;
            _clock->_timers.push_back(this);
        }
    }
    void stop() override { unregister(); }
    bool isActive() const override { return _active; }

    // Leaves the list alone, unlike unregister(), because ~FakeClock is walking it during this
    // call.
    void detach() {
        _clock = nullptr;
        _active = false;
    }

    FakeClock *_clock;
    bool _active = false;
    qint64 _due = 0;
    quint64 _order = 0;

private:
    void unregister() {
        if (_active && _clock) {
            auto &v = _clock->_timers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        _active = false;
    }
};

Clock &Clock::instance() {
    Clock *c = slot();
    return c ? *c : realClock();
}

void Clock::install(Clock *clock) { slot() = clock; }
Clock *Clock::installed() { return slot(); }

qint64 Clock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 Clock::monotonicMs() const {
    // Starts counting at the first call, so only differences between readings mean anything.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

Timer *Clock::createTimer(QObject *parent) { return new RealTimer(parent); }

void Clock::singleShot(qint64 ms, QObject *context, std::function<void()> fn) {
    Timer *t = createTimer(context);
    t->setSingleShot(true);
    QObject::connect(t, &Timer::timeout, t, [t, fn = std::move(fn)] {
        // Asked for before fn runs, as fn may destroy the context and this timer with it.
        t->deleteLater();
        fn();
    });
    t->start(ms);
}

FakeClock::FakeClock(qint64 startMs) : _wall(startMs) {
    _previous = installed();
    install(this);
}

FakeClock::~FakeClock() {
    for (FakeTimer *t : _timers)
        t->detach();
    _timers.clear();
    install(_previous);
}

Timer *FakeClock::createTimer(QObject *parent) { return new FakeTimer(this, parent); }

int FakeClock::activeTimers() const { return int(_timers.size()); }

// The earliest timer is looked up anew each round, since slots may start, stop or delete timers.
// With one repeating every 10 ms and a single shot at 25, advance(25) from 0 fires at 10, 20 and
// 25 and leaves the first due at 30.
void FakeClock::advance(qint64 ms) {
    const qint64 target = _mono + std::max<qint64>(ms, 0);
    QCoreApplication::sendPostedEvents();
    for (;;) {
        auto it = std::min_element(_timers.begin(), _timers.end(), [](FakeTimer *a, FakeTimer *b) {
            return a->_due != b->_due ? a->_due < b->_due : a->_order < b->_order;
        });
        if (it == _timers.end() || (*it)->_due > target)
            break;
        FakeTimer *t = *it;
        // The wall clock moves by the step and is not set from _mono, so a change made with
        // setWallMs lasts.
        _wall += t->_due - _mono;
        _mono = t->_due;
        if (t->isSingleShot()) {
            t->stop();
        } else {
            // Set before the signal, so a slot that stops or restarts the timer has the last word.
            // At least 1 ms, or a repeating timer of 0 would stay due and the loop would never
            // end.
            t->_due = _mono + std::max<qint64>(t->interval(), 1);
            t->_order = ++_seq;
        }
        QPointer<FakeTimer> guard(t);
        Q_EMIT t->timeout();
        QCoreApplication::sendPostedEvents();
    }
    _wall += target - _mono;
    _mono = target;
    QCoreApplication::sendPostedEvents();
}

QCoro::Task<> sleepFor(qint64 ms) {
    // Without a parent the timer belongs to this coroutine, which deletes it after the wait.
    // Starting it before the wait loses nothing, as neither kind fires inside start().
    Timer *t = Clock::instance().createTimer(nullptr);
    t->setSingleShot(true);
    t->start(ms);
    auto fired = untilSignal(t, &Timer::timeout);
    co_await std::move(fired);
    t->deleteLater();
}

} // namespace stelvane
