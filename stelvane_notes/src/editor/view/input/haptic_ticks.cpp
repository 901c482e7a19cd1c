/*
 * Passes haptic pulses to a motor callback through one shared gate: both entry points test and
 * stamp the same time and flag, and a refused pulse leaves them alone, so it does not lengthen the
 * wait.
 */
#include "stelvane_notes/src/editor/view/input/haptic_ticks.h"

#include "stelvane_base/clock.h"

namespace stelvane::notes::view {

namespace {

constexpr qint64 kPulseGapMs = 28;

} // namespace

HapticTicks::HapticTicks(Clock &clock, Motor motor) : _clock(clock), _motor(std::move(motor)) {}

void HapticTicks::fireMicroTick() {
    const qint64 now = _clock.monotonicMs();
    // The flag lets the first pulse through at once; after a pulse at 100 ms, one at 127 is
    // dropped and one at 128 passes.
    if (_fired && now - _lastFireAt < kPulseGapMs)
        return;
    _fired = true;
    _lastFireAt = now;
    if (_motor)
        _motor(brisomar::HapticKind::selection);
}

void HapticTicks::fireFelt(const QString &kind) {
    const qint64 now = _clock.monotonicMs();
    if (_fired && now - _lastFireAt < kPulseGapMs)
        return;
    _fired = true;
    _lastFireAt = now;
    using brisomar::HapticKind;
    for (const HapticKind k : {HapticKind::selection, HapticKind::light, HapticKind::medium, HapticKind::heavy,
                               HapticKind::success, HapticKind::warning, HapticKind::error})
        if (brisomar::toString(k) == QStringLiteral("HapticKind.") + kind) {
            if (_motor)
                _motor(k);
            return;
        }
}

} // namespace stelvane::notes::view
