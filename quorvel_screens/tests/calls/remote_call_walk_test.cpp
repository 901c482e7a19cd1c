// Two devices of one account on the project's relay on loopback: the one
// without the call shows the pill naming the other device and the call,
// and its mute reaches the call there, whose dock then offers to unmute.

#include "quorvel_messaging/tests/calls/call_relay.h"
#include "quorvel_messaging/tests/calls/remote_devices.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/remote_call_screens.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;

class RemotePillRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(callRelay.start());
        desk.start(callRelay.url);
        phone.start(callRelay.url);
        ASSERT_TRUE(pumpUntil([&] { return desk.inRoom() && phone.inRoom(); }, 15000));
        ASSERT_TRUE(pumpUntil([&] { return desk.net.ownRoom()->siblings() && phone.net.ownRoom()->siblings(); }, 15000));
    }
    void TearDown() override
    {
        for (call_testing::RemoteDevice *d : {&desk, &phone})
            stelvane::testing::waitFor(d->net.shutdown());
        callRelay.stop();
    }

    spaces_testing::SpacesPrefsScope prefs;
    call_testing::CallRelay callRelay;
    std::shared_ptr<stelvane::crypto::KeysSigner> account =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    QByteArray ownKey = stelvane::crypto::NetCrypto::randomBytes(32);
    call_testing::RemoteDevice desk{account, ownKey};
    call_testing::RemoteDevice phone{account, ownKey};
};

TEST_F(RemotePillRelay, TheOtherDeviceNamesTheCallAndMutesIt)
{
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice), {});
    // The desk's call and its dock.
    VoiceSession session(hall, nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    session.me = [] { return QStringLiteral("me-id"); };
    desk.here = CallHere{hall, false, false, false, 100};
    // (A session without media: the flag and its notice stand in for setMuted.)
    desk.mutedHere = [&](bool on) {
        session.muted = on;
        Q_EMIT session.changed();
    };
    brisomar::BrisomarTheme deskTheme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *dock = new CallDock(nullptr, &session);
    deskTheme.setContent(dock);
    deskTheme.resize(420, 120);
    deskTheme.show();
    EXPECT_EQ(dock->button("call-mic")->accessibleName(), QStringLiteral("Mute"));

    // The phone's window with the pill over its pages.
    MovedAway moved([](VoiceChannel) -> QCoro::Task<void> { co_return; });
    brisomar::BrisomarTheme phoneTheme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    auto *note = new RemoteCallNote(phone.remote.get(), &moved, new QWidget);
    phoneTheme.setContent(note);
    phoneTheme.resize(420, 700);
    phoneTheme.show();
    desk.remote->watch();
    phone.remote->watch();
    ASSERT_TRUE(pumpUntil([&] { return note->pill() != nullptr; }, 15000));
    EXPECT_EQ(note->pill()->words(), QStringLiteral("In a call on your Linux PC · Hall"));

    // The pill's mute reaches the desk's call: its dock now says "Unmute".
    note->pill()->mute()->activate();
    ASSERT_TRUE(pumpUntil([&] { return desk.did.contains(QStringLiteral("mute 1")); }, 15000));
    EXPECT_TRUE(session.muted);
    ASSERT_TRUE(pumpUntil([&] {
        CallRoundButton *mic = dock->button("call-mic");
        return mic && mic->accessibleName() == QStringLiteral("Unmute");
    }, 5000));
    // The desk's next report keeps the phone's copy muted.
    ASSERT_TRUE(pumpUntil([&] { return note->pill() && note->pill()->mute()->semanticLabel() == QStringLiteral("Unmute on your Linux PC"); }, 15000));
}

} // namespace
} // namespace quorvel
