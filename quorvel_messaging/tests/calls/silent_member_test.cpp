// Three people's call on a relay on loopback, one of whom reaches the relay
// through a way that goes silent.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/calls/silent_way.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using call_testing::SilentWay;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;

class SilentMember : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        way = std::make_unique<SilentWay>(listener->port());
        for (LiveCallApp *app : {&ann, &bob})
            app->net.connect(url);
        carol.net.connect(way->url());
        for (LiveCallApp *app : {&ann, &bob, &carol})
            app->start();
    }
    void TearDown() override {
        for (LiveCallApp *app : {&ann, &bob})
            if (app->voice)
                waitFor(app->voice->leave(), 20000);
        SpaceRoomRelay::TearDown();
    }
    // Moves the clock on in steps, letting the sockets work between them,
    // until the condition holds or the time is spent; the time it took.
    std::optional<qint64> advanceUntil(const std::function<bool()> &done, qint64 mostMs) {
        for (qint64 spent = 0; spent <= mostMs; spent += 500) {
            if (roomUntil(done, 50))
                return spent;
            clock.advance(500);
        }
        return std::nullopt;
    }

    // The relay's pings and every later timer run on this clock.
    stelvane::FakeClock clock;
    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    LiveCallApp carol{QStringLiteral("Carol"), tones.devices};
    std::unique_ptr<SilentWay> way;
};

TEST_F(SilentMember, OneWhoseEndGoesSilentLeavesTheOthersCallWithinTheRelaysPingWait) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                                 stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
    for (LiveCallApp *app : {&ann, &bob, &carol})
        waitFor(app->voice->join(hall), 30000);
    const QString gone = carol.net.id();
    ASSERT_TRUE(roomUntil([&] { return ann.call()->member(gone) && bob.call()->member(gone) && carol.call()->member(ann.net.id()); }, 30000));

    // Nothing of Carol's reaches the relay any more, and no leave is sent.
    way->silent = true;
    // The relay pings every 30 seconds and lets a socket go that has not
    // answered by the next ping: at most twice that.
    const auto took = advanceUntil([&] { return !ann.call()->member(gone) && !bob.call()->member(gone); }, 60000);
    ASSERT_TRUE(took) << "still in the call after the relay's ping wait";
    EXPECT_TRUE(ann.call()->member(bob.net.id()));
    EXPECT_TRUE(bob.call()->member(ann.net.id()));
}

} // namespace
} // namespace quorvel
