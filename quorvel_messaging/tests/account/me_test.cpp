// The profile over the loopback relay: greeting, requests and replies,
// usernames and lookups.

#include "account_fixture.h"

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/souls.h"
#include "stelvane_base/testing/memory_scan.h"
#include "stelvane_crypto/secret_bytes.h"

using namespace quorvel;
using namespace quorvel::testing;
using stelvane::Json;
using stelvane::toStd;
using stelvane::testing::waitFor;
using stelvane::crypto::NetCrypto;

namespace {

class Profile : public DirectoryRelay {
protected:
    // A device whose profile is in use, greeted by the relay.
    Device &greeted(const std::function<void(AppState &)> &before = {}) {
        Device &d = device(QStringLiteral("p"));
        d.boot(url, false);
        if (before)
            before(*d.state);
        // The profile reads its stored settings when it starts. The first boot gives before() a
        // state to write to, and the second makes the profile load what was written.
        d.shutdown();
        d.boot(url, false);
        EXPECT_TRUE(until([&] { return d.me->greeted(); }));
        return d;
    }
    // Runs the task to its end and returns the failure's sentence, or an empty string when it
    // succeeds. Exceptions that aren't a UserError pass through and fail the test.
    QString error(QCoro::Task<void> task) {
        try {
            waitFor(std::move(task));
        } catch (const stelvane::UserError &e) {
            return e.sentence();
        }
        return {};
    }
};

TEST_F(Profile, GreetingConfirmsLinksTellsOwedThingsAndSendsTheWatchList) {
    Device &d = greeted([](AppState &s) {
        s.set(QStringLiteral("me_links"), QStringLiteral(R"({"x":"al"})"));
        // The empty entry between the commas is skipped: two names are owed, and two unlink
        // requests are counted below.
        s.set(QStringLiteral("me_dropped"), QStringLiteral("discord,,telegram"));
        s.setFlag(QStringLiteral("me_listed"), true);
        Json watch = Json::array();
        for (int i = 0; i < 1000; ++i)
            watch.push_back(toStd(QStringLiteral("x:h%1").arg(i)));
        s.set(QStringLiteral("me_watch"), QString::fromUtf8(stelvane::dumpJson(watch)));
    });
    // Without "links" in the answer every link held here goes.
    EXPECT_TRUE(d.me->links().isEmpty());
    EXPECT_EQ(d.me->ways().value(QStringLiteral("phone")), QStringLiteral("text"));
    ASSERT_TRUE(until([&] { return directory.watches.size() == 3; }));
    // The list goes out in parts of at most 400: 1000 entries make 400, 400 and 200.
    EXPECT_EQ(directory.watches[0]["add"].size(), 400u);
    EXPECT_EQ(directory.watches[1]["add"].size(), 400u);
    EXPECT_EQ(directory.watches[2]["add"].size(), 200u);
    // The stored entry x:h0 doesn't go out as it is; the relay gets the key handleKey makes of
    // network and handle.
    EXPECT_EQ(directory.watches[0]["add"][0], toStd(me::handleKey(QStringLiteral("x"), QStringLiteral("h0"))));
    EXPECT_EQ(directory.count(QStringLiteral("unlink")), 2);
    EXPECT_EQ(d.state->choice(QStringLiteral("me_dropped"), QStringLiteral("x")), QString());
    // The relay said "listed": false; the device's choice stands.
    bool toldListed = false;
    for (const Json &j : directory.heard)
        if (j.value("dir", "") == "listed" && j.value("on", false))
            toldListed = true;
    EXPECT_TRUE(toldListed);
}

// A request waits under the kind of its expected reply, a colon and the subject: a check of x
// awaits linked, hence linked:x, and a claim without a subject is claim: alone. _heard() finds
// waiters by that key.
TEST_F(Profile, RepliesCompleteTheirWaitersAndErrorsFailTheNamedOnes) {
    Device &d = greeted([](AppState &s) { s.setFlag(QStringLiteral("me_used"), true); });
    // The relay leaves these kinds unanswered, so the replies come when the test passes them to
    // _heard() and not before.
    directory.silent = {"claim", "check", "whois"};
    Me &me = *d.me;

    auto claim = me._ask(Json{{"dir", "claim"}, {"name", "zed"}}, QStringLiteral("claim"));
    auto linked = me._ask(Json{{"dir", "check"}, {"p", "x"}}, QStringLiteral("linked"));
    ASSERT_TRUE(until([&] { return me.waiting(QStringLiteral("claim:")) && me.waiting(QStringLiteral("linked:x")); }));
    me._heard(Json{{"dir", "claim"}, {"ok", true}});
    me._heard(Json{{"dir", "linked"}, {"p", "x"}, {"handle", "zed_x"}});
    EXPECT_TRUE(waitFor(std::move(claim))["ok"].get<bool>());
    waitFor(std::move(linked));
    EXPECT_EQ(me.links().value(QStringLiteral("x")), QStringLiteral("zed_x"));

    // An error about "code" for the phone fails both of its waiters.
    auto code = me._ask(Json{{"dir", "check"}, {"p", "phone"}}, QStringLiteral("code"));
    auto phone = me._ask(Json{{"dir", "check"}, {"p", "phone"}}, QStringLiteral("linked"));
    ASSERT_TRUE(until([&] { return me.waiting(QStringLiteral("linked:phone")); }));
    me._heard(Json{{"dir", "err"}, {"about", "code"}, {"p", "phone"}, {"err", "Wrong code."}});
    // error() takes a task without a value, so a small coroutine wraps the one that returns JSON.
    // It reads its captures through the closure, a temporary that lasts until the full expression
    // ends; error() has run it to the end by then.
    EXPECT_EQ(error([&]() -> QCoro::Task<void> { co_await std::move(code); }()), QStringLiteral("Wrong code."));
    EXPECT_EQ(error([&]() -> QCoro::Task<void> { co_await std::move(phone); }()), QStringLiteral("Wrong code."));

    // An error about "whois" with "at" concerns another relay: nothing fails.
    auto one = me.whois(QStringLiteral("@Bob"));
    ASSERT_TRUE(until([&] { return me.waiting(QStringLiteral("whois:bob")); }));
    me._heard(Json{{"dir", "err"}, {"about", "whois"}, {"at", "elsewhere"}});
    EXPECT_TRUE(me.waiting(QStringLiteral("whois:bob")));
    me._heard(Json{{"dir", "err"}, {"about", "whois"}});
    // The error names no handle and carries no text: it fails the open whois all the same, and a
    // fixed sentence stands in for the text.
    EXPECT_EQ(error([&]() -> QCoro::Task<void> { co_await std::move(one); }()), QStringLiteral("That did not work."));
}

TEST_F(Profile, UsernamesAreClaimedGivenUpAndLookedUp) {
    Device &d = greeted([](AppState &s) { s.setFlag(QStringLiteral("me_used"), true); });
    Me &me = *d.me;
    directory.names.insert(QStringLiteral("bob"), QStringLiteral("00000000000000000000000000000001"));
    directory.keys.insert(QStringLiteral("00000000000000000000000000000001"), QStringLiteral("S0VZ"));

    EXPECT_EQ(error(me.claimUsername(QStringLiteral("Bob"))), QStringLiteral("@bob is taken."));
    waitFor(me.claimUsername(QStringLiteral("@Alice")));
    EXPECT_EQ(me.username(), QStringLiteral("alice"));
    EXPECT_EQ(waitFor(me.heldName()), me::nameKeyOf(QStringLiteral("alice")));

    const auto bob = waitFor(me.whois(QStringLiteral(" @BOB")));
    ASSERT_TRUE(bob.has_value());
    EXPECT_EQ(bob->first, QStringLiteral("00000000000000000000000000000001"));
    EXPECT_FALSE(waitFor(me.whois(QStringLiteral("nobody"))).has_value());
    directory.tweak = [](const QString &kind, Json &answer) {
        if (kind == u"whois")
            answer["contested"] = true;
    };
    // A contested answer counts as none. The name was found a moment ago, so an earlier result
    // must not be served here.
    EXPECT_FALSE(waitFor(me.whois(QStringLiteral("bob"))).has_value());
    directory.tweak = nullptr;

    waitFor(me.releaseUsername());
    EXPECT_FALSE(me.username().has_value());
    EXPECT_TRUE(d.state->choice(QStringLiteral("me_names_none"), QString()).contains(url));
    EXPECT_FALSE(waitFor(me.heldName()).has_value());
}

TEST_F(Profile, AHostedRelayWithoutTheNameClaimsItAndNotesATakenOne) {
    directory.names.insert(QStringLiteral("alice"), QStringLiteral("00000000000000000000000000000001"));
    Device &d = greeted([](AppState &s) {
        s.setFlag(QStringLiteral("me_used"), true);
        s.set(QStringLiteral("me_username"), QStringLiteral("alice"));
        s.set(QStringLiteral("me_relay"), QStringLiteral("wss://relay.example.org/hub"));
    });
    // The rest is checked without waiting, so the username and the note about it must be settled
    // by the time me_relay changes to this relay.
    ASSERT_TRUE(until([&] { return d.state->choice(QStringLiteral("me_relay"), QString()) == url; }));
    EXPECT_EQ(d.state->choice(QStringLiteral("me_username"), QStringLiteral("x")), QString());
    const auto taken = d.me->nameTaken();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->first, QStringLiteral("alice"));
    EXPECT_EQ(taken->second, url);
}

TEST_F(Profile, WordsPresenceForgetAndAdministratorRequests) {
    Device &d = device(QStringLiteral("w"));
    d.boot(url, false);
    Me &me = *d.me;
    // Runs of white space become one space and the ends are trimmed; the no-break and ideographic
    // spaces further down count as white space too.
    me.setProfile(std::nullopt, std::nullopt, QStringLiteral("  two\n\twords  "));
    EXPECT_EQ(me.status(), QStringLiteral("two words"));
    me.setProfile(std::nullopt, std::nullopt, QStringLiteral("two\u00A0\u3000words"));
    EXPECT_EQ(me.status(), QStringLiteral("two words"));
    QString emoji;
    // Each of these characters takes two UTF-16 units, so a limit counted in units would leave 40.
    // The 80 counts whole code points, which also keeps pairs from being cut in half.
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    me.setProfile(std::nullopt, std::nullopt, emoji);
    EXPECT_EQ(me.status().toUcs4().size(), 80);
    EXPECT_FALSE(d.state->choice(QStringLiteral("me_at_words"), QString()).isEmpty());
    me.setPresenceMode(QStringLiteral("busy"));
    me.setPresenceMode(QStringLiteral("gone"));
    EXPECT_EQ(me.presenceMode(), QStringLiteral("busy"));

    // Reviewer passwords never go to a relay that is not an official one.
    EXPECT_THROW(waitFor(me.admin(Json{{"dir", "admin-login"}, {"user", "u"}, {"pass", "p"}})), MeError);
    EXPECT_EQ(directory.count(QStringLiteral("admin-login")), 0);

    // Forgetting while the relay can't be reached clears here, and the
    // relay is told at its next greeting.
    d.state->set(QStringLiteral("me_links"), QStringLiteral(R"({"x":"al"})"));
    d.shutdown();
    // Port 1 on the loopback address stands for a relay that can't be reached. The links come back
    // from the stored setting at this boot.
    d.boot(QStringLiteral("ws://127.0.0.1:1/hub"), false);
    EXPECT_FALSE(d.me->links().isEmpty());
    EXPECT_EQ(error(d.me->forgetEverything()), QStringLiteral("The relay server can't be reached right now."));
    EXPECT_TRUE(d.me->links().isEmpty());
    // The error and the clearing both happen; forgetOwed() keeps the debt across the restart that
    // follows.
    EXPECT_TRUE(d.me->forgetOwed());
    d.shutdown();
    d.boot(url, false);
    d.me->setAwake(true);
    ASSERT_TRUE(until([&] { return directory.count(QStringLiteral("forget")) == 1 && !d.me->forgetOwed(); }));
}

// A relay's reply with a field of the wrong kind loses that field only: the
// rest of the reply still counts.
TEST_F(Profile, AFieldOfTheWrongKindLosesOnlyItself) {
    Device &d = greeted([](AppState &s) { s.setFlag(QStringLiteral("me_used"), true); });
    directory.other = [](const QString &kind, const Json &) -> std::optional<Json> {
        // The entries of locked carry until as a number and as a text. The total n is 40, and
        // friendsN() counts only the entry held for a friend, 15.
        if (kind == u"souls?")
            return Json{{"dir", "souls"},
                        {"n", 120},
                        {"got", 50},
                        {"why", "welcome"},
                        {"gift", "g1"},
                        {"locked", Json{{"n", 40}, {"list", Json::array({Json{{"n", 25}, {"until", 5}},
                                                                          Json{{"n", 15}, {"until", "friend"}, {"friend", "f1"}}})}}}};
        if (kind == u"shop-buy")
            return Json{{"dir", "shop-buy"}, {"ok", "yes"}, {"n", 700}};
        return std::nullopt;
    };
    d.me->askSouls();
    ASSERT_TRUE(until([&] { return d.me->souls() == 120; }));
    ASSERT_EQ(d.me->takeGifts().size(), 1u);
    ASSERT_TRUE(d.me->locked().has_value());
    EXPECT_EQ(d.me->locked()->n, 40);
    EXPECT_EQ(d.me->locked()->friendsN(), 15);

    // An "ok" that isn't true is a refusal, told in the shop's words.
    EXPECT_EQ(error(d.me->buy(QStringLiteral("np:brackets"))), QStringLiteral("The shop couldn't sell that just now."));
    // The refusal doesn't discard the balance that came with it: 700 replaces 120.
    EXPECT_EQ(d.me->souls(), 700);

    // A progress report of the name record whose state isn't a text changes nothing.
    d.state->set(QStringLiteral("me_name_chain"), QStringLiteral("sending"));
    d.me->_heard(Json{{"dir", "name-chain"}, {"state", 3}, {"op", 4}});
    EXPECT_EQ(d.state->choice(QStringLiteral("me_name_chain"), QString()), QStringLiteral("sending"));
}

// The profile gets no relay connection at all, so a reply can only come through the route, which
// echoes the kind it was asked as proof.
TEST_F(Profile, APhoneRouteCarriesRequestsWithoutTheRelay) {
    Me me;
    MemoryMeStore store;
    me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
    me.setPhoneRoute([](Json request) -> QCoro::Task<Json> { co_return Json{{"dir", "name"}, {"asked", request["dir"]}}; });
    const Json reply = waitFor(me._ask(Json{{"dir", "name"}}, QStringLiteral("name")));
    EXPECT_EQ(reply["asked"], "name");
    EXPECT_FALSE(store.flag(QStringLiteral("me_used")));
}

} // namespace

namespace {

// Makes a blob in the form the directory holds: the object's JSON sealed with the key, then
// base64. The device under test can open it only when it derives the same key.
QString sealedBlob(const QByteArray &key, const Json &object) {
    return QString::fromLatin1(NetCrypto::seal(key, stelvane::dumpJson(object)).toBase64());
}

class KeptBlobs : public Profile {};

TEST_F(KeptBlobs, TheKeptKeyLivesInTheSecretStore) {
    const QString plainKey(64, u'a');
    Device &d = greeted([&](AppState &s) { s.setFlag(QStringLiteral("me_used"), true); });
    // The greeting's pull of the kept lists made a key of its own; an
    // earlier version's device has only the plain one.
    ASSERT_TRUE(until([&] {
        // Without this wait the greeting's own pull could still store or use its key while the
        // test is replacing it.
        return directory.count(QStringLiteral("kept")) >= 1 && !d.me->waiting(QStringLiteral("kept:"));
    }));
    waitFor(d.phone.secretKeep(QStringLiteral("kept_key"), QString()));
    d.state->set(QStringLiteral("kept_key"), plainKey);
    // The 64 hex digits are 32 bytes, and the blob is sealed with a key derived from them under a
    // label. The label must match the one the device uses, or the blob won't open.
    const QByteArray key = NetCrypto::derive(NetCrypto::unhex(plainKey), QStringLiteral("kept lists"));
    directory.blobs.insert(QStringLiteral("kept"), sealedBlob(key, Json{{"inbox", Json::array()}}));
    const auto kept = waitFor(d.me->kept());
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->contains("inbox"));
    // Moved out of the plain settings into the sealed store.
    EXPECT_EQ(d.state->choice(QStringLiteral("kept_key"), QStringLiteral("x")), QString());
    EXPECT_EQ(waitFor(d.phone.secretRead(QStringLiteral("kept_key"))), plainKey);

    // A kept key of 63 characters is replaced: old blobs no longer open.
    waitFor(d.phone.secretKeep(QStringLiteral("kept_key"), QString(63, u'a')));
    // Hex digits come in pairs, so 63 of them make no whole number of bytes. A new key of 64 takes
    // their place, and the blob sealed with the old one yields nothing.
    EXPECT_FALSE(waitFor(d.me->kept()).has_value());
    EXPECT_EQ(waitFor(d.phone.secretRead(QStringLiteral("kept_key")))->size(), 64);
}

TEST_F(KeptBlobs, CurlCountersRefuseOlderRecords) {
    Device &d = greeted([](AppState &s) { s.setFlag(QStringLiteral("me_used"), true); });
    const QStringList words = stelvane::crypto::AccountCrypto::newWords();
    waitFor(d.phone.secretKeep(QStringLiteral("account_words"), words.join(u' ')));
    const QByteArray key = Me::curlKeyOf(words);
    // The counter is stored under a name made from the key, so two accounts on one device keep
    // separate counters.
    const QString seenName = Me::curlSeenName(key);
    EXPECT_NE(seenName, Me::curlSeenName(Me::curlKeyOf(stelvane::crypto::AccountCrypto::newWords())));
    d.state->set(seenName, QStringLiteral("7"));
    // The rows run in order and share one counter, which starts at 7, so each depends on the ones
    // before. 5 is older and refused, 7 is equal and taken, 9 is newer and raises the counter. The
    // text 12 and the number 0 are taken without moving it from 9.
    struct Case {
        Json n;
        bool taken;
        const char *seenAfter;
    } cases[] = {{5, false, "7"}, {7, true, "7"}, {9, true, "9"}, {"12", true, "9"}, {0, true, "9"}};
    for (const Case &c : cases) {
        directory.blobs.insert(QStringLiteral("curl-kept"), sealedBlob(key, Json{{"v", 1}, {"n", c.n}}));
        EXPECT_EQ(waitFor(d.me->curlKept()).has_value(), c.taken) << c.n.dump();
        EXPECT_EQ(d.state->choice(seenName, QString()), QString::fromLatin1(c.seenAfter));
    }
    directory.blobs.insert(QStringLiteral("curl-kept"), sealedBlob(key, Json{{"v", 1}, {"n", 3}}));
    // By now 9 has been seen, so 3 is older. With true the refusal is an exception instead of an
    // empty result.
    EXPECT_THROW(waitFor(d.me->curlKept(true)), MeError);

    // Two callers at once share one request.
    const int before = directory.count(QStringLiteral("curl-kept"));
    // Both calls start before either is awaited; the second finds the first one's request open and
    // joins it.
    auto one = d.me->curlKept();
    auto two = d.me->curlKept();
    waitFor(std::move(one));
    waitFor(std::move(two));
    EXPECT_EQ(directory.count(QStringLiteral("curl-kept")), before + 1);
}

// The key comes from the account words when there are any, and account_mine is read in their
// absence. Words that fail their check give no key at all, even with account_mine present.
TEST(MineKey, WordsFirstThenTheKeptKey) {
    Me me;
    QHash<QString, QString> secrets;
    me.secretRead = [&secrets](QString name) -> QCoro::Task<std::optional<QString>> {
        if (!secrets.contains(name))
            co_return std::nullopt;
        co_return secrets.value(name);
    };
    const QStringList words = stelvane::crypto::AccountCrypto::newWords();
    secrets.insert(QStringLiteral("account_words"), words.join(u' '));
    EXPECT_EQ(waitFor(me.mineKey()), Me::mineKeyOf(words));
    secrets.insert(QStringLiteral("account_mine"), QString(64, u'b'));
    QStringList broken = words;
    // Twelve words carry four checksum bits, so about one swap in sixteen still passes by chance;
    // the loop below deals with that.
    broken.swapItemsAt(0, 1);
    // The last word holds the checksum: try others until the words fail it.
    for (const char *last : {"zoo", "abandon", "able", "about", "above", "absent"}) {
        if (!stelvane::crypto::AccountCrypto::validWords(broken))
            break;
        broken[11] = QString::fromLatin1(last);
    }
    secrets.insert(QStringLiteral("account_words"), broken.join(u' '));
    EXPECT_FALSE(waitFor(me.mineKey()).has_value());
    secrets.remove(QStringLiteral("account_words"));
    // With the words gone the kept text is read as hex: 64 times b is 32 bytes of 0xbb.
    EXPECT_EQ(waitFor(me.mineKey()), QByteArray(32, char(0xbb)));
}

// The words read to make the key are wiped once used: a store hands each
// reader a text of its own, and none of it is left behind.
TEST(MineKey, TheWordsReadAreWipedOnceUsed) {
    Me me;
    const QString phrase = stelvane::crypto::AccountCrypto::newWords().join(u' ');
    me.secretRead = [&phrase](QString name) -> QCoro::Task<std::optional<QString>> {
        if (name != u"account_words")
            co_return std::nullopt;
        // A plain return would share its characters with phrase, and wiping them would destroy the
        // text the test still compares with.
        co_return stelvane::crypto::ownCopy(phrase);
    };
    // The phrase itself is in memory at this point, so the scan has to leave out the very text it
    // is given; a count of 0 is the baseline for the second scan.
    ASSERT_EQ(stelvane::testing::copiesInMemory(phrase).size(), 0);
    // Splitting makes separate words, so the expected key doesn't leave another copy of the whole
    // phrase.
    EXPECT_EQ(waitFor(me.mineKey()), Me::mineKeyOf(phrase.split(u' ')));
    EXPECT_EQ(stelvane::testing::copiesInMemory(phrase).size(), 0);
}

} // namespace

namespace {

class WatchAndLinks : public Profile {};

TEST_F(WatchAndLinks, WatchingJoinsAndListing) {
    Device &d = greeted([](AppState &s) {
        s.setFlag(QStringLiteral("me_used"), true);
        s.set(QStringLiteral("me_links"), QStringLiteral(R"({"x":"mine"})"));
    });
    Me &me = *d.me;
    // Commas, semicolons, line breaks and spaces, the ideographic one included, separate handles.
    // Leading @ signs go, letters become lower case, and @@AL is dropped as a repeat of al.
    EXPECT_EQ(Me::split(QStringLiteral("@Al, bo;cy\u3000@@AL\n dee")),
              (QStringList{QStringLiteral("al"), QStringLiteral("bo"), QStringLiteral("cy"), QStringLiteral("dee")}));
    // The greeting removed the stored link, as its answer listed none. Confirming it again makes
    // mine the user's own handle, which addWatch() leaves out.
    me._heard(Json{{"dir", "linked"}, {"p", "x"}, {"handle", "mine"}});
    directory.watches.clear();
    QStringList many;
    for (int i = 0; i < 900; ++i)
        many << QStringLiteral("h%1").arg(i);
    many << QStringLiteral("h1") << QStringLiteral("mine") << QStringLiteral("not a handle");
    // 903 entries go in and 900 count: the repeated h1, the user's own handle and the text with
    // spaces are left out.
    EXPECT_EQ(me.addWatch(QStringLiteral("x"), many), 900);
    ASSERT_TRUE(until([&] { return directory.watches.size() == 3; }));
    EXPECT_EQ(directory.watches[2]["add"].size(), 100u);
    EXPECT_EQ(me.addWatch(QStringLiteral("x"), {QStringLiteral("h5")}), 0);
    EXPECT_EQ(me.watched().front().h, QStringLiteral("h0"));

    const Json joined{{"dir", "joined"},
                      {"list", Json::array({toStd(me::handleKey(QStringLiteral("x"), QStringLiteral("h7"))), "other"})}};
    me._heard(joined);
    // The same news twice counts once, and the entry that matches nothing watched is ignored.
    me._heard(joined);
    EXPECT_EQ(me.joined().size(), 1u);
    EXPECT_EQ(me.unseen(), 1);
    me.markSeen();
    EXPECT_EQ(me.unseen(), 0);
    me.removeWatch(Watched{QStringLiteral("x"), QStringLiteral("h7")});
    EXPECT_TRUE(me.joined().empty());

    // The first confirmed link lists the user; after a choice by hand, not.
    me._heard(Json{{"dir", "linked"}, {"p", "github"}, {"handle", "al"}});
    EXPECT_TRUE(me.listed());
    waitFor(me.setListed(false));
    me._heard(Json{{"dir", "linked"}, {"p", "telegram"}, {"handle", "al"}});
    EXPECT_FALSE(me.listed());
    EXPECT_EQ(me.accounts().size(), 3);
}

TEST_F(WatchAndLinks, WatchListStopsAtFiveThousand) {
    Device &d = greeted([](AppState &s) {
        Json watch = Json::array();
        for (int i = 0; i < 4999; ++i)
            watch.push_back(toStd(QStringLiteral("x:w%1").arg(i)));
        s.set(QStringLiteral("me_watch"), QString::fromUtf8(stelvane::dumpJson(watch)));
    });
    // 4999 are stored, so one of the three still fits and the other two are dropped.
    EXPECT_EQ(d.me->addWatch(QStringLiteral("x"), {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}), 1);
}

TEST_F(WatchAndLinks, SignInPagesOpenOnlyOverHttps) {
    Device &d = greeted([](AppState &s) { s.setFlag(QStringLiteral("me_used"), true); });
    Me &me = *d.me;
    QStringList opened;
    auto opener = [&opened](QString url) -> QCoro::Task<bool> {
        opened << url;
        co_return true;
    };
    // Plain http, two other schemes, and https without a host: each is refused before the opener
    // runs, as the empty list after the loop shows.
    for (const char *bad : {"http://relay.example/signin", "file:///etc/passwd", "javascript:alert(1)", "https://"}) {
        directory.tweak = [bad](const QString &kind, Json &answer) {
            if (kind == u"link")
                answer["url"] = bad;
        };
        try {
            waitFor(me.signInWith(opener));
            ADD_FAILURE() << bad;
        } catch (const MeError &e) {
            EXPECT_EQ(e.sentence(), QStringLiteral("The relay gave a sign-in address that can't be opened safely."));
        }
    }
    EXPECT_TRUE(opened.isEmpty());

    directory.tweak = [](const QString &kind, Json &answer) {
        if (kind == u"link")
            answer["url"] = "https://relay.example/signin?s=1";
    };
    bool done = false;
    std::optional<Me::SignedIn> result;
    QString failure;
    // run has to stay a named local: the coroutine reads its captures through this closure each
    // time it resumes, so the closure must outlive it. done is set on failure too, which lets the
    // waits below end early.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto t = me.signInWith(opener);
            result = co_await std::move(t);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        done = true;
    };
    auto running = run();
    ASSERT_TRUE(until([&] { return !opened.isEmpty() || done; })) << failure.toStdString();
    ASSERT_FALSE(opened.isEmpty()) << failure.toStdString();
    EXPECT_EQ(opened.front(), QStringLiteral("https://relay.example/signin?s=1"));
    // This reply ends the sign-in, although signInWith() wasn't told a network. From about just
    // the text name is kept and the number n is dropped, hence a size of 1.
    me._heard(Json{{"dir", "linked"}, {"p", "discord"}, {"handle", "al#1"}, {"about", Json{{"name", "Al"}, {"n", 3}}}});
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->handle, QStringLiteral("al#1"));
    EXPECT_EQ(result->about.size(), 1);
    EXPECT_EQ(me.links().value(QStringLiteral("discord")), QStringLiteral("al#1"));

    EXPECT_THROW(waitFor(me.importFollows(QStringLiteral("github"))), MeError);
    EXPECT_EQ(directory.count(QStringLiteral("follows")), 0);
    EXPECT_FALSE(me::networkOf(QStringLiteral("mastodon")).profile(QStringLiteral("al")).has_value());
    EXPECT_EQ(me::networkOf(QStringLiteral("mastodon")).profile(QStringLiteral("al@masto.example")),
              QStringLiteral("https://masto.example/@al"));
    EXPECT_FALSE(me::networkOf(QStringLiteral("discord")).profile(QStringLiteral("al")).has_value());
}

TEST_F(WatchAndLinks, AnUnlinkThatCantBeToldIsOwed) {
    Device &d = device(QStringLiteral("u"));
    d.boot(QStringLiteral("ws://127.0.0.1:1/hub"), false);
    d.state->set(QStringLiteral("me_links"), QStringLiteral(R"({"x":"al","phone":"+15551234567"})"));
    d.shutdown();
    d.boot(QStringLiteral("ws://127.0.0.1:1/hub"), false);
    EXPECT_EQ(d.me->number(), QStringLiteral("+15551234567"));
    EXPECT_FALSE(d.me->accounts().contains(QStringLiteral("phone")));
    // unlink() ends without an error although nothing could be sent; the name goes into
    // me_dropped, the list that a later greeting works off.
    waitFor(d.me->unlink(QStringLiteral("x")));
    EXPECT_FALSE(d.me->links().contains(QStringLiteral("x")));
    EXPECT_EQ(d.state->choice(QStringLiteral("me_dropped"), QString()), QStringLiteral("x"));
}

} // namespace
