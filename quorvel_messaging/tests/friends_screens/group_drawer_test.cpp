/*
 * Drives the group drawer and the members list against a fake outside network. The fake holds one
 * group, applies new titles to it and records each change, so a test can compare what the drawer
 * shows with what was sent. Setting its failure text makes loading throw, which leads to the error
 * words. PeopleWorld supplies the window, the toasts and the event handling between steps.
 */
#include "people_fixture.h"

#include "quorvel_messaging/friends_screens/group_drawer.h"
#include "quorvel_messaging/inbox/group_details.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// An outside network with one group chat, "g1".
class GroupsNetwork : public inbox_testing::FakeNetwork {
public:
    GroupsNetwork() : FakeNetwork(QStringLiteral("chatter"), QStringLiteral("Chatter")) {}
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override {
        // Looked at before the chat id, so even g1 fails while this is set. The exception reaches
        // the caller when the task is awaited.
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        if (chatId != QLatin1String("g1"))
            co_return std::nullopt;
        // The caller gets a copy, so a later change to the group shows only through a new answer.
        std::optional<GroupDetails> copy = group;
        co_return copy;
    }
    QCoro::Task<std::optional<GroupDetails>> changeGroup(QString, GroupChange change) override {
        // Recorded before it is applied, so a change that leaves the group is counted too.
        changes << change;
        if (change.title)
            group.title = *change.title;
        // No details come back after leaving, as there is no group left to show.
        if (change.leave)
            co_return std::nullopt;
        std::optional<GroupDetails> copy = group;
        co_return copy;
    }
    GroupDetails group;
    QString failure;
    QList<GroupChange> changes;
};

std::shared_ptr<GroupsNetwork> groupsNetwork() {
    auto n = std::make_shared<GroupsNetwork>();
    n->group.title = QStringLiteral("Allotment");
    // In seconds: the drawer shows 3600 as "1 hour".
    n->group.timer = 3600;
    GroupPerson ana{QStringLiteral("p1"), QStringLiteral("Ana")};
    ana.me = true;
    GroupPerson bo{QStringLiteral("p2"), QStringLiteral("Bo")};
    bo.admin = true;
    n->group.people = {ana, bo};
    n->group.features = {GroupFeature::title, GroupFeature::timer, GroupFeature::leave};
    n->group.canEditInfo = true;
    return n;
}

TEST(GroupLoading, ChangesAndErrorWords) {
    EXPECT_TRUE(GroupChange{}.isEmpty());
    GroupChange leaving;
    leaving.leave = true;
    EXPECT_FALSE(leaving.isEmpty());
    GroupChange lists;
    lists.add = {};
    lists.remove = {};
    EXPECT_TRUE(lists.isEmpty());
    GroupChange timer;
    // A timer of 0 means off, which is a change to send; only a timer that was never set counts as
    // nothing.
    timer.timer = 0;
    EXPECT_FALSE(timer.isEmpty());
    // The drawer's words lose a leading "Bad state: " or "StateError: ". The members list keeps
    // "StateError: " but loses "Exception: ". Just the one prefix goes, so "x: y" stays whole, and
    // the same words further on in a text are left alone.
    EXPECT_EQ(group_loading::drawerError(QStringLiteral("Bad state: Not in that group")), QStringLiteral("Not in that group"));
    EXPECT_EQ(group_loading::drawerError(QStringLiteral("StateError: gone")), QStringLiteral("gone"));
    EXPECT_EQ(group_loading::membersError(QStringLiteral("StateError: gone")), QStringLiteral("StateError: gone"));
    EXPECT_EQ(group_loading::membersError(QStringLiteral("Exception: x: y")), QStringLiteral("x: y"));
    EXPECT_EQ(group_loading::drawerError(QStringLiteral("It said Bad state: no")), QStringLiteral("It said Bad state: no"));
    // 2419200 is 4 times 604800, the seconds in a week. 45 fills no larger unit and stays in
    // seconds.
    const std::pair<int, const char *> timers[] = {{0, "Off"}, {300, "5 minutes"}, {2419200, "4 weeks"}, {45, "45 seconds"}};
    for (const auto &[s, words] : timers)
        EXPECT_EQ(group_drawer::timerWords(s), QString::fromUtf8(words));
}

TEST(GroupDrawerFlow, LoadsRenamesAndLeaves) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    // The drawer opens in a window above the first one, so it is looked for in the top window.
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    // Loading was started by opening the drawer and there is no task here to wait for, so events
    // are pumped until it is done, for at most 5000 ms.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    ASSERT_TRUE(drawer->details());
    EXPECT_EQ(drawer->findChild<QLabel *>(QStringLiteral("group-timer"))->text(),
              QStringLiteral("Disappearing messages: 1 hour"));
    // The lambda is called on the spot, so change receives a finished GroupChange.
    stelvane::testing::waitFor(drawer->change([] {
        GroupChange c;
        c.title = QStringLiteral("Plot 9");
        return c;
    }(), QStringLiteral("Named Plot 9")));
    EXPECT_EQ(drawer->details()->title, QStringLiteral("Plot 9"));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Named Plot 9"));
    stelvane::testing::waitFor(drawer->change(GroupChange{}, QStringLiteral("nothing")));
    EXPECT_EQ(net->changes.size(), 1); // an empty change is never sent
    GroupChange leave;
    leave.leave = true;
    stelvane::testing::waitFor(drawer->change(leave, QStringLiteral("You left Plot 9")));
    w.settle();
    // Leaving closes the drawer, so the first window is on top again and the drawer pointer must
    // not be used from here on. The toast has to outlast the drawer.
    EXPECT_EQ(w.top(), w.first);
    EXPECT_EQ(w.lastToast(), QStringLiteral("You left Plot 9"));
}

TEST(GroupDrawerFlow, NoGroupOrAFailureSaysSo) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    // The fake knows only g1 and answers nothing for this id. The error then uses the network's
    // shown name, Chatter, not its id.
    auto *drawer = w.ui.add(new GroupDrawer(net, QStringLiteral("not-a-group")));
    stelvane::testing::waitFor(drawer->load());
    EXPECT_EQ(drawer->error(), QStringLiteral("This isn't a group Chatter lets Stelvane change."));
    // The new drawer asks for g1, which exists, so its error can only come from this failure.
    net->failure = QStringLiteral("Bad state: Not in that group");
    auto *again = w.ui.add(new GroupDrawer(net, QStringLiteral("g1")));
    stelvane::testing::waitFor(again->load());
    EXPECT_EQ(again->error(), QStringLiteral("Not in that group"));
    auto *members = w.ui.add(new GroupMembers(net, QStringLiteral("g1")));
    stelvane::testing::waitFor(members->load());
    // Loaded means that the attempt has ended, not that it worked; the error tells the two apart.
    EXPECT_TRUE(members->loaded());
    EXPECT_EQ(members->error(), QStringLiteral("Not in that group"));
}

} // namespace
} // namespace quorvel
