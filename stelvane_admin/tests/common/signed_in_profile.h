#pragma once

// The profile of a console that is signed in: the home stands only once the
// profile has a username, so the home's account card names one.

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"

#include <QString>

namespace stelvane::admin::testing {

struct SignedInProfile {
    quorvel::MemoryMeStore store;
    quorvel::Me me;
    explicit SignedInProfile(const QString &username = QStringLiteral("mara")) {
        store.set(QStringLiteral("me_username"), username);
        me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    }
    SignedInProfile(const SignedInProfile &) = delete;
    SignedInProfile &operator=(const SignedInProfile &) = delete;
};

} // namespace stelvane::admin::testing
