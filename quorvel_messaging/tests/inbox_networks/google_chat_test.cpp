// Google Chat against a fake Google on loopback: tokens and their failures,
// the sentences shown, pages of messages with their threads and names, the
// pause after rate limiting, and the user's actions.

#include "quorvel_messaging/inbox/google_chat/google_chat.h"

#include "helper_rig.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_error.h"

#include <QUrlQuery>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using stelvane::web::HttpResponse;
using testing::NetworkDesk;

// The scope that decides whether people's names are looked up; the lookup test signs in with it
// and without it.
const QString kDirectory = QStringLiteral("https://www.googleapis.com/auth/directory.readonly");

// Records each request, then answers from the queue for its method and path, or else with a
// standing answer. A call that nothing was prepared for gets 200 and an empty object, so an
// unexpected request doesn't fail by itself: tests count the recorded requests to catch it.
struct FakeGoogle {
    stelvane::web::HttpServer server;
    QList<stelvane::web::HttpRequest> seen;
    // Answers by "METHOD path", each used once, before the standing ones.
    QHash<QString, QList<HttpResponse>> once;
    Json token{{"access_token", "acc1"}, {"expires_in", 3600}};
    // Has no nextPageToken, so by default there is no older page to ask for.
    Json page = Json{{"messages", Json::array()}};

    FakeGoogle() {
        server.listen();
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            const auto &r = x->request();
            seen.append(r);
            // The query is not part of the key, so a first page and an older page of one space
            // share a queue.
            const QString key = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path();
            // A used-up list stays in the hash, and the emptiness check is what lets its path fall
            // back to the standing answer.
            if (auto it = once.find(key); it != once.end() && !it->isEmpty()) {
                x->respond(it->takeFirst());
            } else if (r.path() == QLatin1String("/token")) {
                x->respond(HttpResponse::json(200, stelvane::dumpJson(token)));
            } else if (r.method == "GET" && r.path().endsWith(QLatin1String("/messages"))) {
                x->respond(HttpResponse::json(200, stelvane::dumpJson(page)));
            } else if (r.method == "POST" && r.path().endsWith(QLatin1String("/messages"))) {
                // The name is fixed, so a sent message is known as spaces/A/messages/sent1
                // whatever its text was.
                x->respond(HttpResponse::json(
                    200, stelvane::dumpJson(Json{{"name", "spaces/A/messages/sent1"},
                                                 {"createTime", "2026-03-01T00:00:00Z"},
                                                 {"sender", {{"name", "users/111"}}},
                                                 {"text", "sent"}})));
            } else {
                x->respond(HttpResponse::json(200, "{}"));
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    // Compares the end of the path without the query, so "/messages" finds the requests of every
    // space, while "/messages/sent1" finds those about one message.
    QList<stelvane::web::HttpRequest> to(const QString &method, const QString &ending) const {
        QList<stelvane::web::HttpRequest> out;
        for (const auto &r : seen)
            if (r.method == method.toLatin1() && r.path().endsWith(ending))
                out.append(r);
        return out;
    }
};

HttpResponse failing(int status, const Json &body, const QByteArray &retryAfter = {}) {
    HttpResponse r = HttpResponse::json(status, stelvane::dumpJson(body));
    // Without a value the header is left out altogether, which lets tests cover an answer that
    // names no waiting time.
    if (!retryAfter.isEmpty())
        r.headers.set("retry-after", retryAfter);
    return r;
}

// Holds a GoogleChat and all it talks to. The network is declared last and so destroyed first,
// while the desk, the server and the secrets it was given are still there. The secret callbacks
// capture the rig's address, so a started rig must not be moved or copied.
struct GoogleRig {
    NetworkDesk d;
    FakeGoogle google;
    QHash<QString, QString> secrets{{QStringLiteral("googlechat_refresh"), QStringLiteral("ref1")}};
    std::unique_ptr<GoogleChat> net;

    // A sign-in restored from the session, as a build with an app id has.
    void start(const QString &clientId = QStringLiteral("client-1"), const QStringList &scopes = {}) {
        // The user's id is 111, so messages from users/111 count as the user's own.
        Json session{{"me", "111"}, {"scopes", Json::array()}};
        for (const QString &s : scopes)
            session["scopes"].push_back(s.toStdString());
        // Stored before the network starts, since starting is what restores the sign-in from it.
        d.app.set(QStringLiteral("googlechat_session"), QString::fromUtf8(stelvane::dumpJson(session)));
        GoogleChat::Deps deps;
        deps.clientId = clientId;
        deps.clientSecret = QStringLiteral("secret-1");
        deps.tokenUrl = google.base() + QStringLiteral("/token");
        deps.revokeUrl = google.base() + QStringLiteral("/revoke");
        deps.chatApi = google.base() + QStringLiteral("/v1");
        deps.peopleApi = google.base() + QStringLiteral("/people/v1");
        deps.secrets = {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                            const auto v = secrets.contains(name) ? std::optional(secrets.value(name)) : std::nullopt;
                            co_return v;
                        },
                        [this](QString name, QString value) -> QCoro::Task<void> {
                            secrets.insert(name, value);
                            co_return;
                        }};
        net = std::make_unique<GoogleChat>(std::move(deps));
        waitFor(net->start(&d.app), 20000);
    }
    // Puts two chats straight into the network without asking the server. The other chat is listed
    // first and has a time, while A has none, so a test can see A rise when something is sent
    // there.
    void space(int unread = 0, bool threaded = true) {
        InboxChat c;
        c.id = QStringLiteral("spaces/A");
        c.title = QStringLiteral("Plans");
        c.group = threaded;
        c.unread = unread;
        InboxChat b;
        b.id = QStringLiteral("spaces/B");
        b.title = QStringLiteral("Other");
        b.at = QDateTime::fromMSecsSinceEpoch(5000);
        net->setChats({b, c});
    }
};

Json chatMessage(const char *name, const char *sender, const char *time, Json more = Json::object()) {
    Json m{{"name", name}, {"sender", {{"name", sender}}}, {"createTime", time}};
    // Extra fields replace the default ones whole: a sender given here must carry its own name
    // again, as nothing is merged inside it.
    for (auto it = more.begin(); it != more.end(); ++it)
        m[it.key()] = *it;
    return m;
}

TEST(GoogleChatTest, WithoutAnAppIdItCannotSignInAndDoesNothing) {
    GoogleRig r;
    // The rig still holds a refresh token and a session, so the empty app id alone is what keeps
    // the network signed out.
    r.start(QString());
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    EXPECT_EQ(r.net->error(), QStringLiteral("This build has no Google app id yet, so Google Chat can't sign in here."));
    // Loading, sending and marking read come back quietly when signed out, whereas reacting
    // throws.
    waitFor(r.net->load(QStringLiteral("spaces/A"), false));
    waitFor(r.net->send(QStringLiteral("spaces/A"), QStringLiteral("hi")));
    waitFor(r.net->markRead(QStringLiteral("spaces/A")));
    r.net->watching(QStringLiteral("spaces/A"));
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("spaces/A")).isEmpty());
    EXPECT_THROW(waitFor(r.net->react(QStringLiteral("spaces/A"), QStringLiteral("spaces/A/messages/1"),
                                      QStringLiteral("👍"), false)),
                 GoogleChatRevoked);
    // Even the token address was not asked, although a refresh token was there to use.
    EXPECT_TRUE(r.google.seen.isEmpty());
}

TEST(GoogleChatTest, TokensAreReusedRefreshedAndRefused) {
    GoogleRig r;
    r.start();
    ASSERT_EQ(r.net->state(), InboxState::ready);
    EXPECT_EQ(waitFor(r.net->token()), QStringLiteral("acc1"));
    const auto posted = r.google.to(QStringLiteral("POST"), QStringLiteral("/token"));
    // Starting and the first token call together make a single request.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].body, "grant_type=refresh_token&refresh_token=ref1&client_id=client-1&client_secret=secret-1");
    EXPECT_EQ(posted[0].header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
    waitFor(r.net->token());
    EXPECT_EQ(r.google.to(QStringLiteral("POST"), QStringLiteral("/token")).size(), 1); // held until near its end
    // Gives no expires_in, so the network must settle on a lifetime itself: 3540 seconds, which is
    // 3600 less 60. The tolerance of 2 covers the time the test takes.
    r.google.token = Json{{"access_token", "acc2"}};
    // Passing true forces a refresh although acc1 has not run out yet.
    EXPECT_EQ(waitFor(r.net->token(true)), QStringLiteral("acc2"));
    const qint64 lasts = stelvane::Clock::instance().now().secsTo(r.net->accessUntil());
    EXPECT_NEAR(double(lasts), 3540.0, 2.0);

    // A 200 that lacks an access token counts as lost access, just like a refusal.
    r.google.token = Json{{"expires_in", 3600}};
    EXPECT_THROW(waitFor(r.net->token(true)), GoogleChatRevoked);
    // Both statuses from the token address mean that the sign-in is gone. The 500 below must stay
    // a plain status error, so that a fault on the server is not taken for a removed sign-in.
    for (int status : {400, 401}) {
        r.google.once[QStringLiteral("POST /token")] = {failing(status, Json{{"error", "invalid_grant"}})};
        EXPECT_THROW(waitFor(r.net->token(true)), GoogleChatRevoked) << status;
    }
    r.google.once[QStringLiteral("POST /token")] = {failing(500, Json::object())};
    try {
        waitFor(r.net->token(true));
        ADD_FAILURE() << "a 500 passed";
    } catch (const GoogleChatStatus &s) {
        EXPECT_EQ(s.status(), 500);
        // The body holds no message, so the text is made from the status alone.
        EXPECT_EQ(s.text(), QStringLiteral("Google Chat 500"));
    }
}

TEST(GoogleChatTest, A401IsTriedOnceMoreWithAFreshTokenAndAnswersDecode) {
    GoogleRig r;
    r.start();
    const QString url = r.google.base() + QStringLiteral("/v1/spaces/A/thing");
    // Two answers wait for one call: the 401 uses the first, and the repeat with a new token gets
    // the empty 200.
    r.google.once[QStringLiteral("GET /v1/spaces/A/thing")] = {failing(401, Json::object()),
                                                               HttpResponse::json(200, "")};
    EXPECT_EQ(waitFor(r.net->call("GET", url)), Json::object()); // an empty body is an empty map
    // One token for the first try and one forced by the 401.
    EXPECT_EQ(r.google.to(QStringLiteral("POST"), QStringLiteral("/token")).size(), 2);
    // A 200 whose body is not JSON also decodes to an empty object instead of throwing.
    r.google.once[QStringLiteral("GET /v1/spaces/A/thing")] = {HttpResponse::text(200, QStringLiteral("not json"))};
    EXPECT_EQ(waitFor(r.net->call("GET", url)), Json::object());
    // The second 401 has to end the call. A third try would find the queue empty, get the standing
    // 200 and land on the failure line.
    r.google.once[QStringLiteral("GET /v1/spaces/A/thing")] = {failing(401, Json::object()), failing(401, Json::object())};
    try {
        waitFor(r.net->call("GET", url));
        ADD_FAILURE() << "a second 401 passed";
    } catch (const GoogleChatStatus &s) {
        EXPECT_EQ(GoogleChat::plain(s), QStringLiteral("Google did not let Stelvane in. Sign in again."));
    }
    // The token answer was never changed, so the refreshed token is acc1 again; this checks the
    // form of the header on the repeated request.
    EXPECT_EQ(r.google.seen.last().header("authorization"), "Bearer acc1");
}

TEST(GoogleChatTest, ErrorBodiesAndTheirSentences) {
    GoogleRig r;
    r.start();
    const QString url = r.google.base() + QStringLiteral("/v1/x");
    // One error answer and what must come of it. The optional fields keep "nothing was given"
    // apart from an empty message or a wait of zero.
    struct Row {
        int status;
        Json body;
        QByteArray retryAfter;
        std::optional<QString> message;
        std::optional<qint64> wait;
        QString sentence;
    };
    // Shown for a 403 only when Google gives no reason of its own; the first row has one, and it
    // is shown instead.
    const QString org = QStringLiteral(
        "Google Chat refused. Your organisation may not allow Stelvane, or this isn't a Google Workspace account.");
    // The message is found in error.message, in error_description, or in error itself when that is
    // a plain string. A 429 shows the same sentence whatever its message says, and a Retry-After
    // that is a date gives no wait, whereas "120" gives 120 seconds. There is no 401 row, because
    // a 401 is tried again and would need two answers.
    const QList<Row> rows{
        {403, Json{{"error", {{"message", "Not in this domain"}}}}, {}, QStringLiteral("Not in this domain"), {},
         QStringLiteral("Not in this domain")},
        {403, Json::object(), {}, std::nullopt, {}, org},
        {400, Json{{"error_description", "Bad thing"}}, {}, QStringLiteral("Bad thing"), {}, QStringLiteral("Bad thing")},
        {400, Json{{"error", "plain_words"}}, {}, QStringLiteral("plain_words"), {}, QStringLiteral("plain_words")},
        {500, Json::object(), {}, std::nullopt, {}, QStringLiteral("Google answered 500.")},
        {429, Json{{"error", {{"message", "slow"}}}}, "120", QStringLiteral("slow"), 120,
         QStringLiteral("Google Chat asks to slow down. Stelvane will try again shortly.")},
        {429, Json::object(), "Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt, std::nullopt,
         QStringLiteral("Google Chat asks to slow down. Stelvane will try again shortly.")},
    };
    for (const Row &row : rows) {
        r.google.once[QStringLiteral("GET /v1/x")] = {failing(row.status, row.body, row.retryAfter)};
        try {
            waitFor(r.net->call("GET", url));
            ADD_FAILURE() << row.status;
        } catch (const GoogleChatStatus &s) {
            EXPECT_EQ(s.message(), row.message) << row.status;
            EXPECT_EQ(s.retryAfterSeconds(), row.wait) << row.status;
            EXPECT_EQ(GoogleChat::plain(s), row.sentence) << row.status;
        }
    }
    // An error from the web layer brings no status from Google, so its own text is not shown and
    // the sentence speaks of reaching Google.
    EXPECT_EQ(GoogleChat::plain(stelvane::web::WebError(QStringLiteral("refused"))),
              QStringLiteral("Google can't be reached just now."));
    EXPECT_EQ(GoogleChat::plain(GoogleChatRevoked()),
              QStringLiteral("Google no longer lets Stelvane into your Google Chat (the access was removed or ran out). "
                             "Sign in again."));
}

TEST(GoogleChatTest, ThePauseAfterRateLimitingDoublesUpTo600Seconds) {
    QList<qint64> run;
    qint64 pause = 0;
    // From 0 the pause starts at 30 and doubles to 480; the next doubling would be 960 and is held
    // at 600, where it stays.
    for (int i = 0; i < 7; ++i)
        run.append(pause = GoogleChat::nextBackoff(pause, std::nullopt));
    EXPECT_EQ(run, (QList<qint64>{30, 60, 120, 240, 480, 600, 600}));
    // A wait that Google names wins over the running pause, even when it is shorter, and the next
    // doubling starts from it: 5 becomes 10.
    EXPECT_EQ(GoogleChat::nextBackoff(600, 5), 5);
    EXPECT_EQ(GoogleChat::nextBackoff(5, std::nullopt), 10);

    GoogleRig r;
    r.start();
    r.space();
    // Names no waiting time, so the first pause is the starting 30 seconds.
    r.google.once[QStringLiteral("GET /v1/spaces/A/messages")] = {failing(429, Json::object())};
    // The load does not throw: the refusal shows only as a pause and an error sentence.
    waitFor(r.net->load(QStringLiteral("spaces/A"), false));
    ASSERT_TRUE(r.net->paused());
    EXPECT_NEAR(double(stelvane::Clock::instance().now().secsTo(*r.net->quietUntil())), 30.0, 2.0);
    // Counted once the pause has begun, so that the second load can be shown to add no request.
    const auto asked = r.google.seen.size();
    waitFor(r.net->load(QStringLiteral("spaces/A"), false)); // paused: nothing asked
    EXPECT_EQ(r.google.seen.size(), asked);
    EXPECT_EQ(r.net->error(), QStringLiteral("Google Chat asks to slow down. Stelvane will try again shortly."));
}

TEST(GoogleChatTest, APageBecomesMessagesWithTextsThreadsAndNames) {
    GoogleRig r;
    r.start();
    r.space();
    const QString a = QStringLiteral("spaces/A");
    // A send still going when the page comes stays after it.
    r.google.once[QStringLiteral("POST /v1/spaces/A/messages")] = {failing(500, Json::object())};
    // The send fails and leaves a local message, with the spaces around its text cut off.
    waitFor(r.net->send(a, QStringLiteral("  mine  ")));
    Json head = chatMessage("spaces/A/messages/1", "users/111", "2026-01-01T10:00:00Z",
                            Json{{"text", "Plan"}, {"thread", {{"name", "spaces/A/threads/t"}}}});
    // Has only formattedText, which must come out as plain words: the link keeps its label, a
    // mentioned user with no known name becomes "@someone", and the bold stars go. The underscores
    // inside the bold part stay, while those in snake_case_name are dropped. The sender is given
    // whole here to add a display name, whose outer spaces must go too.
    Json second = chatMessage("spaces/A/messages/2", "users/222", "2026-01-01T10:01:00Z",
                              Json{{"formattedText", "See <https://x.example/a|the doc> and <users/333>, *a _b_ c* snake_case_name"},
                                   {"sender", {{"name", "users/222"}, {"displayName", " Bea "}}},
                                   {"thread", {{"name", "spaces/A/threads/t"}}},
                                   {"emojiReactionSummaries",
                                    Json::array({Json{{"emoji", {{"unicode", "👍"}}}},
                                                 Json{{"emoji", {{"custom", "x"}}}, {"reactionCount", 3}},
                                                 Json{{"emoji", {{"unicode", "❤️"}}}, {"reactionCount", 2}}})}});
    // No display name is given, so the sender's name has to come from the People API. The second
    // attachment is nameless and gets a general label.
    Json third = chatMessage("spaces/A/messages/3", "users/444", "2026-01-01T10:02:00Z",
                             Json{{"text", "files"},
                                  {"thread", {{"name", "spaces/A/threads/t"}}},
                                  {"attachment", Json::array({Json{{"contentName", "a.pdf"}}, Json::object()})}});
    // There is no text at all, and the card list is enough for the message to read "Card", even
    // though it is empty.
    Json card = chatMessage("spaces/A/messages/4", "users/444", "2026-01-01T10:03:00Z", Json{{"cardsV2", Json::array()}});
    // Listed newest first, the order the request asks for; the network must turn it round, as the
    // checks below expect the oldest first.
    r.google.page = Json{{"messages", Json::array({card, third, second, head})}};
    // People come back under people/444 while the chat calls the same person users/444, so the
    // network has to match the two forms.
    r.google.once[QStringLiteral("GET /people/v1/people:batchGet")] = {HttpResponse::json(
        200, stelvane::dumpJson(Json{{"responses",
                                      Json::array({Json{{"requestedResourceName", "people/444"},
                                                        {"person",
                                                         {{"names", Json::array({Json{{"displayName", "Dan"}}})},
                                                          {"photos", Json::array({Json{{"url", "https://p/444"}}})}}}},
                                                   Json{{"requestedResourceName", "users/555"},
                                                        {"person", {{"names", Json::array({Json{{"displayName", "X"}}})}}}}})}}))};
    waitFor(r.net->load(a, false));
    const auto list = r.net->messagesOf(a);
    // Four messages from the page and the failed send, which is last.
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].text, QStringLiteral("Plan"));
    EXPECT_TRUE(list[0].mine);
    EXPECT_FALSE(list[0].replyTo);
    EXPECT_EQ(list[1].text, QStringLiteral("See the doc and @someone, a _b_ c snakecasename"));
    EXPECT_EQ(list[1].sender, QStringLiteral("Bea"));
    // Messages 1, 2 and 3 share a thread. The first of them starts it and replies to nothing, and
    // the later ones quote it; its sender is the user, hence "You".
    EXPECT_EQ(list[1].replyTo, QStringLiteral("spaces/A/messages/1"));
    EXPECT_EQ(list[1].quoteFrom, QStringLiteral("You"));
    EXPECT_EQ(list[1].thread, QStringLiteral("spaces/A/messages/1"));
    // Three summaries give two reactions: the custom emoji is left out, and a summary without a
    // count stands for one.
    ASSERT_EQ(list[1].reactions.size(), 2);
    EXPECT_EQ(list[1].reactions[0].count, 1);
    EXPECT_EQ(list[1].reactions[1].count, 2);
    EXPECT_EQ(list[2].text, QStringLiteral("files\n📎 a.pdf\n📎 Attachment"));
    EXPECT_EQ(list[2].sender, QStringLiteral("Dan")); // learned from the People API
    EXPECT_EQ(list[2].quoteText, QStringLiteral("Plan"));
    EXPECT_EQ(list[3].text, QStringLiteral("Card"));
    EXPECT_EQ(list[4].state, QStringLiteral("failed"));
    EXPECT_EQ(list[4].text, QStringLiteral("mine"));
    EXPECT_EQ(r.net->faceOf(QStringLiteral("users/444")), QStringLiteral("https://p/444"));
    EXPECT_EQ(r.net->faceOf(QStringLiteral("users/555")), std::nullopt);

    const auto looked = r.google.to(QStringLiteral("GET"), QStringLiteral("/people:batchGet"));
    // User 444 wrote two of the messages, yet one lookup is enough.
    ASSERT_EQ(looked.size(), 1);
    // The slash in the resource name is escaped, while the comma between the fields is sent as it
    // is.
    EXPECT_TRUE(looked[0].target.contains("resourceNames=people%2F444&personFields=names,photos")) << looked[0].target.constData();
    const auto paged = r.google.to(QStringLiteral("GET"), QStringLiteral("/v1/spaces/A/messages"));
    // Decoded fully, so the check doesn't depend on how the space was escaped.
    EXPECT_EQ(paged[0].query().queryItemValue(QStringLiteral("orderBy"), QUrl::FullyDecoded), QStringLiteral("createTime desc"));
    EXPECT_EQ(paged[0].query().queryItemValue(QStringLiteral("pageSize")), QStringLiteral("50"));

    // No next page was given: an older load asks nothing.
    const auto before = r.google.seen.size();
    waitFor(r.net->load(a, true));
    EXPECT_EQ(r.google.seen.size(), before);
}

TEST(GoogleChatTest, APageThatFailsLeavesItsTokenForTheNextTry) {
    GoogleRig r;
    r.start();
    r.space();
    const QString a = QStringLiteral("spaces/A");
    const QString b = QStringLiteral("spaces/B");
    const Json fine = chatMessage("spaces/A/messages/1", "users/222", "2026-01-01T10:00:00Z", Json{{"text", "one"}});
    // A message without a name makes the whole page fail, which is how this test breaks a load
    // after a good 200.
    const Json nameless{{"sender", {{"name", "users/222"}}}, {"text", "broken"}};
    // The failing page still carries a next token, so the test can tell whether the network kept
    // it too early.
    auto broken = [&](const char *token) {
        return HttpResponse::json(
            200, stelvane::dumpJson(Json{{"messages", Json::array({nameless})}, {"nextPageToken", token}}));
    };
    // Lists the page token of each request for a space, in the order they were made; a first page
    // shows as an empty string.
    auto tokens = [&](const QString &space) {
        QStringList out;
        for (const auto &q : r.google.to(QStringLiteral("GET"), QStringLiteral("/v1/") + space + QStringLiteral("/messages")))
            out.append(q.query().queryItemValue(QStringLiteral("pageToken")));
        return out;
    };

    // An older page that fails is asked for again with the same token.
    r.google.page = Json{{"messages", Json::array({fine})}, {"nextPageToken", "p2"}};
    waitFor(r.net->load(a, false));
    // Its token p3 must be dropped with the page, so the next older load asks with p2 again.
    r.google.once[QStringLiteral("GET /v1/spaces/A/messages")] = {broken("p3")};
    waitFor(r.net->load(a, true));
    EXPECT_EQ(r.net->error(), QStringLiteral("Google Chat sent a message without a name"));
    waitFor(r.net->load(a, true));
    EXPECT_EQ(tokens(a), (QStringList{QString(), QStringLiteral("p2"), QStringLiteral("p2")}));
    // The last load got the same message that was already there, and it must not appear twice.
    EXPECT_EQ(r.net->messagesOf(a).size(), 1);

    // A first load that fails leaves the chat unloaded: no older page yet.
    r.google.once[QStringLiteral("GET /v1/spaces/B/messages")] = {broken("q2")};
    waitFor(r.net->load(b, false));
    waitFor(r.net->load(b, true));
    // Just the first load reached the server. The older load asked for nothing, neither with q2
    // nor without a token.
    EXPECT_EQ(tokens(b), (QStringList{QString()}));
}

TEST(GoogleChatTest, PeopleAreLookedUpOnlyWithTheDirectoryScopeOrNone) {
    for (const bool withScope : {false, true}) {
        GoogleRig r;
        // The case of no scopes at all is covered by the page test above: its session lists none,
        // and the lookup is still made.
        r.start(QStringLiteral("client-1"), withScope ? QStringList{kDirectory} : QStringList{QStringLiteral("chat")});
        r.space();
        r.google.page = Json{{"messages", Json::array({chatMessage("spaces/A/messages/9", "users/9", "2026-01-01T10:00:00Z",
                                                                   Json{{"text", "x"}})})}};
        waitFor(r.net->load(QStringLiteral("spaces/A"), false));
        EXPECT_EQ(r.google.to(QStringLiteral("GET"), QStringLiteral("/people:batchGet")).size(), withScope ? 1 : 0);
        // The same in both runs: with the scope the lookup gets the standing empty object, which
        // holds no name, so the general word stays.
        EXPECT_EQ(r.net->messagesOf(QStringLiteral("spaces/A"))[0].sender, QStringLiteral("Someone"));
    }
}

TEST(GoogleChatTest, SendingReplyingReactingDeletingAndMarkingRead) {
    GoogleRig r;
    r.start();
    r.space(3);
    const QString a = QStringLiteral("spaces/A");
    // Text of spaces only is nothing to send, so it makes no request and leaves no local message.
    waitFor(r.net->send(a, QStringLiteral("   ")));
    EXPECT_TRUE(r.google.to(QStringLiteral("POST"), QStringLiteral("/messages")).isEmpty());

    waitFor(r.net->send(a, QStringLiteral(" hello ")));
    auto list = r.net->messagesOf(a);
    ASSERT_EQ(list.size(), 1);
    // The id that Google gave has taken the place of the local one.
    EXPECT_EQ(list[0].id, QStringLiteral("spaces/A/messages/sent1"));
    EXPECT_EQ(r.net->chats()[0].id, a); // moved to the top
    EXPECT_EQ(r.net->chats()[0].last, QStringLiteral("hello"));
    EXPECT_EQ(r.net->chats()[0].unread, 3);
    EXPECT_TRUE(r.net->chats()[0].mine);
    EXPECT_EQ(Json::parse(r.google.to(QStringLiteral("POST"), QStringLiteral("/messages"))[0].body), Json({{"text", "hello"}}));

    r.google.once[QStringLiteral("POST /v1/spaces/A/messages")] = {failing(500, Json::object())};
    // Replies to local-1, the id the first send had before Google named it. Google knows no such
    // message, so the text goes out without a thread.
    waitFor(r.net->reply(a, QStringLiteral("local-1"), QStringLiteral("again")));
    list = r.net->messagesOf(a);
    ASSERT_EQ(list.size(), 2);
    // The numbering goes on from the first send, whose local id has since been replaced.
    EXPECT_EQ(list[1].id, QStringLiteral("local-2"));
    EXPECT_EQ(list[1].state, QStringLiteral("failed"));
    EXPECT_EQ(r.net->error(), QStringLiteral("Google answered 500."));
    const auto reply = r.google.to(QStringLiteral("POST"), QStringLiteral("/messages")).last();
    EXPECT_FALSE(reply.query().hasQueryItem(QStringLiteral("messageReplyOption")));
    EXPECT_FALSE(Json::parse(reply.body).contains("thread"));

    // Reactions: adding raises and marks; removing one of one takes it away.
    const QString sent = QStringLiteral("spaces/A/messages/sent1");
    waitFor(r.net->react(a, sent, QStringLiteral("👍"), false));
    // The second add raises the count once more, so the later removal takes it from 2 to 1 and the
    // reaction stays, no longer marked as the user's.
    waitFor(r.net->react(a, sent, QStringLiteral("👍"), false));
    EXPECT_EQ(r.net->messagesOf(a)[0].reactions, (QList<InboxReaction>{{QStringLiteral("👍"), 2, true}}));
    // Google deletes a reaction by its own name, so removing one first searches for the user's
    // reaction with this emoji and then deletes what was found, here r1.
    r.google.once[QStringLiteral("GET /v1/spaces/A/messages/sent1/reactions")] = {
        HttpResponse::json(200, R"({"reactions":[{"name":"spaces/A/messages/sent1/reactions/r1"}]})")};
    waitFor(r.net->react(a, sent, QStringLiteral("👍"), true));
    EXPECT_EQ(r.net->messagesOf(a)[0].reactions, (QList<InboxReaction>{{QStringLiteral("👍"), 1, false}}));
    const auto find = r.google.to(QStringLiteral("GET"), QStringLiteral("/reactions")).last();
    EXPECT_EQ(find.query().queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded),
              QStringLiteral("emoji.unicode = \"👍\" AND user.name = \"users/me\""));
    EXPECT_EQ(r.google.to(QStringLiteral("DELETE"), QStringLiteral("/reactions/r1")).size(), 1);
    // The emoji stands between quotes in the search filter, so text that has a quote in it is
    // refused with an error for the user.
    EXPECT_THROW(waitFor(r.net->react(a, sent, QStringLiteral("\" OR 1"), true)), stelvane::UserError);

    // The table of reactions kept.
    InboxMessage m;
    m.reactions = {{QStringLiteral("❤️"), 1, true}};
    m.replyTo = QStringLiteral("x");
    // Taking away the last one removes the entry instead of leaving a count of zero.
    EXPECT_TRUE(GoogleChat::reacted(m, QStringLiteral("❤️"), true).reactions.isEmpty());
    // Taking away a reaction that isn't there changes nothing.
    EXPECT_EQ(GoogleChat::reacted(m, QStringLiteral("🎉"), true).reactions, m.reactions);
    // The other fields of the message, such as what it replies to, must come through the change.
    EXPECT_EQ(GoogleChat::reacted(m, QStringLiteral("🎉"), false).replyTo, QStringLiteral("x"));

    // Another's message is hidden here; one's own is deleted on Google.
    waitFor(r.net->deleteMessage(a, QStringLiteral("spaces/A/messages/other"), false));
    EXPECT_TRUE(r.google.to(QStringLiteral("DELETE"), QStringLiteral("/messages/other")).isEmpty());
    waitFor(r.net->deleteMessage(a, sent, true));
    EXPECT_EQ(r.google.to(QStringLiteral("DELETE"), QStringLiteral("/messages/sent1")).size(), 1);
    // The message left is the failed local one; the sent one went with its deletion.
    EXPECT_EQ(r.net->messagesOf(a).size(), 1);

    // Marking read: 0 at once, even though Google then refuses.
    r.google.once[QStringLiteral("PATCH /v1/users/me/spaces/A/spaceReadState")] = {failing(500, Json::object())};
    waitFor(r.net->markRead(a));
    // Was 3 from the rig's setup, and sending did not change it.
    EXPECT_EQ(r.net->chats()[0].unread, 0);
    const auto read = r.google.to(QStringLiteral("PATCH"), QStringLiteral("/spaceReadState"));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].query().queryItemValue(QStringLiteral("updateMask")), QStringLiteral("lastReadTime"));
    // The time is written in UTC, as the closing Z shows.
    EXPECT_TRUE(QString::fromStdString(Json::parse(read[0].body)["lastReadTime"].get<std::string>()).endsWith(QLatin1Char('Z')));
    // The count is already 0, so no second request goes out, even though Google refused the first.
    waitFor(r.net->markRead(a));
    EXPECT_EQ(r.google.to(QStringLiteral("PATCH"), QStringLiteral("/spaceReadState")).size(), 1);
}

TEST(GoogleChatTest, SigningOutForgetsTheSignInAndRevokesItsToken) {
    GoogleRig r;
    r.start();
    r.space();
    r.net->watching(QStringLiteral("spaces/A"));
    waitFor(r.net->signOut());
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    EXPECT_TRUE(r.net->chats().isEmpty());
    EXPECT_EQ(r.d.app.choice(QStringLiteral("googlechat_session"), QStringLiteral("x")), QString());
    // The revoke request may still be on its way when signing out returns, so the test waits for
    // it to arrive before reading its body.
    ASSERT_TRUE(testing::soonTrue([&] { return !r.google.to(QStringLiteral("POST"), QStringLiteral("/revoke")).isEmpty(); }));
    // The refresh token is what gets revoked, not an access token.
    EXPECT_EQ(r.google.to(QStringLiteral("POST"), QStringLiteral("/revoke"))[0].body, "token=ref1");
    EXPECT_EQ(r.secrets.value(QStringLiteral("googlechat_refresh")), QString());

    // Without a refresh token nothing is revoked.
    const auto seen = r.google.seen.size();
    waitFor(r.net->signOut());
    // Runs the events that are waiting, so that a request started late has a chance to show in the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.google.seen.size(), seen);
}

} // namespace
} // namespace quorvel
