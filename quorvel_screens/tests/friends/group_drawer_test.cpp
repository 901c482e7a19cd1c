/*
 * Checks the group drawer and the members list against a fake network that holds one group and
 * logs the changes it is sent. A test prepares the group first, opens the drawer, waits for
 * loaded() and settles; from then on it compares what the drawer shows with what the network was
 * asked. The drawer works on the details it last received, so a later edit of the fake's group
 * shows up only after another load() or a change's reply. The other tests check the words, the
 * placeholder rows and the grouping of members by role.
 */
#include "people_fixture.h"

#include "quorvel_screens/analytics/usage.h"

#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/friends/group_members.h"
#include "quorvel_screens/friends/skeleton_people.h"
#include "stelvane_base/web/stream_reader.h"
#include "quorvel_messaging/inbox/group_details.h"
#include "quorvel_messaging/tests/inbox/fake_network.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include "quorvel_screens/kit/choices.h"
#include "stelvane_icons/src/icon_data.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using people_testing::PeopleWorld;

// An outside network with one group chat, "g1".
class GroupsNetwork : public inbox_testing::FakeNetwork {
public:
    GroupsNetwork() : FakeNetwork(QStringLiteral("chatter"), QStringLiteral("Chatter")) {}
    // The failure is looked at before the id, so it wins for an unknown chat too. This is a
    // coroutine, so the throw reaches the caller where it awaits the task and not at the call. An
    // id other than g1 gives nullopt, which means no such group and is not an error.
    QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId) override {
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        if (chatId != QLatin1String("g1"))
            co_return std::nullopt;
        std::optional<GroupDetails> copy = group;
        co_return copy;
    }
    // Logs the change before anything can fail or wait, so refused and held changes are counted as
    // well. Of the fields, title is the one applied to the group: after a timer or picture change
    // the reply still has the old values, and tests must look into changes to see what was asked.
    QCoro::Task<std::optional<GroupDetails>> changeGroup(QString, GroupChange change) override {
        changes << change;
        if (!changeFailure.isEmpty())
            throw std::runtime_error(changeFailure.toStdString());
        // Waits before the title is applied, so a test can look at the drawer while the change is
        // sent but not yet answered.
        if (hold) {
            auto waiting = hold->wait();
            co_await std::move(waiting);
        }
        if (change.title)
            group.title = *change.title;
        // After leaving there are no details to give back; the drawer takes the nullopt as the end
        // of the group and closes.
        if (change.leave)
            co_return std::nullopt;
        std::optional<GroupDetails> copy = group;
        co_return copy;
    }
    QList<InboxContact> contacts() const override { return people; }
    GroupDetails group;
    // Set: reading the details fails with these words. Changes have their own text below, so the
    // two can fail independently.
    QString failure;
    QString changeFailure; // set: every change fails with it
    QList<GroupChange> changes;
    QList<InboxContact> people;
    std::shared_ptr<stelvane::web::Latch> hold; // set: a change waits for it
};

// The starting point the tests add to: Ana, who is the user and no admin, then Bo, an admin.
// features holds what the network can do with a group, while the can... flags hold what this user
// may do; for adding, removing or making admins the tests set both.
std::shared_ptr<GroupsNetwork> groupsNetwork() {
    auto n = std::make_shared<GroupsNetwork>();
    n->group.title = QStringLiteral("Allotment");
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
    // Empty lists ask for nothing, so the change stays empty. The timer below is different: 0 is a
    // value of its own, "Off", and makes the change a real one.
    lists.add = {};
    lists.remove = {};
    EXPECT_TRUE(lists.isEmpty());
    GroupChange timer;
    timer.timer = 0;
    EXPECT_FALSE(timer.isEmpty());
    // The kind of the error is cut off only at the start of the text. The members list has its own
    // rule: it keeps "StateError: " where the drawer drops it, and of "Exception: x: y" it removes
    // just the first part.
    EXPECT_EQ(group_loading::drawerError(QStringLiteral("Bad state: Not in that group")), QStringLiteral("Not in that group"));
    EXPECT_EQ(group_loading::drawerError(QStringLiteral("StateError: gone")), QStringLiteral("gone"));
    EXPECT_EQ(group_loading::membersError(QStringLiteral("StateError: gone")), QStringLiteral("StateError: gone"));
    EXPECT_EQ(group_loading::membersError(QStringLiteral("Exception: x: y")), QStringLiteral("x: y"));
    EXPECT_EQ(group_loading::drawerError(QStringLiteral("It said Bad state: no")), QStringLiteral("It said Bad state: no"));
    // The largest unit that fits is used: 2419200 is 28 times 86400, so 4 weeks, while 45 is no
    // whole minute and stays in seconds.
    const std::pair<int, const char *> timers[] = {{0, "Off"}, {300, "5 minutes"}, {2419200, "4 weeks"}, {45, "45 seconds"}};
    for (const auto &[s, words] : timers)
        EXPECT_EQ(group_drawer::timerWords(s), QString::fromUtf8(words));
    const std::pair<int, const char *> counts[] = {{1, "1 person"}, {0, "0 people"}, {2, "2 people"}};
    for (const auto &[n, words] : counts)
        EXPECT_EQ(group_drawer::peopleCount(n), QString::fromUtf8(words));
}

TEST(GroupDrawerFlow, LoadsRenamesAndLeaves) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    // The fake's timer is 3600, which the drawer has to show as 1 hour.
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(usage::screenOfPage(w.top()), QStringLiteral("drawer/group"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    ASSERT_TRUE(drawer->details());
    EXPECT_EQ(drawer->findChild<QLabel *>(QStringLiteral("group-timer"))->text(),
              QStringLiteral("Disappearing messages: 1 hour"));
    stelvane::testing::waitFor(drawer->change([] {
        GroupChange c;
        c.title = QStringLiteral("Plot 9");
        return c;
    }(), QStringLiteral("Named Plot 9")));
    // The new title is there without another load(); the second argument of change() is the toast
    // for success.
    EXPECT_EQ(drawer->details()->title, QStringLiteral("Plot 9"));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Named Plot 9"));
    // The description, once offered, is a field whose submitted text is sent.
    net->group.features << GroupFeature::description;
    // The feature was added to the fake after the drawer had read its details, so the field can't
    // appear before this load.
    stelvane::testing::waitFor(drawer->load());
    w.settle();
    auto *about = drawer->findChild<brisomar::BrisomarInput *>(QStringLiteral("group-description-field"));
    ASSERT_TRUE(about);
    // Blanks are trimmed before the comparison, and the group has no description yet, so this
    // counts as unchanged. The one change logged so far is the renaming above.
    about->setValue(QStringLiteral("  "));
    QTest::keyClick(about->findChild<QLineEdit *>(), Qt::Key_Return);
    w.settle();
    EXPECT_EQ(net->changes.size(), 1); // the same empty words: nothing sent
    about->setValue(QStringLiteral(" Seeds on Saturdays "));
    QTest::keyClick(about->findChild<QLineEdit *>(), Qt::Key_Return);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return net->changes.size() == 2; }, 5000));
    w.settle();
    EXPECT_EQ(net->changes[1].description, std::optional<QString>(QStringLiteral("Seeds on Saturdays")));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Description saved"));
    // Emptied so that the checks from here on count from zero.
    net->changes.clear();
    stelvane::testing::waitFor(drawer->change(GroupChange{}, QStringLiteral("nothing")));
    EXPECT_EQ(net->changes.size(), 0); // an empty change is never sent
    // Leaving asks first, saying what it costs; Escape keeps the group.
    auto *leaveRow = drawer->findChild<kit::PressRow *>(QStringLiteral("group-leave"));
    ASSERT_TRUE(leaveRow);
    // Opens the question anew each time and gives null if no sheet came up. The sheet from an
    // earlier call is gone after Escape, so its pointer must not be used again.
    auto askLeave = [&] {
        leaveRow->tap();
        w.settle();
        return qobject_cast<kit::ChoiceSheet *>(w.top());
    };
    auto *sheet = askLeave();
    ASSERT_TRUE(sheet);
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("choice-sheet-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Leave Plot 9? You won't get its messages, and someone in it would "
                                            "have to add you back."));
    ASSERT_EQ(sheet->rows().size(), 2); // "Leave the group", then Cancel
    QTest::keyClick(sheet, Qt::Key_Escape);
    w.settle();
    EXPECT_TRUE(net->changes.isEmpty());
    sheet = askLeave();
    ASSERT_TRUE(sheet);
    // Row 0 is the leaving itself, as Cancel comes last.
    sheet->choose(0);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return net->changes.size() == 1; }, 5000));
    w.settle();
    EXPECT_TRUE(net->changes[0].leave);
    // The page closes by itself after the reply, which is later than the moment the change is
    // logged, hence the second wait. The toast still knows the group's name.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return w.top() == w.first; }, 5000));
    EXPECT_EQ(w.lastToast(), QStringLiteral("You left Plot 9"));
}

// In a wide window the group's panel stands at most 34 rem wide, centred at
// the bottom.
TEST(GroupDrawerFlow, ThePanelIsAtMost34RemWide) {
    PeopleWorld w;
    // Wide enough for the limit to count: with a rem of 16 pixels the panel stops at 544. The size
    // is set before the drawer opens.
    w.ui.window.resize(1200, 800);
    w.ui.show();
    auto net = groupsNetwork();
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    auto *page = qobject_cast<people_parts::DrawerPage *>(w.top());
    ASSERT_TRUE(page);
    const double rem = w.ui.tokens()->lenOf(QStringLiteral("1rem"));
    EXPECT_NEAR(page->card()->width(), 34 * rem, 1);
    // The tolerance of 1 is needed because a QRect's centre is a whole number. On a page 1200 wide
    // a card of 544 spans 328 to 871, whose centre is given as 599, against 600.
    EXPECT_NEAR(page->card()->geometry().center().x(), page->width() / 2.0, 1);
}

// Puts the widgets straight into the window, without a page around them, and awaits load() itself.
// An unknown group and a thrown failure take different ways: the first has fixed words with the
// network's name, the second shows the failure's text without its kind.
TEST(GroupDrawerFlow, NoGroupOrAFailureSaysSo) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    auto *drawer = w.ui.add(new GroupDrawer(net, QStringLiteral("not-a-group")));
    stelvane::testing::waitFor(drawer->load());
    EXPECT_EQ(drawer->error(), QStringLiteral("This isn't a group Chatter lets Stelvane change."));
    net->failure = QStringLiteral("Bad state: Not in that group");
    auto *again = w.ui.add(new GroupDrawer(net, QStringLiteral("g1")));
    stelvane::testing::waitFor(again->load());
    EXPECT_EQ(again->error(), QStringLiteral("Not in that group"));
    auto *members = w.ui.add(new GroupMembersList(net, QStringLiteral("g1")));
    stelvane::testing::waitFor(members->load());
    // loaded() means that the loading has ended, not that it went well; the error has to be asked
    // for separately.
    EXPECT_TRUE(members->loaded());
    EXPECT_EQ(members->error(), QStringLiteral("Not in that group"));
}

// Keeps the order of the menu, so comparing with a list checks the order of the entries as well.
QStringList labelsOf(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// An owner, an admin and a member with a number, for a user who may make
// admins and remove people: what each row offers, and who is pressable.
TEST(GroupDrawerFlow, APersonsMenuOffersWhatTheUserMayDo) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    GroupPerson owner{QStringLiteral("p0"), QStringLiteral("Oda")};
    // Marked as both owner and admin, to show that being the owner decides: the row has no menu,
    // although an admin's would have one.
    owner.owner = true;
    owner.admin = true;
    GroupPerson cy{QStringLiteral("p3"), QStringLiteral("Cy")};
    cy.number = QStringLiteral("+15550103000");
    // With the owner put in front and Cy at the end, the people are Oda, Ana, Bo and Cy, at 0 to
    // 3. The indexes below rely on it.
    net->group.people.prepend(owner);
    net->group.people.append(cy);
    net->group.features << GroupFeature::admins << GroupFeature::removePeople;
    net->group.canMakeAdmins = true;
    net->group.canRemovePeople = true;
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    // A reference into the drawer's own details. It is last used to pick the action below, since a
    // change's reply may replace what it refers to.
    const GroupDetails &d = *drawer->details();
    EXPECT_TRUE(drawer->personChoices(d.people[0]).isEmpty()); // the owner
    EXPECT_TRUE(drawer->personChoices(d.people[1]).isEmpty()); // the user
    EXPECT_EQ(labelsOf(drawer->personChoices(d.people[2])),
              (QStringList{QStringLiteral("Remove as admin"), QStringLiteral("Remove from the group")}));
    // Cy is no admin, so the first entry offers to make one, and a known number adds the entry
    // that copies it.
    EXPECT_EQ(labelsOf(drawer->personChoices(d.people[3])),
              (QStringList{QStringLiteral("Make admin"), QStringLiteral("Remove from the group"),
                           QStringLiteral("Copy +15550103000")}));
    // Searched for as a PressRow the owner's row isn't found, while as a plain widget of the same
    // name it is: the row is there but can't be pressed.
    EXPECT_FALSE(drawer->findChild<kit::PressRow *>(QStringLiteral("group-person-p0")));
    EXPECT_TRUE(drawer->findChild<kit::PressRow *>(QStringLiteral("group-person-p3")));
    auto *ownerRow = drawer->findChild<QWidget *>(QStringLiteral("group-person-p0"));
    ASSERT_TRUE(ownerRow);
    QStringList ownerWords;
    for (QLabel *l : ownerRow->findChildren<QLabel *>())
        ownerWords << l->text();
    EXPECT_TRUE(ownerWords.contains(QStringLiteral("Owner"))) << ownerWords.join(QStringLiteral("|")).toStdString();
    // Entry 0 is "Make admin"; running its action stands in for choosing it in the sheet.
    drawer->personChoices(d.people[3])[0].action();
    w.settle();
    ASSERT_EQ(net->changes.size(), 1);
    EXPECT_EQ(net->changes[0].admin, QStringList{QStringLiteral("p3")});
    EXPECT_EQ(w.lastToast(), QStringLiteral("Cy is an admin"));
}

// A change the network refuses is told in the failure's own words, its
// kind ("Bad state: ", "Exception: ", "StateError: ") left out; the details
// stay. Removing a person is offered with a person-cross.
TEST(GroupDrawerFlow, AFailedChangeSaysTheFailuresOwnWords) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    // The admins feature is left out, so removing is the one entry in Bo's menu.
    net->group.features << GroupFeature::removePeople;
    net->group.canRemovePeople = true;
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    const QList<kit::Choice> bo = drawer->personChoices(drawer->details()->people[1]);
    ASSERT_EQ(labelsOf(bo), QStringList{QStringLiteral("Remove from the group")});
    EXPECT_EQ(bo[0].icon, stelvane::icons::lucide::userX);
    // The last, empty kind makes sure that a text without a prefix comes through whole.
    for (const char *kind : {"Bad state: ", "Exception: ", "StateError: ", ""}) {
        net->changeFailure = QString::fromUtf8(kind) + QStringLiteral("that group is gone");
        // The task ends normally although the network throws, so change() has to catch the failure
        // and turn it into the toast.
        stelvane::testing::waitFor(drawer->change([] {
            GroupChange c;
            c.title = QStringLiteral("Plot 9");
            return c;
        }(), QStringLiteral("Named Plot 9")));
        EXPECT_EQ(w.lastToast(), QStringLiteral("Couldn't change the group: that group is gone")) << kind;
        // The fake throws before it applies the title, and the drawer must not show the wished-for
        // name ahead of an answer.
        EXPECT_EQ(drawer->details()->title, QStringLiteral("Allotment"));
    }
}

// "Add people" offers the contacts not in the group nor invited; with none,
// it says so. The timer menu marks the current choice and sends the chosen.
TEST(GroupDrawerFlow, AddPeopleAndTheTimerMenu) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    // Di is invited and Bo is a member already, so of the two contacts set below nobody is left to
    // offer.
    net->group.pending = {GroupPerson{QStringLiteral("p4"), QStringLiteral("Di")}};
    net->group.features << GroupFeature::addPeople;
    net->group.canAddPeople = true;
    InboxContact bo{QStringLiteral("chatter"), QStringLiteral("p2"), QStringLiteral("Bo"), {}, {}};
    InboxContact di{QStringLiteral("chatter"), QStringLiteral("p4"), QStringLiteral("Di"), {}, {}};
    InboxContact ed{QStringLiteral("chatter"), QStringLiteral("p5"), QStringLiteral("Ed"), {}, {}, QStringLiteral("@ed")};
    net->people = {bo, di};
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    ASSERT_TRUE(drawer->findChild<kit::PressRow *>(QStringLiteral("group-add-people")));
    drawer->addPeople();
    w.settle();
    EXPECT_EQ(w.lastToast(), QStringLiteral("Everyone in your Chatter contacts is in this group already"));
    EXPECT_FALSE(qobject_cast<kit::ChoiceSheet *>(w.top()));
    // Added after the drawer was loaded and offered without another load, so the contacts are read
    // when addPeople() runs.
    net->people << ed;
    drawer->addPeople();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    // Ed's is the one row; unlike the question about leaving, this sheet counts no Cancel row.
    ASSERT_EQ(sheet->rows().size(), 1);
    sheet->choose(0);
    w.settle();
    ASSERT_EQ(net->changes.size(), 1);
    EXPECT_EQ(net->changes[0].add, QStringList{QStringLiteral("p5")});
    EXPECT_EQ(w.lastToast(), QStringLiteral("Ed added"));

    drawer->timerMenu();
    w.settle();
    sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 8);
    EXPECT_EQ(sheet->rows()[3]->semanticLabel(), QStringLiteral("1 hour"));
    // Row 5 is one day, 24 times 3600 or 86400 seconds. Adding Ed was the first change logged, so
    // this one is at index 1.
    sheet->choose(5);
    w.settle();
    ASSERT_EQ(net->changes.size(), 2);
    EXPECT_EQ(net->changes[1].timer, std::optional<int>(86400));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Messages disappear after 1 day"));
}

// The picture menu: a picture picked on the phone link is copied here and
// sent; one the group has can be removed.
TEST(GroupDrawerFlow, ThePictureIsPickedCopiedAndSentOrRemoved) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    net->group.features << GroupFeature::photo;
    // A picture already set is what gives the menu its second row, the removal.
    net->group.avatar = QStringLiteral("/pictures/old.jpg");
    // The picker answers with a content address and the copy with a path in the cache. The change
    // has to carry the path, so the test would notice if the picked address were sent as it is.
    w.calls->answers.insert(QStringLiteral("pickImages"), QVariantList{QStringLiteral("content://media/7")});
    w.calls->answers.insert(QStringLiteral("cacheCopy"), QStringLiteral("/cache/picked.jpg"));
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"), &w.phone);
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    ASSERT_TRUE(drawer->findChild<kit::PressRow *>(QStringLiteral("group-picture")));
    drawer->pictureMenu();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2);
    sheet->choose(0);
    // Picking and copying both come before the change, so the test waits for the change and not
    // for a fixed number of turns.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !net->changes.isEmpty(); }, 5000));
    w.settle();
    EXPECT_EQ(net->changes[0].photo, std::optional<QString>(QStringLiteral("/cache/picked.jpg")));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Picture changed"));
    drawer->pictureMenu();
    w.settle();
    sheet = qobject_cast<kit::ChoiceSheet *>(w.top());
    ASSERT_TRUE(sheet);
    sheet->choose(1);
    w.settle();
    ASSERT_EQ(net->changes.size(), 2);
    // Set but empty means "remove the picture"; a photo without a value would mean that the change
    // leaves it alone. The removal is still offered because the fake doesn't apply the new picture
    // to its group.
    EXPECT_EQ(net->changes[1].photo, std::optional<QString>(QString()));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Picture removed"));
}

// "Who can": one switch a rule offered, disabled for who may not change them.
TEST(GroupDrawerFlow, WhoCanSwitchesFollowTheRules) {
    PeopleWorld w;
    w.ui.show();
    // Both rounds share one world, but each gets a fresh network, so the log of changes starts
    // empty.
    for (const bool may : {false, true}) {
        auto net = groupsNetwork();
        net->group.features << GroupFeature::announcementsOnly << GroupFeature::addPeopleRule;
        net->group.addPeopleAdminsOnly = true;
        net->group.canSetRules = may;
        group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
        auto *drawer = w.top()->findChild<GroupDrawer *>();
        ASSERT_TRUE(drawer);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
        w.settle();
        // The switches come in the order of the rules: sending messages first, which is off by
        // default, then adding people, which was set to admins only above.
        const auto flips = drawer->findChildren<brisomar::BrisomarSwitch *>();
        ASSERT_EQ(flips.size(), 2) << may;
        EXPECT_FALSE(flips[0]->value());
        EXPECT_TRUE(flips[1]->value());
        bool noted = false;
        for (QLabel *l : drawer->findChildren<QLabel *>())
            noted |= l->text() == QStringLiteral("Only admins can change these.");
        EXPECT_EQ(noted, !may);
        // Activated in both rounds: without the right to set rules the press must send nothing.
        flips[0]->activate();
        w.settle();
        if (!may) {
            EXPECT_TRUE(net->changes.isEmpty());
            // Closes this round's drawer, so that the next one opens from the first page again.
            w.nav->pop();
            w.settle();
            continue;
        }
        ASSERT_EQ(net->changes.size(), 1);
        EXPECT_EQ(net->changes[0].announcementsOnly, std::optional<bool>(true));
        EXPECT_EQ(w.lastToast(), QStringLiteral("Only admins can send messages"));
    }
}

// Typed into the name field and left, the name is sent; while it is out the
// spinner shows and another change is turned away. The invite link copies.
TEST(GroupDrawerFlow, ANameTypedAndLeftIsSentOneChangeAtATime) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    net->group.features << GroupFeature::inviteLink;
    net->group.inviteLink = QStringLiteral("https://chatter.example/join/AbCdEf");
    // Keeps the first change unanswered until wake(), which holds the drawer in its busy state for
    // the checks in between.
    net->hold = std::make_shared<stelvane::web::Latch>();
    group_drawer::showGroupDrawer(w.first, net, QStringLiteral("g1"));
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.settle();
    auto *field = drawer->findChild<brisomar::BrisomarInput *>(QStringLiteral("group-name-field"));
    ASSERT_TRUE(field);
    QLineEdit *edit = field->lineEdit();
    // Leaving the field is what sends the name, and focus events need an active window, so the
    // test waits for that before it types.
    drawer->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(drawer->window()));
    edit->setFocus();
    // The old name is selected so that the typed keys replace it; otherwise they would be added to
    // "Allotment".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Plot 9"));
    w.settle();
    EXPECT_EQ(edit->text(), QStringLiteral("Plot 9")); // the typed words stay in the field
    edit->clearFocus();
    w.settle();
    // Logged already although the reply is still out, because the fake notes a change before it
    // waits.
    ASSERT_EQ(net->changes.size(), 1);
    EXPECT_EQ(net->changes[0].title, std::optional<QString>(QStringLiteral("Plot 9")));
    auto *spinner = drawer->findChild<QWidget *>(QStringLiteral("group-busy"));
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(drawer->busy());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_GE(spinner->geometry().left(), drawer->width() / 2); // the top end corner
    GroupChange timer;
    timer.timer = 30;
    // Ends while the latch is still closed, so the second change is dropped and not queued. The
    // count is still 1 after the wake-up below, which shows that it isn't sent later either.
    stelvane::testing::waitFor(drawer->change(timer, QStringLiteral("no")));
    EXPECT_EQ(net->changes.size(), 1); // turned away while busy
    net->hold->wake();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !drawer->busy(); }, 5000));
    w.settle();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(w.lastToast(), QStringLiteral("Named Plot 9"));
    // An emptied name is not sent.
    field = drawer->findChild<brisomar::BrisomarInput *>(QStringLiteral("group-name-field"));
    ASSERT_TRUE(field);
    field->lineEdit()->setFocus();
    // The same way of leaving the field as before, so it is the empty text alone that stops the
    // sending.
    field->lineEdit()->clear();
    field->lineEdit()->clearFocus();
    w.settle();
    EXPECT_EQ(net->changes.size(), 1);
    ASSERT_TRUE(drawer->findChild<kit::PressRow *>(QStringLiteral("group-invite-link")));
    drawer->copyInviteLink();
    w.settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://chatter.example/join/AbCdEf"));
    EXPECT_EQ(w.lastToast(), QStringLiteral("Invite link copied"));
    // Without the feature the link is not offered.
    net->group.features.remove(GroupFeature::inviteLink);
    // The link's row goes when the details are read again, though the link itself is still set in
    // the group.
    stelvane::testing::waitFor(drawer->load());
    EXPECT_FALSE(drawer->findChild<kit::PressRow *>(QStringLiteral("group-invite-link")));
}

TEST(GroupLoading, PlaceholderRowsWhileLoading) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    // No load is awaited here: the placeholders must be there as soon as the widget is made.
    auto *drawer = w.ui.add(new GroupDrawer(net, QStringLiteral("g1")));
    auto *bones = drawer->findChild<SkeletonPeople *>();
    ASSERT_TRUE(bones);
    EXPECT_EQ(bones->findChildren<QWidget *>(QStringLiteral("skeleton-person")).size(), 5);
    EXPECT_EQ(bones->findChildren<kit::Bone *>().size(), 5 * 3); // a face and two bars a row
    auto *list = w.ui.add(new GroupMembersList(net, QStringLiteral("g1")));
    bones = list->findChild<SkeletonPeople *>();
    ASSERT_TRUE(bones);
    EXPECT_EQ(bones->findChildren<kit::Bone *>().size(), 6 * 2);
    // The bars repeat every eight rows, and a row's two bars differ.
    for (int i = 0; i < 8; ++i) {
        // Row i and row i + 8 have the same widths, so a list of any length can take its bars from
        // the row number alone.
        EXPECT_DOUBLE_EQ(SkeletonPeople::barShare(i, false), SkeletonPeople::barShare(i + 8, false));
        EXPECT_DOUBLE_EQ(SkeletonPeople::barShare(i, true), SkeletonPeople::barShare(i + 8, true));
        EXPECT_NE(SkeletonPeople::barShare(i, false), SkeletonPeople::barShare(i, true)) << i;
    }
    // Row 0 in numbers: the first bar takes 0.288 of the width and the second 0.348.
    EXPECT_DOUBLE_EQ(SkeletonPeople::barShare(0, false), 0.36 * 0.8);
    EXPECT_DOUBLE_EQ(SkeletonPeople::barShare(0, true), 0.58 * 0.6);
}

// Makes a person for the tables below. The two roles are separate flags, so an owner can be made
// with or without being an admin.
GroupPerson person(const char *id, const char *name, bool owner = false, bool admin = false) {
    GroupPerson p{QString::fromLatin1(id), QString::fromLatin1(name)};
    p.owner = owner;
    p.admin = admin;
    return p;
}

// Writes each group as its title, a colon and its ids, such as "Members:m1,m2", so one comparison
// covers the titles, the order and who is where.
QStringList shapeOf(const QList<group_members::MemberGroup> &groups) {
    QStringList out;
    for (const auto &g : groups) {
        QStringList ids;
        for (const GroupPerson &p : g.people)
            ids << p.id;
        out << g.title + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out;
}

// An owner who is an admin too is listed once, under Owner. Groups without people are left out,
// and no people give no groups. Within a group the given order stays: a2 before a1, though Al
// would sort before Bea.
TEST(GroupMembersListing, OwnerAdminsMembersInTheirOrder) {
    struct Case {
        QList<GroupPerson> people;
        QStringList groups;
    } cases[] = {
        {{person("m1", "Ma"), person("o", "Oda", true, true), person("a1", "Al", false, true), person("m2", "Mo")},
         {"Owner:o", "Admins:a1", "Members:m1,m2"}},
        {{person("m1", "Ma"), person("a2", "Bea", false, true), person("a1", "Al", false, true)},
         {"Admins:a2,a1", "Members:m1"}},
        {{person("o", "Oda", true), person("m1", "Ma")}, {"Owner:o", "Members:m1"}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shapeOf(group_members::groupMemberGroups(c.people)), c.groups);
    // The spoken parts come in a fixed order: name, You, role, number. Of two roles the higher one
    // alone is said, so Oda is "Owner" and not an admin as well.
    GroupPerson me = person("p1", "Ana", false, true);
    me.me = true;
    me.number = QStringLiteral("+15550100000");
    EXPECT_EQ(GroupMemberRow::spokenLabel(me), QStringLiteral("Ana, You, Admin, +15550100000"));
    EXPECT_EQ(GroupMemberRow::spokenLabel(person("o", "Oda", true, true)), QStringLiteral("Oda, Owner"));
}

// The texts of the labels shown inside w; those hidden below it are left out, so a word found here
// is one the user could read.
QStringList wordsIn(QWidget *w) {
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w))
            out << l->text();
    return out;
}

// The drawer lists the groups with their counts and how many are shown; a
// member's press closes it and opens the group's drawer.
TEST(GroupMembersListing, ShowsTheCountsAndOpensTheDrawer) {
    PeopleWorld w;
    w.ui.show();
    auto net = groupsNetwork();
    net->group.total = 2; // shown even when it equals those listed
    group_members::showGroupMembers(w.first, net, QStringLiteral("g1"), {}, QStringLiteral("Allotment"));
    auto *list = w.top()->findChild<GroupMembersList *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return list->loaded(); }, 5000));
    w.settle();
    QStringList words = wordsIn(w.top());
    EXPECT_TRUE(words.contains(QStringLiteral("Members"))) << words.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Admins — 1")));
    EXPECT_TRUE(words.contains(QStringLiteral("Members — 1")));
    // A role nobody has gets no heading, not one with a zero.
    EXPECT_FALSE(words.contains(QStringLiteral("Owner — 0")));
    EXPECT_TRUE(words.contains(QStringLiteral("Showing 2 of 2 members")));
    const auto rows = list->findChildren<GroupMemberRow *>();
    ASSERT_EQ(rows.size(), 2);
    // The fake lists Ana before Bo, so this order comes from the grouping.
    EXPECT_EQ(rows[0]->person().id, QStringLiteral("p2")); // the admin first
    // Ana is the user, and pressing the own row opens the group's drawer like any other member's
    // would.
    rows[1]->tap();
    w.settle();
    // The list has to be closed before the drawer comes up, so going back once leads to the first
    // page.
    EXPECT_FALSE(w.top()->findChild<GroupMembersList *>());
    auto *drawer = w.top()->findChild<GroupDrawer *>();
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return drawer->loaded(); }, 5000));
    w.nav->pop();
    w.settle();
    // Without a total no count line; without details the words for none.
    net->group.total.reset();
    auto *again = w.ui.add(new GroupMembersList(net, QStringLiteral("g1")));
    stelvane::testing::waitFor(again->load());
    EXPECT_FALSE(again->findChild<QLabel *>(QStringLiteral("members-shown")));
    // The fake gives nullopt for an id it doesn't know. No failure is thrown here, so the list
    // uses its own fixed words.
    auto *none = w.ui.add(new GroupMembersList(net, QStringLiteral("other")));
    stelvane::testing::waitFor(none->load());
    EXPECT_EQ(none->findChild<QLabel *>(QStringLiteral("members-error"))->text(),
              QStringLiteral("Couldn't read who is in this group."));
}

} // namespace
} // namespace quorvel
