#pragma once

// The settings section "profile" ("Profile"): the profile's "Look", where the
// user dresses it with cosmetics (on a wide window its rows open the look
// aside beside it; else the picker page of their kind), who vouches for the
// user, the handles watched for on each identity-proof network, the way to
// sign in a new device, and the identity statements signed and checked;
// then the account's own parts (profile_rows.h).

#include "quorvel_screens/account/statement_pages.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/me/faces/name_on_monad.h"
#include "quorvel_screens/me/faces/wear.h"
#include "stelvane_admin/profile_rows.h"

#include <QPointer>

namespace quorvel {
class Account;
class AppLock;
class Recovery;
class Sms;
}

namespace quorvel::devices {
class StrangerDevices;
}

namespace stelvane::admin {

// The phone link opens a watched handle's profile outside the app; the
// account, once signed in, hands itself to a new device; the key signs
// identity statements; the lock takes a new PIN; recovery starts over with
// new keys; the account's devices not on its list are warned about under
// its devices.
quorvel::settings_screens::SettingsSection profileSection(quorvel::faces::WearPorts ports,
                                                          QPointer<quorvel::Sms> phone = {},
                                                          QPointer<quorvel::Account> account = {},
                                                          quorvel::StatementKeyOf statementKey = {},
                                                          QPointer<quorvel::AppLock> lock = {},
                                                          quorvel::faces::MonadLinks monad = quorvel::faces::MonadLinks::chain(),
                                                          QPointer<quorvel::Recovery> recovery = {},
                                                          QPointer<quorvel::devices::StrangerDevices> strangers = {},
                                                          ProfileFill fill = {});

} // namespace stelvane::admin
