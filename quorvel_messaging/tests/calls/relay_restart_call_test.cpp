// A call of three on a relay on loopback that is stopped and started again
// on its port, one of the three dying meanwhile: what the others show.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/link_story.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/calls/lossy_way.h"
#include "quorvel_messaging/tests/calls/silent_way.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LinkStory;
using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

class RestartedRelayCall : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        port = listener->port();
        hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                  stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
        way.emplace(*hall);
        silent = std::make_unique<call_testing::SilentWay>(port);
        ann.net.connect(url);
        bob.net.connect(url);
        carol.net.connect(silent->url());
        for (LiveCallApp *app : {&ann, &bob, &carol}) {
            story.name(app->net.id(), app->net.name);
            Voice &v = app->start();
            QObject::connect(&v, &Voice::callChanged, &context, [this, app] { way->wrap(app->call()); });
        }
    }
    void TearDown() override {
        for (LiveCallApp *app : {&ann, &bob})
            if (app->voice)
                waitFor(app->voice->leave(), 20000);
        SpaceRoomRelay::TearDown();
    }
    // The relay stops; a new one starts on the same port.
    void restartRelay(const std::function<void()> &whileDown) {
        listener->close();
        hub->stop();
        listener.reset();
        hub.reset();
        whileDown();
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, port));
    }
    static bool linked(LiveCallApp &a, LiveCallApp &b) {
        return a.voice->media() && a.voice->media()->links().value(b.net.id(), PeerLink::failed) == PeerLink::connected;
    }

    // All three join and link; then Carol's computer drops off the network
    // for good (nothing of hers gets anywhere, and nothing is closed) while
    // the relay restarts: Ann and Bob go on without her.
    void carolDiesWhileTheRelayRestarts() {
        for (LiveCallApp *app : {&ann, &bob, &carol})
            waitFor(app->voice->join(*hall), 30000);
        const QString gone = carol.net.id();
        ASSERT_TRUE(roomUntil([&] {
            return linked(ann, bob) && linked(bob, ann) && linked(ann, carol) && linked(carol, ann) && linked(bob, carol) &&
                   linked(carol, bob);
        }, 30000)) << story.told();

        story.note(QStringLiteral("test: Carol is cut off and the relay stops"));
        restartRelay([&] {
            silent->silent = true;
            way->cutOff(gone, true);
            ASSERT_TRUE(roomUntil([&] { return ann.call()->relayLost && bob.call()->relayLost; }, 20000)) << story.told();
            story.note(QStringLiteral("test: the relay starts again"));
        });
        ASSERT_TRUE(roomUntil([&] { return !ann.call()->relayLost && !bob.call()->relayLost; }, 30000)) << story.told();
        story.note(QStringLiteral("test: Ann and Bob are back in the room"));
        // Her link is known down once no sound has come over it for the
        // media wait, then she leaves.
        EXPECT_TRUE(roomUntil([&] { return !ann.call()->member(gone) && !bob.call()->member(gone); }, 30000))
            << "Carol is still in the call" << story.told();
        EXPECT_TRUE(ann.call()->member(bob.net.id()));
        EXPECT_TRUE(bob.call()->member(ann.net.id()));
        EXPECT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 10000)) << story.told();
    }

    quint16 port = 0;
    std::optional<VoiceChannel> hall;
    std::optional<call_testing::LossyWay> way;
    std::unique_ptr<call_testing::SilentWay> silent;
    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    LiveCallApp carol{QStringLiteral("Carol"), tones.devices};
    QObject context;
    LinkStory story;
};

TEST_F(RestartedRelayCall, OneWhoDiedWhileTheRelayRestartedLeavesTheOthersCall) { carolDiesWhileTheRelayRestarts(); }

// Her links came up, but none had carried her sound yet when she dropped
// off: they stand "connected" by their own word all the same.
TEST_F(RestartedRelayCall, OneWhoDiedBeforeHerSoundCameLeavesTheOthersCallToo) {
    way->unhear(carol.net.id(), true);
    carolDiesWhileTheRelayRestarts();
}

} // namespace
} // namespace quorvel
