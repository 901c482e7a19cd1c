#include "quorvel_messaging/assistant/claude_network.h"
#include "quorvel_messaging/tests/assistant/fake_messages_api.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::assistant_testing::FakeMessagesApi;
using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

class ClaudeNetworkRig : public ::testing::Test {
protected:
    QTemporaryDir root;
    FakeMessagesApi api;
    bool pluginOn = true;
    Sms phone;
    AppState state{phone};

    ClaudeNetworkDeps deps() {
        ClaudeNetworkDeps d;
        d.tasksFolder = root.path() + QStringLiteral("/claude-tasks");
        d.secretRead = [](QString name) -> QCoro::Task<std::optional<QString>> {
            if (name == QLatin1String("claude_key_desk"))
                co_return QStringLiteral(" sk-desk ");
            co_return std::nullopt;
        };
        d.pluginOn = [this](AppState *) { return pluginOn; };
        d.deviceName = [] { return QStringLiteral("desk-9"); };
        d.apiHost = api.host();
        d.home = root.path();
        return d;
    }
};

} // namespace

TEST_F(ClaudeNetworkRig, FiltersCountTheirTasks) {
    pluginOn = false;
    ClaudeNetwork network(deps());
    waitFor(network.start(&state));
    ClaudeDm &dm = network.dm();
    const QString asking = dm.write(QStringLiteral("a"));
    const QString failed = dm.write(QStringLiteral("b"));
    const QString waiting = dm.write(QStringLiteral("c"));
    dm.say(dm.stateOf(asking).copyWith({.status = ClaudeTaskStatus::asking}));
    dm.archive(asking);
    dm.say(dm.stateOf(failed).copyWith({.status = ClaudeTaskStatus::failed}));
    EXPECT_TRUE(network.filtersIn(QStringLiteral("telegram")).isEmpty());
    QStringList shown;
    for (const InboxFilter &f : network.filtersIn(QStringLiteral("claude")))
        shown.append(QStringLiteral("%1 %2 %3").arg(f.id, f.label).arg(f.count));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("all All 0"), QStringLiteral("you Needs you 0"), QStringLiteral("working Working 1"),
                                  QStringLiteral("done Done 0"), QStringLiteral("archived Archived 1")}));
    EXPECT_TRUE(network.inView(failed, QStringLiteral("done")));
    EXPECT_TRUE(network.inView(waiting, QStringLiteral("working")));
    EXPECT_FALSE(network.inView(asking, QStringLiteral("you")));
    EXPECT_FALSE(network.inView(asking, QStringLiteral("all")));
    network.setFilterIn(QStringLiteral("claude"), QStringLiteral("done"));
    const QList<InboxMessage> list = network.messagesOf(QStringLiteral("claude"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, failed);
}

TEST_F(ClaudeNetworkRig, PresenceIsToldWhenReadinessChangesOnly) {
    stelvane::FakeClock clock;
    ClaudeNetwork network(deps());
    int told = 0;
    QObject::connect(&network, &InboxNetwork::presenceChanges, &network, [&] { ++told; });
    network.dm().heard(Json{{"here", {{"w", "laptop"}}}});
    network.dm().write(QStringLiteral("x"));
    clock.advance(10000);
    network.dm().heard(Json{{"here", {{"w", "laptop"}}}});
    EXPECT_EQ(told, 1);
    clock.advance(75100);
    EXPECT_EQ(told, 2);
}

TEST_F(ClaudeNetworkRig, StartingMakesOneStoreAndARunnerWhileThePluginIsOn) {
    api.script.push_back({200, FakeMessagesApi::toolUse("s1", "bash", Json{{"command", "sleep 30"}}, Json{{"output_tokens", 50000}})});
    ClaudeNetwork network(deps());
    waitFor(network.start(&state));
    ClaudeDm *store = &network.dm();
    waitFor(network.start(&state));
    EXPECT_EQ(&network.dm(), store);
    ASSERT_TRUE(network.runner());
    ClaudeRunner *runner = network.runner();
    EXPECT_TRUE(pumpUntil([&] { return network.dm().readyComputers() == QStringList{QStringLiteral("desk-9")}; }));

    const QString task = network.dm().write(QStringLiteral("long job"));
    ASSERT_TRUE(pumpUntil([&] { return network.dm().stateOf(task).doing == QStringLiteral("Running sleep 30"); }));
    EXPECT_EQ(api.seen[0].headers.value("x-api-key"), "sk-desk");

    // The plug-in goes off: the task goes back, and this computer is no longer ready.
    pluginOn = false;
    state.set(QStringLiteral("claude_nudge"), QStringLiteral("1"));
    EXPECT_FALSE(network.runner());
    ASSERT_TRUE(pumpUntil([&] { return network.dm().stateOf(task).status == ClaudeTaskStatus::waiting; }));
    EXPECT_NEAR(network.dm().stateOf(task).cost, 1.0, 1e-9);
    EXPECT_FALSE(network.dm().ready());
    pluginOn = true;
    state.set(QStringLiteral("claude_nudge"), QStringLiteral("2"));
    ASSERT_TRUE(network.runner());
    EXPECT_NE(network.runner(), runner);
    network.runner()->stop();
    pumpUntil([] { return false; }, 100);
}
