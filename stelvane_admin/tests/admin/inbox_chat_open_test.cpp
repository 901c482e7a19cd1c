// An outside-network chat opened from the client's conversation list, as
// the start-up wires it: the row opens the chat in the shell under
// "inbox:<network>:<chat>", Enter sends through the network, the row
// menu's delete asks first, and the row slides to pin, archive and delete;
// the real Bluesky network on a fake server, opened and sent to the same way;
// and the composer's emoji, stickers and microphone as the start-up gives them.
#include "stelvane_admin/client_window.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/reach_pictures.h"

#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/chat_chrome/sticker_sheet.h"
#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/conversation/pieces/swipe_actions.h"
#include "quorvel_screens/friends/contacts_screen.h"
#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/friends/invite_people_sheet.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/words.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/human_check.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_screens/inbox/held_page.h"
#include "quorvel_screens/inbox/inbox_chat_bars.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/linked_chats.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/tests/inbox/slack_rig.h"
#include "quorvel_messaging/tests/inbox_networks/fake_pds.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/plugins/conversation_builtins.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/tests/standalone/store_fixture.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/me/me_error.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/luminance.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "quorvel_screens/chat_chrome/chat_rail.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/chat_selection.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/message_text/chat_bits.h"

#include <QHoverEvent>

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace stelvane::admin {
namespace {

using client_gallery::ClientShot;

// The clock moves before the frames are drawn, so that animations see the new time, and events run
// last for what the frames posted. Time passes here and not on its own: the usual 20 frames are
// 320 ms, 40 are 640 ms and 60 are 960 ms. Tests choose the count by what has to be over, such as
// a slide or a long press.
void settleOpen(stelvane::FakeClock &clock, int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// The console's own store, loaded, and the phone link on it.
struct InboxOwnStore {
    // The order of the members matters: the store is made from the folder's files and the phone
    // from the store, and they are destroyed the other way round.
    quorvel::testing::StoreFolder folder;
    std::shared_ptr<quorvel::StandaloneCalls> store = quorvel::StandaloneCalls::on(folder.files());
    quorvel::Sms phone{store};
    InboxOwnStore() {
        // The store is read in before the phone link is switched to it, so the link starts on
        // loaded content.
        testing::waitFor(store->loadAgain());
        phone.setStandalone(true);
    }
};

// Ann's chat on the fake Bluesky.
quorvel::InboxChat annOnBluesky() {
    // The network and id return in three spellings the tests rely on: the row "inbox-bluesky-c1",
    // the shell's place "inbox:bluesky:c1" and the fake's log, which writes "c1". Time, last
    // words, unread count and group are left for the test to set.
    quorvel::InboxChat chat;
    chat.network = QStringLiteral("bluesky");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    return chat;
}

// The chat list's row of that name once the list shows it; none after 200 frames.
quorvel::inbox_screens::InboxChatRow *rowWhenShown(QWidget *window, stelvane::FakeClock &clock, const QString &name) {
    quorvel::inbox_screens::InboxChatRow *row = nullptr;
    // 200 frames are 3.2 seconds of the fake clock. The match is by name and type and does not
    // look at visibility, so a test that must know whether the row can be seen asks isVisibleTo
    // itself.
    for (int i = 0; i < 200 && !row; ++i) {
        settleOpen(clock, 1);
        row = window->findChild<quorvel::inbox_screens::InboxChatRow *>(name);
    }
    return row;
}

// An inbox over the one fake network.
quorvel::Inbox::Deps inboxDeps(std::unique_ptr<quorvel::inbox_screens_testing::ChatFake> net) {
    // The inbox becomes the owner of the fake. A test that wants to read the fake's log or change
    // its chats takes the raw pointer before this call; it stays good while the inbox lives.
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(net));
    return deps;
}

// The client's services over the phone and the inbox.
ClientServices inboxServices(quorvel::Sms &phone, quorvel::Inbox &inbox) {
    // The services hold plain pointers, so the phone and the inbox must outlive the host that gets
    // them. In the tests they are declared before the host for that reason.
    ClientServices services;
    services.phone = &phone;
    services.inbox = &inbox;
    return services;
}

TEST(InboxChatOpen, TheListRowOpensTheChatInTheShellAndEnterSends) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::Sms &phone = own.phone;

    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    // Taken before the fake is moved into the inbox, where the unique_ptr here becomes empty. The
    // test goes on reading the log and the messages through it.
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("hello from the fake");
    // A minute before the fake clock's present, not the computer's: the screens reckon ages by the
    // clock of the shot.
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    chat.unread = 1;
    net->chatList = {chat};
    // The messages are kept by chat id, and the chat's own last words are a separate field. Both
    // are given the same text, so that the row and the opened chat agree.
    net->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(
        QStringLiteral("i0"), QStringLiteral("hello from the fake"), chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    // The network's mark sits on the chat's face.
    EXPECT_NE(row->findChild<quorvel::inbox_screens::InboxMark *>(QStringLiteral("inbox-mark-bluesky")), nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    EXPECT_EQ(host.shell()->showing(), std::optional<QString>(QStringLiteral("inbox:bluesky:c1")));
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // The screen exists before its messages do; the read mark and the row count are checked once
    // the load is done.
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));
    // The chat started with one unread, and opening it is enough to have the network told; nothing
    // was pressed for it.
    EXPECT_TRUE(net->asked.contains(QStringLiteral("markRead c1")));

    // With this setting on, Return sends; the test can't rely on what it is by default.
    shot.state.set(QStringLiteral("enter_sends"), QStringLiteral("on"));
    QPlainTextEdit *field = screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("on my way"));
    QTest::keyClick(field, Qt::Key_Return);
    // The log has one line for each thing asked of the network: the verb, the chat id and the
    // words. It is read without waiting, so the send has to reach the network within the key
    // press.
    EXPECT_TRUE(net->asked.contains(QStringLiteral("send c1 on my way")));
    // Two rows are the received message and the new one. The list is newest first, which is why
    // first() is the one just sent.
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->rows().size() == 2; }));
    EXPECT_EQ(screen->rows().first().state, QStringLiteral("sent"));
    // The window goes while the inbox, the phone and the state it was given by pointer still
    // exist. No event loop is running to carry out deleteLater, so the waiting deletions are made
    // here and don't fall into the next test.
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// While a files send is on its way, a picture pasted meanwhile waits with the
// words typed for it: Enter sends neither, and once the first send is done
// they go together, the words as the picture's caption.
TEST(InboxChatOpen, FilesPastedWhileFilesGoWaitWithTheirWords) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    // Pasted pictures are written into this folder, handed over as pictureFolder. The temporary
    // folder is declared early so that it outlives the host and its composer.
    QTemporaryDir pasted;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientServices services = inboxServices(own.phone, inbox);
    services.pictureFolder = pasted.path();

    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));
    shot.state.set(QStringLiteral("enter_sends"), QStringLiteral("on"));
    quorvel::inbox_screens::InboxComposer *composer = screen->composer();
    QPlainTextEdit *field = composer->field();
    field->setFocus();

    // Both pastes wait for exactly one file. For the second this says that the new picture alone
    // is waiting, and the one already on its way is not counted with it.
    const auto paste = [&](Qt::GlobalColor colour) {
        QImage picture(4, 4, QImage::Format_ARGB32);
        // A small picture of one colour is enough: the test counts files and reads captions, not
        // pixels.
        picture.fill(colour);
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        return testing::pumpUntil([&] { return composer->files().size() == 1; });
    };
    // While this is set the fake's files send does not finish, which gives the test the time in
    // which a second paste can happen.
    net->holdFiles = true;
    ASSERT_TRUE(paste(Qt::red));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testing::pumpUntil([&] { return composer->sending(); }));
    // The log line reads chat, number of files, caption. The blank at its end stands before an
    // empty caption, so this is one file with no words.
    EXPECT_EQ(net->asked.count(QStringLiteral("sendFiles c1 1 ")), 1);

    ASSERT_TRUE(paste(Qt::green));
    QTest::keyClicks(field, QStringLiteral("and this one"));
    QTest::keyClick(field, Qt::Key_Return);
    settleOpen(shot.clock);
    // Neither way out may have been taken: the words must not go as a plain message, and the log
    // must still hold the one files send. What was pasted and typed has to stay in the composer,
    // not be lost with the refused Return.
    EXPECT_FALSE(net->asked.contains(QStringLiteral("send c1 and this one")));
    EXPECT_EQ(net->asked.filter(QStringLiteral("sendFiles")).size(), 1);
    EXPECT_EQ(composer->files().size(), 1);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("and this one"));

    // The first send now ends by itself. The composer's sending() is waited for because Return is
    // refused until it is false.
    net->holdFiles = false;
    ASSERT_TRUE(testing::pumpUntil([&] { return !composer->sending(); }));
    QTest::keyClick(field, Qt::Key_Return);
    // The caption stands behind the count in the same log line, which shows that the words went
    // with the picture. The next check makes sure they were not sent a second time as a message of
    // their own.
    ASSERT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("sendFiles c1 1 and this one")); }));
    EXPECT_FALSE(net->asked.contains(QStringLiteral("send c1 and this one")));
    EXPECT_TRUE(composer->files().isEmpty());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A text handed over for an outside chat waits for its composer: opening the
// chat from its row puts it in the field, once.
TEST(InboxChatOpen, ATextHandedOverForTheChatIsInItsComposerWhenItOpens) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientServices services = inboxServices(own.phone, inbox);
    services.handoff = std::make_shared<quorvel::ComposerHandoff>();
    // The handoff names the chat "net:bluesky:c1", while the shell's place for it begins with
    // "inbox:". The text is put there before the window opens, so it has to wait through the list
    // until the chat is chosen.
    services.handoff->put(QStringLiteral("net:bluesky:c1"), QStringLiteral("from the share sheet"));

    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->composer() != nullptr; }));
    EXPECT_EQ(screen->composer()->field()->toPlainText(), u"from the share sheet");
    // take() finds nothing, so the composer removed the text when it used it. Otherwise the same
    // words would appear again at the next opening of the chat.
    EXPECT_FALSE(services.handoff->take(QStringLiteral("net:bluesky:c1")));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A face typed at the very end of an outside chat's words ("on my way :)")
// goes out as its emoji, as in the conversation screen's composer.
TEST(InboxChatOpen, AFaceAtTheEndOfTheWordsGoesOutAsItsEmoji) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    net->chatList = {annOnBluesky()};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientServices services = inboxServices(own.phone, inbox);
    // The table comes from this lambda and not from the app's assets: one row of tab-separated
    // fields, whose emoji is the one the send below must carry.
    services.emoji = quorvel::EmojiTableLoader([](QString) -> QCoro::Task<QByteArray> {
        co_return QByteArray("\xf0\x9f\x99\x82\t0\t1.0\tslightly smiling face\tsmile\t\tslightly_smiling_face\n");
    });
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));
    shot.state.set(QStringLiteral("enter_sends"), QStringLiteral("on"));
    QPlainTextEdit *field = screen->composer()->field();
    field->setFocus();
    // Nothing is typed after the face. A change made when the next blank arrives would miss it, so
    // the send itself has to turn it into the emoji.
    QTest::keyClicks(field, QStringLiteral("on my way :)"));
    QTest::keyClick(field, Qt::Key_Return);
    // Polled, unlike the plain send in the first test, because the emoji table is loaded by a
    // coroutine. On failure the whole log is printed.
    EXPECT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("send c1 on my way \U0001F642")); }))
        << net->asked.join(u'|').toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A long outside chat carries the chat's map over its list's end edge, as
// the conversation screen does: one mark per message.
TEST(InboxChatOpen, ALongChatCarriesTheRailOverItsList) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    QList<quorvel::InboxMessage> said;
    for (int i = 0; i < 40; ++i)
        said << quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i%1").arg(i), QStringLiteral("line %1").arg(i),
                                                           chat.at.addSecs(-3600 + i * 60), i % 3 == 0);
    net->messages[chat.id] = said;
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));
    quorvel::chat_chrome::ChatRail *rail = nullptr;
    // The rail is made some frames after the messages, so it is looked up again on each poll, and
    // it must say that it is shown: a chat too short for it could still hold the widget.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        rail = screen->findChild<quorvel::chat_chrome::ChatRail *>();
        return rail && rail->railShown();
    })) << "no rail beside forty messages";
    EXPECT_EQ(rail->markCount(), 40);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Forty lines of Ann's on the fake Bluesky, opened from the client window's
// list, until the chat's rail shows over them.
struct LongChatOpen {
    // The host uses the inbox, and both use the store and the shot. Members are destroyed last to
    // first, so the host goes before the inbox and both before what they point to, all after the
    // destructor's body has deleted the window.
    ClientShot shot{{"light", 1, 100, {1100, 720}}};
    InboxOwnStore own;
    std::unique_ptr<quorvel::Inbox> inbox;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
    quorvel::chat_chrome::ChatRail *rail = nullptr;

    // The answer is a bool because gtest's ASSERT macros return without a value and can't be used
    // here. Callers assert on it; after a false the window may exist while the rail does not.
    bool open() {
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        quorvel::inbox_screens_testing::ChatFake *net = owned.get();
        quorvel::InboxChat chat = annOnBluesky();
        chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
        net->chatList = {chat};
        QList<quorvel::InboxMessage> said;
        for (int i = 0; i < 40; ++i)
            said << quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i%1").arg(i), QStringLiteral("line %1").arg(i),
                                                               chat.at.addSecs(-3600 + i * 60), i % 3 == 0);
        // The messages are in the fake before the inbox and the host are made, so the first load
        // of the chat already brings all forty.
        net->messages[chat.id] = said;
        inbox = std::make_unique<quorvel::Inbox>(inboxDeps(std::move(owned)));
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, *inbox));
        window = host->open();
        settleOpen(shot.clock);
        quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        settleOpen(shot.clock);
        auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
        if (!screen || !testing::pumpUntil([&] { return screen->loaded(); }))
            return false;
        // The rail's list is waited for as well, since the tests scroll and read the chat through
        // it.
        return testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            rail = screen->findChild<quorvel::chat_chrome::ChatRail *>();
            return rail && rail->railShown() && rail->list();
        });
    }
    // Deleted in the destructor, so the window also goes when a test leaves early at a failed
    // ASSERT, and before the host and the inbox, which are still whole at this point.
    ~LongChatOpen() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A finger that the system takes back from the rail (a touch cancel, with
// or without its point) neither taps nor holds: the list stays where it is.
TEST(InboxChatOpen, ACancelledFingerOnTheRailLeavesTheListWhereItIs) {
    for (const bool withPoint : {false, true}) {
        SCOPED_TRACE(withPoint ? "the cancel carries its point" : "the cancel carries no point");
        LongChatOpen chat;
        ASSERT_TRUE(chat.open()) << "no rail beside forty messages";
        // The touch is sent to this inner column and not to the rail itself: it is the part of the
        // rail that takes the finger.
        QWidget *column = chat.rail->findChild<QWidget *>(QStringLiteral("chat-rail"));
        ASSERT_NE(column, nullptr);
        stelvane::view::ChatListView *list = chat.rail->list();
        const double before = list->pixels();
        // Static, so both rounds use one device: a touch device is registered with the application
        // and need not be made again for each chat.
        static QPointingDevice *finger = QTest::createTouchDevice();
        const QPoint at(column->width() / 2, column->height() / 2);
        // The event is sent straight to the column with its position in the column and on the
        // screen. Point number 7 is used again for the release, so both events speak of one
        // finger.
        QTouchEvent down(QEvent::TouchBegin, finger, Qt::NoModifier,
                         {QEventPoint(7, QEventPoint::Pressed, QPointF(at), column->mapToGlobal(QPointF(at)))});
        QApplication::sendEvent(column, &down);
        // Two frames are 32 ms: the finger is seen to be down, but far from long enough for a
        // hold.
        settleOpen(chat.shot.clock, 2);
        // The list stays empty in the first round. A handler that reads the cancel's first point
        // without asking whether there is one would fail there.
        QList<QEventPoint> points;
        if (withPoint) {
            points << QEventPoint(7, QEventPoint::Released, QPointF(at), column->mapToGlobal(QPointF(at)));
        }
        QTouchEvent cancel(QEvent::TouchCancel, finger, Qt::NoModifier, points);
        QApplication::sendEvent(column, &cancel);
        // Past the 300 ms of a long press.
        for (int i = 0; i < 40; ++i)
            settleOpen(chat.shot.clock, 1);
        // The three checks tell the ways to go wrong apart: pressing() would be a hold that began
        // after the cancel, target() a jump taken from a tap, and the offset any movement of the
        // list, with half a pixel allowed.
        EXPECT_FALSE(chat.rail->pressing()) << "the rail took hold of a finger that is gone";
        EXPECT_FALSE(chat.rail->target().has_value()) << "the cancel was taken as a tap";
        EXPECT_NEAR(list->pixels(), before, 0.5);
    }
}

// Words dragged over from one of Ann's lines into the next are selected in
// both, and the press that began the drag is no hold: no menu comes after.
TEST(InboxChatOpen, DraggingOverTwoLinesSelectsThemAndOpensNoMenu) {
    LongChatOpen chat;
    ASSERT_TRUE(chat.open()) << "no rail beside forty messages";
    auto *screen = chat.window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // A line is found by the words it shows, and it has to be visible. The result is nullptr when
    // the line is not on screen, which the ASSERT after the two lookups catches.
    const auto wordsOf = [&](const QString &text) -> quorvel::conversation::LinkedText * {
        for (auto *words : screen->findChildren<quorvel::conversation::LinkedText *>())
            if (words->isVisible() && words->shownText() == text)
                return words;
        return nullptr;
    };
    // The last two of the forty lines: a chat opens at its newest message, so these two stand on
    // screen one above the other without scrolling.
    auto *from = wordsOf(QStringLiteral("line 38"));
    auto *to = wordsOf(QStringLiteral("line 39"));
    ASSERT_TRUE(from && to);
    // All events go to the line where the press began, also when the pointer is over the other
    // one, as Qt gives a drag to the pressed widget. The local point is worked out from the screen
    // point, so it lies outside the line by then. A move names no button of its own, just the ones
    // held.
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, from->mapFromGlobal(QPointF(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(from, &e);
    };
    // From a third of the way into the first line to two thirds into the second, so that part of
    // the words on both sides of the gap is taken.
    const QPoint a = from->mapToGlobal(QPoint(from->width() / 3, from->height() / 2));
    const QPoint b = to->mapToGlobal(QPoint(to->width() * 2 / 3, to->height() / 2));
    send(QEvent::MouseButtonPress, a, Qt::LeftButton);
    // A point halfway comes first: the drag passes through the space between the lines, as a real
    // pointer does, instead of jumping.
    send(QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, b, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, b, Qt::NoButton);
    // Well past the 500 ms of a hold.
    settleOpen(chat.shot.clock, 60);
    // The line break in the picked text is the proof that the selection runs over two messages; a
    // selection kept inside one of them would have none.
    const QString picked = screen->list()->selection().selectedText();
    EXPECT_TRUE(picked.contains(u'\n')) << picked.toStdString();
    // All sheets in the window are gone through, since a menu opened by mistake could be any of
    // them; a sheet that exists but isn't shown is no fault.
    for (auto *sheet : chat.window->findChildren<quorvel::kit::ChoiceSheet *>())
        EXPECT_FALSE(sheet->isVisibleTo(chat.window)) << "a menu opened after the drag";
}

// Words selected across an outside chat's rows take the look's selection
// colour, as in the app's own threads.
TEST(InboxChatOpen, SelectedWordsInAnOutsideChatTakeTheLooksSelectionColour) {
    LongChatOpen chat;
    ASSERT_TRUE(chat.open()) << "no rail beside forty messages";
    stelvane::view::ChatListView *list = chat.rail->list();
    ASSERT_NE(list, nullptr);
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(list);
    ASSERT_TRUE(tokens);
    const QColor wanted = quorvel::kit::app_colors::textSelection(*tokens);
    // A check of the test itself: if the look's colour were the same as the one used when none is
    // given, the comparison below would pass even if the look's colour had not reached the list.
    ASSERT_NE(wanted, stelvane::view::ChatListView::selectionColour(QColor())) << "the look names its own colour";
    auto *selection = stelvane::view::ChatSelection::of(list);
    ASSERT_NE(selection, nullptr);
    // Compared as text with the alpha in it, so a failure prints both colours in a readable form.
    EXPECT_EQ(selection->colour().name(QColor::HexArgb).toStdString(), wanted.name(QColor::HexArgb).toStdString());
    // The look turning dark brings its own.
    auto *root = chat.window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    // The attributes are built from the state as the app does and then one is changed. They go to
    // the theme at the root, so the whole window changes while the chat stays open.
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&chat.shot.state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    root->setAttrs(attrs);
    settleOpen(chat.shot.clock);
    const brisomar::TokensPtr dark = brisomar::BrisomarTheme::maybeOf(list);
    ASSERT_TRUE(dark);
    const QColor darkWanted = quorvel::kit::app_colors::textSelection(*dark);
    // Without a difference between the two looks, a selection that kept its old colour would pass
    // the next check.
    ASSERT_NE(darkWanted, wanted) << "the dark look selects in another colour";
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(chat.shot.clock, 1);
        return selection->colour() == darkWanted;
    })) << selection->colour().name(QColor::HexArgb).toStdString();
}

// The real Bluesky network, started from a kept session, against a fake
// personal data server on loopback, under the client's start-up: the chat
// opens from the list's row, Enter sends, the server gets sendMessage and
// the new bubble is "sent".
TEST(InboxChatOpen, ABlueskyChatOnTheFakeServerOpensFromTheListAndEnterSends) {
    using stelvane::Json;
    // The server, the secrets and the record of visibility are declared before the network that
    // uses them, so they are still there when the inbox destroys it.
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::testing::FakePds pds;
    quorvel::testing::MemorySecrets secrets;
    quorvel::testing::Seen seen;
    // Written as the service does, in UTC with milliseconds, and taken from the fake clock so that
    // the message is a minute old to the screens.
    const QString at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000).toUTC().toString(Qt::ISODateWithMs);
    // One JSON object serves twice, as the conversation's last message and as its history, so the
    // row and the chat can't disagree.
    const Json hello{{"id", "i0"}, {"text", "hello from the fake"}, {"sentAt", at.toStdString()}, {"sender", {{"did", "did:b"}}}};
    // The conversation lists both members and has no title of its own. One of them carries the
    // session's own did, so the other, whose display name is Ann, is the person the chat is with.
    pds.convos = Json::array({{{"id", "c1"},
                               {"unreadCount", 1},
                               {"lastMessage", hello},
                               {"members", Json::array({{{"did", "did:plc:me"}}, {{"did", "did:b"}, {"displayName", "Ann"}}})}}});
    pds.messages = Json::array({hello});
    // The kept session names the fake server's loopback address, so starting the network takes up
    // this session there and needs no sign-in.
    shot.state.set(QStringLiteral("bsky_session"),
                   QString::fromUtf8(stelvane::dumpJson(Json{{"pds", pds.address().toStdString()}, {"did", "did:plc:me"},
                                                             {"handle", "me.test"}, {"refresh", "r0"}})));
    auto owned = std::make_unique<quorvel::Bluesky>(quorvel::Bluesky::Deps{secrets.secrets(), seen.visibility()});
    quorvel::Bluesky *net = owned.get();
    // The network is started by the test, before the inbox owns it, and must be ready: with a
    // failed start the list would stay empty and the row's absence would say nothing about why.
    testing::waitFor(net->start(&shot.state), 20000);
    ASSERT_EQ(net->state(), quorvel::InboxState::ready);
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    EXPECT_EQ(host.shell()->showing(), std::optional<QString>(QStringLiteral("inbox:bluesky:c1")));
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // A real request answers here, so the one message is waited for along with the load, for up to
    // 20 seconds.
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded() && screen->rows().size() == 1; }, 20000));
    EXPECT_EQ(screen->rows().first().text, QStringLiteral("hello from the fake"));

    shot.state.set(QStringLiteral("enter_sends"), QStringLiteral("on"));
    QPlainTextEdit *field = screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("on my way"));
    QTest::keyClick(field, Qt::Key_Return);
    // The fake server keeps the requests by method name. One has to arrive before its body can be
    // read on the next line.
    ASSERT_TRUE(testing::pumpUntil([&] { return !pds.to(QStringLiteral("chat.bsky.convo.sendMessage")).isEmpty(); }, 20000));
    // The parsed bodies are compared whole, so a missing field and an extra one both fail, while
    // the order of the keys does not matter.
    EXPECT_EQ(*stelvane::parseJson(pds.to(QStringLiteral("chat.bsky.convo.sendMessage"))[0].body),
              (Json{{"convoId", "c1"}, {"message", {{"text", "on my way"}}}}));
    // The state is waited for together with the count, because the new bubble can stand in the
    // list before the server has answered.
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->rows().size() == 2 && screen->rows().first().state == u"sent"; }, 20000));
    EXPECT_EQ(screen->rows().first().id, QStringLiteral("m9"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, an outside chat's composer has emoji, stickers
// and the microphone; the sticker folder of an earlier run is cleared and
// owner-only; an emoji from the sheet lands in the field and a sticker from
// the sheet goes through the network's files.
TEST(InboxChatOpen, TheComposerOffersEmojiStickersAndVoiceAsTheStartUpGivesThem) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    QTemporaryDir home;
    const QString stickers = home.path() + QStringLiteral("/cache/stickers");
    // A folder with the prefix of the app's own sticker folders, put there before the host is
    // made, plays what an earlier run left behind.
    ASSERT_TRUE(QDir().mkpath(stickers + QStringLiteral("/quorvel-sticker-left")));
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    net->chatList = {annOnBluesky()};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientServices services = inboxServices(own.phone, inbox);
    services.emoji = quorvel::EmojiTableLoader([](QString) -> QCoro::Task<QByteArray> {
        co_return QByteArray("\xf0\x9f\x8c\xb4\t0\t0.6\tpalm tree\tpalm\t\tpalm_tree\n");
    });
    services.stickers = quorvel::StickerShelf();
    services.stickerFolder = stickers;

    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    // Looked at right after the host is made and before its window opens: the clearing belongs to
    // the start, so no sticker of this run can be lost to it.
    EXPECT_TRUE(QDir(stickers).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The permissions are cut down to the three that matter, reading by the group and by others
    // and entering by others, and none of them may be left.
    EXPECT_EQ(QFileInfo(stickers).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));
    quorvel::inbox_screens::InboxComposer *composer = screen->composer();
    // The composer may replace its buttons and leave the old ones for a later deletion. Carrying
    // those deletions out first keeps findChild from handing back a button that is on its way out.
    const auto tap = [&](const char *name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return composer->findChild<QAbstractButton *>(QString::fromLatin1(name));
    };
    for (const char *name : {"composer-emoji", "composer-stickers", "composer-mic"}) {
        QAbstractButton *b = tap(name);
        ASSERT_TRUE(b && b->isEnabled()) << name;
    }

    QTest::mouseClick(tap("composer-emoji"), Qt::LeftButton);
    settleOpen(shot.clock);
    auto *emoji = window->findChild<quorvel::chat_chrome::EmojiSheet *>();
    ASSERT_NE(emoji, nullptr);
    // The sheet's pick() is called in place of a press on a cell, so the check does not depend on
    // where the emoji stands in the sheet.
    emoji->pick(QStringLiteral("\U0001F334"));
    EXPECT_EQ(composer->field()->toPlainText(), QStringLiteral("\U0001F334"));
    QTest::keyClick(emoji, Qt::Key_Escape);
    settleOpen(shot.clock);
    // Emptied so that the sticker goes without words: the log line expected below has nothing
    // behind its count.
    composer->field()->clear();
    settleOpen(shot.clock);

    QTest::mouseClick(tap("composer-stickers"), Qt::LeftButton);
    quorvel::chat_chrome::StickerSheet *sheet = nullptr;
    // The sheet opens first and fills later. Both the end of its loading and a first cell are
    // waited for, since the next line reads that cell.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        sheet = window->findChild<quorvel::chat_chrome::StickerSheet *>();
        return sheet && !sheet->loading() && sheet->findChild<quorvel::chat_chrome::StickerCell *>();
    }));
    // The first sticker will do, whichever it is; the checks below work out the file name from its
    // asset.
    const QString asset = sheet->findChild<quorvel::chat_chrome::StickerCell *>()->asset();
    sheet->choose(asset);
    ASSERT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("sendFiles c1 1 ")); }));
    // The sticker is written to a folder of its own, which is the only one there because the old
    // one was cleared at the start.
    const QStringList made = QDir(stickers).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].startsWith(QStringLiteral("quorvel-sticker")));
    // The part of the asset after its last slash is kept as the file's name: for an asset
    // "a/b/wave.webp" the file is "wave.webp" inside the new folder.
    EXPECT_TRUE(QFileInfo::exists(stickers + QLatin1Char('/') + made[0] + QLatin1Char('/') + asset.section(QLatin1Char('/'), -1)));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A network whose one contact has no chat yet: asked, it starts one.
class ContactsFake : public quorvel::inbox_screens_testing::ChatFake {
public:
    // Just the name, the id "u7" and the handle are given, with no phone number, so the contact is
    // reachable through its network alone.
    QList<quorvel::InboxContact> contacts() const override {
        return {quorvel::InboxContact{QStringLiteral("bluesky"), QStringLiteral("u7"), QStringLiteral("Kit Marlowe"), {}, {},
                                      QStringLiteral("@kit")}};
    }
    // The call is logged and answered with the chat "c7", which no list of the fake holds. The
    // shell can therefore come to "inbox:bluesky:c7" only through this answer.
    QCoro::Task<std::optional<QString>> chatWith(quorvel::InboxContact contact) override {
        asked.append(QStringLiteral("chatWith ") + contact.id);
        co_return QStringLiteral("c7");
    }
};

// As the start-up wires it, the contacts place lists the inbox's contacts,
// and pressing one opens that network's chat with them in the shell.
TEST(InboxChatOpen, AContactOnAnOutsideNetworkOpensItsChatFromTheContactsPlace) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<ContactsFake>();
    ContactsFake *net = owned.get();
    net->shownState = quorvel::InboxState::ready;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ClientServices services;
    services.phone = &own.phone;
    services.inbox = &inbox;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    // The people screens get services of their own, and they are handed over before the window
    // opens, as the start-up does.
    quorvel::PeopleServices people;
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    host.shell()->go(QStringLiteral("contacts"));
    settleOpen(shot.clock);
    auto *contacts = window->findChild<quorvel::ContactsScreen *>();
    ASSERT_NE(contacts, nullptr);
    // The person is copied out of the row, since the list of rows may be made anew with each
    // frame. Headings are passed over; they carry no person to press.
    std::optional<quorvel::Someone> kit;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        for (const auto &r : contacts->rows())
            if (!r.heading && r.person.name == QStringLiteral("Kit Marlowe"))
                kit = r.person;
        return kit.has_value();
    }));
    // The screen's handler is called directly, so the test is about what a press leads to and not
    // about where the row stands.
    contacts->pressed(*kit);
    // The chat is asked for by a coroutine and the shell goes there after its answer, so both need
    // frames to pass.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return host.shell()->showing() == std::optional<QString>(QStringLiteral("inbox:bluesky:c7"));
    }));
    EXPECT_TRUE(net->asked.contains(QStringLiteral("chatWith u7")));
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The open sheet's texts: its labels, each row's label first.
QStringList sheetTexts(quorvel::kit::ChoiceSheet *sheet) {
    QStringList out;
    // Labels without words are left out. The texts come in the order findChildren meets them, and
    // some tests read the end of the list by position.
    for (auto *l : sheet->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Every visible sheet is looked at and the last one kept, so a question opened over its menu is
// found and not the menu, as later children are listed later. The result is nullptr with no sheet
// open. A sheet that is still leaving counts as visible, which is why callers let about 40 frames
// pass after closing one.
quorvel::kit::ChoiceSheet *topSheet(QWidget *window) {
    quorvel::kit::ChoiceSheet *top = nullptr;
    for (auto *s : window->findChildren<quorvel::kit::ChoiceSheet *>())
        if (s->isVisible())
            top = s;
    return top;
}

// A window can have several toast providers; the first with a toast showing gives its words. An
// empty string means that none shows one now, so a toast that has already gone is not seen.
QString toastIn(QWidget *window) {
    for (auto *provider : window->findChildren<brisomar::BrisomarToastProvider *>())
        if (provider->current())
            return provider->current()->message;
    return {};
}

// The contacts place as the start-up wires it, with a friend by username.
struct ContactsWithFriend {
    // The same order of need as in the other fixtures: the shot, the store and the friend list
    // come before the host, which points to them, and so outlive it.
    ClientShot shot{{"light", 1, 100, {1100, 720}}};
    InboxOwnStore own;
    quorvel::friends_testing::TestAccount bo{.name = QStringLiteral("bo")};
    quorvel::friends_testing::Side friends{QStringLiteral("ann")};
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;

    explicit ContactsWithFriend(quorvel::Inbox *inbox = nullptr) {
        // The friend is written into the stored text first and then loaded, so the list comes by
        // him the way it does at a start and not by a call made for the test.
        friends.port->stored = quorvel::buddiesToText({quorvel::friends_testing::recordOf(bo, QStringLiteral("yes"))});
        testing::waitFor(friends.list->load());
        ClientServices services;
        services.phone = &own.phone;
        services.inbox = inbox;
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, services);
        quorvel::PeopleServices people;
        people.phone = &own.phone;
        people.state = &shot.state;
        // The friend list is handed over as a plain pointer; it belongs to the fixture's friends
        // member.
        people.buddies = friends.list.get();
        host->usePeople(people);
        window = host->open();
        settleOpen(shot.clock);
        // No frames are let pass after this; rowOf and sheetAfter do the waiting when a test asks
        // for something.
        host->shell()->go(QStringLiteral("contacts"));
    }
    ~ContactsWithFriend() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The press target of a person's row once the list shows it.
    brisomar::BrisomarPressable *rowOf(const QString &name) {
        // The row is found by name and has to be visible; the pressable inside it is what takes
        // the mouse. When the time runs out the result is nullptr, which the tests assert against.
        brisomar::BrisomarPressable *press = nullptr;
        testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            auto *row = window->findChild<QWidget *>(name);
            press = row && row->isVisible() ? row->findChild<brisomar::BrisomarPressable *>() : nullptr;
            return press != nullptr;
        });
        return press;
    }
    // Waits up to 100 frames, 1.6 seconds of the fake clock, for a sheet that isn't the given one.
    // With nullptr that is the first sheet to appear; with a menu it is the question that follows
    // it. If the old sheet is still the top one at the end, the result is nullptr.
    quorvel::kit::ChoiceSheet *sheetAfter(quorvel::kit::ChoiceSheet *before) {
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        for (int i = 0; i < 100 && (!sheet || sheet == before); ++i) {
            settleOpen(shot.clock, 1);
            sheet = topSheet(window);
        }
        return sheet == before ? nullptr : sheet;
    }
};

// A friend's row menu in the contacts place asks the block question in the
// system's words, then blocks and says so; a block the friend list refuses
// says why instead of passing in silence.
TEST(InboxChatOpen, AFriendsRowMenuInTheContactsPlaceAsksThenBlocks) {
    // The toast is both the expected answer and the name of the round in a failure's trace.
    struct Case {
        bool refused;
        QString toast;
    };
    for (const Case &c : {Case{false, QStringLiteral("Blocked")},
                          Case{true, QStringLiteral("Couldn't block: The phone said no.")}}) {
        SCOPED_TRACE(c.toast.toStdString());
        ContactsWithFriend place;
        // For the refusal the list is told that it isn't on its own network, so the block is asked
        // of the phone, and the phone's answer is an error. Its text, "The phone said no.", has to
        // come out behind "Couldn't block: ".
        if (c.refused) {
            // The list kept by a followed phone, which refuses.
            place.friends.list->ownNetwork = [] { return false; };
            place.friends.port->phone = [](const stelvane::Json &) -> stelvane::Json {
                throw quorvel::MeError(QStringLiteral("The phone said no."));
            };
        }
        brisomar::BrisomarPressable *row = place.rowOf(QStringLiteral("person-@bo"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::RightButton, {}, QPoint(40, 20));
        quorvel::kit::ChoiceSheet *menu = place.sheetAfter(nullptr);
        ASSERT_NE(menu, nullptr);
        const QStringList entries = sheetTexts(menu);
        // "Block" stands last: in a menu of 5 rows it is number 4. The next line makes sure that
        // the menu has the entry at all, and prints its texts if not.
        const int blockAt = int(menu->rows().size()) - 1;
        ASSERT_TRUE(entries.contains(QStringLiteral("Block"))) << entries.join(QStringLiteral(" | ")).toStdString();
        menu->choose(blockAt);
        // The menu is passed in so that it isn't taken for the question while it is still leaving.
        quorvel::kit::ChoiceSheet *question = place.sheetAfter(menu);
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(sheetTexts(question).contains(
            QStringLiteral("Block @bo? You stop being friends, and their friend requests and messages to you are "
                           "dropped. Unblock them in Settings › Blocked.")))
            << sheetTexts(question).join(QStringLiteral(" | ")).toStdString();
        question->choose(0);
        EXPECT_TRUE(testing::pumpUntil([&] {
            settleOpen(place.shot.clock, 1);
            return toastIn(place.window) == c.toast;
        })) << toastIn(place.window).toStdString();
        // The list itself is asked too: a refused block must leave the friend unblocked, whatever
        // the toast says.
        EXPECT_EQ(place.friends.list->isBlocked(place.bo.id()), !c.refused);
    }
}

// A network whose chat with a contact comes only when let go.
class HeldChatFake : public ContactsFake {
public:
    // The call is logged before it waits, so a test can see that the opening has begun and is
    // held.
    QCoro::Task<std::optional<QString>> chatWith(quorvel::InboxContact contact) override {
        asked.append(QStringLiteral("chatWith ") + contact.id);
        // The coroutine keeps its own share of the latch. It stays alive while the coroutine waits
        // on it, even if the network is gone by then.
        auto held = let;
        auto waiting = held->wait();
        co_await std::move(waiting);
        co_return QStringLiteral("c7");
    }
    // Shared with the waiting coroutines; a test calls wake() on it to let the answer go.
    std::shared_ptr<stelvane::web::Latch> let = std::make_shared<stelvane::web::Latch>();
};

// While one conversation is being opened from the contacts place, pressing
// another person starts nothing: one opening at a time, of either kind.
TEST(InboxChatOpen, TheContactsPlaceOpensOneConversationAtATime) {
    auto owned = std::make_unique<HeldChatFake>();
    HeldChatFake *net = owned.get();
    net->shownState = quorvel::InboxState::ready;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(owned));
    quorvel::Inbox inbox(std::move(deps));
    ContactsWithFriend place(&inbox);
    // Both rows are found before the first press, so the second press follows at once, while the
    // first opening is still held.
    brisomar::BrisomarPressable *kit = place.rowOf(QStringLiteral("person-Kit Marlowe"));
    ASSERT_NE(kit, nullptr);
    brisomar::BrisomarPressable *bo = place.rowOf(QStringLiteral("person-@bo"));
    ASSERT_NE(bo, nullptr);
    QTest::mouseClick(kit, Qt::LeftButton, {}, QPoint(40, 20));
    // The network has been asked and the latch holds the answer: from here until wake() one
    // opening is under way.
    ASSERT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("chatWith u7")); }));
    // The place before the second press is the measure: the friend's thread would change it at
    // once, while the held chat can't.
    const std::optional<QString> before = place.host->shell()->showing();
    QTest::mouseClick(bo, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(place.shot.clock);
    EXPECT_EQ(place.host->shell()->showing(), before); // the friend's thread did not open
    // Now the first opening may end. It must still arrive at its chat, so the press refused in
    // between has not broken it off.
    net->let->wake();
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(place.shot.clock, 1);
        return place.host->shell()->showing() == std::optional<QString>(QStringLiteral("inbox:bluesky:c7"));
    }));
}


// "Delete" in a row's menu leads to a question, and the network is asked to delete only after the
// question's first choice. The log of the fake is read at both points to tell the two steps apart.
TEST(InboxChatOpen, TheRowMenusDeleteAsksThenDeletesTheChat) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::Sms &phone = own.phone;

    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("see you");
    // The last words are the user's own, which puts "You: " before them in the row's preview.
    chat.mine = true;
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->props().preview, QStringLiteral("You: see you"));

    // A context menu event sent by hand carries the point in the row and on the screen, as a real
    // secondary click does.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(row, &menu);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    const QStringList entries = sheetTexts(sheet);
    // "Delete" is the last entry, so its number is the count less one; the check on the next line
    // makes sure that the entry is there.
    const int deleteAt = int(sheet->rows().size()) - 1;
    ASSERT_TRUE(entries.contains(QStringLiteral("Delete"))) << entries.join(QStringLiteral(" | ")).toStdString();
    sheet->choose(deleteAt);
    // 40 frames give the menu the time to leave and the question to come, so that topSheet finds
    // the question.
    settleOpen(shot.clock, 40);
    EXPECT_FALSE(net->asked.contains(QStringLiteral("deleteChat c1"))); // asked first

    quorvel::kit::ChoiceSheet *question = topSheet(window);
    ASSERT_NE(question, nullptr);
    // If this were still the menu, choosing its first entry would open the chat, and the test
    // would fail far from the reason.
    ASSERT_NE(question, sheet);
    EXPECT_TRUE(sheetTexts(question).contains(QStringLiteral("Delete this chat on Bluesky? This can't be undone.")))
        << sheetTexts(question).join(QStringLiteral(" | ")).toStdString();
    question->choose(0);
    settleOpen(shot.clock, 40);
    EXPECT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("deleteChat c1")); }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, a secondary click on the header of a chat with
// one person on a network that blocks opens the block sheet, and a message
// sent from the chat is counted as sent.
TEST(InboxChatOpen, TheHeaderBlocksThePersonAndSendsAreCounted) {
    // Keeps the names of the events and lets their properties go. It stands before the host, which
    // is given its address, so it outlives it.
    class Events : public quorvel::Analytics {
    public:
        void capture(const QString &event, const nlohmann::ordered_json &) override { heard << event; }
        void flush() override {}
        QStringList heard;
    } events;
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    // Tells the fake to be a network that can block people; without it there would be no reason
    // for a "Block" entry in the header's menu.
    net->blocks = true;
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("hi");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    net->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("hi"),
                                                                          chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientServices services = inboxServices(own.phone, inbox);
    services.analytics = &events;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    quorvel::PeopleServices people; // as the start-up hands them over
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));

    shot.state.set(QStringLiteral("enter_sends"), QStringLiteral("on"));
    QPlainTextEdit *field = screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("on my way"));
    QTest::keyClick(field, Qt::Key_Return);
    // Read straight after the key, with no frames between: the count is made with the send and
    // does not wait for the network's answer.
    EXPECT_TRUE(events.heard.contains(QStringLiteral("message_sent"))) << events.heard.join(u' ').toStdString();

    auto *header = screen->findChild<QWidget *>(QStringLiteral("inbox-header"));
    ASSERT_NE(header, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), header->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(header, &menu);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    // The sheet may need work done before it opens, so up to 100 frames are given and the loop
    // ends at the first sheet found.
    for (int i = 0; i < 100 && !sheet; ++i) {
        settleOpen(shot.clock, 1);
        sheet = topSheet(window);
    }
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheetTexts(sheet).contains(QStringLiteral("Block"))) << sheetTexts(sheet).join(u'|').toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An outside network whose contacts the people screens gather.
class ContactsChatFake : public quorvel::inbox_screens_testing::ChatFake {
public:
    using ChatFake::ChatFake;
    // A test fills the list below before the inbox gets the network. The inherited constructors
    // let it make a second network with another id and name.
    QList<quorvel::InboxContact> contacts() const override { return people; }
    QList<quorvel::InboxContact> people;
};

// Both networks get a contact with the same name and number and ids of their own. That is what
// lets the people screens take the two for one person.
quorvel::InboxContact annContact(const char *network, const char *id) {
    quorvel::InboxContact c;
    c.network = QString::fromUtf8(network);
    c.id = QString::fromUtf8(id);
    c.name = QStringLiteral("Ann");
    c.number = QStringLiteral("+15550104000");
    return c;
}

// The header's menu of a person met on one network who is a contact on
// another: the other network's "New chat on" choice wears that network's
// mark, as the contacts list's ways do.
TEST(InboxChatOpen, TheHeadersOtherWayToAPersonWearsItsNetworksMark) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto bluesky = std::make_unique<ContactsChatFake>();
    ContactsChatFake *met = bluesky.get();
    // Blocking is turned on for the network where she was met; the other one stays as the fake is
    // by default.
    met->blocks = true;
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("hi");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    met->chatList = {chat};
    met->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("hi"),
                                                                          chat.at, false)};
    // The contact has the id of the chat, "c1", which ties the person in the header to the entry
    // in the contacts.
    met->people = {annContact("bluesky", "c1")};
    // A second network needs an id and a shown name of its own: the id for the mark, the name for
    // the words "New chat on Chatter".
    auto chatter = std::make_unique<ContactsChatFake>(QStringLiteral("chatter"), QStringLiteral("Chatter"));
    chatter->people = {annContact("chatter", "k1")};
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(bluesky));
    deps.networks.push_back(std::move(chatter));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    quorvel::PeopleServices people; // as the start-up hands them over
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded(); }));
    auto *header = screen->findChild<QWidget *>(QStringLiteral("inbox-header"));
    ASSERT_NE(header, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), header->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(header, &menu);
    quorvel::kit::ChoiceSheet *sheet = nullptr;
    for (int i = 0; i < 100 && !sheet; ++i) {
        settleOpen(shot.clock, 1);
        sheet = topSheet(window);
    }
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheetTexts(sheet).contains(QStringLiteral("New chat on Chatter"))) << sheetTexts(sheet).join(u'|').toStdString();
    // Each visible mark is written as its size, and the list is compared whole, so this says two
    // things at once: there is one mark, and it is 20 by 20.
    QStringList marks;
    for (auto *mark : sheet->findChildren<quorvel::inbox_screens::InboxMark *>())
        if (mark->isVisibleTo(sheet))
            marks << QStringLiteral("%1x%2").arg(mark->width()).arg(mark->height());
    EXPECT_EQ(marks, QStringList{QStringLiteral("20x20")}) << "the choice wears no network mark of 20";

    // Chatter gives no chat with her: the toast says so in the user's words.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    // Set after the sheet was read, so the checks above see the English words. The translator is
    // global to the program, and the guard above takes it away again even when an ASSERT leaves
    // the test early.
    stelvane::words::setTranslator([](const QString &text) {
        // The sentence is looked up with its placeholders still in it. A text with the names
        // already filled in would not match, and the toast would stay English.
        return text == QStringLiteral("Couldn't start a chat with {name} on {network}")
                   ? QStringLiteral("Pas de discussion avec {name} sur {network}")
                   : text;
    });
    // The row's number is needed for choose(). It is found by the beginning of its spoken label,
    // since more words may follow the network's name.
    int chatterRow = -1;
    for (int i = 0; i < sheet->rows().size(); ++i)
        if (sheet->rows()[i]->semanticLabel().startsWith(QStringLiteral("New chat on Chatter")))
            chatterRow = i;
    ASSERT_GE(chatterRow, 0);
    sheet->choose(chatterRow);
    QString told;
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        // All entries of the providers are read and not just the current toast, so one waiting
        // behind another is found as well. The words are kept in "told", as the toast may be gone
        // by the next line.
        for (auto *provider : window->findChildren<brisomar::BrisomarToastProvider *>())
            for (const auto &e : provider->entries())
                if (e.message.contains(QStringLiteral("Ann")))
                    told = e.message;
        return !told.isEmpty();
    })) << "no toast after Chatter gave no chat";
    EXPECT_EQ(told.toStdString(), "Pas de discussion avec Ann sur Chatter");
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, the client's link-preview plug-in puts its card
// under a link in an outside chat while it is on.
TEST(InboxChatOpen, ALinkInAnOutsideChatGetsThePlugInsPreview) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("look https://a.example/trail");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    // A link written without a scheme is previewed too, as https.
    net->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), chat.last, chat.at, false),
                              quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i1"),
                                                                          QStringLiteral("or www.b.example/maps"),
                                                                          chat.at.addSecs(5), false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    quorvel::BuiltInViews views;
    // In place of a real preview, which would need the web, a label is named after the link it was
    // asked for. The name shows which address the plug-in passed on.
    views.embed = [](QWidget *, QString link, bool) {
        return stelvane::view::widgetFrom<QLabel>(QStringLiteral("embed-") + link,
                                                  [link] { return new QLabel(QStringLiteral("Preview of ") + link); });
    };
    quorvel::PluginRegistry registry({std::make_shared<quorvel::EmbedsPlugin>(views)});
    // The switch of the plug-in is already on in the store when the client starts; the test is
    // about what an active plug-in does.
    quorvel::MemoryStore store({{"plugin_embeds", "on"}});
    ClientServices services = inboxServices(own.phone, inbox);
    services.plugins = &registry;
    services.pluginStore = &store;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // The preview is looked for inside the chat's screen, so one made elsewhere in the window
    // would not count.
    EXPECT_TRUE(testing::pumpUntil(
        [&] { return screen->findChild<QLabel *>(QStringLiteral("embed-https://a.example/trail")) != nullptr; }));
    EXPECT_TRUE(testing::pumpUntil(
        [&] { return screen->findChild<QLabel *>(QStringLiteral("embed-https://www.b.example/maps")) != nullptr; }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, a plug-in's words (a translation) stand in place
// of an outside message's, under the client's card that names them; a
// rewrite that keeps no received words is named all the same, with nothing
// to swap or copy.
TEST(InboxChatOpen, APlugInsWordsStandInPlaceOfAnOutsideMessage) {
  // The two rounds differ in one field, whether the rewrite hands back the received words.
  // Everything else is built anew for each, so no stored rewrite is carried over.
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "keeps the received words" : "keeps none");
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("Nos vemos a las nueve");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    net->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), chat.last, chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    auto rewriter = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("rewriter"));
    // The flag is captured by copy, and the lambda lives in the plug-in for as long as the
    // registry does. That matters for a coroutine, which reads its captures through the lambda
    // after it has been suspended.
    rewriter->textList = {[keeps](quorvel::MessageFacts facts, quorvel::PluginPrefs,
                                  quorvel::DeviceTextHost *) -> QCoro::Task<std::optional<quorvel::ShownText>> {
        quorvel::ShownText shown;
        shown.text = QStringLiteral("See you at nine");
        // Without the original the rewrite still has its text and its note, and the card then has
        // nothing to swap to.
        if (keeps)
            shown.original = facts.text;
        shown.note = QStringLiteral("Translated from Spanish");
        co_return shown;
    }};
    quorvel::PluginRegistry registry({rewriter});
    quorvel::MemoryStore settings;
    // The store of rewritten texts works on the same registry as the client, so both know the one
    // plug-in.
    quorvel::ShownStore shown(&registry);
    ClientServices services = inboxServices(own.phone, inbox);
    services.plugins = &registry;
    services.pluginStore = &settings;
    services.shown = &shown;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // The words change after the rewrite's coroutine has answered, and the card comes with them;
    // both are waited for together.
    EXPECT_TRUE(testing::pumpUntil([&] {
        auto *words = screen->findChild<quorvel::inbox_screens::InboxWords *>(QStringLiteral("inbox-words-i0"));
        return words && words->shownText() == QStringLiteral("See you at nine") &&
               screen->findChild<quorvel::plugin_cards::OriginalCard *>() != nullptr;
    }));
    auto *card = screen->findChild<quorvel::plugin_cards::OriginalCard *>();
    ASSERT_NE(card, nullptr);
    // In the outside networks' chats the card's words and icon stand at their full size.
    EXPECT_EQ(card->scale(), 1.0);
    // The card is read out as its note, followed by the received words where they were kept:
    // "Translated from Spanish: Nos vemos a las nueve".
    EXPECT_EQ(card->accessibleName(), keeps ? QStringLiteral("Translated from Spanish: Nos vemos a las nueve")
                                            : QStringLiteral("Translated from Spanish"));
    EXPECT_EQ(card->focusPolicy() == Qt::TabFocus, keeps) << "only a card that can swap is a Tab stop";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The sheet's row whose label is text; -1 when there is none.
int sheetRowLabelled(quorvel::kit::ChoiceSheet *sheet, const QString &text) {
    // The number fits choose(), as both count the entries of rows(). The labels are looked for
    // from the row's parent, since they need not lie inside the pressable part itself. If two rows
    // bear the same text, the first is given.
    const auto rows = sheet->rows();
    for (int i = 0; i < rows.size(); ++i)
        for (auto *l : rows[i]->parentWidget()->findChildren<QLabel *>())
            if (l->text() == text)
                return i;
    return -1;
}

// As the start-up wires it, an outside chat's menu: "Mark as read" only while
// unread, "Pin" and "Archive" on its network, "Delete" last; in the archive
// view it reads "Unarchive" and brings the chat back.
TEST(InboxChatOpen, TheChatMenuPinsArchivesAndMarksRead) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("ping");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    chat.unread = 2;
    net->chatList = {chat};
    // Done before the fake moves into the inbox, so its pins and archive have a place from the
    // first look at the list.
    owned->useState(&shot.state); // where the network keeps its pins and archive
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    // The second argument narrows the search to one part of the window. The main list and the
    // archive view can each have a row of the same name, and the menu has to be opened on the
    // right one.
    auto menuOf = [&](const QString &name, QWidget *in = nullptr) -> quorvel::kit::ChoiceSheet * {
        auto *row = rowWhenShown(in ? in : window, shot.clock, name);
        if (!row)
            return nullptr;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
        QApplication::sendEvent(row, &menu);
        settleOpen(shot.clock);
        return topSheet(window);
    };
    quorvel::kit::ChoiceSheet *sheet = menuOf(QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    // The spoken labels are taken because there is one for each row, in the order of the rows; the
    // labels drawn could be several for one entry.
    for (auto *r : sheet->rows())
        labels << r->semanticLabel();
    // The first four are checked in their order, and "Delete" apart as the last, so entries
    // between them may change without breaking the test.
    EXPECT_EQ(labels.mid(0, 4).join(u'|').toStdString(), "Open|Mark as read|Pin|Archive");
    EXPECT_EQ(labels.last().toStdString(), "Delete");
    EXPECT_FALSE(labels.contains(QStringLiteral("Group details")));
    sheet->choose(sheetRowLabelled(sheet, QStringLiteral("Mark as read")));
    ASSERT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("markRead c1")); }));
    settleOpen(shot.clock, 40);

    // The fake is changed by hand and its listeners are told, as a real network would after the
    // read mark; without the call the list would keep the old count.
    net->chatList[0].unread = 0;
    net->notifyListeners();
    sheet = menuOf(QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheetRowLabelled(sheet, QStringLiteral("Mark as read")), -1);
    // The menu is asked for its entry by the words and not by a fixed number, since the numbers
    // move when "Mark as read" is missing.
    sheet->choose(sheetRowLabelled(sheet, QStringLiteral("Pin")));
    // The network is asked and not the row: the pin must have been stored where the network keeps
    // it.
    ASSERT_TRUE(testing::pumpUntil([&] { return net->isPinned(net->chatList[0]); }));
    settleOpen(shot.clock, 40);
    sheet = menuOf(QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_GE(sheetRowLabelled(sheet, QStringLiteral("Unpin")), 0);
    sheet->choose(sheetRowLabelled(sheet, QStringLiteral("Archive")));
    settleOpen(shot.clock, 40);
    // The row may be taken out of the list or just hidden; both mean that it has left the main
    // view.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return !window->findChild<QWidget *>(QStringLiteral("inbox-bluesky-c1")) ||
               !window->findChild<QWidget *>(QStringLiteral("inbox-bluesky-c1"))->isVisibleTo(window);
    }));

    // The archive view: "Unarchive" brings it back.
    host.shell()->go(QStringLiteral("archive"));
    settleOpen(shot.clock, 40);
    QWidget *archive = nullptr;
    // Both lists are screens of the same type; archived() tells which of them is the archive view.
    for (auto *c : window->findChildren<quorvel::conversation_list::ConversationsScreen *>())
        if (c->archived())
            archive = c;
    ASSERT_NE(archive, nullptr);
    sheet = menuOf(QStringLiteral("inbox-bluesky-c1"), archive);
    ASSERT_NE(sheet, nullptr);
    const int unarchive = sheetRowLabelled(sheet, QStringLiteral("Unarchive"));
    ASSERT_GE(unarchive, 0) << sheetTexts(sheet).join(u'|').toStdString();
    // The entry changes its words and does not come twice, so the plain "Archive" has to be
    // missing here.
    EXPECT_EQ(sheetRowLabelled(sheet, QStringLiteral("Archive")), -1);
    sheet->choose(unarchive);
    settleOpen(shot.clock, 40);
    EXPECT_TRUE(net->archivedChats().isEmpty());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, an outside chat's row slides: to the right it
// pins and then unpins, to the left it archives and, further, asks before
// deleting, with "don't ask again" after which a slide deletes at once.
TEST(InboxChatOpen, TheRowSlidesToPinArchiveAndDelete) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    QList<quorvel::InboxChat> chats;
    // Three chats, because an archived or deleted one can't be slid again: the first is pinned,
    // unpinned and archived, the other two are deleted.
    for (const char *id : {"c1", "c2", "c3"}) {
        quorvel::InboxChat chat = annOnBluesky();
        chat.id = QString::fromLatin1(id);
        chat.title = QStringLiteral("Chat ") + chat.id;
        chat.last = QStringLiteral("hi");
        chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
        chats << chat;
    }
    net->chatList = chats;
    owned->useState(&shot.state);
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    // The row sits inside the widget that slides, so its parent is taken and driven directly:
    // begin, one move by the given distance, let go. A positive distance goes to the right. The 30
    // frames after it, 480 ms, let the row come to rest.
    auto slide = [&](const QString &id, double by) {
        auto *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-") + id);
        ASSERT_NE(row, nullptr) << id.toStdString();
        auto *swipe = qobject_cast<quorvel::conversation::SwipeActions *>(row->parentWidget());
        ASSERT_NE(swipe, nullptr);
        EXPECT_EQ(swipe->objectName(), QStringLiteral("swipe-inbox-bluesky-") + id);
        swipe->dragStart();
        swipe->dragBy(by);
        swipe->dragEnd();
        settleOpen(shot.clock, 30);
    };
    const auto pinned = [&] { return net->isPinned(net->chatList[0]); };
    // The same slide twice: the first pins, the second takes the pin away, so the action depends
    // on the state the chat is in.
    slide(QStringLiteral("c1"), 120);
    ASSERT_TRUE(testing::pumpUntil(pinned));
    slide(QStringLiteral("c1"), 120);
    ASSERT_TRUE(testing::pumpUntil([&] { return !pinned(); }));
    // To the left the distance decides: 100 archives, while the 320 used below goes on to the
    // delete.
    slide(QStringLiteral("c1"), -100);
    ASSERT_TRUE(testing::pumpUntil([&] { return net->archivedChats().size() == 1; }));

    // Deleting asks first; "don't ask again" deletes and says so for the next slide.
    slide(QStringLiteral("c2"), -320);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(net->asked.contains(QStringLiteral("deleteChat c2")));
    // The entry is the second of the question, after the plain delete. The number is checked, and
    // the sheet's texts are printed if it isn't there.
    const int never = sheetRowLabelled(sheet, QStringLiteral("Delete, and don't ask again"));
    ASSERT_EQ(never, 1) << sheetTexts(sheet).join(u'|').toStdString();
    sheet->choose(never);
    ASSERT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("deleteChat c2")); }));
    // The choice is kept as a setting in the state, so it holds for later slides and not just for
    // this sheet.
    EXPECT_FALSE(shot.state.flag(QStringLiteral("delete_ask")));
    settleOpen(shot.clock, 40);
    // Closed sheets may still be children of the window, so the number before the slide is the
    // measure. An equal number afterwards means that no new one was made.
    const auto sheetsBefore = window->findChildren<quorvel::kit::ChoiceSheet *>().size();
    slide(QStringLiteral("c3"), -320);
    ASSERT_TRUE(testing::pumpUntil([&] { return net->asked.contains(QStringLiteral("deleteChat c3")); }));
    EXPECT_EQ(window->findChildren<quorvel::kit::ChoiceSheet *>().size(), sheetsBefore); // nothing asked
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, a workspace channel opened from the list shows
// the plug-ins the client holds: their button in the chat's header.
TEST(InboxChatOpen, AWorkspaceChannelShowsThePlugInsTheClientHolds) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::inbox_screens_testing::SlackRig rig;
    quorvel::Inbox::Deps deps;
    // The helper moves into the inbox, which owns it from here on, while the rest of the rig stays
    // in the test.
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    auto plugin = std::make_shared<quorvel::plugin_tests::MadePlugin>(QStringLiteral("wsx"));
    // The plug-in fills the slot for a workspace chat's header. What it gives back is one action:
    // a label, an icon's name and what a press does, here a toast said through the plug-in's host.
    plugin->fills << quorvel::SlotFill::fillWorkspaceChat(
        QStringLiteral("workspace.chat.header"), [](const quorvel::WorkspaceChatPlace &, const quorvel::PluginPrefs &) {
            return QList<quorvel::PluginAction>{
                {QStringLiteral("Summarise"), QStringLiteral("sparkles"), [](quorvel::PluginHost *host) -> QCoro::Task<void> {
                     host->say(QStringLiteral("Summing up"));
                     co_return;
                 }}};
        });
    quorvel::PluginRegistry registry({plugin});
    quorvel::MemoryStore store;
    ClientServices services = inboxServices(own.phone, inbox);
    services.plugins = &registry;
    services.pluginStore = &store;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    // The workspace's channels stand on the network's own tab.
    auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
    ASSERT_NE(list, nullptr);
    // A tab is chosen by a key; for an outside network it is "*inbox-" followed by the network's
    // id.
    list->setTab(QStringLiteral("*inbox-slack"));
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-slack-T1-C1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    EXPECT_EQ(host.shell()->showing(), std::optional<QString>(QStringLiteral("inbox:slack:T1-C1")));
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // The button bears the plug-in's id in its name, so another plug-in's button could not be
    // taken for it.
    auto *summarise = qobject_cast<QAbstractButton *>(screen->findChild<QWidget *>(QStringLiteral("workspace-plugin-wsx")));
    ASSERT_NE(summarise, nullptr);
    summarise->click();
    settleOpen(shot.clock);
    // The toast is made by a coroutine that the press starts, so it is polled for, by its words,
    // among the toasts there are.
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        for (auto *t : window->findChildren<brisomar::BrisomarToast *>())
            if (t->message()->text() == QStringLiteral("Summing up"))
                return true;
        return false;
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In another language a workspace channel's join bar and its members page
// read the words table.
TEST(InboxChatOpen, AWorkspaceChannelsJoinBarAndMembersPageReadTheWordsTable) {
    const QHash<QString, QString> table{{QStringLiteral("Join"), QStringLiteral("Rejoindre")},
                                        {QStringLiteral("Find someone"), QStringLiteral("Trouver quelqu'un")}};
    // A text that the table lacks is given back as it came, so the other words stay English and
    // the names and tabs the test looks for don't change. The translator is set before anything is
    // built.
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::inbox_screens_testing::SlackRig rig;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
    ASSERT_NE(list, nullptr);
    list->setTab(QStringLiteral("*inbox-slack"));
    // This channel is the one with a join bar: the account is not a member of it.
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-slack-T1-C2"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    QWidget *join = screen->findChild<QWidget *>(QStringLiteral("workspace-join"));
    ASSERT_NE(join, nullptr);
    // All labels of the bar are gathered and compared as a whole list, so an English word left
    // beside the translated one would show up.
    QStringList joinWords;
    for (auto *l : join->findChildren<QLabel *>())
        joinWords << l->text();
    EXPECT_EQ(joinWords, QStringList{QStringLiteral("Rejoindre")});
    auto *members = qobject_cast<QAbstractButton *>(screen->findChild<QWidget *>(QStringLiteral("workspace-chat-members")));
    ASSERT_NE(members, nullptr);
    members->click();
    settleOpen(shot.clock);
    // The members page is a page of its own over the chat and comes after the press, so the search
    // field is looked for in the whole window.
    brisomar::BrisomarInput *search = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        search = window->findChild<brisomar::BrisomarInput *>(QStringLiteral("people-search"));
        return search != nullptr;
    }));
    EXPECT_EQ(search->lineEdit()->placeholderText(), QStringLiteral("Trouver quelqu'un"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the user starts on a workspace channel is answered while another page
// stands over the chat (the helper keeps its answer back until it is asked
// once more): no toast says how it went. Pinning a message from its menu,
// a new topic from the channel menu, and joining from the join bar.
TEST(InboxChatOpen, AWorkspaceAnswerThatComesWhileAPageCoversTheChatShowsNoToast) {
    enum class Start { pin, topic, join };
    struct Case {
        const char *name;
        Start start;
        const char *op;
        const char *chat;
        bool ok;
    };
    // One case has the helper agree and two have it refuse, so neither a toast of success nor one
    // of failure may slip through.
    const Case cases[] = {
        {"pin", Start::pin, "pin", "T1-C1", true},
        {"topic", Start::topic, "topic", "T1-C1", false},
        {"join", Start::join, "join", "T1-C2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClientShot shot({"light", 1, 100, {1100, 720}});
        InboxOwnStore own;
        using quorvel::inbox_screens_testing::Json;
        // The answer is built for the round: a plain yes, or a refusal with a reason that a toast
        // would otherwise repeat.
        const Json answer = c.ok ? Json{{"id", "$id"}, {"ok", true}}
                                 : Json{{"id", "$id"}, {"ok", false}, {"error", "Slack took too long to answer"}};
        // After the answer, a line whose effect shows that it came.
        const Json came{{"ev", "presence"}, {"id", "U7"}, {"presence", "away"}};
        // The operation under test gets the two lines to hold back, in this order: the answer
        // first and the presence after it. Once the presence has taken effect, the answer must
        // have been read.
        Json script{{c.op, Json{{"hold", Json::array({answer, came})}}}};
        // The history has a single message, "Agenda". It is what the long press of the pin case is
        // made on.
        script["history"] = Json::array({quorvel::inbox_screens_testing::workspaceAnswer(Json{
            {"messages", Json::array({Json{{"id", "m1"}, {"ts", 1700000000000}, {"from", "u2"}, {"name", "Bo"},
                                           {"text", "Agenda"}}})}})});
        quorvel::inbox_screens_testing::SlackRig rig(script);
        // Taken before the helper moves into the inbox; the test asks it for the presence and
        // makes it speak again later.
        quorvel::AccountHelper *helper = rig.helper.get();
        quorvel::Inbox::Deps deps;
        deps.networks.push_back(std::move(rig.helper));
        quorvel::Inbox inbox(std::move(deps));
        ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
        QWidget *window = host.open();
        settleOpen(shot.clock);
        auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
        ASSERT_NE(list, nullptr);
        list->setTab(QStringLiteral("*inbox-slack"));
        quorvel::inbox_screens::InboxChatRow *row =
            rowWhenShown(window, shot.clock, QStringLiteral("inbox-slack-") + QString::fromLatin1(c.chat));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
        settleOpen(shot.clock);
        // Guarded, because the screen might be taken down while pages change; the later checks ask
        // whether it is still there before they use it.
        QPointer<quorvel::inbox_screens::InboxChatScreen> screen =
            window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
        ASSERT_TRUE(screen);
        // Waits for a sheet that has the wanted entry, not just for a sheet, since an older one
        // may still be leaving. A failed ASSERT ends this lambda and not the test, so the callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        const auto chooseOnSheet = [&](const QString &label) {
            quorvel::kit::ChoiceSheet *sheet = nullptr;
            ASSERT_TRUE(testing::pumpUntil([&] {
                settleOpen(shot.clock, 1);
                return (sheet = topSheet(window)) && sheetRowLabelled(sheet, label) >= 0;
            })) << "no \"" << label.toStdString() << "\"";
            sheet->choose(sheetRowLabelled(sheet, label));
            settleOpen(shot.clock);
        };
        switch (c.start) {
        case Start::pin: {
            // A long press on the message opens its menu.
            quorvel::conversation::LinkedText *words = nullptr;
            ASSERT_TRUE(testing::pumpUntil([&] {
                settleOpen(shot.clock, 1);
                for (auto *w : screen->findChildren<quorvel::conversation::LinkedText *>())
                    if (w->isVisible() && w->shownText() == u"Agenda")
                        words = w;
                return words != nullptr;
            })) << "the message is not shown";
            // The button stays down for 40 frames, 640 ms, which makes the press a long one; the
            // release comes after the menu has opened.
            QTest::mousePress(words, Qt::LeftButton, {}, QPoint(4, words->height() / 2));
            settleOpen(shot.clock, 40);
            QTest::mouseRelease(words, Qt::LeftButton, {}, QPoint(4, words->height() / 2));
            ASSERT_NO_FATAL_FAILURE(chooseOnSheet(QStringLiteral("Pin to the channel")));
            break;
        }
        case Start::topic: {
            QWidget *strip = screen->findChild<QWidget *>(QStringLiteral("workspace-chat-topic"));
            ASSERT_NE(strip, nullptr);
            // A press on the strip with the topic opens the channel's menu, from which the field
            // for a new topic is reached.
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->rect().center());
            ASSERT_NO_FATAL_FAILURE(chooseOnSheet(QStringLiteral("Change the topic")));
            brisomar::BrisomarInput *field = nullptr;
            ASSERT_TRUE(testing::pumpUntil([&] {
                settleOpen(shot.clock, 1);
                field = window->findChild<brisomar::BrisomarInput *>(QStringLiteral("words-field"));
                return field && field->isVisible();
            }));
            // The field may come with the present topic in it; selecting it first makes the typed
            // words replace it.
            field->lineEdit()->selectAll();
            QTest::keyClicks(field->lineEdit(), QStringLiteral("Plans for the month"));
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
            settleOpen(shot.clock);
            break;
        }
        case Start::join: {
            auto *join = screen->findChild<brisomar::BrisomarPressable *>(QStringLiteral("workspace-join"));
            ASSERT_NE(join, nullptr);
            QTest::mouseClick(join, Qt::LeftButton, {}, join->rect().center());
            break;
        }
        }
        // The request must be with the helper before the page is covered. Otherwise the test would
        // cover a chat in which nothing had been started.
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            return !rig.asked(c.op).isEmpty();
        })) << "the helper was not asked";
        ASSERT_TRUE(screen && screen->isVisible());

        // Another page over the chat; then the helper answers.
        auto *nav = stelvane::view::Navigator::of(screen);
        ASSERT_NE(nav, nullptr);
        // An empty page is enough: what counts is that the chat is no longer the page in sight.
        nav->push(new QWidget);
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            return screen && !screen->isVisible();
        })) << "the page did not cover the chat";
        // Makes sure of the order the test is about: had the held lines come already, the answer
        // would have met an uncovered chat.
        ASSERT_TRUE(helper->memberPresence(QStringLiteral("U7")).isEmpty()) << "the answer came before the page";
        // This is the one thing more that is asked of the helper; with it the held answer and the
        // presence are let go.
        helper->typing(QString::fromLatin1(c.chat));
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            return helper->memberPresence(QStringLiteral("U7")) == u"away";
        })) << "the helper never answered";
        settleOpen(shot.clock);
        // The frames before this give a toast the time to appear, so the empty string means that
        // none was raised.
        EXPECT_EQ(toastIn(window).toStdString(), "");
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A workspace's channels are not rows of the main list: they stand on their
// network's tab, and a search of the main list finds them.
TEST(InboxChatOpen, AWorkspacesChannelsStandOnTheirNetworksTabNotInTheMainList) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::inbox_screens_testing::SlackRig rig;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *list = window->findChild<quorvel::conversation_list::ConversationsScreen *>();
    ASSERT_NE(list, nullptr);
    const QString general = QStringLiteral("inbox-slack-T1-C1");
    // A row may stay in the window's tree and be hidden, so both its being there and its being
    // visible are asked. The later EXPECT on the main list is satisfied by either.
    const auto shown = [&] {
        auto *r = window->findChild<quorvel::inbox_screens::InboxChatRow *>(general);
        return r && r->isVisibleTo(window);
    };
    // On the network's tab first: the network is ready and its chats are there.
    list->setTab(QStringLiteral("*inbox-slack"));
    // Without this the absence from the main list would prove nothing, as it could also mean that
    // the network had not loaded yet.
    ASSERT_NE(rowWhenShown(window, shot.clock, general), nullptr) << "the network's tab shows no channel";
    // No tab chosen is the main list. The 20 frames after it give a wrongly placed row the time to
    // show.
    list->setTab(std::nullopt);
    for (int i = 0; i < 20; ++i)
        settleOpen(shot.clock, 1);
    EXPECT_FALSE(shown()) << "a workspace channel stands in the main list";
    // The channel's title holds the word "general", and the search goes beyond the rows that the
    // main list shows.
    list->setQuery(QStringLiteral("general"));
    ASSERT_NE(rowWhenShown(window, shot.clock, general), nullptr) << "a search does not find the channel";
    EXPECT_TRUE(shown());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A person's chats on two networks show as one linked row that opens the
// merged chat; their own rows leave the list.
TEST(InboxChatOpen, LinkedChatsFoldIntoOneRowThatOpensTheMergedChat) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    // The links are kept in the state, and the merged chats read them from there; both are
    // declared before the inbox that points to them.
    quorvel::ChatLinks links(&shot.state);
    quorvel::MergedChats::Deps linkedDeps;
    linkedDeps.links = &links;
    linkedDeps.phone = &own.phone;
    quorvel::MergedChats linked(std::move(linkedDeps));
    auto bluesky = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    auto signal = std::make_unique<quorvel::inbox_screens_testing::ChatFake>(QStringLiteral("signal"),
                                                                             QStringLiteral("Signal"));
    quorvel::InboxChat ann = annOnBluesky();
    ann.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    ann.last = QStringLiteral("on bluesky");
    bluesky->chatList = {ann};
    bluesky->messages[ann.id] = {quorvel::inbox_screens_testing::chatMessage(
        QStringLiteral("b1"), QStringLiteral("on bluesky"), ann.at, false)};
    // A copy of the Bluesky chat with another network and id, so the two agree in title. It is
    // made a minute older, which leaves Bluesky the newer of the two; the check on the bar at the
    // end rests on that.
    quorvel::InboxChat annThere = ann;
    annThere.network = QStringLiteral("signal");
    annThere.id = QStringLiteral("s1");
    annThere.at = ann.at.addSecs(-60);
    signal->chatList = {annThere};
    signal->messages[annThere.id] = {quorvel::inbox_screens_testing::chatMessage(
        QStringLiteral("s1m"), QStringLiteral("on signal"), annThere.at, false)};
    quorvel::Inbox::Deps deps = inboxDeps(std::move(bluesky));
    deps.networks.push_back(std::move(signal));
    // The inbox and the merged chats need one another. The merged chats are made first and given
    // to the inbox, and then they are told of the inbox.
    deps.linked = &linked;
    quorvel::Inbox inbox(std::move(deps));
    linked.useInbox(&inbox);
    // link() gives back the key of the person both chats now belong to. The row's name is made of
    // it.
    const QString person = links.link(quorvel::ChatLinks::chat(QStringLiteral("bluesky"), QStringLiteral("c1")),
                                      quorvel::ChatLinks::chat(QStringLiteral("signal"), QStringLiteral("s1")));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    // The linked row is of the same type as a plain chat's row, so the same helper finds it, by
    // another name.
    quorvel::inbox_screens::InboxChatRow *row =
        rowWhenShown(window, shot.clock, QStringLiteral("inbox-linked-") + person);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->props().title, QStringLiteral("Ann"));
    // Asked for in the whole window: the two single rows must not even exist beside the linked
    // one.
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("inbox-bluesky-c1")));
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("inbox-signal-s1")));
    // The row's menu leads to the linked chat's own.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(row, &menu);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    // The entry stands just before "Delete", the last.
    ASSERT_EQ(sheetTexts(sheet).mid(sheetTexts(sheet).size() - 2),
              (QStringList{QStringLiteral("Linked chats…"), QStringLiteral("Delete")}));
    // Second from the end, just as in the texts checked above: of 6 rows it is number 4.
    const int linkedAt = int(sheet->rows().size()) - 2;
    sheet->choose(linkedAt);
    settleOpen(shot.clock, 40);
    quorvel::kit::ChoiceSheet *linkedMenu = topSheet(window);
    ASSERT_NE(linkedMenu, nullptr);
    EXPECT_TRUE(sheetTexts(linkedMenu).contains(QStringLiteral("Separate all")))
        << sheetTexts(linkedMenu).join(QStringLiteral(" | ")).toStdString();
    // The menu is closed and given time to leave, so that the press on the row is not caught by
    // the sheet.
    QTest::keyClick(linkedMenu, Qt::Key_Escape);
    settleOpen(shot.clock, 40);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    // One message from each network: two rows show that the histories were joined.
    ASSERT_TRUE(testing::pumpUntil([&] { return screen->loaded() && screen->rows().size() == 2; }));
    // Replies go to the newer member: its mark on the row, its name on the bar;
    // the header leads to the linked chat's menu.
    EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("inbox-mark-bluesky")));
    auto *bar = screen->findChild<quorvel::inbox_screens::SendOnBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->shownPlace(), QStringLiteral("Bluesky"));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("merged-menu")));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In a chat with one person a message of cards alone has no bubble of words
// over its card: the card stands first, with no gap above it.
TEST(InboxChatOpen, ACardsOnlyMessageInAPairChatIsItsCardAlone) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    // The message has words too, but they are marked below as standing for the card, so a bubble
    // would say the same thing twice.
    quorvel::InboxMessage carded =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("k1"), QStringLiteral("Build finished"), chat.at, false);
    quorvel::InboxCard card;
    card.title = QStringLiteral("Nightly build passed");
    card.text = QStringLiteral("All tests passed.");
    carded.cards = {card};
    // This flag is what the test turns on: the text is there for lists and notices, and the chat
    // is to draw the card alone.
    carded.cardsOnly = true;
    owned->messages[chat.id] = {carded};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxBubble *bubble = nullptr;
    QWidget *shownCard = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        bubble = window->findChild<quorvel::inbox_screens::InboxBubble *>(QStringLiteral("k1"));
        // The card's name holds the message's id and the card's number, counted from 0. Its height
        // is waited for as well, since a widget just made has no place yet.
        shownCard = bubble ? bubble->findChild<QWidget *>(QStringLiteral("card-k1-0")) : nullptr;
        return shownCard && shownCard->isVisibleTo(window) && shownCard->height() > 0;
    }));
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("inbox-pair-cards-only"), window);
    // The bubble widget still carries the message; it is the rectangle it draws for words that has
    // to be empty.
    EXPECT_TRUE(bubble->bubbleRect().isEmpty()) << "an empty bubble of " << bubble->bubbleRect().width() << "x"
                                                << bubble->bubbleRect().height();
    // Only the run's gap above (spacing step 2 at a run's top), no card gap.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(bubble);
    ASSERT_TRUE(t);
    // The card's top is measured from the top of the message, so a leftover gap between a bubble
    // and its card would show as a larger y.
    EXPECT_EQ(shownCard->y(), int(t->space(2))) << "the card is the message's first piece";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In a chat with one person the reactions are stickers laid on the bubble's
// lower edge, the same places for the same message each time; any of them
// opens the message's menu.
TEST(InboxChatOpen, APairChatsReactionsAreStickersOnTheBubble) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::InboxMessage m =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("r1"), QStringLiteral("kettle on"), chat.at, false);
    // Two people gave the thumb, the user being one of them, and one the laugh. One sticker for
    // each person makes the three waited for below, where chips would make two.
    m.reactions = {quorvel::InboxReaction{QStringLiteral("👍"), 2, true}, quorvel::InboxReaction{QStringLiteral("😂"), 1, false}};
    owned->messages[chat.id] = {m};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxBubble *bubble = nullptr;
    QList<quorvel::chat_chrome::ReactionSticker *> stickers;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        bubble = window->findChild<quorvel::inbox_screens::InboxBubble *>(QStringLiteral("r1"));
        stickers = bubble ? bubble->findChildren<quorvel::chat_chrome::ReactionSticker *>() : stickers;
        // The places are worked out from the bubble's rectangle, so the poll waits until that
        // rectangle is there and not just the stickers.
        return bubble && stickers.size() == 3 && stickers.first()->isVisibleTo(window) && !bubble->bubbleRect().isEmpty();
    })) << "one sticker a person: two thumbs and a laugh";
    EXPECT_TRUE(bubble->findChildren<quorvel::chat_chrome::ReactionChips *>().isEmpty()) << "no chips under a bubble";
    // Each lies across the bubble's lower part or the room under it.
    const QRect box = bubble->bubbleRect();
    // The bounds are loose, as the places vary by message. For a bubble from 0 to 59 and a sticker
    // 20 high, a sticker's middle must lie below 20 and above 99.
    for (auto *s : stickers) {
        const QPoint middle = s->geometry().center();
        EXPECT_GT(middle.y(), box.top() + box.height() / 3) << s->objectName().toStdString();
        EXPECT_LT(middle.y(), box.bottom() + 2 * s->height()) << s->objectName().toStdString();
    }
    // Placed by the message's time and id: the same places when drawn again.
    const QRect first = stickers.first()->geometry();
    bubble->resize(bubble->width(), bubble->height());
    EXPECT_EQ(stickers.first()->geometry(), first);
    // A press on one opens the message's menu.
    QTest::mouseClick(stickers.first(), Qt::LeftButton, {}, stickers.first()->rect().center());
    settleOpen(shot.clock);
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        for (auto *sheet : window->findChildren<quorvel::kit::ChoiceSheet *>())
            if (sheet->isVisible())
                return true;
        return false;
    })) << "the message's menu";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Under the retro chrome a group's names are coloured by the look: turned
// dark while the chat is open, each line's name takes the dark look's colour.
TEST(InboxChatOpen, ATranscriptsNamesFollowTheLookTurningDark) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    owned->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"),
                                                                            chat.at, false, QStringLiteral("ann"),
                                                                            QStringLiteral("Ann"))};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *root = window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    // The look is set at the theme of the root and not in the state: the "dialup" preset gives the
    // retro chrome, and the second attribute chooses light or dark. Calling it again with the chat
    // open is the change under test.
    const auto retroIn = [&](const char *theme) {
        brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&shot.state, QStringLiteral("mobile"));
        attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
        attrs.insert(QStringLiteral("theme"), QString::fromLatin1(theme));
        root->setAttrs(attrs);
        settleOpen(shot.clock);
    };
    retroIn("light");
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    // Looked up afresh at each use, because a change of the look may build the lines again and a
    // kept pointer would then be stale.
    const auto annsLine = [&]() -> quorvel::conversation::MessageLine * {
        for (auto *l : window->findChildren<quorvel::conversation::MessageLine *>())
            if (l->isVisibleTo(window) && l->fields().text == QStringLiteral("kettle on"))
                return l;
        return nullptr;
    };
    // No line and a line without a colour of its own give the same empty answer, so a poll on it
    // goes on until the line is back.
    const auto nameInk = [&]() -> std::optional<QColor> {
        auto *l = annsLine();
        return l ? l->fields().nameColor : std::nullopt;
    };
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return annsLine() != nullptr;
    }));
    const brisomar::TokensPtr light = brisomar::BrisomarTheme::maybeOf(annsLine());
    ASSERT_TRUE(light);
    // The expected colour is worked out from the tokens in force, in the way the line has to do
    // it, and isn't written down as a number here.
    const QColor lightInk = brisomar::DialupColors::of(*light).nameFor(QStringLiteral("Ann"));
    EXPECT_EQ(nameInk(), std::optional<QColor>(lightInk));
    retroIn("dark");
    const brisomar::TokensPtr dark = brisomar::BrisomarTheme::maybeOf(window->findChild<quorvel::inbox_screens::InboxChatScreen *>());
    ASSERT_TRUE(dark);
    const QColor darkInk = brisomar::DialupColors::of(*dark).nameFor(QStringLiteral("Ann"));
    // If both looks gave Ann one colour, a line that had not followed would pass.
    ASSERT_NE(darkInk, lightInk) << "the dark look names Ann in another colour";
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return nameInk() == std::optional<QColor>(darkInk);
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Under the retro chrome a group's transcript line marks the "@handle"
// written in a message that carries no network mentions, so a tap on it
// opens that person's card.
TEST(InboxChatOpen, ATranscriptLineMarksTheHandlesWrittenInItsWords) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    owned->messages[chat.id] = {quorvel::inbox_screens_testing::chatMessage(
        QStringLiteral("i0"), QStringLiteral("thanks @ben.k, see you"), chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *root = window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&shot.state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    root->setAttrs(attrs);
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    quorvel::conversation::MessageLine *line = nullptr;
    // The line is recognised by its whole text; it is taken even if it isn't visible, since its
    // fields are read and not its picture.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        for (auto *l : window->findChildren<quorvel::conversation::MessageLine *>())
            if (l->fields().text == QStringLiteral("thanks @ben.k, see you"))
                line = l;
        return line != nullptr;
    }));
    const auto &mentions = line->fields().mentions;
    // "thanks " is 7 characters long, so the mark begins at 7, and "@ben.k" takes 6. The dot
    // inside belongs to the handle, the comma after it does not. The id is the handle without its
    // "@", with "u:" before it.
    ASSERT_EQ(mentions.size(), 1u);
    EXPECT_EQ(mentions.front().offset, 7);
    EXPECT_EQ(mentions.front().length, 6);
    EXPECT_EQ(mentions.front().id, QStringLiteral("u:ben.k"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Under the retro chrome an outside chat read to its start writes its own
// lines as the conversation's line look does: in italics, a line every 1.35
// of their size, the day's line centred.
TEST(InboxChatOpen, ATranscriptsHostLinesStandAtTheirLineHeight) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    // With nothing older to fetch, the chat is at its beginning, and that is where the opening
    // line is written.
    owned->older = false; // read to its start
    owned->messages[chat.id] = {
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"), chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *root = window->findChild<brisomar::BrisomarTheme *>();
    ASSERT_NE(root, nullptr);
    brisomar::TokenAttrs attrs = quorvel::quorvelAttrs(&shot.state, QStringLiteral("mobile"));
    attrs.insert(QStringLiteral("theme-preset"), QStringLiteral("dialup"));
    root->setAttrs(attrs);
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    // The chat's own lines are told from messages by their "host" property. A width above 0 is
    // asked for because the height for that width is measured below.
    const auto named = [&](const QString &words) -> QLabel * {
        for (auto *l : window->findChildren<QLabel *>())
            if (l->property("host").toBool() && l->isVisibleTo(window) && l->width() > 0 && l->text() == words)
                return l;
        return nullptr;
    };
    const QString opening = QStringLiteral("*** You are in \"Ann\". ***");
    // The expected words of the day come from the same function the chat uses, so the test does
    // not depend on the date or its format.
    const QString day = quorvel::conversation::line_look::dayLine(chat.at);
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return named(opening) && named(day);
    })) << [&] {
        // The lambda is called where the message is put together, which happens only if the poll
        // has failed. It lists what host lines there are, their widths and the screens found.
        QStringList shown;
        for (auto *l : window->findChildren<QLabel *>())
            if (l->property("host").toBool())
                shown << l->text() + QStringLiteral(" (%1 wide)").arg(l->width());
        for (auto *h : window->findChildren<QWidget *>(QStringLiteral("host-line")))
            shown << QStringLiteral("host-line %1 %2").arg(h->metaObject()->className()).arg(h->isVisibleTo(window));
        shown << QStringLiteral("screens %1").arg(window->findChildren<quorvel::inbox_screens::InboxChatScreen *>().size());
        return shown.join(QStringLiteral(" | ")).toStdString();
    }();
    for (const QString &words : {opening, day}) {
        SCOPED_TRACE(words.toStdString());
        QLabel *l = named(words);
        const int px = l->font().pixelSize();
        ASSERT_GT(px, 0);
        EXPECT_TRUE(l->font().italic());
        const QMargins m = l->contentsMargins();
        // The height for the label's own width is its margins and one line. At 16 px the line is
        // 1.35 times 16, 21.6, rounded to 22; a label at the font's natural height would differ.
        EXPECT_EQ(l->heightForWidth(l->width()), m.top() + m.bottom() + int(std::lround(1.35 * px)));
    }
    // The two lines are aligned differently, so both are checked: the day in the middle, the
    // opening line not.
    EXPECT_TRUE(named(day)->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(named(opening)->alignment() & Qt::AlignHCenter);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A message's attachment card, as the chat shows it: its field rows stand
// spacing step 2 apart from the words above, and its many buttons wrap
// inside the card instead of running past its edge.
TEST(InboxChatOpen, AnAttachmentCardsFieldsStandApartAndItsButtonsWrap) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    // The message has no words of its own, so what is seen of it is the card.
    quorvel::InboxMessage m = quorvel::inbox_screens_testing::chatMessage(QStringLiteral("k1"), QString(), chat.at, false);
    quorvel::InboxCard card;
    card.title = QStringLiteral("Nightly build");
    card.link = QStringLiteral("https://ci.example.com/builds/1");
    card.text = QStringLiteral("Every test passed.");
    quorvel::InboxCardField took;
    took.title = QStringLiteral("Took");
    took.value = QStringLiteral("14 min");
    took.isShort = true;
    // A copy of the first field, so it is a short one too and the two can stand side by side.
    quorvel::InboxCardField branch = took;
    branch.title = QStringLiteral("Branch");
    branch.value = QStringLiteral("main");
    card.fields = {took, branch};
    // Six buttons with long labels are more than one line of the card can hold; that is what
    // forces them to wrap.
    for (const char *label : {"Open the build log", "Run the tests again", "Show the changes", "Mark as seen",
                              "Tell the team", "Keep this build"})
        card.buttons.append(quorvel::InboxCardButton{QString::fromUtf8(label), QStringLiteral("https://ci.example.com")});
    m.cards = {card};
    owned->chatList = {chat};
    owned->messages[chat.id] = {m};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    QWidget *box = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        box = window->findChild<QWidget *>(QStringLiteral("inbox-card-box"));
        return box && box->isVisible() && box->width() > 0;
    }));
    settleOpen(shot.clock);
    // Gives the widget around the label, not the label, so the distance below is measured between
    // whole pieces. A text that isn't in the card gives nullptr.
    const auto labelled = [&](const QString &text) -> QWidget * {
        for (auto *l : box->findChildren<QLabel *>())
            if (l->text() == text)
                return l->parentWidget();
        return nullptr;
    };
    QWidget *words = labelled(QStringLiteral("Every test passed."));
    QWidget *field = labelled(QStringLiteral("Took"));
    ASSERT_TRUE(words && field);
    // Both places are taken in the box's coordinates; a y in each widget's own parent could not be
    // subtracted.
    const int below = words->mapTo(box, QPoint(0, words->height())).y();
    EXPECT_GE(field->mapTo(box, QPoint(0, 0)).y() - below, 8);
    // A set of the buttons' tops: buttons on one line share a top, so the number of different tops
    // is the number of lines.
    QSet<int> lines;
    for (auto *b : box->findChildren<QAbstractButton *>(QStringLiteral("card-button"))) {
        const QRect at(b->mapTo(box, QPoint(0, 0)), b->size());
        lines.insert(at.top());
        // Wrapping alone is not enough; each button has to end inside the box as well.
        EXPECT_LE(at.right(), box->width()) << b->text().toStdString();
    }
    EXPECT_GE(lines.size(), 2) << "the buttons stand on one line";
    // The linked title's underline is at half its ink, and full under the pointer.
    auto *title = box->findChild<QWidget *>(QStringLiteral("inbox-card-title"));
    ASSERT_NE(title, nullptr);
    // The same title is drawn twice, and the hover event in between is the one thing that changes.
    // The pictures can therefore be compared pixel by pixel.
    const QImage rest = title->grab().toImage();
    QHoverEvent enter(QEvent::HoverEnter, QPointF(4, 4), title->mapToGlobal(QPointF(4, 4)), QPointF(-1, -1));
    QCoreApplication::sendEvent(title, &enter);
    const QImage over = title->grab().toImage();
    int stronger = 0, weaker = 0;
    for (int y = 0; y < rest.height(); ++y)
        for (int x = 0; x < rest.width(); ++x) {
            // Gray values fall as a pixel gets darker, so "now" below "was" is stronger ink on the
            // light ground.
            const int was = qGray(rest.pixel(x, y)), now = qGray(over.pixel(x, y));
            stronger += now < was;
            weaker += now > was;
        }
    // At least half of the title's length in darker pixels: a title 100 wide on a screen with two
    // pixels to a point must give 100. Half leaves room for an underline that is broken by
    // letters.
    EXPECT_GE(stronger, int(QFontMetrics(title->font()).horizontalAdvance(QStringLiteral("Nightly build")) / 2 * rest.devicePixelRatio()))
        << "the underline darkens under the pointer";
    // No pixel may become lighter, so the words themselves have not faded or moved.
    EXPECT_EQ(weaker, 0);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An outside network's mark on its chat row takes the hue of the
// identity-proof network of that id: Discord's is indigo, not the blue of
// networks without one.
TEST(InboxChatOpen, AChatRowsNetworkMarkTakesItsNetworksHue) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto discord = std::make_unique<quorvel::inbox_screens_testing::ChatFake>(QStringLiteral("discord"),
                                                                              QStringLiteral("Discord"));
    // Ann's chat again, with its network changed; that makes the row "inbox-discord-c1".
    quorvel::InboxChat dm = annOnBluesky();
    dm.network = QStringLiteral("discord");
    dm.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    discord->chatList = {dm};
    quorvel::Inbox inbox(inboxDeps(std::move(discord)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-discord-c1"));
    ASSERT_NE(row, nullptr);
    QWidget *mark = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return (mark = row->findChild<QWidget *>(QStringLiteral("inbox-mark-discord"))) != nullptr;
    }));
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(mark);
    ASSERT_TRUE(tokens);
    // The hue is worked out with the same tokens the mark is drawn with, so the test holds in
    // whatever look the shot uses.
    const QColor indigo = quorvel::new_circle::circleHueInk(*tokens, QStringLiteral("indigo"));
    const QImage drawn = mark->grab().toImage();
    // A point near the start edge at half the height: inside the mark, but beside the sign drawn
    // in its middle.
    const QColor at = drawn.pixelColor(int(drawn.width() * 0.15), drawn.height() / 2);
    // The three channels' differences are added and may come to 24 in all, which allows for
    // blending at the edges. A blue mark would be much further from the indigo.
    EXPECT_LE(std::abs(at.red() - indigo.red()) + std::abs(at.green() - indigo.green()) +
                  std::abs(at.blue() - indigo.blue()),
              24)
        << at.name().toStdString() << " against " << indigo.name().toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In another language the linked chat's menu and its "Send on" bar read
// the words table, with the place's name put into the looked-up words.
TEST(InboxChatOpen, TheLinkedChatsMenuAndSendOnBarReadTheWordsTable) {
    // The entries are whole phrases with {place} still in them, so they match only if the menu
    // looks the phrase up first and puts the name in afterwards.
    const QHash<QString, QString> table{{QStringLiteral("Open on {place}"), QStringLiteral("Ouvrir sur {place}")},
                                        {QStringLiteral("Separate {place}"), QStringLiteral("Séparer {place}")},
                                        {QStringLiteral("Send on"), QStringLiteral("Envoyer par")}};
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::ChatLinks links(&shot.state);
    quorvel::MergedChats::Deps linkedDeps;
    linkedDeps.links = &links;
    linkedDeps.phone = &own.phone;
    quorvel::MergedChats linked(std::move(linkedDeps));
    auto bluesky = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    auto signal = std::make_unique<quorvel::inbox_screens_testing::ChatFake>(QStringLiteral("signal"),
                                                                             QStringLiteral("Signal"));
    quorvel::InboxChat ann = annOnBluesky();
    ann.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    bluesky->chatList = {ann};
    bluesky->messages[ann.id] = {
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("b1"), QStringLiteral("hi"), ann.at, false)};
    quorvel::InboxChat annThere = ann;
    annThere.network = QStringLiteral("signal");
    annThere.id = QStringLiteral("s1");
    // A minute older than the Bluesky chat, as in the test of the linked row.
    annThere.at = ann.at.addSecs(-60);
    signal->chatList = {annThere};
    signal->messages[annThere.id] = {
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("s1m"), QStringLiteral("yo"), annThere.at, false)};
    quorvel::Inbox::Deps deps = inboxDeps(std::move(bluesky));
    deps.networks.push_back(std::move(signal));
    deps.linked = &linked;
    quorvel::Inbox inbox(std::move(deps));
    linked.useInbox(&inbox);
    const QString person = links.link(quorvel::ChatLinks::chat(QStringLiteral("bluesky"), QStringLiteral("c1")),
                                      quorvel::ChatLinks::chat(QStringLiteral("signal"), QStringLiteral("s1")));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row =
        rowWhenShown(window, shot.clock, QStringLiteral("inbox-linked-") + person);
    ASSERT_NE(row, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(row, &menu);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    sheet->choose(int(sheet->rows().size()) - 2); // "Linked chats…"
    settleOpen(shot.clock, 40);
    quorvel::kit::ChoiceSheet *linkedMenu = topSheet(window);
    ASSERT_NE(linkedMenu, nullptr);
    const QStringList said = sheetTexts(linkedMenu);
    // One entry of each kind is checked, and on different members, so the name filled in is seen
    // to follow the member.
    EXPECT_TRUE(said.contains(QStringLiteral("Ouvrir sur Bluesky"))) << said.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Séparer Signal"))) << said.join(QStringLiteral(" | ")).toStdString();
    QTest::keyClick(linkedMenu, Qt::Key_Escape);
    settleOpen(shot.clock, 40);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *bar = window->findChild<quorvel::inbox_screens::SendOnBar *>();
    ASSERT_NE(bar, nullptr);
    QStringList barWords;
    // The bar also shows the place's name, so its labels are gathered and the translated one is
    // looked for among them.
    for (auto *l : bar->findChildren<QLabel *>())
        barWords << l->text();
    EXPECT_TRUE(barWords.contains(QStringLiteral("Envoyer par"))) << barWords.join(QStringLiteral(" | ")).toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The console's list with one chat held for the human check on Bluesky.
struct HeldOnRoot {
    explicit HeldOnRoot(const char *chats) {
        // The record of held chats is in the state before the inbox and the check are made, as it
        // would be after an earlier run.
        shot.state.set(quorvel::HumanCheck::keyOf(QStringLiteral("bluesky")), QString::fromUtf8(chats));
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        // The network gets the same state as the check, so both work on one set of settings.
        owned->useState(&shot.state);
        inbox = std::make_unique<quorvel::Inbox>(inboxDeps(std::move(owned)));
        quorvel::HumanCheck::Deps d;
        d.settings = &shot.state;
        // Answers which networks the check watches over: here Bluesky alone, the one that has the
        // held chat.
        d.guarded = [] { return std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("bluesky")}); };
        check = std::make_unique<quorvel::HumanCheck>(std::move(d));
        ClientServices services = inboxServices(own.phone, *inbox);
        services.humanCheck = check.get();
        host = std::make_unique<ClientHost>(&shot.state, &shot.keys, nullptr, services);
        window = host->open();
        settleOpen(shot.clock);
        // May be null if the list shows no button; the tests assert on it before they use it.
        filter = window->findChild<quorvel::plugin_cards::FilterButton *>(QStringLiteral("list-filter"));
    }
    ~HeldOnRoot() {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The filter's menu, its held row chosen: the held page on screen.
    quorvel::inbox_screens::HeldPage *openHeld() {
        // Used where a test wants the page itself. The held row is the first of the menu, and with
        // no plug-in kinds the only one. Without a menu the result is nullptr, and if the time
        // runs out it is whatever the last look found.
        filter->click();
        settleOpen(shot.clock);
        quorvel::kit::ChoiceSheet *sheet = topSheet(window);
        if (!sheet || sheet->rows().isEmpty())
            return nullptr;
        sheet->choose(0);
        quorvel::inbox_screens::HeldPage *page = nullptr;
        testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            page = window->findChild<quorvel::inbox_screens::HeldPage *>();
            return page && page->isVisible();
        });
        return page;
    }

    // The members come after the constructor in the text but are made before its body runs, in the
    // order written here: the shot and the store first, the host last.
    ClientShot shot{{"light", 1, 100, {1100, 720}}};
    InboxOwnStore own;
    std::unique_ptr<quorvel::Inbox> inbox;
    std::unique_ptr<quorvel::HumanCheck> check;
    std::unique_ptr<ClientHost> host;
    QWidget *window = nullptr;
    quorvel::plugin_cards::FilterButton *filter = nullptr;
};

// As the start-up wires it, the list's filter menu leads to the held page
// while the human check holds a chat, and the button goes once none is held.
TEST(InboxChatOpen, TheFilterMenuOpensTheHeldChatsWhileAnyIsHeld) {
    // The record has one chat, "x1", in the state of having been asked once, so the count on the
    // button and in the menu's words is 1.
    HeldOnRoot on(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","n":1,"at":5000}}})");
    ASSERT_NE(on.filter, nullptr);
    EXPECT_TRUE(on.filter->isVisible());
    EXPECT_EQ(on.filter->count(), 1); // the held chat
    on.filter->click();
    settleOpen(on.shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(on.window);
    ASSERT_NE(sheet, nullptr);
    // With no plug-in kinds the menu holds only the held row.
    ASSERT_EQ(sheet->rows().size(), 1);
    // The name is on the widget around the row, while the spoken label is on the row itself, hence
    // the step to the parent.
    EXPECT_EQ(sheet->rows()[0]->parentWidget()->objectName(), QStringLiteral("humancheck-held-filter"));
    EXPECT_EQ(sheet->rows()[0]->semanticLabel(), QStringLiteral("1 held for a human check. Show them."));
    EXPECT_TRUE(sheetTexts(sheet).contains(QStringLiteral("Held for a human check")))
        << sheetTexts(sheet).join(QStringLiteral(" | ")).toStdString();
    QTest::keyClick(sheet, Qt::Key_Escape);
    settleOpen(on.shot.clock, 40);
    quorvel::inbox_screens::HeldPage *page = on.openHeld();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("humancheck-held-bluesky:x1")));

    // The chat is let through with the page still open, so the page's list and the filter button
    // behind it both have to follow without being opened again.
    on.check->release(on.inbox->named(QStringLiteral("bluesky")), QStringLiteral("x1"));
    settleOpen(on.shot.clock);
    EXPECT_EQ(page->list()->shownCount(), 0);
    EXPECT_FALSE(on.filter->isVisibleTo(on.window));
}

// The held page speaks the language in use: its notes, the made row's
// "Someone new", the hold's words, the sheet's title, the filter row's hint.
TEST(InboxChatOpen, TheHeldPagesWordsAreTheWordTables) {
    // While this object lives, looked-up words come out in marks. Words without marks were not
    // looked up, and doubled marks show one looked-up text inside another.
    const stelvane::testing::MarkedWords marked;
    // Here the held chat carries the question it was asked, "2 + 3?", which the sheet's title has
    // to repeat.
    HeldOnRoot on(R"({"since":1,"known":[],"chats":{"x1":{"s":"asked","n":1,"at":5000,"c":{"kind":"sum","q":"2 + 3?","a":["5"]}}}})");
    ASSERT_NE(on.filter, nullptr);
    on.filter->click();
    settleOpen(on.shot.clock);
    quorvel::kit::ChoiceSheet *menu = topSheet(on.window);
    ASSERT_TRUE(menu && menu->rows().size() == 1);
    EXPECT_EQ(menu->rows()[0]->semanticLabel(), QStringLiteral("⟦1 held for a human check. Show them.⟧"));
    QTest::keyClick(menu, Qt::Key_Escape);
    settleOpen(on.shot.clock, 40);
    quorvel::inbox_screens::HeldPage *page = on.openHeld();
    ASSERT_TRUE(page);
    QStringList shown;
    for (QLabel *l : page->findChildren<QLabel *>())
        shown << l->text();
    // The first has no closing mark because the note goes on after these words; the search is for
    // a part of a label.
    for (const QString &words : {QStringLiteral("⟦First messages from someone new"), QStringLiteral("⟦Wrong once · asked again⟧")})
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString &s) { return s.contains(words); }))
            << words.toStdString() << " in " << shown.join(QStringLiteral(" | ")).toStdString();
    auto *row = page->findChild<quorvel::inbox_screens::InboxChatRow *>(QStringLiteral("humancheck-held-bluesky:x1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->props().title, QStringLiteral("⟦Someone new⟧"));
    const QList<quorvel::HeldItem> held = on.check->heldChats(*on.inbox);
    ASSERT_EQ(held.size(), 1);
    // The title is worked out by a function of its own, from the held item and the row chat made
    // of it, so it can be read without opening the sheet.
    const QString title = quorvel::inbox_screens::HeldList::sheetTitle(held[0], quorvel::inbox_screens::HeldList::rowChatOf(held[0]));
    // The name is looked up on its own and then put into a looked-up sentence: that is why two
    // marks stand before "Someone new" and one behind it.
    EXPECT_TRUE(title.startsWith(QStringLiteral("⟦⟦Someone new⟧ on "))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(QStringLiteral("⟦ · asked: 2 + 3?⟧"))) << title.toStdString();
}

// A row's menu sheet: its texts, closed again with Escape.
QStringList menuTextsOf(QWidget *window, stelvane::FakeClock &clock, QWidget *row) {
    // A missing row and a menu that did not open both give an empty list. A caller that expects an
    // entry to be absent must know by other means that the menu came.
    if (!row)
        return {};
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(row, &e);
    settleOpen(clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    if (!sheet)
        return {};
    const QStringList texts = sheetTexts(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // 40 frames let the sheet go, so the next call finds its own menu and not this one.
    settleOpen(clock, 40);
    return texts;
}

// As the start-up wires it, "Same person as…" stands in the menu of a chat
// with one person, a phone text's or an outside network's, and not in a
// group's; chosen on the phone text, it opens the picker of that person's
// other chats, Ann's among them.
TEST(InboxChatOpen, SamePersonAsStandsInOnePersonsMenusOnly) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    quorvel::ChatLinks links(&shot.state);
    quorvel::MergedChats::Deps linkedDeps;
    linkedDeps.links = &links;
    linkedDeps.phone = &own.phone;
    quorvel::MergedChats linked(std::move(linkedDeps));
    auto bluesky = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat ann = annOnBluesky();
    ann.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    ann.last = QStringLiteral("on bluesky");
    // Made from Ann's chat, so the two differ in id, title and in being a group, and the
    // difference between their menus comes from the last.
    quorvel::InboxChat crew = ann;
    crew.id = QStringLiteral("g1");
    crew.title = QStringLiteral("Crew");
    crew.group = true;
    bluesky->chatList = {ann, crew};
    quorvel::Inbox::Deps deps = inboxDeps(std::move(bluesky));
    deps.linked = &linked;
    quorvel::Inbox inbox(std::move(deps));
    linked.useInbox(&inbox);
    const QString number = QStringLiteral("+15550001234");
    // A text received on the phone link makes the third kind of chat, a phone conversation, with a
    // number that has no tie to Ann yet.
    testing::waitFor(own.phone.netTextIn(number, QStringLiteral("from the phone"), shot.clock.nowMs() - 30000,
                                         QStringLiteral("same-1")));
    // The conversation's number in the store is needed because its row is named after it,
    // "conversation-row-t:" and the number.
    const qint64 thread = testing::waitFor(own.phone.threadFor({number}));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    const QString same = QStringLiteral("Same person as…");
    QWidget *annRow = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    QWidget *crewRow = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-g1"));
    ASSERT_TRUE(annRow && crewRow);
    // The same entry is asked of both menus, once expected and once not.
    EXPECT_TRUE(menuTextsOf(window, shot.clock, annRow).contains(same));
    EXPECT_FALSE(menuTextsOf(window, shot.clock, crewRow).contains(same));

    auto *textRow = window->findChild<quorvel::conversation_list::ConversationRowView *>(
        QStringLiteral("conversation-row-t:%1").arg(thread));
    ASSERT_NE(textRow, nullptr);
    const QStringList texts = menuTextsOf(window, shot.clock, textRow);
    ASSERT_TRUE(texts.contains(same)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Show their chats as one conversation")));

    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(40, 20), textRow->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(textRow, &e);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    const auto rows = sheet->rows();
    // The outer loop stops once the entry is found. The labels are searched under the row's
    // parent, and the number is the one choose() takes.
    int at = -1;
    for (int i = 0; i < rows.size() && at < 0; ++i)
        for (auto *l : rows[i]->parentWidget()->findChildren<QLabel *>())
            if (l->text() == same)
                at = i;
    ASSERT_GE(at, 0);
    sheet->choose(at);
    settleOpen(shot.clock, 40);
    auto *picker = window->findChild<quorvel::inbox_screens::CombinePicker *>();
    ASSERT_NE(picker, nullptr);
    // The picker opens empty and fills as it gathers the chats, so a first key is waited for
    // before Ann's is looked for.
    EXPECT_TRUE(testing::pumpUntil([&] { return !picker->shownKeys().isEmpty(); }));
    EXPECT_TRUE(picker->shownKeys().join(u' ').contains(QStringLiteral("c1"))) << picker->shownKeys().join(u' ').toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A network with one contact of its own, named by the network.
class OneContactNet : public quorvel::inbox_screens_testing::ChatFake {
public:
    OneContactNet(const QString &id, const QString &name) : ChatFake(id, name) {}
    // The contact is named after its network, "Pat Network 9" for the ninth, so a test can tell
    // from a name which network's contacts are listed.
    QList<quorvel::InboxContact> contacts() const override {
        return {quorvel::InboxContact{id(), QStringLiteral("u-") + id(), QStringLiteral("Pat ") + name(), {}, {}, {}}};
    }
};

// With many outside networks, the contacts place shows their chips in one
// row that scrolls sideways: no chip is squeezed, and the wheel turns it.
TEST(InboxChatOpen, TheContactsChipsStayWholeInOneSidewaysScrollingRow) {
    // A narrow window and nine networks: together with "all" and "friends" the chips need more
    // room than 480 pixels give.
    ClientShot shot({"light", 1, 100, {480, 720}});
    InboxOwnStore own;
    quorvel::Inbox::Deps deps;
    for (int i = 1; i <= 9; ++i)
        deps.networks.push_back(
            std::make_unique<OneContactNet>(QStringLiteral("net%1").arg(i), QStringLiteral("Network %1").arg(i)));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    quorvel::PeopleServices people;
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    window->resize(480, 720);
    settleOpen(shot.clock);
    host.shell()->go(QStringLiteral("contacts"));
    settleOpen(shot.clock);
    auto *contacts = window->findChild<quorvel::ContactsScreen *>();
    ASSERT_NE(contacts, nullptr);
    QScrollArea *row = nullptr;
    // The ninth network's chip is the last to be waited for; with it the row has all its chips.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        row = contacts->findChild<QScrollArea *>(QStringLiteral("contacts-chips-scroll"));
        return row && row->isVisibleTo(window) && row->widget()->findChild<QWidget *>(QStringLiteral("chip-net9"));
    }));
    settleOpen(shot.clock);
    QList<QWidget *> chips;
    // The first two, one in the middle and the last are looked at. A row that squeezed its chips
    // to fit would make them narrower than they ask to be.
    for (const char *id : {"all", "friends", "net1", "net5", "net9"}) {
        auto *chip = row->widget()->findChild<QWidget *>(QStringLiteral("chip-") + QString::fromLatin1(id));
        ASSERT_NE(chip, nullptr) << id;
        EXPECT_EQ(chip->width(), chip->sizeHint().width()) << id << ": not squeezed";
        chips << chip;
    }
    // The content has to be wider than what is seen of it; otherwise there would be nothing to
    // scroll and the wheel check would be empty.
    EXPECT_GT(row->widget()->width(), row->viewport()->width());
    QScrollBar *side = row->horizontalScrollBar();
    ASSERT_GT(side->maximum(), 0);
    EXPECT_EQ(side->value(), 0);
    // An ordinary wheel turned two notches down, -240 in Qt's count of 120 a notch, and no
    // sideways part. The row has to turn this into a sideways movement.
    QWheelEvent wheel(QPointF(20, 10), row->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &wheel);
    EXPECT_GT(side->value(), 0);
    reach::pictures(window, shot.state, reach::looks(), QStringLiteral("contacts-chip-row"));
    // The last chip can be brought in and pressed.
    row->ensureWidgetVisible(chips.last());
    // Scrolled into view first, as a press outside the viewport could not be made by a user.
    QTest::mouseClick(chips.last(), Qt::LeftButton, {}, chips.last()->rect().center());
    settleOpen(shot.clock);
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        // The contact's name shows that the press took effect: the list now holds the ninth
        // network's own person.
        for (const auto &r : contacts->rows())
            if (!r.heading && r.person.name == QStringLiteral("Pat Network 9"))
                return true;
        return false;
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The contacts place's filter chips: the chosen one filled in "app-ink", the
// others in "app-paper-2"; a network's chip carries that network's mark; and
// under the bevelled chrome the chips are retro buttons.
TEST(InboxChatOpen, TheContactsChipsAreFilledMarkedAndRetroUnderTheBevel) {
    ClientShot shot({"light", 1, 100, {900, 720}});
    InboxOwnStore own;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::make_unique<OneContactNet>(QStringLiteral("net1"), QStringLiteral("Network 1")));
    quorvel::Inbox inbox(std::move(deps));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    quorvel::PeopleServices people;
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    host.shell()->go(QStringLiteral("contacts"));
    settleOpen(shot.clock);
    auto *contacts = window->findChild<quorvel::ContactsScreen *>();
    ASSERT_NE(contacts, nullptr);
    // Looked up by id at each use, since the chips can be built again between two checks.
    const auto chip = [&](const char *id) {
        return contacts->findChild<QWidget *>(QStringLiteral("chip-") + QString::fromLatin1(id));
    };
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return chip("net1") && chip("net1")->isVisibleTo(window);
    }));
    settleOpen(shot.clock);
    // The fill just inside the pill's start, clear of its words.
    const auto fillOf = [](QWidget *w) {
        // Four points from the left edge, in the picture's own pixels: on a screen with two pixels
        // to a point that is column 8. The middle of the height keeps it clear of the round
        // corners.
        const QImage image = w->grab().toImage();
        return image.pixelColor(int(std::lround(4 * image.devicePixelRatio())), image.height() / 2).name().toStdString();
    };
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(contacts);
    ASSERT_TRUE(tk);
    // The expected fills are read from the look's tokens by name, so a change of the palette does
    // not break the test.
    EXPECT_EQ(fillOf(chip("all")), tk->color(QStringLiteral("app-ink")).name().toStdString()) << "chosen";
    EXPECT_EQ(fillOf(chip("friends")), tk->color(QStringLiteral("app-paper-2")).name().toStdString());
    EXPECT_EQ(fillOf(chip("net1")), tk->color(QStringLiteral("app-paper-2")).name().toStdString());
    QWidget *mark = chip("net1")->findChild<QWidget *>(QStringLiteral("inbox-mark-net1"));
    ASSERT_NE(mark, nullptr) << "the network's mark";
    EXPECT_TRUE(mark->isVisibleTo(window));
    // Smaller than the 20 of the mark in a chat's menu: it has to fit in a chip beside the words.
    EXPECT_EQ(mark->width(), 16);
    reach::pictures(window, shot.state, reach::looks(), QStringLiteral("contacts-chips"));
    // Retro: the chosen chip is a pressed button on the chrome's face.
    auto *app = qobject_cast<RovorirAdezizariApp *>(window);
    ASSERT_NE(app, nullptr);
    // A copy of the shipped sheet gets one rule more and is given to the theme. The repeated
    // ":root" makes the rule more specific, and the high order puts it after the others, so it
    // wins over what the sheet says. The rules are sorted again because one was added at the end.
    const auto bevelled = [&] {
        auto sheet = std::make_shared<brisomar::TokenSheet>(*brisomar::shippedSheet());
        for (brisomar::TokenRule r :
             brisomar::TokenSheet::parse(QStringLiteral(":root:root:root:root:root { --app-chrome-style: bevel; }")).rules) {
            r.order = 100000;
            sheet->rules.append(r);
        }
        sheet->sort();
        app->theme()->setSheet(sheet);
        settleOpen(shot.clock);
    };
    bevelled();
    const brisomar::TokensPtr retro = brisomar::BrisomarTheme::maybeOf(contacts);
    ASSERT_TRUE(retro);
    const std::string face = brisomar::DialupColors::of(*retro).chrome.name().toStdString();
    // Chosen or not, the face is the same here; under the bevel the chosen chip is told by its
    // pressed edge and not by a fill.
    EXPECT_EQ(fillOf(chip("all")), face);
    EXPECT_EQ(fillOf(chip("friends")), face);
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("contacts-chips-retro-light"), window);
    shot.state.setTheme(QStringLiteral("dark"));
    // Put in place again after the theme was changed, so that the dark picture has the bevel too.
    bevelled();
    window->setLayoutDirection(Qt::RightToLeft);
    settleOpen(shot.clock);
    stelvane::testing::saveShot(window->grab().toImage(), QStringLiteral("contacts-chips-retro-dark-rtl"), window);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The contacts place is counted as "contacts", and as the friend list
// "friends" while its Friends chip is chosen.
TEST(InboxChatOpen, TheContactsPlaceIsCountedAsTheFriendListUnderItsFriendsChip) {
    ClientShot shot({"light", 1, 100, {900, 720}});
    InboxOwnStore own;
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::make_unique<OneContactNet>(QStringLiteral("net1"), QStringLiteral("Network 1")));
    quorvel::Inbox inbox(std::move(deps));
    quorvel::QuietAnalytics counted;
    ClientServices services = inboxServices(own.phone, inbox);
    services.analytics = &counted;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    quorvel::PeopleServices people;
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    host.shell()->go(QStringLiteral("contacts"));
    settleOpen(shot.clock);
    auto *contacts = window->findChild<quorvel::ContactsScreen *>();
    ASSERT_NE(contacts, nullptr);
    // The chips are made again on each choice: the one in sight.
    const auto chip = [&](const QString &id) -> quorvel::people_parts::FilterChip * {
        for (auto *c : contacts->findChildren<quorvel::people_parts::FilterChip *>(QStringLiteral("chip-") + id))
            if (c->isVisibleTo(window))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return chip(QStringLiteral("friends")) != nullptr;
    }));
    // An empty string stands for no screen counted yet; the poll after it then goes on.
    const auto screen = [&] { return counted.screen().value_or(QString()).toStdString(); };
    EXPECT_TRUE(testing::pumpUntil([&] { return screen() == "contacts"; })) << screen();
    // Each press of a chip, as the user makes it, names the screen again.
    for (const auto &[id, named] : {std::pair{"friends", "friends"}, std::pair{"net1", "contacts"},
                                    std::pair{"friends", "friends"}, std::pair{"all", "contacts"}}) {
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            return chip(QString::fromLatin1(id)) != nullptr;
        }));
        QWidget *press = chip(QString::fromLatin1(id))->pressable();
        QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        EXPECT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            // The filter and the counted name are asked for together, so a name left over from the
            // step before can't pass for this one.
            return contacts->search()->filter() == QString::fromLatin1(id) && screen() == named;
        })) << id << " chosen, counted as " << screen();
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A contact of a ready outside network that carries a phone number can be
// invited from a circle's "Invite people"; one without a number cannot.
class NumberedContactsNet : public quorvel::inbox_screens_testing::ChatFake {
public:
    QList<quorvel::InboxContact> contacts() const override {
        // The two differ in the number alone: the first has one, the second has an empty field in
        // its place.
        return {quorvel::InboxContact{id(), QStringLiteral("u1"), QStringLiteral("Rae Okafor"), QStringLiteral("+15550001234"), {}, {}},
                quorvel::InboxContact{id(), QStringLiteral("u2"), QStringLiteral("Lin Numberless"), {}, {}, {}}};
    }
};

// Opens the invite sheet for a circle with a network that has both kinds of contact, and reads
// from the sheet's candidates who is offered. The network is ready and the people services are
// handed over first, as the sheet takes its contacts through them.
TEST(InboxChatOpen, AnOutsideContactWithANumberIsOfferedInTheInviteSheet) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto net = std::make_unique<NumberedContactsNet>();
    net->shownState = quorvel::InboxState::ready;
    quorvel::Inbox inbox(inboxDeps(std::move(net)));
    quorvel::Circles circles;
    ClientServices services = inboxServices(own.phone, inbox);
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    quorvel::PeopleServices people;
    people.phone = &own.phone;
    people.state = &shot.state;
    host.usePeople(people);
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::Circle circle;
    circle.seed = QString(64, QLatin1Char('6'));
    circle.manifest.name = QStringLiteral("Tea club");
    // The sheet is opened through the function the circle's members page is given by the host, so
    // the wiring is tested without building a circle's pages.
    host.circleScreens().members.invitePeople(window->findChild<quorvel::shell::AppShell *>(), circle);
    quorvel::InvitePeopleSheet *sheet = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        sheet = window->findChild<quorvel::InvitePeopleSheet *>();
        return sheet && sheet->loaded();
    }));
    // Asked before the names: with a failed gathering the missing name below would be right for
    // the wrong reason.
    EXPECT_FALSE(sheet->contactsFailed());
    QStringList names;
    for (const quorvel::InviteCandidate &c : sheet->candidatesFor(QString()))
        names << c.name;
    EXPECT_TRUE(names.contains(QStringLiteral("Rae Okafor"))) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Lin Numberless"))) << names.join(", ").toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// In a group chat of an outside network the messages are lines, their
// reactions the chips: the own one marked, a press takes it back, and "+"
// offers more.
TEST(InboxChatOpen, AGroupLinesReactionsAreChipsThatGiveAndTakeBack) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    // Being a group is what makes this chat show lines with chips; in a chat with one person the
    // reactions are stickers.
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.last = QStringLiteral("kettle on");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    quorvel::InboxMessage m = quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"),
                                                                          chat.at, false);
    m.reactions = {quorvel::InboxReaction{QStringLiteral("👍"), 2, true}, quorvel::InboxReaction{QStringLiteral("😂"), 1, false}};
    net->messages[chat.id] = {m};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(listed, nullptr);
    QTest::mouseClick(listed, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    quorvel::chat_chrome::ReactionChips *chips = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        chips = screen->findChild<quorvel::chat_chrome::ReactionChips *>(QStringLiteral("reactions-i0"));
        return chips && chips->isVisibleTo(window);
    }));
    // Two kinds of reaction and the "+" at the end. The two people with the thumb share one chip,
    // which gives their number.
    ASSERT_EQ(chips->chips().size(), 3);
    auto *thumbs = qobject_cast<quorvel::chat_chrome::ReactionChip *>(chips->chips()[0]);
    ASSERT_TRUE(thumbs);
    EXPECT_TRUE(thumbs->mine());
    // The user's own reaction is told in words as well, "yours" after the count, and not by the
    // colour alone.
    EXPECT_EQ(thumbs->accessibleName(), QStringLiteral("👍 2, yours"));
    EXPECT_EQ(chips->chips()[1]->accessibleName(), QStringLiteral("😂 1"));
    EXPECT_EQ(chips->chips()[2]->objectName(), QStringLiteral("reaction-chip-add"));
    // A touch on any chip, "+" too, gives the light tap.
    for (QAbstractButton *chip : chips->chips())
        EXPECT_EQ(brisomar::hapticMarkAt(chip).kind, std::optional(brisomar::HapticKind::light)) << chip->objectName().toStdString();
    reach::pictures(window, shot.state, reach::looks(), QStringLiteral("inbox-line-reaction-chips"));
    EXPECT_GT(thumbs->height(), 0);
    QTest::mouseClick(thumbs, Qt::LeftButton, {}, thumbs->rect().center());
    // The log names the chat, the message, the reaction and "off": a press on the own chip takes
    // the reaction back and does not add another.
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return net->asked.contains(QStringLiteral("react c1 i0 👍 off"));
    })) << net->asked.join(u'|').toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A group chat with two unread, opened from the client's list: the "New"
// divider stands over the first of them, the hem across it up to the word.
TEST(InboxChatOpen, AGroupsFirstUnreadStandsUnderTheNewDividerWithItsHem) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.unread = 2;
    // Ten minutes ago; the three messages follow at 0, 60 and 120 seconds. With two unread, the
    // first of them is the second message, so the divider has a read line above it.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 600000);
    chat.at = t0.addSecs(120);
    chat.last = QStringLiteral("who has the biscuits");
    net->chatList = {chat};
    using quorvel::inbox_screens_testing::chatMessage;
    net->messages[chat.id] = {chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"), t0, false),
                              chatMessage(QStringLiteral("i1"), QStringLiteral("green or black"), t0.addSecs(60), false),
                              chatMessage(QStringLiteral("i2"), QStringLiteral("who has the biscuits"), t0.addSecs(120), false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(listed, nullptr);
    QTest::mouseClick(listed, Qt::LeftButton, {}, QPoint(40, 20));
    QWidget *divider = nullptr;
    // The divider has to be in sight when the chat opens, with no scrolling by the test; it is
    // looked for in each frame.
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        divider = window->findChild<QWidget *>(QStringLiteral("new-messages"));
        return divider && divider->isVisibleTo(window);
    })) << "no divider over the first unread";
    EXPECT_EQ(divider->accessibleName(), QStringLiteral("New messages"));
    auto *hem = divider->findChild<quorvel::kit::QuorvelHem *>(QStringLiteral("new-messages-hem"));
    ASSERT_NE(hem, nullptr);
    EXPECT_TRUE(hem->isVisibleTo(window));
    // The hem shares the row with the word, so it can't be as wide as the divider, but it must
    // take more than half of it.
    EXPECT_GT(hem->width(), divider->width() / 2) << "the hem runs across the row";
    // Once the chat has slid in.
    settleOpen(shot.clock, 40);
    reach::pictures(window, shot.state, reach::looks(), QStringLiteral("inbox-new-divider"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The contrast of an ink on a ground, as the accessibility guidelines count it.
double contrastOf(const QColor &a, const QColor &b) {
    // The lighter of the two is put on top, so the order of the arguments doesn't matter. White on
    // black gives 1.05 by 0.05, which is 21; two equal colours give 1.
    const double la = stelvane::relativeLuminance(a), lb = stelvane::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window as drawn now.
QImage drawnNow(QWidget *window) {
    // The picture has one pixel for each point of the window whatever the screen's scale, so
    // places from mapTo can be used in it as they are. It is filled first, since render() leaves
    // unpainted places alone.
    QImage img(window->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    window->render(&img);
    return img;
}

// A group chat opened in the light look: the look turns dark and the text
// grows to 150 % with it open, and its words follow both.
TEST(InboxChatOpen, AnOpenGroupChatsWordsFollowTheLookAndTheTextSize) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 600000);
    chat.at = t0.addSecs(60);
    chat.last = QStringLiteral("green or black");
    net->chatList = {chat};
    using quorvel::inbox_screens_testing::chatMessage;
    // The second message answers the first and carries its words as a quote, so the chat shows a
    // quote whose ink can be checked too.
    quorvel::InboxMessage reply = chatMessage(QStringLiteral("i1"), QStringLiteral("green or black"), t0.addSecs(60), false);
    reply.replyTo = QStringLiteral("i0");
    reply.quoteFrom = QStringLiteral("Ann");
    reply.quoteText = QStringLiteral("kettle on");
    net->messages[chat.id] = {chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"), t0, false), reply};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(listed, nullptr);
    // Sizes at 100 % are noted before anything changes. The row stays in the list while its chat
    // is open, so the same pointer serves at the end.
    const int rowAt100 = listed->height();
    QTest::mouseClick(listed, Qt::LeftButton, {}, QPoint(40, 20));
    QWidget *words = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        words = window->findChild<QWidget *>(QStringLiteral("inbox-words-i1"));
        return words && words->isVisibleTo(window);
    }));
    settleOpen(shot.clock, 40);
    const int lineAt100 = words->height();
    const int fontAt100 = QFontInfo(words->font()).pixelSize();
    // Taken from the first message's line. The name and the time stand above the words and have
    // fonts of their own, so they could be left behind when the words grow.
    auto *name = window->findChild<QWidget *>(QStringLiteral("i0"))->findChild<QLabel *>(QStringLiteral("flat-line-name"));
    auto *time = window->findChild<QWidget *>(QStringLiteral("i0"))->findChild<QLabel *>(QStringLiteral("flat-line-time"));
    ASSERT_TRUE(name && time);
    const int nameAt100 = QFontInfo(name->font()).pixelSize(), timeAt100 = QFontInfo(time->font()).pixelSize();

    shot.state.setTheme(QStringLiteral("dark"));
    settleOpen(shot.clock, 20);
    const QImage drawn = drawnNow(window);
    const QPoint corner = words->mapTo(window, QPoint(0, 0));
    // The corner of the words' box is bare ground, as the letters begin further in. The ink is
    // taken from the palette, since a drawn letter's edge is blended.
    const QColor ground = drawn.pixelColor(corner);
    const QColor ink = words->palette().color(QPalette::WindowText);
    // 4.5 is the least contrast the guidelines ask for ordinary text. Ink left dark from the light
    // look would fall far below it on the dark ground.
    EXPECT_GE(contrastOf(ink, ground), 4.5) << "ink " << ink.name().toStdString() << " on " << ground.name().toStdString();
    // The quote's words above it follow too (their ink is the line's, a little faded).
    auto *quote = window->findChild<QWidget *>(QStringLiteral("inbox-quote-i1"));
    ASSERT_NE(quote, nullptr);
    QLabel *quoted = nullptr;
    for (QLabel *l : quote->findChildren<QLabel *>())
        if (l->text() == u"kettle on")
            quoted = l;
    ASSERT_NE(quoted, nullptr);
    // The quote's ink is partly transparent; with the alpha made full its own colour is measured,
    // so the check is whether it changed with the look.
    QColor quoteInk = quoted->palette().color(QPalette::WindowText);
    quoteInk.setAlpha(255);
    EXPECT_GE(contrastOf(quoteInk, drawn.pixelColor(quoted->mapTo(window, QPoint(0, 0)))), 4.5)
        << "quote ink " << quoteInk.name().toStdString();

    shot.state.setTextPercent(150);
    settleOpen(shot.clock, 40);
    EXPECT_GT(QFontInfo(words->font()).pixelSize(), fontAt100);
    // The sender's name and the time above the words grow with them.
    EXPECT_GT(QFontInfo(name->font()).pixelSize(), nameAt100);
    EXPECT_GT(QFontInfo(time->font()).pixelSize(), timeAt100);
    // The pixel size could grow while the line kept its old height and cut the words, so the
    // height is asked as well.
    EXPECT_GT(words->height(), lineAt100) << "the line grows with its words";
    EXPECT_GT(listed->height(), rowAt100) << "the list's row grows with its text";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The columns of a widget's drawn ink in the window's picture: first and
// last x (window coordinates) that differ from the ground at its corner.
std::pair<int, int> inkColumns(const QImage &drawn, QWidget *window, QWidget *w) {
    // A column counts as soon as one of its pixels differs, and the rest of it is skipped. Ink in
    // columns 12 to 80 gives {12, 80}; a widget that draws nothing gives {-1, -1}, which callers
    // check for. The top left corner must be bare for this to work.
    const QRect box(w->mapTo(window, QPoint(0, 0)), w->size());
    const QColor ground = drawn.pixelColor(box.topLeft());
    int first = -1, last = -1;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (drawn.pixelColor(x, y) != ground) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Right to left, a group line's words in a left-to-right script stand at
// the start edge under their sender's name, not across the line from it.
TEST(InboxChatOpen, RightToLeftAGroupLinesWordsStandUnderTheirSendersName) {
    ClientShot shot({"dark", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::inbox_screens_testing::ChatFake *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 600000);
    chat.at = t0;
    chat.last = QStringLiteral("kettle on");
    net->chatList = {chat};
    using quorvel::inbox_screens_testing::chatMessage;
    net->messages[chat.id] = {chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"), t0, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    // The direction is set before the chat is opened, so the list and the chat are both laid out
    // from the right.
    window->setLayoutDirection(Qt::RightToLeft);
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(listed, nullptr);
    // The middle of the row is pressed, which is the same place in both directions.
    QTest::mouseClick(listed, Qt::LeftButton, {}, listed->rect().center());
    QWidget *words = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        words = window->findChild<QWidget *>(QStringLiteral("inbox-words-i0"));
        return words && words->isVisibleTo(window);
    }));
    settleOpen(shot.clock, 40);
    QWidget *line = window->findChild<QWidget *>(QStringLiteral("i0"));
    ASSERT_NE(line, nullptr);
    QWidget *name = line->findChild<QWidget *>(QStringLiteral("flat-line-name"));
    ASSERT_TRUE(name && name->isVisibleTo(window));
    const QImage drawn = drawnNow(window);
    // Where the ink lies is measured and not where the widgets lie: a widget as wide as the line
    // would have the right edges even with its words at the wrong side.
    const auto [wordsFrom, wordsTo] = inkColumns(drawn, window, words);
    const auto [nameFrom, nameTo] = inkColumns(drawn, window, name);
    ASSERT_GE(wordsFrom, 0);
    ASSERT_GE(nameFrom, 0);
    // The first check is a coarse one: words at the far left would end before the name begins.
    EXPECT_GE(wordsTo, nameFrom) << "the words end at " << wordsTo << ", the name starts at " << nameFrom;
    // From right to left a line starts at its right end, so the last columns are compared, with 4
    // pixels allowed for the shapes of the letters.
    EXPECT_LE(std::abs(wordsTo - nameTo), 4) << "the words and the name start on one edge";
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A group chat's grouped run, opened from the client's list in either
// direction: the second and third lines' words, and the second's reaction
// chips, start on the first line's edge, and that edge is its sender's name's.
TEST(InboxChatOpen, AGroupedRunsWordsStartOnTheirSendersNameEdge) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ClientShot shot({"dark", 1, 100, {1100, 720}});
        InboxOwnStore own;
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        quorvel::inbox_screens_testing::ChatFake *net = owned.get();
        quorvel::InboxChat chat = annOnBluesky();
        chat.group = true;
        chat.title = QStringLiteral("Tea lovers");
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 600000);
        chat.at = t0.addSecs(120);
        chat.last = QStringLiteral("bring the biscuits");
        net->chatList = {chat};
        using quorvel::inbox_screens_testing::chatMessage;
        // The same sender a minute later, so this line joins the run and has no name of its own.
        // Its reaction adds the chips, which have to keep to the same edge.
        quorvel::InboxMessage second = chatMessage(QStringLiteral("i1"), QStringLiteral("kettle is on now"), t0.addSecs(60),
                                                   false, "ann", "Ann");
        second.reactions = {quorvel::InboxReaction{QStringLiteral("👍"), 1, false}};
        net->messages[chat.id] = {chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"), t0, false, "ann", "Ann"), second,
                                  chatMessage(QStringLiteral("i2"), QStringLiteral("bring the biscuits"), t0.addSecs(120), false,
                                              "ann", "Ann")};
        quorvel::Inbox inbox(inboxDeps(std::move(owned)));
        ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
        QWidget *window = host.open();
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        settleOpen(shot.clock);
        quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
        ASSERT_NE(listed, nullptr);
        QTest::mouseClick(listed, Qt::LeftButton, {}, listed->rect().center());
        QList<QWidget *> words;
        // The list is emptied at each poll and has to hold all four pieces at once: three lines'
        // words and the chips of the second.
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            words.clear();
            for (const char *id : {"inbox-words-i0", "inbox-words-i1", "reactions-i1", "inbox-words-i2"})
                if (auto *w = window->findChild<QWidget *>(QString::fromLatin1(id)); w && w->isVisibleTo(window))
                    words << w;
            return words.size() == 4;
        }));
        settleOpen(shot.clock, 40);
        QWidget *first = window->findChild<QWidget *>(QStringLiteral("i0"));
        ASSERT_NE(first, nullptr);
        QWidget *name = first->findChild<QWidget *>(QStringLiteral("flat-line-name"));
        ASSERT_TRUE(name && name->isVisibleTo(window));
        const QImage drawn = drawnNow(window);
        // The leading edge of a widget's ink: its left end, or its right end right to left.
        const auto edge = [&](QWidget *w) {
            const auto [from, to] = inkColumns(drawn, window, w);
            return rtl ? to : from;
        };
        const int nameEdge = edge(name);
        ASSERT_GE(nameEdge, 0);
        for (QWidget *w : words) {
            const int at = edge(w);
            // A widget with nothing drawn gives -1, which could by chance lie near the edge, so it
            // is ruled out first.
            ASSERT_GE(at, 0) << w->objectName().toStdString() << " draws nothing";
            EXPECT_LE(std::abs(at - nameEdge), 3)
                << w->objectName().toStdString() << " starts at " << at << ", its sender's name at " << nameEdge;
        }
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Under a group line with replies, in either direction: the line of its
// thread starts on the words' edge, and a long last reply is cut with an
// ellipsis within the line's room.
TEST(InboxChatOpen, AThreadsLineStandsUnderItsRootsWordsCutToItsRoom) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ClientShot shot({"light", 1, 100, {1100, 720}});
        InboxOwnStore own;
        auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
        quorvel::inbox_screens_testing::ChatFake *net = owned.get();
        quorvel::InboxChat chat = annOnBluesky();
        chat.group = true;
        chat.title = QStringLiteral("Tea lovers");
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 600000);
        chat.at = t0.addSecs(60);
        chat.last = QStringLiteral("kettle on");
        net->chatList = {chat};
        using quorvel::inbox_screens_testing::chatMessage;
        // The reply is far too long for one line of the chat, which is what makes the cut
        // necessary.
        quorvel::InboxMessage reply = chatMessage(
            QStringLiteral("r1"),
            QStringLiteral("Mine are in the blue bag under the long poles, beside the spare rope, the stove, the gas, the map "
                           "of the valley and two head torches, as every time"),
            t0.addSecs(60), false, "bo", "Bo");
        // With the first message's id as its thread, the reply is not a line of the chat but is
        // told of under its root.
        reply.thread = QStringLiteral("i0");
        net->messages[chat.id] = {chatMessage(QStringLiteral("i0"), QStringLiteral("kettle on"), t0, false, "ann", "Ann"), reply};
        quorvel::Inbox inbox(inboxDeps(std::move(owned)));
        ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
        QWidget *window = host.open();
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        settleOpen(shot.clock);
        quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
        ASSERT_NE(listed, nullptr);
        QTest::mouseClick(listed, Qt::LeftButton, {}, listed->rect().center());
        QWidget *words = nullptr, *trail = nullptr;
        // Both are named after the root message: its words, and the line of the thread below them.
        ASSERT_TRUE(testing::pumpUntil([&] {
            settleOpen(shot.clock, 1);
            words = window->findChild<QWidget *>(QStringLiteral("inbox-words-i0"));
            trail = window->findChild<QWidget *>(QStringLiteral("thread-line-i0"));
            return words && trail && words->isVisibleTo(window) && trail->isVisibleTo(window);
        }));
        settleOpen(shot.clock, 40);
        // The newest reply's words, on the card's one line of them: cut
        // (drawn with an ellipsis) within the card's room.
        auto *shown = trail->findChild<QLabel *>(QStringLiteral("thread-words"));
        ASSERT_NE(shown, nullptr);
        // The label keeps its full text and draws it cut, so the room it has must be less than the
        // whole text would take.
        EXPECT_LT(shown->width(), shown->fontMetrics().horizontalAdvance(shown->text())) << "the long words are not cut";
        // Moved into the thread line's coordinates, as the label may lie several widgets deep.
        const QRect inCard(shown->mapTo(trail, QPoint(0, 0)), shown->size());
        EXPECT_TRUE(trail->rect().contains(inCard)) << "the words run out of the card";
        const QImage drawn = drawnNow(window);
        const auto edge = [&](QWidget *w) {
            const auto [from, to] = inkColumns(drawn, window, w);
            return rtl ? to : from;
        };
        // The ink is compared and not the widgets' edges, for the same reason as with the grouped
        // lines.
        const int wordsEdge = edge(words), trailEdge = edge(trail);
        ASSERT_GE(wordsEdge, 0);
        ASSERT_GE(trailEdge, 0);
        EXPECT_LE(std::abs(trailEdge - wordsEdge), 3) << "the thread's line at " << trailEdge << ", the words at " << wordsEdge;
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A network at work in a chat, which can be stopped there.
class BusyNet : public quorvel::inbox_screens_testing::ChatFake {
public:
    // An answer is given as long as the work goes on and nothing afterwards. The chat and the
    // thread asked about are not looked at, since the fake has one chat.
    std::optional<std::pair<bool, QString>> busyIn(const QString &, const std::optional<QString> &) const override {
        return working ? std::optional(std::pair(true, words)) : std::nullopt;
    }
    // Stopping is offered in the chat itself but not in a thread of it.
    bool canStopIn(const QString &, const std::optional<QString> &thread) const override { return working && !thread; }
    // The stop is logged, the work ends, and the listeners are told; without that call the screen
    // would not ask busyIn again and the line would stay.
    void stopIn(const QString &chatId, const std::optional<QString> &) override {
        asked.append(QStringLiteral("stop ") + chatId);
        working = false;
        notifyListeners();
    }
    bool working = true;
    QString words = QStringLiteral("Working on 1 task");
};

// Above the composer of a chat whose network is at work stands the shared
// busy line: its quill, the network's words and "Stop", which stops it.
TEST(InboxChatOpen, TheBusyLineAboveTheComposerSaysTheWorkAndStopsIt) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<BusyNet>();
    BusyNet *net = owned.get();
    quorvel::InboxChat chat = annOnBluesky();
    chat.last = QStringLiteral("on it");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    net->chatList = {chat};
    net->messages[chat.id] = {
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("on it"), chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(listed, nullptr);
    QTest::mouseClick(listed, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    quorvel::effects::BusyLine *line = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        // The line's height is asked for too: it may be there with no room yet while it comes in.
        settleOpen(shot.clock, 1);
        line = screen->findChild<quorvel::effects::BusyLine *>(QStringLiteral("busy-line"));
        return line && line->isVisibleTo(window) && line->height() > 0;
    }));
    EXPECT_NE(line->findChild<quorvel::effects::TypingQuill *>(), nullptr);
    reach::pictures(window, shot.state, reach::looks(), QStringLiteral("inbox-busy-line"));
    auto *foot = screen->findChild<quorvel::inbox_screens::InboxTaskFoot *>();
    // The words and the button are reached through the foot, the part of the screen that asks the
    // network about its work.
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(foot->busyWords(), QStringLiteral("Working on 1 task"));
    auto *stop = qobject_cast<QAbstractButton *>(foot->stop());
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->accessibleName(), QStringLiteral("Stop"));
    QTest::mouseClick(stop, Qt::LeftButton, {}, stop->rect().center());
    // Read straight after the click: the stop goes to the network within the press.
    EXPECT_TRUE(net->asked.contains(QStringLiteral("stop c1")));
    // The words go once the network has told its listeners, which takes the screen some frames.
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return foot->busyWords().isEmpty();
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The busy line's "Stop" is the word of the language in use.
TEST(InboxChatOpen, TheBusyLinesStopIsInTheLanguageInUse) {
    // The translator is set when the object is made and taken away when it goes, also after a
    // failed ASSERT. It stands first in the test, so the words are German from the first widget
    // on.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"Stop" ? QStringLiteral("Anhalten") : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<BusyNet>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    owned->messages[chat.id] = {
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("i0"), QStringLiteral("on it"), chat.at, false)};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *listed = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(listed, nullptr);
    QTest::mouseClick(listed, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    QAbstractButton *stop = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        // Looked for by its name, since the word on it is what the test is about.
        stop = window->findChild<QAbstractButton *>(QStringLiteral("busy-stop"));
        return stop && stop->isVisibleTo(window);
    }));
    EXPECT_EQ(stop->text().toStdString(), "Anhalten");
    // The drawn word and the one read out are separate properties, so each could be left in
    // English by itself.
    EXPECT_EQ(stop->accessibleName().toStdString(), "Anhalten");
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A group chat whose network gives no group details: its menu opens the
// group drawer, which says so in the language in use, the network named.
TEST(InboxChatOpen, TheGroupDrawerSaysANetworkWithoutGroupsInTheLanguageInUse) {
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                // The sentence is matched with {name} in it; the network's name is filled in after
                // the lookup, which the expected text below shows with "Bluesky" in its place.
                return text == u"This isn't a group {name} lets Stelvane change."
                           ? QStringLiteral("Diese Gruppe lässt {name} Stelvane nicht ändern.")
                           : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    // The plain fake gives no details of a group, which is the case this test needs.
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    auto *header = screen->findChild<QWidget *>(QStringLiteral("inbox-header"));
    ASSERT_NE(header, nullptr);
    // The secondary click on the header is the same as in the test of blocking; in a group it
    // leads to the drawer.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), header->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(header, &menu);
    const QString said = QStringLiteral("Diese Gruppe lässt Bluesky Stelvane nicht ändern.");
    QLabel *shown = nullptr;
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        // Set back at each poll, so a label seen once and taken away again doesn't count.
        shown = nullptr;
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->text() == said && label->isVisibleTo(window))
                shown = label;
        return shown != nullptr;
    }));
    // The drawer keeps the sentence as its error; checking that as well ties the label to the
    // drawer and not to a toast.
    auto *drawer = window->findChild<quorvel::GroupDrawer *>();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->error().value_or(QString()).toStdString(), said.toStdString());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A group chat's "Group details" in the client's list opens the drawer on
// the phone link: its "Choose a picture" asks this computer for a picture.
TEST(InboxChatOpen, TheListsGroupDrawerPicksTheGroupsPictureOnThisComputer) {
    // The fake answers with a group whose title and photo can be changed and whose info the user
    // may edit. Without these the drawer would have no reason to offer its picture row.
    struct PictureGroup : quorvel::inbox_screens_testing::ChatFake {
        QCoro::Task<std::optional<quorvel::GroupDetails>> groupDetails(QString) override {
            quorvel::GroupDetails d;
            d.title = QStringLiteral("Tea lovers");
            d.features = {quorvel::GroupFeature::title, quorvel::GroupFeature::photo};
            d.canEditInfo = true;
            co_return d;
        }
    };
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    QStringList asked;
    // Stands in for this computer's file picker: the names of the calls are noted, and an empty
    // list is what comes back when the user closes it.
    own.store->setDesktopMedia([&](QString method, QVariantMap) -> QCoro::Task<QVariant> {
        asked << method;
        co_return QVariantList(); // the user closes the picker
    });
    auto owned = std::make_unique<PictureGroup>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(row, &menu);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    // Found by its words, as the place of the entry in the menu depends on what else the chat
    // offers.
    const int details = sheetRowLabelled(sheet, QStringLiteral("Group details"));
    ASSERT_GE(details, 0);
    sheet->choose(details);
    quorvel::kit::PressRow *picture = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        // The drawer asks the network for the details first, so the picture row comes later than
        // the drawer.
        picture = window->findChild<quorvel::kit::PressRow *>(QStringLiteral("group-picture"));
        return picture && picture->isVisibleTo(window);
    }));
    picture->tap();
    settleOpen(shot.clock);
    // The press opens a sheet of ways to a picture over the drawer; it is the top one now.
    sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    const int choose = sheetRowLabelled(sheet, QStringLiteral("Choose a picture"));
    ASSERT_GE(choose, 0);
    sheet->choose(choose);
    // The name of the call is enough: it shows that the picture is asked of this computer.
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        return asked.contains(QStringLiteral("pickImages"));
    }));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A rule flipped in a group's drawer is confirmed in the language in use.
TEST(InboxChatOpen, TheGroupDrawersRuleToastIsInTheLanguageInUse) {
    // In place before the drawer is built, as the rule's name may be looked up when its row is
    // made. The same words are expected in the toast.
    struct Table {
        Table() {
            stelvane::words::setTranslator([](const QString &text) {
                return text == u"Only admins can send messages" ? QStringLiteral("Nur Admins schreiben") : text;
            });
        }
        ~Table() { stelvane::words::setTranslator({}); }
    } german;
    // A group with a memory: the flip is kept in "only", and the details given back afterwards
    // show it, as a real network's would.
    struct RulesGroup : quorvel::inbox_screens_testing::ChatFake {
        quorvel::GroupDetails details() const {
            quorvel::GroupDetails d;
            d.title = QStringLiteral("Tea lovers");
            d.features = {quorvel::GroupFeature::title, quorvel::GroupFeature::announcementsOnly};
            d.canSetRules = true;
            d.announcementsOnly = only;
            return d;
        }
        QCoro::Task<std::optional<quorvel::GroupDetails>> groupDetails(QString) override { co_return details(); }
        QCoro::Task<std::optional<quorvel::GroupDetails>> changeGroup(QString, quorvel::GroupChange change) override {
            // A change that does not speak of this rule leaves it as it was.
            only = change.announcementsOnly.value_or(only);
            co_return details();
        }
        bool only = false;
    };
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<RulesGroup>();
    quorvel::InboxChat chat = annOnBluesky();
    chat.group = true;
    chat.title = QStringLiteral("Tea lovers");
    chat.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {chat};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    auto *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-c1"));
    ASSERT_NE(row, nullptr);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
    QApplication::sendEvent(row, &menu);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    sheet->choose(sheetRowLabelled(sheet, QStringLiteral("Group details")));
    brisomar::BrisomarSwitch *flip = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        // The switch is found by the beginning of its name and has to have a width, since the
        // press goes to its middle.
        for (auto *s : window->findChildren<brisomar::BrisomarSwitch *>())
            if (s->objectName().startsWith(u"group-rule-") && s->isVisibleTo(window) && s->width() > 0)
                flip = s;
        return flip != nullptr;
    }));
    QTest::mouseClick(flip, Qt::LeftButton, {}, flip->rect().center());
    QStringList said;
    // A toast shows for a short time and another may come before it, so each new text is noted as
    // it passes. The list is what a failure prints.
    EXPECT_TRUE(testing::pumpUntil([&] {
        settleOpen(shot.clock, 1);
        if (const QString now = toastIn(window); !now.isEmpty() && !said.contains(now))
            said << now;
        return said.contains(QStringLiteral("Nur Admins schreiben"));
    })) << said.join(u'|').toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A workspace channel's unread texts are the workspace's to count: "Mark all
// read" over the main list counts the phone's unread chat and a direct chat
// outside any workspace, not the channel.
TEST(InboxChatOpen, MarkAllReadLeavesAWorkspacesChannelsToTheWorkspace) {
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    using stelvane::Json;
    // The first channel has three unread texts, the next two are there as one not joined and one
    // archived, and the fourth has nothing unread. "D9" has no team: it is the direct chat, with
    // one unread.
    Json chats = Json::array({quorvel::inbox_screens_testing::workspaceAnswer(Json::array({
        Json{{"id", "T1-C1"}, {"title", "#general"}, {"kind", "channel"}, {"team", "T1"}, {"member", true},
             {"unread", 3}, {"last", 1700000000000}},
        Json{{"id", "T1-C2"}, {"title", "#news"}, {"kind", "channel"}, {"team", "T1"}, {"member", false}},
        Json{{"id", "T1-C3"}, {"title", "#old"}, {"kind", "channel"}, {"team", "T1"}, {"member", false},
             {"archived", true}},
        Json{{"id", "T1-C4"}, {"title", "#slow"}, {"kind", "channel"}, {"team", "T1"}, {"member", true}},
        Json{{"id", "D9"}, {"title", "Bo"}, {"kind", "dm"}, {"unread", 1}, {"last", 1700000000000}},
    }))});
    quorvel::inbox_screens_testing::SlackRig rig(Json{{"chats", chats}});
    quorvel::Inbox::Deps deps;
    deps.networks.push_back(std::move(rig.helper));
    quorvel::Inbox inbox(std::move(deps));
    // One text received on the phone link makes the other unread chat of the main list.
    testing::waitFor(own.phone.netTextIn(QStringLiteral("@ann"), QStringLiteral("Lunch?"), shot.clock.nowMs() - 60000,
                                         QStringLiteral("mid-ws-1")));
    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    // The direct chat stands in the main list; the channel is its workspace's.
    ASSERT_NE(rowWhenShown(window, shot.clock, QStringLiteral("inbox-slack-D9")), nullptr);
    auto *channel = window->findChild<quorvel::inbox_screens::InboxChatRow *>(QStringLiteral("inbox-slack-T1-C1"));
    // The row may be missing or hidden; either way the channel isn't in the main list.
    EXPECT_TRUE(!channel || !channel->isVisibleTo(window));
    QWidget *quick = nullptr;
    // The button can come before the counts have been gathered, so its spoken name is watched
    // until it speaks of unread. The loop ends after 200 frames in any case, and the check below
    // then shows what it said.
    for (int i = 0; i < 200; ++i) {
        settleOpen(shot.clock, 1);
        quick = window->findChild<QWidget *>(QStringLiteral("quick-mark-read"));
        if (quick && quick->isVisibleTo(window) && quick->accessibleName().contains(QStringLiteral("unread")))
            break;
    }
    ASSERT_NE(quick, nullptr);
    // The phone's chat and the direct chat make 2. With the channel counted in, the number would
    // be higher.
    EXPECT_EQ(quick->accessibleName(), QStringLiteral("Mark all read, 2 unread"));
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// As the start-up wires it, "Show original" from a group message's menu
// lists the earlier texts as they were written, even where one reads like
// a word of the table, and numbers each through the table.
TEST(InboxChatOpen, AMessagesEarlierTextsStandAsWrittenAndTheirNumbersReadTheWordsTable) {
    // "Reply" and "Copy" are traps: they are words of the menus and also texts the message once
    // had. A message's text that was put through the table would come out as "Répondre" or
    // "Copier".
    const QHash<QString, QString> table{{QStringLiteral("Reply"), QStringLiteral("Répondre")},
                                        {QStringLiteral("Copy"), QStringLiteral("Copier")},
                                        {QStringLiteral("First sent as:"), QStringLiteral("D'abord envoyé :")},
                                        {QStringLiteral("Edit {number} · press to copy"),
                                         QStringLiteral("Modification {number} · toucher pour copier")}};
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat crew = annOnBluesky();
    crew.id = QStringLiteral("g1");
    crew.title = QStringLiteral("Crew");
    crew.group = true;
    crew.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    owned->chatList = {crew};
    quorvel::InboxMessage edited =
        quorvel::inbox_screens_testing::chatMessage(QStringLiteral("m1"), QStringLiteral("Copy"), crew.at, false);
    edited.edited = true;
    // The versions stand oldest first, and the last is the text as it is now. The first is shown
    // as what was first sent, and the other two are numbered 1 and 2.
    edited.versions = {QStringLiteral("at six"), QStringLiteral("Reply"), QStringLiteral("Copy")};
    owned->messages[crew.id] = {edited};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QStringLiteral("inbox-bluesky-g1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    settleOpen(shot.clock);
    auto *screen = window->findChild<quorvel::inbox_screens::InboxChatScreen *>();
    ASSERT_NE(screen, nullptr);
    QWidget *line = nullptr;
    // The line in the chat is named after the message's id.
    ASSERT_TRUE(testing::pumpUntil([&] { return (line = screen->findChild<QWidget *>(QStringLiteral("m1"))) != nullptr; }));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 10), line->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(line, &menu);
    settleOpen(shot.clock);
    quorvel::kit::ChoiceSheet *sheet = topSheet(window);
    ASSERT_NE(sheet, nullptr);
    int original = -1;
    const auto rows = sheet->rows();
    // This label has no entry in the table, so it stays in English and can be searched for as it
    // is.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]->semanticLabel() == QStringLiteral("Show original"))
            original = i;
    ASSERT_GE(original, 0) << sheetTexts(sheet).join(QStringLiteral(" | ")).toStdString();
    sheet->choose(original);
    settleOpen(shot.clock, 40);
    quorvel::kit::ChoiceSheet *earlier = topSheet(window);
    ASSERT_NE(earlier, nullptr);
    // Makes sure that the texts below are read from the list of versions and not from the menu it
    // was opened from.
    ASSERT_NE(earlier, sheet);
    const QStringList said = sheetTexts(earlier);
    const QString all = said.join(QStringLiteral(" | "));
    // The first text stands under its heading in one label, with a line break between them; each
    // later one is a label by itself with its number in another.
    for (const QString &want : {QStringLiteral("D'abord envoyé :\nat six"), QStringLiteral("Reply"), QStringLiteral("Copy"),
                                QStringLiteral("Modification 1 · toucher pour copier"),
                                QStringLiteral("Modification 2 · toucher pour copier")})
        EXPECT_TRUE(said.contains(want)) << want.toStdString() << " in " << all.toStdString();
    // These would appear if the words of a message were looked up like the app's own.
    for (const QString &never : {QStringLiteral("Répondre"), QStringLiteral("Copier")})
        EXPECT_FALSE(said.contains(never)) << never.toStdString() << " in " << all.toStdString();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// As the start-up wires it, the question before a chat is deleted from its
// row's menu reads the words table, with the chat's and the network's names
// filled in after.
TEST(InboxChatOpen, TheDeleteQuestionReadsTheWordsTableWithItsNames) {
    // Two sentences, one for a chat with one person and one for a group, which is left as well as
    // deleted. Both are looked up with their placeholders.
    const QHash<QString, QString> table{
        {QStringLiteral("Delete this chat on {network}? This can't be undone."),
         QStringLiteral("Supprimer cette discussion sur {network} ? C'est définitif.")},
        {QStringLiteral("Leave {name} and delete it on {network}?"), QStringLiteral("Quitter {name} et la supprimer sur {network} ?")}};
    stelvane::words::setTranslator([table](const QString &text) { return table.value(text, text); });
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    ClientShot shot({"light", 1, 100, {1100, 720}});
    InboxOwnStore own;
    auto owned = std::make_unique<quorvel::inbox_screens_testing::ChatFake>();
    quorvel::InboxChat ann = annOnBluesky();
    ann.at = QDateTime::fromMSecsSinceEpoch(shot.clock.nowMs() - 60000);
    quorvel::InboxChat crew = ann;
    crew.id = QStringLiteral("g1");
    crew.title = QStringLiteral("Crew");
    crew.group = true;
    owned->chatList = {ann, crew};
    quorvel::Inbox inbox(inboxDeps(std::move(owned)));

    ClientHost host(&shot.state, &shot.keys, nullptr, inboxServices(own.phone, inbox));
    QWidget *window = host.open();
    settleOpen(shot.clock);
    // The two rows stand in one list, so one window serves both rounds.
    const struct {
        const char *row;
        QString question;
    } cases[] = {
        {"inbox-bluesky-c1", QStringLiteral("Supprimer cette discussion sur Bluesky ? C'est définitif.")},
        {"inbox-bluesky-g1", QStringLiteral("Quitter Crew et la supprimer sur Bluesky ?")},
    };
    for (const auto &c : cases) {
        quorvel::inbox_screens::InboxChatRow *row = rowWhenShown(window, shot.clock, QString::fromLatin1(c.row));
        ASSERT_NE(row, nullptr) << c.row;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 20), row->mapToGlobal(QPoint(40, 20)));
        QApplication::sendEvent(row, &menu);
        settleOpen(shot.clock);
        quorvel::kit::ChoiceSheet *sheet = topSheet(window);
        ASSERT_NE(sheet, nullptr) << c.row;
        // The last entry of either menu is the one that deletes.
        sheet->choose(int(sheet->rows().size()) - 1);
        settleOpen(shot.clock, 40);
        quorvel::kit::ChoiceSheet *question = topSheet(window);
        ASSERT_NE(question, nullptr) << c.row;
        // The menu and the question are both sheets, so the second must be another than the first
        // before its words are read.
        ASSERT_NE(question, sheet) << c.row;
        EXPECT_TRUE(sheetTexts(question).contains(c.question))
            << c.row << ": " << sheetTexts(question).join(QStringLiteral(" | ")).toStdString();
        // Escape answers no: neither chat is deleted, and the next round starts with the list as
        // it was.
        QTest::keyClick(question, Qt::Key_Escape);
        settleOpen(shot.clock, 40);
    }
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace stelvane::admin
