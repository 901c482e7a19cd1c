// The line a joining call shows: its stages from the call's state, and the
// banner that follows the spaces service with its just-connected moment.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/recordings/recording_banner.h"
#include "quorvel_screens/recordings/recording_services.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "stelvane_view/scope.h"
#include "quorvel_messaging/calls/call_wait.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;
using stelvane::voice::RtcMedia;
using stelvane::voice::VoiceSettings;

// Checks the short text a call shows while it is being joined or its people are being reached. The
// first test sets up session states by hand and compares what CallWait::of makes of them with a
// table. The fixture after it joins a call through the spaces service, and CallWaitBuilder is
// watched as Voice and the media links change. CallWaitBuilder::micReady is shared by the whole
// program, so the fixture swaps it for each test and puts it back. The last test uses the same
// fixture for the recording banner on the space page.
TEST(CallWaitStages, FromTheCallsState) {
    stelvane::FakeClock clock;
    struct Case {
        const char *what;
        bool connected, relayLost, joining;
        JoinStep step;
        // A member whose link is nullopt is in the call but gets no entry in the map of links,
        // which differs from a link known to have failed.
        std::vector<std::pair<const char *, std::optional<PeerLink>>> members;
        bool micReady;
        // Milliseconds between the join and the fake clock's present.
        qint64 joinedAgo;
        std::optional<CallWait> want;
    };
    const QString connecting = QStringLiteral("Connecting\u2026"), reconnecting = QStringLiteral("Reconnecting\u2026");
    const auto c = PeerLink::connecting, r = PeerLink::reconnecting, up = PeerLink::connected, poor = PeerLink::poor;
    // The cases fix which reason wins. One person reached, even over a poor link, silences the
    // line for the others still on their way. With nobody reached, one reconnecting and one
    // connecting count together as 2 people under "Connecting…". People being reached come before
    // the microphone, and a lost relay shows even when someone is connected.
    const Case cases[] = {
        {"before the join starts", false, false, true, JoinStep::room, {}, false, 0, CallWait{connecting, "Reaching the relay server"}},
        {"microphone", false, false, true, JoinStep::microphone, {}, false, 0, CallWait{connecting, "Starting the microphone"}},
        {"relay", false, false, true, JoinStep::relay, {}, false, 0, CallWait{connecting, "Joining the call"}},
        {"done, not connected", false, false, true, JoinStep::done, {}, false, 0, CallWait{connecting, "Joining the call"}},
        {"the join failed or is over", false, false, false, JoinStep::relay, {{"bo", c}}, false, 0, std::nullopt},
        {"relay lost", true, true, false, JoinStep::done, {{"bo", up}}, true, 60000, CallWait{reconnecting, "The relay server was lost"}},
        {"two connecting", true, false, false, JoinStep::done, {{"bo", c}, {"cy", c}}, true, 60000, CallWait{connecting, "Reaching 2 people"}},
        {"one up, one connecting", true, false, false, JoinStep::done, {{"bo", up}, {"cy", c}}, true, 60000, std::nullopt},
        {"one poor, one reconnecting", true, false, false, JoinStep::done, {{"bo", poor}, {"cy", r}}, true, 60000, std::nullopt},
        {"one reconnecting", true, false, false, JoinStep::done, {{"bo", r}}, true, 60000, CallWait{reconnecting, "Reaching Bo"}},
        {"a blank name", true, false, false, JoinStep::done, {{"blank", r}}, true, 60000, CallWait{reconnecting, "Reaching the other person"}},
        {"reconnecting and connecting", true, false, false, JoinStep::done, {{"bo", r}, {"cy", c}}, true, 60000, CallWait{connecting, "Reaching 2 people"}},
        {"no link known, one failed", true, false, false, JoinStep::done, {{"bo", std::nullopt}, {"cy", PeerLink::failed}}, true, 60000, std::nullopt},
        {"microphone 3 s after the join", true, false, false, JoinStep::done, {{"bo", up}}, false, 3000, CallWait{connecting, "Starting the microphone"}},
        {"microphone 8 s after the join", true, false, false, JoinStep::done, {{"bo", up}}, false, 8000, std::nullopt},
        {"people before the microphone", true, false, false, JoinStep::done, {{"bo", c}}, false, 3000, CallWait{connecting, "Reaching Bo"}},
    };
    const VoiceChannel hall = VoiceChannel::make("Hall", SpaceKind(SpaceKind::Voice), {});
    // The names carry spaces on purpose: " Bo " must come out as "Reaching Bo", and a name of
    // spaces alone must fall back to "the other person".
    const auto nameOf = [](const QString &id) { return id == u"blank" ? QStringLiteral("   ") : QStringLiteral(" Bo "); };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Session and media are made anew for each case, so no members or flags carry over. The
        // media is declared first because the session is given its address and must go before it.
        RtcMedia media{VoiceSettings{}};
        VoiceSession call(hall, nullptr, &media, "Ann", 510, true, std::nullopt, {});
        call.connected = k.connected;
        call.relayLost = k.relayLost;
        call.joinStep = k.step;
        // Set back from the fake clock, so the age is exact: 3000 ms after the join an unready
        // microphone still gives a line, at 8000 ms it no longer does.
        call.joinedAt = clock.nowMs() - k.joinedAgo;
        QMap<QString, PeerLink> links;
        for (const auto &[id, link] : k.members) {
            call.members.emplace_back(QString::fromLatin1(id), VoiceMember{});
            if (link)
                links.insert(QString::fromLatin1(id), *link);
        }
        EXPECT_EQ(CallWait::of(call, k.joining, links, k.micReady, nameOf), k.want);
    }
    EXPECT_EQ((CallWait{connecting, "Joining the call"}).line(), QStringLiteral("Connecting\u2026 Joining the call"));
}

// A spaces service on a loopback relay, and a banner following it.
class CallWaitBanner : public space_call_testing::LiveCall {
protected:
    // The old function is saved before it is replaced. The new one reads the fixture's flag at
    // each call, so a test can change the flag at any point.
    void SetUp() override {
        LiveCall::SetUp();
        micWas = CallWaitBuilder::micReady;
        CallWaitBuilder::micReady = [this](const RtcMedia *) { return micReady; };
    }
    // The replacement holds a pointer to this fixture, so it has to be taken out before the
    // fixture goes, or a later caller would reach a dead object.
    void TearDown() override {
        CallWaitBuilder::micReady = micWas;
        LiveCall::TearDown();
    }

    // False unless a test sets it, which keeps the microphone line up after a join until its time
    // runs out.
    bool micReady = false;
    std::function<bool(const RtcMedia *)> micWas;
};

TEST_F(CallWaitBanner, FollowsTheJoinAndMarksTheMomentItConnects) {
    stelvane::FakeClock clock;
    QStringList shown; // each build: the line, or "connected", or "nothing"
    // Stands in for the builder of the real widget and notes one entry per build, so the list
    // shows repeated or missing builds as well as the words.
    CallWaitBuilder banner(*voice, [&](QWidget *, const std::optional<CallWait> &wait, bool just) -> QWidget * {
        shown << (wait ? wait->line() : just ? QStringLiteral("connected") : QStringLiteral("nothing"));
        return nullptr;
    });
    banner.show();
    ASSERT_EQ(shown, QStringList{"nothing"});

    // The microphone appears twice: first as a step of the join, then again once the join is done,
    // because micReady still answers false and nobody else is in the call to be reached.
    waitFor(voice->join(hall), 30000);
    EXPECT_EQ(shown, (QStringList{"nothing", "Connecting\u2026 Reaching the relay server",
                                  "Connecting\u2026 Starting the microphone", "Connecting\u2026 Joining the call",
                                  "Connecting\u2026 Starting the microphone"}));

    // Nothing else changes: the banner looks again 8.05 s after the join.
    shown.clear();
    // One millisecond short of the second look at 8050 ms, so nothing may be built yet. The next
    // millisecond drops the microphone line and starts the connected moment.
    clock.advance(8049);
    EXPECT_TRUE(shown.isEmpty());
    clock.advance(1);
    EXPECT_EQ(shown, QStringList{"connected"});
    EXPECT_TRUE(banner.justConnected());
    // The moment lasts 1600 ms: still on at 1599, over one millisecond later, when the banner is
    // built once more with nothing in it.
    clock.advance(1599);
    EXPECT_TRUE(banner.justConnected());
    clock.advance(1);
    EXPECT_FALSE(banner.justConnected());
    EXPECT_EQ(shown.last(), "nothing");

    // Two others being reached; the line goes when one of them is.
    VoiceSession *call = voice->liveCall();
    RtcMedia *media = voice->media();
    call->addMember(QString(32, QLatin1Char('b')));
    call->addMember(QString(32, QLatin1Char('c')));
    media->setLink(QString(32, QLatin1Char('b')), PeerLink::connecting);
    media->setLink(QString(32, QLatin1Char('c')), PeerLink::connecting);
    EXPECT_EQ(banner.wait(), (CallWait{"Connecting\u2026", "Reaching 2 people"}));
    // The other link is still connecting, yet one person reached is enough to end the wait, and
    // the end of a wait starts a new connected moment.
    media->setLink(QString(32, QLatin1Char('b')), PeerLink::connected);
    EXPECT_FALSE(banner.wait());
    EXPECT_TRUE(banner.justConnected());

    // The call going away ends the moment at once.
    media->setLink(QString(32, QLatin1Char('b')), PeerLink::reconnecting);
    ASSERT_TRUE(banner.wait());
    media->setLink(QString(32, QLatin1Char('b')), PeerLink::connected);
    ASSERT_TRUE(banner.justConnected());
    waitFor(voice->leave(), 20000);
    // The test has not moved the clock since that moment began, so it is the leave that ends it
    // and not the 1600 ms.
    EXPECT_FALSE(banner.justConnected());
    EXPECT_EQ(shown.last(), "nothing");
}

TEST_F(CallWaitBanner, ComingCountsThosePresentAndNotYetReached) {
    QStringList present;
    // Eleven made-up ids, each one letter from a to k repeated 32 times; with the user's own id
    // that makes twelve present.
    for (int i = 0; i < 11; ++i)
        present << QString(32, QLatin1Char('a' + i));
    present << net.id(); // the user among them
    // The carrier's signal is sent by hand, so the service learns who is present in the hall
    // without those people having to exist.
    Q_EMIT net.carrier->looked(present, hall.room());

    std::optional<int> whileJoining;
    // The count has to be taken in the middle of the join, which waitFor would otherwise run past,
    // so it is read from inside the change signal.
    QObject::connect(voice.get(), &Voice::callChanged, [&] {
        // Only the first change seen at the relay step counts; once whileJoining holds a number,
        // later changes are ignored.
        VoiceSession *call = voice->liveCall();
        if (!call || whileJoining || call->joinStep != JoinStep::relay)
            return;
        call->addMember(present[0]);
        call->addMember(present[1]);
        whileJoining = CallWaitBuilder::coming(*voice);
    });
    EXPECT_EQ(CallWaitBuilder::coming(*voice), 0); // no call
    micReady = true;
    waitFor(voice->join(hall), 30000);
    // Twelve present, less the user and the two added as members, leaves nine, and the answer
    // stops at 6.
    EXPECT_EQ(whileJoining, 6); // nine counted
    // With the join done the count falls back to 0, although the list of those present was never
    // changed.
    EXPECT_EQ(CallWaitBuilder::coming(*voice), 0);
    waitFor(voice->leave(), 20000);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The space page shows the recording banner over its running call, from
// the recorder in the scope, only while the call is recorded.
TEST_F(CallWaitBanner, TheSpacePageShowsTheRecordingBannerOverItsCall) {
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    CallRecorder recorder;
    recordings::RecordingServices rs;
    rs.recorder = &recorder;
    // The services point at the recorder on the stack, so the scope must be gone before this
    // test's locals are.
    auto *scope = new stelvane::view::Scope<recordings::RecordingServices>(rs);
    hangout_screen::SpaceServices s;
    s.voice = voice.get();
    scope->setContent(new hangout_screen::HangoutScreen(s, hall));
    scope->resize(480, 700);
    scope->show();
    // No line while nobody records: the strip over the call holds nothing.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return scope->findChild<SpaceCallPage *>() != nullptr; }, 5000));
    // The condition is never true, so this just runs events for 100 ms and gives a banner that
    // should not come the time to show itself before the check.
    stelvane::testing::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(scope->findChild<recordings::RecordingBanner *>(), nullptr);
    // Setting the field tells nobody, so the signal is sent by hand to make the page look at the
    // call again.
    voice->liveCall()->recordingId = QStringLiteral("r1");
    Q_EMIT voice->liveCall()->changed();
    QPointer<recordings::RecordingBanner> banner;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // Looked up afresh on each round, since the banner is created only after the change; the
        // QPointer turns null if that widget is deleted in between.
        banner = scope->findChild<recordings::RecordingBanner *>();
        return banner && banner->isVisible();
    }, 5000));
    ASSERT_FALSE(banner->lines().empty());
    EXPECT_EQ(banner->lines().front().key, QStringLiteral("recording-mine"));
    // The scope has no parent to delete it, and it goes here while the recorder and the voice
    // service its page uses still exist.
    delete scope;
}

} // namespace
} // namespace quorvel
