// Teams against a fake identity platform and Graph on loopback: tokens and
// their sentences, pages of messages from Graph's HTML, pictures fetched
// only from Graph itself into an owner-only folder, and the user's actions.

#include "quorvel_messaging/inbox/teams/teams.h"

#include "quorvel_messaging/inbox/network_http.h"

#include "helper_rig.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_error.h"

#include <QFileInfo>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;
using testing::NetworkDesk;
using testing::soonTrue;

// One loopback server plays both the identity platform and Graph, and picks its answer by the end
// of the path. Each request goes into seen before it is answered, so tests can count calls and
// read what was sent. token and page are turned into JSON when a request arrives, so a test may
// change them between two loads.
struct FakeGraph {
    stelvane::web::HttpServer server;
    QList<stelvane::web::HttpRequest> seen;
    // The lifetime comes as a string, as the code under test must accept it. The refresh token
    // differs from the rig's ref1, so a test can tell whether the new one was stored.
    Json token{{"access_token", "acc1"}, {"refresh_token", "ref2"}, {"expires_in", "3599"}};
    Json page = Json{{"value", Json::array()}};
    // Answers for a single request, keyed by the whole path. They go before the usual routes and
    // ignore the method: an entry for a /messages path is used up by whichever GET or POST comes
    // first.
    QHash<QString, stelvane::web::HttpResponse> once;

    FakeGraph() {
        server.listen();
        // The handler captures this, so the object has to stay where it was built.
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [this](stelvane::web::HttpExchange *x) {
            const auto &r = x->request();
            seen.append(r);
            const QString path = r.path();
            if (const auto it = once.find(path); it != once.end()) {
                // Copied first, because erasing the entry ends the life of what the iterator
                // points at.
                const auto answer = *it;
                once.erase(it);
                x->respond(answer);
            } else if (path.endsWith(QLatin1String("/oauth2/v2.0/token"))) {
                x->respond(stelvane::web::HttpResponse::json(200, stelvane::dumpJson(token)));
            } else if (path.contains(QLatin1String("hostedContents"))) {
                stelvane::web::HttpResponse picture;
                picture.body = "PNGDATA";
                x->respond(picture);
            } else if (path.endsWith(QLatin1String("/messages")) && r.method == "GET") {
                // Each chat gets the same page, since the chat id in the path is not looked at.
                x->respond(stelvane::web::HttpResponse::json(200, stelvane::dumpJson(page)));
            } else if (path.endsWith(QLatin1String("/messages")) && r.method == "POST") {
                // The answer is fixed whatever was posted: id m-sent and content "sent". A test
                // can therefore tell text taken from the answer from text the user typed.
                x->respond(stelvane::web::HttpResponse::json(
                    201, stelvane::dumpJson(Json{{"id", "m-sent"}, {"createdDateTime", "2026-03-01T00:00:00Z"},
                                                 {"from", {{"user", {{"id", "me"}}}}},
                                                 {"body", {{"contentType", "text"}, {"content", "sent"}}}})));
            } else {
                // Reactions, deletes, read marks and the next page all end here. An empty object
                // has no "value", so a next page adds no messages.
                x->respond(stelvane::web::HttpResponse::json(200, "{}"));
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    // Matches the end of the path for any method, in order of arrival. The list holds copies, so
    // it doesn't grow with later requests; call again for a fresh count.
    QList<stelvane::web::HttpRequest> to(const QString &ending) const {
        QList<stelvane::web::HttpRequest> out;
        for (const auto &r : seen)
            if (r.path().endsWith(ending))
                out.append(r);
        return out;
    }
};

// Builds a signed-in Teams on top of the fake server. net is declared last and so destroyed first,
// while the server, the secrets and the desk it was given still exist. The secret callbacks
// capture this, so the rig must not move after start().
struct TeamsRig {
    NetworkDesk d;
    FakeGraph graph;
    QHash<QString, QString> secrets{{QStringLiteral("teams_refresh"), QStringLiteral("ref1")}};
    bool keepFails = false; // the secret store refuses to keep
    std::unique_ptr<Teams> net;

    QString pictures() const { return d.desk.filePath(QStringLiteral("cache/quorvel-teams")); }
    // The session is written before Teams starts, so it begins as a signed-in user instead of
    // asking for a sign-in. Its id "me" is the one the tests use for the user's own messages and
    // reactions, and "Me Here" is the name expected in quotes of them. Anything a test changes in
    // the graph's page must be set before the load that reads it, not before this call.
    void start(const QString &appId = QStringLiteral("app-1")) {
        d.app.set(QStringLiteral("teams_session"), QStringLiteral(R"({"me":"me","tenant":null,"account":"Me Here"})"));
        Teams::Deps deps;
        deps.appId = appId;
        // Both addresses lead to the same server; the prefixes /organizations and /v1.0 keep the
        // two services apart in the recorded paths.
        deps.authority = graph.base() + QStringLiteral("/organizations");
        deps.graph = graph.base() + QStringLiteral("/v1.0");
        // The names and values are taken by value, so each coroutine owns its copy in its own
        // frame and doesn't depend on the caller's strings.
        deps.secrets = {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                            // A name that was never stored gives nullopt, while one stored with an
                            // empty value gives that empty string.
                            const auto v = secrets.contains(name) ? std::optional(secrets.value(name)) : std::nullopt;
                            co_return v;
                        },
                        [this](QString name, QString value) -> QCoro::Task<void> {
                            // Thrown inside the coroutine, so it reaches whoever awaits the task.
                            // The flag is read at each call, which lets a test turn it on after
                            // start(), and the throw comes before the insert, so the old value
                            // stays.
                            if (keepFails)
                                throw stelvane::UserError(QStringLiteral("The phone link is gone."));
                            secrets.insert(name, value);
                            co_return;
                        }};
        deps.pictureDir = pictures();
        net = std::make_unique<Teams>(std::move(deps));
        waitFor(net->start(&d.app), 20000);
    }
};

// Each message gets the same time, 10:00, and the sender name "Ann", even when from is "me". The
// strings are copied into the JSON, so a caller may pass c_str() of a temporary.
Json graphMessage(const char *id, const char *from, const char *html) {
    return Json{{"id", id}, {"messageType", "message"}, {"createdDateTime", "2026-01-01T10:00:00Z"},
                {"from", {{"user", {{"id", from}, {"displayName", "Ann"}}}}},
                {"body", {{"contentType", "html"}, {"content", html}}}};
}

TEST(TeamsTest, WithoutAnAppIdItIsUnavailable) {
    TeamsRig r;
    r.start(QString());
    EXPECT_EQ(r.net->state(), InboxState::unavailable);
    EXPECT_EQ(r.net->error(), QStringLiteral("This build has no Microsoft app id yet, so Teams can't sign in here."));
    EXPECT_EQ(r.net->step(), InboxStep::none);
    // Without an app id, starting must not send a single request, not even for a token.
    EXPECT_TRUE(r.graph.seen.isEmpty());
}

// Teams and Google Chat give a connection 10 s, then the answer its own time.
TEST(TeamsTest, WorkServicesAllowTenSecondsToConnect) {
    // Two answer times show that the time to connect stays the same while the other follows the
    // argument.
    for (const qint64 answer : {20000, 30000}) {
        const auto options = network_http::serviceOptions(answer);
        EXPECT_EQ(options.connectTimeoutMs, 10000);
        EXPECT_EQ(options.timeoutMs, answer);
    }
}

// Checks the pure helpers without a rig: the sentences for token and Graph errors, the tenant read
// from a token, and the encoding of a path segment.
TEST(TeamsTest, TheSentencesOfTokensAndGraph) {
    const QString personal = QStringLiteral(
        "Microsoft Teams works with work and school accounts only. Personal Microsoft accounts (Teams free) can't be "
        "read by other apps.");
    struct Row {
        Json answer;
        QString sentence;
    };
    // Specific codes win over the general error name. Row 4 is an invalid_grant whose description
    // holds AADSTS50020 and gets the personal-account sentence, while the bare invalid_grant of
    // row 6 asks for a new sign-in. Row 7 keeps only the first line of a description, and row 8
    // falls back to the error name.
    const QList<Row> rows{
        {Json{{"error", "invalid_client"}, {"error_codes", {65001}}},
         QStringLiteral("Your organisation needs its IT admin to approve Stelvane before you can sign in. Ask them to "
                        "allow it in Microsoft Entra, then try again.")},
        {Json{{"error", "expired_token"}}, QStringLiteral("The code ran out before it was used. Ask for a new one.")},
        {Json{{"error", "x"}, {"error_codes", {65004}}}, QStringLiteral("Sign-in was declined on Microsoft's page.")},
        {Json{{"error", "invalid_grant"}, {"error_description", "AADSTS50020: User account from identity provider"}},
         personal},
        {Json{{"error", "x"}, {"error_description", "AADSTS700016: Application not found"}},
         QStringLiteral("Microsoft doesn't know this build's app id. It needs to be registered in Microsoft Entra.")},
        {Json{{"error", "invalid_grant"}}, QStringLiteral("Microsoft wants you to sign in again.")},
        {Json{{"error_description", "First line\r\nSecond line"}}, QStringLiteral("First line")},
        {Json{{"error", "weird"}}, QStringLiteral("Microsoft refused the sign-in (weird).")},
    };
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(Teams::tokenError(rows[i].answer), rows[i].sentence) << "row " << i + 1;

    struct Said {
        int status;
        std::optional<QString> message;
        QString sentence;
    };
    // The two 403 rows differ only in the message: one that speaks of a PERSONAL account gets its
    // own sentence. The 404 row shows that Graph's own text "x" is not passed on, and 500 falls
    // through to the sentence with the bare number.
    for (const Said &s : {Said{401, std::nullopt, QStringLiteral("Microsoft did not let Stelvane in. Sign in to Teams again.")},
                          Said{403, QStringLiteral("Requested API is not supported for a PERSONAL account"), personal},
                          Said{403, std::nullopt, QStringLiteral("Microsoft says this account may not do that.")},
                          Said{404, QStringLiteral("x"), QStringLiteral("Teams can't find that chat or message any more.")},
                          Said{429, std::nullopt, QStringLiteral("Microsoft asks Stelvane to slow down. It will try again shortly.")},
                          Said{500, std::nullopt, QStringLiteral("Microsoft Graph answered 500.")}})
        EXPECT_EQ(Teams::plain(TeamsStatus(s.status, std::nullopt, s.message)), s.sentence) << s.status;
    // A failure below HTTP has no status, so it gets one general sentence and its own text is left
    // out.
    EXPECT_EQ(Teams::plain(stelvane::web::WebError(QStringLiteral("x"))), QStringLiteral("Microsoft can't be reached just now."));

    // The tenant is the "tid" in the middle of three parts split by dots, in URL-safe base64
    // without padding. With the third part missing the result is nullopt, and three parts alone
    // are not enough if the middle gives no tenant.
    const QByteArray middle = QByteArray(R"({"tid":"t-42"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(Teams::tenantOf(QStringLiteral("h.") + QString::fromLatin1(middle) + QStringLiteral(".s")), QStringLiteral("t-42"));
    EXPECT_EQ(Teams::tenantOf(QStringLiteral("h.") + QString::fromLatin1(middle)), std::nullopt);
    EXPECT_EQ(Teams::tenantOf(QStringLiteral("h.bm90IGpzb24.s")), std::nullopt);
    // Chat ids keep their colon and at sign. A slash has to be encoded, or it would split the id
    // into two path segments: "a b/c" becomes "a%20b%2Fc".
    EXPECT_EQ(Teams::segment(QStringLiteral("19:abc@thread.v2")), QStringLiteral("19:abc@thread.v2"));
    EXPECT_EQ(Teams::segment(QStringLiteral("a b/c")), QStringLiteral("a%20b%2Fc"));
}

TEST(TeamsTest, PlainTextOfGraphHtml) {
    struct Case {
        const char *html;
        QString plain;
    };
    // List items start a line with a bullet, and br works in either case. The line break between
    // the paragraphs a and b adds nothing, and the two empty paragraphs before c leave just one
    // blank line. Entities are decoded once, so &amp;lt; ends as &lt; and not as a bare bracket; a
    // number beyond Unicode's range stays as written. Markup with no text gives an empty string.
    for (const Case &c : {Case{"<p>Hi&nbsp;<at id=\"0\">Ann</at></p><ul><li>a</li><li>b</li></ul>",
                               QString::fromUtf8("Hi Ann\n\xE2\x80\xA2 a\n\xE2\x80\xA2 b")},
                          Case{"one<br>two<BR/>three", QStringLiteral("one\ntwo\nthree")},
                          Case{"<p>a</p>\n<p>b</p><p></p><p></p><p>c</p>", QStringLiteral("a\nb\n\nc")},
                          Case{"&amp;lt;tag&amp;gt; &#65;&#9999999999; x&quot;", QStringLiteral("&lt;tag&gt; A&#9999999999; x\"")},
                          Case{"<img src=\"x\"><attachment id=\"1\"></attachment>", QString()}})
        EXPECT_EQ(Teams::plainOf(QString::fromUtf8(c.html)), c.plain) << c.html;
}

TEST(TeamsTest, TokensLastTheirTimeLessAMinuteAndPagesReadGraph) {
    // Made before the rig, so Teams runs on this clock from its start. Time then moves only
    // through advance(), which makes the exact comparisons below possible.
    stelvane::FakeClock clock;
    TeamsRig r;
    // A second server on the same host with another port stands for a foreign site. foreign counts
    // what reaches it and has to stay 0.
    stelvane::web::HttpServer elsewhere;
    elsewhere.listen();
    int foreign = 0;
    QObject::connect(&elsewhere, &stelvane::web::HttpServer::request, &elsewhere, [&](stelvane::web::HttpExchange *x) {
        ++foreign;
        x->respond(stelvane::web::HttpResponse::text(200, QStringLiteral("x")));
    });
    const std::string own = r.graph.base().toStdString() + "/v1.0/chats/c/messages/m1/hostedContents/h1/$value";
    const std::string theirs = QStringLiteral("http://127.0.0.1:%1/v1.0/hostedContents/h2/$value").arg(elsewhere.port()).toStdString();
    Json file = graphMessage("m2", "ann", "<p>see</p>");
    // Each kind of attachment has its own fate: the reference shows as [report.pdf], the card as
    // [a card], and the messageReference becomes the quote. The content of the last is JSON kept
    // inside a string.
    file["attachments"] = Json::array({{{"contentType", "reference"}, {"name", "report.pdf"}},
                                       {{"contentType", "application/vnd.microsoft.card.adaptive"}},
                                       {{"contentType", "messageReference"}, {"id", "m0"},
                                        {"content", R"({"messageId":"m0","messagePreview":"earlier","messageSender":{"user":{"displayName":"Bo"}}})"}}});
    // Two likes, one of them by "me", become one entry with count 2 marked as the user's; the
    // heart becomes a count of 1 that is not.
    file["reactions"] = Json::array({{{"reactionType", "like"}, {"user", {{"user", {{"id", "me"}}}}}},
                                     {{"reactionType", "heart"}, {"user", {{"user", {{"id", "x"}}}}}},
                                     {{"reactionType", "like"}, {"user", {{"user", {{"id", "y"}}}}}}});
    // The second member has no name and is shown as "Someone". The event is an hour older than the
    // messages, so it comes first in the chat though it is fourth on the page.
    Json joined{{"id", "e1"}, {"messageType", "systemEventMessage"}, {"createdDateTime", "2026-01-01T09:00:00Z"},
                {"eventDetail", {{"@odata.type", "#microsoft.graph.membersAddedEventMessageDetail"},
                                 {"members", Json::array({{{"displayName", "Cy"}}, Json::object()})}}}};
    // Six entries, of which four are kept: m1, m3, m2 and e1. The deleted one and the event of an
    // unknown type are dropped. The next link is what a load of older messages follows later.
    r.graph.page = Json{{"value", Json::array({graphMessage("m1", "ann", ("<p><img src=\"" + own + "\"></p>").c_str()),
                                               graphMessage("m3", "ann", ("<img src=\"" + theirs + "\">").c_str()), file, joined,
                                               {{"id", "gone"}, {"deletedDateTime", "2026-01-01T00:00:00Z"}},
                                               {{"id", "e2"}, {"messageType", "unknownFutureValue"}, {"eventDetail", {{"@odata.type", "#x.other"}}}}})},
                        {"@odata.nextLink", (r.graph.base() + QStringLiteral("/v1.0/next")).toStdString()}};
    r.start();
    ASSERT_EQ(r.net->state(), InboxState::ready);
    waitFor(r.net->load(QStringLiteral("19:c@thread.v2"), false), 20000);
    // One token request serves the start and the load together. The list must not be empty before
    // its first item is read below.
    ASSERT_EQ(r.graph.to(QStringLiteral("/oauth2/v2.0/token")).size(), 1);
    const QUrlQuery sent(QString::fromUtf8(r.graph.to(QStringLiteral("/oauth2/v2.0/token"))[0].body));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("refresh_token")), QStringLiteral("ref1"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("client_id")), QStringLiteral("app-1"));
    // The lifetime of 3599 s less 60 s gives 3539 s, so a token is given up a minute before
    // Microsoft ends it.
    EXPECT_EQ(r.net->accessUntil().toMSecsSinceEpoch() - clock.nowMs(), 3539 * 1000LL);
    // The refresh token from the answer replaces ref1 in the store; the next refresh has to use
    // the new one.
    EXPECT_EQ(r.secrets.value(QStringLiteral("teams_refresh")), QStringLiteral("ref2"));
    const auto gets = r.graph.to(QStringLiteral("/messages"));
    ASSERT_FALSE(gets.isEmpty());
    EXPECT_EQ(gets[0].path(), QStringLiteral("/v1.0/chats/19:c@thread.v2/messages"));
    EXPECT_EQ(gets[0].header("authorization"), QByteArray("Bearer acc1"));

    const auto messages = r.net->messagesOf(QStringLiteral("19:c@thread.v2"));
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0].text, QStringLiteral("Cy, Someone joined"));
    EXPECT_TRUE(messages[0].event);
    // Dereferences the search result directly, so it may only be asked for ids that are in the
    // list.
    const auto byId = [&](const char *id) {
        return *std::find_if(messages.begin(), messages.end(), [&](const InboxMessage &m) { return m.id == QLatin1String(id); });
    };
    const InboxMessage pic = byId("m1");
    // A message with only a picture has empty text and shows through its media. m3 has a picture
    // too, but on a foreign address: it is left out, nothing remains, and the message gets the
    // placeholder text.
    EXPECT_EQ(pic.text, QString());
    ASSERT_EQ(pic.media.size(), 1);
    EXPECT_EQ(pic.media[0].name, QStringLiteral("Picture"));
    EXPECT_TRUE(byId("m3").media.isEmpty());
    EXPECT_EQ(byId("m3").text, QStringLiteral("[a message Stelvane can't show]"));
    const InboxMessage withFile = byId("m2");
    EXPECT_EQ(withFile.text, QStringLiteral("see\n[report.pdf]\n[a card]"));
    EXPECT_EQ(withFile.replyTo, QStringLiteral("m0"));
    EXPECT_EQ(withFile.quoteText, QStringLiteral("earlier"));
    EXPECT_EQ(withFile.quoteFrom, QStringLiteral("Bo"));
    EXPECT_EQ(withFile.reactions, (QList<InboxReaction>{{QString::fromUtf8("\xF0\x9F\x91\x8D"), 2, true},
                                                        {QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"), 1, false}}));

    // Only Graph itself gets the token for a picture; it is kept owner-only.
    const auto path = waitFor(r.net->fileOf(pic.media[0].id), 20000);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->startsWith(r.pictures()));
    QFile stored(*path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("PNGDATA"));
    // Masking leaves only the group and other read bits, so an empty result means neither may read
    // the file. The folder is checked for others' read and enter bits.
    EXPECT_EQ(QFileInfo(*path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(r.pictures()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther), QFileDevice::Permissions());
    EXPECT_EQ(r.graph.to(QStringLiteral("/$value")).last().header("authorization"), QByteArray("Bearer acc1"));
    EXPECT_EQ(foreign, 0);

    // A message deleted on Teams since leaves the chat at the next newest page.
    const Json firstPage = r.graph.page;
    Json again = firstPage;
    // Index 1 is m3 in the page built above. Only the id and the deletion time are sent, so the
    // message has to be found by its id: 4 kept messages become 3.
    again["value"][1] = Json{{"id", "m3"}, {"deletedDateTime", "2026-01-01T10:00:00Z"}};
    r.graph.page = again;
    waitFor(r.net->load(QStringLiteral("19:c@thread.v2"), false), 20000);
    {
        const auto now = r.net->messagesOf(QStringLiteral("19:c@thread.v2"));
        EXPECT_EQ(now.size(), 3);
        EXPECT_TRUE(std::none_of(now.begin(), now.end(), [](const InboxMessage &m) { return m.id == QLatin1String("m3"); }));
    }
    // Later loads get the full page again, with its next link.
    r.graph.page = firstPage;

    // 3539 s on, the token is refreshed; a 429 quiets loading for its time.
    clock.advance(3539 * 1000LL);
    stelvane::web::HttpResponse slow = stelvane::web::HttpResponse::json(429, "{}");
    slow.headers.set("retry-after", "120");
    // The key is the path as Teams sends it, with colon and at sign unencoded. The token request
    // has another path, so the refresh goes through and the 429 is left for the messages.
    r.graph.once.insert(QStringLiteral("/v1.0/chats/19:c@thread.v2/messages"), slow);
    waitFor(r.net->load(QStringLiteral("19:c@thread.v2"), false), 20000);
    // The clock stands exactly at accessUntil, and that moment already counts as expired, so a
    // second token was fetched before the messages were asked for.
    EXPECT_EQ(r.graph.to(QStringLiteral("/oauth2/v2.0/token")).size(), 2);
    EXPECT_EQ(r.net->error(), QStringLiteral("Microsoft asks Stelvane to slow down. It will try again shortly."));
    // seen counts all requests, so an equal size after 119 of the 120 seconds means that nothing
    // was sent at all, not even for a token.
    const auto before = r.graph.seen.size();
    clock.advance(119 * 1000);
    waitFor(r.net->load(QStringLiteral("19:c@thread.v2"), false), 20000);
    EXPECT_EQ(r.graph.seen.size(), before);
    // The last second completes the 120, so loading is allowed again. With true the load follows
    // the next link, which outlived the 429.
    clock.advance(1000);
    waitFor(r.net->load(QStringLiteral("19:c@thread.v2"), true), 20000);
    EXPECT_EQ(r.graph.to(QStringLiteral("/v1.0/next")).size(), 1);
}

// A reaction by an app or a guest carries no "user" inside its "user".
TEST(TeamsTest, ReactionsOfAppsAndGuestsCount) {
    TeamsRig r;
    Json m = graphMessage("m1", "ann", "<p>hi</p>");
    // Covers both shapes: a "user" object that holds only an application, and a null in place of
    // the object. Both likes count, giving 2, and neither is taken for the user's own; the "sad"
    // by "me" is.
    m["reactions"] = Json::array({{{"reactionType", "like"}, {"user", {{"application", {{"id", "bot"}}}}}},
                                  {{"reactionType", "like"}, {"user", nullptr}},
                                  {{"reactionType", "sad"}, {"user", {{"user", {{"id", "me"}}}}}}});
    r.graph.page = Json{{"value", Json::array({m})}};
    r.start();
    waitFor(r.net->load(QStringLiteral("c"), false), 20000);
    const auto messages = r.net->messagesOf(QStringLiteral("c"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].reactions, (QList<InboxReaction>{{QString::fromUtf8("\xF0\x9F\x91\x8D"), 2, false},
                                                          {QString::fromUtf8("\xF0\x9F\x98\xA2"), 1, true}}));
}

TEST(TeamsTest, SendsRepliesReactionsDeletesAndReads) {
    TeamsRig r;
    // 250 characters, longer than a quote may be, so the cut to 200 can be seen in the reply.
    Json long250 = graphMessage("q1", "ann", std::string(250, 'x').c_str());
    r.graph.page = Json{{"value", Json::array({long250, graphMessage("mine", "me", "<p>own</p>")})}};
    r.start();
    r.net->setChats({InboxChat{QStringLiteral("teams"), QStringLiteral("c"), QStringLiteral("Chat"),
                               QDateTime::fromMSecsSinceEpoch(1), QString(), 2}});
    waitFor(r.net->load(QStringLiteral("c"), false), 20000);
    ASSERT_EQ(r.net->messagesOf(QStringLiteral("c")).size(), 2);

    // Text of spaces only is dropped before any request is made.
    waitFor(r.net->send(QStringLiteral("c"), QStringLiteral("   ")), 20000);
    EXPECT_TRUE(r.graph.to(QStringLiteral("/chats/c/messages")).size() == 1); // the GET only
    waitFor(r.net->send(QStringLiteral("c"), QStringLiteral("a<b")), 20000);
    // Loading and sending share one path, so the method has to be checked to tell them apart. The
    // list is built anew at each call and includes the latest post.
    const auto posts = [&] {
        QList<stelvane::web::HttpRequest> out;
        for (const auto &q : r.graph.to(QStringLiteral("/chats/c/messages")))
            if (q.method == "POST")
                out.append(q);
        return out;
    };
    ASSERT_EQ(posts().size(), 1);
    // A plain message goes out as contentType text, so its bracket is not escaped; the reply below
    // is HTML and has to escape it.
    EXPECT_EQ(*stelvane::parseJson(posts()[0].body), (Json{{"body", {{"contentType", "text"}, {"content", "a<b"}}}}));
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c")).last().id, QStringLiteral("m-sent"));
    // The chat list shows what the user typed, not the "sent" of the server's answer.
    EXPECT_EQ(r.net->chats()[0].last, QStringLiteral("a<b"));

    waitFor(r.net->reply(QStringLiteral("c"), QStringLiteral("q1"), QStringLiteral("x<y\nz")), 20000);
    const Json reply = *stelvane::parseJson(posts().last().body);
    // The marker's id ties the text to the attachment that holds the quote. In the user's text the
    // bracket is escaped and the line break becomes a br.
    EXPECT_EQ(reply["body"]["content"], "<attachment id=\"q1\"></attachment>x&lt;y<br>z");
    // The attachment's content is JSON inside a string, so it needs a second parse after the
    // body's.
    const auto reference = stelvane::parseJson(QByteArray::fromStdString(reply["attachments"][0]["content"].get<std::string>()));
    EXPECT_EQ((*reference)["messagePreview"].get<std::string>().size(), 200u);
    EXPECT_EQ((*reference)["messageSender"]["user"]["displayName"], "Ann");
    // The stored message names its sender "Ann", yet the quote must say "Me Here": for the user's
    // own messages the name comes from the session's account.
    waitFor(r.net->reply(QStringLiteral("c"), QStringLiteral("mine"), QStringLiteral("me again")), 20000);
    const auto own = stelvane::parseJson(QByteArray::fromStdString(
        (*stelvane::parseJson(posts().last().body))["attachments"][0]["content"].get<std::string>()));
    EXPECT_EQ((*own)["messageSender"]["user"]["displayName"], "Me Here");
    // With no kept message of that id there is nothing to quote, so the reply goes out without an
    // attachment instead of being refused.
    waitFor(r.net->reply(QStringLiteral("c"), QStringLiteral("not-kept"), QStringLiteral("plain")), 20000);
    EXPECT_FALSE(stelvane::parseJson(posts().last().body)->contains("attachments"));

    // The next request on this path is the post, so that is what gets the 500. The text isn't
    // lost: it stays last in the chat, marked as failed.
    r.graph.once.insert(QStringLiteral("/v1.0/chats/c/messages"), stelvane::web::HttpResponse::json(500, "{}"));
    waitFor(r.net->send(QStringLiteral("c"), QStringLiteral("lost")), 20000);
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c")).last().state, QStringLiteral("failed"));
    EXPECT_EQ(r.net->error(), QStringLiteral("Microsoft Graph answered 500."));

    const QString up = QString::fromUtf8("\xF0\x9F\x91\x8D");
    // The last argument tells whether the user already has this reaction: false adds it, true
    // takes it back. The kept message changes without a new load, and when the count falls from 1
    // to 0 the entry goes away.
    waitFor(r.net->react(QStringLiteral("c"), QStringLiteral("q1"), up, false), 20000);
    EXPECT_EQ(r.graph.to(QStringLiteral("/messages/q1/setReaction")).size(), 1);
    EXPECT_EQ(r.net->messagesOf(QStringLiteral("c"))[0].reactions, (QList<InboxReaction>{{up, 1, true}}));
    waitFor(r.net->react(QStringLiteral("c"), QStringLiteral("q1"), up, true), 20000);
    EXPECT_TRUE(r.net->messagesOf(QStringLiteral("c"))[0].reactions.isEmpty());

    waitFor(r.net->deleteMessage(QStringLiteral("c"), QStringLiteral("q1"), true), 20000); // not the user's
    EXPECT_TRUE(r.graph.to(QStringLiteral("/softDelete")).isEmpty());
    // Someone else's message is only noted in a local list for this chat, and Graph is not asked.
    EXPECT_TRUE(r.net->localList(QStringLiteral("deleted_msg_c")).contains(QStringLiteral("q1")));
    waitFor(r.net->deleteMessage(QStringLiteral("c"), QStringLiteral("mine"), true), 20000);
    ASSERT_EQ(r.graph.to(QStringLiteral("/softDelete")).size(), 1);
    EXPECT_EQ(r.graph.to(QStringLiteral("/softDelete"))[0].path(), QStringLiteral("/v1.0/users/me/chats/c/messages/mine/softDelete"));

    waitFor(r.net->markRead(QStringLiteral("c")), 20000);
    // The second call has nothing left to mark and sends nothing, so one request is expected for
    // the two.
    waitFor(r.net->markRead(QStringLiteral("c")), 20000);
    ASSERT_EQ(r.graph.to(QStringLiteral("/markChatReadForUser")).size(), 1);
    EXPECT_EQ(*stelvane::parseJson(r.graph.to(QStringLiteral("/markChatReadForUser"))[0].body), (Json{{"user", {{"id", "me"}}}}));

    waitFor(r.net->signOut(), 20000);
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    // value() also gives an empty string for a missing name, so this holds whether the secret was
    // emptied or removed.
    EXPECT_EQ(r.secrets.value(QStringLiteral("teams_refresh")), QString());
    EXPECT_EQ(r.d.app.choice(QStringLiteral("teams_session"), QStringLiteral("x")), QString());
}

// The screens hear of a sign-out also when the secret store then fails to
// forget the refresh token; the failure still reaches the caller.
TEST(TeamsTest, SigningOutTellsTheScreensWhenTheSecretStoreFails) {
    TeamsRig r;
    r.start();
    ASSERT_EQ(r.net->state(), InboxState::ready);
    int told = 0;
    // Connected after the start, so only the changes told during the sign-out are counted.
    QObject::connect(r.net.get(), &stelvane::Notifier::changed, r.net.get(), [&] { ++told; });
    // Turned on only now, so that a write during the start could not fail.
    r.keepFails = true;
    EXPECT_THROW(waitFor(r.net->signOut(), 20000), stelvane::UserError);
    // The sign-out holds although the call threw: state, account and stored session are all
    // cleared, and the change was told exactly once.
    EXPECT_EQ(r.net->state(), InboxState::signedOut);
    EXPECT_EQ(r.net->account(), std::nullopt);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(r.d.app.choice(QStringLiteral("teams_session"), QStringLiteral("x")), QString());
}

} // namespace
} // namespace quorvel
