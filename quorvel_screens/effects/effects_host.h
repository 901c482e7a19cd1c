#pragma once

// A scope carrying how to play a screen effect over the page it holds;
// the settings' effects pane plays its previews through it.

#include "quorvel_messaging/effects/screen_effects.h"
#include "stelvane_view/scope.h"

#include <functional>

namespace quorvel::effects {

struct EffectsPlay {
    std::function<void(ScreenEffect)> play;
};

class EffectsHost : public stelvane::view::Scope<EffectsPlay> {
    Q_OBJECT
public:
    explicit EffectsHost(EffectsPlay play, QWidget *parent = nullptr) : Scope(std::move(play), parent) {}
    // The host above a place in the page tree; never a dependency.
    static const EffectsPlay *maybeOf(const QWidget *place) {
        for (const QWidget *w = place; w; w = w->parentWidget())
            if (auto *h = qobject_cast<const EffectsHost *>(w))
                return &h->value();
        return nullptr;
    }
};

} // namespace quorvel::effects
