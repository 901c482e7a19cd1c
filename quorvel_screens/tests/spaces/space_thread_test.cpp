/*
 * Runs threads in a space's chat between two connected parties, an owner and a member, and checks
 * both the rooms and the widgets. A test plants a root message from the owner, opens a chat or
 * thread view over one party's room, then replies, deletes, resizes or closes. What one party
 * sends is waited for with roomUntil before the other's side is read, and widget changes are let
 * through with settleThread before widgets are looked up. Between them the tests pin where a
 * thread goes: a pane beside the chat, a pushed page, or the side pane of a surrounding shell.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/tests/spaces/space_pair.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_screens/analytics/usage.h"
#include "stelvane_view/navigator.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include "quorvel_screens/kit/choices.h"
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::crypto::NetCrypto;

// Several rounds are run because handling one event can post the next, as a relayout does.
// Deferred deletes are sent by hand since processEvents leaves them queued, and a pane closed with
// deleteLater would otherwise still be found by findChild.
void settleThread() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Labels come out in menu order, so a comparison with a list also checks order and extras. A null
// row gives an empty list, which lets the caller's expectation fail instead of crashing.
QStringList entriesOf(SpaceRow *row) {
    QStringList out;
    if (row)
        for (const kit::Choice &c : row->menuChoices())
            out << c.label;
    return out;
}

// Runs the action behind a menu label, as a click would. The assertion on a null row leaves only
// this helper, not the calling test, and a label that isn't in the menu does nothing, so callers
// must check the effect themselves.
void pick(SpaceRow *row, const QString &entry) {
    ASSERT_TRUE(row);
    for (const kit::Choice &c : row->menuChoices())
        if (c.label == entry && c.action)
            c.action();
}

class SpaceThreadRoom : public space_testing::SpacePair {
protected:
    // The owner's message, heard by the member.
    HangoutMessage root(const QString &text) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // method that returns a message.
        EXPECT_TRUE(owner.room->send(text));
        EXPECT_TRUE(roomUntil([&] { return find(member, text); }));
        // This is the member's copy, but its id is used against the owner's room as well. It is
        // returned by value so that a test can go on using its id and text after the message
        // itself is deleted. If nothing arrived, a blank message comes back and the test runs on.
        const HangoutMessage *m = find(member, text);
        return m ? *m : HangoutMessage{};
    }
};

TEST_F(SpaceThreadRoom, AThreadOpensBesideTheChatAndItsRepliesReachTheOther) {
    const HangoutMessage tea = root(QStringLiteral("Who brings the tea?"));
    brisomar::testing::Themed ui;
    auto *mine = ui.add(new HangoutChat({}, member.room.get()));
    auto *theirs = ui.add(new HangoutChat({}, owner.room.get()));
    // A width of 1000 is well over the 640 from which threadPlaceOf gives beside, so the thread
    // opens as a pane and not as a page.
    ui.window.resize(1000, 900);
    ui.show();

    // "Reply in thread" opens it beside the messages, its composer taking the keys.
    auto *row = qobject_cast<SpaceRow *>(mine->rowOf(tea.id));
    ASSERT_TRUE(row);
    EXPECT_TRUE(entriesOf(row).contains("Reply in thread"));
    pick(row, QStringLiteral("Reply in thread"));
    settleThread();
    SpaceThreadPanel *panel = mine->threadPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->view()->objectName(), "thread-" + tea.id);
    EXPECT_EQ(panel->view()->root().text, tea.text);
    ASSERT_TRUE(mine->findChild<conversation::BesideThread *>());
    QPlainTextEdit *field = panel->view()->composer()->field();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(panel->view()->list()->lines().at(1)->findChild<QLabel *>()->text(), "No replies yet");

    QTest::keyClicks(field, QStringLiteral("Me"));
    QTest::keyClick(field, Qt::Key_Return);
    // Waiting on the owner's room shows that the reply was delivered, not merely added on the
    // member's side.
    ASSERT_TRUE(roomUntil([&] { return owner.room->threadOf(tea.id).size() == 1; }));
    EXPECT_EQ(owner.room->threadOf(tea.id).front().text, "Me");
    // Replies stay out of both timelines; the owner's chat shows the card.
    EXPECT_FALSE(theirs->rowOf(owner.room->threadOf(tea.id).front().id));
    auto *card = theirs->findChild<conversation::ThreadLine *>("thread-line-" + tea.id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->inputs().replyCount, 1);
    EXPECT_EQ(card->inputs().newestWho, "Member");
    EXPECT_EQ(card->inputs().newestWords, "Me");
    // Being open belongs to each chat: the owner's card stays unmarked while the member's card for
    // the same root is marked.
    EXPECT_FALSE(card->inputs().isOpen);
    auto *myCard = mine->findChild<conversation::ThreadLine *>("thread-line-" + tea.id);
    ASSERT_TRUE(myCard);
    EXPECT_TRUE(myCard->inputs().isOpen);

    // The owner answers twice in a row: one group of two after the member's.
    ASSERT_TRUE(owner.room->send(QStringLiteral("Thanks"), {}, std::nullopt, tea.id));
    ASSERT_TRUE(owner.room->send(QStringLiteral("Bring milk too"), {}, std::nullopt, tea.id));
    ASSERT_TRUE(roomUntil([&] { return panel->view()->lineCount() == 3; }));
    const SpaceThreadLines lines = spaceThreadLines(*member.room, tea);
    // A head is true where the author changes. "Me" from the member and "Thanks" from the owner
    // each start a group, and "Bring milk too" follows the owner's own line, hence true, true,
    // false.
    EXPECT_EQ(lines.heads, (std::vector<bool>{true, true, false}));
    const QList<QWidget *> shown = panel->view()->list()->lines();
    // Five lines are the root, the count and three replies, so reply i stands at shown[i + 2].
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0]->objectName(), "thread-root-" + tea.id);
    EXPECT_EQ(shown[1]->findChild<QLabel *>()->text(), "3 replies");
    EXPECT_EQ(shown[4]->objectName(), lines.replies[2].id);
    EXPECT_TRUE(shown[3]->findChild<QLabel *>(QStringLiteral("author")));
    // shown[4] is replies[2], whose head is false, so it carries no author label.
    EXPECT_FALSE(shown[4]->findChild<QLabel *>(QStringLiteral("author")));
    settleThread();
    // The card is looked up again, since the pointer found before the new replies may no longer be
    // the one on show.
    card = theirs->findChild<conversation::ThreadLine *>("thread-line-" + tea.id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->inputs().replyCount, 3);
    // The same field read "Member" before. The newest reply is now the owner's own, and the
    // owner's chat words that as "You".
    EXPECT_EQ(card->inputs().newestWho, "You");

    // Escape closes the pane; the keys go back to the chat's composer.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    settleThread();
    EXPECT_FALSE(mine->threadPanel());
    // Closing clears the root as well as the pane. A window that turns narrow clears only the
    // pane, so the two must be checked apart.
    EXPECT_FALSE(mine->threadRoot());
    EXPECT_FALSE(mine->findChild<conversation::BesideThread *>());
    EXPECT_TRUE(mine->composer()->field()->hasFocus());
}

// Read higher up, a thread stays where it is when someone else replies, and
// comes to its newest end when the user replies themselves.
TEST_F(SpaceThreadRoom, TheUsersOwnReplyBringsAThreadReadHigherUpToItsNewestEnd) {
    const HangoutMessage tea = root(QStringLiteral("Who brings the tea?"));
    // The replies are sent before the chat exists, so the thread opens with a list already longer
    // than its pane.
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(owner.room->send(QStringLiteral("Reply %1").arg(i), {}, std::nullopt, tea.id));
    ASSERT_TRUE(roomUntil([&] { return member.room->threadOf(tea.id).size() == 14; }));
    brisomar::testing::Themed ui;
    auto *mine = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(1000, 520);
    ui.show();
    pick(qobject_cast<SpaceRow *>(mine->rowOf(tea.id)), QStringLiteral("Reply in thread"));
    settleThread();
    SpaceThreadPanel *panel = mine->threadPanel();
    ASSERT_TRUE(panel);
    conversation::ThreadList *list = panel->view()->list();
    QScrollBar *bar = list->verticalScrollBar();
    // Without a range to scroll, the position would be 0 whatever happened and the checks below
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    settleThread();
    ASSERT_FALSE(list->atFoot());

    ASSERT_TRUE(owner.room->send(QStringLiteral("Bring milk too"), {}, std::nullopt, tea.id));
    // Fourteen replies and the new one make 15, so the view has taken the line in before its
    // position is read.
    ASSERT_TRUE(roomUntil([&] { return panel->view()->lineCount() == 15; }));
    settleThread();
    EXPECT_EQ(bar->value(), 0);

    QPlainTextEdit *field = panel->view()->composer()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Me"));
    QTest::keyClick(field, Qt::Key_Return);
    // The user's own reply is the sixteenth, after the fourteen and the owner's extra one.
    ASSERT_TRUE(roomUntil([&] { return member.room->threadOf(tea.id).size() == 16; }));
    settleThread();
    EXPECT_TRUE(list->atFoot());
    // Together with atFoot this shows that the list really moved from 0, and did not just lose its
    // scroll range.
    EXPECT_GT(bar->value(), 0);
}

TEST_F(SpaceThreadRoom, ThreadLinesOfferOnlyWhatTheirHandlersAndRightsAllow) {
    const HangoutMessage tea = root(QStringLiteral("Who brings the tea?"));
    ASSERT_TRUE(member.room->send(QStringLiteral("I do"), {}, std::nullopt, tea.id));
    ASSERT_TRUE(owner.room->send(QStringLiteral("Good"), {}, std::nullopt, tea.id));
    ASSERT_TRUE(roomUntil([&] { return member.room->threadOf(tea.id).size() == 2; }));
    brisomar::testing::Themed ui;
    auto *view = ui.add(new SpaceThreadView({}, member.room.get(), tea, false));
    // The owner's view gets the owner's copy of the root, found in that room by its text, as tea
    // is the member's copy.
    auto *owners = ui.add(new SpaceThreadView({}, owner.room.get(), *find(owner, tea.text), false));
    ui.window.resize(600, 1000);
    ui.show();
    // Both pointers are used without a check, which holds only because the wait above saw both
    // replies in the member's room.
    const QString myReply = find(member, QStringLiteral("I do"))->id;
    const QString ownerReply = find(member, QStringLiteral("Good"))->id;
    struct Case {
        SpaceThreadView *view;
        QString line;
        QStringList entries;
    };
    const Case cases[] = {
        // The root offers neither edit nor delete, and a thread no pin, even to the owner.
        {view, "thread-root-" + tea.id, {"Copy"}},
        {owners, "thread-root-" + tea.id, {"Copy"}},
        {view, myReply, {"Edit", "Copy", "Delete for everyone"}},
        {view, ownerReply, {"Copy"}},
    };
    for (const Case &c : cases) {
        // Reply rows are named by the bare message id, and the root's row has "thread-root-"
        // before its id.
        auto *line = c.view->findChild<SpaceRow *>(c.line);
        ASSERT_TRUE(line) << c.line.toStdString();
        EXPECT_EQ(entriesOf(line), c.entries) << c.line.toStdString();
    }

    // Edit puts the thread's composer into editing; the reply going ends it.
    pick(view->findChild<SpaceRow *>(myReply), QStringLiteral("Edit"));
    ASSERT_TRUE(view->composer()->editing());
    // Editing must hold the reply that was picked, as the deletion below is aimed at that same
    // message.
    EXPECT_EQ(view->composer()->editing()->id, myReply);
    pick(view->findChild<SpaceRow *>(myReply), QStringLiteral("Delete for everyone"));
    // The owner's room drops from two replies to one, so the deletion has reached the other side
    // too.
    ASSERT_TRUE(roomUntil([&] { return owner.room->threadOf(tea.id).size() == 1; }));
    EXPECT_FALSE(view->composer()->editing());
    EXPECT_EQ(view->lineCount(), 1);
}

TEST_F(SpaceThreadRoom, ALostRootStillShowsAndAnotherThreadGetsAFreshPane) {
    const HangoutMessage tea = root(QStringLiteral("Who brings the tea?"));
    const HangoutMessage cake = root(QStringLiteral("And the cake?"));
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(1000, 700);
    ui.show();
    chat->openThread(tea);
    settleThread();
    // A QPointer turns null when its object is destroyed. That is how the test later tells a
    // replaced pane from one that was kept and refilled.
    QPointer<SpaceThreadPanel> first = chat->threadPanel();
    ASSERT_TRUE(first);
    owner.room->deleteMessage(*find(owner, tea.text));
    ASSERT_TRUE(roomUntil([&] { return !find(member, tea.text); }));
    // The message is gone from the member's room by now, so the pane must be showing a root it
    // holds itself.
    EXPECT_EQ(first->view()->root().text, tea.text);
    EXPECT_TRUE(first->view()->findChild<SpaceRow *>("thread-root-" + tea.id));

    // The replies are in place before the thread is opened, so the fresh pane has to start at the
    // foot of a long list.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(member.room->send(QStringLiteral("slice %1").arg(i), {}, std::nullopt, cake.id));
    chat->openThread(cake);
    settleThread();
    EXPECT_FALSE(first);
    SpaceThreadPanel *second = chat->threadPanel();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->view()->objectName(), "thread-" + cake.id);
    EXPECT_EQ(second->view()->lineCount(), 30);
    EXPECT_TRUE(second->view()->list()->atFoot());
    // A list too short to scroll would be at its foot anyway, so the range makes the line above
    // mean something.
    EXPECT_GT(second->view()->list()->verticalScrollBar()->maximum(), 0);
}

TEST_F(SpaceThreadRoom, ANarrowWindowPushesTheThreadAndKeepsNoPaneBeside) {
    const HangoutMessage tea = root(QStringLiteral("Who brings the tea?"));
    // The two widths pin the border: 639 is still a page and 640 already beside.
    EXPECT_EQ(threadPlaceOf(639), conversation::ThreadPlace::page);
    EXPECT_EQ(threadPlaceOf(640), conversation::ThreadPlace::beside);

    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat({}, member.room.get());
    auto *nav = ui.add(new stelvane::view::Navigator(chat));
    ui.window.resize(620, 700); // narrow still: under 640
    ui.show();
    chat->openThread(tea, true);
    settleThread();
    // Depth 2 is the chat at the bottom with the thread's page over it.
    ASSERT_EQ(nav->depth(), 2);
    auto *page = nav->findChild<SpaceThreadScreen *>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->view()->root().id, tea.id);
    EXPECT_EQ(SpaceThreadScreen::usagePage(), "space/thread");
    EXPECT_EQ(usage::screenOfPage(page), "space/thread"); // what the usage count reads
    EXPECT_EQ(usage::screenOf(nav->current()), "space/thread");
    EXPECT_FALSE(chat->threadPanel());
    // A pushed thread leaves neither pane nor root behind in the chat. The page alone carries it.
    EXPECT_FALSE(chat->threadRoot());
    // The page goes first, so that the second half starts from the bare chat.
    nav->pop();
    settleThread();

    // Kept beside while wide; hidden, not forgotten, while the window is narrow.
    ui.window.resize(1000, 700);
    settleThread();
    chat->openThread(tea);
    settleThread();
    ASSERT_TRUE(chat->threadPanel());
    ui.window.resize(500, 700);
    settleThread();
    EXPECT_FALSE(chat->threadPanel());
    // The root outlives the hidden pane, and it is what lets the pane return below with no second
    // openThread.
    EXPECT_TRUE(chat->threadRoot());
    ui.window.resize(1000, 700);
    settleThread();
    EXPECT_TRUE(chat->threadPanel());
}


// A chat inside a shell: a wide shell takes the thread in its side pane
// (the line marks it open), one that refuses leaves it beside, a narrow one
// pushes it as a page.
TEST_F(SpaceThreadRoom, InsideAShellTheThreadGoesToItsSidePane) {
    const HangoutMessage tea = root(QStringLiteral("Who brings the tea?"));
    // The reply gives the root a thread line in the chat, and the wide case reads that line's open
    // mark.
    ASSERT_TRUE(member.room->send(QStringLiteral("I do"), {}, std::nullopt, tea.id));
    ASSERT_TRUE(roomUntil([&] { return member.room->threadOf(tea.id).size() == 1; }));
    struct Case {
        const char *name;
        bool wide, takes;
        conversation::ThreadPlace place;
    };
    const Case cases[] = {
        {"wide shell", true, true, conversation::ThreadPlace::aside},
        {"wide shell refusing", true, false, conversation::ThreadPlace::beside},
        {"narrow shell", false, true, conversation::ThreadPlace::page},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What the callbacks capture by reference is declared before the window, so it is
        // destroyed after the chat that may still call them.
        std::optional<QString> openId;
        QPointer<QWidget> pane;
        std::function<void()> paneChanged;
        SpaceServices s;
        s.sidePane.wide = [&](const QWidget *) -> std::optional<bool> { return c.wide; };
        s.sidePane.open = [&](QWidget *, const QString &id, std::function<QWidget *(std::function<void()>)> build) {
            // Refusing returns before build is called, so no pane is made and the chat has to
            // place the thread itself.
            if (!c.takes)
                return false;
            // The closing callback reads pane by reference. It is still null while build runs and
            // is set by the time the pane can be closed.
            pane = build([&] {
                openId.reset();
                pane->deleteLater();
                if (paneChanged)
                    paneChanged();
            });
            // The id is set before the chat is told, because the chat answers by asking openId.
            // Closing keeps the same order with reset.
            openId = id;
            if (paneChanged)
                paneChanged();
            return true;
        };
        s.sidePane.openId = [&](const QWidget *) { return openId; };
        s.sidePane.follow = [&](QWidget *, QObject *, std::function<void()> changed) { paneChanged = std::move(changed); };

        brisomar::testing::Themed ui;
        auto *chat = new HangoutChat(s, member.room.get());
        auto *nav = ui.add(new stelvane::view::Navigator(chat));
        ui.window.resize(1000, 700);
        ui.show();
        chat->openThread(tea, true);
        settleThread();
        // A lambda, so that every check finds the line now in the chat and not one from before a
        // refresh.
        const auto line = [&] { return chat->findChild<conversation::ThreadLine *>("thread-line-" + tea.id); };
        switch (c.place) {
        case conversation::ThreadPlace::aside: {
            EXPECT_EQ(openId.value_or(QString()), "space:" + member.room->channel().seed + ":" + tea.id);
            EXPECT_EQ(spaceThreadAsideId(member.room->channel().seed, QString()),
                      "space:" + member.room->channel().seed + ":");
            ASSERT_TRUE(pane);
            EXPECT_EQ(pane->objectName(), "thread-panel");
            auto *panel = qobject_cast<SpaceThreadPanel *>(pane.data());
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->view()->objectName(), "thread-" + tea.id);
            EXPECT_EQ(panel->view()->lineCount(), 1);
            EXPECT_FALSE(chat->threadPanel());
            EXPECT_EQ(nav->depth(), 1);
            ASSERT_TRUE(line());
            EXPECT_TRUE(line()->inputs().isOpen);
            // Closed from its own bar: the line is no longer marked.
            auto *aside = pane->findChild<conversation::ThreadAside *>();
            ASSERT_TRUE(aside);
            // Escape reaches the closing callback passed to build, which empties openId and tells
            // the chat, so the mark goes.
            QTest::keyClick(aside, Qt::Key_Escape);
            settleThread();
            EXPECT_FALSE(openId);
            ASSERT_TRUE(line());
            EXPECT_FALSE(line()->inputs().isOpen);
            break;
        }
        case conversation::ThreadPlace::beside:
            EXPECT_FALSE(openId);
            EXPECT_TRUE(chat->threadPanel());
            EXPECT_EQ(nav->depth(), 1);
            break;
        case conversation::ThreadPlace::page:
            // This shell would have taken the pane, so an empty openId shows that open was never
            // called: the width is decided first.
            EXPECT_FALSE(openId);
            EXPECT_FALSE(chat->threadPanel());
            EXPECT_EQ(nav->depth(), 2);
            break;
        }
        // Deleting through a null QPointer does nothing, as when no pane was built or a closed one
        // is already gone.
        delete pane;
    }
}

} // namespace
} // namespace quorvel::hangout_screen
