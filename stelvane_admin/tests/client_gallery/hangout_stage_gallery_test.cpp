// The stage of an open space's call, the space page of an open call wide
// and narrow, and a voice call beside its chat in the split, over a real
// call on a loopback relay, through the client's real root. Pictures (STELVANE_GALLERY_OUT) in
// light and dark at 2x, at 150 % text and right to left, with a long name
// and messages, and empty: the floor not there yet, no chat.
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

struct StageLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

const StageLook kStageLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

class StageGallery : public quorvel::space_call_testing::LiveCall {
protected:
    void followFloors() {
        voice->setOpenFloor([floors = QPointer<quorvel::OpenSpaces>(voice->openSpaces())](quorvel::VoiceSession *call) {
            if (floors)
                floors->followSession(call);
        });
    }
    quorvel::hangout_screen::SpaceServices spaces() {
        quorvel::hangout_screen::SpaceServices s;
        s.voice = voice.get();
        s.invite = [](QWidget *, const quorvel::VoiceChannel &) {};
        return s;
    }
    // The page inside the call objects' scope, saying whether the shell is wide.
    static QWidget *scoped(QWidget *page, bool wide) {
        quorvel::CallObjects objects;
        objects.shellWide = [wide](const QWidget *) { return wide; };
        auto *scope = new quorvel::CallScope(objects);
        scope->setContent(page);
        return scope;
    }
    void shoot(const StageLook &look, const QString &name, QWidget *page, QSize size) {
        client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
        client_gallery::HostedWindow hosted(&shot.state);
        auto *root = hosted.put(page);
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        stelvane::view::showLaidOut(root);
        // The room, the floor and the dock's buttons arrive over a few turns.
        for (int i = 0; i < 30; ++i) {
            shot.clock.advance(16);
            stelvane::view::pumpFrames();
            pumpUntil([] { return false; }, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const QString file = QStringLiteral("space-stage-%1-%2").arg(name, QString::fromUtf8(look.name));
        shot.saveAndClose(root, file.toUtf8().constData());
    }
    const quorvel::VoiceChannel yard = quorvel::VoiceChannel::make(
        QStringLiteral("The courtyard behind the old library on Featherstonehaugh Street"),
        quorvel::SpaceKind(quorvel::SpaceKind::Open), {});
};

TEST_F(StageGallery, StageAndOpenCallPage) {
    // Empty: the floor never comes, the room has no messages.
    waitFor(voice->join(yard), 30000);
    for (const StageLook &look : kStageLooks)
        shoot(look, QStringLiteral("coming"), new quorvel::hangout_screen::HangoutStage(spaces(), yard), {1000, 720});
    waitFor(voice->leave(), 10000);

    followFloors();
    quorvel::HangoutRoom *room = voice->hangoutFor(yard);
    ASSERT_NE(room, nullptr);
    for (const char *text : {"Who's bringing the lanterns tonight?",
                             "I can, and a long extension lead so the far corner by the fountain gets some light too.",
                             "👋 see you at eight"})
        ASSERT_TRUE(room->send(QString::fromUtf8(text)));
    waitFor(voice->join(yard), 30000);
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    for (const StageLook &look : kStageLooks) {
        shoot(look, QStringLiteral("floor"), new quorvel::hangout_screen::HangoutStage(spaces(), yard), {1000, 720});
        shoot(look, QStringLiteral("page-wide"),
              scoped(new quorvel::hangout_screen::HangoutScreen(spaces(), yard), true), {1000, 720});
        shoot(look, QStringLiteral("page-narrow"),
              scoped(new quorvel::hangout_screen::HangoutScreen(spaces(), yard), false), {420, 760});
    }
    waitFor(live->setVideo(true), 20000);
    ASSERT_TRUE(pumpUntil([&] { return quorvel::CallVideos::any(*live); }, 10000));
    for (const StageLook &look : kStageLooks)
        shoot(look, QStringLiteral("floor-videos"), new quorvel::hangout_screen::HangoutStage(spaces(), yard), {1000, 860});
    waitFor(voice->leave(), 10000);

    // A voice space's call beside its chat: the split in the page's place.
    quorvel::HangoutRoom *hallRoom = voice->hangoutFor(hall);
    ASSERT_NE(hallRoom, nullptr);
    ASSERT_TRUE(hallRoom->send(QStringLiteral("Mic check — can everyone hear me?")));
    waitFor(voice->join(hall), 30000);
    for (const StageLook &look : kStageLooks)
        shoot(look, QStringLiteral("split"), scoped(new quorvel::hangout_screen::HangoutScreen(spaces(), hall), true),
              {1000, 860});
    waitFor(voice->leave(), 10000);
}

// A voice space in view in the wide Spaces place, its back control at the
// bar's start: a long name with messages, and a short one with none.
TEST_F(StageGallery, AViewedSpaceInTheSpacesPlaceHasItsBack) {
    const quorvel::VoiceChannel hall = waitFor(voice->make(
        QStringLiteral("The reading room upstairs at the old library on Featherstonehaugh Street"),
        quorvel::SpaceKind(quorvel::SpaceKind::Voice)));
    const quorvel::VoiceChannel nook = waitFor(voice->make(QStringLiteral("Nook"), quorvel::SpaceKind(quorvel::SpaceKind::Voice)));
    quorvel::HangoutRoom *room = waitFor(voice->hold(hall));
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->send(QStringLiteral("Quiet hours start at nine, the lamps by the window stay on.")));
    for (const auto &space : {hall, nook})
        for (const StageLook &look : kStageLooks) {
            voice->view(space);
            quorvel::VoiceScreenServices s;
            s.voice = voice.get();
            s.spacePage = [this](const quorvel::VoiceChannel &c) -> QWidget * {
                return new quorvel::hangout_screen::HangoutScreen(spaces(), c);
            };
            s.wide = [](const QWidget *) { return true; };
            shoot(look, space.seed == hall.seed ? QStringLiteral("viewed-long") : QStringLiteral("viewed-empty"),
                  scoped(new quorvel::VoiceScreen(s), true), {760, 560});
        }
    voice->view(std::nullopt);
    waitFor(voice->release(hall));
}

} // namespace
} // namespace stelvane::admin
