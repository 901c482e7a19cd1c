/*
 * The line of vouches on a profile card is tested here with three accounts that are all friends
 * with one another. Vouches are made on one side and delivered to another, and the widget is then
 * pumped until it shows them. The same widget serves the user's own card, built without a friend
 * record, and a friend's card, built with one.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/friends/vouches_section.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/vouches_line.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using friends_testing::Side;
using stelvane::testing::waitFor;

// 5 March 2026, noon here.
const qint64 kLineStart = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch();

class VouchesLineAmongFriends : public ::testing::Test {
protected:
    // Members are initialised in order, so the fake time is in place before the three sides are
    // built.
    stelvane::FakeClock clock{kLineStart};
    Side maya{QStringLiteral("maya")};
    Side noor{QStringLiteral("noor")};
    Side ira{QStringLiteral("ira")};

    void SetUp() override {
        for (Side *s : {&maya, &noor, &ira})
            for (Side *t : {&maya, &noor, &ira})
                s->port->know(t->me());
        lineBefriend(maya, noor);
        lineBefriend(noor, ira);
        lineBefriend(maya, ira);
    }
    // The order matters: the request from a must be delivered before b can find a's record to
    // accept, and the acceptance must travel back before a sees the friendship.
    void lineBefriend(Side &a, Side &b) {
        waitFor(a.list->add(b.me().name, std::nullopt));
        friends_testing::deliver(a, b);
        waitFor(b.list->accept(*b.list->byId(a.me().id())));
        friends_testing::deliver(b, a);
    }
    // A missing label and an empty one both give an empty string, so absence is tested with
    // findChild instead.
    static QString textOf(QWidget *line, const char *key) {
        auto *w = line->findChild<QLabel *>(QString::fromLatin1(key));
        return w ? w->text() : QString();
    }
};

TEST_F(VouchesLineAmongFriends, CountNamesOnAPressAndTheOwnVouchsEnd) {
    brisomar::testing::Themed ui;
    auto *own = ui.add(new VouchesLine(noor.list.get(), std::nullopt));
    ui.show();
    // Nobody vouches yet: the own card shows no section at all.
    EXPECT_FALSE(own->findChild<QWidget *>(QStringLiteral("profile-vouches")));

    waitFor(maya.list->vouch(*maya.list->byId(noor.me().id()), true));
    waitFor(ira.list->vouch(*ira.list->byId(noor.me().id()), true));
    friends_testing::deliver(maya, noor);
    friends_testing::deliver(ira, noor);
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return own->findChild<QWidget *>(QStringLiteral("profile-vouches-count")) != nullptr; }, 5000));
    auto *count = own->findChild<people_parts::PressRow *>(QStringLiteral("profile-vouches-count"));
    EXPECT_EQ(count->findChild<QLabel *>()->text(), QStringLiteral("Vouched for by 2 of your friends"));
    EXPECT_FALSE(own->findChild<QWidget *>(QStringLiteral("profile-vouches-names")));
    count->tap();
    ASSERT_TRUE(own->findChild<QWidget *>(QStringLiteral("profile-vouches-names")));
    // The joining word is checked, not the names, so the test does not depend on their order.
    EXPECT_TRUE(textOf(own, "profile-vouches-names").contains(QStringLiteral(" and ")));
    // The row is looked up again, so the second tap does not rely on the first one having left the
    // old widget in place.
    own->findChild<people_parts::PressRow *>(QStringLiteral("profile-vouches-count"))->tap();
    EXPECT_FALSE(own->findChild<QWidget *>(QStringLiteral("profile-vouches-names")));

    // Maya's card of Noor: nobody else of Maya's friends vouches, but Maya
    // does, for a year from 5 Mar 2026.
    auto *card = ui.add(new VouchesLine(maya.list.get(), *maya.list->byId(noor.me().id())));
    stelvane::view::pumpFrames();
    // The 365 days after 5 March 2026 contain no 29 February, so the end falls on the same day of
    // 2027.
    EXPECT_EQ(textOf(card, "profile-vouches-mine"), QStringLiteral("You vouch for them, until 5 Mar 2027"));
}

TEST(VouchesLineWords, TheDayAVouchRunsOut) {
    EXPECT_EQ(vouches_ui::yourVouchWords(QDateTime(QDate(2027, 3, 5), QTime(12, 0))),
              QStringLiteral("You vouch for them, until 5 Mar 2027"));
}

} // namespace
} // namespace quorvel
