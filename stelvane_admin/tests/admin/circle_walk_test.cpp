// Three friends' clients on the project's relay on loopback, each with its
// own folder, circles service and client window: the owner makes Tea club
// from the new-circle form with both friends on, the others join from the
// invite card, the owner makes one an admin from the members drawer, the
// admin's changes reach the member's screen, and a banned member leaves
// every drawer.
#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/friends_screens/people_services.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/circles/circle_clients.h"
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_messaging/ui/circles/circle_invite_card.h"
#include "quorvel_messaging/ui/circles/circle_list.h"
#include "quorvel_messaging/ui/circles/circle_page.h"
#include "quorvel_messaging/ui/circles/circle_screen.h"
#include "quorvel_messaging/ui/circles/members_drawer.h"
#include "quorvel_messaging/ui/circles/new_circle.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using namespace quorvel::relay_testing;

// One person's client: the friends' side on the relay, the circles service
// beside it as the start-up makes it, a phone-link store for the
// conversation list, and the client's window on all of them.
struct Walker {
    explicit Walker(const QString &name) : rc(name) {}
    RelayClient rc;
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> calls = quorvel::StandaloneCalls::on(folder.files());
    std::unique_ptr<quorvel::Sms> phone;
    quorvel::Moves moves;
    quorvel::BlendKeys blendKeys;
    quorvel::Circles circles;
    quorvel::shell::Keys keys;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;

    QString id() const { return rc.me().id(); }
    const quorvel::Circle *held(const QString &seed) const { return circles.bySeed(seed); }

    void startCircles() {
        quorvel::CirclesSetup cs;
        cs.net = &rc.net;
        cs.secrets = std::make_shared<quorvel::circle_testing::FolderSecrets>(folder.tmp.path());
        cs.moves = &moves;
        cs.myName = [this] { return rc.me().name; };
        cs.friendById = circleFriendsOf(rc.list.get());
        circles.blends()->keys = &blendKeys;
        waitFor(circles.start(&rc.state, std::move(cs)));
    }
    void open() {
        waitFor(calls->loadAgain());
        phone = std::make_unique<quorvel::Sms>(calls);
        phone->setStandalone(true);
        ClientServices services;
        services.phone = phone.get();
        services.circles = &circles;
        host = std::make_unique<ClientHost>(&rc.state, &keys, nullptr, services);
        quorvel::PeopleServices people;
        people.buddies = rc.list.get();
        people.friends = rc.friends.get();
        people.phone = phone.get();
        people.state = &rc.state;
        host->usePeople(people);
        window = host->open();
        window->resize(1100, 760);
    }
};

// Frames on the fake clock while the relay's sockets are served, until
// pred holds or 20 s of real time have gone.
bool walkUntil(stelvane::FakeClock &clock, const std::function<bool()> &pred) {
    // The fake clock keeps step with real time: the network's waits see the
    // relay's answers in time.
    QElapsedTimer real;
    real.start();
    qint64 shown = 0;
    while (!pred() && real.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (real.elapsed() - shown >= 16) {
            clock.advance(real.elapsed() - shown);
            shown = real.elapsed();
            stelvane::view::pumpFrames();
        }
    }
    return pred();
}

// Twenty frames, the sockets served between them.
void settle(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QString toastIn(QWidget *window) {
    QString text;
    for (auto *t : window->findChildren<brisomar::BrisomarToast *>())
        if (t->message())
            text = t->message()->text();
    return text;
}

quorvel::kit::ChoiceSheet *sheetIn(QWidget *window) {
    quorvel::kit::ChoiceSheet *found = nullptr;
    for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (sheet->isVisibleTo(window))
            found = sheet;
    return found;
}

// Chooses the row of the open sheet whose label starts with label.
bool chooseIn(QWidget *window, const QString &label) {
    quorvel::kit::ChoiceSheet *sheet = sheetIn(window);
    if (!sheet)
        return false;
    const auto rows = sheet->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->semanticLabel().startsWith(label)) {
            sheet->choose(i);
            return true;
        }
    return false;
}

// The circle menu from the open circle's title, then its "Members".
bool openMembers(QWidget *window, stelvane::FakeClock &clock) {
    auto *title = window->findChild<quorvel::CircleTitle *>();
    if (!title)
        return false;
    title->pressable()->activate();
    settle(clock);
    if (!chooseIn(window, QStringLiteral("Members")))
        return false;
    settle(clock);
    return window->findChild<quorvel::MembersDrawer *>() != nullptr;
}

QStringList memberRowsIn(QWidget *window) {
    QStringList out;
    if (auto *drawer = window->findChild<quorvel::MembersDrawer *>())
        for (auto *row : drawer->findChildren<quorvel::CircleMemberRow *>())
            out << row->person().id;
    return out;
}

// "grouping: space, space" for each section of the open circle screen.
QStringList sectionsIn(QWidget *window) {
    QStringList out;
    auto *screen = window->findChild<quorvel::CircleScreen *>();
    if (!screen || !screen->view())
        return out;
    for (const auto &section : screen->view()->sections()) {
        QStringList names;
        for (const auto &s : section.spaces)
            names << s.space.name;
        out << section.grouping.value_or(QString()) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return out;
}

class CircleWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay.start());
        introduce({&owner.rc, &admin.rc, &member.rc});
        for (Walker *w : {&owner, &admin, &member})
            w->rc.start(relay.url);
        ASSERT_TRUE(soon([&] { return owner.rc.hub()->signedIn() && admin.rc.hub()->signedIn() && member.rc.hub()->signedIn(); }));
        ASSERT_TRUE(befriend(owner.rc, admin.rc));
        ASSERT_TRUE(befriend(owner.rc, member.rc));
        for (Walker *w : {&owner, &admin, &member}) {
            waitFor(w->rc.friends->refresh());
            waitFor(w->rc.net.refresh());
            w->startCircles();
        }
        // The windows' frames on a fake clock from here on, as the relay's
        // lookups ran on the real one.
        shot = std::make_unique<client_gallery::ClientShot>(client_gallery::ClientShotLook{"light", 1, 100, {1100, 760}});
        shot->clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
        for (Walker *w : {&owner, &admin, &member})
            w->open();
    }
    void TearDown() override {
        for (Walker *w : {&owner, &admin, &member}) {
            delete w->window;
            w->host.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Walker *w : {&owner, &admin, &member})
            if (w->rc.started)
                waitFor(w->rc.net.shutdown());
        relay.stop();
    }
    std::unique_ptr<client_gallery::ClientShot> shot;
    LoopbackRelay relay;
    Walker owner{QStringLiteral("olive")};
    Walker admin{QStringLiteral("ada")};
    Walker member{QStringLiteral("mo")};
};

TEST_F(CircleWalk, MadeWithBothFriendsJoinedFromTheCardAdministeredAndABannedMemberLeavesTheDrawers) {
    // The owner's network knows both friends as peers.
    for (Walker *w : {&admin, &member})
        ASSERT_TRUE(owner.rc.net.byId(w->id())) << w->rc.me().name.toStdString();
    // The owner fills the new-circle form by keys and pointer, both friends on.
    owner.host->shell()->go(QStringLiteral("new-circle"));
    quorvel::NewCircleScreen *form = nullptr;
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        form = owner.window->findChild<quorvel::NewCircleScreen *>();
        return form && form->isVisibleTo(owner.window) &&
               owner.window->findChild<QWidget *>(QStringLiteral("new-circle-friend-") + member.id());
    }));
    QLineEdit *nameEdit = form->nameField()->lineEdit();
    ASSERT_TRUE(nameEdit);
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
        EXPECT_TRUE(toggle->value());
    }
    auto *make = owner.window->findChild<quorvel::kit::SettingRow *>(QStringLiteral("circle-make"));
    ASSERT_TRUE(make && make->pressable());
    QTest::mouseClick(make->pressable(), Qt::LeftButton);
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return toastIn(owner.window) == u"Tea club made and shared with 2"; }))
        << toastIn(owner.window).toStdString() << " circles " << owner.circles.circles().size() << " form "
        << (form ? (form->busy() ? "busy" : "idle") : "gone");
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
        auto *button = qobject_cast<quorvel::circle_invite_card::CircleInviteButton *>(join);
        ASSERT_TRUE(button && button->press());
        QTest::mouseClick(button->press(), Qt::LeftButton);
        ASSERT_TRUE(walkUntil(shot->clock, [&] {
            return w->held(seed) && w->held(seed)->manifest.isSigned() && w->window->windowTitle() == u"Tea club";
        })) << w->window->windowTitle().toStdString() << (w->held(seed) ? " held" : " not held");
    }
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return owner.circles.lastJoinOf(seed, admin.id()) && owner.circles.lastJoinOf(seed, member.id());
    }));

    // The owner makes the admin an admin from the members drawer.
    ASSERT_TRUE(openMembers(owner.window, shot->clock));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return memberRowsIn(owner.window).contains(admin.id()); }))
        << memberRowsIn(owner.window).join(u' ').toStdString();
    auto rowOf = [](QWidget *window, const QString &id) -> quorvel::CircleMemberRow * {
        if (auto *drawer = window->findChild<quorvel::MembersDrawer *>())
            for (auto *row : drawer->findChildren<quorvel::CircleMemberRow *>())
                if (row->person().id == id)
                    return row;
        return nullptr;
    };
    rowOf(owner.window, admin.id())->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Make admin")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return admin.held(seed) && admin.circles.canEdit(*admin.held(seed)); }));
    EXPECT_FALSE(member.circles.canEdit(*member.held(seed)));

    // The admin adds "Games", puts Lounge under it and renames General
    // "Hall": the member's screen follows.
    const quorvel::Circle adminsCopy = *admin.held(seed);
    QString general, lounge;
    for (const auto &s : adminsCopy.manifest.spaces) {
        if (s.name == u"General")
            general = s.id;
        if (s.name == u"Lounge")
            lounge = s.id;
    }
    ASSERT_FALSE(general.isEmpty() || lounge.isEmpty());
    ASSERT_TRUE(waitFor(admin.circles.addGrouping(*admin.held(seed), QStringLiteral("Games"))));
    ASSERT_TRUE(waitFor(admin.circles.placeSpace(*admin.held(seed), lounge, QStringLiteral("Games"), std::nullopt)));
    ASSERT_TRUE(
        waitFor(admin.circles.updateSpace(*admin.held(seed), general, {.name = QStringLiteral("Hall")})));
    const QStringList expected{QStringLiteral(": Hall"), QStringLiteral("Games: Lounge")};
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sectionsIn(member.window) == expected; }))
        << sectionsIn(member.window).join(u" | ").toStdString();
    EXPECT_TRUE(member.window->findChild<QWidget *>(QStringLiteral("circle-grouping-Games")));

    // Banned by the owner from the drawer, the member leaves both drawers.
    ASSERT_TRUE(openMembers(admin.window, shot->clock));
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return memberRowsIn(admin.window).contains(member.id()); }));
    ASSERT_TRUE(rowOf(owner.window, member.id()));
    rowOf(owner.window, member.id())->pressable()->activate();
    ASSERT_TRUE(walkUntil(shot->clock, [&] { return sheetIn(owner.window) != nullptr; }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban from Tea club")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        auto *sheet = sheetIn(owner.window);
        return sheet && sheet->rows().size() == 1;
    }));
    ASSERT_FALSE(sheetIn(owner.window)->rows()[0]->semanticLabel().startsWith(u"Ban from"));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Ban ")));
    ASSERT_TRUE(walkUntil(shot->clock, [&] {
        return !memberRowsIn(owner.window).contains(member.id()) && !memberRowsIn(admin.window).contains(member.id());
    })) << memberRowsIn(owner.window).join(u' ').toStdString() << " / "
        << memberRowsIn(admin.window).join(u' ').toStdString();
    EXPECT_TRUE(walkUntil(shot->clock, [&] { return !member.held(seed); }));
    EXPECT_TRUE(memberRowsIn(owner.window).contains(admin.id()));
}

} // namespace
} // namespace stelvane::admin
