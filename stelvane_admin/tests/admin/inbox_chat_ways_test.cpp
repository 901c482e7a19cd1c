// What an outside chat opened from the client's list does by the user's
// path: a workspace hears that the user types, the retro look shows the
// replies of threads, and the chat's pieces take the look's own colours.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/kit/avatar.h"

#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "stelvane_base/words.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/files/picture_overlay.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "stelvane_admin/client_root.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace inbox_ways_tests {

using client_gallery::ClientShot;

// Runs the window for a stretch of fake time: 20 turns of 16 ms make 320 ms, and the 40 that some
// tests pass make 640 ms. The clock moves first so that a frame sees the new time, and Qt's events
// go out last so that what the frame posted is delivered before the next turn. Polling loops pass
// 1, which keeps the fake time they spend small.
void settleWays(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The console's own store, loaded, and the phone link on it.
struct WaysStore {
    // The order of these members matters. C++ builds them as declared, so the folder exists when
    // the store asks it for its files, and the store exists when the phone link takes it; they go
    // in the reverse order.
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{store};
    WaysStore() {
        // The load is waited for before the phone link is switched to standalone, so a test starts
        // with the store's data already read.
        testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
};

// The returned struct holds bare pointers, so the phone and the inbox must outlive the host and
// its window; the tests declare both before their ClientHost. Tests that need more, such as a
// handoff or a profile, set those fields on the returned value before they build the host.
ClientServices waysServices(quorvel::Sms &phone, quorvel::Inbox &inbox) {
    ClientServices services;
    services.phone = &phone;
    services.inbox = &inbox;
    return services;
}

// Clicks the list's row of that name once it shows, then waits for the chat.
quorvel::inbox_screens::InboxChatScreen *openByRow(QWidget *window, stelvane::FakeClock &clock, const QString &row) {
    // The result is null in three cases: the row never shows, no screen has the expected name, or
    // the screen does not finish loading. Callers therefore assert on it before using it. The
    // network must let the chat load; a test that holds it loading has to click the row by itself.
    quorvel::inbox_screens::InboxChatRow *found = nullptr;
    // Looks for the row in up to 200 turns of one frame, which is 3200 ms of fake time, and stops
    // at the first turn that finds it.
    for (int i = 0; i < 200 && !found; ++i) {
        settleWays(clock, 1);
        found = window->findChild<quorvel::inbox_screens::InboxChatRow *>(row);
    }
    if (!found)
        return nullptr;
    // The click lands at a fixed point 40 px in and 20 px down from the row's top left corner, so
    // the row has to be larger than that.
    QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(40, 20));
    settleWays(clock);
    // The screen of that chat: "inbox-<net>-<chat>" shows as "inbox:<net>:<chat>".
    const QString rest = row.mid(6);
    // Only the first dash after the prefix parts network from chat, so a chat id may have dashes.
    // "inbox-slack-T1-C1" loses its 6 leading characters and leaves "slack-T1-C1"; section 0 is
    // "slack", the rest from section 1 on is "T1-C1", and the name becomes "inbox:slack:T1-C1". A
    // network id with a dash in it would be split in the wrong place.
    const QString spot = QStringLiteral("inbox:") + rest.section(u'-', 0, 0) + u':' + rest.section(u'-', 1);
    // The lookup goes by object name, so it finds this chat's screen even if the window holds
    // another one. Having the screen is not enough: the wait on loaded() lets callers read its
    // rows straight away.
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>(spot);
    if (!screen || !testing::pumpUntil([&] { return screen->loaded(); }))
        return nullptr;
    return screen;
}

// The ops of one kind the stand-in helper heard on its input.
QList<stelvane::Json> heardOps(const QTemporaryDir &desk, const char *op) {
    // The whole file is read again on each call, which is what lets a test call this in a wait
    // until the op turns up. A file that can't be opened gives an empty list and no failure, so it
    // is also fit for asking before anything was written.
    QList<stelvane::Json> out;
    QFile f(desk.filePath(QStringLiteral("slack/stdin.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Each line is parsed by itself and kept only if it is an object whose "op" equals the one
    // asked for. Anything else is passed over, such as the empty piece that split leaves after a
    // last newline. The ops stay in the order in which they were heard.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const auto parsed = stelvane::parseJson(line);
        if (parsed && parsed->is_object() && parsed->value("op", std::string()) == op)
            out << *parsed;
    }
    return out;
}

// Goes through the real path of a key press: the field, the composer, the inbox and the helper
// process's input, which the rig keeps in a file. The test reads that file and not a counter in
// the app, so it shows what the workspace was really told.
TEST(InboxChatWays, TypingInAWorkspaceChannelTellsTheWorkspace) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    quorvel::inbox_screens_testing::SlackRig rig;
    quorvel::Inbox::Deps deps;
    // Ownership of the helper moves into the deps and from there into the inbox. The rig itself
    // stays alive beside it, because its desk folder is where heardOps reads.
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    // The host, its state, the store and the inbox are locals of the test, declared so that each
    // comes after what it points to. C++ destroys them in reverse, so the host goes before the
    // inbox and the services it uses.
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
    ASSERT_NE(list, nullptr);
    // The list is first put on this network's own tab, named "*inbox-" and the network's id, and
    // then searched for the row.
    list->setTab(QStringLiteral("*inbox-slack"));
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-slack-T1-C1"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->composer(), nullptr);
    // Opening a chat must not count as typing. Without this check, a signal sent on opening could
    // pass for the one that the keys cause below.
    EXPECT_TRUE(heardOps(rig.desk, "typing").isEmpty());
    QPlainTextEdit *field = screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hi"));
    // The signal travels through a file written outside the fake clock, so the wait polls the file
    // and passes its own limit of 10000 in place of the default used by the other waits.
    ASSERT_TRUE(testing::pumpUntil([&] { return !heardOps(rig.desk, "typing").isEmpty(); }, 10000));
    const QList<stelvane::Json> told = heardOps(rig.desk, "typing");
    // Two keys within 3 seconds: one signal, for this channel.
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().value("to", std::string()), "T1-C1");
    // The window is deleted by hand while everything it points to is still alive. Objects in it
    // that asked for deleteLater() would wait for the event loop, so their DeferredDelete events
    // are sent out here, for all receivers, before the locals go. The other tests end the same way
    // for the same reason.
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// The shipped sheet with declarations of a look over it.
brisomar::TokenSheetPtr waysSheetWith(const char *declarations) {
    // Works on a copy, since the shipped sheet is shared and a change to it would reach the tests
    // that run later.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
    for (brisomar::TokenRule r : brisomar::TokenSheet::parse(QString::fromUtf8(declarations)).rules) {
        // Each added rule gets the same high order number. Appending only puts a rule at the
        // list's end, so sort() has to run once after the loop to give the rules their place among
        // the shipped ones. The callers write :root five times in their selector, which in CSS
        // terms makes it more specific than a single :root.
        r.order = 100000;
        sheet->rules.append(r);
    }
    sheet->sort();
    return sheet;
}

// Ann's chat on the fake network, with a message and a reply in its thread.
quorvel::InboxChat annWithAThread(stelvane::FakeClock &clock, quorvel::inbox_screens_testing::ChatFake &net) {
    // With "now" as the clock's time, the chat is dated 60 s back, the root "r1" 180 s back and
    // the reply "r2" 120 s back, so the messages are stored oldest first. The chat is returned so
    // that callers can add messages under chat.id and time them from chat.at.
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 60000);
    net.chatList = {chat};
    quorvel::InboxMessage root = quorvel::inbox_screens_testing::chatMessage(QStringLiteral("r1"), QStringLiteral("lunch?"),
                                                                            chat.at.addSecs(-120), false);
    quorvel::InboxMessage reply = quorvel::inbox_screens_testing::chatMessage(QStringLiteral("r2"), QStringLiteral("at noon"),
                                                                             chat.at.addSecs(-60), true);
    // This field holds the id of the root message and is all that makes "r2" a reply; the root
    // leaves it unset.
    reply.thread = QStringLiteral("r1");
    net.messages[chat.id] = {root, reply};
    return chat;
}

// The same open chat is looked at twice, first in bubbles and then after the retro sheet is set on
// the running app. That also covers the switch itself, as the screen is not opened again in
// between.
TEST(InboxChatWays, TheRetroTranscriptShowsTheRepliesOfThreads) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    // The fake has to be filled before it is moved into the deps, since the owned pointer is null
    // from then on.
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    // Bubbles: the reply stands in its thread, under the root's thread line.
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("thread-line-r1")); }));
    // Two messages give one row here: the reply is reached through the root's thread line and has
    // no row of its own.
    EXPECT_EQ(screen->rows().size(), 1);
    // The widget that host.open() returns is also the app's root, which holds the theme. The cast
    // gives null for any other kind of widget, so it is asserted before the theme is touched.
    auto *app = qobject_cast<RovorirAdezizariApp *>(window);
    ASSERT_NE(app, nullptr);
    app->theme()->setSheet(waysSheetWith(":root:root:root:root:root { --app-chrome-style: bevel; }"));
    settleWays(shot.clock);
    // The transcript reads both, the reply after the message it answers.
    ASSERT_TRUE(testing::pumpUntil([&] {
        // pumpUntil is given a condition and no clock, so the condition moves the fake time
        // itself, one frame for each try. Without this the frames that rebuild the transcript
        // would not run.
        settleWays(shot.clock, 1);
        return screen->findChild<QWidget *>(QStringLiteral("r2")) != nullptr;
    }));
    ASSERT_EQ(screen->rows().size(), 2);
    // rows() starts with the newest message: the reply, dated 120 s back, comes before its root,
    // dated 180 s back. On the screen it stands below the root all the same.
    EXPECT_EQ(screen->rows().first().id, QStringLiteral("r2"));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("r2"))->isVisibleTo(window));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// Ann's chat holding one message with one media item.
quorvel::InboxChat annWithMedia(stelvane::FakeClock &clock, quorvel::inbox_screens_testing::ChatFake &net,
                                quorvel::InboxMedia media) {
    // The message "m1" has no words, so its media item stands alone in it. The chat is "c1" on
    // "bluesky", which the callers open as the row "inbox-bluesky-c1". The media is taken by value
    // and moved in.
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 60000);
    net.chatList = {chat};
    quorvel::InboxMessage m =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QString(), chat.at, false);
    m.media = {std::move(media)};
    net.messages[chat.id] = {m};
    return chat;
}

// A tap on the chat's media item, once its view shows.
bool tapMedia(quorvel::inbox_screens::InboxChatScreen *screen, stelvane::FakeClock &clock) {
    // Takes the first media view found under the screen, so it suits a chat with one media item. A
    // view that exists but is hidden counts as not found, and the search goes on for up to 200
    // frames. False means that nothing was tapped.
    quorvel::inbox_screens::InboxMediaView *view = nullptr;
    for (int i = 0; i < 200 && !view; ++i) {
        settleWays(clock, 1);
        view = screen->findChild<quorvel::inbox_screens::InboxMediaView *>();
        if (view && !view->isVisible())
            view = nullptr;
    }
    if (!view)
        return false;
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    // The 20 frames after the click give what the tap opens the time to be built, so callers can
    // look for it at once.
    settleWays(clock);
    return true;
}

TEST(InboxChatWays, APictureOpensInTheAppsPictureOverlay) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    // The folder is removed together with its files when this object goes. It is declared before
    // the inbox and the host, so the picture stays on disk for as long as the window may read it.
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("beach.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    // The item states the same 64 by 48 as the file just written. Its name is set apart from the
    // path, and it is the name that the overlay is expected to show as its title.
    quorvel::InboxMedia photo = quorvel::inbox_screens_testing::chatPhoto(7, 64, 48, path);
    photo.name = QStringLiteral("beach.png");
    annWithMedia(shot.clock, *owned, photo);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(tapMedia(screen, shot.clock));
    auto *overlay = window->findChild<quorvel::PictureOverlay *>();
    ASSERT_NE(overlay, nullptr) << "the picture did not open in the app";
    EXPECT_EQ(overlay->title(), QStringLiteral("beach.png"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(InboxChatWays, AVideoOpensInTheAppsPlayerAndFetchesItsFile) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    // The bare pointer is taken before the fake is moved into the inbox. It stays valid because
    // only the ownership moves, not the object, and the inbox outlives its uses below.
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxMedia video;
    // The item carries no path, so there is no file on disk to play and the app has to ask the
    // network for it. Its id 9 is the value that filesAsked must hold at the end.
    video.kind = QStringLiteral("video");
    video.id = 9;
    video.width = 640;
    video.height = 360;
    video.duration = 12;
    annWithMedia(shot.clock, *owned, video);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(tapMedia(screen, shot.clock));
    // The player opens at once and asks the network for the file.
    EXPECT_NE(window->findChild<quorvel::recordings::VideoScreen *>(), nullptr) << "the video did not open in the app";
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return net->filesAsked.contains(9);
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// Ann's bubble and the user's failed one in a chat with one person.
quorvel::InboxChat annAndAFailedReply(stelvane::FakeClock &clock, quorvel::inbox_screens_testing::ChatFake &net) {
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 60000);
    net.chatList = {chat};
    quorvel::InboxMessage failed =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("see you"), chat.at, true);
    // The helper sets up two failures that show in different places: this state marks the one
    // message, whose status row then turns to the danger colour, and the network's own failure
    // text below feeds the error line of the whole chat.
    failed.state = QStringLiteral("failed");
    net.messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i1"), QStringLiteral("lunch?"),
                                                                        chat.at.addSecs(-30), false),
                             failed};
    net.failure = QStringLiteral("Bluesky can't be reached just now.");
    return chat;
}

// Finds a bubble by the id of its message and skips hidden ones, so a bubble that was replaced but
// not yet deleted is not returned. It looks before it lets time pass, so a bubble already on show
// costs no frames; after 200 frames without one it gives null.
quorvel::inbox_screens::InboxBubble *bubbleOf(QWidget *screen, stelvane::FakeClock &clock, const QString &id) {
    for (int i = 0; i < 200; ++i) {
        for (auto *b : screen->findChildren<quorvel::inbox_screens::InboxBubble *>())
            if (b->message().id == id && b->isVisible())
                return b;
        settleWays(clock, 1);
    }
    return nullptr;
}

// Reads the text colour of the first label inside the widget. A null widget, or one without a
// label, gives an invalid colour, so a failed lookup shows as a failed comparison in the caller
// and not as a crash.
QColor labelInk(QWidget *text) {
    auto *label = text ? text->findChild<QLabel *>() : nullptr;
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

// Others' bubbles wear the look's own ground and rim, and what failed is in
// the look's danger colour, in dark too.
TEST(InboxChatWays, BubblesAndFailuresTakeTheLooksColoursInDark) {
    ClientShot shot({"dark", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annAndAFailedReply(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    // The chat's group flag is left unset, which is why both messages show as bubbles and can be
    // found by bubbleOf.
    quorvel::inbox_screens::InboxBubble *theirs = bubbleOf(screen, shot.clock, QStringLiteral("i1"));
    quorvel::inbox_screens::InboxBubble *mine = bubbleOf(screen, shot.clock, QStringLiteral("m1"));
    ASSERT_TRUE(theirs && mine);
    // The tokens are read from the bubble itself, so the colours expected below are those in force
    // where it is drawn and no colour value has to be written into the test.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(theirs);
    ASSERT_TRUE(t);
    // The first check ties the bubble to the shared rule for others' ground; the second ties that
    // rule to one token in the dark look. A change to the rule alone would pass the first and fail
    // the second.
    EXPECT_EQ(theirs->fill(), quorvel::backgrounds::theirBubble(*t, false));
    EXPECT_EQ(theirs->fill(), t->color(QStringLiteral("app-paper-3"))) << "dark looks raise others' bubbles a step";
    // The look's own rim for others' bubbles, as wide as it says.
    const std::optional<quorvel::backgrounds::Rim> lookRim = quorvel::backgrounds::theirRim(*t);
    // A look may have no rim for others' bubbles, and the optional is then empty; the bubble must
    // report a transparent rim in that case.
    EXPECT_EQ(theirs->rim(), lookRim ? lookRim->color : QColor(Qt::transparent));
    EXPECT_NE(theirs->rim(), t->color(QStringLiteral("app-ink-4")));
    const QColor danger = quorvel::kit::app_colors::danger(*t);
    EXPECT_EQ(labelInk(mine->findChild<QWidget *>(QStringLiteral("inbox-status-m1"))), danger);
    EXPECT_EQ(labelInk(screen->findChild<QWidget *>(QStringLiteral("inbox-error"))), danger);
    // A look with its own rim and square corners.
    auto *app = qobject_cast<RovorirAdezizariApp *>(window);
    ASSERT_NE(app, nullptr);
    app->theme()->setSheet(
        waysSheetWith(":root:root:root:root:root { --app-bubble-rim: #ff0000; --brisomar-radius-scale: 0; }"));
    settleWays(shot.clock);
    // The bubble is looked up again after the sheet changed, since the pointer found earlier may
    // belong to a bubble that has been replaced.
    theirs = bubbleOf(screen, shot.clock, QStringLiteral("i1"));
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->rim(), QColor(0xff, 0, 0));
    // With a rim colour given by the look the rim is 1.5 wide, and a radius scale of 0 brings both
    // the large and the small corner to 0.
    EXPECT_DOUBLE_EQ(theirs->rimWidth(), 1.5);
    EXPECT_DOUBLE_EQ(theirs->largeCorner(), 0);
    EXPECT_DOUBLE_EQ(theirs->smallCorner(), 0);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In a group chat a file row stands in a small bubble of the other side's kind.
TEST(InboxChatWays, AFileRowInAGroupIsFramedAsOthersBubbles) {
    ClientShot shot({"dark", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxMedia file;
    file.kind = QStringLiteral("file");
    file.id = 5;
    file.name = QStringLiteral("plan.pdf");
    file.size = 2000000;
    quorvel::InboxChat chat = annWithMedia(shot.clock, *owned, file);
    // annWithMedia has already stored the chat in the fake's list as a chat with one person.
    // Setting the flag on the returned copy changes nothing there, so the list is written again
    // with the changed chat, before the fake is moved.
    chat.group = true;
    owned->chatList = {chat};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    quorvel::inbox_screens::InboxMediaView *row = nullptr;
    // The row pointer is captured by reference and set anew on each try, so after the wait it
    // holds the view that was visible in the last one.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        row = screen->findChild<quorvel::inbox_screens::InboxMediaView *>();
        return row && row->isVisible();
    }));
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(row);
    ASSERT_TRUE(t);
    // The expected colours come from the same two functions as for a bubble in a chat with one
    // person, which keeps the file row's frame and others' bubbles in step.
    EXPECT_EQ(row->frameFill(), quorvel::backgrounds::theirBubble(*t, false));
    const std::optional<quorvel::backgrounds::Rim> lookRim = quorvel::backgrounds::theirRim(*t);
    EXPECT_EQ(row->frameRim(), lookRim ? lookRim->color : QColor(Qt::transparent));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A message that came by another way carries that way's mark in its status
// row, not the way's id as words.
TEST(InboxChatWays, TheWayAMessageCameIsAMarkInItsStatusRow) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::InboxMessage came =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("v1"), QStringLiteral("on my way"), chat.at, false);
    // The message is on the "bluesky" network but came by "telegram". That difference is what
    // calls for a mark; the message's id gives the mark its name, "via-v1".
    came.via = QStringLiteral("telegram");
    owned->messages[chat.id] = {came};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    quorvel::inbox_screens::InboxBubble *bubble = bubbleOf(screen, shot.clock, QStringLiteral("v1"));
    ASSERT_NE(bubble, nullptr);
    auto *mark = bubble->findChild<quorvel::inbox_screens::InboxMark *>(QStringLiteral("via-v1"));
    ASSERT_NE(mark, nullptr) << "no mark of the way";
    // isVisibleTo(window) tells whether the mark would show once the window does, so a mark that
    // is hidden itself, or sits in a hidden part, fails here.
    EXPECT_TRUE(mark->isVisibleTo(window));
    EXPECT_EQ(mark->height(), 12);
    auto *status = bubble->findChild<QWidget *>(QStringLiteral("inbox-status-v1"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->findChild<QLabel *>()->text().contains(QStringLiteral("telegram")));
    // The mark leads the words, 4 px before them.
    EXPECT_EQ(status->geometry().left() - mark->geometry().right() - 1, 4);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A table of the app's words in another language, for one test.
struct WaysGerman {
    // The translator is one for the whole process, so the table is tied to this object's life: the
    // destructor puts an empty function back and later tests read the plain words again. It should
    // be made before the window, so that words read while the window is built go through it as
    // well.
    WaysGerman() {
        stelvane::words::setTranslator([](const QString &text) {
            static const QHash<QString, QString> german{
                {QStringLiteral("Bluesky"), QStringLiteral("Blauhimmel")},
                {QStringLiteral("Signal"), QStringLiteral("Signal (de)")},
                {QStringLiteral("Nothing here"), QStringLiteral("Hier ist nichts")},
                {QStringLiteral("Jump to the newest message"), QStringLiteral("Zur neuesten Nachricht springen")},
                {QStringLiteral("Editing your message"), QStringLiteral("Du bearbeitest deine Nachricht")},
                {QStringLiteral("Delete every chat with {name}, on each app? This can't be undone."),
                 QStringLiteral("Jeden Chat mit {name} in jeder App löschen? Das lässt sich nicht rückgängig machen.")}};
            // A text that is not in the table comes back unchanged. The test leans on that when it
            // looks for the menu entry "Edit" by its English name. The text with {name} is looked
            // up with the placeholder still in it, so the name has to be filled in after the
            // translation.
            return german.value(text, text);
        });
    }
    ~WaysGerman() { stelvane::words::setTranslator({}); }
};

// Gives the last visible sheet in the order in which findChildren lists them, or null if none is
// open. Hidden sheets are skipped because one that was closed may still be waiting for its
// deletion.
quorvel::kit::ChoiceSheet *waysTopSheet(QWidget *window) {
    quorvel::kit::ChoiceSheet *top = nullptr;
    for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (s->isVisible())
            top = s;
    return top;
}

// Collects the texts of the sheet's labels, without the blank ones. The tests use it both to look
// for an exact text and to show in a failure message what the sheet really held.
QStringList waysSheetTexts(quorvel::kit::ChoiceSheet *sheet) {
    QStringList out;
    for (auto *l : sheet->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Sends the context menu event straight to the widget, without a mouse press before it. The point
// is given twice, in the widget's own and in global coordinates, and the two must name the same
// spot. sendEvent returns after the widget has handled it; the frames that follow let the sheet
// open.
void secondaryClick(QWidget *w, stelvane::FakeClock &clock) {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), w->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(w, &menu);
    settleWays(clock);
}

// A linked chat's places, its jump arrow and its delete question, an empty
// filtered chat and the edit bar speak the app's language.
TEST(InboxChatWays, TheChatsWordsGoThroughTheAppsTable) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    WaysGerman german;
    // These objects point at one another, so the order counts. The links come first, the merged
    // chats take the links and the phone, the inbox takes the merged chats, and useInbox() closes
    // the circle once the inbox exists.
    quorvel::ChatLinks links(&shot.state);
    quorvel::MergedChats::Deps linkedDeps;
    linkedDeps.links = &links;
    linkedDeps.phone = &own.phone;
    quorvel::MergedChats linked(std::move(linkedDeps));
    auto bluesky = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    auto signal = std::make_unique<quorvel::inbox_screens_testing::ChatFake>(QStringLiteral("signal"), QStringLiteral("Signal"));
    // Kept so that the filter can be changed on the fake later, after the inbox has taken it over.
    quorvel::inbox_screens_testing::ChatFake *sig = signal.get();
    quorvel::InboxChat ann;
    ann.network = QStringLiteral("bluesky");
    ann.id = QStringLiteral("c1");
    ann.title = QStringLiteral("Ann");
    ann.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    bluesky->chatList = {ann};
    bluesky->messages[ann.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("b1"), QStringLiteral("hi"),
                                                                            ann.at, true)};
    // Copying Ann's chat keeps her title, so both networks have a chat with the same person under
    // different ids. The times run 60, 120 and 180 s back for Ann on bluesky, Ann on signal and
    // Bo. Neither signal chat gets a message, which is what later makes Bo's chat an empty one.
    quorvel::InboxChat annThere = ann;
    annThere.network = QStringLiteral("signal");
    annThere.id = QStringLiteral("s1");
    annThere.at = ann.at.addSecs(-60);
    quorvel::InboxChat bo = ann;
    bo.network = QStringLiteral("signal");
    bo.id = QStringLiteral("s2");
    bo.title = QStringLiteral("Bo");
    bo.at = ann.at.addSecs(-120);
    signal->chatList = {annThere, bo};
    signal->filters = {{QStringLiteral("all"), QStringLiteral("All"), 0}, {QStringLiteral("files"), QStringLiteral("Files"), 0}};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(bluesky));
    deps.networks.push_back(std::move(signal));
    deps.linked = &linked;
    quorvel::Inbox inbox(std::move(deps));
    linked.useInbox(&inbox);
    // The link is made before the window opens, so the list shows the linked row from the start.
    // The id returned names that row, "inbox-linked-" and the id, and openByRow turns it into the
    // screen's name in the usual way.
    const QString person = links.link(quorvel::ChatLinks::chat(QStringLiteral("bluesky"), QStringLiteral("c1")),
                                      quorvel::ChatLinks::chat(QStringLiteral("signal"), QStringLiteral("s1")));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-linked-") + person);
    ASSERT_NE(screen, nullptr);
    // The subtitle names the networks of the linked chat, so it is searched for the translated
    // name and not compared as a whole.
    EXPECT_TRUE(screen->subtitle().contains(QStringLiteral("Blauhimmel"))) << screen->subtitle().toStdString();
    auto *arrow = screen->findChild<quorvel::conversation::JumpArrow *>();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->accessibleName().toStdString(), "Zur neuesten Nachricht springen");
    // Editing the user's own message, from its menu.
    ASSERT_FALSE(screen->rows().isEmpty());
    // The linked chat holds a single message, "b1", which is the user's own, so the first row is
    // the one that can be edited.
    quorvel::inbox_screens::InboxBubble *mine = bubbleOf(screen, shot.clock, screen->rows().first().id);
    ASSERT_NE(mine, nullptr) << screen->rows().first().id.toStdString();
    secondaryClick(mine, shot.clock);
    quorvel::kit::ChoiceSheet *menu = waysTopSheet(window);
    ASSERT_NE(menu, nullptr);
    // The entry is found by its label and not by a fixed position, so other entries may come
    // before it. The value -1 means that it was not found, and the failure then prints all the
    // texts of the menu.
    int edit = -1;
    for (int i = 0; i < menu->rows().size(); ++i)
        if (menu->rows()[i]->semanticLabel() == QStringLiteral("Edit"))
            edit = i;
    ASSERT_GE(edit, 0) << waysSheetTexts(menu).join(u'|').toStdString();
    menu->choose(edit);
    // 640 ms of fake time, so that the menu can close and the edit bar can open before the bar is
    // looked for.
    settleWays(shot.clock, 40);
    QWidget *bar = screen->findChild<QWidget *>(QStringLiteral("inbox-editing"));
    ASSERT_NE(bar, nullptr);
    QStringList barTexts;
    for (auto *l : bar->findChildren<QLabel *>())
        barTexts << l->text();
    EXPECT_TRUE(barTexts.contains(QStringLiteral("Du bearbeitest deine Nachricht"))) << barTexts.join(u'|').toStdString();
    // The linked row's delete asks in the app's language, with the name in it.
    quorvel::inbox_screens::InboxChatRow *row =
        window->findChild<quorvel::inbox_screens::InboxChatRow *>(QStringLiteral("inbox-linked-") + person);
    ASSERT_NE(row, nullptr);
    secondaryClick(row, shot.clock);
    quorvel::kit::ChoiceSheet *rowMenu = waysTopSheet(window);
    ASSERT_NE(rowMenu, nullptr);
    // Takes the last entry of the menu, so the test depends on the delete entry standing at the
    // end.
    rowMenu->choose(int(rowMenu->rows().size()) - 1);
    settleWays(shot.clock, 40);
    quorvel::kit::ChoiceSheet *question = waysTopSheet(window);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(waysSheetTexts(question).contains(
        QStringLiteral("Jeden Chat mit Ann in jeder App löschen? Das lässt sich nicht rückgängig machen.")))
        << waysSheetTexts(question).join(u'|').toStdString();
    // Escape leaves the question unanswered, so no chat is deleted, and the sheet is gone before
    // the list is used again.
    QTest::keyClick(question, Qt::Key_Escape);
    settleWays(shot.clock, 40);
    // Bo's empty chat under a filter other than "all".
    sig->filter = QStringLiteral("files");
    window->findChild<quorvel::conversation_list::ConversationsScreen *>()->setTab(QStringLiteral("*inbox-signal"));
    auto *empty = openByRow(window, shot.clock, QStringLiteral("inbox-signal-s2"));
    ASSERT_NE(empty, nullptr);
    QWidget *words = empty->findChild<QWidget *>(QStringLiteral("inbox-empty"));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->findChild<QLabel *>()->text(), QStringLiteral("Hier ist nichts"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// Counts one kind of signal among everything the recorder has kept since it was last cleared. The
// recorder is shared by the whole process, so a test must clear it just before the action it wants
// to count.
int playedOf(brisomar::HapticSignal signal) {
    int n = 0;
    for (const auto &p : brisomar::hapticRecorder().played())
        if (p.signal == signal)
            ++n;
    return n;
}

// Holding the header of a group opens its drawer, with a medium tick.
TEST(InboxChatWays, HoldingAGroupsHeaderOpensItsDrawerWithATick) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxMedia file;
    file.kind = QStringLiteral("file");
    file.id = 5;
    file.name = QStringLiteral("plan.pdf");
    quorvel::InboxChat chat = annWithMedia(shot.clock, *owned, file);
    chat.group = true;
    owned->chatList = {chat};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    // Cleared only now, so that ticks given while the window and the chat opened are not counted
    // with the one of the long press.
    brisomar::hapticRecorder().clear();
    // A long press on the header: nothing at 400 ms, the drawer at 500 ms.
    QWidget *header = screen->header();
    const QPoint at(header->width() / 2, header->height() / 2);
    QTest::mousePress(header, Qt::LeftButton, {}, at);
    // The press began at 0. Advancing 400 ms and running one frame brings the time to 416 ms,
    // still under the limit of 500; the next 100 ms bring it to 516 ms, past it. The button stays
    // down all the while and is let go only after a further 320 ms of frames.
    shot.clock.advance(400);
    settleWays(shot.clock, 1);
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("group-drawer")));
    shot.clock.advance(100);
    settleWays(shot.clock);
    QTest::mouseRelease(header, Qt::LeftButton, {}, at);
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        auto *drawer = window->findChild<QWidget *>(QStringLiteral("group-drawer"));
        return drawer && drawer->isVisible();
    })) << "the header's long press did not open the group";
    // Exactly one tick is expected: the long press must not fire again while the button is still
    // held after the drawer has opened.
    EXPECT_EQ(playedOf(brisomar::HapticSignal::mediumImpact), 1);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The message menu opens with a medium tick; its reaction circles and a
// media item answer a press with a light one.
TEST(InboxChatWays, TheMessageMenuAndItsReactionsAndMediaTick) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxMedia file;
    file.kind = QStringLiteral("file");
    file.id = 5;
    file.name = QStringLiteral("plan.pdf");
    annWithMedia(shot.clock, *owned, file);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientServices services = waysServices(own.phone, inbox);
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    quorvel::inbox_screens::InboxBubble *bubble = bubbleOf(screen, shot.clock, QStringLiteral("m1"));
    ASSERT_NE(bubble, nullptr);
    // Clearing here leaves the menu's own medium tick as the one to be counted next. Medium and
    // light ticks are counted apart, so the recorder need not be cleared again between the menu
    // and the reaction.
    brisomar::hapticRecorder().clear();
    secondaryClick(bubble, shot.clock);
    quorvel::kit::ChoiceSheet *menu = waysTopSheet(window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(playedOf(brisomar::HapticSignal::mediumImpact), 1) << "the menu opened without its tick";
    // A reaction's circle is named "react-" followed by the reaction itself, so the test picks it
    // by that and not by its place in the row.
    auto *circle = menu->findChild<QAbstractButton *>(QStringLiteral("react-👍"));
    ASSERT_NE(circle, nullptr);
    QTest::mouseClick(circle, Qt::LeftButton, {}, circle->rect().center());
    settleWays(shot.clock, 40);
    EXPECT_EQ(playedOf(brisomar::HapticSignal::lightImpact), 1) << "the reaction's circle gave no tick";
    // The fake writes down what it is asked as text: the verb, the chat, the message, the reaction
    // and whether it is put on. This shows that the press reached the network and did not end with
    // the tick.
    EXPECT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("react c1 m1 👍 on")); }));
    // The reaction has left one light tick behind, and the file gives a light one as well. Without
    // clearing in between, the count after the tap would be 2.
    brisomar::hapticRecorder().clear();
    ASSERT_TRUE(tapMedia(screen, shot.clock));
    EXPECT_EQ(playedOf(brisomar::HapticSignal::lightImpact), 1) << "the file gave no tick";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// The jump-to-latest control keeps the rail's room, 38 px from the end; in
// the retro frame it stands 14 px from the end and 12 px over the foot.
TEST(InboxChatWays, TheJumpControlTakesTheRetroFramesCorner) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    auto *arrow = screen->findChild<quorvel::conversation::JumpArrow *>();
    ASSERT_NE(arrow, nullptr);
    // The box, not the room round it for its shadow and badge.
    const auto box = [&] { return arrow->box().translated(arrow->pos()); };
    // right() is the last column inside the box, so one more is taken off. In a parent 600 px
    // wide, a box whose right() is 561 stands 600 - 561 - 1 = 38 px from the end. The foot is
    // measured in the same way with bottom().
    const auto fromEnd = [&] { return arrow->parentWidget()->width() - box().right() - 1; };
    const auto fromFoot = [&] { return arrow->parentWidget()->height() - box().bottom() - 1; };
    EXPECT_EQ(fromEnd(), 38);
    EXPECT_EQ(fromFoot(), 12);
    auto *app = qobject_cast<RovorirAdezizariApp *>(window);
    ASSERT_NE(app, nullptr);
    app->theme()->setSheet(waysSheetWith(":root:root:root:root:root { --app-chrome-style: bevel; }"));
    settleWays(shot.clock);
    // Changing the look moves the box towards the end, from 38 to 14, and leaves its 12 px over
    // the foot as they were.
    EXPECT_EQ(fromEnd(), 14);
    EXPECT_EQ(fromFoot(), 12);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A chat with Ann of sixty lines, a minute old.
void annWithSixtyLines(stelvane::FakeClock &clock, quorvel::inbox_screens_testing::ChatFake &net) {
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 60000);
    net.chatList = {chat};
    // Line i is dated one hour back plus i seconds, so the ids m0 to m59 run from oldest to newest
    // within one minute. Odd lines are the user's own and even ones are Ann's. Sixty lines are
    // there so that the list can scroll by more than the 1500 px that the arrow tests need.
    for (int i = 0; i < 60; ++i)
        net.messages[chat.id] << quorvel::inbox_screens_testing::chatMessage(
            QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i),
            QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 3600000 + i * 1000), i % 2);
}

// The placeholder chat of a group parts its bones by the look's spacing
// steps: a look with a wider second step sets each face bone that much
// before its bubble.
TEST(InboxChatWays, ThePlaceholderChatsGapsAreTheLooksSteps) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat hikers;
    hikers.network = QStringLiteral("bluesky");
    hikers.id = QStringLiteral("g1");
    hikers.title = QStringLiteral("Hikers");
    hikers.group = true;
    hikers.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {hikers};
    // Set before the fake is moved and the window opens, since the placeholder shows only while
    // the newest messages are still awaited.
    owned->holdNewest = true; // the chat stays loading
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *app = qobject_cast<RovorirAdezizariApp *>(window);
    ASSERT_NE(app, nullptr);
    app->theme()->setSheet(waysSheetWith(":root:root:root:root:root { --brisomar-space-2: 14px; }"));
    settleWays(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return (row = window->findChild<quorvel::inbox_screens::InboxChatRow *>(QStringLiteral("inbox-bluesky-g1"))) != nullptr;
    }));
    // The row is clicked by hand because openByRow waits for the chat to finish loading, and this
    // chat is kept from doing so; it would give null here.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    quorvel::inbox_screens::InboxChatScreen *screen = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return (screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>(QStringLiteral("inbox:bluesky:g1"))) != nullptr;
    }));
    quorvel::conversation::bubbles::SkeletonChat *bones = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        bones = screen->findChild<quorvel::conversation::bubbles::SkeletonChat *>(QStringLiteral("skeleton-chat"));
        // Waiting for the bones to be visible is not enough: their options must also say that the
        // chat is a group, as it is the group's form that sets a face bone before each incoming
        // bubble.
        return bones && bones->isVisible() && bones->options().group;
    }));
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(bones);
    ASSERT_TRUE(tokens);
    // Checks first that the look's 14 px reached the tokens. If the sheet had not taken hold, the
    // gaps below would be measured against a step that was never set.
    ASSERT_EQ(tokens->space(2), 14) << "the look's step";
    QList<int> gaps;
    for (auto *line : bones->findChildren<QHBoxLayout *>()) {
        // An incoming row: the round face bone, its gap, the bubble.
        if (line->count() < 3 || !qobject_cast<quorvel::kit::Bone *>(line->itemAt(0)->widget()))
            continue;
        if (QSpacerItem *gap = line->itemAt(1)->spacerItem())
            gaps << gap->sizeHint().width();
    }
    // Without this the loop that follows would pass on an empty list, for example if the rows were
    // laid out in another way and none was recognised.
    ASSERT_FALSE(gaps.isEmpty());
    for (int gap : gaps)
        EXPECT_EQ(gap, 14);
    // Lets the held load go and gives it some frames before the window is deleted, so the chat
    // does not end with a load still pending.
    net->holdNewest = false;
    settleWays(shot.clock);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The jump-to-latest arrow is felt: a touch on it gives a light tap.
TEST(InboxChatWays, TheJumpArrowTapsUnderATouch) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithSixtyLines(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    auto *arrow = screen->findChild<quorvel::conversation::JumpArrow *>();
    ASSERT_NE(arrow, nullptr);
    // The list's length is known only after its lines are laid out, so the test waits until there
    // is more than 1500 px to scroll. Jumping to 1500 then takes the list well away from its
    // latest message, which is what makes the arrow show.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return screen->list()->maxPixels() > 1500;
    }));
    screen->list()->jumpTo(1500);
    QPoint on;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        // Aims 22 px in from the arrow's left and 22 px up from its foot, given in the window's
        // coordinates. The wait ends when the arrow has fully faded in and is the topmost child at
        // that point, so the touch can't fall on something that lies over it.
        on = arrow->mapTo(window, QPoint(22, arrow->height() - 22));
        return arrow->isVisible() && arrow->opacity() == 1.0 && window->childAt(on) == arrow;
    }));
    // The device is static so that it is made once in the process and stays registered for as long
    // as Qt may refer to it.
    static QPointingDevice *finger = QTest::createTouchDevice();
    brisomar::hapticRecorder().clear();
    // Each touchEvent() call makes a temporary that sends its points when it is destroyed, at the
    // end of the statement. Press and release are therefore two statements and arrive as two
    // events, as from a real finger.
    QTest::touchEvent(window, finger).press(0, on, window);
    QTest::touchEvent(window, finger).release(0, on, window);
    settleWays(shot.clock);
    EXPECT_EQ(playedOf(brisomar::HapticSignal::lightImpact), 1) << "a touch on the arrow gave no tap";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The arrow's box stands on the look's second shadow: a look whose second
// shadow is red and 10 px down shows red under the box.
TEST(InboxChatWays, TheJumpArrowStandsOnTheLooksSecondShadow) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithSixtyLines(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    auto *app = qobject_cast<RovorirAdezizariApp *>(window);
    ASSERT_NE(app, nullptr);
    // In the order of a CSS shadow this is 0 px across, 10 px down, no blur, and red. Without blur
    // the strip under the box has one flat colour, so a single pixel can be compared exactly.
    app->theme()->setSheet(waysSheetWith(":root:root:root:root:root { --brisomar-shadow-2: 0 10px 0 #ff0000; }"));
    auto *arrow = screen->findChild<quorvel::conversation::JumpArrow *>();
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return screen->list()->maxPixels() > 1500;
    }));
    screen->list()->jumpTo(1500);
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        // The arrow grows as well as fades, so both have to be finished; otherwise the box
        // measured next might not be where the grabbed picture shows it.
        return arrow->isVisible() && arrow->opacity() == 1.0 && arrow->grown() == 1.0;
    }));
    const QRect box = arrow->box().translated(arrow->mapTo(window, QPoint()));
    const QImage shown = window->grab().toImage();
    // The box's last row is bottom(), and the shadow reaches 10 px further down, so the row at
    // bottom() + 6 lies inside the strip of shadow. The row at top() + 6 lies on the box itself
    // and must not be red, which shows that the box is drawn over its shadow.
    EXPECT_EQ(shown.pixelColor(box.center().x(), box.bottom() + 6).name().toStdString(), "#ff0000") << "under the box";
    EXPECT_NE(shown.pixelColor(box.center().x(), box.top() + 6).name().toStdString(), "#ff0000") << "on the box";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pointing hand shows over the arrow's box only: its shadow's room,
// where a press does nothing, keeps the cursor of what stands behind.
TEST(InboxChatWays, TheJumpArrowPointsOnlyOverItsBox) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithSixtyLines(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    auto *arrow = screen->findChild<quorvel::conversation::JumpArrow *>();
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return screen->list()->maxPixels() > 1500;
    }));
    screen->list()->jumpTo(1500);
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return arrow->isVisible() && arrow->opacity() == 1.0 && arrow->grown() == 1.0;
    }));
    const QRect box = arrow->box();
    // The point (1, 1) is used below as a spot in the shadow's room, so the box has to start
    // further in than that. Otherwise that point would be on the box and the test would check
    // something else.
    ASSERT_GT(box.left(), 1) << "no shadow room round the box";
    struct Spot {
        const char *where;
        QPoint at;
        bool hand;
    };
    // The spots go on the box, off it twice and back on again, so the cursor must change in both
    // directions. They are in the arrow's own coordinates and are mapped to the window one by one.
    for (const Spot &spot : {Spot{"on the box", box.center(), true}, Spot{"in the shadow's room", QPoint(1, 1), false},
                             Spot{"under the box", QPoint(box.center().x(), arrow->height() - 2), false},
                             Spot{"on the box again", box.center() + QPoint(0, 10), true}}) {
        const QPoint at = arrow->mapTo(window, spot.at);
        // The arrow's widget must be under the pointer at each spot, off the box as well. The
        // pointer thus never leaves the widget, and the cursor has to follow the position within
        // it.
        ASSERT_EQ(window->childAt(at), arrow) << spot.where;
        // The move is sent to the native window's handle, so that Qt finds the widget and updates
        // its hover state as it does for a real mouse, in place of handing the event to the arrow
        // directly.
        QTest::mouseMove(window->windowHandle(), at);
        settleWays(shot.clock, 1);
        EXPECT_EQ(arrow->cursor().shape() == Qt::PointingHandCursor, spot.hand) << spot.where;
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A text handed over for an outside chat is in its field when the chat
// opens, with the caret after it and the field ready for more.
TEST(InboxChatWays, AHandedOverTextTakesTheFocusWithIt) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientServices services = waysServices(own.phone, inbox);
    services.handoff = std::make_shared<quorvel::ComposerHandoff>();
    // The text is stored under a key made of "net", the network and the chat, and it is put there
    // before the host opens. The chat's screen has to find it by that key when it is built.
    services.handoff->put(QStringLiteral("net:bluesky:c1"), QStringLiteral("from the share sheet"));
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    // A widget can have the keyboard focus only in the active window, so without this the check of
    // hasFocus() further down could not pass.
    window->activateWindow();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QPlainTextEdit *field = screen->composer()->field();
    EXPECT_EQ(field->toPlainText(), u"from the share sheet");
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return field->hasFocus();
    })) << "the handed-over words wait in a field without the focus";
    // The caret must stand after the last character: the 20 characters of the text give position
    // 20. With the caret at 0 the user's next words would land before the text handed over.
    EXPECT_EQ(field->textCursor().position(), field->toPlainText().size());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// In the wide window a thread opens in the side pane framed as the thread
// pane: "Thread", the chat's title, and "Close the thread", which closes it.
TEST(InboxChatWays, AThreadOpensInTheThreadPaneBesideTheList) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QWidget *line = nullptr;
    // The thread line appears once the chat's messages have been laid out, so the test waits until
    // it is visible and only then clicks it.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        line = screen->findChild<QWidget *>(QStringLiteral("thread-line-r1"));
        return line && line->isVisible();
    }));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, line->height() / 2));
    settleWays(shot.clock, 40);
    // The pane is looked up by name first and cast afterwards, so a failure tells whether there
    // was no pane at all or a pane of another kind.
    ASSERT_NE(window->findChild<QWidget *>(QStringLiteral("thread-panel")), nullptr) << "no side pane opened";
    auto *pane = qobject_cast<quorvel::conversation::ThreadAside *>(window->findChild<QWidget *>(QStringLiteral("thread-panel")));
    ASSERT_NE(pane, nullptr) << "the thread is not framed as the thread pane";
    EXPECT_EQ(pane->title(), QStringLiteral("Ann"));
    auto *close = pane->findChild<brisomar::IconTap *>(QStringLiteral("thread-panel-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close the thread"));
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("inbox-thread-pane-light"), window);
    // The pane stays open while the theme turns dark and the layout turns right to left, so the
    // second picture shows how an open pane takes both changes. The direction is set back before
    // the close button is tried.
    shot.state.setTheme(QStringLiteral("dark"));
    window->setLayoutDirection(Qt::RightToLeft);
    settleWays(shot.clock, 40);
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("inbox-thread-pane-dark-rtl"), window);
    window->setLayoutDirection(Qt::LeftToRight);
    // A QPointer turns null when its widget is deleted. The wait can then accept either way of
    // closing, hidden or deleted, without touching a dead widget.
    QPointer<QWidget> shown = pane;
    close->click();
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return !shown || !shown->isVisible();
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// Under a root with replies stands the thread's card: the count, the
// newest reply's time, face, author and words; it is marked while the
// thread is open in the side pane.
TEST(InboxChatWays, AThreadsCardShowsItsNewestReplyAndWhetherItIsOpen) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    quorvel::conversation::ThreadLine *card = nullptr;
    // Finds the visible card, stores it in the outer variable and returns it, or sets that
    // variable to null after 100 frames. It is called again once the thread is open, because the
    // card may have been built anew by then and the earlier pointer must not be read.
    const auto cardNow = [&] {
        // The card on show: one made before may wait to be let go.
        for (int i = 0; i < 100; ++i) {
            for (auto *c : screen->findChildren<quorvel::conversation::ThreadLine *>(QStringLiteral("thread-line-r1")))
                if (c->isVisible())
                    return card = c;
            settleWays(shot.clock, 1);
        }
        return card = nullptr;
    };
    ASSERT_NE(cardNow(), nullptr) << "no thread card under the root";
    EXPECT_EQ(card->inputs().replyCount, 1);
    // The thread's one reply, "r2", is the user's own, so the author is given as "You" and not by
    // a name.
    EXPECT_EQ(card->inputs().newestWho, QStringLiteral("You"));
    EXPECT_EQ(card->inputs().newestWords, QStringLiteral("at noon"));
    EXPECT_TRUE(card->inputs().newestAt.isValid());
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("thread-age")));
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("inbox-face"))) << "no face of the newest reply's author";
    EXPECT_FALSE(card->inputs().isOpen);
    card->open();
    settleWays(shot.clock, 40);
    ASSERT_NE(window->findChild<QWidget *>(QStringLiteral("thread-panel")), nullptr);
    ASSERT_NE(cardNow(), nullptr);
    EXPECT_TRUE(card->inputs().isOpen) << "the open thread's card is not marked";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A tap on the message box's own ground, off its buttons, focuses the field;
// a press that moves 18 px or more does not.
TEST(InboxChatWays, ATapOnTheMessageBoxFocusesItsField) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    window->activateWindow();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QPlainTextEdit *field = screen->composer()->field();
    QWidget *box = screen->composer()->findChild<QWidget *>(QStringLiteral("composer-box"));
    ASSERT_NE(box, nullptr);
    // The point is 2 px in from the box's left edge at half its height. childAt() gives null when
    // no child covers it, which proves that the press meets the box itself and not the field or a
    // button.
    const QPoint ground(2, box->height() / 2);
    ASSERT_EQ(box->childAt(ground), nullptr) << "the point is not the box's own ground";
    // The focus is first taken away from the field and checked to be gone. The field may have it
    // from the opening of the chat, and both checks below would then say nothing about the press.
    screen->header()->setFocus(Qt::OtherFocusReason);
    field->clearFocus();
    ASSERT_FALSE(field->hasFocus());
    // A drag of 18 px leaves the focus where it was.
    QTest::mousePress(box, Qt::LeftButton, {}, ground);
    QTest::mouseRelease(box, Qt::LeftButton, {}, ground + QPoint(18, 0));
    settleWays(shot.clock, 2);
    EXPECT_FALSE(field->hasFocus());
    QTest::mousePress(box, Qt::LeftButton, {}, ground);
    QTest::mouseRelease(box, Qt::LeftButton, {}, ground + QPoint(17, 0));
    settleWays(shot.clock, 2);
    EXPECT_TRUE(field->hasFocus()) << "a tap on the box left the field without the focus";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// A new reply of the user's glides the open thread to its foot over 180 ms.
TEST(InboxChatWays, ANewReplyGlidesTheThreadToItsFoot) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annWithAThread(shot.clock, *owned);
    // The thirty replies are dated 50 to 21 s before chat.at, all after "r2", which is 60 s before
    // it, and so they are stored in the order of time. Together they make the thread longer than
    // the pane, which the test needs for scrolling.
    for (int i = 0; i < 30; ++i) {
        quorvel::InboxMessage more = quorvel::inbox_screens_testing::chatMessage(
            QStringLiteral("x%1").arg(i), QStringLiteral("reply %1").arg(i), chat.at.addSecs(-50 + i), i % 2 == 0);
        more.thread = QStringLiteral("r1");
        owned->messages[chat.id] << more;
    }
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QWidget *line = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        for (auto *l : screen->findChildren<QWidget *>(QStringLiteral("thread-line-r1")))
            if (l->isVisible())
                line = l;
        return line != nullptr;
    }));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, line->height() / 2));
    settleWays(shot.clock, 40);
    QWidget *pane = window->findChild<QWidget *>(QStringLiteral("thread-panel"));
    ASSERT_NE(pane, nullptr);
    auto *list = pane->findChild<QScrollArea *>(QStringLiteral("thread-list"));
    ASSERT_NE(list, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the thread is not long enough to scroll";
    // The thread is set at its foot first. A list that was already at the foot is the one that has
    // to follow the new reply.
    bar->setValue(bar->maximum());
    quorvel::InboxMessage mine = quorvel::inbox_screens_testing::chatMessage(QStringLiteral("x-new"), QStringLiteral("on my way"),
                                                                            chat.at.addSecs(30), true);
    mine.thread = QStringLiteral("r1");
    net->messages[chat.id] << mine;
    // Changing the fake's messages tells nobody; the screens read them again when the listeners
    // are called. The new reply is dated 30 s after chat.at, so it is the newest of the thread.
    net->notifyListeners();
    QApplication::processEvents();
    // Two frames are 32 ms, so a glide of 180 ms must still be on its way and the bar short of its
    // end. Twelve more frames bring the time to 224 ms, when it must have arrived.
    settleWays(shot.clock, 2);
    EXPECT_LT(bar->value(), bar->maximum()) << "the list jumped rather than glided";
    settleWays(shot.clock, 12);
    EXPECT_EQ(bar->value(), bar->maximum()) << "not at the foot 180 ms on";
    // A reply changed elsewhere while the list is read halfway keeps it there.
    const int halfway = bar->maximum() / 2;
    bar->setValue(halfway);
    // Index 5 is "reply 3", since "r1" and "r2" stand at 0 and 1 and "x0" begins at 2. Only the
    // text changes and no message is added, so there is nothing new to glide to.
    net->messages[chat.id][5].text = QStringLiteral("reply 3, changed");
    net->notifyListeners();
    // 320 ms, longer than a whole glide, so a movement that starts late would also be seen.
    settleWays(shot.clock, 20);
    EXPECT_EQ(bar->value(), halfway) << "the list fell away from where it was read";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In a thread a reply's picture opens as in the chat, and the "@" handle
// written in its words is a mention whose tap shows that person's card.
TEST(InboxChatWays, AThreadsRepliesOpenTheirPicturesAndMentions) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("dunes.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    ASSERT_TRUE(picture.save(path));
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annWithAThread(shot.clock, *owned);
    // This reply comes from the other side and holds both a mention in its words and a picture, so
    // one message serves for the two taps. It is dated 30 s before chat.at, which makes it the
    // newest of the thread.
    quorvel::InboxMessage shown = quorvel::inbox_screens_testing::chatMessage(QStringLiteral("r3"), QStringLiteral("ask @bo"),
                                                                             chat.at.addSecs(-30), false);
    shown.thread = QStringLiteral("r1");
    quorvel::InboxMedia photo = quorvel::inbox_screens_testing::chatPhoto(9, 64, 48, path);
    photo.name = QStringLiteral("dunes.png");
    shown.media = {photo};
    owned->messages[chat.id] << shown;
    // Turned on because the cards of people, opened below from the mention and from the sender's
    // name, belong to a network that shows profiles.
    owned->profiles = true;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QWidget *line = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        line = screen->findChild<QWidget *>(QStringLiteral("thread-line-r1"));
        return line && line->isVisible();
    }));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, line->height() / 2));
    settleWays(shot.clock, 40);
    QWidget *pane = window->findChild<QWidget *>(QStringLiteral("thread-panel"));
    ASSERT_NE(pane, nullptr);
    quorvel::inbox_screens::InboxMediaView *media = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        // The view is looked for inside the pane and not in the whole window, so that the tap is
        // on the reply's picture in the thread.
        settleWays(shot.clock, 1);
        media = pane->findChild<quorvel::inbox_screens::InboxMediaView *>();
        return media && media->isVisible();
    }));
    QTest::mouseClick(media, Qt::LeftButton, {}, media->rect().center());
    settleWays(shot.clock);
    auto *overlay = window->findChild<quorvel::PictureOverlay *>();
    ASSERT_NE(overlay, nullptr) << "the thread's picture did not open";
    EXPECT_EQ(overlay->title(), QStringLiteral("dunes.png"));
    auto *words = pane->findChild<quorvel::conversation::LinkedText *>(QStringLiteral("inbox-words-r3"));
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(words->reading().mentions.size(), 1u) << "the handle is no mention";
    EXPECT_EQ(words->reading().mentions.front().id, QStringLiteral("u:bo"));
    // tapAt() takes a position in the text and not a point on the screen. One past the mention's
    // start lies inside "@bo", away from the edge where the plain words end.
    words->tapAt(words->reading().mentions.front().start + 1);
    settleWays(shot.clock);
    quorvel::kit::ChoiceSheet *card = waysTopSheet(window);
    ASSERT_NE(card, nullptr) << "the mention opened nothing";
    EXPECT_NE(card->findChild<QWidget *>(QStringLiteral("person-card")), nullptr);
    EXPECT_TRUE(waysSheetTexts(card).contains(QStringLiteral("bo")));
    // The reply's sender, by name, on a network that shows profiles.
    QWidget *line3 = pane->findChild<QWidget *>(QStringLiteral("r3"));
    ASSERT_NE(line3, nullptr);
    QLabel *name = line3->findChild<QLabel *>(QStringLiteral("flat-line-name"));
    ASSERT_NE(name, nullptr);
    // The mention's card has not been closed, so a visible sheet alone would prove nothing about
    // the name. The number of sheets is taken before the click, and the click has to add one.
    const int sheets = int(window->findChildren<quorvel::kit::ChoiceSheet *>().size());
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    settleWays(shot.clock);
    EXPECT_GT(int(window->findChildren<quorvel::kit::ChoiceSheet *>().size()), sheets) << "the sender's name opened no card";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Holding a message half a second, on its words too, opens its menu, in a
// bubble and in a group's flat line; a shorter hold does not.
TEST(InboxChatWays, HoldingAMessageOpensItsMenu) {
    // Both forms get a whole app of their own, built and torn down inside the loop, so nothing of
    // the first run reaches the second. The trace names the form in which a check failed.
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "flat line" : "bubble");
        ClientShot shot({"light", 1, 100, {1100, 720}});
        WaysStore own;
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        quorvel::InboxChat chat;
        chat.network = QStringLiteral("bluesky");
        chat.id = QStringLiteral("c1");
        chat.title = QStringLiteral("Ann");
        chat.group = group;
        chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
        owned->chatList = {chat};
        owned->messages[chat.id] = {
            quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("hold these words"), chat.at, false)};
        quorvel::Inbox::Deps deps;
        deps.networks.push_back(std::move(owned));
        quorvel::Inbox inbox(std::move(deps));
        ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
        QWidget *window = host.open();
        settleWays(shot.clock);
        auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
        ASSERT_NE(screen, nullptr);
        QWidget *words = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleWays(shot.clock, 1);
            words = screen->findChild<QWidget *>(QStringLiteral("inbox-words-m1"));
            return words && words->isVisible();
        }));
        // The press goes to the widget of the words and not to the bubble or line round it, since
        // text that reacts to taps could keep the press to itself.
        const QPoint at(4, words->height() / 2);
        QTest::mousePress(words, Qt::LeftButton, {}, at);
        // The time stands at 416 ms at the first check and passes 500 ms at the second step, at
        // 516 ms.
        shot.clock.advance(400);
        settleWays(shot.clock, 1);
        EXPECT_EQ(waysTopSheet(window), nullptr) << "the menu opened before 500 ms";
        shot.clock.advance(100);
        settleWays(shot.clock);
        QTest::mouseRelease(words, Qt::LeftButton, {}, at);
        settleWays(shot.clock);
        quorvel::kit::ChoiceSheet *menu = waysTopSheet(window);
        // Asked for after the release, so the menu must also survive the button being let go; a
        // release taken as a tap outside would have closed it.
        ASSERT_NE(menu, nullptr) << "holding the message opened no menu";
        EXPECT_TRUE(waysSheetTexts(menu).contains(QStringLiteral("Copy")));
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The user's own face in a group's lines is named by the profile and
// follows a rename while the chat stays open.
TEST(InboxChatWays, TheUsersOwnFaceFollowsTheProfile) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    // The store comes before the profile that holds a pointer to it, so the profile is destroyed
    // first. Both are declared before the inbox and the host and therefore outlive the window,
    // which is given a pointer to the profile.
    struct {
        quorvel::MemoryMeStore store;
        quorvel::Me me;
    } profile;
    // The user name is put into the store before start(), so that the profile can read it there.
    // The functions passed to start() do nothing here: one returns null and the other ignores its
    // flag.
    profile.store.set(QStringLiteral("me_username"), QStringLiteral("mara"));
    profile.me.start(&profile.store, nullptr, [] { return nullptr; }, [](bool) {});
    profile.me.setProfile(QStringLiteral("Mara Quill"));
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Tea lovers");
    chat.group = true;
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::InboxMessage mine =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("kettle on"), chat.at, true);
    mine.from = QStringLiteral("did:me");
    owned->messages[chat.id] = {mine};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientServices services = waysServices(own.phone, inbox);
    services.me = &profile.me;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    // Gives the name that the first visible own face shows, or an empty text while there is none.
    // It searches again on each call, so it does not matter whether a rename changes the face or
    // replaces it.
    const auto faceName = [&]() -> QString {
        for (auto *face : screen->findChildren<quorvel::kit::Avatar *>(QStringLiteral("inbox-own-face")))
            if (face->isVisible() && !face->people().isEmpty())
                return face->people().first().name;
        return {};
    };
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return faceName() == QStringLiteral("Mara Quill");
    })) << "the face is named " << faceName().toStdString();
    // The chat is not opened again and no message changes, so the new name can reach the face only
    // through the profile itself.
    profile.me.setProfile(QStringLiteral("Mara Q. Lind"));
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        return faceName() == QStringLiteral("Mara Q. Lind");
    })) << "the face kept " << faceName().toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An open thread's composer follows the network: gone once it is signed
// out, back once it is signed in again.
TEST(InboxChatWays, AThreadsComposerFollowsTheSignIn) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    annWithAThread(shot.clock, *owned);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QWidget *line = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        line = screen->findChild<QWidget *>(QStringLiteral("thread-line-r1"));
        return line && line->isVisible();
    }));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(20, line->height() / 2));
    settleWays(shot.clock, 40);
    QWidget *pane = window->findChild<QWidget *>(QStringLiteral("thread-panel"));
    ASSERT_NE(pane, nullptr);
    // The search is limited to the pane, because the chat beside it has a composer of its own that
    // would otherwise be counted.
    const auto composerShown = [&] {
        for (auto *c : pane->findChildren<quorvel::inbox_screens::InboxComposer *>())
            if (c->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(composerShown());
    // The composer was shown before the loop, so signing out must take it away and signing in must
    // bring it back. The order matters: starting with ready would change nothing and prove
    // nothing.
    for (const quorvel::InboxState state : {quorvel::InboxState::signedOut, quorvel::InboxState::ready}) {
        net->shownState = state;
        net->notifyListeners();
        const bool ready = state == quorvel::InboxState::ready;
        EXPECT_TRUE(testing::pumpUntil([&] {
            settleWays(shot.clock, 1);
            return composerShown() == ready;
        })) << (ready ? "no composer once signed in again" : "the composer stayed after signing out");
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A network whose chat offers one pick over its composer.
class PickingNet : public quorvel::inbox_screens_testing::ChatFake {
public:
    // Builds the pick anew on each call. The value "b" names the option "Steady" as the current
    // one; the other two must show without a check.
    QList<quorvel::InboxPick> picksIn(const QString &) const override {
        quorvel::InboxPick pick;
        pick.id = QStringLiteral("model");
        pick.title = QStringLiteral("Model");
        pick.value = QStringLiteral("b");
        pick.options = {{QStringLiteral("a"), QStringLiteral("Swift")}, {QStringLiteral("b"), QStringLiteral("Steady")},
                        {QStringLiteral("c"), QStringLiteral("Deep")}};
        // The method is const, but the action has to write into the fake's list of requests, hence
        // the const_cast. The action may be kept by a menu for longer than the network lives, so
        // it holds a QPointer and does nothing once the network is gone.
        QPointer<PickingNet> self(const_cast<PickingNet *>(this));
        pick.action = [self](QString v) {
            if (self)
                self->asked << QStringLiteral("pick ") + v;
        };
        return {pick};
    }
};

// The pick's menu marks the current option with a check; the others show
// no mark of their own, only the check's room.
TEST(InboxChatWays, APicksMenuChecksOnlyTheCurrentOption) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<PickingNet>();
    PickingNet *net = owned.get();
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    owned->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("hi"), chat.at, false)};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    QAbstractButton *chip = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleWays(shot.clock, 1);
        chip = screen->findChild<QAbstractButton *>(QStringLiteral("inbox-pick-model"));
        return chip && chip->isVisible();
    }));
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    settleWays(shot.clock);
    quorvel::kit::ChoiceSheet *menu = waysTopSheet(window);
    ASSERT_NE(menu, nullptr);
    // Counts the icons in the whole menu: one check for three options. The other two have a room
    // 20 px wide in place of the icon, which keeps their titles in line with the checked one.
    EXPECT_EQ(menu->findChildren<brisomar::AppIcon *>().size(), 1) << "more than the current option is marked";
    const QList<QWidget *> rooms = menu->findChildren<QWidget *>(QStringLiteral("pick-unchecked"));
    ASSERT_EQ(rooms.size(), 2);
    for (QWidget *room : rooms)
        EXPECT_EQ(room->width(), 20);
    const auto rows = menu->rows();
    ASSERT_EQ(rows.size(), 3);
    // The third row is the option "c", titled "Deep", so the fake must note "pick c": the action
    // is given the option's id and not its title.
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, rows[2]->rect().center());
    settleWays(shot.clock);
    EXPECT_TRUE(net->asked.contains(QStringLiteral("pick c")));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In a chat with one person: a lone sticker still being sent is faded as
// a bubble would be, and a mention in a bubble's words opens its card.
TEST(InboxChatWays, ABubblesStickerFadesWhileSentAndItsMentionsOpen) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    WaysStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::InboxMessage words =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("w1"), QStringLiteral("ask @bo"), chat.at.addSecs(-30), false);
    quorvel::InboxMessage sticker =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("s1"), QString(), chat.at, true);
    quorvel::InboxMedia art;
    art.kind = QStringLiteral("sticker");
    art.id = 4;
    art.width = 128;
    art.height = 128;
    sticker.media = {art};
    // The state "sending" is what fades the sticker. The message has no words, so the sticker
    // stands alone, without a bubble's ground that could be faded in its place.
    sticker.state = QStringLiteral("sending");
    owned->messages[chat.id] = {words, sticker};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    quorvel::inbox_screens::InboxBubble *bubble = bubbleOf(screen, shot.clock, QStringLiteral("s1"));
    ASSERT_NE(bubble, nullptr);
    QWidget *content = bubble->findChild<QWidget *>(QStringLiteral("inbox-bubble-content"));
    ASSERT_NE(content, nullptr);
    // The fade is a graphics effect on the bubble's content and not a property of the bubble, so
    // it is read from there. A null effect would mean full opacity.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(content->graphicsEffect());
    ASSERT_NE(fade, nullptr) << "the sticker is not faded while it is sent";
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.6);
    quorvel::inbox_screens::InboxBubble *said = bubbleOf(screen, shot.clock, QStringLiteral("w1"));
    ASSERT_NE(said, nullptr);
    auto *linked = said->findChild<quorvel::conversation::LinkedText *>(QStringLiteral("inbox-words-w1"));
    ASSERT_NE(linked, nullptr);
    ASSERT_EQ(linked->reading().mentions.size(), 1u);
    linked->tapAt(linked->reading().mentions.front().start + 1);
    settleWays(shot.clock);
    quorvel::kit::ChoiceSheet *card = waysTopSheet(window);
    ASSERT_NE(card, nullptr) << "the bubble's mention opened nothing";
    EXPECT_NE(card->findChild<QWidget *>(QStringLiteral("person-card")), nullptr);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A network with the nine usual reactions.
class NineReactionsNet : public quorvel::inbox_screens_testing::ChatFake {
public:
    // The call names the base class, which turns off virtual dispatch and goes past the choices of
    // the fake it inherits from. The menu then offers the network's usual set, which the test
    // counts as nine.
    QStringList reactionChoices() const override { return quorvel::InboxNetwork::reactionChoices(); }
};

// In a narrow window the menu's nine reaction circles wrap into centred
// rows inside the sheet, none cut off.
TEST(InboxChatWays, TheMenusReactionCirclesWrapInANarrowWindow) {
    ClientShot shot({"light", 1, 100, {360, 720}});
    WaysStore own;
    auto owned = std::make_unique<NineReactionsNet>();
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    owned->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("hi"), chat.at, false)};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
    QWidget *window = host.open();
    // The size is set once more on the open window, so that its layout is narrow whatever size it
    // opened with. This comes before the chat is opened.
    window->resize(360, 720);
    settleWays(shot.clock);
    auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(screen, nullptr);
    quorvel::inbox_screens::InboxBubble *bubble = bubbleOf(screen, shot.clock, QStringLiteral("m1"));
    ASSERT_NE(bubble, nullptr);
    secondaryClick(bubble, shot.clock);
    quorvel::kit::ChoiceSheet *menu = waysTopSheet(window);
    ASSERT_NE(menu, nullptr);
    settleWays(shot.clock, 40);
    QWidget *row = menu->findChild<QWidget *>(QStringLiteral("inbox-reaction-row"));
    ASSERT_NE(row, nullptr);
    // Collects the different tops of the circles; each value stands for one row, so two or more
    // values mean that the circles wrapped.
    QSet<int> lines;
    int circles = 0;
    for (auto *circle : row->findChildren<QAbstractButton *>()) {
        if (!circle->objectName().startsWith(QStringLiteral("react-")))
            continue;
        ++circles;
        lines << circle->y();
        // Each circle is checked twice. geometry() is in the parent's coordinates, so the first
        // check, against the row's own area, takes the circles to be direct children of the row.
        // The second maps the circle into the sheet, which catches a row that is itself wider than
        // the sheet.
        EXPECT_TRUE(QRect(QPoint(0, 0), row->size()).contains(circle->geometry())) << circle->objectName().toStdString();
        EXPECT_TRUE(menu->rect().contains(QRect(circle->mapTo(menu, QPoint(0, 0)), circle->size())))
            << circle->objectName().toStdString() << " runs out of the sheet";
    }
    EXPECT_EQ(circles, 9);
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("inbox-menu-reactions-narrow"), window);
    EXPECT_GE(lines.size(), 2) << "the circles stand in one row " << row->width() << " " << menu->width() << " " << window->width() << " " << row->findChild<QAbstractButton *>()->width();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A message's lines are 1.4 of the words' size in a group's flat lines and
// 1.3 in a bubble.
TEST(InboxChatWays, MessageWordsKeepTheirLineHeight) {
    // The two forms and the share of the font size that one line takes in each. Every case runs in
    // an app of its own.
    struct Case {
        bool group;
        double share;
    } cases[] = {{true, 1.4}, {false, 1.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group ? "flat line" : "bubble");
        ClientShot shot({"light", 1, 100, {1100, 720}});
        WaysStore own;
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        quorvel::InboxChat chat;
        chat.network = QStringLiteral("bluesky");
        chat.id = QStringLiteral("c1");
        chat.title = QStringLiteral("Ann");
        chat.group = c.group;
        chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
        owned->chatList = {chat};
        owned->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(
            QStringLiteral("m1"), QStringLiteral("first line\nsecond line\nthird line"), chat.at, false)};
        quorvel::Inbox::Deps deps;
        deps.networks.push_back(std::move(owned));
        quorvel::Inbox inbox(std::move(deps));
        ClientHost host(&shot.state, &shot.keys, nullptr, waysServices(own.phone, inbox));
        QWidget *window = host.open();
        settleWays(shot.clock);
        auto *screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
        ASSERT_NE(screen, nullptr);
        QWidget *words = nullptr;
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleWays(shot.clock, 1);
            words = screen->findChild<QWidget *>(QStringLiteral("inbox-words-m1"));
            return words && words->isVisible();
        }));
        // QFontInfo tells the size of the font really in use, where the font itself tells what was
        // asked for. The expected height is then right for the font that the words are drawn with.
        const int px = QFontInfo(words->font()).pixelSize();
        // The words hold two line breaks and are short enough for 400 px, so there are three
        // lines. At 15 px they should be 3 × 1.4 × 15 = 63 px tall in a flat line and 3 × 1.3 × 15
        // = 58.5 in a bubble; the 1.5 px allowed for rounding is too little to mistake one for the
        // other.
        const int tall = words->heightForWidth(400);
        EXPECT_NEAR(tall, 3 * c.share * px, 1.5) << px << " px words";
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The chat of one media item, opened from the client's list; its view once shown.
struct MediaChat {
    // The members stand in the order in which they need one another, and they go in reverse: the
    // host, the inbox, the store and then the shot. The inbox and the host are held by pointer
    // because the constructor can make them only after the fake network has been filled.
    ClientShot shot{{"light", 1, 100, {1100, 720}}};
    WaysStore own;
    std::unique_ptr<quorvel::Inbox> inbox;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
    quorvel::inbox_screens::InboxChatScreen *screen = nullptr;

    explicit MediaChat(quorvel::InboxMedia media, std::function<void()> beforeOpening = {}) {
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        annWithMedia(shot.clock, *owned, std::move(media));
        quorvel::Inbox::Deps deps;
        deps.networks.push_back(std::move(owned));
        inbox = std::make_unique<quorvel::Inbox>(std::move(deps));
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, waysServices(own.phone, *inbox));
        window = host->open();
        settleWays(shot.clock);
        // Runs when the window and its list are up but the chat is not yet open. A test can use
        // this to change something that only the chat's own widgets should pick up.
        if (beforeOpening)
            beforeOpening();
        screen = openByRow(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    }
    ~MediaChat() {
        // Deletes the window before any member goes, and so before the host and the inbox that it
        // uses. As this is in the destructor, it also happens when an ASSERT leaves the test
        // early.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    quorvel::inbox_screens::InboxMediaView *view() {
        quorvel::inbox_screens::InboxMediaView *v = nullptr;
        testing::pumpUntil([&] {
            settleWays(shot.clock, 1);
            // The screen is null when the chat did not open. The lookup then gives null on each
            // try, until the wait runs out, in place of reading through a null pointer; tests
            // check the screen first to avoid that wait.
            v = screen ? screen->findChild<quorvel::inbox_screens::InboxMediaView *>() : nullptr;
            return v && v->isVisible();
        });
        return v;
    }
};

// Converts the grabbed picture to one fixed format, so its pixels can be compared with those of an
// image that a test paints itself.
QImage shotOf(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Compares red, green and blue each by itself against the same allowance and leaves the alpha
// value out.
bool sameWithin(QRgb a, QRgb b, int most) {
    return std::abs(qRed(a) - qRed(b)) <= most && std::abs(qGreen(a) - qGreen(b)) <= most &&
           std::abs(qBlue(a) - qBlue(b)) <= most;
}

TEST(InboxChatWays, AVideosPlayButtonIsTheIconSetsAndItsLengthStandsAtTheEndCorner) {
    struct Case {
        Qt::LayoutDirection direction;
        bool lengthAtLeft;
    };
    for (const Case c : {Case{Qt::LeftToRight, false}, Case{Qt::RightToLeft, true}}) {
        SCOPED_TRACE(c.direction == Qt::RightToLeft ? "right to left" : "left to right");
        // The direction is set for the whole application before the window is made, so all its
        // widgets start with it. The guard puts it back on every way out, a failed ASSERT
        // included; declared before the chat, it runs after the chat is gone.
        QGuiApplication::setLayoutDirection(c.direction);
        const auto back = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        quorvel::InboxMedia video;
        video.kind = QStringLiteral("video");
        video.id = 9;
        video.width = 640;
        video.height = 360;
        video.duration = 95;
        MediaChat chat(video);
        ASSERT_NE(chat.screen, nullptr);
        auto *view = chat.view();
        ASSERT_NE(view, nullptr);
        const QImage drawn = shotOf(view);
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(view);
        ASSERT_TRUE(t);
        // The disc and the icon set's "play" at 22 in white, as drawn on the
        // near-black box of a video without a still.
        QImage expected(drawn.size(), QImage::Format_ARGB32);
        expected.fill(QColor(0x11, 0x11, 0x11));
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the pixels are read.
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            const double d = 22 + 2 * t->space(3);
            const QRectF disc(QRectF(view->rect()).center() - QPointF(d / 2, d / 2), QSizeF(d, d));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 0x99));
            p.drawEllipse(disc);
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(stelvane::icons::lucide::play, Qt::white, 2, false,
                                                                     brisomar::pixelLookAt(view), false);
            // The icon is painted into a square of 22 px from the origin, so the origin is moved
            // to 11 px left of and above the disc's centre.
            p.translate(disc.center() - QPointF(11, 11));
            plan.painter.paint(p, QSizeF(22, 22));
        }
        // The square compared is 46 px wide, the disc's 22 + 2 × 12 with a third spacing step of
        // 12. A look with another step there would need another square. Only this part is
        // compared, so the length in the corner does not disturb the result.
        const QRect disc(view->width() / 2 - 23, view->height() / 2 - 23, 46, 46);
        int differ = 0;
        for (int y = disc.top(); y <= disc.bottom(); ++y)
            for (int x = disc.left(); x <= disc.right(); ++x)
                if (!sameWithin(drawn.pixel(x, y), expected.pixel(x, y), 8))
                    ++differ;
        EXPECT_EQ(differ, 0) << "the play button is not the icon set's";
        // The length's white words lie in the bottom third, at the end side
        // (the rounded corners' edges left out).
        int left = 0, right = 0;
        // A pixel with red and green above 200 counts as one of the white words, and the halves to
        // the left and right of the middle are counted apart. The play icon is white too, but it
        // reaches only 11 px below the centre, so in any view at least 66 px tall it ends above
        // the bottom third.
        for (int y = drawn.height() * 2 / 3; y < drawn.height() - 4; ++y)
            for (int x = 16; x < drawn.width() - 16; ++x)
                if (qRed(drawn.pixel(x, y)) > 200 && qGreen(drawn.pixel(x, y)) > 200)
                    ++(x < drawn.width() / 2 ? left : right);
        EXPECT_GT(c.lengthAtLeft ? left : right, 0);
        // The other half must hold no white at all, which also catches words so long or so
        // misplaced that they cross the middle.
        EXPECT_EQ(c.lengthAtLeft ? right : left, 0) << "the length is not at the end corner (" << left << " at left, " << right << " at right)";
    }
}

TEST(InboxChatWays, APhotoTakesTheLooksCornerAndWaitsUnderTheLooksPlaceholder) {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("beach.png"));
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0xa0, 0x60));
    ASSERT_TRUE(picture.save(path));
    {
        MediaChat chat(quorvel::inbox_screens_testing::chatPhoto(7, 400, 300, path));
        ASSERT_NE(chat.screen, nullptr);
        auto *app = qobject_cast<RovorirAdezizariApp *>(chat.window);
        ASSERT_NE(app, nullptr);
        app->theme()->setSheet(waysSheetWith(":root:root:root:root:root { --brisomar-radius-md: 20px; }"));
        settleWays(chat.shot.clock);
        auto *view = chat.view();
        ASSERT_NE(view, nullptr);
        const QImage drawn = shotOf(view);
        // Inside a corner of 20 the picture is cut away; a corner of 8 would still show it there.
        EXPECT_FALSE(sameWithin(drawn.pixel(3, 3), qRgb(0x20, 0xa0, 0x60), 24)) << "the corner is not the look's";
        // The centre must show the picture's colour. Without this, a view that had drawn nothing
        // would pass the check of the corner.
        EXPECT_TRUE(sameWithin(drawn.pixel(view->width() / 2, view->height() / 2), qRgb(0x20, 0xa0, 0x60), 24));
    }
    // Pictures on their way, in the words of the table installed in the run.
    for (const char *kind : {"photo", "sticker"}) {
        SCOPED_TRACE(kind);
        quorvel::InboxMedia waiting = quorvel::inbox_screens_testing::chatPhoto(8, 400, 300, QString());
        // The path is an optional, and reset() leaves it without a value. That is the mark of a
        // picture that has not arrived yet, and a path that merely holds no text would not be the
        // same.
        waiting.path.reset();
        waiting.kind = QString::fromLatin1(kind);
        // Takes the table away again after each kind, on a failed ASSERT too. It is declared
        // before the chat, so the words stay translated until the chat's window is gone.
        const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
        // The table is set after the list is up and before the chat opens. The media view's words
        // must therefore be looked up when the view is built; a text translated once and kept from
        // earlier would still be in English.
        MediaChat chat(waiting, [] {
            stelvane::words::setTranslator([](const QString &text) {
                if (text == u"Loading the picture")
                    return QStringLiteral("Das Bild kommt");
                if (text == u"Open ")
                    return QStringLiteral("Öffnen ");
                return text;
            });
        });
        ASSERT_NE(chat.screen, nullptr);
        auto *view = chat.view();
        ASSERT_NE(view, nullptr);
        auto *placeholder = view->findChild<quorvel::kit::Skeleton *>();
        ASSERT_NE(placeholder, nullptr) << "no loading placeholder";
        EXPECT_TRUE(placeholder->isVisible());
        EXPECT_EQ(placeholder->accessibleName(), QStringLiteral("Das Bild kommt"));
        // The placeholder's geometry is in its parent's coordinates and the view's rect() starts
        // at 0, 0, so being equal means that the placeholder covers the view from edge to edge.
        EXPECT_EQ(placeholder->geometry(), view->rect());
        // The table holds "Open " with its trailing space, and the kind is added after the
        // translation, unchanged. The names are thus "Öffnen photo" and "Öffnen sticker".
        EXPECT_EQ(view->accessibleName(), QStringLiteral("Öffnen ") + waiting.kind);
    }
}

} // namespace inbox_ways_tests
} // namespace stelvane::admin
