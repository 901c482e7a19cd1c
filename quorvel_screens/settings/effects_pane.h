#pragma once

// The message effects pane: the switch that lets messages set off effects,
// and every screen effect with the words that set it off; a tap plays it
// over the settings page.

#include <QList>

class QWidget;

namespace quorvel {
class AppState;
}

namespace quorvel::settings_screens::settings_effects {

QList<QWidget *> effectsPane(AppState *state);

} // namespace quorvel::settings_screens::settings_effects
