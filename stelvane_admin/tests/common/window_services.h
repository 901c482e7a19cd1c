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
#include "stelvane_admin/client_window.h"

#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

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

// A phone link with nothing on it, answering from memory: the window's
// list column is the real conversation list, with no store to open while a
// gallery's still clock stands (a store's retries wait on that clock).
class EmptyPhoneCalls : public quorvel::SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// The client's window as start-up opens it: its host on the window's
// services (a phone link unless the gallery gives its own), the shell as the
// window's first page, and a gallery's screen pushed over it as the window's
// own pages are.
//
//     HostedWindow hosted(&shot.state, services);
//     RovorirAdezizariApp *root = hosted.put(screen);
//     ...
//     shot.saveAndClose(root, "name");  // or left to the hosted window
class HostedWindow {
public:
    explicit HostedWindow(quorvel::AppState *state, ClientServices given = {})
        : host(state, &keys, nullptr, withPhone(std::move(given))) {}
    ~HostedWindow() {
        delete _window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HostedWindow(const HostedWindow &) = delete;
    HostedWindow &operator=(const HostedWindow &) = delete;

    // The window, opened, with screen over its shell.
    RovorirAdezizariApp *put(QWidget *screen) {
        auto *window = qobject_cast<RovorirAdezizariApp *>(host.open());
        _window = window;
        window->navigator()->push(screen, stelvane::view::Transition::instant());
        return window;
    }

    quorvel::Sms phone{std::make_shared<EmptyPhoneCalls>()};
    quorvel::shell::Keys keys;
    ClientHost host;

private:
    ClientServices withPhone(ClientServices given) {
        phone.setStandalone(true);
        if (!given.phone)
            given.phone = &phone;
        return given;
    }
    QPointer<QWidget> _window;
};

} // namespace stelvane::admin::client_gallery
