// Three people of one group in a call on the project's relay on loopback,
// Bob with the voice page: when Cat's end goes silent (nothing more reaches
// the relay, no leave is sent), her tile leaves Bob's call at the relay's
// ping wait.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/calls/silent_way.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/spaces/voice_screen.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::roomUntil;
using stelvane::testing::waitFor;

class SilentMemberWalk : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override
    {
        SpaceRoomRelay::SetUp();
        way = std::make_unique<call_testing::SilentWay>(listener->port());
        SpaceGroup hikers;
        hikers.id = QStringLiteral("g-hikers");
        hikers.name = QStringLiteral("Hikers");
        for (call_testing::LiveCallApp *app : {&ann, &bob, &cat}) {
            app->net.connect(app == &cat ? way->url() : url);
            app->groups = {hikers};
        }
    }
    void TearDown() override
    {
        for (call_testing::LiveCallApp *app : {&ann, &bob})
            if (app->voice && app->voice->liveCall())
                waitFor(app->voice->leave(), 20000);
        SpaceRoomRelay::TearDown();
    }

    // The relay's pings and every later timer run on this clock.
    stelvane::FakeClock clock;
    call_testing::ToneDevicesScope tones;
    call_testing::LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    call_testing::LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    call_testing::LiveCallApp cat{QStringLiteral("Cat"), tones.devices};
    std::unique_ptr<call_testing::SilentWay> way;
};

TEST_F(SilentMemberWalk, ATileOfOneWhoseEndGoesSilentLeavesAtTheRelaysPingWait)
{
    Voice &a = ann.start();
    Voice &b = bob.start();
    Voice &c = cat.start();
    const VoiceChannel hikers = VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));

    // Bob's voice page, as the app shows it; he joins from the group's row.
    StreamClaims claims;
    VideoShapes shapes;
    CallPin pin;
    CallObjects objects;
    objects.claims = &claims;
    objects.shapes = &shapes;
    objects.pin = &pin;
    auto *scope = new CallScope(objects);
    VoiceScreenServices s;
    s.voice = &b;
    s.wide = [](const QWidget *) { return true; };
    auto *page = new VoiceScreen(s);
    scope->setContent(page);
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    theme.setContent(new brisomar::BrisomarToastProvider(scope));
    theme.resize(480, 760);
    theme.show();
    const auto row = [&] {
        for (kit::SettingRow *r : page->findChildren<kit::SettingRow *>())
            if (r->row().title == u"Hikers")
                return r;
        return static_cast<kit::SettingRow *>(nullptr);
    };
    ASSERT_TRUE(roomUntil([&] { return row() != nullptr; }));
    waitFor(a.join(hikers), 30000);
    waitFor(c.join(hikers), 30000);
    page->pressRow(hikers);
    const QString catId = cat.net.id();
    ASSERT_TRUE(roomUntil([&] { return bob.inCallWith(catId) && bob.inCallWith(ann.net.id()); }, 30000));
    CallPage *call = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        call = page->findChild<CallPage *>();
        return call && call->people() && call->people()->tileOf(catId) && call->people()->tiles().size() == 3;
    }, 20000));

    // Nothing of Cat's reaches the relay any more, and no leave is sent.
    way->silent = true;
    // The relay pings every 30 seconds and lets a socket go that has not
    // answered by the next ping: at most twice that.
    bool gone = false;
    for (qint64 spent = 0; spent <= 60000 && !gone; spent += 500) {
        gone = roomUntil([&] { return !call->people()->tileOf(catId) && call->people()->tiles().size() == 2; }, 50);
        if (!gone)
            clock.advance(500);
    }
    EXPECT_TRUE(gone) << "Cat's tile is still shown after the relay's ping wait";
    EXPECT_NE(call->people()->tileOf(ann.net.id()), nullptr);
}

} // namespace
} // namespace quorvel
