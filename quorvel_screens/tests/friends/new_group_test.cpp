/*
 * Checks the new-group screen against in-memory friends and groups: people are toggled by address,
 * the group is made, and the thread it opens is read back from the fixture's logs. GroupWorld
 * fills the friend list first and builds the screen last, so the screen starts with a full list. A
 * further test counts paint events through an application-wide filter to show that a settled
 * screen stays idle.
 */
#include "people_fixture.h"

#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/friends/new_group_screen.h"
#include "quorvel_screens/friends/people_parts.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// Friend i has the number ending in i padded to four digits, so i = 2 gives +15550100002; odd ones
// get a name and even ones just the address. The base class has filled the services by the time
// this constructor body runs.
struct GroupWorld : PeopleWorld {
    explicit GroupWorld(int friends) {
        QList<std::pair<QString, QString>> people;
        for (int i = 0; i < friends; ++i)
            people.append({QStringLiteral("+1555010%1").arg(i, 4, 10, QLatin1Char('0')),
                           i % 2 ? QStringLiteral("Friend %1").arg(i) : QString()});
        stelvane::testing::waitFor(friendsPort.start());
        befriendByText(people);
        stelvane::testing::waitFor(groups.start());
        screen = new NewGroupScreen(s);
        nav->push(screen, stelvane::view::Transition::instant());
        ui.show();
        settle();
    }
    NewGroupScreen *screen = nullptr;
};

TEST(NewGroupFlow, ChosenInOrderMadeAndOpened) {
    GroupWorld w(3);
    EXPECT_EQ(usage::screenOfPage(w.screen), QStringLiteral("new/group"));
    EXPECT_FALSE(w.screen->create()->enabled());
    const QStringList order{QStringLiteral("+15550100002"), QStringLiteral("+15550100000")};
    w.screen->toggle(order[0]);
    w.screen->toggle(QStringLiteral("+15550100001"));
    w.screen->toggle(QStringLiteral("+15550100001")); // pressed again: out
    w.screen->toggle(order[1]);
    EXPECT_EQ(w.screen->findChild<QLabel *>(QStringLiteral("group-hint"))->text(),
              QStringLiteral("2 chosen. You will be its admin."));
    ASSERT_TRUE(w.screen->create()->enabled());
    w.screen->create()->pressable()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.threads.isEmpty(); }, 5000));
    // One draft, holding the addresses in the order they were chosen; friend 1, toggled twice, is
    // not in it.
    EXPECT_EQ(w.groupsPort->drafted, QList<QStringList>{order});
    ASSERT_EQ(w.groupsPort->notes.size(), 1);
    EXPECT_EQ(w.groupsPort->notes[0].second, QStringLiteral("You made the group")); // a blank name
    // Both threadFor and openThread append to opened, so the last entry is the one to read.
    EXPECT_EQ(w.opened.last(), order);
    EXPECT_TRUE(w.screen->busy());
}

TEST(NewGroupFlow, FiftyFriendsAreRefusedAndTheChoiceStays) {
    GroupWorld w(50);
    for (int i = 0; i < 50; ++i)
        w.screen->toggle(QStringLiteral("+1555010%1").arg(i, 4, 10, QLatin1Char('0')));
    // Fifty friends and the user make 51, one over the limit. Calling make() directly lets the
    // test wait for the whole attempt to end before it looks at the toast.
    stelvane::testing::waitFor(w.screen->make());
    EXPECT_EQ(w.lastToast(), QStringLiteral("A group can have 50 people"));
    EXPECT_EQ(w.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
    EXPECT_EQ(w.screen->chosen().size(), 50);
    EXPECT_FALSE(w.screen->busy());
    EXPECT_TRUE(w.threads.isEmpty());
    // Taking the last one out brings the first hint back.
    GroupWorld one(1);
    one.screen->toggle(QStringLiteral("+15550100000"));
    one.screen->toggle(QStringLiteral("+15550100000"));
    EXPECT_EQ(one.screen->findChild<QLabel *>(QStringLiteral("group-hint"))->text(),
              QStringLiteral("Choose who is in it. A group is made of friends, and you can add more later."));
    EXPECT_FALSE(one.screen->create()->enabled());
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Counts the paints of a screen's widgets.
struct GroupPaints : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(NewGroupFlow, AChosenRowStaysStillWhileNothingChanges) {
    GroupWorld w(2);
    w.screen->toggle(QStringLiteral("+15550100001"));
    // Lets the change from the toggle finish painting before the filter goes in; the 400 ms after
    // that must bring no paint at all.
    w.settle();
    GroupPaints counted;
    qApp->installEventFilter(&counted);
    w.settle(400);
    qApp->removeEventFilter(&counted);
    EXPECT_EQ(counted.paints, 0);
}

} // namespace
} // namespace quorvel
