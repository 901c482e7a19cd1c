// What the facade tells each relay carrier of the device's presence, the
// counter of presence and relay changes, and the inbox's "online in
// Stelvane" flag.

#include "quorvel_messaging/tests/net_switch/standalone_net_test.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/inbox/online_in_stelvane.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_hub/fake_relay_link.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeLink;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// The peer reaches the net through NetSetup::peers and the other id only through watch(), so the
// tests can tell the two sources of watched ids apart.
const QString kPresencePeer = QString(32, QLatin1Char('a'));
const QString kPresenceWatched = QString(32, QLatin1Char('b'));

// Starts the net with one peer and a relay carrier whose links are FakeLinks, so the test itself
// plays the relay. Call start() first, then signIn(1); moveRelay() leads to a new carrier and a
// second link, which signIn(2) brings up.
class NetPresence : public quorvel::testing::StandaloneNetTest {
protected:
    void start()
    {
        NetSetup s;
        s.signer = signer;
        const Peer peer{kPresencePeer, NetCrypto::randomBytes(32), {}, {}};
        s.peers = [peer]() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{peer}; };
        s.hubMaker = [this](const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), url, *net.wayOut(), parent);
            // Each dial records a new link, so the size of links says how often carriers have
            // dialled and the last entry is the newest.
            c->dial = [this](QString) -> QCoro::Task<HubLink *> {
                auto *l = new FakeLink;
                links.push_back(l);
                co_return l;
            };
            return static_cast<Carrier *>(c);
        };
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(net.started());
    }
    // Moves to another relay; the home record's move, which the fake relay
    // never answers, gives up on test time.
    void moveRelay(const QString &url)
    {
        bool done = false;
        // The coroutine has no captures and takes what it needs as parameters: parameters are
        // copied into the coroutine frame, while captures would stay behind in the lambda object.
        auto body = [](Net *n, QString to, bool *flag) -> QCoro::Task<void> {
            auto t = n->setHub(std::move(to), std::nullopt);
            co_await std::move(t);
            *flag = true;
        };
        auto running = body(&net, url, &done);
        // Each round lets the event loop run for up to 50 ms and then moves the test clock on by
        // 1000 ms, so timeouts on that clock can expire. Thirty rounds allow 30 seconds of test
        // time.
        for (int i = 0; i < 30 && !done; ++i) {
            pumpUntil([&] { return done; }, 50);
            clock.advance(1000);
        }
        ASSERT_TRUE(done);
        waitFor(std::move(running));
    }
    // Gives null when the net has no hub or the hub is not a HubCarrier, so tests assert on it
    // before using it.
    HubCarrier *relay() const { return qobject_cast<HubCarrier *>(net.hub()); }
    // Signs in on the carrier's link, the nth dialled, and gives what the
    // carrier said then.
    std::vector<Json> signIn(size_t nth)
    {
        // The number of links has to match exactly, so an unexpected extra dial fails here just
        // like a missing one.
        EXPECT_TRUE(pumpUntil([&] { return links.size() == nth && links.back(); }));
        if (links.size() != nth || !links.back())
            return {};
        FakeLink *link = links.back();
        // The result is dropped on purpose: the call at the end then returns only what the carrier
        // said during the sign-in.
        link->fresh();
        link->relay(Json{{"hello", stelvane::toStd(quorvel::testing::kChallenge)}});
        link->relay(Json{{"ok", true}});
        EXPECT_TRUE(pumpUntil([&] { return relay()->state() == CarrierState::up; }));
        return link->fresh();
    }
    // Gathers the ids of all watch messages, so it makes no difference whether the carrier names
    // the accounts in one message or in several.
    static QStringList watchedIn(const std::vector<Json> &said)
    {
        QStringList ids;
        for (const Json &m : said) {
            if (m.contains("watch"))
                for (const auto &id : m["watch"])
                    ids << QString::fromStdString(id.get<std::string>());
        }
        return ids;
    }
    // A message without the key counts as not away, so one message with away set to true is
    // enough.
    static bool saysAway(const std::vector<Json> &said)
    {
        return std::any_of(said.begin(), said.end(), [](const Json &m) { return m.value("away", false); });
    }

    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    // QPointer turns null when a link is deleted, which signIn() checks before it touches the
    // newest one.
    std::vector<QPointer<FakeLink>> links;
};

} // namespace

TEST_F(NetPresence, EveryRelayCarrierIsGivenTheModeIdleFlagAndWatchedAccounts)
{
    // Mode, idle flag and watched ids are set while no carrier exists yet, so the net has to keep
    // them and pass them on to the carrier that start() makes.
    net.setMode(QStringLiteral("busy"));
    net.setAway(true);
    net.watch({kPresenceWatched});
    start();
    ASSERT_TRUE(relay());
    EXPECT_EQ(relay()->mode(), QStringLiteral("busy"));
    EXPECT_TRUE(relay()->awayNow());
    auto said = signIn(1);
    EXPECT_TRUE(watchedIn(said).contains(kPresenceWatched));
    EXPECT_TRUE(watchedIn(said).contains(kPresencePeer));
    EXPECT_TRUE(saysAway(said));

    // A new relay is told the same.
    QPointer<HubCarrier> first = relay();
    moveRelay(QStringLiteral("ws://127.0.0.1:9/other"));
    ASSERT_TRUE(relay());
    // If the old carrier is already deleted, data() is null and this still holds, since relay()
    // was just found not to be null.
    ASSERT_NE(relay(), first.data());
    EXPECT_EQ(relay()->mode(), QStringLiteral("busy"));
    EXPECT_TRUE(relay()->awayNow());
    said = signIn(2);
    EXPECT_TRUE(watchedIn(said).contains(kPresenceWatched));
    EXPECT_TRUE(saysAway(said));
}

TEST_F(NetPresence, TheTickCountsPresenceOfTheRelayInUseAndEachChangeOfRelay)
{
    start();
    signIn(1);
    QList<int> ticks;
    QObject::connect(&net, &Net::presenceTicked, &net, [&ticks](int t) { ticks << t; });
    // Later counts are compared with this value, so it does not matter what start-up and sign-in
    // added.
    const int before = net.presenceTick();
    links.back()->relay(Json{{"here", {stelvane::toStd(kPresencePeer)}}});
    ASSERT_TRUE(pumpUntil([&] { return net.presenceTick() == before + 1; }));
    EXPECT_EQ(ticks, QList<int>{before + 1});

    // The old relay's stop empties its presence sets; that no longer counts,
    // the change of relay counts once.
    QPointer<HubCarrier> old = relay();
    moveRelay(QStringLiteral("ws://127.0.0.1:9/other"));
    EXPECT_EQ(net.presenceTick(), before + 2);
    // The old carrier may be gone by now. If it still lives, its signal must not move the counter,
    // whatever number it carries.
    if (old)
        Q_EMIT old->presenceChanged(99);
    EXPECT_EQ(net.presenceTick(), before + 2);

    signIn(2);
    links.back()->relay(Json{{"came", stelvane::toStd(kPresencePeer)}});
    ASSERT_TRUE(pumpUntil([&] { return net.presenceTick() == before + 3; }));
    // The signal carries the new count. Comparing the whole list also shows that nothing ticked in
    // between: one for the peer being here, one for the move, one for the peer coming.
    EXPECT_EQ(ticks, (QList<int>{before + 1, before + 2, before + 3}));
}

TEST(NetOnlineInStelvane, ShowsOnlineWhenOnlineOrBusyAndNotAway)
{
    // Followed from start-up, the flag shows the network's state at once,
    // before any mode is set: a new network's user is online.
    inbox::onlineInStelvane().set(false);
    // This net is never started; mode and idle flag work on it all the same.
    Net net;
    inbox::showOnlineOf(net);
    EXPECT_TRUE(inbox::onlineInStelvane().value());
    const struct {
        const char *mode;
        bool away;
        bool online;
    } cases[] = {
        {"online", false, true},  {"busy", false, true},      {"away", false, false},
        {"invisible", false, false}, {"online", true, false}, {"busy", true, false},
    };
    auto &flag = inbox::onlineInStelvane();
    for (const auto &c : cases) {
        // The flag first gets the opposite of the expected value, so a case passes only if the two
        // calls below really wrote it.
        flag.set(!c.online);
        net.setAway(c.away);
        net.setMode(QString::fromLatin1(c.mode));
        EXPECT_EQ(flag.value(), c.online) << c.mode << (c.away ? " while away" : "");
    }
    // Coming back from idle shows the user online again at once.
    net.setMode(QStringLiteral("online"));
    net.setAway(true);
    EXPECT_FALSE(flag.value());
    net.setAway(false);
    EXPECT_TRUE(flag.value());
}
