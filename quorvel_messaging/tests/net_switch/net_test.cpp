/*
 * Starts, stops and reconfigures a Net over settings kept in memory and checks what it stores,
 * which relay it runs and what it tells its listeners. The fixture builds a NetSetup of callbacks
 * for signer, peers and relay carrier, and tests replace the ones they study before passing it to
 * start. The default relay maker notes the address it was asked for and keeps a guarded pointer to
 * the fake hub, so starts and state can be read from outside. Tests that loop over cases mostly
 * make a new Net and AppState for each round and shut the Net down before the next. Others start
 * the same Net twice to show what a stop leaves behind.
 */
#include "fake_carrier.h"
#include "memory_prefs.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/hosted_relay.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

class NetTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true); // the console runs its own network
    }
    // Nothing is shut down here, so a test that starts net also calls shutdown itself.
    void TearDown() override
    {
    }

    NetSetup setup(std::vector<Peer> peers)
    {
        NetSetup s;
        s.signer = signer;
        // The peers are captured by value and never change afterwards. A test that needs the list
        // to grow puts in its own callback over a shared vector.
        s.peers = [peers]() -> QCoro::Task<std::vector<Peer>> { co_return peers; };
        s.followsPhone = [this] { return phone.paired(); };
        s.peersChanged = [this](QObject *context, std::function<void()> changed) {
            return followPhonePeers(phone, context, std::move(changed));
        };
        s.hubMaker = [this](const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            madeFor = url;
            hub = new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
            return hub.data();
        };
        return s;
    }
    // Each call makes a new random peer, so keep the result when its id is needed again.
    Peer somePeer() const { return Peer{NetCrypto::hex(NetCrypto::randomBytes(16)), NetCrypto::randomBytes(32), {}, {}}; }

    quorvel::Sms phone;
    stelvane::FakeClock clock;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    AppState state{phone};
    Net net;
    QPointer<FakeCarrier> hub;
    QString madeFor;
};

} // namespace

TEST_F(NetTestBase, SendBeforeStartIsNotSetUp)
{
    // Sending without a start is no exception: the caller gets a Delivery that was not sent, with
    // a note saying why.
    Delivery d = waitFor(net.send(somePeer(), Envelope::make(QStringLiteral("text"))));
    EXPECT_FALSE(d.sent());
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("the routes are not set up")});
}

TEST_F(NetTestBase, StartMakesDeviceIdAndRunsTheRelayForPeers)
{
    // One character short of the 32 a device id needs, so start replaces it. As it was never a
    // usable id, nothing is recorded under hub_device_was.
    state.set(QStringLiteral("hub_device"), QString(31, QLatin1Char('a')));
    // The empty piece between the two commas and the name "lan" are both dropped, which leaves
    // three routes switched off.
    state.set(QStringLiteral("net_off"), QStringLiteral("sms,,p2p,lan,lora"));
    waitFor(net.start(&state, setup({somePeer()})));
    ASSERT_TRUE(net.started());
    EXPECT_FALSE(net.setupProblem());
    EXPECT_EQ(net.deviceId().size(), 32);
    EXPECT_EQ(state.choice(QStringLiteral("hub_device"), {}), net.deviceId());
    EXPECT_EQ(state.choice(QStringLiteral("hub_device_was"), {}), QString());
    EXPECT_EQ(net.switchboard()->off(), (QSet<QString>{"sms", "lora", "p2p"}));
    EXPECT_EQ(net.me(), signer->id());
    EXPECT_EQ(madeFor, Net::homeHub());
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->starts, 1);

    // A second start does nothing.
    waitFor(net.start(&state, setup({})));
    EXPECT_EQ(hub->starts, 1);
    waitFor(net.shutdown());
    EXPECT_FALSE(net.started());
}

TEST_F(NetTestBase, RestoredSettingsGiveUpTheDeviceId)
{
    const QString old(32, QLatin1Char('b'));
    struct Case {
        const char *name;
        std::optional<QString> secret; // the node key read back
        bool fails;
        bool restored;
    };
    // A device id in the settings whose node key is missing from the secret store points to
    // settings that were restored without their secrets, so the id is given up. A store that fails
    // proves nothing about the key, so there the old id stays.
    const Case cases[] = {
        {"no node key", std::nullopt, false, true},
        {"an empty node key", QString(), false, true},
        {"the node key is here", QStringLiteral("key"), false, false},
        {"the secret store fails", std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppState prefs{phone};
        Net fresh;
        prefs.set(QStringLiteral("hub_device"), old);
        prefs.set(QStringLiteral("p2p_id"), QStringLiteral("node"));
        prefs.set(QStringLiteral("p2p_card"), QStringLiteral("card"));
        QStringList asked;
        NetSetup s = setup({});
        // The case is captured by value and the list by reference. The list is declared outside
        // the setup and lives until the round is over.
        s.secretRead = [&asked, c](QString name) -> QCoro::Task<std::optional<QString>> {
            asked << name;
            if (c.fails)
                throw std::runtime_error("locked");
            co_return c.secret;
        };
        // Set before start because the time of the replacement is stored behind the old id, as 32
        // times "b" followed by ":1700000000123".
        clock.setWallMs(1700000000123);
        waitFor(fresh.start(&prefs, std::move(s)));
        ASSERT_TRUE(fresh.started());
        EXPECT_EQ(asked, QStringList{QStringLiteral("p2p_node")});
        if (c.restored) {
            EXPECT_NE(fresh.deviceId(), old);
            EXPECT_EQ(prefs.choice(QStringLiteral("hub_device_was"), {}), old + QStringLiteral(":1700000000123"));
            // The fallback "x" shows that the two p2p settings were emptied. They belong to the
            // node whose key is gone.
            EXPECT_EQ(prefs.choice(QStringLiteral("p2p_id"), QStringLiteral("x")), QString());
            EXPECT_EQ(prefs.choice(QStringLiteral("p2p_card"), QStringLiteral("x")), QString());
            // The running forward secrecy learns the old id and the time too, not only the
            // settings.
            EXPECT_EQ(fresh.forwardSecrecy()->replaced(), old);
            EXPECT_EQ(fresh.forwardSecrecy()->replacedAt(), 1700000000123);
        } else {
            EXPECT_EQ(fresh.deviceId(), old);
            EXPECT_EQ(prefs.choice(QStringLiteral("hub_device_was"), {}), QString());
            EXPECT_EQ(fresh.forwardSecrecy()->replaced(), QString());
        }
        waitFor(fresh.shutdown());
    }
}

TEST_F(NetTestBase, FormerDeviceNeedsAnIdAndATime)
{
    const QString former(32, QLatin1Char('c'));
    // Exactly two parts are accepted: an id of 32 characters and a whole number. The other rows
    // have an id of 31 characters, a third part, and a time that is not a number; each leaves no
    // former device.
    const std::pair<QString, bool> cases[] = {
        {former + QStringLiteral(":42"), true},
        {former.left(31) + QStringLiteral(":42"), false},
        {former + QStringLiteral(":42:1"), false},
        {former + QStringLiteral(":soon"), false},
    };
    for (const auto &[was, taken] : cases) {
        AppState prefs{phone};
        Net fresh;
        prefs.set(QStringLiteral("hub_device_was"), was);
        waitFor(fresh.start(&prefs, setup({})));
        ASSERT_TRUE(fresh.started());
        EXPECT_EQ(fresh.forwardSecrecy()->replaced(), taken ? former : QString()) << was.toStdString();
        waitFor(fresh.shutdown());
    }
}

TEST_F(NetTestBase, PostQuantumIsOnUnlessSwitchedOff)
{
    for (const auto &[text, on] : {std::pair{"", true}, std::pair{"on", true}, std::pair{"off", false}}) {
        AppState prefs{phone};
        Net fresh;
        // Written before start, which is where the forward secrecy of a new net picks it up. An
        // empty text counts as on.
        prefs.set(QStringLiteral("fs_pq"), QString::fromLatin1(text));
        waitFor(fresh.start(&prefs, setup({})));
        ASSERT_TRUE(fresh.started());
        EXPECT_EQ(fresh.forwardSecrecy()->postQuantum(), on) << text;
        EXPECT_EQ(fresh.postQuantumNow(), on) << text;
        waitFor(fresh.shutdown());
    }
}

TEST_F(NetTestBase, AFollowingDeviceNeverStartsTheNetwork)
{
    phone.setStandalone(false); // the console follows a phone
    int changes = 0;
    QObject::connect(&net, &Net::changed, &net, [&] { ++changes; });
    // Start returns quietly here: no problem is reported, no change is signalled, and no device id
    // is written to the settings.
    waitFor(net.start(&state, setup({somePeer()})));
    EXPECT_FALSE(net.started());
    EXPECT_FALSE(net.setupProblem());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(state.has(QStringLiteral("hub_device")));
}

TEST_F(NetTestBase, AskedIdentityAndHomesJoinTheStart)
{
    NetSetup s = setup({});
    // Without a ready signer, start has to ask the identity callback, and it does so once.
    s.signer = nullptr;
    int asked = 0;
    auto given = signer;
    s.identity = [&asked, given]() -> QCoro::Task<std::shared_ptr<stelvane::crypto::NetSigner>> {
        ++asked;
        co_return given;
    };
    waitFor(net.start(&state, std::move(s)));
    ASSERT_TRUE(net.started());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(net.me(), signer->id());
    // The account as a peer carries the own-devices key, which this setup lacks.
    EXPECT_FALSE(waitFor(net.mine()));
    // The homes object exists only from start to shutdown, and its own change signal is passed on
    // as a change of the net.
    ASSERT_NE(net.homes(), nullptr);
    int changes = 0;
    QObject::connect(&net, &Net::changed, &net, [&] { ++changes; });
    Q_EMIT net.homes()->changed();
    EXPECT_EQ(changes, 1);
    waitFor(net.shutdown());
    EXPECT_EQ(net.homes(), nullptr);
    EXPECT_FALSE(net.mineNow());

    // Without an identity the start fails with a sentence, and says so.
    Net alone;
    NetSetup none;
    none.identity = []() -> QCoro::Task<std::shared_ptr<stelvane::crypto::NetSigner>> {
        // The throw always leaves first, but the co_return after it is what makes this lambda a
        // coroutine. Without it the error would be thrown by the call itself instead of when the
        // task is awaited.
        throw stelvane::UserError(QStringLiteral("The phone is not linked."));
        co_return std::shared_ptr<stelvane::crypto::NetSigner>();
    };
    waitFor(alone.start(&state, std::move(none)));
    EXPECT_FALSE(alone.started());
    // Start does not throw here: the sentence of the UserError becomes the setup problem, and the
    // net stays stopped.
    EXPECT_EQ(alone.setupProblem(), QStringLiteral("The phone is not linked."));
}

TEST_F(NetTestBase, ChangedPreferencesReadThePeersAgain)
{
    // Shared with the callback, so a peer pushed in later is found the next time the list is read.
    // Nothing is read again until the phone reports changed preferences.
    auto listed = std::make_shared<std::vector<Peer>>();
    NetSetup s = setup({});
    s.peers = [listed]() -> QCoro::Task<std::vector<Peer>> { co_return *listed; };
    waitFor(net.start(&state, std::move(s)));
    ASSERT_TRUE(net.started());
    EXPECT_TRUE(net.people().empty());
    listed->push_back(somePeer());
    phone.dispatchEvent(QVariantMap{{"type", "prefs"}});
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return net.people().size() == 1; }));
    waitFor(net.shutdown());

    // A stopped network no longer listens.
    listed->push_back(somePeer());
    phone.dispatchEvent(QVariantMap{{"type", "prefs"}});
    // That something does not happen can only be shown by waiting a while, since a check made at
    // once would pass even if a reading were still on its way.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !net.people().empty(); }));
    EXPECT_TRUE(net.people().empty());
}

TEST_F(NetTestBase, OtherAccountsDevicesAreToldOwnAreNot)
{
    waitFor(net.start(&state, setup({})));
    ASSERT_TRUE(net.started());
    std::vector<std::pair<QString, QString>> heard;
    QStringList unnamed;
    QObject::connect(&net, &Net::friendDeviceHeard, &net,
                     [&](const QString &account, const QString &device, const QString &, bool) {
                         heard.emplace_back(account, device);
                     });
    QObject::connect(&net, &Net::unnamedOldSeen, &net, [&](const QString &account) { unnamed << account; });

    const QString friendId = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QString device = NetCrypto::hex(NetCrypto::randomBytes(16));
    // Plays another device, with a device id and stores of its own. It is loaded before it is
    // asked for a bundle.
    stelvane::crypto::ForwardSecrecy other(device, std::make_shared<stelvane::crypto::MemoryFsStore>(),
                                           std::make_shared<stelvane::crypto::MemoryFsStore>());
    waitFor(other.load());
    const auto bundle = other.bundleFor(*net.me(), friendId);
    ASSERT_TRUE(bundle);
    auto *fs = net.forwardSecrecy();
    // The same bundle is reported under the own account and under the friend's. Both reports are
    // taken, but only the friend's device is announced; the same goes for the two sawOld calls
    // below.
    EXPECT_TRUE(fs->heard(*net.me(), bundle->toJson()));
    EXPECT_TRUE(fs->heard(friendId, bundle->toJson()));
    fs->sawOld(*net.me(), QString());
    fs->sawOld(friendId, QString());
    EXPECT_EQ(heard, (std::vector<std::pair<QString, QString>>{{friendId, device}}));
    EXPECT_EQ(unnamed, QStringList{friendId});
    waitFor(net.shutdown());
}

TEST_F(NetTestBase, OffOrAloneTheRelayRunsOnlyForWants)
{
    // With the network off and no peers, the hub carrier is still made but not started.
    state.set(QStringLiteral("net_on"), QStringLiteral("off"));
    waitFor(net.start(&state, setup({})));
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->starts, 0);
    // A want is enough to run the relay in spite of the switch. Repeating it changes nothing, so
    // starts stays at 1, and taking it back stops the carrier.
    waitFor(net.want(QStringLiteral("circles"), true));
    EXPECT_EQ(hub->starts, 1);
    waitFor(net.want(QStringLiteral("circles"), true)); // no change, no apply
    EXPECT_EQ(hub->starts, 1);
    waitFor(net.want(QStringLiteral("circles"), false));
    EXPECT_EQ(hub->state(), CarrierState::off);
    waitFor(net.shutdown());
}

TEST_F(NetTestBase, RelayAddressFromTheSetting)
{
    struct Case {
        const char *set;
        QString expected;
    };
    // Blanks around an address are cut, and a port or query is kept as written, even 443, which is
    // the usual port for wss. A missing host, another scheme or a user name in the address falls
    // back to the home hub.
    const Case cases[] = {
        {"   ", Net::homeHub()},
        {"wss://quorvel.net/hub", Net::homeHub()},
        {"wss://quorvel.net:443/hub", QStringLiteral("wss://quorvel.net:443/hub")},
        {"wss://quorvel.net/hub?x=1", QStringLiteral("wss://quorvel.net/hub?x=1")},
        {" ws://127.0.0.1:7787/hub ", QStringLiteral("ws://127.0.0.1:7787/hub")},
        // Nothing that cannot be dialled is ever handed to a relay carrier.
        {"ws:///hub", Net::homeHub()},
        {"not a url", Net::homeHub()},
        {"wss://", Net::homeHub()},
        {"https://relay.example/hub", Net::homeHub()},
        {"wss://someone@relay.example/hub", Net::homeHub()},
    };
    for (const auto &c : cases) {
        state.set(QStringLiteral("net_hub"), QString::fromLatin1(c.set));
        // The returned task is dropped on purpose of no wait: a QCoro task starts running at the
        // call, so the settings are already in place when hubUrl reads them.
        net.start(&state, {}); // no signer: fails to set up, keeps the state
        EXPECT_EQ(net.hubUrl(), c.expected) << c.set;
    }
    EXPECT_FALSE(Net::isFormerDefaultHub(Net::homeHub()));
}

// An address that cannot be dialled is refused when it would be stored, and
// set aside when one is found stored at start.
TEST_F(NetTestBase, ARelayAddressThatCannotBeDialledIsRefusedAndSetAside)
{
    for (const char *bad : {"ws:///hub", "not a url", "wss://", "ftp://relay.example/hub"}) {
        SCOPED_TRACE(bad);
        // Put back in every round, so that each refusal is checked against a good stored address
        // that has to survive it.
        state.set(QStringLiteral("net_hub"), QStringLiteral("ws://127.0.0.1:7787/hub"));
        EXPECT_THROW(waitFor(net.setHub(QString::fromLatin1(bad), std::nullopt)), stelvane::UserError);
        EXPECT_EQ(state.choice(QStringLiteral("net_hub"), {}), QStringLiteral("ws://127.0.0.1:7787/hub"));
    }
    state.set(QStringLiteral("net_hub"), QStringLiteral("ws:///hub"));
    waitFor(net.start(&state, setup({somePeer()})));
    ASSERT_TRUE(net.started());
    EXPECT_EQ(madeFor, Net::homeHub());
    EXPECT_EQ(net.hubSetAside(), QStringLiteral("ws:///hub"));
    // The bad address is moved, not lost: it goes to net_hub_set_aside, net_hub is emptied so that
    // the home hub is used, and an event tells of it.
    EXPECT_EQ(state.choice(QStringLiteral("net_hub_set_aside"), {}), QStringLiteral("ws:///hub"));
    EXPECT_EQ(state.choice(QStringLiteral("net_hub"), QStringLiteral("x")), QString());
    ASSERT_FALSE(net.events().empty());
    EXPECT_TRUE(net.events().front().text.contains(QStringLiteral("set aside")));
    // From then on addresses that can be dialled are taken as before.
    waitFor(net.setHub(QStringLiteral("ws://127.0.0.1:7788/hub"), std::nullopt));
    EXPECT_EQ(net.hubUrl(), QStringLiteral("ws://127.0.0.1:7788/hub"));
    waitFor(net.shutdown());
}

TEST_F(NetTestBase, TestsNoteEventsAndTheListKeepsThirty)
{
    Peer p = somePeer();
    waitFor(net.start(&state, setup({p})));
    // The fake hub exists only after start, so what it should answer can be set no earlier. Held
    // means the message was kept for someone who is away.
    hub->handed = Handed::held;
    NetTest t = waitFor(net.test(p, QStringLiteral("hub")));
    EXPECT_EQ(t.delivery.handed, Handed::held);
    ASSERT_FALSE(net.events().empty());
    EXPECT_EQ(net.events().front().text, QStringLiteral("A test is kept for ") + p.id.left(6) + QStringLiteral(", who is away"));
    EXPECT_EQ(net.events().front().via, QStringLiteral("hub"));

    // No sms carrier is set up here, so this test fails. Its event is at the front because the
    // newest comes first.
    t = waitFor(net.test(p, QStringLiteral("sms")));
    EXPECT_EQ(net.events().front().text,
              QStringLiteral("A test to ") + p.id.left(6) + QStringLiteral(" could not be sent: no route reaches them now"));
    // With the two tests above this makes at least 33 events, more than the list keeps.
    for (int i = 0; i < 31; ++i) {
        auto again = net.test(p, QStringLiteral("sms"));
        waitFor(std::move(again));
    }
    EXPECT_EQ(net.events().size(), 30u);
    waitFor(net.shutdown());
}

TEST(NetWho, NameAddressOrIdStart)
{
    // The label falls back from the name to the address and then to the first six characters of
    // the id, so "0123456789" becomes "012345".
    EXPECT_EQ(Net::who(Peer{"0123456789", {}, {}, QStringLiteral("Ana")}), QStringLiteral("Ana"));
    EXPECT_EQ(Net::who(Peer{"0123456789", {}, QStringLiteral("+1555"), {}}), QStringLiteral("+1555"));
    EXPECT_EQ(Net::who(Peer{"0123456789", {}, {}, {}}), QStringLiteral("012345"));
    EXPECT_EQ(Peer({"0123456789", {}, {}, QStringLiteral("Ana")}).toString(), QStringLiteral("Peer(012345 Ana)"));
}

TEST_F(NetTestBase, RouteUseIsKeptAndSeededAgain)
{
    auto store = std::make_shared<stelvane::crypto::MemoryFsStore>();
    Peer p = somePeer();
    NetSetup s = setup({p});
    // This store carries the record from the first run to the second, which starts with an empty
    // switchboard.
    s.routesStore = store;
    waitFor(net.start(&state, std::move(s)));
    const int usedBefore = net.routesUsedChanges();
    Delivery d = waitFor(net.send(p, Envelope::make(QStringLiteral("text"), {.ack = false})));
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    EXPECT_GT(net.routesUsedChanges(), usedBefore); // the screens of routes used follow this count
    waitFor(net.shutdown());
    EXPECT_FALSE(store->values.isEmpty());

    NetSetup again = setup({p});
    again.routesStore = store;
    waitFor(net.start(&state, std::move(again)));
    ASSERT_TRUE(net.switchboard());
    // The kept record may be read in only after start has returned, so it is awaited here, and the
    // ASSERT that follows reports it if it never comes.
    stelvane::testing::pumpUntil([&] { return net.switchboard()->used().contains(p.id); });
    ASSERT_TRUE(net.switchboard()->used().contains(p.id));
    EXPECT_EQ(net.switchboard()->used().find(p.id)->sentBy, QStringLiteral("hub"));
    waitFor(net.shutdown());
}

namespace {
// A hosted relay whose shutdown fails.
class FailingHostedRelay : public HostedRelay {
public:
    void installDialler() override {}
    QCoro::Task<void> startIfOn() override { co_return; }
    QCoro::Task<void> shutdown() override
    {
        // The co_return below is never reached but makes this a coroutine, so the error comes out
        // where shutdown is awaited, as it would from a real asynchronous stop.
        throw stelvane::UserError(QStringLiteral("the hosted relay would not stop"));
        co_return;
    }
    std::optional<QString> relayId() const override { return std::nullopt; }
    bool isMine(const QString &) const override { return false; }
    std::optional<QString> ownPass() const override { return std::nullopt; }
    QCoro::Task<void> signedOut() override { co_return; }
};
} // namespace

TEST_F(NetTestBase, ShutdownGoesOnPastAFailingStep)
{
    NetSetup s = setup({somePeer()});
    s.hostedRelay = [](Net &) -> std::unique_ptr<HostedRelay> { return std::make_unique<FailingHostedRelay>(); };
    waitFor(net.start(&state, std::move(s)));
    ASSERT_TRUE(net.started());
    ASSERT_TRUE(net.hostedRelay());
    // The failure must stay inside shutdown. If it got out, the steps after it would be skipped
    // and the identity and the people would still be there.
    EXPECT_NO_THROW(waitFor(net.shutdown()));
    EXPECT_FALSE(net.started());
    EXPECT_FALSE(net.me());
    EXPECT_TRUE(net.people().empty());
}

namespace {
// A hosted relay whose state the test moves.
class MovingHostedRelay : public HostedRelay {
public:
    void installDialler() override {}
    QCoro::Task<void> startIfOn() override { co_return; }
    QCoro::Task<void> shutdown() override { co_return; }
    std::optional<QString> relayId() const override { return std::nullopt; }
    bool isMine(const QString &) const override { return false; }
    std::optional<QString> ownPass() const override { return std::nullopt; }
    QCoro::Task<void> signedOut() override { co_return; }
    // Keeps the listener without calling it, so the test chooses when a change is told. The
    // parameter hides the member of the same name, hence this->.
    void onChanged(std::function<void()> heard) override { this->heard = std::move(heard); }
    int stateCode() const override { return state; }
    std::function<void()> heard;
    int state = 0;
};
} // namespace

namespace {
// A relay hosted here whose dialler counts what it is asked to dial.
class DiallingHostedRelay : public HostedRelay {
public:
    explicit DiallingHostedRelay(QStringList &dialled) : _dialled(dialled) {}
    void installDialler() override
    {
        // The dialler captures a pointer to the list and not this object, so it does not depend on
        // how long the relay lives. The list itself must outlive every dial.
        QStringList *dialled = &_dialled;
        hub_link::hostedDialler() = [dialled](QString address) -> QCoro::Task<HubLink *> {
            dialled->append(address);
            // Every dial is noted first and then refused, so no link is ever made. The co_return
            // below only makes the lambda a coroutine.
            throw HubDialRefused(QStringLiteral("The relay on this device isn't running."));
            co_return nullptr;
        };
    }
    QCoro::Task<void> startIfOn() override { co_return; }
    QCoro::Task<void> shutdown() override { co_return; }
    std::optional<QString> relayId() const override { return std::nullopt; }
    // Claims every address, so the one stored by the test counts as hosted on this device.
    bool isMine(const QString &) const override { return true; }
    std::optional<QString> ownPass() const override { return std::nullopt; }
    QCoro::Task<void> signedOut() override { co_return; }

private:
    QStringList &_dialled;
};
} // namespace

// An account living on the relay this device hosts is dialled through that
// relay from the first start of the routes, not refused and retried later.
TEST_F(NetTestBase, TheRelayHostedHereIsDialledFromTheFirstStart)
{
    // The dialler is a global slot. Left as it is, it would still point to this test's list when
    // later tests run; the guard clears it even when a fatal check returns early.
    auto restore = qScopeGuard([] { hub_link::hostedDialler() = nullptr; });
    const QString own = QStringLiteral("quorvel-relay://") + QString(32, QLatin1Char('d'));
    state.set(QStringLiteral("net_hub"), own);
    NetSetup s = setup({somePeer()});
    s.hubMaker = nullptr; // the relay carrier itself
    QStringList dialled;
    s.hostedRelay = [&dialled](Net &) -> std::unique_ptr<HostedRelay> {
        return std::make_unique<DiallingHostedRelay>(dialled);
    };
    waitFor(net.start(&state, std::move(s)));
    ASSERT_TRUE(net.started());
    EXPECT_FALSE(net.setupProblem());
    EXPECT_EQ(net.hubUrl(), own);
    // The clock is held: no retry runs, only the first dial can count.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !dialled.isEmpty(); }));
    EXPECT_EQ(dialled.value(0), own);
    waitFor(net.shutdown());
}

TEST_F(NetTestBase, HostingChangesSetTheRoutesUpAgainAndTellListeners)
{
    NetSetup s = setup({somePeer()});
    // Only borrowed: the net owns the relay, so the pointer is used no later than shutdown.
    MovingHostedRelay *host = nullptr;
    s.hostedRelay = [&host](Net &) -> std::unique_ptr<HostedRelay> {
        auto made = std::make_unique<MovingHostedRelay>();
        host = made.get();
        return made;
    };
    waitFor(net.start(&state, std::move(s)));
    ASSERT_TRUE(host && host->heard);
    ASSERT_TRUE(hub);
    int told = 0;
    QObject::connect(&net, &Net::changed, &net, [&] { ++told; });
    const int startsBefore = hub->starts;
    host->heard(); // nothing moved: listeners hear, the routes stay
    EXPECT_EQ(told, 1);
    EXPECT_EQ(hub->starts, startsBefore);
    // The new state code is what makes this second call different. The first call found the code
    // unchanged and only told the listeners; now the routes are set up again, which starts the hub
    // once more.
    host->state = 1;
    host->heard();
    // Setting up runs on through the event loop after heard has returned, so the new start is
    // awaited.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return hub->starts > startsBefore; }));
    // A lower bound, because setting the routes up again may signal changes of its own.
    EXPECT_GE(told, 2);
    waitFor(net.shutdown());
}
