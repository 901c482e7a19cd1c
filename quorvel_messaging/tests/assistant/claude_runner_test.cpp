/*
 * Drives ClaudeRunner with a message store kept in memory and a fake Messages API that plays back
 * queued replies and records the requests. A test queues replies, starts the runner, writes as the
 * person and pumps the event loop until the task reaches a state, then looks at the thread, the
 * state and the request bodies. The fixture takes out chance and waiting with a random of 0.0 and
 * a sleep that returns at once. Tests without the fixture cover the static helpers for words and
 * file names, the folder setting and the files that hold conversations.
 */
#include "quorvel_messaging/assistant/claude_runner.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/tests/assistant/fake_messages_api.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::assistant_testing::FakeMessagesApi;
using stelvane::Json;
using stelvane::testing::pumpUntil;

namespace {

// Keeps the store's text in a string instead of on disk and reports each send as successful.
class RunnerPort : public ClaudeDmPort {
public:
    QString text;
    QString read() override { return text; }
    void write(const QString &t) override { text = t; }
    // The activity words of the states sent live, in order.
    QStringList liveWords;
    QCoro::Task<bool> send(Json body, bool kept) override {
        // A message that is not kept and has an "s" object carries a task's state. Its "d" is the
        // activity word, recorded as empty when absent.
        if (!kept && body.contains("s"))
            liveWords.append(stelvane::toQString(body["s"].value("d", std::string())));
        co_return true;
    }
};

// The order of the members matters: code is built from root and dm from port, and the runner holds
// a plain pointer to dm, so it is declared after dm and destroyed before it.
class RunnerRig : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString code = root.path() + QStringLiteral("/code");
    FakeMessagesApi api;
    std::shared_ptr<RunnerPort> port = std::make_shared<RunnerPort>();
    ClaudeDm dm{port};
    std::optional<QString> apiKey = QStringLiteral("sk-runner");
    ClaudeDeskSetup desk;
    std::unique_ptr<ClaudeRunner> runner;
    // The file hooks, as the chat's files would answer them.
    std::function<QCoro::Task<QString>(Json, int)> fetch;
    std::function<QCoro::Task<Json>(QStringList)> put;

    void SetUp() override {
        QDir().mkpath(code);
        desk.folder = code;
        ClaudeRunnerDeps d;
        d.dm = &dm;
        d.name = QStringLiteral("desk-1");
        // Reads desk anew at each call, so a test may change it after the runner has been made.
        d.setup = [this] { return desk; };
        d.readKey = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> k = apiKey; // co_return of a member would move it
            co_return k;
        };
        d.taskFiles = std::make_shared<ClaudeTaskFiles>(root.path() + QStringLiteral("/claude-tasks"));
        // The hook is looked up when it is called, so a test can set fetch after SetUp. Calling it
        // while unset throws std::bad_function_call.
        d.fetchFile = [this](Json card, int index) { return fetch(std::move(card), index); };
        d.putFiles = [this](QStringList paths) { return put(std::move(paths)); };
        d.home = root.path();
        d.apiHost = api.host();
        d.random = [] { return 0.0; };
        d.sleep = [](qint64) -> QCoro::Task<void> { co_return; };
        runner = std::make_unique<ClaudeRunner>(d);
    }
    // A test may have reset the runner already. The 50 ms of event loop let stopped work finish
    // before the members it uses are destroyed.
    void TearDown() override {
        if (runner)
            runner->stop();
        pumpUntil([] { return false; }, 50);
    }
    ClaudeTaskStatus statusOf(const QString &task) { return dm.stateOf(task).status; }
    // Gives false when the time runs out, so callers wrap it in ASSERT_TRUE.
    bool waitStatus(const QString &task, ClaudeTaskStatus s) {
        return pumpUntil([&] { return statusOf(task) == s; });
    }
    // Answers only: progress lines are left out and have to be looked for in the thread itself.
    QStringList claudeSaid(const QString &task) {
        QStringList said;
        for (const ClaudeMessage &m : dm.threadOf(task))
            if (m.by == ClaudeBy::claude && !m.progress)
                said.append(m.text);
        return said;
    }
    // Keeps its task running until somebody stops it. The 50,000 output tokens come to a cost of
    // 1.0, which lets a test see that cost survives a stop.
    static Json sleeper(const char *id) { return FakeMessagesApi::toolUse(id, "bash", Json{{"command", "sleep 30"}}, Json{{"output_tokens", 50000}}); }
};

} // namespace

TEST_F(RunnerRig, ATaskIsClaimedRunAndAnswered) {
    // Words beside a tool call are progress, not an answer. The command really runs in the code
    // folder, which the check for made.txt relies on.
    api.script.push_back({200, FakeMessagesApi::toolUse("t1", "bash", Json{{"command", "echo hi > made.txt && echo ok"}}, Json::object(), "On it.")});
    api.script.push_back({200, FakeMessagesApi::says("Made it.", Json{{"output_tokens", 100000}})});
    runner->start();
    const QString task = dm.write(QStringLiteral("Make a file"));
    ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::done));
    EXPECT_EQ(claudeSaid(task), QStringList{QStringLiteral("Made it.")});
    EXPECT_EQ(dm.stateOf(task).runner, QStringLiteral("desk-1"));
    // Only the second reply reports tokens: 100,000 of output cost 2.0, or 20 for a million.
    EXPECT_NEAR(dm.stateOf(task).cost, 2.0, 1e-9);
    EXPECT_TRUE(QFile::exists(code + QStringLiteral("/made.txt")));
    ASSERT_EQ(api.seen.size(), 2u);
    EXPECT_EQ(api.seen[0].headers.value("x-api-key"), "sk-runner");
    EXPECT_EQ(api.seen[0].body["messages"][0]["content"][0]["text"], "Make a file");
    EXPECT_EQ(api.seen[0].body["tools"].size(), 3u); // no browser here
    // The progress line went into the thread, and the conversation was kept.
    bool progress = false;
    for (const ClaudeMessage &m : dm.threadOf(task))
        progress = progress || (m.progress && m.text == QStringLiteral("On it."));
    EXPECT_TRUE(progress);
    // A second object on the same folder, so this reads what reached the disk and not what the
    // runner holds in memory.
    ClaudeTaskFiles files(root.path() + QStringLiteral("/claude-tasks"));
    ASSERT_TRUE(files.read(task));
    // Four turns: the person's words, the tool call, its result and the final answer.
    EXPECT_EQ(files.read(task)->size(), 4u);
    EXPECT_TRUE(dm.ready());
}

TEST_F(RunnerRig, WithoutAKeyATaskFailsUnlessAnotherComputerIsReady) {
    apiKey.reset();
    // Tells the store that a computer named laptop is ready, which is what keeps the task from
    // failing here.
    dm.heard(Json{{"here", {{"w", "laptop"}}}});
    runner->start();
    const QString waiting = dm.write(QStringLiteral("Left for the laptop"));
    // Nothing should happen, so the test watches for 300 ms that the task is neither claimed nor
    // failed.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return statusOf(waiting) != ClaudeTaskStatus::waiting; }, 300));
    runner->stop();

    // The second half needs a store that has heard of no other computer; the fixture's dm still
    // knows the laptop.
    ClaudeRunnerDeps d;
    port = std::make_shared<RunnerPort>();
    ClaudeDm alone(port);
    d.dm = &alone;
    d.name = QStringLiteral("desk-1");
    d.setup = [this] { return desk; };
    d.readKey = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    d.taskFiles = std::make_shared<ClaudeTaskFiles>(root.path() + QStringLiteral("/t2"));
    d.random = [] { return 0.0; };
    d.sleep = [](qint64) -> QCoro::Task<void> { co_return; };
    ClaudeRunner lone(d);
    lone.start();
    const QString task = alone.write(QStringLiteral("Anyone?"));
    ASSERT_TRUE(pumpUntil([&] { return alone.stateOf(task).status == ClaudeTaskStatus::failed; }));
    EXPECT_EQ(alone.threadOf(task).last().text,
              QStringLiteral("There's no Anthropic API key on this computer. Add one in Settings › Claude, then reply here to try again."));
    // Stopped by hand, since TearDown knows only the fixture's runner.
    lone.stop();
}

// A run that throws is told in the thread in the language in use, the
// error's words in the place the table gives them.
TEST_F(RunnerRig, ARunThatThrowsIsToldInTheLanguageInUse) {
    // The translator is global. Its removal sits in the destructor so that it also happens when an
    // ASSERT leaves the test early; otherwise later tests would get the German sentence.
    struct Table {
        Table() {
            // Translates this one sentence and passes all other text through. The German puts
            // {error} in brackets mid-sentence, so the checks below can tell a filled template
            // from an error tacked on at the end.
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"Something went wrong on this computer: {error}. Reply to try again."
                           ? QStringLiteral("Auf diesem Computer ging etwas schief ({error}). Antworte, um es neu zu versuchen.")
                           : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    // The task's folder cannot be made under a plain file, so the run throws.
    QFile blocker(root.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The fixture's runner was made but not started; it goes first so that only one runner works
    // on dm.
    runner.reset();
    ClaudeRunnerDeps d;
    d.dm = &dm;
    d.name = QStringLiteral("desk-1");
    d.setup = [this] { return desk; };
    d.readKey = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk-runner"); };
    // A folder path that runs through the plain file, so creating it must fail.
    d.taskFiles = std::make_shared<ClaudeTaskFiles>(blocker.fileName() + QStringLiteral("/claude-tasks"));
    d.home = root.path();
    d.apiHost = api.host();
    d.random = [] { return 0.0; };
    d.sleep = [](qint64) -> QCoro::Task<void> { co_return; };
    runner = std::make_unique<ClaudeRunner>(d);
    runner->start();
    const QString task = dm.write(QStringLiteral("Make a file"));
    ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::failed));
    ASSERT_FALSE(claudeSaid(task).isEmpty());
    const QString said = claudeSaid(task).last();
    EXPECT_TRUE(said.startsWith(u"Auf diesem Computer ging etwas schief (")) << said.toStdString();
    EXPECT_TRUE(said.endsWith(u"). Antworte, um es neu zu versuchen.")) << said.toStdString();
    EXPECT_FALSE(said.contains(u"{error}")) << said.toStdString();
}

TEST_F(RunnerRig, AtMostThreeRunAtOnceOldestFirst) {
    // One reply for each task, though the fifth is not asked for, as its task never gets a turn.
    for (const char *id : {"a", "b", "c", "d", "e"})
        api.script.push_back({200, sleeper(id)});
    QStringList tasks;
    // All five are written before the runner starts, so it finds them waiting together and has to
    // choose by age.
    for (int i = 0; i < 5; ++i) {
        tasks.append(dm.write(QStringLiteral("task %1").arg(i)));
        stelvane::testing::pumpUntil([] { return false; }, 2); // distinct times
    }
    runner->start();
    // Three requests mean three tasks have begun. Their commands sleep, so none of them gives up
    // its place on its own.
    ASSERT_TRUE(pumpUntil([&] { return api.seen.size() == 3; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(tasks[i]), ClaudeTaskStatus::running) << i;
    EXPECT_EQ(statusOf(tasks[3]), ClaudeTaskStatus::waiting);
    EXPECT_EQ(statusOf(tasks[4]), ClaudeTaskStatus::waiting);

    // Stopping one while its command runs ends it "Stopped."; the fourth moves up.
    ASSERT_TRUE(pumpUntil([&] { return dm.stateOf(tasks[0]).doing == QStringLiteral("Running sleep 30"); }));
    runner->stopTask(tasks[0]);
    ASSERT_TRUE(pumpUntil([&] { return claudeSaid(tasks[0]) == QStringList{QStringLiteral("Stopped.")}; }));
    EXPECT_EQ(statusOf(tasks[0]), ClaudeTaskStatus::stopped);
    ASSERT_TRUE(waitStatus(tasks[3], ClaudeTaskStatus::running));
    EXPECT_EQ(statusOf(tasks[4]), ClaudeTaskStatus::waiting);

    // Switched off, the running tasks go back with what they cost so far.
    ASSERT_TRUE(pumpUntil([&] { return api.seen.size() == 4; }));
    runner->stop();
    // Task 0 was stopped by hand and task 4 never ran. The other three had one reply each, 50,000
    // output tokens, hence 1.0.
    for (int i : {1, 2, 3}) {
        ASSERT_TRUE(waitStatus(tasks[i], ClaudeTaskStatus::waiting)) << i;
        EXPECT_NEAR(dm.stateOf(tasks[i]).cost, 1.0, 1e-9) << i;
    }
    EXPECT_FALSE(dm.ready());
}

TEST_F(RunnerRig, ATaskWithABrowserGetsItsToolsetAndItsPages) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    // Chromium will not start as root with its sandbox on, so the runner is given a small script
    // that adds --no-sandbox. The quoted "$@" passes arguments with spaces on whole.
    const QString wrapper = root.path() + QStringLiteral("/chrome");
    QFile w(wrapper);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(QStringLiteral("#!/bin/sh\nexec %1 --no-sandbox \"$@\"\n").arg(chromium).toUtf8());
    // Closing writes out the text, and Linux does not execute a file that is still open for
    // writing.
    w.close();
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The fixture's runner has no findBrowser, so another is built with its own name and task
    // folder.
    runner->stop();
    ClaudeRunnerDeps d;
    d.dm = &dm;
    d.name = QStringLiteral("desk-2");
    d.setup = [this] { return desk; };
    d.readKey = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk-b"); };
    d.taskFiles = std::make_shared<ClaudeTaskFiles>(root.path() + QStringLiteral("/tasks-b"));
    d.apiHost = api.host();
    d.random = [] { return 0.0; };
    d.sleep = [](qint64) -> QCoro::Task<void> { co_return; };
    d.findBrowser = [wrapper] { return std::optional<QString>(wrapper); };
    runner = std::make_unique<ClaudeRunner>(d);

    Json look = FakeMessagesApi::toolUse("b1", "navigate", Json{{"url", "file:///etc/passwd"}});
    // The toolset name marks the call as one for the browser. It has to come back on the result,
    // as checked below.
    look["content"][0]["toolset_name"] = "browser";
    api.script.push_back({200, look});
    api.script.push_back({200, FakeMessagesApi::says("Refused, as it should be.")});
    runner->start();
    const QString task = dm.write(QStringLiteral("Open a file page"));
    ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::done));
    ASSERT_EQ(api.seen.size(), 2u);
    EXPECT_EQ(api.seen[0].body["tools"][2], Json::parse(R"({"type":"browser_toolset_20260801"})"));
    // The refusal goes back as an error result in the last turn, and the run carries on to the
    // next reply: the task ends as done, not failed.
    const Json result = api.seen[1].body["messages"].back()["content"][0];
    EXPECT_EQ(result["toolset_name"], "browser");
    EXPECT_EQ(result["is_error"], true);
    EXPECT_EQ(result["content"], "Error: Navigation refused. Only http and https URLs are allowed.");
}

TEST(RunnerWords, AQuestionOnTheLastLineAsks) {
    struct Case {
        const char *answer;
        bool asks;
    };
    // Only the last line that isn't blank counts. Marks such as **, > and ## before the word are
    // skipped, capitals don't matter, and the colon is needed. A question mark alone, or a
    // question further up, does not make it one.
    const Case cases[] = {
        {"Done the work.\n\n**Question:** shall I push it?", true},
        {"> ## question: which one?\n", true},
        {"Should I? I did it.\nAll good.", false},
        {"   \n \n", false},
        {"Question", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClaudeRunner::asks(QString::fromUtf8(c.answer)), c.asks) << c.answer;
}

TEST(RunnerWords, FetchedFilesAreKeptUnderSafeFreeNames) {
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/src");
    QFile f(from);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QString folder = dir.path() + QStringLiteral("/task.files");
    // Separators and the colon become underscores, giving ".._a_b_c.txt", and then the leading
    // dots are dropped. A tab is replaced in the same way, while the 0x7f character in the table
    // below stays. The folder doesn't exist yet; keep() makes it.
    EXPECT_EQ(ClaudeRunner::keep(from, QStringLiteral("../a/b:c.txt"), folder), folder + QStringLiteral("/_a_b_c.txt"));
    // The name is taken now, so a number goes in before the ending, starting at 2.
    EXPECT_EQ(ClaudeRunner::keep(from, QStringLiteral("../a/b:c.txt"), folder), folder + QStringLiteral("/_a_b_c-2.txt"));
    // Dropping the leading dots leaves nothing here, and "file" stands in.
    EXPECT_EQ(ClaudeRunner::keep(from, QStringLiteral("..."), folder), folder + QStringLiteral("/file"));
    // Names again and again take the next free number, before the ending when there is one.
    for (const auto &[name, kept] : std::vector<std::pair<const char *, const char *>>{
             {"a.png", "a.png"}, {"a.png", "a-2.png"}, {"a.png", "a-3.png"}, {".env", "env"}, {"README", "README"},
             {"README", "README-2"}, {"tab\tname\x7f.txt", "tab_name\x7f.txt"}})
        EXPECT_EQ(ClaudeRunner::keep(from, QString::fromUtf8(name), folder).toStdString(), (folder + QLatin1Char('/') + QString::fromUtf8(kept)).toStdString());
    EXPECT_TRUE(QFile::exists(from)); // the source stays
}

TEST(RunnerWords, NewWordsAnswerToolCallsLeftOpen) {
    // The talk ends in a tool call without a result, as after a stop. The Messages API wants each
    // tool call answered in the next turn, so new words alone would not do.
    Json talk = Json::parse(R"([{"role":"user","content":"go"},{"role":"assistant","content":[{"type":"tool_use","id":"u1","name":"bash","input":{}}]}])");
    ClaudeRunner::addWords(talk, QStringLiteral("and this"), Json::array());
    // The made-up result comes first and the person's words after it, both in one user turn.
    EXPECT_EQ(talk.back(), Json::parse(R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"u1","content":"Stopped before it ran.","is_error":true},{"type":"text","text":"and this"}]})"));
    // With no talk, no words and no blocks there must still be a turn with something in it, so a
    // standing sentence fills it.
    Json fresh = Json::array();
    ClaudeRunner::addWords(fresh, QString(), Json::array());
    EXPECT_EQ(fresh[0]["content"][0]["text"], "Carry on where you left off.");
}

TEST(RunnerWords, BlankWordsAndOddLastTurnsStillMakeOneSoundTurn) {
    const Json picture = Json{{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", "AA=="}}}};
    struct Case {
        const char *talk;
        QString words;
        Json blocks;
        // Null stands for the case where the turn should hold the picture and nothing else.
        const char *last;
    };
    // Blank words count as none: alone they become the standing sentence, beside a picture they
    // vanish. Plain string content is first turned into a text block so that more can follow it,
    // and content that is neither string nor list is replaced. A last turn with an unknown role is
    // extended as it is.
    const Case cases[] = {
        {"[]", QStringLiteral("  \n "), Json::array(), R"({"role":"user","content":[{"type":"text","text":"Carry on where you left off."}]})"},
        {"[]", QStringLiteral(" "), Json::array({picture}), nullptr},
        {R"([{"role":"user","content":{"odd":1}}])", QStringLiteral("more"), Json::array(),
         R"({"role":"user","content":[{"type":"text","text":"more"}]})"},
        {R"([{"role":"user","content":"go"}])", QStringLiteral("more"), Json::array(),
         R"({"role":"user","content":[{"type":"text","text":"go"},{"type":"text","text":"more"}]})"},
        {R"([{"role":"system?","content":7}])", QStringLiteral("more"), Json::array(),
         R"({"role":"system?","content":[{"type":"text","text":"more"}]})"},
    };
    for (const Case &c : cases) {
        Json talk = Json::parse(c.talk);
        ClaudeRunner::addWords(talk, c.words, c.blocks);
        // Words join the last turn here instead of starting another, so the talk stays at one
        // turn.
        ASSERT_EQ(talk.size(), 1u) << c.talk;
        if (c.last)
            EXPECT_EQ(talk.back(), Json::parse(c.last)) << c.talk;
        else
            EXPECT_EQ(talk.back()["content"], Json::array({picture})) << "blank words beside a picture go";
    }
}

namespace {

// The same names give an equal card, which lets a test compare a card from the thread with one
// built again here.
Json runnerCardOf(const QStringList &names) {
    FileCard card;
    card.seed = QString(64, QLatin1Char('a'));
    for (int i = 0; i < names.size(); ++i) {
        SpaceFile f;
        // The place in the list as 32 hex digits padded with zeros: the first file's id is 31
        // zeros and a 1.
        f.id = QStringLiteral("%1").arg(i + 1, 32, 16, QLatin1Char('0'));
        f.name = names[i];
        f.size = 3;
        f.mime = FileKind::mimeOf(names[i]);
        f.key = QByteArray(32, 'k');
        f.noncePrefix = QByteArray(8, 'p');
        f.uploader = QStringLiteral("me");
        f.at = 5;
        card.files.append(f);
    }
    return card.toJson();
}

} // namespace

TEST_F(RunnerRig, FilesComeInAsWordsAndPicturesUnderSafeNames) {
    const QString sent = root.path() + QStringLiteral("/sent");
    QDir().mkpath(sent);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(sent + QStringLiteral("/1.png")));
    // Saved without an ending, so the name and kind of the file have to come from the card.
    QFile text(sent + QStringLiteral("/2"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("words");
    text.close();
    // Index 0 is the picture, 1 the text and 2 fails. The failure must be told to the model beside
    // that file's name and must not fail the task.
    fetch = [sent](Json, int index) -> QCoro::Task<QString> {
        if (index == 2)
            throw std::runtime_error("the relay is away");
        co_return sent + QStringLiteral("/%1").arg(index == 0 ? QStringLiteral("1.png") : QStringLiteral("2"));
    };
    api.script.push_back({200, FakeMessagesApi::says("Seen.")});
    runner->start();
    const QString task = dm.write(QStringLiteral("Look at these"),
                                  {.files = runnerCardOf({QStringLiteral("a.png"), QStringLiteral("../../.env"), QStringLiteral("c.txt")})});
    ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::done));
    ASSERT_EQ(api.seen.size(), 1u);
    const QString folder = root.path() + QStringLiteral("/claude-tasks/") + ClaudeTaskFiles::safe(task) + QStringLiteral(".files");
    const Json content = api.seen[0].body["messages"][0]["content"];
    // Three files but two blocks: the words, which name all three, and the one picture.
    ASSERT_EQ(content.size(), 2u);
    // The name shown keeps its leading dots, ".._.._.env", while the name on disk has lost them,
    // "_.._.env".
    EXPECT_EQ(content[0]["text"].get<std::string>(),
              QStringLiteral("Look at these\n\nThe person sent 3 files with this: a.png, saved at %1/a.png (shown below); "
                             ".._.._.env, saved at %1/_.._.env; c.txt (it could not be brought to this computer).")
                  .arg(folder)
                  .toStdString());
    EXPECT_EQ(content[1]["type"], "image");
    // A name sent as "../../.env" stays inside the task's files folder.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/_.._.env")));
    // Four entries for one task: the conversation, its tools, its system text and the folder of
    // files.
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/claude-tasks")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(RunnerRig, ATaskBegunElsewhereIsToldAsAStoryFirst) {
    const QString task = dm.write(QStringLiteral("Fix it"), {.files = runnerCardOf({QStringLiteral("shot.png")})});
    // These short pumps give the messages different times, so the thread keeps the order in which
    // they were written.
    pumpUntil([] { return false; }, 2);
    dm.write(QStringLiteral("Working on it"), {.by = ClaudeBy::claude, .root = task, .progress = true});
    pumpUntil([] { return false; }, 2);
    dm.write(QStringLiteral("Found the cause."), {.by = ClaudeBy::claude, .root = task});
    pumpUntil([] { return false; }, 2);
    dm.write(QStringLiteral("And now?"), {.root = task});
    api.script.push_back({200, FakeMessagesApi::says("Done.")});
    runner->start();
    ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::done));
    ASSERT_EQ(api.seen.size(), 1u);
    // The thread already holds Claude's answer, but this computer has no conversation on disk for
    // it. The story therefore runs up to that answer, with progress lines told as Claude's words
    // and a file given by name only, and the words still unheard follow separately.
    EXPECT_EQ(api.seen[0].body["messages"][0]["content"][0]["text"].get<std::string>(),
              QStringLiteral("This task was begun on another of the person's computers; its work there may be in a branch or worktree "
                             "you can find. The thread so far:\n\nThe person: Fix it (shot.png)\n\nYou: Working on it\n\n"
                             "You: Found the cause.\n\n\n\nNow the person says:\n\nAnd now?")
                  .toStdString());
}

TEST_F(RunnerRig, AfterARestartTheTaskLeftRunningHereWaitsAndIsTakenAgain) {
    const QString mine = dm.write(QStringLiteral("Left running here"));
    const QString theirs = dm.write(QStringLiteral("Running on the laptop"));
    // The state a program leaves behind when it ends in mid-task. It carries this runner's own
    // name, which tells it apart from the laptop's task below.
    dm.say(dm.stateOf(mine).copyWith({.status = ClaudeTaskStatus::running, .runner = QStringLiteral("desk-1"), .doing = QStringLiteral("Running make")}));
    dm.say(dm.stateOf(theirs).copyWith({.status = ClaudeTaskStatus::running, .runner = QStringLiteral("laptop")}));
    api.script.push_back({200, FakeMessagesApi::says("Finished.")});
    runner->start();
    runner->start(); // a second start changes nothing
    ASSERT_TRUE(waitStatus(mine, ClaudeTaskStatus::done));
    EXPECT_EQ(claudeSaid(mine), QStringList{QStringLiteral("Finished.")});
    // One request shows both that the second start did not run the task twice and that the
    // laptop's task was left alone.
    EXPECT_EQ(api.seen.size(), 1u);
    EXPECT_EQ(statusOf(theirs), ClaudeTaskStatus::running);
    EXPECT_EQ(dm.stateOf(theirs).runner, QStringLiteral("laptop"));
}

TEST_F(RunnerRig, SentFilesGoIntoTheThreadWithTheirCard) {
    for (const char *name : {"report.pdf", "a.txt", "b.txt"}) {
        QFile f(code + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QList<QStringList> puts;
    // puts is a local held by reference, so both tasks must be over before the test returns. It
    // hands back a card for x.txt, a name that is not among the files sent.
    put = [&puts](QStringList paths) -> QCoro::Task<Json> {
        puts.append(paths);
        co_return runnerCardOf({QStringLiteral("x.txt")});
    };
    struct Case {
        Json paths;
        const char *answer;
    };
    // A single file is named in the answer; several are only counted.
    const std::vector<Case> cases = {{Json::array({"report.pdf"}), "Sent report.pdf to the thread."},
                                     {Json::array({"report.pdf", "a.txt", "b.txt"}), "Sent 3 files to the thread."}};
    runner->start();
    for (const Case &c : cases) {
        // Emptied for each round, so that index 1 is again the request carrying the tool's result.
        api.seen.clear();
        // The path is relative to the code folder, and the caption has spaces that should be
        // trimmed.
        api.script.push_back({200, FakeMessagesApi::toolUse("s1", "send_files", Json{{"paths", c.paths}, {"caption", " Here you go "}})});
        api.script.push_back({200, FakeMessagesApi::says("Sent.")});
        const QString task = dm.write(QStringLiteral("Send it"));
        ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::done));
        ASSERT_EQ(api.seen.size(), 2u);
        EXPECT_EQ(api.seen[1].body["messages"].back()["content"][0]["content"], c.answer);
        bool carried = false;
        // The thread must carry the card exactly as the hook returned it, with the caption as the
        // text of a progress message.
        for (const ClaudeMessage &m : dm.threadOf(task))
            carried = carried || (m.progress && m.text == QStringLiteral("Here you go") && m.files == runnerCardOf({QStringLiteral("x.txt")}));
        EXPECT_TRUE(carried);
    }
    ASSERT_EQ(puts.size(), 2);
    // The hook gets full paths, with the relative one resolved against the code folder.
    EXPECT_EQ(puts[0], QStringList{code + QStringLiteral("/report.pdf")});
}

TEST(RunnerTaskFiles, KeysBecomeSafeNamesInsideTheTasksFolder) {
    QTemporaryDir root;
    ClaudeTaskFiles files(root.path() + QStringLiteral("/claude-tasks"));
    const Json talk = Json::array({Json{{"role", "user"}, {"content", "hi"}}});
    // The dot becomes an underscore. In "a/../b" below, four characters are replaced one for one,
    // which gives a____b. Different keys can therefore share a file.
    files.write(QStringLiteral("a.b"), talk);
    EXPECT_EQ(files.read(QStringLiteral("a_b")), talk); // both keys use a_b.json
    files.write(QStringLiteral("a/../b"), talk);
    // A second write replaces the first; it doesn't add to it.
    files.write(QStringLiteral("a/../b"), Json::array());
    files.writeTools(QStringLiteral("a/../b"), Json::array({Json{{"name", "bash"}}, 3}));
    files.writeSystem(QStringLiteral("a/../b"), QStringLiteral("système"));
    QStringList everything;
    // Walks the whole root, hidden entries included, so a file written outside the tasks folder or
    // a leftover beside it would show up in the list.
    for (QDirIterator it(root.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        everything << it.next().mid(root.path().size() + 1);
    everything.sort();
    EXPECT_EQ(everything, (QStringList{QStringLiteral("claude-tasks"), QStringLiteral("claude-tasks/a____b.json"),
                                       QStringLiteral("claude-tasks/a____b.system.txt"), QStringLiteral("claude-tasks/a____b.tools.json"),
                                       QStringLiteral("claude-tasks/a_b.json")}));
    // An empty list is still a conversation, unlike a missing file, which gives no value.
    EXPECT_EQ(files.read(QStringLiteral("a/../b")), Json::array());
    EXPECT_EQ(files.readTools(QStringLiteral("a/../b")), Json::array({Json{{"name", "bash"}}})); // only objects are kept
    EXPECT_EQ(files.readSystem(QStringLiteral("a/../b")), QStringLiteral("système"));
    EXPECT_EQ(files.filesOf(QStringLiteral("a/../b")), root.path() + QStringLiteral("/claude-tasks/a____b.files"));
    // What can't be read as a list is no conversation.
    QFile broken(root.path() + QStringLiteral("/claude-tasks/x.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"role\":\"user\"}");
    broken.close();
    EXPECT_FALSE(files.read(QStringLiteral("x")));
    EXPECT_FALSE(files.read(QStringLiteral("never")));
    EXPECT_FALSE(files.readSystem(QStringLiteral("never")));
}

// A write that can't land leaves the conversation before it whole.
TEST(RunnerTaskFiles, AFailedWriteKeepsTheConversationBefore) {
    QTemporaryDir root;
    ClaudeTaskFiles files(root.path() + QStringLiteral("/claude-tasks"));
    const Json before = Json::array({Json{{"role", "user"}, {"content", "first words"}}});
    files.write(QStringLiteral("t1"), before);
    // Makes the next rename fail. The new text goes to a file of its own and is then renamed over
    // the old one, so at this point the old conversation has not been touched.
    stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1, true);
    EXPECT_THROW(files.write(QStringLiteral("t1"), Json::array()), std::runtime_error);
    // The fault setting is global, so it is cleared before anything else uses files.
    stelvane::FileFaults::clear();
    EXPECT_EQ(files.read(QStringLiteral("t1")), before);
    // Nothing half-made is left beside it.
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/claude-tasks")).entryList(QDir::Files), QStringList{QStringLiteral("t1.json")});
}

TEST(RunnerDesk, TheCodeFolderFallsBackToDevelopmentThenHome) {
    QTemporaryDir home;
    ClaudeDeskSetup desk;
    // Nothing is set and there is no Development folder yet, so the home itself is used.
    EXPECT_EQ(desk.folderOr(home.path()), home.path());
    EXPECT_EQ(desk.folderOr(QStringLiteral("/")), QStringLiteral("/"));
    QDir().mkpath(home.path() + QStringLiteral("/Development"));
    EXPECT_EQ(desk.folderOr(home.path()), home.path() + QStringLiteral("/Development"));
    // A folder that was set wins over Development, and it is returned even though the test never
    // creates it.
    desk.folder = QStringLiteral("/srv/code");
    EXPECT_EQ(desk.folderOr(home.path()), QStringLiteral("/srv/code"));
}

TEST_F(RunnerRig, ActivityGoesOutOnceEveryTwoAndAHalfSecondsWithTheLatestWord) {
    // While this stands, time moves only through advance(), so the gap between two activity words
    // cannot pass by itself.
    stelvane::FakeClock clock;
    Json calls = FakeMessagesApi::toolUse("a", "bash", Json{{"command", "echo 1"}});
    calls["content"].push_back(Json{{"type", "tool_use"}, {"id", "b"}, {"name", "bash"}, {"input", {{"command", "echo 2"}}}});
    // The file made before the sleep tells the test that the third command has begun.
    calls["content"].push_back(Json{{"type", "tool_use"}, {"id", "c"}, {"name", "bash"}, {"input", {{"command", "touch three; sleep 30"}}}});
    api.script.push_back({200, calls});
    runner->start();
    const QString task = dm.write(QStringLiteral("Count"));
    ASSERT_TRUE(pumpUntil([&] { return port->liveWords.size() == 1; }));
    EXPECT_EQ(port->liveWords[0].toStdString(), "Thinking");
    // The three commands' words come within the gap: they wait, and only the latest goes.
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(code + QStringLiteral("/three")); }));
    EXPECT_EQ(port->liveWords.size(), 1);
    // Exactly the gap. The words for echo 1 and echo 2 were overtaken while waiting and are never
    // sent live.
    clock.advance(2500);
    ASSERT_TRUE(pumpUntil([&] { return port->liveWords.size() == 2; }));
    EXPECT_EQ(port->liveWords[1].toStdString(), "Running touch three; sleep 30");

    // Set back to waiting while it still runs here, it is taken again with its word.
    dm.say(dm.stateOf(task).copyWith({.status = ClaudeTaskStatus::waiting, .doing = QString()}));
    ASSERT_TRUE(waitStatus(task, ClaudeTaskStatus::running));
    EXPECT_EQ(dm.stateOf(task).doing.toStdString(), "Running touch three; sleep 30");
    EXPECT_EQ(dm.stateOf(task).runner.toStdString(), "desk-1");

    runner->stopTask(task);
    ASSERT_TRUE(pumpUntil([&] { return claudeSaid(task) == QStringList{QStringLiteral("Stopped.")}; }));
    // The fake clock is a local and is gone before TearDown runs, so the runner is stopped and
    // destroyed here. Objects left to deleteLater() would wait for the event loop, so they are
    // deleted now as well.
    runner->stop();
    runner.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(RunnerRig, TheUnheardAreThePersonsMessagesSinceTheLastAnswerOrHeardMark) {
    // Gives the next message a later time, since what counts as unheard is decided by time.
    auto tick = [] { pumpUntil([] { return false; }, 2); };
    // The runner is never started here: unheard() works from the store alone.
    auto texts = [&](const QString &task) {
        QStringList out;
        for (const ClaudeMessage &m : runner->unheard(task))
            out << m.text;
        return out;
    };
    const QString task = dm.write(QStringLiteral("root"));
    tick();
    dm.write(QStringLiteral("more"), {.root = task});
    tick();
    dm.write(QStringLiteral("looking"), {.by = ClaudeBy::claude, .root = task, .progress = true});
    tick();
    dm.write(QStringLiteral("and this"), {.root = task});
    // A progress line from Claude is neither listed nor taken as an answer, so the words on both
    // sides of it are still unheard.
    EXPECT_EQ(texts(task), (QStringList{QStringLiteral("root"), QStringLiteral("more"), QStringLiteral("and this")}));
    tick();
    dm.write(QStringLiteral("An answer."), {.by = ClaudeBy::claude, .root = task});
    tick();
    const QString later = dm.write(QStringLiteral("after it"), {.root = task});
    // A real answer closes off all that came before it.
    EXPECT_EQ(texts(task), QStringList{QStringLiteral("after it")});
    // Once a mark is set, what came after it.
    dm.say(dm.stateOf(task).copyWith({.heard = dm.message(later)->at}));
    // The mark equals the time of the last message, and a message at the mark itself counts as
    // heard.
    EXPECT_EQ(texts(task), QStringList());
    tick();
    dm.write(QStringLiteral("newest"), {.root = task});
    EXPECT_EQ(texts(task), QStringList{QStringLiteral("newest")});
    // A thread whose task this store doesn't hold has nothing to hear.
    dm.write(QStringLiteral("orphan"), {.root = QStringLiteral("gone")});
    EXPECT_EQ(texts(QStringLiteral("gone")), QStringList());
}
