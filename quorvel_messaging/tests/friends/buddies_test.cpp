/*
 * Exercises the Buddies list through Side fixtures, each pairing one person's list with a port
 * that holds the stored text and records what was sent. A test changes one side, calls deliver()
 * to carry the envelopes across, and checks the records on both ends. A request is "asked" on the
 * sender's side and "invited" on the receiver's, and becomes "yes" on both once accepted. The
 * later groups cover friends merged from the account before the stored list is read, and a list
 * whose requests go through the phone.
 */
#include "friends_fixture.h"

#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_messaging/me/me_error.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace friends_testing;
using stelvane::testing::waitFor;

// Returns the sentence of a MeError. Success gives "no error", so a refusal that doesn't happen
// shows up as a plain mismatch, and an exception of another type passes through and fails the
// test.
std::string errorOf(QCoro::Task<Buddy> task) {
    try {
        waitFor(std::move(task));
    } catch (const MeError &e) {
        return QString(e.sentence()).toStdString();
    }
    return "no error";
}

class BuddiesList : public ::testing::Test {
protected:
    // Declared before the sides, so it exists while they are built and is destroyed after them.
    stelvane::FakeClock clock{1'700'000'000'000LL};
    Side maya{QStringLiteral("maya")};
    Side noor{QStringLiteral("noor")};
    Side ira{QStringLiteral("ira")};

    void SetUp() override {
        // Everyone is made known to everyone, themselves included, so a test can also look up its
        // own user.
        for (Side *s : {&maya, &noor, &ira})
            for (Side *t : {&maya, &noor, &ira})
                s->port->know(t->me());
    }
    // Maya asks Noor and Noor accepts: both are friends.
    void befriend(Side &a, Side &b) {
        waitFor(a.list->add(b.me().name, std::nullopt));
        deliver(a, b);
        const auto req = b.list->byId(a.me().id());
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after the call would still run.
        ASSERT_TRUE(req);
        waitFor(b.list->accept(*req));
        deliver(b, a);
        ASSERT_TRUE(a.list->byId(b.me().id())->is("yes"));
    }
};

TEST_F(BuddiesList, StoredRecordsAreReadBeforeTheFirstSave) {
    // Two stored friends and an unreadable record; a change made before any
    // read keeps them all, and the bad one costs only itself.
    QList<Buddy> stored{recordOf(noor.me(), "yes"), recordOf(ira.me(), "yes")};
    // Position 1 is just after the array's opening bracket, and the inserted record brings its own
    // comma, so the text stays valid JSON. The record itself is bad because "a" is text where the
    // others hold a number.
    QString text = buddiesToText(stored);
    text.insert(1, QStringLiteral(R"({"u":"bad","i":"x","k":"k","a":"later"},)"));
    maya.port->stored = text;
    Side other{QStringLiteral("omar")};
    maya.port->know(other.me());
    waitFor(maya.list->add(QStringLiteral("omar"), std::nullopt));
    QStringList ids;
    for (const Buddy &b : buddiesFromText(maya.port->stored))
        ids.append(b.id);
    // The stored friends keep their order and the new one goes last. Had the add saved without
    // reading first, only omar would be here.
    EXPECT_EQ(ids, QStringList({noor.me().id(), ira.me().id(), other.me().id()}));

    // A restart reads everything back.
    Buddies again(maya.port);
    waitFor(again.load());
    EXPECT_EQ(again.records().size(), 3);
    EXPECT_EQ(again.byId(other.me().id())->state, "asked");
}

TEST_F(BuddiesList, TwoChangesAtOnceKeepBoth) {
    maya.port->slowDirectory = true;
    waitFor(maya.list->load());
    // QCoro tasks start running when called, so both requests are under way before the first wait.
    // Each must save the list as it is then, not as it was when its lookup began, or the later
    // save would drop the other's record.
    auto first = maya.list->add(QStringLiteral("noor"), std::nullopt);
    auto second = maya.list->add(QStringLiteral("ira"), std::nullopt);
    waitFor(std::move(first));
    waitFor(std::move(second));
    EXPECT_EQ(maya.list->asked().size(), 2);
    EXPECT_EQ(buddiesFromText(maya.port->stored).size(), 2);
}

TEST_F(BuddiesList, RequestAndAcceptanceMakeBothFriends) {
    // The leading @ and the capitals make no difference to the lookup.
    const Buddy asked = waitFor(maya.list->add(QStringLiteral("@NOOR"), std::nullopt));
    EXPECT_EQ(asked.state, "asked");
    EXPECT_EQ(asked.check, "ok");
    ASSERT_EQ(maya.port->sent.size(), 1u);
    const Sent &hello = maya.port->sent[0];
    EXPECT_EQ(hello.kind(), "hello");
    // The hello goes out unsealed and carries Maya's key and username in its body; the answer
    // further down is sealed.
    EXPECT_FALSE(hello.sealed);
    EXPECT_EQ(hello.envelope.bodyText("buddy"), "ask");
    EXPECT_EQ(hello.envelope.bodyText("k"), maya.me().key());
    EXPECT_EQ(hello.envelope.bodyText("u"), "maya");

    deliver(maya, noor);
    const auto req = noor.list->byId(maya.me().id());
    ASSERT_TRUE(req);
    EXPECT_EQ(req->state, "invited");
    // Still empty, since the claimed username isn't checked when the request arrives. Maya's own
    // record is "ok" already because she looked Noor up herself.
    EXPECT_EQ(req->check, "");
    EXPECT_EQ(noor.list->requests().size(), 1);

    const Buddy yes = waitFor(noor.list->accept(*req));
    EXPECT_EQ(yes.state, "yes");
    ASSERT_FALSE(noor.port->sent.empty());
    // Only the first envelope is pinned to the answer; others may follow it.
    EXPECT_EQ(noor.port->sent[0].kind(), "buddy");
    EXPECT_EQ(noor.port->sent[0].s(), "yes");
    EXPECT_TRUE(noor.port->sent[0].sealed);
    deliver(noor, maya);
    EXPECT_EQ(maya.list->byId(noor.me().id())->state, "yes");
    EXPECT_EQ(maya.list->friends().size(), 1);
}

TEST_F(BuddiesList, AddRefusesBeforeAnythingIsStoredOrSent) {
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("maya"), std::nullopt)), "That's you.");
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("ghost"), std::nullopt)), "Nobody has the username @ghost.");
    // The second argument is the start of the id that a link named. It must match the id the
    // directory gives for that username.
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("noor"), QStringLiteral("ffff"))),
              "The relay gave @noor to a different key than the link names, so nothing was sent. Ask them for their "
              "link again, or check their username with them.");
    // A prefix that is present but empty is refused like a wrong one; only std::nullopt means that
    // no link was involved. The first 19 characters are enough to recognise the sentence.
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("noor"), QString())).substr(0, 19), "The relay gave @noo");
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("noor@far.example.net"), std::nullopt)),
              "People on other relays can't be added from here.");
    // A directory answer whose key is not the id's is refused.
    maya.port->directory.insert("liar", std::make_pair(noor.me().id(), ira.me().key()));
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("liar"), std::nullopt)),
              "The relay gave @liar a key that doesn't belong to its account, so nothing was sent.");
    maya.port->profileNow.username.clear();
    EXPECT_EQ(errorOf(maya.list->add(QStringLiteral("noor"), std::nullopt)), "Choose your own username first.");
    // Checked once after all the refusals: none of them left a record or sent an envelope.
    EXPECT_TRUE(maya.list->records().isEmpty());
    EXPECT_TRUE(maya.port->sent.empty());
    // A correct prefix passes.
    maya.port->profileNow.username = QStringLiteral("maya");
    // The first six characters of the real id are enough, so the link needn't carry the whole of
    // it.
    EXPECT_EQ(waitFor(maya.list->add(QStringLiteral("noor"), noor.me().id().left(6))).state, "asked");
}

TEST_F(BuddiesList, AddingSomeoneWhoAskedAcceptsAndAFriendStaysAsIs) {
    waitFor(noor.list->add(QStringLiteral("maya"), std::nullopt));
    deliver(noor, maya);
    // Noor's request is already in Maya's list, so adding her accepts it and the record goes
    // straight to "yes" instead of "asked".
    const Buddy b = waitFor(maya.list->add(QStringLiteral("noor"), std::nullopt));
    EXPECT_EQ(b.state, "yes");
    // Emptied so that the check below sees only what the second add sends, which must be nothing.
    maya.port->sent.clear();
    const Buddy again = waitFor(maya.list->add(QStringLiteral("noor"), std::nullopt));
    EXPECT_EQ(again.state, "yes");
    EXPECT_TRUE(maya.port->sent.empty());
}

TEST_F(BuddiesList, AnUncheckedRequestWhoseNameIsSomeoneElsesIsMarkedAndRefused) {
    // Ira claims Noor's username.
    Envelope hello = Envelope::make(QStringLiteral("hello"),
                                    EnvelopeInit{.body = Json{{"buddy", "ask"}, {"k", stelvane::toStd(ira.me().key())},
                                                              {"u", "noor"}}});
    // Taken in, because the key in the hello does belong to Ira's id. The username is only a claim
    // at this stage and is held against the directory when Maya accepts.
    ASSERT_TRUE(waitFor(maya.list->heardHello(ira.me().id(), hello)));
    const auto req = maya.list->byId(ira.me().id());
    ASSERT_TRUE(req);
    EXPECT_EQ(errorOf(maya.list->accept(*req)),
              "The relay gives @noor to someone else, so this request didn't come from them. It stays until you "
              "decline it.");
    // The failed accept marks the record but leaves it "invited", so it can still be declined.
    EXPECT_EQ(maya.list->byId(ira.me().id())->check, "other");
    EXPECT_EQ(maya.list->byId(ira.me().id())->state, "invited");
}

TEST(BuddiesWords, BusyWordsTellWhenALookupFreesUp) {
    stelvane::FakeClock clock{1'000'000};
    // Must equal the fake clock's start, because busyWords gets only the moment a lookup frees up
    // and measures from the current time.
    const qint64 now = 1'000'000;
    struct Case {
        std::optional<qint64> freesBy;
        const char *time;
    } cases[] = {
        {now + 30 * 60'000, "within 30 minutes"},
        {std::nullopt, "within the hour"},
        {now + 40'000, "within a minute"},
        {now + 60 * 60'000, "within the hour"},
    };
    // A wait of 40 seconds is worded as a minute, and a full 60 minutes becomes "the hour", the
    // same words as when the time isn't known.
    for (const Case &c : cases)
        EXPECT_TRUE(Buddies::busyWords(QStringLiteral("noor"), c.freesBy).contains(QLatin1String(c.time))) << c.time;
    // Capitals and a leading @ are fine, while an underscore in the host or a name of one letter
    // is not.
    EXPECT_TRUE(Buddies::goodAddress(QStringLiteral("@Noor@far.example.net")));
    EXPECT_FALSE(Buddies::goodAddress(QStringLiteral("no@bad_host")));
    EXPECT_FALSE(Buddies::goodAddress(QStringLiteral("x")));
}

TEST_F(BuddiesList, QueriesPickOneRecordPerUsername) {
    Buddy a = recordOf(noor.me(), "yes");
    a.username = "Sam";
    a.a = 5;
    Buddy b = recordOf(ira.me(), "yes");
    b.username = "sam";
    b.a = 9;
    // "Sam" and "sam" count as one username, and the record with the larger a stays: 9 beats 5.
    QList<Buddy> one = Buddies::onePerUsername({a, b});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].id, b.id);
    b.a = 5;
    // With both at 5 the earlier record in the list stays.
    EXPECT_EQ(Buddies::onePerUsername({a, b})[0].id, a.id);

    a.state = "contested";
    maya.port->stored = buddiesToText({a, b});
    waitFor(maya.list->load());
    // The contested record is passed over, so b is found even though a comes first and the two
    // tie.
    EXPECT_EQ(maya.list->byAddress(QStringLiteral("@SAM"))->id, b.id);
    // Without the leading @ the text isn't taken as an address, although a record with that
    // username exists.
    EXPECT_FALSE(maya.list->byAddress(QStringLiteral("sam")));
}

TEST_F(BuddiesList, BlockingEndsWhatThereWasAndKeepsOnlyTheName) {
    befriend(maya, noor);
    // Drops what befriending sent, so that the single envelope below can only come from the block.
    maya.port->sent.clear();
    waitFor(maya.list->block(noor.me().id(), QStringLiteral("noor"), QString()));
    ASSERT_EQ(maya.port->sent.size(), 1u);
    // A friend is told "end"; further down, someone whose request was still open gets "no". The
    // record's state before the block decides which.
    EXPECT_EQ(maya.port->sent[0].s(), "end");
    const Buddy blocked = *maya.list->byId(noor.me().id());
    EXPECT_EQ(blocked.state, "blocked");
    // The call passed an empty key, so this one was kept from the friend's record.
    EXPECT_EQ(blocked.key, noor.me().key());
    EXPECT_EQ(blocked.username, "noor");
    EXPECT_TRUE(blocked.cosmetics.isEmpty());
    EXPECT_FALSE(blocked.home);
    EXPECT_TRUE(maya.list->isBlocked(noor.me().id()));
    EXPECT_EQ(maya.list->blockedFor(QStringLiteral("@NOOR"))->id, noor.me().id());

    // A stranger blocked with no key; someone who asked gets "no".
    waitFor(maya.list->block(QString(32, QLatin1Char('c')), QStringLiteral(" @Troll "), QString()));
    // The name was given as " @Troll " and is found as "troll", so spaces, the @ and capitals are
    // dropped. No record existed to take a key from, so the key stays empty.
    EXPECT_EQ(maya.list->blockedFor(QStringLiteral("troll"))->key, "");
    waitFor(ira.list->add(QStringLiteral("maya"), std::nullopt));
    deliver(ira, maya);
    maya.port->sent.clear();
    waitFor(maya.list->block(ira.me().id(), QStringLiteral("ira"), ira.me().key()));
    EXPECT_EQ(maya.port->sent[0].s(), "no");

    waitFor(maya.list->unblock(*maya.list->byId(noor.me().id())));
    // Unblocking removes the record altogether; the earlier friendship doesn't come back.
    EXPECT_FALSE(maya.list->byId(noor.me().id()));
    EXPECT_FALSE(maya.list->isBlocked(noor.me().id()));
}

TEST_F(BuddiesList, ForgedAndBlockedEnvelopesAreDropped) {
    befriend(maya, noor);
    // A hello whose key is not the sender's.
    Envelope forged = Envelope::make(QStringLiteral("hello"),
                                     EnvelopeInit{.body = Json{{"buddy", "ask"}, {"k", stelvane::toStd(noor.me().key())},
                                                               {"u", "ira"}}});
    // The id is Ira's but the key is Noor's, so the hello is dropped before any record is made.
    EXPECT_FALSE(waitFor(maya.list->heardHello(ira.me().id(), forged)));
    EXPECT_FALSE(maya.list->byId(ira.me().id()));

    // "buddy" from someone not in the list, unsealed, or ending another's record.
    Envelope end = Envelope::make(QStringLiteral("buddy"), EnvelopeInit{.body = Json{{"s", "end"}}});
    EXPECT_FALSE(waitFor(maya.list->heard(receivedFrom(ira.me(), end))));
    // The last argument marks the envelope as unsealed. Noor is a friend and a sealed "end" from
    // her would count, so this checks the seal alone.
    EXPECT_FALSE(waitFor(maya.list->heard(receivedFrom(noor.me(), end, false))));
    EXPECT_TRUE(maya.list->byId(noor.me().id())->is("yes"));
    // A "yes" that answers no request of ours.
    waitFor(ira.list->add(QStringLiteral("maya"), std::nullopt));
    deliver(ira, maya);
    Envelope yes = Envelope::make(QStringLiteral("buddy"), EnvelopeInit{.body = Json{{"s", "yes"}}});
    // Ira did the asking, so her record here is "invited". A "yes" counts only as the answer to a
    // record in state "asked"; otherwise people could make themselves friends.
    EXPECT_FALSE(waitFor(maya.list->heard(receivedFrom(ira.me(), yes))));
    EXPECT_TRUE(maya.list->byId(ira.me().id())->is("invited"));

    // Own-device vouches from another account.
    Envelope mine = Envelope::make(QStringLiteral("vouch-mine"), EnvelopeInit{.body = Json{{"v", Json::array()}}});
    // Being a friend isn't enough here: this kind is taken only from the user's own account.
    EXPECT_FALSE(waitFor(maya.list->heard(receivedFrom(noor.me(), mine))));

    // Once blocked, nothing of theirs is taken.
    waitFor(maya.list->block(noor.me().id(), QStringLiteral("noor"), QString()));
    Envelope me = Envelope::make(QStringLiteral("buddy"), EnvelopeInit{.body = Json{{"s", "me"}, {"n", "Noor"}}});
    EXPECT_FALSE(waitFor(maya.list->heard(receivedFrom(noor.me(), me))));
    Envelope again = Envelope::make(QStringLiteral("hello"),
                                    EnvelopeInit{.body = Json{{"buddy", "ask"}, {"k", stelvane::toStd(noor.me().key())},
                                                              {"u", "noor"}}});
    // Key, id and username all agree in this hello, so the block is the only reason to refuse it.
    EXPECT_FALSE(waitFor(maya.list->heardHello(noor.me().id(), again)));
    EXPECT_TRUE(maya.list->isBlocked(noor.me().id()));
}

// The friend's copy going astray costs nothing: the vouch is kept, and
// told to the own devices, all the same.
TEST_F(BuddiesList, AVouchWhoseSendingFailsIsKeptAllTheSame) {
    befriend(maya, noor);
    // Makes sending to Noor fail, while the copies for Maya's own devices, kept in the port's
    // separate list mine, still go through.
    maya.port->failing.insert(noor.me().id());
    const Buddy friendNoor = *maya.list->byId(noor.me().id());
    // The failed send must not come out of vouch(), and it must not stop the steps after it
    // either.
    EXPECT_NO_THROW(waitFor(maya.list->vouch(friendNoor, true)));
    EXPECT_TRUE(maya.list->vouches().given().find(noor.me().id()));
    EXPECT_TRUE(maya.list->vouchRunsOut(friendNoor));
    ASSERT_FALSE(maya.port->mine.empty());
    EXPECT_EQ(maya.port->mine.back().envelope.kind(), QStringLiteral("vouch-mine"));
}

TEST_F(BuddiesList, EndingAndDecliningForgetOnlyThatPerson) {
    befriend(maya, noor);
    befriend(maya, ira);
    // Noor's side forgets Maya at once; Maya's side follows when the envelope is delivered. Ira's
    // record is there to show that only the sender's goes.
    waitFor(noor.list->remove(*noor.list->byId(maya.me().id())));
    deliver(noor, maya);
    EXPECT_FALSE(maya.list->byId(noor.me().id()));
    EXPECT_TRUE(maya.list->byId(ira.me().id()));

    // Not one of the people set up by the fixture, so omar and Maya have to be made known to each
    // other in both directions.
    Side omar{QStringLiteral("omar")};
    omar.port->know(maya.me());
    maya.port->know(omar.me());
    waitFor(maya.list->add(QStringLiteral("omar"), std::nullopt));
    deliver(maya, omar);
    waitFor(omar.list->decline(*omar.list->byId(maya.me().id())));
    EXPECT_FALSE(omar.list->byId(maya.me().id()));
    // The refusal clears Maya's open request as well, so neither side keeps a record.
    deliver(omar, maya);
    EXPECT_FALSE(maya.list->byId(omar.me().id()));
}

TEST_F(BuddiesList, TakingFromTheAccountMergesOnlyFriends) {
    waitFor(maya.list->add(QStringLiteral("noor"), std::nullopt));
    Buddy incoming = recordOf(noor.me(), "yes");
    incoming.name = "Other name";
    Json list = Json::array({incoming.toJson(), recordOf(ira.me(), "blocked").toJson(), Json("junk")});
    // Of the three entries only Noor's counts: the blocked one is not a friend and the bare string
    // is not a record, and neither stops the merge.
    EXPECT_EQ(waitFor(maya.list->takeFromAccount(list)), 1);
    EXPECT_EQ(maya.list->byId(noor.me().id())->state, "yes");
    // The merge raises the state from "asked" to "yes" but leaves the local name as it was, here
    // empty, and ignores "Other name".
    EXPECT_EQ(maya.list->byId(noor.me().id())->name, "");
    EXPECT_FALSE(maya.list->byId(ira.me().id()));
    const int keeps = maya.port->keeps;
    EXPECT_EQ(waitFor(maya.list->takeFromAccount(Json::array())), 0);
    // A merge that takes nothing must not write the list again.
    EXPECT_EQ(maya.port->keeps, keeps);
}

TEST_F(BuddiesList, TheToldProfileCarriesTheBannerApartWhenItIsLarge) {
    befriend(maya, noor);
    // The first value is the banner when it has to travel apart, the second the body of the
    // message. With no banner set, "bp" is still there but empty.
    auto [none, plain] = maya.list->toldProfile(noor.me().id(), QStringLiteral("me"));
    EXPECT_FALSE(none);
    EXPECT_EQ(plain["bp"], "");
    EXPECT_FALSE(plain.contains("pp"));
    EXPECT_FALSE(plain.contains("p"));

    maya.port->profileNow.banner = QString(4000, QLatin1Char('A'));
    auto [fits, with] = maya.list->toldProfile(noor.me().id(), QStringLiteral("me"));
    // A banner of 4000 characters still fits in the body, so there is nothing to send apart.
    EXPECT_FALSE(fits);
    EXPECT_EQ(with["bp"].get<std::string>().size(), 4000u);

    maya.port->profileNow.banner = QString(12000, QLatin1Char('A'));
    maya.port->profileNow.bio = QString(45000, QLatin1Char('b'));
    auto [apart, body] = maya.list->toldProfile(noor.me().id(), QStringLiteral("me"));
    ASSERT_TRUE(apart);
    // The key is left out, not set to empty, so a banner sent apart doesn't look like no banner.
    // Banner and bio come to 57000 characters together here.
    EXPECT_FALSE(body.contains("bp"));
    maya.port->sent.clear();
    EXPECT_TRUE(waitFor(maya.list->tellProfile(noor.me().id(), QStringLiteral("me"))));
    ASSERT_EQ(maya.port->sent.size(), 2u);
    // The banner follows as an envelope of its own, after the profile.
    EXPECT_EQ(maya.port->sent[1].s(), "bn");

    deliver(maya, noor);
    // The receiver puts the two envelopes together again, with neither text cut short.
    EXPECT_EQ(noor.list->byId(maya.me().id())->banner.size(), 12000);
    EXPECT_EQ(noor.list->byId(maya.me().id())->bio.size(), 45000);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(BuddiesFromAccount, ANowMergeBeforeTheReadKeepsBothSides) {
    using namespace friends_testing;
    stelvane::FakeClock clock;
    Side maya{QStringLiteral("maya")};
    TestAccount stored, incoming;
    maya.port->stored = buddiesToText({recordOf(stored, "yes")});
    int taken = 0;
    // The stored list hasn't been read, so nothing can be counted yet and the call returns 0. The
    // real number reaches the callback after the read.
    EXPECT_EQ(maya.list->takeFromAccountNow(Json::array({recordOf(incoming, "yes").toJson()}), [&](int n) { taken = n; }),
              0);
    // Waits for the save as well as the load, since the checks below look at the stored text.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return maya.list->loaded() && maya.port->keeps > 0; }, 5000));
    // Only the person who came in counts, though two records are saved.
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(buddiesFromText(maya.port->stored).size(), 2);
}

// Friends brought from the account before the stored list is read are
// merged against it once read: a person stored as blocked stays blocked, a
// request stored as asked becomes a friend, someone new comes in.
TEST(BuddiesFromAccount, ANowMergeBeforeTheReadLeavesStoredRecordsTheirSay) {
    using namespace friends_testing;
    stelvane::FakeClock clock;
    Side maya{QStringLiteral("maya")};
    TestAccount blocked, asked, fresh;
    Buddy askedRecord = recordOf(asked, "asked");
    askedRecord.name = QStringLiteral("Stored name");
    maya.port->stored = buddiesToText({recordOf(blocked, "blocked"), askedRecord});
    int taken = 0;
    const Json incoming = Json::array(
        {recordOf(blocked, "yes").toJson(), recordOf(asked, "yes").toJson(), recordOf(fresh, "yes").toJson()});
    maya.list->takeFromAccountNow(incoming, [&](int n) { taken = n; });
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return maya.list->loaded() && maya.port->keeps > 0; }, 5000));
    EXPECT_EQ(maya.list->byId(blocked.id())->state, "blocked");
    // The stored request and the account's "yes" combine into a friend, while the name stays the
    // stored one.
    EXPECT_EQ(maya.list->byId(asked.id())->state, "yes");
    EXPECT_EQ(maya.list->byId(asked.id())->name, "Stored name");
    EXPECT_EQ(maya.list->byId(fresh.id())->state, "yes");
    // The request that became a friend and the new person count; the blocked one doesn't.
    EXPECT_EQ(taken, 2);
    // Looks at the stored text too, so that the block also holds after a restart.
    const QList<Buddy> saved = buddiesFromText(maya.port->stored);
    ASSERT_EQ(saved.size(), 3);
    for (const Buddy &b : saved) {
        if (b.id == blocked.id()) {
            EXPECT_EQ(b.state, "blocked");
        }
    }
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(BuddiesRemote, RequestsGoToThePhoneAndItsListReplacesOurs) {
    using namespace friends_testing;
    stelvane::FakeClock clock;
    Side maya{QStringLiteral("maya")};
    // Without a network of its own the list does no work itself: each request goes to the port's
    // phone function as JSON.
    maya.list->ownNetwork = [] { return false; };
    TestAccount noor;
    noor.name = QStringLiteral("noor");
    const Json list = Json::array({recordOf(noor, "asked").toJson()});
    // Every normal reply carries the phone's whole list, which takes the place of the local
    // records.
    maya.port->phone = [&](const Json &r) -> Json {
        if (r["op"] == "add")
            return Json{{"buddy", recordOf(noor, "asked").toJson()}, {"list", list}};
        if (r["op"] == "fail")
            throw std::runtime_error("PlatformException(error, The phone said no., null)");
        return Json{{"list", list}};
    };
    int notified = 0;
    QObject::connect(maya.list.get(), &Buddies::changed, [&] { ++notified; });
    const Buddy b = waitFor(maya.list->add(QStringLiteral("noor"), QStringLiteral("ab")));
    EXPECT_EQ(b.id, noor.id());
    // The prefix from the link is passed along as "kp" without being checked here, which is why
    // "ab" does no harm in this test.
    EXPECT_EQ(maya.port->phoneAsked[0], (Json{{"op", "add"}, {"u", "noor"}, {"kp", "ab"}}));
    EXPECT_EQ(maya.list->records().size(), 1);
    EXPECT_EQ(notified, 1);
    waitFor(maya.list->unblock(b)); // the same list again: no notice
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(maya.port->phoneAsked[1], (Json{{"op", "unblock"}, {"id", stelvane::toStd(noor.id())}}));
    // The reply has no "found" entry, and that reads as nobody.
    EXPECT_EQ(waitFor(maya.list->lookup(QStringLiteral("x"))), BuddyLookup::nobody);
    try {
        waitFor(maya.list->askRemote(Json{{"op", "fail"}}));
        ADD_FAILURE() << "no failure";
    } catch (const MeError &e) {
        // The phone's exception text is cut down to the message inside it, without the type name,
        // code and trailing null.
        EXPECT_EQ(e.sentence(), "The phone said no.");
    }
    // The add and the unblock above left nothing in this device's own outbox.
    EXPECT_TRUE(maya.port->sent.empty());
}

TEST(BuddiesRemote, ThePhonesActivitiesArePassedOnAndABlockClearsOne) {
    using namespace friends_testing;
    stelvane::FakeClock clock;
    Side maya{QStringLiteral("maya")};
    std::vector<Json> heard;
    QStringList gone;
    maya.list->activitiesHeard = [&](const Json &map) { heard.push_back(map); };
    maya.list->activityGone = [&](const QString &id) { gone.append(id); };
    const Json playing{{"n", "Chess"}};
    maya.port->phone = [&](const Json &r) -> Json {
        if (r["op"] == "lookup")
            return Json{{"found", "someone"}, {"ga", Json{{"ab", playing}}}};
        return Json{{"ga", Json::array()}};
    };
    maya.list->ownNetwork = [] { return false; };
    EXPECT_EQ(waitFor(maya.list->lookup(QStringLiteral("noor"))), BuddyLookup::someone);
    ASSERT_EQ(heard.size(), 1u);
    // The map under "ga" is passed on as it came, apart from the lookup's own answer.
    EXPECT_EQ(heard[0], (Json{{"ab", playing}}));
    waitFor(maya.list->askRemote(Json{{"op", "share"}})); // "ga" that is no map: nothing
    EXPECT_EQ(heard.size(), 1u);
    // On its own network the list clears a blocked person's activity.
    maya.list->ownNetwork = [] { return true; };
    TestAccount noor;
    noor.name = QStringLiteral("noor");
    waitFor(maya.list->block(noor.id(), noor.name, noor.key()));
    // Noor has no record in this list, yet blocking still reports the id.
    EXPECT_EQ(gone, QStringList{noor.id()});
}

} // namespace
} // namespace quorvel
