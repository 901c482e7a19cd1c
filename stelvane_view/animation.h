#pragma once

#include <QEasingCurve>
#include <QObject>

#include <functional>
#include <optional>

namespace stelvane::view {

// Calls back on every frame while active, with the time since start on the
// process clock (stelvane_base/clock.h): a FakeClock steps it in tests.
class Ticker : public QObject {
    Q_OBJECT
public:
    using Tick = std::function<void(qint64 elapsedMs)>;
    explicit Ticker(Tick tick, QObject *parent = nullptr);
    ~Ticker() override;

    void start();
    void stop();
    bool isActive() const { return _active; }

private:
    void schedule(bool requestFrame);
    Tick _tick;
    bool _active = false;
    qint64 _startMs = 0;
    int _callback = 0;
};

// A value from 0 to 1 over a duration, eased by a curve, moved by frames.
class AnimationController : public QObject {
    Q_OBJECT
public:
    explicit AnimationController(qint64 durationMs = 0, QObject *parent = nullptr);

    void setDuration(qint64 ms) { _durationMs = ms; }
    qint64 duration() const { return _durationMs; }
    void setCurve(QEasingCurve curve) { _curve = curve; }

    double value() const { return _value; }            // linear, 0..1
    double curvedValue() const;                          // through the curve
    bool isAnimating() const { return _ticker.isActive(); }

    // Runs from the current value to target over the share of the duration
    // that the distance is; 0 ms jumps (and still reports finished).
    void animateTo(double target);
    // The same with the run itself eased by runCurve (the value, not only
    // its curved form, follows it), for a run from where a drag left off.
    void animateTo(double target, QEasingCurve runCurve);
    void forward(double from);
    void forward() { animateTo(1); }
    void reverse() { animateTo(0); }
    void jumpTo(double value);
    void stop();

Q_SIGNALS:
    void valueChanged(double value);
    void finished(double value); // reached the target

private:
    void tick(qint64 elapsedMs);
    Ticker _ticker;
    qint64 _durationMs;
    QEasingCurve _curve{QEasingCurve::Linear};
    double _value = 0;
    double _from = 0;
    double _target = 0;
    qint64 _runMs = 0;
    std::optional<QEasingCurve> _runCurve;
};

// The physics of a damped spring from start to end with a starting
// velocity; time in seconds.
struct SpringDescription {
    double mass;
    double stiffness;
    double damping;
};
// The springs of the kit (press, presence, toasts).
inline constexpr SpringDescription kKitSpring{0.9, 520, 38};

struct SpringTolerance {
    double distance = 0.005;
    double time = 0.001;
    double velocity = 0.01;
};

class SpringSimulation {
public:
    SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                     SpringTolerance tolerance = {});
    double x(double t) const;
    double dx(double t) const;
    bool isDone(double t) const;
    double end() const { return _end; }

private:
    enum class Kind { critical, over, under };
    Kind _kind;
    double _end;
    double _r1 = 0, _r2 = 0, _c1 = 0, _c2 = 0, _w = 0;
    SpringTolerance _tolerance;
};

// An unbounded value moved by the kit's spring; keeps its velocity when
// retargeted, so a reversal is smooth. Under reduced motion call jumpTo.
class SpringAnimation : public QObject {
    Q_OBJECT
public:
    explicit SpringAnimation(double value = 0, QObject *parent = nullptr,
                             SpringDescription spring = kKitSpring);

    double value() const { return _value; }
    double velocity() const { return _velocity; } // units per second
    bool isAnimating() const { return _ticker.isActive(); }

    void animateTo(double target);
    void jumpTo(double value);

Q_SIGNALS:
    void valueChanged(double value);
    void settled(double value);

private:
    void tick(qint64 elapsedMs);
    Ticker _ticker;
    SpringDescription _spring;
    double _value;
    double _velocity = 0;
    std::optional<SpringSimulation> _sim;
};

} // namespace stelvane::view
