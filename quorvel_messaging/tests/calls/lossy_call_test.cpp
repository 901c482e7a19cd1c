// Calls on a relay on loopback whose media crosses a lossy link: each
// candidate a person sends names a forwarder that stands for it, which
// loses and delays packets, or all of them for a while.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/link_story.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/calls/lossy_way.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"


#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LinkStory;
using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

class LossyCall : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                  stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
        way.emplace(*hall);
        for (LiveCallApp *app : apps()) {
            app->net.connect(url);
            Voice &v = app->start();
            QObject::connect(&v, &Voice::callChanged, &context, [this, app] { way->wrap(app->call()); });
        }
    }
    std::vector<LiveCallApp *> apps() { return {&ann, &bob, &carol}; }
    bool everyLink(PeerLink link) {
        for (LiveCallApp *a : apps())
            for (LiveCallApp *b : apps())
                if (a != b && (!a->voice->media() || a->voice->media()->links().value(b->net.id(), PeerLink::failed) != link))
                    return false;
        return true;
    }
    double concealed(LiveCallApp &at, LiveCallApp &from) {
        for (const auto &r : waitFor(at.voice->media()->peerStats(from.net.id()), 10000))
            if (r.type == u"inbound-rtp" && r.values.contains("concealedSamples"))
                return r.values.value("concealedSamples").toDouble();
        return 0;
    }

    std::optional<VoiceChannel> hall;
    // Made before the people and gone after them: their calls send through it.
    std::optional<call_testing::LossyWay> way;
    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    LiveCallApp carol{QStringLiteral("Carol"), tones.devices};
    QObject context;
};

TEST_F(LossyCall, LossWithJitterIsConcealedAndABlackoutShowsReconnectingUntilItEnds) {
    for (LiveCallApp *app : apps())
        waitFor(app->voice->join(*hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return everyLink(PeerLink::connected); }, 30000));
    ASSERT_FALSE(way->hops.empty());

    // 5 % of the sound lost and up to 40 ms of jitter: every lost packet
    // is filled at every receiver.
    way->setLossy(true);
    roomUntil([] { return false; }, 6000);
    int dropped = 0;
    for (call_testing::LossyHop *h : way->hops)
        dropped += h->dropped;
    ASSERT_GT(dropped, 30);
    double filled = 0;
    for (LiveCallApp *a : apps())
        for (LiveCallApp *b : apps())
            if (a != b) {
                const double n = concealed(*a, *b);
                EXPECT_GT(n, 0) << a->net.name.toStdString() << " from " << b->net.name.toStdString();
                filled += n;
            }
    EXPECT_GE(filled, 0.5 * 480 * dropped);

    // A blackout of 20 s: reconnecting shows while it lasts, and the call
    // is whole again within 5 s of its end.
    way->setLossy(false);
    way->setBlackout(true);
    QElapsedTimer dark;
    dark.start();
    EXPECT_TRUE(roomUntil([&] { return everyLink(PeerLink::reconnecting); }, 5000));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !everyLink(PeerLink::reconnecting); }, int(20000 - dark.elapsed())));
    way->setBlackout(false);
    EXPECT_TRUE(roomUntil([&] { return everyLink(PeerLink::connected); }, 5000));
    for (LiveCallApp *app : apps()) {
        EXPECT_TRUE(app->call() && app->call()->connected);
        waitFor(app->voice->leave(), 20000);
    }
}

// Two people, the relay's room up all along, and every media packet lost
// for a long while: both hear each other again soon after the way clears.
class OutageCall : public LossyCall {
protected:
    LinkStory story;
    static bool linked(LiveCallApp &at, LiveCallApp &with) {
        return at.voice->media() && at.voice->media()->links().value(with.net.id(), PeerLink::failed) == PeerLink::connected;
    }
    // Sound comes from the far person: the link carries it and it is loud.
    static bool hears(LiveCallApp &at, LiveCallApp &from) {
        if (!linked(at, from))
            return false;
        const auto level = at.voice->media()->levels().value().get(from.net.id());
        return level && *level > 0.05;
    }
    // What one side has of the other: the link's state and the sound's level.
    static std::string heard(LiveCallApp &at, LiveCallApp &from) {
        if (!at.voice->media())
            return at.net.name.toStdString() + ": no media";
        static const char *const names[] = {"connecting", "connected", "poor", "reconnecting", "failed"};
        const auto links = at.voice->media()->links();
        const auto level = at.voice->media()->levels().value().get(from.net.id());
        return (at.net.name + QStringLiteral(" of ") + from.net.name).toStdString() + ": link " +
               (links.contains(from.net.id()) ? names[int(links.value(from.net.id()))] : "none") + ", level " +
               (level ? std::to_string(*level) : std::string("none"));
    }
    static bool failedTry(LiveCallApp &at, LiveCallApp &with) {
        return at.voice->media() &&
               at.voice->media()->links().value(with.net.id(), PeerLink::connecting) == PeerLink::failed;
    }
    void joinAndHear() {
        for (LiveCallApp *app : {&ann, &bob, &carol})
            story.name(app->net.id(), app->net.name);
        for (LiveCallApp *app : {&ann, &bob})
            waitFor(app->voice->join(*hall), 30000);
        ASSERT_TRUE(roomUntil([&] { return hears(ann, bob) && hears(bob, ann); }, 30000)) << story.told();
        story.note(QStringLiteral("test: every media packet is lost from here"));
        way->setBlackout(true);
        EXPECT_TRUE(roomUntil([&] { return !linked(ann, bob) && !linked(bob, ann); }, 10000));
    }
    // Only the media was cut: both are still in the room on its relay.
    void roomStaysUp() {
        for (LiveCallApp *app : {&ann, &bob})
            ASSERT_TRUE(app->call() && app->call()->connected && !app->call()->relayLost)
                << "the room went down too" << story.told();
    }
    // The whole way clears; both hear again within 5 s, then leave.
    void clearAndHearWithinFiveSeconds() {
        story.note(QStringLiteral("test: the way clears"));
        way->setBlackout(false);
        EXPECT_TRUE(roomUntil([&] { return hears(ann, bob) && hears(bob, ann); }, 5000))
            << heard(ann, bob) << "; " << heard(bob, ann) << story.told();
        story.note(QStringLiteral("test: both hear"));
        for (LiveCallApp *app : {&ann, &bob})
            waitFor(app->voice->leave(), 20000);
    }
};

class MediaOutage : public OutageCall, public ::testing::WithParamInterface<int> {};

TEST_P(MediaOutage, SoundComesBackOnBothSidesWithinFiveSecondsOfTheWayClearing) {
    ASSERT_NO_FATAL_FAILURE(joinAndHear());
    roomUntil([] { return false; }, GetParam() * 1000);
    ASSERT_NO_FATAL_FAILURE(roomStaysUp());
    clearAndHearWithinFiveSeconds();
}

// The way clears towards one side a moment before the other: only the side
// whose id sorts second, which waits for the other's offer, sees sound come
// on its connection kept aside at first. The other must still see it too.
TEST_F(OutageCall, SoundComesBackWithinFiveSecondsWhenTheWayClearsTowardsOneSideFirst) {
    ASSERT_NO_FATAL_FAILURE(joinAndHear());
    LiveCallApp &first = ann.net.id() < bob.net.id() ? ann : bob;
    LiveCallApp &second = &first == &ann ? bob : ann;
    bool secondSawIt = false;
    QObject seen;
    QObject::connect(second.voice->media(), &stelvane::voice::RtcMedia::wayBack, &seen,
                     [&](const QString &person) { secondSawIt = secondSawIt || person == first.net.id(); });
    // The mend's last try failed: none is in flight that could connect
    // by itself once the way is clear.
    ASSERT_TRUE(roomUntil([&] { return failedTry(ann, bob) || failedTry(bob, ann); }, 120000)) << story.told();
    ASSERT_NO_FATAL_FAILURE(roomStaysUp());
    story.note(QStringLiteral("test: the way clears towards ") + second.net.name);
    way->clearTowards(second.net.id());
    ASSERT_TRUE(roomUntil([&] { return secondSawIt; }, 10000)) << story.told();
    // The rest of the way clears a second later.
    roomUntil([] { return false; }, 1000);
    clearAndHearWithinFiveSeconds();
}

// A fourth person joins while one member's media is cut (the others' is
// not): their first connection is tried while nothing of the member's gets
// through. Once it does, both hear each other within 3 s.
class JoinDuringCut : public OutageCall {
protected:
    void SetUp() override {
        OutageCall::SetUp();
        dave.net.connect(url);
        Voice &v = dave.start();
        QObject::connect(&v, &Voice::callChanged, &context, [this] { way->wrap(dave.call()); });
    }
    void TearDown() override {
        if (dave.voice)
            waitFor(dave.voice->leave(), 20000);
        OutageCall::TearDown();
    }
    LiveCallApp dave{QStringLiteral("Dave"), tones.devices};
};

TEST_F(JoinDuringCut, OneWhoJoinedWhileAMembersMediaWasCutHearsThemWithinThreeSecondsOfItComingBack) {
    // The newcomer's id sorts first: its side tries again first, the cut
    // member's own tries wait longer.
    LiveCallApp &cut = carol.net.id() > dave.net.id() ? carol : dave;
    LiveCallApp &late = &cut == &carol ? dave : carol;
    for (LiveCallApp *app : {&ann, &bob, &carol, &dave})
        story.name(app->net.id(), app->net.name);
    for (LiveCallApp *app : {&ann, &bob, &cut})
        waitFor(app->voice->join(*hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return hears(ann, cut) && hears(cut, ann) && hears(bob, cut) && hears(cut, bob); }, 30000))
        << story.told();
    story.note(QStringLiteral("test: %1's media is cut").arg(cut.net.name));
    way->cutOff(cut.net.id(), true);
    ASSERT_TRUE(roomUntil([&] { return !linked(ann, cut) && !linked(bob, cut); }, 15000)) << story.told();
    waitFor(late.voice->join(*hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return hears(late, ann) && hears(ann, late) && hears(late, bob) && hears(bob, late); }, 30000))
        << story.told();
    // The newcomer tried again once, a while ago, and nothing came of it.
    ASSERT_TRUE(roomUntil([&] { return late.call()->mendCount.count(cut.net.id()) > 0; }, 20000)) << story.told();
    roomUntil([] { return false; }, 3500);
    ASSERT_FALSE(linked(late, cut));
    story.note(QStringLiteral("test: %1's media gets through again").arg(cut.net.name));
    way->cutOff(cut.net.id(), false);
    EXPECT_TRUE(roomUntil([&] { return hears(late, cut) && hears(cut, late); }, 3000))
        << heard(late, cut) << "; " << heard(cut, late) << story.told();
    for (LiveCallApp *app : {&ann, &bob, &cut, &late})
        waitFor(app->voice->leave(), 20000);
}

// The last try between the newcomer and the cut member went out a moment
// before the way cleared, while nothing got through: its checks have
// stopped, and the next mend of either side is at least 4 s off. Once
// media gets through again, both hear each other within 3 s all the same.
// The cut member's id sorts first, so its mends of the link come every
// few seconds, and the newcomer's first one about 10 s after joining.
struct LastTryBeforeClearing {
    const char *name;
    // Whose try it is, the cut member's or the newcomer's, and how many
    // mends of the link that side has made by then.
    bool byCutMember;
    int mends;
};

class JoinDuringCutLastTry : public JoinDuringCut, public ::testing::WithParamInterface<LastTryBeforeClearing> {};

TEST_P(JoinDuringCutLastTry, BothHearEachOtherWithinThreeSecondsOfTheWayClearing) {
    const LastTryBeforeClearing row = GetParam();
    LiveCallApp &cut = carol.net.id() < dave.net.id() ? carol : dave;
    LiveCallApp &late = &cut == &carol ? dave : carol;
    LiveCallApp &trier = row.byCutMember ? cut : late;
    const QString other = (row.byCutMember ? late : cut).net.id();
    for (LiveCallApp *app : {&ann, &bob, &carol, &dave})
        story.name(app->net.id(), app->net.name);
    for (LiveCallApp *app : {&ann, &bob, &cut})
        waitFor(app->voice->join(*hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return hears(ann, cut) && hears(cut, ann) && hears(bob, cut) && hears(cut, bob); }, 30000))
        << story.told();
    story.note(QStringLiteral("test: %1's media is cut").arg(cut.net.name));
    way->cutOff(cut.net.id(), true);
    ASSERT_TRUE(roomUntil([&] { return !linked(ann, cut) && !linked(bob, cut); }, 15000)) << story.told();
    waitFor(late.voice->join(*hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return hears(late, ann) && hears(ann, late) && hears(late, bob) && hears(bob, late); }, 30000))
        << story.told();
    VoiceSession *trying = trier.call();
    ASSERT_TRUE(roomUntil([&] { return trying->mendCount.count(other) && trying->mendCount.at(other) >= row.mends; }, 60000))
        << story.told();
    ASSERT_TRUE(trying->offeredAt.count(other));
    const qint64 tried = trying->offeredAt.at(other);
    // Two seconds on, that try's checks have stopped: one whose way clears
    // sooner connects by itself.
    roomUntil([] { return false; }, int(std::max<qint64>(0, tried + 2000 - stelvane::Clock::instance().nowMs())));
    ASSERT_FALSE(linked(late, cut)) << story.told();
    story.note(QStringLiteral("test: %1's media gets through again").arg(cut.net.name));
    way->cutOff(cut.net.id(), false);
    EXPECT_TRUE(roomUntil([&] { return hears(late, cut) && hears(cut, late); }, 3000))
        << heard(late, cut) << "; " << heard(cut, late) << story.told();
    for (LiveCallApp *app : {&ann, &bob, &cut, &late})
        waitFor(app->voice->leave(), 20000);
}

INSTANTIATE_TEST_SUITE_P(
    Tries, JoinDuringCutLastTry,
    ::testing::Values(LastTryBeforeClearing{"TheNewcomersFirstMend", false, 1},
                      LastTryBeforeClearing{"TheCutMembersFirstMend", true, 1}),
    [](const ::testing::TestParamInfo<LastTryBeforeClearing> &info) { return std::string(info.param.name); });

// Seconds of the outage, in real time (the media's own checks run on it);
// longer ones are timed by the calls' outage bench.
INSTANTIATE_TEST_SUITE_P(Lengths, MediaOutage, ::testing::Values(70));

} // namespace
} // namespace quorvel
