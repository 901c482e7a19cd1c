// Reply threads: the split of a chat, runs of replies, the foot of a
// thread list, roots of replies, and a thread opened from the chat.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_composer.h"
#include "quorvel_screens/inbox/inbox_threads.h"
#include "quorvel_screens/conversation/pieces/message_line.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/inbox/inbox_message.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include "quorvel_screens/tests/inbox/chat_fake.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

using inbox_screens_testing::chatMessage;

// Message times in these tests are offsets in seconds from this fixed local time, so order and
// gaps don't depend on when the tests run.
const QDateTime kThreadT0 = QDateTime(QDate(2026, 3, 3), QTime(10, 0));

// The id doubles as the text and the author as both sender arguments, so a test can tell messages
// apart by id alone. The message isn't the user's own. A null thread leaves the message top-level;
// a thread equal to the id makes it name itself.
InboxMessage threadMsg(const char *id, int secs, const char *thread = nullptr, const char *from = "ann") {
    InboxMessage m = chatMessage(QString::fromUtf8(id), QString::fromUtf8(id), kThreadT0.addSecs(secs), false,
                                 QString::fromUtf8(from), QString::fromUtf8(from));
    if (thread)
        m.thread = QString::fromUtf8(thread);
    return m;
}

// Keeps the list's order, so one comparison checks both which messages are there and how they are
// sorted.
QStringList threadIds(const QList<InboxMessage> &list) {
    QStringList out;
    for (const InboxMessage &m : list)
        out << m.id;
    return out;
}

TEST(InboxThreadsSplit, RepliesFoldUnderTheirTopLevelRootAndOrphansStayOnTop) {
    // One message per case: r is a root, a replies to it, b has no replies, n replies to a reply,
    // o names a root that isn't in the chat, and r2 names itself. They aren't in time order: o, at
    // 5 seconds, comes after n, at 30, yet must end up second among the top-level ones.
    const QList<InboxMessage> chat{threadMsg("r", 0),       threadMsg("a", 10, "r"), threadMsg("b", 20),
                                   threadMsg("n", 30, "a"), threadMsg("o", 5, "gone"), threadMsg("r2", 40, "r2")};
    const InboxThreads t = InboxThreads::of(chat);
    // The orphan is placed by time among the top-level ones.
    EXPECT_EQ(threadIds(t.topLevel), (QStringList{"r", "o", "b", "r2"}));
    EXPECT_EQ(threadIds(t.repliesOf("r")), (QStringList{"a", "n"})); // the nested reply folds into r
    // Since n was folded into r, a must not also count as a root, or n would show twice.
    EXPECT_TRUE(t.repliesOf("a").isEmpty());
    ASSERT_TRUE(t.lineOf("r"));
    // The nested reply counts too: a and n make 2, and n is the last because 30 seconds is later
    // than 10.
    EXPECT_EQ(t.lineOf("r")->count, 2);
    EXPECT_EQ(t.lineOf("r")->last.id, QStringLiteral("n"));
    // A root without replies has no line at all, rather than a line with a count of 0.
    EXPECT_FALSE(t.lineOf("b"));

    // Replies whose roots point at each other end up on top, not in a loop.
    const InboxThreads loop = InboxThreads::of({threadMsg("x", 0, "y"), threadMsg("y", 10, "x"), threadMsg("z", 20, "x")});
    // Three messages go in, so the top level and the two possible roots must hold three between
    // them. Where z lands is left open; the point is that the split ends and the count still fits.
    EXPECT_EQ(threadIds(loop.topLevel).size() + loop.byRoot.value("x").size() + loop.byRoot.value("y").size(), 3);
}

TEST(InboxThreadsSplit, RunsFootAndRoots) {
    struct Case {
        int gap;
        bool opens;
    } cases[] = {{4 * 60 + 59, false}, {5 * 60, true}};
    // The limit is five minutes and includes its edge: 299 seconds after the last reply by the
    // same author continues the run, 300 seconds opens a new one.
    for (const Case &c : cases) {
        const QList<InboxMessage> replies{threadMsg("a", 0, "r"), threadMsg("b", c.gap, "r")};
        EXPECT_EQ(replyOpensRun(replies, 1), c.opens) << c.gap;
        // The first reply has nothing before it to continue, so it opens a run whatever the gap
        // after it.
        EXPECT_TRUE(replyOpensRun(replies, 0));
    }
    // One second apart is well inside the limit, so it is the change of author from ann to bob
    // that opens the run here.
    EXPECT_TRUE(replyOpensRun({threadMsg("a", 0, "r"), threadMsg("b", 1, "r", "bob")}, 1));
    // The edge is exclusive: 79 still counts as the foot and 80 doesn't. Having no value counts as
    // being at the foot.
    EXPECT_TRUE(threadAtFoot(79));
    EXPECT_FALSE(threadAtFoot(80));
    EXPECT_TRUE(threadAtFoot(std::nullopt));
    EXPECT_EQ(threadCountWords(0), QStringLiteral("No replies yet"));
    EXPECT_EQ(threadCountWords(1), QStringLiteral("1 reply"));
    EXPECT_EQ(threadCountWords(2), QStringLiteral("2 replies"));

    InboxMessage reply = threadMsg("a", 0, "missing");
    reply.quoteText = QStringLiteral("the question");
    reply.quoteFrom = QStringLiteral("Bob");
    // The list holds just the reply, so its root can't be found. The placeholder is then put
    // together from the reply itself: the id from its thread, the text and sender from its quote.
    const InboxMessage placeholder = rootOf({reply}, reply);
    EXPECT_EQ(placeholder.id, QStringLiteral("missing"));
    EXPECT_EQ(placeholder.text, QStringLiteral("the question"));
    EXPECT_EQ(placeholder.sender, QStringLiteral("Bob"));
    // The message asked about needn't be in the list. Its thread is r, which is, so the real root
    // comes back instead of a placeholder.
    EXPECT_EQ(rootOf({threadMsg("r", 0), reply}, threadMsg("q", 1, "r")).id, QStringLiteral("r"));
    EXPECT_EQ(inboxThreadAsideId("slack", "C1", "m9"), QStringLiteral("inbox:slack:C1:m9"));
}

// A network with threads switched on, which keeps a record of replies instead of sending them.
class ThreadedFake : public inbox_screens_testing::ChatFake {
public:
    using ChatFake::ChatFake;
    bool threadsIn(const QString &) const override { return true; }
    // The strings are taken by value so that they live in the coroutine itself. Nothing is
    // awaited, so the reply is already in the record when the call returns.
    QCoro::Task<void> replyInThread(QString chatId, QString thread, QString text) override {
        asked.append(QStringLiteral("replyInThread %1 %2 %3").arg(chatId, thread, text));
        co_return;
    }
};

TEST(InboxThreadsSplit, TheChatShowsOnlyRootsAndTheThreadWritesIntoItsRoot) {
    brisomar::testing::Themed ui;
    ThreadedFake net(QStringLiteral("slack"), QStringLiteral("Slack"));
    InboxChat chat;
    chat.network = QStringLiteral("slack");
    chat.id = QStringLiteral("C1");
    chat.title = QStringLiteral("general");
    chat.group = true;
    net.chatList = {chat};
    // One root with two replies by different authors: the chat should show one row, and the thread
    // two replies.
    net.messages[chat.id] = {threadMsg("r", 0), threadMsg("a", 10, "r"), threadMsg("b", 20, "r", "bob")};
    auto *screen = ui.add(new InboxChatScreen(&net, chat.id, chat, {}));
    ui.window.resize(480, 640);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
    EXPECT_EQ(screen->rows().size(), 1);
    // Waited for apart from loaded(), so the test doesn't assume that the card is built in the
    // same turn of the event loop.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("thread-line-r")); }));
    InboxMessage reply = threadMsg("b", 20, "r", "bob");
    EXPECT_TRUE(screen->hoverLabels(reply).contains(QStringLiteral("Reply in thread")));
    // The list is searched for a whole label, so "Reply in thread" doesn't count as "Reply".
    EXPECT_FALSE(screen->hoverLabels(reply).contains(QStringLiteral("Reply"))); // replies go in threads here

    // The replies are read right after the view is made, with no events run in between, so they
    // must come from what the network already holds.
    InboxThreadView view(ThreadInputs{&net, chat.id, threadMsg("r", 0), chat.title, true, false}, {});
    EXPECT_EQ(threadIds(view.replies()), (QStringList{"a", "b"}));
    ASSERT_TRUE(view.composer());
    EXPECT_EQ(view.composer()->hint(), QStringLiteral("Reply in thread"));
    EXPECT_EQ(usage::screenOfPage(&view), QStringLiteral("conversation/slack/thread"));
}

// A thread's card names its newest author in the table's words when that
// is the user or someone without a name.
TEST(InboxThreadsSplit, TheCardsYouAndSomeoneComeFromTheWordTable) {
    // Words from the table come out in the ⟦ ⟧ marks while this object lives. A plain "You" on the
    // card would show that the name went round the table.
    stelvane::testing::MarkedWords words;
    brisomar::testing::Themed ui;
    ThreadedFake net(QStringLiteral("slack"), QStringLiteral("Slack"));
    InboxChat chat;
    chat.network = QStringLiteral("slack");
    chat.id = QStringLiteral("C1");
    chat.title = QStringLiteral("general");
    chat.group = true;
    net.chatList = {chat};
    InboxMessage mine = chatMessage(QStringLiteral("a"), QStringLiteral("a"), kThreadT0.addSecs(10), true);
    mine.thread = QStringLiteral("r");
    // An empty author isn't enough to rely on, so the sender is cleared as well, leaving no name
    // for the card to use.
    InboxMessage nameless = threadMsg("b", 30, "s", "");
    nameless.sender.clear();
    // Two threads with one reply each, so the newest author is the user in r and the nameless
    // person in s.
    net.messages[chat.id] = {threadMsg("r", 0), mine, threadMsg("s", 20), nameless};
    auto *screen = ui.add(new InboxChatScreen(&net, chat.id, chat, {}));
    ui.window.resize(480, 640);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
    for (const auto &[root, who] : std::vector<std::pair<QString, std::string>>{{"r", "⟦You⟧"}, {"s", "⟦Someone⟧"}}) {
        QWidget *card = nullptr;
        // The single = is meant: the lambda keeps the card it finds and returns it as the
        // condition.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return card = screen->findChild<QWidget *>("thread-line-" + root); }));
        QStringList shown;
        for (auto *l : card->findChildren<QLabel *>())
            shown << l->text();
        EXPECT_TRUE(shown.contains(QString::fromStdString(who))) << who << " in " << shown.join("|").toStdString();
    }
}

// Without a shell to take a side pane, a wide window shows the thread
// beside the chat; under 640 it is put away (and kept) until the window is
// wide again; closing it leaves the chat.
TEST(InboxThreadsSplit, WithoutAShellAThreadStandsBesideTheChat) {
    brisomar::testing::Themed ui;
    ThreadedFake net(QStringLiteral("slack"), QStringLiteral("Slack"));
    InboxChat chat;
    chat.network = QStringLiteral("slack");
    chat.id = QStringLiteral("C1");
    chat.title = QStringLiteral("general");
    chat.group = true;
    net.chatList = {chat};
    net.messages[chat.id] = {threadMsg("r", 0), threadMsg("a", 10, "r"), threadMsg("b", 20, "r", "bob")};
    auto *nav = new stelvane::view::Navigator;
    ui.add(nav);
    auto *screen = new InboxChatScreen(&net, chat.id, chat, {});
    nav->push(screen, stelvane::view::Transition::instant());
    ui.window.resize(900, 640);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->loaded(); }));
    QWidget *line = nullptr;
    // Being visible matters as well as being found, because the click below is sent to this
    // widget.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        line = screen->findChild<QWidget *>(QStringLiteral("thread-line-r"));
        return line && line->isVisible();
    }));
    auto *card = qobject_cast<conversation::ThreadLine *>(line);
    ASSERT_NE(card, nullptr);
    // Aims at the middle of the card's own rectangle, which need not be the middle of the widget
    // around it.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->card().center());
    QWidget *panel = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        panel = screen->findChild<QWidget *>(QStringLiteral("thread-panel"));
        return panel && panel->isVisible();
    })) << "the thread did not open beside the chat";
    // The chat screen must still be the navigator's current page: the thread opens inside it and
    // nothing is pushed.
    EXPECT_EQ(nav->current()->page(), screen) << "the thread went to a page of its own";
    QWidget *page = screen->findChild<QWidget *>(QStringLiteral("inbox-page"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    auto *view = panel->findChild<InboxThreadView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(threadIds(view->replies()), (QStringList{"a", "b"}));
    // The condition can't come true, so this just runs the event loop for 200 ms to let the layout
    // settle before the picture.
    EXPECT_TRUE(stelvane::testing::staysFalse([] { return false; }, 200));
    stelvane::testing::saveShot(ui.window.grab().toImage(), QStringLiteral("inbox-thread-beside-light"), &ui.window);
    ui.window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(stelvane::testing::staysFalse([] { return false; }, 200));
    stelvane::testing::saveShot(ui.window.grab().toImage(), QStringLiteral("inbox-thread-beside-light-rtl"), &ui.window);
    // Put back so that the width checks below run in the direction the test began with.
    ui.window.setLayoutDirection(Qt::LeftToRight);
    struct Width {
        int width;
        bool panelShown, chatShown;
    } widths[] = {{560, false, true}, {900, true, true}};
    // At 560, under the limit of 640, the chat stays alone. Back at 900 the panel must return
    // without another click, which shows that it was hidden and not closed.
    for (const Width &w : widths) {
        ui.window.resize(w.width, 640);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
            // Looked up afresh on each try, as the panel may have been replaced; a missing panel
            // counts as not shown.
            QWidget *p = screen->findChild<QWidget *>(QStringLiteral("thread-panel"));
            return bool(p && p->isVisible()) == w.panelShown && page->isVisible() == w.chatShown;
        })) << w.width << " px";
    }
    auto *close = screen->findChild<QAbstractButton *>(QStringLiteral("thread-panel-close"));
    ASSERT_NE(close, nullptr);
    close->click();
    // Passes whether closing deletes the panel or merely hides it, as long as the chat is still
    // there.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        QWidget *p = screen->findChild<QWidget *>(QStringLiteral("thread-panel"));
        return (!p || !p->isVisible()) && page->isVisible();
    })) << "the thread did not close";
}

} // namespace
} // namespace quorvel::inbox_screens

namespace quorvel::inbox_screens {
namespace {

TEST(InboxTranscript, ASignalChatFullyLoadedOpensWithItsHostLines) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    inbox_screens_testing::ChatFake net(QStringLiteral("signal"), QStringLiteral("Signal"));
    InboxChat chat;
    chat.network = QStringLiteral("signal");
    chat.id = QStringLiteral("c1");
    chat.title = QStringLiteral("Ann");
    net.chatList = {chat};
    InboxMessage joined = chatMessage(QStringLiteral("e1"), QStringLiteral("Ann changed the timer"), kThreadT0, false);
    // This flag turns the message into an event line, which is drawn differently from the ordinary
    // message after it.
    joined.event = true;
    net.messages[chat.id] = {joined, chatMessage(QStringLiteral("m1"), QStringLiteral("hi"), kThreadT0.addSecs(5), false)};
    auto *screen = ui.add(new InboxChatScreen(&net, chat.id, chat, {}));
    ui.window.resize(480, 640);
    ui.show();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->findChildren<QWidget *>(QStringLiteral("host-line")).size() >= 3; }));
    QStringList lines;
    // Reads the first label inside each host line, so a host line without a label would crash the
    // test here.
    for (QWidget *h : screen->findChildren<QWidget *>(QStringLiteral("host-line")))
        lines << h->findChild<QLabel *>()->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("*** You are in \"Ann\". ***")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Messages here are sealed end to end.")));
    // The event's own line (its row's box goes by the same name).
    QLabel *event = nullptr;
    // Two widgets share this name. Looking at direct children alone picks the one that holds the
    // label itself and passes over the box around it.
    for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("event-e1")))
        if (auto *l = w->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            event = l;
    ASSERT_TRUE(event);
    EXPECT_EQ(event->text(), QStringLiteral("*** Ann changed the timer ***"));
    EXPECT_TRUE(screen->findChild<conversation::MessageLine *>(QStringLiteral("m1")));
}

} // namespace
} // namespace quorvel::inbox_screens
