// Three clients and the project's relay on loopback: requests, acceptance,
// blocking, vouches, texts and a small group over real envelopes.

#include "quorvel_messaging/tests/common/relay_clients.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/app_buddies_port.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace relay_testing;

class FriendsOverRelay : public ::testing::Test {
protected:
    void SetUp() override {
        for (RelayClient *c : {&maya, &noor, &ira, &mayaToo})
            c->phone.setStandalone(true);
        ASSERT_TRUE(relayHub.start());
        introduce({&maya, &noor, &ira});
        url = relayHub.url;
        for (RelayClient *c : {&maya, &noor, &ira})
            c->start(url);
        ASSERT_TRUE(soon([&] { return maya.hub()->signedIn() && noor.hub()->signedIn() && ira.hub()->signedIn(); }));
    }
    void TearDown() override {
        for (RelayClient *c : {&maya, &noor, &ira, &mayaToo})
            if (c->started)
                waitFor(c->net.shutdown());
        relayHub.stop();
    }
    bool friends(RelayClient &a, RelayClient &b) { return areFriends(a, b); }
    void befriend(RelayClient &a, RelayClient &b) { ASSERT_TRUE(relay_testing::befriend(a, b)); }

    LoopbackRelay relayHub;
    RelayClient maya{QStringLiteral("maya")};
    RelayClient noor{QStringLiteral("noor")};
    RelayClient ira{QStringLiteral("ira")};
    // Maya's second device, started only where a test needs it.
    RelayClient mayaToo{maya.me(), maya.ownKey};
    QString url;
};

TEST_F(FriendsOverRelay, RequestLookUpAcceptanceVouchesAndBlocking) {
    befriend(maya, noor);
    befriend(noor, ira);
    befriend(maya, ira);

    // A vouch by Maya for Noor reaches Noor, is carried to Ira, and counts
    // for Ira, who is Maya's friend too.
    waitFor(maya.list->vouch(*maya.list->byId(noor.me().id()), true));
    ASSERT_TRUE(soon([&] { return !noor.list->vouches().held().empty(); }));
    waitFor(noor.list->carryNow());
    ASSERT_TRUE(soon([&] { return ira.list->vouchersOf(*ira.list->byId(noor.me().id())).size() == 1; }));

    // Both sides compute the same safety number.
    const auto fromMaya = SafetyNumber::of(maya.me().id(), maya.me().key(), noor.me().id(), noor.me().key());
    const Buddy mayaAtNoor = *noor.list->byId(maya.me().id());
    EXPECT_EQ(SafetyNumber::of(noor.me().id(), noor.me().key(), mayaAtNoor.id, mayaAtNoor.key), fromMaya);

    // Once Noor blocks Ira, Ira's envelopes change nothing at Noor.
    waitFor(noor.list->block(ira.me().id(), QStringLiteral("ira"), QString()));
    ASSERT_TRUE(soon([&] { return !ira.list->byId(noor.me().id()); })); // Ira was told "end"
    const int before = noor.heard;
    waitFor(ira.list->add(QStringLiteral("noor"), std::nullopt));
    ASSERT_TRUE(soon([&] { return noor.heard > before; })); // the ask arrived
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !noor.list->requests().isEmpty(); }));
    EXPECT_TRUE(noor.list->isBlocked(ira.me().id()));
    EXPECT_EQ(noor.list->requests().size(), 0);
}

TEST_F(FriendsOverRelay, ASmallGroupMadeChangedAndLeftBehind) {
    befriend(maya, noor);
    befriend(maya, ira);
    befriend(noor, ira);

    const Group made = waitFor(maya.groups->create(QStringLiteral("Hikers"), {QStringLiteral("@noor")}));
    const QString g = made.id;
    ASSERT_TRUE(soon([&] { return noor.groups->byId(g).has_value(); }));
    EXPECT_EQ(noor.groups->byId(g)->name, QStringLiteral("Hikers"));
    EXPECT_FALSE(ira.groups->byId(g));

    waitFor(maya.groups->add(g, QStringLiteral("@ira")));
    ASSERT_TRUE(soon([&] { return ira.groups->byId(g) && noor.groups->byId(g)->members.size() == 3; }));

    EXPECT_TRUE(waitFor(maya.groups->sendText(g, QStringLiteral("trail at nine"))));
    EXPECT_TRUE(waitFor(noor.groups->sendText(g, QStringLiteral("bringing tea"))));
    ASSERT_TRUE(soon([&] {
        return noor.groupPort->textsOf(g) == QStringList{QStringLiteral("trail at nine")} &&
               ira.groupPort->textsOf(g).size() == 2 && maya.groupPort->textsOf(g).size() == 1;
    }));

    waitFor(maya.groups->rename(g, QStringLiteral("Summit")));
    ASSERT_TRUE(soon([&] {
        return noor.groups->byId(g)->name == QStringLiteral("Summit") && ira.groups->byId(g)->name == QStringLiteral("Summit");
    }));

    // A member who is not an admin cannot change the group, not even by
    // sending a newer state of their own making.
    EXPECT_THROW(waitFor(noor.groups->rename(g, QStringLiteral("Mine"))), GroupsError);
    Json forged = noor.groups->byId(g)->state(GroupStateChange{QStringLiteral("Mine"), noor.groups->byId(g)->v + 5,
                                                                std::nullopt, QStringList{noor.me().id()}, std::nullopt});
    forged.erase("id");
    const int mayaHeard = maya.heardGroup;
    const int iraHeard = ira.heardGroup;
    for (RelayClient *c : {&maya, &ira}) {
        EnvelopeInit init;
        init.body = Json{{"g", stelvane::toStd(g)}, {"do", "state"}, {"s", forged}};
        SendOptions o;
        o.only = QSet<QString>{QStringLiteral("hub")};
        EXPECT_TRUE(waitFor(noor.net.send(*noor.net.byId(c->me().id()), Envelope::make(QStringLiteral("group"), std::move(init)), o)).sent());
    }
    ASSERT_TRUE(soon([&] { return maya.heardGroup > mayaHeard && ira.heardGroup > iraHeard; }));
    for (RelayClient *c : {&maya, &ira}) {
        EXPECT_EQ(c->groups->byId(g)->name, QStringLiteral("Summit"));
        EXPECT_FALSE(c->groups->byId(g)->member(noor.me().id())->admin);
    }

    // Removed, Ira keeps the group as left and hears nothing more of it.
    waitFor(maya.groups->remove(g, ira.me().id()));
    ASSERT_TRUE(soon([&] { return ira.groups->byId(g)->gone && noor.groups->byId(g)->members.size() == 2; }));
    EXPECT_FALSE(waitFor(ira.groups->sendText(g, QStringLiteral("still here?"))));
    EXPECT_TRUE(waitFor(maya.groups->sendText(g, QStringLiteral("see you up there"))));
    EXPECT_TRUE(waitFor(noor.groups->sendText(g, QStringLiteral("on my way"))));
    ASSERT_TRUE(soon([&] { return noor.groupPort->textsOf(g).size() == 2 && maya.groupPort->textsOf(g).size() == 2; }));
    EXPECT_EQ(noor.groupPort->textsOf(g).last(), QStringLiteral("see you up there"));
    EXPECT_EQ(maya.groupPort->textsOf(g).last(), QStringLiteral("on my way"));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return ira.groupPort->textsOf(g).size() > 2; }));
    EXPECT_EQ(ira.groupPort->textsOf(g).size(), 2);
}

TEST_F(FriendsOverRelay, ATextReachesAFriendAndIsAcknowledged) {
    befriend(maya, noor);
    for (RelayClient *c : {&maya, &noor, &ira})
        waitFor(c->friends->refresh());

    EXPECT_TRUE(waitFor(maya.friends->sendText(QStringLiteral("@noor"), QStringLiteral("lunch?"))));
    ASSERT_TRUE(soon([&] { return !noor.friendsLink->filedIn.isEmpty(); }));
    EXPECT_EQ(noor.friendsLink->filedIn[0], std::make_pair(QStringLiteral("@maya"), QStringLiteral("lunch?")));
    // Noor's device acknowledged it: the row is delivered and nothing waits.
    ASSERT_TRUE(soon([&] { return maya.friendsLink->rows.value(1) == QStringLiteral("delivered"); }));
    EXPECT_TRUE(maya.friends->outbox().isEmpty());

    // Ira is no friend of Maya's: nothing is stored or sent.
    EXPECT_FALSE(waitFor(maya.friends->sendText(QStringLiteral("@ira"), QStringLiteral("hi"))));
    EXPECT_EQ(maya.friendsLink->rows.size(), 1);
}

// Ira, a friend of Maya's too, holds the id of Maya's text to Noor: her
// acknowledgement of it settles nothing, and the text waits for Noor.
TEST_F(FriendsOverRelay, AnotherFriendsAcknowledgementLeavesATextSent) {
    befriend(maya, noor);
    befriend(maya, ira);
    for (RelayClient *c : {&maya, &noor, &ira})
        waitFor(c->friends->refresh());
    waitFor(noor.net.shutdown());
    noor.started = false;
    EXPECT_TRUE(waitFor(maya.friends->sendText(QStringLiteral("@noor"), QStringLiteral("for noor"))));
    ASSERT_EQ(maya.friends->outbox().size(), 1);
    const QString id = maya.friends->outbox()[0].id;
    EXPECT_EQ(maya.friendsLink->rows.value(1), QStringLiteral("sent"));
    const auto mayaAtIra = ira.net.byId(maya.me().id());
    ASSERT_TRUE(mayaAtIra);
    EnvelopeInit init;
    init.body = Json{{"i", stelvane::toStd(id)}};
    init.ack = false;
    SendOptions o;
    o.only = QSet<QString>{QStringLiteral("hub")};
    const Delivery d = waitFor(ira.net.send(*mayaAtIra, Envelope::make(QStringLiteral("ack"), std::move(init)), o));
    ASSERT_TRUE(d.sent());
    // The ack arrives and is dropped; the row and the resends stay.
    stelvane::testing::pumpUntil([] { return false; }, 1500);
    EXPECT_EQ(maya.friendsLink->rows.value(1), QStringLiteral("sent"));
    EXPECT_EQ(maya.friends->outbox().size(), 1);
    EXPECT_TRUE(maya.net.switchboard()->isUnacked(id));
}

TEST_F(FriendsOverRelay, TheOwnDevicesCatchUpGetCopiesAndReadMarks) {
    befriend(maya, noor);
    // Maya's second device holds the same friend list.
    mayaToo.port->stored = maya.port->stored;
    waitFor(mayaToo.list->load());
    mayaToo.start(url);
    ASSERT_TRUE(soon([&] { return mayaToo.hub()->signedIn() && mayaToo.inOwnRoom() && maya.inOwnRoom(); }));
    ASSERT_TRUE(soon([&] { return maya.net.ownRoom()->siblings() && mayaToo.net.ownRoom()->siblings(); }));
    for (RelayClient *c : {&maya, &noor, &mayaToo})
        waitFor(c->friends->refresh());
    ASSERT_TRUE(mayaToo.friends->isFriend(QStringLiteral("@noor")));

    // Away while Noor writes: the text reaches Maya's first device only.
    mayaToo.friends->stop();
    waitFor(mayaToo.hub()->stop());
    ASSERT_TRUE(soon([&] { return !mayaToo.inOwnRoom(); }));
    EXPECT_TRUE(waitFor(noor.friends->sendText(QStringLiteral("@maya"), QStringLiteral("missed this?"))));
    const std::pair<QString, QString> missed{QStringLiteral("@noor"), QStringLiteral("missed this?")};
    ASSERT_TRUE(soon([&] { return maya.friendsLink->filedIn.contains(missed); }));
    EXPECT_FALSE(mayaToo.friendsLink->filedIn.contains(missed));

    // Back, and the port started again: it asks, and the first device answers.
    waitFor(mayaToo.hub()->start());
    ASSERT_TRUE(soon([&] { return mayaToo.hub()->signedIn() && mayaToo.inOwnRoom(); }));
    mayaToo.friends = std::make_unique<Friends>(mayaToo.friendsLink);
    waitFor(mayaToo.friends->start());
    ASSERT_TRUE(soon([&] { return mayaToo.friendsLink->filedIn.contains(missed); }));
    // By a copy in answer to its ask, not by the relay keeping the text.
    EXPECT_TRUE(mayaToo.kinds.contains(QStringLiteral("mine")));
    EXPECT_TRUE(soon([&] { return mayaToo.kinds.contains(QStringLiteral("mine-since")); })); // the answer
    EXPECT_FALSE(mayaToo.kinds.contains(QStringLiteral("text"))) << mayaToo.kinds.join(',').toStdString();
    EXPECT_TRUE(soon([&] {
        return !mayaToo.friends->askings().isEmpty() && mayaToo.friends->askings().last().state == Friends::AskState::end;
    }));
    EXPECT_FALSE(mayaToo.friendsLink->read(QStringLiteral("since_last")).isEmpty());

    // A text Maya sends here is copied there, once, and so is a read mark.
    EXPECT_TRUE(waitFor(maya.friends->sendText(QStringLiteral("@noor"), QStringLiteral("see you at six"))));
    const std::pair<QString, QString> sent{QStringLiteral("@noor"), QStringLiteral("see you at six")};
    ASSERT_TRUE(soon([&] { return mayaToo.friendsLink->filedOut.contains(sent); }));
    const qint64 readTo = stelvane::Clock::instance().nowMs();
    maya.friends->noteRead(QStringLiteral("@noor"), readTo);
    ASSERT_TRUE(soon([&] { return mayaToo.friends->readThere(QStringLiteral("@noor")) == readTo; }));
    EXPECT_TRUE(soon([&] { return maya.friends->copies().isEmpty() && maya.friends->marksInFlight().isEmpty(); }));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return mayaToo.friendsLink->filedOut.count(sent) > 1; }));
    EXPECT_EQ(mayaToo.friendsLink->filedOut.count(sent), 1);
    EXPECT_EQ(mayaToo.friendsLink->filedIn.count(missed), 1);

    // A copy made by another account, sealed for Maya, is refused.
    EnvelopeInit forged;
    forged.body = Json{{"a", "@noor"}, {"t", "forged"}, {"i", "0011223344556677"}, {"at", readTo}, {"o", true}};
    SendOptions o;
    o.only = QSet<QString>{QStringLiteral("hub")};
    const int before = maya.kinds.count(QStringLiteral("mine"));
    EXPECT_TRUE(waitFor(noor.net.send(*noor.net.byId(maya.me().id()), Envelope::make(QStringLiteral("mine"), forged), o)).sent());
    ASSERT_TRUE(soon([&] { return maya.kinds.count(QStringLiteral("mine")) > before; }));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] {
        return maya.friendsLink->filedOut.contains({QStringLiteral("@noor"), QStringLiteral("forged")});
    }));
}

// The app's friend-list port tells the user's other devices through the
// network's own-devices route, kept or live as asked.
TEST_F(FriendsOverRelay, TheAppsPortReachesTheOwnDevices) {
    mayaToo.start(url);
    ASSERT_TRUE(soon([&] { return mayaToo.hub()->signedIn() && mayaToo.inOwnRoom() && maya.inOwnRoom(); }));
    ASSERT_TRUE(soon([&] { return maya.net.ownRoom()->siblings() && mayaToo.net.ownRoom()->siblings(); }));
    AppBuddiesPort port;
    port.useNet(&maya.net);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "live");
        mayaToo.kinds.clear();
        Envelope told = Envelope::make(QStringLiteral("vouch-mine"), EnvelopeInit{.body = Json{{"v", Json::array()}}});
        EXPECT_TRUE(waitFor(port.sendMine(std::move(told), keep)));
        EXPECT_TRUE(soon([&] { return mayaToo.kinds.contains(QStringLiteral("vouch-mine")); }))
            << mayaToo.kinds.join(',').toStdString();
    }
}

TEST_F(FriendsOverRelay, TheListSurvivesARestart) {
    befriend(maya, noor);
    Buddies again(maya.port);
    waitFor(again.load());
    ASSERT_TRUE(again.byId(noor.me().id()));
    EXPECT_TRUE(again.byId(noor.me().id())->is("yes"));
}

} // namespace
} // namespace quorvel
