// The network and the way out: made on the client's places, the way out
// the user stored, the relay choice, the word on a relay address set
// aside, and the network's start behind the shown window.

#include "stelvane_admin/admin_start.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/admin_folder.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/circles/circle_relay_places.h"
#include "quorvel_messaging/friends/app_buddies_port.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/friends_start.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/friends/kept_friends.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/added_relays.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/net/relay_seat.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/standalone/sms.h"

#include "quorvel_screens/inbox/online_in_stelvane.h"

#include "brisomar/src/components/toast.h"

#include "stelvane_base/test_harness.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

namespace stelvane::admin {

quorvel::Tunnel &ClientCore::makeTunnel() {
    if (!ownTunnel) {
        ownTunnel = std::make_unique<quorvel::Tunnel>(places);
        tunnel = ownTunnel.get();
    }
    return *ownTunnel;
}

quorvel::Net &ClientCore::makeNet() {
    if (!ownNet) {
        ownNet = std::make_unique<quorvel::Net>(places);
        net = ownNet.get();
    }
    return *ownNet;
}

namespace {

// Under the test programs only relays on this machine are dialled: the
// network's own relays answer none at once, other relays "Not asked under
// the tests.", unless a test put the official relays on loopback.
bool askedUnderTests(const QString &address) {
    const QUrl url(address.trimmed());
    // A relay in someone's app is reached in this process, or through its "via" relay.
    if (url.scheme().toLower() == u"quorvel-relay") {
        const QString via = QUrlQuery(url).queryItemValue(QStringLiteral("via"), QUrl::FullyDecoded);
        return via.isEmpty() || askedUnderTests(via);
    }
    const QString host = url.host().toLower();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

QCoro::Task<quorvel::RelayCheck> checkHere(QPointer<quorvel::Tunnel> way, bool tests, QString address) {
    if (tests && !askedUnderTests(address))
        co_return quorvel::RelayCheck::failed(QStringLiteral("Not asked under the tests."));
    auto checking = quorvel::relay_choice::checkRelay(way.data(), std::move(address));
    co_return co_await std::move(checking);
}

std::function<QCoro::Task<quorvel::RelayCheck>(QString)> relayCheckFor(quorvel::Tunnel *tunnel) {
    return [tests = stelvane::underTestHarness(), way = QPointer<quorvel::Tunnel>(tunnel)](QString address) {
        return checkHere(way, tests, std::move(address));
    };
}

} // namespace

void ClientCore::makeRelayChoice() {
    if (officials || !net)
        return;
    officials = std::make_unique<quorvel::OfficialRelays>();
    officials->wayOut = tunnel;
    const auto &table = quorvel::official_relays::all();
    if (stelvane::underTestHarness() && !askedUnderTests(table.front().hub()))
        officials->ask = [](quorvel::OfficialRelay) -> QCoro::Task<std::optional<quorvel::MeshAnswer>> {
            co_return std::nullopt;
        };
    autoRelay = std::make_unique<quorvel::AutoRelay>(quorvel::RelaySeat::of(*net), officials.get());
    fallback = std::make_unique<quorvel::CircleFallback>(quorvel::RelaySeat::of(*net), officials.get());
    // The fallback lives inside the core: the core's circles, once there are.
    fallback->circles = [this] { return circles ? circles->circles() : std::vector<quorvel::Circle>{}; };
    QPointer<quorvel::AppState> settings = state;
    added = std::make_unique<quorvel::AddedRelays>(
        [settings] { return settings ? settings->choice(QStringLiteral("net_relays"), QString()) : QString(); },
        [settings](const QString &list) {
            if (settings)
                settings->set(QStringLiteral("net_relays"), list);
        },
        relayCheckFor(tunnel));
    // The core's circles once there are.
    circleRelays = std::make_unique<quorvel::CircleRelayPlaces>(
        [this] { return circles ? quorvel::CircleRelayPlaces::grantedNow(*circles) : std::vector<quorvel::GrantedRelay>{}; },
        relayCheckFor(tunnel));
}

namespace startup {

using quorvel::AppState;

// The console's own network and way out, on the client's places; none
// where the caller put its own.
void makeNetwork(ClientCore &core) {
    if (!core.net)
        core.makeNet();
    if (!core.tunnel)
        core.makeTunnel();
}

// The way out the user stored in the settings.
QCoro::Task<void> useStoredWayOut(ClientCore &core) {
    auto choosing = core.tunnel->useForApp(core.state);
    co_await std::move(choosing);
}

// A relay address that was set aside at start is told in the window, once,
// whenever the network finds it.
void tellSetAsideRelay(QWidget *window, AppState *state, quorvel::Net &net) {
    QWidget *root = window ? window->findChild<QWidget *>(QStringLiteral("admin-root")) : nullptr;
    if (!root)
        return;
    auto told = std::make_shared<bool>(false);
    QPointer<quorvel::Net> held(&net);
    auto tell = [root, told, held] {
        if (!held)
            return;
        const auto aside = held->hubSetAside();
        if (*told || !aside)
            return;
        *told = true;
        // One line of the toast: a long address is cut.
        const QString shown = aside->size() > 16 ? aside->left(15) + QChar(0x2026) : *aside;
        const QString words = QStringLiteral("Relay address \u201c%1\u201d set aside: it can't be used").arg(shown);
        brisomar::BrisomarToast::of(root).toast(words, std::nullopt, brisomar::BrisomarToastTone::warning);
    };
    // The network sets the address aside as it starts, writing it to the
    // settings: either notice brings the toast.
    QObject::connect(&net, &quorvel::Net::changed, root, tell);
    if (state)
        QObject::connect(state, &AppState::changed, root, tell);
    tell();
}

// The friend list, then the network with its relay carrier and hosted relay.
QCoro::Task<bool> startNetwork(ClientCore &core, StartOn on) {
    quorvel::Account &account = *core.account;
    try {
        if (!on.here())
            co_return false;
        // The friend list is read before anything arrives for it.
        auto friends = quorvel::startFriends(on.state, *on.net, *core.groups, *core.friends, *core.buddies, account);
        co_await std::move(friends);
        if (!on.here())
            co_return false;
        core.devices = quorvel::friendDevices(*on.net);
        // The friend list counts its usage, and a friend's name it checked
        // with the relay is confirmed to the username watch.
        if (quorvel::AppBuddiesPort *listPort = quorvel::appPortOf(*core.buddies)) {
            listPort->onUsage = [&core, alive = core.alive()](const QString &event) {
                if (!alive.expired())
                    quorvel::Analytics::report(core.analytics, event);
            };
            listPort->onConfirmed = [&core, alive = core.alive()](const QString &, const QString &id) {
                if (!alive.expired() && core.names)
                    core.names->confirmed(id);
            };
        }
        quorvel::NetSetup setup = quorvel::phoneNetSetup(*on.phone, quorvel::keptFriendIds, core.places, core.moves);
        // The network follows the way out and its relay carrier dials through it.
        setup.wayOut = core.tunnel;
        setup.mineKey = [me = QPointer<quorvel::Me>(core.me)]() -> QCoro::Task<std::optional<QByteArray>> {
            if (!me)
                co_return std::nullopt;
            auto asking = me->mineKey();
            co_return co_await std::move(asking);
        };
        // The hosted relay keeps its files in the admin data folder.
        setup.hostedRelay = quorvel::relay_host::hostedRelayMaker(*on.phone, adminFolder());
        quorvel::inbox::showOnlineOf(*on.net);
        auto t = on.net->start(on.state, std::move(setup));
        co_await std::move(t);
        if (on.phone && on.net && core.friends && core.buddies)
            quorvel::hookFriendsToNet(*on.phone, *on.net, *core.groups, *core.friends, *core.buddies,
                                      [voice = core.voice](const QString &space, qint64 time) {
                                          if (voice)
                                              voice->readThere(space, time);
                                      });
    } catch (const std::exception &e) {
        logNotStarted(u"admin", "network", e);
    }
    co_return true;
}

// Without waiting for the chain: the move to the fastest official relay
// and the circles' fallback relays. Nothing on the console holds a move back.
void startRelayChoice(ClientCore &core) {
    if (core.autoRelay)
        core.autoRelay->start(core.state, [] { return false; });
    if (core.fallback)
        core.fallback->start(core.state, [] { return false; });
}

} // namespace startup

} // namespace stelvane::admin
