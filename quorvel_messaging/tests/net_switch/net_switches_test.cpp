// The facade's route switches and relay pass phrases, and the network's
// kept files: the ledger's entries and what signing out forgets.

#include "fake_carrier.h"
#include "memory_prefs.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/kept_friends.h"
#include "quorvel_messaging/net/ledger.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/phone_net.h"
#include "quorvel_messaging/net/routes_kept.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// A phone link with preferences and secrets in memory.
class SwitchesPhone : public MemoryPrefs {
public:
    // A secret that was never kept reads as an invalid QVariant, while one kept as an empty string
    // reads as that string, so callers can tell the two apart. Any method other than the two for
    // secrets goes on to the preferences.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        const QVariantMap a = arguments.toMap();
        if (method == u"secretRead")
            co_return secrets.contains(a.value("name").toString()) ? QVariant(secrets.value(a.value("name").toString()))
                                                                   : QVariant();
        if (method == u"secretKeep") {
            secrets.insert(a.value("name").toString(), a.value("value").toString());
            co_return QVariant();
        }
        // The base coroutine takes its parameters by value, so the moved method and arguments live
        // on in its own frame. The map above was taken before the move, and neither parameter is
        // read after it.
        auto t = MemoryPrefs::invokeMethod(std::move(method), std::move(arguments));
        co_return co_await std::move(t);
    }
    QHash<QString, QString> secrets;
};

class NetSwitches : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.setStandalone(true);
    }
    void TearDown() override
    {
        // A test may end before it ever called start, for example when a fatal check fails early
        // on.
        if (net.started())
            waitFor(net.shutdown());
    }
    // One peer is listed so that the relay has somebody to run for, and the pass phrase store
    // reads through the link, so it sees what a test puts in phone->secrets. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void start()
    {
        NetSetup s;
        s.signer = signer;
        s.passStore = std::make_shared<PhoneSecrets>(link);
        const Peer peer{NetCrypto::hex(NetCrypto::randomBytes(16)), NetCrypto::randomBytes(32), {}, {}};
        s.peers = [peer]() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{peer}; };
        s.hubMaker = [this](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            hub = new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
            return hub.data();
        };
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(net.started());
    }

    std::shared_ptr<SwitchesPhone> phone = std::make_shared<SwitchesPhone>();
    // The order of these members matters at the end: net is destroyed before the state it was
    // started with, and state before the link it was built on.
    Sms link{phone};
    stelvane::FakeClock clock;
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    AppState state{link};
    Net net;
    QPointer<FakeCarrier> hub;
};

} // namespace

TEST_F(NetSwitches, ARouteSwitchedOffIsStoredAndStoppedAndComesBack)
{
    start();
    ASSERT_EQ(hub->state(), CarrierState::up);
    // One switch moves three things together: the stored list of routes that are off, the
    // switchboard's own set, and the running carrier.
    waitFor(net.setRoute(QStringLiteral("hub"), false));
    EXPECT_EQ(state.choice(QStringLiteral("net_off"), QString()), QStringLiteral("hub"));
    EXPECT_EQ(hub->state(), CarrierState::off);
    EXPECT_TRUE(net.switchboard()->off().contains(QStringLiteral("hub")));

    waitFor(net.setRoute(QStringLiteral("hub"), true));
    // The fallback "x" would come back if nothing were stored, so an empty result means the list
    // was written out empty.
    EXPECT_EQ(state.choice(QStringLiteral("net_off"), QStringLiteral("x")), QString());
    EXPECT_EQ(hub->state(), CarrierState::up);

    // The Direct route is only a preference here.
    waitFor(net.setRoute(QStringLiteral("p2p"), false));
    EXPECT_EQ(state.choice(QStringLiteral("net_direct"), QString()), QStringLiteral("off"));
    // Switching p2p off goes to net_direct, so the general list of switched-off routes must still
    // be empty.
    EXPECT_EQ(state.choice(QStringLiteral("net_off"), QStringLiteral("x")), QString());
    EXPECT_FALSE(net.directChosen());
    waitFor(net.setDirect(true));
    EXPECT_TRUE(net.directChosen());

    // The main switch stops the hub even though its own route is on and a peer is listed.
    waitFor(net.setOn(false));
    EXPECT_EQ(state.choice(QStringLiteral("net_on"), QString()), QStringLiteral("off"));
    EXPECT_EQ(hub->state(), CarrierState::off);
}

TEST_F(NetSwitches, SwitchesReadTheirPreferences)
{
    EXPECT_FALSE(net.helpersOnly());
    net.setHelpersOnly(true);
    EXPECT_FALSE(net.helpersOnly()); // no settings store yet
    start();
    net.setHelpersOnly(true);
    EXPECT_TRUE(net.helpersOnly());
    EXPECT_EQ(state.choice(QStringLiteral("p2p_helpers_only"), QString()), QStringLiteral("on"));

    // Only the exact text "off" switches it off. "no", "OFF" and an empty value all count as on,
    // so a missing or garbled setting keeps post-quantum in use.
    const struct {
        const char *text;
        bool on;
    } pq[] = {{"off", false}, {"on", true}, {"", true}, {"no", true}, {"OFF", true}};
    for (const auto &c : pq)
        EXPECT_EQ(Net::postQuantumIn(QString::fromLatin1(c.text)), c.on) << c.text;
    net.setPostQuantum(false);
    EXPECT_FALSE(net.postQuantum());
    // The change has to reach the forward secrecy object that is already running, without a new
    // start.
    EXPECT_FALSE(net.forwardSecrecy()->postQuantum());
    EXPECT_FALSE(net.postQuantumNow());
    net.setPostQuantum(true);
    EXPECT_TRUE(net.postQuantumNow());

    // Direct calls only while Direct is chosen and not helpers only.
    int calls = 0;
    // The action returns true whenever it runs. Helpers only is still on for the first call, which
    // returns false without running it; after the switch the second call runs it, so calls ends at
    // 1.
    auto action = [&calls](const QString &) { return ++calls > 0; };
    EXPECT_FALSE(net.callDirectWith(QStringLiteral("x"), action));
    net.setHelpersOnly(false);
    EXPECT_TRUE(net.callDirectWith(QStringLiteral("x"), action));
    EXPECT_EQ(calls, 1);
}

TEST_F(NetSwitches, APassPhraseIsOfferedOnlyToItsRelay)
{
    // Both fields must be strings and the phrase must not be empty. The last row also matches the
    // carrier below, which is made for the address "x".
    const struct {
        const char *secret;
        bool reads;
    } kept[] = {
        {R"({"u":"x","p":""})", false},
        {R"({"u":"x"})", false},
        {R"({"u":1,"p":"pw"})", false},
        {"not json", false},
        {R"({"u":"x","p":"pw"})", true},
    };
    for (const auto &c : kept) {
        phone->secrets.insert(QStringLiteral("relay_pass"), QString::fromLatin1(c.secret));
        Net fresh;
        // Declared after fresh and so destroyed before it; the shutdown at the end of the round
        // ends the net while its settings still exist.
        AppState prefs{link};
        NetSetup s;
        s.signer = signer;
        s.passStore = std::make_shared<PhoneSecrets>(link);
        s.hubMaker = [&fresh](const QString &, std::shared_ptr<stelvane::crypto::NetSigner>, QObject *parent) {
            return new HubCarrier(std::make_shared<KeysSigner>(NetKeys::generate()), QStringLiteral("x"), *fresh.wayOut(),
                                  parent);
        };
        waitFor(fresh.start(&prefs, std::move(s)));
        auto *relay = qobject_cast<HubCarrier *>(fresh.hub());
        // The cast gives null for any other kind of carrier, and calling an empty std::function
        // would throw, so both are checked before the call below.
        ASSERT_TRUE(relay && relay->passPhrase);
        EXPECT_EQ(relay->passPhrase().has_value(), c.reads) << c.secret;
        waitFor(fresh.shutdown());
    }

    phone->secrets.clear();
    start();
    // The phrase is trimmed and stored along with the relay address in use, which ties it to that
    // one relay.
    waitFor(net.setRelayPass(QStringLiteral("  first  ")));
    const Json keptNow = Json::parse(phone->secrets.value(QStringLiteral("relay_pass")).toStdString());
    EXPECT_EQ(keptNow["p"], "first");
    EXPECT_EQ(keptNow["u"], net.hubUrl().toStdString());
    waitFor(net.setRelayPass(QString()));
    // The entry is emptied, not removed: a missing key would give the fallback "x".
    EXPECT_EQ(phone->secrets.value(QStringLiteral("relay_pass"), QStringLiteral("x")), QString());
}

TEST(NetLedger, EntryNamesComeFromTheIndex)
{
    // Names are taken only from strings in the array "f", so the 3 is skipped. The index and
    // "ldg_relay" close the list in every row, and an index that is broken or of another shape
    // gives just those two.
    const struct {
        const char *index;
        QStringList names;
    } cases[] = {
        {R"({"f":["a","b",3]})", {"ldg.a", "ldg.b", "ldg", "ldg_relay"}},
        {"not json", {"ldg", "ldg_relay"}},
        {R"({"f":"a"})", {"ldg", "ldg_relay"}},
        {R"(["a"])", {"ldg", "ldg_relay"}},
        {"", {"ldg", "ldg_relay"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ledger::keptIn(QString::fromLatin1(c.index)), c.names) << c.index;
}

TEST(NetLedger, ForgettingEmptiesOnlyWhatHoldsSomething)
{
    auto store = std::make_shared<MemoryFsStore>();
    // The values are filled in directly, so writes records only what forget itself does.
    store->values = {{QStringLiteral("ldg"), QStringLiteral(R"({"f":["a","b"]})")},
                     {QStringLiteral("ldg.a"), QStringLiteral("entry")},
                     {QStringLiteral("ldg.b"), QString()},
                     {QStringLiteral("other"), QStringLiteral("stays")}};
    waitFor(Ledger::forget(store));
    // Neither ldg.b, which is already empty, nor ldg_relay, which is absent, is written. The index
    // goes last, so if the work stopped halfway it would still name the entries that are left.
    EXPECT_EQ(store->writes, (QStringList{"ldg.a", "ldg"}));
    EXPECT_EQ(waitFor(store->read(QStringLiteral("ldg.a"))).value_or(QString()), QString());
    EXPECT_EQ(waitFor(store->read(QStringLiteral("other"))), QStringLiteral("stays"));
}

TEST(NetKeptFiles, SigningOutForgetsTheLedgerRoutesAndSettings)
{
    auto ledger = std::make_shared<MemoryFsStore>();
    auto routes = std::make_shared<MemoryFsStore>();
    waitFor(ledger->write(QStringLiteral("ldg_relay"), QStringLiteral("r")));
    waitFor(routes->write(QStringLiteral("used"), QStringLiteral(R"({"v":1})")));

    AppState prefs;
    // Ledger entries may sit in the settings as well as in the ledger store. Both places are
    // filled here, and signing out has to empty both.
    prefs.set(QStringLiteral("ldg"), QStringLiteral(R"({"f":["x"]})"));
    prefs.set(QStringLiteral("ldg.x"), QStringLiteral("entry"));
    prefs.set(QStringLiteral("name_watch"), QStringLiteral("{}"));
    prefs.set(QStringLiteral("net_hub"), QStringLiteral("stays"));
    Net net; // not started: the default routes store forgets its record
    // The accessor returns a reference to the function that supplies the store, so assigning to it
    // makes the net use this test's store.
    net.routesStore() = [routes] { return routes; };
    net.ledgerStore() = [ledger] { return ledger; };
    waitFor(net.forgetOnSignOut(nullptr, &prefs));

    EXPECT_EQ(waitFor(ledger->read(QStringLiteral("ldg_relay"))).value_or(QString()), QString());
    EXPECT_EQ(waitFor(routes->read(QStringLiteral("used"))).value_or(QString()), QString());
    for (const char *key : {"ldg", "ldg.x", "name_watch"})
        EXPECT_EQ(prefs.choice(QString::fromLatin1(key), QStringLiteral("?")), QString()) << key;
    EXPECT_EQ(prefs.choice(QStringLiteral("net_hub"), QString()), QStringLiteral("stays"));
}

TEST(NetFriends, AKeptFriendCountsOnlyWhenItsKeyGivesItsId)
{
    const NetKeys friendKeys = NetKeys::generate();
    const NetKeys otherKeys = NetKeys::generate();
    auto record = [](const QString &id, const QByteArray &key, const char *state) {
        return Json{{"u", "someone"}, {"i", id.toStdString()}, {"k", key.toBase64().toStdString()}, {"s", state}, {"a", 1}};
    };
    // Only the first record passes. The second pairs a random id with a key that does not give it,
    // the third is correct but only "asked", and the fourth holds text that is not a key.
    const Json list = Json::array({record(friendKeys.id(), friendKeys.publicKey(), "yes"),
                                   record(NetCrypto::hex(NetCrypto::randomBytes(16)), otherKeys.publicKey(), "yes"),
                                   record(otherKeys.id(), otherKeys.publicKey(), "asked"),
                                   Json{{"u", "x"}, {"i", "00"}, {"k", "%%%"}, {"s", "yes"}, {"a", 1}}});
    EXPECT_EQ(keptFriendIds(QString::fromStdString(list.dump())), QSet<QString>{friendKeys.id()});
    // Something that is not a list throws instead of giving an empty set, so a damaged record
    // cannot pass for having no friends.
    EXPECT_THROW(keptFriendIds(QStringLiteral("{}")), stelvane::UserError);
}
