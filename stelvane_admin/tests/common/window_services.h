#pragma once

// What the client's window stands on at start-up, for the galleries that
// draw it: the console's own store with the phone link on it, so the
// window's list column is the real conversation list; and a friend list
// for the people screens.
//
//     WindowServices real;
//     ClientHost host(&shot.state, &shot.keys, nullptr, real.services());
//     host.usePeople(real.people(&shot.state));

#include "stelvane_admin/client_root.h"

#include "quorvel_messaging/friends_screens/people_services.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <memory>

namespace stelvane::admin::client_gallery {

struct WindowServices {
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{store};
    quorvel::friends_testing::Side me{QStringLiteral("Ann")};

    WindowServices() {
        stelvane::testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
        stelvane::testing::waitFor(me.list->load());
    }
    WindowServices(const WindowServices &) = delete;
    WindowServices &operator=(const WindowServices &) = delete;

    // The services given, with the phone link the start-up gives.
    ClientServices services(ClientServices given = {}) {
        if (!given.phone)
            given.phone = &phone;
        return given;
    }
    // The people screens' services over the phone link and the friend list.
    quorvel::PeopleServices people(quorvel::AppState *state) {
        quorvel::PeopleServices p;
        p.phone = &phone;
        p.buddies = me.list.get();
        p.state = state;
        return p;
    }
};

} // namespace stelvane::admin::client_gallery
