// Three people of one group on the project's relay on loopback, each with
// the voice page: one joins from the group's row, the others see and
// join; a mute reaches the others' tiles; a shared screen fills the
// others' stage and, sent away, leaves its banner; the faces layout and a
// volume are kept, and the list layout lists everyone; leaving goes back to the spaces.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/call_panel.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/calls/space_call/space_call.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/wait.h"

#include "stelvane_base/words.h"

#include <QAbstractButton>
#include <QHash>
#include <QScopeGuard>
#include <QMap>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::roomUntil;
using stelvane::testing::waitFor;

// One person's voice page in a theme, with the call objects of a client.
struct WalkPage {
    explicit WalkPage(Voice *voice)
    {
        CallObjects objects;
        objects.claims = &claims;
        objects.shapes = &shapes;
        objects.pin = &pin;
        auto *scope = new CallScope(objects);
        VoiceScreenServices s;
        s.voice = voice;
        s.wide = [](const QWidget *) { return true; };
        page = new VoiceScreen(s);
        scope->setContent(page);
        theme.setContent(new brisomar::BrisomarToastProvider(scope));
        theme.resize(480, 760);
        theme.show();
    }
    kit::SettingRow *rowTitled(const QString &title) const
    {
        for (kit::SettingRow *r : page->findChildren<kit::SettingRow *>())
            if (r->row().title == title)
                return r;
        return nullptr;
    }
    CallPage *call() const { return page->findChild<CallPage *>(); }

    StreamClaims claims;
    VideoShapes shapes;
    CallPin pin;
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    VoiceScreen *page = nullptr;
};

// The headset line sits over the people, full width and no height, and the
// people lie as a view without the line lays them out.
void expectHeadsetLineTakesNoHeight(CallPage *call, Voice &voice, VoiceSession &session)
{
    HeadsetLine *line = call->headsetLine();
    ASSERT_NE(line, nullptr);
    CallPeople *people = call->people();
    // The running call's people view, as the page places it.
    QWidget *view = call->livePeople();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(people->geometry(), view->rect());
    EXPECT_EQ(line->objectName(), QStringLiteral("headset-note-none"));
    EXPECT_EQ(line->height(), 0);
    EXPECT_EQ(line->geometry().top(), view->geometry().top());
    EXPECT_EQ(line->width(), people->width());
    QPointer<Voice> v = &voice;
    QPointer<VoiceSession> s = &session;
    CallPeople bare([v, s]() -> std::optional<SpaceCall> {
        if (!v || !s)
            return std::nullopt;
        return SpaceCall::live(*v, *s);
    }, people->shownLayout(), view->parentWidget());
    // Where the line stands (under the connecting banner while it says something).
    bare.setGeometry(8, line->geometry().top(), people->width(), people->height());
    bare.show();
    EXPECT_EQ(bare.geometry(), view->geometry());
    const auto placed = [](CallPeople *view) {
        QMap<QString, QRect> at;
        for (PersonTile *tile : view->tiles())
            at.insert(tile->person().id, tile->geometry());
        return at;
    };
    EXPECT_EQ(placed(&bare), placed(people));
    EXPECT_EQ(placed(people).size(), 3);
}

class GroupCallWalk : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override
    {
        SpaceRoomRelay::SetUp();
        SpaceGroup hikers;
        hikers.id = QStringLiteral("g-hikers");
        hikers.name = QStringLiteral("Hikers");
        for (call_testing::LiveCallApp *app : {&ann, &bob, &cat}) {
            app->net.connect(url);
            app->groups = {hikers};
        }
    }
    call_testing::ToneDevicesScope tones;
    call_testing::LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    call_testing::LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    call_testing::LiveCallApp cat{QStringLiteral("Cat"), tones.devices};
};

TEST_F(GroupCallWalk, JoinFromTheRowMuteKeepAVolumeAndLeave)
{
    Voice &a = ann.start();
    Voice &b = bob.start();
    Voice &c = cat.start();
    const VoiceChannel hikers = VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));
    WalkPage annPage(&a), bobPage(&b);
    ASSERT_TRUE(roomUntil([&] { return annPage.rowTitled(QStringLiteral("Hikers")) != nullptr; }));

    // Ann joins from the group's row; her page becomes the call.
    annPage.page->pressRow(hikers);
    ASSERT_TRUE(roomUntil([&] { return a.liveCall() && a.liveCall()->connected; }, 30000));
    ASSERT_TRUE(roomUntil([&] { return annPage.call() != nullptr; }));

    // Bob's row counts her.
    ASSERT_TRUE(roomUntil([&] {
        kit::SettingRow *row = bobPage.rowTitled(QStringLiteral("Hikers"));
        return row && row->row().value == QStringLiteral("Join · 1");
    }, 30000));

    waitFor(b.join(hikers), 30000);
    waitFor(c.join(hikers), 30000);
    const QString annId = ann.net.id(), catId = cat.net.id();
    ASSERT_TRUE(roomUntil([&] { return bob.inCallWith(annId) && bob.inCallWith(catId) && ann.inCallWith(bob.net.id()); }, 30000));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call() != nullptr; }));

    // Ann mutes from her dock: Bob's tile of her shows it.
    ASSERT_NE(annPage.call()->dock(), nullptr);
    const int looked = annPage.call()->headsetLine()->looks();
    annPage.call()->dock()->button("call-mic")->click();
    EXPECT_TRUE(a.liveCall()->muted);
    // The headset line looked again at the change and still takes no height.
    EXPECT_GT(annPage.call()->headsetLine()->looks(), looked);
    ASSERT_TRUE(roomUntil([&] { return annPage.call()->people()->tiles().size() == 3; }, 20000));
    expectHeadsetLineTakesNoHeight(annPage.call(), a, *a.liveCall());
    ASSERT_TRUE(roomUntil([&] {
        PersonTile *tile = bobPage.call()->people()->tileOf(annId);
        return tile && tile->person().muted;
    }, 20000));

    // Ann shares a test screen without its sound: it fills Bob's stage.
    waitFor(a.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    auto *staged = bobPage.page->findChild<StagedCall *>();
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(roomUntil([&] { return staged->stage() && staged->stage()->title() == QStringLiteral("Ann's screen"); }, 30000));
    // Back to the call: the banner says who shares, with "View".
    staged->stage()->back();
    ASSERT_TRUE(roomUntil([&] { return staged->banner() && staged->banner()->text() == QStringLiteral("Ann is sharing their screen"); }));
    ASSERT_NE(staged->banner()->button(), nullptr);
    EXPECT_EQ(staged->banner()->button()->objectName(), QStringLiteral("banner-view"));

    // Bob picks the faces: kept, and his call shows them.
    bob.settings.set(QString::fromLatin1(CallLayout::settingKey), CallLayout::name(CallLayout::faces));
    EXPECT_EQ(bob.settings.choice(QStringLiteral("call_layout"), QString()), QStringLiteral("faces"));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call()->people()->shownLayout() == CallLayout::faces; }));

    // Bob picks the list: everyone is listed in the people view's stead;
    // back to the faces, the list goes.
    const auto listed = [&](const QString &name) {
        CallPanel *panel = bobPage.call()->panel();
        if (!panel || !bobPage.call()->list()->isVisible())
            return false;
        for (CallPanelRow *row : panel->rows())
            if (row->person().name == name)
                return true;
        return false;
    };
    bob.settings.set(QString::fromLatin1(CallLayout::settingKey), QStringLiteral("list"));
    ASSERT_TRUE(roomUntil([&] { return listed(QStringLiteral("Ann")) && listed(QStringLiteral("Cat")); }));
    EXPECT_FALSE(bobPage.call()->livePeople()->isVisible());
    bob.settings.set(QString::fromLatin1(CallLayout::settingKey), CallLayout::name(CallLayout::faces));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call()->list() == nullptr && bobPage.call()->livePeople()->isVisible(); }));

    // Bob sets Cat to 150 %: kept with the people's volumes.
    b.setVolume(catId, 1.5);
    EXPECT_DOUBLE_EQ(b.volumeOf(catId), 1.5);
    EXPECT_TRUE(bob.settings.choice(QStringLiteral("voice_people"), QString()).contains(catId));

    // Ann leaves from her dock: her page is the spaces again; Bob sees two.
    annPage.call()->dock()->button("call-leave")->click();
    ASSERT_TRUE(roomUntil([&] { return !a.liveCall() && annPage.page->faceKey() == QStringLiteral("spaces"); }, 20000));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call() && bobPage.call()->people()->tiles().size() == 2; }, 20000));

    waitFor(b.leave(), 20000);
    waitFor(c.leave(), 20000);
}

// The share banner takes its corners, margins, padding and type from the
// look's scale: a look with other steps draws it by them.
TEST_F(GroupCallWalk, TheShareBannerTakesItsSizesFromTheLook)
{
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hikers = VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));
    WalkPage bobPage(&b);
    const brisomar::ShippedSheets shipped = brisomar::loadShippedSheets();
    bobPage.theme.setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {shipped.tokens, shipped.ink, shipped.app,
         QStringLiteral(":root { --brisomar-radius-lg: 2px; --brisomar-space-1: 6px; --brisomar-space-2: 10px; "
                        "--brisomar-space-3: 20px; --brisomar-font-size-xs: 17px; }")})));
    ASSERT_EQ(bobPage.theme.tokens()->radius(QStringLiteral("lg")), 2);
    waitFor(a.join(hikers), 30000);
    waitFor(b.join(hikers), 30000);
    ASSERT_TRUE(roomUntil([&] { return bob.inCallWith(ann.net.id()) && ann.inCallWith(bob.net.id()); }, 30000));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call() != nullptr; }));
    waitFor(a.liveCall()->setScreen(true, false, QStringLiteral("screen")), 10000);
    auto *staged = bobPage.page->findChild<StagedCall *>();
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(roomUntil([&] { return staged->stage() != nullptr; }, 30000));
    staged->stage()->back();
    ASSERT_TRUE(roomUntil([&] { return staged->banner() && staged->banner()->button() && staged->banner()->height() > 0; }));
    ScreenShareBanner *banner = staged->banner();
    const QImage shot = banner->grab().toImage();
    const QColor blue(0x2f, 0x6f, 0xde);
    const auto near = [](QColor c, QColor want) {
        return std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 24;
    };
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    // The card stands space-3 in from the sides and space-1 down; its corner
    // of radius 2 is filled a pixel in.
    EXPECT_TRUE(near(at(21, 7), blue)) << "the card's corner is not the look's radius";
    EXPECT_FALSE(near(at(18, 20), blue)) << "the card reaches into its side margin";
    EXPECT_FALSE(near(at(40, 4), blue)) << "the card reaches into its top margin";
    // The pill's word is in the look's extra-small size.
    QFont xs = banner->font();
    xs.setPixelSize(17);
    xs.setWeight(QFont::Bold);
    EXPECT_EQ(banner->button()->height(), QFontMetrics(xs).height() + 10);
    // Right to left the words start beside the icon, at the right.
    const QSize size = banner->size();
    banner->setLayoutDirection(Qt::RightToLeft);
    banner->resize(size.width() - 1, size.height());
    banner->resize(size);
    const QImage turned = banner->grab().toImage();
    const int start = size.width() - 20 - 20 - 16 - 10; // margin, padding, icon, gap
    bool wordsAtStart = false;
    for (int x = start - 20; x < start && !wordsAtStart; ++x)
        for (int y = 8; y < size.height() - 8 && !wordsAtStart; ++y) {
            const QColor c = turned.pixelColor(int(x * dpr), int(y * dpr));
            wordsAtStart = c.red() > 220 && c.green() > 220 && c.blue() > 220;
        }
    EXPECT_TRUE(wordsAtStart) << "right to left, the words do not start beside the icon";
    waitFor(a.leave(), 10000);
    waitFor(b.leave(), 10000);
}

TEST_F(GroupCallWalk, TheListsWordsComeFromTheWordsTable)
{
    const QHash<QString, QString> table{{QStringLiteral("You"), QStringLiteral("Du")},
                                        {QStringLiteral("muted for you"), QStringLiteral("für dich stumm")}};
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    Voice &a = ann.start();
    Voice &b = bob.start();
    const VoiceChannel hikers = VoiceChannel::ofGroup(QStringLiteral("g-hikers"), QStringLiteral("Hikers"));
    WalkPage bobPage(&b);
    waitFor(a.join(hikers), 30000);
    waitFor(b.join(hikers), 30000);
    const QString annId = ann.net.id();
    ASSERT_TRUE(roomUntil([&] { return bob.inCallWith(annId); }, 30000));
    ASSERT_TRUE(roomUntil([&] { return bobPage.call() != nullptr; }));

    // Bob silences Ann and lists the call: his own row and her mark read
    // the table's words.
    b.setSilenced(annId, true);
    bob.settings.set(QString::fromLatin1(CallLayout::settingKey), QStringLiteral("list"));
    const auto rowOf = [&](const QString &id) -> CallPanelRow * {
        CallPanel *panel = bobPage.call()->panel();
        return panel ? panel->rowOf(id) : nullptr;
    };
    ASSERT_TRUE(roomUntil([&] { return rowOf(QStringLiteral("me")) && rowOf(annId) && rowOf(annId)->person().mine; }));
    EXPECT_EQ(rowOf(QStringLiteral("me"))->person().name.toStdString(), "Du");
    EXPECT_EQ(rowOf(annId)->marks().join(u'|').toStdString(), "  für dich stumm");

    waitFor(a.leave(), 20000);
    waitFor(b.leave(), 20000);
}

} // namespace
} // namespace quorvel
