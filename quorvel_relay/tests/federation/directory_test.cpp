// Whois at another relay, questions from other relays, and home records
// published by accounts.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/federation/handles.h"

namespace quorvel::relay::testing {
namespace {

// Plays an account on this relay and the relay it is linked to. A test calls make() first and then
// linkVia(), whose socket shows what went out to the other relay and lets the test speak as that
// relay.
class DirectoryTest : public FedUnitTest {
protected:
    // For requests that are answered during the call. The callback writes to a local, so a later
    // answer would reach a variable that no longer exists; a question that goes to the other relay
    // needs askVia() or a longer-lived list.
    Json ask(const Json &request)
    {
        Json got;
        fedUnit->said(account.account(), request, [&](const Json &a) { got = a; }, {});
        return got;
    }
    // Sends a whois at the via relay; gives the question as it went out.
    Json askVia(MemorySocket *s, const char *name, std::vector<Json> &replies)
    {
        const size_t before = s->texts.size();
        // Replies may arrive long after this call, so the caller's list has to live until the
        // question is answered or has run out.
        fedUnit->said(account.account(), Json{{"dir", "whois"}, {"name", name}, {"at", "via.example"}},
                      [&](const Json &a) { replies.push_back(a); }, {});
        // Exactly one message must have gone out; otherwise the last text would not be this
        // question.
        EXPECT_EQ(s->texts.size(), before + 1);
        return s->texts.back();
    }

    TestKey account;
    TestKey viaKey;
};

TEST(Handles, TheUsernameRule)
{
    // Tidying trims the blanks, drops the leading @ signs and lowers the case.
    EXPECT_EQ(fed::Handles::tidy("  @@Bob.Smith "), "bob.smith");
    // The rule looks at the tidied name, so "@@Bob_1" passes. Three and twenty characters are
    // still allowed, while two and twenty-one in the list below are not.
    for (const char *good : {"bob", "@@Bob_1", "a.b.c", "01234567890123456789"})
        EXPECT_TRUE(fed::Handles::goodName(good)) << good;
    for (const char *bad : {"bo", "bo..b", "_bob", "admin", "ADMIN", "012345678901234567890", "bob smith", ""})
        EXPECT_FALSE(fed::Handles::goodName(bad)) << bad;
}

TEST_F(DirectoryTest, AWhoisAtTheViaRelayIsAskedAndItsAnswerChecked)
{
    make();
    MemorySocket *s = linkVia(viaKey);
    std::vector<Json> replies;
    const Json q = askVia(s, "@@Bob", replies);
    EXPECT_EQ(q["fed"], "whois");
    // The name goes out tidied, not as the account typed it.
    EXPECT_EQ(q["name"], "bob");

    TestKey bob;
    const Json home = homeRecordOf(bob, {"wss://via.example/hub"}, 1, stelvane::nowMs());
    // The answer carries the question's number q, which is how it finds its way back to the
    // waiting account.
    s->say(Json{{"fed", "whois"}, {"q", q["q"]}, {"id", bob.account().toStdString()},
                {"key", bob.publicKey().toBase64().toStdString()}, {"home", home}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["id"], bob.account().toStdString());
    EXPECT_EQ(replies[0]["home"], home);
    // The home record that came along has been kept in the book, not merely passed on.
    EXPECT_TRUE(fedUnit->book().of(bob.account()));
    // A late answer to the same number does nothing.
    s->say(Json{{"fed", "whois"}, {"q", q["q"]}, {"none", true}});
    EXPECT_EQ(replies.size(), 1u);

    // An id that is not its key's gives none without a reason.
    const Json q2 = askVia(s, "carol", replies);
    s->say(Json{{"fed", "whois"}, {"q", q2["q"]}, {"id", std::string(32, 'a')},
                {"key", bob.publicKey().toBase64().toStdString()}, {"home", home}});
    EXPECT_EQ(replies.back(), (Json{{"dir", "whois"}, {"name", "carol"}, {"at", "via.example"}, {"none", true}}));

    // A question not answered within 8 s ends "down".
    askVia(s, "dave", replies);
    // Moves the clock to the limit of 8000 ms. In contrast to the mismatched id above, this reply
    // does give a reason.
    clock.advance(8000);
    EXPECT_EQ(replies.back()["why"], "down");
}

TEST_F(DirectoryTest, WhoisRequestsThatCannotBeAskedAreAnsweredAtOnce)
{
    make();
    linkVia(viaKey);
    auto whois = [](Json name, const char *at) { return Json{{"dir", "whois"}, {"name", name}, {"at", at}}; };
    EXPECT_TRUE(fedUnit->takes(whois("bob", "x")));
    // Without "at" the whois is not taken here, since it names no other relay to ask.
    EXPECT_FALSE(fedUnit->takes(Json{{"dir", "whois"}, {"name", "bob"}}));
    // "bo" is too short to be a name, so the answer is known without asking.
    EXPECT_EQ(ask(whois("bo", "via.example")), (Json{{"dir", "whois"}, {"name", "bo"}, {"at", "via.example"}, {"none", true}}));
    // A name that is not even a string is handed back unchanged, so the account can match the
    // reply to its request.
    EXPECT_EQ(ask(whois(5, "via.example"))["name"], 5);
    EXPECT_EQ(ask(whois("bob", "other.example"))["why"], "off");

    // Lookups are counted, "off" ones too: the 121st in an hour is refused.
    for (int i = 1; i < 120; ++i)
        ask(whois("bob", "other.example"));
    // One lookup of this kind came before the loop and 119 ran in it, so this is number 121.
    EXPECT_EQ(ask(whois("bob", "other.example")),
              (Json{{"dir", "err"}, {"about", "whois"}, {"at", "other.example"}, {"err", "Too many lookups. Try again in a while."}}));
}

TEST_F(DirectoryTest, QuestionsFromAnotherRelay)
{
    make();
    MemorySocket *s = linkVia(viaKey);
    s->say(Json{{"fed", "whois"}, {"q", 4}, {"name", "bob"}});
    // No directory is set up here, so the plain answer is that there is none, and it gives no
    // reason.
    EXPECT_EQ(s->texts.back(), (Json{{"fed", "whois"}, {"q", 4}, {"none", true}}));
    for (int i = 0; i < 599; ++i)
        s->say(Json{{"fed", "whois"}, {"q", i}, {"name", "bob"}});
    // The first question and the 599 in the loop make 600, so this one is over the limit. It still
    // gets an answer, with "busy" as the reason.
    s->say(Json{{"fed", "whois"}, {"q", 601}, {"name", "bob"}});
    EXPECT_EQ(s->texts.back(), (Json{{"fed", "whois"}, {"q", 601}, {"none", true}, {"why", "busy"}}));

    s->say(Json{{"fed", "dir"}, {"q", 9}, {"said", Json{{"dir", "claim"}}}});
    EXPECT_EQ(s->texts.back()["ans"],
              (Json{{"dir", "err"}, {"about", "claim"}, {"err", "This relay keeps no usernames for yours."}}));
    const size_t before = s->texts.size();
    s->say(Json{{"fed", "dir"}, {"q", 10}, {"said", Json{{"dir", "watch"}}}});
    // Not every forwarded request is answered: a claim gets an error, a watch gets silence.
    EXPECT_EQ(s->texts.size(), before);
}

TEST_F(DirectoryTest, WithADirectoryRelayQuestionsAreAnsweredThroughItAndFromTheLastHoursAnswers)
{
    FedConfig c = viaConfig();
    // The linked relay now has two parts: it asks this relay and is also the directory that this
    // relay asks. Both kinds of message therefore pass over the same socket.
    c.directoryRelay = c.via;
    make(c);
    MemorySocket *s = linkVia(viaKey);
    TestKey bob;
    s->say(Json{{"fed", "whois"}, {"q", 5}, {"name", "Bob"}});
    const Json asked = s->texts.back();
    ASSERT_EQ(asked["fed"], "whois");
    EXPECT_EQ(asked["name"], "bob");
    // The relay asks under a number of its own and answers the first question under 5, so the two
    // numbers must not be mixed up.
    s->say(Json{{"fed", "whois"}, {"q", asked["q"]}, {"id", bob.account().toStdString()},
                {"key", bob.publicKey().toBase64().toStdString()}});
    EXPECT_EQ(s->texts.back(), (Json{{"fed", "whois"}, {"q", 5}, {"id", bob.account().toStdString()},
                                     {"key", bob.publicKey().toBase64().toStdString()}}));

    // The directory relay does not answer: the cached answer stands in.
    s->say(Json{{"fed", "whois"}, {"q", 6}, {"name", "bob"}});
    // The stored answer is not used at once: the directory is given its full 8000 ms first.
    clock.advance(8000);
    EXPECT_EQ(s->texts.back(), (Json{{"fed", "whois"}, {"q", 6}, {"id", bob.account().toStdString()},
                                     {"key", bob.publicKey().toBase64().toStdString()}}));
    s->say(Json{{"fed", "whois"}, {"q", 7}, {"name", "carol"}});
    clock.advance(8000);
    // Nothing was stored for carol, so the same wait ends in "down".
    EXPECT_EQ(s->texts.back(), (Json{{"fed", "whois"}, {"q", 7}, {"none", true}, {"why", "down"}}));
}

TEST_F(DirectoryTest, SharedRequestsArePassedToTheDirectoryRelay)
{
    FedConfig c = viaConfig();
    c.directoryRelay = c.via;
    make(c);
    MemorySocket *s = linkVia(viaKey);
    EXPECT_TRUE(fedUnit->takes(Json{{"dir", "claim"}, {"name", "bob"}}));
    // Not every directory request is shared: "move" is not taken even with a directory relay.
    EXPECT_FALSE(fedUnit->takes(Json{{"dir", "move"}}));

    std::vector<Json> replies;
    auto say = [&](const Json &request) {
        fedUnit->said(account.account(), request, [&](const Json &a) { replies.push_back(a); }, {});
    };
    say(Json{{"dir", "claim"}, {"name", "@Bob"}});
    const Json asked = s->texts.back();
    ASSERT_EQ(asked["fed"], "dir");
    // The relay adds the account's id as "from" and tidies the name before it passes the request
    // on.
    EXPECT_EQ(asked["said"], (Json{{"dir", "claim"}, {"from", account.account().toStdString()}, {"name", "bob"}}));
    const Json ans = {{"dir", "claim"}, {"ok", true}};
    s->say(Json{{"fed", "dir"}, {"q", asked["q"]}, {"ans", ans}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.back(), ans);

    // A whois answer is kept for when the directory relay is away; its home
    // goes unless it is the named account's.
    TestKey bob, carol;
    say(Json{{"dir", "whois"}, {"name", "bob"}});
    // A genuine record, but carol's, attached to an answer about bob. It must not reach the
    // account as bob's home.
    const Json home = homeRecordOf(carol, {c.via}, 1, stelvane::nowMs());
    const Json whois = {{"dir", "whois"}, {"name", "bob"}, {"id", bob.account().toStdString()},
                        {"key", bob.publicKey().toBase64().toStdString()}};
    Json withHome = whois;
    withHome["home"] = home;
    s->say(Json{{"fed", "dir"}, {"q", s->texts.back()["q"]}, {"ans", withHome}});
    EXPECT_EQ(replies.back(), whois);
    say(Json{{"dir", "whois"}, {"name", "bob"}});
    clock.advance(8000);
    // The stored copy stands in here, and it too is without the foreign home.
    EXPECT_EQ(replies.back(), whois);
    say(Json{{"dir", "claim"}, {"name", "bob"}});
    clock.advance(8000);
    // A claim is not answered from an earlier success. With the directory silent it ends in an
    // error, although a claim for the same name went through before.
    EXPECT_EQ(replies.back()["dir"], "err");
    EXPECT_EQ(replies.back()["about"], "claim");
    say(Json{{"dir", "whois"}, {"name", "no"}});
    // The clock was not moved, so this came at once: "no" is too short to be asked about.
    EXPECT_EQ(replies.back(), (Json{{"dir", "whois"}, {"name", "no"}, {"none", true}}));
}

TEST_F(DirectoryTest, AnAccountPublishesItsOwnRecordAndAsksOnlyAboutItself)
{
    make();
    const qint64 now = stelvane::nowMs();
    const Json rec = homeRecordOf(account, {"wss://via.example/hub"}, 3, now);
    const Json answer = ask(Json{{"dir", "home"}, {"rec", rec}});
    EXPECT_EQ(answer, (Json{{"dir", "home"}, {"a", account.account().toStdString()}, {"ok", true}, {"n", 3}}));
    EXPECT_TRUE(fedUnit->book().isOwn(account.account()));
    // Again: held, and still ok.
    EXPECT_EQ(ask(Json{{"dir", "home"}, {"rec", rec}})["ok"], true);

    // The record says 4 but carries the signature made for 3, so the signature no longer fits its
    // contents.
    Json forged = homeRecordOf(account, {"wss://via.example/hub"}, 4, now);
    forged["s"] = rec["s"];
    EXPECT_EQ(ask(Json{{"dir", "home"}, {"rec", forged}})["err"], "bad");
    // Properly signed and with a higher number, but dated 301 seconds ahead, which is enough to
    // refuse it.
    EXPECT_EQ(ask(Json{{"dir", "home"}, {"rec", homeRecordOf(account, {"wss://via.example/hub"}, 5, now + 301000)}})["err"],
              "bad");

    // The record numbered 3 is still the one held, so neither refused record replaced it.
    EXPECT_EQ(ask(Json{{"dir", "home?"}, {"a", account.account().toStdString()}})["rec"], rec);
    TestKey other;
    // The other account's record really is in the book. The "none" that follows therefore comes
    // from who is asking, not from a missing record.
    ASSERT_TRUE(fedUnit->book().keep(recordOf(homeRecordOf(other, {"wss://x.example/hub"}, 1, now)), false));
    EXPECT_EQ(ask(Json{{"dir", "home?"}, {"a", other.account().toStdString()}}),
              (Json{{"dir", "home?"}, {"a", other.account().toStdString()}, {"none", true}}));
}

TEST_F(DirectoryTest, TheRecordGateMetersEachSource)
{
    make();
    const qint64 now = stelvane::nowMs();
    TestKey one;
    const Json rec = homeRecordOf(one, {"wss://x.example/hub"}, 1, now);
    // The gate names its result exactly, while an account that publishes sees just "ok" or "bad".
    // The second argument is the source that the meter counts against.
    EXPECT_EQ(fedUnit->_takeRecord(rec, "relay:u:wss://x.example/hub"), "kept");
    EXPECT_EQ(fedUnit->_takeRecord(rec, "relay:u:wss://x.example/hub"), "held");
    EXPECT_EQ(fedUnit->_takeRecord(homeRecordOf(one, {"wss://x.example/hub"}, 2, now + 301000), "s"), "future");
    EXPECT_EQ(fedUnit->_takeRecord(Json::array(), "s"), "shape");

    // Five a second from one account at 600 an hour; the sixth is busy.
    std::vector<std::unique_ptr<TestKey>> keys;
    // Each round uses a fresh key, so no record is "held" and the meter alone can stop the sixth.
    for (int i = 0; i < 6; ++i) {
        keys.push_back(std::make_unique<TestKey>());
        const QString r = fedUnit->_takeRecord(homeRecordOf(*keys.back(), {"wss://x.example/hub"}, 1, now), "someone");
        EXPECT_EQ(r, i < 5 ? "kept" : "busy") << i;
    }
    // The sixth key's record was turned away as busy, so it is not held yet, and the signature put
    // on it belongs to another key.
    Json bad = homeRecordOf(*keys.back(), {"wss://x.example/hub"}, 1, now);
    bad["s"] = rec["s"];
    // A second later the source has room again, so the bad signature is what decides and not the
    // meter.
    clock.advance(1000);
    EXPECT_EQ(fedUnit->_takeRecord(bad, "someone"), "signature");
}

} // namespace
} // namespace quorvel::relay::testing
