// The conversation screen through the client's real root: a friend chat, a
// group the console may not write in, a thread still loading and an empty
// one, in light and dark, at 2x, at 150 % text and right to left
// (STELVANE_GALLERY_OUT).
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/client_window.h"
#include "quorvel_screens/looks/chat_background.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/look.h"
#include "quorvel_screens/conversation/composer/composer_field.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/conversation/pieces/report_sheet.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/chat_settings/settings_fixture.h"
#include "quorvel_screens/conversation/thread.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_selection.h"
#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "stelvane_admin/tests/common/app_root_shot.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_screens/spaces/space_live_bar.h"

#include <QContextMenuEvent>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <QApplication>
#include <QLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// A plain aggregate filled by position, here and again in the reactions test, so a field added or
// moved has to be matched in both places.
struct ConvLook {
    // Closes the file name of most shots, so two looks with one name would write to the same file.
    const char *name;
    const char *theme;
    // Passed to the window with the rest of the look; 2 in the row whose name says 2x, 1
    // elsewhere.
    double ratio;
    int textPercent;
    bool rtl;
};

// Tests that need a single look take the first row, so it should stay the plain one: light,
// unscaled, left to right. A row added here adds a set of shots to each test that walks the table.
const ConvLook kConvLooks[] = {
    {"light", "light", 1, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150", "light", 1, 150, false},
    {"dark-rtl", "dark", 1, 100, true},
};

// Runs the screen forward on the fake clock, with no real waiting: one call is 30 steps of 16 ms,
// so 480 ms of animation and timers. A test that needs a longer delay advances the clock itself
// first and then settles. The window also takes this function as its own way to settle when it
// opens a screen.
void settleConversation(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        // The order inside a step matters: the time moves first, the frames then draw for that
        // time, and the events those frames posted are handled before the next step.
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The store the screens read, with a friend chat and a group's thread.
struct ConvStore {
    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // calls are made on its files, and the phone follows because it is made on the calls; moving
    // one up would use a member not yet built.
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> calls = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{calls};
    // Kept in the store and not in a screen, so a scroll offset outlives the window that left it
    // and a second screen on the same store can find it.
    quorvel::conversation::ScrollMemory memory;
    std::shared_ptr<quorvel::testing::HeldGroupsPort> port = std::make_shared<quorvel::testing::HeldGroupsPort>();
    // A pointer because the groups can be built only at the end of the constructor, once the
    // port's list holds the group thread's id.
    std::unique_ptr<quorvel::Groups> groups;
    qint64 friendThread = 0, groupThread = 0;

    // Fills the store step by step, waiting for each write to finish before the next. When it
    // returns, both threads have their messages and ids, and the groups have started.
    ConvStore() {
        // The folder's files are loaded before the first text is written, so the texts below go
        // into a store that is ready.
        stelvane::testing::waitFor(calls->loadAgain());
        phone.setStandalone(true);
        // One moment for every window of the run, so that a turned window and
        // a fresh one show the same times.
        static const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // 26 hours back, 93,600,000 ms. That is longer than the longest day of a clock change (25
        // hours), so these texts fall on an earlier date whatever time the tests run, and the
        // friend thread spans more than one day.
        const qint64 yesterday = now - 26 * 3'600'000;
        // One counter for both directions. The texts get the ids g-1, o-2, g-3 and so on, so no
        // two share a number even without the prefix. The lambdas hold it by reference, which is
        // fine because they are called only inside this constructor.
        int n = 0;
        // Gives a text that came in, and returns once it has been stored, so the calls below take
        // effect in the order they are written.
        const auto in = [&](const QString &from, const QString &body, qint64 at) {
            stelvane::testing::waitFor(phone.netTextIn(from, body, at, QStringLiteral("g-%1").arg(++n)));
        };
        const auto out = [&](const QString &to, const QString &body, qint64 at, const QString &state) {
            stelvane::testing::waitFor(phone.netTextOut(to, body, at, QStringLiteral("o-%1").arg(++n), state));
        };
        in(QStringLiteral("@bob"), QStringLiteral("Are we still on for the ferry tomorrow?"), yesterday);
        out(QStringLiteral("@bob"), QStringLiteral("Yes! Nine sharp at the pier."), yesterday + 60'000, QStringLiteral("sent"));
        // Ten minutes ago, with the long message ten seconds after it: two texts from the same
        // person close together, against the day's gap before them.
        in(QStringLiteral("@bob"), QStringLiteral("Great."), now - 600'000);
        in(QStringLiteral("@bob"),
           QStringLiteral("I'll bring the thermos, [the map](https://ferry.example/map), the spare jumper you left last "
                          "time, and the sandwiches — unless the weather turns, in which case we take the bus and "
                          "forget the whole thing."),
           now - 590'000);
        out(QStringLiteral("@bob"), QStringLiteral("Perfect 👍"), now - 120'000, QStringLiteral("delivered"));
        // Asked for after the texts are in, so the id is that of the thread they made.
        friendThread = stelvane::testing::waitFor(phone.threadFor({QStringLiteral("@bob")}));
        in(QStringLiteral("@m1"), QStringLiteral("Who's bringing the tent?"), now - 900'000);
        in(QStringLiteral("@m1"), QStringLiteral("I have poles but no pegs."), now - 880'000);
        out(QStringLiteral("@m1"), QStringLiteral("Pegs are in my car."), now - 300'000, QStringLiteral("sent"));
        // To the phone this is a chat with @m1 alone. It becomes a group because the port's entry
        // below carries the same thread id, along with the group's name and members.
        groupThread = stelvane::testing::waitFor(phone.threadFor({QStringLiteral("@m1")}));
        port->groups = {quorvel::testing::heldGroup(groupThread, QStringLiteral("Weekend hikers"),
                                                    {QStringLiteral("Ann"), QStringLiteral("Bo")}, false, false)};
        // The port's list is filled before the groups are made on it and started, so the group is
        // there from the first read. Waiting for the start means a screen opened right after the
        // constructor already finds it.
        groups = std::make_unique<quorvel::Groups>(port);
        stelvane::testing::waitFor(groups->start());
    }
    // The result holds plain pointers into this store, so the store must outlive the screens that
    // use it; the tests declare it before the window for that reason. Each call returns a fresh
    // value, and a test may add a state, a background, voice or friends to its own without
    // touching another's.
    quorvel::conversation::ThreadServices services() {
        quorvel::conversation::ThreadServices s;
        s.phone = &phone;
        s.groups = groups.get();
        s.memory = &memory;
        // The chat's settings behind its header, as the window opens them.
        quorvel::PeopleServices people;
        people.phone = &phone;
        people.groups = groups.get();
        s.settingsPage = chatSettingsMaker(people);
        return s;
    }
};

// A phone link whose message reads never come: the screen stays loading.
class NoReads : public quorvel::SmsCalls {
public:
    // This is a coroutine, so the throw does not leave the call itself: it is kept in the task and
    // comes out where the task is awaited. Reading messages therefore fails, while other methods
    // finish at once with an empty value.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override {
        if (method == QLatin1String("messages"))
            throw stelvane::UserError(QStringLiteral("not yet"));
        co_return QVariant();
    }
};

// Two ways to open a window. With a home widget it is shown during construction; without one the
// test first changes the window's state and then calls open with the screen.
struct ConvRoot : client_gallery::AppRootShot {
    ConvRoot(const ConvLook &look, QSize s, QWidget *home) : AppRootShot(look, s, home, settleConversation, 2) {}
    // Opened later, once its state has what the shot needs.
    ConvRoot(const ConvLook &look, QSize s) : AppRootShot(look, s) {}
};

// Turns pairs of address and name into people. A null name becomes an absent one and not an empty
// string, so {"@zed", nullptr} gives a person known by the address alone. The two remaining fields
// are left absent.
QList<quorvel::Person> peopleOf(std::initializer_list<std::pair<const char *, const char *>> list) {
    QList<quorvel::Person> out;
    for (const auto &[address, name] : list)
        out << quorvel::Person{QString::fromUtf8(address),
                               name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt, std::nullopt,
                               std::nullopt};
    return out;
}

// The friend thread with Bob, on the store's services unless others are given.
quorvel::ThreadScreen *bobsThread(ConvStore &store, std::optional<quorvel::conversation::ThreadServices> services = {}) {
    // The services are taken from the store at the time of the call unless the caller passes its
    // own. The new screen is handed straight to a window; no test here deletes it.
    return new quorvel::ThreadScreen(
        quorvel::conversation::ThreadInputs{store.friendThread, peopleOf({{"@bob", "Bob Marchetti-Oyelaran"}}), QString(),
                                            false, {}},
        services ? *services : store.services());
}

// Four states in each look, with one window at a time: the inner blocks close a window before the
// next opens on the same store.
TEST(ConversationGallery, FriendGroupLoadingAndEmpty) {
    const stelvane::testing::ShotException spillPlaceholders(stelvane::testing::ShotRule::spill,
        "by design: the placeholder chat stands from the bottom up, as a chat scrolled to its end, its first placeholders running off the top", 2, "SkeletonChat#skeleton-chat");
    for (const ConvLook &look : kConvLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        // A fresh store for each look, so scroll offsets or messages left by one look cannot
        // change the shots of the next.
        ConvStore store;
        {
            auto *screen = bobsThread(store);
            ConvRoot g(look, {480, 720}, screen);
            // The messages are read asynchronously, so the screen starts out loading. This is an
            // assertion that ends the test, because a shot taken earlier would show placeholders
            // under the friend chat's name.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleConversation(g.clock);
            EXPECT_TRUE(screen->timeline()->isVisible());
            g.save(QStringLiteral("conversation-friend-%1").arg(suffix));
        }
        {
            auto *screen = new quorvel::ThreadScreen(
                quorvel::conversation::ThreadInputs{store.groupThread, peopleOf({{"@m1", "Ann"}, {"@m2", "Bo"}}),
                                                    QString(), false, {}},
                store.services());
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleConversation(g.clock);
            // The notice is looked up by object name. A missing one ends the test, since the next
            // line reads it; one that exists but is hidden is reported and the test goes on.
            const auto *closed = screen->findChild<QWidget *>(QStringLiteral("thread-closed"));
            ASSERT_NE(closed, nullptr);
            EXPECT_TRUE(closed->isVisible());
            g.save(QStringLiteral("conversation-group-%1").arg(suffix));
        }
        {
            // Declared before the window, like the store in the other blocks, so that it is
            // destroyed after the screen that points to it.
            quorvel::Sms never(std::make_shared<NoReads>());
            never.setStandalone(true);
            quorvel::conversation::ThreadServices s;
            s.phone = &never;
            // Thread 5 has no messages behind it and needs none: the read fails whatever thread is
            // asked for. The person has a phone number and no name.
            auto *screen = new quorvel::ThreadScreen(
                quorvel::conversation::ThreadInputs{5, peopleOf({{"+15551234567", nullptr}}), QString(), false, {}}, s);
            ConvRoot g(look, {480, 720}, screen);
            // Unlike the other blocks there is no wait here: the window has opened, and the screen
            // must still be loading.
            EXPECT_TRUE(screen->state().loading());
            g.save(QStringLiteral("conversation-loading-%1").arg(suffix));
        }
        {
            // Thread -1 stands for a chat not yet begun, so the person is all the screen has to go
            // on. Loading must still come to an end, which the wait below checks.
            auto *screen = new quorvel::ThreadScreen(
                quorvel::conversation::ThreadInputs{-1, peopleOf({{"@zed", nullptr}}), QString(), false, {}},
                store.services());
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleConversation(g.clock);
            g.save(QStringLiteral("conversation-hello-%1").arg(suffix));
        }
    }
}

// The header reached by Tab, with its settings button (a press opens the
// chat's settings), over a chat that wears the first preset background.
TEST(ConversationGallery, TheHeaderTakesTheFocusOverTheChatsBackground) {
    for (const ConvLook &look : kConvLooks) {
        ConvStore store;
        quorvel::AppState settings{store.phone};
        // The background is stored under a key made from the thread's id, with "preset:" and the
        // preset's id as the value. It is set before the screen is made, so the screen opens with
        // it and the shot does not depend on a later change.
        settings.set(quorvel::ChatBackground::threadKey(store.friendThread),
                     QStringLiteral("preset:") + quorvel::ChatBackground::presets().first().id);
        quorvel::conversation::ThreadServices services = store.services();
        services.state = &settings;
        services.background = chatBackgroundMaker(&settings);
        // The button is focused here but not pressed, so a bare widget is enough for the page
        // behind it. This replaces the real settings page that the store's services carry.
        services.settingsPage = [](qint64, QList<quorvel::Person>) -> QWidget * { return new QWidget; };
        auto *screen = bobsThread(store, services);
        ConvRoot g(look, {480, 720}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        auto *press = screen->findChild<QWidget *>(QStringLiteral("thread-header-press"));
        ASSERT_NE(press, nullptr);
        // Qt passes the reason along with the focus, and widgets use it to tell the keyboard from
        // the pointer. With a mouse reason the focus mark this shot is for might not be drawn.
        press->setFocus(Qt::TabFocusReason);
        settleConversation(g.clock);
        g.save(QStringLiteral("conversation-header-focus-%1").arg(QString::fromUtf8(look.name)));
    }
}

// A chat that wears one colour: its day heading and notices stand on their
// plates of the page's ground.
TEST(ConversationGallery, SmallWordsOverAChatOfOneColour) {
    for (const ConvLook &look : kConvLooks) {
        ConvStore store;
        quorvel::AppState settings{store.phone};
        // The same key as for a preset; the prefix of the value tells the kinds apart, here
        // "color:" followed by the colour itself.
        settings.set(quorvel::ChatBackground::threadKey(store.friendThread), QStringLiteral("color:#2F6F8F"));
        quorvel::conversation::ThreadServices services = store.services();
        services.state = &settings;
        services.background = chatBackgroundMaker(&settings);
        auto *screen = bobsThread(store, services);
        ConvRoot g(look, {480, 720}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleConversation(g.clock);
        // A single flat colour counts as a busy background too. This is the state in which the
        // small words get their plates, so the check fails even if nobody looks at the picture.
        EXPECT_TRUE(screen->state().busyBackground());
        g.save(QStringLiteral("conversation-busy-background-%1").arg(QString::fromUtf8(look.name)));
    }
}

// The window's font changed while a thread is open (another look's
// family): the message rows take it up like the rest of the window.
TEST(ConversationGallery, RowsFollowTheAppFont) {
    ConvStore store;
    auto *screen = bobsThread(store);
    ConvRoot g(kConvLooks[0], {480, 720}, screen);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
    // Starts from a copy of the window's font and replaces only the family, so the size stays and
    // a difference in the rows can come only from the family.
    QFont other = g.root->font();
    other.setFamilies({QStringLiteral("DejaVu Serif")});
    // Set on the root alone: Qt hands the font down to child widgets that have not chosen their
    // own. A row that fixes its family when it is made would keep the old one and fail below.
    g.root->setFont(other);
    settleConversation(g.clock);
    const auto rows = screen->findChildren<quorvel::conversation::bubbles::BubbleRow *>();
    ASSERT_FALSE(rows.isEmpty());
    // Both checks are needed. This loop shows that the rows agree with the screen, but they would
    // also agree if nothing had changed; the check after it shows that the screen took the new
    // family. QFont::family gives the family asked for, so the font need not be installed.
    for (const auto *row : rows)
        EXPECT_EQ(row->font().family().toStdString(), screen->font().family().toStdString()) << row->objectName().toStdString();
    EXPECT_EQ(screen->font().family().toStdString(), "DejaVu Serif");
}

// Scrolled up 500 px, left and opened again: the same offset and the arrow;
// three more from the friend show the badge 3.
TEST(ConversationGallery, TheSpotIsKeptAndNewOnesAreCounted) {
    const ConvLook &look = kConvLooks[0];
    ConvStore store;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 40; ++i)
        stelvane::testing::waitFor(store.phone.netTextIn(QStringLiteral("@cy"), QStringLiteral("Line %1 of the long talk").arg(i),
                                                         now - (40 - i) * 240'000, QStringLiteral("cy-%1").arg(i)));
    const qint64 thread = stelvane::testing::waitFor(store.phone.threadFor({QStringLiteral("@cy")}));
    // Makes a new screen on the same thread each time. The two screens share nothing but the
    // store, so what the second one remembers must have come through the store's scroll memory.
    const auto open = [&] {
        return new quorvel::ThreadScreen(
            quorvel::conversation::ThreadInputs{thread, peopleOf({{"@cy", "Cy"}}), QString(), false, {}}, store.services());
    };
    {
        auto *screen = open();
        ConvRoot g(look, {480, 720}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleConversation(g.clock);
        // Offsets count upward from the newest message: a fresh screen rests at 0, so scrolling by
        // 500 gives exactly 500.
        screen->timeline()->list()->scrollBy(500);
        settleConversation(g.clock);
        EXPECT_EQ(screen->timeline()->list()->pixels(), 500);
        EXPECT_FALSE(screen->timeline()->arrow()->isVisible()); // under the viewport, nothing new
        // The offset goes 500, 900, 500. The arrow is hidden at the first 500, appears by 900 and
        // is still there at the second 500, so whether it shows depends on the way there and not
        // on the offset alone. The last scroll also leaves the 500 that the memory is checked for.
        screen->timeline()->list()->scrollBy(400);
        settleConversation(g.clock);
        EXPECT_TRUE(screen->timeline()->arrow()->isVisible());
        screen->timeline()->list()->scrollBy(-400);
        settleConversation(g.clock);
        EXPECT_TRUE(screen->timeline()->arrow()->isVisible()); // shown until the end is reached
    }
    // Checked after the block has closed its window, so the offset is known to survive the screen.
    // The memory's key is "sms:" and the thread id. A missing entry ends the test here, because
    // the next line reads through it.
    ASSERT_TRUE(store.memory.of(QStringLiteral("sms:%1").arg(thread)));
    EXPECT_EQ(store.memory.of(QStringLiteral("sms:%1").arg(thread))->offset, 500);
    for (int i = 0; i < 3; ++i)
        stelvane::testing::waitFor(store.phone.netTextIn(QStringLiteral("@cy"), QStringLiteral("And %1 more").arg(i + 1),
                                                         now + i * 1000, QStringLiteral("cy-more-%1").arg(i)));
    auto *screen = open();
    ConvRoot g(look, {480, 720}, screen);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
    settleConversation(g.clock);
    // The new texts do not alter the remembered offset: it is still 500 from the end, and the
    // three are reported by the arrow instead.
    EXPECT_EQ(screen->timeline()->list()->pixels(), 500);
    EXPECT_TRUE(screen->timeline()->arrow()->isVisible());
    EXPECT_EQ(screen->timeline()->arrow()->count(), 3);
    // The badge is a number drawn in the arrow, so a screen reader needs it as words; this checks
    // that the two agree.
    EXPECT_EQ(screen->timeline()->arrow()->accessibleDescription(), QStringLiteral("3 new"));
    g.save(QStringLiteral("conversation-arrow-%1").arg(QString::fromUtf8(look.name)));
    // Under the bevelled chrome the arrow is the chrome's own button.
    auto *theme = g.root->findChild<brisomar::BrisomarTheme *>();
    ASSERT_TRUE(theme);
    // The attributes are given together, with the look's own theme named again, so that the preset
    // is the one thing meant to change.
    theme->setAttrs({{QStringLiteral("platform"), QStringLiteral("mobile")},
                     {QStringLiteral("theme"), QString::fromUtf8(look.theme)},
                     {QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
    settleConversation(g.clock);
    g.save(QStringLiteral("conversation-arrow-dialup-%1").arg(QString::fromUtf8(look.name)));
}

// Words dragged over with the pointer, from the first letter of the "Yes!"
// line to the last of the long message below it: the selection's wash over
// the bubbles. From letter to letter, every look and text size selects the
// same words, so a turned window is set beside a fresh one alike.
TEST(ConversationGallery, WordsSelectedAcrossBubbles) {
    for (const ConvLook &look : kConvLooks) {
        ConvStore store;
        auto *screen = bobsThread(store);
        ConvRoot g(look, {480, 720}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleConversation(g.clock);
        // Finds the text of the first visible message that begins with the given words. Rows
        // without a text are passed over, and null comes back when nothing matches, which the
        // assertion below catches.
        auto wordsOf = [&](const QString &start) -> quorvel::conversation::LinkedText * {
            for (auto *row : screen->findChildren<quorvel::conversation::bubbles::BubbleRow *>())
                if (row->isVisible() && row->input().message.body.startsWith(start) && row->text())
                    return row->text();
            return nullptr;
        };
        auto *from = wordsOf(QStringLiteral("Yes!"));
        auto *to = wordsOf(QStringLiteral("I'll bring"));
        ASSERT_TRUE(from && to);
        // Sends one mouse event to the widget the drag began in, even when the pointer is over
        // another bubble, because Qt gives the moves of a drag to the widget that was pressed. The
        // position is worked out afresh from the global point and may lie outside that widget.
        const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent e(type, from->mapFromGlobal(QPointF(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(from, &e);
        };
        const QPoint a = from->mapToGlobal(QPoint(1, 1));
        // The last pixel of the text is at width - 1 and height - 1, so taking off 2 keeps the
        // point inside by one pixel, as (1, 1) does at the other end.
        const QPoint b = to->mapToGlobal(QPoint(to->width() - 2, to->height() - 2));
        send(QEvent::MouseButtonPress, a, Qt::LeftButton);
        // A stop half way makes this a drag through the rows in between and not one jump from
        // press to end.
        send(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, b, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::NoButton);
        settleConversation(g.clock);
        const QString picked = screen->timeline()->list()->selection().selectedText();
        // The line break shows that the selection crossed from one bubble into another. "Great."
        // stands between the two ends, so a selection that took just the first and last bubble
        // fails the next check.
        EXPECT_TRUE(picked.contains(u'\n')) << picked.toStdString();
        EXPECT_TRUE(picked.contains(QStringLiteral("Great."))) << picked.toStdString();
        g.save(QStringLiteral("conversation-selection-%1").arg(QString::fromUtf8(look.name)));
    }
}

// Returns the index of the first message with exactly these words, or -1. Rows of other kinds,
// which are not messages, are passed over by their kind. The index is the one the timeline's boxOf
// takes, so it holds only as long as the rows do not change.
int convRowOf(const quorvel::ThreadScreen &screen, const QString &body) {
    const auto &rows = screen.timeline()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind == quorvel::conversation::TimelineRow::Kind::message && rows[i].message.body == body)
            return i;
    return -1;
}

// The joined screen: the composer replying with words in it, then the
// message popover opened by a secondary click on the newest message; and an
// empty thread's composer with a long draft.
TEST(ConversationGallery, TheComposerAndThePopoverOnTheScreen) {
    for (const ConvLook &look : kConvLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        ConvStore store;
        {
            auto *screen = bobsThread(store);
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleConversation(g.clock);
            const int great = convRowOf(*screen, QStringLiteral("Great."));
            ASSERT_GE(great, 0);
            // The reply needs the message itself, taken from the timeline's row, so the thread
            // must have loaded first.
            screen->sender()->startReply(screen->timeline()->rows()[great].message);
            screen->composer()->field()->setPlainText(QStringLiteral("See you at nine, by the ticket office"));
            settleConversation(g.clock);
            // The foot shows the whole field: nothing above squeezes it.
            const QWidget *field = screen->composer()->field();
            // The first check catches a field pushed below the screen's bottom edge, by mapping
            // its foot into the screen's coordinates. The second catches a composer squeezed to
            // less than the height it asks for, which the first alone would let through.
            EXPECT_LE(field->mapTo(screen, QPoint(0, field->height())).y(), screen->height());
            EXPECT_GE(screen->composer()->height(), screen->composer()->sizeHint().height());
            g.save(QStringLiteral("conversation-composer-%1").arg(suffix));

            const int newest = convRowOf(*screen, QStringLiteral("Perfect 👍"));
            ASSERT_GE(newest, 0);
            // The box may be absent, hence the assertion before it is read. It is in the
            // timeline's coordinates, while the event below has to be in those of the list's
            // viewport, so its centre is mapped across.
            const auto box = screen->timeline()->boxOf(newest);
            ASSERT_TRUE(box);
            QWidget *viewport = screen->timeline()->list()->viewport();
            const QPoint at = viewport->mapFrom(screen->timeline(), box->center());
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            // sendEvent returns after the event has been handled, so the navigator can be asked
            // for the popover straight away; the settling after it is for the shot.
            QApplication::sendEvent(viewport, &e);
            auto *nav = stelvane::view::Navigator::of(screen);
            ASSERT_TRUE(nav && nav->current());
            ASSERT_TRUE(qobject_cast<quorvel::conversation::MessagePopover *>(nav->current()->page()));
            settleConversation(g.clock);
            g.save(QStringLiteral("conversation-popover-%1").arg(suffix));
        }
        {
            auto *screen = new quorvel::ThreadScreen(
                quorvel::conversation::ThreadInputs{-1, peopleOf({{"@zed", nullptr}}), QString(), false, {}},
                store.services());
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            // Well over 160 characters, the most that one text message in the basic GSM alphabet
            // holds, so the draft has to count as several.
            screen->composer()->field()->setPlainText(
                QStringLiteral("A long first message that runs over several lines of the field, to see how the "
                               "composer grows with it and where the send button sits when it does, and then "
                               "some more words so that it needs more than one text to go out as one."));
            settleConversation(g.clock);
            g.save(QStringLiteral("conversation-long-draft-%1").arg(suffix));
        }
    }
}

// The message sheet from the hover bar's More: its reactions are circles
// 2.75 rem across on the third paper, a spacing step 1 apart, in a row a
// step 3 in from its start and top and a step 1 above its foot, which scrolls
// sideways when the sheet is narrower than the eleven; a circle held down
// grows to 1.25; right to left too.
TEST(ConversationSheet, TheReactionsOverAMessagesChoicesAreTheSheetsRow) {
    for (const bool rtl : {false, true}) {
        // Built here and not taken from the table, because the measurements below are in pixels
        // and hold at ratio 1 and 100 % text. Only the direction varies.
        const ConvLook look{"light", "light", 1, 100, rtl};
        ConvStore store;
        auto *screen = bobsThread(store);
        ConvRoot g(look, {480, 720}, screen);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        settleConversation(g.clock);
        const int great = convRowOf(*screen, QStringLiteral("Great."));
        ASSERT_GE(great, 0);
        const auto box = screen->timeline()->boxOf(great);
        ASSERT_TRUE(box);
        QWidget *viewport = screen->timeline()->list()->viewport();
        const QPoint at = viewport->mapFrom(screen->timeline(), box->center());
        // A move with no button held, which is what hovering is. It goes to the viewport, at the
        // centre of the message.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // The bar comes after the pointer has rested for a while, so the clock jumps 500 ms before
        // the usual 480 ms of frames.
        g.clock.advance(500);
        settleConversation(g.clock);
        ASSERT_TRUE(screen->timeline()->hover()->barShown());
        QWidget *more = nullptr;
        // The bar's buttons are told apart by their "label" property. If none says More, the
        // pointer stays null and the assertion stops the test before the click.
        for (QWidget *b : screen->timeline()->hover()->bar()->findChildren<QWidget *>())
            if (b->property("label").toString() == QLatin1String("More"))
                more = b;
        ASSERT_TRUE(more);
        QTest::mouseClick(more, Qt::LeftButton);
        settleConversation(g.clock);
        // Looked for from the window's root, since a sheet opens over the screen and need not be
        // among its children.
        auto *sheet = g.root->findChild<quorvel::kit::ChoiceSheet *>();
        ASSERT_TRUE(sheet);
        auto *row = sheet->findChild<quorvel::conversation::ReactionRow *>();
        ASSERT_TRUE(row);
        const QList<QWidget *> circles = row->buttons();
        ASSERT_EQ(circles.size(), 11);
        // A QScrollArea puts its content inside a viewport widget, so the area is two parents up
        // from the row. The cast gives null when the row sits in some other kind of widget.
        auto *scroll = qobject_cast<QScrollArea *>(row->parentWidget() ? row->parentWidget()->parentWidget() : nullptr);
        ASSERT_TRUE(scroll) << "the row does not scroll";
        // Eleven circles of 44 and ten steps of 4 make 524, and the inset of 12 brings it to 536:
        // more than the window's 480, so the row has to run past the viewport.
        EXPECT_LT(scroll->viewport()->width(), row->width()) << "the eleven fit the sheet";
        const QRect first = circles.first()->geometry(), second = circles[1]->geometry();
        // 2.75 rem at 16 px is 44 px.
        EXPECT_EQ(first.size(), QSize(44, 44));
        // The inset is measured from the side where reading starts. QRect::right is the last pixel
        // inside, one less than left + width, hence the extra 1: in a row 600 wide, a circle
        // ending at pixel 587 leaves 600 - 1 - 587 = 12.
        EXPECT_EQ(rtl ? row->width() - 1 - first.right() : first.left(), 12) << rtl;
        EXPECT_EQ(first.top(), 12);
        // With the inset above, the row is 12 + 44 + 4 = 60 px high.
        EXPECT_EQ(row->height() - 1 - first.bottom(), 4);
        // Left to right, the first circle covers pixels 12 to 55 and the second begins at 60, so
        // 60 - 1 - 55 = 4. Right to left the second lies to the left of the first, and the two
        // change places in the sum.
        EXPECT_EQ(rtl ? first.left() - 1 - second.right() : second.left() - 1 - first.right(), 4) << rtl;
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(row);
        ASSERT_TRUE(tk);
        // Inside the circle, beside the emoji: the third paper, not pointed at.
        const QImage face = circles[2]->grab().toImage();
        // The point is in the middle column, 12 % of the way down: at 44 px, int(5.28) is pixel 5,
        // inside the circle's edge and above the emoji.
        EXPECT_EQ(face.pixelColor(face.width() / 2, int(face.height() * 0.12)).name().toStdString(),
                  tk->color(QStringLiteral("app-paper-3")).name().toStdString());
        g.save(QStringLiteral("conversation-sheet-reactions-%1").arg(rtl ? "rtl" : "ltr"));
        // Held down, a circle grows to 1.25 over 120 ms: it fills the step
        // beside it, while the step between two others stays bare.
        const auto gapBefore = [&](int i) {
            // Reads the colour two pixels left of circle i, inside the 4 px step before it. At
            // 1.25 a 44 px circle becomes 55 px, 5.5 px more on either side, so the pressed circle
            // covers this point. It also works right to left, where the step on the left belongs
            // to the next circle.
            const QRect c = circles[i]->geometry();
            return row->grab().toImage().pixelColor(c.left() - 2, c.center().y()).name().toStdString();
        };
        // The step must differ from the circles' paper before the press; otherwise the check after
        // it would pass without a circle having grown.
        const std::string bare = gapBefore(6);
        ASSERT_NE(bare, tk->color(QStringLiteral("app-paper-3")).name().toStdString());
        QTest::mousePress(circles[2], Qt::LeftButton, {}, circles[2]->rect().center());
        // The 120 ms of the growth pass here, and the settling then draws the finished size. The
        // button is still down, so the circle stays large for the checks and the shot.
        g.clock.advance(120);
        settleConversation(g.clock);
        EXPECT_EQ(gapBefore(2), tk->color(QStringLiteral("app-paper-3")).name().toStdString()) << rtl;
        EXPECT_EQ(gapBefore(6), bare) << rtl;
        g.save(QStringLiteral("conversation-sheet-reactions-pressed-%1").arg(rtl ? "rtl" : "ltr"));
        QTest::mouseRelease(circles[2], Qt::LeftButton, {}, circles[2]->rect().center());
        settleConversation(g.clock);
    }
}

// The hover bar over a message, the report sheet from its menu, a group's
// header with its voice buttons, and the line look of the bevelled chrome.
TEST(ConversationGallery, HoverBarReportSheetGroupHeaderAndLines) {
    for (const ConvLook &look : kConvLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        ConvStore store;
        {
            quorvel::conversation::ThreadServices services = store.services();
            // Finishes at once and sends nothing, so the report sheet can be opened without a
            // server.
            services.sendReport = [](stelvane::Json) -> QCoro::Task<void> { co_return; };
            auto *screen = bobsThread(store, services);
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleConversation(g.clock);
            const int great = convRowOf(*screen, QStringLiteral("Great."));
            ASSERT_GE(great, 0);
            const auto box = screen->timeline()->boxOf(great);
            ASSERT_TRUE(box);
            QWidget *viewport = screen->timeline()->list()->viewport();
            const QPoint at = viewport->mapFrom(screen->timeline(), box->center());
            QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            g.clock.advance(500);
            settleConversation(g.clock);
            ASSERT_TRUE(screen->timeline()->hover()->barShown());
            g.save(QStringLiteral("conversation-hover-%1").arg(suffix));
            // More: the menu as a sheet, the reactions over its choices; Escape closes it.
            QWidget *more = nullptr;
            for (QWidget *b : screen->timeline()->hover()->bar()->findChildren<QWidget *>())
                if (b->property("label").toString() == QLatin1String("More"))
                    more = b;
            ASSERT_TRUE(more);
            QTest::mouseClick(more, Qt::LeftButton);
            settleConversation(g.clock);
            auto *sheet = g.root->findChild<quorvel::kit::ChoiceSheet *>();
            ASSERT_TRUE(sheet);
            EXPECT_TRUE(sheet->findChild<quorvel::conversation::ReactionRow *>());
            g.save(QStringLiteral("conversation-more-sheet-%1").arg(suffix));
            // A QPointer turns null when its widget is deleted, so it tells a sheet that is really
            // gone from one that is merely hidden.
            QPointer<QWidget> open(sheet);
            QTest::keyClick(sheet, Qt::Key_Escape);
            // The sheet may take some time to leave, so this gives it up to 40 rounds of 480 ms
            // and stops once it is deleted. Deferred deletions are sent by hand because no event
            // loop is running here, and processEvents can leave them waiting.
            for (int i = 0; i < 40 && open; ++i) {
                settleConversation(g.clock);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            ASSERT_FALSE(open);
            // The pointer has not left the message, so the bar is put away before the menu is
            // opened on the same spot.
            screen->timeline()->hover()->hideBar();

            QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &e);
            auto *nav = stelvane::view::Navigator::of(screen);
            ASSERT_TRUE(nav && nav->current());
            auto *pop = qobject_cast<quorvel::conversation::MessagePopover *>(nav->current()->page());
            ASSERT_TRUE(pop);
            // The action is copied out of the popover's request, because it is run after the
            // popover has closed and its choices may be gone.
            std::function<void()> report;
            for (const quorvel::kit::Choice &c : pop->request().choices)
                if (c.label == QLatin1String("Report"))
                    report = c.action;
            ASSERT_TRUE(report);
            QPointer<QWidget> popped(pop);
            pop->close();
            // Ends as soon as the popover is deleted or hidden; either is enough for the next
            // step.
            for (int i = 0; i < 40 && popped && popped->isVisible(); ++i) {
                settleConversation(g.clock);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            // Run only now, so that the page on top of the navigator below is the report sheet and
            // not the popover it came from.
            report();
            settleConversation(g.clock);
            ASSERT_TRUE(qobject_cast<quorvel::conversation::ReportSheet *>(nav->current()->page()));
            g.save(QStringLiteral("conversation-report-%1").arg(suffix));
        }
        {
            // Declared before the window, so it is still there when the screen that points to it
            // is destroyed.
            quorvel::Voice voice;
            quorvel::conversation::ThreadServices services = store.services();
            services.voice = &voice;
            services.liveBar = &quorvel::hangout_screen::liveBarOf;
            // No people are passed this time; the group is found by its thread id through the
            // groups service.
            auto *screen = new quorvel::ThreadScreen(
                quorvel::conversation::ThreadInputs{store.groupThread, {}, QString(), false, {}}, services);
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            settleConversation(g.clock);
            auto *join = screen->findChild<QWidget *>(QStringLiteral("thread-join-voice"));
            // isVisibleTo asks whether the button would show if the screen did, so the answer does
            // not depend on the window itself.
            ASSERT_TRUE(join && join->isVisibleTo(screen));
            g.save(QStringLiteral("conversation-group-header-%1").arg(suffix));
        }
        {
            auto *screen = bobsThread(store);
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            // The bevelled retro chrome's preset over the client's look.
            auto *theme = g.root->findChild<brisomar::BrisomarTheme *>();
            ASSERT_TRUE(theme);
            brisomar::TokenAttrs attrs{{QStringLiteral("platform"), QStringLiteral("mobile")},
                                       {QStringLiteral("theme"), QString::fromUtf8(look.theme)},
                                       {QStringLiteral("theme-preset"), QStringLiteral("dialup")}};
            // The preset is put on a thread that is already open, so the rows have to turn from
            // bubbles into lines in place. The next assertion makes sure they did before the shot
            // is taken.
            theme->setAttrs(attrs);
            settleConversation(g.clock);
            ASSERT_TRUE(screen->timeline()->lineLook());
            // The bevelled title bar keeps the header's buttons as the thread has them.
            for (const char *key : {"thread-dial", "call-friend", "thread-join-voice", "thread-call-group"})
                EXPECT_FALSE(screen->findChild<QWidget *>(QString::fromLatin1(key))->isVisibleTo(screen)) << key;
            g.save(QStringLiteral("conversation-lines-%1").arg(suffix));
        }
    }
}

// A friend writing while the user writes with markup, and a group's live
// voice bar across the top of its thread (one person with a long name, and
// three of four faces).
TEST(ConversationGallery, TypingLineLiveMarkupAndTheGroupsVoiceBar) {
    for (const ConvLook &look : kConvLooks) {
        const QString suffix = QString::fromUtf8(look.name);
        ConvStore store;
        {
            auto link = std::make_shared<quorvel::friends_testing::FakeFriendsLink>();
            quorvel::E2eState bob;
            bob.address = QStringLiteral("@bob");
            bob.state = QStringLiteral("on");
            bob.id = QString(32, u'b');
            bob.friendState = QStringLiteral("yes");
            // The link's list is filled before the friends start, so Bob is known as a friend by
            // the time the screen is made.
            link->list = {bob};
            quorvel::Friends friends(link);
            stelvane::testing::waitFor(friends.start());
            quorvel::Typing typing;
            quorvel::conversation::ThreadServices services = store.services();
            services.friends = &friends;
            services.typing = &typing;
            auto *screen = bobsThread(store, services);
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            // The key names the friend chat and the second argument who is writing in it. It is
            // told after the thread has loaded, as it would be in an open chat.
            typing.heard(quorvel::Typing::friendChat(QStringLiteral("@bob")), QStringLiteral("@bob"), true);
            quorvel::MarkdownEdit *field = screen->composer()->field();
            // Focus needs an active window. The keys then go in one at a time, so the markup is
            // read while it is being typed and not set as a finished text.
            QApplication::setActiveWindow(field->window());
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("**Nine** sharp, *not* `9:15`"));
            settleConversation(g.clock);
            auto *line = screen->findChild<quorvel::effects::TypingLine *>(QStringLiteral("thread-typing"));
            ASSERT_TRUE(line);
            EXPECT_TRUE(line->shows());
            // The name comes from the person given to the screen, since Bob's friend entry above
            // holds just his address. The ending is the single ellipsis character, not three full
            // stops.
            EXPECT_EQ(line->words(), QStringLiteral("Bob Marchetti-Oyelaran is typing\u2026"));
            g.save(QStringLiteral("conversation-typing-markup-%1").arg(suffix));
        }
        // One person and then four. The count goes into the file name, so the two shots of a look
        // stay apart.
        const QList<QStringList> rooms{{QStringLiteral("a1")},
                                       {QStringLiteral("a1"), QStringLiteral("b2"), QStringLiteral("c3"),
                                        QStringLiteral("d4")}};
        for (const QStringList &in : rooms) {
            quorvel::Voice voice;
            quorvel::conversation::ThreadServices services = store.services();
            services.voice = &voice;
            services.liveBar = &quorvel::hangout_screen::liveBarOf;
            auto *screen = new quorvel::ThreadScreen(
                quorvel::conversation::ThreadInputs{store.groupThread, {}, QString(), false, {}}, services);
            ConvRoot g(look, {480, 720}, screen);
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
            // The screen's own bar, on a spaces source with people in the room.
            auto *slot = screen->findChild<QWidget *>(QStringLiteral("thread-live-slot"));
            ASSERT_TRUE(slot);
            // Deleted on the spot and not later, so the slot is empty before the new bar goes in
            // and the two do not stand in the layout together. If the slot has no bar, deleting
            // null does nothing.
            delete slot->findChild<quorvel::hangout_screen::SpaceLiveBar *>();
            quorvel::hangout_screen::LiveBarSource source;
            // The ids are copied into the function, which then does not depend on the loop's
            // variable.
            source.inChannel = [in](const quorvel::VoiceChannel &) { return in; };
            // Only a1 has the long name, the case where the bar must fit a name too wide for it.
            source.nameOf = [](const QString &id) {
                return id == QLatin1String("a1") ? QStringLiteral("Annabelle Featherstonehaugh-Worthington")
                                                 : QStringLiteral("Someone");
            };
            auto *bar = new quorvel::hangout_screen::SpaceLiveBar(
                source, quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Weekend hikers")), {});
            // Adding the bar to the layout makes the slot its parent, so it is destroyed with the
            // screen.
            slot->layout()->addWidget(bar);
            settleConversation(g.clock);
            EXPECT_TRUE(bar->isVisible());
            g.save(QStringLiteral("conversation-voice-bar-%1-%2").arg(in.size()).arg(suffix));
        }
    }
}

} // namespace
} // namespace stelvane::admin
namespace stelvane::admin {
namespace {

// A change of look or text size while the user writes leaves the keyboard
// in the composer.
TEST(ConversationGallery, TheComposerKeepsTheKeyboardThroughAChangeOfLook) {
    const ConvLook &look = kConvLooks[0];
    ConvStore store;
    auto *screen = bobsThread(store);
    ConvRoot g(look, {480, 720}, screen);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
    settleConversation(g.clock);
    // The test does not focus the field itself: starting a reply has to move the keyboard there,
    // and the assertion below checks that before the look changes.
    screen->sender()->startReply(screen->timeline()->rows()[convRowOf(*screen, QStringLiteral("Great."))].message);
    settleConversation(g.clock);
    QWidget *field = screen->composer()->field();
    ASSERT_TRUE(field->hasFocus());
    // The changes add up: dark at 100 %, dark at 150 %, then light at 150 %. Each differs from the
    // state before it, so none is a change to the value already set.
    const std::function<void()> turns[] = {
        [&] { g.state.setTheme(QStringLiteral("dark")); },
        [&] { g.state.setTextPercent(150); },
        [&] { g.state.setTheme(QStringLiteral("light")); },
    };
    for (const auto &turn : turns) {
        turn();
        // The field found before the changes is asked again after each one, so the composer has to
        // live through them and not be made anew.
        settleConversation(g.clock);
        // On failure the message names the widget that has the keyboard instead, or says "nothing"
        // when no widget has it.
        EXPECT_TRUE(field->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
}


// The composer under the sharp look, its corners the look's: a draft with a
// word selected, in every shot look.
TEST(ConversationGallery, TheComposerInTheSharpLook) {
    for (const ConvLook &look : kConvLooks) {
        ConvStore store;
        auto *screen = bobsThread(store);
        // Opened in two steps: the look is set on the window's state first, so the screen is made
        // visible in it and does not have to change over.
        ConvRoot g(look, {480, 720});
        g.state.setLook(quorvel::Look(quorvel::Look::Sharp));
        g.open(screen, settleConversation, 2);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->state().loading(); }));
        QPlainTextEdit *field = screen->composer()->field();
        field->setPlainText(QStringLiteral("Corners of the look, and a word picked out"));
        QTextCursor c = field->textCursor();
        // Counted from 0, "the" begins at 11 and position 15 is just before "look", so the
        // selection is the three letters and the space after them. Other words in the draft need
        // other positions.
        c.setPosition(11);
        c.setPosition(15, QTextCursor::KeepAnchor);
        // textCursor returns a copy, so moving it changes nothing in the field until it is set
        // back.
        field->setTextCursor(c);
        // The field has the keyboard for the shot, so the selection is drawn as it is while
        // someone writes.
        field->setFocus(Qt::OtherFocusReason);
        settleConversation(g.clock);
        g.save(QStringLiteral("conversation-composer-sharp-%1").arg(QString::fromUtf8(look.name)));
    }
}

} // namespace
} // namespace stelvane::admin
