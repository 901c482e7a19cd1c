/*
 * Runs a spring from the present value to a target: animateTo builds the simulation, each tick
 * samples it and emits valueChanged, and jumpTo or stop drops it.
 */
#include "brisomar/src/components/spring_value.h"

namespace brisomar {

using namespace stelvane::view;

SpringValue::SpringValue(double value, SpringTolerance tolerance, QObject *parent, SpringDescription spring)
    : QObject(parent), _ticker([this](qint64 ms) { tick(ms); }, this), _spring(spring), _tolerance(tolerance),
      _value(value) {}

void SpringValue::animateTo(double target, std::optional<double> velocity) {
    if (velocity)
        _velocity = *velocity;
    // Starts from the present value and kept velocity, so retargeting mid-flight has no jerk; the
    // ticker restart below begins time anew for this simulation.
    _sim.emplace(_spring, _value, target, _velocity, _tolerance);
    _ticker.stop();
    _ticker.start();
}

void SpringValue::jumpTo(double value) {
    _ticker.stop();
    _sim.reset();
    _velocity = 0;
    if (value != _value) {
        _value = value;
        Q_EMIT valueChanged(_value);
    }
}

void SpringValue::stop() {
    _ticker.stop();
    _sim.reset();
    _velocity = 0;
}

void SpringValue::tick(qint64 elapsedMs) {
    if (!_sim)
        return;
    const double t = double(elapsedMs) / 1000.0;
    if (_sim->isDone(t)) {
        // Lands exactly on the end, and clears everything before the signal, so a listener may
        // call animateTo from it.
        _value = _sim->end();
        _velocity = 0;
        _sim.reset();
        _ticker.stop();
    } else {
        _value = _sim->x(t);
        _velocity = _sim->dx(t);
    }
    Q_EMIT valueChanged(_value);
}

} // namespace brisomar
