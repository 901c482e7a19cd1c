// The "Routes" settings through the client's window over a started network
// with a relay carrier and the phone link's SMS route: light and dark, at
// 2x, at 150 % text and right to left; a route in trouble with a long
// problem, and the network before its start.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/relay_seat.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_screens/settings/community_relays.h"
#include "quorvel_screens/settings/relay_page.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_screens/settings/routes_pane.h"
#include "quorvel_screens/settings/watch_list.h"
#include "quorvel_screens/settings/vpn_page.h"
#include "quorvel_messaging/vpn/vpn.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_relay.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>

#include <QFontInfo>
#include <QLabel>

#include <map>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

namespace ss = quorvel::settings_screens;
using quorvel::testing::FakeCarrier;

// Moves the fake clock on by 640 ms in frame-sized steps, then carries out the deletions queued
// with deleteLater, which Qt keeps back from an ordinary round of event handling. It does not call
// processEvents itself, so a test that needs network answers waits for them with waitFor or
// pumpUntil.
void settleRoutes(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The client's window from its host, sized, at this settings place.
QWidget *openedRoutesAt(ClientHost &host, client_gallery::ClientShot &shot, bool rtl, QSize size, const QString &place) {
    // Direction and size are set before the first settling, so the place opened afterwards is
    // built at its final width and reading order. The second settling lets that place come to rest
    // before it is checked or saved.
    QWidget *window = host.open();
    window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    window->resize(size);
    settleRoutes(shot.clock);
    host.shell()->settings(place);
    settleRoutes(shot.clock);
    return window;
}

// The network started with no friends, over a stand-in hub.
void startNetAlone(quorvel::Net &net, quorvel::AppState &netState) {
    quorvel::NetSetup setup;
    // Fresh keys are generated for every network, so no two shots share an identity and a test
    // must not count on a certain id.
    setup.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    setup.peers = []() -> QCoro::Task<std::vector<quorvel::Peer>> { co_return std::vector<quorvel::Peer>{}; };
    // The relay address is ignored: whatever the settings name, the network gets a fake carrier
    // with the signer's id. The cast gives the lambda the base pointer as its return type.
    setup.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
        return static_cast<quorvel::Carrier *>(
            new FakeCarrier(QStringLiteral("hub"), quorvel::CarrierTraits::hub(), sig->id(), parent));
    };
    // The call returns once the start has finished. The setup is moved away here and must not be
    // used afterwards.
    stelvane::testing::waitFor(net.start(&netState, std::move(setup)));
}

// Differs from the plain fake carrier in one thing: it reports a fixed problem whatever its state.
// The text is long on purpose, so that the pictures show how a row wraps it.
class TroubleCarrier : public FakeCarrier {
public:
    using FakeCarrier::FakeCarrier;
    std::optional<QString> problem() const override {
        return QStringLiteral("The relay at relay.example.org answered with something that is not a Stelvane relay, "
                              "three times in a row, so this route waits a minute before it tries again");
    }
};

// A hub maker that keeps the hub it made; a troubled one when asked.
auto keptRoutesHub(QPointer<FakeCarrier> &hub, bool trouble) {
    // The hub is captured by reference, so the caller's pointer must live at least as long as the
    // maker can be called. Being a QPointer, it turns null when the carrier is deleted. If the
    // maker ran twice, it would hold the later hub.
    return [&hub, trouble](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
        // The two arms have different pointer types; the troubled one converts to its base, so the
        // whole expression is a FakeCarrier pointer.
        hub = trouble ? new TroubleCarrier(QStringLiteral("hub"), quorvel::CarrierTraits::hub(), sig->id(), parent)
                      : new FakeCarrier(QStringLiteral("hub"), quorvel::CarrierTraits::hub(), sig->id(), parent);
        return static_cast<quorvel::Carrier *>(hub.data());
    };
}

TEST(RoutesGallery, ThePaneLightDarkLargeRightToLeftAndBeforeTheStart) {
    const stelvane::testing::ShotException mapMarks(stelvane::testing::ShotRule::squeezedControl,
        "a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 1, "relay-web-");
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        bool started;
        bool trouble;
        // Rows that give no last value get this one. The first seven rows do, and they are the
        // ones for which the summary card is checked below.
        const char *section = "routes-switches";
    };
    const Shot shots[] = {
        {"routes-light", "light", 1, 100, false, {1100, 760}, true, false},
        {"routes-dark-2x", "dark", 2, 100, false, {1100, 760}, true, false},
        {"routes-light-150", "light", 1, 150, false, {1100, 760}, true, false},
        {"routes-trouble-light-150", "light", 1, 150, false, {1100, 760}, true, true},
        {"routes-dark-rtl", "dark", 1, 100, true, {1100, 760}, true, true},
        {"routes-narrow-light", "light", 1, 100, false, {420, 760}, true, false},
        {"routes-not-started-light", "light", 1, 100, false, {1100, 760}, false, false},
        {"routes-lately-light", "light", 1, 100, false, {1100, 760}, true, false, "routes-lately"},
        {"routes-lately-dark-rtl", "dark", 1, 150, true, {1100, 760}, true, false, "routes-lately"},
        {"routes-lately-empty-dark", "dark", 1, 100, false, {1100, 760}, false, false, "routes-lately"},
        {"routes-people-light", "light", 1, 100, false, {1100, 900}, true, false, "routes-people"},
        {"routes-people-dark-2x-rtl", "dark", 2, 150, true, {1100, 900}, true, false, "routes-people"},
        {"routes-people-empty-dark", "dark", 1, 100, false, {1100, 900}, false, false, "routes-people"},
        {"routes-lora-light", "light", 1, 100, false, {1100, 760}, true, false, "routes-lora"},
        {"routes-lora-dark-150-rtl", "dark", 1, 150, true, {1100, 760}, true, false, "routes-lora"},
        {"security-light", "light", 1, 100, false, {1100, 1500}, true, false, "security"},
        {"security-dark-2x", "dark", 2, 100, false, {1100, 1500}, true, false, "security"},
        {"security-light-150-rtl", "light", 1, 150, true, {1100, 1700}, true, false, "security"},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        shot.keys.attach(&shot.state);
        // The phone link keeps its data in memory and runs standalone, so nothing carries over
        // from one shot to the next.
        quorvel::Sms phone;
        phone.setCalls(std::make_shared<quorvel::MemoryPrefs>());
        phone.setStandalone(true);
        // The network runs on a state of its own, while the window draws from the state inside the
        // shot. Changes to theme or text size therefore go to the shot's state, and relay settings
        // go to this one.
        quorvel::AppState netState(phone);
        quorvel::Net net;
        QPointer<FakeCarrier> hub;
        if (s.started) {
            quorvel::NetSetup setup;
            setup.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
            // Each friend gets a random id of 16 bytes, written as 32 hex characters, and a random
            // key of 32 bytes. The lambda below copies the list, so the ids can still be read from
            // it when the uses are seeded.
            std::vector<quorvel::Peer> peers{
                {stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16)), stelvane::crypto::NetCrypto::randomBytes(32), {}, QStringLiteral("Ann")},
                {stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16)), stelvane::crypto::NetCrypto::randomBytes(32), {}, QStringLiteral("Bo")}};
            setup.peers = [peers]() -> QCoro::Task<std::vector<quorvel::Peer>> { co_return peers; };
            const bool trouble = s.trouble;
            setup.hubMaker = keptRoutesHub(hub, trouble);
            stelvane::testing::waitFor(net.start(&netState, std::move(setup)));
            ASSERT_TRUE(net.started());
            // The pointer is filled by the hub maker while the network starts, so the hub can be
            // taken down only after that.
            if (s.trouble)
                hub->down();
            // What went where lately: the two friends and this device's own others.
            const qint64 now = stelvane::Clock::instance().nowMs();
            quorvel::InsertionMap<quorvel::RouteUse> used;
            quorvel::RouteUse ann;
            ann.sentBy = QStringLiteral("hub");
            // Times are in milliseconds and count back from now, so the ages on the page do not
            // depend on when the test runs: 5 * 60'000 is five minutes, 3 * 3600'000 three hours
            // and 3 * 86400'000 three days.
            ann.sentAt = now - 5 * 60'000;
            ann.cameBy = QStringLiteral("sms");
            ann.cameAt = now - 3 * 3600'000;
            used.set(peers[0].id, ann);
            quorvel::RouteUse own;
            own.cameBy = QStringLiteral("hub");
            own.cameAt = now - 30'000;
            // The device's own id exists once the network has started, which the assertion above
            // has made sure of.
            used.set(*net.me(), own);
            quorvel::RouteUse far;
            far.sentBy = QStringLiteral("lora");
            far.sentAt = now - 3 * 86400'000;
            // This id has the same length as a friend's but is not in the list of peers, so the
            // page has to show a use it has no name for.
            used.set(QStringLiteral("f00dfacef00dfacef00dfacef00dface"), far);
            // The uses are seeded before the host is created, so the page finds them when it is
            // first built.
            net.switchboard()->seedUsed(used);
        }
        quorvel::Tunnel tunnel;
        // The card's map: the relays answer (Singapore is down, Sydney slow)
        // and one relay the user added stands in Lyon.
        quorvel::OfficialRelays officials;
        officials.hidden = [] { return false; };
        // The flag is copied into the closure, so without a started network all relays stay silent
        // on the map.
        const bool answering = s.started;
        officials.ask = [answering](quorvel::OfficialRelay relay) -> QCoro::Task<std::optional<quorvel::MeshAnswer>> {
            if (!answering || relay.code == u"sgp")
                co_return std::nullopt;
            stelvane::Json mesh = stelvane::Json::parse(R"({"links":[]})");
            // Each answering relay reports links to ams, ewr and sgp, leaving out itself: syd
            // lists three links, ams two. The link to sgp is reported as down, which agrees with
            // sgp giving no answer of its own.
            for (const quorvel::OfficialRelay &o : quorvel::official_relays::all())
                if (o.code != relay.code && (o.code == u"ams" || o.code == u"ewr" || o.code == u"sgp"))
                    mesh["links"].push_back({{"url", o.hub().toStdString()}, {"up", o.code != u"sgp"}, {"ms", 40}});
            co_return quorvel::MeshAnswer{mesh, relay.code == u"syd" ? 520 : 40};
        };
        QString addedList;
        // The list's text lives in the variable above, which is declared first and so outlives the
        // object that reads and writes it. The check contacts nobody: any address passes after 38
        // ms and is placed in Lyon.
        quorvel::AddedRelays added([&addedList] { return addedList; }, [&addedList](const QString &l) { addedList = l; },
                                   [](QString) -> QCoro::Task<quorvel::RelayCheck> {
                                       quorvel::RelayCheck ok;
                                       ok.tookMs = 38;
                                       ok.place = quorvel::RelayPlace{QStringLiteral("Lyon"), 45.76, 4.84};
                                       co_return ok;
                                   });
        // Adding is awaited, so the relay is in the list before the window is built. Before the
        // start the list stays empty.
        if (s.started)
            stelvane::testing::waitFor(added.add(QStringLiteral("wss://relay.lyon.example.org/hub")));
        // The services hold plain pointers to the objects above. The host is declared after all of
        // them and is therefore destroyed before them; keep that order when adding another
        // service.
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.net = &net;
        services.tunnel = &tunnel;
        services.officials = &officials;
        services.added = &added;
        ClientHost host(services);
        QWidget *window = openedRoutesAt(host, shot, s.rtl, s.size, QString::fromUtf8(s.section));
        // The view compares the characters. Comparing the two plain pointers would test addresses,
        // which need not be equal for equal text.
        if (QByteArrayView(s.section) == "routes-switches") {
            auto *card = window->findChild<quorvel::routes::RoutesSummary *>(QStringLiteral("routes-summary"));
            ASSERT_TRUE(card) << s.name;
            // The card counts as live only with a started network and no trouble: true for the
            // plain rows, false for both troubled ones and for the one before the start.
            EXPECT_EQ(card->live(), s.started && !s.trouble) << s.name;
            if (s.started) {
                // The answers come from coroutines, so the test runs events until the relays have
                // been asked and then settles again to have the result drawn.
                EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return officials.asked(); })) << s.name;
                settleRoutes(shot.clock);
            }
        }
        shot.saveAndClose(window, s.name);
        // The shutdown is awaited while the state and the carrier still exist, and the deletions
        // it queued are carried out before the locals go.
        if (net.started())
            stelvane::testing::waitFor(net.shutdown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The relay page: on a relay of the user's own (with the way back), on the
// network's relay, a relay in trouble with a long problem, a relay that
// asks for a pass phrase, and before the start.
TEST(RoutesGallery, TheRelayPage) {
    const stelvane::testing::ShotException mapMarks(stelvane::testing::ShotRule::squeezedControl,
        "a relay's dot marks its city on the map: that place is what it tells (an essential presentation), "
        "and a larger dot would cover the cities beside it", 10, "relay-web-");
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        QSize size;
        bool started;
        bool trouble;
        bool own;
        // The last value can be left out of a row. No row sets it together with trouble, and the
        // code below relies on this: with a pass phrase no fake hub is made, so there would be
        // nothing to take down.
        bool pass = false;
    };
    const Shot shots[] = {
        {"relay-light", "light", 1, 100, false, {1100, 1700}, true, false, true},
        {"relay-dark-2x", "dark", 2, 100, false, {1100, 1700}, true, false, false},
        {"relay-light-150-rtl", "light", 1, 150, true, {1100, 1700}, true, true, true},
        {"relay-narrow-dark", "dark", 1, 100, false, {420, 1900}, true, true, false},
        {"relay-pass-light", "light", 1, 100, false, {1100, 1700}, true, false, true, true},
        {"relay-pass-dark-rtl", "dark", 1, 100, true, {1100, 1700}, true, false, true, true},
        {"relay-not-started-dark", "dark", 1, 100, false, {1100, 1700}, false, false, false},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, s.size});
        shot.keys.attach(&shot.state);
        quorvel::Sms phone;
        phone.setCalls(std::make_shared<quorvel::MemoryPrefs>());
        phone.setStandalone(true);
        quorvel::AppState netState(phone);
        quorvel::Net net;
        QPointer<FakeCarrier> hub;
        std::unique_ptr<quorvel::relay::WireBudget> budget;
        std::unique_ptr<quorvel::relay::Hub> relay;
        std::unique_ptr<quorvel::relay::HubListener> door;
        const QString homeBefore = quorvel::Net::homeHub();
        if (s.pass) {
            // The pass phrase rows run a real relay inside the test. The relay uses the budget
            // through a plain pointer and the listener uses the relay, so the three are declared
            // in this order and destroyed in the reverse one.
            budget = std::make_unique<quorvel::relay::WireBudget>(nullptr, 16777216, 4194304);
            quorvel::relay::HubOptions options;
            options.wireBudget = budget.get();
            options.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
            options.passPhrase = QStringLiteral("gallery phrase");
            relay = std::make_unique<quorvel::relay::Hub>(std::move(options));
            relay->start();
            door = std::make_unique<quorvel::relay::HubListener>(relay.get());
            // The system picks a free port, and the setting written next carries it. Both must
            // happen before the network starts, as the client has to find this relay on its first
            // connection.
            ASSERT_TRUE(door->listen(QHostAddress::LocalHost, 0));
            netState.set(QStringLiteral("net_hub"), QStringLiteral("ws://127.0.0.1:%1/hub").arg(door->port()));
        } else if (s.own) {
            // This address must stay equal to the first one added further down, since that is how
            // the page can show one of the added relays as the relay in use.
            netState.set(QStringLiteral("net_hub"), QStringLiteral("wss://relay.example.org/hub"));
        }
        if (s.started) {
            quorvel::NetSetup setup;
            setup.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
            std::vector<quorvel::Peer> peers{
                {stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16)), stelvane::crypto::NetCrypto::randomBytes(32), {}, QStringLiteral("Ann")}};
            setup.peers = [peers]() -> QCoro::Task<std::vector<quorvel::Peer>> { co_return peers; };
            const bool trouble = s.trouble;
            // Without a maker the network builds its own carrier and connects to the relay started
            // above. The other rows get the fake hub and open no connection.
            if (!s.pass)
                setup.hubMaker = keptRoutesHub(hub, trouble);
            stelvane::testing::waitFor(net.start(&netState, std::move(setup)));
            ASSERT_TRUE(net.started());
            if (s.trouble)
                hub->down();
            if (s.pass) {
                // The cast gives null for any other kind of carrier, so the assertion also proves
                // that the real one is in use.
                auto *carrier = qobject_cast<quorvel::HubCarrier *>(net.hub());
                ASSERT_TRUE(carrier);
                // The pass phrase was set on the relay and not given to the client. The test
                // therefore waits, over a real socket, until the carrier knows how it stands with
                // the phrase; a picture taken earlier could show the page before the question
                // appears.
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return carrier->passState().has_value(); }, 20000))
                    << s.name;
            }
        }
        // Two relays the user added, one of them in use on the user's own
        // shots; the friends' one says it stands in Lyon.
        QString list;
        quorvel::AddedRelays added([&list] { return list; }, [&list](const QString &l) { list = l; },
                                   [](QString address) -> QCoro::Task<quorvel::RelayCheck> {
                                       quorvel::RelayCheck ok;
                                       // The address decides the result: the friends' relay takes
                                       // 212 ms and has a place, the other takes 38 ms and has
                                       // none, so the page shows a row of each kind.
                                       ok.tookMs = address.contains(u"friends") ? 212 : 38;
                                       if (address.contains(u"friends"))
                                           ok.place = quorvel::RelayPlace{QStringLiteral("Lyon"), 45.76, 4.84};
                                       co_return ok;
                                   });
        // Each addition is awaited in turn, which keeps the order of the rows fixed.
        if (s.started) {
            stelvane::testing::waitFor(added.add(QStringLiteral("wss://relay.example.org/hub")));
            stelvane::testing::waitFor(added.add(QStringLiteral("wss://friends-relay.example.net/hub")));
        }
        quorvel::CircleFallback fallback(quorvel::RelaySeat::of(net), nullptr);
        if (s.trouble) {
            // The fallback reads its saved form from the state, so the text has to be stored
            // before restore is called. Rows without trouble skip both steps and show no fallback.
            netState.set(QStringLiteral("net_circle_fallback"),
                         QStringLiteral(R"({"circle":"c1","name":"Hikers of the northern ridge","from":"","to":"wss://c.example.org/hub"})"));
            fallback.restore(&netState);
        }
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.net = &net;
        services.titleStrip = true;
        services.added = &added;
        services.fallback = &fallback;
        ClientHost host(services);
        QWidget *window = openedRoutesAt(host, shot, s.rtl, s.size, QStringLiteral("routes-relay"));
        // The long address is typed into the field and not submitted, so the relay in use stays as
        // it was. It shows how the field copes with text wider than itself, above all in the row
        // that is 420 wide.
        if (s.trouble)
            if (auto *field = window->findChild<quorvel::network::RelayAddressField *>(QStringLiteral("relay-address-box")))
                field->input()->controller()->setValue(
                    QStringLiteral("wss://a-very-long-relay-name-that-someone-typed.example.org:8443/hub"));
        settleRoutes(shot.clock);
        // The address field is expected on every started row, whichever relay is in use; for the
        // row before the start nothing is claimed.
        if (s.started) {
            EXPECT_TRUE(window->findChild<quorvel::network::RelayAddressField *>(QStringLiteral("relay-address-box")))
                << s.name;
        }
        shot.saveAndClose(window, s.name);
        // The client leaves first, while the relay can still answer it. The listener goes next,
        // because it points to the relay, and the relay is stopped last. Only the pass phrase rows
        // have a relay, hence the test for null.
        if (net.started())
            stelvane::testing::waitFor(net.shutdown());
        door.reset();
        if (relay)
            relay->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// "Checking the relay" with a watch that found things, and with none.
TEST(RoutesGallery, TheCheckPage) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        bool watch;
    };
    const Shot shots[] = {
        {"check-light", "light", 1, 100, false, true},
        {"check-dark-2x-rtl", "dark", 2, 150, true, true},
        {"check-empty-dark", "dark", 1, 100, false, false},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {1100, 900}});
        shot.keys.attach(&shot.state);
        quorvel::Sms phone;
        phone.setCalls(std::make_shared<quorvel::MemoryPrefs>());
        phone.setStandalone(true);
        quorvel::AppState netState(phone);
        quorvel::Net net;
        // The check page needs a started network but no friends in it; the friends it shows come
        // from the watch set up below.
        startNetAlone(net, netState);
        ASSERT_TRUE(net.started());
        quorvel::NameWatchSetup watching;
        watching.relay = [] { return QStringLiteral("wss://relay.example.org/hub"); };
        watching.ownName = [] { return std::optional<QString>(QStringLiteral("robin")); };
        // The two ids return in the restored findings: one as the friend whose name changed, the
        // other as the one who told of a change. They have to match for the page to put a name to
        // them.
        watching.friends = [] {
            return std::vector<quorvel::WatchedName>{{QStringLiteral("sam"), QStringLiteral("5a3f09c2d1e8")},
                                                     {QStringLiteral("ann"), QStringLiteral("0a1b2c3d4e5f")}};
        };
        quorvel::NameWatch watch(watching);
        const qint64 now = stelvane::Clock::instance().nowMs();
        // Builds one finding in the saved form, an array of five values. A null teller must become
        // a JSON null explicitly, as a JSON string cannot be made from a null pointer.
        const auto change = [](const char *name, qint64 at, const char *kind, const char *teller) {
            stelvane::Json c = stelvane::Json::array({name, "ffff", at, kind});
            c.push_back(teller ? stelvane::Json(teller) : stelvane::Json(nullptr));
            return c;
        };
        // The findings go in through the saved text and not through a live check, so they are the
        // same on every run. The relay address inside must equal the one the watch is set up with,
        // and the times are hours and days before now.
        watch.restore(QString::fromStdString(
            stelvane::Json{{"r",
                            {{"wss://relay.example.org/hub",
                              {{"c", {{"5a3f09c2d1e8", now - 2 * 3600'000}}},
                               {"x", {{"5a3f09c2d1e8", change("sam_the_long_handle_of_someone", now - 86'400'000, "friend", nullptr)}}},
                               {"o", change("robin", now - 2 * 86'400'000, "contradicts", nullptr)}}}}},
                           {"m", {change("robin", now - 86'400'000, "told", "0a1b2c3d4e5f")}}}
                .dump()));
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.net = &net;
        const bool withWatch = s.watch;
        // The watch is created and filled in every row; the empty row merely hands out null in its
        // place. The flag is copied and the watch is taken by reference, so the watch must outlive
        // the host.
        services.nameWatch = [&watch, withWatch]() -> quorvel::NameWatch * { return withWatch ? &watch : nullptr; };
        ClientHost host(services);
        QWidget *window = openedRoutesAt(host, shot, s.rtl, QSize(1100, 900), QStringLiteral("routes-check"));
        shot.saveAndClose(window, s.name);
        // No test for a started network is needed here, since the assertion near the top ends the
        // test when the start fails.
        stelvane::testing::waitFor(net.shutdown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The watch list of one network, pushed over the client's settings as the
// profile's friends pane will: many handles, one here already, and none.
TEST(RoutesGallery, TheWatchList) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        int handles;
    };
    const Shot shots[] = {
        {"watch-list-light", "light", 1, 100, false, 6},
        {"watch-list-dark-2x-rtl-150", "dark", 2, 150, true, 6},
        {"watch-list-empty-dark", "dark", 1, 100, false, 0},
    };
    // Takes the first network of the list, which must not be empty. The copy is used by all rows.
    const quorvel::me::Network network = quorvel::me::networks().front();
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {1100, 760}});
        shot.keys.attach(&shot.state);
        // This page works from its own sources, so the services carry just the state and the keys,
        // and no network is started.
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        ClientHost host(services);
        QWidget *window = openedRoutesAt(host, shot, s.rtl, QSize(1100, 760), QStringLiteral("appearance"));
        std::vector<quorvel::Watched> watched;
        for (int i = 0; i < s.handles; ++i)
            watched.push_back({network.id, i == 2 ? QStringLiteral("someone_with_a_rather_long_handle_%1").arg(i)
                                                  : QStringLiteral("friend%1").arg(i)});
        quorvel::network::WatchListSources sources;
        sources.watched = [watched] { return watched; };
        // The id is copied into the closure. The joined friend is reported in the empty row too,
        // where no watched handle matches it.
        sources.joined = [id = network.id] { return std::vector<quorvel::Joined>{{id, QStringLiteral("friend1"), {}, false}}; };
        auto *screen = new quorvel::network::WatchListScreen(network, sources);
        // The screen is pushed from inside the open settings section when that is found, and from
        // the window otherwise. The assertion checks that the push found a place to go.
        ASSERT_TRUE(quorvel::kit::common::push(window->findChild<QWidget *>(QStringLiteral("section-appearance")) ? window->findChild<QWidget *>(QStringLiteral("section-appearance")) : window, screen));
        settleRoutes(shot.clock);
        shot.saveAndClose(window, s.name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The VPN page: offered with two exit relays (one full, far away and long
// named), the month's data with bought data and packs; and on a device whose
// core library has no VPN.
TEST(RoutesGallery, TheVpnPage) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        bool offered;
    };
    const Shot shots[] = {
        {"vpn-light", "light", 1, 100, false, true},
        {"vpn-dark-2x", "dark", 2, 100, false, true},
        {"vpn-light-150-rtl", "light", 1, 150, true, true},
        {"vpn-dark-150", "dark", 1, 150, false, true},
        {"vpn-coming-soon-light", "light", 1, 100, false, false},
        {"vpn-coming-soon-dark-rtl", "dark", 1, 100, true, false},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {1100, 1300}});
        shot.keys.attach(&shot.state);
        quorvel::Vpn::Setup setup;
        setup.base = QUrl(QStringLiteral("https://vpn.example/vpn"));
        setup.offered = s.offered;
        auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        // The signer is made once and shared, so every call for the identity gets the same keys.
        setup.identity = [signer] { return signer; };
        // Reading gives nothing and writing drops the value, so each shot begins without stored
        // VPN data and leaves none behind.
        setup.vault.read = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        setup.vault.write = [](QString) -> QCoro::Task<void> { co_return; };
        // Repeats one byte 32 times and writes it as base64, which gives text of the length a real
        // key has. The two relays get different bytes and so different keys.
        const auto key = [](char c) { return QString::fromLatin1(QByteArray(32, c).toBase64()).toStdString(); };
        const stelvane::Json nodes{
            {"nodes", stelvane::Json::array(
                          {stelvane::Json{{"code", "fra"}, {"city", "Frankfurt"}, {"endpoint", "1.2.3.4:51820"},
                                          {"server", key('\x07')}, {"api", "https://fra.example/node/"}},
                           stelvane::Json{{"code", "sgp"}, {"city", "Singapore, Marina Bay and the Straits beyond"},
                                          {"endpoint", "1.2.3.5:51820"}, {"server", key('\x08')},
                                          {"api", "https://sgp.example/node/"}, {"full", true}}})},
            {"quintarPerGb", 100}, {"packs", stelvane::Json::array({1, 5, 20})}, {"free", 2'000'000'000LL}};
        // The numbers fit together: 2 GB free and 5 GB extra make the limit of 7 GB. With 3 GB
        // used, the free part is spent and one of the extra gigabytes is gone, so the meter has
        // both kinds to show.
        const stelvane::Json usage{{"used", 3'000'000'000LL}, {"free", 2'000'000'000LL}, {"extra", 5'000'000'000LL},
                                   {"limit", 7'000'000'000LL}, {"resetsAt", 1772496000000LL}};
        setup.http = [nodes, usage](quorvel::AppHttpAsk a) -> QCoro::Task<quorvel::AppHttpAnswer> {
            // Requests are told apart by the end of their path: the list of relays for /nodes, the
            // usage for anything else. The body is a copy, so adding the ok field does not touch
            // the captured values.
            stelvane::Json body = a.url.path().endsWith(u"/nodes") ? nodes : stelvane::Json{{"usage", usage}};
            body["ok"] = true;
            co_return quorvel::AppHttpAnswer{stelvane::dumpJson(body), 200};
        };
        // An empty pointer means no tunnel is created, so the page can be drawn without touching
        // the machine's network.
        setup.makeTunnel = [] { return std::unique_ptr<quorvel::VpnTunnel>(); };
        quorvel::Vpn vpn(setup);
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.vpn = &vpn;
        services.quintarBalance = [] { return qint64(600); };
        // Signed by the own wallet in the first two, by one to connect after.
        const bool ownWallet = QByteArray(s.name) == "vpn-light" || QByteArray(s.name) == "vpn-dark-2x";
        // Reading yields an empty record and writing does nothing, so the wallet starts from the
        // account's words alone.
        quorvel::wallet::WalletVault vault{
            []() -> QCoro::Task<quorvel::wallet::VaultRead> { co_return quorvel::wallet::VaultRead{}; },
            [](QString) -> QCoro::Task<void> { co_return; }};
        // The words are the widely used public test phrase, split into twelve. The other rows
        // return an empty list, which leaves the wallet without an account of its own.
        quorvel::wallet::WalletAccount account{
            [ownWallet]() -> QCoro::Task<QStringList> {
                co_return ownWallet ? QStringLiteral("test test test test test test test test test test test junk").split(u' ')
                                    : QStringList();
            },
            []() -> std::optional<QString> { return std::nullopt; }};
        quorvel::wallet::WcRelayConfig config;
        config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
        quorvel::wallet::Wallet wallet(vault, account, config);
        // Loading is awaited before the host is built, so the page sees from the start whether
        // there is an own wallet.
        stelvane::testing::waitFor(wallet.load());
        services.wallet = &wallet;
        ClientHost host(services);
        QWidget *window = openedRoutesAt(host, shot, s.rtl, QSize(1100, 1300), QStringLiteral("vpn"));
        ASSERT_TRUE(window->findChild<quorvel::vpn_page::VpnHero *>(QStringLiteral("vpn-hero"))) << s.name;
        // The hero is required in every row, but the switch must exist exactly when the VPN is
        // offered, so this also fails if it turns up on the coming-soon page.
        EXPECT_EQ(bool(window->findChild<QWidget *>(QStringLiteral("vpn-switch"))), s.offered) << s.name;
        if (QByteArray(s.name) == "vpn-light") {
            // The text grows to 150 % with the page open: its own lines follow.
            const char *lines[] = {"vpn-status", "vpn-free", "vpn-reset", "vpn-meter-big", "vpn-quintar"};
            // QFontInfo gives the size really used, also for a font set in points, where QFont
            // itself would report -1. A label that is not found counts as 0.
            const auto pixels = [&](const char *key) {
                auto *l = window->findChild<QLabel *>(QString::fromLatin1(key));
                return l ? QFontInfo(l->font()).pixelSize() : 0;
            };
            std::map<std::string, int> before;
            for (const char *key : lines) {
                before[key] = pixels(key);
                // This check is what catches a label that was not found: with 0 before and after,
                // the comparison below would hold, as 0 is not less than 0 * 1.4.
                EXPECT_GT(before[key], 0) << key;
            }
            // The size changes while the page is open, which tests that existing labels follow.
            // The bound is 1.4 and not 1.5 to leave room for rounding: 13 px has to reach 18.2, so
            // 19 passes and an unchanged 13 fails.
            shot.state.setTextPercent(150);
            settleRoutes(shot.clock);
            for (const char *key : lines)
                EXPECT_GE(pixels(key), before[key] * 1.4) << key << " stays at " << pixels(key) << " px";
            shot.save(window, QStringLiteral("vpn-light-grown-150"));
            // The size goes back to 100 % because the picture saved under the row's own name is
            // taken after this.
            shot.state.setTextPercent(100);
            settleRoutes(shot.clock);
        }
        shot.saveAndClose(window, s.name);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// "Run a relay, earn Quintar" over a rewards service answered here: two
// relays earning (one with a long host), none yet, and the list failing;
// signed in, so the lines carry the account's id.
TEST(RoutesGallery, TheCommunityRelaysPage) {
    struct Shot {
        const char *name;
        const char *theme;
        double ratio;
        int textPercent;
        bool rtl;
        int status;
        const char *answer;
    };
    // The second relay tests the edges. It has no probes, so no share can be worked out, while the
    // first has 47 of 50, or 94 %. Its 1048575 bytes are one short of the first relay's 1048576,
    // which is 1024 * 1024, so the two fall on either side of a unit. It also leaves out two
    // fields.
    const char *two = R"({"relays":[{"relay":"r1","host":"one.example","linked":true,"probes":50,"up":47,"bytes":1048576,"paid":25},
        {"relay":"r2","host":"a-relay-with-a-rather-long-host-name.community.example.org","probes":0,"bytes":1048575,"paid":0}]})";
    const Shot shots[] = {
        {"community-relays-light", "light", 1, 100, false, 200, two},
        {"community-relays-dark-2x", "dark", 2, 100, false, 200, two},
        {"community-relays-light-150-rtl", "light", 1, 150, true, 200, two},
        {"community-relays-none-dark", "dark", 1, 100, false, 200, R"({"relays":[]})"},
        {"community-relays-failed-light", "light", 1, 100, false, 503, R"({"err":"Rewards are paused today."})"},
    };
    // The rules and the settings lines grow with the text size.
    std::map<std::pair<std::string, int>, int> pixels;
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {1100, 1100}});
        shot.keys.attach(&shot.state);
        quorvel::Sms phone;
        phone.setCalls(std::make_shared<quorvel::MemoryPrefs>());
        phone.setStandalone(true);
        quorvel::AppState netState(phone);
        quorvel::Net net;
        startNetAlone(net, netState);
        ASSERT_TRUE(net.started());
        ss::SettingsServices services;
        services.state = &shot.state;
        services.keys = &shot.keys;
        services.net = &net;
        ClientHost host(services);
        QWidget *window = openedRoutesAt(host, shot, s.rtl, QSize(1100, 1100), QStringLiteral("appearance"));
        const QByteArray answer(s.answer);
        const int status = s.status;
        // Every request gets the row's body and status, whatever it asks for. Both are copied into
        // the closure, so it does not depend on the table row, and the 503 row brings its message
        // the same way.
        auto *screen = new quorvel::network::CommunityRelaysScreen(
            &net, [answer, status](quorvel::AppHttpAsk) -> QCoro::Task<quorvel::AppHttpAnswer> {
                co_return quorvel::AppHttpAnswer{answer, status};
            });
        // The lookup by name can give null, in which case the screen is pushed from the window
        // itself.
        QWidget *over = window->findChild<QWidget *>(QStringLiteral("section-appearance"));
        ASSERT_TRUE(quorvel::kit::common::push(over ? over : window, screen));
        settleRoutes(shot.clock);
        // Both labels are required in every row, also when the list is empty or fails. Sizes are
        // stored by label and text size; the four rows at 100 % write to the same place, so the
        // last of them counts.
        for (const char *key : {"reward-rules", "reward-lines"}) {
            auto *label = screen->findChild<QLabel *>(QString::fromLatin1(key));
            ASSERT_TRUE(label) << key;
            pixels[std::pair<std::string, int>(key, s.textPercent)] = QFontInfo(label->font()).pixelSize();
        }
        shot.saveAndClose(window, s.name);
        stelvane::testing::waitFor(net.shutdown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The comparison has to wait until all rows have run, as the two sizes come from different
    // shots. A pair that was not measured reads as 0 from the map, so dropping the only 150 % row
    // would make this fail and not pass unnoticed.
    for (const char *key : {"reward-rules", "reward-lines"}) {
        const int normal = pixels[std::pair<std::string, int>(key, 100)];
        const int grown = pixels[std::pair<std::string, int>(key, 150)];
        EXPECT_GT(normal, 0) << key;
        EXPECT_GE(grown, normal * 1.4) << key << " stays at " << grown << " px";
    }
}

} // namespace
} // namespace stelvane::admin
