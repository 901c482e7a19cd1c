// Two friends' clients on the project's relay on loopback, each with its own
// store and its thread screen under the shipped theme, driven by keys and
// the pointer: a text typed and entered reaches the friend and reads
// "Delivered", the friend sees it being written, a reply from the hover bar
// carries its quote, a reaction picked in the popover comes back onto the
// bubble, a like goes as its words and a second tap takes it back, a spoiler
// stays covered until tapped and a link opens through the phone link's opener.

#include "thread_fixture.h"

#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/composer/thread_composer.h"
#include "quorvel_screens/conversation/composer/thread_sender.h"
#include "quorvel_screens/conversation/new_message/compose_screen.h"
#include "quorvel_screens/friends/people_parts.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/pieces/message_menu.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_messaging/conversation/pieces/reactions.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/friends/typing_feed.h"
#include "quorvel_messaging/typing.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace relay_testing;
using namespace conversation;

// One friend: the store, the network client over it, and the screen.
struct Walker {
    convtest::ThreadPhone t;
    std::shared_ptr<StoreRelayLink> link = std::make_shared<StoreRelayLink>(t.phone);
    RelayClient client;
    Typing typing; // who types, fed from the friend port as at start-up
    std::unique_ptr<brisomar::BrisomarTheme> theme;
    QPointer<ThreadScreen> screen;
    QPointer<stelvane::view::Navigator> nav;

    explicit Walker(const QString &name) : client(name, link) {
        client.phone.setStandalone(true);
        feedTyping(typing, client.friends.get(), client.groups.get());
    }
    ~Walker() { theme.reset(); }

    ThreadScreen &open(const QString &friendAddress) {
        ThreadServices s = t.services();
        s.friends = client.friends.get();
        s.buddies = client.list.get();
        s.typing = &typing;
        const qint64 thread = t.thread(friendAddress);
        screen = new ThreadScreen(ThreadInputs{thread, {convtest::person(friendAddress)}, std::nullopt, false, {}}, s);
        nav = new stelvane::view::Navigator(screen);
        theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                          brisomar::TokenAttrs{{"theme", "light"}});
        theme->setContent(nav);
        theme->resize(480, 640);
        theme->show();
        EXPECT_TRUE(soon([&] { return !screen->state().loading(); }));
        return *screen;
    }
    int rowOf(const QString &body) const {
        const auto &rows = screen->timeline()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].kind == TimelineRow::Kind::message && rows[i].message.body == body)
                return i;
        return -1;
    }
    bubbles::BubbleRow *bubble(const QString &body) const {
        const int i = rowOf(body);
        QWidget *w = i < 0 ? nullptr : screen->timeline()->list()->rowWidget(i);
        if (!w)
            return nullptr;
        if (auto *b = qobject_cast<bubbles::BubbleRow *>(w))
            return b;
        return w->findChild<bubbles::BubbleRow *>();
    }
    void type(const QString &text) {
        MarkdownEdit *field = screen->composer()->field();
        QApplication::setActiveWindow(theme.get());
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

class ThreadOnRelay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(relayHub.start());
        introduce({&maya.client, &noor.client});
        maya.client.start(relayHub.url);
        noor.client.start(relayHub.url);
        ASSERT_TRUE(soon([&] { return maya.client.hub()->signedIn() && noor.client.hub()->signedIn(); }));
        ASSERT_TRUE(befriend(maya.client, noor.client));
        for (RelayClient *c : {&maya.client, &noor.client})
            waitFor(c->friends->refresh());
    }
    void TearDown() override {
        for (RelayClient *c : {&maya.client, &noor.client})
            if (c->started)
                waitFor(c->net.shutdown());
        relayHub.stop();
    }
    LoopbackRelay relayHub;
    Walker maya{QStringLiteral("maya")};
    Walker noor{QStringLiteral("noor")};
};

TEST_F(ThreadOnRelay, FriendsWriteReplyReactAndTapSpoilersAndLinksByKeysAndPointer) {
    ThreadScreen &mine = maya.open(QStringLiteral("@noor"));
    ThreadScreen &theirs = noor.open(QStringLiteral("@maya"));

    // Maya types and enters; Noor's screen shows it.
    maya.type(QStringLiteral("hello"));
    ASSERT_TRUE(soon([&] { return noor.bubble(QStringLiteral("hello")) != nullptr; }));
    ASSERT_TRUE(soon([&] { return maya.bubble(QStringLiteral("hello")) && maya.rowOf(QStringLiteral("hello")) >= 0; }));

    // Delivered: Noor's device acknowledged it over the relay.
    ASSERT_TRUE(soon([&] {
        const int i = maya.rowOf(QStringLiteral("hello"));
        const auto &status = mine.timeline()->rows().value(i).status;
        return i >= 0 && status && status->startsWith(QStringLiteral("Delivered · "));
    }));

    // Maya writes again: Noor's screen says so above the composer, and no
    // more once Maya's field is emptied.
    {
        MarkdownEdit *field = mine.composer()->field();
        QApplication::setActiveWindow(maya.theme.get());
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("wait"));
        auto *line = theirs.findChild<effects::TypingLine *>(QStringLiteral("thread-typing"));
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(soon([&] { return line->shows() && line->words().endsWith(QStringLiteral(" is typing\u2026")); }));
        field->clear();
        ASSERT_TRUE(soon([&] { return !line->shows(); }));
    }

    // Noor's mouse rests on it: the hover bar; its Reply, a few words and
    // Enter, and Maya reads the reply under the quote of "hello".
    {
        ThreadTimeline *tl = theirs.timeline();
        QWidget *viewport = tl->list()->viewport();
        const auto box = tl->boxOf(noor.rowOf(QStringLiteral("hello")));
        ASSERT_TRUE(box);
        const QPoint on = viewport->mapFrom(tl, box->center());
        QMouseEvent move(QEvent::MouseMove, QPointF(on), viewport->mapToGlobal(QPointF(on)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        ASSERT_TRUE(soon([&] { return tl->hover()->barShown(); }));
        QWidget *reply = nullptr;
        for (QWidget *b : tl->hover()->bar()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (b->property("label").toString() == QLatin1String("Reply"))
                reply = b;
        ASSERT_NE(reply, nullptr);
        QTest::mouseClick(reply, Qt::LeftButton);
        ASSERT_TRUE(theirs.sender()->replyTo());
        noor.type(QStringLiteral("on my way"));
        ASSERT_TRUE(soon([&] {
            for (const TimelineRow &r : mine.timeline()->rows()) {
                if (r.kind != TimelineRow::Kind::message || r.message.outgoing)
                    continue;
                const bubbles::BubbleWords w = bubbles::wordsOf(r.message);
                if (w.reply && w.reply->quote == QLatin1String("hello") && w.shown == QLatin1String("on my way"))
                    return true;
            }
            return false;
        }));
    }

    // Noor's secondary press on it: the popover, over the bubble; near the
    // foot its menu stands above the message.
    bubbles::BubbleRow *hello = noor.bubble(QStringLiteral("hello"));
    const QPoint mid = hello->bubbleRect().center();
    QTest::mousePress(hello, Qt::RightButton, {}, mid);
    QTest::mouseRelease(hello, Qt::RightButton, {}, mid);
    ASSERT_EQ(noor.nav->depth(), 2);
    auto *pop = qobject_cast<MessagePopover *>(noor.nav->current()->page());
    ASSERT_NE(pop, nullptr);
    const QRectF message = pop->request().message;
    EXPECT_EQ(message.size(), QSizeF(hello->bubbleRect().size()));
    if (QWidget *menu = pop->findChild<QWidget *>(QStringLiteral("menuCard"))) {
        ASSERT_TRUE(soon([&] {
            const QRect at(menu->mapTo(pop, QPoint(0, 0)), menu->size());
            return at.bottom() <= message.top() || at.top() >= message.bottom();
        }));
    }
    // ❤️ is the first of the quick reactions: picked by the pointer.
    auto *row = pop->findChild<ReactionRow *>();
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->buttons().isEmpty());
    ASSERT_TRUE(soon([&] { return row->buttons().first()->isVisible(); }));
    QTest::mouseClick(row->buttons().first(), Qt::LeftButton);
    // Maya's bubble carries it.
    ASSERT_TRUE(soon([&] {
        bubbles::BubbleRow *b = maya.bubble(QStringLiteral("hello"));
        return b && b->reactionsText() == QStringLiteral("1 reaction: ❤️");
    }));
    EXPECT_FALSE(maya.t.calls->of(QStringLiteral("messages")).isEmpty());

    // 👍 from the popover goes to Maya as the words of a like; a second tap
    // takes it back.
    const auto pick = [&](int index) {
        if (noor.nav->depth() > 1)
            noor.nav->pop();
        ASSERT_TRUE(soon([&] { return noor.nav->depth() == 1; }));
        bubbles::BubbleRow *b = noor.bubble(QStringLiteral("hello"));
        ASSERT_NE(b, nullptr);
        const QPoint at = b->bubbleRect().center();
        QTest::mousePress(b, Qt::RightButton, {}, at);
        QTest::mouseRelease(b, Qt::RightButton, {}, at);
        ASSERT_EQ(noor.nav->depth(), 2);
        auto *p = qobject_cast<MessagePopover *>(noor.nav->current()->page());
        ASSERT_NE(p, nullptr);
        auto *r = p->findChild<ReactionRow *>();
        ASSERT_TRUE(r && r->buttons().size() > index);
        ASSERT_TRUE(soon([&] { return r->buttons()[index]->isVisible(); }));
        QTest::mouseClick(r->buttons()[index], Qt::LeftButton);
    };
    const auto mayaHeard = [&](const QString &words) {
        const auto &raw = mine.state().raw();
        return raw && std::any_of(raw->begin(), raw->end(),
                                  [&](const Message &m) { return !m.outgoing && m.body == words; });
    };
    ASSERT_EQ(quickReactions().value(1), QStringLiteral("👍"));
    pick(1);
    ASSERT_TRUE(soon([&] { return mayaHeard(QStringLiteral("Liked “hello”")); }));
    ASSERT_TRUE(soon([&] {
        const int i = noor.rowOf(QStringLiteral("hello"));
        return i >= 0 && myReactions(theirs.timeline()->rows()[i].reactions).contains(QStringLiteral("👍"));
    }));
    pick(1);
    ASSERT_TRUE(soon([&] { return mayaHeard(QStringLiteral("Removed a like from “hello”")); }));

    // A spoiler stays covered until tapped; the link opens through the
    // phone link's opener (recorded by Noor's store link).
    if (noor.nav->depth() > 1)
        noor.nav->pop();
    ASSERT_TRUE(soon([&] { return noor.nav->depth() == 1; }));
    maya.type(QStringLiteral("the code is ||4711|| see https://example.com/x"));
    const QString said = QStringLiteral("the code is ||4711|| see https://example.com/x");
    ASSERT_TRUE(soon([&] { return noor.bubble(said) && noor.bubble(said)->text(); }));
    LinkedText *text = noor.bubble(said)->text();
    EXPECT_TRUE(text->revealed().isEmpty());
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("4711"))));
    EXPECT_EQ(text->revealed().size(), 1);
    text->tapAt(int(text->shownText().indexOf(QStringLiteral("example"))));
    ASSERT_TRUE(soon([&] { return !noor.t.calls->of(QStringLiteral("openLink")).isEmpty(); }));
    EXPECT_EQ(noor.t.calls->of(QStringLiteral("openLink")).first().value(QStringLiteral("url")).toString(),
              QStringLiteral("https://example.com/x"));
    Q_UNUSED(mine);
    Q_UNUSED(theirs);
}

// Scrolled up 500 px and left: opened again, the same offset and the
// arrow; three more texts from the friend over the relay show the badge 3.
TEST_F(ThreadOnRelay, AScrolledSpotIsFoundAgainAndTheFriendsNewTextsAreCounted) {
    ThreadScreen *screen = &maya.open(QStringLiteral("@noor"));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(waitFor(noor.client.friends->sendText(QStringLiteral("@maya"),
                                                         QStringLiteral("Line %1 of the long talk").arg(i))));
    ASSERT_TRUE(soon([&] { return maya.rowOf(QStringLiteral("Line 39 of the long talk")) >= 0; }));
    screen->timeline()->list()->scrollBy(500);
    ASSERT_TRUE(soon([&] { return screen->timeline()->list()->pixels() == 500; }));
    maya.theme.reset(); // leaves the thread
    ASSERT_TRUE(soon([&] { return maya.screen.isNull(); }));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(waitFor(noor.client.friends->sendText(QStringLiteral("@maya"), QStringLiteral("And %1 more").arg(i + 1))));
    // Maya's store has the three before the thread opens again.
    const qint64 thread = maya.t.thread(QStringLiteral("@noor"));
    ASSERT_TRUE(soon([&] {
        const auto page = waitFor(maya.t.phone.messages(thread, 5));
        return std::any_of(page.begin(), page.end(), [](const Message &m) { return m.body == QLatin1String("And 3 more"); });
    }));
    screen = &maya.open(QStringLiteral("@noor"));
    ASSERT_TRUE(soon([&] { return screen->timeline()->list()->pixels() == 500; }));
    EXPECT_TRUE(soon([&] { return screen->timeline()->arrow()->isVisible(); }));
    EXPECT_TRUE(soon([&] { return screen->timeline()->arrow()->count() == 3; }));
}

// A chat opened and left without a key typed tells the friend nothing: no
// stopped-typing notice goes out for a typing notice that never went.
TEST_F(ThreadOnRelay, LeavingAChatNeverTypedInSendsNoStoppedTyping) {
    QList<bool> heard;
    QObject::connect(noor.client.friends.get(), &Friends::typing, noor.client.friends.get(),
                     [&heard](const QString &, bool on, qint64) { heard << on; });
    maya.open(QStringLiteral("@noor"));
    maya.theme.reset(); // leaves the thread
    ASSERT_TRUE(soon([&] { return maya.screen.isNull(); }));
    // Then a typing notice of Maya's own, after whatever the leaving sent.
    waitFor(maya.client.friends->sendTyping(QStringLiteral("@noor"), true));
    ASSERT_TRUE(soon([&] { return heard.contains(true); }));
    EXPECT_EQ(heard, QList<bool>{true});
}

// "New message": "noor" typed in To, the friend picked, Next; "hello" and
// Enter: a bubble not gone yet, then "Delivered · ", and Noor has it.
TEST_F(ThreadOnRelay, ANewMessageToAFriendPickedByNameIsPendingThenDelivered) {
    // The friend list as the app keeps it in the store, where To searches.
    stelvane::Json list = stelvane::Json::array();
    for (const Buddy &b : maya.client.list->records())
        list.push_back(b.toJson());
    waitFor(maya.t.phone.buddiesKeep(QString::fromUtf8(stelvane::dumpJson(list))));
    std::optional<qint64> opened;
    QList<Person> to;
    ComposeServices cs;
    cs.phone = &maya.t.phone;
    cs.openThread = [&](QWidget *, qint64 thread, QList<Person> people, std::optional<QString>) {
        opened = thread;
        to = people;
    };
    {
        brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}});
        auto *compose = new ComposeScreen(cs);
        theme.setContent(compose);
        theme.resize(480, 640);
        theme.show();
        QApplication::setActiveWindow(&theme);
        compose->toField()->setFocus();
        QTest::keyClicks(compose->toField(), QStringLiteral("noor"));
        ASSERT_TRUE(soon([&] { return compose->findChild<QWidget *>(QStringLiteral("compose-person-@noor")) != nullptr; }));
        auto *row = compose->findChild<people_parts::PressRow *>(QStringLiteral("compose-person-@noor"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->pressable(), Qt::LeftButton);
        ASSERT_TRUE(soon([&] { return compose->chosen().size() == 1; }));
        auto *next = compose->findChild<people_parts::PillButton *>(QStringLiteral("compose-next"));
        ASSERT_TRUE(next && next->enabled());
        QTest::mouseClick(next->pressable(), Qt::LeftButton);
        ASSERT_TRUE(soon([&] { return opened.has_value(); }));
    }
    ASSERT_EQ(to.size(), 1);
    EXPECT_EQ(to.first().address, QStringLiteral("@noor"));
    EXPECT_EQ(*opened, maya.t.thread(QStringLiteral("@noor")));

    ThreadScreen &mine = maya.open(QStringLiteral("@noor"));
    noor.open(QStringLiteral("@maya"));
    maya.type(QStringLiteral("hello"));
    const auto hello = [&]() -> std::optional<TimelineRow> {
        for (const TimelineRow &r : mine.timeline()->rows())
            if (r.kind == TimelineRow::Kind::message && r.message.body == QLatin1String("hello"))
                return r;
        return std::nullopt;
    };
    // At once a bubble that has not gone yet (pending, or its row still
    // sending); then it reads "Delivered · " once Noor's device took it.
    const auto first = hello();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->message.kind == QLatin1String("pending") || first->message.state == QLatin1String("sending"))
        << first->message.kind.toStdString() << " " << first->message.state.toStdString();
    EXPECT_FALSE(first->status && first->status->startsWith(QStringLiteral("Delivered")));
    ASSERT_TRUE(soon([&] {
        const auto r = hello();
        return r && r->status && r->status->startsWith(QStringLiteral("Delivered · "));
    }));
    ASSERT_TRUE(soon([&] { return noor.rowOf(QStringLiteral("hello")) >= 0; }));
    // The row's last state is "delivered" (on loopback the friend's device
    // may acknowledge before the row was ever marked "sent").
    ASSERT_FALSE(maya.link->states.isEmpty());
    EXPECT_EQ(maya.link->states.last(), QStringLiteral("delivered"));
}

} // namespace
} // namespace quorvel
