// The spaces service's live call: the join's checks, two clients in one
// space's call on a relay on loopback, the room's rules reaching the call,
// leaving, and a call moved to another device.

#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/plugins/auto_leveler_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/heard_clips.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/calls/leveler.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_voice/rtc/levels_value.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::testing::waitFor;

// The join's checks need no media: each refuses before anything is made.
class LiveCallChecks : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        ann.net.connect(url);
    }
    LiveCallApp ann{QStringLiteral("Ann")};
};

TEST_F(LiveCallChecks, EachCheckRefusesWithItsSentenceAndReason) {
    struct Case {
        const char *what;
        SpaceKind kind;
        bool relay, mayTalk, adminsOnly, blended, outOfBlend;
        const char *reason;
        const char *sentence;
    };
    const SpaceKind voice(SpaceKind::Voice), text(SpaceKind::Text), files(SpaceKind::Files), open(SpaceKind::Open);
    const Case cases[] = {
        // Every check fails at once: the relay is asked first.
        {"no relay", text, false, false, true, true, true, "no_relay", "The relay server isn't connected."},
        {"text", text, true, false, false, true, true, "no_voice", "Hall is a text space, with no voice."},
        {"files", files, true, true, false, false, false, "no_voice", "Hall is a files space, with no voice."},
        {"role", voice, true, false, false, true, true, "role", "Your role in this circle can't talk in voice spaces."},
        {"admins only", open, true, false, true, false, false, "role", "Only the circle's admins can join Hall."},
        {"out of the blend", voice, true, true, false, true, true, "blend", "Your circle is no longer in this blend."},
    };
    ann.relay = false;
    Voice &v = ann.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ann.relay = c.relay;
        v.follow();
        ann.mayTalk = c.mayTalk;
        ann.adminsOnly = c.adminsOnly;
        ann.outOfBlend = c.outOfBlend;
        VoiceChannel space = VoiceChannel::make(QStringLiteral("Hall"), c.kind, {});
        space.blended = c.blended;
        ann.captured.clear();
        try {
            waitFor(v.join(space, true));
            ADD_FAILURE() << "joined";
        } catch (const CallError &e) {
            EXPECT_EQ(e.sentence(), QString::fromUtf8(c.sentence));
        }
        ASSERT_EQ(ann.captured.size(), 1u);
        EXPECT_EQ(ann.captured[0].first, "call_failed");
        EXPECT_EQ(ann.captured[0].second, (Json{{"reason", c.reason}, {"video", true}}));
        EXPECT_FALSE(v.liveCall());
        EXPECT_FALSE(v.media());
        EXPECT_FALSE(v.joining());
        EXPECT_EQ(v.holdsOf(space.seed), 0);
    }
}

// Two or three people's apps on one relay, with test tones for microphones.
class LiveCallOnRelay : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        ann.net.connect(url);
        bob.net.connect(url);
    }
    // A call space owned by Ann.
    VoiceChannel space(const char *name) {
        return VoiceChannel::make(QString::fromUtf8(name), SpaceKind(SpaceKind::Voice),
                                  stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
    }
    static bool linked(const LiveCallApp &a, const LiveCallApp &b) {
        return a.voice->media() &&
               a.voice->media()->links().value(b.net.id(), stelvane::voice::PeerLink::connecting) ==
                   stelvane::voice::PeerLink::connected;
    }

    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
};

TEST_F(LiveCallOnRelay, TwoPeopleJoinSeeEachOtherAndLeave) {
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hall = space("Hall");
    waitFor(b.hold(hall)); // as a screen showing the space would: the room stays open after the call
    QStringList stages;
    QObject::connect(&a, &Voice::callChanged, [&] {
        if (a.liveCall()) {
            const QString step = QString::number(int(a.liveCall()->joinStep));
            if (stages.isEmpty() || stages.last() != step)
                stages << step;
        }
    });
    waitFor(a.join(hall), 30000);
    ASSERT_TRUE(a.liveCall());
    EXPECT_TRUE(a.liveCall()->connected);
    EXPECT_EQ(stages, (QStringList{"0", "1", "2", "3"})); // room, microphone, relay, done
    EXPECT_FALSE(a.joining());
    EXPECT_EQ(ann.sounds, QStringList{"connected"});
    EXPECT_EQ(a.holdsOf(hall.seed), 1);
    EXPECT_TRUE(a.live(hall));

    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()) && bob.inCallWith(ann.net.id()); }));
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 30000));
    EXPECT_EQ(a.nameOf(bob.net.id()), "Bob"); // from Bob's state in the call

    // The room tells the others who is in the call and what they show.
    HangoutRoom *bobsRoom = b.heldHangout(hall);
    ASSERT_TRUE(bobsRoom);
    ASSERT_TRUE(roomUntil([&] {
        const HangoutPerson *p = bobsRoom->person(ann.net.id());
        return p && p->inCall;
    }));
    EXPECT_EQ(b.pictureOf(hall, ann.net.id()), CallPicture{});
    waitFor(b.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    ASSERT_TRUE(roomUntil([&] { return a.pictureOf(hall, bob.net.id()) == CallPicture{false, true}; }));
    EXPECT_EQ(b.pictureOf(hall, "me"), (CallPicture{false, true}));

    waitFor(b.leave(), 20000);
    EXPECT_FALSE(b.liveCall());
    EXPECT_FALSE(b.media());
    EXPECT_EQ(b.holdsOf(hall.seed), 1); // the call's hold is given back
    EXPECT_EQ(bob.events(), (QStringList{"call_joined", "screen_shared", "call_left"}));
    const Json left = bob.captured.back().second;
    EXPECT_TRUE(left.contains("seconds"));
    EXPECT_EQ(left["screen"], true);
    EXPECT_EQ(left["video"], false);
    ASSERT_TRUE(roomUntil([&] { return a.liveCall() && a.liveCall()->members.empty(); }));
    EXPECT_EQ(ann.sounds.count("disconnected"), 1); // the last other person went
    HangoutRoom *annsRoom = a.heldHangout(hall);
    ASSERT_TRUE(roomUntil([&] {
        const HangoutPerson *p = annsRoom->person(bob.net.id());
        return p && !p->inCall && !p->screen;
    }));
    waitFor(a.leave(), 20000);
    waitFor(a.leave(), 20000); // nothing to leave: nothing more reported
    EXPECT_EQ(ann.events().count("call_left"), 1);
}

// A microphone or camera chosen during the call is used at once: the far
// side keeps hearing and seeing, now from the new device.
TEST_F(LiveCallOnRelay, DevicesChosenDuringTheCallAreUsedAtOnce) {
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 30000));
    auto heard = [&] {
        stelvane::voice::RtcPeer *p = b.media() ? b.media()->peer(ann.net.id()) : nullptr;
        return p && !p->heardAudio().empty() ? p->heardAudio().front()->buffers() : qint64(0);
    };
    ASSERT_TRUE(roomUntil([&] { return heard() > 0; }, 20000));

    const auto oldMic = a.media()->micStream();
    const int opened = tones.devices->count;
    waitFor(a.useInput(QStringLiteral("mic-2"), QStringLiteral("Desk mic")), 10000);
    EXPECT_EQ(ann.settings.choice("voice_input", ""), "mic-2");
    EXPECT_EQ(a.media()->settings.input, "mic-2");
    EXPECT_EQ(tones.devices->count, opened + 1);
    EXPECT_NE(a.media()->micStream(), oldMic);
    const qint64 mark = heard();
    EXPECT_TRUE(roomUntil([&] { return heard() > mark + 20; }, 20000)); // the new microphone is heard

    waitFor(a.liveCall()->setVideo(true), 10000);
    auto frames = [&] {
        auto view = b.media() ? b.media()->remoteViews().value(ann.net.id()) : nullptr;
        return view && view->first("video") ? view->first("video")->buffers() : qint64(0);
    };
    ASSERT_TRUE(roomUntil([&] { return frames() > 5; }, 30000));
    const auto oldCam = a.media()->camStream();
    waitFor(a.useCamera(QStringLiteral("cam-2"), QStringLiteral("Side cam")), 10000);
    EXPECT_EQ(ann.settings.choice("voice_camera", ""), "cam-2");
    ASSERT_TRUE(a.media()->camStream());
    EXPECT_NE(a.media()->camStream(), oldCam);
    const qint64 seen = frames();
    EXPECT_TRUE(roomUntil([&] { return frames() > seen + 10; }, 20000));

    // A camera that does not open is only noted: the choice is kept.
    tones.devices->cameraBroken = true;
    waitFor(a.useCamera(QStringLiteral("cam-3"), QStringLiteral("Broken cam")), 10000);
    EXPECT_EQ(ann.settings.choice("voice_camera", ""), "cam-3");
    EXPECT_FALSE(a.media()->camStream());
    tones.devices->cameraBroken = false;

    waitFor(b.leave(), 20000);
    waitFor(a.leave(), 20000);
}

// The call's own sounds reach the interface sounds' speaker: joining, a
// share coming and going, the last other person leaving; with the sounds
// off, nothing.
TEST_F(LiveCallOnRelay, TheCallsSoundsPlayThroughTheInterfaceSounds) {
    auto annHears = std::make_shared<call_testing::HeardClips>();
    Sounds annSounds(&ann.settings, annHears);
    ann.heard = [&](const QString &sound) { annSounds.playNamed(sound); };
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()) && bob.inCallWith(ann.net.id()); }));
    waitFor(b.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.contains("streamStarted"); }));
    waitFor(b.liveCall()->setScreen(false, false, QString()), 10000);
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.contains("streamEnded"); }));
    waitFor(b.leave(), 20000);
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.contains("disconnected"); }));
    // Every sound the call played came out as the shipped clip, at the quiet
    // loudness (33 % unless set), never looping.
    ASSERT_EQ(annHears->plays.size(), size_t(ann.sounds.size()));
    for (int i = 0; i < ann.sounds.size(); ++i) {
        const std::optional<UiSound> sound = Sounds::named(ann.sounds[i]);
        ASSERT_TRUE(sound) << ann.sounds[i].toStdString();
        EXPECT_EQ(annHears->plays[i].first, Sounds::scaled(call_testing::packaged(*sound), 0.33))
            << ann.sounds[i].toStdString();
        EXPECT_FALSE(annHears->plays[i].second);
    }
    EXPECT_EQ(ann.sounds.first(), "connected");
    // With the sounds off, Bob coming back is noted and not heard.
    ann.settings.set(QStringLiteral("sounds"), QStringLiteral("0"));
    const size_t heard = annHears->plays.size();
    const qsizetype joins = ann.sounds.count("userJoined");
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.count("userJoined") == joins + 1; }, 30000));
    EXPECT_EQ(annHears->plays.size(), heard);
    waitFor(b.leave(), 20000);
    waitFor(a.leave(), 20000);
}

TEST_F(LiveCallOnRelay, LevelsShowTheFarPersonSpeakingAndTheLevellingFollowsTheCall) {
    Voice &a = ann.start();
    Voice &b = bob.start();
    // The levelling plug-in counts as switched on for this test's clients.
    for (Voice *v : {&a, &b})
        v->leveler().setPluginCheck([] { return true; });
    const VoiceChannel hall = space("Hall");
    EXPECT_FALSE(a.leveler().active());
    waitFor(a.join(hall), 30000);
    EXPECT_TRUE(a.leveler().active());
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 30000));

    // Bob hears Ann's tone: her level rises in his call's levels, his own
    // microphone counts as heard, and the levelling hands him a gain for her.
    stelvane::voice::RtcMedia *media = b.media();
    ASSERT_TRUE(media);
    const QString annId = ann.net.id();
    ASSERT_TRUE(roomUntil([&] {
        const auto level = media->levels().value().get(annId);
        return level && *level > 0.05;
    }, 15000));
    EXPECT_TRUE(roomUntil([&] { return media->micHeard(); }));
    EXPECT_TRUE(roomUntil([&] { return media->hasLevelerGain(annId); }));
    EXPECT_FALSE(media->hasLevelerGain("me"));

    EXPECT_TRUE(b.leveler().active());
    waitFor(b.leave(), 20000);
    EXPECT_FALSE(b.leveler().active()); // detached as the call was left
    waitFor(a.leave(), 20000);
}

TEST_F(LiveCallOnRelay, ACirclesCallLevelsOnlyWithTheLevellingOnForTheCircle) {
    Voice &a = ann.start();
    Voice &b = bob.start();
    // Bob's levelling asks the registry, his settings and the call's circle,
    // whose switch for "autoleveler" this test holds.
    PluginRegistry registry({std::make_shared<AutoLevelerPlugin>()});
    MemoryStore settings;
    std::optional<bool> circleSwitch = false;
    b.leveler().setPluginCheck([&] {
        return AutoLevelerPlugin::onInCall(&registry, &settings, {b.liveCall() != nullptr, true, circleSwitch});
    });
    a.leveler().setPluginCheck([] { return false; });
    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 30000));
    stelvane::voice::RtcMedia *media = b.media();
    ASSERT_TRUE(media);
    const QString annId = ann.net.id();
    // Ann's tone is heard, for 600 ms more (some four level updates), and
    // no gain is handed out.
    ASSERT_TRUE(roomUntil([&] {
        const auto level = media->levels().value().get(annId);
        return level && *level > 0.05;
    }, 15000));
    QElapsedTimer heard;
    heard.start();
    roomUntil([&] { return heard.elapsed() >= 600 || media->hasLevelerGain(annId); }, 5000);
    EXPECT_FALSE(b.leveler().active());
    EXPECT_FALSE(media->hasLevelerGain(annId));

    waitFor(b.leave(), 20000);
    waitFor(a.leave(), 20000);

    // With the circle's switch on, the next call levels.
    circleSwitch = true;
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 30000));
    stelvane::voice::RtcMedia *again = b.media();
    ASSERT_TRUE(again);
    EXPECT_TRUE(roomUntil([&] { return again->hasLevelerGain(annId); }, 15000));
    EXPECT_TRUE(b.leveler().active());
    // Off for the user, it stops whatever the circle says.
    settings.write(QStringLiteral("plugin_autoleveler"), QStringLiteral("off"));
    EXPECT_FALSE(b.leveler().active());
    waitFor(b.leave(), 20000);
    waitFor(a.leave(), 20000);
}

TEST_F(LiveCallOnRelay, JoiningTheSameCallAgainOrMovingToAnother) {
    Voice &a = ann.start();
    const VoiceChannel hall = space("Hall");
    const VoiceChannel porch = space("Porch");
    // The open floor is handed each call as it is made; the add-ons each
    // joined call, in the order they came.
    QStringList followed;
    auto seedOf = [](VoiceSession *call) { return call ? call->channel.name : QStringLiteral("none"); };
    a.setOpenFloor([&](VoiceSession *call) { followed << "floor " + seedOf(call); });
    a.addCallFollower([&](VoiceSession *call) { followed << "captions " + seedOf(call); });
    a.addCallFollower([&](VoiceSession *call) {
        EXPECT_TRUE(!call || call->joined);
        followed << "sound " + seedOf(call);
    });
    EXPECT_EQ(followed, (QStringList{"floor none", "captions none", "sound none"}));
    followed.clear();

    // Two joins of one space at once make one call.
    auto first = a.join(hall);
    auto second = a.join(hall);
    waitFor(std::move(second), 30000);
    waitFor(std::move(first), 30000);
    VoiceSession *was = a.liveCall();
    ASSERT_TRUE(was && was->connected);
    waitFor(a.join(hall), 30000);
    EXPECT_EQ(a.liveCall(), was);
    EXPECT_EQ(ann.events(), (QStringList{"call_joined", "call_joined", "call_joined"}));

    // A friend's call ringing for the space joined is answered here.
    VoiceRing ring;
    ring.channel = porch;
    ring.from = "Bob";
    ring.at = stelvane::nowMs();
    ring.call = QStringLiteral("c1");
    a.ringFor(ring, {});
    ASSERT_TRUE(a.ringing());

    ann.sounds.clear();
    waitFor(a.join(porch), 30000);
    ASSERT_TRUE(a.liveCall());
    EXPECT_EQ(a.liveCall()->channel.seed, porch.seed);
    EXPECT_EQ(ann.sounds, QStringList{"userMoved"}); // and no end-of-call sound for the hall
    EXPECT_EQ(ann.answered, QStringList{"c1"});
    EXPECT_FALSE(a.ringing());
    EXPECT_EQ(ann.loops.last(), "ringIn-");
    EXPECT_EQ(a.holdsOf(hall.seed), 0);
    waitFor(a.leave(), 20000);
    // Every join starts with a leave, which lets go of whatever they held.
    const QStringList released{"captions none", "sound none", "floor none"};
    const QStringList hallHeld{"floor Hall", "captions Hall", "sound Hall"};
    const QStringList porchHeld{"floor Porch", "captions Porch", "sound Porch"};
    EXPECT_EQ(followed, released + hallHeld + released + porchHeld + released) << followed.join(", ").toStdString();
}

TEST_F(LiveCallOnRelay, TheRoomsRulesReachTheCall) {
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()) && bob.inCallWith(ann.net.id()); }));
    VoiceSession *bobs = b.liveCall();
    HangoutRoom *annsRoom = a.heldHangout(hall);
    ASSERT_TRUE(roomUntil([&] { return annsRoom->person(bob.net.id()); }));

    // Muted for everyone: muted in the call; a hand raised stays up.
    ASSERT_TRUE(waitFor(annsRoom->moderation().muteForAll(bob.net.id(), true)));
    ASSERT_TRUE(roomUntil([&] { return bobs->muted && bobs->notHeard; }));
    bobs->raiseHand(true);
    EXPECT_TRUE(bobs->handRaised);
    bobs->setMuted(false); // the microphone is locked
    EXPECT_TRUE(bobs->muted);
    ASSERT_TRUE(roomUntil([&] { return a.media()->peerMuted(bob.net.id()); }));

    // Heard again: the hand comes down.
    ASSERT_TRUE(waitFor(annsRoom->moderation().muteForAll(bob.net.id(), false)));
    ASSERT_TRUE(roomUntil([&] { return !bobs->notHeard && !bobs->handRaised; }));
    ASSERT_TRUE(roomUntil([&] { return !a.media()->peerMuted(bob.net.id()); }));

    // Silencing someone holds at once and in every later call.
    a.setSilenced(bob.net.id(), true);
    EXPECT_TRUE(a.media()->peerMuted(bob.net.id()));
    waitFor(a.leave(), 20000);
    ann.pushToTalk = true;
    waitFor(a.join(hall), 30000);
    EXPECT_TRUE(a.media()->peerMuted(bob.net.id()));
    EXPECT_TRUE(a.liveCall()->muted); // push-to-talk starts muted
    EXPECT_EQ(ann.sounds.count("mute"), 0); // quietly

    // Banned from the space: out of the call, and the next join is refused.
    ASSERT_TRUE(waitFor(annsRoom->moderation().ban(bob.net.id())));
    ASSERT_TRUE(roomUntil([&] { return !b.liveCall(); }, 30000));
    try {
        waitFor(b.join(hall), 30000);
        ADD_FAILURE() << "joined";
    } catch (const CallError &e) {
        EXPECT_EQ(e.sentence(), "You were banned from this space.");
    }
    EXPECT_FALSE(b.liveCall());
    EXPECT_FALSE(b.media());
    waitFor(a.leave(), 20000);
}

TEST_F(LiveCallOnRelay, AJoinThatFailsLeavesNoCall) {
    Voice &a = ann.start();
    const VoiceChannel hall = space("Hall");
    tones.devices->micBroken = true;
    EXPECT_THROW(waitFor(a.join(hall), 30000), stelvane::voice::gst::MediaError);
    EXPECT_FALSE(a.liveCall());
    EXPECT_FALSE(a.media());
    EXPECT_FALSE(a.joining());
    EXPECT_EQ(a.holdsOf(hall.seed), 0);
    tones.devices->micBroken = false;
    waitFor(a.join(hall), 30000);
    EXPECT_TRUE(a.liveCall() && a.liveCall()->connected);
    waitFor(a.leave(), 20000);
}

TEST_F(LiveCallOnRelay, ACallJoinedOnAnotherDeviceMovesThere) {
    Voice &a = ann.start();
    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    ASSERT_TRUE(a.liveCall());

    // The user's other device says it joined this call.
    const Json moved{{"t", "moved"}, {"at", stelvane::nowMs()}, {"j", "0011223344556677"}};
    RoomPacket p{stelvane::crypto::NetCrypto::seal(hall._derive("voice key"), stelvane::dumpJson(moved)),
                 ann.net.id(), hall.room()};
    Q_EMIT ann.net.carrier->roomPacket(p);
    ASSERT_TRUE(roomUntil([&] { return !a.liveCall() && a.movedAway().value(); }));
    EXPECT_EQ(a.movedAway().value()->channel.seed, hall.seed);

    // A look answer with nobody left there: that call ended.
    Q_EMIT ann.net.carrier->looked({bob.net.id()}, hall.room());
    EXPECT_TRUE(a.movedAway().value());
    Q_EMIT ann.net.carrier->looked({}, hall.room());
    EXPECT_FALSE(a.movedAway().value());
}

TEST(MovedAwayNotice, HeldTenMinutesAtMostAndBroughtBackByJoining) {
    stelvane::FakeClock clock;
    QStringList joined;
    MovedAway notice([&](VoiceChannel space) -> QCoro::Task<void> {
        joined << space.name;
        co_return;
    });
    waitFor(notice.bringBack()); // nothing held: nothing joined
    EXPECT_TRUE(joined.isEmpty());

    const VoiceChannel hall = VoiceChannel::make("Hall", SpaceKind(SpaceKind::Voice), {});
    notice.moved(hall);
    clock.advance(599999);
    ASSERT_TRUE(notice.value());
    notice.moved(hall); // moved again: the ten minutes start over
    clock.advance(599999);
    ASSERT_TRUE(notice.value());
    clock.advance(1);
    EXPECT_FALSE(notice.value());

    notice.moved(hall);
    waitFor(notice.bringBack());
    EXPECT_EQ(joined, QStringList{"Hall"});
    EXPECT_FALSE(notice.value());
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST(LiveCallSettings, ThePreferencesComeFromTheVoiceKeys) {
    spaces_testing::SpacesPrefsScope phone;
    VoicePorts p;
    p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
    p.groups = [] { return std::vector<SpaceGroup>{}; };
    p.want = [](const QString &, bool) {};
    SpaceHistory history;
    p.history = &history;
    Voice v(p);
    const stelvane::voice::VoiceSettings none = v.settings(); // no store: the defaults
    EXPECT_EQ(none.kbps, 510);
    EXPECT_TRUE(none.stereo);
    EXPECT_EQ(none.outVolume, 100);
    EXPECT_EQ(none.video, 1080);

    AppState settings{phone.link};
    waitFor(v.start(&settings));
    struct Case {
        const char *key, *value;
        std::function<bool(const stelvane::voice::VoiceSettings &)> holds;
    };
    const Case cases[] = {
        {"voice_out_volume", "250", [](const auto &s) { return s.outVolume == 200; }},
        {"voice_out_volume", "-4", [](const auto &s) { return s.outVolume == 0; }},
        {"voice_out_volume", "loud", [](const auto &s) { return s.outVolume == 100; }},
        {"voice_out_volume", "64.8", [](const auto &s) { return s.outVolume == 64; }},
        {"voice_kbps", "96", [](const auto &s) { return s.audioKbps() == 96; }},
        {"voice_stereo", "off", [](const auto &s) { return !s.audioStereo(); }},
        {"voice_music", "on", [](const auto &s) { return s.audioKbps() == 510 && s.audioStereo(); }},
        {"voice_input", "mic-2", [](const auto &s) { return s.input == "mic-2"; }},
    };
    for (const Case &c : cases) {
        settings.set(c.key, c.value);
        EXPECT_TRUE(c.holds(v.settings())) << c.key << " " << c.value;
    }
}

} // namespace
} // namespace quorvel
