// Two computers of one account on the project's relay on loopback, each
// running tasks of the Claude chat against a fake Messages API.

#include "quorvel_messaging/tests/common/relay_clients.h"

#include "quorvel_messaging/assistant/app_claude_dm_port.h"
#include "quorvel_messaging/assistant/claude_runner.h"
#include "quorvel_messaging/tests/assistant/fake_messages_api.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace relay_testing;
using quorvel::assistant_testing::FakeMessagesApi;

// One computer's chat store and runner over its device's network.
struct TwoDesksDesk {
    // Declared in the order they lean on each other: dm uses the port, and the runner holds a
    // plain pointer to dm. They have to go in the reverse order.
    std::shared_ptr<AppClaudeDmPort> port;
    std::unique_ptr<ClaudeDm> dm;
    std::unique_ptr<ClaudeRunner> runner;
};

class ClaudeTwoDesks : public ::testing::Test {
protected:
    void SetUp() override {
        for (RelayClient *c : {&laptop, &tower})
            c->phone.setStandalone(true);
        ASSERT_TRUE(relayHub.start());
        laptop.start(relayHub.url);
        tower.start(relayHub.url);
        ASSERT_TRUE(soon([&] { return laptop.hub()->signedIn() && tower.hub()->signedIn(); }));
        // Signing in and entering the account's own room are separate steps; the stores and
        // runners are made only after both.
        ASSERT_TRUE(soon([&] { return laptop.inOwnRoom() && tower.inOwnRoom(); }));
        // The last number is what the runner gets from its random function, which sets how long it
        // holds back before claiming. Fixed values settle beforehand which computer claims first.
        make(first, laptop, QStringLiteral("desk-laptop"), 0.0);
        make(second, tower, QStringLiteral("desk-tower"), 1.0);
    }
    // Also runs when an assertion in SetUp failed, so a runner may not exist yet and a client may
    // not have started.
    void TearDown() override {
        for (TwoDesksDesk *d : {&first, &second})
            if (d->runner)
                d->runner->stop();
        // The condition is never true, so this simply runs the event loop for 100 ms and lets
        // stopped work finish while dm and the port still exist.
        stelvane::testing::pumpUntil([] { return false; }, 100);
        for (TwoDesksDesk *d : {&first, &second}) {
            d->runner.reset();
            d->dm.reset();
            d->port.reset();
        }
        for (RelayClient *c : {&laptop, &tower})
            if (c->started)
                waitFor(c->net.shutdown());
        relayHub.stop();
    }
    // Builds one desk on a device that is already in the room. The port is told of dm only after
    // dm has been made, as it is given a plain pointer.
    void make(TwoDesksDesk &desk, RelayClient &device, const QString &name, double delay) {
        desk.port = std::make_shared<AppClaudeDmPort>(&device.state, &device.net);
        desk.dm = std::make_unique<ClaudeDm>(desk.port);
        desk.port->listen(desk.dm.get());
        const QString code = root.path() + QLatin1Char('/') + name;
        QDir().mkpath(code);
        ClaudeRunnerDeps d;
        d.dm = desk.dm.get();
        d.name = name;
        // The folder is captured by value, since the runner keeps this function after make() has
        // returned.
        d.setup = [code] {
            ClaudeDeskSetup s;
            s.folder = code;
            return s;
        };
        d.readKey = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk-desk"); };
        // Each desk keeps its conversations in its own folder; only the home folder and the fake
        // API are shared.
        d.taskFiles = std::make_shared<ClaudeTaskFiles>(code + QStringLiteral("/claude-tasks"));
        d.home = root.path();
        d.apiHost = api.host();
        d.random = [delay] { return delay; };
        desk.runner = std::make_unique<ClaudeRunner>(d);
    }
    // Progress lines are left out, so the list holds only what Claude said as an answer.
    QStringList answers(ClaudeDm &dm, const QString &task) {
        QStringList said;
        for (const ClaudeMessage &m : dm.threadOf(task))
            if (m.by == ClaudeBy::claude && !m.progress)
                said.append(m.text);
        return said;
    }

    LoopbackRelay relayHub;
    RelayClient laptop{QStringLiteral("dana")};
    // Built from the laptop's identity and key, so laptop must stay declared before it.
    RelayClient tower{laptop.me(), laptop.ownKey};
    FakeMessagesApi api;
    QTemporaryDir root;
    TwoDesksDesk first;
    TwoDesksDesk second;
};

} // namespace

TEST_F(ClaudeTwoDesks, ATaskIsClaimedOnceAndEveryDeviceSeesTheAnswer) {
    api.script.push_back({200, FakeMessagesApi::says("Answered once.")});
    first.runner->start();
    second.runner->start();
    // Each computer hears the other say it is ready.
    ASSERT_TRUE(soon([&] { return first.dm->readyComputers().contains(QStringLiteral("desk-tower")) &&
                                  second.dm->readyComputers().contains(QStringLiteral("desk-laptop")); }));
    // Written on the tower, claimed by the laptop, whose delay is shorter.
    const QString task = second.dm->write(QStringLiteral("Which of you takes this?"));
    // Read on the tower, which did not run the task, so the answer must have crossed the relay.
    ASSERT_TRUE(soon([&] { return answers(*second.dm, task) == QStringList{QStringLiteral("Answered once.")}; }));
    ASSERT_TRUE(soon([&] { return second.dm->stateOf(task).status == ClaudeTaskStatus::done; }));
    EXPECT_EQ(second.dm->stateOf(task).runner.toStdString(), "desk-laptop");
    EXPECT_EQ(answers(*first.dm, task), QStringList{QStringLiteral("Answered once.")});
    // Past the tower's own delay, still one request.
    stelvane::testing::pumpUntil([] { return false; }, 1800);
    // Both runners ask the same fake API, so a second claim would show here as a second request.
    EXPECT_EQ(api.seen.size(), 1u);
    EXPECT_EQ(answers(*second.dm, task).size(), 1);
}

TEST_F(ClaudeTwoDesks, AStopFromTheOtherDeviceEndsTheCommandRunningHere) {
    // The command lasts far longer than the test waits, so it is still running when the stop
    // arrives.
    api.script.push_back({200, FakeMessagesApi::toolUse("s1", "bash", Json{{"command", "sleep 60"}})});
    first.runner->start();
    const QString task = second.dm->write(QStringLiteral("Wait a minute"));
    ASSERT_TRUE(soon([&] { return second.dm->stateOf(task).doing == QStringLiteral("Running sleep 60"); }));
    // The tower runs nothing; its stop goes out as the task's new state.
    second.runner->stopTask(task);
    ASSERT_TRUE(soon([&] { return answers(*second.dm, task) == QStringList{QStringLiteral("Stopped.")}; }));
    EXPECT_EQ(first.dm->stateOf(task).status, ClaudeTaskStatus::stopped);
    EXPECT_EQ(second.dm->stateOf(task).status, ClaudeTaskStatus::stopped);
    // The stopped command's result is not sent back for another turn.
    EXPECT_EQ(api.seen.size(), 1u);
}

} // namespace quorvel
