// The Claude chat kept in step across the user's devices: what a device
// takes from the others, the hand-over, ready marks and archive marks.

#include "quorvel_messaging/assistant/claude_dm.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;

namespace {

// A device's port: what it sends is kept until the test carries it over;
// while a gate is set, each send waits for the gate.
class ThreadsDevicePort : public ClaudeDmPort {
public:
    // The text last handed to write, which read gives back. It starts empty, so both devices begin
    // with nothing stored.
    QString stored;
    int writes = 0;
    std::vector<std::pair<Json, bool>> sent;
    std::shared_ptr<stelvane::Pending<bool>> gate;

    QString read() override { return stored; }
    void write(const QString &text) override {
        stored = text;
        ++writes;
    }
    QCoro::Task<bool> send(Json body, bool kept) override {
        // The body is listed before any waiting, so the size of sent counts sends begun, not sends
        // finished.
        sent.emplace_back(body, kept);
        // The local copy keeps the gate alive while this send is suspended, even after the test
        // has reset the port's own pointer.
        if (auto g = gate) {
            auto waiting = stelvane::outcome<bool>(g);
            co_await std::move(waiting);
        }
        co_return true;
    }
};

struct ThreadsDevice {
    std::shared_ptr<ThreadsDevicePort> port = std::make_shared<ThreadsDevicePort>();
    std::unique_ptr<ClaudeDm> dm = std::make_unique<ClaudeDm>(port);
    int told = 0;
    ThreadsDevice() {
        // The lambda holds this, so a device has to stay where it was built. The fixture's members
        // do.
        QObject::connect(dm.get(), &ClaudeDm::changed, dm.get(), [this] { ++told; });
    }
};

// Everything a sent so far, heard by b; a's list is emptied.
void carry(ThreadsDevice &a, ThreadsDevice &b) {
    // A vector that was moved from has no promised content, so it is cleared explicitly. The loop
    // then runs over a list that no new send can touch.
    auto bodies = std::move(a.port->sent);
    a.port->sent.clear();
    // The kept flag is dropped here, because the receiving device is present and hears each body
    // at once.
    for (const auto &[body, kept] : bodies)
        b.dm->heard(body);
}

class ClaudeThreadsTest : public ::testing::Test {
protected:
    // Declared before the devices, so the fake clock is in place before they are built and
    // outlives them.
    stelvane::FakeClock clock{1'800'000'000'000LL};
    ThreadsDevice phone;
    ThreadsDevice desk;
};

} // namespace

TEST_F(ClaudeThreadsTest, ATaskWrittenOnOneDeviceIsRunDoneAndArchivedOnBoth) {
    const QString task = phone.dm->write(QStringLiteral("fix the build"), {.model = QStringLiteral("opus")});
    carry(phone, desk);
    ASSERT_TRUE(desk.dm->message(task));
    // No state has been sent yet, only the message. A task without a state reads as waiting.
    EXPECT_EQ(desk.dm->stateOf(task).status, ClaudeTaskStatus::waiting);
    EXPECT_EQ(desk.dm->openTasks().size(), 1);

    // A state must be newer than the one a device holds to count, so time moves on before running
    // and again before done.
    clock.advance(1000);
    desk.dm->say(desk.dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::running, .runner = QStringLiteral("desk-9")}));
    desk.dm->write(QStringLiteral("On it."), {.by = ClaudeBy::claude, .root = task});
    carry(desk, phone);
    EXPECT_EQ(phone.dm->stateOf(task).status, ClaudeTaskStatus::running);
    EXPECT_EQ(phone.dm->stateOf(task).runner, QStringLiteral("desk-9"));
    // The thread counts the replies under the task and not the task itself, so "On it." is its one
    // entry.
    EXPECT_EQ(phone.dm->threadOf(task).size(), 1);
    EXPECT_EQ(phone.dm->runningCount(), 1);

    clock.advance(1000);
    desk.dm->say(desk.dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::done}));
    carry(desk, phone);
    EXPECT_EQ(phone.dm->stateOf(task).status, ClaudeTaskStatus::done);

    phone.dm->archive(task);
    // The phone's list was emptied by the first carry, so a size of 1 also shows that hearing the
    // desk's bodies made the phone send nothing back.
    ASSERT_EQ(phone.port->sent.size(), 1u);
    EXPECT_TRUE(phone.port->sent[0].second); // kept for devices away
    carry(phone, desk);
    EXPECT_TRUE(desk.dm->archived(task));
    phone.dm->archive(task); // already archived: nothing goes out
    EXPECT_TRUE(phone.port->sent.empty());
}

TEST_F(ClaudeThreadsTest, WhatIsHeardAgainOrIsNoNewerChangesNothing) {
    const QString task = phone.dm->write(QStringLiteral("go"));
    const Json message = Json{{"m", phone.dm->message(task)->toJson()}};
    desk.dm->heard(message);
    // Flushing makes a pending write happen now, so the counts taken next are a settled baseline
    // for the cases below.
    desk.dm->flush();
    const int told = desk.told;
    const int writes = desk.port->writes;

    // Time 5000 lies far before the clock's present, yet the state is taken: the desk holds no
    // state for this task that could be newer.
    ClaudeTaskState running = phone.dm->stateOf(task).copyWith({.status = ClaudeTaskStatus::running, .at = 5000});
    // Only the status differs from the running state. Were this one taken, the status check after
    // the loop would find failed.
    ClaudeTaskState sameTime = running.copyWith({.status = ClaudeTaskStatus::failed});
    desk.dm->heard(Json{{"s", running.toJson()}});
    desk.dm->flush();
    EXPECT_EQ(desk.told, told + 1);

    struct Case {
        const char *what;
        Json body;
    };
    const Case cases[] = {
        {"the same message again", message},
        {"a state of the same time", Json{{"s", sameTime.toJson()}}},
        {"an older state", Json{{"s", sameTime.copyWith({.at = 4000}).toJson()}}},
        {"no object", Json::array({1, 2})},
        {"a message without a time", Json{{"m", {{"i", "x"}, {"t", "hi"}}}}},
        {"a state without a task", Json{{"s", {{"s", "done"}, {"at", 9000}}}}},
        {"off for a computer never heard", Json{{"here", {{"w", "Laptop"}, {"off", 1}}}}},
        {"an archive mark without a time", Json{{"a", {{"k", task.toStdString()}, {"on", 1}}}}},
    };
    // Each case is held against the same baseline of one signal and one write, both owed to the
    // running state. A case that changed anything would fail here at once, with its name printed.
    for (const Case &c : cases) {
        desk.dm->heard(c.body);
        desk.dm->flush();
        EXPECT_EQ(desk.told, told + 1) << c.what;
        EXPECT_EQ(desk.port->writes, writes + 1) << c.what;
    }
    EXPECT_EQ(desk.dm->stateOf(task).status, ClaudeTaskStatus::running);
    EXPECT_EQ(desk.dm->messages().size(), 1);

    desk.dm->heard(Json{{"a", {{"k", task.toStdString()}, {"at", 7000}, {"on", 1}}}});
    EXPECT_TRUE(desk.dm->archived(task));
    desk.dm->heard(Json{{"a", {{"k", task.toStdString()}, {"at", 7000}, {"on", 0}}}}); // same time: ignored
    EXPECT_TRUE(desk.dm->archived(task));
    // One millisecond more is enough to win, and an off mark then takes the task out of the
    // archive again.
    desk.dm->heard(Json{{"a", {{"k", task.toStdString()}, {"at", 7001}, {"on", 0}}}});
    EXPECT_FALSE(desk.dm->archived(task));
}

TEST_F(ClaudeThreadsTest, AReadyMarkHeardAtTIsToldOverAtTPlus75050) {
    const qint64 t = clock.nowMs();
    desk.dm->heard(Json{{"here", {{"w", "desk-9"}}}});
    EXPECT_TRUE(desk.dm->ready());
    const int told = desk.told;
    // The mark still counts 75049 ms after it was heard. The next millisecond reaches 75050, which
    // ends readiness and gives exactly one signal.
    clock.advance(75049);
    EXPECT_EQ(desk.told, told);
    clock.advance(1);
    EXPECT_EQ(desk.told, told + 1);
    EXPECT_FALSE(desk.dm->ready());
    ASSERT_TRUE(desk.dm->lastReady());
    EXPECT_EQ(*desk.dm->lastReady(), t); // still "last seen" then
    clock.advance(200000);
    EXPECT_EQ(desk.told, told + 1); // no timer once every mark is stale
    // Going stale and being told "off" differ: a stale mark keeps its time as last seen, while
    // "off" removes it, so there is no last time left.
    desk.dm->heard(Json{{"here", {{"w", "desk-9"}, {"off", 1}}}});
    EXPECT_FALSE(desk.dm->lastReady());
}

TEST_F(ClaudeThreadsTest, AHandOverSendsOneBodyAtATimeAndWaitingTasksQueueBehindEachOther) {
    // The phone marks itself ready, which is why its answer to an "ask" begins with a "here" body.
    phone.dm->here(QStringLiteral("phone-1"));
    const QString first = phone.dm->write(QStringLiteral("one"));
    // The steps of 10 ms give the three tasks different times, so their order in the queue is
    // plain.
    clock.advance(10);
    const QString second = phone.dm->write(QStringLiteral("two"));
    clock.advance(10);
    const QString third = phone.dm->write(QStringLiteral("three"));
    phone.dm->say(phone.dm->stateOf(third).copyWith({.status = ClaudeTaskStatus::running}));
    EXPECT_EQ(phone.dm->aheadOf(first), 0);
    EXPECT_EQ(phone.dm->aheadOf(second), 1); // a task with no state counts as waiting
    EXPECT_EQ(phone.dm->aheadOf(QStringLiteral("gone")), 0);
    // The sends made while setting up are dropped, so that what is counted below belongs to the
    // hand-over alone.
    phone.port->sent.clear();

    // The gate has to be set before the "ask" is heard, because the first send starts within that
    // call.
    phone.port->gate = std::make_shared<stelvane::Pending<bool>>();
    phone.dm->heard(Json{{"ask", 1}});
    ASSERT_EQ(phone.port->sent.size(), 1u); // the next waits for this one
    EXPECT_EQ(phone.port->sent[0].first, Json::parse(R"({"here":{"w":"phone-1"}})"));
    // The gate comes off the port before it is completed. Completing it lets the hand-over go on,
    // and its later sends should find no gate.
    auto gate = phone.port->gate;
    phone.port->gate.reset();
    gate->complete(true);
    // here, three messages, one state; all live.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return phone.port->sent.size() >= 5u; }));
    // The wait above ends at five or more, so the exact count is checked separately to catch a
    // body too many.
    ASSERT_EQ(phone.port->sent.size(), 5u);
    for (const auto &[body, kept] : phone.port->sent)
        EXPECT_FALSE(kept);
    carry(phone, desk);
    EXPECT_EQ(desk.dm->tasks().size(), 3);
    EXPECT_EQ(desk.dm->stateOf(third).status, ClaudeTaskStatus::running);
    EXPECT_EQ(desk.dm->readyComputers(), QStringList{QStringLiteral("phone-1")});
}

TEST_F(ClaudeThreadsTest, PicksOfATaskAreTheUsersLatestNonEmptyOnes) {
    const QString task = phone.dm->write(QStringLiteral("go"), {.model = QStringLiteral("opus")});
    phone.dm->write(QStringLiteral("more"), {.root = task, .model = QStringLiteral("haiku")});
    phone.dm->write(QStringLiteral("noted"), {.by = ClaudeBy::claude, .root = task, .model = QStringLiteral("sonnet"),
                                              .effort = QStringLiteral("max")});
    // The pair is effort, then model. "haiku" replaces "opus" as the user's later pick, and
    // Claude's own "sonnet" and "max" do not count, so the effort is still empty.
    EXPECT_EQ(phone.dm->picksOf(task), std::make_pair(QString(), QStringLiteral("haiku")));
    phone.dm->write(QStringLiteral("harder"), {.root = task, .effort = QStringLiteral("high")});
    // The last message names no model, so "haiku" stays while the effort becomes "high". Each of
    // the two is looked up on its own.
    EXPECT_EQ(phone.dm->picksOf(task), std::make_pair(QStringLiteral("high"), QStringLiteral("haiku")));
}
