// Three friends' clients on the project's relay on loopback, each with its
// own folder, circles service and client window: the owner makes Tea club
// from the new-circle form with both friends on, the others join from the
// invite card, the owner makes one an admin from the members drawer, the
// admin's changes reach the member's screen, and a banned member leaves
// every drawer. Then, on a circle made the short way: posts in Hall after a
// ban miss the banned member and theirs reach nobody; the owner blends own
// circle Chess into Lounge from the space menu; the invite's QR code reads
// back (zbarimg) as the copied link, and a link called back joins nothing.
#include "stelvane_admin/tests/admin/circle_walkers.h"

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/friends/link_relay.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "quorvel_screens/circles/new_circle_space.h"
#include "quorvel_messaging/friends/vouches.h"
#include "stelvane_view/navigator.h"

#include "stelvane_base/words.h"

#include <QHash>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::relay_testing;
using namespace walk;

// Adds nothing to ThreeWalkers; it gives the tests their name and the default construction, where
// CircleRailWalk below passes an argument.
class CircleWalk : public ThreeWalkers {};

// One long walk, because each stage stands on the circle the stage before it made. What one client
// does is checked on another's screen or copy, so nearly each step is followed by walkUntil, which
// gives the change time to travel and the screens time to follow.
TEST_F(CircleWalk, MadeWithBothFriendsJoinedFromTheCardAdministeredAndABannedMemberLeavesTheDrawers) {
    // The owner's network knows both friends as peers.
    for (Walker *w : {&admin, &member})
        ASSERT_TRUE(owner.rc.net.byId(w->id())) << w->rc.me().name.toStdString();
    // The owner fills the new-circle form by keys and pointer, both friends on.
    owner.host->shell()->go(QStringLiteral("new-circle"));
    quorvel::NewCircleScreen *form = nullptr;
    // Waits for a friend's row as well as for the form, because the switches are looked for next
    // and the form may show before its friends are listed.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        form = owner.window->findChild<quorvel::NewCircleScreen *>();
        return form && form->isVisibleTo(owner.window) &&
               owner.window->findChild<QWidget *>(QStringLiteral("new-circle-friend-") + member.id());
    }));
    QLineEdit *nameEdit = form->nameField()->lineEdit();
    ASSERT_TRUE(nameEdit);
    // The click puts the focus into the field, as a user's would, before the keys are sent.
    QTest::mouseClick(nameEdit, Qt::LeftButton);
    QTest::keyClicks(nameEdit, QStringLiteral("Tea club"));
    settle(shot->clock);
    EXPECT_EQ(form->nameField()->text(), u"Tea club");
    for (Walker *w : {&admin, &member}) {
        auto *row = owner.window->findChild<QWidget *>(QStringLiteral("new-circle-friend-") + w->id());
        ASSERT_TRUE(row);
        auto *toggle = row->findChild<brisomar::BrisomarSwitch *>();
        ASSERT_TRUE(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(shot->clock);
        // Checked per friend, so a switch that missed its click is named here and not first
        // noticed as a wrong count in the toast.
        EXPECT_TRUE(toggle->value());
    }
    auto *make = owner.window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("circle-make"));
    ASSERT_TRUE(make && make->pressable());
    QTest::mouseClick(make->pressable(), Qt::LeftButton);
    // The "2" in the toast is the count of friends switched on above. When the wait fails, the
    // message prints the toast, the number of circles and the state of the form, which together
    // tell where the making stopped.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return toastIn(owner.window) == u"Tea club made and shared with 2"; }))
        << toastIn(owner.window).toStdString() << " circles " << owner.circles.circles().size() << " form "
        << (form ? (form->busy() ? "busy" : "idle") : "gone");
    // Exactly one circle, so front() is surely the new one and its seed can serve as the key for
    // everything that follows.
    ASSERT_EQ(owner.circles.circles().size(), 1u);
    const QString seed = owner.circles.circles().front().seed;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return owner.window->windowTitle() == u"Tea club"; }))
        << owner.window->windowTitle().toStdString();

    // The others press "Join" on the invite card; their window is the circle's.
    for (Walker *w : {&admin, &member}) {
        QWidget *join = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            join = w->window->findChild<QWidget *>(QStringLiteral("circle-invite-join-") + seed);
            return join && join->isVisibleTo(w->window);
        }));
        // The named widget is the button's outer part; the click goes to the part that press()
        // returns, so both are asserted before use.
        auto *button = qobject_cast<quorvel::circle_invite_card::CircleInviteButton *>(join);
        ASSERT_TRUE(button && button->press());
        QTest::mouseClick(button->press(), Qt::LeftButton);
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            // All three are needed: a client can hold a circle before its signed manifest is
            // there, and the window's title shows that the screen has followed the data.
            return w->held(seed) && w->held(seed)->manifest.isSigned() && w->window->windowTitle() == u"Tea club";
        })) << w->window->windowTitle().toStdString() << (w->held(seed) ? " held" : " not held");
    }
    // Joining is complete on the owner's side too only when word of both joins has arrived. The
    // members list and the admin grant below rely on that.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return owner.circles.lastJoinOf(seed, admin.id()) && owner.circles.lastJoinOf(seed, member.id());
    }));

    // The owner makes the admin an admin from the members drawer.
    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return memberRowsIn(owner.window).contains(admin.id()); }))
        << memberRowsIn(owner.window).join(u' ').toStdString();
    // Looks the row up anew on each call, as the list may be rebuilt between two uses; do not keep
    // the pointer across a wait. It reads the first members list in the window and gives null when
    // the person is not in it.
    auto rowOf = [](QWidget *window, const QString &id) -> quorvel::CircleMemberRow * {
        // Beside the circle in the shell.
        if (auto *list = window->findChild<quorvel::CircleMembersList *>())
            for (auto *row : list->findChildren<quorvel::CircleMemberRow *>())
                if (row->person().id == id)
                    return row;
        return nullptr;
    };
    rowOf(owner.window, admin.id())->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Make admin")));
    // Asked of the admin's own client about its own copy of the circle, so this turns true when
    // the grant has arrived there, not when the owner pressed the row.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return admin.held(seed) && admin.circles.canEdit(*admin.held(seed)); }));
    // The other friend was not chosen and must not gain the right along with the admin.
    EXPECT_FALSE(member.circles.canEdit(*member.held(seed)));

    // The admin adds "Games", puts Lounge under it and renames General
    // "Hall": the member's screen follows.
    const quorvel::Circle adminsCopy = *admin.held(seed);
    // Ids are collected while the spaces still have their first names. The ids stay the same
    // through the renaming below, and the loop runs over a copy, not over the manifest that the
    // calls change.
    QString general, lounge;
    for (const auto &s : adminsCopy.manifest.spaces) {
        if (s.name == u"General")
            general = s.id;
        if (s.name == u"Lounge")
            lounge = s.id;
    }
    ASSERT_FALSE(general.isEmpty() || lounge.isEmpty());
    // The three changes are awaited one after another: Lounge can go under "Games" once that
    // grouping is there. held(seed) is read again for each call, so each starts from the circle
    // with the previous change in it.
    ASSERT_TRUE(waitFor(admin.circles.addGrouping(*admin.held(seed), QStringLiteral("Games"))));
    ASSERT_TRUE(waitFor(admin.circles.placeSpace(*admin.held(seed), lounge, QStringLiteral("Games"), std::nullopt)));
    ASSERT_TRUE(
        waitFor(admin.circles.updateSpace(*admin.held(seed), general, {.name = QStringLiteral("Hall")})));
    // Each entry reads as grouping, colon, space. Hall is under no grouping, so its entry starts
    // with the colon. The lists are compared whole, so order and number count too.
    const QStringList expected{QStringLiteral(": Hall"), QStringLiteral("Games: Lounge")};
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sectionsIn(member.window) == expected; }))
        << sectionsIn(member.window).join(u" | ").toStdString();
    EXPECT_TRUE(member.window->findChild<QWidget *>(QStringLiteral("circle-grouping-Games")));

    // Banned by the owner from the drawer, the member leaves both drawers.
    ASSERT_TRUE(openMembers(admin.window, shot->clock));
    // The admin's drawer has to show the member first. Otherwise their absence after the ban could
    // just mean that they had never been listed.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return memberRowsIn(admin.window).contains(member.id()); }));
    ASSERT_TRUE(rowOf(owner.window, member.id()));
    rowOf(owner.window, member.id())->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban from Tea club")));
    // The first choice leads to a second sheet that asks again and has a single row. The count of
    // rows is how the test notices that the first menu has given way to it.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        auto *sheet = sheetIn(owner.window);
        return sheet && sheet->rows().size() == 1;
    }));
    // "Ban " is also how "Ban from Tea club" begins, so this makes sure that the next choice
    // confirms the ban and does not press the first menu's row again.
    ASSERT_FALSE(sheetIn(owner.window)->rows()[0]->semanticLabel().startsWith(u"Ban from"));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban ")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return !memberRowsIn(owner.window).contains(member.id()) && !memberRowsIn(admin.window).contains(member.id());
    })) << memberRowsIn(owner.window).join(u' ').toStdString() << " / "
        << memberRowsIn(admin.window).join(u' ').toStdString();
    // The banned client drops the circle by itself; nothing is done on its side.
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !member.held(seed); }));
    // The admin stays listed, so the ban took one person out and did not just empty the list.
    EXPECT_TRUE(memberRowsIn(owner.window).contains(admin.id()));
}

TEST_F(CircleWalk, PostsAfterABanMissTheBannedAndABlendsInviteReadsBackAndIsCalledBack) {
    // Tea club the short way: joined by link, the admin made, General renamed Hall.
    const auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(made);
    const QString seed = made->seed;
    for (Walker *w : {&admin, &member})
        ASSERT_TRUE(w->circles.joinLink(made->link()));
    // For both friends: the circle held, its manifest signed and the join known to the owner.
    // held(w) is tested before it is read, as it has nothing to give until the link has been
    // followed.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        for (Walker *w : {&admin, &member})
            if (!w->held(seed) || !w->held(seed)->manifest.isSigned() || !owner.circles.lastJoinOf(seed, w->id()))
                return false;
        return true;
    }));
    ASSERT_TRUE(waitFor(owner.circles.grantAdmin(*owner.held(seed), admin.id(), true)));
    QString hall, lounge;
    // The space still has its first name here; hall keeps its id, which stays good after the
    // renaming and on all three clients.
    for (const auto &sp : owner.held(seed)->manifest.spaces) {
        if (sp.name == u"General")
            hall = sp.id;
        if (sp.name == u"Lounge")
            lounge = sp.id;
    }
    ASSERT_FALSE(hall.isEmpty() || lounge.isEmpty());
    ASSERT_TRUE(waitFor(owner.circles.updateSpace(*owner.held(seed), hall, {.name = QStringLiteral("Hall")})));
    // Waits for two changes at once, the admin's right and the new name, each on the client that
    // has to know of it. Both clients are known to hold the circle from the wait above.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return admin.circles.canEdit(*admin.held(seed)) && member.held(seed)->space(hall)->name == u"Hall";
    }));

    // Everyone in Hall: a post before the ban reaches the member.
    quorvel::HangoutRoom *ownerHall = owner.enter(seed, hall);
    quorvel::HangoutRoom *adminHall = admin.enter(seed, hall);
    quorvel::HangoutRoom *memberHall = member.enter(seed, hall);
    ASSERT_TRUE(ownerHall && adminHall && memberHall);
    ASSERT_TRUE(ownerHall->send(QStringLiteral("before the ban")));
    // The base for what follows: the member can hear posts in Hall, so their later silence comes
    // from the ban and not from a room that never worked.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return heardIn(memberHall, QStringLiteral("before the ban")); }));

    // Banned from the owner's drawer: the circle's key is renewed without them.
    owner.host->shell()->openCircle(seed);
    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    quorvel::CircleMemberRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        if (auto *list = owner.window->findChild<quorvel::CircleMembersList *>())
            for (auto *r : list->findChildren<quorvel::CircleMemberRow *>())
                if (r->person().id == member.id())
                    row = r;
        return row != nullptr;
    }));
    // -1 stands for a client with no current key for the circle, so the comparisons below need no
    // case of their own for that.
    const auto epochOf = [&](const Walker &w) {
        auto k = w.circles.keys()->current(seed);
        return k ? k->e : -1;
    };
    // Taken before the ban, to have something the renewed key can be measured against.
    const qint64 before = epochOf(owner);
    row->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban from Tea club")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) && sheetIn(owner.window)->rows().size() == 1; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban ")));
    // Three things must hold: the manifest lists the member as removed, the owner's key epoch has
    // moved on, and the admin has reached the same epoch. Without the last, the admin might be
    // unable to read the next post and the test would blame the wrong thing.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return owner.held(seed)->manifest.removed().contains(member.id()) && epochOf(owner) > before &&
               epochOf(admin) == epochOf(owner);
    })) << epochOf(owner) << " " << epochOf(admin);
    // The member's client stays at an older epoch, or at none: the new key was not handed to it.
    EXPECT_LT(epochOf(member), epochOf(owner));

    // Later posts in Hall miss the member; what the member says reaches nobody.
    ASSERT_TRUE(ownerHall->send(QStringLiteral("after the ban")));
    // The admin hearing the post proves that it was really sent and delivered; without that, the
    // member not hearing it would say nothing.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return heardIn(adminHall, QStringLiteral("after the ban")); }));
    // What send returns is not looked at: the check is on what the others hear, whether the client
    // refuses the post or sends it in vain.
    memberHall->send(QStringLiteral("still here?"));
    // Sent after the member's post and awaited at the owner's, so posts do get through at this
    // time and the member's earlier one has had its chance to arrive.
    ASSERT_TRUE(adminHall->send(QStringLiteral("the admin after the ban")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return heardIn(ownerHall, QStringLiteral("the admin after the ban")); }));
    EXPECT_TRUE(stelvane::testing::staysFalse(
        [&] {
            // settle runs on each pass of the watch, so posts still on their way are handled while
            // it lasts. Without it the rooms could stand still and the check would hold for no
            // good reason.
            settle(shot->clock);
            return heardIn(memberHall, QStringLiteral("after the ban")) ||
                   heardIn(memberHall, QStringLiteral("the admin after the ban")) ||
                   heardIn(ownerHall, QStringLiteral("still here?")) || heardIn(adminHall, QStringLiteral("still here?"));
        },
        1500));
    // Looks through each of the owner's rooms and not just Hall, in case the post turned up
    // somewhere else.
    for (auto &r : owner.rooms)
        EXPECT_FALSE(heardIn(r.get(), QStringLiteral("still here?")));

    // The owner opens Lounge to blend from its menu (the menu key on its
    // row) and brings own circle Chess in from the invite drawer.
    const auto chess = waitFor(owner.circles.make({.name = QStringLiteral("Chess")}));
    ASSERT_TRUE(chess);
    // Closes sheets left over from the ban, which could otherwise be taken for the space menu
    // opened below.
    for (auto *sheet : owner.window->findChildren<quorvel::kit::ChoiceSheet *>())
        QTest::keyClick(sheet, Qt::Key_Escape);
    owner.host->shell()->openCircle(seed);
    admin.host->shell()->openCircle(seed);
    quorvel::CircleSpaceRow *ownerLounge = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (ownerLounge = spaceRowIn(owner.window, QStringLiteral("Lounge"))); }));
    {
        // Focus the program gives draws no ring on the row; Tab's does (drawn
        // at once, before the walk can make the row again).
        QApplication::setActiveWindow(ownerLounge->window());
        // The row without focus is the picture both cases are compared with, so it has to be taken
        // before the first setFocus.
        const QImage rest = ownerLounge->grab().toImage();
        ownerLounge->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(ownerLounge->grab().toImage(), rest) << "a ring that no key put there";
        // Focus is given up between the two cases: setting it on a widget that already has it
        // changes nothing, and the reason Tab would bring would never reach the row.
        ownerLounge->clearFocus();
        QTest::keyClick(ownerLounge->window(), Qt::Key_Shift); // the keys are in use
        ownerLounge->setFocus(Qt::TabFocusReason);
        EXPECT_NE(ownerLounge->grab().toImage(), rest) << "no ring after Tab";
        ownerLounge->clearFocus();
    }
    ownerLounge->setFocus();
    QTest::keyClick(ownerLounge, Qt::Key_Menu);
    const QString unblended = quorvel::circle_screen::circleSpaceMenuTitle(ownerLounge->view());
    // The menu's title is the space's name followed by its kind. It must not say "Blend" yet, or
    // the change looked for after "Open to blend" could not be told from the start.
    EXPECT_TRUE(unblended.startsWith(u"Lounge · ") && unblended != u"Lounge · Blend") << unblended.toStdString();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetTitled(owner.window, unblended); }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Open to blend")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, QStringLiteral("invite-circle-list")); }));
    // The row's name ends in the circle's seed, so this presses Chess and not another circle the
    // owner has.
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-own-") + chess->seed));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return toastIn(owner.window) == u"Chess is in Lounge"; }))
        << toastIn(owner.window).toStdString();
    // Chess now has a space with Lounge's own id: both circles refer to the one shared space by
    // the same id, and the later checks on guests build on that.
    ASSERT_TRUE(owner.held(chess->seed)->space(lounge));

    // The admin's row shows the blend badge; its menu says so.
    quorvel::CircleSpaceRow *adminLounge = nullptr;
    // Looked up on each pass, as the row may be replaced when the change arrives. The owner did
    // the opening, so the admin's row shows that it travelled.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        adminLounge = spaceRowIn(admin.window, QStringLiteral("Lounge"));
        return adminLounge && adminLounge->view().blend();
    }));
    adminLounge->setFocus();
    QTest::keyClick(adminLounge, Qt::Key_Menu);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return sheetTitled(admin.window, QStringLiteral("Lounge · Blend")); }));

    // A link: copied twice the same, the QR code reads back as it.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-copy")));
    // The clipboard is emptied before each copy. The wait for any text then answers to the new
    // copy; with the old text still there it would end at once and compare the link with itself.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.contains(u"/join/#b.")) << link.toStdString();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-copy")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    // Copying again gives the waiting invite's link and does not make a second invite.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-qr")));
    QWidget *code = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (code = shownIn(owner.window, QStringLiteral("invite-circle-qr-code"))); }));
    // Reading the picture back needs the zbarimg program. Where it is not installed this one
    // comparison is left out and the rest of the test still runs.
    if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        EXPECT_EQ(qrTextOf(code).toStdString(), link.toStdString());
    }
    // Hidden and shown again, then copied: still the one invite.
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-qr")));
    // The same button hides and shows the code, so the test waits until it is gone before pressing
    // again. The code is then looked up anew, since the earlier widget may no longer exist.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !shownIn(owner.window, QStringLiteral("invite-circle-qr-code")); }));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-qr")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (code = shownIn(owner.window, QStringLiteral("invite-circle-qr-code"))); }));
    if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        EXPECT_EQ(qrTextOf(code).toStdString(), link.toStdString());
    }
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-copy")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link.toStdString());
    const auto taken = quorvel::BlendInvite::parse(link);
    ASSERT_TRUE(taken);
    // Three copies and two showings of the code have left a single invite waiting.
    EXPECT_EQ(owner.circles.blends()->hostOf(lounge)->host.waiting().size(), 1u) << "one link invite waits";

    // Called back from its waiting row: the next copy is a new link.
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-waiting-") + taken->id()));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetTitled(owner.window, QStringLiteral("An invite into Lounge")); }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Call it back")));
    // The row has to be gone before the next copy; a copy made earlier could still bring the old
    // link.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return !shownIn(owner.window, QStringLiteral("invite-circle-waiting-") + taken->id());
    }));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("invite-circle-copy")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    const QString fresh = QGuiApplication::clipboard()->text();
    EXPECT_NE(fresh, link);
    EXPECT_TRUE(fresh.contains(u"/join/#b.")) << fresh.toStdString();
    const auto renewed = quorvel::BlendInvite::parse(fresh);
    ASSERT_TRUE(renewed);

    // The called-back link joins nothing; the fresh one joins: each taken
    // up in a circle of one's own, with the host's Lounge held open.
    ASSERT_TRUE(owner.enter(seed, lounge));
    const auto den = waitFor(member.circles.make({.name = QStringLiteral("Mo's den")}));
    const auto nook = waitFor(admin.circles.make({.name = QStringLiteral("Ada's nook")}));
    ASSERT_TRUE(den && nook);
    // Both accepts succeed on the guest's side, the called-back one included: taking an invite up
    // does not yet mean that the host lets the circle in. That is judged below, by what the host
    // places and by who gets the blend's key.
    ASSERT_TRUE(waitFor(member.circles.blends()->accept(*member.held(den->seed), *taken)));
    ASSERT_TRUE(waitFor(admin.circles.blends()->accept(*admin.held(nook->seed), *renewed)));
    ASSERT_TRUE(member.enter(den->seed, lounge));
    ASSERT_TRUE(admin.enter(nook->seed, lounge));
    // Reads the host's own record of the guest with this invite id. A space that hosts nothing, or
    // an id the host does not know, counts as not placed.
    const auto placed = [&](const QString &id) {
        auto h = owner.circles.blends()->hostOf(lounge);
        const quorvel::BlendCircle *p = h ? h->host.byId(id) : nullptr;
        return p && p->j > 0;
    };
    // The fresh invite is awaited first. Once it has been placed, the host is known to be taking
    // guests in, and the quiet watch on the old one that follows means something.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return placed(renewed->id()) && admin.blendKeys.has(lounge); }));
    // Neither sign may appear within 1500 ms: the host placing the old invite's circle, or the
    // member holding the key to Lounge.
    EXPECT_TRUE(stelvane::testing::staysFalse(
        [&] {
            settle(shot->clock);
            return placed(taken->id()) || member.blendKeys.has(lounge);
        },
        1500));
}

// In the wide shell the circle's Members, from the menu under its title,
// lists its people beside the circle; Escape closes the list, and Members
// again opens it and once more closes it.
TEST_F(CircleWalk, TheCirclesMembersListShowsBesideItInTheWideShell) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    quorvel::shell::AppShellState *shell = owner.host->shell();
    // The list stands beside the circle in the wide shell, so a narrow one would make the test
    // meaningless; it stops here instead.
    ASSERT_TRUE(shell->wide());
    shell->openCircle(seed);
    quorvel::CircleScreen *screen = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        // Cleared at the start of each pass, so a screen found earlier and destroyed since is not
        // used again.
        screen = nullptr;
        for (auto *s : owner.window->findChildren<quorvel::CircleScreen *>())
            if (s->isVisibleTo(owner.window))
                screen = s;
        return screen && screen->findChild<quorvel::CircleTitle *>();
    }));
    const QString key = QStringLiteral("circle-members-") + seed;
    // Goes the way a user does, by the title and its menu. ASSERT inside the lambda leaves just
    // the lambda, so each call is wrapped in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    const auto members = [&] {
        QWidget *title = screen->findChild<quorvel::CircleTitle *>()->pressable();
        QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
        settle(shot->clock);
        ASSERT_TRUE(chooseInMenu(owner.window, shot->clock, QStringLiteral("Members")));
    };
    ASSERT_NO_FATAL_FAILURE(members());
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        QWidget *beside = shownIn(owner.window, key);
        auto *list = beside ? beside->findChild<quorvel::CircleMembersList *>() : nullptr;
        return list && list->rows().size() >= 3;
    })) << "no list of the circle's three people beside it";
    // The shell's own record must agree with what is on the screen; an empty value there would
    // compare as an empty text and fail.
    EXPECT_EQ(shell->membersShownFor().value_or(QString()), seed);
    QWidget *beside = shownIn(owner.window, key);
    ASSERT_NE(beside, nullptr);
    // Both rectangles are taken in global coordinates because the two widgets have different
    // parents. Not intersecting then means that they stand side by side.
    const QRect besideAt(beside->mapToGlobal(QPoint()), beside->size());
    const QRect circleAt(screen->mapToGlobal(QPoint()), screen->size());
    EXPECT_FALSE(besideAt.intersects(circleAt)) << "the list lies over the circle";
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("circle-members-beside"), owner.window);

    QTest::keyClick(beside, Qt::Key_Escape);
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, key) == nullptr; }));
    // The shell must forget the list as well as hide it: with the old record kept, the next
    // "Members" could close a list that is not there instead of opening one.
    EXPECT_FALSE(shell->membersShownFor());
    ASSERT_NO_FATAL_FAILURE(members());
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, key) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(members());
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, key) == nullptr; }));
}

// With a circle's space chat in the pane, Messages pressed on the rail brings
// the chats back to the list and lights Messages, the one place lit, while
// the chat stays beside.
class CircleRailWalk : public ThreeWalkers {
protected:
    // The argument to ThreeWalkers is the sole difference from CircleWalk.
    CircleRailWalk() : ThreeWalkers(true) {}
};

TEST_F(CircleRailWalk, MessagesLightsOnTheRailBesideACirclesSpaceChat) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    ASSERT_TRUE(owner.host->shell()->wide());
    ASSERT_NE(openSpaceIn(owner, shot->clock, seed, QStringLiteral("General")), nullptr);
    auto *messages = owner.window->findChild<QAbstractButton *>(QStringLiteral("rail-messages"));
    ASSERT_NE(messages, nullptr);
    QTest::mouseClick(messages, Qt::LeftButton);
    settle(shot->clock);
    // The two checks belong together: the circle is no longer open in the list, yet the space's
    // chat is still in the pane.
    EXPECT_FALSE(owner.host->shell()->circleOpen());
    EXPECT_NE(chatIn(owner.window, QStringLiteral("General")), nullptr) << "the space chat left the pane";
    // The rail's lit places are gathered from two kinds of button, plain ones that are primary and
    // circle ones with an "open" property. The joined names must be "rail-messages" alone; a
    // circle still lit would add its own name and fail the comparison.
    QStringList lit;
    for (auto *b : owner.window->findChildren<brisomar::IconTap *>())
        if (b->objectName().startsWith(QLatin1String("rail-")) && b->primary())
            lit << b->objectName();
    for (auto *b : owner.window->findChildren<QAbstractButton *>())
        if (b->objectName().startsWith(QLatin1String("rail-circle-")) && b->property("open").toBool())
            lit << b->objectName();
    EXPECT_EQ(lit.join(u' ').toStdString(), "rail-messages");
}

// The circle's title menu, then its "Circle settings", in the shell that shows the circle.
void openCircleSettings(Walker &w, stelvane::FakeClock &clock, const QString &seed) {
    // Returns nothing so that it can use ASSERT, which leaves just this function; callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop with it. On success the settings are open and at rest.
    w.host->shell()->openCircle(seed);
    quorvel::CircleTitle *title = nullptr;
    ASSERT_TRUE(walkUntil(clock, [&] {
        // Reset on each pass: a title from a screen that has since gone must not be activated.
        title = nullptr;
        for (auto *t : w.window->findChildren<quorvel::CircleTitle *>())
            if (t->isVisibleTo(w.window))
                title = t;
        return title != nullptr;
    }));
    title->pressable()->activate();
    settle(clock);
    ASSERT_TRUE(chooseIn(w.window, QStringLiteral("Circle settings")));
    // The "circle-leave" row is the sign that the settings are open. Tests below also take its
    // disappearance to mean that they have closed.
    ASSERT_TRUE(walkUntil(clock, [&] { return shownIn(w.window, QStringLiteral("circle-leave")) != nullptr; }));
    // Risen into its place.
    settle(clock);
}

// In the owner's circle settings the Spaces section's "New space" and
// "Arrange spaces" each push their screen; the admin leaves from the
// settings, and the shell that showed the circle goes to its messages.
TEST_F(CircleWalk, CircleSettingsOpenNewAndArrangeSpacesAndLeavingSendsTheShellToMessages) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-spaces")));
    // Pairs each row with a way to find its screen. It is a function and not a pointer because the
    // screen does not exist before the press and has to be seen to go after the pop.
    const std::vector<std::pair<QString, std::function<QWidget *()>>> rows{
        {QStringLiteral("circle-settings-new-space"),
         [&]() -> QWidget * { return owner.window->findChild<quorvel::NewCircleSpaceScreen *>(); }},
        {QStringLiteral("circle-arrange"),
         [&]() -> QWidget * { return owner.window->findChild<quorvel::ArrangeCircleSpacesScreen *>(); }},
    };
    for (const auto &[key, screen] : rows) {
        ASSERT_TRUE(pressIn(owner.window, shot->clock, key)) << key.toStdString();
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return screen() && screen()->isVisibleTo(owner.window); }))
            << key.toStdString();
        stelvane::view::Navigator::of(screen())->pop();
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            // Qt keeps a deleteLater() for the event loop it was posted from, so a popped screen
            // could still be found here. Sending the pending deletes lets screen() turn null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The row showing again means the settings themselves are back and were not closed
            // along with the screen. The next round presses a row on that same section.
            return !screen() && shownIn(owner.window, key);
        })) << key.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(openCircleSettings(admin, shot->clock, seed));
    quorvel::shell::AppShellState *shell = admin.host->shell();
    // The shell has to be at the circle beforehand, or ending up at the messages would be no
    // change.
    ASSERT_EQ(shell->place().id, QStringLiteral("circle:") + seed);
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("circle-leave")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(admin.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Leave circle")));
    // Leaving is done when the circle is gone from the client, the shell has moved to its messages
    // and the settings have closed. A failure prints each of these, to tell which one stayed
    // behind.
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return !admin.held(seed) && shell->place().id == u"messages" && !shownIn(admin.window, QStringLiteral("circle-leave"));
    })) << shell->place().id.toStdString() << (admin.held(seed) ? " held" : " gone") << " sheet " << (sheetIn(admin.window) ? "open" : "closed");
    EXPECT_EQ(toastIn(admin.window), QStringLiteral("Left Tea club"));
}

// On a relay of the user's own, the invite link copied from the circle's
// settings, its QR code and the link the invite word leads to all carry that
// relay, so that whoever opens them knows where the circle is.
TEST_F(CircleWalk, InviteLinksFromTheSettingsCarryTheRelayInUse) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    // The owner moves to a relay of its own; nothing listens there on loopback.
    owner.rc.state.set(QStringLiteral("net_hub"), QStringLiteral("wss://127.0.0.1:9/hub"));
    // The relay directory the word is claimed in, answered here: hash -> sealed link.
    std::map<std::string, std::string> words;
    // Stands in for the directory: "word-set" asks are noted in words, where the test reads them,
    // and each ask is answered with its own "dir" and nothing more.
    owner.circles.askDirectory = [&words](Json m) -> QCoro::Task<Json> {
        const std::string dir = m.value("dir", ""), h = m.value("h", "");
        if (dir == "word-set")
            words[h] = m.value("b", "");
        co_return Json{{"dir", dir}};
    };
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-invite")));

    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-copy-link")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_EQ(quorvel::LinkRelay::split(link).second.value_or(QString()).toStdString(), "127.0.0.1:9") << link.toStdString();
    // A link sent within a sentence must be found whole, its relay part included, or whoever
    // receives it would look for the circle elsewhere.
    EXPECT_EQ(quorvel::Circles::linkIn(QStringLiteral("Come: ") + link).value_or(QString()), link);

    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-qr")));
    QWidget *code = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return (code = shownIn(owner.window, QStringLiteral("circle-qr-code"))); }));
    if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        EXPECT_EQ(qrTextOf(code).toStdString(), link.toStdString());
    }

    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-word-choose")));
    brisomar::BrisomarFieldCore *field = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        // Both a missing widget and one of another class come out as null from the cast, so the
        // wait goes on until the real field is shown.
        field = qobject_cast<brisomar::BrisomarFieldCore *>(shownIn(owner.window, QStringLiteral("circle-words-field")));
        return field != nullptr;
    }));
    QLineEdit *edit = field->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selects what the field already holds, so that the typed words replace it and are not added
    // to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("tea time"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Typed as "tea time" but claimed as "tea-time": the space becomes a hyphen. The entry is
    // stored under the word's hash, so the test has to compute the same hash to find it.
    const std::string hash = quorvel::inviteWordHash(QStringLiteral("tea-time")).toStdString();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return words.count(hash) > 0; }));
    // The word itself opens what was stored under its hash, and what comes out is the copied link,
    // relay included.
    EXPECT_EQ(quorvel::openInviteWord(QStringLiteral("tea-time"), QString::fromStdString(words[hash])).value_or(QString()), link);
}

// The invite section speaks the language in use: its rows' lines, its
// descriptions and the toasts of a copied link and a new word.
TEST_F(CircleWalk, TheInviteSectionIsInTheLanguageInUse) {
    struct Table {
        // The translator is shared by the whole process. Tying it to this object takes it away
        // again when the test ends, also when an ASSERT leaves early; otherwise the tests after it
        // would see German texts.
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Invite link copied"), QStringLiteral("Einladungslink kopiert")},
                    {QStringLiteral("3 to 32 letters, numbers or hyphens."),
                     QStringLiteral("3 bis 32 Buchstaben, Ziffern oder Bindestriche.")},
                    {QStringLiteral("Whoever has the link is in the circle, so share it with people you know."),
                     QStringLiteral("Wer den Link hat, ist im Kreis: teile ihn mit Leuten, die du kennst.")},
                    {QStringLiteral("{link} is {circle}'s now"), QStringLiteral("{link} gehört jetzt {circle}")},
                };
                // The text itself is the fallback, so anything not in the table stays in English.
                // That is why the tab and row names used below need no entries.
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    // Answers each ask with its own "dir" and keeps nothing: here the toast matters, not what was
    // claimed.
    owner.circles.askDirectory = [](Json m) -> QCoro::Task<Json> { co_return Json{{"dir", m.value("dir", "")}}; };
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-invite")));
    quorvel::kit::SettingRow *choose = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        choose = qobject_cast<quorvel::kit::SettingRow *>(shownIn(owner.window, QStringLiteral("circle-word-choose")));
        // The row can be there before its subtitle is, so both are awaited before the label is
        // read.
        return choose && choose->subtitleLabel();
    }));
    EXPECT_EQ(choose->subtitleLabel()->text().toStdString(), "3 bis 32 Buchstaben, Ziffern oder Bindestriche.");
    // The description has no name to look it up by, so the text of each label now visible in the
    // window is collected and searched. The whole collection is printed when it is missing.
    QStringList shown;
    for (auto *label : owner.window->findChildren<QLabel *>())
        if (label->isVisibleTo(owner.window))
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Wer den Link hat, ist im Kreis: teile ihn mit Leuten, die du kennst.")))
        << shown.join(u'|').toStdString();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-copy-link")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(owner.window) == u"Einladungslink kopiert"; }))
        << toastIn(owner.window).toStdString();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-word-choose")));
    brisomar::BrisomarFieldCore *field = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        field = qobject_cast<brisomar::BrisomarFieldCore *>(shownIn(owner.window, QStringLiteral("circle-words-field")));
        return field != nullptr;
    }));
    QLineEdit *edit = field->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("tea time"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Just the end is compared, as the link starts with an address the test does not fix. It also
    // shows that {link} and {circle} are filled in after the translation: the German text keeps
    // both placeholders.
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(owner.window).endsWith(u"/c/tea-time gehört jetzt Tea club"); }))
        << toastIn(owner.window).toStdString();
}

// The spaces and plug-ins sections say their subtitles and descriptions in
// the language in use.
TEST_F(CircleWalk, TheSpacesAndPluginsSectionsAreInTheLanguageInUse) {
    struct Table {
        Table() {
            // The keys are the source texts letter for letter, placeholders included. A text
            // changed in the app without its key here falls back to English and fails the checks
            // below.
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Their order and headings"), QStringLiteral("Reihenfolge und Überschriften")},
                    {QStringLiteral("Press a space to rename it, change its kind or grouping, or set what each role may do "
                                    "in it."),
                     QStringLiteral("Tippe auf einen Raum, um ihn zu ändern.")},
                    {QStringLiteral("Turned on here, a plugin works in this circle's spaces for every member, without "
                                    "anyone adding it."),
                     QStringLiteral("Hier eingeschaltet, wirkt ein Plugin in allen Räumen dieses Kreises.")},
                    {QStringLiteral("No plugin works for a whole circle yet."),
                     QStringLiteral("Noch kein Plugin wirkt für einen ganzen Kreis.")},
                    {QStringLiteral("What kind of space is {space}?"), QStringLiteral("Was für ein Raum ist {space}?")},
                };
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    // Collects afresh on each call, because changing tabs replaces the labels. It can therefore be
    // called inside a wait.
    const auto shownTexts = [&] {
        QStringList shown;
        for (auto *label : owner.window->findChildren<QLabel *>())
            if (label->isVisibleTo(owner.window))
                shown << label->text();
        return shown;
    };
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-spaces")));
    quorvel::kit::SettingRow *arrange = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        arrange = qobject_cast<quorvel::kit::SettingRow *>(shownIn(owner.window, QStringLiteral("circle-arrange")));
        return arrange && arrange->subtitleLabel();
    }));
    EXPECT_EQ(arrange->subtitleLabel()->text().toStdString(), "Reihenfolge und Überschriften");
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Tippe auf einen Raum, um ihn zu ändern.")))
        << shownTexts().join(u'|').toStdString();
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-plugins")));
    // Each description is waited for, since the section may still be filling after its tab has
    // been pressed.
    for (const QString &want : {QStringLiteral("Hier eingeschaltet, wirkt ein Plugin in allen Räumen dieses Kreises."),
                               QStringLiteral("Noch kein Plugin wirkt für einen ganzen Kreis.")})
        EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownTexts().contains(want); }))
            << want.toStdString() << " in " << shownTexts().join(u'|').toStdString();
    // A space's kind is asked with its name filled in after the look-up.
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-spaces")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, QStringLiteral("circle-arrange")) != nullptr; }));
    QString general;
    // The space's id is not known here, so its row is found by what it says: a visible widget with
    // the space rows' prefix whose first label reads "General". Its full name is then what pressIn
    // needs.
    for (QWidget *w : owner.window->findChildren<QWidget *>())
        if (w->objectName().startsWith(u"circle-settings-space-") && w->isVisibleTo(owner.window) &&
            w->findChild<QLabel *>() && w->findChild<QLabel *>()->text() == u"General")
            general = w->objectName();
    ASSERT_FALSE(general.isEmpty()) << "no General row";
    ASSERT_TRUE(pressIn(owner.window, shot->clock, general));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("space-kind")));
    // Looked up as "What kind of space is {space}?" and filled in afterwards. With the name put in
    // first, the text would not be in the table and the sheet would ask in English.
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return sheetTitled(owner.window, QStringLiteral("Was für ein Raum ist General?"));
    }));
}

// Escape closes the circle's settings whichever tab was chosen last: the
// key goes where the focus is after the click, as a user's does.
TEST_F(CircleWalk, EscapeClosesCircleSettingsAfterEveryTab) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    // The focus where the click left it, and nowhere (the pressed tab is
    // made anew as the section changes, and its focus can go with it).
    for (const bool nowhere : {false, true})
    for (const char *tab : {"overview", "roles", "plugins", "members", "invite", "welcome", "paid", "automod", "spaces"}) {
        // Nine tabs in two ways of focus make 18 rounds. Each opens the settings anew, because the
        // round before it ended with Escape closing them.
        const QString key = QStringLiteral("circle-settings-tab-") + QString::fromLatin1(tab);
        ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
        ASSERT_TRUE(pressIn(owner.window, shot->clock, key)) << tab;
        // Waits until the chosen section is up, so that Escape is sent after the change and not in
        // the middle of it.
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            return shownIn(owner.window, QStringLiteral("circle-settings-") + QString::fromLatin1(tab)) != nullptr;
        })) << tab;
        // The owner's window is the one in front, and the key goes where its focus is.
        QApplication::setActiveWindow(owner.window);
        // Clears the focus after the window has been made active, since activation may itself put
        // the focus somewhere.
        if (QWidget *f = QApplication::focusWidget(); f && nowhere)
            f->clearFocus();
        // With no focus at all the key goes to the window itself. It is never sent straight to the
        // settings page, which would hide a key that gets lost on its way there.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : owner.window, Qt::Key_Escape);
        EXPECT_TRUE(walkUntil(shot->clock, [&] { return shownIn(owner.window, QStringLiteral("circle-leave")) == nullptr; }))
            << "Escape left the settings open after the " << tab << " tab" << (nowhere ? ", focus nowhere" : "")
            << "; focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

// A person pressed in the circle's members list: a friend's own card heads
// the menu with their username; someone who is no friend gets the least card.
TEST_F(CircleWalk, APersonsMenuIsHeadedByAFriendsOwnCard) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    // One viewer looking at one person, with what the menu should then hold. An empty choice means
    // that the menu must not offer one.
    struct Case {
        Walker *viewer;
        Walker *shown;
        bool friendsCard;
        QString choice; // one of the person's choices after the card; none for a plain member
    };
    // The owner looks at the admin, a friend; the admin looks at the member, who is no friend of
    // theirs. So each kind of card is seen once, and in different windows.
    for (const Case &c : {Case{&owner, &admin, true, QStringLiteral("Make admin")}, Case{&admin, &member, false, {}}}) {
        SCOPED_TRACE(c.viewer->rc.me().name.toStdString());
        c.viewer->host->shell()->openCircle(seed);
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return c.viewer->window->findChild<quorvel::CircleTitle *>() != nullptr; }));
        ASSERT_TRUE(openMembers(c.viewer->window, shot->clock));
        quorvel::CircleMemberRow *row = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            row = nullptr;
            for (auto *r : c.viewer->window->findChildren<quorvel::CircleMemberRow *>())
                if (r->isVisibleTo(c.viewer->window) && r->person().id == c.shown->id())
                    row = r;
            return row != nullptr;
        }));
        row->pressable()->activate();
        ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(c.viewer->window) != nullptr; }));
        quorvel::kit::ChoiceSheet *sheet = sheetIn(c.viewer->window);
        QWidget *card = sheet->findChild<QWidget *>(QStringLiteral("profile-head"));
        // The named head is there exactly when the two are friends; a least card that had it would
        // fail just as a friend's card without it.
        EXPECT_EQ(card != nullptr, c.friendsCard);
        if (card) {
            bool username = false;
            // Any label on the card may carry the handle: the check asks for the name with "@" in
            // front, not for a place on the card.
            for (auto *l : card->findChildren<QLabel *>())
                username = username || l->text() == QLatin1Char('@') + c.shown->rc.me().name;
            EXPECT_TRUE(username) << "no @username on the card";
        }
        QStringList choices;
        for (auto *r : sheet->rows())
            choices << r->semanticLabel();
        // One comparison serves both cases. For the owner "Make admin" has to be among the
        // choices; for the admin the choice is empty, no row has an empty label, and both sides
        // are false.
        EXPECT_EQ(choices.contains(c.choice), !c.choice.isEmpty()) << choices.join(u',').toStdString();
        stelvane::view::Navigator::rootOf(sheet)->pop();
        settle(shot->clock);
    }
}

// The person menu opened from the circle settings' Members tab is headed
// by a friend's own card too, as the members list's is.
TEST_F(CircleWalk, APersonsMenuFromTheSettingsMembersIsHeadedByAFriendsOwnCard) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-members-press")));
    QWidget *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return (row = shownIn(owner.window, QStringLiteral("circle-person-") + admin.id())) != nullptr;
    }));
    // The menu gesture: a secondary click on the row.
    auto *settingRow = qobject_cast<quorvel::kit::SettingRow *>(row);
    // The cast yields null for a missing row or another class, and the row need not have a
    // pressable, so both are checked before the click.
    ASSERT_TRUE(settingRow && settingRow->pressable());
    QTest::mouseClick(settingRow->pressable(), Qt::RightButton, {}, settingRow->pressable()->rect().center());
    settle(shot->clock);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    quorvel::kit::ChoiceSheet *sheet = sheetIn(owner.window);
    // The head alone tells a friend's card from the least one. That this place also offers "Make
    // admin" shows the menu is the person's full one.
    EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("profile-head")), nullptr) << "the least card heads it";
    QStringList choices;
    for (auto *r : sheet->rows())
        choices << r->semanticLabel();
    EXPECT_TRUE(choices.contains(QStringLiteral("Make admin"))) << choices.join(u',').toStdString();
}

// A friend's own links travel in the profile they tell; on their card each
// is a row that first says which site it goes to, and opens it from there.
TEST_F(CircleWalk, AFriendsOwnLinksShowOnTheirCardAndOpenAfterSayingTheSite) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    // Shared between the test and the callback given to the calls service, which may keep it
    // beyond the test's body. Addresses are noted down here and no browser is started.
    auto opened = std::make_shared<QStringList>();
    owner.calls->setOpenLink([opened](QString url) -> QCoro::Task<bool> {
        opened->append(url);
        co_return true;
    });
    admin.rc.port->profileNow.ownLinks = {{QStringLiteral("Shop"), QStringLiteral("https://shop.example.com/tea")}};
    waitFor(admin.rc.list->shareProfile());
    // The link is set on the admin's side and told with the profile; the wait ends when the
    // owner's copy of that friend has it. Opening the card earlier could show it without links.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        const auto b = owner.rc.list->byId(admin.id());
        return b && b->own.size() == 1;
    }));
    QWidget *window = owner.window;
    owner.host->shell()->openCircle(seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    ASSERT_TRUE(openMembers(window, shot->clock));
    quorvel::CircleMemberRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = nullptr;
        for (auto *r : window->findChildren<quorvel::CircleMemberRow *>())
            if (r->isVisibleTo(window) && r->person().id == admin.id())
                row = r;
        return row != nullptr;
    }));
    row->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(window) != nullptr; }));
    QWidget *link = sheetIn(window)->findChild<QWidget *>(QStringLiteral("profile-own-link"));
    ASSERT_TRUE(link) << "no link on the card";
    QStringList words;
    for (auto *l : link->findChildren<QLabel *>())
        words << l->text();
    EXPECT_EQ(words, (QStringList{QStringLiteral("Shop"), QStringLiteral("shop.example.com/tea")}));
    // Pressed on its name, where the pointer finds it.
    const QPoint at = link->findChildren<QLabel *>().first()->geometry().center();
    // Takes whichever widget really lies at that point, so something laid over the name gets the
    // click, as under a real pointer. The point is then turned from the row's coordinates into
    // that widget's.
    QWidget *under = link->childAt(at);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(link, at));
    // sheetIn is asked again because the opener is a sheet of its own; it is told from the
    // profile's by the "link-opener" inside it.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return sheetIn(window) && sheetIn(window)->findChild<QWidget *>(QStringLiteral("link-opener"));
    }));
    quorvel::kit::ChoiceSheet *opener = sheetIn(window);
    auto *host = opener->findChild<QLabel *>(QStringLiteral("link-opener-host"));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->text(), QStringLiteral("This link goes to shop.example.com"));
    // Comes between showing the site and choosing to open it. Here the list must still be empty,
    // or the link went out without being confirmed.
    EXPECT_TRUE(opened->isEmpty()) << "opened before the site was said";
    ASSERT_TRUE(chooseIn(window, QStringLiteral("Open the link")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return !opened->isEmpty(); }));
    // Opened once, and with the full address as the friend told it, scheme and path included,
    // though the row and the opener show shorter forms.
    EXPECT_EQ(*opened, QStringList{QStringLiteral("https://shop.example.com/tea")});
}

// A friend's card in the members list offers a vouch: made, it reaches the
// friend, and the card then offers it again or taken back, which the card
// then says in a toast; taken back, only the first choice stays.
TEST_F(CircleWalk, AFriendsCardVouchesForThemAndTakesItBack) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    QWidget *window = owner.window;
    owner.host->shell()->openCircle(seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    ASSERT_TRUE(openMembers(window, shot->clock));
    // Returns the labels of the menu it opens and leaves the menu up for the next choice. As it
    // returns a value it cannot use ASSERT, so a failed step comes back as a single telling label,
    // which then shows in the caller's message.
    auto openCard = [&]() -> QStringList {
        quorvel::CircleMemberRow *row = nullptr;
        if (!walkUntil(shot->clock, [&] {
                row = nullptr;
                for (auto *r : window->findChildren<quorvel::CircleMemberRow *>())
                    if (r->isVisibleTo(window) && r->person().id == admin.id())
                        row = r;
                return row != nullptr;
            }))
            return {QStringLiteral("no row")};
        row->pressable()->activate();
        if (!walkUntil(shot->clock, [&] { return sheetIn(window) != nullptr; }))
            return {QStringLiteral("no sheet")};
        QStringList labels;
        for (auto *r : sheetIn(window)->rows())
            labels << r->semanticLabel();
        return labels;
    };
    const QString handle = QStringLiteral("@ada");
    const auto vouchFor = QStringLiteral("Vouch for ") + handle;
    QStringList labels = openCard();
    EXPECT_TRUE(labels.contains(vouchFor)) << labels.join(u',').toStdString();
    // Nothing can be taken back before a vouch has been given, so the second choice must be
    // missing at first.
    EXPECT_FALSE(labels.contains(QStringLiteral("Take back your vouch for ") + handle));
    ASSERT_TRUE(chooseIn(window, vouchFor));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(window) == QStringLiteral("You vouched for ") + handle; }))
        << toastIn(window).toStdString();
    // The owner's own record has the vouch at once; the friend's record, asked next, follows when
    // it has travelled, and is therefore waited for.
    EXPECT_TRUE(owner.rc.list->vouches().given().find(admin.id()));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return admin.rc.list->vouches().held().find(owner.id()) != nullptr; }));

    // The menu is opened anew, since its choices are made from the vouches as they stand when it
    // opens.
    labels = openCard();
    EXPECT_TRUE(labels.contains(vouchFor + QStringLiteral(" again"))) << labels.join(u',').toStdString();
    ASSERT_TRUE(chooseIn(window, QStringLiteral("Take back your vouch for ") + handle));
    EXPECT_TRUE(walkUntil(shot->clock,
                          [&] { return toastIn(window) == QStringLiteral("You took back your vouch for ") + handle; }))
        << toastIn(window).toStdString();
    // A vouch taken back is still held by the friend, now with yes false. Checking just for a
    // missing entry would therefore wait in vain.
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        const quorvel::Vouch *held = admin.rc.list->vouches().held().find(owner.id());
        return held && !held->yes;
    }));

    labels = openCard();
    // The label without "again" is back, and the next check makes sure the other wording has gone.
    // Both are needed to show a fresh offer.
    EXPECT_TRUE(labels.contains(vouchFor)) << labels.join(u',').toStdString();
    EXPECT_FALSE(labels.contains(vouchFor + QStringLiteral(" again")));
    stelvane::view::Navigator::rootOf(sheetIn(window))->pop();
    settle(shot->clock);
}

// A friend's card offers the vouch in the language in use, the handle in
// its place, and the toast after it says so in that language too.
TEST_F(CircleWalk, AFriendsCardVouchesInTheLanguageInUse) {
    struct Table {
        Table() {
            // The table is keyed by the texts with {handle} still in them, and the German for the
            // first one has the handle in the middle. It comes out right just when the handle is
            // filled in after the look-up. Other texts pass unchanged.
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"Vouch for {handle}")
                    return QStringLiteral("Für {handle} bürgen");
                if (text == u"You vouched for {handle}")
                    return QStringLiteral("Du bürgst für {handle}");
                return text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    QWidget *window = owner.window;
    owner.host->shell()->openCircle(seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    ASSERT_TRUE(openMembers(window, shot->clock));
    quorvel::CircleMemberRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = nullptr;
        for (auto *r : window->findChildren<quorvel::CircleMemberRow *>())
            if (r->isVisibleTo(window) && r->person().id == admin.id())
                row = r;
        return row != nullptr;
    }));
    row->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(window) != nullptr; }));
    QStringList labels;
    for (auto *r : sheetIn(window)->rows())
        labels << r->semanticLabel();
    EXPECT_TRUE(labels.contains(QStringLiteral("Für @ada bürgen"))) << labels.join(u',').toStdString();
    // The row is chosen by its German label, as that is what it now says. The toast that follows
    // must be translated in the same way.
    ASSERT_TRUE(chooseIn(window, QStringLiteral("Für @ada bürgen")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(window) == QStringLiteral("Du bürgst für @ada"); }))
        << toastIn(window).toStdString();
}

// A vouch the list refuses (here: no own identity to sign with) is said in
// the danger toast in the language in use.
TEST_F(CircleWalk, AFriendsCardSaysARefusedVouchInTheLanguageInUse) {
    const QString refused = QStringLiteral("Vouching is done on the device your friends are on.");
    const QString german = QStringLiteral("Bürgen geht nur auf dem Gerät, auf dem deine Freunde sind.");
    struct Table {
        explicit Table(QString from, QString to) {
            // Both strings are copied into the translator, which outlives the constructor's
            // arguments. A single text is exchanged, so the rows used on the way stay in English.
            stelvane::words::setTranslator([from, to](const QString &text) { return text == from ? to : text; });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } table(refused, german);
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    QWidget *window = owner.window;
    owner.host->shell()->openCircle(seed);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return window->findChild<quorvel::CircleTitle *>() != nullptr; }));
    ASSERT_TRUE(openMembers(window, shot->clock));
    quorvel::CircleMemberRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = nullptr;
        for (auto *r : window->findChildren<quorvel::CircleMemberRow *>())
            if (r->isVisibleTo(window) && r->person().id == admin.id())
                row = r;
        return row != nullptr;
    }));
    row->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(window) != nullptr; }));
    // Taken away once the menu is already open: the choice has been offered while there was an
    // identity, and the refusal then comes from the list when it is pressed.
    owner.rc.list->setOwn(std::nullopt);
    ASSERT_TRUE(chooseIn(window, QStringLiteral("Vouch for @ada")));
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return toastIn(window) == german; })) << toastIn(window).toStdString();
    // Refusing must leave no trace: the toast alone would not show that nothing was recorded.
    EXPECT_FALSE(owner.rc.list->vouches().given().find(admin.id()));
}

// Long welcome words show in the welcome section's row as three lines at
// most, the rest cut off: the row stays a row.
TEST_F(CircleWalk, LongWelcomeWordsTakeThreeLinesOfTheirRow) {
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    QString words;
    // The sentence has 63 characters, so the loop stops after 16 rounds at 1008, and left(1000)
    // cuts that to exactly 1000. The welcome space is passed as nullopt, since just the words are
    // set here.
    while (words.size() < 1000)
        words += QStringLiteral("Welcome, {name}! Read the rules, say hello and bring a friend. ");
    ASSERT_TRUE(waitFor(owner.circles.setWelcome(*owner.held(seed), std::nullopt, words.left(1000))));
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-welcome")));
    quorvel::kit::SettingRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = qobject_cast<quorvel::kit::SettingRow *>(shownIn(owner.window, QStringLiteral("circle-welcome-text")));
        // A height above 0 means that the label has been laid out; measured before that, it would
        // pass the limit below without showing anything.
        return row && row->subtitleLabel() && row->subtitleLabel()->height() > 0;
    }));
    settle(shot->clock);
    QLabel *second = row->subtitleLabel();
    // The line height is taken from the label's own font, so the limit follows the look and the
    // text size. With lines of 16 it is 48 + 8 = 56, which three lines keep and four, at 64,
    // exceed.
    const double line = QFontMetricsF(second->font()).lineSpacing();
    // Three lines, and half a line for the leading around them.
    EXPECT_LE(second->height(), 3 * line + line / 2) << second->height() << " high, a line is " << line;
}

// The welcome section speaks the language in use: its rows' lines, their
// values, its callout-free descriptions and the empty read-only list.
TEST_F(CircleWalk, TheWelcomeSectionIsInTheLanguageInUse) {
    struct Table {
        Table() {
            // "None" and "None yet." are separate entries, as texts are matched whole and not by
            // their start. The heading keeps {count} in its key because the number is put in after
            // the look-up.
            stelvane::words::setTranslator([](const QString &text) {
                static const QHash<QString, QString> german{
                    {QStringLiteral("Where new members land, and where the welcome is shown"),
                     QStringLiteral("Wo neue Mitglieder ankommen und der Willkommensgruß steht")},
                    {QStringLiteral("None"), QStringLiteral("Keiner")},
                    {QStringLiteral("None yet."), QStringLiteral("Noch keine.")},
                    {QStringLiteral("Read-only spaces · {count}"), QStringLiteral("Nur-Lese-Räume · {count}")},
                };
                return german.value(text, text);
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    const QString seed = teaClubByLink();
    ASSERT_FALSE(seed.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openCircleSettings(owner, shot->clock, seed));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("circle-settings-tab-welcome")));
    quorvel::kit::SettingRow *row = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        row = qobject_cast<quorvel::kit::SettingRow *>(shownIn(owner.window, QStringLiteral("circle-welcome-space")));
        return row && row->subtitleLabel();
    }));
    EXPECT_EQ(row->subtitleLabel()->text().toStdString(), "Wo neue Mitglieder ankommen und der Willkommensgruß steht");
    ASSERT_TRUE(row->valueLabel());
    // The circle was made without a welcome space, so the row's value is the word for none,
    // translated like the line below its title.
    EXPECT_EQ(row->valueLabel()->text().toStdString(), "Keiner");
    QStringList shown;
    for (auto *label : owner.window->findChildren<QLabel *>())
        if (label->isVisibleTo(owner.window))
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Noch keine."))) << shown.join(u'|').toStdString();
    // Headings are drawn in capitals.
    EXPECT_TRUE(shown.contains(QStringLiteral("Nur-Lese-Räume · 0"), Qt::CaseInsensitive)) << shown.join(u'|').toStdString();
}

// Joined from the invite card, a member lands in the circle's welcome
// space; in a circle that names none, in its first space.
TEST_F(CircleWalk, AMemberJoinedFromTheCardLandsInTheWelcomeSpace) {
    // One circle and one friend who joins it, with the space they should land in.
    struct Case {
        QString name;
        Walker *joiner;
        bool welcome; // the owner names Lounge the welcome space first
        QString landsIn;
    };
    // The cases use different friends and circles, so the second starts from a window that the
    // first has not moved.
    for (const Case &c : {Case{QStringLiteral("Tea club"), &admin, true, QStringLiteral("Lounge")},
                          Case{QStringLiteral("Book club"), &member, false, QStringLiteral("General")}}) {
        SCOPED_TRACE(c.name.toStdString());
        const auto made = waitFor(owner.circles.make({.name = c.name}));
        ASSERT_TRUE(made);
        const QString seed = made->seed;
        const quorvel::CircleSpace *lounge = nullptr;
        const quorvel::CircleSpace *landing = nullptr;
        for (const auto &space : made->manifest.spaces) {
            // Two separate tests and not an else: in the first case Lounge is both the welcome
            // space and the landing one. The pointers lead into made's manifest, which lives to
            // the end of this round.
            if (space.name == u"Lounge")
                lounge = &space;
            if (space.name == c.landsIn)
                landing = &space;
        }
        ASSERT_TRUE(lounge && landing);
        // Done before the circle is shared, so the welcome space is already named when the friend
        // gets the card.
        if (c.welcome) {
            ASSERT_TRUE(waitFor(owner.circles.setWelcome(*owner.circles.bySeed(seed), lounge->id,
                                                         QStringLiteral("Hello {name}"))));
        }
        // A space's page is named after the seed of its channel, so landing is checked by that
        // name and not by a title that another circle's space could share.
        const QString landingPage = QStringLiteral("circle-space-page-") + made->channelOf(*landing).seed;
        waitFor(owner.circles.share(*owner.circles.bySeed(seed), {quorvel::CircleFriend{c.joiner->id(), {}, true}}));
        QWidget *join = nullptr;
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            join = c.joiner->window->findChild<QWidget *>(QStringLiteral("circle-invite-join-") + seed);
            return join && join->isVisibleTo(c.joiner->window);
        }));
        auto *button = qobject_cast<quorvel::circle_invite_card::CircleInviteButton *>(join);
        ASSERT_TRUE(button && button->press());
        QTest::mouseClick(button->press(), Qt::LeftButton);
        // An EXPECT, so that the second case still runs when the first one fails.
        EXPECT_TRUE(walkUntil(shot->clock, [&] {
            QWidget *page = c.joiner->window->findChild<QWidget *>(landingPage);
            return page && page->isVisibleTo(c.joiner->window);
        })) << "no " << c.landsIn.toStdString() << " page";
    }
}


// A guest circle that the host takes out of a blend: the guest's circle
// screen says so on the space's row as the host's new roster comes in,
// with nothing done on the guest's side.
TEST_F(CircleWalk, AGuestCircleTakenOutOfABlendSaysSoOnItsCircleScreen) {
    const auto tea = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
    ASSERT_TRUE(tea);
    const QString seed = tea->seed;
    QString lounge;
    for (const auto &sp : owner.held(seed)->manifest.spaces)
        if (sp.name == u"Lounge")
            lounge = sp.id;
    ASSERT_FALSE(lounge.isEmpty());
    // The space is opened to blend before anything is invited into it; the invite after it relies
    // on that.
    ASSERT_TRUE(waitFor(owner.circles.blends()->enable(*owner.held(seed), lounge)));
    const auto invite = waitFor(owner.circles.blends()->invite(*owner.held(seed), lounge, QStringLiteral("Ada")));
    ASSERT_TRUE(invite);
    ASSERT_TRUE(owner.enter(seed, lounge));

    // Ada's own circle takes the invite up; its Lounge is shared once the
    // host has her hi and she has the blend's key.
    const auto nook = waitFor(admin.circles.make({.name = QStringLiteral("Ada's nook")}));
    ASSERT_TRUE(nook);
    ASSERT_TRUE(waitFor(admin.circles.blends()->accept(*admin.held(nook->seed), *invite)));
    ASSERT_TRUE(admin.enter(nook->seed, lounge));
    // Waits for both sides: the host has placed the guest, and the guest has the blend's key.
    // Taking the circle out earlier would test an invite that was never completed.
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        auto h = owner.circles.blends()->hostOf(lounge);
        const quorvel::BlendCircle *p = h ? h->host.byId(invite->id()) : nullptr;
        return p && p->j > 0 && admin.blendKeys.has(lounge);
    }));
    admin.host->shell()->openCircle(nook->seed);
    // The blend's row, not the nook's own Lounge.
    const auto loungeRow = [&]() -> quorvel::CircleSpaceRow * {
        // Matched by the id of the host's Lounge. The guest's circle may have a space of the same
        // name, so the name would not tell the two apart.
        for (auto *row : admin.window->findChildren<quorvel::CircleSpaceRow *>())
            if (row->isVisibleTo(admin.window) && row->view().space.id == lounge)
                return row;
        return nullptr;
    };
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return loungeRow() && loungeRow()->view().blend(); }));
    // The notice must be missing while the space is shared, so that finding it later is surely the
    // effect of the removal.
    EXPECT_FALSE(loungeRow()->spokenLabel().contains(QStringLiteral("No longer shared with this circle")));

    // The host takes Ada's nook out.
    ASSERT_TRUE(waitFor(owner.circles.blends()->removeCircle(*owner.held(seed), lounge, invite->id())));
    // First the guest's service has to know that it is out, then the screen has to say so. Kept
    // apart, the two waits show whether the news or the drawing of it failed.
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return admin.circles.blends()->outOf(lounge); }));
    EXPECT_TRUE(walkUntil(shot->clock, [&] {
        return loungeRow() && loungeRow()->spokenLabel().contains(QStringLiteral("No longer shared with this circle"));
    })) << (loungeRow() ? loungeRow()->spokenLabel().toStdString() : std::string("no Lounge row"));
}

} // namespace
} // namespace stelvane::admin
