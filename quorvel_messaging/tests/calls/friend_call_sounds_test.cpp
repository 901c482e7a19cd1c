// A friend call between two clients on the project's relay on loopback, with
// test tones for microphones and test sinks for speakers, heard from the
// first ring to the last leave: the rings, the answer, a share, leaving, and
// the same walk with the sounds off.

#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/heard_clips.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using call_testing::packaged;
using call_testing::soxRms;
using call_testing::SunkClips;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;

// The samples of a packaged clip's data.
qint64 samplesOf(UiSound sound) { return (packaged(sound).size() - packaged(sound).indexOf("data") - 8) / 2; }

// The one play of a sound's clip at a loudness, looping or not; -1 when none.
int playOf(const SunkClips &heard, UiSound sound, double loudness, bool loop) {
    const QByteArray clip = Sounds::scaled(packaged(sound), loudness);
    for (size_t i = 0; i < heard.plays.size(); ++i)
        if (heard.plays[i].first == clip && heard.plays[i].second == loop)
            return int(i);
    return -1;
}

class FriendCallHeard : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
            GTEST_SKIP() << "sox is not installed";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(annHears->folder) && QDir(dir.path()).mkpath(bobHears->folder));
        for (LiveCallApp *app : {&ann, &bob}) {
            app->net.connect(url);
            Sounds *sounds = app == &ann ? &annSounds : &bobSounds;
            app->heard = [sounds](const QString &sound) { sounds->playNamed(sound); };
            app->looped = [sounds](const QString &sound, bool on) { sounds->loopNamed(sound, on); };
        }
        ann.befriend(bob);
        bob.befriend(ann);
    }
    void TearDown() override {
        for (LiveCallApp *app : {&ann, &bob}) {
            app->heard = {}; // the players go before the apps
            app->looped = {};
        }
        SpaceRoomRelay::TearDown();
    }
    // Ann calls Bob; true once Bob's app rings for that very call.
    bool annCalls() {
        if (!waitFor(ann.calls->call(*ann.callsWith, false), 30000))
            return false;
        return roomUntil([&] { return bob.voice->ringing() && bob.voice->ringing()->call == ann.calls->pendingCall(); });
    }

    QTemporaryDir dir;
    call_testing::ToneDevicesScope tones;
    std::shared_ptr<SunkClips> annHears = std::make_shared<SunkClips>(dir.filePath(QStringLiteral("ann")));
    std::shared_ptr<SunkClips> bobHears = std::make_shared<SunkClips>(dir.filePath(QStringLiteral("bob")));
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    Sounds annSounds{&ann.settings, annHears};
    Sounds bobSounds{&bob.settings, bobHears};
};

TEST_F(FriendCallHeard, RingsAnswerShareAndLeaveAsHeardOnBothSides) {
    Voice &a = ann.start();
    Voice &b = bob.start();
    ASSERT_TRUE(annCalls());

    // Bob's ring loops at full loudness, Ann's ring-out at the quiet 33 %,
    // as sox measures one whole round of each on the sinks.
    const int ringIn = playOf(*bobHears, UiSound::ringIn, 1.0, true);
    const int ringOut = playOf(*annHears, UiSound::ringOut, 0.33, true);
    ASSERT_GE(ringIn, 0);
    ASSERT_GE(ringOut, 0);
    const qint64 inRound = samplesOf(UiSound::ringIn), outRound = samplesOf(UiSound::ringOut);
    ASSERT_TRUE(roomUntil([&] {
        return bobHears->heardBytes(size_t(ringIn)) >= 2 * inRound && annHears->heardBytes(size_t(ringOut)) >= 2 * outRound;
    }));
    const double inRms = soxRms(bobHears->files[size_t(ringIn)], true, inRound);
    const double outRms = soxRms(annHears->files[size_t(ringOut)], true, outRound);
    EXPECT_NEAR(inRms / soxRms(packaged(UiSound::ringIn)), 1.0, 0.01);
    EXPECT_NEAR(outRms / soxRms(packaged(UiSound::ringOut)), 0.33, 0.01);

    // Bob answers by joining the call's space: both loops stop, and nothing
    // more of either is heard after; Bob hears himself connected.
    const VoiceChannel space = b.ringing()->channel;
    waitFor(b.join(space), 30000);
    EXPECT_FALSE(bobSounds.looping());
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()) && !annSounds.looping(); }));
    EXPECT_FALSE(ann.calls->pendingCall());
    const qint64 inHeard = bobHears->heardBytes(size_t(ringIn)), outHeard = annHears->heardBytes(size_t(ringOut));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] {
        return bobHears->heardBytes(size_t(ringIn)) != inHeard || annHears->heardBytes(size_t(ringOut)) != outHeard;
    }, 2000)) << "a ring went on after the answer";
    const int connected = playOf(*bobHears, UiSound::connected, 0.33, false);
    ASSERT_GE(connected, 0);
    EXPECT_GT(connected, ringIn);
    EXPECT_TRUE(ann.notes.isEmpty()) << "picked up: no note";

    // A share from Bob starts and ends, heard on both sides.
    waitFor(b.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    ASSERT_TRUE(roomUntil([&] { return playOf(*annHears, UiSound::streamStarted, 0.33, false) >= 0; }));
    EXPECT_GE(playOf(*bobHears, UiSound::streamStarted, 0.33, false), 0);
    waitFor(b.liveCall()->setScreen(false, false, QString()), 10000);
    ASSERT_TRUE(roomUntil([&] { return playOf(*annHears, UiSound::streamEnded, 0.33, false) >= 0; }));
    EXPECT_GE(playOf(*bobHears, UiSound::streamEnded, 0.33, false), 0);

    // Bob leaves: his call ends, and Ann's last other person went.
    waitFor(b.leave(), 20000);
    EXPECT_GE(playOf(*bobHears, UiSound::disconnected, 0.33, false), 0);
    ASSERT_TRUE(roomUntil([&] { return playOf(*annHears, UiSound::disconnected, 0.33, false) >= 0; }));
    waitFor(a.leave(), 20000);

    // Each clip that was not a loop reached its sink whole.
    ASSERT_TRUE(roomUntil([&] { return !annHears->playing() && !bobHears->playing(); }));
    for (const SunkClips *heard : {annHears.get(), bobHears.get()})
        for (size_t i = 0; i < heard->plays.size(); ++i)
            if (!heard->plays[i].second) {
                const QByteArray &clip = heard->plays[i].first;
                EXPECT_EQ(heard->heardBytes(i), clip.size() - clip.indexOf("data") - 8) << heard->files[i].toStdString();
            }

    // With the sounds off the same walk again is silent: each sound is still
    // asked for, and none is heard.
    ann.settings.set(QStringLiteral("sounds"), QStringLiteral("0"));
    bob.settings.set(QStringLiteral("sounds"), QStringLiteral("0"));
    const size_t annPlays = annHears->plays.size(), bobPlays = bobHears->plays.size();
    ASSERT_TRUE(annCalls());
    EXPECT_EQ(ann.loops.count("ringOut+"), 2);
    EXPECT_EQ(bob.loops.count("ringIn+"), 2);
    waitFor(b.join(b.ringing()->channel), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()) && !ann.calls->pendingCall(); }));
    EXPECT_EQ(bob.sounds.count("connected"), 2);
    waitFor(b.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.count("streamStarted") == 2; }));
    waitFor(b.liveCall()->setScreen(false, false, QString()), 10000);
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.count("streamEnded") == 2; }));
    waitFor(b.leave(), 20000);
    waitFor(a.leave(), 20000);
    EXPECT_EQ(annHears->plays.size(), annPlays);
    EXPECT_EQ(bobHears->plays.size(), bobPlays);
    EXPECT_FALSE(annHears->playing() || bobHears->playing());
}

// Ann is in her call when Bob answers: she hears someone join, not the
// clip of her own joining again.
TEST_F(FriendCallHeard, SomeoneJoiningTheCallIsHeardAsAJoinNotAsConnected) {
    ann.start();
    Voice &b = bob.start();
    ASSERT_TRUE(annCalls());
    ASSERT_TRUE(roomUntil([&] { return ann.sounds.count(QStringLiteral("connected")) == 1; }));
    waitFor(b.join(b.ringing()->channel), 30000);
    ASSERT_TRUE(roomUntil([&] { return ann.inCallWith(bob.net.id()); }));
    ASSERT_TRUE(roomUntil([&] { return playOf(*annHears, UiSound::userJoined, 0.33, false) >= 0; }));
    EXPECT_EQ(ann.sounds.count(QStringLiteral("userJoined")), 1);
    EXPECT_EQ(ann.sounds.count(QStringLiteral("connected")), 1) << "her own join only";
    EXPECT_EQ(bob.sounds.count(QStringLiteral("userJoined")), 0) << "Bob joined Ann, who was there before";
    waitFor(b.leave(), 20000);
    waitFor(ann.voice->leave(), 20000);
}

} // namespace
} // namespace quorvel
