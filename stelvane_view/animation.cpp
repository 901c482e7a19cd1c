/*
 * Moves values frame by frame and reports them through signals. Ticker turns frame callbacks into
 * milliseconds since its start. AnimationController maps that time onto a run of known length,
 * while SpringAnimation passes it in seconds to SpringSimulation, which computes position and
 * velocity directly from the time, so dropped frames do not change the path. On the last frame
 * both stop their ticker before emitting, so a run started from a slot is not stopped afterwards.
 */
#include "stelvane_view/animation.h"

#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <cmath>

namespace stelvane::view {

Ticker::Ticker(Tick tick, QObject *parent) : QObject(parent), _tick(std::move(tick)) {}

// The frame callback captures this, so it must be cancelled before the object goes.
Ticker::~Ticker() { stop(); }

void Ticker::start() {
    // A restart drops the pending callback first; otherwise two chains of callbacks would run, and
    // holdFrames would be called twice for one release.
    stop();
    _active = true;
    _startMs = Clock::instance().monotonicMs();
    FrameScheduler::instance().holdFrames(this);
    schedule(true);
}

void Ticker::stop() {
    if (!_active)
        return;
    _active = false;
    FrameScheduler::instance().cancelFrameCallback(_callback);
    FrameScheduler::instance().releaseFrames(this);
}

void Ticker::schedule(bool requestFrame) {
    // Later frames come from the frame timer that holdFrames keeps armed.
    _callback = FrameScheduler::instance().addFrameCallback(this, [this](qint64 frameMs) {
        if (!_active)
            return;
        // The next frame is registered before the tick runs, so a stop() inside _tick cancels it.
        schedule(false);
        // A frame stamped earlier than the start counts as 0 ms.
        _tick(std::max<qint64>(0, frameMs - _startMs));
    }, requestFrame);
}

AnimationController::AnimationController(qint64 durationMs, QObject *parent)
    : QObject(parent), _ticker([this](qint64 ms) { tick(ms); }, this), _durationMs(durationMs) {}

double AnimationController::curvedValue() const { return _curve.valueForProgress(_value); }

void AnimationController::animateTo(double target, QEasingCurve runCurve) {
    animateTo(target);
    // Set after the plain overload, which clears _runCurve. A run of no length has already
    // finished and needs no curve.
    if (_ticker.isActive())
        _runCurve = runCurve;
}

void AnimationController::animateTo(double target) {
    _runCurve.reset();
    target = std::clamp(target, 0.0, 1.0);
    _from = _value;
    _target = target;
    // With 200 ms, going from 0.25 to 1 takes 150 ms. A result of 0 must not reach tick(), which
    // divides by _runMs.
    _runMs = qint64(std::llround(double(_durationMs) * std::abs(target - _value)));
    if (_runMs <= 0) {
        _ticker.stop();
        jumpTo(target);
        Q_EMIT finished(_value);
        return;
    }
    _ticker.start();
}

void AnimationController::forward(double from) {
    jumpTo(from);
    animateTo(1);
}

void AnimationController::jumpTo(double value) {
    // Ends a run without emitting finished.
    _ticker.stop();
    value = std::clamp(value, 0.0, 1.0);
    if (value == _value)
        return;
    _value = value;
    Q_EMIT valueChanged(_value);
}

void AnimationController::stop() { _ticker.stop(); }

void AnimationController::tick(qint64 elapsedMs) {
    const double t = std::min(1.0, double(elapsedMs) / double(_runMs));
    const double eased = _runCurve ? _runCurve->valueForProgress(t) : t;
    _value = _from + (_target - _from) * eased;
    if (t >= 1) {
        // Lands exactly on the target, whatever the curve gives at 1 or rounding leaves over.
        _value = _target;
        _ticker.stop();
    }
    Q_EMIT valueChanged(_value);
    if (t >= 1)
        Q_EMIT finished(_value);
}

SpringSimulation::SpringSimulation(SpringDescription s, double start, double end, double velocity,
                                   SpringTolerance tolerance)
    : _end(end), _tolerance(tolerance) {
    const double distance = start - end;
    // The sign picks the form of the solution. For kKitSpring it is 38 * 38 - 4 * 0.9 * 520 =
    // -428, so that spring is under-damped and can swing past its end. In each form _c1 and _c2
    // are chosen so that x(0) is start and dx(0) is velocity.
    const double cmk = s.damping * s.damping - 4 * s.mass * s.stiffness;
    if (cmk == 0) {
        _kind = Kind::critical;
        _r1 = -s.damping / (2 * s.mass);
        _c1 = distance;
        _c2 = velocity - _r1 * distance;
    } else if (cmk > 0) {
        _kind = Kind::over;
        _r1 = (-s.damping - std::sqrt(cmk)) / (2 * s.mass);
        _r2 = (-s.damping + std::sqrt(cmk)) / (2 * s.mass);
        _c2 = (velocity - _r1 * distance) / (_r2 - _r1);
        _c1 = distance - _c2;
    } else {
        _kind = Kind::under;
        _w = std::sqrt(-cmk) / (2 * s.mass);
        _r1 = -s.damping / (2 * s.mass);
        _c1 = distance;
        _c2 = (velocity - _r1 * distance) / _w;
    }
}

double SpringSimulation::x(double t) const {
    switch (_kind) {
    case Kind::critical:
        return _end + (_c1 + _c2 * t) * std::exp(_r1 * t);
    case Kind::over:
        return _end + _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
    case Kind::under:
        return _end + std::exp(_r1 * t) * (_c1 * std::cos(_w * t) + _c2 * std::sin(_w * t));
    }
    return _end;
}

// The derivative of x(), form by form; change the two together, since a retargeted spring starts
// from this velocity.
double SpringSimulation::dx(double t) const {
    switch (_kind) {
    case Kind::critical: {
        const double e = std::exp(_r1 * t);
        return _r1 * (_c1 + _c2 * t) * e + _c2 * e;
    }
    case Kind::over:
        return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::under: {
        const double e = std::exp(_r1 * t);
        const double c = std::cos(_w * t), s = std::sin(_w * t);
        return e * (_c2 * _w * c - _c1 * _w * s) + _r1 * e * (_c2 * s + _c1 * c);
    }
    }
    return 0;
}

bool SpringSimulation::isDone(double t) const {
    // Both tests are needed: a spring crossing its end is near but still fast, and one at a
    // turning point is slow but still away from it.
    return std::abs(x(t) - _end) < _tolerance.distance && std::abs(dx(t)) < _tolerance.velocity;
}

SpringAnimation::SpringAnimation(double value, QObject *parent, SpringDescription spring)
    : QObject(parent), _ticker([this](qint64 ms) { tick(ms); }, this), _spring(spring), _value(value) {}

void SpringAnimation::animateTo(double target) {
    // Starts from the present value and velocity, with time counted from 0 again by the restarted
    // ticker.
    _sim.emplace(_spring, _value, target, _velocity);
    _ticker.start();
}

void SpringAnimation::jumpTo(double value) {
    _ticker.stop();
    _sim.reset();
    // The next animateTo starts from rest.
    _velocity = 0;
    if (value != _value) {
        _value = value;
        Q_EMIT valueChanged(_value);
    }
}

void SpringAnimation::tick(qint64 elapsedMs) {
    if (!_sim)
        return;
    const double t = double(elapsedMs) / 1000.0;
    const bool done = _sim->isDone(t);
    // Takes the exact end once within tolerance, so no small remainder stays in the value or
    // velocity.
    _value = done ? _sim->end() : _sim->x(t);
    _velocity = done ? 0 : _sim->dx(t);
    if (done) {
        _ticker.stop();
        _sim.reset();
    }
    Q_EMIT valueChanged(_value);
    if (done)
        Q_EMIT settled(_value);
}

} // namespace stelvane::view
