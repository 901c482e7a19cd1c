// Ann's client window as the start-up wires it, on the project's relay on
// loopback: while she is in the call of an open space, the voice place
// shows the space's stage in a wide window and the space's own page in a
// narrow one, following the window across the threshold; the stage holds
// the space's room while it is shown and gives the hold back.

#include "stelvane_admin/client_window.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_messaging/spaces/open_space.h"

#include "stelvane_base/testing/wait.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::spaces_testing::roomUntil;
using stelvane::testing::waitFor;

class StageRoot : public quorvel::spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        ann.net.connect(url);
        quorvel::Voice &voice = ann.start();
        // As the core has the floor follow the call.
        voice.setOpenFloor([floors = QPointer<quorvel::OpenSpaces>(voice.openSpaces())](quorvel::VoiceSession *call) {
            if (floors)
                floors->followSession(call);
        });
        ClientServices services;
        services.voice = &voice;
        host = std::make_unique<ClientHost>(&ann.settings, &keys, nullptr, services);
        host->useVoice(&voice);
        quorvel::hangout_screen::SpaceServices spaces; // the space pages, as start-up gives them
        spaces.voice = &voice;
        host->useBlends(spaces, {}, {});
        window = host->open();
        window->show();
    }
    void TearDown() override {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.reset();
        SpaceRoomRelay::TearDown();
    }
    quorvel::VoiceScreen *voicePage() const {
        for (auto *page : window->findChildren<quorvel::VoiceScreen *>())
            if (page->isVisible())
                return page;
        return nullptr;
    }

    quorvel::call_testing::ToneDevicesScope tones;
    quorvel::call_testing::LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    quorvel::shell::Keys keys;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
};

TEST_F(StageRoot, TheVoicePlaceShowsTheStageWhileWideInAnOpenCall) {
    quorvel::Voice &voice = *ann.voice;
    const auto yard = quorvel::VoiceChannel::make(QStringLiteral("Yard"), quorvel::SpaceKind(quorvel::SpaceKind::Open), {});
    const auto hall = quorvel::VoiceChannel::make(QStringLiteral("Hall"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    window->resize(1100, 720);
    host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(roomUntil([&] { return voicePage() && voicePage()->faceKey() == QStringLiteral("spaces"); }));

    // A voice space's call in a wide window is no stage.
    waitFor(voice.join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return voicePage()->faceKey() == QStringLiteral("hangout-") + hall.room(); }));
    EXPECT_EQ(qobject_cast<quorvel::hangout_screen::HangoutStage *>(voicePage()->face()), nullptr);
    EXPECT_NE(qobject_cast<quorvel::hangout_screen::HangoutScreen *>(voicePage()->face()), nullptr) << "the space's page";
    waitFor(voice.leave(), 10000);

    const int before = voice.holdsOf(yard.seed);
    waitFor(voice.join(yard), 30000);
    ASSERT_TRUE(roomUntil([&] { return voicePage()->faceKey() == QStringLiteral("stage-") + yard.room(); }));
    QPointer<quorvel::hangout_screen::HangoutStage> stage =
        qobject_cast<quorvel::hangout_screen::HangoutStage *>(voicePage()->face());
    ASSERT_TRUE(stage);
    ASSERT_TRUE(roomUntil([&] { return stage->holding() && stage->chat() && stage->findChild<quorvel::hangout_screen::FloorWithDock *>(); }));
    EXPECT_GT(voice.holdsOf(yard.seed), before);

    // Narrow: the space's page with its floor and switch; wide again: the stage.
    window->resize(500, 720);
    ASSERT_TRUE(roomUntil([&] { return voicePage() && voicePage()->faceKey() == QStringLiteral("hangout-") + yard.room(); }));
    EXPECT_NE(qobject_cast<quorvel::hangout_screen::HangoutScreen *>(voicePage()->face()), nullptr);
    ASSERT_TRUE(roomUntil([&] { return !stage; })) << "the stage goes with its face";
    window->resize(1100, 720);
    ASSERT_TRUE(roomUntil([&] { return voicePage() && voicePage()->faceKey() == QStringLiteral("stage-") + yard.room(); }));

    waitFor(voice.leave(), 10000);
    ASSERT_TRUE(roomUntil([&] { return voicePage() && voicePage()->faceKey() == QStringLiteral("spaces"); }));
    ASSERT_TRUE(roomUntil([&] { return voice.holdsOf(yard.seed) == before; })) << "every hold given back";
}

} // namespace
} // namespace stelvane::admin
