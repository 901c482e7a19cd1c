// Two clients in one process, each a core on its own folder with its own
// network, on the project's relay on loopback: nothing of one is the other's.

#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/app_buddies_port.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/friends_start.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_screens/chat_helpers/presence.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/kept_values.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/calls/screen_sound.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QPointer>
#include <QWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

// One client: its folder, its core, its settings and its network's identity.
// The phone link that holds the console's identity is still the process's
// one, so each network is given its own keys directly.
struct TwoClientsClient {
    QTemporaryDir dir;
    ClientCore core;
    quorvel::AppState state;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    std::vector<quorvel::Peer> peers;
    QList<quorvel::Received> got;

    QString id() const { return signer->id(); }
    quorvel::HubCarrier *hub() const { return core.net ? qobject_cast<quorvel::HubCarrier *>(core.net->hub()) : nullptr; }

    std::shared_ptr<quorvel::FilesFsStore> keptIn(const char *kind) const {
        const QString folder = QDir(core.folder).filePath(QString::fromLatin1(kind));
        return std::make_shared<quorvel::FilesFsStore>([folder]() -> std::optional<QString> { return folder; });
    }

    void start(const QString &relay) {
        core.folder = dir.path();
        core.state = &state;
        quorvel::Tunnel &way = core.makeTunnel();
        quorvel::Net &net = core.makeNet();
        net.routesStore() = [this] { return keptIn("routes"); };
        net.ledgerStore() = [this] { return keptIn("ledger"); };
        state.set(QStringLiteral("net_hub"), relay);
        quorvel::NetSetup setup;
        setup.signer = signer;
        setup.wayOut = &way;
        setup.peers = [this]() -> QCoro::Task<std::vector<quorvel::Peer>> {
            std::vector<quorvel::Peer> copy = peers;
            co_return copy;
        };
        setup.secrets = keptIn("secrets");
        setup.routesStore = keptIn("routes");
        QObject::connect(&net, &quorvel::Net::received, &net, [this](const quorvel::Received &r) { got << r; });
        stelvane::testing::waitFor(net.start(&state, std::move(setup)));
        core.makeRelayChoice();
    }
};

// Al and Bo, who know each other, and the relay they meet on.
struct TwoClientsWorld {
    quorvel::relay_testing::LoopbackRelay relay;
    TwoClientsClient a, b;
    TwoClientsWorld() {
        const QByteArray pair = NetCrypto::randomBytes(32);
        a.peers = {quorvel::Peer{b.id(), pair, {}, QStringLiteral("Bo")}};
        b.peers = {quorvel::Peer{a.id(), pair, {}, QStringLiteral("Al")}};
    }
};

TEST(TwoClients, EachCoreOnItsOwnFolderAndNetworkSendsToTheOtherThroughTheRelay) {
    TwoClientsWorld world;
    ASSERT_TRUE(world.relay.start());
    const QString url = world.relay.url;
    TwoClientsClient &a = world.a;
    TwoClientsClient &b = world.b;
    a.start(url);
    b.start(url);
    ASSERT_TRUE(a.core.net->started() && b.core.net->started());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return a.hub() && b.hub() && a.hub()->signedIn() && b.hub()->signedIn(); },
                                   15000));

    // Two networks, two identities, two devices, each core with its own services.
    EXPECT_NE(a.core.net, b.core.net);
    EXPECT_EQ(a.core.net->me(), a.id());
    EXPECT_EQ(b.core.net->me(), b.id());
    EXPECT_NE(a.core.net->deviceId(), b.core.net->deviceId());
    EXPECT_NE(a.core.officials.get(), b.core.officials.get());
    EXPECT_NE(a.core.lookups.get(), b.core.lookups.get());
    EXPECT_NE(a.core.tunnel, b.core.tunnel);
    EXPECT_EQ(world.relay.hub->connected(), 2);

    // So are the person's: profile, account, friend list, friends' port, moves
    // and pictures; what one keeps the other never sees.
    a.core.makePersonServices();
    b.core.makePersonServices();
    for (ClientCore *c : {&a.core, &b.core}) {
        ASSERT_TRUE(c->me && c->account && c->buddies && c->friends && c->moves && c->pictures);
        EXPECT_EQ(&c->account->me(), c->me.data());
        EXPECT_EQ(c->me->moves, c->moves);
    }
    EXPECT_NE(a.core.me, b.core.me);
    EXPECT_NE(a.core.account, b.core.account);
    EXPECT_NE(a.core.buddies, b.core.buddies);
    EXPECT_NE(a.core.friends, b.core.friends);
    EXPECT_NE(a.core.moves, b.core.moves);
    a.core.pictures->keep(b.id(), QStringLiteral("aGVsbG8="));
    EXPECT_EQ(a.core.pictures->of(b.id()), QStringLiteral("aGVsbG8="));
    EXPECT_FALSE(b.core.pictures->of(b.id()));
    // Each core's spaces service starts on its own settings and network; the
    // screen sound reads its volume from its own client's settings.
    a.core.makeVoice();
    b.core.makeVoice();
    stelvane::testing::waitFor(a.core.voice->start(&a.state, a.core.net));
    stelvane::testing::waitFor(b.core.voice->start(&b.state, b.core.net));
    EXPECT_EQ(a.core.voice->store(), &a.state);
    EXPECT_EQ(b.core.voice->store(), &b.state);
    a.state.set(QStringLiteral("share_volume"), QStringLiteral("40"));
    EXPECT_EQ(a.core.screenSound->volume(), 40);
    EXPECT_EQ(b.core.screenSound->volume(), 100);
    EXPECT_NE(a.core.recorder.data(), b.core.recorder.data());

    // Each friends' start ties its own core together: the friends' port and
    // the friend list reach their own client's settings, and each network
    // feeds its own record of friends' devices.
    std::unique_ptr<quorvel::Groups> groupsA(quorvel::appGroups(*a.core.net, a.core.friends, a.core.buddies));
    std::unique_ptr<quorvel::Groups> groupsB(quorvel::appGroups(*b.core.net, b.core.friends, b.core.buddies));
    stelvane::testing::waitFor(
        quorvel::startFriends(&a.state, *a.core.net, *groupsA, *a.core.friends, *a.core.buddies, *a.core.account));
    stelvane::testing::waitFor(
        quorvel::startFriends(&b.state, *b.core.net, *groupsB, *b.core.friends, *b.core.buddies, *b.core.account));
    EXPECT_EQ(&quorvel::friendsPhone(a.core.friends), &a.state.phone());
    EXPECT_EQ(&quorvel::friendsPhone(b.core.friends), &b.state.phone());
    ASSERT_TRUE(quorvel::appPortOf(*a.core.buddies) && quorvel::appPortOf(*b.core.buddies));
    EXPECT_NE(quorvel::appPortOf(*a.core.buddies), quorvel::appPortOf(*b.core.buddies));
    quorvel::FriendDevices *devicesA = quorvel::friendDevices(*a.core.net);
    quorvel::FriendDevices *devicesB = quorvel::friendDevices(*b.core.net);
    ASSERT_TRUE(devicesA && devicesB);
    EXPECT_NE(devicesA, devicesB);
    // A device heard on B's network is kept in B's settings only.
    Q_EMIT b.core.net->friendDeviceHeard(a.id(), QStringLiteral("device-1"), QString(), false);
    EXPECT_TRUE(b.state.choice(QStringLiteral("friend_devices"), QString()).contains(a.id()));
    EXPECT_TRUE(a.state.choice(QStringLiteral("friend_devices"), QString()).isEmpty());

    auto sent = quorvel::Envelope::make(QStringLiteral("text"), {.body = stelvane::Json{{"t", "hello from A"}}});
    const quorvel::Delivery d = stelvane::testing::waitFor(a.core.net->send(a.peers.front(), sent));
    EXPECT_TRUE(d.acked) << d.notes.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !b.got.isEmpty(); }, 15000));
    EXPECT_EQ(b.got[0].envelope.bodyText("t"), QStringLiteral("hello from A"));
    EXPECT_EQ(b.got[0].peer.id, a.id());
    EXPECT_TRUE(a.got.isEmpty());

    // Switching one network's choice leaves the other's alone.
    a.core.net->setPostQuantum(false);
    EXPECT_FALSE(a.core.net->postQuantumNow());
    EXPECT_TRUE(b.core.net->postQuantumNow());

    // Each network follows its own way out: one stopping leaves the other's hooked.
    ASSERT_TRUE(a.core.tunnel->wayChanged && b.core.tunnel->wayChanged);
    stelvane::testing::waitFor(a.core.net->shutdown());
    EXPECT_FALSE(a.core.tunnel->wayChanged);
    EXPECT_TRUE(b.core.tunnel->wayChanged);
    stelvane::testing::waitFor(b.core.net->shutdown());
    world.relay.stop();
}

// A friend's avatar on one client follows the friend's presence on the relay:
// the dot turns online when the friend signs in and goes when they sign out.
TEST(TwoClients, AFriendsAvatarDotFollowsTheirSignInAndOut) {
    TwoClientsWorld world;
    ASSERT_TRUE(world.relay.start());
    const QString url = world.relay.url;
    TwoClientsClient &a = world.a;
    TwoClientsClient &b = world.b;
    a.start(url);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return a.hub() && a.hub()->signedIn(); }, 15000));

    // Bo's address on Al's side is a friend whose end-to-end id is Bo's.
    const QString bo = QStringLiteral("+15550102");
    quorvel::InboxPresences inbox;
    quorvel::chat_helpers::Presence::Sources sources;
    sources.idOfAddress = [&](const QString &address) -> std::optional<QString> {
        return address == bo ? std::optional(b.id()) : std::nullopt;
    };
    QPointer<quorvel::Net> net(a.core.net);
    sources.relay = [net](const QString &id) { return net ? net->presenceOfId(id) : std::nullopt; };
    sources.net = a.core.net;
    sources.inbox = &inbox;
    quorvel::chat_helpers::Presence presence(sources);
    quorvel::kit::PresenceLookupScope scope(&presence);
    auto *page = new QWidget;
    scope.setContent(page);
    auto *avatar = new quorvel::kit::Avatar({{bo, QStringLiteral("Bo"), {}}}, 40, page);
    avatar->setLive(true);
    scope.show();
    EXPECT_EQ(avatar->dot(), nullptr);

    b.start(url);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return b.hub() && b.hub()->signedIn(); }, 15000));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return avatar->dot() != nullptr; }, 15000));
    EXPECT_EQ(avatar->dot()->objectName(), QStringLiteral("presence-online"));
    EXPECT_EQ(avatar->dot()->accessibleName(), QStringLiteral("Online on Stelvane"));

    stelvane::testing::waitFor(b.core.net->shutdown());
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return avatar->dot() == nullptr; }, 15000));
    scope.hide();
    stelvane::testing::waitFor(a.core.net->shutdown());
    world.relay.stop();
}

} // namespace
} // namespace stelvane::admin
