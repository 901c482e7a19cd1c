/*
 * Passes the store's reads and writes straight to the app's settings and keeps no values of its
 * own.
 */
#include "quorvel_messaging/me/me_store.h"

#include "quorvel_messaging/app_state.h"

namespace quorvel {

QString AppMeStore::choice(const QString &key, const QString &fallback) const { return state.choice(key, fallback); }

void AppMeStore::set(const QString &key, const QString &value) { state.set(key, value); }

} // namespace quorvel
