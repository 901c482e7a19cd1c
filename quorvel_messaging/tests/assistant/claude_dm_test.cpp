/*
 * Drives ClaudeDm, a chat store, through a fake port that holds its saved text and records what it
 * sends, with a fake clock for the time. The tests write messages, say task states or archive
 * tasks, or pass in Json bodies through heard() as another device's words, and then read the store
 * back. Building a new store on the same port shows what the saved text kept. Time moves only when
 * a test moves the clock, so stamps, expiry and trimming can be checked to the millisecond. Saves
 * finish later on the event loop or when the store is destroyed, so saved text is looked at only
 * after one of these.
 */
#include "quorvel_messaging/assistant/claude_dm.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using stelvane::Json;

namespace {

// Plays both the settings and the connection. Whatever write() was last given is what read()
// returns, so a store built later on the same port starts from the earlier store's last save.
class DmFakePort : public ClaudeDmPort {
public:
    QString stored;
    QStringList writes;
    // Bodies in the order they were tried, refused ones too, each with the kept flag it was sent
    // with.
    std::vector<std::pair<Json, bool>> sent;
    // Decides for each body whether the send succeeds. Tests replace it to play a lost connection,
    // and may do so while a store is using the port.
    std::function<bool(const Json &)> works = [](const Json &) { return true; };

    QString read() override { return stored; }
    void write(const QString &text) override {
        stored = text;
        writes.append(text);
    }
    // The body is recorded before works is asked, so a failed try still counts. A QCoro task
    // starts at once and nothing is awaited here, so the send is over when the call returns, and
    // tests can look at sent without pumping the event loop.
    QCoro::Task<bool> send(Json body, bool kept) override {
        sent.emplace_back(body, kept);
        const bool ok = works(body);
        co_return ok;
    }
};

// Members are built from the top down and destroyed from the bottom up. The store therefore starts
// under the fake clock and does its last save while the port is still there, so keep dm last.
class ClaudeDmTest : public ::testing::Test {
protected:
    stelvane::FakeClock clock{1'800'000'000'000LL};
    std::shared_ptr<DmFakePort> port = std::make_shared<DmFakePort>();
    std::unique_ptr<ClaudeDm> dm = std::make_unique<ClaudeDm>(port);

    // The old store lands its last save before the text is replaced.
    void reopen(std::optional<QString> text = {}) {
        dm.reset();
        // Without a text the new store reads what the old one has just saved, which is how tests
        // check that something lasts. With one, that save is thrown away and the store starts from
        // the given text.
        if (text)
            port->stored = *text;
        dm = std::make_unique<ClaudeDm>(port);
    }
};

} // namespace

TEST_F(ClaudeDmTest, LongTextsAreCutToTheLimitLessOneWithAnEllipsis) {
    struct Case {
        int length;
        bool files;
        int kept;
    };
    // Each limit is tried at its exact length and one past it. 24000 letters stay as they are,
    // while 24001 become 23999 letters and an ellipsis, which is 24000 again. A message with files
    // has the lower limit of 8000.
    const Case cases[] = {{24000, false, 24000}, {24001, false, 24000}, {8000, true, 8000}, {8001, true, 8000}};
    for (const Case &c : cases) {
        std::optional<Json> files;
        // One made-up field is enough here: having files at all brings the limit down, whatever
        // they hold.
        if (c.files)
            files = Json{{"n", 1}};
        const QString id = dm->write(QString(c.length, QLatin1Char('a')), {.files = files});
        const QString text = dm->message(id)->text;
        EXPECT_EQ(text.size(), c.kept) << c.length;
        if (c.length > c.kept) {
            EXPECT_EQ(text.right(1), QStringLiteral("…"));
            EXPECT_EQ(text.left(c.kept - 1), QString(c.kept - 1, QLatin1Char('a')));
        }
    }
}

// The clock stands still, so all 20 ids share one stamp and only their tails tell them apart. At
// this time the stamp has eight base 36 digits, which makes an id 14 characters long.
TEST_F(ClaudeDmTest, AMessageIdIsTheTimeInBase36AndSixRandomDigits) {
    const QString stamp = QString::number(clock.nowMs(), 36);
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString id = dm->write(QStringLiteral("task %1").arg(i));
        ASSERT_TRUE(id.startsWith(stamp)) << id.toStdString();
        const QString tail = id.mid(stamp.size());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-z]{6}$")).match(tail).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 20); // all written in the same millisecond, none taken twice
}

TEST_F(ClaudeDmTest, PastSixHundredMessagesTheOldestTasksGoWithTheirThreads) {
    // 2 tasks with a reply each, then single tasks up to the count.
    const QString first = dm->write(QStringLiteral("first"));
    dm->write(QStringLiteral("reply"), {.root = first});
    // The state and the archive mark are set so that their loss can be seen later. A task that
    // still had its state would read done at the end, not waiting.
    dm->say(dm->stateOf(first).copyWith({.status = ClaudeTaskStatus::done}));
    dm->archive(first);
    // Gives the second task a later time than the first, so there is no doubt which is the oldest.
    clock.advance(1);
    const QString second = dm->write(QStringLiteral("second"));
    clock.advance(1);
    // Replies count towards the 600 as well: the loop starts from three messages, two of them in
    // the first thread.
    while (dm->messages().size() < 600) {
        dm->write(QStringLiteral("t"));
        clock.advance(1);
    }
    ASSERT_TRUE(dm->message(first));
    dm->write(QStringLiteral("601st"));
    EXPECT_FALSE(dm->message(first));
    // The 601st message is one too many, so one task goes, and its reply goes with it: 601 - 2 =
    // 599. The count can thus fall below 600.
    EXPECT_EQ(dm->messages().size(), 599);
    EXPECT_FALSE(dm->archived(first));
    EXPECT_EQ(dm->stateOf(first).status, ClaudeTaskStatus::waiting);
    EXPECT_TRUE(dm->message(second));
}

TEST_F(ClaudeDmTest, TrimmingDropsAQuarterOfTheExcessPlusOneTask) {
    // Taken at once through another device's hand-over, one message a task.
    struct Case {
        int count;
        int dropped;
    };
    // The number dropped is the excess over 600 divided by four, rounded down, plus one. For 603
    // that is 3 / 4 = 0, plus 1, so one task; for 604 it is 4 / 4 = 1, plus 1, so two; for 608 it
    // is 8 / 4 = 2, plus 1, so three.
    for (const Case c : {Case{601, 1}, Case{603, 1}, Case{604, 2}, Case{605, 2}, Case{608, 3}}) {
        Json all = Json::object();
        all["m"] = Json::array();
        // One message fewer than the case asks for, as the last one comes through heard(). The
        // numbers are padded to four digits and the times rise with them, so m0000 is the oldest.
        for (int i = 0; i < c.count - 1; ++i)
            all["m"].push_back(ClaudeMessage{.id = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0')), .at = 100 + i}.toJson());
        reopen(QString::fromUtf8(stelvane::dumpJson(all)));
        // Opening a chat doesn't trim it, even with 607 messages. Only taking in a new message
        // does, so this has to hold for the counts below to mean anything.
        ASSERT_EQ(dm->messages().size(), c.count - 1);
        // Its time is later than the 100 + i of the others, so it is the newest and is never among
        // those dropped.
        dm->heard(Json{{"m", ClaudeMessage{.id = QStringLiteral("last"), .at = 99999}.toJson()}});
        EXPECT_EQ(dm->messages().size(), c.count - c.dropped) << c.count;
        // The last one dropped and the first one kept are checked together, which pins the edge
        // from both sides.
        EXPECT_FALSE(dm->message(QStringLiteral("m%1").arg(c.dropped - 1, 4, 10, QLatin1Char('0')))) << c.count;
        EXPECT_TRUE(dm->message(QStringLiteral("m%1").arg(c.dropped, 4, 10, QLatin1Char('0')))) << c.count;
    }
}

TEST_F(ClaudeDmTest, EveryNewStateCarriesALargerStampEvenWithTheClockBehind) {
    const QString task = dm->write(QStringLiteral("go"));
    dm->say(dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::running}));
    const qint64 first = dm->stateOf(task).at;
    // The clock goes back a minute. A stamp taken straight from it would be older than the state
    // it replaces, and other devices would then ignore the new state, so the store goes one past
    // the last stamp instead.
    clock.setWallMs(first - 60000);
    dm->say(dm->stateOf(task).copyWith({.doing = QStringLiteral("Thinking")}));
    EXPECT_EQ(dm->stateOf(task).at, first + 1);
    // Another device's older state loses; a newer one wins.
    ClaudeTaskState older = dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::done, .at = first});
    dm->heard(Json{{"s", older.toJson()}});
    EXPECT_EQ(dm->stateOf(task).status, ClaudeTaskStatus::running);
    dm->heard(Json{{"s", older.copyWith({.at = first + 5}).toJson()}});
    EXPECT_EQ(dm->stateOf(task).status, ClaudeTaskStatus::done);
}

TEST_F(ClaudeDmTest, RepliesSetATaskBackToWaitingUnlessAComputerIsOnIt) {
    const QString task = dm->write(QStringLiteral("go"));
    dm->say(dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::running, .runner = QStringLiteral("desk"),
                                         .doing = QStringLiteral("Thinking")}));
    // A minute after the running state the computer still counts as being on the task, so a reply
    // leaves the state alone.
    clock.advance(60000);
    dm->write(QStringLiteral("also this"), {.root = task});
    EXPECT_EQ(dm->stateOf(task).status, ClaudeTaskStatus::running);
    // Now 91 seconds have passed since the running state was said. The reply at 60 seconds didn't
    // renew the computer's hold, so this one sets the task back to waiting.
    clock.advance(31000);
    dm->write(QStringLiteral("hello?"), {.root = task});
    EXPECT_EQ(dm->stateOf(task).status, ClaudeTaskStatus::waiting);
    EXPECT_EQ(dm->stateOf(task).doing, QString());
    // What the task was doing is cleared, but the computer that ran it last stays on record.
    EXPECT_EQ(dm->stateOf(task).runner, QStringLiteral("desk"));

    // A done task goes back to waiting on the next reply without any time passing, since only a
    // running one can hold it off.
    dm->say(dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::done, .doing = QStringLiteral("Done")}));
    dm->write(QStringLiteral("one more"), {.root = task});
    EXPECT_EQ(dm->stateOf(task).status, ClaudeTaskStatus::waiting);
    EXPECT_EQ(dm->stateOf(task).doing, QString());
}

TEST_F(ClaudeDmTest, StoredChatReadsWhatItCanAndSkipsTheRest) {
    reopen(QStringLiteral(
        R"({"m":[{"i":"a1","b":"claude","t":"hi","at":5,"p":true,"mo":3},{"i":"a2","t":"x","at":"6"},)"
        R"({"i":"a3","b":"robot","t":"me","at":7,"p":1,"r":"a1"}],)"
        R"("s":[{"k":"a1","s":"paused","at":9,"c":1.5,"h":"4"},{"k":"a3","at":"9"}],)"
        R"("a":[{"k":"a1","on":true,"at":5},{"k":"a3","on":1,"at":6}]})"));
    // a2 is gone because its time is the string "6" and not a number. Without a usable time a
    // message is skipped whole, while a bad value in a lesser field only falls back to that
    // field's default.
    ASSERT_EQ(dm->messages().size(), 2);
    const ClaudeMessage a1 = *dm->message(QStringLiteral("a1"));
    EXPECT_EQ(a1.by, ClaudeBy::claude);
    // Flags are the number 1 in the saved form. a1 has true and so doesn't count as progress,
    // while a3 has 1 and does. The archive marks below follow the same rule.
    EXPECT_FALSE(a1.progress);
    EXPECT_EQ(a1.model, QString());
    const ClaudeMessage a3 = *dm->message(QStringLiteral("a3"));
    // An unknown writer such as "robot" is read as me, and the message is kept.
    EXPECT_EQ(a3.by, ClaudeBy::me);
    EXPECT_TRUE(a3.progress);
    // "paused" is no known status, so it falls back to waiting, while the time and the cost beside
    // it are still used. The string "4" for heard becomes 0.
    EXPECT_EQ(dm->stateOf(QStringLiteral("a1")).status, ClaudeTaskStatus::waiting);
    EXPECT_EQ(dm->stateOf(QStringLiteral("a1")).at, 9);
    EXPECT_EQ(dm->stateOf(QStringLiteral("a1")).cost, 1.5);
    EXPECT_EQ(dm->stateOf(QStringLiteral("a1")).heard, 0);
    EXPECT_FALSE(dm->archived(QStringLiteral("a1")));
    EXPECT_TRUE(dm->archived(QStringLiteral("a3")));

    // Broken JSON keeps nothing of what follows the break.
    reopen(QStringLiteral(R"({"m":[{"i":"b1","t":"x","at":1},{"i":)"));
    // b1 is complete and stands before the break, yet it is lost too: text that doesn't parse
    // gives an empty chat.
    EXPECT_TRUE(dm->messages().isEmpty());

    // What is saved reads back the same.
    const QString id = dm->write(QStringLiteral("kept"), {.model = QStringLiteral("haiku"), .effort = QStringLiteral("low")});
    reopen();
    ASSERT_TRUE(dm->message(id));
    // Fields at their defaults, such as the root, the files and the progress flag, are left out of
    // the saved form. A field added to ClaudeMessage that is written even when empty would break
    // this comparison.
    EXPECT_EQ(dm->message(id)->toJson(), Json::parse(R"({"i":")" + id.toStdString() + R"(","b":"me","t":"kept","at":1800000000000,"mo":"haiku","ef":"low"})"));
}

TEST_F(ClaudeDmTest, AComputerIsReadyForSeventyFiveSecondsAfterItSaidSo) {
    int told = 0;
    QObject::connect(dm.get(), &ClaudeDm::changed, dm.get(), [&] { ++told; });
    dm->heard(Json{{"here", {{"w", "Desk"}}}});
    EXPECT_TRUE(dm->ready());
    EXPECT_EQ(told, 1);
    clock.advance(74000);
    EXPECT_EQ(dm->readyComputers(), QStringList{QStringLiteral("Desk")});
    // Exactly 75 seconds after the word the computer no longer counts, so the limit itself is
    // already too late.
    clock.advance(1000);
    EXPECT_FALSE(dm->ready());
    clock.advance(100);
    EXPECT_EQ(told, 2); // the timer woke the listeners once the announcement expired
    dm->here(QStringLiteral("Laptop"));
    EXPECT_EQ(dm->readyComputers(), QStringList{QStringLiteral("Laptop")});
    EXPECT_EQ(port->sent.back().first, Json::parse(R"({"here":{"w":"Laptop"}})"));
    // Passing no name says that this computer is no longer ready. The body still has to carry the
    // last name, Laptop, so that other devices know whose mark to drop.
    dm->here(std::nullopt);
    EXPECT_EQ(port->sent.back().first, Json::parse(R"({"here":{"w":"Laptop","off":1}})"));
}

// The ready computers: this one first, then the others in the order their
// marks were first taken, not by name; one that went off and comes back is last.
TEST_F(ClaudeDmTest, ReadyComputersFollowTheOrderTheirMarksCameIn) {
    dm->heard(Json{{"here", {{"w", "Zed"}}}});
    dm->heard(Json{{"here", {{"w", "Amy"}}}});
    dm->heard(Json{{"here", {{"w", "Kit"}}}});
    dm->here(QStringLiteral("Mid"));
    // The brackets around the list are needed: the preprocessor would otherwise take the commas
    // inside the braces for more macro arguments.
    EXPECT_EQ(dm->readyComputers(), (QStringList{"Mid", "Zed", "Amy", "Kit"}));
    // Well inside the 75 seconds, so Kit, who says nothing more, is still ready at the end.
    clock.advance(30000);
    dm->heard(Json{{"here", {{"w", "Zed"}}}}); // its every-30-seconds word keeps its place
    // Going off removes Amy's place for good, so the next word puts her behind Kit, whereas Zed
    // only renewed a mark that was still there.
    dm->heard(Json{{"here", {{"w", "Amy"}, {"off", 1}}}});
    dm->heard(Json{{"here", {{"w", "Amy"}}}});
    EXPECT_EQ(dm->readyComputers(), (QStringList{"Mid", "Zed", "Kit", "Amy"}));
}

TEST_F(ClaudeDmTest, UnsentBodiesAreOwedUpToFourHundredAndResentOldestFirst) {
    port->works = [](const Json &) { return false; };
    QStringList ids;
    for (int i = 0; i < 401; ++i) {
        ids.append(dm->write(QStringLiteral("n%1").arg(i)));
        clock.advance(1);
    }
    // 401 failed writes leave 400 owed, and the oldest gives way. Each key is a kind and an id,
    // with m for a message and s for a state.
    ASSERT_EQ(dm->owedCount(), 400);
    EXPECT_FALSE(dm->owedKeys().contains(QStringLiteral("m:") + ids[0]));
    EXPECT_EQ(dm->owedKeys().first(), QStringLiteral("m:") + ids[1]);

    // The walk goes oldest first and stops at the first failure.
    int tries = 0;
    port->sent.clear();
    // Three sends succeed and the fourth fails, so the port sees four bodies, three keys are
    // cleared and 400 - 3 = 397 stay owed. ids[4], which failed, is still the first in line.
    port->works = [&](const Json &) { return ++tries <= 3; };
    auto retry = dm->retryOwed();
    Q_UNUSED(retry);
    ASSERT_EQ(port->sent.size(), 4u);
    EXPECT_EQ(port->sent[0].first["m"]["i"], ids[1].toStdString());
    EXPECT_EQ(port->sent[2].first["m"]["i"], ids[3].toStdString());
    EXPECT_TRUE(port->sent[0].second);
    EXPECT_EQ(dm->owedCount(), 397);
    EXPECT_EQ(dm->owedKeys().first(), QStringLiteral("m:") + ids[4]);

    // A live state is never owed.
    port->works = [](const Json &) { return false; };
    // The last argument marks the state as live. It goes out with the kept flag off, and when the
    // send fails it is simply lost.
    dm->say(dm->stateOf(ids[5]).copyWith({.status = ClaudeTaskStatus::running}), true);
    EXPECT_FALSE(dm->owedKeys().contains(QStringLiteral("s:") + ids[5]));
    EXPECT_FALSE(port->sent.back().second);
}

TEST_F(ClaudeDmTest, AnAskIsAnsweredWithWhatThisDeviceHolds) {
    dm->here(QStringLiteral("Desk"));
    const QString task = dm->write(QStringLiteral("go"));
    dm->say(dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::running}));
    dm->archive(task);
    // Forgets the sends made while setting up, so the four bodies below are the answer alone:
    // readiness, message, state and archive mark, in that order.
    port->sent.clear();
    dm->heard(Json{{"ask", 1}});
    ASSERT_EQ(port->sent.size(), 4u);
    EXPECT_TRUE(port->sent[0].first.contains("here"));
    EXPECT_TRUE(port->sent[1].first.contains("m"));
    EXPECT_TRUE(port->sent[2].first.contains("s"));
    EXPECT_EQ(port->sent[3].first["a"]["on"], 1);
    for (const auto &s : port->sent)
        EXPECT_FALSE(s.second);
}

namespace {

// A port that keeps its own file: the bytes come on a worker thread.
class AsidePort : public DmFakePort {
public:
    // Atomic because the worker thread counts up while the test's thread polls.
    std::atomic<int> asideOnUi = 0;
    std::atomic<int> aside = 0;
    // Has no lock of its own, so read it only after the store is destroyed, as the test does.
    QByteArray bytes;
    QThread *ui = QThread::currentThread();
    // DmFakePort doesn't override this, and its saves arrive as text through write(). Returning
    // true here takes the save over, so write() is not called for it.
    bool writeAside(const ClaudeStoredForm &form) override {
        ++aside;
        if (QThread::currentThread() == ui)
            ++asideOnUi;
        bytes = form.joined();
        return true;
    }
};

} // namespace

TEST_F(ClaudeDmTest, SavesAreMadeOffThisThreadAndTheLastLandsAtTeardown) {
    // A settings port: the text is made aside and written here, the newest last.
    const QString first = dm->write(QStringLiteral("one"));
    // Nothing is written within the call itself. The text arrives only once the event loop runs,
    // which pumpUntil() sees to.
    EXPECT_TRUE(port->writes.isEmpty());
    const QString second = dm->write(QStringLiteral("two"));
    const QString third = dm->write(QStringLiteral("three"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return port->stored.contains(third); }));
    // Three messages in a row make at most two saves: one that was already under way and one for
    // all that came after it.
    EXPECT_LE(port->writes.size(), 2);
    EXPECT_TRUE(port->stored.contains(first) && port->stored.contains(second));

    // A save still under way when the store goes lands, with what came after it.
    const QString last = dm->write(QStringLiteral("last words"));
    dm->archive(last);
    // There is no pumping between the last changes and this, so the destructor itself has to
    // finish the save, archive mark included.
    dm.reset();
    EXPECT_TRUE(port->stored.contains(last));
    reopen();
    EXPECT_TRUE(dm->archived(last));

    // A port with its own file gets the bytes on a worker thread and no text.
    auto aside = std::make_shared<AsidePort>();
    {
        // The inner block ends this store's life before the counts are read, so its final save is
        // among them.
        ClaudeDm store(aside);
        for (int i = 0; i < 5; ++i)
            store.write(QString(24000, QLatin1Char('a' + i)));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return aside->aside > 0; }));
        EXPECT_EQ(aside->asideOnUi, 0);
        // Written after a first save has been seen, so a second one is needed to hold it. That is
        // why at least two are expected, and why the last bytes have 5 + 1 = 6 messages.
        store.write(QStringLiteral("at the end"));
    }
    EXPECT_GE(aside->aside, 2);
    EXPECT_TRUE(aside->writes.isEmpty());
    EXPECT_TRUE(aside->bytes.contains("at the end"));
    EXPECT_EQ(Json::parse(aside->bytes.toStdString())["m"].size(), 6u);
}
