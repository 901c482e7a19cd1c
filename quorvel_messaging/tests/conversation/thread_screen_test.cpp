/*
 * Drives the conversation screen as a user would, with typed keys, a secondary click and menu
 * choices, and then checks the screen and the phone store against each other. ScreenRig holds a
 * thread phone, a running friend port whose rows go into that phone's store, and the screen as a
 * navigator's page. What a test enters goes through the composer and its sender to the store and
 * comes back as timeline rows. That round trip is asynchronous, so the tests wait with until
 * before they look at a result.
 */
#include "thread_fixture.h"

#include "quorvel_messaging/conversation/composer/thread_composer.h"
#include "quorvel_messaging/conversation/composer/thread_sender.h"
#include "quorvel_messaging/conversation/pieces/message_popover.h"
#include "quorvel_messaging/conversation/thread_timeline.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/message_text/markdown_controller.h"
#include "quorvel_messaging/standalone/username_chats.h"
#include "quorvel_messaging/tests/friends/fake_friends_link.h"
#include "quorvel_messaging/ui/thread.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace conversation;
using convtest::person;
using convtest::until;
using stelvane::testing::waitFor;

// The friend port's link with its rows in the phone link's store, as the
// running app has it.
class StoreFriendsLink : public friends_testing::FakeFriendsLink {
public:
    explicit StoreFriendsLink(Sms &phone) : phone(&phone) {}
    QPointer<Sms> phone;
    QCoro::Task<qint64> storeOut(QString address, QString text, qint64 at, QString id,
                                 std::optional<QString>) override {
        auto t = phone->netTextOut(address, text, at, id, QStringLiteral("sending"));
        // The store's own row number is returned, so that rowState later names the same row.
        const qint64 row = co_await std::move(t);
        Q_EMIT phone->changes(-1);
        co_return row;
    }
    QCoro::Task<void> rowState(qint64 row, QString state) override {
        auto t = phone->netTextState(row, state);
        co_await std::move(t);
    }
};

// The screen on a thread phone, with a running friend port over its store.
struct ScreenRig {
    // The members build on one another: link uses t's phone and friends uses link. They are
    // destroyed in reverse, so the phone outlives both.
    convtest::ThreadPhone t;
    std::shared_ptr<StoreFriendsLink> link = std::make_shared<StoreFriendsLink>(t.phone);
    Friends friends{link};
    std::unique_ptr<ThreadScreen> screen;
    std::unique_ptr<stelvane::view::Navigator> nav;

    ScreenRig() { waitFor(friends.start()); }
    ~ScreenRig() {
        // Once the navigator exists it owns the screen as its page. Giving up the unique_ptr keeps
        // the screen from being deleted twice; if open was never called, there is nothing to
        // release.
        if (nav)
            (void)screen.release(); // the navigator's page
        nav.reset();
        screen.reset();
        // Carries out deletions that widgets have put off, while the phone and the friend port are
        // still there for them; those go after this body.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Call it once per rig, since the navigator takes over the screen made here. It returns when
    // the first load is over, so tests start from a settled timeline.
    ThreadScreen &open(const QString &address) {
        ThreadServices s = t.services();
        s.friends = &friends;
        const qint64 thread = t.thread(address);
        screen = std::make_unique<ThreadScreen>(ThreadInputs{thread, {person(address)}, std::nullopt, false, {}}, s);
        nav = std::make_unique<stelvane::view::Navigator>(screen.get());
        nav->resize(480, 640);
        nav->show();
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(until([&] { return !screen->state().loading(); }));
        return *screen;
    }
};

bool shows(const ThreadState &state, const QString &body, const QString &kind) {
    // An empty kind matches every kind, so the caller can ask for the text alone or for, say, its
    // pending bubble.
    for (const Message &m : state.timeline().messages)
        if (m.body == body && (kind.isEmpty() || m.kind == kind))
            return true;
    return false;
}

// Typed into the notes and entered: the note is stored, shown from the
// store, and its pending bubble is gone; the field is empty again.
TEST(ThreadScreenComposer, ANoteTypedAndEnteredIsStoredShownAndSettled) {
    ScreenRig rig;
    ThreadScreen &screen = rig.open(QString::fromLatin1(UsernameChats::kNotes));
    ASSERT_NE(screen.composer(), nullptr);
    EXPECT_EQ(screen.composer()->parentWidget(), screen.composerSlot());
    MarkdownEdit *field = screen.composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("buy milk"));
    EXPECT_EQ(screen.sender()->text(), QStringLiteral("buy milk"));
    QTest::keyClick(field, Qt::Key_Return);
    // Checked without a wait: the field is emptied while Return is handled, not once the store has
    // answered.
    EXPECT_EQ(field->toPlainText(), QString());

    ASSERT_TRUE(until([&] {
        // Both halves are needed. The text alone is also shown by the pending bubble, and "no
        // pending bubble" alone is also true before anything appears; together they hold once the
        // stored message has taken its place.
        return shows(screen.state(), QStringLiteral("buy milk"), QString()) &&
               !shows(screen.state(), QStringLiteral("buy milk"), QStringLiteral("pending"));
    }));
    EXPECT_TRUE(screen.sender()->pending().isEmpty());
    EXPECT_TRUE(screen.state().pending().isEmpty());
    const QList<Message> stored = waitFor(rig.t.phone.messages(screen.thread()));
    // One row exactly, so entering the note did not store it twice.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().body, QStringLiteral("buy milk"));
    EXPECT_TRUE(stored.first().outgoing);
}

// Gives the first message row with this text, or -1. Rows of other kinds are skipped but still
// counted, so the result is an index for boxOf and rows().
int rowOf(const ThreadScreen &screen, const QString &body) {
    const auto &rows = screen.timeline()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind == TimelineRow::Kind::message && rows[i].message.body == body)
            return i;
    return -1;
}

// Gives null when the text has no row, the row has no box yet, or the page on top afterwards is
// not a popover.
MessagePopover *menuOn(ScreenRig &rig, const QString &body) {
    ThreadScreen &screen = *rig.screen;
    const int i = rowOf(screen, body);
    if (i < 0)
        return nullptr;
    const auto box = screen.timeline()->boxOf(i);
    if (!box)
        return nullptr;
    QWidget *viewport = screen.timeline()->list()->viewport();
    // The box is in the timeline's coordinates but the event goes to the list's viewport, so the
    // point is converted. Unconverted, the click could land beside the bubble.
    const QPoint at = viewport->mapFrom(screen.timeline(), box->center());
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &e);
    return rig.nav->current() ? qobject_cast<MessagePopover *>(rig.nav->current()->page()) : nullptr;
}

// A secondary click on a message opens the popover over its bubble, with
// the quick reactions; Reply starts the composer's reply; a 👍 goes out as
// "Liked “…”", which the store's fold puts on the message, and a second tap
// takes it back.
TEST(ThreadScreenComposer, TheMessageMenuRepliesAndReactsThroughTheStore) {
    ScreenRig rig;
    const QString notes = QString::fromLatin1(UsernameChats::kNotes);
    // Dated 60,000 ms back, one minute, so the reactions that follow are clearly newer; the checks
    // below rely on messages() giving the newest first.
    waitFor(rig.t.phone.netTextOut(notes, QStringLiteral("hello"), QDateTime::currentMSecsSinceEpoch() - 60'000,
                                   QStringLiteral("n-1"), QStringLiteral("delivered")));
    ThreadScreen &screen = rig.open(notes);
    // Having the row is not enough: menuOn also needs its box, so the wait covers both.
    ASSERT_TRUE(until([&] { return rowOf(screen, QStringLiteral("hello")) >= 0 && screen.timeline()->boxOf(0); }));

    MessagePopover *pop = menuOn(rig, QStringLiteral("hello"));
    ASSERT_NE(pop, nullptr);
    const QRectF hole = pop->request().message;
    const QRect box = *screen.timeline()->boxOf(rowOf(screen, QStringLiteral("hello")));
    EXPECT_EQ(hole.size(), QSizeF(box.size())); // the bubble, not the whole row
    EXPECT_LT(hole.width(), screen.timeline()->width() - 40);
    EXPECT_EQ(screen.state().shownKey(), screen.timeline()->rows()[rowOf(screen, QStringLiteral("hello"))].message.key());
    EXPECT_FALSE(pop->request().quick.isEmpty());
    const auto reply = std::find_if(pop->request().choices.begin(), pop->request().choices.end(),
                                    [](const kit::Choice &c) { return c.label == QLatin1String("Reply"); });
    ASSERT_NE(reply, pop->request().choices.end());
    reply->action();
    ASSERT_TRUE(screen.sender()->replyTo());
    EXPECT_EQ(screen.sender()->replyTo()->body, QStringLiteral("hello"));
    pop->request().onReact(QStringLiteral("👍"));
    ASSERT_TRUE(until([&] {
        const int i = rowOf(screen, QStringLiteral("hello"));
        return i >= 0 && !screen.timeline()->rows()[i].reactions.isEmpty();
    }));
    const QList<Message> stored = waitFor(rig.t.phone.messages(screen.thread()));
    ASSERT_EQ(stored.size(), 2);
    // The reaction is a message of its own in the store, the newer of two, though the timeline
    // shows it as a mark on "hello".
    EXPECT_EQ(stored.first().body, QStringLiteral("Liked “hello”"));
    EXPECT_EQ(rowOf(screen, QStringLiteral("Liked “hello”")), -1); // folded, no row of its own
    // Closed before the next menu, because menuOn looks at the navigator's current page and might
    // otherwise find this old popover.
    pop->close();

    MessagePopover *again = menuOn(rig, QStringLiteral("hello"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->request().mine.contains(QStringLiteral("👍")));
    // The same call as before: as the 👍 is already among the own reactions, it now takes it back.
    again->request().onReact(QStringLiteral("👍"));
    ASSERT_TRUE(until([&] {
        const int i = rowOf(screen, QStringLiteral("hello"));
        return i >= 0 && screen.timeline()->rows()[i].reactions.isEmpty();
    }));
    // Taking it back deletes nothing; it stores a further message, which is now the newest.
    EXPECT_EQ(waitFor(rig.t.phone.messages(screen.thread())).first().body,
              QStringLiteral("Removed a like from “hello”"));
}

} // namespace
} // namespace quorvel
