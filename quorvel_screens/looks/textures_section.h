#pragma once

// The "Textures" section of Appearance: the chosen look's base as it comes,
// then each pack of that base, the chosen one checked. Appearance shows it
// only while no custom theme is in use.

#include <QWidget>

namespace quorvel {

class AppState;

QWidget *texturesSection(AppState &state);

} // namespace quorvel
