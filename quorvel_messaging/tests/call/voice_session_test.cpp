/*
 * Runs voice sessions on test sound and camera devices and checks what they send, which sounds
 * they ask for and how they link. Each CallSide joins an RtcMedia to a VoiceSession and replaces
 * the session's outward ports with recorders, so a sealed message is opened with the space's key
 * and noted instead of going to a relay. Most tests use one side and call the session's methods
 * directly; one passes the sealed bytes between two sides until they connect. A side must be
 * marked as joined before it sends, and its media started before it offers or turns on camera or
 * screen.
 */
#include "quorvel_messaging/voice/voice_session.h"

#include "quorvel_messaging/net/hub_carrier.h"

#include "quorvel_messaging/tests/call/call_devices.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// One person's side of a call: media, session and what it sent.
struct CallSide {
    // Looked up through the function given to media, so a test can set it after construction. No
    // value means there is no relay.
    std::optional<QVariantMap> relay;
    // Declared before session, which holds a pointer to it: members are destroyed in reverse
    // order, so the media outlives the session.
    RtcMedia media;
    VoiceSession session;
    std::vector<QVariantMap> sent;
    // The same messages as exact text. The parsed maps sort their keys, so the order of keys can
    // be checked only here.
    QStringList sentText;
    QStringList sounds;
    int left = 0;

    // The name is the id in capitals, so "aaaa" appears to others as "AAAA". The 510 comes back in
    // an offer as maxaveragebitrate=510000. The direct argument is the answer given for whichever
    // person the session asks about.
    CallSide(const VoiceChannel &space, const QString &id, bool direct)
        : media(VoiceSettings{}, [this] { return relay; }),
          session(space, nullptr, &media, id.toUpper(), 510, true, std::nullopt, [direct](const QString &) { return direct; })
    {
        session.me = [id] { return id; };
        session.playSound = [this](const QString &s) { sounds << s; };
        session.leavePort = [this](const QString &) { ++left; };
        // The failed assertion leaves just this lambda, so a message that does not open is neither
        // recorded nor passed on while the test goes on. A good one is recorded before onSend sees
        // it, and onSend gets the sealed bytes, as another side would receive them.
        session.sendPort = [this, space](const QString &, const QByteArray &bytes) {
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain) << "a call message that the space's voice key does not open";
            sentText << QString::fromUtf8(*plain);
            sent.push_back(QJsonDocument::fromJson(*plain).object().toVariantMap());
            if (onSend)
                onSend(bytes);
        };
    }
    // Empty unless a test sets it, in which case messages are recorded and go no further.
    std::function<void(const QByteArray &)> onSend;

    // Searches from the newest message back and returns an empty map when none of that type was
    // sent.
    QVariantMap lastOf(const QString &t) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->value("t").toString() == t)
                return *it;
        return {};
    }
};

struct VoiceSessionFixture : ::testing::Test {
    // Comes first because devices is taken from it, and it is in place before a test body creates
    // its CallSide.
    call_testing::ToneDevicesScope tones;
    std::shared_ptr<call_testing::ToneDevices> devices = tones.devices;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Call"), SpaceKind(SpaceKind::Voice), {});
};

} // namespace

// The state message leaves out most flags that are off instead of sending them as false, while m
// and v are present either way. The whole text is compared, so adding a key or changing the order
// fails here.
TEST_F(VoiceSessionFixture, StateMessageKeysAndOrder)
{
    CallSide a(space, "aaaa", false);
    a.session.markJoined();
    EXPECT_EQ(a.sentText.last(), QStringLiteral(R"({"t":"me","n":"AAAA","m":false,"v":false,"rs":1})"));

    // Setting the fields directly sends nothing; the explicit _sayState() call produces the
    // message.
    a.session.muted = true;
    a.session.deafened = true;
    a.session.screen = true;
    a.session.recordingVideo = true; // without a recording: no rv
    a.session._sayState();
    QVariantMap m = a.sent.back();
    EXPECT_EQ(m.value("m"), true);
    // True although the camera is not on in this test; what is on is the screen share.
    EXPECT_EQ(m.value("v"), true);
    EXPECT_EQ(m.value("s"), 1);
    EXPECT_FALSE(m.contains("sa"));
    EXPECT_FALSE(m.contains("rv"));
    EXPECT_FALSE(m.contains("ry") || m.contains("rn") || m.contains("rp"));

    // Now that there is a recording id, the recordingVideo set earlier shows up as rv. Screen
    // sound adds sa, the consent list ry, captions cw and the raised hand h.
    a.session.screenSound = true;
    a.session.recordingId = QStringLiteral("rec1");
    a.session.consented = {"r0"};
    a.session.handRaised = true;
    a.session.wantsCaptions = true;
    a.session._sayState();
    EXPECT_EQ(a.sentText.last(), QStringLiteral(
        R"({"t":"me","n":"AAAA","m":true,"v":true,"s":1,"sa":1,"rs":1,"r":"rec1","rv":1,"ry":["r0"],"cw":1,"h":1})"));
}

// Before markJoined() both calls are dropped without an error. Afterwards sayShareSound() sends
// the given map with its type, "ss", added.
TEST_F(VoiceSessionFixture, NothingIsSentOutsideTheCall)
{
    CallSide a(space, "aaaa", false);
    a.session.sayMusic({{"x", 1}});
    a.session._sayState();
    EXPECT_TRUE(a.sent.empty());
    a.session.markJoined();
    a.session.sayShareSound({{"on", true}});
    EXPECT_EQ(a.sent.back().value("t"), QStringLiteral("ss"));
    EXPECT_EQ(a.sent.back().value("on"), true);
}

TEST_F(VoiceSessionFixture, OfferRelayFlag)
{
    // With a relay and no explicit choice, even a direct-allowed friend
    // gets a relay-only offer; an explicit "not relay only" goes direct
    // only where the direct rule allows it.
    struct Case {
        bool relay;
        bool direct;
        std::optional<bool> relayOnly;
        bool wantR;
    };
    // Row three asks for a direct link but the person's rule forbids it, so the offer is still
    // relay only. Row four has no relay, so leaving the choice open cannot mean relay only and r
    // is absent.
    const Case cases[] = {
        {true, true, std::nullopt, true},
        {true, true, false, false},
        {true, false, false, true},
        {false, true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        CallSide a(space, "aaaa", c.direct);
        // Set before the media starts and the offer is made. The test reads the offer alone and no
        // second side connects.
        if (c.relay)
            a.relay = QVariantMap{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}, {"credential", "p"}};
        waitFor(a.media.start(), 10000);
        a.session.markJoined();
        waitFor(a.session._offer("bbbb", false, c.relayOnly), 20000);
        const QVariantMap offer = a.lastOf("offer");
        EXPECT_EQ(offer.contains("r"), c.wantR) << c.relay << c.direct;
        // The offer carries this side's join id, the same id an answer later brings back.
        EXPECT_EQ(offer.value("j").toString(), a.session.joinId);
        EXPECT_TRUE(offer.value("sdp").toString().contains("maxaveragebitrate=510000;maxplaybackrate=48000;cbr=1;usedtx=0"));
        // The session also remembers the choice by person, and that must agree with the flag that
        // was sent.
        EXPECT_EQ(a.session.relayOnlyPeople.contains("bbbb"), c.wantR);
        waitFor(a.session.leave(), 10000);
    }
}

TEST_F(VoiceSessionFixture, LeavingTwiceSendsAndSoundsOnce)
{
    // Under the test's control, so the five-second rule below can be checked without waiting.
    stelvane::FakeClock clock;
    CallSide a(space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    // Counted after joining. Leaving reaches the others through leavePort and not through a call
    // message, so the number of messages stays the same.
    const auto before = a.sent.size();
    waitFor(a.session.leave(), 10000);
    waitFor(a.session.leave(), 10000);
    EXPECT_EQ(a.sent.size(), before);
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(a.sounds, QStringList{"disconnected"});

    // The end-of-call sound never plays twice within 5 seconds.
    a.session._sayEnded();
    clock.advance(4999);
    a.session._sayEnded();
    EXPECT_EQ(a.sounds.size(), 1);
    clock.advance(5000);
    a.session._sayEnded();
    EXPECT_EQ(a.sounds.size(), 2);
}

TEST_F(VoiceSessionFixture, CameraThatFailsLeavesVideoOff)
{
    CallSide a(space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    // Broken after the media has started, so that only turning on the camera fails and not the
    // start itself.
    devices->cameraBroken = true;
    int changes = 0;
    QObject::connect(&a.session, &VoiceSession::changed, [&] { ++changes; });
    // The error reaches the caller, but the session first puts itself right: video is off, no
    // camera stream is left behind and the change is announced once.
    EXPECT_THROW(waitFor(a.session.setVideo(true), 10000), gst::MediaError);
    EXPECT_FALSE(a.session.video);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a.lastOf("me").value("v"), false);
    EXPECT_FALSE(a.media.camStream());

    // The failure leaves nothing that blocks a second attempt in the same call.
    devices->cameraBroken = false;
    waitFor(a.session.setVideo(true), 10000);
    EXPECT_TRUE(a.session.video);
    EXPECT_TRUE(a.media.camStream());
    EXPECT_EQ(a.lastOf("me").value("v"), true);
    waitFor(a.session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, TwoSessionsLinkThroughSealedCallMessages)
{
    CallSide a(space, "aaaa", true);
    CallSide b(space, "bbbb", true);
    // Keeps the running tasks for the messages being handled. It is declared after both sides and
    // so is destroyed before them.
    std::vector<QCoro::Task<void>> acting;
    // Each side's sealed messages reach the other on a later turn, as the
    // relay room would deliver them.
    a.onSend = [&](const QByteArray &bytes) {
        // The bytes are captured by value because the reference is gone by the time the timer
        // fires. Naming the session as context drops the delivery if that session no longer
        // exists.
        QTimer::singleShot(0, &b.session, [&, bytes] { acting.push_back(b.session._act("aaaa", bytes)); });
    };
    b.onSend = [&](const QByteArray &bytes) {
        QTimer::singleShot(0, &a.session, [&, bytes] { acting.push_back(a.session._act("bbbb", bytes)); });
    };
    waitFor(a.media.start(), 10000);
    waitFor(b.media.start(), 10000);
    // Both sides send their state here, but delivery waits for the event loop, by which time each
    // has the other as a member.
    a.session.markJoined();
    b.session.markJoined();
    a.session.addMember("bbbb");
    b.session.addMember("aaaa");
    waitFor(a.session._offer("bbbb"), 20000);
    // A link not yet listed reads as connecting, so the wait goes on until both sides report
    // connected, for at most 30 seconds.
    ASSERT_TRUE(pumpUntil([&] {
        return a.media.links().value("bbbb", PeerLink::connecting) == PeerLink::connected
            && b.media.links().value("aaaa", PeerLink::connecting) == PeerLink::connected;
    }, 30000));
    EXPECT_FALSE(b.lastOf("answer").isEmpty());
    // The answer repeats the join id of the side that offered, which ties it to that offer.
    EXPECT_EQ(b.lastOf("answer").value("j").toString(), a.session.joinId);
    EXPECT_EQ(a.session.member("bbbb")->name, QStringLiteral("BBBB")); // from b's state message

    // On a stage, an audience member links to speakers only.
    a.session.listens = [](const QString &p) { return p != u"cccc"; };
    a.session.addMember("cccc");
    a.session.relink();
    EXPECT_TRUE(a.session.unlinked.contains("bbbb"));
    EXPECT_EQ(a.session.peers.count("bbbb"), 0u);
    EXPECT_FALSE(a.session.unlinked.contains("cccc"));

    waitFor(a.session.leave(), 10000);
    waitFor(b.session.leave(), 10000);
    // Leaving also clears the links held by the media, not just those of the session.
    EXPECT_TRUE(a.media.links().isEmpty());
}

TEST_F(VoiceSessionFixture, ScreenShareEndedBySystemOrUser)
{
    CallSide a(space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    // Asking for the state it is already in succeeds without a sound.
    EXPECT_TRUE(waitFor(a.session.setScreen(false))); // not sharing: nothing happens
    EXPECT_TRUE(a.sounds.isEmpty());

    EXPECT_FALSE(waitFor(a.session.setScreen(true))); // no source
    // Sound is asked for as well, but its absence does not make the share fail: the call succeeds
    // with screenSound left false.
    ASSERT_TRUE(waitFor(a.session.setScreen(true, true, QStringLiteral("screen")), 10000));
    EXPECT_TRUE(a.session.screen);
    EXPECT_FALSE(a.session.screenSound); // no screen sound on this build
    EXPECT_EQ(a.sounds, QStringList{"streamStarted"});
    EXPECT_EQ(a.media.picture(), a.media.screenStream()->first("video"));

    // The camera goes on while sharing: the screen stays the picture.
    waitFor(a.session.setVideo(true), 10000);
    EXPECT_EQ(a.media.picture(), a.media.screenStream()->first("video"));

    // The system stops the share: the ended action runs once.
    const auto states = std::count_if(a.sent.begin(), a.sent.end(), [](const QVariantMap &m) { return m.value("t") == "me"; });
    // Stopping the track itself, not going through setScreen(), imitates the system ending the
    // share. The session learns of it through the event loop, hence the wait.
    a.media.screenStream()->first("video")->stop();
    ASSERT_TRUE(pumpUntil([&] { return !a.session.screen; }, 10000));
    EXPECT_EQ(a.sounds, (QStringList{"streamStarted", "streamEnded"}));
    // One further state message, not two, shows that the ended action ran once.
    EXPECT_EQ(std::count_if(a.sent.begin(), a.sent.end(), [](const QVariantMap &m) { return m.value("t") == "me"; }), states + 1);
    EXPECT_EQ(a.media.picture(), a.media.camTrack()); // the camera is back

    // Turned off by the user: the ended action does not run as well.
    ASSERT_TRUE(waitFor(a.session.setScreen(true, false, QStringLiteral("screen")), 10000));
    EXPECT_TRUE(waitFor(a.session.setScreen(false), 10000));
    // A second ended action would arrive on a later turn, so the count is watched for 300 ms
    // before it is compared. The two sounds are one from the system's stop and one from the
    // user's.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return a.sounds.count("streamEnded") > 2; }, 300));
    EXPECT_EQ(a.sounds.count("streamEnded"), 2);
    waitFor(a.session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, RoomEventsBringAndTakeMembers)
{
    CallSide a(space, "aaaa", false);
    a.session.markJoined();
    // Set by hand because these events are fed in directly, without media or a room connection.
    a.session.connected = true;
    int ended = 0;
    a.session.onEnd = [&] { ++ended; };
    a.session.banned = [](const QString &p) { return p == u"zzzz"; };
    // Builds an event for this call's own room and lets the caller set the one field that matters;
    // the session ignores events for other rooms.
    auto event = [&](auto fill) {
        RoomEvent e;
        e.room = space.room();
        fill(e);
        a.session._event(e);
    };
    const auto states = [&] { return std::count_if(a.sent.begin(), a.sent.end(), [](const QVariantMap &m) { return m.value("t") == "me"; }); };
    const auto before = states();
    event([](RoomEvent &e) { e.came = QStringLiteral("bbbb"); });
    event([](RoomEvent &e) { e.came = QStringLiteral("zzzz"); }); // shut out of the space
    event([](RoomEvent &e) { e.came = QStringLiteral("aaaa"); }); // the user's own other link
    // Three arrivals leave one member: the banned person and the user's own id are passed over,
    // with no sound and no state message for either.
    ASSERT_EQ(a.session.members.size(), 1u);
    EXPECT_EQ(a.sounds, QStringList{"connected"});
    // The newcomer has not heard this side's state, so it is sent again when someone comes.
    EXPECT_EQ(states(), before + 1);

    // Another room's events are not this call's.
    RoomEvent other;
    other.room = QStringLiteral("00000000000000000000000000000000");
    other.went = QStringLiteral("bbbb");
    a.session._event(other);
    EXPECT_EQ(a.session.members.size(), 1u);

    event([](RoomEvent &e) { e.dropped = true; });
    EXPECT_TRUE(a.session.relayLost);
    // A full member list also means the room is back, so relayLost clears. It is merged by id:
    // bbbb is not added twice and cccc is new, giving two.
    event([](RoomEvent &e) { e.members = QStringList{"bbbb", "cccc"}; });
    EXPECT_FALSE(a.session.relayLost);
    EXPECT_EQ(a.session.members.size(), 2u);

    // With cccc still there the call goes on in silence; the disconnected sound waits until nobody
    // else is left.
    event([](RoomEvent &e) { e.went = QStringLiteral("bbbb"); });
    EXPECT_FALSE(a.sounds.contains("disconnected"));
    event([](RoomEvent &e) { e.went = QStringLiteral("cccc"); });
    EXPECT_TRUE(a.session.members.empty());
    EXPECT_EQ(a.sounds.count("disconnected"), 1); // the last one went

    // Being put out of the room ends the call through onEnd, once.
    event([](RoomEvent &e) { e.out = true; });
    EXPECT_EQ(ended, 1);
}

TEST_F(VoiceSessionFixture, ALockedMicrophoneStaysMutedAndDeafenKeepsItMuted)
{
    CallSide a(space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    // The second argument mutes without a sound.
    a.session.setMuted(true, true);
    EXPECT_TRUE(a.sounds.isEmpty()); // quietly
    a.session.notHeard = true;
    // While notHeard is set the request to unmute is refused: the session stays muted, still tells
    // the others so, and plays nothing.
    a.session.setMuted(false);
    EXPECT_TRUE(a.session.muted);
    EXPECT_EQ(a.lastOf("me").value("m"), true);
    a.session.notHeard = false;
    a.session.setMuted(false);
    EXPECT_FALSE(a.session.muted);
    EXPECT_TRUE(a.media.micMuted() == false);
    // Here muted is false, yet the microphone is silenced and m is sent as true, so others see a
    // deafened person as muted.
    a.session.setDeafened(true);
    EXPECT_TRUE(a.media.micMuted()); // deafened: the microphone goes quiet too
    EXPECT_EQ(a.lastOf("me").value("m"), true);
    // The microphone comes back because the user had not muted it before deafening.
    a.session.setDeafened(false);
    EXPECT_FALSE(a.media.micMuted());
    // A single "unmute" confirms that the refused attempt made no sound.
    EXPECT_EQ(a.sounds, (QStringList{"unmute", "deafen", "undeafen"}));
    waitFor(a.session.leave(), 10000);
}
