/*
 * Drives the people pane through its widgets as a user would: a row is picked, a button in the
 * person's detail is tapped, the choice sheet is confirmed, and the test then reads the toast and
 * the noted calls. PeopleActs puts its own kick and remove into the world's sources, so a test
 * decides whether a step succeeds, is refused or throws. The world and those answers have to be
 * set before open(), which builds the pane from them. Widgets are found by object names made of a
 * fixed prefix and a person's id or a circle's seed.
 */
#include "stelvane_admin/panes/people_pane.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/dev_log.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::PanesWindow;
using testing::PanesWorld;

// The circles service's calls, answered here: each call is noted, and the
// answer is the set one (or a throw).
struct PeopleActs {
    QStringList calls;
    bool answer = true;
    bool throws = false;
    std::shared_ptr<bool> gate; // while set and false, calls wait
    // Over the world's sources.
    explicit PeopleActs(AdminSources &s) {
        // The returned functions keep a pointer to this object, so it has to live as long as the
        // sources may be called.
        s.kick = [this](quorvel::Circle c, QString id) { return call("kick " + c.manifest.name, id); };
        // One source serves both directions: back set to true is noted as "unban Chess", false as
        // "ban Chess".
        s.remove = [this](quorvel::Circle c, QString id, bool back) {
            return call((back ? "unban " : "ban ") + c.manifest.name, id);
        };
    }
    // The co_return makes this a coroutine, so the throw is kept in the task and comes out where
    // the pane awaits it, not at the call itself. The call is noted first, so refused and failed
    // steps are listed too. An entry holds the action and the circle, as in "kick Tea club".
    QCoro::Task<bool> call(QString what, QString) {
        calls << what;
        if (throws)
            throw std::runtime_error("relay went away");
        co_return answer;
    }
};

class PeoplePaneTest : public ::testing::Test {
protected:
    PanesWorld world;
    PanesWindow ui;
    // Declared after the world because it rewrites world.sources while the fixture is being
    // constructed, ahead of any pane.
    PeopleActs acts{world.sources};
    PeoplePane *pane = nullptr;

    // Not part of SetUp, so that a test can first sign the user out, add a membership or set the
    // answers.
    void open() {
        pane = ui.put(new PeoplePane(world.circles, world.sources));
        ui.show();
    }
    // Searches the whole window, which takes in the list, the detail and an open choice sheet. A
    // null result is how the tests check that something is not offered.
    template <typename W = QWidget>
    W *find(const QString &key) const {
        return ui.window.findChild<W *>(key);
    }
    // The key may name the pressable itself or a widget that holds one, so both are tried. A
    // failed ASSERT leaves only this helper; the test that called it runs on.
    void tap(const QString &key) {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        auto *p = qobject_cast<brisomar::BrisomarPressable *>(w);
        if (!p)
            p = w->findChild<brisomar::BrisomarPressable *>();
        ASSERT_NE(p, nullptr) << key.toStdString();
        p->activate();
        ui.settle();
    }
    void pick(const QString &personId) { tap("admin-person-row-" + personId); }
    // Runs the one danger choice of the open choice sheet.
    void confirm() {
        tap("choice-0");
    }
};

TEST_F(PeoplePaneTest, ListsEveryoneButMeAndTheBannedNeverSeen) {
    open();
    // Dee gets a row through her bans alone, while the signed-in user, checked next, gets none.
    for (const QString &id : {world.ann.id(), world.bob.id(), world.cyd.id(), world.dee.id()})
        EXPECT_NE(find("admin-person-row-" + id), nullptr);
    EXPECT_EQ(find("admin-person-row-" + world.me.id()), nullptr);
    EXPECT_EQ(ui.window.findChild<AdminEmpty *>()->note()->textPiece()->text(),
              "Choose someone to see the circles they are in, their roles there, and to kick or ban them.");
}

TEST_F(PeoplePaneTest, SearchAndFilterHideRowsButNotTheCountOrTheChosen) {
    open();
    pick(world.bob.id());
    auto *findField = pane->findChild<brisomar::BrisomarInput *>("admin-people-find");
    QTest::keyClicks(findField->lineEdit(), "zzz");
    ui.settle();
    // The row is "admin-person-row-" plus the id and the detail "admin-person-" plus the id. Names
    // are matched whole, so finding one never stands for the other.
    EXPECT_EQ(find("admin-person-row-" + world.bob.id()), nullptr);
    // The count covers Ann, Bob, Cyd and Dee, although the search has just hidden every one of
    // them.
    EXPECT_EQ(ui.window.findChild<AdminChip *>()->shownText(), "4");
    EXPECT_NE(find("admin-person-" + world.bob.id()), nullptr); // still in the detail
    // Several notes can be on screen at once, so the sentence is looked for among them all.
    bool quoted = false;
    for (AdminNote *n : ui.window.findChildren<AdminNote *>())
        quoted = quoted || n->textPiece()->text() == "No one matches \"zzz\".";
    EXPECT_TRUE(quoted);

    // The search text is emptied first; with "zzz" still there no row would come back, whatever
    // the filter let through.
    findField->lineEdit()->selectAll();
    QTest::keyClick(findField->lineEdit(), Qt::Key_Backspace);
    find<brisomar::BrisomarSegmentedControl>("admin-people-filter")->segment(1)->activate();
    ui.settle();
    EXPECT_TRUE(pane->bannedOnly());
    EXPECT_NE(find("admin-person-row-" + world.dee.id()), nullptr);
    EXPECT_NE(find("admin-person-row-" + world.bob.id()), nullptr); // banned from Chess
    EXPECT_EQ(find("admin-person-row-" + world.ann.id()), nullptr);
}

TEST_F(PeoplePaneTest, RowsOfferWhatTheSignedInUserMayDo) {
    open();
    // Bob: a member of Tea club (mine) and banned from Chess, where I am an admin.
    pick(world.bob.id());
    const QString tea = world.circles[0].seed, chess = world.circles[1].seed;
    EXPECT_NE(find("admin-kick-" + tea), nullptr);
    EXPECT_NE(find("admin-ban-" + tea), nullptr);
    EXPECT_NE(find("admin-unban-" + chess), nullptr);
    EXPECT_EQ(find("admin-kick-" + chess), nullptr);
    EXPECT_EQ(find("admin-ban-everywhere"), nullptr); // bannable in one circle only

    // Cyd owns Chess: nobody is offered to put the owner out.
    pick(world.cyd.id());
    // Cyd's row for Chess stays and gives the reason in words where the button would be.
    EXPECT_EQ(find("admin-kick-" + chess), nullptr);
    bool noted = false;
    for (AdminText *t : find("admin-person-in-" + chess)->findChildren<AdminText *>())
        noted = noted || t->text() == "Owner: can't be put out";
    EXPECT_TRUE(noted);

    // Dee was banned from both and is listed in neither: two "Was a member" rows.
    pick(world.dee.id());
    EXPECT_NE(find("admin-person-banned-" + tea), nullptr);
    EXPECT_NE(find("admin-person-banned-" + chess), nullptr);
    EXPECT_NE(find("admin-unban-" + tea), nullptr);
}

TEST_F(PeoplePaneTest, SignedOutOffersNothing) {
    // Signed out before the pane is opened. Bob can still be picked, so it is the actions that go,
    // not the list.
    world.signedIn.reset();
    open();
    pick(world.bob.id());
    EXPECT_EQ(find("admin-kick-" + world.circles[0].seed), nullptr);
    EXPECT_EQ(find("admin-unban-" + world.circles[1].seed), nullptr);
}

TEST_F(PeoplePaneTest, KickAsksThenActsAndToasts) {
    open();
    pick(world.bob.id());
    tap("admin-kick-" + world.circles[0].seed);
    auto *title = ui.window.findChild<QLabel *>("choice-sheet-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Kick Bob out of Tea club? They can come back if invited again.");
    // Nothing may reach the service while the question is open; the call is noted only after
    // confirm().
    EXPECT_TRUE(acts.calls.isEmpty());
    confirm();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    EXPECT_EQ(acts.calls, QStringList{"kick Tea club"});
    EXPECT_EQ(ui.lastToast(), "Kicked out of Tea club");
    // The detail is busy while a step runs and has to be free again once the toast is up.
    EXPECT_FALSE(find<PersonDetail>("admin-person-" + world.bob.id())->busy());
}

TEST_F(PeoplePaneTest, ASheetLeftOpenForAnotherPersonDoesNothing) {
    open();
    pick(world.bob.id());
    tap("admin-kick-" + world.circles[0].seed);
    pick(world.ann.id()); // Bob's detail goes; his sheet is still open
    // Runs the choice of Bob's sheet after his detail has been replaced by Ann's. The kick has to
    // be dropped, neither done to Bob nor turned on Ann.
    confirm();
    ui.settle();
    EXPECT_TRUE(acts.calls.isEmpty());
}

TEST_F(PeoplePaneTest, UnbanActsAtOnceAndARefusalToastsDanger) {
    acts.answer = false;
    open();
    pick(world.bob.id());
    // There is no confirm() here: unlike a kick or a ban, an unban asks no question before it
    // calls the service.
    tap("admin-unban-" + world.circles[1].seed);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    EXPECT_EQ(acts.calls, QStringList{"unban Chess"});
    EXPECT_EQ(ui.lastToast(), "Couldn't unban them from Chess");
    EXPECT_EQ(ui.toasts->current()->tone, brisomar::BrisomarToastTone::danger);
}

TEST_F(PeoplePaneTest, AThrowingStepClearsBusyLogsAndSaysSo) {
    acts.throws = true;
    // Capturing starts before the step, so the message thrown by the call is caught when it is
    // logged.
    stelvane::LogCapture log;
    open();
    pick(world.bob.id());
    tap("admin-ban-" + world.circles[0].seed);
    confirm();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    // The toast has the same form as for a refusal; the cause goes to the log only.
    EXPECT_EQ(ui.lastToast(), "Couldn't ban them from Tea club");
    EXPECT_TRUE(log.contains(u"relay went away"));
    EXPECT_FALSE(find<PersonDetail>("admin-person-" + world.bob.id())->busy());
    // The button has an action again, so the ban can be tried once more.
    EXPECT_NE(find<AdminButton>("admin-ban-" + world.circles[0].seed)->shape().action, nullptr);
}

TEST_F(PeoplePaneTest, BanFromAllAsksWithTheCountAndBansEach) {
    // Ann also sits in Chess, where I am an admin and she holds no grant.
    world.people[world.circles[1].seed].push_back({world.ann.id(), "Ann", false, false, std::nullopt, false, false});
    // Ann's second membership has to be in the world by now: it makes two circles she can be
    // banned from, which brings up the button for all of them.
    open();
    pick(world.ann.id());
    tap("admin-ban-everywhere");
    EXPECT_EQ(ui.window.findChild<QLabel *>("choice-sheet-title")->text(), "Ban Ann from all 2 of your circles they are in?");
    confirm();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ui.lastToast().isEmpty(); }, 2000));
    // One confirmation leads to a call for each circle, Tea club before Chess, and a single toast
    // sums them up.
    EXPECT_EQ(acts.calls, (QStringList{"ban Tea club", "ban Chess"}));
    EXPECT_EQ(ui.lastToast(), "Banned from 2 circles");
}

} // namespace
} // namespace stelvane::admin
