#include "quorvel_messaging/assistant/claude_host.h"

#include "quorvel_messaging/assistant/claude_fixer.h"
#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/tests/assistant/fake_messages_api.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::assistant_testing::FakeMessagesApi;
using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

const QString kMe(32, QLatin1Char('e'));
const QString kAsker(32, QLatin1Char('a'));
const QString kSpaceSeed(64, QLatin1Char('5'));
constexpr qint64 kStart = 1'800'000'000'000LL;

Circle hostedCircle(Json more = Json::object()) {
    Circle c;
    c.seed = QString(64, QLatin1Char('c'));
    c.manifest.name = QStringLiteral("Acme");
    Json s = Json{{"on", true}, {"h", kMe.toStdString()}};
    for (auto it = more.begin(); it != more.end(); ++it)
        s[it.key()] = it.value();
    c.manifest.extra["pl"] = Json{{"claude", s}};
    return c;
}

HangoutMessage said(const QString &id, const QString &text, qint64 at, std::optional<QString> thread = std::nullopt,
                    const QString &from = kAsker) {
    HangoutMessage m;
    m.id = id;
    m.from = from;
    m.name = QStringLiteral("Ann");
    m.text = text;
    m.at = at;
    m.thread = std::move(thread);
    return m;
}

// One space's room as the answerer sees it, and what it posted there.
struct HostRoom {
    std::vector<HangoutMessage> held;
    std::vector<HangoutRoom::Post> posts;

    ClaudeRoom room() {
        ClaudeRoom r;
        r.channel.seed = kSpaceSeed;
        r.channel.name = QStringLiteral("general");
        r.messages = [this] { return held; };
        r.send = [this](const HangoutRoom::Post &p) {
            posts.push_back(p);
            return true;
        };
        return r;
    }
};

class HostRig : public ::testing::Test {
protected:
    stelvane::FakeClock clock{kStart};
    FakeMessagesApi api;
    std::map<QString, QString> secrets = {{QStringLiteral("claude_key_") + QString(64, QLatin1Char('c')), QStringLiteral("sk-ant-test")}};
    Circle circle = hostedCircle();
    std::vector<Json> pluginSets;
    int offered = 0;
    HostRoom space;
    std::unique_ptr<ClaudeHost> host;

    void SetUp() override {
        ClaudeHostDeps d;
        d.secretRead = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            auto it = secrets.find(name);
            co_return it == secrets.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        d.secretKeep = [this](QString name, QString value) -> QCoro::Task<void> {
            secrets[name] = value;
            co_return;
        };
        d.ownId = [] { return std::optional<QString>(kMe); };
        d.circleOf = [this](const VoiceChannel &) { return std::optional<Circle>(circle); };
        d.bySeed = [this](const QString &) { return std::optional<Circle>(circle); };
        d.setPlugin = [this](Circle, QString plugin, bool on, Json choices) -> QCoro::Task<bool> {
            EXPECT_EQ(plugin, QStringLiteral("claude"));
            EXPECT_TRUE(on);
            pluginSets.push_back(choices);
            co_return true;
        };
        d.fixerTake = [this](ClaudeFixRequest request, QString ownId, std::function<QCoro::Task<void>(QString)>) -> QCoro::Task<bool> {
            ++offered;
            EXPECT_EQ(ownId, kMe);
            co_return request.question.startsWith(QStringLiteral("fix "));
        };
        d.host = api.host();
        host = std::make_unique<ClaudeHost>(std::move(d));
    }

    void hear(std::vector<HangoutMessage> batch) {
        for (const auto &m : batch)
            space.held.push_back(m);
        host->heard(space.room(), std::move(batch));
    }
};

} // namespace

TEST(ClaudeHostPieces, LongAnswersSplitIntoAtMostFourPieces) {
    EXPECT_EQ(ClaudeHost::pieces(QString(3900, QLatin1Char('x'))).size(), 1);
    const QStringList two = ClaudeHost::pieces(QString(3901, QLatin1Char('x')));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].size(), 3900);
    EXPECT_EQ(two[1], QStringLiteral("x"));
    const QStringList four = ClaudeHost::pieces(QString(20000, QLatin1Char('x')));
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four[3].size(), 3900);
    EXPECT_TRUE(ClaudeHost::pieces(QStringLiteral("  \n ")).isEmpty());

    // A paragraph break past half way is taken before a line feed or a blank.
    const QString text = QString(2500, QLatin1Char('a')) + QStringLiteral("\n\n") + QString(1000, QLatin1Char('b')) + QLatin1Char('\n') +
                         QString(1000, QLatin1Char('c'));
    const QStringList split = ClaudeHost::pieces(text);
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0], QString(2500, QLatin1Char('a')));
    // A break before half way is passed over for a blank.
    const QString early = QString(100, QLatin1Char('a')) + QStringLiteral("\n\n") + QString(2900, QLatin1Char('b')) + QLatin1Char(' ') +
                          QString(1000, QLatin1Char('c'));
    EXPECT_EQ(ClaudeHost::pieces(early)[0].size(), 3002);
}

TEST(ClaudeHostHistory, OtherQuestionsThreadsAndLaterMessagesStayOut) {
    const Circle c = hostedCircle();
    std::vector<HangoutMessage> room = {
        said(QStringLiteral("r1"), QStringLiteral("@Claude other question"), kStart),
        said(QStringLiteral("r1a"), QStringLiteral("in the other thread"), kStart + 1, QStringLiteral("r1")),
        said(QStringLiteral("q"), QStringLiteral("@Claude what now"), kStart + 2),
        said(QStringLiteral("t1"), QString(2000, QLatin1Char('z')), kStart + 3, QStringLiteral("q")),
        said(QStringLiteral("n1"), QStringLiteral("   "), kStart + 4),
        said(QStringLiteral("n2"), QStringLiteral("plain talk"), kStart + 5),
        said(QStringLiteral("late"), QStringLiteral("after the question"), kStart + 100),
    };
    room[5].name = QStringLiteral(" ");
    HangoutMessage question = said(QStringLiteral("q2"), QStringLiteral("@Claude and this?"), kStart + 50, QStringLiteral("q"));
    const QStringList lines = ClaudeHost::historyFor(room, question, &c);
    // Another question stays (it is in no thread); its thread does not.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] Ann: @Claude other question")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] Ann: @Claude what now")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("] Ann (in the thread): zzz")));
    EXPECT_EQ(lines[2].size(), lines[2].indexOf(QStringLiteral(": z")) + 2 + 1500);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("z…")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("] Someone: plain talk")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[20")));

    // Only the newest lines that fit in 60000 characters, in time order.
    std::vector<HangoutMessage> long_;
    for (int i = 0; i < 100; ++i)
        long_.push_back(said(QStringLiteral("l%1").arg(i), QString(1000, QLatin1Char('a' + i % 26)), kStart + i));
    const QStringList fit = ClaudeHost::historyFor(long_, said(QStringLiteral("q"), QStringLiteral("@Claude"), kStart + 200), &c);
    qint64 total = 0;
    for (const QString &l : fit)
        total += l.size() + 1;
    EXPECT_LE(total - 1, 60000);
    EXPECT_GT(fit.size(), 50);
    EXPECT_TRUE(fit.last().endsWith(QString(1000, QLatin1Char('a' + 99 % 26))));
}

TEST_F(HostRig, AQuestionIsAnsweredOnceInItsThreadAsClaude) {
    api.script.push_back({200, FakeMessagesApi::says("Hello there.")});
    const HangoutMessage q = said(QStringLiteral("q1"), QStringLiteral("@Claude hi"), kStart - 1000);
    hear({q, q});
    ASSERT_TRUE(pumpUntil([&] { return !space.posts.empty(); }, 20000));
    hear({q});
    // Answered already, and too old to answer.
    hear({said(QStringLiteral("old"), QStringLiteral("@Claude hi"), kStart - 300001)});
    clock.advance(50);
    ASSERT_EQ(space.posts.size(), 1u);
    ASSERT_EQ(api.seen.size(), 1u);
    const HangoutRoom::Post &p = space.posts[0];
    EXPECT_EQ(p.text, QStringLiteral("Hello there."));
    EXPECT_EQ(p.byName, QStringLiteral("Claude"));
    EXPECT_EQ(p.thread, QStringLiteral("q1"));
    ASSERT_TRUE(p.reply);
    EXPECT_EQ(p.reply->id, QStringLiteral("q1"));
    ASSERT_TRUE(p.note);
    EXPECT_EQ(p.note->key, QStringLiteral("answer"));
    EXPECT_EQ(p.note->data.at(QStringLiteral("q")), QStringLiteral("q1"));
    EXPECT_EQ(offered, 1);

    // The request: headers, the body's keys in order, the question with its asker.
    const auto &seen = api.seen[0];
    EXPECT_EQ(seen.headers.value("x-api-key"), "sk-ant-test");
    EXPECT_EQ(seen.headers.value("anthropic-version"), "2026-10-21");
    EXPECT_EQ(seen.headers.value("anthropic-beta"), "server-side-fallback-2026-07-01");
    QStringList keys;
    for (auto it = seen.body.begin(); it != seen.body.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, QStringList({"model", "max_tokens", "system", "messages", "output_config", "fallbacks"}));
    EXPECT_EQ(seen.body["messages"][0]["content"], "Ann asks you: hi");
    EXPECT_TRUE(QString::fromStdString(seen.body["system"].get<std::string>())
                    .contains(QStringLiteral("You are in the circle \"Acme\", in its space \"general\".")));

    // Claude's id is made once, kept, and told to the circle.
    ASSERT_EQ(pluginSets.size(), 1u);
    EXPECT_EQ(QString::fromStdString(pluginSets[0]["ci"].get<std::string>()).size(), 32);
    EXPECT_EQ(secrets[QStringLiteral("claude_identity")].size(), 64);
}

TEST_F(HostRig, NoKeyAnotherDeviceOrTheFixerPostNothing) {
    // The fixer takes its own requests.
    hear({said(QStringLiteral("f1"), QStringLiteral("@Claude fix the crash"), kStart)});
    ASSERT_TRUE(pumpUntil([&] { return offered == 1; }, 5000));
    // Another device of this account is the answerer.
    circle = hostedCircle(Json{{"hd", std::string(32, '0')}});
    hear({said(QStringLiteral("d1"), QStringLiteral("@Claude hi"), kStart)});
    // No key on this device.
    circle = hostedCircle();
    secrets.clear();
    host = nullptr;
    SetUp();
    secrets.clear();
    hear({said(QStringLiteral("k1"), QStringLiteral("@Claude hi"), kStart)});
    // Another account answers.
    circle = hostedCircle(Json{{"h", std::string(32, '1')}});
    hear({said(QStringLiteral("h1"), QStringLiteral("@Claude hi"), kStart)});
    clock.advance(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(space.posts.empty());
    EXPECT_TRUE(api.seen.empty());
}

TEST_F(HostRig, PermissionAndRateAreCheckedBeforeAsking) {
    circle.manifest.extra["re"] = Json::array({"w"}); // everyone may write, none may ask Claude
    hear({said(QStringLiteral("p1"), QStringLiteral("@Claude hi"), kStart)});
    ASSERT_TRUE(pumpUntil([&] { return space.posts.size() == 1; }, 5000));
    EXPECT_EQ(space.posts[0].text, QStringLiteral("Sorry, only people whose role has Ask Claude can ask me things in general."));
    EXPECT_TRUE(api.seen.empty());

    // Fifteen counted questions an hour; the hour runs from the oldest.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(host->mayAsk(kAsker));
    EXPECT_FALSE(host->mayAsk(kAsker));
    EXPECT_TRUE(host->mayAsk(kMe));
    clock.advance(3600001);
    EXPECT_TRUE(host->mayAsk(kAsker));
}

TEST_F(HostRig, TheModelsAnswersAndFailuresBecomeText) {
    const HangoutMessage q = said(QStringLiteral("q"), QStringLiteral("@Claude"), kStart);
    struct Case {
        int status;
        Json body;
        QString answer;
    };
    const Case cases[] = {
        {200, Json{{"stop_reason", "refusal"}, {"content", Json::array()}}, QStringLiteral("Sorry, I can't help with that one.")},
        {200, Json{{"stop_reason", "end_turn"}, {"content", Json::array({Json{{"type", "text"}, {"text", " a "}}, Json{{"type", "text"}, {"text", "b"}}})}},
         QStringLiteral("a \n\nb")},
        {200, Json{{"stop_reason", "end_turn"}, {"content", "x"}}, QStringLiteral("I don't have an answer to that.")},
        // A tool asked for while none are offered is taken as the answer.
        {200, FakeMessagesApi::toolUse("t1", "notion_search", Json::object(), Json::object(), "Let me look."), QStringLiteral("Let me look.")},
        {200, Json::array({1}), QStringLiteral("I couldn't read Anthropic's answer. Ask me again in a moment.")},
        {400, Json{{"error", "credit balance too low"}}, QStringLiteral("Acme's Anthropic account is out of credit. One of its admins can top it up at https://console.anthropic.com.")},
        {400, Json::object(), QStringLiteral("I couldn't answer just now (Anthropic said 400). Ask me again in a moment.")},
        {403, Json::object(), QStringLiteral("Acme's Anthropic key was refused. One of its admins can give me a new one in Circle settings › Plugins › Claude.")},
        {429, Json::object(), QStringLiteral("Too many questions at once for Acme's Anthropic key. Ask me again in a minute.")},
    };
    for (const Case &c : cases) {
        api.script = {{c.status, c.body}};
        EXPECT_EQ(waitFor(host->ask(space.room(), circle, q, QStringLiteral("k"))), c.answer) << c.body.dump();
    }
    EXPECT_EQ(api.seen[0].body["messages"][0]["content"], "Ann asks you: (only \"@Claude\", nothing more)");

    // Haiku gets no beta header and no fallbacks.
    api.seen.clear();
    api.script = {{200, FakeMessagesApi::says("ok")}};
    waitFor(host->ask(space.room(), hostedCircle(Json{{"m", "claude-haiku-5-5"}}), q, QStringLiteral("k")));
    EXPECT_FALSE(api.seen[0].headers.contains("anthropic-beta"));
    EXPECT_FALSE(api.seen[0].body.contains("fallbacks"));

    // Nothing listening: the exchange fails.
    ClaudeHostDeps d;
    d.host = QStringLiteral("http://127.0.0.1:1");
    ClaudeHost offline(std::move(d));
    EXPECT_EQ(waitFor(offline.ask(space.room(), circle, q, QStringLiteral("k"))),
              QStringLiteral("I couldn't reach Anthropic just now. Ask me again in a moment."));
}

TEST_F(HostRig, NotionToolsRunBetweenRequestsUpToEight) {
    std::vector<QString> notionAsked;
    auto notion = std::make_shared<Notion>(
        QStringLiteral("secret_t"),
        [&](QByteArray, QString url, QMap<QByteArray, QByteArray>, std::optional<QString>) -> QCoro::Task<NotionAnswer> {
            notionAsked.push_back(url);
            co_return NotionAnswer{QStringLiteral("{}"), 404};
        },
        QStringLiteral("http://notion.test"));
    ClaudeHostDeps d;
    d.host = api.host();
    d.notionFor = [notion](const Circle &) { return notion; };
    ClaudeHost withNotion(std::move(d));
    const HangoutMessage q = said(QStringLiteral("q"), QStringLiteral("@Claude what is on the road map?"), kStart);

    api.script = {{200, FakeMessagesApi::toolUse("t1", "notion_search", Json("{\"query\":\"road map\"}"))}, {200, FakeMessagesApi::says("Nothing yet.")}};
    EXPECT_EQ(waitFor(withNotion.ask(space.room(), circle, q, QStringLiteral("k"))), QStringLiteral("Nothing yet."));
    ASSERT_EQ(api.seen.size(), 2u);
    EXPECT_EQ(api.seen[0].body["tools"].size(), 2u);
    EXPECT_TRUE(QString::fromStdString(api.seen[0].body["system"].get<std::string>())
                    .endsWith(QStringLiteral(" You can read this circle's Notion with the notion_search and notion_read tools.")));
    const Json back = api.seen[1].body["messages"];
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1]["role"], "assistant");
    EXPECT_EQ(back[2]["content"][0]["tool_use_id"], "t1");
    EXPECT_TRUE(QString::fromStdString(back[2]["content"][0]["content"].get<std::string>()).startsWith(QStringLiteral("Notion: Not shared")));
    EXPECT_EQ(notionAsked, std::vector<QString>{QStringLiteral("http://notion.test/v1/search")});

    api.seen.clear();
    api.script.clear();
    for (int i = 0; i < 9; ++i)
        api.script.push_back({200, FakeMessagesApi::toolUse("t", "notion_search", Json{{"query", "x"}})});
    EXPECT_EQ(waitFor(withNotion.ask(space.room(), circle, q, QStringLiteral("k"))),
              QStringLiteral("That took more looking up than I can do for one question. Try asking something narrower."));
    EXPECT_EQ(api.seen.size(), 8u);
}
