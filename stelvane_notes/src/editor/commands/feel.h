#pragma once

#include "stelvane_notes/src/editor/state/state.h"

#include <functional>
#include <optional>

namespace stelvane::notes::commands {

// What a typed transaction did to the markdown structure.
enum class FeelKind { mark, heading, block, continued };
QString toString(FeelKind kind);

std::optional<FeelKind> feelOf(const Transaction &tr);
// The haptic signal of a feel: "selection", "medium", "light" or "tick".
std::optional<QString> feltAs(std::optional<FeelKind> kind);

// Where the signals go: a micro tick, or a named haptic signal.
struct HapticSink {
    std::function<void()> microTick;
    std::function<void(const QString &)> haptic;
};
void feelTransaction(const Transaction &tr, const HapticSink &sink);

} // namespace stelvane::notes::commands
