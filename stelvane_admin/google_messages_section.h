#pragma once

// The settings section "google-messages" ("Google Messages"): the Google
// sign-in whose cookies pair Google Messages on the web, handed to the
// phone link, which pairs and says which emoji the phone will ask for. A
// sign-in the browser extension synced to the account is offered first.

#include "quorvel_screens/settings/settings_tree.h"

#include <QPointer>

namespace quorvel {
class Me;
class Sms;
}

namespace stelvane::admin {

quorvel::settings_screens::SettingsSection googleMessagesSection(QPointer<quorvel::Sms> phone, QPointer<quorvel::Me> me);

} // namespace stelvane::admin
