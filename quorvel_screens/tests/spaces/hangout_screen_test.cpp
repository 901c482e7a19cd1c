#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/tests/spaces/lone_ports.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_screens/spaces/plugin_note_card.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "quorvel_screens/kit/avatar.h"

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::roomUntil;

// "People by text" shows only for a space carried by text, and pushes the
// page the root hands in.
TEST(HangoutScreenTexted, PeopleByTextPushesTheRootsPageForATextedSpace) {
    const VoiceChannel texted = VoiceChannel::make(QStringLiteral("Allotment"), SpaceKind(SpaceKind::Text), {});
    const VoiceChannel plain = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Text), {});
    QStringList asked;
    SpaceServices s;
    s.textedSpace = [&](const VoiceChannel &space) { return space.name == texted.name; };
    s.textedPeople = [&](const VoiceChannel &space) -> QWidget * {
        asked << space.name;
        auto *page = new QLabel(QStringLiteral("people"));
        page->setObjectName(QStringLiteral("texted-page"));
        return page;
    };
    auto *first = new QWidget;
    stelvane::view::Navigator nav(first);
    nav.resize(420, 640);
    nav.show();

    auto *other = new HangoutScreen(s, plain);
    EXPECT_EQ(other->findChild<QAbstractButton *>(QStringLiteral("space-texted-people")), nullptr);
    delete other;

    auto *page = new HangoutScreen(s, texted);
    EXPECT_EQ(usage::screenOfPage(page), "space/text");
    VoiceChannel yard = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Open), {});
    yard.circle = QString(64, QLatin1Char('c'));
    HangoutScreen circleOpen(s, yard);
    EXPECT_EQ(usage::screenOfPage(&circleOpen), "circle/space/open");
    nav.push(page);
    auto *button = page->findChild<QAbstractButton *>(QStringLiteral("space-texted-people"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName().isEmpty() ? button->toolTip() : button->accessibleName(),
              QStringLiteral("People by text"));
    button->click();
    EXPECT_EQ(asked, QStringList{texted.name});
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return nav.findChild<QWidget *>(QStringLiteral("texted-page")) != nullptr; }, 2000));
}

// A spaces service on the loopback relay whose hub tells who is in voice.
class HangoutPageLive : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        net.connect(url);
        VoicePorts p = spaces_testing::lonePorts(net, history);
        voice = std::make_unique<Voice>(p);
        stelvane::testing::waitFor(voice->start(&settings));
        s.voice = voice.get();
        s.invite = [this](QWidget *, const VoiceChannel &space) { invited << space.name; };
    }
    // The hub's answer to who is in a space's voice room.
    void inVoice(const VoiceChannel &space, const QStringList &ids) { Q_EMIT net.carrier->looked(ids, space.room()); }
    // The people/chat switch shown now: one it replaced may wait for its deferred delete.
    static brisomar::BrisomarSegmentedControl *visibleChoice(QWidget *page) {
        for (auto *c : page->findChildren<brisomar::BrisomarSegmentedControl *>())
            if (c->isVisible() && !c->parentWidget()->isHidden())
                return c;
        return nullptr;
    }
    // The top bar's buttons that show, in their order.
    static QStringList actions(QWidget *page) {
        QStringList out;
        for (auto *b : page->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("space-")) && b->isVisibleTo(page) &&
                b->objectName() != QLatin1String("space-header"))
                out << b->objectName();
        return out;
    }

    spaces_testing::RoomClient net{QStringLiteral("Ann")};
    AppState settings;
    SpaceHistory history;
    std::unique_ptr<Voice> voice;
    SpaceServices s;
    QStringList invited;
};

// An own space: Members first and Space settings last, Invite people
// between; a circle's space in a wide window has no Invite people, and
// its Members comes after the plug-ins' place.
TEST_F(HangoutPageLive, TheTopBarsButtonsFollowTheSpaceAndTheWindow) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Text), {});
    net.enter(hall);
    brisomar::testing::Themed ui;
    auto *page = ui.add(new HangoutScreen(s, hall, net.room.get()));
    ui.show();
    EXPECT_EQ(actions(page), (QStringList{"space-members", "space-invite", "space-settings"}));
    page->findChild<QAbstractButton *>(QStringLiteral("space-invite"))->click();
    EXPECT_EQ(invited, QStringList{"Hall"});

    VoiceChannel club = VoiceChannel::make(QStringLiteral("General"), SpaceKind(SpaceKind::Text), {});
    club.circle = QString(64, QLatin1Char('c'));
    CallObjects wide;
    wide.shellWide = [](const QWidget *) { return true; };
    auto *scope = ui.add(new CallScope(wide));
    auto *circlePage = new HangoutScreen(s, club, net.room.get());
    scope->setContent(circlePage);
    ui.show();
    EXPECT_EQ(actions(circlePage), QStringList{"space-members"});
}

// Narrow, somebody in voice: the People/Chat switch starts on the people,
// "2 in voice" over their names; the chat choice shows the strip over the
// chat. Wide, or with nobody in voice, there is no switch.
TEST_F(HangoutPageLive, TheSwitchShowsWhoIsInVoiceOnANarrowWindow) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice), {});
    net.enter(hall);
    brisomar::testing::Themed ui;
    auto *page = ui.add(new HangoutScreen(s, hall, net.room.get()));
    ui.show();
    EXPECT_EQ(page->findChild<brisomar::BrisomarSegmentedControl *>(), nullptr) << "nobody in voice";
    const auto badgeLive = [&] {
        for (auto *badge : page->findChildren<SpaceKindBadge *>(QStringLiteral("space-header-badge")))
            if (badge->isVisibleTo(page))
                return badge->filled();
        return false;
    };
    EXPECT_FALSE(badgeLive());
    EXPECT_TRUE(page->chat()->isVisible());

    inVoice(hall, {QStringLiteral("a1"), QStringLiteral("b2")});
    brisomar::BrisomarSegmentedControl *choice = nullptr;
    // The page trades the room it was made with for the one it holds, and is
    // placed afresh then; what follows is on the held room's page.
    ASSERT_TRUE(roomUntil([&] {
        HangoutRoom *held = voice->hangoutFor(hall);
        choice = visibleChoice(page);
        return held && page->room() == held && page->chat() && page->chat()->room() == held && choice;
    }));
    EXPECT_EQ(choice->value(), "people");
    EXPECT_TRUE(badgeLive()) << "the header's badge is live while somebody is in voice";
    auto *count = page->findChild<QLabel *>(QStringLiteral("space-in-voice-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "2 in voice");
    EXPECT_FALSE(page->chat()->isVisible());
    auto *who = page->findChild<brisomar::BrisomarPressable *>(QStringLiteral("space-who-is-talking"));
    ASSERT_NE(who, nullptr);
    EXPECT_EQ(who->semanticLabel(), "Join the call with 2 in it");
    // Each person in voice by a face 3 rem across.
    const auto faces = who->findChildren<kit::Avatar *>();
    ASSERT_EQ(faces.size(), 2);
    for (kit::Avatar *face : faces)
        EXPECT_EQ(face->faceSize(), 3 * 16);
    // "Tap to join" darkens from app-ink-3 to app-ink-2 while pressed.
    auto *tap = page->findChild<QLabel *>(QStringLiteral("space-tap-to-join"));
    ASSERT_NE(tap, nullptr);
    const brisomar::TokensPtr tokens = ui.tokens();
    EXPECT_EQ(tap->palette().color(QPalette::WindowText), tokens->color("app-ink-3"));
    QTest::mousePress(who, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(tap->palette().color(QPalette::WindowText), tokens->color("app-ink-2"));
    QTest::mouseRelease(who, Qt::LeftButton, {}, QPoint(300, 2000));
    EXPECT_EQ(tap->palette().color(QPalette::WindowText), tokens->color("app-ink-3"));

    QPointer<HangoutChat> chat = page->chat();
    QTest::mouseClick(choice->segment(1), Qt::LeftButton);
    ASSERT_TRUE(roomUntil([&] { return page->chat() && page->chat()->isVisible(); }));
    EXPECT_EQ(page->chat(), chat.data()) << "the same chat comes back";
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("voice-strip")), nullptr);

    // One leaves: the page is placed again, with a switch of its own.
    QPointer<brisomar::BrisomarSegmentedControl> before = visibleChoice(page);
    inVoice(hall, {QStringLiteral("a1")});
    brisomar::BrisomarSegmentedControl *shown = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        shown = visibleChoice(page);
        return shown && shown != before.data() && page->chat()->isVisible();
    }));
    EXPECT_EQ(shown->value(), "chat") << "the choice stays";
}


// A page opened before the relay is reached holds nothing, so it gives
// nothing back as it goes: the room another screen holds since stays open.
TEST_F(HangoutPageLive, APageOpenedBeforeTheRelayGivesBackNoHold) {
    bool reached = false;
    VoicePorts p = spaces_testing::lonePorts(net, history);
    p.carrier = [&]() -> HubCarrier * { return reached ? net.carrier : nullptr; };
    AppState lateSettings;
    Voice late(p);
    stelvane::testing::waitFor(late.start(&lateSettings));
    SpaceServices ls = s;
    ls.voice = &late;
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Text), {});
    brisomar::testing::Themed ui;
    QPointer<HangoutScreen> page = ui.add(new HangoutScreen(ls, hall));
    ui.show();
    QApplication::processEvents();
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(late.holdsOf(hall.seed), 0);
    reached = true;
    late.follow();
    QPointer<HangoutRoom> room = stelvane::testing::waitFor(late.hold(hall)); // another screen's
    ASSERT_TRUE(room);
    ASSERT_EQ(late.holdsOf(hall.seed), 1);
    delete page.data();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(late.holdsOf(hall.seed), 1) << "the page gave back a hold it never took";
    EXPECT_TRUE(room) << "the room another screen holds was closed";
    stelvane::testing::waitFor(late.release(hall));
}

// Nobody in voice and three here: the strip counts them beside a pill that
// joins; under the retro look it says only "Nobody in voice", on the chrome,
// beside a bevelled button.
TEST_F(HangoutPageLive, TheStripCountsThoseHereExceptUnderTheRetroLook) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice), {});
    net.enter(hall);
    const QStringList here{QString(32, QLatin1Char('a')), QString(32, QLatin1Char('b')), QString(32, QLatin1Char('c'))};
    struct Case {
        const char *preset;
        const char *status;
        bool bevelled;
    };
    for (const Case &c : {Case{"", "3 here · nobody in voice", false}, Case{"dialup", "Nobody in voice", true}}) {
        SCOPED_TRACE(c.preset);
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QString::fromLatin1(c.preset));
        auto *page = ui.add(new HangoutScreen(s, hall, net.room.get()));
        ui.show();
        for (const QString &id : here)
            net.hear(id, stelvane::Json{{"t", "hi"}, {"n", stelvane::toStd(QStringLiteral("P") + id.left(1))}});
        QLabel *status = nullptr;
        ASSERT_TRUE(roomUntil([&] {
            status = nullptr;
            for (auto *l : page->findChildren<QLabel *>(QStringLiteral("voice-strip-status")))
                if (l->isVisibleTo(page))
                    status = l;
            return status && status->text() == QString::fromUtf8(c.status);
        })) << (status ? status->text().toStdString() : "no strip");
        QWidget *join = nullptr;
        for (auto *w : page->findChildren<QWidget *>(QStringLiteral("join-voice")))
            if (w->isVisibleTo(page))
                join = w;
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(qobject_cast<brisomar::RetroButton *>(join) != nullptr, c.bevelled);
        auto *press = qobject_cast<brisomar::BrisomarPressable *>(join);
        ASSERT_NE(press, nullptr);
        EXPECT_EQ(press->semanticLabel(), "Join voice");
        EXPECT_GE(join->height(), c.bevelled ? 40 : 16);
        if (!c.bevelled)
            continue;
        // The retro title bar carries the header line under the name.
        EXPECT_TRUE(roomUntil([&] {
            for (auto *bar : page->findChildren<brisomar::TitleBar *>(QStringLiteral("page-title-bar")))
                if (bar->isVisibleTo(page))
                    for (auto *l : bar->findChildren<QLabel *>())
                        if (l->text() == QStringLiteral("3 here"))
                            return true;
            return false;
        }));
        // Under the retro look the strip stays with people in voice: it names
        // all five, on two lines at most.
        QStringList five;
        for (const char ch : {'1', '2', '3', '4', '5'})
            five << QString(32, QLatin1Char(ch));
        inVoice(hall, five);
        ClampedText *named = nullptr;
        ASSERT_TRUE(roomUntil([&] {
            named = nullptr;
            for (auto *l : page->findChildren<ClampedText *>(QStringLiteral("voice-strip-status")))
                if (l->isVisibleTo(page) && l->text().startsWith(QStringLiteral("5 connected · ")))
                    named = l;
            return named != nullptr;
        }));
        EXPECT_EQ(named->text().count(QStringLiteral(", ")), 4);
        const QStringList lines = named->linesAt(80);
        EXPECT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    }
}


// The header of an own space: a tap opens the description for its manager,
// a secondary click the space's menu; a circle's space has no menu there.
TEST_F(HangoutPageLive, TheHeaderEditsTheDescriptionAndOpensTheMenuOfAnOwnSpace) {
    const VoiceChannel hall = stelvane::testing::waitFor(voice->make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Text)));
    brisomar::testing::Themed ui;
    auto *page = new HangoutScreen(s, hall);
    auto *nav = ui.add(new stelvane::view::Navigator(page));
    ui.window.resize(640, 800);
    ui.show();
    ASSERT_TRUE(roomUntil([&] { return page->room() && page->room()->canManage(); }));
    const auto pressHeader = [&](Qt::MouseButton button) {
        QWidget *header = nullptr;
        for (auto *w : nav->findChildren<brisomar::BrisomarPressable *>(QStringLiteral("space-header")))
            if (w->isVisibleTo(nav))
                header = w;
        ASSERT_NE(header, nullptr);
        QTest::mouseClick(header, button, {}, QPoint(10, header->height() / 2));
    };
    const auto top = [&] { return nav->current() && nav->current()->page() ? nav->current()->page()->objectName() : QString(); };
    pressHeader(Qt::LeftButton);
    ASSERT_TRUE(roomUntil([&] { return top() == "space-about"; })) << top().toStdString();
    nav->pop();
    ASSERT_TRUE(roomUntil([&] { return nav->current() && nav->current()->page() == page; }));
    pressHeader(Qt::RightButton);
    kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(roomUntil([&] {
        sheet = nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
        return sheet != nullptr;
    }));
    QStringList labels;
    for (auto *row : sheet->rows())
        labels << row->semanticLabel();
    EXPECT_TRUE(labels.contains("Settings and permissions")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Delete space"));
}

} // namespace
} // namespace quorvel::hangout_screen
