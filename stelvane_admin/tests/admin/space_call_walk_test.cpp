// The owner's spaces walked by three friends' clients on the project's relay
// on loopback, their calls on test tones, by pointer and keys through each
// client's own window: each opens the space from its row in the
// conversation list; in "Lounge" the member joins voice and the others see
// it, the owner drags the call's split, a stage, a hand, a listener
// brought up from their sheet, a mute for everyone, a role given on the settings page, the newcomer role chosen in
// the owner's console, and a ban; a files space made from "New space" and
// its way back; in "Yard" the floor's walk, a group and a bubble.

#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_admin/tests/admin/circle_walkers.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "stelvane_admin/panes/space_pane.h"
#include "quorvel_screens/settings/words.h"
#include "quorvel_screens/calls/call_dock.h"
#include <QJsonDocument>
#include <QJsonObject>
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_screens/kit/window_drag.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/spaces/fake_chat_files.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_screens/spaces/space_split.h"
#include "quorvel_screens/calls/space_call/call_controls.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/call_video_grid.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/rtc/levels_value.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"

#include <QInputMethodEvent>
#include <QSignalBlocker>
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/spaces/space_dialup.h"
#include "quorvel_screens/calls/space_call/dialup_people.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/looks/accent.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "brisomar/src/components/title_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractButton>
#include <QTemporaryDir>

#include "brisomar/src/haptics/haptics.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_screens/recordings/video_controls.h"
#include "stelvane_base/words.h"

namespace stelvane::admin::walk {
namespace {

class SpaceCallWalk : public ThreeWalkers {
protected:
    SpaceCallWalk() {
        for (Walker *w : {&owner, &admin, &member})
            w->voiceDevices = tones.devices;
        // The files pages on one test store, as start-up hands them over.
        owner.files = [this] {
            quorvel::FilesScreenServices s;
            s.store = files.get();
            s.state = &owner.rc.state;
            return s;
        };
    }
    void TearDown() override {
        if (held)
            waitFor(owner.voice->release(lounge));
        ThreeWalkers::TearDown();
    }

    // Frames until pred holds; pages and rows taken away are gone first
    // (the frames' loop leaves the deferred deletes waiting).
    bool until(const std::function<bool()> &pred) {
        return walkUntil(shot->clock, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        });
    }

    // A space the owner makes and shares with both friends.
    void makeShared(quorvel::VoiceChannel &space, const QString &name, quorvel::SpaceKind::Id kind) {
        space = waitFor(owner.voice->make(name, quorvel::SpaceKind(kind)));
        const QStringList missed = waitFor(owner.voice->share(space, {admin.id(), member.id()}));
        ASSERT_TRUE(missed.isEmpty()) << missed.join(u' ').toStdString();
        const auto has = [&](Walker &w) {
            for (const quorvel::VoiceChannel &c : w.voice->channels())
                if (c.seed == space.seed)
                    return true;
            return false;
        };
        ASSERT_TRUE(until([&] { return has(admin) && has(member); }));
    }
    // "Lounge", shared with both; the admin given the admin role on the
    // owner's room (the member comes in as a newcomer).
    void makeLounge() {
        ASSERT_NO_FATAL_FAILURE(makeShared(lounge, QStringLiteral("Lounge"), quorvel::SpaceKind::Voice));
        held = waitFor(owner.voice->hold(lounge));
        ASSERT_TRUE(held);
        ASSERT_TRUE(held->canManage());
        ASSERT_TRUE(waitFor(held->moderation().setRole(admin.id(), QStringLiteral("admin"))));
    }

    // The space's row in the walker's conversation list, pressed.
    void openSpace(Walker &w, const quorvel::VoiceChannel &space) {
        const QString key = QStringLiteral("conversation-row-s:") + space.room();
        ASSERT_TRUE(until([&] { return shownIn(w.window, key) != nullptr; }))
            << w.rc.me().name.toStdString() << ": no row for " << space.name.toStdString();
        QWidget *row = shownIn(w.window, key);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        settle(shot->clock);
        ASSERT_TRUE(until([&] { return page(w, space) != nullptr; }))
            << w.rc.me().name.toStdString() << ": the space's page did not open";
    }
    quorvel::hangout_screen::HangoutScreen *page(Walker &w, const quorvel::VoiceChannel &space) const {
        for (auto *p : w.window->findChildren<quorvel::hangout_screen::HangoutScreen *>())
            if (p->isVisibleTo(w.window) && p->channel().seed == space.seed)
                return p;
        return nullptr;
    }
    QString stripOf(Walker &w) const {
        auto *status = shownIn(w.window, QStringLiteral("voice-strip-status"));
        auto *label = qobject_cast<QLabel *>(status);
        return label ? label->text() : QString();
    }
    bool connected(Walker &w) const { return w.voice->liveCall() && w.voice->liveCall()->connected; }
    void pressJoin(Walker &w) {
        // The space's page may still be coming in: its button shows once it has.
        brisomar::BrisomarPressable *join = nullptr;
        ASSERT_TRUE(until([&] {
            return (join = qobject_cast<brisomar::BrisomarPressable *>(shownIn(w.window, QStringLiteral("join-voice"))));
        })) << w.rc.me().name.toStdString() << ": no \"Join voice\"";
        EXPECT_EQ(join->semanticLabel(), QStringLiteral("Join voice"));
        QTest::mouseClick(join, Qt::LeftButton);
        ASSERT_TRUE(until([&] { return connected(w); }))
            << w.rc.me().name.toStdString() << " never got into the call";
    }

    // The shown row of the open call menu whose title starts with title.
    brisomar::CallMenuRow *menuRow(Walker &w, const QString &title) const { return callMenuRowIn(w.window, title); }
    QStringList menuTitles(Walker &w) const { return callMenuTitlesIn(w.window); }
    // The header's button by key, then the menu's row by title.
    void chooseFromHeader(Walker &w, const QString &button, const QString &title) {
        ASSERT_TRUE(pressIn(w.window, shot->clock, button)) << w.rc.me().name.toStdString() << ": no " << button.toStdString();
        ASSERT_TRUE(until([&] { return menuRow(w, title) != nullptr; }))
            << w.rc.me().name.toStdString() << ": no \"" << title.toStdString() << "\" among "
            << menuTitles(w).join(u'|').toStdString();
        brisomar::CallMenuRow *row = menuRow(w, title);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle(shot->clock);
    }
    QString micOf(Walker &w) const {
        for (auto *mic : w.window->findChildren<quorvel::space_design::MicButton *>())
            if (mic->isVisibleTo(w.window))
                return mic->state().title;
        return {};
    }
    quorvel::space_design::CallPersonRow *personRow(Walker &w, const QString &id) const {
        for (auto *row : w.window->findChildren<quorvel::space_design::CallPersonRow *>())
            if (row->isVisibleTo(w.window) && row->person().id == id)
                return row;
        return nullptr;
    }
    // All three in the call, the owner's and the admin's pages in the list
    // layout (a stored choice: the layout menu offers no list).
    void allInTheCall() {
        for (Walker *w : {&owner, &admin})
            w->rc.state.set(QStringLiteral("call_layout"), QStringLiteral("list"));
        ASSERT_NO_FATAL_FAILURE(makeLounge());
        for (Walker *w : {&owner, &admin, &member})
            ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
        for (Walker *w : {&member, &admin, &owner})
            ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
        ASSERT_TRUE(until([&] {
            return owner.voice->liveCall()->member(member.id()) && admin.voice->liveCall()->member(member.id()) &&
                   member.voice->liveCall()->member(admin.id());
        }));
    }

    // The "Join as" of the shown roles page in window.
    static QString newcomerShown(QWidget *window) {
        auto *r = qobject_cast<quorvel::kit::SettingRow *>(shownIn(window, QStringLiteral("newcomer-role")));
        return r ? r->row().value : QString();
    }
    // In the console's room pane: the "People & roles" tab, its "Join as"
    // pressed, then Tab through the sheet to role and Enter.
    void newcomerFromTheConsole(testing::PanesWindow &console, const QString &role) {
        QWidget *window = &console.window;
        auto *tabs = qobject_cast<brisomar::BrisomarSegmentedControl *>(shownIn(window, QStringLiteral("admin-pane-tabs")));
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->options().value(0).text, QStringLiteral("People & roles"));
        QTest::mouseClick(tabs->segment(1), Qt::LeftButton, {}, tabs->segment(1)->rect().center()); // "Posting"
        QTest::mouseClick(tabs->segment(0), Qt::LeftButton, {}, tabs->segment(0)->rect().center());
        ASSERT_TRUE(until([&] {
            console.settle();
            return shownIn(window, QStringLiteral("newcomer-role")) != nullptr;
        })) << "no \"Join as\" in the console's tab";
        EXPECT_EQ(newcomerShown(window), QStringLiteral("Member"));
        ASSERT_TRUE(pressIn(window, shot->clock, QStringLiteral("newcomer-role")));
        ASSERT_TRUE(until([&] { return sheetTitled(window, QStringLiteral("New people join as")); }));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const auto focusedRow = [] {
            auto *p = qobject_cast<brisomar::BrisomarPressable *>(QApplication::focusWidget());
            return p ? p->semanticLabel() : QString();
        };
        for (int i = 0; i < 4 && !focusedRow().endsWith(role); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(focusedRow(), role) << "the sheet's rows by Tab";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        console.settle();
    }

    // The dial-up preset on the walker's root theme, in theme.
    void retroOn(Walker &w, const QString &theme) {
        auto *root = w.window->findChild<brisomar::BrisomarTheme *>();
        ASSERT_NE(root, nullptr);
        brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&w.rc.state, QStringLiteral("mobile"));
        attrs.insert(QStringLiteral("theme"), theme);
        attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
        root->setAttrs(attrs);
        settle(shot->clock);
    }
    std::shared_ptr<quorvel::spaces_testing::FakeChatFiles> files = std::make_shared<quorvel::spaces_testing::FakeChatFiles>();
    quorvel::call_testing::ToneDevicesScope tones;
    quorvel::VoiceChannel lounge;
    quorvel::HangoutRoom *held = nullptr;
};

// The member presses "Join voice": the others' strips name them; the owner
// joins in a wide window 1000 high and drags the split fully down, which
// keeps "0.800"; a double tap empties the setting.
TEST_F(SpaceCallWalk, TheMemberJoinsAndTheOwnerDragsTheSplitDown) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    for (Walker *w : {&owner, &admin, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));

    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    // The names are the spaces service's: the owner's friend by name, a
    // stranger outside the admin's own call as "Someone".
    const std::pair<Walker *, QString> strips[] = {{&owner, QStringLiteral("1 connected · mo")},
                                                  {&admin, QStringLiteral("1 connected · Someone")}};
    for (const auto &[w, line] : strips)
        EXPECT_TRUE(until([&] { return stripOf(*w) == line; }))
            << w->rc.me().name.toStdString() << " reads \"" << stripOf(*w).toStdString() << "\"";

    owner.window->resize(1100, 1000);
    settle(shot->clock);
    ASSERT_NO_FATAL_FAILURE(pressJoin(owner));
    // The circle screens' faces follow the owner's live call: the member's tone is heard.
    const auto &kit = owner.host->circleScreens().spaces;
    quorvel::space_kit::CallLevels *levels = kit.callLevels ? kit.callLevels() : nullptr;
    ASSERT_TRUE(levels);
    EXPECT_TRUE(until([&] { return levels->of(member.id()) > 0; }));
    quorvel::hangout_screen::SpaceSplit *split = nullptr;
    ASSERT_TRUE(until([&] {
        for (auto *s : owner.window->findChildren<quorvel::hangout_screen::SpaceSplit *>())
            if (s->isVisibleTo(owner.window))
                split = s;
        return split != nullptr;
    }));
    auto *handle = split->findChild<quorvel::kit::SplitHandle *>();
    ASSERT_NE(handle, nullptr);
    // The grip between the call and the chat shows the row-resize cursor.
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitVCursor);
    // The chat under the line goes by its key.
    QWidget *below = split->findChild<QWidget *>(QStringLiteral("space-split-chat"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(below) << "the split's chat has no key";
    EXPECT_NE(below->findChild<quorvel::hangout_screen::HangoutChat *>(), nullptr);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int y = 20; y <= 1000; y += 20) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), from.y() + y), handle->mapToGlobal(QPointF(from.x(), from.y() + y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 1000));
    settle(shot->clock);
    EXPECT_EQ(owner.rc.state.choice(QStringLiteral("space_split_call"), QString()), QStringLiteral("0.800"));
    QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->rect().center());
    settle(shot->clock);
    EXPECT_EQ(owner.rc.state.choice(QStringLiteral("space_split_call"), QStringLiteral("unset")), QString());
}

// In the call's own page, the chat control shows the space's own chat, with
// its messages, not the note meant for a group's call.
TEST_F(SpaceCallWalk, TheCallPagesChatIsTheSpacesChat) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    // A phone-sized window, where the call has a page of its own.
    member.window->resize(420, 760);
    settle(shot->clock);
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    quorvel::space_design::TelegramCall *call = nullptr;
    ASSERT_TRUE(until([&] {
        for (auto *c : member.window->findChildren<quorvel::space_design::TelegramCall *>())
            if (c->isVisibleTo(member.window))
                call = c;
        return call != nullptr;
    })) << "no call page";
    {
        // The call's page goes by "call" in the usage counts.
        QWidget *page = call->parentWidget();
        while (page && !qobject_cast<quorvel::SpaceCallPage *>(page))
            page = page->parentWidget();
        ASSERT_TRUE(page) << "the call design stands on no call page";
        EXPECT_EQ(page->property("usagePage").toString().toStdString(), "call");
    }
    {
        // The header drags the window: pressed on the title and moved.
        QWidget *header = call->findChild<QWidget *>(QStringLiteral("tg-header"));
        ASSERT_NE(header, nullptr);
        auto *area = qobject_cast<quorvel::kit::WindowDragArea *>(header->parentWidget());
        ASSERT_NE(area, nullptr) << "the call's header moves no window";
        std::vector<quorvel::kit::WindowGesture::Ask> asked;
        area->onAsk = [&](quorvel::kit::WindowGesture::Ask a) { asked.push_back(a); };
        const QPoint at(header->width() / 2, header->height() / 2);
        QTest::mousePress(header, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 0)), header->mapToGlobal(QPointF(at + QPoint(40, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QTest::mouseRelease(header, Qt::LeftButton, {}, at + QPoint(40, 0));
        area->onAsk = {};
        EXPECT_NE(std::find(asked.begin(), asked.end(), quorvel::kit::WindowGesture::Ask::drag), asked.end());
    }
    // The bar in every look; each change of look builds the page's parts again.
    reach::pictures(member.window, member.rc.state, reach::looks(), QStringLiteral("space-call-page-controls"));
    QWidget *chat = nullptr;
    ASSERT_TRUE(until([&] { return (chat = call->findChild<QWidget *>(QStringLiteral("tg-control-chat"))) != nullptr; }))
        << "no chat control";
    auto *round = qobject_cast<quorvel::space_design::RoundButton *>(chat);
    ASSERT_NE(round, nullptr) << "the chat control is no round labelled control";
    EXPECT_EQ(round->label(), QStringLiteral("Chat"));
    QTest::mouseClick(chat, Qt::LeftButton);
    settle(shot->clock);
    QWidget *panel = nullptr;
    ASSERT_TRUE(until([&] {
        panel = call->findChild<QWidget *>(QStringLiteral("tg-chat-panel"));
        return panel && panel->isVisibleTo(member.window);
    })) << "the chat did not open";
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("call-no-chat")), nullptr) << "a group's note in a space's call";
    EXPECT_NE(panel->findChild<quorvel::hangout_screen::HangoutChat *>(), nullptr);
    // The bar's "Chat" in the large size.
    QLabel *word = nullptr;
    for (auto *l : panel->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Chat"))
            word = l;
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->font().pixelSize(), quorvel::conversation::pieces_look::textFont(panel, QStringLiteral("lg")).pixelSize());
    EXPECT_TRUE(word->font().bold());
    settle(shot->clock);
    stelvane::testing::saveShot(member.window->grab().toImage(), QStringLiteral("space-call-page-chat"), member.window);
}

// On the call's own page the microphone button's rings follow the user's
// voice between the page's snapshots: one and the same button shows the
// tone's level as it moves.
TEST_F(SpaceCallWalk, TheMicrophoneButtonRingsWithTheUsersVoice) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    member.window->resize(420, 760);
    settle(shot->clock);
    ASSERT_NO_FATAL_FAILURE(openSpace(member, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    const auto mic = [&]() -> quorvel::space_design::MicButton * {
        for (auto *m : member.window->findChildren<quorvel::space_design::MicButton *>())
            if (m->isVisibleTo(member.window))
                return m;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return mic() != nullptr; })) << "no microphone button";
    if (!mic()->state().on)
        QTest::mouseClick(mic(), Qt::LeftButton, {}, mic()->rect().center());
    ASSERT_TRUE(until([&] { return mic() && mic()->state().on; })) << "the button reads \"" << micOf(member).toStdString() << "\"";
    // Each button met, with the levels it has shown.
    QHash<const QObject *, QSet<double>> shown;
    EXPECT_TRUE(until([&] {
        quorvel::space_design::MicButton *m = mic();
        if (!m)
            return false;
        QSet<double> &levels = shown[m];
        levels.insert(m->shownLevel());
        return levels.size() >= 2 && *std::max_element(levels.begin(), levels.end()) > 0.04;
    })) << "no button followed the tone (" << shown.size() << " buttons met)";
}

// The call page keeps its microphone button across snapshots: held down,
// its circle shrinks over a moment; tapped, it stays the same button and
// its circle eases from green to the muted look rather than jumping.
TEST_F(SpaceCallWalk, TheMicrophoneButtonShrinksWhilePressedAndEasesToItsNewLook) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    member.window->resize(420, 760);
    settle(shot->clock);
    ASSERT_NO_FATAL_FAILURE(openSpace(member, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    const auto mic = [&]() -> quorvel::space_design::MicButton * {
        for (auto *m : member.window->findChildren<quorvel::space_design::MicButton *>())
            if (m->isVisibleTo(member.window))
                return m;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return mic() != nullptr; })) << "no microphone button";
    if (!mic()->state().on)
        QTest::mouseClick(mic(), Qt::LeftButton, {}, mic()->rect().center());
    ASSERT_TRUE(until([&] { return mic() && mic()->state().on; })) << "the button reads \"" << micOf(member).toStdString() << "\"";
    settle(shot->clock);
    const QColor green(0x2f, 0xb3, 0x5a);
    const auto far = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    // The circle's colour d from its centre along its middle line.
    const auto at = [&](double d) {
        quorvel::space_design::MicButton *m = mic();
        const QImage img = m->grab().toImage();
        const double dpr = img.devicePixelRatio();
        return img.pixelColor(int((m->width() / 2.0 - d) * dpr), int(44 * dpr));
    };
    // A pixel just inside the circle's edge: green at rest; held down for
    // 100 ms the circle has shrunk inside it (30 × 0.95 = 28.5).
    EXPECT_LE(far(at(29.2), green), 8) << "the circle's edge is not where it rests";
    QPointer<quorvel::space_design::MicButton> held = mic();
    QTest::mousePress(held, Qt::LeftButton, {}, QPoint(held->width() / 2, 44));
    for (int i = 0; i < 8; ++i) {
        shot->clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    EXPECT_GT(far(at(29.2), green), 20) << "the held circle did not shrink";
    QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(-40, -40));
    settle(shot->clock);
    ASSERT_TRUE(mic() && mic()->state().on) << "a release away from the button tapped it";

    // Tapped: muted. The first frame that says so still shows the circle
    // near its old green; 220 ms later it has the muted look.
    QTest::mouseClick(mic(), Qt::LeftButton, {}, QPoint(mic()->width() / 2, 44));
    QElapsedTimer real;
    real.start();
    while (!(mic() && !mic()->state().on) && real.elapsed() < 10000) {
        shot->clock.advance(4);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(mic() && !mic()->state().on) << "the button reads \"" << micOf(member).toStdString() << "\"";
    EXPECT_EQ(mic(), held.data()) << "the button was made again for the new snapshot";
    const QColor first = at(20);
    settle(shot->clock);
    const QColor last = at(20);
    EXPECT_GT(far(last, green), 30) << "the muted circle is still green";
    EXPECT_GT(far(first, last), 20) << "the circle jumped to its muted look";
}

// In the list layout of a phone-sized call page the owner's camera keeps
// its own shape: once the picture's shape is known, a whole tile.
TEST_F(SpaceCallWalk, AMembersCameraKeepsItsShapeInTheCallList) {
    member.rc.state.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    member.window->resize(420, 760);
    settle(shot->clock);
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    for (Walker *w : {&member, &owner})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    ASSERT_TRUE(until([&] { return member.voice->liveCall()->member(owner.id()) != nullptr; }));
    waitFor(owner.voice->liveCall()->setVideo(true), 20000);
    ASSERT_TRUE(until([&] { return shownIn(member.window, QStringLiteral("tg-video-") + owner.id()) ||
                                   shownIn(member.window, QStringLiteral("tg-whole-") + owner.id()); }))
        << "no video tile of the owner in the member's list";
    EXPECT_TRUE(until([&] { return shownIn(member.window, QStringLiteral("tg-whole-") + owner.id()) != nullptr; }))
        << "the owner's camera never kept its shape";
}

// A camera's tile in the call list: a press gives a light tap and opens the
// person; its focus ring comes from the keys alone.
TEST_F(SpaceCallWalk, ACameraTileTapsLightlyAndRingsOnlyForTheKeys) {
    member.rc.state.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    member.window->resize(420, 760);
    settle(shot->clock);
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    for (Walker *w : {&member, &owner})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    ASSERT_TRUE(until([&] { return member.voice->liveCall()->member(owner.id()) != nullptr; }));
    waitFor(owner.voice->liveCall()->setVideo(true), 20000);
    // The grid makes its tiles again when its room or the people change, so
    // the tile is looked up afresh at each step, once its picture's shape is
    // known (a whole tile) and the window is active.
    const auto tileNow = [&]() -> quorvel::space_design::CallVideoTile * {
        return qobject_cast<quorvel::space_design::CallVideoTile *>(
            shownIn(member.window, QStringLiteral("tg-whole-") + owner.id()));
    };
    ASSERT_TRUE(until([&] { return tileNow() || shownIn(member.window, QStringLiteral("tg-video-") + owner.id()); }))
        << "no video tile of the owner in the member's list";
    ASSERT_TRUE(until([&] { return tileNow() != nullptr; })) << "the owner's camera never kept its shape";
    member.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(member.window));
    settle(shot->clock);
    ASSERT_TRUE(until([&] { return tileNow() != nullptr; }));
    int felt = 0;
    const int listening = brisomar::addFeedbackListener([&felt](const brisomar::FeedbackEvent &) { ++felt; });
    QPointer<quorvel::space_design::CallVideoTile> tile = tileNow();
    const QPoint at = tile->mapTo(member.window, tile->rect().center());
    // Through the window, as the pointer goes.
    QTest::mousePress(member.window->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(tile && tile->hasFocus());
    EXPECT_FALSE(tile->ringShown()) << "a press of the pointer drew the focus ring";
    QTest::mouseRelease(member.window->windowHandle(), Qt::LeftButton, {}, at);
    brisomar::removeFeedbackListener(listening);
    EXPECT_EQ(felt, 1) << "the tile's press gave no light tap";
    if (QWidget *sheet = QApplication::focusWidget())
        QTest::keyClick(sheet, Qt::Key_Escape);
    settle(shot->clock);
    ASSERT_TRUE(until([&] { return tileNow() != nullptr; }));
    // Tab round to the tile.
    QTest::keyClick(tileNow(), Qt::Key_Tab);
    for (int i = 0; i < 200 && tileNow() && !tileNow()->hasFocus() && QApplication::focusWidget(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(tileNow() && tileNow()->hasFocus());
    EXPECT_TRUE(tileNow()->ringShown()) << "the keys' focus drew no ring";
}

// Above the space's chat in a wide window the call keeps the computer's
// arrangement at any height: in the list, the member's camera beside a
// column of the people.
TEST_F(SpaceCallWalk, BesideTheChatTheCallListsThePeopleBesideACamera) {
    owner.rc.state.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    owner.window->resize(1500, 700);
    settle(shot->clock);
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    for (Walker *w : {&member, &owner})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    ASSERT_TRUE(until([&] { return owner.voice->liveCall()->member(member.id()) != nullptr; }));
    quorvel::space_design::TelegramCall *call = nullptr;
    ASSERT_TRUE(until([&] {
        for (auto *c : owner.window->findChildren<quorvel::space_design::TelegramCall *>())
            if (c->isVisibleTo(owner.window) && c->findChild<quorvel::space_design::CallPeopleList *>())
                call = c;
        return call != nullptr;
    })) << "no call above the owner's chat";
    waitFor(member.voice->liveCall()->setVideo(true), 20000);
    EXPECT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("tg-people-side")) != nullptr; }))
        << "the call " << call->width() << " x " << call->height() << " lists no people beside the camera";
}

// The admin makes a stage from More: the member may not speak and raises a
// hand, which the admin's entry counts; the admin mutes the member for
// everyone from the member's sheet, and the owner's row and the member's
// button say so.
TEST_F(SpaceCallWalk, AStageAHandAndAMuteForEveryone) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    ASSERT_NO_FATAL_FAILURE(chooseFromHeader(admin, QStringLiteral("tg-more"), QStringLiteral("Make it a stage")));
    EXPECT_TRUE(until([&] { return micOf(member) == QStringLiteral("Your role can't speak"); }))
        << "the member's button reads \"" << micOf(member).toStdString() << "\"";
    ASSERT_NO_FATAL_FAILURE(chooseFromHeader(member, QStringLiteral("tg-more"), QStringLiteral("Raise your hand")));
    ASSERT_TRUE(until([&] { return admin.voice->liveCall()->member(member.id())->hand; }));
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("tg-more")));
    EXPECT_TRUE(until([&] { return menuRow(admin, QStringLiteral("End the stage · 1 listening · 1 ✋")) != nullptr; }))
        << menuTitles(admin).join(u'|').toStdString();
    // Ended again, from the same entry.
    if (brisomar::CallMenuRow *end = menuRow(admin, QStringLiteral("End the stage")))
        QTest::mouseClick(end, Qt::LeftButton, {}, end->rect().center());
    ASSERT_TRUE(until([&] { return !held->stage(); }));

    // A stage again: the member's sheet offers the admin to bring them up,
    // and they may speak; ended once more.
    ASSERT_NO_FATAL_FAILURE(chooseFromHeader(admin, QStringLiteral("tg-more"), QStringLiteral("Make it a stage")));
    ASSERT_TRUE(until([&] { return held->stage() && held->listens(member.id()); }));
    ASSERT_TRUE(until([&] { return personRow(admin, member.id()) != nullptr; }));
    QTest::mouseClick(personRow(admin, member.id()), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("stage-speaker")) != nullptr; }))
        << "no stage row on the member's sheet";
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Bring up to speak")));
    EXPECT_TRUE(until([&] { return !held->listens(member.id()); })) << "the member still only listens";
    // The sheet stays for more; Escape closes it.
    ASSERT_NE(sheetIn(admin.window), nullptr);
    QTest::keyClick(sheetIn(admin.window), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return sheetIn(admin.window) == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(chooseFromHeader(admin, QStringLiteral("tg-more"), QStringLiteral("End the stage")));
    ASSERT_TRUE(until([&] { return !held->stage(); }));

    // The member's row on the admin's page opens the member's sheet, with
    // the space's rows under its own.
    ASSERT_TRUE(until([&] { return personRow(admin, member.id()) != nullptr; }));
    QTest::mouseClick(personRow(admin, member.id()), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("moderation-mute-switch")) != nullptr; }))
        << "no \"Mute for everyone\" on the member's sheet";
    // The member's role, as the room has it, in its own tag at the role row's end.
    auto *roleRow = qobject_cast<quorvel::kit::SettingRow *>(shownIn(admin.window, QStringLiteral("moderation-role")));
    ASSERT_NE(roleRow, nullptr);
    auto *tag = qobject_cast<quorvel::RoleTag *>(roleRow->row().valueWidget);
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->isVisibleTo(admin.window));
    const quorvel::Role memberRole = admin.voice->heldHangout(lounge)->roster().roleOf(member.id());
    EXPECT_FALSE(memberRole.name.isEmpty());
    EXPECT_EQ(tag->text(), memberRole.name);
    auto *mute = qobject_cast<brisomar::BrisomarSwitch *>(shownIn(admin.window, QStringLiteral("moderation-mute-switch")));
    ASSERT_NE(mute, nullptr);
    QTest::mouseClick(mute, Qt::LeftButton, {}, mute->rect().center());
    EXPECT_TRUE(until([&] {
        auto *row = personRow(owner, member.id());
        return row && row->status().text == QStringLiteral("muted for everyone");
    })) << "the owner's row of the member";
    EXPECT_TRUE(until([&] { return micOf(member) == QStringLiteral("Muted by a moderator"); }))
        << "the member's button reads \"" << micOf(member).toStdString() << "\"";
}

// Her own sheet names her role in the space and has none of the space's rows
// about a person; another member's keeps its rows after "Copy name".
TEST_F(SpaceCallWalk, TheOwnSheetSaysTheRoleAndCopyingANameKeepsTheSheet) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    ASSERT_TRUE(until([&] { return personRow(admin, QStringLiteral("me")) != nullptr; }));
    QTest::mouseClick(personRow(admin, QStringLiteral("me")), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("sheet-role")) != nullptr; }))
        << "no \"Your role\" on her own sheet";
    auto *tag = shownIn(admin.window, QStringLiteral("sheet-role"))->findChild<quorvel::RoleTag *>();
    ASSERT_NE(tag, nullptr);
    quorvel::HangoutRoom *room = admin.voice->heldHangout(lounge);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(tag->text(), room->roster().roleOf(room->me()).name);
    EXPECT_EQ(shownIn(admin.window, QStringLiteral("moderation-role")), nullptr) << "the space's rows on her own sheet";
    EXPECT_EQ(shownIn(admin.window, QStringLiteral("moderation-ban")), nullptr);
    QTest::keyClick(sheetIn(admin.window), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return sheetIn(admin.window) == nullptr; }));

    ASSERT_TRUE(until([&] { return personRow(admin, member.id()) != nullptr; }));
    QTest::mouseClick(personRow(admin, member.id()), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("sheet-copy")) != nullptr; }));
    QApplication::clipboard()->clear();
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("sheet-copy")));
    EXPECT_TRUE(until([&] { return !QApplication::clipboard()->text().isEmpty(); }));
    EXPECT_TRUE(until([&] { return toastIn(admin.window) == QStringLiteral("Copied"); }));
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return sheetIn(admin.window) == nullptr; }, 400))
        << "copying a name closed the sheet";
    EXPECT_NE(shownIn(admin.window, QStringLiteral("moderation-role")), nullptr);
}

// Muted for everyone, the member's microphone says why when pressed, in the
// app's language.
TEST_F(SpaceCallWalk, ALockedMicrophoneSaysWhyInTheAppsLanguage) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    const char *english = "A moderator muted you for everyone. Only a moderator can unmute you.";
    const char *french = "Un modérateur vous a coupé le micro pour tous. Seul un modérateur peut le rétablir.";
    quorvel::settings_screens::Words words(
        [&](QString path) -> QCoro::Task<QByteArray> {
            QJsonObject table;
            table.insert(QStringLiteral("muted"), QString::fromUtf8(path.endsWith(u"app_fr.arb") ? french : english));
            co_return QJsonDocument(table).toJson();
        },
        QStringLiteral("en"));
    waitFor(words.use(QStringLiteral("fr")));
    ASSERT_EQ(words.language(), QStringLiteral("fr"));
    words.install();
    ASSERT_TRUE(waitFor(admin.voice->heldHangout(lounge)->moderation().muteForAll(member.id(), true)));
    quorvel::space_design::MicButton *mic = nullptr;
    ASSERT_TRUE(until([&] {
        for (auto *m : member.window->findChildren<quorvel::space_design::MicButton *>())
            if (m->isVisibleTo(member.window) && m->state().tap == quorvel::space_design::MicState::Tap::reason)
                mic = m;
        return mic != nullptr;
    })) << "the member's button reads \"" << micOf(member).toStdString() << "\"";
    QTest::mouseClick(mic, Qt::LeftButton, {}, mic->rect().center());
    // Read at once: the walk's clock would carry the toast away.
    EXPECT_EQ(toastIn(member.window).toStdString(), french);
}

// On an open space's floor the dock's microphone, locked for the member
// muted for everyone, says why in the app's language.
TEST_F(SpaceCallWalk, TheFloorsLockedMicrophoneSaysWhyInTheAppsLanguage) {
    quorvel::VoiceChannel yard;
    ASSERT_NO_FATAL_FAILURE(makeShared(yard, QStringLiteral("Yard"), quorvel::SpaceKind::Open));
    for (Walker *w : {&owner, &admin, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, yard));
    for (Walker *w : {&member, &admin, &owner})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    ASSERT_TRUE(until([&] { return member.voice->liveCall() && admin.voice->liveCall() &&
                                   admin.voice->liveCall()->member(member.id()); }));
    const char *english = "A moderator muted you for everyone. Only a moderator can unmute you.";
    const char *french = "Un modérateur vous a coupé le micro pour tous. Seul un modérateur peut le rétablir.";
    quorvel::settings_screens::Words words(
        [&](QString path) -> QCoro::Task<QByteArray> {
            QJsonObject table;
            table.insert(QStringLiteral("muted"), QString::fromUtf8(path.endsWith(u"app_fr.arb") ? french : english));
            co_return QJsonDocument(table).toJson();
        },
        QStringLiteral("en"));
    waitFor(words.use(QStringLiteral("fr")));
    words.install();
    quorvel::HangoutRoom *ownerRoom = owner.voice->heldHangout(yard);
    ASSERT_NE(ownerRoom, nullptr);
    ASSERT_TRUE(waitFor(ownerRoom->moderation().muteForAll(member.id(), true)));
    ASSERT_TRUE(until([&] { return member.voice->liveCall() && member.voice->liveCall()->notHeard; }));
    quorvel::CallRoundButton *mic = nullptr;
    ASSERT_TRUE(until([&] {
        for (auto *dock : member.window->findChildren<quorvel::CallDock *>())
            if (dock->isVisibleTo(member.window) && dock->button(QStringLiteral("call-mic")))
                mic = dock->button(QStringLiteral("call-mic"));
        return mic != nullptr;
    })) << "no dock on the member's floor";
    mic->click();
    // Read at once: the walk's clock would carry the toast away.
    EXPECT_EQ(toastIn(member.window).toStdString(), french);
}

// The owner makes the member a moderator on the space's settings page,
// opened from the call's More: the admin's page lists them under it. Then
// the owner's console, the room pane's "People & roles": "Join as" by
// pointer, "Moderator" by keys, and both clients' pages say so.
TEST_F(SpaceCallWalk, TheOwnerMakesTheMemberAModeratorOnTheRolesPage) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    const QString row = QStringLiteral("person-") + member.id();
    const auto roleShown = [&](Walker &w) {
        auto *r = qobject_cast<quorvel::kit::SettingRow *>(shownIn(w.window, row));
        return r ? r->row().value : QString();
    };
    for (Walker *w : {&owner, &admin}) {
        ASSERT_NO_FATAL_FAILURE(chooseFromHeader(*w, QStringLiteral("tg-more"), QStringLiteral("Settings")));
        ASSERT_TRUE(until([&] { return shownIn(w->window, QStringLiteral("space-settings")) != nullptr; }))
            << w->rc.me().name.toStdString() << ": no settings page";
        EXPECT_EQ(roleShown(*w), QStringLiteral("Member"));
    }
    ASSERT_TRUE(pressIn(owner.window, shot->clock, row));
    ASSERT_TRUE(until([&] { return sheetTitled(owner.window, QStringLiteral("mo's role")); }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Moderator")));
    EXPECT_TRUE(until([&] { return roleShown(admin) == QStringLiteral("Moderator"); }))
        << "the admin's page reads \"" << roleShown(admin).toStdString() << "\"";
    EXPECT_TRUE(until([&] { return roleShown(owner) == QStringLiteral("Moderator"); }))
        << "the owner's page reads \"" << roleShown(owner).toStdString() << "\"";

    testing::PanesWindow console{true};
    console.put(new SpacePane(lounge, owner.consoleScreens()));
    console.show();
    ASSERT_NO_FATAL_FAILURE(newcomerFromTheConsole(console, QStringLiteral("Moderator")));
    for (Walker *w : {&owner, &admin})
        EXPECT_TRUE(until([&] { return newcomerShown(w->window) == QStringLiteral("Moderator"); }))
            << w->rc.me().name.toStdString() << "'s page reads \"" << newcomerShown(w->window).toStdString() << "\"";
    EXPECT_EQ(admin.voice->heldHangout(lounge)->roster().newcomer, QStringLiteral("moderator"));
    EXPECT_EQ(newcomerShown(&console.window), QStringLiteral("Moderator"));
    EXPECT_TRUE(until([&] { return sheetIn(&console.window) == nullptr; })) << "the sheet stays";
    stelvane::testing::saveShot(console.shot(), QStringLiteral("space-console-people-and-roles"), &console.window);
}

// The owner sets how strict automod is in Lounge from its settings page:
// Automod, then Strict; the member's room takes the signed rules, and
// the page marks the level chosen.
TEST_F(SpaceCallWalk, TheOwnerSetsTheSpacesAutomodLevelFromItsSettings) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    ASSERT_NO_FATAL_FAILURE(chooseFromHeader(owner, QStringLiteral("tg-more"), QStringLiteral("Settings")));
    ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("space-automod")) != nullptr; }))
        << "no Automod row on the settings page";
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("space-automod")));
    const QString strict = QStringLiteral("circle-automod-strict");
    ASSERT_TRUE(until([&] { return shownIn(owner.window, strict) != nullptr; })) << "no levels to choose from";
    EXPECT_EQ(shownIn(owner.window, QStringLiteral("circle-automod-standard"))->accessibleName(),
              QStringLiteral("Standard, chosen"));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, strict));
    EXPECT_TRUE(until([&] {
        const quorvel::HangoutRoom *r = member.voice->heldHangout(lounge);
        return r && r->automod().level == quorvel::AutomodRules::Level::strict;
    })) << "the member's room keeps the old level";
    EXPECT_EQ(held->automod().level, quorvel::AutomodRules::Level::strict);
    EXPECT_TRUE(until([&] {
        QWidget *row = shownIn(owner.window, strict);
        return row && row->accessibleName() == QStringLiteral("Strict, chosen");
    }));
}

// The owner's settings page counts the messages automod holds for review
// in the words of the language in use, the count filled in after the
// look-up.
TEST_F(SpaceCallWalk, TheSettingsPageCountsHeldMessagesInTheLanguageInUse) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    quorvel::AutomodRules rules;
    rules.held = {QStringLiteral("bananas")};
    ASSERT_TRUE(waitFor(held->setAutomod(rules)));
    quorvel::HangoutRoom *memberRoom = waitFor(member.voice->hold(lounge));
    ASSERT_NE(memberRoom, nullptr);
    ASSERT_TRUE(until([&] { return memberRoom->automod().held.contains(u"bananas"); }));
    ASSERT_NO_FATAL_FAILURE(openSpace(owner, lounge));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("space-settings")));
    const auto heldShown = [&] {
        auto *r = qobject_cast<quorvel::kit::SettingRow *>(shownIn(owner.window, QStringLiteral("space-automod")));
        return r ? r->row().value : QStringLiteral("(no Automod row)");
    };
    ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("space-automod")) != nullptr; }));
    EXPECT_EQ(heldShown(), QString());
    const stelvane::testing::MarkedWords marked;
    ASSERT_TRUE(memberRoom->send(QStringLiteral("more bananas please")));
    ASSERT_TRUE(until([&] { return held->reviewable().size() == 1; }));
    EXPECT_TRUE(until([&] { return heldShown() == QStringLiteral("⟦1 held⟧"); }))
        << "the row reads \"" << heldShown().toStdString() << "\"";
    waitFor(member.voice->release(lounge));
}

// A ban the room refuses (the owner took the admin's role back while the
// admin was asked) keeps the member's sheet with its toast; given back,
// the next ban passes, closes the sheet and takes the member out of the
// call and the space.
TEST_F(SpaceCallWalk, ARefusedBanKeepsTheSheetAndOneThatPassesTakesTheMemberOut) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    quorvel::HangoutRoom *adminRoom = admin.voice->heldHangout(lounge);
    ASSERT_NE(adminRoom, nullptr);
    const auto openSheet = [&] {
        ASSERT_TRUE(until([&] { return personRow(admin, member.id()) != nullptr; }));
        QTest::mouseClick(personRow(admin, member.id()), Qt::LeftButton, {}, QPoint(40, 20));
        ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("moderation-ban")) != nullptr; }))
            << "no \"Ban\" on the member's sheet";
    };
    ASSERT_NO_FATAL_FAILURE(openSheet());
    // The sheet as the admin sees it, for a look when pictures are asked for.
    settle(shot->clock);
    stelvane::testing::saveShot(admin.window->grab().toImage(), QStringLiteral("space-call-person-sheet-moderation"), admin.window);
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("moderation-ban")));
    ASSERT_TRUE(until([&] { return sheetTitled(admin.window, QStringLiteral("Ban mo? They're removed now and can't come back.")); }));
    ASSERT_TRUE(waitFor(held->moderation().setRole(admin.id(), QStringLiteral("moderator"))));
    ASSERT_TRUE(until([&] { return !adminRoom->canManage(); }));
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Ban")));
    EXPECT_TRUE(until([&] { return toastIn(admin.window) == QStringLiteral("Couldn't ban them"); }))
        << "the toast reads \"" << toastIn(admin.window).toStdString() << "\"";
    EXPECT_NE(shownIn(admin.window, QStringLiteral("moderation-role")), nullptr) << "the sheet stays";
    EXPECT_FALSE(held->roster().banned.count(member.id()));

    ASSERT_TRUE(waitFor(held->moderation().setRole(admin.id(), QStringLiteral("admin"))));
    ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("moderation-ban")) != nullptr; }));
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("moderation-ban")));
    ASSERT_TRUE(until([&] { return sheetTitled(admin.window, QStringLiteral("Ban mo? They're removed now and can't come back.")); }));
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Ban")));
    EXPECT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("moderation-role")) == nullptr; }))
        << "the sheet closes once the ban is published";
    EXPECT_TRUE(until([&] { return held->roster().banned.count(member.id()) > 0; }));
    EXPECT_TRUE(until([&] { return !member.voice->liveCall(); })) << "the member is out of the call";
    EXPECT_TRUE(until([&] { return !owner.voice->liveCall()->member(member.id()); }));
    EXPECT_TRUE(until([&] {
        for (const quorvel::HangoutPerson &p : held->people())
            if (p.id == member.id())
                return false;
        return true;
    })) << "the member is out of the space";
}

// A role change the room refuses (the owner took the admin's role back
// while the admin chose) is told in the app's language.
TEST_F(SpaceCallWalk, ARefusedRoleChangeIsToldInTheAppsLanguage) {
    ASSERT_NO_FATAL_FAILURE(allInTheCall());
    const QString french = QStringLiteral("Impossible de changer son rôle");
    struct Table {
        explicit Table(QString to) {
            stelvane::words::setTranslator(
                [to](const QString &text) { return text == u"Couldn't change their role" ? to : text; });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } table(french);
    quorvel::HangoutRoom *adminRoom = admin.voice->heldHangout(lounge);
    ASSERT_NE(adminRoom, nullptr);
    ASSERT_TRUE(until([&] { return personRow(admin, member.id()) != nullptr; }));
    QTest::mouseClick(personRow(admin, member.id()), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(until([&] { return shownIn(admin.window, QStringLiteral("moderation-role")) != nullptr; }));
    ASSERT_TRUE(pressIn(admin.window, shot->clock, QStringLiteral("moderation-role")));
    ASSERT_TRUE(until([&] { return sheetTitled(admin.window, QStringLiteral("mo's role")); }));
    ASSERT_TRUE(waitFor(held->moderation().setRole(admin.id(), QStringLiteral("moderator"))));
    ASSERT_TRUE(until([&] { return !adminRoom->canManage(); }));
    ASSERT_TRUE(chooseIn(admin.window, QStringLiteral("Moderator")));
    EXPECT_TRUE(until([&] { return toastIn(admin.window) == french; }))
        << "the toast reads \"" << toastIn(admin.window).toStdString() << "\"";
    EXPECT_NE(held->roster().roleOf(member.id()).id, QStringLiteral("moderator"));
}

// Under the bevelled retro chrome (the dial-up preset on the client's root
// theme) the owner's "Lounge" is the chat room: who is here stands beside
// the transcript, the member in voice with a speaker; on a narrow window the
// strip folds the list away and opens it again by pointer; the composer
// stands on the chrome's panel.
TEST_F(SpaceCallWalk, UnderTheRetroChromeTheRoomSaysWhoIsHereAndWhoIsInVoice) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    const auto retro = [&](const QString &theme) { retroOn(owner, theme); };
    ASSERT_NO_FATAL_FAILURE(retro(QStringLiteral("light")));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    quorvel::hangout_screen::HangoutChat *chat = chatIn(owner.window, lounge.name);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(until([&] { return chat->dialupRoom() != nullptr; })) << "no chat room under the retro chrome";
    quorvel::hangout_screen::SpaceDialupRoom *room = chat->dialupRoom();
    const auto panel = [&] { return qobject_cast<quorvel::space_design::DialupPeople *>(room->peoplePanel()); };
    ASSERT_TRUE(until([&] { return panel() && panel()->speakerOf(member.id()); }))
        << "the member, in voice, has no speaker beside the transcript";
    EXPECT_TRUE(panel()->isVisibleTo(owner.window));
    auto *title = panel()->findChild<QWidget *>(QStringLiteral("dialup-people-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("People Here: %1").arg(room->peopleNow().size()));
    EXPECT_EQ(panel()->rowOf(member.id())->accessibleName(), room->peopleNow().back().name + QStringLiteral(", in voice"));
    auto *foot = chat->findChild<quorvel::space_design::DialupFoot *>();
    ASSERT_NE(foot, nullptr);
    EXPECT_TRUE(foot->framed());
    EXPECT_EQ(foot->child(), chat->composer());
    const auto shoot = [&](const QString &name) {
        settle(shot->clock);
        stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-dialup-") + name, owner.window);
    };
    shoot(QStringLiteral("wide-light"));

    // Narrow: the strip, closed, then opened by pointer.
    owner.window->resize(480, 760);
    const auto strip = [&] { return qobject_cast<quorvel::space_design::DialupPeopleStrip *>(room->peopleStrip()); };
    ASSERT_TRUE(until([&] { return strip() && strip()->isVisibleTo(owner.window); })) << "no strip on a narrow window";
    EXPECT_EQ(room->peopleBox(), nullptr);
    EXPECT_TRUE(strip()->accessibleName().endsWith(QStringLiteral(". Show who is here")));
    QTest::mouseClick(strip(), Qt::LeftButton, {}, strip()->rect().center());
    const auto box = [&] { return qobject_cast<quorvel::space_design::DialupPeople *>(room->peopleBox()); };
    ASSERT_TRUE(until([&] { return box() && box()->rowOf(member.id()) && box()->isVisibleTo(owner.window); }))
        << "the strip opened no list";
    EXPECT_EQ(box()->findChild<QWidget *>(QStringLiteral("dialup-people-title")), nullptr);
    ASSERT_TRUE(until([&] { return strip() != nullptr; }));
    EXPECT_TRUE(strip()->accessibleName().endsWith(QStringLiteral(". Hide who is here")));
    shoot(QStringLiteral("narrow-light"));
    ASSERT_NO_FATAL_FAILURE(retro(QStringLiteral("dark")));
    owner.window->setLayoutDirection(Qt::RightToLeft);
    shoot(QStringLiteral("narrow-dark-rtl"));
    owner.window->resize(1100, 760);
    shoot(QStringLiteral("wide-dark-rtl"));
    owner.window->setLayoutDirection(Qt::LeftToRight);
}

// The walk with the owner's space screens given the snooze store, the
// report sender and the sticker packs, as start-up hands them over.
class DialupLinesWalk : public SpaceCallWalk {
protected:
    DialupLinesWalk() {
        owner.moreSpaces = [this](quorvel::hangout_screen::SpaceServices &s) {
            s.snoozed = &snoozed;
            s.sendReport = [](stelvane::Json) -> QCoro::Task<void> { co_return; };
            s.stickers = quorvel::StickerShelf();
        };
    }
    quorvel::Snoozed snoozed;
};

// In the retro transcript a line's name and its mentions open the person's
// card, a sticker is drawn as the sticker, and the line's menu offers the
// snooze and the report that the other look offers.
TEST_F(DialupLinesWalk, TheTranscriptsNamesMentionsStickersAndMenu) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    ASSERT_NO_FATAL_FAILURE(retroOn(owner, QStringLiteral("light")));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    quorvel::hangout_screen::HangoutChat *chat = chatIn(owner.window, lounge.name);
    quorvel::hangout_screen::HangoutChat *theirs = chatIn(member.window, lounge.name);
    ASSERT_TRUE(chat && theirs);
    ASSERT_TRUE(until([&] { return chat->dialupRoom() && theirs->room() && theirs->room()->joined(); }));
    quorvel::HangoutRoom::Post said;
    said.text = QStringLiteral("hi @Owner");
    said.mentions = {quorvel::Mention{3, 6, owner.id()}};
    ASSERT_TRUE(theirs->room()->sendWith(said));
    quorvel::HangoutRoom::Post sticker;
    sticker.sticker = QStringLiteral("cats-hello");
    ASSERT_TRUE(theirs->room()->sendWith(sticker));
    QString id, stickerId;
    ASSERT_TRUE(until([&] {
        for (const quorvel::HangoutMessage &m : chat->room()->messages()) {
            if (m.text == said.text)
                id = m.id;
            if (m.sticker)
                stickerId = m.id;
        }
        return !id.isEmpty() && !stickerId.isEmpty() && shownIn(owner.window, QStringLiteral("line-") + id);
    }));
    auto *line = qobject_cast<quorvel::conversation::MessageLine *>(shownIn(owner.window, QStringLiteral("line-") + id));
    ASSERT_NE(line, nullptr);

    // Pressing along the line's first row: its name opens the member's card,
    // the mention the owner's.
    const auto cardFor = [&](const QString &who) {
        return shownIn(owner.window, QStringLiteral("person-card-") + who) != nullptr;
    };
    QStringList opened;
    for (int x = 1; x < line->width() && opened.size() < 2; x += 2) {
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->fontMetrics().height() / 2 + 2));
        settle(shot->clock);
        for (const QString &who : {member.id(), owner.id()})
            if (!opened.contains(who) && cardFor(who))
                opened << who;
        // Whatever opened goes before the next press.
        if (QWidget *sheet = sheetIn(owner.window)) {
            QTest::keyClick(sheet, Qt::Key_Escape);
            EXPECT_TRUE(until([&] { return !sheetIn(owner.window); }));
        }
    }
    EXPECT_EQ(opened, (QStringList{member.id(), owner.id()})) << "the name, then the mention, open the cards";

    // The sticker stands as the sticker.
    EXPECT_TRUE(until([&] {
        QWidget *box = shownIn(owner.window, QStringLiteral("dialup-") + stickerId);
        return box && box->findChild<quorvel::SpaceSticker *>(QStringLiteral("dialup-sticker"));
    })) << "no sticker in the transcript";
    settle(shot->clock);
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-dialup-lines"), owner.window);

    // The line's menu: the snooze and the report among its choices.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), line->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(shownIn(owner.window, QStringLiteral("dialup-") + id), &menu);
    ASSERT_TRUE(until([&] { return sheetIn(owner.window) != nullptr; }));
    QStringList labels;
    for (auto *row : sheetIn(owner.window)->rows())
        labels << row->semanticLabel();
    const auto at = [&](const QString &label) {
        for (int i = 0; i < labels.size(); ++i)
            if (labels[i].startsWith(label))
                return i;
        return -1;
    };
    EXPECT_GE(at(QStringLiteral("Snooze")), 0) << labels.join(u'|').toStdString();
    EXPECT_GE(at(QStringLiteral("Report")), 0) << labels.join(u'|').toStdString();
    EXPECT_LT(at(QStringLiteral("Snooze")), at(QStringLiteral("Report")));
}

// Under the retro chrome the owner joins the member in "Lounge": the space's
// title bar holds its pressable title and its buttons in the bar's bands,
// the list's search field sits in a sunken well, and the call's faces
// ripple with the tone the call hears.
TEST_F(SpaceCallWalk, UnderTheRetroChromeTheBarHasBandsTheSearchAWellAndTheCallsFacesRipple) {
    owner.rc.state.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    ASSERT_NO_FATAL_FAILURE(retroOn(owner, QStringLiteral("light")));
    const auto inside = [](QWidget *w, auto test) {
        for (QWidget *up = w; up; up = up->parentWidget())
            if (test(up))
                return true;
        return false;
    };
    QWidget *search = shownIn(owner.window, QStringLiteral("conversations-search"));
    ASSERT_NE(search, nullptr) << "no search field over the owner's list";
    EXPECT_TRUE(inside(search, [](QWidget *up) { return qobject_cast<quorvel::kit::DialupWell *>(up) != nullptr; }))
        << "the list's search field stands in no well";
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    auto *bar = qobject_cast<brisomar::TitleBar *>(shownIn(owner.window, QStringLiteral("page-title-bar")));
    ASSERT_NE(bar, nullptr) << "no retro title bar over the space";
    auto *press = bar->findChild<brisomar::PressTitle *>();
    ASSERT_NE(press, nullptr);
    EXPECT_TRUE(inside(press, [](QWidget *up) { return qobject_cast<brisomar::DialupBand *>(up) != nullptr; }));
    ASSERT_GE(bar->buttons().size(), 2);
    for (QWidget *b : bar->buttons())
        EXPECT_TRUE(qobject_cast<brisomar::TitleBarButton *>(b) || qobject_cast<brisomar::DialupBand *>(b))
            << b->objectName().toStdString();

    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    ASSERT_NO_FATAL_FAILURE(pressJoin(owner));
    // The call's people stand in the call's own design, round faces that
    // ripple with the levels the call hears.
    const auto faceOf = [&]() -> quorvel::space_design::SpaceFace * {
        quorvel::space_design::CallPersonRow *row = personRow(owner, member.id());
        return row ? row->findChild<quorvel::space_design::SpaceFace *>() : nullptr;
    };
    EXPECT_TRUE(until([&] {
        quorvel::space_design::SpaceFace *f = faceOf();
        return f && f->shownLevel() > 0.04 && f->avatar()->ripples()->shown() > 0.05;
    })) << "the member's tone never rippled their face";
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        ASSERT_NO_FATAL_FAILURE(retroOn(owner, theme));
        stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-dialup-call-") + theme,
                                    owner.window);
    }
    owner.window->setLayoutDirection(Qt::RightToLeft);
    settle(shot->clock);
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-dialup-call-dark-rtl"), owner.window);
    owner.window->setLayoutDirection(Qt::LeftToRight);
}

// The member came into "Yard" from its link and turns the camera on: the
// owner's video tile of them, on the floor's videos, reads "mo (guest)",
// and their sheet says so.
TEST_F(SpaceCallWalk, AGuestFromTheLinkIsLabelledSoOnTheirVideoTile) {
    quorvel::VoiceChannel yard;
    ASSERT_NO_FATAL_FAILURE(makeShared(yard, QStringLiteral("Yard"), quorvel::SpaceKind::Open));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, yard));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    quorvel::VoiceSession *guest = member.voice->liveCall();
    ASSERT_NE(guest, nullptr);
    guest->setGuest(true);
    waitFor(guest->setVideo(true), 20000);
    const QString name = owner.voice->nameOf(member.id());
    const auto tile = [&]() -> quorvel::PersonTile * {
        for (auto *videos : owner.window->findChildren<quorvel::CallVideos *>())
            if (videos->isVisibleTo(owner.window))
                for (quorvel::PersonTile *t : videos->tiles())
                    if (t->person().id == member.id())
                        return t;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return tile() != nullptr; })) << "no video tile of the member on the owner's floor";
    EXPECT_TRUE(until([&] { return tile() && tile()->person().name == name + QStringLiteral(" (guest)"); }))
        << "the tile reads \"" << (tile() ? tile()->person().name.toStdString() : std::string()) << "\"";
    settle(shot->clock);
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-floor-guest-tile"), owner.window);
    QTest::mouseClick(tile(), Qt::LeftButton, {}, tile()->rect().center());
    EXPECT_TRUE(until([&] {
        QWidget *head = shownIn(owner.window, QStringLiteral("sheet-person"));
        if (!head)
            return false;
        for (auto *l : head->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Guest, from a link"))
                return true;
        return false;
    })) << "the member's sheet does not say they came from the link";
}

// "New space" in the Spaces place, a files space made there: its files page
// stands with a way back to the spaces, by its back control and by Escape.
TEST_F(SpaceCallWalk, AFilesSpaceMadeFromNewSpaceHasAWayBack) {
    owner.host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("voice-new-space")));
    ASSERT_TRUE(until([&] { return shownIn(owner.window, QStringLiteral("new-space-name")) != nullptr; }));
    auto *field = shownIn(owner.window, QStringLiteral("new-space-name"))->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Shelf"));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("space-kind-files")));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("new-space-make")));
    const auto filesPage = [&]() -> quorvel::FilesSpaceScreen * {
        for (auto *p : owner.window->findChildren<quorvel::FilesSpaceScreen *>())
            if (p->isVisibleTo(owner.window))
                return p;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return filesPage() != nullptr; })) << "no files page after \"Make the space\"";
    settle(shot->clock);
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-files-made"), owner.window);
    const auto backOf = [&]() -> brisomar::IconTap * {
        quorvel::FilesSpaceScreen *page = filesPage();
        if (page)
            for (auto *tap : page->findChildren<brisomar::IconTap *>())
                if (tap->isVisibleTo(owner.window) && tap->accessibleName() == QStringLiteral("Back"))
                    return tap;
        return nullptr;
    };
    const auto spacesShown = [&] { return shownIn(owner.window, QStringLiteral("voice-new-space")) != nullptr; };
    ASSERT_NE(backOf(), nullptr) << "no back control on the files page";
    QTest::mouseClick(backOf(), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return !filesPage() && spacesShown(); })) << "the back control leads nowhere";

    // Shown again, then Escape.
    for (const quorvel::VoiceChannel &c : owner.voice->channels())
        if (c.name == QStringLiteral("Shelf"))
            owner.voice->view(c);
    owner.host->shell()->go(QStringLiteral("voice"));
    ASSERT_TRUE(until([&] { return filesPage() != nullptr; }));
    owner.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.window));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : filesPage(), Qt::Key_Escape);
    EXPECT_TRUE(until([&] { return !filesPage() && spacesShown(); })) << "Escape leads nowhere";
}

// A voice space opened from its row in the wide window stands in the Spaces
// place beside the list: its back control and Escape lead to the spaces.
TEST_F(SpaceCallWalk, AViewedSpaceInTheWideSpacesPlaceHasAWayBack) {
    quorvel::VoiceChannel porch;
    ASSERT_NO_FATAL_FAILURE(makeShared(porch, QStringLiteral("Porch"), quorvel::SpaceKind::Voice));
    ASSERT_TRUE(owner.host->shell()->wide());
    ASSERT_NO_FATAL_FAILURE(openSpace(owner, porch));
    const auto backOf = [&]() -> brisomar::IconTap * {
        if (auto *p = page(owner, porch))
            for (auto *tap : p->findChildren<brisomar::IconTap *>())
                if (tap->isVisibleTo(owner.window) && tap->accessibleName() == QStringLiteral("Back"))
                    return tap;
        return nullptr;
    };
    const auto spacesShown = [&] { return shownIn(owner.window, QStringLiteral("voice-spaces-page")) != nullptr; };
    settle(shot->clock);
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-viewed-wide"), owner.window);
    ASSERT_NE(backOf(), nullptr) << "no back control on the space's page";
    QTest::mouseClick(backOf(), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return !page(owner, porch) && spacesShown(); })) << "the back control leads nowhere";
    EXPECT_FALSE(owner.voice->viewing());

    // Opened again, the message field pressed, then Escape: the field keeps
    // what it takes and the page goes back.
    ASSERT_NO_FATAL_FAILURE(openSpace(owner, porch));
    owner.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.window));
    quorvel::hangout_screen::SpaceComposer *composer = nullptr;
    ASSERT_TRUE(until([&] {
        composer = page(owner, porch) ? page(owner, porch)->findChild<quorvel::hangout_screen::SpaceComposer *>() : nullptr;
        return composer && composer->field()->isVisible();
    }));
    QTest::mouseClick(composer->field()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(composer->field()->hasFocus());
    QTest::keyClick(composer->field(), Qt::Key_Escape);
    EXPECT_TRUE(until([&] { return !page(owner, porch) && spacesShown(); })) << "Escape leads nowhere";
}

// A call space's chat on screen reads the space again on each change of
// the calls: a message its room told of unheard is read at the next change.
TEST_F(SpaceCallWalk, ACallSpaceOnScreenIsReadAgainWhenTheCallsChange) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    quorvel::HangoutRoom *mine = nullptr, *theirs = nullptr;
    ASSERT_TRUE(until([&] {
        mine = page(owner, lounge) ? page(owner, lounge)->room() : nullptr;
        theirs = page(member, lounge) ? page(member, lounge)->room() : nullptr;
        return mine && mine->joined() && theirs && theirs->joined();
    }));
    ASSERT_EQ(owner.voice->unreadIn(lounge), 0);
    {
        const QSignalBlocker unheard(mine);
        ASSERT_TRUE(theirs->send(QStringLiteral("Anyone here?")));
        ASSERT_TRUE(until([&] { return owner.voice->unreadIn(lounge) == 1; }));
    }
    EXPECT_TRUE(staysFalseWalking(shot->clock, [&] { return owner.voice->unreadIn(lounge) == 0; }, 300))
        << "read with no change at all";
    owner.voice->setSilenced(member.id(), true);
    EXPECT_TRUE(until([&] { return owner.voice->unreadIn(lounge) == 0; })) << "still unread after the calls changed";
}

// In the wide shell the thread of a message in "Porch" opens in the shell's
// side pane, its line marked open; Escape in the pane closes it again, and
// so does going to another space.
TEST_F(SpaceCallWalk, ASpacesThreadOpensInTheShellsSidePane) {
    quorvel::VoiceChannel porch;
    ASSERT_NO_FATAL_FAILURE(makeShared(porch, QStringLiteral("Porch"), quorvel::SpaceKind::Text));
    ASSERT_TRUE(owner.host->shell()->wide());
    ASSERT_NO_FATAL_FAILURE(openSpace(owner, porch));
    quorvel::HangoutRoom *room = nullptr;
    ASSERT_TRUE(until([&] {
        room = page(owner, porch) ? page(owner, porch)->room() : nullptr;
        return room && room->joined();
    }));
    ASSERT_TRUE(room->send(QStringLiteral("Who brings the tea?")));
    QString tea;
    ASSERT_TRUE(until([&] {
        for (const quorvel::HangoutMessage &m : room->messages())
            if (m.text == QStringLiteral("Who brings the tea?"))
                tea = m.id;
        return !tea.isEmpty();
    }));
    ASSERT_TRUE(room->send(QStringLiteral("I do"), {}, std::nullopt, tea));
    quorvel::conversation::ThreadLine *line = nullptr;
    const auto lineShown = [&] {
        line = qobject_cast<quorvel::conversation::ThreadLine *>(shownIn(owner.window, "thread-line-" + tea));
        return line != nullptr;
    };
    ASSERT_TRUE(until(lineShown));
    EXPECT_FALSE(line->inputs().isOpen);
    QTest::mouseClick(line, Qt::LeftButton, {}, line->card().center());
    settle(shot->clock);

    const QString id = "space:" + porch.seed + ":" + tea;
    quorvel::shell::AppShellState *shell = owner.host->shell();
    EXPECT_TRUE(until([&] { return shell->asideOpen().value_or(QString()) == id; }));
    auto *panel = qobject_cast<quorvel::hangout_screen::SpaceThreadPanel *>(shownIn(owner.window, "thread-panel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->view()->objectName() == "thread-" + tea);
    EXPECT_TRUE(until([&] { return panel->view()->lineCount() == 1; }));
    // Not beside the messages as well.
    auto *chat = page(owner, porch)->findChild<quorvel::hangout_screen::HangoutChat *>();
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->threadPanel());
    EXPECT_TRUE(until([&] { return lineShown() && line->inputs().isOpen; }));
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("space-thread-aside"), owner.window);

    auto *aside = panel->findChild<quorvel::conversation::ThreadAside *>();
    ASSERT_TRUE(aside);
    QTest::keyClick(aside, Qt::Key_Escape);
    EXPECT_TRUE(until([&] { return !shell->asideOpen(); }));
    EXPECT_TRUE(until([&] { return lineShown() && !line->inputs().isOpen; }));

    // Opened again, then another space: the old space's thread pane closes.
    QTest::mouseClick(line, Qt::LeftButton, {}, line->card().center());
    settle(shot->clock);
    ASSERT_TRUE(until([&] { return shell->asideOpen().value_or(QString()) == id; }));
    quorvel::VoiceChannel yard;
    ASSERT_NO_FATAL_FAILURE(makeShared(yard, QStringLiteral("Yard"), quorvel::SpaceKind::Text));
    ASSERT_NO_FATAL_FAILURE(openSpace(owner, yard));
    ASSERT_TRUE(until([&] { return page(owner, yard) != nullptr; }));
    EXPECT_TRUE(until([&] { return !shell->asideOpen(); })) << "Porch's thread stayed beside Yard";
}

// A group named by hand on the floor: a run of any white space in the name,
// the wide space of East Asian writing too, folds to one space on every floor.
TEST_F(SpaceCallWalk, AGroupNamedByHandFoldsEveryRunOfSpaces) {
    quorvel::VoiceChannel yard;
    ASSERT_NO_FATAL_FAILURE(makeShared(yard, QStringLiteral("Yard"), quorvel::SpaceKind::Open));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, yard));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    const auto floor = [](Walker &w) { return w.voice->openSpaces() ? w.voice->openSpaces()->current() : nullptr; };
    ASSERT_TRUE(until([&] { return floor(owner) && floor(member) && floor(member)->people().contains(owner.id()); }));
    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("open-new-group")));
    ASSERT_TRUE(until([&] { return sheetTitled(owner.window, QStringLiteral("New group here")); }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Name it yourself")));
    brisomar::BrisomarInput *field = nullptr;
    ASSERT_TRUE(until([&] {
        return (field = qobject_cast<brisomar::BrisomarInput *>(shownIn(owner.window, QStringLiteral("open-group-name-field")))) !=
               nullptr;
    }));
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    // Typed through the input method, as East Asian text comes.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("Tea\u3000\u3000time \u00A0 for\u2003all"));
    QApplication::sendEvent(field->lineEdit(), &typed);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle(shot->clock);
    for (Walker *w : {&owner, &member})
        EXPECT_TRUE(until([&] {
            for (const auto &g : floor(*w)->groups())
                if (g.name == QStringLiteral("Tea time for all"))
                    return true;
            return false;
        })) << w->rc.me().name.toStdString() << ": no \"Tea time for all\" among "
            << [&] {
                   QStringList names;
                   for (const auto &g : floor(*w)->groups())
                       names << g.name;
                   return names.join(u'|').toStdString();
               }();
}

// In the open space "Yard" the owner walks with D held: the others see the
// figure glide and hear the owner at another gain; "New group", "Game"
// labels all three floors; the member's words rise as a bubble for the
// others and are gone by 10.2 s.
TEST_F(SpaceCallWalk, TheYardsFloorWalksGroupsAndBubbles) {
    quorvel::VoiceChannel yard;
    ASSERT_NO_FATAL_FAILURE(makeShared(yard, QStringLiteral("Yard"), quorvel::SpaceKind::Open));
    for (Walker *w : {&owner, &admin, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, yard));
    for (Walker *w : {&owner, &admin, &member})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    const auto view = [&](Walker &w) -> quorvel::open_floor::OpenSpaceView * {
        for (auto *v : w.window->findChildren<quorvel::open_floor::OpenSpaceView *>())
            if (v->isVisibleTo(w.window))
                return v;
        return nullptr;
    };
    const auto floor = [](Walker &w) { return w.voice->openSpaces() ? w.voice->openSpaces()->current() : nullptr; };
    ASSERT_TRUE(until([&] {
        for (Walker *w : {&owner, &admin, &member})
            if (!view(*w) || !floor(*w))
                return false;
        return floor(admin)->people().contains(owner.id()) && floor(member)->people().contains(owner.id());
    })) << "a floor in every window";

    const double adminSaw = view(admin)->drawn().count(owner.id()) ? view(admin)->drawn().at(owner.id()).x() : 0;
    const double gainBefore = floor(admin)->gainOf(owner.id());
    quorvel::open_floor::OpenSpaceView *mine = view(owner);
    owner.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(owner.window));
    // Shown on joining, the floor has the keys.
    EXPECT_TRUE(mine->hasFocus()) << "the floor did not take the keys when it showed: "
                                  << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                                  : std::string("nothing"));
    mine->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(mine->hasFocus()) << "the floor takes the keys";
    const double startX = floor(owner)->placeOf(QStringLiteral("me")).at.x;
    // Away from the admin: the distance grows, so the gain must change (a
    // walk past them could end as far as it began).
    const double away = floor(admin)->placeOf(QStringLiteral("me")).at.x > startX ? -1 : 1;
    const Qt::Key key = away > 0 ? Qt::Key_D : Qt::Key_A;
    QTest::keyPress(mine, key);
    for (int i = 0; i < 90; ++i) {
        shot->clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QTest::keyRelease(mine, key);
    EXPECT_GT(away * (floor(owner)->placeOf(QStringLiteral("me")).at.x - startX), 100) << "the owner walked";
    EXPECT_TRUE(until([&] {
        const auto &drawn = view(admin)->drawn();
        return drawn.count(owner.id()) && away * (drawn.at(owner.id()).x() - adminSaw) > 50;
    })) << "the owner's figure glides on the admin's floor";
    EXPECT_TRUE(until([&] { return floor(admin)->gainOf(owner.id()) != gainBefore; })) << "the admin hears the owner at " << gainBefore;

    ASSERT_TRUE(pressIn(owner.window, shot->clock, QStringLiteral("open-new-group")));
    ASSERT_TRUE(until([&] { return sheetTitled(owner.window, QStringLiteral("New group here")); }));
    ASSERT_TRUE(chooseIn(owner.window, QStringLiteral("Game")));
    for (Walker *w : {&owner, &admin, &member})
        EXPECT_TRUE(until([&] {
            for (const auto &g : floor(*w)->groups())
                if (g.name == QStringLiteral("Game"))
                    return true;
            return false;
        })) << w->rc.me().name.toStdString() << ": no \"Game\" label";

    // The composer's send button stands only while there are words to say;
    // pressing it says them.
    QPlainTextEdit *say = view(member)->composer();
    ASSERT_NE(say, nullptr);
    const auto sendShown = [&] { return shownIn(view(member)->composerBox(), QStringLiteral("composer-send")) != nullptr; };
    EXPECT_FALSE(sendShown()) << "a send button over an empty composer";
    QTest::mouseClick(say, Qt::LeftButton);
    QTest::keyClicks(say, QStringLiteral("   "));
    settle(shot->clock);
    EXPECT_FALSE(sendShown()) << "a send button for blank words";
    QTest::keyClick(say, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(say, QStringLiteral("over here"));
    ASSERT_TRUE(until(sendShown)) << "no send button with words to say";
    for (int i = 0; i < 300 / 20; ++i) {
        shot->clock.advance(20);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    stelvane::testing::saveShot(member.window->grab().toImage(), QStringLiteral("open-floor-say"), member.window);
    ASSERT_TRUE(pressIn(view(member)->composerBox(), shot->clock, QStringLiteral("composer-send")));
    EXPECT_TRUE(until([&] { return say->toPlainText().isEmpty(); })) << "the said words stay in the field";
    const auto bubbled = [&](Walker &w) {
        for (const auto &b : view(w)->bubbles()->all())
            if (b.words == QStringLiteral("over here"))
                return true;
        return false;
    };
    for (Walker *w : {&owner, &admin})
        EXPECT_TRUE(until([&] { return bubbled(*w); })) << w->rc.me().name.toStdString() << ": no bubble";
    for (int i = 0; i < 10200 / 50; ++i) {
        shot->clock.advance(50);
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (Walker *w : {&owner, &admin})
        EXPECT_FALSE(bubbled(*w)) << w->rc.me().name.toStdString() << ": the bubble outlived 10.2 s";

    // A poor link to the member marks the member's figure on the owner's
    // floor with the amber badge at the face's lower start corner, 2 px out;
    // the owner's own figure never carries one; a fine link again drops it.
    stelvane::voice::RtcMedia *media = owner.voice->liveCall()->media;
    ASSERT_NE(media, nullptr);
    // The fast-forward above outran the member's sound; once it flows again
    // the link stands connected, and nothing of the call's own overrides
    // the link set below.
    ASSERT_TRUE(until([&] { return media->link(member.id()) == stelvane::voice::PeerLink::connected; }))
        << "the member's link never settled";
    const auto paintedOf = [&](const QString &id) -> std::optional<quorvel::open_floor::PaintedFigure> {
        view(owner)->repaint();
        for (const auto &f : view(owner)->painted())
            if (f.id == id)
                return f;
        return std::nullopt;
    };
    media->setLink(member.id(), stelvane::voice::PeerLink::poor);
    media->setLink(QStringLiteral("me"), stelvane::voice::PeerLink::failed);
    std::optional<quorvel::open_floor::PaintedFigure> marked;
    ASSERT_TRUE(until([&] {
        marked = paintedOf(member.id());
        return marked && marked->link == u"poor";
    })) << "no link badge on the member's figure";
    stelvane::testing::saveShot(owner.window->grab().toImage(), QStringLiteral("open-floor-link-badge"), owner.window);
    const double d = std::clamp(0.36 * marked->face.width(), 12.0, 20.0);
    EXPECT_DOUBLE_EQ(marked->badge.width(), d);
    EXPECT_DOUBLE_EQ(marked->badge.left(), marked->face.left() - 2);
    EXPECT_DOUBLE_EQ(marked->badge.bottom(), marked->face.bottom() + 2);
    // The disc's amber, where the figure stands within the view (a figure at
    // its edge may have its badge cut off).
    const QImage shown = view(owner)->grab().toImage();
    const QPointF rim = marked->badge.center() + QPointF(-d * 0.35, 0);
    const QPoint px(int(rim.x() * shown.devicePixelRatio()), int(rim.y() * shown.devicePixelRatio()));
    if (shown.rect().contains(px)) {
        const QColor amber = shown.pixelColor(px);
        EXPECT_GT(amber.red(), amber.blue() + 40) << "not amber: " << amber.name().toStdString();
    }
    EXPECT_TRUE(paintedOf(QStringLiteral("me")) && paintedOf(QStringLiteral("me"))->link.isEmpty());
    media->setLink(member.id(), stelvane::voice::PeerLink::connected);
    EXPECT_TRUE(until([&] {
        marked = paintedOf(member.id());
        return marked && marked->link.isEmpty();
    })) << "the badge stayed on a fine link";
}

// Long words said on the floor rise in a bubble of at most three lines, the
// last cut with an ellipsis, and stay inside their bubble.
TEST_F(SpaceCallWalk, LongWordsOnTheFloorStayInsideTheirBubble) {
    quorvel::VoiceChannel yard;
    ASSERT_NO_FATAL_FAILURE(makeShared(yard, QStringLiteral("Yard"), quorvel::SpaceKind::Open));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, yard));
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(pressJoin(*w));
    const auto view = [&](Walker &w) -> quorvel::open_floor::OpenSpaceView * {
        for (auto *v : w.window->findChildren<quorvel::open_floor::OpenSpaceView *>())
            if (v->isVisibleTo(w.window))
                return v;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return view(owner) && view(member) && view(member)->composer(); }));
    const QString said = QStringLiteral("Bring the blue blanket, the thermos with the ginger tea, two folding chairs, "
                                        "the kite we fixed on Sunday, a spare string for it, and the little radio that "
                                        "still plays the old station, because the evening is long");
    QPlainTextEdit *say = view(member)->composer();
    QTest::mouseClick(say, Qt::LeftButton);
    QTest::keyClicks(say, said);
    QTest::keyClick(say, Qt::Key_Return);
    std::optional<quorvel::open_floor::PaintedBubble> bubble;
    ASSERT_TRUE(until([&] {
        view(owner)->repaint();
        for (const auto &b : view(owner)->paintedBubbles())
            if (quorvel::HangoutRoom *room = owner.voice->heldHangout(yard))
                for (const auto &m : room->messages())
                    if (m.id == b.id && m.text == said)
                        bubble = b;
        return bubble.has_value();
    })) << "no bubble of the member's words on the owner's floor";
    EXPECT_TRUE(bubble->box.contains(bubble->words))
        << "words at " << bubble->words.bottom() << " below the bubble's foot at " << bubble->box.bottom();
    ASSERT_FALSE(bubble->lines.isEmpty());
    EXPECT_LE(bubble->lines.size(), 3);
    EXPECT_TRUE(bubble->lines.front().contains(QStringLiteral("  Bring"))) << bubble->lines.front().toStdString();
    EXPECT_TRUE(bubble->lines.back().endsWith(QStringLiteral("…"))) << bubble->lines.back().toStdString();
    reach::pictures(owner.window, owner.rc.state, reach::looks(), QStringLiteral("open-floor-long-bubble"));

    // With large words, either way round, the hint keeps clear of the
    // "New group" pill at the other end.
    owner.rc.state.setTextPercent(150);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        reach::turnDirection(owner.window, direction);
        settle(shot->clock);
        view(owner)->repaint();
        auto *pill = view(owner)->findChild<QWidget *>(QStringLiteral("open-new-group"));
        ASSERT_NE(pill, nullptr);
        const QRectF hint = view(owner)->hintBox();
        EXPECT_FALSE(hint.isEmpty()) << "no hint on an unwalked floor";
        EXPECT_FALSE(hint.intersects(QRectF(pill->geometry())))
            << (direction == Qt::RightToLeft ? "right to left" : "left to right") << ": the hint reaches "
            << hint.left() << "-" << hint.right() << " over the pill at " << pill->geometry().left() << "-"
            << pill->geometry().right();
    }
    owner.rc.state.setTextPercent(100);
    reach::turnDirection(owner.window, Qt::LeftToRight);
}


// The member records the call: the owner's page asks on the red banner, and
// a press of its "Include me" gives a light tap and counts the owner in.
TEST_F(SpaceCallWalk, AMembersRecordingAsksOnTheBannerWhoseButtonsTap) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    ASSERT_NO_FATAL_FAILURE(pressJoin(owner));
    ASSERT_TRUE(until([&] { return member.voice->liveCall()->member(owner.id()) && owner.voice->liveCall()->member(member.id()); }));
    QTemporaryDir kept;
    quorvel::CallRecorder recorder;
    recorder.setFolder(kept.path());
    ASSERT_TRUE(recorder.start(member.voice->liveCall()));
    const QString id = recorder.take()->id;
    const auto include = [&]() -> QAbstractButton * {
        for (auto *b : owner.window->findChildren<QAbstractButton *>(QStringLiteral("Include me")))
            if (b->isVisibleTo(owner.window) && b->parentWidget() && b->parentWidget()->objectName() == u"recording-ask")
                return b;
        return nullptr;
    };
    ASSERT_TRUE(until([&] { return include() != nullptr; })) << "the owner's page does not ask on the banner";
    int felt = 0;
    struct Feeling {
        int id;
        ~Feeling() { brisomar::removeFeedbackListener(id); }
    } feeling{brisomar::addFeedbackListener([&felt](const brisomar::FeedbackEvent &) { ++felt; })};
    QTest::mouseClick(include(), Qt::LeftButton, {}, include()->rect().center());
    EXPECT_EQ(felt, 1) << "the banner's button gave no tap";
    EXPECT_TRUE(until([&] { return owner.voice->liveCall()->consented.contains(id); })) << "the press did not count the owner in";
}

// In another language the banner says the member's recording in that
// language's order: the asking line, then after each press the line that
// says whether the owner's voice is in it, and its buttons.
TEST_F(SpaceCallWalk, AMembersRecordingIsToldInTheAppsWords) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    ASSERT_NO_FATAL_FAILURE(pressJoin(owner));
    ASSERT_TRUE(until([&] { return member.voice->liveCall()->member(owner.id()) && owner.voice->liveCall()->member(member.id()); }));
    const QHash<QString, QString> table{
        {QStringLiteral("{name} is recording this call. Include your voice?"),
         QStringLiteral("Enregistrement par {name} : inclure votre voix ?")},
        {QStringLiteral("{name} is recording · your voice is in it"),
         QStringLiteral("Votre voix est dans l'enregistrement de {name}")},
        {QStringLiteral("{name} is recording · your voice isn't in it"),
         QStringLiteral("Votre voix n'est pas dans l'enregistrement de {name}")},
        {QStringLiteral("Include me"), QStringLiteral("M'inclure")},
        {QStringLiteral("Leave me out"), QStringLiteral("Me laisser de côté")},
    };
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const std::shared_ptr<void> back(nullptr, [](void *) { stelvane::words::setTranslator({}); });
    QTemporaryDir kept;
    quorvel::CallRecorder recorder;
    recorder.setFolder(kept.path());
    ASSERT_TRUE(recorder.start(member.voice->liveCall()));
    const QString name = owner.voice->nameOf(member.id());
    ASSERT_FALSE(name.isEmpty());
    // The banner's shown line of key: its words and its buttons' words.
    const auto lineSays = [&](const QString &key) -> QStringList {
        for (auto *row : owner.window->findChildren<QWidget *>(key)) {
            if (!row->isVisibleTo(owner.window))
                continue;
            auto *text = row->findChild<quorvel::recordings::TwoLineText *>();
            QStringList says{text ? text->text() : QString()};
            for (auto *b : row->findChildren<QAbstractButton *>())
                says << b->text();
            return says;
        }
        return {};
    };
    const auto press = [&](const QString &key, const QString &button) {
        for (auto *row : owner.window->findChildren<QWidget *>(key))
            for (auto *b : row->findChildren<QAbstractButton *>(button))
                if (b->isVisibleTo(owner.window)) {
                    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                    return;
                }
        ADD_FAILURE() << "no " << button.toStdString() << " on " << key.toStdString();
    };
    const QStringList asking{QStringLiteral("Enregistrement par ") + name + QStringLiteral(" : inclure votre voix ?"),
                             QStringLiteral("Me laisser de côté"), QStringLiteral("M'inclure")};
    EXPECT_TRUE(until([&] { return lineSays(QStringLiteral("recording-ask")) == asking; }))
        << lineSays(QStringLiteral("recording-ask")).join(u'|').toStdString();
    press(QStringLiteral("recording-ask"), QStringLiteral("Include me"));
    const QStringList in{QStringLiteral("Votre voix est dans l'enregistrement de ") + name, QStringLiteral("Me laisser de côté")};
    EXPECT_TRUE(until([&] { return lineSays(QStringLiteral("recording-other")) == in; }))
        << lineSays(QStringLiteral("recording-other")).join(u'|').toStdString();
    press(QStringLiteral("recording-other"), QStringLiteral("Leave me out"));
    const QStringList out{QStringLiteral("Votre voix n'est pas dans l'enregistrement de ") + name, QStringLiteral("M'inclure")};
    EXPECT_TRUE(until([&] { return lineSays(QStringLiteral("recording-other")) == out; }))
        << lineSays(QStringLiteral("recording-other")).join(u'|').toStdString();
}

// The banner's buttons ring only for focus from the keyboard: a press of the
// pointer focuses "Include me" and draws it as before; Tab's focus rings it.
TEST_F(SpaceCallWalk, TheBannersButtonRingsOnlyForTheKeys) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    ASSERT_NO_FATAL_FAILURE(pressJoin(owner));
    ASSERT_TRUE(until([&] { return member.voice->liveCall()->member(owner.id()) && owner.voice->liveCall()->member(member.id()); }));
    QTemporaryDir kept;
    quorvel::CallRecorder recorder;
    recorder.setFolder(kept.path());
    ASSERT_TRUE(recorder.start(member.voice->liveCall()));
    QPointer<QAbstractButton> include;
    ASSERT_TRUE(until([&] {
        for (auto *b : owner.window->findChildren<QAbstractButton *>(QStringLiteral("Include me")))
            if (b->isVisibleTo(owner.window) && b->parentWidget() && b->parentWidget()->objectName() == u"recording-ask")
                include = b;
        return include != nullptr;
    })) << "the owner's page does not ask on the banner";
    owner.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.window));
    const QImage plain = include->grab().toImage();
    // Pressed and let go outside: focused, nothing runs, no ring.
    QTest::mousePress(include, Qt::LeftButton, {}, include->rect().center());
    ASSERT_TRUE(include->hasFocus());
    EXPECT_TRUE(include->grab().toImage() == plain) << "a press of the pointer drew the focus ring";
    QTest::mouseRelease(include, Qt::LeftButton, {}, QPoint(-20, -20));
    ASSERT_TRUE(include);
    // Back to "Leave me out" and on again by the keys.
    QTest::keyClick(include, Qt::Key_Backtab);
    ASSERT_FALSE(include->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(include->hasFocus());
    EXPECT_FALSE(include->grab().toImage() == plain) << "the keys' focus drew no ring";
}

// The fold grip under the banners: its focus ring comes from the keys alone.
TEST_F(SpaceCallWalk, TheBannersFoldGripRingsOnlyForTheKeys) {
    ASSERT_NO_FATAL_FAILURE(makeLounge());
    for (Walker *w : {&owner, &member})
        ASSERT_NO_FATAL_FAILURE(openSpace(*w, lounge));
    ASSERT_NO_FATAL_FAILURE(pressJoin(member));
    ASSERT_NO_FATAL_FAILURE(pressJoin(owner));
    ASSERT_TRUE(until([&] { return member.voice->liveCall()->member(owner.id()) && owner.voice->liveCall()->member(member.id()); }));
    QTemporaryDir kept;
    quorvel::CallRecorder recorder;
    recorder.setFolder(kept.path());
    ASSERT_TRUE(recorder.start(member.voice->liveCall()));
    QPointer<QWidget> grip;
    ASSERT_TRUE(until([&] {
        for (auto *g : owner.window->findChildren<QWidget *>(QStringLiteral("call-banners-grip")))
            if (g->isVisibleTo(owner.window))
                grip = g;
        return grip != nullptr;
    })) << "no fold grip under the recording's banner";
    owner.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.window));
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
    ASSERT_TRUE(grip->hasFocus());
    const QImage focused = grip->grab().toImage();
    grip->clearFocus();
    EXPECT_TRUE(grip->grab().toImage() == focused) << "a press of the pointer drew the focus ring";
    grip->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(grip, Qt::Key_Backtab);
    ASSERT_FALSE(grip->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(grip->hasFocus());
    EXPECT_FALSE(grip->grab().toImage() == focused) << "the keys' focus drew no ring";
    // Folded by the press, and open again by the pill.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->rect().center());
    QPointer<QWidget> pill;
    ASSERT_TRUE(until([&] {
        for (auto *g : owner.window->findChildren<QWidget *>(QStringLiteral("call-banners-folded")))
            if (g->isVisibleTo(owner.window))
                pill = g;
        return pill != nullptr;
    }));
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    EXPECT_TRUE(until([&] { return grip && grip->isVisibleTo(owner.window); }));
}
} // namespace
} // namespace stelvane::admin::walk
