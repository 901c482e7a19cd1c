// A network plug-in's connection card and switching a network off.

#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/inbox/network_card.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "quorvel_screens/inbox/workspace_pages.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "brisomar/src/components/switch.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

// Tests what a network's card says and does, and how a network is switched off. AccountFake adds a
// settable account and coming-soon flag to the chat fake, while the server test talks to a helper
// through SlackRig. The first test calls the text functions directly. The others build widgets,
// change a state, a switch or a choice, and pump events until the card or the fake network shows
// the effect.
class AccountFake : public inbox_screens_testing::ChatFake {
public:
    using ChatFake::ChatFake;
    std::optional<QString> account() const override { return signedInAs; }
    bool comingSoon() const override { return soon; }
    std::optional<QString> signedInAs;
    bool soon = false;
};

TEST(NetworkCard, SummaryAndTitleFollowTheState) {
    AccountFake n(QStringLiteral("signal"), QStringLiteral("Signal"));
    struct Case {
        InboxState state;
        std::optional<QString> account;
        const char *summary;
        const char *title;
    } cases[] = {
        {InboxState::unavailable, std::nullopt, "Not in this build", "Not in this build"},
        {InboxState::signedOut, std::nullopt, "Not signed in", "Sign in to Signal"},
        {InboxState::signingIn, std::nullopt, "Signing in…", "Carry on signing in"},
        {InboxState::ready, std::nullopt, "Signed in", "Signed in"},
        {InboxState::ready, QStringLiteral("+15551230000"), "Signed in as +15551230000", "+15551230000"},
    };
    // One fake is moved from state to state, so the texts must be worked out from the current
    // state at each call.
    for (const Case &c : cases) {
        n.shownState = c.state;
        n.signedInAs = c.account;
        EXPECT_EQ(networkSummary(n), QString::fromUtf8(c.summary));
        // The two texts part ways: the summary tells the state, while the title offers the next
        // step, such as "Sign in to Signal". With an account the title is the bare account.
        EXPECT_EQ(connectionTitle(n), QString::fromUtf8(c.title));
    }
    // The fake is still ready and has an account from the last case, so this shows that coming
    // soon outranks the state.
    n.soon = true;
    EXPECT_EQ(networkSummary(n), QStringLiteral("Coming soon"));
}

// A helper's download is news of the helper store, which the inbox passes
// on: the card follows it without the network changing.
TEST(NetworkCard, TheCardSaysDownloadingWhileTheHelperStoreFetches) {
    brisomar::testing::Themed ui;
    auto owned = std::make_unique<AccountFake>(QStringLiteral("signal"), QStringLiteral("Signal"));
    owned->shownState = InboxState::signingIn;
    owned->helper = QStringLiteral("signal-sidecar");
    AccountFake *network = owned.get();
    // The store and the fetched value are declared before the inbox because it gets a pointer to
    // one and a callback that refers to the other; both must outlive it.
    stelvane::Notifier store;
    std::optional<double> fetched;
    Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    deps.helperChanges = &store;
    // A number means a download is under way and no value means none. The fake answers the same
    // for any helper.
    deps.around.progress = [&fetched](const QString &) { return fetched; };
    Inbox inbox(std::move(deps));
    auto *card = ui.add(networkPluginCard(*network, {}, &inbox));
    ui.show();
    // The row is looked up afresh on each call, so a card that replaces its rows is still read
    // correctly, and a row that is absent for a moment counts as not saying the words yet.
    const auto says = [&](const QString &words) {
        auto *row = card->findChild<kit::SettingRow *>(QStringLiteral("plugin-connection-signal"));
        return row && row->row().subtitle == words;
    };
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return says(QStringLiteral("Signing in…")); }, 5000));
    // Changing the value tells no one; the notify below makes the card ask again. The network
    // stays in signingIn throughout, so "Downloading…" can come only from the progress.
    fetched = 0.4;
    store.notify();
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return says(QStringLiteral("Downloading…")); }, 5000));
    fetched.reset();
    store.notify();
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return says(QStringLiteral("Signing in…")); }, 5000));
}

// Discord lets the user leave servers out; Slack lists its workspaces but
// offers no such choice, so its card has no "Servers".
TEST(NetworkCard, ServersAreChosenOnTheCardAndTheChoiceReachesTheHelper) {
    using inbox_screens_testing::SlackRig;
    using stelvane::Json;
    using inbox_screens_testing::workspaceAnswer;
    brisomar::testing::Themed ui;
    SlackRig rig(Json{{"workspaces", Json::array({workspaceAnswer(Json::array(
                                         {Json{{"id", "T1"}, {"name", "Acme"}},
                                          Json{{"id", "T2"}, {"name", "Harbour office with a long name"}}}))})}},
                 "discord");
    auto *card = ui.add(networkPluginCard(*rig.helper, {}));
    ui.show();
    auto *servers = card->findChild<kit::PaneSection *>(QStringLiteral("workspaces-sync-discord"));
    ASSERT_TRUE(servers);
    // Looks the row up each time it is called. The card replaces its rows after a switch, so a
    // pointer kept from before would be stale.
    auto row = [&](const char *id) {
        return card->findChild<kit::SettingRow *>(QStringLiteral("workspace-sync-discord:") + QLatin1String(id));
    };
    ASSERT_TRUE(row("T1") && row("T2"));
    EXPECT_EQ(row("T2")->row().title, "Harbour office with a long name");
    EXPECT_TRUE(qobject_cast<WorkspaceFace *>(row("T2")->chip())) << "the server's face leads its row";
    auto *toggle = row("T2")->findChild<brisomar::BrisomarSwitch *>();
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->value()) << "servers are on until left out";
    EXPECT_EQ(toggle->accessibleName(), "Harbour office with a long name");
    toggle->activate();
    // The saved choice lists the servers left out, not those kept, so an empty value means that
    // all are on. Switching T2 off therefore stores "T2".
    EXPECT_EQ(rig.app.choice(QStringLiteral("discord_workspaces_off"), {}), "T2");
    // The helper hears the left-out list (it heard the empty one when it was ready).
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] {
            // The helper may have been told several times, starting with the empty list, so the
            // last message is the one that counts.
            const QList<Json> told = rig.asked("servers_off");
            return !told.isEmpty() && told.last()["teams"] == Json::array({"T2"});
        },
        5000));
    // The card follows: the row stands again with its switch off.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Replaced rows are deleted through deferred deletes, which this call does not promise to run.
    // They are sent before it and again after it, so that the lookups below find the new row and
    // not one waiting to be deleted.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(row("T2"));
    EXPECT_FALSE(row("T2")->findChild<brisomar::BrisomarSwitch *>()->value());
    EXPECT_TRUE(row("T1")->findChild<brisomar::BrisomarSwitch *>()->value());

    // Without arguments the rig stands for Slack. The connection row is checked first, to show
    // that the card was built and just the server section is absent.
    SlackRig slack;
    auto *slackCard = ui.add(networkPluginCard(*slack.helper, {}));
    EXPECT_TRUE(slackCard->findChild<kit::SettingRow *>(QStringLiteral("plugin-connection-slack")));
    EXPECT_FALSE(slackCard->findChild<kit::PaneSection *>(QStringLiteral("workspaces-sync-slack")));
}

TEST(NetworkCard, TurningOffASignedInNetworkAsksAndForgetsItsChats) {
    brisomar::testing::Themed ui;
    auto *nav = new stelvane::view::Navigator;
    auto *home = new QWidget;
    nav->push(home, stelvane::view::Transition::instant());
    ui.add(nav);
    ui.show();
    auto owned = std::make_unique<AccountFake>(QStringLiteral("signal"), QStringLiteral("Signal"));
    AccountFake *net = owned.get();
    Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    Inbox inbox(std::move(deps));
    conversation::ScrollMemory memory;
    // Both positions use the chat id "c1" and differ in the network, so forgetting must go by the
    // network part of the key.
    memory.hold(QStringLiteral("inbox:signal:c1"), 3);
    memory.hold(QStringLiteral("inbox:bluesky:c1"), 3);

    // This wait ends once the question is on screen, not once it is answered; the sign-out follows
    // from the choice made on the sheet.
    stelvane::testing::waitFor(turnOffNetwork(home, &inbox, net, &memory));
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(net->asked.filter(QStringLiteral("signOut")).isEmpty()); // nothing before the choice
    sheet->choose(0);
    // The fake notes the calls it receives by name. Signing out happens after the choice, so the
    // test pumps until the call arrives and looks at the scroll positions afterwards.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("signOut")); }));
    EXPECT_FALSE(memory.of(QStringLiteral("inbox:signal:c1")));
    EXPECT_TRUE(memory.of(QStringLiteral("inbox:bluesky:c1")));

    // Signed out already: off at once, no question.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->current() && nav->current()->page() == home; }));
    // The sheet must be gone before this second round, otherwise the check for the home page below
    // would see the old question.
    net->shownState = InboxState::signedOut;
    stelvane::testing::waitFor(turnOffNetwork(home, &inbox, net, &memory));
    // Gives a sheet the time to come up if one had been pushed; without these frames, finding the
    // home page would prove little.
    stelvane::view::pumpFrames();
    EXPECT_EQ(nav->current()->page(), home);
}

} // namespace
} // namespace quorvel::inbox_screens
