#include "quorvel_messaging/calls/voice_session.h"

#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/net/hub_carrier.h"

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_screens/calls/person_sheet.h"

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
    std::optional<QVariantMap> relay;
    RtcMedia media;
    VoiceSession session;
    std::vector<QVariantMap> sent;
    QStringList sentText;
    QStringList sounds;
    int left = 0;

    CallSide(std::shared_ptr<SoundDevices> devices, const VoiceChannel &space, const QString &id, bool direct,
             std::optional<QString> username = std::nullopt)
        : media(std::move(devices), VoiceSettings{}, [this] { return relay; }),
          session(space, nullptr, &media, id.toUpper(), 510, true, std::move(username), [direct](const QString &) { return direct; })
    {
        session.me = [id] { return id; };
        session.playSound = [this](const QString &s) { sounds << s; };
        session.leavePort = [this](const QString &) { ++left; };
        session.sendPort = [this, space](const QString &, const QByteArray &bytes) {
            const auto plain = stelvane::crypto::NetCrypto::open(space._derive("voice key"), bytes);
            ASSERT_TRUE(plain) << "a call message that the space's voice key does not open";
            sentText << QString::fromUtf8(*plain);
            sent.push_back(QJsonDocument::fromJson(*plain).object().toVariantMap());
            if (onSend)
                onSend(bytes);
        };
    }
    std::function<void(const QByteArray &)> onSend;

    QVariantMap lastOf(const QString &t) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->value("t").toString() == t)
                return *it;
        return {};
    }
};

struct VoiceSessionFixture : ::testing::Test {
    call_testing::ToneDevicesScope tones;
    std::shared_ptr<call_testing::ToneDevices> devices = tones.devices;
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Call"), SpaceKind(SpaceKind::Voice), {});
};

} // namespace

TEST_F(VoiceSessionFixture, StateMessageKeysAndOrder)
{
    CallSide a(devices, space, "aaaa", false);
    a.session.markJoined();
    EXPECT_EQ(a.sentText.last(), QStringLiteral(R"({"t":"me","n":"AAAA","m":false,"v":false,"rs":1})"));

    a.session.muted = true;
    a.session.deafened = true;
    a.session.screen = true;
    a.session.recordingVideo = true; // without a recording: no rv
    a.session._sayState();
    QVariantMap m = a.sent.back();
    EXPECT_EQ(m.value("m"), true);
    EXPECT_EQ(m.value("v"), true);
    EXPECT_EQ(m.value("s"), 1);
    EXPECT_FALSE(m.contains("sa"));
    EXPECT_FALSE(m.contains("rv"));
    EXPECT_FALSE(m.contains("ry") || m.contains("rn") || m.contains("rp"));

    a.session.screenSound = true;
    a.session.recordingId = QStringLiteral("rec1");
    a.session.consented = {"r0"};
    a.session.handRaised = true;
    a.session.wantsCaptions = true;
    a.session._sayState();
    EXPECT_EQ(a.sentText.last(), QStringLiteral(
        R"({"t":"me","n":"AAAA","m":true,"v":true,"s":1,"sa":1,"rs":1,"r":"rec1","rv":1,"ry":["r0"],"cw":1,"h":1})"));
}

// Joined from the space's link: "g" after every other key, read by the
// others as a guest; a state without it (an older peer's) is no guest.
TEST_F(VoiceSessionFixture, AGuestSaysSoLastAndIsReadAsOne)
{
    CallSide a(devices, space, "aaaa", false);
    CallSide b(devices, space, "bbbb", false);
    a.session.markJoined();
    b.session.addMember("aaaa");
    a.session.setGuest(true);
    EXPECT_EQ(a.sentText.last(), QStringLiteral(R"({"t":"me","n":"AAAA","m":false,"v":false,"rs":1,"g":1})"));
    b.session._heardMe("aaaa", a.sent.back());
    ASSERT_NE(b.session.member("aaaa"), nullptr);
    EXPECT_TRUE(b.session.member("aaaa")->guest);
    EXPECT_EQ(personStatus(&b.session, "aaaa"), "Guest, from a link");
    a.session.setGuest(false);
    EXPECT_FALSE(a.sent.back().contains("g"));
    b.session._heardMe("aaaa", a.sent.back());
    EXPECT_FALSE(b.session.member("aaaa")->guest);
    EXPECT_EQ(personStatus(&b.session, "aaaa"), "In the call");
}

// The username a state tells ("u", after "sa") is the member's, so the
// sheet knows it without any room; a state telling none clears it.
TEST_F(VoiceSessionFixture, AUsernameToldInTheStateIsTheMembers)
{
    CallSide a(devices, space, "aaaa", false, QStringLiteral("ann"));
    CallSide b(devices, space, "bbbb", false);
    a.session.markJoined();
    EXPECT_EQ(a.sentText.last(), QStringLiteral(R"({"t":"me","n":"AAAA","m":false,"v":false,"u":"ann","rs":1})"));
    b.session.addMember("aaaa");
    b.session._heardMe("aaaa", a.sent.back());
    ASSERT_NE(b.session.member("aaaa"), nullptr);
    EXPECT_EQ(b.session.member("aaaa")->username, QStringLiteral("ann"));
    EXPECT_EQ(personStatus(&b.session, "aaaa"), "@ann");
    for (const QVariantMap &state : {QVariantMap{{"t", "me"}, {"n", "AAAA"}}, QVariantMap{{"t", "me"}, {"n", "AAAA"}, {"u", ""}},
                                     QVariantMap{{"t", "me"}, {"n", "AAAA"}, {"u", 7}}}) {
        b.session._heardMe("aaaa", state);
        EXPECT_FALSE(b.session.member("aaaa")->username.has_value()) << state.value("u").toString().toStdString();
        EXPECT_EQ(personStatus(&b.session, "aaaa"), "In the call");
    }
}

TEST_F(VoiceSessionFixture, NothingIsSentOutsideTheCall)
{
    CallSide a(devices, space, "aaaa", false);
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
    const Case cases[] = {
        {true, true, std::nullopt, true},
        {true, true, false, false},
        {true, false, false, true},
        {false, true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        CallSide a(devices, space, "aaaa", c.direct);
        if (c.relay)
            a.relay = QVariantMap{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}, {"credential", "p"}};
        waitFor(a.media.start(), 10000);
        a.session.markJoined();
        waitFor(a.session._offer("bbbb", false, c.relayOnly), 20000);
        const QVariantMap offer = a.lastOf("offer");
        EXPECT_EQ(offer.contains("r"), c.wantR) << c.relay << c.direct;
        EXPECT_EQ(offer.value("j").toString(), a.session.joinId);
        EXPECT_TRUE(offer.value("sdp").toString().contains("maxaveragebitrate=510000;maxplaybackrate=48000;cbr=1;usedtx=0"));
        EXPECT_EQ(a.session.relayOnlyPeople.contains("bbbb"), c.wantR);
        waitFor(a.session.leave(), 10000);
    }
}

TEST_F(VoiceSessionFixture, LeavingTwiceSendsAndSoundsOnce)
{
    stelvane::FakeClock clock;
    CallSide a(devices, space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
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
    CallSide a(devices, space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    devices->cameraBroken = true;
    int changes = 0;
    QObject::connect(&a.session, &VoiceSession::changed, [&] { ++changes; });
    EXPECT_THROW(waitFor(a.session.setVideo(true), 10000), gst::MediaError);
    EXPECT_FALSE(a.session.video);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a.lastOf("me").value("v"), false);
    EXPECT_FALSE(a.media.camStream());

    devices->cameraBroken = false;
    waitFor(a.session.setVideo(true), 10000);
    EXPECT_TRUE(a.session.video);
    EXPECT_TRUE(a.media.camStream());
    EXPECT_EQ(a.lastOf("me").value("v"), true);
    waitFor(a.session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, TwoSessionsLinkThroughSealedCallMessages)
{
    CallSide a(devices, space, "aaaa", true);
    CallSide b(devices, space, "bbbb", true);
    std::vector<QCoro::Task<void>> acting;
    // Each side's sealed messages reach the other on a later turn, as the
    // relay room would deliver them.
    a.onSend = [&](const QByteArray &bytes) {
        QTimer::singleShot(0, &b.session, [&, bytes] { acting.push_back(b.session._act("aaaa", bytes)); });
    };
    b.onSend = [&](const QByteArray &bytes) {
        QTimer::singleShot(0, &a.session, [&, bytes] { acting.push_back(a.session._act("bbbb", bytes)); });
    };
    waitFor(a.media.start(), 10000);
    waitFor(b.media.start(), 10000);
    a.session.markJoined();
    b.session.markJoined();
    a.session.addMember("bbbb");
    b.session.addMember("aaaa");
    waitFor(a.session._offer("bbbb"), 20000);
    ASSERT_TRUE(pumpUntil([&] {
        return a.media.links().value("bbbb", PeerLink::connecting) == PeerLink::connected
            && b.media.links().value("aaaa", PeerLink::connecting) == PeerLink::connected;
    }, 30000));
    EXPECT_FALSE(b.lastOf("answer").isEmpty());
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
    EXPECT_TRUE(a.media.links().isEmpty());
}

TEST_F(VoiceSessionFixture, ScreenShareEndedBySystemOrUser)
{
    CallSide a(devices, space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    EXPECT_TRUE(waitFor(a.session.setScreen(false))); // not sharing: nothing happens
    EXPECT_TRUE(a.sounds.isEmpty());

    EXPECT_FALSE(waitFor(a.session.setScreen(true))); // no source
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
    a.media.screenStream()->first("video")->stop();
    ASSERT_TRUE(pumpUntil([&] { return !a.session.screen; }, 10000));
    EXPECT_EQ(a.sounds, (QStringList{"streamStarted", "streamEnded"}));
    EXPECT_EQ(std::count_if(a.sent.begin(), a.sent.end(), [](const QVariantMap &m) { return m.value("t") == "me"; }), states + 1);
    EXPECT_EQ(a.media.picture(), a.media.camTrack()); // the camera is back

    // Turned off by the user: the ended action does not run as well.
    ASSERT_TRUE(waitFor(a.session.setScreen(true, false, QStringLiteral("screen")), 10000));
    EXPECT_TRUE(waitFor(a.session.setScreen(false), 10000));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return a.sounds.count("streamEnded") > 2; }, 300));
    EXPECT_EQ(a.sounds.count("streamEnded"), 2);
    waitFor(a.session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, RoomEventsBringAndTakeMembers)
{
    CallSide a(devices, space, "aaaa", false);
    a.session.markJoined();
    a.session.connected = true;
    int ended = 0;
    a.session.onEnd = [&] { ++ended; };
    a.session.putOut = [](const QString &p) { return p == u"zzzz"; };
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
    ASSERT_EQ(a.session.members.size(), 1u);
    EXPECT_EQ(a.sounds, QStringList{"userJoined"}); // another member's coming, not the user's own
    EXPECT_EQ(states(), before + 1);

    // Another room's events are not this call's.
    RoomEvent other;
    other.room = QStringLiteral("00000000000000000000000000000000");
    other.went = QStringLiteral("bbbb");
    a.session._event(other);
    EXPECT_EQ(a.session.members.size(), 1u);

    event([](RoomEvent &e) { e.dropped = true; });
    EXPECT_TRUE(a.session.relayLost);
    event([](RoomEvent &e) { e.members = QStringList{"bbbb", "cccc"}; });
    EXPECT_FALSE(a.session.relayLost);
    EXPECT_EQ(a.session.members.size(), 2u);

    event([](RoomEvent &e) { e.went = QStringLiteral("bbbb"); });
    EXPECT_FALSE(a.sounds.contains("disconnected"));
    event([](RoomEvent &e) { e.went = QStringLiteral("cccc"); });
    EXPECT_TRUE(a.session.members.empty());
    EXPECT_EQ(a.sounds.count("disconnected"), 1); // the last one went

    event([](RoomEvent &e) { e.out = true; });
    EXPECT_EQ(ended, 1);
}

TEST_F(VoiceSessionFixture, ALockedMicrophoneStaysMutedAndDeafenKeepsItMuted)
{
    CallSide a(devices, space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    a.session.setMuted(true, true);
    EXPECT_TRUE(a.sounds.isEmpty()); // quietly
    a.session.notHeard = true;
    a.session.setMuted(false);
    EXPECT_TRUE(a.session.muted);
    EXPECT_EQ(a.lastOf("me").value("m"), true);
    a.session.notHeard = false;
    a.session.setMuted(false);
    EXPECT_FALSE(a.session.muted);
    EXPECT_TRUE(a.media.micMuted() == false);
    a.session.setDeafened(true);
    EXPECT_TRUE(a.media.micMuted()); // deafened: the microphone goes quiet too
    EXPECT_EQ(a.lastOf("me").value("m"), true);
    a.session.setDeafened(false);
    EXPECT_FALSE(a.media.micMuted());
    EXPECT_EQ(a.sounds, (QStringList{"unmute", "deafen", "undeafen"}));
    waitFor(a.session.leave(), 10000);
}

namespace {

// Two sides whose sealed messages reach each other on a later turn; drop
// decides which of a side's messages are lost on the way.
struct LinkedCall {
    CallSide a, b;
    std::vector<QCoro::Task<void>> acting;

    LinkedCall(const std::shared_ptr<SoundDevices> &devices, const VoiceChannel &space, const QString &first,
               const QString &second)
        : a(devices, space, first, true), b(devices, space, second, true)
    {
        a.onSend = [this](const QByteArray &bytes) {
            QTimer::singleShot(0, &b.session, [this, bytes, from = a.session.me()] { acting.push_back(b.session._act(from, bytes)); });
        };
        b.onSend = [this](const QByteArray &bytes) {
            QTimer::singleShot(0, &a.session, [this, bytes, from = b.session.me()] { acting.push_back(a.session._act(from, bytes)); });
        };
        waitFor(a.media.start(), 10000);
        waitFor(b.media.start(), 10000);
        a.session.markJoined();
        b.session.markJoined();
        a.session.addMember(b.session.me());
        b.session.addMember(a.session.me());
    }
    bool connected()
    {
        return a.media.links().value(b.session.me(), PeerLink::connecting) == PeerLink::connected
            && b.media.links().value(a.session.me(), PeerLink::connecting) == PeerLink::connected;
    }
    static int count(const CallSide &side, const QString &t)
    {
        return int(std::count_if(side.sent.begin(), side.sent.end(), [&](const QVariantMap &m) { return m.value("t") == t; }));
    }
};

} // namespace

TEST_F(VoiceSessionFixture, BothOfferingAtOnceEndsInOneLink)
{
    // Which side answers: the one whose id sorts first, unless exactly one
    // of the two offers is a repeat, which then gives way.
    struct Case {
        bool aRepeats;
        bool aAnswers;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        stelvane::FakeClock clock;
        LinkedCall call(devices, space, "aaaa", "bbbb");
        auto fromA = call.a.session._offer("bbbb", c.aRepeats);
        auto fromB = call.b.session._offer("aaaa");
        waitFor(std::move(fromA), 20000);
        waitFor(std::move(fromB), 20000);
        ASSERT_TRUE(pumpUntil([&] { return call.connected(); }, 30000)) << "a repeats: " << c.aRepeats;
        EXPECT_EQ(LinkedCall::count(call.a, "answer"), c.aAnswers ? 1 : 0);
        EXPECT_EQ(LinkedCall::count(call.b, "answer"), c.aAnswers ? 0 : 1);
        // The offer held back went with the answer; its hold runs out
        // without a second answer.
        clock.advance(1500);
        EXPECT_TRUE(call.a.session.keptOffers.empty() && call.b.session.keptOffers.empty());
        EXPECT_TRUE(stelvane::testing::staysFalse([&] { return LinkedCall::count(call.a, "answer") + LinkedCall::count(call.b, "answer") > 1; }, 300));
        EXPECT_TRUE(call.connected());
        waitFor(call.a.session.leave(), 10000);
        waitFor(call.b.session.leave(), 10000);
    }
}

TEST_F(VoiceSessionFixture, HeldOfferIsTakenWhenOwnOfferStaysUnanswered)
{
    stelvane::FakeClock clock;
    // bbbb offers to aaaa, who never answers but offers too, from a bare
    // connection whose candidates come as call messages during the hold.
    CallSide b(devices, space, "bbbb", true);
    RtcMedia far{devices, VoiceSettings{}};
    waitFor(b.media.start(), 10000);
    waitFor(far.start(), 10000);
    b.session.markJoined();
    b.session.addMember("aaaa");
    const QByteArray key = space._derive("voice key");
    std::vector<QCoro::Task<void>> acting;
    const auto toB = [&](const QVariantMap &m) {
        const QByteArray bytes = stelvane::crypto::NetCrypto::seal(key, QJsonDocument(QJsonObject::fromVariantMap(m)).toJson());
        acting.push_back(b.session._act("aaaa", bytes));
    };
    // The far side's candidates wait until its offer is on its way.
    std::vector<QVariantMap> farCandidates;
    bool offered = false;
    RtcPeer *farPeer = far.peerWith("bbbb", [&](QVariantMap c) {
        if (offered)
            toB({{"t", "ice"}, {"to", "bbbb"}, {"c", c}});
        else
            farCandidates.push_back(c);
    }, [] {});
    b.onSend = [&](const QByteArray &) {
        const QVariantMap m = b.sent.back();
        if (m.value("t") == "ice")
            QTimer::singleShot(0, &far, [&, c = m.value("c").toMap()] { farPeer->addCandidate(c); });
    };
    waitFor(b.session._offer("aaaa"), 20000);
    const QString offer = waitFor(farPeer->makeOffer(), 20000);
    toB({{"t", "offer"}, {"to", "bbbb"}, {"sdp", offer}, {"j", "00112233aabbccdd"}});
    ASSERT_EQ(b.session.keptOffers.count("aaaa"), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !farCandidates.empty(); }, 10000));
    offered = true;
    for (const QVariantMap &c : farCandidates)
        toB({{"t", "ice"}, {"to", "bbbb"}, {"c", c}});
    EXPECT_EQ(b.session.keptCandidates["aaaa"].size(), farCandidates.size());
    EXPECT_EQ(LinkedCall::count(b, "answer"), 0);

    clock.advance(1499);
    EXPECT_EQ(LinkedCall::count(b, "answer"), 0);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return LinkedCall::count(b, "answer") == 1; }, 20000));
    EXPECT_EQ(b.lastOf("answer").value("j").toString(), QStringLiteral("00112233aabbccdd"));
    EXPECT_FALSE(b.session.offeredByMe.contains("aaaa"));
    waitFor(farPeer->takeAnswer(b.lastOf("answer").value("sdp").toString()), 20000);
    EXPECT_TRUE(pumpUntil([&] { return b.media.links().value("aaaa", PeerLink::connecting) == PeerLink::connected; }, 30000));
    waitFor(b.session.leave(), 10000);
    waitFor(far.stop(), 10000);
}

// bbbb's repeat offer was answered, but its connection failed; then the
// way cleared for aaaa, whose fresh try's first candidate came before its
// offer. No offer of bbbb's waits for an answer any more, so aaaa's is
// answered at once rather than held back as if both had offered together.
TEST_F(VoiceSessionFixture, AnOfferAfterTheUsersTryFailedIsAnsweredAtOnce) {
    stelvane::FakeClock clock;
    LinkedCall call(devices, space, "aaaa", "bbbb");
    bool candidatesPass = false; // none get through until the way clears
    bool candidateWent = false;
    std::optional<QByteArray> offerAhead; // aaaa's offer, until its first candidate went
    const auto deliver = [&call](CallSide &to, const QString &from, const QByteArray &bytes) {
        QTimer::singleShot(0, &to.session,
                           [&call, &to, from, bytes] { call.acting.push_back(to.session._act(from, bytes)); });
    };
    call.b.onSend = [&](const QByteArray &bytes) {
        if (call.b.sent.back().value("t") != "ice" || candidatesPass)
            deliver(call.a, "bbbb", bytes);
    };
    call.a.onSend = [&](const QByteArray &bytes) {
        const QString t = call.a.sent.back().value("t").toString();
        if (t == u"ice" && !candidatesPass)
            return;
        if (t == u"offer" && !candidateWent) {
            offerAhead = bytes;
            return;
        }
        deliver(call.b, "aaaa", bytes);
        if (t == u"ice" && !candidateWent) {
            candidateWent = true;
            if (offerAhead)
                deliver(call.b, "aaaa", *offerAhead);
        }
    };

    waitFor(call.b.session._offer("aaaa", true), 20000);
    ASSERT_TRUE(pumpUntil(
        [&] {
            RtcPeer *p = call.b.media.peer("aaaa");
            return p && p->remoteSet();
        },
        20000));
    // Its connection says it failed, as it does when no check got through.
    QPointer<RtcPeer> failing = call.b.media.peer("aaaa");
    Q_EMIT failing->connection()->connectionStateChanged(QStringLiteral("failed"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(failing.isNull());

    candidatesPass = true;
    call.a.session._pathBack("bbbb");
    EXPECT_TRUE(pumpUntil([&] { return LinkedCall::count(call.b, "answer") == 1; }, 20000))
        << "held back: " << call.b.session.keptOffers.count("aaaa");
    EXPECT_TRUE(call.b.session.keptOffers.empty());
    EXPECT_TRUE(pumpUntil([&] { return call.connected(); }, 30000));
    waitFor(call.a.session.leave(), 10000);
    waitFor(call.b.session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, MendOffersAgainWithGrowingWaits)
{
    // A link that never comes up: offers again after 3 s when the user's id
    // sorts first (10 s otherwise), doubling up to 8 times that, on the
    // 2-second timer; relay only on every second attempt.
    struct Case {
        QString me;
        std::vector<qint64> attemptsAt;
    };
    const Case cases[] = {
        {"aaaa", {6000, 12000, 24000, 48000, 72000}},
        {"cccc", {12000, 32000, 72000}},
    };
    for (const Case &c : cases) {
        stelvane::FakeClock clock;
        CallSide a(devices, space, c.me, true);
        a.relay = QVariantMap{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}, {"credential", "p"}};
        waitFor(a.media.start(), 10000);
        a.session.markJoined();
        a.session.addMember("bbbb");
        waitFor(a.session._offer("bbbb"), 20000);
        const qint64 start = clock.monotonicMs();
        std::vector<qint64> at;
        std::vector<bool> relayOnly;
        qint64 last = a.session.offeredAt["bbbb"];
        for (int step = 0; step < 36; ++step) {
            clock.advance(2000);
            if (a.session.offeredAt["bbbb"] != last) {
                last = a.session.offeredAt["bbbb"];
                at.push_back(clock.monotonicMs() - start);
                relayOnly.push_back(a.session.relayOnlyPeople.contains("bbbb"));
                EXPECT_TRUE(a.session.offeredAgain.contains("bbbb"));
            }
        }
        EXPECT_EQ(at, c.attemptsAt) << c.me.toStdString();
        for (size_t i = 0; i < relayOnly.size(); ++i)
            EXPECT_EQ(relayOnly[i], i % 2 == 1) << "attempt " << i + 1;

        // Once the link is up, its mending is forgotten and nothing is offered.
        a.media.setLink("bbbb", PeerLink::connected);
        clock.advance(2000);
        EXPECT_EQ(a.session.mendCount.count("bbbb"), 0u);
        last = a.session.offeredAt["bbbb"];
        clock.advance(60000);
        EXPECT_EQ(a.session.offeredAt["bbbb"], last);
        waitFor(a.session.leave(), 10000);
    }
}

TEST_F(VoiceSessionFixture, WhenTheWayClearsAfterALongOutageTheLinkIsOfferedAfreshAtOnce)
{
    // A link that stays down; its mend tries again at 12, 32 and 72 s
    // (the user's id sorts second). The room drops just after the try at
    // 72 s, begun while nothing got through, and comes back after the
    // outage: within 5 s a fresh offer replaces that try, and the next
    // wait is the first one again.
    for (const qint64 back : {80000, 250000}) {
        stelvane::FakeClock clock;
        CallSide a(devices, space, "cccc", true);
        waitFor(a.media.start(), 10000);
        a.session.markJoined();
        a.session.connected = true;
        a.session.addMember("bbbb");
        waitFor(a.session._offer("bbbb"), 20000);
        const qint64 start = clock.monotonicMs();
        const auto at = [&] { return clock.monotonicMs() - start; };
        const auto room = [&](auto fill) {
            RoomEvent e;
            e.room = space.room();
            fill(e);
            a.session._event(e);
        };
        while (at() < 73000)
            clock.advance(1000);
        ASSERT_EQ(a.session.mendCount["bbbb"], 3);
        QPointer<RtcPeer> duringOutage = a.media.peer("bbbb");
        room([](RoomEvent &e) { e.dropped = true; });
        while (at() < back)
            clock.advance(1000);
        const qint64 lastOffer = a.session.offeredAt["bbbb"];
        room([](RoomEvent &e) { e.members = QStringList{"bbbb"}; });
        for (int i = 0; i < 5 && a.session.offeredAt["bbbb"] == lastOffer; ++i)
            clock.advance(1000);
        EXPECT_NE(a.session.offeredAt["bbbb"], lastOffer) << back;
        EXPECT_NE(a.media.peer("bbbb"), duringOutage.data()) << "the try begun in the outage was left to run";
        // Still down: the next try comes after the first wait, 10 s.
        const qint64 fresh = a.session.offeredAt["bbbb"];
        const qint64 freshAt = at();
        while (a.session.offeredAt["bbbb"] == fresh && at() < freshAt + 60000)
            clock.advance(1000);
        EXPECT_LE(at() - freshAt, 10000 + 2000) << back;
        waitFor(a.session.leave(), 10000);
    }
}

// Sound came again on the connection kept aside for bbbb a second after
// the user's own try, begun while nothing got through: when the user's id
// sorts first that try is replaced at once, since its checks may have given
// up in the dark; otherwise the user waits for bbbb's offer.
TEST_F(VoiceSessionFixture, WhenSoundComesOnTheConnectionKeptAsideEvenAFreshTryIsReplaced) {
    struct Case {
        QString me;
        bool offersAgain;
    };
    for (const Case &c : {Case{"aaaa", true}, Case{"cccc", false}}) {
        stelvane::FakeClock clock;
        CallSide a(devices, space, c.me, true);
        waitFor(a.media.start(), 10000);
        a.session.markJoined();
        a.session.connected = true;
        a.session.addMember("bbbb");
        waitFor(a.session._offer("bbbb", true), 20000);
        clock.advance(1000);
        QPointer<RtcPeer> inFlight = a.media.peer("bbbb");
        a.session._pathBack("bbbb");
        if (c.offersAgain) {
            EXPECT_TRUE(pumpUntil([&] { return LinkedCall::count(a, "offer") == 2; }, 20000)) << c.me.toStdString();
            EXPECT_NE(a.media.peer("bbbb"), inFlight.data());
        } else {
            EXPECT_TRUE(stelvane::testing::staysFalse([&] { return LinkedCall::count(a, "offer") > 1; }, 300));
            EXPECT_EQ(a.media.peer("bbbb"), inFlight.data());
        }
        waitFor(a.session.leave(), 10000);
    }
}

TEST_F(VoiceSessionFixture, WhenOneLinkComesBackTheOthersBeingMendedAreOfferedAtOnce)
{
    // Two links down (the user's id sorts first: tries at 6, 12, 24, 48 s).
    // At 30 s cccc's media gets through again: bbbb, mended since, is
    // offered afresh at once instead of at 48 s. A link still making its
    // first connection is left alone.
    stelvane::FakeClock clock;
    CallSide a(devices, space, "aaaa", true);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    a.session.connected = true;
    a.session.addMember("bbbb");
    a.session.addMember("cccc");
    waitFor(a.session._offer("bbbb"), 20000);
    waitFor(a.session._offer("cccc"), 20000);
    const qint64 start = clock.monotonicMs();
    while (clock.monotonicMs() - start < 30000)
        clock.advance(1000);
    ASSERT_GE(a.session.mendCount["bbbb"], 2);
    const qint64 lastOffer = a.session.offeredAt["bbbb"];
    QPointer<RtcPeer> old = a.media.peer("bbbb");
    a.media.setLink("cccc", PeerLink::connected);
    for (int i = 0; i < 5 && a.session.offeredAt["bbbb"] == lastOffer; ++i)
        clock.advance(1000);
    EXPECT_NE(a.session.offeredAt["bbbb"], lastOffer);
    EXPECT_NE(a.media.peer("bbbb"), old.data());

    // A newcomer's first connection is not cut short when another link
    // comes up.
    a.session.addMember("dddd");
    waitFor(a.session._offer("dddd"), 20000);
    clock.advance(1000);
    QPointer<RtcPeer> first = a.media.peer("dddd");
    const qint64 firstOffer = a.session.offeredAt["dddd"];
    a.media.setLink("cccc", PeerLink::reconnecting);
    a.media.setLink("cccc", PeerLink::connected);
    EXPECT_EQ(a.media.peer("dddd"), first.data());
    EXPECT_EQ(a.session.offeredAt["dddd"], firstOffer);
    waitFor(a.session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, MissingBlendKeyArrivesAndTheCallReconnects)
{
    VoiceChannel blended = space;
    blended.blended = true;
    BlendKeys keys;
    CallSide a(devices, blended, "aaaa", true);
    a.session.blendKeys = &keys;
    int sealedSent = 0;
    a.session.sendPort = [&](const QString &, const QByteArray &) { ++sealedSent; };
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    a.session.addMember("bbbb");
    EXPECT_TRUE(a.session.keysMissing);
    EXPECT_EQ(sealedSent, 0);

    a.session._keyCame(); // no key yet: nothing changes
    EXPECT_TRUE(a.session.keysMissing);
    EXPECT_EQ(sealedSent, 0);

    ASSERT_TRUE(keys.take(blended.seed, 1, stelvane::crypto::NetCrypto::randomBytes(32), false));
    a.session._keyCame();
    EXPECT_FALSE(a.session.keysMissing);
    // The state at once, then the offer once it is made.
    EXPECT_GE(sealedSent, 1);
    EXPECT_TRUE(a.session.offeredByMe.contains("bbbb"));
    EXPECT_TRUE(pumpUntil([&] { return sealedSent >= 2; }, 20000));
    waitFor(a.session.leave(), 10000);
}

namespace {

// Three sides whose sealed messages reach every other side on a later
// turn, as the relay room would deliver them, except to or from the one
// frozen.
struct HealRoom {
    std::vector<std::unique_ptr<CallSide>> sides;
    std::vector<QCoro::Task<void>> acting;
    QString frozen;

    HealRoom(const std::shared_ptr<SoundDevices> &devices, const VoiceChannel &space, const QStringList &ids)
    {
        for (const QString &id : ids)
            sides.push_back(std::make_unique<CallSide>(devices, space, id, true));
        for (auto &side : sides) {
            CallSide *from = side.get();
            from->onSend = [this, from](const QByteArray &bytes) {
                for (auto &to : sides) {
                    CallSide *target = to.get();
                    const QString sender = from->session.me();
                    if (target == from || sender == frozen || target->session.me() == frozen)
                        continue;
                    QTimer::singleShot(0, &target->session, [this, target, sender, bytes] {
                        if (sender != frozen && target->session.me() != frozen)
                            acting.push_back(target->session._act(sender, bytes));
                    });
                }
            };
        }
        for (auto &s : sides) {
            waitFor(s->media.start(), 10000);
            s->session.markJoined();
            s->session.connected = true;
            for (auto &other : sides)
                if (other != s)
                    s->session.addMember(other->session.me());
        }
    }
    CallSide &side(int i) { return *sides[size_t(i)]; }
    static PeerLink linkOf(CallSide &a, CallSide &b) { return a.media.links().value(b.session.me(), PeerLink::failed); }
    bool allConnected()
    {
        for (auto &a : sides)
            for (auto &b : sides)
                if (a != b && linkOf(*a, *b) != PeerLink::connected)
                    return false;
        return true;
    }
    void event(CallSide &at, std::function<void(RoomEvent &)> fill)
    {
        RoomEvent e;
        e.room = at.session.channel.room();
        fill(e);
        at.session._event(e);
    }
};

} // namespace

TEST_F(VoiceSessionFixture, AFrozenMemberShowsReconnectingAndHealsAtOnceWhenBack)
{
    stelvane::FakeClock clock;
    HealRoom room(devices, space, {"aaaa", "bbbb", "cccc"});
    CallSide &a = room.side(0), &b = room.side(1), &c = room.side(2);
    waitFor(a.session._offer("bbbb"), 20000);
    waitFor(a.session._offer("cccc"), 20000);
    waitFor(b.session._offer("cccc"), 20000);
    ASSERT_TRUE(pumpUntil([&] { return room.allConnected(); }, 30000));

    // cccc's app stops for 70 seconds: after 58 the relay puts it out of
    // the room and the others close their connections to it.
    room.frozen = "cccc";
    const auto waitSeconds = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            pumpUntil([] { return false; }, 20);
        }
    };
    waitSeconds(58);
    for (CallSide *s : {&a, &b})
        room.event(*s, [](RoomEvent &e) { e.went = QStringLiteral("cccc"); });
    waitSeconds(12);
    // Back: its old links look up to webrtcbin, but no sound comes over
    // them, which shows as reconnecting.
    room.frozen.clear();
    ASSERT_TRUE(pumpUntil([&] {
        clock.advance(1000);
        return HealRoom::linkOf(c, a) == PeerLink::reconnecting && HealRoom::linkOf(c, b) == PeerLink::reconnecting;
    }, 10000)) << int(HealRoom::linkOf(c, a));

    // The relay tells the others it came back: they offer fresh
    // connections at once, and cccc takes them in place of its old ones.
    for (CallSide *s : {&a, &b})
        room.event(*s, [](RoomEvent &e) { e.came = QStringLiteral("cccc"); });
    EXPECT_TRUE(pumpUntil([&] { return room.allConnected(); }, 5000));
    EXPECT_EQ(c.media.peer("aaaa")->renewals(), 1);
    EXPECT_EQ(c.media.peer("bbbb")->renewals(), 1);
    for (auto &s : room.sides)
        waitFor(s->session.leave(), 10000);
}

TEST_F(VoiceSessionFixture, ALinkThatMustBeRelayedWithoutATurnServerFailsAtOnce)
{
    // Not a friend, so relayed only, and the relay gave no TURN server.
    CallSide a(devices, space, "aaaa", false);
    waitFor(a.media.start(), 10000);
    a.session.markJoined();
    a.session.addMember("bbbb");
    waitFor(a.session._offer("bbbb"), 10000);
    EXPECT_EQ(a.media.links().value("bbbb", PeerLink::connecting), PeerLink::failed);
    EXPECT_TRUE(a.lastOf("offer").isEmpty());

    // An offer from them fails the same way, and is not answered.
    CallSide b(devices, space, "bbbb", false);
    b.relay = QVariantMap{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}, {"credential", "p"}};
    waitFor(b.media.start(), 10000);
    b.session.markJoined();
    b.session.addMember("cccc");
    waitFor(b.session._offer("cccc"), 10000);
    const QByteArray sealed = stelvane::crypto::NetCrypto::seal(space._derive("voice key"),
        QJsonDocument(QJsonObject::fromVariantMap(b.lastOf("offer"))).toJson(QJsonDocument::Compact));
    CallSide c(devices, space, "cccc", false);
    waitFor(c.media.start(), 10000);
    c.session.markJoined();
    c.session.addMember("bbbb");
    waitFor(c.session._act("bbbb", sealed), 10000);
    EXPECT_EQ(c.media.links().value("bbbb", PeerLink::connecting), PeerLink::failed);
    EXPECT_TRUE(c.lastOf("answer").isEmpty());
    for (CallSide *s : {&a, &b, &c})
        waitFor(s->session.leave(), 10000);
}
