// Mastodon against a fake server on loopback: the kept session and its
// token, conversations, threads, direct statuses, the sentences shown and
// sign-out.

#include "quorvel_messaging/inbox/mastodon/mastodon.h"

#include "helper_rig.h"
#include "silent_port.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::NetworkDesk;
using testing::soonTrue;

// Drives the Mastodon inbox client against an HTTP server on loopback and checks both what the
// client shows and what it sent. FakeMastodon answers from fields the tests fill and notes each
// request before answering it. MastodonRig joins that server with an app state and a hash of
// secrets, from which its start() builds the client. A test keeps a session first, then starts,
// waits with soonTrue for what the first refresh brings, and awaits the user's actions one by one.
// The two tables of words and sentences need no server at all.
struct FakeMastodon {
    stelvane::web::HttpServer server;
    Json conversations = Json::array();
    // Keyed by the last segment of the path asked for; an id that isn't here is still answered
    // with 200, with a null body.
    QHash<QString, Json> statuses;
    // The same context goes out whichever status is asked about, so a test sets it just before the
    // load it is meant for.
    Json context = Json{{"ancestors", Json::array()}, {"descendants", Json::array()}};
    QList<stelvane::web::HttpRequest> seen;
    // Answers to be given one time, keyed by method and path with a space between, such as "POST
    // /api/v1/statuses". They win over the token check and the usual routes.
    QHash<QString, std::pair<int, Json>> once;

    FakeMastodon() {
        server.listen();
        // The handler captures this, so a FakeMastodon has to stay where it was built.
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            const auto &r = x->request();
            seen.append(r);
            const QString key = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path();
            auto reply = [&](int status, const Json &body) {
                x->respond(stelvane::web::HttpResponse::json(status, stelvane::dumpJson(body)));
            };
            // Status and body are copied out before the erase, which ends the entry the iterator
            // points to. The next request for the same key falls through to the usual routes.
            if (const auto it = once.find(key); it != once.end()) {
                const auto [status, body] = *it;
                once.erase(it);
                reply(status, body);
            } else if (r.header("authorization") != "Bearer tok") {
                reply(401, Json{{"error", "The access token is invalid"}});
            } else if (key == QLatin1String("GET /api/v1/conversations")) {
                reply(200, conversations);
            } else if (key.endsWith(QLatin1String("/context"))) {
                reply(200, context);
            } else if (key.startsWith(QLatin1String("GET /api/v1/statuses/"))) {
                reply(200, statuses.value(r.path().section(QLatin1Char('/'), -1)));
            } else if (key == QLatin1String("POST /api/v1/statuses")) {
                const auto body = stelvane::parseJson(r.body);
                // Each post comes back under the id s9 with the sent text as its content. The date
                // lies after those of the listed conversations, which is what lifts the chat to
                // the top.
                reply(200, Json{{"id", "s9"}, {"content", "<p>" + (*body)["status"].get<std::string>() + "</p>"},
                                {"created_at", "2026-02-01T00:00:00.000Z"}, {"visibility", "direct"},
                                {"account", {{"id", "1"}, {"acct", "me"}}}});
            } else {
                // Marking read and deleting land here: the tests look at the request itself, so an
                // empty object is answer enough.
                reply(200, Json::object());
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    // Matches come in the order they arrived, so last() is the newest request and size() tells
    // whether one was repeated.
    QList<stelvane::web::HttpRequest> to(const char *method, const QString &path) const {
        QList<stelvane::web::HttpRequest> out;
        for (const auto &r : seen)
            if (r.method == method && r.path() == path)
                out.append(r);
        return out;
    }
};

struct MastodonRig {
    NetworkDesk d;
    FakeMastodon server;
    QHash<QString, QString> secrets;
    std::unique_ptr<Mastodon> net;

    // Has to run before start(), which looks for the session in the app state.
    void keep(Json session) { d.app.set(QStringLiteral("mastodon_session"), QString::fromUtf8(stelvane::dumpJson(session))); }
    // The token sits in the session itself here; starting moves it out to the secrets. The id "1"
    // is what makes a status count as the user's own.
    Json session() { return Json{{"server", server.address().toStdString()}, {"me", "1"}, {"handle", "@me@x"}, {"token", "tok"}}; }
    void start() {
        Mastodon::Deps deps;
        // A name that was never kept reads as no value, not as an empty string. Both coroutines
        // reach the rig through this; net is the last member, so the client is gone before the
        // hash is.
        deps.secrets = {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                            const auto v = secrets.contains(name) ? std::optional(secrets.value(name)) : std::nullopt;
                            co_return v;
                        },
                        [this](QString name, QString value) -> QCoro::Task<void> {
                            secrets.insert(name, value);
                            co_return;
                        }};
        net = std::make_unique<Mastodon>(std::move(deps));
        // The end of start() doesn't mean the conversations are in, so tests wait for those with
        // soonTrue.
        waitFor(net->start(&d.app), 20000);
    }
};

// Without an avatar the key is left out altogether, not set to null.
Json account(const char *id, const char *acct, const char *display, const char *avatar = nullptr) {
    Json a{{"id", id}, {"acct", acct}, {"display_name", display}};
    if (avatar)
        a["avatar_static"] = avatar;
    return a;
}

TEST(MastodonTest, PlainWordsOfAStatus) {
    struct Case {
        Json status;
        QString words;
    };
    // Leading mentions are dropped and the rest is trimmed; paragraphs are parted by a blank line
    // and line breaks by a single one. Pictures are named when no words are left: a lone mention
    // with one attachment gives "Picture", empty content with three gives "3 pictures". An empty
    // object gives empty words.
    const QList<Case> cases{
        {Json{{"content", "<p><span class=\"h-card\"><a href=\"x\">@<span>alice</span></a></span> "
                          "<span class=\"h-card\"><a href=\"y\">@bob@other.example</a></span>  hello there </p>"}},
         QStringLiteral("hello there")},
        {Json{{"content", "<p>one</p><p>two</p>"}}, QStringLiteral("one\n\ntwo")},
        {Json{{"content", "a<br>b<br />c"}}, QStringLiteral("a\nb\nc")},
        {Json{{"content", "&amp;lt;b&gt; &quot;q&quot; &#39;s&#39;&nbsp;x"}}, QStringLiteral("<b> \"q\" 's' x")},
        {Json{{"content", "<p>@alice</p>"}, {"media_attachments", Json::array({Json::object()})}}, QStringLiteral("Picture")},
        {Json{{"content", ""}, {"media_attachments", Json::array({Json::object(), Json::object(), Json::object()})}},
         QStringLiteral("3 pictures")},
        {Json::object(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mastodonWords(c.status), c.words) << c.status.dump();

    // Which text wins depends on the status: for 401 and 422 the server's own error is shown,
    // while for 404 it is replaced, since "Record not found" would tell the user little. With no
    // error text, 403 and 429 have their own sentences and 500 is named by its number.
    struct Said {
        int status;
        std::optional<QString> error;
        QString sentence;
    };
    for (const Said &s : {Said{401, QStringLiteral("The access token is invalid"), QStringLiteral("The access token is invalid")},
                          Said{403, std::nullopt, QStringLiteral("Mastodon did not let Stelvane in. Sign in again.")},
                          Said{404, QStringLiteral("Record not found"), QStringLiteral("That server doesn't look like a Mastodon server.")},
                          Said{429, std::nullopt, QStringLiteral("Mastodon asks to slow down. Try again in a minute.")},
                          Said{500, std::nullopt, QStringLiteral("Mastodon answered 500.")},
                          Said{422, QStringLiteral("Validation failed"), QStringLiteral("Validation failed")}})
        EXPECT_EQ(Mastodon::plain(MastodonStatus(s.status, s.error)), s.sentence) << s.status;
}

// One rig goes through a whole session, and later steps lean on earlier ones: the reply target,
// the order of chats and the count of local ids all come from the sends before them.
TEST(MastodonTest, ListsConversationsAndPostsDirectReplies) {
    MastodonRig r;
    // c1 is unread with one other person, c2 has two others and a newer last status by the user,
    // and c3 has no people and no last status.
    r.server.conversations = Json::array({
        {{"id", "c1"}, {"unread", true},
         {"accounts", Json::array({account("2", "alice", "", "https://x/a.png")})},
         {"last_status", {{"id", "s1"}, {"content", "<p>hi</p>"}, {"created_at", "2026-01-02T00:00:00Z"},
                          {"account", account("2", "alice", "")}}}},
        {{"id", "c2"}, {"unread", false},
         {"accounts", Json::array({account("3", "bo", "Bo"), account("4", "cy@far", "")})},
         {"last_status", {{"id", "s2"}, {"content", "<p>yo</p>"}, {"created_at", "2026-01-03T00:00:00Z"},
                          {"account", account("1", "me", "Me")}}}},
        {{"id", "c3"}, {"accounts", Json::array()}},
    });
    r.keep(r.session());
    r.start();
    ASSERT_EQ(r.net->state(), InboxState::ready);
    // Starting moved the token into the secrets and wrote the session back without it.
    EXPECT_EQ(r.secrets.value(QStringLiteral("mastodon_token")), QStringLiteral("tok"));
    EXPECT_FALSE(r.d.app.choice(QStringLiteral("mastodon_session"), {}).contains(QStringLiteral("tok")));
    ASSERT_TRUE(soonTrue([&] { return r.net->chats().size() == 3; }));
    const auto chats = r.net->chats();
    // Newest first: c2 is from 3 January, c1 from the 2nd, and c3 without a date comes last. An
    // empty display name falls back to the account with an @, so Bo and cy@far give "Bo, @cy@far".
    EXPECT_EQ(chats[0].title, QStringLiteral("Bo, @cy@far"));
    EXPECT_TRUE(chats[0].group);
    EXPECT_TRUE(chats[0].mine);
    EXPECT_EQ(chats[1].title, QStringLiteral("@alice"));
    EXPECT_EQ(chats[1].avatar, QStringLiteral("https://x/a.png"));
    // The server gives just a yes or no for unread, which is shown as a count of 1.
    EXPECT_EQ(chats[1].unread, 1);
    EXPECT_EQ(chats[1].last, QStringLiteral("hi"));
    EXPECT_EQ(chats[2].title, QStringLiteral("Just you"));

    r.server.statuses.insert(QStringLiteral("s1"), Json{{"id", "s1"}, {"content", "<p>hi</p>"}, {"visibility", "direct"},
                                                       {"created_at", "2026-01-02T00:00:00Z"}, {"account", account("2", "alice", "Alice")}});
    // The public ancestor s0 must not show up in a private chat. Of s0, s00 and s1 two are left,
    // with the older s00 first.
    r.server.context = Json{{"ancestors", Json::array({{{"id", "s0"}, {"content", "public"}, {"visibility", "public"},
                                                        {"account", account("2", "alice", "")}},
                                                       {{"id", "s00"}, {"content", "<p>first</p>"}, {"visibility", "direct"},
                                                        {"created_at", "2026-01-01T00:00:00Z"}, {"account", account("1", "me", "")}}})},
                            {"descendants", Json::array()}};
    waitFor(r.net->load(QStringLiteral("c1"), false), 20000);
    auto thread = r.net->messagesOf(QStringLiteral("c1"));
    ASSERT_EQ(thread.size(), 2);
    EXPECT_EQ(thread[0].id, QStringLiteral("s00"));
    EXPECT_TRUE(thread[0].mine);
    EXPECT_EQ(thread[1].sender, QStringLiteral("Alice"));
    // A chat the client doesn't know is loaded without harm and doesn't ask for the thread of s1
    // again.
    waitFor(r.net->load(QStringLiteral("never"), false), 20000);
    EXPECT_EQ(r.server.to("GET", QStringLiteral("/api/v1/statuses/s1/context")).size(), 1);

    // The text is trimmed and the other person is mentioned in front, as a direct status reaches
    // those it mentions. The mention is cut again for showing, so the chat's last words are "hi",
    // not "@alice hi".
    waitFor(r.net->send(QStringLiteral("c1"), QStringLiteral("  hi  ")), 20000);
    const auto posts = r.server.to("POST", QStringLiteral("/api/v1/statuses"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(*stelvane::parseJson(posts[0].body),
              (Json{{"status", "@alice hi"}, {"visibility", "direct"}, {"in_reply_to_id", "s1"}}));
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c1")).last().id, QStringLiteral("s9"));
    EXPECT_EQ(r.net->chats()[0].id, QStringLiteral("c1"));
    EXPECT_EQ(r.net->chats()[0].last, QStringLiteral("hi"));
    // The reply target moves on to the status just posted: s9 now, where the first send answered
    // s1.
    waitFor(r.net->send(QStringLiteral("c1"), QStringLiteral("again")), 20000);
    EXPECT_EQ((*stelvane::parseJson(r.server.to("POST", QStringLiteral("/api/v1/statuses")).last().body))["in_reply_to_id"], "s9");
    // With nobody to mention and nothing to answer, the text goes out bare and the in_reply_to_id
    // key is absent.
    waitFor(r.net->send(QStringLiteral("c3"), QStringLiteral("solo")), 20000);
    EXPECT_EQ(*stelvane::parseJson(r.server.to("POST", QStringLiteral("/api/v1/statuses")).last().body),
              (Json{{"status", "solo"}, {"visibility", "direct"}}));

    r.server.once.insert(QStringLiteral("POST /api/v1/statuses"), {404, Json{{"error", "Record not found"}}});
    waitFor(r.net->send(QStringLiteral("c2"), QStringLiteral("lost")), 20000);
    // This is the fourth send of the test, and local ids count on across chats, hence local-4. The
    // unsent message stays in the thread, marked failed.
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c2")).last().id, QStringLiteral("local-4"));
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c2")).last().state, QStringLiteral("failed"));
    EXPECT_EQ(r.net->error(), QStringLiteral("That server doesn't look like a Mastodon server."));

    // Another's message is hidden here; an own one is deleted there.
    waitFor(r.net->deleteMessage(QStringLiteral("c1"), QStringLiteral("s1"), true), 20000);
    EXPECT_TRUE(r.server.to("DELETE", QStringLiteral("/api/v1/statuses/s1")).isEmpty());
    // The third argument was true for this message and is false for the next, yet this one stays
    // on the server and the next is deleted there: whose message it is decides.
    EXPECT_TRUE(r.net->localList(QStringLiteral("deleted_msg_c1")).contains(QStringLiteral("s1")));
    waitFor(r.net->deleteMessage(QStringLiteral("c1"), QStringLiteral("s9"), false), 20000);
    EXPECT_EQ(r.server.to("DELETE", QStringLiteral("/api/v1/statuses/s9")).size(), 1);

    // The second call finds nothing unread and sends nothing.
    waitFor(r.net->markRead(QStringLiteral("c1")), 20000);
    waitFor(r.net->markRead(QStringLiteral("c1")), 20000);
    EXPECT_EQ(r.server.to("POST", QStringLiteral("/api/v1/conversations/c1/read")).size(), 1);
    waitFor(r.net->deleteChat(QStringLiteral("c3")), 20000);
    EXPECT_EQ(r.server.to("DELETE", QStringLiteral("/api/v1/conversations/c3")).size(), 1);
    EXPECT_EQ(r.net->chats().size(), 2);

    waitFor(r.net->signOut(), 20000);
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    // Asked with "x" as the second argument, so that an empty answer can't simply be an empty
    // fallback.
    EXPECT_EQ(r.d.app.choice(QStringLiteral("mastodon_session"), QStringLiteral("x")), QString());
    EXPECT_EQ(r.secrets.value(QStringLiteral("mastodon_token")), QString());
}

// A slash or question mark in an id would otherwise change which resource is asked for: with
// "c/../x" put in as it is, a delete could reach another path.
TEST(MastodonTest, IdsFromTheServerStayOnePathSegment) {
    MastodonRig r;
    r.server.conversations = Json::array({
        {{"id", "c/../x"}, {"unread", true},
         {"accounts", Json::array({account("2", "alice", "Alice")})},
         {"last_status", {{"id", "s?1"}, {"content", "<p>hi</p>"}, {"created_at", "2026-01-02T00:00:00Z"},
                          {"account", account("2", "alice", "Alice")}}}},
    });
    r.keep(r.session());
    r.start();
    ASSERT_TRUE(soonTrue([&] { return r.net->chats().size() == 1; }));
    waitFor(r.net->load(QStringLiteral("c/../x"), false), 20000);
    waitFor(r.net->markRead(QStringLiteral("c/../x")), 20000);
    waitFor(r.net->deleteChat(QStringLiteral("c/../x")), 20000);
    QList<QByteArray> targets;
    // Compared as the targets were sent, where the escapes still show: the slash as %2F, the
    // question mark as %3F, with dots left alone.
    for (const auto &q : r.server.seen)
        targets.append(q.method + ' ' + q.target);
    for (const char *t : {"GET /api/v1/statuses/s%3F1/context", "GET /api/v1/statuses/s%3F1",
                          "POST /api/v1/conversations/c%2F..%2Fx/read", "DELETE /api/v1/conversations/c%2F..%2Fx"})
        EXPECT_TRUE(targets.contains(QByteArray(t))) << t << " among " << targets.join(", ").toStdString();
}

TEST(MastodonTest, NoUsableSessionMakesNoRequest) {
    // Nothing kept, no JSON, no server, no token. The secrets are empty as well, so the last case
    // finds no token there either. None of these is an error to show: the user is just signed out.
    for (const QString &kept : {QString(), QStringLiteral("not json"), QStringLiteral(R"({"me":"1","token":"tok"})"),
                                QStringLiteral(R"({"server":"https://x.example","me":"1"})")}) {
        MastodonRig r;
        r.d.app.set(QStringLiteral("mastodon_session"), kept);
        r.start();
        EXPECT_EQ(r.net->state(), InboxState::signedOut) << kept.toStdString();
        EXPECT_FALSE(r.net->error().has_value());
    }
    // A server in the clear never gets the token.
    MastodonRig r;
    Json s = r.session();
    s["server"] = "http://mastodon.example.org";
    r.keep(s);
    r.start();
    ASSERT_TRUE(soonTrue([&] { return r.net->error().has_value(); }));
    EXPECT_EQ(r.net->error(), QStringLiteral("The Mastodon server has to be reached over https"));
    EXPECT_TRUE(r.server.seen.isEmpty());
}


// A server that never takes the call is given up on after 10 seconds of
// dialling: the first refresh then says it can't be reached.
TEST(MastodonTest, AServerThatTakesNoCallIsGivenUpOnAfterTenSeconds) {
    // Made before the client, and gone after it, so that the wait for the connection runs on this
    // clock from beginning to end.
    stelvane::FakeClock clock;
    testing::SilentPort silent;
    MastodonRig r;
    Json s = r.session();
    s["server"] = silent.address().toStdString();
    r.keep(s);
    r.start();
    // Ready comes from the kept session alone; no answer from the server is needed for it.
    ASSERT_EQ(r.net->state(), InboxState::ready);
    // These 300 milliseconds are real time: they let the dialling begin while the fake clock
    // stands still.
    EXPECT_FALSE(soonTrue([&] { return r.net->error().has_value(); }, 300));
    // 9999 and then 1 make exactly 10000 milliseconds, so a limit that is shorter fails here and a
    // longer one fails below.
    clock.advance(9999);
    EXPECT_FALSE(soonTrue([&] { return r.net->error().has_value(); }, 300)) << "given up before 10 seconds";
    clock.advance(1);
    ASSERT_TRUE(soonTrue([&] { return r.net->error().has_value(); }, 3000)) << "still dialling after 10 seconds";
    EXPECT_EQ(r.net->error(), QStringLiteral("That server can't be reached just now."));
    r.net.reset();
}
} // namespace
} // namespace quorvel
