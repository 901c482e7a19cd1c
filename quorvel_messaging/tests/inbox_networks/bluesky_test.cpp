// Bluesky against a fake personal data server on loopback: the kept
// session and its rotating refresh token, chat methods through the proxy
// header, one renewal for many expired requests, paced polls, sending and
// sign-out.

#include "quorvel_messaging/inbox/bluesky/bluesky.h"

#include "fake_pds.h"
#include "silent_port.h"
#include "helper_rig.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_error.h"

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::NetworkDesk;
using testing::soonTrue;

using testing::FakePds;
using testing::MemorySecrets;
using testing::Seen;

// Joins one Bluesky to a desk, a fake server, an in-memory secret store and a visibility the tests
// can switch. net is declared last so that it is destroyed first, while the things it was given
// still exist.
struct BlueskyRig {
    NetworkDesk d;
    FakePds pds;
    MemorySecrets secrets;
    Seen seen;
    std::unique_ptr<Bluesky> net;

    // Writes the session as JSON text under the key that Bluesky reads when it starts, so call
    // this before start().
    void keep(const Json &session) { d.app.set(QStringLiteral("bsky_session"), QString::fromUtf8(stelvane::dumpJson(session))); }
    // With withRefresh the token r0 lies in the session itself. Without it, and with nothing in
    // the secret store, there is no token to renew with.
    Json session(bool withRefresh = true) {
        Json s{{"pds", pds.address().toStdString()}, {"did", "did:plc:me"}, {"handle", "me.test"}};
        if (withRefresh)
            s["refresh"] = "r0";
        return s;
    }
    // Each call makes a new Bluesky over the same desk and secrets, so a second call acts like a
    // restart of the app. It returns once start() has finished, but the chat list may arrive
    // later, which is why the tests wait for it with soonTrue.
    void start() {
        net = std::make_unique<Bluesky>(Bluesky::Deps{secrets.secrets(), seen.visibility()});
        waitFor(net->start(&d.app), 20000);
    }
};

TEST(BlueskyTest, StartsFromTheKeptSessionAndKeepsTheRotatedTokenSecret) {
    BlueskyRig r;
    // Four shapes of conversation: a chat with one other person, one with two others and a deleted
    // last message, one with nobody else, and one without an id. The last is dropped, so three
    // chats are expected.
    r.pds.convos = Json::array({
        {{"id", "c1"}, {"unreadCount", 2},
         {"members", Json::array({{{"did", "did:plc:me"}}, {{"did", "did:b"}, {"displayName", "  "}, {"handle", "bo.test"}, {"avatar", "https://x/a.jpg"}}})},
         {"lastMessage", {{"text", "hey"}, {"sentAt", "2026-01-02T10:00:00.000Z"}, {"sender", {{"did", "did:b"}}}}}},
        {{"id", "c2"},
         {"members", Json::array({{{"did", "did:b"}, {"displayName", "Bo"}}, {{"did", "did:c"}}})},
         {"lastMessage", {{"$type", "chat.bsky.convo.defs#deletedMessageView"}, {"sentAt", "2026-01-03T10:00:00Z"},
                          {"sender", {{"did", "did:plc:me"}}}}}},
        {{"id", "c3"}, {"members", Json::array({{{"did", "did:plc:me"}}})}},
        {{"members", Json::array()}},
    });
    r.keep(r.session());
    r.start();
    ASSERT_EQ(r.net->state(), InboxState::ready);
    ASSERT_TRUE(soonTrue([&] { return r.net->chats().size() == 3; }));
    ASSERT_FALSE(r.pds.seen.isEmpty());
    // The renewal has to come first and carry the refresh token r0. The chat list after it carries
    // the access token a1 that the renewal gave.
    EXPECT_EQ(r.pds.seen[0].path(), QStringLiteral("/xrpc/com.atproto.server.refreshSession"));
    EXPECT_EQ(r.pds.seen[0].header("authorization"), QByteArray("Bearer r0"));
    const auto lists = r.pds.to(QStringLiteral("chat.bsky.convo.listConvos"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0].header("atproto-proxy").endsWith("#bsky_chat"));
    EXPECT_EQ(lists[0].header("authorization"), QByteArray("Bearer a1"));
    EXPECT_EQ(lists[0].query().queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
    // The rotated token lives in the secret store only.
    EXPECT_EQ(r.secrets.kept.value(QStringLiteral("bsky_refresh")), QStringLiteral("r1"));
    const QString kept = r.d.app.choice(QStringLiteral("bsky_session"), {});
    EXPECT_FALSE(kept.contains(QStringLiteral("refresh")));
    EXPECT_FALSE(kept.contains(QStringLiteral("r1")));

    const auto chats = r.net->chats();
    // Newest first: c2 was last written to on January 3 and c1 on January 2, while c3 has no last
    // message, so its time is 0 and it comes last.
    EXPECT_EQ(chats[0].id, QStringLiteral("c2"));
    // Two members besides did:plc:me make a group, which has no picture of its own. did:c has
    // neither a display name nor a handle and is shown as Someone.
    EXPECT_EQ(chats[0].title, QStringLiteral("Bo, Someone"));
    EXPECT_TRUE(chats[0].group);
    EXPECT_FALSE(chats[0].avatar.has_value());
    EXPECT_EQ(chats[0].last, QStringLiteral("Message deleted"));
    EXPECT_TRUE(chats[0].mine);
    // A display name of blanks counts as none, so the title falls back to the handle.
    EXPECT_EQ(chats[1].title, QStringLiteral("bo.test"));
    EXPECT_EQ(chats[1].avatar, QStringLiteral("https://x/a.jpg"));
    EXPECT_EQ(chats[1].unread, 2);
    EXPECT_EQ(chats[2].title, QStringLiteral("Just you"));
    EXPECT_EQ(chats[2].at.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(chats[2].last, QString());

    // A later start takes the token from the secret store.
    r.start();
    EXPECT_EQ(r.net->state(), InboxState::ready);
    // The kept session no longer holds a token, so r1 can only have come from the secret store.
    EXPECT_EQ(r.pds.to(QStringLiteral("com.atproto.server.refreshSession")).last().header("authorization"),
              QByteArray("Bearer r1"));
}

TEST(BlueskyTest, ExpiredRequestsShareOneRenewal) {
    BlueskyRig r;
    r.keep(r.session());
    r.start();
    // The list asked for at the start must reach the server before access expires, or that request
    // could be mixed up with the two made below.
    ASSERT_TRUE(soonTrue([&] { return !r.pds.to(QStringLiteral("chat.bsky.convo.listConvos")).isEmpty(); }));
    const int renewals = r.pds.generation;
    r.pds.expireAccess = true;
    r.pds.messages = Json::array({{{"id", "m1"}, {"text", "hi"}, {"sentAt", "2026-01-01T00:00:00Z"}, {"sender", {{"did", "did:b"}}}}});
    bool a = false, b = false;
    auto one = [&]() -> QCoro::Task<void> {
        co_await r.net->refresh();
        a = true;
    }();
    auto two = [&]() -> QCoro::Task<void> {
        co_await r.net->load(QStringLiteral("c1"), false);
        b = true;
    }();
    ASSERT_TRUE(soonTrue([&] { return a && b; }));
    // Both requests met the expired token, yet the generation rises by just 1. A second renewal
    // would use up a refresh token that the first had already replaced.
    EXPECT_EQ(r.pds.generation, renewals + 1);
    EXPECT_EQ(r.net->error(), std::nullopt);
    ASSERT_EQ(r.net->messagesOf(QStringLiteral("c1")).size(), 1);
    // The page was asked for again after the renewal, so its last request carries the server's
    // current access token.
    EXPECT_EQ(r.pds.to(QStringLiteral("chat.bsky.convo.getMessages")).last().header("authorization"),
              "Bearer " + r.pds.access.toUtf8());
    EXPECT_EQ(r.secrets.kept.value(QStringLiteral("bsky_refresh")), r.pds.refresh);
    EXPECT_TRUE(r.net->hasOlder(QStringLiteral("c1")));

    // A refusal after the renewal is reported, and the network stays ready.
    r.pds.refuseChats = true;
    // With chats refused even under a new token, a request renews once and then reports the
    // refusal. The rise of exactly 1 shows that it doesn't go on renewing.
    const int before = r.pds.generation;
    waitFor(r.net->refresh(), 20000);
    EXPECT_EQ(r.pds.generation, before + 1);
    EXPECT_EQ(r.net->error(), QStringLiteral("That handle and app password don't match."));
    EXPECT_EQ(r.net->state(), InboxState::ready);
}

TEST(BlueskyTest, StartFailuresAndTheSentencesShown) {
    {
        BlueskyRig r;
        r.start(); // nothing kept
        // Having no session is the normal state before the first sign-in: no error is shown and
        // the server is never called.
        EXPECT_EQ(r.net->state(), InboxState::signedOut);
        EXPECT_FALSE(r.net->error().has_value());
        EXPECT_TRUE(r.pds.seen.isEmpty());
    }
    {
        BlueskyRig r;
        r.keep(r.session(false)); // no token anywhere
        r.start();
        EXPECT_EQ(r.net->state(), InboxState::signedOut);
        EXPECT_FALSE(r.net->error().has_value());
    }
    {
        BlueskyRig r;
        // This answer serves a single request to the path. The status, error name and message all
        // appear in the sentence shown after the failed start.
        r.pds.once.insert(QStringLiteral("/xrpc/com.atproto.server.refreshSession"),
                          {400, Json{{"error", "ExpiredToken"}, {"message", "Token is gone"}}});
        r.keep(r.session());
        r.start();
        EXPECT_EQ(r.net->state(), InboxState::signedOut);
        EXPECT_EQ(r.net->error(), QStringLiteral("Sign in to Bluesky again: Bluesky 400 ExpiredToken Token is gone"));
    }
    {
        // A server in the clear gets no token.
        BlueskyRig r;
        Json s = r.session();
        s["pds"] = "http://pds.example.org";
        r.keep(s);
        r.start();
        EXPECT_EQ(r.net->state(), InboxState::signedOut);
        ASSERT_TRUE(r.net->error().has_value());
        EXPECT_TRUE(r.net->error()->startsWith(QStringLiteral("Sign in to Bluesky again: ")));
    }

    struct Case {
        int status;
        std::optional<QString> error;
        std::optional<QString> message;
        QString sentence;
    };
    // Known causes come first, whether told by the error name or by the message in either case.
    // AuthFactorTokenRequired keeps its own sentence although its status is 401. Otherwise the
    // server's message is shown, then the error name, and with neither the bare status.
    const QList<Case> cases{
        {400, QStringLiteral("AuthenticationRequired"), std::nullopt, QStringLiteral("That handle and app password don't match.")},
        {401, std::nullopt, QStringLiteral("Invalid password"), QStringLiteral("That handle and app password don't match.")},
        {403, std::nullopt, QStringLiteral("Bad token SCOPE"),
         QStringLiteral("This app password can't read direct messages. Make a new one with \"Allow access to your direct "
                        "messages\" ticked.")},
        {401, QStringLiteral("AuthFactorTokenRequired"), std::nullopt,
         QStringLiteral("Use an app password here, not your account's password.")},
        {429, QStringLiteral("RateLimitExceeded"), QStringLiteral("slow"), QStringLiteral("Bluesky asks to slow down. Try again in a minute.")},
        {400, QStringLiteral("InvalidRequest"), QStringLiteral("No such convo"), QStringLiteral("No such convo")},
        {400, QStringLiteral("InvalidRequest"), std::nullopt, QStringLiteral("InvalidRequest")},
        {500, std::nullopt, std::nullopt, QStringLiteral("Bluesky answered 500.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bluesky::plain(BlueskyStatus(c.status, c.error, c.message)), c.sentence) << c.status;
    // Absent parts leave no gap in the text: a status alone gives "Bluesky 500".
    EXPECT_EQ(BlueskyStatus(500, std::nullopt, std::nullopt).text(), QStringLiteral("Bluesky 500"));
    // A WebError that is no BlueskyStatus carries no answer from the server, so the sentence
    // speaks of reaching it.
    EXPECT_EQ(Bluesky::plain(stelvane::web::WebError(QStringLiteral("refused"))),
              QStringLiteral("Bluesky can't be reached just now."));

    struct Place {
        const char *url;
        bool ok;
    };
    // https may go to a named host, while plain http is allowed for loopback only, by name, IPv4
    // or IPv6. Loopback doesn't excuse another scheme such as ftp, and an empty address is
    // refused.
    for (const Place &p : {Place{"https://pds.example.org", true}, Place{"http://127.0.0.1:8080", true},
                           Place{"http://localhost:3000", true}, Place{"http://[::1]:1", true},
                           Place{"http://pds.example.org", false}, Place{"ftp://127.0.0.1", false}, Place{"", false}})
        EXPECT_EQ(network_http::mayCarryToken(QUrl(QString::fromLatin1(p.url))), p.ok) << p.url;
}

TEST(BlueskyTest, PollsByTheAppsViewAndTheOpenChat) {
    // The clock is faked before the rig exists, so that the polling timers follow it from the
    // start.
    stelvane::FakeClock clock;
    BlueskyRig r;
    r.keep(r.session());
    r.start();
    const QString list = QStringLiteral("chat.bsky.convo.listConvos");
    const QString page = QStringLiteral("chat.bsky.convo.getMessages");
    ASSERT_TRUE(soonTrue([&] { return r.pds.to(list).size() == 1; }));
    // Waits for the number of requests to be exactly n. Where a test expects false, the whole wait
    // is spent giving an early poll time to show itself.
    auto count = [&](const QString &m, int n) { return soonTrue([&] { return r.pds.to(m).size() == n; }, 3000); };
    // In view, the list is read every 20 seconds: nothing at 19999 ms, one request at 20000.
    clock.advance(19999);
    EXPECT_FALSE(count(list, 2));
    clock.advance(1);
    EXPECT_TRUE(count(list, 2));
    r.seen.set(false);
    // Out of view the pace falls to one read in 180 seconds, checked in the same way one
    // millisecond before and at the limit.
    clock.advance(179999);
    EXPECT_FALSE(count(list, 3));
    clock.advance(1);
    EXPECT_TRUE(count(list, 3));
    r.seen.set(true); // back in view: at once
    EXPECT_TRUE(count(list, 4));

    // An open chat has a faster poll of its own: each step of 4000 ms brings one more page of
    // messages.
    r.net->watching(QStringLiteral("c1"));
    clock.advance(4000);
    EXPECT_TRUE(count(page, 1));
    clock.advance(4000);
    EXPECT_TRUE(count(page, 2));
    r.seen.set(false);
    // Ten times the open chat's interval passes out of view without a page, so hiding the app
    // stops that poll rather than slowing it.
    clock.advance(40000);
    EXPECT_FALSE(count(page, 3));
    r.net->watching(std::nullopt);
}

TEST(BlueskyTest, SendsReadsDeletesAndSignsOut) {
    BlueskyRig r;
    r.pds.convos = Json::array({{{"id", "c1"}, {"unreadCount", 0}, {"members", Json::array({{{"did", "did:b"}}})}},
                                {{"id", "c2"}, {"unreadCount", 3}, {"members", Json::array({{{"did", "did:c"}}})}}});
    r.keep(r.session());
    r.start();
    ASSERT_TRUE(soonTrue([&] { return r.net->chats().size() == 2; }));
    // Text of blanks alone is dropped before any request. Other text is trimmed, so "  hi  " goes
    // out as "hi".
    waitFor(r.net->send(QStringLiteral("c1"), QStringLiteral("   ")), 20000);
    EXPECT_TRUE(r.pds.to(QStringLiteral("chat.bsky.convo.sendMessage")).isEmpty());
    waitFor(r.net->send(QStringLiteral("c1"), QStringLiteral("  hi  ")), 20000);
    const auto sent = r.pds.to(QStringLiteral("chat.bsky.convo.sendMessage"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(*stelvane::parseJson(sent[0].body), (Json{{"convoId", "c1"}, {"message", {{"text", "hi"}}}}));
    ASSERT_EQ(r.net->messagesOf(QStringLiteral("c1")).size(), 1);
    // The sent message is listed under the id m9, the same id that the deletion below passes to
    // the server.
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c1"))[0].id, QStringLiteral("m9"));
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("c1"))[0].mine);
    EXPECT_EQ(r.net->chats()[0].id, QStringLiteral("c1"));
    EXPECT_EQ(r.net->chats()[0].last, QStringLiteral("hi"));

    r.pds.once.insert(QStringLiteral("/xrpc/chat.bsky.convo.sendMessage"), {500, Json::object()});
    waitFor(r.net->send(QStringLiteral("c1"), QStringLiteral("again")), 20000);
    // A message the server refused stays in the chat under a local id, marked as failed, so the
    // text isn't lost.
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c1")).last().id, QStringLiteral("local-2"));
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c1")).last().state, QStringLiteral("failed"));
    EXPECT_EQ(r.net->error(), QStringLiteral("Bluesky answered 500."));

    waitFor(r.net->markRead(QStringLiteral("c1")), 20000); // nothing unread
    EXPECT_TRUE(r.pds.to(QStringLiteral("chat.bsky.convo.updateRead")).isEmpty());
    // c2 began with 3 unread messages, so here the server is told; c1 had none and caused no call.
    waitFor(r.net->markRead(QStringLiteral("c2")), 20000);
    EXPECT_EQ(r.pds.to(QStringLiteral("chat.bsky.convo.updateRead")).size(), 1);

    // The request is the one that deletes for oneself, even with true as the last argument.
    waitFor(r.net->deleteMessage(QStringLiteral("c1"), QStringLiteral("m9"), true), 20000);
    EXPECT_EQ(*stelvane::parseJson(r.pds.to(QStringLiteral("chat.bsky.convo.deleteMessageForSelf"))[0].body),
              (Json{{"convoId", "c1"}, {"messageId", "m9"}}));
    // Of the two messages m9 is gone, and the failed local-2 remains.
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c1")).size(), 1);
    // The first try to leave is answered 503 and the second goes through, so the chat disappears
    // only once the server has agreed.
    r.pds.once.insert(QStringLiteral("/xrpc/chat.bsky.convo.leaveConvo"), {503, Json::object()});
    waitFor(r.net->deleteChat(QStringLiteral("c2")), 20000);
    EXPECT_EQ(r.net->chats().size(), 2) << "a refused leave keeps the chat";
    EXPECT_EQ(r.net->error(), QStringLiteral("Bluesky answered 503."));
    waitFor(r.net->deleteChat(QStringLiteral("c2")), 20000);
    EXPECT_EQ(r.net->chats().size(), 1);

    // The token is copied before signing out, because signing out empties the secret store and the
    // check below still needs it.
    const QString refresh = r.pds.refresh;
    waitFor(r.net->signOut(), 20000);
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    EXPECT_EQ(r.net->step(), InboxStep::credentials);
    EXPECT_TRUE(r.net->chats().isEmpty());
    EXPECT_EQ(r.d.app.choice(QStringLiteral("bsky_session"), QStringLiteral("x")), QString());
    EXPECT_EQ(r.secrets.kept.value(QStringLiteral("bsky_refresh")), QString());
    // The server may hear of the sign-out after signOut() has returned, hence the wait. The
    // request carries the refresh token, not the access token.
    ASSERT_TRUE(soonTrue([&] { return !r.pds.to(QStringLiteral("com.atproto.server.deleteSession")).isEmpty(); }));
    EXPECT_EQ(r.pds.to(QStringLiteral("com.atproto.server.deleteSession"))[0].header("authorization"),
              "Bearer " + refresh.toUtf8());
}


// A server that never takes the call is given up on after 10 seconds of
// dialling, not after the answer's 20.
TEST(BlueskyTest, AServerThatTakesNoCallIsGivenUpOnAfterTenSeconds) {
    stelvane::FakeClock clock;
    testing::SilentPort silent;
    BlueskyRig r;
    Json s = r.session();
    s["pds"] = silent.address().toStdString();
    r.keep(s);
    // The rig's own start() would wait here for the end of dialling, which can't come until the
    // test moves the clock, so the start is run alongside instead.
    r.net = std::make_unique<Bluesky>(Bluesky::Deps{r.secrets.secrets(), r.seen.visibility()});
    bool done = false;
    // Sets the flag only after the start has ended in full. The flag is held by reference, so it
    // has to outlive the coroutine.
    auto starting = [](Bluesky *net, AppState *app, bool &finished) -> QCoro::Task<void> {
        auto t = net->start(app);
        co_await std::move(t);
        finished = true;
    };
    auto running = starting(r.net.get(), &r.d.app, done);
    Q_UNUSED(running);
    // The clock stands still during this short wait, which gives the start time to begin dialling
    // before the time is moved.
    EXPECT_FALSE(soonTrue([&] { return done; }, 300));
    // 9999 ms must not end the dialling and 1 more must, which puts the limit at exactly 10000.
    clock.advance(9999);
    EXPECT_FALSE(soonTrue([&] { return done; }, 300)) << "given up before 10 seconds";
    clock.advance(1);
    ASSERT_TRUE(soonTrue([&] { return done; }, 3000)) << "still dialling after 10 seconds";
    // Running out of time ends like a refused renewal: signed out, with a sentence that asks to
    // sign in again.
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    ASSERT_TRUE(r.net->error().has_value());
    EXPECT_TRUE(r.net->error()->startsWith(QStringLiteral("Sign in to Bluesky again: "))) << r.net->error()->toStdString();
}
} // namespace
} // namespace quorvel
