// The people pane acting for a circle's owner, against the project's relay
// on loopback: a kick or a ban pressed in the pane reaches the member's own
// client.

#include "stelvane_admin/panes/people_pane.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "quorvel_messaging/tests/circles/circle_clients.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_crypto/fs_store.h"

#include <QFile>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::Circles;
using stelvane::testing::waitFor;

// For waits on something that has to cross the relay between two clients. The limit of 20000 is
// ten times the 2000 that the tests with local answers use.
bool peopleRelayUntil(const std::function<bool()> &done) { return stelvane::testing::pumpUntil(done, 20000); }

using PeopleRelayClient = quorvel::circle_testing::CircleClient;

// Holds a hub, its listener and two clients that know each other only through it. The clients are
// started by the test body, not by SetUp.
class PeopleRelay : public ::testing::Test {
protected:
    void SetUp() override {
        quorvel::relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        // The hub is given a pointer to the fixture's budget, which therefore has to outlive it.
        o.wireBudget = &budget;
        hub = std::make_unique<quorvel::relay::Hub>(o);
        hub->start();
        listener = std::make_unique<quorvel::relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free port. The real number is known only after listen(),
        // so the url is put together afterwards.
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
    }
    // The clients shut down first, while the hub can still answer them, then the listener closes
    // and the hub stops last. This also runs when SetUp failed, before a client was started, hence
    // the check of started().
    void TearDown() override {
        for (PeopleRelayClient *c : {&owner, &member})
            if (c->net.started())
                waitFor(c->net.shutdown());
        listener->close();
        hub->stop();
    }

    // Members are destroyed in reverse order: the listener goes before the hub it points to, and
    // the hub before the budget.
    quorvel::relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<quorvel::relay::Hub> hub;
    std::unique_ptr<quorvel::relay::HubListener> listener;
    QString url;
    PeopleRelayClient owner{QStringLiteral("Olive")};
    PeopleRelayClient member{QStringLiteral("Mo")};
};

// What each step pressed in the pane leaves in the owner's manifest.
struct PeopleRelayStep {
    const char *button; // key before the circle's seed
    const char *toast;
    // Asked of the owner's circle as it stands after the step. The two steps leave different
    // marks: a kick is found in kicked(), a ban in removed().
    std::function<bool(const quorvel::Circle &, const QString &member)> marked;
};

TEST_F(PeopleRelay, AKickOrABanPressedInThePaneReachesTheMember) {
    const PeopleRelayStep steps[] = {
        {"admin-kick-", "Kicked out of Tea club",
         [](const quorvel::Circle &c, const QString &m) { return c.manifest.kicked().count(m) == 1; }},
        {"admin-ban-", "Banned from Tea club",
         [](const quorvel::Circle &c, const QString &m) { return c.manifest.removed().contains(m); }},
    };
    owner.start(url);
    member.start(url);
    // The console's sources read the owner's client.
    AdminSources s;
    // Each source asks the owner's client at the time of the call, so the pane sees the circle as
    // it is then and not as it was when the sources were set up.
    s.circles = [this] { return owner.circles.circles(); };
    s.canEdit = [this](const quorvel::Circle &c) { return owner.circles.canEdit(c); };
    s.can = [this](const quorvel::Circle &c, quorvel::CirclePerm p) { return owner.circles.can(c, p); };
    s.seenIn = [this](const quorvel::Circle &c) { return owner.circles.seenIn(c); };
    s.people = [this](const quorvel::Circle &c) { return quorvel::circlePeople(owner.circles, c); };
    s.me = [this] { return std::optional<QString>(owner.id()); };
    // The steps here concern people and no rooms, so there are no spaces and the number of those
    // present is left unknown.
    s.spaces = [] { return std::vector<quorvel::VoiceChannel>{}; };
    s.presentCount = [](const quorvel::Circle &) { return std::optional<int>(); };
    // Kick and remove go to the owner's real client, whose change has to travel through the hub to
    // the member.
    s.kick = [this](quorvel::Circle c, QString id) { return owner.circles.kickMember(c, id); };
    s.remove = [this](quorvel::Circle c, QString id, bool back) { return owner.circles.removeMember(c, id, back); };

    for (const PeopleRelayStep &step : steps) {
        SCOPED_TRACE(step.button);
        // A circle of its own for each step: the member joins it by link.
        auto made = waitFor(owner.circles.make({.name = QStringLiteral("Tea club")}));
        ASSERT_TRUE(made);
        const QString seed = made->seed;
        ASSERT_TRUE(member.circles.joinLink(made->link()));
        // Joining is complete only when both sides know of it: the member has the circle and the
        // owner has seen the join.
        ASSERT_TRUE(
            peopleRelayUntil([&] { return member.circles.bySeed(seed) && owner.circles.lastJoinOf(seed, member.id()); }));
        // The pane below is given one copy of the circle and lists people through this same
        // function. Without the wait, the member's row might not be there to tap.
        ASSERT_TRUE(peopleRelayUntil([&] {
            for (const quorvel::CirclePerson &p : quorvel::circlePeople(owner.circles, *owner.circles.bySeed(seed)))
                if (p.id == member.id())
                    return true;
            return false;
        }));

        // A window for each step, so the toast of the kick can't be taken for that of the ban.
        testing::PanesWindow ui;
        ui.put(new PeoplePane({*owner.circles.bySeed(seed)}, s));
        ui.show();
        auto tap = [&](const QString &key) {
            QWidget *w = ui.window.findChild<QWidget *>(key);
            ASSERT_NE(w, nullptr) << key.toStdString();
            auto *p = qobject_cast<brisomar::BrisomarPressable *>(w);
            p = p ? p : w->findChild<brisomar::BrisomarPressable *>();
            ASSERT_NE(p, nullptr);
            p->activate();
            ui.settle();
        };
        tap("admin-person-row-" + member.id());
        tap(step.button + seed);
        // Both steps ask first; this takes the first choice of the sheet.
        tap("choice-0");
        ASSERT_TRUE(peopleRelayUntil([&] { return ui.lastToast() == QString::fromUtf8(step.toast); }));
        // The toast tells only that the owner's side is done. The member's client drops the circle
        // when the change arrives, so that gets a wait of its own.
        ASSERT_TRUE(peopleRelayUntil([&] { return !member.circles.bySeed(seed); }));
        EXPECT_EQ(member.circles.outOf(), QStringLiteral("Tea club"));
        // Looked up again by seed, because the circle in made is the one from before the step.
        EXPECT_TRUE(step.marked(*owner.circles.bySeed(seed), member.id()));
    }
}

} // namespace
} // namespace stelvane::admin
