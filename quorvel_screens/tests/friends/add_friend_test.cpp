/*
 * Follows the add-friend drawer from typed text through the look-up to the sent request, its
 * toasts and its status line. DrawerWorld opens the drawer over two known accounts, and the test
 * for a user without a username builds its world by hand. The wait after typing runs on a clock
 * the tests move themselves, while look-ups and adds need the event loop: a test advances the
 * clock, pumps until the result is there, then settles before it reads labels. The last test needs
 * no drawer, as it calls the functions that choose the words.
 */
#include "people_fixture.h"

#include "quorvel_screens/analytics/usage.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/friends/add_friend_drawer.h"
#include "quorvel_screens/friends/people_parts.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// A world with the drawer already open. The order in the constructor matters: the chain check and
// the known accounts are in place before the drawer is shown, so its first look-up already finds
// them. A test that has to change the world before the opening can't use this type.
struct DrawerWorld : PeopleWorld {
    explicit DrawerWorld(std::function<bool(const QString &)> chainDisagrees = {}) {
        s.chainDisagrees = std::move(chainDisagrees);
        bob.name = QStringLiteral("bob");
        me.port->know(bob);
        // The user's own account is made known as well as bob's, for the test that looks up the
        // user's own name.
        me.port->know(me.me());
        ui.show();
        add_friend_drawer::showAddFriendDrawer(first, s);
        settle();
        // Null when the page on top holds no such drawer, so the tests assert it before using it.
        drawer = top()->findChild<AddFriendDrawer *>();
    }
    // The found row's status, or an empty string while there is no such label, so a caller needs
    // no null check.
    QString status() const {
        auto *line = drawer->findChild<QLabel *>(QStringLiteral("found-status"));
        return line ? line->text() : QString();
    }
    // Null when the row offers no button, which the tests read as "nothing to press". It is
    // searched for anew on each call because the button goes away once the request is sent; don't
    // keep the pointer across a settle.
    people_parts::PillButton *button() const {
        return drawer->findChild<people_parts::PillButton *>(QStringLiteral("add-found"));
    }
    friends_testing::TestAccount bob;
    AddFriendDrawer *drawer = nullptr;
};

// After the add, a record on chain that names another holder than the relay
// gave for the username warns in its own toast; one that agrees says nothing more.
TEST(AddFriendDrawerFlow, AChainThatDisagreesWarnsAfterTheAdd) {
    struct Case {
        bool disagrees;
        const char *toast;
        brisomar::BrisomarToastTone tone;
    };
    for (const Case &c : {Case{true,
                               "Stelvane's relay and Monad disagree about who @bob is. The request went to the "
                               "relay's: check their username with them.",
                               brisomar::BrisomarToastTone::warning},
                          Case{false, "Friend request sent to @bob", brisomar::BrisomarToastTone::neutral}}) {
        // Declared before the world, so the list outlives the drawer's callback that holds a
        // reference to it. The case is captured by value.
        QStringList asked;
        DrawerWorld w([&asked, c](const QString &name) {
            asked << name;
            return c.disagrees;
        });
        ASSERT_TRUE(w.drawer);
        w.drawer->typed(QStringLiteral("@Bob"));
        // 350 ms is the full wait after the last key, so this one step is enough to start the
        // look-up.
        w.clock.advance(350);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.drawer->result().has_value(); }, 5000));
        w.settle();
        ASSERT_TRUE(w.button());
        w.button()->pressable()->activate();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.drawer->busy(); }, 5000));
        w.settle();
        EXPECT_EQ(w.lastToast(), QString::fromUtf8(c.toast));
        ASSERT_TRUE(w.toasts->current());
        EXPECT_EQ(w.toasts->current()->tone, c.tone);
        // Comparing the whole list also proves that the chain was asked once. "@Bob" was typed, so
        // the check gets the name without its @ and in lower case.
        EXPECT_EQ(asked, QStringList{QStringLiteral("bob")}) << "asked of the tidied username";
    }
}

TEST(AddFriendDrawerFlow, OneLookUpAfterTheLastKeyThenAdd) {
    DrawerWorld w;
    ASSERT_TRUE(w.drawer);
    EXPECT_TRUE(w.drawer->findChild<QWidget *>(QStringLiteral("find-friend"))->isVisible());
    // Three texts, 200 ms apart, each sooner than the 350 ms wait. After the loop 200 ms have
    // passed since "@Bob"; 149 more make 349 and still no look-up, and the last 1 makes 350 and
    // starts exactly one.
    for (const char *typed : {"@b", "@bo", "@Bob"}) {
        w.drawer->typed(QString::fromLatin1(typed));
        w.clock.advance(200);
    }
    w.clock.advance(149);
    EXPECT_EQ(w.drawer->lookups(), 0);
    w.clock.advance(1);
    EXPECT_EQ(w.drawer->lookups(), 1);
    EXPECT_EQ(w.drawer->lookedUp(), QStringLiteral("bob"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.drawer->result().has_value(); }, 5000));
    w.settle();
    EXPECT_EQ(w.status(), QStringLiteral("On Stelvane"));
    ASSERT_TRUE(w.button());
    EXPECT_EQ(w.button()->label(), QStringLiteral("Add"));
    w.button()->pressable()->activate();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !w.drawer->busy(); }, 5000));
    w.settle();
    EXPECT_EQ(w.lastToast(), QStringLiteral("Friend request sent to @bob"));
    EXPECT_EQ(w.status(), QStringLiteral("Friend request sent"));
    // With the request sent the row keeps its status but loses its button, so it can't be sent
    // twice from here.
    EXPECT_FALSE(w.button());
    EXPECT_EQ(w.me.port->sentTo(w.bob.id()).size(), 1u);
}

TEST(AddFriendDrawerFlow, BadTextLooksNothingUpAndTheOwnNameIsYou) {
    DrawerWorld w;
    // A name with too few letters, with and without the @, then an empty host and a host with
    // spaces. The clock goes 400 ms on each time, past the 350 ms wait, so a look-up that was
    // going to start would have been counted.
    for (const char *bad : {"@b", "bo", "@bob@", "@bob@not a host"}) {
        w.drawer->typed(QString::fromLatin1(bad));
        w.clock.advance(400);
        EXPECT_EQ(w.drawer->lookups(), 0) << bad;
        EXPECT_FALSE(w.drawer->lookedUp()) << bad;
    }
    // No @ and all capitals still find the account, and the user's own name ends in a status
    // without a button.
    w.drawer->typed(QStringLiteral("ANA"));
    w.clock.advance(350);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.drawer->result().has_value(); }, 5000));
    w.settle();
    EXPECT_EQ(w.status(), QStringLiteral("That's you"));
    EXPECT_FALSE(w.button());
}

// Starts from PeopleWorld because the username has to be gone before the drawer opens; DrawerWorld
// would have opened it in its constructor.
TEST(AddFriendDrawerFlow, WithoutAUsernameItAsksForOneFirst) {
    PeopleWorld w;
    w.username.reset();
    w.ui.show();
    add_friend_drawer::showAddFriendDrawer(w.first, w.s);
    w.settle();
    auto *drawer = w.top()->findChild<AddFriendDrawer *>();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(usage::screenOfPage(w.top()), QStringLiteral("drawer/add-friend"));
    EXPECT_TRUE(drawer->findChild<QWidget *>(QStringLiteral("choose-username"))->isVisible());
    // Breaks the rule twice: two characters where three are needed, and a digit in front.
    drawer->usernameField()->setValue(QStringLiteral("1x"));
    stelvane::testing::waitFor(drawer->claim());
    EXPECT_EQ(drawer->problem(), QStringLiteral("3 to 20 letters, digits or _, starting with a letter."));
    // The claim tidies the text as the look-up does: the @ is dropped and the letters made small,
    // giving zed_9, which is then stored and shown.
    drawer->usernameField()->setValue(QStringLiteral("@Zed_9"));
    stelvane::testing::waitFor(drawer->claim());
    w.settle();
    EXPECT_EQ(w.username, QStringLiteral("zed_9"));
    EXPECT_EQ(w.lastToast(), QStringLiteral("You're @zed_9"));
    // The same drawer moves on to finding a friend once the name is claimed; it isn't closed and
    // opened again.
    EXPECT_TRUE(drawer->findChild<QWidget *>(QStringLiteral("find-friend"))->isVisible());
    EXPECT_TRUE(drawer->findChild<QLabel *>(QStringLiteral("drawer-text"), Qt::FindChildrenRecursively));
    // Escape closes it, back to the page below.
    QTest::keyClick(w.top(), Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.top(), w.first);
}

TEST(AddFriendWords, TheRowsTable) {
    // One row of the table: handle, look-up result and friendship state go in, the status words
    // and the button come out. A result of nullopt means the look-up is still running, and a
    // button of nullopt means none is offered.
    struct Case {
        const char *handle;
        std::optional<BuddyLookup> result;
        const char *state;
        const char *status;
        std::optional<QString> button;
    };
    // Being friends or having asked outranks where the account was found: "yes" and "asked" hide
    // the button even for an account elsewhere. "invited" turns Add into Accept, while "blocked"
    // reads like no state at all. A handle with a host names that host in place of Stelvane.
    const Case cases[] = {
        {"bob", std::nullopt, "", "Looking…", std::nullopt},
        {"bob", BuddyLookup::nobody, "", "Nobody has this username", std::nullopt},
        {"bob", BuddyLookup::you, "", "That's you", std::nullopt},
        {"bob@far.example", BuddyLookup::elsewhere, "yes", "Friends already", std::nullopt},
        {"bob@far.example", BuddyLookup::elsewhere, "asked", "Friend request sent", std::nullopt},
        {"bob@far.example", BuddyLookup::elsewhere, "", "On far.example: Add asks that relay", QStringLiteral("Add")},
        {"bob", BuddyLookup::someone, "invited", "Asked to be your friend", QStringLiteral("Accept")},
        {"bob", BuddyLookup::someone, "blocked", "On Stelvane", QStringLiteral("Add")},
        {"bob@far.example", BuddyLookup::someone, "", "On far.example", QStringLiteral("Add")},
    };
    for (const Case &c : cases) {
        const auto row = add_friend_drawer::foundRow(QString::fromUtf8(c.handle), c.result, QString::fromUtf8(c.state));
        EXPECT_EQ(row.status, QString::fromUtf8(c.status)) << c.handle << " " << c.state;
        EXPECT_EQ(row.button, c.button) << c.status;
    }
    // What really happens to a request the other relay has not taken.
    EXPECT_EQ(add_friend_drawer::addUnreachedWords(QStringLiteral("bob"), std::nullopt),
              QStringLiteral("Found @bob, but your relay doesn't pass messages to theirs yet. The request is kept: add "
                             "them again to send it once more."));
    EXPECT_TRUE(add_friend_drawer::addFriendWords(QStringLiteral("ana")).endsWith(QStringLiteral(". You're @ana.")));
}

} // namespace
} // namespace quorvel
