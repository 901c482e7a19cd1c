#pragma once

#include <QObject>
#include <QDateTime>

#include <QCoro/QCoroTask>

#include <functional>

namespace stelvane {

// A timer made by the process clock. Real clocks wrap QTimer; the fake clock
// fires its timers only when a test advances time.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool single) { _single = single; }
    bool isSingleShot() const { return _single; }
    qint64 interval() const { return _interval; }

Q_SIGNALS:
    void timeout();

protected:
    bool _single = false;
    qint64 _interval = 0;
};

// The injectable clock: every time window and timer of the system goes
// through Clock::instance(), so tests can step time without sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    static Clock &instance();

    // Wall time, milliseconds since the epoch.
    virtual qint64 nowMs() const;
    // Steady time for intervals, milliseconds from an arbitrary start.
    virtual qint64 monotonicMs() const;
    // A stopped timer owned by parent.
    virtual Timer *createTimer(QObject *parent);

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Runs fn once after ms unless context is destroyed first.
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn);

protected:
    static void install(Clock *clock); // nullptr restores the real clock
    static Clock *installed();
};

// Wall time in milliseconds on the installed clock.
inline qint64 nowMs() { return Clock::instance().nowMs(); }

// The test clock. Construction installs it, destruction restores the clock
// that was there before.
class FakeClock : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000LL);
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    qint64 nowMs() const override { return _wall; }
    qint64 monotonicMs() const override { return _mono; }
    Timer *createTimer(QObject *parent) override;

    // Moves time forward, firing due timers in order of their due time (and
    // of their start among equals); posted events are delivered after each.
    void advance(qint64 ms);
    // Sets the wall clock alone (a clock change); no timer fires.
    void setWallMs(qint64 ms) { _wall = ms; }
    int activeTimers() const;

private:
    friend class FakeTimer;
    qint64 _wall;
    qint64 _mono = 0;
    quint64 _seq = 0;
    std::vector<class FakeTimer *> _timers;
    Clock *_previous = nullptr;
};

// Awaitable delay on the process clock.
QCoro::Task<> sleepFor(qint64 ms);

} // namespace stelvane
