#pragma once

#include "brisomar/src/tokens/states.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace stelvane {
class Clock;
}

namespace stelvane::notes::view {

// The feel of editing on the motor: at most one pulse every 28 ms, shared by
// micro ticks and named pulses, so fast typing cannot flood it.
class HapticTicks {
public:
    using Motor = std::function<void(brisomar::HapticKind)>;
    HapticTicks(Clock &clock, Motor motor);

    // The selection click, when 28 ms have passed since the last pulse.
    void fireMicroTick();
    // A pulse by kind name ("selection", "light", …); an unknown name fires
    // nothing but still counts as a pulse.
    void fireFelt(const QString &kind = QStringLiteral("light"));

private:
    Clock &_clock;
    Motor _motor;
    qint64 _lastFireAt = 0;
    bool _fired = false;
};

} // namespace stelvane::notes::view
