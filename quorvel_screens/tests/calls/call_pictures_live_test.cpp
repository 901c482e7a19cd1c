// The call pictures and the floating picture following a real call between
// two people on the project's relay on loopback, with test pictures for the
// screen and the camera.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_messaging/spaces/remote_call.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

class PicturesOnRelay : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override
    {
        SpaceRoomRelay::SetUp();
        ann.net.connect(url);
        bob.net.connect(url);
    }
    VoiceChannel space(const char *name)
    {
        return VoiceChannel::make(QString::fromUtf8(name), SpaceKind(SpaceKind::Voice),
                                  stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
    }
    call_testing::ToneDevicesScope tones;
    call_testing::LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    call_testing::LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
};

TEST_F(PicturesOnRelay, FollowTheLiveCallAndFloatOnlyOffTheCallPage)
{
    Voice &a = ann.start();
    Voice &b = bob.start();
    CallPictures pictures(&a);
    CallPip pip;
    AppSeen seen;
    CallFloat floating(&a, &pictures, &pip, &seen);
    QObject listener;
    floating.addListener(&listener);
    ASSERT_TRUE(pictures.wired());
    EXPECT_FALSE(floating.shown());

    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    const QString bobId = bob.net.id();
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return ann.inCallWith(bobId) && bob.inCallWith(ann.net.id()); }, 30000));
    EXPECT_FALSE(pictures.anyIn(*a.liveCall())) << "nobody shows video yet";

    // Ann's other device reports this very call: her remote control knows
    // it runs here (her own service's call, not another client's).
    auto report = [&](const VoiceChannel &channel) {
        stelvane::Json body{{"t", "rcs"}, {"d", "anns-phone"}, {"n", "Android phone"}, {"c", remoteChannelJson(channel)}};
        a.remote()->received(body, true);
    };
    report(hall);
    EXPECT_FALSE(a.remote()->shown().has_value()) << "the call running here is not offered";
    report(space("Porch"));
    ASSERT_TRUE(a.remote()->shown().has_value());
    EXPECT_EQ(a.remote()->shown()->channel.name, QStringLiteral("Porch"));
    EXPECT_FALSE(floating.shown());

    // Bob shares: once his picture arrives, Ann's pick is his screen.
    waitFor(b.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return pictures.current().has_value(); }, 30000));
    EXPECT_EQ(pictures.current()->key(), QStringLiteral("screen:") + bobId);
    EXPECT_EQ(pictures.current()->name, QStringLiteral("Bob"));
    EXPECT_TRUE(pictures.anyIn(*a.liveCall()));
    const int screenNumber = pictures.order().value(QStringLiteral("screen:") + bobId);
    EXPECT_GT(screenNumber, 0);

    // No call page on screen, the app seen, no picture-in-picture: it floats.
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return floating.shown(); }));
    EXPECT_EQ(floating.picture()->key(), QStringLiteral("screen:") + bobId);
    QObject page;
    floating.page(&page, true);
    EXPECT_FALSE(floating.shown()) << "a call page is on screen";
    floating.page(&page, false);
    EXPECT_TRUE(floating.shown());
    pip.setActive(true);
    EXPECT_FALSE(floating.shown()) << "picture-in-picture shows it instead";
    pip.setActive(false);
    seen.apply(Qt::ApplicationHidden);
    EXPECT_FALSE(floating.shown());
    seen.apply(Qt::ApplicationActive);
    EXPECT_TRUE(floating.shown());

    // Ann's own camera comes on: Bob's screen stays the pick.
    waitFor(a.liveCall()->setVideo(true), 10000);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return a.media() && a.media()->camStream(); }));
    EXPECT_EQ(pictures.current()->key(), QStringLiteral("screen:") + bobId);

    // Bob stops: Ann's own camera is all that is left.
    waitFor(b.liveCall()->setScreen(false, false, std::nullopt), 10000);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return pictures.current() && pictures.current()->isMe; }, 30000));
    EXPECT_EQ(pictures.current()->key(), QStringLiteral("camera:me"));
    EXPECT_FALSE(pictures.order().contains(QStringLiteral("screen:") + bobId));

    // Ann leaves: no picture, nothing floats.
    waitFor(a.leave(), 20000);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return !floating.shown(); }));
    EXPECT_FALSE(pictures.current().has_value());
    floating.removeListener(&listener);
    EXPECT_FALSE(pictures.wired());
    waitFor(b.leave(), 20000);
}

TEST_F(PicturesOnRelay, ASpeakerChosenDuringTheCallReachesItsMedia)
{
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hall = space("Hall");
    waitFor(a.join(hall), 30000);
    waitFor(b.join(hall), 30000);
    ASSERT_TRUE(spaces_testing::roomUntil([&] { return ann.inCallWith(bob.net.id()) && a.media(); }, 30000));
    stelvane::voice::RtcMedia *media = a.media();
    int told = 0;
    QObject::connect(media, &stelvane::voice::RtcMedia::speakerChanged, media, [&] { ++told; });

    waitFor(a.useOutput(QStringLiteral("usb-phones"), QStringLiteral("USB headphones")), 5000);
    EXPECT_EQ(media->settings.output, QStringLiteral("usb-phones"));
    EXPECT_EQ(media->settings.outputName, QStringLiteral("USB headphones"));
    EXPECT_EQ(a.settings().output, QStringLiteral("usb-phones")) << "kept for the next call";
    EXPECT_EQ(told, 1);
    // The same speaker again tells nobody; the system's own default clears the name.
    waitFor(a.useOutput(QStringLiteral("usb-phones"), QStringLiteral("USB headphones")), 5000);
    EXPECT_EQ(told, 1);
    waitFor(a.useOutput(QString(), QStringLiteral("ignored")), 5000);
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(media->settings.output.isEmpty());
    EXPECT_TRUE(media->settings.outputName.isEmpty());
    EXPECT_TRUE(a.settings().outputName.isEmpty());

    waitFor(a.leave(), 20000);
    waitFor(b.leave(), 20000);
}

} // namespace
} // namespace quorvel
