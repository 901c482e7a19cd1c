/*
 * Drives Homes over a scripted relay link and a clock moved by hand, and checks which home records
 * it says to the relay and when. The first fixture hands Homes its own record and other people's
 * directly. The second gives it a signer and a preference store, so that it signs, numbers, stores
 * and renews its own record. Tests attach Homes to the hub, sign in, feed relay answers through
 * the link and read the new texts that carry "dir". Because reading takes those texts away, an
 * earlier read decides what a later one sees.
 */
#include "fake_relay_link.h"

#include "quorvel_messaging/net/homes.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/site_host.h"

#include <QCoreApplication>
#include <QtEndian>

namespace quorvel::testing {
namespace {

using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

class HomesTest : public HubFixture {
protected:
    // Extras are written last, so one of the same name replaces the id or key set here.
    Json card(Json extra) const
    {
        Json c = {{"id", stelvane::toStd(NetCrypto::idOf(relayKeys.publicKey()))},
                  {"key", relayKeys.publicKey().toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        return c;
    }
    QString relayId() const { return NetCrypto::idOf(relayKeys.publicKey()); }
    // Signed with the fixture's signer, so this is a record of the app's own id.
    HomeRecord recordAt(QStringList h)
    {
        return waitFor(HomeRecord::make(signer, std::move(h), 1, clock.nowMs()));
    }
    // A new key on each call gives each record an id of its own, so two of them stand for two
    // different people.
    Json otherRecord(QStringList h)
    {
        auto other = std::make_shared<stelvane::crypto::KeysSigner>(NetKeys::generate());
        return waitFor(HomeRecord::make(other, std::move(h), 1, clock.nowMs())).toJson();
    }
    static std::vector<Json> homeSays(const std::vector<Json> &said)
    {
        std::vector<Json> out;
        for (const auto &m : said)
            if (m.contains("dir"))
                out.push_back(m);
        return out;
    }

    NetKeys relayKeys = NetKeys::generate();
    // Being a member of the derived class, it is destroyed before the fixture's hub that it is
    // attached to.
    Homes homes;
};

// Nothing is attached here, so there is no relay to compare with, and the records given wait
// without being offered.
TEST_F(HomesTest, WithoutACarrierNothingIsHere)
{
    homes.setOwnRecord(recordAt({QStringLiteral("wss://relay.example/hub")}));
    homes.give(otherRecord({QStringLiteral("wss://far.example/hub")}));
    EXPECT_FALSE(homes.here());
    EXPECT_FALSE(homes.namesHere({QStringLiteral("wss://relay.example/hub")}));
    EXPECT_TRUE(homes.first().empty());
}

// A relay that sent a card is named by its id, with the way to it in via. Addresses match on the
// whole id whatever the query says, while one more character makes it another relay.
TEST_F(HomesTest, HostedRelayNamesItselfByIdAndVia)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    signIn(Json{{"relay", card({{"via", "wss://Via.Example:443/hub"}})}});
    const QString here = QStringLiteral("quorvel-relay://") + relayId() + QStringLiteral("?via=wss%3A%2F%2Fvia.example%2Fhub");
    EXPECT_EQ(homes.here(), here);
    const std::pair<QString, bool> cases[] = {
        {here, true},
        {QStringLiteral("quorvel-relay://") + relayId(), true},
        {QStringLiteral("quorvel-relay://") + relayId() + QStringLiteral("?n=x"), true},
        {QStringLiteral("quorvel-relay://") + relayId() + QStringLiteral("x"), false},
        {QStringLiteral("wss://relay.example:443/hub/"), true}, // the carrier's own address
        {QStringLiteral("wss://elsewhere.example/hub"), false},
    };
    for (const auto &[address, names] : cases)
        EXPECT_EQ(homes.namesHere({address}), names) << address.toStdString();
}

TEST_F(HomesTest, WhichRelaysAreHereAndOnTheSameNetwork)
{
    const QString base = official_relays::defaultRelayHost();
    // The second case expects this entry's host to be "mad." before the base host, so reordering
    // the list of official relays breaks the test.
    const QString madrid = official_relays::all()[6].hub();
    struct Case {
        QString linked;
        bool official;
        std::optional<QString> directory;
        std::vector<std::pair<QString, bool>> here;        // host, isHere
        std::vector<std::pair<QString, bool>> sameNetwork; // host, sameNetworkHost
    };
    // On a regional relay the base host counts as here and is named as the directory. On the
    // default relay the base host is here as well, but there is no separate directory to name. A
    // host that can't be read is simply not here.
    const Case cases[] = {
        {QStringLiteral("wss://relay.example/hub"), false, std::nullopt,
         {{QStringLiteral("relay.example"), true}, {QStringLiteral("relay.example:443"), true},
          {QStringLiteral("relay.example:8443"), false}, {base, false}, {QStringLiteral("bad host!"), false}},
         {{QStringLiteral("mad.") + base, false}, {QStringLiteral("relay.example"), true}}},
        {madrid, true, base,
         {{QStringLiteral("mad.") + base, true}, {base, true}, {QStringLiteral("syd.") + base, false},
          {QStringLiteral("relay.example"), false}},
         {{QStringLiteral("syd.") + base, true}, {QStringLiteral("relay.example"), false}}},
        {defaultRelayAddress(), true, std::nullopt, {{base, true}}, {{QStringLiteral("fra.") + base, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linked.toStdString());
        Homes on;
        make(c.linked);
        on.attach(hub.get());
        EXPECT_EQ(on.onOfficial(), c.official);
        EXPECT_EQ(on.directoryHost(), c.directory);
        for (const auto &[host, here] : c.here)
            EXPECT_EQ(on.isHere(host), here) << host.toStdString();
        for (const auto &[host, same] : c.sameNetwork)
            EXPECT_EQ(on.sameNetworkHost(host), same) << host.toStdString();
        // This entry is another official relay, so it shares the network exactly when the linked
        // one is official.
        EXPECT_EQ(on.sameNetwork({official_relays::all()[19].hub()}), c.official);
        // One matching address in the list is enough.
        EXPECT_TRUE(on.sameNetwork({QStringLiteral("wss://elsewhere.example/hub"), c.linked}));
        // Lets go of the hub before this Homes ends and before the next round sets up another.
        on.attach(nullptr);
    }
    // The fixture's own Homes was never attached, so even the base host is not here.
    EXPECT_FALSE(homes.onOfficial());
    EXPECT_FALSE(homes.isHere(base));
}

// The own record is said first, then those of people whose home is elsewhere. The near record
// names the linked relay, closing slash or not, and is left out.
TEST_F(HomesTest, SignInSaysOwnAndElsewhereRecords)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    homes.setOwnRecord(recordAt({QStringLiteral("wss://relay.example/hub")}));
    const Json far = otherRecord({QStringLiteral("wss://far.example/hub")});
    const Json near = otherRecord({QStringLiteral("wss://relay.example/hub/")});
    homes.give(far);
    homes.give(near);
    start();
    // The sign-in is played by hand because signIn would drop the very texts examined here. The
    // first fresh() takes away the answer to the challenge, so what follows "ok" is seen alone.
    link()->relay(Json{{"hello", stelvane::toStd(kChallenge)}});
    link()->fresh();
    link()->relay(Json{{"ok", true}});
    const auto said = homeSays(link()->fresh());
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0]["rec"], homes.ownRecord()->toJson());
    EXPECT_EQ(said[1]["rec"], far);
}

TEST_F(HomesTest, KeptMessagesPassGivenRecordsOncePerMinute)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    const Json far = otherRecord({QStringLiteral("wss://far.example/hub")});
    const Json near = otherRecord({QStringLiteral("wss://relay.example/hub")});
    homes.give(far);
    homes.give(near);
    signIn(Json{{"relay", card({{"fed", true}})}});
    const QString farId = stelvane::toQString(far["a"].get<std::string>());
    const QString nearId = stelvane::toQString(near["a"].get<std::string>());
    // The far id comes twice to show the limit: three messages are kept by the relay, yet one
    // record is said. The near one needs none, as its home is this relay.
    for (const QString &to : {farId, nearId, farId}) {
        auto t = hub->send(Peer{to, {}, {}, {}}, "x");
        // The ack must carry the number of the frame just sent, read as four big-endian bytes
        // after the first byte. "waiting" says that the relay kept the message.
        link()->relay(Json{{"ack", qFromBigEndian<quint32>(link()->frames.back().constData() + 1)}, {"waiting", true}});
    }
    auto said = homeSays(link()->fresh());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]["rec"], far);
    // Exactly againAfterMs is long enough; keptHere then says the record again without another
    // message being sent.
    clock.advance(Homes::againAfterMs);
    homes.keptHere(farId);
    EXPECT_EQ(homeSays(link()->fresh()).size(), 1u);
}

// Two refusals in a row bring one record. The limit is one of time, not of message numbers, so the
// third refusal brings another once againAfterMs has passed.
TEST_F(HomesTest, RefusalsForNoHomeSendTheOwnRecordOncePerMinute)
{
    make(QStringLiteral("wss://relay.example/hub"));
    homes.attach(hub.get());
    homes.setOwnRecord(recordAt({QStringLiteral("wss://relay.example/hub")}));
    signIn();
    link()->relay(Json{{"nak", 1}, {"err", "home"}});
    link()->relay(Json{{"nak", 2}, {"err", "home"}});
    EXPECT_EQ(homeSays(link()->fresh()).size(), 1u);
    clock.advance(Homes::againAfterMs);
    link()->relay(Json{{"nak", 3}, {"err", "home"}});
    EXPECT_EQ(homeSays(link()->fresh()).size(), 1u);
}

} // namespace
} // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// Homes keeping the own record through the preferences.
class OwnHomeTest : public HubFixture {
protected:
    // Stored values go through prefs, so a second Homes made in the same test finds what the first
    // one wrote, as after a restart. The callbacks hold this and must not be called once the
    // fixture is gone.
    std::unique_ptr<Homes> makeHomes()
    {
        auto h = std::make_unique<Homes>(
            signer, [this](const QString &key) { return prefs.value(key); },
            [this](const QString &key, const QString &text) { prefs[key] = text; });
        return h;
    }
    // Takes the texts off the link, so a bare call serves to throw away what was said so far.
    std::vector<Json> homeSays()
    {
        std::vector<Json> out;
        for (const auto &m : link()->fresh())
            if (m.contains("dir"))
                out.push_back(m);
        return out;
    }
    // Gives the text as the store would hold it. Passing another signer makes a record that is
    // validly signed but belongs to someone else.
    QString storedRecord(QStringList h, qint64 n, qint64 t, std::shared_ptr<stelvane::crypto::NetSigner> by = nullptr)
    {
        if (!by)
            by = signer;
        return QString::fromUtf8(stelvane::dumpJson(waitFor(HomeRecord::make(by, h, n, t)).toJson()));
    }

    QHash<QString, QString> prefs;
    const QString url = QStringLiteral("wss://relay.example/hub");
};

TEST_F(OwnHomeTest, StoredRecordsAndNumbers)
{
    auto stranger = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    // The stranger's record is sound in itself and is refused only because its id isn't the
    // signer's.
    prefs[QStringLiteral("net_home")] = storedRecord({url}, 5, clock.nowMs(), stranger);
    EXPECT_FALSE(makeHomes()->ownRecord());
    // Exactly lifeMs old is already too old to be loaded.
    prefs[QStringLiteral("net_home")] = storedRecord({url}, 5, clock.nowMs() - HomeRecord::lifeMs);
    EXPECT_FALSE(makeHomes()->ownRecord());

    prefs[QStringLiteral("net_home")] = storedRecord({url}, 5, clock.nowMs());
    // The count is the larger of the record's number, 5, and the number stored beside it, 7.
    prefs[QStringLiteral("net_home_n")] = QStringLiteral("7");
    auto homes = makeHomes();
    ASSERT_TRUE(homes->ownRecord());
    EXPECT_EQ(homes->count(), 7);
    // The next number is the clock in seconds or one above the count, whichever is larger. With
    // the clock set back to 1000 ms the choice is between 1 and 8, so numbers still rise.
    EXPECT_EQ(homes->nextNumber(), clock.nowMs() / 1000);
    clock.setWallMs(1000);
    EXPECT_EQ(homes->nextNumber(), 8);
}

TEST_F(OwnHomeTest, SignInMakesAFreshRecordWhenNeeded)
{
    make(url);
    auto homes = makeHomes();
    homes->attach(hub.get());
    signIn(); // signIn drops what was said; look at the whole link
    // Counts over the whole link instead of draining it, and asks for "rec" as well so that
    // questions about a home are not counted.
    auto dirs = [&] {
        int n = 0;
        for (const auto &m : link()->texts)
            n += m.contains("dir") && m.contains("rec") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(dirs(), 1);
    ASSERT_TRUE(homes->ownRecord());
    EXPECT_EQ(homes->ownRecord()->h, QStringList{url});
    EXPECT_EQ(prefs.value(QStringLiteral("net_home_n")), QString::number(homes->ownRecord()->n));

    // Fresh enough: nothing new; ten days on: signed again.
    waitFor(homes->ensure());
    EXPECT_EQ(dirs(), 1);
    // The age runs from the signing. One millisecond short of refreshMs changes nothing, and the
    // last millisecond brings the new record.
    clock.advance(Homes::refreshMs - 1);
    waitFor(homes->ensure());
    EXPECT_EQ(dirs(), 1);
    clock.advance(1);
    waitFor(homes->ensure());
    EXPECT_EQ(dirs(), 2);
}

TEST_F(OwnHomeTest, OtherDevicesRelaysJoinTheRecord)
{
    make(url);
    auto homes = makeHomes();
    homes->attach(hub.get());
    signIn();
    const quint32 before = homes->ownRecord()->n;
    // The record is signed with the own key but names another relay, as a second device of the
    // same user would make it. Its address goes behind the relay in use, which stays first.
    homes->fromOwnDevice(*stelvane::parseJson(storedRecord({QStringLiteral("wss://second.example/hub")}, 3, clock.nowMs()).toUtf8()));
    ASSERT_TRUE(homes->ownRecord());
    EXPECT_EQ(homes->ownRecord()->h, (QStringList{url, QStringLiteral("wss://second.example/hub")}));
    // The clock has not moved, so the new number comes from one above the last. Without that rise
    // the relay could not tell which record is newer.
    EXPECT_GT(homes->ownRecord()->n, before);
    // The other device's relay is stored too, apart from the record itself.
    EXPECT_TRUE(prefs.value(QStringLiteral("net_home_others")).contains(u"second.example"));
}

TEST_F(OwnHomeTest, BusyAnswersAreRetriedFiveTimes)
{
    make(url);
    auto homes = makeHomes();
    homes->attach(hub.get());
    signIn();
    homeSays();
    const Json busy = {{"dir", "home"}, {"a", stelvane::toStd(signer->id())}, {"err", "busy"}};
    // The wait grows by one step each time: the first retry comes after one busyStepMs, the fifth
    // after five. The checks on both sides of each edge show that a retry comes neither early nor
    // twice.
    for (int i = 1; i <= 5; ++i) {
        link()->relay(busy);
        clock.advance(Homes::busyStepMs * i - 1);
        EXPECT_TRUE(homeSays().empty()) << i;
        clock.advance(1);
        EXPECT_EQ(homeSays().size(), 1u) << i;
    }
    // The sixth busy answer in a row starts no timer, but it does start the count anew: the next
    // one is retried after a single step.
    link()->relay(busy);
    clock.advance(Homes::busyStepMs * 6);
    EXPECT_TRUE(homeSays().empty());
    link()->relay(busy);
    clock.advance(Homes::busyStepMs);
    EXPECT_EQ(homeSays().size(), 1u);

    // The relay holds a newer record: ask for it.
    link()->relay(Json{{"dir", "home"}, {"a", stelvane::toStd(signer->id())}, {"ok", true}, {"n", 4294967295LL}});
    // 4294967295 is the largest number a record can hold, so it is above the own one. The whole
    // list is compared, which shows that the question goes out alone and the own record isn't said
    // again.
    EXPECT_EQ(homeSays(), (std::vector<Json>{{{"dir", "home?"}, {"a", stelvane::toStd(signer->id())}}}));
}

TEST_F(OwnHomeTest, MovingToAnotherRelay)
{
    make(url);
    auto homes = makeHomes();
    homes->attach(hub.get());
    signIn();
    homeSays();
    int told = 0;
    // Counts its calls: none for a move that comes to nothing, one for a move the relay has
    // accepted.
    homes->beforeLeaving = [&]() -> QCoro::Task<> {
        ++told;
        co_return;
    };
    // Already there, or no relay address at all: nothing.
    waitFor(homes->moveTo(url + u'/'));
    waitFor(homes->moveTo(QStringLiteral("https://new.example/hub")));
    EXPECT_TRUE(homeSays().empty());
    EXPECT_EQ(told, 0);

    // The task runs up to its first wait as soon as it is called, so the new record is on the link
    // before anyone waits for it. It holds the address in lower case.
    auto moving = homes->moveTo(QStringLiteral("wss://New.Example/hub"));
    auto said = homeSays();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0]["rec"]["h"][0], "wss://new.example/hub");
    // Busy: said again after three seconds, by the move and by the busy retry.
    link()->relay(Json{{"dir", "home"}, {"a", stelvane::toStd(signer->id())}, {"err", "busy"}});
    clock.advance(Homes::busyStepMs - 1);
    EXPECT_TRUE(homeSays().empty());
    clock.advance(1);
    said = homeSays();
    ASSERT_EQ(said.size(), 2u);
    // Both repeats carry the same record; a retry does not sign again or use up a number.
    EXPECT_EQ(said[0]["rec"], said[1]["rec"]);
    link()->relay(Json{{"dir", "home"}, {"a", stelvane::toStd(signer->id())}, {"ok", true}});
    waitFor(std::move(moving));
    EXPECT_EQ(told, 1);
    // The target stays set after the move has ended, which is what keeps ensure from going back to
    // the old relay below.
    EXPECT_EQ(homes->movingTo(), QStringLiteral("wss://new.example/hub"));
    // Still on the old relay within the minute: not signed back.
    waitFor(homes->ensure());
    EXPECT_EQ(homes->ownRecord()->h.first(), QStringLiteral("wss://new.example/hub"));
}

TEST_F(OwnHomeTest, AMoveTheRelayNeverAnswersEndsAndLetsItsTimersGo)
{
    make(url);
    auto homes = makeHomes();
    homes->attach(hub.get());
    signIn();
    bool done = false;
    // The pointers are parameters, so the coroutine's frame keeps them, and the flag lets the loop
    // see the end without waiting on the task.
    auto body = [](Homes *h, bool *flag) -> QCoro::Task<void> {
        auto t = h->moveTo(QStringLiteral("wss://silent.example/hub"));
        co_await std::move(t);
        *flag = true;
    };
    auto moving = body(homes.get(), &done);
    // Each round lets pending events run before the clock moves a second, so that a wait started
    // by one step is in place before the next. The limit of 120 rounds keeps a move that never
    // ends from hanging the test.
    for (int i = 0; i < 120 && !done; ++i) {
        stelvane::testing::pumpUntil([&] { return done; }, 20);
        clock.advance(1000);
    }
    // Must come before waitFor, which would otherwise wait on a move that has not ended.
    ASSERT_TRUE(done);
    waitFor(std::move(moving));
    // The waits' timers, let go, are freed once each.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace quorvel::testing
