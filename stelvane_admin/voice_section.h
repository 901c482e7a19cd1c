#pragma once

// The settings section "voice" ("Voice and video") on the client's spaces
// service, settings store and network.

#include "quorvel_screens/settings/settings_tree.h"

#include <QPointer>

namespace quorvel {
class AppState;
class Net;
class Voice;
} // namespace quorvel

namespace stelvane::admin {

// "510 kb/s stereo · 1080p" from the stored settings.
QString voiceSectionSummary(const quorvel::AppState &state);
quorvel::settings_screens::SettingsSection voiceSection(QPointer<quorvel::Voice> voice, QPointer<quorvel::AppState> state,
                                                       QPointer<quorvel::Net> net);

} // namespace stelvane::admin
