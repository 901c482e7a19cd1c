/*
 * Runs real inbox chat screens in a window against ChatFake and checks both what the user would
 * see and what the network was asked. The tests share one path: fill the fake, build the screen,
 * show the window, pump the event loop until a condition holds, then act and read the widgets or
 * the asked list. ChatRig covers the plain case, while tests that need services, a navigator or
 * another theme put the same parts together by hand. Rows and sheets appear over later turns of
 * the loop, which is why widgets are waited for before they are used.
 */
#include "quorvel_screens/conversation/bubbles/skeleton_chat.h"
// The inbox chat screen on a network held in memory: what the list shows,
// sending, sending later, replying and editing from the composer, the hover
// bar, deleting after the poof, paging, and the message menu's entries.

#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_chat_row.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_screens/plugins/cards/translate_preview.h"
#include "quorvel_screens/plugins/conversation_builtins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_menu.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/inbox/chat_fake.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "stelvane_view/text_scale.h"
#include "quorvel_screens/conversation/scroll_memory.h"
#include "quorvel_screens/conversation/thread_timeline.h"

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using inbox_screens_testing::ChatFake;
using inbox_screens_testing::chatMessage;
using inbox_screens_testing::chatPhoto;

// Fixed once when the program starts, an hour back. Tests place messages by adding seconds to it
// and compare shown times with messageWhen of the same value, not with a written-out text, so the
// hour at which they run does not matter.
const QDateTime kChatT0 = QDateTime::currentDateTime().addSecs(-3600);

// The title follows from group, and later checks rely on it: "Ann" comes back in the block call
// and as a screen's title, "Hikers" in the question about leaving. The record says bluesky even
// when the chat is opened on a fake with another id.
InboxChat chatRecord(const QString &id, bool group, int unread = 0) {
    InboxChat c;
    c.network = QStringLiteral("bluesky");
    c.id = id;
    c.title = group ? QStringLiteral("Hikers") : QStringLiteral("Ann");
    c.group = group;
    c.unread = unread;
    return c;
}

// Window, network and screen for the plain case. Fields of network that shape the first load, such
// as shownState or older, have to be set between making the rig and calling open, because open
// builds the screen and waits until it has loaded.
struct ChatRig {
    explicit ChatRig(QString id = QStringLiteral("bluesky"), QString name = QStringLiteral("Bluesky"))
        : network(std::move(id), std::move(name)) {}
    brisomar::testing::Themed ui;
    ChatFake network;
    InboxChatScreen *screen = nullptr;

    // The chat goes to the network's list and to the screen as its own record. The services are
    // left empty, so a rig's screen has no plug-ins, no scheduler and no scroll memory; tests
    // about those build their screen themselves.
    void open(const InboxChat &chat, QList<InboxMessage> messages) {
        network.chatList = {chat};
        network.messages[chat.id] = std::move(messages);
        screen = ui.add(new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{}));
        // One fixed size keeps line wrapping and scroll distances alike between the tests that use
        // the rig.
        ui.window.resize(480, 720);
        ui.show();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
    }
    // Matches a whole entry, so the text must be complete, as in "send c1 hello there". Checks
    // that no call of a kind was made use filter on the list instead, which finds entries that
    // contain the given part.
    bool asked(const QString &what) const { return network.asked.contains(what); }
};

// While the first page loads the chat shows the placeholder conversation of
// sixteen bubbles, with room for faces in a group.
TEST(InboxChatScreen, ThePlaceholderIsTheChatSkeleton) {
    for (const bool group : {false, true}) {
        ChatRig rig;
        rig.open(chatRecord(QStringLiteral("c1"), group, 0), {});
        // The first load is over by now, yet the skeleton is still found among the screen's
        // children, so its options can be read afterwards without holding the load back.
        auto *bones = rig.screen->findChild<conversation::bubbles::SkeletonChat *>(QStringLiteral("skeleton-chat"));
        ASSERT_TRUE(bones) << group;
        EXPECT_EQ(bones->options().count, 16);
        EXPECT_EQ(bones->options().group, group);
        EXPECT_FALSE(bones->options().flat);
        EXPECT_EQ(bones->options().label, QStringLiteral("Loading messages…"));
    }
}

TEST(InboxChatScreen, GroupChatMarksTheThirdIncomingAsNewAndMarksRead) {
    ChatRig rig;
    // With three unread, the count runs back from the newest over incoming messages: i3, i2, then
    // i1. m1 lies between them but is the user's own and does not count, so i1 is the first new
    // one. Counting m1 as well would give m1 itself as the third.
    rig.open(chatRecord(QStringLiteral("g1"), true, 3),
             {chatMessage("i0", "first", kChatT0, false), chatMessage("i1", "second", kChatT0.addSecs(10), false),
              chatMessage("m1", "mine", kChatT0.addSecs(20), true), chatMessage("i2", "third", kChatT0.addSecs(30), false),
              chatMessage("i3", "fourth", kChatT0.addSecs(40), false)});
    EXPECT_EQ(rig.screen->firstNewId(), std::optional<QString>(QStringLiteral("i1")));
    // The spot names the chat fully, as network and chat id, since it is the key under which a
    // scroll position is kept. The page name used for usage ends at the network and carries no
    // chat id.
    EXPECT_EQ(rig.screen->spot(), QStringLiteral("inbox:bluesky:g1"));
    EXPECT_EQ(usage::screenOfPage(rig.screen), QStringLiteral("conversation/bluesky"));
    EXPECT_EQ(rig.screen->subtitle(), QStringLiteral("Bluesky group"));
    EXPECT_TRUE(rig.asked(QStringLiteral("markRead g1")));
    ASSERT_EQ(rig.screen->rows().size(), 5);
    EXPECT_EQ(rig.screen->rows().first().id, QStringLiteral("i3")); // newest at the foot
    // The divider belongs to the rows, which are made after loading has ended, so it is waited
    // for.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.screen->findChild<QWidget *>(QStringLiteral("new-messages")); }));
    // One to one: no divider, even with unread messages.
    ChatRig one;
    one.open(chatRecord(QStringLiteral("c1"), false, 1), {chatMessage("i0", "hi", kChatT0, false)});
    EXPECT_FALSE(one.screen->findChild<QWidget *>(QStringLiteral("new-messages")));
}

TEST(InboxChatScreen, RowsAreMeasuredAsDrawnWithTheirFooters) {
    ChatRig rig;
    // A failed message carries a footer below its words. In a group it is drawn as a flat line, so
    // its row has to be measured with the words and the footer together.
    InboxMessage failed = chatMessage("m1", "see you at nine", kChatT0, true);
    failed.state = QStringLiteral("failed");
    rig.open(chatRecord(QStringLiteral("g1"), true), {chatMessage("i0", "hi", kChatT0, false), failed});
    QWidget *foot = nullptr;
    // The footer exists before it is shown. Its height means nothing until it is visible, so both
    // are waited for.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        foot = rig.screen->findChild<QWidget *>(QStringLiteral("inbox-line-state"));
        return foot && foot->isVisible();
    }));
    EXPECT_EQ(foot->findChild<QLabel *>()->text(), QStringLiteral("Not sent"));
    EXPECT_GE(foot->height(), foot->findChild<QLabel *>()->fontMetrics().height()); // never squeezed out
    // The app's danger colour of the look.
    EXPECT_EQ(foot->findChild<QLabel *>()->palette().color(QPalette::WindowText), kit::app_colors::danger(*rig.ui.tokens()));
    // The line's row holds all of the line.
    QWidget *poof = rig.screen->findChild<QWidget *>(QStringLiteral("poof-m1"));
    ASSERT_TRUE(poof);
    // heightForWidth gives what the content needs at the width it really got. A row measured
    // without the footer would be shorter than that and cut off its lower part.
    EXPECT_GE(poof->height(), poof->heightForWidth(poof->width()));
}

TEST(InboxChatScreen, ABubbleThatClosesItsRunShowsItsTimeUnderEdited) {
    ChatRig rig;
    // An own message between two incoming ones is a run of one, so it also closes its run and has
    // to show a time. Being edited gives it a second note, and the row has to make room for both.
    InboxMessage edited = chatMessage("m1", "perfect", kChatT0.addSecs(30), true);
    edited.edited = true;
    rig.open(chatRecord(QStringLiteral("c1"), false), {chatMessage("i0", "hi", kChatT0, false), edited,
                                                        chatMessage("i1", "ok", kChatT0.addSecs(60), false)});
    QWidget *status = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        status = rig.screen->findChild<QWidget *>(QStringLiteral("inbox-status-m1"));
        return status && status->isVisible();
    }));
    auto *label = status->findChild<QLabel *>();
    EXPECT_EQ(label->text(), kit::common::messageWhen(edited.at));
    // The bubble's object name is the bare message id. Its row and its notes carry the same id
    // behind a prefix: poof-m1, inbox-status-m1, edited-m1.
    auto *bubble = qobject_cast<InboxBubble *>(rig.screen->findChild<QWidget *>(QStringLiteral("m1")));
    ASSERT_TRUE(bubble);
    EXPECT_LE(status->geometry().bottom(), bubble->height()); // inside the row, not cut off
    EXPECT_TRUE(rig.screen->findChild<QWidget *>(QStringLiteral("edited-m1"))->isVisible());
}

TEST(InboxChatScreen, EmptyTextsFollowTheNetwork) {
    ChatRig ready;
    ready.open(chatRecord(QStringLiteral("c1"), false), {});
    auto *empty = ready.screen->findChild<QWidget *>(QStringLiteral("inbox-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->findChild<QLabel *>()->text(), QStringLiteral("No messages yet"));
    ChatRig out;
    // Set before open, so that the first load already meets a signed-out network. The screen still
    // has to report itself as loaded in that state, because open waits for it.
    out.network.shownState = InboxState::signedOut;
    out.open(chatRecord(QStringLiteral("c1"), false), {});
    EXPECT_EQ(out.screen->findChild<QWidget *>(QStringLiteral("inbox-empty"))->findChild<QLabel *>()->text(),
              QStringLiteral("Not signed in to Bluesky"));
    // A chat the network no longer lists opens with its given record.
    out.network.chatList.clear();
    EXPECT_EQ(out.screen->title(), QStringLiteral("Ann"));
}

// The chat's own words and the empty network's come from the word table,
// the network's name put in after the look-up.
TEST(InboxChatScreen, ItsWordsAndTheEmptyNetworksComeFromTheWordTable) {
    // While this object stands, a text taken from the word table comes out between ⟦ and ⟧. A
    // sentence written straight into the code would show without the marks and fail the
    // comparison.
    stelvane::testing::MarkedWords words;
    ChatRig group;
    group.open(chatRecord(QStringLiteral("g1"), true), {});
    EXPECT_EQ(group.screen->subtitle().toStdString(), "⟦Bluesky group⟧");
    EXPECT_EQ(group.screen->findChild<QWidget *>(QStringLiteral("inbox-empty"))->findChild<QLabel *>()->text().toStdString(),
              "⟦No messages yet⟧");
    ChatRig out;
    out.network.shownState = InboxState::signedOut;
    out.open(chatRecord(QStringLiteral("c1"), false), {});
    EXPECT_EQ(out.screen->findChild<QWidget *>(QStringLiteral("inbox-empty"))->findChild<QLabel *>()->text().toStdString(),
              "⟦Not signed in to Bluesky⟧");

    const std::vector<std::pair<InboxState, QStringList>> cases{
        {InboxState::ready, {"⟦No chats yet⟧", "⟦Chats on Bluesky appear here as they come.⟧"}},
        {InboxState::signedOut, {"⟦Not signed in to Bluesky⟧", "⟦Sign in from Settings › Bluesky.⟧"}},
    };
    for (const auto &[state, expected] : cases) {
        out.network.shownState = state;
        // No parent takes this widget, so the unique_ptr frees it at the end of the turn. It is
        // built anew for each state, after the state was set.
        std::unique_ptr<QWidget> empty(inboxEmpty(out.network));
        QStringList shown;
        for (auto *l : empty->findChildren<QLabel *>())
            shown << l->text();
        // The lines are looked for among the labels found, so neither their order nor an
        // additional label makes a difference.
        for (const QString &line : expected)
            EXPECT_TRUE(shown.contains(line)) << line.toStdString() << " in " << shown.join("|").toStdString();
    }
}

TEST(InboxChatScreen, EnterSendsAndTheNewMessageShows) {
    ChatRig rig;
    rig.open(chatRecord(QStringLiteral("c1"), false), {chatMessage("i0", "hi", kChatT0, false)});
    QPlainTextEdit *field = rig.screen->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hello there"));
    QTest::keyClick(field, Qt::Key_Return);
    // A QCoro task starts running when it is called, and the fake records the call in its first
    // statement. The send can therefore be read right after the key press, while the new row needs
    // a rebuild and is waited for below.
    EXPECT_TRUE(rig.asked(QStringLiteral("send c1 hello there")));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.screen->rows().size() == 2; }));
    // Rows run from the newest, so the first one is the message just sent and not the incoming
    // "hi".
    EXPECT_TRUE(rig.screen->rows().first().mine);
    // Shift+Enter is a line break, never a send.
    QTest::keyClicks(field, QStringLiteral("a"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("a\n"));
    // Blanks send nothing.
    field->setPlainText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    // The one entry is "hello there" from above. Neither the line break nor the blanks added a
    // second.
    EXPECT_EQ(rig.network.asked.filter(QStringLiteral("send ")).size(), 1);
}

// A phone that answers any call with an empty QVariant. Scheduled is built on an Sms and that in
// turn on such calls, so this lets the store exist while the test concerns inbox texts alone.
class SilentPhone : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// "Send later" from the send button's menu: the time picked keeps the words
// as an inbox text of this chat, which reaches the network when it is due.
TEST(InboxChatScreen, SendLaterReachesTheNetworkWhenItsTimeComes) {
    // The fake clock starts from the real time, so code that reads the system clock and code that
    // reads this one begin in agreement. From here on, this clock moves when the test advances it.
    stelvane::FakeClock clock;
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *col = new QVBoxLayout(first);
    // first is the navigator's bottom page and the screen is put into its layout, so sheets the
    // screen opens land on this navigator. That is how the test finds the sheet later, as the
    // current page.
    auto *nav = new stelvane::view::Navigator(first);
    ui.add(new brisomar::BrisomarToastProvider(nav));
    nav->setMinimumSize(480, 640);
    ChatFake network;
    const InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    network.chatList = {chat};
    network.messages[chat.id] = {chatMessage("i0", "hi", kChatT0, false)};
    Sms phone{std::make_shared<SilentPhone>()};
    Scheduled store{phone};
    Scheduled::Routes routes;
    // The route by which due inbox texts leave. A thread is written network:chat, and section(':',
    // 1) takes everything after the first colon, so "bluesky:c1" becomes "c1" and a chat id with
    // colons of its own would stay whole. The result tells the store whether the text went out;
    // here it is true for bluesky threads, and the store is empty afterwards.
    routes.inbox = [&network](QString thread, QString text) -> QCoro::Task<bool> {
        auto t = network.send(thread.section(QLatin1Char(':'), 1), text);
        co_await std::move(t);
        co_return thread.startsWith(QStringLiteral("bluesky:"));
    };
    store.setRoutes(routes);
    InboxScreenServices services;
    services.scheduled = &store;
    auto *screen = new InboxChatScreen(&network, chat.id, chat, services);
    col->addWidget(screen);
    ui.window.resize(480, 720);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));

    screen->composer()->field()->setPlainText(QStringLiteral("see you at nine"));
    QWidget *send = nullptr;
    // Frames follow the fake clock, so a wait alone would not bring the button in. Each turn moves
    // the clock on by 16 ms, about one frame at 60 per second, and pumps the frames. More than one
    // widget may carry the name composer-send, so the search takes one that is visible.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        clock.advance(16);
        stelvane::view::pumpFrames();
        send = nullptr;
        for (QWidget *w : screen->composer()->findChildren<QWidget *>(QStringLiteral("composer-send")))
            if (w->isVisible())
                send = w;
        return send != nullptr;
    }, 3000)) << [&] {
        // On a timeout the message lists the composer's named widgets, "+" for visible and "-" for
        // hidden, which tells a button that is missing from one that never showed.
        QStringList names;
        for (QWidget *w : screen->composer()->findChildren<QWidget *>())
            if (!w->objectName().isEmpty())
                names << w->objectName() + (w->isVisible() ? "+" : "-");
        return names.join(u' ').toStdString();
    }();
    // The signal is emitted directly instead of sending a mouse event, so the test does not depend
    // on how the platform turns a secondary click into a context menu.
    emit send->customContextMenuRequested(QPoint(4, 4));
    kit::ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return (sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page())) != nullptr; }));
    sheet->choose(0); // in an hour
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return store.items().size() == 1; }));
    EXPECT_EQ(store.items()[0].kind, QStringLiteral("inbox"));
    EXPECT_EQ(store.items()[0].thread, QStringLiteral("bluesky:c1"));
    // For the composer the text is dealt with once it is kept: the field empties although the
    // network has not been asked to send anything yet.
    EXPECT_TRUE(screen->composer()->field()->toPlainText().isEmpty());
    EXPECT_TRUE(network.asked.filter(QStringLiteral("send ")).isEmpty());

    // Not yet due: nothing goes; an hour on, the scheduler sends it.
    stelvane::testing::waitFor(store.sendDue());
    EXPECT_FALSE(network.asked.contains(QStringLiteral("send c1 see you at nine")));
    // The picked time is one hour on. The clock goes 61 minutes ahead, which puts it clearly past
    // that time and not right on it.
    clock.advance(3600 * 1000 + 60 * 1000);
    stelvane::testing::waitFor(store.sendDue());
    EXPECT_TRUE(network.asked.contains(QStringLiteral("send c1 see you at nine")));
    EXPECT_TRUE(store.items().isEmpty());
}

TEST(InboxChatScreen, RepliesQuoteAndUnchangedEditsSendNothing) {
    ChatRig rig;
    rig.open(chatRecord(QStringLiteral("c1"), false),
             {chatMessage("i0", "question?", kChatT0, false), chatMessage("m0", "old words", kChatT0.addSecs(5), true)});
    InboxComposer *composer = rig.screen->composer();
    // Replying and editing share one composer, and the test goes through their changes of state in
    // order: reply and send, edit without a change, edit with a change, and an edit given up for a
    // reply. After a send the composer has to be back in its plain state, or the next text would
    // go out as another reply.
    rig.screen->startReply(QStringLiteral("i0"));
    ASSERT_TRUE(composer->replying());
    ASSERT_TRUE(composer->findChild<QWidget *>(QStringLiteral("inbox-replying")));
    composer->field()->setPlainText(QStringLiteral("answer"));
    QTest::keyClick(composer->field(), Qt::Key_Return);
    EXPECT_TRUE(rig.asked(QStringLiteral("reply c1 i0 answer")));
    EXPECT_FALSE(composer->replying());

    rig.screen->startEdit(QStringLiteral("m0"));
    EXPECT_EQ(composer->field()->toPlainText(), QStringLiteral("old words"));
    // Return on untouched text ends the edit and empties the field just as a real edit would, but
    // without a call to the network.
    QTest::keyClick(composer->field(), Qt::Key_Return);
    EXPECT_TRUE(rig.network.asked.filter(QStringLiteral("edit ")).isEmpty());
    EXPECT_FALSE(composer->editing());
    EXPECT_TRUE(composer->field()->toPlainText().isEmpty());

    rig.screen->startEdit(QStringLiteral("m0"));
    composer->field()->setPlainText(QStringLiteral("new words"));
    QTest::keyClick(composer->field(), Qt::Key_Return);
    // The fake records the edit and leaves its message as it was, so m0 still reads "old words"
    // when it is edited once more below.
    EXPECT_TRUE(rig.asked(QStringLiteral("edit c1 m0 new words")));

    // A reply started while editing drops the edited text.
    rig.screen->startEdit(QStringLiteral("m0"));
    rig.screen->startReply(QStringLiteral("i0"));
    EXPECT_FALSE(composer->editing());
    EXPECT_TRUE(composer->field()->toPlainText().isEmpty());
}

TEST(InboxChatScreen, TheHoverBarOfASendingMessageOffersOnlyMore) {
    ChatRig rig;
    InboxMessage sending = chatMessage("m1", "on its way", kChatT0, true);
    sending.state = QStringLiteral("sending");
    rig.open(chatRecord(QStringLiteral("c1"), false), {chatMessage("i0", "hi", kChatT0, false), sending});
    // hoverLabels is asked with a message directly, so no mouse is needed. A message on its way
    // can't be reacted to, answered or edited yet, which leaves the menu.
    EXPECT_EQ(rig.screen->hoverLabels(sending), QStringList{QStringLiteral("More")});
    InboxMessage sent = sending;
    sent.state = QStringLiteral("sent");
    // The fake offers four reactions and the bar takes the first three, so 😮 is missing here.
    // "Edit" is present because canEdit in the fake follows mine.
    EXPECT_EQ(rig.screen->hoverLabels(sent),
              (QStringList{QStringLiteral("React 👍"), QStringLiteral("React ❤️"), QStringLiteral("React 😂"),
                           QStringLiteral("Reply"), QStringLiteral("Edit"), QStringLiteral("More")}));
}

// A network that keeps the reactions it is sent, as a real one answers.
class ReactingFake : public ChatFake {
public:
    // The base is awaited first, so the call is recorded as for any ChatFake. Then the message's
    // reactions are replaced by this one and the listeners are told, which makes the screen build
    // its rows again with the reaction on them. Without the notification the sticker would have
    // nothing to bring it up.
    QCoro::Task<void> react(QString chatId, QString id, QString emoji, bool remove) override {
        auto asking = ChatFake::react(chatId, id, emoji, remove);
        co_await std::move(asking);
        for (InboxMessage &m : messages[chatId])
            if (m.id == id)
                m.reactions = {InboxReaction{emoji, 1, true}};
        notifyListeners();
    }
};

// Resting the mouse on a message shows its hover bar after its delay; a
// quick reaction there reaches the network and shows under the message.
TEST(InboxChatScreen, AReactionFromTheHoverBarShowsUnderTheMessage) {
    // The bar's delay runs on this clock, so the test can show that nothing appears at once and
    // then pass the delay without waiting for it.
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    ReactingFake network;
    const InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    network.chatList = {chat};
    network.messages[chat.id] = {chatMessage("i0", "hi there", kChatT0, false)};
    auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{}));
    ui.window.resize(480, 720);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
    QWidget *row = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (row = screen->findChild<QWidget *>(QStringLiteral("poof-i0"))); }));
    auto *hover = row->findChild<conversation::MessageHoverBar *>();
    ASSERT_NE(hover, nullptr);
    // The hover bar's widget wraps the message, and the message is its direct child. value(0)
    // gives null for an empty list, where an index would be out of range, and the check below then
    // stops the test.
    QWidget *message = hover->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(message, nullptr);
    // No real pointer moves in the test, so the enter event is made by hand and sent to the
    // message itself.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), message->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(message, &enter);
    EXPECT_EQ(ui.window.findChild<QWidget *>(QStringLiteral("message-hover-bar")), nullptr); // not at once
    clock.advance(conversation::MessageHoverBar::showMs);
    QWidget *bar = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        bar = ui.window.findChild<QWidget *>(QStringLiteral("message-hover-bar"));
        return bar && bar->isVisible();
    }));
    // The card: the raised paper (app-paper-2) inside its shadow's room,
    // corners of 0.5rem rather than round ends.
    {
        // The image is in device pixels while the points below are in the widget's own units, so
        // each point is multiplied by the pixel ratio before it is read.
        const QImage drawn = bar->grab().toImage();
        const double dpr = drawn.devicePixelRatio();
        const QColor paper2 = ui.tokens()->color(QStringLiteral("app-paper-2"));
        const QColor at = drawn.pixelColor(QPoint(8, bar->height() / 2) * dpr);
        // The difference is summed over red, green and blue, and up to 12 passes: 4 off in each
        // channel is still accepted, while another paper colour further away is not.
        EXPECT_LE(std::abs(at.red() - paper2.red()) + std::abs(at.green() - paper2.green()) +
                      std::abs(at.blue() - paper2.blue()),
                  12)
            << at.name().toStdString() << " for " << paper2.name().toStdString();
        // Where round ends would leave the corner empty, 0.5rem corners fill it.
        const QColor corner = drawn.pixelColor(QPoint(8, 8) * dpr);
        EXPECT_GT(corner.alpha(), 200) << "the card's ends are round";
    }
    // Every button stands whole on the paper, with paper below it.
    {
        const QImage drawn = bar->grab().toImage();
        const double dpr = drawn.devicePixelRatio();
        const QColor paper2 = ui.tokens()->color(QStringLiteral("app-paper-2"));
        for (auto *b : bar->findChildren<brisomar::BrisomarPressable *>()) {
            const QString label = b->property("label").toString();
            EXPECT_TRUE(bar->rect().contains(b->geometry())) << label.toStdString() << " hangs out of the card";
            // QRect::bottom() is the last line inside the rectangle, so one more is the first line
            // under the button. Paper colour there means that the card goes on below the button
            // and does not end with it.
            const QColor under = drawn.pixelColor(QPoint(b->geometry().center().x(), b->geometry().bottom() + 1) * dpr);
            EXPECT_LE(std::abs(under.red() - paper2.red()) + std::abs(under.green() - paper2.green()) +
                          std::abs(under.blue() - paper2.blue()),
                      12)
                << label.toStdString() << ": " << under.name().toStdString() << " under it";
        }
    }
    // The buttons have no object names to go by, so the right one is found by its label property.
    brisomar::BrisomarPressable *thumbs = nullptr;
    for (auto *b : bar->findChildren<brisomar::BrisomarPressable *>())
        if (b->property("label").toString() == QStringLiteral("React 👍"))
            thumbs = b;
    ASSERT_NE(thumbs, nullptr);
    // Under the mouse, a reaction's ground is a square in 0.375rem corners,
    // filled near its corner where a circle would leave it empty.
    {
        QEnterEvent over(QPointF(10, 10), QPointF(10, 10), thumbs->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(thumbs, &over);
        const QImage ground = thumbs->grab().toImage();
        const double dpr = ground.devicePixelRatio();
        const QColor paper3 = ui.tokens()->color(QStringLiteral("app-paper-3"));
        // With 16 px to the rem, 0.375rem is a radius of 6, and the point (3, 3) lies about 4.2
        // from the corner's centre at (6, 6), so it is filled. In a circle 28 px across, the same
        // point would be about 15.6 from the middle, beyond the radius of 14, and empty.
        const QColor near = ground.pixelColor(QPoint(3, 3) * dpr);
        EXPECT_GT(near.alpha(), 200) << "the hovered ground is round";
        EXPECT_LE(std::abs(near.red() - paper3.red()) + std::abs(near.green() - paper3.green()) +
                      std::abs(near.blue() - paper3.blue()),
                  12)
            << near.name().toStdString();
    }
    QTest::mouseClick(thumbs, Qt::LeftButton, {}, thumbs->rect().center());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return network.asked.contains(QStringLiteral("react c1 i0 👍 on")); }));
    // It shows as a sticker laid on the message's bubble.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // isVisibleTo asks whether the sticker would show if the screen did. It therefore also
        // fails when a widget between the two is hidden.
        auto *sticker = screen->findChild<chat_chrome::ReactionSticker *>(QStringLiteral("reaction-sticker-0"));
        return sticker && sticker->isVisibleTo(screen);
    }));
    EXPECT_FALSE(bar->isVisible()); // the button hid the bar first
}

TEST(InboxChatScreen, DeletingPlaysThePoofFirstThenAsksTheNetwork) {
    ChatRig rig;
    rig.open(chatRecord(QStringLiteral("c1"), false),
             {chatMessage("i0", "hi", kChatT0, false), chatMessage("m0", "oops", kChatT0.addSecs(5), true)});
    // That the chat has loaded does not mean its rows are made. The poof plays on the row, so the
    // row is waited for first.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.screen->findChild<QWidget *>(QStringLiteral("poof-m0")); }));
    rig.screen->deleteMessage(QStringLiteral("m0"), true);
    // poofing is true as soon as deleteMessage returns, while the call to the network waits for
    // the animation. The two checks together pin that order; the wait after them lets the run play
    // out, and the flag has to be clear by the time the network is asked.
    EXPECT_TRUE(rig.screen->poofing(QStringLiteral("m0")));
    EXPECT_TRUE(rig.network.asked.filter(QStringLiteral("delete ")).isEmpty()); // not before the run ends
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.asked(QStringLiteral("delete c1 m0 everyone")); }));
    EXPECT_FALSE(rig.screen->poofing(QStringLiteral("m0")));
}

// From the message's menu: the menu asks how to delete it, then the row
// plays its poof, and only then is the network asked.
TEST(InboxChatScreen, DeletingFromTheMenuAsksFirstThenPoofs) {
    brisomar::testing::Themed ui;
    ChatFake network;
    const InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    network.chatList = {chat};
    network.messages[chat.id] = {chatMessage("i0", "hi", kChatT0, false), chatMessage("m0", "oops", kChatT0.addSecs(5), true)};
    // The menu is a page on a navigator, so the screen has to stand on one too. The instant
    // transition makes it the current page without an animation to wait for.
    auto *nav = new stelvane::view::Navigator;
    ui.add(nav);
    auto *screen = new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{});
    nav->push(screen, stelvane::view::Transition::instant());
    ui.window.resize(480, 720);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("poof-m0")); }));
    screen->openMenu(QStringLiteral("m0"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return qobject_cast<kit::ChoiceSheet *>(nav->current()->page()); }));
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    EXPECT_FALSE(screen->poofing(QStringLiteral("m0"))); // asked, not yet gone
    brisomar::BrisomarPressable *forAll = nullptr;
    // The row is found by how its label begins, so whatever the label goes on to say does not
    // matter.
    for (auto *r : sheet->rows())
        if (r->semanticLabel().startsWith(QStringLiteral("Delete for everyone")))
            forAll = r;
    ASSERT_NE(forAll, nullptr);
    QTest::mouseClick(forAll, Qt::LeftButton, {}, forAll->rect().center());
    // Between the click and the poof the sheet has to close, so the start of the poof is waited
    // for. As in the test above, the network must not have been asked by then.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->poofing(QStringLiteral("m0")); }));
    EXPECT_TRUE(network.asked.filter(QStringLiteral("delete ")).isEmpty());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return network.asked.contains(QStringLiteral("delete c1 m0 everyone")); }));
}

// The header's members button and its secondary click follow the chat and
// its network: a group's members and drawer, a person's block sheet, or
// nothing for a network that can't block or a service account.
TEST(InboxChatScreen, TheHeaderOpensMembersTheGroupOrTheBlockSheet) {
    // The first four flags describe the chat and its network, the last three what is expected of
    // the header. The cases cross them on purpose: the second network can block, but the chat is a
    // group, so its drawer opens and no block is offered; the fourth lists members, but the chat
    // is one person, so there is no members button.
    struct Case {
        const char *what;
        bool group, members, blocks, official;
        bool membersButton, drawer, block;
    };
    const Case cases[] = {
        {"a group of a network that lists members", true, true, false, false, true, true, false},
        {"a group of a network that can't", true, false, true, false, false, true, false},
        {"one person on a network that blocks", false, false, true, false, false, false, true},
        {"one person on a network that can't", false, true, false, false, false, false, false},
        {"a service account", false, false, true, true, false, false, false},
    };
    for (const Case &c : cases) {
        brisomar::testing::Themed ui;
        ChatFake network;
        network.members = c.members;
        network.blocks = c.blocks;
        InboxChat chat = chatRecord(c.group ? QStringLiteral("g1") : QStringLiteral("c1"), c.group);
        chat.official = c.official;
        network.chatList = {chat};
        network.messages[chat.id] = {chatMessage("i0", "hi", kChatT0, false)};
        QStringList blocked;
        InboxScreenServices s;
        // Blocking is left to this service, which here writes down network, chat and name, as in
        // "bluesky:c1:Ann". The list is made anew for each case, so a call from one case can't
        // show up in the next.
        s.blockPerson = [&blocked](QWidget *, QString net, QString chatId, QString name) {
            blocked << net + u':' + chatId + u':' + name;
        };
        auto *nav = new stelvane::view::Navigator;
        ui.add(nav);
        auto *screen = new InboxChatScreen(&network, chat.id, chat, s);
        nav->push(screen, stelvane::view::Transition::instant());
        ui.window.resize(480, 720);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); })) << c.what;
        auto *members = screen->findChild<QAbstractButton *>(QStringLiteral("group-members"));
        EXPECT_EQ(members != nullptr, c.membersButton) << c.what;
        auto *face = screen->findChild<QWidget *>(QStringLiteral("inbox-header-face"));
        ASSERT_NE(face, nullptr);
        EXPECT_NE(face->findChild<InboxMark *>(), nullptr) << c.what; // the network's mark on the face
        if (members) {
            QTest::mouseClick(members, Qt::LeftButton);
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return nav->current()->page() != screen; })) << c.what;
            // Back to the chat before the secondary click, because the checks below compare the
            // current page with the screen.
            nav->pop();
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->current()->page() == screen; })) << c.what;
        }
        auto *header = screen->findChild<QWidget *>(QStringLiteral("inbox-header"));
        ASSERT_NE(header, nullptr);
        // sendEvent delivers the event before it returns, so a call to blockPerson made by the
        // handler is in the list when it is compared. The drawer is a page that arrives through
        // the navigator and is therefore waited for.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, header->rect().center(), header->mapToGlobal(header->rect().center()));
        QCoreApplication::sendEvent(header, &menu);
        if (c.drawer)
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
                // The drawer may be the page itself or sit somewhere inside it; either counts.
                return qobject_cast<GroupDrawer *>(nav->current()->page()) != nullptr ||
                       nav->current()->page()->findChild<GroupDrawer *>() != nullptr;
            })) << c.what;
        else
            EXPECT_EQ(nav->current()->page(), screen) << c.what;
        // Compared in all cases, so opening a group's drawer must not ask for a block as well, and
        // a service account must leave the list empty.
        EXPECT_EQ(blocked, c.block ? QStringList{QStringLiteral("bluesky:c1:Ann")} : QStringList()) << c.what;
    }
}

// The link-preview plug-in's cards stand under a flat line's and a bubble's
// words while the plug-in is on: two for three links, each link once, with
// its "others" setting; none once it is off.
TEST(InboxChatScreen, LinkPreviewsStandUnderTheWordsWhileThePlugInIsOn) {
    QList<std::pair<QString, bool>> made;
    BuiltInViews views;
    // Notes each preview the plug-in asks for, with its flag, and returns a label named after its
    // link. The name is how the row's cards are told from its other labels further down.
    views.embed = [&made](QWidget *, QString link, bool any) {
        made.append({link, any});
        return stelvane::view::widgetFrom<QLabel>(QStringLiteral("embed-") + link,
                                                  [link] { return new QLabel(QStringLiteral("Preview of ") + link); });
    };
    PluginRegistry registry({std::make_shared<EmbedsPlugin>(views)});
    MemoryStore settings({{"plugin_embeds", "on"}, {"plugin_embeds_others", "on"}});
    // The first address stands here twice. Without the repeat there are three links, a, b and c,
    // and the first two get a card, so c has none.
    const QString text = QStringLiteral("https://a.example/1 and https://a.example/1 https://b.example/2 https://c.example/3");
    for (const bool group : {true, false}) {
        for (const bool on : {true, false}) {
            // One registry and one store serve all four turns. Only this setting changes between
            // them, and it is written before the screen is built.
            settings.write(QStringLiteral("plugin_embeds"), on ? QStringLiteral("on") : QStringLiteral("off"));
            made.clear();
            brisomar::testing::Themed ui;
            ChatFake network;
            const InboxChat chat = chatRecord(group ? QStringLiteral("g1") : QStringLiteral("c1"), group);
            network.chatList = {chat};
            network.messages[chat.id] = {chatMessage("i0", text, kChatT0, false)};
            InboxScreenServices s;
            s.plugins = &registry;
            s.pluginStore = &settings;
            auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
            ui.window.resize(480, 720);
            ui.show();
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("poof-i0")); }));
            const auto *row = screen->findChild<QWidget *>(QStringLiteral("poof-i0"));
            QStringList shown;
            for (const QLabel *l : row->findChildren<QLabel *>())
                if (l->objectName().startsWith(QStringLiteral("embed-")))
                    shown << l->objectName();
            const QStringList want = on ? QStringList{QStringLiteral("embed-https://a.example/1"),
                                                      QStringLiteral("embed-https://b.example/2")}
                                        : QStringList();
            // Comparing the lists checks the order too: the cards have to follow the links as they
            // stand in the text.
            EXPECT_EQ(shown, want) << (group ? "a flat line, " : "a bubble, ") << (on ? "on" : "off");
            // The flag is true because plugin_embeds_others is on in the store. With the plug-in
            // off the list is empty and there is nothing to check.
            for (const auto &m : made)
                EXPECT_TRUE(m.second) << m.first.toStdString();
        }
    }
    // A preview that arrives after the row was measured makes its row taller.
    QList<QPointer<QWidget>> cards;
    views.embed = [&cards](QWidget *, QString link, bool) {
        return stelvane::view::widgetFrom<QWidget>(QStringLiteral("embed-") + link, [&cards] {
            // Empty while its lookup runs, as a preview card is.
            auto *card = new QWidget;
            auto *column = new QVBoxLayout(card);
            column->setContentsMargins(0, 0, 0, 0);
            // With this constraint the layout sets the card's minimum size to what its content
            // needs. The card starts out empty, and its minimum rises when the preview is added,
            // which is what the row has to notice.
            column->setSizeConstraint(QLayout::SetMinimumSize);
            cards << card;
            return card;
        });
    };
    PluginRegistry later({std::make_shared<EmbedsPlugin>(views)});
    settings.write(QStringLiteral("plugin_embeds"), QStringLiteral("on"));
    for (const bool group : {true, false}) {
        cards.clear();
        brisomar::testing::Themed ui;
        ChatFake network;
        const InboxChat chat = chatRecord(group ? QStringLiteral("g1") : QStringLiteral("c1"), group);
        network.chatList = {chat};
        network.messages[chat.id] = {chatMessage("i0", QStringLiteral("see https://a.example/1"), kChatT0, false)};
        InboxScreenServices s;
        s.plugins = &later;
        s.pluginStore = &settings;
        auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
        ui.window.resize(480, 720);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("poof-i0")); }));
        auto *row = screen->findChild<QWidget *>(QStringLiteral("poof-i0"));
        // A rebuild may make the card again, so the last one made is taken. The QPointer turns
        // null when its widget is deleted, and a card that has gone is not used.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !cards.isEmpty() && cards.last(); }));
        // The preview is fixed at 120 px and the card has no margins, so the row has to grow by at
        // least 120 from this height. A row that kept its first measurement would stay at it.
        const int before = row->height();
        auto *preview = new QLabel(QStringLiteral("A preview"), cards.last());
        preview->setFixedHeight(120);
        cards.last()->layout()->addWidget(preview);
        preview->show();
        cards.last()->updateGeometry();
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return row->height() >= before + 120; }))
            << (group ? "a flat line: " : "a bubble: ") << before << " -> " << row->height();
    }
}

// Under the retro chrome a chat is a transcript: the time stands only where
// a speaker's run ends (10 minutes apart stay one run, 11 do not), a failed
// line says "Not sent", and a message's picture and cards stand under it.
TEST(InboxChatScreen, TheTranscriptTimesRunsAndShowsMediaAndCards) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QImage source(40, 30, QImage::Format_RGB32);
    source.fill(Qt::darkGreen);
    ASSERT_TRUE(source.save(file));
    ChatFake network;
    const InboxChat chat = chatRecord(QStringLiteral("g1"), true);
    network.chatList = {chat};
    // a and b are 600 s apart, ten minutes, so the run goes on and a shows no time. c comes 660 s
    // after b, eleven minutes, so b closes its run. d follows c by just 40 s, but it is the user's
    // own, so c closes a run as well.
    InboxMessage a = chatMessage("a", "one", kChatT0, false);
    InboxMessage b = chatMessage("b", "two", kChatT0.addSecs(600), false);
    InboxMessage c = chatMessage("c", "three", kChatT0.addSecs(600 + 660), false);
    c.media = {chatPhoto(1, 40, 30, file)};
    InboxCard card;
    card.title = QStringLiteral("Nightly build");
    c.cards = {card};
    InboxMessage d = chatMessage("d", "four", kChatT0.addSecs(1300), true);
    d.state = QStringLiteral("failed");
    a.sender = b.sender = c.sender = QStringLiteral("Ann");
    network.messages[chat.id] = {a, b, c, d};
    auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{}));
    ui.window.resize(480, 720);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("poof-d")); }));
    // "none" means that there is no such line and "-" a line without a status, so a failure tells
    // a missing row from a missing time.
    const auto status = [&](const char *id) {
        auto *line = screen->findChild<conversation::MessageLine *>(QString::fromLatin1(id));
        return line ? line->fields().status.value_or(QStringLiteral("-")) : QStringLiteral("none");
    };
    EXPECT_EQ(status("a"), QStringLiteral("-"));
    EXPECT_EQ(status("b"), kit::common::messageWhen(b.at));
    EXPECT_EQ(status("c"), kit::common::messageWhen(c.at));
    EXPECT_EQ(status("d"), QStringLiteral("Not sent"));
    auto *third = screen->findChild<QWidget *>(QStringLiteral("poof-c"));
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->findChild<InboxMediaView *>(), nullptr);
    // A card's object name is made of the message id and the card's place in the message, so this
    // is the first card of c.
    EXPECT_NE(third->findChild<QWidget *>(QStringLiteral("card-c-0")), nullptr);
}

// The transcript's lines keep 4 px of room at its top and bottom; the other
// presentations keep 8.
TEST(InboxChatScreen, TheTranscriptKeepsFourPixelsAboveAndBelow) {
    for (const auto &[preset, room] : {std::pair{"dialup", 4}, std::pair{"default", 8}}) {
        SCOPED_TRACE(preset);
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QString::fromLatin1(preset));
        ChatFake network;
        const InboxChat chat = chatRecord(QStringLiteral("g1"), true);
        network.chatList = {chat};
        InboxMessage a = chatMessage("a", "one", kChatT0, false);
        a.sender = QStringLiteral("Ann");
        network.messages[chat.id] = {a};
        auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{}));
        ui.window.resize(480, 720);
        ui.show();
        auto *list = screen->findChild<stelvane::view::ChatListView *>();
        ASSERT_NE(list, nullptr);
        // rowRect has no value until the row is laid out; row 0 is the newest, at the foot.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return list->rowRect(0).has_value(); }));
        EXPECT_EQ(list->options().padding.top, room);
        EXPECT_EQ(list->options().padding.bottom, room);
        // The options say what was asked for. The distance from the newest row's lower edge to the
        // end of the viewport shows that the layout really keeps it, with half a pixel allowed for
        // rounding.
        EXPECT_NEAR(list->viewport()->height() - list->rowRect(0)->bottom(), room, 0.5);
    }
}

// The list and an empty network keep the look's steps: space 3 at the
// start and space 2 above and below the rows, space 6 round the empty words.
TEST(InboxChatScreen, TheListAndTheEmptyNetworkKeepTheLooksSteps) {
    ChatRig rig;
    const brisomar::ShippedSheets texts = brisomar::loadShippedSheets();
    // The shipped sheets are parsed together with one more that sets three steps to sizes of its
    // own. All three differ, so a step used in the wrong place shows up as well as a number
    // written into the code. The sheet is put in place before open, so the list is built with it.
    rig.ui.theme_->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {texts.tokens, texts.ink, texts.app,
         ":root { --brisomar-space-2: 9px; --brisomar-space-3: 15px; --brisomar-space-6: 27px; }"})));
    rig.open(chatRecord(QStringLiteral("c1"), false), {chatMessage("i0", "hi", kChatT0, false)});
    auto *list = rig.screen->findChild<stelvane::view::ChatListView *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return list->rowRect(0).has_value(); }));
    EXPECT_EQ(list->options().padding.start, 15);
    EXPECT_EQ(list->options().padding.top, 9);
    EXPECT_EQ(list->options().padding.bottom, 9);

    QWidget *empty = rig.ui.add(inboxEmpty(rig.network));
    rig.ui.show();
    // The widget was added to a window that is already open, so its pending events are handled
    // before its margins are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(empty->layout()->contentsMargins(), QMargins(27, 27, 27, 27));
}

// In a group chat a tap on a mention opens the mentioned person's card, and
// where the network shows profiles a tap on the sender's name opens
// theirs, in the transcript and on the flat line alike.
TEST(InboxChatScreen, AMentionAndTheSendersNameOpenTheirCards) {
    for (const bool dialup : {true, false}) {
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false,
                                     dialup ? QStringLiteral("dialup") : QStringLiteral("default"));
        ChatFake network(QStringLiteral("signal"), QStringLiteral("Signal"));
        network.profiles = true;
        const InboxChat chat = chatRecord(QStringLiteral("g1"), true);
        network.chatList = {chat};
        InboxMessage a = chatMessage("a", "tea with @bo later", kChatT0, false);
        a.sender = QStringLiteral("Ann");
        a.from = QStringLiteral("u-ann");
        // The mention covers 3 characters from position 9: in "tea with @bo later" the "@" is the
        // tenth character, counted from 0 as 9, and "@bo" is 3 long. Changing the text means
        // counting again.
        a.mentions = {InboxMention{9, 3, QStringLiteral("u-bo"), QString()}};
        InboxMessage mine = chatMessage("m", "fine", kChatT0.addSecs(60), true);
        network.messages[chat.id] = {a, mine};
        // Under a navigator, where the cards open.
        auto *first = new QWidget;
        auto *col = new QVBoxLayout(first);
        col->setContentsMargins(0, 0, 0, 0);
        auto *nav = new stelvane::view::Navigator(first);
        ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(480, 640);
        auto *screen = new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{});
        col->addWidget(screen);
        ui.window.resize(480, 720);
        ui.show();
        QWidget *line = nullptr;
        // The width is part of the condition because the line is tapped along its length. A line
        // that exists but is not laid out yet would be too narrow to reach the mention.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            line = dialup ? static_cast<QWidget *>(screen->findChild<conversation::MessageLine *>(QStringLiteral("a")))
                          : screen->findChild<QWidget *>(QStringLiteral("a"));
            return line && line->isVisible() && line->width() > 100;
        })) << dialup;
        // Empty while the current page is not a sheet, or is one without a person's name, so
        // waiting for a card is waiting for a text here.
        const auto cardName = [&]() -> QString {
            auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
            auto *name = sheet ? sheet->findChild<QLabel *>(QStringLiteral("person-card-name")) : nullptr;
            return name ? name->text() : QString();
        };
        // The sheet has to be gone before the next tap, or cardName would read the old card again
        // and the tap would fall on a covered line.
        const auto closeCard = [&] {
            if (auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page()))
                QTest::keyClick(sheet, Qt::Key_Escape);
            stelvane::testing::pumpUntil([&] { return !qobject_cast<kit::ChoiceSheet *>(nav->current()->page()); }, 3000);
        };
        QStringList opened;
        // Tapped along a row from its start, each card once.
        const auto along = [&](QWidget *w, int y) {
            for (int x = 2; x < w->width() && opened.size() < 2; x += 3) {
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, y));
                if (stelvane::testing::pumpUntil([&] { return !cardName().isEmpty(); }, 40)) {
                    if (!opened.contains(cardName()))
                        opened << cardName();
                    closeCard();
                }
            }
        };
        if (dialup) {
            along(line, 12); // the transcript line: "Ann: tea with @bo later"
        } else {
            // The flat line: the name above, then the words.
            for (auto *l : line->findChildren<QLabel *>())
                if (l->isVisible() && l->text() == QStringLiteral("Ann"))
                    along(l, l->height() / 2);
            // The flat line keeps the name and the words in separate widgets. The name has been
            // tapped by now, so this pass looks for the mention.
            for (auto *words : line->findChildren<InboxWords *>())
                along(words, words->height() / 2);
        }
        // The order counts as well: reading from the start, the sender's name comes before the
        // mention.
        EXPECT_EQ(opened, (QStringList{QStringLiteral("Ann"), QStringLiteral("bo")})) << (dialup ? "transcript" : "lines");
    }
}

// A plug-in's words stand in place of an incoming message's, in a flat
// line, a bubble and the transcript, with the card (or line) that names
// them; flipping it shows the words as they came. The user's own message
// is not rewritten.
TEST(InboxChatScreen, APlugInsWordsStandInPlaceOfAMessagesWithTheirCard) {
    auto rewriter = std::make_shared<plugin_tests::MadePlugin>(QStringLiteral("rewriter"));
    QList<MessageFacts> told;
    // The plug-in writes down what it was asked and gives the same answer whatever the message.
    // The original text goes along in the answer, and the row returns to it once the card is
    // flipped.
    rewriter->textList = {[&told](MessageFacts facts, PluginPrefs, DeviceTextHost *) -> QCoro::Task<std::optional<ShownText>> {
        told << facts;
        ShownText shown;
        shown.text = QStringLiteral("See you at nine");
        shown.original = facts.text;
        shown.note = QStringLiteral("Translated from Spanish");
        shown.showOriginal = QStringLiteral("Show original");
        co_return shown;
    }};
    PluginRegistry registry({rewriter});
    MemoryStore settings;
    for (const int look : {0, 1, 2}) { // flat lines, bubbles, transcript
        told.clear();
        // A new store for each look, so the plug-in is asked again and nothing shown or flipped in
        // the look before carries over. The count of one question below depends on this.
        ShownStore store(&registry);
        brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, look == 2 ? QStringLiteral("dialup") : QString());
        ChatFake network;
        // Group or not decides between flat lines and bubbles, so look 0 is a group and look 1 is
        // not. Look 2 is one to one as well and gets its transcript from the preset, not from the
        // chat.
        const InboxChat chat = chatRecord(look == 0 ? QStringLiteral("g1") : QStringLiteral("c1"), look == 0);
        network.chatList = {chat};
        network.messages[chat.id] = {chatMessage("i0", "Nos vemos a las nueve", kChatT0, false),
                                     chatMessage("m0", "Vale", kChatT0.addSecs(30), true)};
        InboxScreenServices s;
        s.plugins = &registry;
        s.pluginStore = &settings;
        s.shown = &store;
        // The callback lives as long as its card does. Through the QPointer it can tell that the
        // store has gone, where a plain pointer would still be called.
        QPointer<ShownStore> kept(&store);
        s.shownCard = [kept](const QWidget *, const QString &key, const ShownText &shown, bool flipped, double room,
                             bool mine) -> QWidget * {
            auto *card = new plugin_cards::OriginalCard({key, shown, flipped}, room, mine, 1, QColor(Qt::magenta));
            card->setObjectName(QStringLiteral("shown-card"));
            card->setOnFlip([kept, key] {
                if (kept)
                    kept->flip(key);
            });
            return card;
        };
        auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
        ui.window.resize(480, 720);
        ui.show();
        // The row is looked up again on each call, because flipping may build it anew and an
        // earlier pointer would not follow. The transcript keeps its text in a MessageLine, the
        // other two looks in InboxWords, so both are tried.
        const auto wordsOf = [&](const char *id) {
            auto *row = screen->findChild<QWidget *>(QStringLiteral("poof-") + QString::fromLatin1(id));
            if (!row)
                return QStringLiteral("no row");
            if (auto *line = row->findChild<conversation::MessageLine *>())
                return line->fields().text;
            auto *words = row->findChild<InboxWords *>();
            return words ? words->shownText() : QStringLiteral("no words");
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return wordsOf("i0") == QStringLiteral("See you at nine"); }))
            << look << ": " << wordsOf("i0").toStdString();
        EXPECT_EQ(wordsOf("m0"), QStringLiteral("Vale")) << look;
        // Two messages stand in the chat and the plug-in was asked about one, so the user's own
        // was left out before the question and not merely shown unchanged.
        ASSERT_EQ(told.size(), 1) << look;
        // The id is built from network, chat and message, for example "bluesky:g1:i0", so equal
        // message ids in different chats stay apart.
        EXPECT_EQ(told[0].id, QStringLiteral("bluesky:") + chat.id + QStringLiteral(":i0"));
        EXPECT_EQ(told[0].thread, -1);
        auto *row = screen->findChild<QWidget *>(QStringLiteral("poof-i0"));
        if (look == 2) {
            auto *line = row->findChild<plugin_cards::OriginalLine *>();
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(line->flips());
            // The transcript has a line in place of the card, and this one is flipped through the
            // store with the key of the same facts. In the other looks the click goes through the
            // card's own callback, which ends in the same flip.
            store.flip(store.keyOf(told[0]));
        } else {
            auto *card = row->findChild<plugin_cards::OriginalCard *>(QStringLiteral("shown-card"));
            ASSERT_NE(card, nullptr) << look;
            EXPECT_TRUE(card->reacts());
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        }
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return wordsOf("i0") == QStringLiteral("Nos vemos a las nueve"); }))
            << look << ": " << wordsOf("i0").toStdString();
    }
    // A reply in a thread shows the plug-in's words too.
    ShownStore store(&registry);
    brisomar::testing::Themed ui;
    ChatFake network;
    const InboxChat chat = chatRecord(QStringLiteral("g1"), true);
    InboxMessage root = chatMessage("r", "Quien viene?", kChatT0, true);
    InboxMessage reply = chatMessage("a", "Yo voy", kChatT0.addSecs(60), false);
    // The reply belongs to the thread by carrying the root's id.
    reply.thread = QStringLiteral("r");
    network.chatList = {chat};
    network.messages[chat.id] = {root, reply};
    InboxScreenServices s;
    // The registry is not handed to this view. The rewritten words reach it through the shown
    // store, which was built on the registry.
    s.pluginStore = &settings;
    s.shown = &store;
    auto *view = ui.add(new InboxThreadView(ThreadInputs{&network, chat.id, root, chat.title, false, true}, s));
    ui.show();
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        auto *words = view->findChild<InboxWords *>(QStringLiteral("inbox-words-a"));
        return words && words->shownText() == QStringLiteral("See you at nine");
    }));
}

// A chat left scrolled back opens where it was left; after the text size
// changed its rows no longer measure as they did, and it opens at the newest.
TEST(InboxChatScreen, ASpotKeptUnderAnotherTextSizeOpensAtTheNewest) {
    // Sixty lines, incoming and own by turns, 900 s apart: enough to fill well over 1000 px, so
    // that an offset of 600 lies inside the list.
    QList<InboxMessage> many;
    for (int i = 0; i < 60; ++i)
        many << chatMessage(QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i), kChatT0.addSecs(i * 900), i % 2);
    const InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    struct Case {
        double scale; // the text size when the chat opens again
        bool kept;
    };
    for (const Case &c : {Case{1.0, true}, Case{1.5, false}}) {
        // The memory stands outside both visits and carries the offset from the first screen to
        // the second. Windows and networks are made fresh, so nothing else links the two.
        conversation::ScrollMemory memory;
        InboxScreenServices s;
        s.memory = &memory;
        {
            brisomar::testing::Themed ui;
            ChatFake network(QStringLiteral("bluesky"), QStringLiteral("Bluesky"));
            // With older pages on offer, scrolling could ask for more and change the list's length
            // while the test depends on it.
            network.older = false;
            network.chatList = {chat};
            network.messages[chat.id] = many;
            auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
            ui.window.resize(480, 720);
            ui.show();
            // The rows are measured over several turns, so the list is given time to grow before
            // the jump. A jump made too early would be cut to a shorter list.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded() && screen->list()->maxPixels() > 1000; }));
            screen->list()->jumpTo(600);
            // The offset is not kept in the same moment as the jump, so the screen must not go
            // away until the memory holds it.
            ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return memory.of(screen->spot()).has_value(); }));
            delete screen;
        }
        brisomar::testing::Themed ui;
        // The scale is set before the second screen is built, so its rows are measured at the new
        // size from the start.
        stelvane::view::setTextScale(&ui.window, c.scale);
        ChatFake network(QStringLiteral("bluesky"), QStringLiteral("Bluesky"));
        network.older = false;
        network.chatList = {chat};
        network.messages[chat.id] = many;
        auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
        ui.window.resize(480, 720);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded() && screen->list()->maxPixels() > 1000; }));
        // For the kept spot the wait ends as soon as the list is within 1 px of 600. For the other
        // case the wait has to run out: for the whole 1000 ms the list must not move more than 48
        // px away from the newest end.
        if (c.kept)
            EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return std::abs(screen->list()->pixels() - 600) <= 1; }))
                << screen->list()->pixels();
        else
            EXPECT_FALSE(stelvane::testing::pumpUntil([&] { return screen->list()->pixels() > 48; }, 1000))
                << screen->list()->pixels();
        // At another text size the kept spot is not just passed over: after the second opening the
        // memory no longer holds one for this chat.
        EXPECT_EQ(memory.of(screen->spot()).has_value(), c.kept) << c.scale;
    }
}

// A chat left far back opens with fewer messages than that: the restore
// waits at the top for older pages. The user's own scroll ends it: a later
// rebuild leaves the list where the user took it, and leaving keeps that spot.
TEST(InboxChatScreen, TheUsersOwnScrollEndsARestoreStillUnderWay) {
    QList<InboxMessage> many;
    for (int i = 0; i < 60; ++i)
        many << chatMessage(QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i), kChatT0.addSecs(i * 900), i % 2);
    const InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    conversation::ScrollMemory memory;
    InboxScreenServices s;
    s.memory = &memory;
    ChatFake network(QStringLiteral("bluesky"), QStringLiteral("Bluesky"));
    network.older = false;
    network.chatList = {chat};
    network.messages[chat.id] = many;
    QString key;
    {
        brisomar::testing::Themed ui;
        auto *first = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
        ui.window.resize(480, 720);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return first->loaded() && first->list()->maxPixels() > 1000; }));
        first->list()->jumpTo(600);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return memory.of(first->spot()).has_value(); }));
        key = first->spot();
        delete first;
    }
    // Left 5000 up; only the newest 20 come back at first.
    const conversation::Spot left = *memory.of(key);
    memory.keep(key, left.fit, left.seen, 5000);
    // mid(40) leaves m40 to m59. An offset of 5000 is more than these rows hold, and the held page
    // keeps the rest away, so the restore can't finish during the test.
    network.messages[chat.id] = many.mid(40);
    network.older = true;
    network.holdOlder = true;
    brisomar::testing::Themed ui;
    auto *screen = ui.add(new InboxChatScreen(&network, chat.id, chat, s));
    ui.window.resize(480, 720);
    ui.show();
    stelvane::view::ChatListView *list = screen->list();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded() && list->pixels() > 400; }))
        << "the restore goes as far as there is";
    // The wheel turns by -720, six steps of 120, which scrolls towards the newest end. Offsets
    // count from that end, so pixels() has to fall.
    QWheelEvent down(QPointF(100, 100), list->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -720),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &down);
    const double taken = list->pixels();
    ASSERT_LT(taken, 400);
    // A notification makes the screen build its rows again. A restore still alive would use the
    // moment to go back up towards 5000.
    network.notifyListeners();
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return std::abs(list->pixels() - taken) > 1; }, 500))
        << "a rebuild leaves it where the user took it";
    delete screen;
    ASSERT_TRUE(memory.of(key));
    // The kept offset has to be the user's place and not the 5000 put in above, so leaving writes
    // over a restore that never finished.
    EXPECT_NEAR(memory.of(key)->offset, taken, 1);
    // The held load reads this flag again after each sleep of 5 ms, so the 50 ms that follow give
    // it time to notice and end.
    network.holdOlder = false; // the page in flight ends while the network stands
    (void)stelvane::testing::staysFalse([] { return false; }, 50);
}

// A message that comes in during the arrow's glide adds a row between the
// view and the newest end: the list moves to keep its rows still, and the
// glide goes on from there to the newest end rather than snapping back.
TEST(InboxChatScreen, AMessageComingInDuringTheArrowsGlideLeavesTheRowsStill) {
    QList<InboxMessage> many;
    for (int i = 0; i < 60; ++i)
        many << chatMessage(QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i), kChatT0.addSecs(i * 900), i % 2);
    ChatRig rig;
    rig.network.older = false;
    rig.open(chatRecord(QStringLiteral("c1"), false), many);
    stelvane::view::ChatListView *list = rig.screen->list();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return list->maxPixels() > 1000; }));
    const double screen = list->viewport()->height();
    // Offsets count from the newest end, so one and a half screens up is far enough for the arrow
    // to appear.
    list->jumpTo(1.5 * screen);
    auto *arrow = rig.screen->findChild<conversation::JumpArrow *>();
    ASSERT_TRUE(arrow);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return arrow->isVisible(); }));
    arrow->click();
    QVariantAnimation *glide = nullptr;
    // The glide has no name to find it by. It is told from other animations by its duration of 260
    // ms and by running, so a change of that duration in the screen has to be made here too.
    for (QVariantAnimation *a : rig.screen->findChildren<QVariantAnimation *>())
        if (a->duration() == 260 && a->state() == QAbstractAnimation::Running)
            glide = a;
    ASSERT_TRUE(glide);
    // Paused and set to 40 ms by hand, the glide moves when the test says so, and a change of the
    // offset in between can come from the new row alone.
    glide->pause();
    glide->setCurrentTime(40);
    const double before = list->pixels();
    rig.network.messages[QStringLiteral("c1")].append(
        chatMessage(QStringLiteral("new"), QStringLiteral("a new line"), kChatT0.addSecs(61 * 900), false));
    rig.network.notifyListeners();
    // The new row goes in below the view, at offset 0. To keep the same rows in sight the list has
    // to move up by that row's height, so the offset grows although nobody scrolled.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return list->pixels() > before + 10; }))
        << "the rows stand still";
    const double corrected = list->pixels();
    // One more millisecond of 260 takes the glide a small step down from the corrected offset. A
    // glide that still reckoned from its old start would write a value below before, and the rows
    // would jump.
    glide->setCurrentTime(41);
    EXPECT_GT(list->pixels(), before) << "on from the corrected spot, not back where the rows were";
    EXPECT_LT(list->pixels(), corrected);
    glide->setCurrentTime(260);
    EXPECT_EQ(list->pixels(), 0) << "and still at the newest end";
}

TEST(InboxChatScreen, PagingAsksOlderNearTheTopOnlyOnNetworksThatPageHere) {
    QList<InboxMessage> many;
    for (int i = 0; i < 60; ++i)
        many << chatMessage(QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i), kChatT0.addSecs(i * 900), i % 2);
    ChatRig rig;
    // The loop below jumps to the top over and over, and a network with older pages would be asked
    // each time. With the flag off, the count is still 0 when the real part begins.
    rig.network.older = false; // while every row gets measured
    rig.open(chatRecord(QStringLiteral("c1"), false), many);
    stelvane::view::ChatListView *list = rig.screen->list();
    double lastMax = -1;
    // Rows are measured when they come into view, which changes the list's length. The length
    // counts as settled when two turns in a row give the same value, and the distances from the
    // top are exact after that.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        list->jumpTo(list->maxPixels());
        const bool still = list->maxPixels() == lastMax;
        lastMax = list->maxPixels();
        return still && lastMax > 1000;
    }));
    rig.network.older = true;
    rig.network.holdOlder = true;
    list->jumpTo(0);
    // The distance that remains to the top decides: with 800 px left nothing is asked, with 399
    // left a page is. The screen's limit therefore lies between the two, and the check after the
    // jump makes sure that more than 400 really remain.
    list->jumpTo(list->maxPixels() - 800);
    ASSERT_LT(list->pixels(), list->maxPixels() - 400);
    EXPECT_EQ(rig.network.pagesAsked, 0);
    list->jumpTo(list->maxPixels() - 399);
    EXPECT_EQ(rig.network.pagesAsked, 1);
    list->jumpTo(list->maxPixels());
    EXPECT_EQ(rig.network.pagesAsked, 1); // one page at a time
    rig.network.holdOlder = false;
    // Clearing the hold lets the load end, but loadingOlder falls in a later turn of the loop.
    // Jumping before that would find the first page still under way and ask nothing.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !rig.screen->loadingOlder(); }));
    list->jumpTo(list->maxPixels() - 10);
    EXPECT_EQ(rig.network.pagesAsked, 2);

    // This fake still says that it has older pages, since older is true by default, and it is not
    // asked even at the very top. So the screen also goes by the network, not by hasOlder alone.
    ChatRig signal(QStringLiteral("signal"), QStringLiteral("Signal"));
    signal.open(chatRecord(QStringLiteral("c1"), false), many);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return signal.screen->list()->maxPixels() > 1000; }));
    signal.screen->list()->jumpTo(signal.screen->list()->maxPixels());
    EXPECT_EQ(signal.network.pagesAsked, 0);
}

TEST(InboxChatScreen, FilesThatRunCodeAreOnlyOfferedToSave) {
    brisomar::testing::Themed ui;
    ChatFake network;
    QStringList ran;
    InboxScreenServices s;
    // Programs are noted here in place of being started, which lets the test see whether opening a
    // file would have run something.
    s.files.run = [&](QString program, QStringList args) -> QCoro::Task<void> {
        ran << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        co_return;
    };
    InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    network.chatList = {chat};
    network.messages[chat.id] = {chatMessage("i0", "hi", kChatT0, false)};
    auto *nav = new stelvane::view::Navigator;
    ui.add(nav);
    auto *screen = new InboxChatScreen(&network, chat.id, chat, s);
    nav->push(screen, stelvane::view::Transition::instant());
    ui.window.resize(480, 720);
    ui.show();
    InboxMedia exe;
    exe.kind = QStringLiteral("file");
    exe.name = QStringLiteral("invoice.exe");
    // The path is set, so the file counts as fetched and openMedia has nothing to wait for from
    // the network.
    exe.path = QStringLiteral("/tmp/invoice.exe");
    screen->openMedia(exe);
    stelvane::view::pumpFrames();
    ASSERT_TRUE(nav->current());
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    // The sheet has a single row, and the list of programs run is still empty after it came up.
    EXPECT_EQ(sheet->rows().size(), 1); // "Save", nothing that opens it
    EXPECT_TRUE(ran.isEmpty());

    // A copy of the first file in which just the name and the path differ, so the ending is what
    // separates the two outcomes.
    InboxMedia pdf = exe;
    pdf.name = QStringLiteral("invoice.pdf");
    pdf.path = QStringLiteral("/tmp/invoice.pdf");
    screen->openMedia(pdf);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !ran.isEmpty(); }));
    // Which program opens a file depends on the platform, so the check is that the path was handed
    // over and not what came before it.
    EXPECT_TRUE(ran.first().contains(QStringLiteral("/tmp/invoice.pdf")));
}

TEST(InboxChatScreen, SavingAFileKeepsItsNameInsideDownloads) {
    // A name from the outside network with folders in it lands in Downloads
    // under its last piece, never above it.
    brisomar::testing::Themed ui;
    QTemporaryDir root;
    // The home folder lies two levels down so that the name's "../.." still ends inside the
    // temporary folder. From a/b/Downloads, "../../startup.exe" leads to a/startup.exe, which is
    // one of the places checked at the end.
    const QString home = root.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(QDir().mkpath(home));
    // Both variables are set, as USERPROFILE is where Windows keeps the home folder and HOME is
    // where other systems do. Downloads is then looked for under the temporary folder and not in
    // the account's real home.
    stelvane::testing::EnvScope profile("USERPROFILE", QByteArray());
    stelvane::testing::EnvScope userHome("HOME", home.toUtf8());
    const QString fetched = root.filePath(QStringLiteral("fetched.bin"));
    {
        // The block closes the file, so its bytes are on disk before the screen copies it.
        QFile f(fetched);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload");
    }
    ChatFake network;
    InboxChat chat = chatRecord(QStringLiteral("c1"), false);
    network.chatList = {chat};
    network.messages[chat.id] = {chatMessage("i0", "hi", kChatT0, false)};
    auto *nav = new stelvane::view::Navigator;
    ui.add(nav);
    auto *screen = new InboxChatScreen(&network, chat.id, chat, InboxScreenServices{});
    nav->push(screen, stelvane::view::Transition::instant());
    ui.window.resize(480, 720);
    ui.show();
    InboxMedia sent;
    sent.kind = QStringLiteral("file");
    sent.name = QStringLiteral("../../startup.exe");
    sent.path = fetched;
    screen->openMedia(sent);
    stelvane::view::pumpFrames();
    ASSERT_TRUE(nav->current());
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(nav->current()->page());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 1);
    QTest::mouseClick(sheet->rows()[0], Qt::LeftButton);
    const QString kept = QDir(home).filePath(QStringLiteral("Downloads/startup.exe"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return QFileInfo::exists(kept); }));
    // Here the file would land if both steps up were followed; the next check covers one step up,
    // the home folder itself.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("a/startup.exe"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath(QStringLiteral("startup.exe"))));
    EXPECT_EQ(QDir(home).filePath(QStringLiteral("Downloads")),
              QFileInfo(kept).absolutePath());
}

// Keeps the order of the choices, so comparing the result also checks how the entries follow one
// another.
QStringList choiceLabels(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

// A long chat is read where the network keeps it: the shown list shares the
// network's messages rather than copying them, and the boxes of one picture
// file share one decoded image, let go when the last box goes.
TEST(InboxChatScreen, TheListAndItsPicturesAreSharedNotCopied) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QImage source(800, 600, QImage::Format_RGB32);
    source.fill(QColor(0x7A9E7E));
    ASSERT_TRUE(source.save(file));
    QList<InboxMessage> messages;
    for (int i = 0; i < 40; ++i) {
        InboxMessage m = chatMessage(QStringLiteral("m%1").arg(i), QStringLiteral("line %1").arg(i), kChatT0.addSecs(i * 60),
                                     i % 2 == 0);
        // The two newest messages carry the same picture file. They stand at the foot, where the
        // chat opens, so both boxes are made without scrolling.
        if (i >= 38) {
            m.media = {chatPhoto(i, 800, 600, file)};
        }
        messages << m;
    }
    ChatRig rig;
    rig.open(chatRecord(QStringLiteral("p1"), false), messages);
    EXPECT_EQ(rig.screen->rows().size(), 40);
    EXPECT_EQ(rig.screen->rows().first().id, QStringLiteral("m39"));
    // Equal data pointers mean one buffer. A QList shares its data until somebody changes it, so a
    // write that made the screen's list detach would show up here even though the contents were
    // still equal.
    EXPECT_EQ(rig.screen->rows().oldestFirst().constData(), rig.network.messagesOf(QStringLiteral("p1")).constData());

    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.screen->findChildren<InboxMediaView *>().size() == 2; }));
    const QList<InboxMediaView *> boxes = rig.screen->findChildren<InboxMediaView *>();
    // Two null images would have equal bits as well, both null, so the comparison below needs a
    // picture that is really there.
    ASSERT_FALSE(boxes[0]->picture().isNull());
    EXPECT_EQ(boxes[0]->picture().constBits(), boxes[1]->picture().constBits());
    // The key is a number and keeps no image alive, whereas holding the QImage itself would. With
    // the screen deleted, both boxes go, and a picture decoded afterwards has to get another key.
    const qint64 shared = boxes[0]->picture().cacheKey();
    const InboxMedia media = boxes[0]->media();
    delete rig.screen;
    // Decoded anew once no box held it.
    auto *again = rig.ui.add(new InboxMediaView(nullptr, media, false, QColor(), {}));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !again->picture().isNull(); }));
    EXPECT_NE(again->picture().cacheKey(), shared);
    EXPECT_EQ(again->accessibleDescription(), QString());
    // Until the network has fetched it, the box says it is loading the picture.
    InboxMedia waiting = media;
    // Without a path the network has not delivered the file yet.
    waiting.path.reset();
    auto *loading = rig.ui.add(new InboxMediaView(nullptr, waiting, false, QColor(), {}));
    EXPECT_EQ(loading->accessibleDescription(), QStringLiteral("Loading the picture"));
}

// A chat opens at its newest end in either direction, though the rows the
// first layout guessed are measured taller or shorter on the way there.
TEST(InboxChatScreen, OpensAtTheNewestEndInEitherDirection) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QImage source(600, 200, QImage::Format_RGB32);
    source.fill(QColor(0x3A7BD5));
    ASSERT_TRUE(source.save(file));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QList<InboxMessage> messages;
        for (int i = 0; i < 30; ++i) {
            // Every third message is short and the others wrap over several lines, so row heights
            // differ widely and a guess from one row is wrong for its neighbours.
            const QString words = i % 3 ? QStringLiteral("Pegs are in my car, along with the spare stove, the gas, two head "
                                                         "torches and the map of the whole valley, %1.").arg(i)
                                        : QStringLiteral("ok %1").arg(i);
            // A fixed day in the past: the day lines and times do not move with the clock.
            const QDateTime at = QDateTime(QDate(2026, 6, 1), QTime(9, 0)).addSecs(i * 400);
            InboxMessage m = chatMessage(QStringLiteral("m%1").arg(i), words, at, i % 4 == 0,
                                         i % 2 ? "ann" : "bo", i % 2 ? "Ann" : "Bo Lindqvist-Hargreaves");
            // i = 3, 10, 17 and 24 carry a wide photo, declared at 3000 × 1000, which adds rows of
            // yet another height.
            if (i % 7 == 3) {
                m.media = {chatPhoto(i, 3000, 1000, file)};
            }
            messages << m;
        }
        ChatRig rig;
        // The direction is set before the screen is built, so the first layout already runs in it.
        rig.ui.window.setLayoutDirection(direction);
        rig.open(chatRecord(QStringLiteral("g1"), true), messages);
        // The condition is never true, so this pumps the loop for the full 600 ms. Waiting for
        // offset 0 straight away could end before the corrections had even begun, and a list that
        // drifted afterwards would go unnoticed.
        stelvane::testing::pumpUntil([] { return false; }, 600);
        // On a loaded machine the last correction may come a few frames later.
        stelvane::testing::pumpUntil([&] { return rig.screen->list()->pixels() == 0; }, 3000);
        EXPECT_EQ(rig.screen->list()->pixels(), 0) << int(direction);
    }
}

// A photo is kept as its box shows it, cropped to cover the box, not as
// the larger picture it was decoded to: a wide one loses its sides.
TEST(InboxMediaView, APhotoKeepsOnlyWhatItsBoxShows) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("wide.png"));
    QImage source(1600, 400, QImage::Format_RGB32);
    source.fill(QColor(0x2050C0));
    // Red fills the 300 columns on the left and green the 300 on the right. Cropping 4:1 to a box
    // of 2:1 keeps half the width, columns 400 to 1199 of 1600, which is blue throughout. Red or
    // green in the result would mean that the picture was squeezed and not cropped.
    QPainter paint(&source);
    paint.fillRect(0, 0, 300, 400, Qt::red);
    paint.fillRect(1300, 0, 300, 400, Qt::green);
    // The painter has to be finished before the image it draws on is saved.
    paint.end();
    ASSERT_TRUE(source.save(file));
    const InboxMedia media = chatPhoto(1, 1600, 400, file);
    // At its box, as a line places it, and stretched past it.
    for (const bool stretched : {false, true}) {
        brisomar::testing::Themed ui;
        auto *holder = ui.add(new QWidget);
        auto *lay = new QVBoxLayout(holder);
        auto *view = new InboxMediaView(nullptr, media, false, QColor(), {});
        // Stretched, the view takes whatever space the holder has, so its shape is no longer 2:1
        // and the kept picture has to follow the real size, not the hinted one.
        if (stretched)
            lay->addWidget(view, 1);
        else
            lay->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
        ui.show();
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !view->picture().isNull(); }));
        QCoreApplication::processEvents();
        if (!stretched) {
            EXPECT_EQ(view->size(), view->sizeHint());
            // The box of a 4:1 picture is 2:1.
            EXPECT_EQ(view->width(), 2 * view->height());
        }
        const QImage kept = view->picture();
        // The kept image may have more device pixels than the view has units, so the sizes are
        // compared after the pixel ratio is taken out.
        EXPECT_EQ(kept.deviceIndependentSize().toSize(), view->size()) << stretched;
        // Left edge, middle and right edge, at the top and at the bottom: the edges are where a
        // crop that is too wide would show red or green first.
        for (const int x : {0, int(kept.width()) / 2, int(kept.width()) - 1})
            for (const int y : {0, int(kept.height()) - 1})
                EXPECT_EQ(kept.pixelColor(x, y).rgb(), QColor(0x2050C0).rgb()) << stretched << " " << x << "," << y;
        // The drawing is checked too, as the right image could still be painted in the wrong way.
        const QImage shown = view->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(), QColor(0x2050C0).rgb()) << stretched;
    }
}

TEST(InboxMessageMenu, EntriesFollowTheMessageAndTheNetwork) {
    ChatFake network;
    QWidget context;
    // All three callbacks are set, so an entry missing below is missing because of the message or
    // the network and not for lack of an action.
    MessageMenuActions all;
    all.onDelete = [](bool) {};
    all.onReply = [] {};
    all.onEdit = [] {};
    InboxMessage theirs = chatMessage("i0", "hi", kChatT0, false);
    InboxMessage mine = chatMessage("m0", "mine", kChatT0, true);
    mine.edited = true;
    InboxMessage sending = mine;
    sending.state = QStringLiteral("sending");
    InboxMessage picture = theirs;
    picture.text.clear();
    // How the rows differ: an incoming message can't be deleted for everyone in this fake, so it
    // has one plain "Delete"; "Show original" comes from edited; a message on its way loses
    // "Reply" and "Edit"; and one without text has nothing to copy.
    struct Case {
        InboxMessage message;
        QStringList labels;
    } cases[] = {
        {theirs, {"Reply", "Copy", "Delete"}},
        {mine, {"Reply", "Copy", "Edit", "Show original", "Delete for everyone", "Delete for me"}},
        {sending, {"Copy", "Show original", "Delete for everyone", "Delete for me"}},
        {picture, {"Reply", "Delete"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choiceLabels(messageChoices(&context, network, QStringLiteral("c1"), c.message, all)), c.labels)
            << c.message.id.toStdString();
    EXPECT_FALSE(menuReacts(network, sending));
    EXPECT_TRUE(menuReacts(network, theirs));

    // With a device that translates and the translate plug-in on, an incoming
    // message offers "Translate" before its delete entries; the user's own
    // message does not; with the plug-in off nothing is added.
    class Translates : public DeviceTextHost {
    public:
        // The menu needs a device that can translate, not a translation: the test reads labels, so
        // an empty answer from translate is enough.
        QString language() const override { return QStringLiteral("en"); }
        QCoro::Task<DeviceTranslation> translate(QString, QStringList, QString, bool) override { co_return DeviceTranslation{}; }
    } device;
    PluginRegistry registry({std::make_shared<TranslatePlugin>(&device)});
    MemoryStore settings({{"plugin_translate", "on"}});
    MessageMenuActions withPlugins = all;
    withPlugins.services.plugins = &registry;
    withPlugins.services.pluginStore = &settings;
    EXPECT_EQ(choiceLabels(messageChoices(&context, network, QStringLiteral("c1"), theirs, withPlugins)),
              (QStringList{"Reply", "Copy", "Translate", "Delete"}));
    EXPECT_EQ(choiceLabels(messageChoices(&context, network, QStringLiteral("c1"), mine, withPlugins)),
              cases[1].labels);
    // The registry and the actions stay as they were. The setting is read when the choices are
    // made, so switching it off counts from the next menu on.
    settings.write(QStringLiteral("plugin_translate"), QStringLiteral("off"));
    EXPECT_EQ(choiceLabels(messageChoices(&context, network, QStringLiteral("c1"), theirs, withPlugins)),
              cases[0].labels);
}

TEST(InboxMessageMenu, DeleteQuestionsForGroupsAndOneToOne) {
    ChatFake network(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"));
    InboxChat group = chatRecord(QStringLiteral("g"), true);
    InboxChat one = chatRecord(QStringLiteral("c"), false);
    // The name in the question comes from the network passed in, WhatsApp, while the chat records
    // themselves say bluesky. For a group the question speaks of leaving, since its deletion ends
    // the membership too.
    const DeleteQuestion g = deleteQuestion(nullptr, network, group, false, [] {});
    EXPECT_EQ(g.title, QStringLiteral("Leave Hikers and delete it on WhatsApp?"));
    EXPECT_EQ(choiceLabels(g.choices), QStringList{QStringLiteral("Leave and delete")});
    const DeleteQuestion o = deleteQuestion(nullptr, network, one, true, [] {});
    EXPECT_EQ(o.title, QStringLiteral("Delete this chat on WhatsApp? This can't be undone."));
    EXPECT_EQ(choiceLabels(o.choices), (QStringList{QStringLiteral("Delete"), QStringLiteral("Delete, and don't ask again")}));
    // With no store given, asking stays on.
    EXPECT_FALSE(deleteAskOff(nullptr));
}

} // namespace
// A file row in a group chat's flat lines draws its name in the look it
// stands in: turned dark while open, its ink is the dark look's, not the
// light one it was made with (1.05:1 on the dark ground).
TEST(InboxChatScreen, AFileRowTakesTheInkOfALookTurnedWhileOpen) {
    ChatRig rig;
    InboxMessage m = chatMessage("i1", "the minutes", kChatT0, false);
    InboxMedia file;
    // The file has a name and a size but no path, so the row shows it as one still to be fetched,
    // and its name is drawn in the ink under test.
    file.kind = QStringLiteral("file");
    file.id = 7;
    file.name = QStringLiteral("minutes-of-the-march-meeting.pdf");
    file.size = 48000;
    m.media = {file};
    rig.open(chatRecord(QStringLiteral("g1"), true), {m});
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return rig.screen->findChild<InboxMediaView *>() != nullptr; }));
    // The view is looked up on each call, because turning the look may build the rows again and
    // leave an earlier pointer behind.
    const auto inkNow = [&] { return rig.screen->findChild<InboxMediaView *>()->ink(); };
    // The light ink is checked first, so that the later match with the dark one is a real change.
    EXPECT_EQ(inkNow(), rig.ui.tokens()->color(QStringLiteral("app-ink")));
    rig.ui.theme_->setAttrs({{QStringLiteral("theme"), QStringLiteral("dark")}, {QStringLiteral("platform"), QStringLiteral("desktop")}});
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    // Read from the tokens after the turn, so the expected colour is the one the dark look gives
    // now.
    const QColor dark = rig.ui.tokens()->color(QStringLiteral("app-ink"));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return inkNow() == dark; }))
        << inkNow().name().toStdString() << " after the turn, wanted " << dark.name().toStdString();
}

} // namespace quorvel::inbox_screens
