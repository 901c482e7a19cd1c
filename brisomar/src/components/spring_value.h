#pragma once

#include "stelvane_view/animation.h"

#include <QObject>

#include <optional>

namespace brisomar {

// An unbounded value moved by a spring with its own end tolerance (the
// kit's SpringAnimation has a fixed one). Retargeting keeps the velocity.
class SpringValue : public QObject {
    Q_OBJECT
public:
    SpringValue(double value, stelvane::view::SpringTolerance tolerance, QObject *parent = nullptr,
                stelvane::view::SpringDescription spring = stelvane::view::kKitSpring);

    double value() const { return _value; }
    double velocity() const { return _velocity; }
    bool isAnimating() const { return _ticker.isActive(); }

    void animateTo(double target, std::optional<double> velocity = std::nullopt);
    void jumpTo(double value);
    void stop();

Q_SIGNALS:
    void valueChanged(double value);

private:
    void tick(qint64 elapsedMs);
    stelvane::view::Ticker _ticker;
    stelvane::view::SpringDescription _spring;
    stelvane::view::SpringTolerance _tolerance;
    double _value;
    double _velocity = 0;
    std::optional<stelvane::view::SpringSimulation> _sim;
};

} // namespace brisomar
