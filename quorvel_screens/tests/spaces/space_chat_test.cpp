/*
 * Drives the chat of a space through its widgets as two clients, an owner and a member, sharing
 * one room, and checks both what the screen shows and what each client's room then holds. Keys,
 * clicks and events go into a widget under a themed window, the widget acts on its client's room,
 * and the other client hears of it later. So a step that depends on the other side polls with
 * roomUntil first, and ASSERT guards the pointers and indexes used after it. The first few tests
 * need no room: they check pure functions that split messages into runs and word the header, voice
 * strip and automod lines.
 */
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/chat_chrome/reaction_widgets.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/automod/automod_words.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/message_text/emoji_words.h"
#include "quorvel_screens/tests/spaces/space_chat_room.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::crypto::NetCrypto;

// The id doubles as the text, and the time is milliseconds since the epoch. Fields not set here
// keep their defaults, so a message made this way differs from another only in id, text, author
// and time.
HangoutMessage said(const QString &id, const QString &from, qint64 at) {
    HangoutMessage m;
    m.id = id;
    m.from = from;
    m.text = id;
    m.at = at;
    return m;
}

// Both kinds of space get the same six messages, so a difference in the result comes from the
// circle flag alone. A run ends exactly where the next row starts one, and the last row ends its
// run: each ends list is the starts list moved one to the left with a 1 added.
TEST(SpaceChatRows, RunsBreakByAuthorDayAndInCirclesByFiveMinutes) {
    // A zone five hours east of UTC: its midnight is 19:00 UTC.
    const QTimeZone zone(5 * 3600);
    // Noon in the zone leaves room for m1 to m4, up to 12:10, on the same day as m5 at 23:59. Only
    // m6, at 00:01, falls on the next one.
    const qint64 base = QDateTime(QDate(2026, 3, 2), QTime(12, 0), zone).toMSecsSinceEpoch();
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    const qint64 minute = 60'000;
    const qint64 beforeMidnight = QDateTime(QDate(2026, 3, 2), QTime(23, 59), zone).toMSecsSinceEpoch();
    const std::vector<HangoutMessage> list{
        said("m1", a, base),                       // oldest: a day above
        said("m2", a, base + 3 * minute),          // 3 minutes on: one run
        said("m3", a, base + 9 * minute),          // 6 minutes on: a new run in a circle
        said("m4", b, base + 10 * minute),         // another author
        said("m5", b, beforeMidnight),             // same day
        said("m6", b, beforeMidnight + 2 * minute) // past the zone's midnight
    };
    struct Case {
        bool circle;
        std::vector<bool> day, starts, ends;
    };
    // The lists are day, starts and ends, one entry per message. m3 comes 6 minutes after m2, so
    // it starts a run in a circle but not outside one. m5 comes hours after m4 by the same author
    // and splits the same way. m4 starts a run in both cases for its author, and m6 for its new
    // day.
    const Case cases[] = {
        {true, {1, 0, 0, 0, 0, 1}, {1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}},
        {false, {1, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 1}, {0, 0, 1, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        const auto rows = chatRows(list, c.circle, zone);
        // The loop indexes the expected lists by row, so a wrong row count has to stop the test
        // before it.
        ASSERT_EQ(rows.size(), list.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].dayAbove, c.day[i]) << c.circle << " row " << i;
            EXPECT_EQ(rows[i].startsRun, c.starts[i]) << c.circle << " row " << i;
            EXPECT_EQ(rows[i].endsRun, c.ends[i]) << c.circle << " row " << i;
        }
    }
    // The same two times are one day in UTC.
    EXPECT_TRUE(sameDay(beforeMidnight - 6 * 3600'000, beforeMidnight, QTimeZone(0)));
    // These are 23:59 and 00:01 in the zone but 18:59 and 19:01 UTC, so the day changes only if
    // the zone passed in is used.
    EXPECT_FALSE(sameDay(beforeMidnight, beforeMidnight + 2 * minute, zone));
}

TEST(SpaceScreenLines, HeaderStripAndUsage) {
    VoiceChannel text = VoiceChannel::make(QStringLiteral("News"), SpaceKind(SpaceKind::Text), {});
    EXPECT_EQ(spaceHeaderLine(text, nullptr), SpaceKind(SpaceKind::Text).label());
    // The usage page carries the kind of space and, for a circle, a prefix. The space's name,
    // News, does not appear in it.
    EXPECT_EQ(usagePage(text), "space/text");
    text.circle = QString(64, QLatin1Char('a'));
    EXPECT_EQ(usagePage(text), "circle/space/text");
    // With nobody in voice, the count of those present is shown only when it is above zero and the
    // last argument is false. Once someone is in voice the line lists the names instead, here all
    // five.
    EXPECT_EQ(voiceStripLine({}, 3, false), "3 here · nobody in voice");
    EXPECT_EQ(voiceStripLine({}, 3, true), "Nobody in voice");
    EXPECT_EQ(voiceStripLine({}, 0, false), "Nobody in voice");
    EXPECT_EQ(voiceStripLine({"Ann", "Bo", "Cy", "Di", "Ed"}, 0, false), "5 connected · Ann, Bo, Cy, Di, Ed");
    EXPECT_EQ(readOnlyWords("News", false), "Only admins can post in # News.");
    EXPECT_EQ(readOnlyWords("News", true), "System messages. Only admins can post in # News.");
}

TEST(SpaceAutomodWords, RefusalNamesTheFirstCategory) {
    AutomodVerdict v;
    v.action = AutomodAction::block;
    // The order matters: only the first reason reaches the sentence, so spam is not named. The
    // first one also shows that a blocked word is reported by its category, without repeating the
    // word itself.
    v.reasons = {QStringLiteral("blocked word \"tea\""), QStringLiteral("spam")};
    EXPECT_EQ(automod_screens::automodRefusalWords(v),
              "Not sent: the automod blocks this here (Your own word). Change it and send again.");
    v.reasons = {QStringLiteral("selfharm")};
    EXPECT_EQ(automod_screens::automodRefusalWords(v),
              "Not sent: the automod blocks this here (Self-harm). Change it and send again.");
    // A category without a label comes back as it is, so a new one still shows something.
    EXPECT_EQ(automod_screens::automodCategoryLabel("made-up"), "made-up");
    EXPECT_EQ(automod_screens::automodLevelLabel(AutomodRules::Level::strict), "Strict");
}

using chat_testing::SpaceChatRoom;

// One message goes through four rounds on the same field: sent, edited without a change, edited
// with a change, and edited down to nothing. Each round relies on the one before having left the
// field empty and editing off, since Up is expected to take a message from an empty field.
TEST_F(SpaceChatRoom, EnterSendsUpEditsAndAnUnchangedEditSendsNothing) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    QPlainTextEdit *field = chat->composer()->field();
    type(field, QStringLiteral("😀 hello"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("😀 hello")); }));
    EXPECT_TRUE(field->toPlainText().isEmpty());

    // Up in the empty field takes the newest own message; the same text ends
    // the edit without sending.
    QTest::keyClick(field, Qt::Key_Up);
    ASSERT_TRUE(chat->composer()->editing());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(chat->composer()->editing());
    // Looking the message up by its old text also shows that the text did not change. The member's
    // own room is read because that is where the edit would have been made.
    EXPECT_FALSE(find(member, QStringLiteral("😀 hello"))->edited);

    // X is typed without moving the cursor and the result is "hellox", so starting an edit has to
    // leave the cursor at the end of the text.
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_X);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(chat->composer()->editing());
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("😀 hellox")); }));
    EXPECT_TRUE(find(owner, QStringLiteral("😀 hellox"))->edited);

    // Edited down to nothing: editing ends, the field is cleared, the message stays.
    QTest::keyClick(field, Qt::Key_Up);
    ASSERT_TRUE(chat->composer()->editing());
    // The deletion is done with keys, as a user would do it, so the composer sees an ordinary
    // change to an empty text while it is still editing.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(chat->composer()->editing());
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_TRUE(find(member, QStringLiteral("😀 hellox")));
}

// Every text sent is counted once: at the top level with whether it
// replied, inside a thread as a thread's.
TEST_F(SpaceChatRoom, ASentTextIsCountedWithItsPlace) {
    // The capture below holds this list by reference. It is declared before the window, so it is
    // destroyed after the window and the composers in it.
    std::vector<std::pair<QString, stelvane::Json>> counted;
    SpaceServices s;
    s.capture = [&](const QString &event, const stelvane::Json &properties) { counted.emplace_back(event, properties); };
    brisomar::testing::Themed ui;
    // The last argument is the thread: nullopt makes a composer for the top level, and a message's
    // id makes one for the thread under that message.
    auto *top = ui.add(new SpaceComposer(s, member.room.get(), std::nullopt));
    ui.show();
    QPlainTextEdit *field = top->field();
    type(field, QStringLiteral("Who has the key?"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("Who has the key?")); }));
    top->startReply(*find(member, QStringLiteral("Who has the key?")));
    // The bar names the user "yourself" over the quoted words.
    auto *to = top->findChild<QLabel *>(QStringLiteral("space-replying-to"));
    ASSERT_TRUE(to);
    EXPECT_EQ(to->text(), "Replying to yourself");
    auto *quoted = top->findChild<QLabel *>(QStringLiteral("space-replying-text"));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->text(), "Who has the key?");
    auto *stop = top->findChild<QAbstractButton *>(QStringLiteral("space-replying-stop"));
    ASSERT_TRUE(stop);
    // The words may stand in the accessible name or, when that is empty, in the tooltip. Either
    // satisfies the check.
    EXPECT_EQ(stop->accessibleName().isEmpty() ? stop->toolTip() : stop->accessibleName(), "Stop replying");
    type(field, QStringLiteral("I do"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("I do")); }));
    auto *inThread = ui.add(new SpaceComposer(s, member.room.get(), find(member, QStringLiteral("Who has the key?"))->id));
    ui.show();
    type(inThread->field(), QStringLiteral("Under the pot"));
    QTest::keyClick(inThread->field(), Qt::Key_Return);
    // Exactly three events are waited for, which also makes the indexes in the loop below valid.
    ASSERT_TRUE(roomUntil([&] { return counted.size() == 3; }));
    // The objects are compared whole, so an extra property, such as the message's text, would fail
    // the test. The thread's event has no reply key at all, rather than one set to false.
    const stelvane::Json want[] = {{{"chat", "space"}, {"reply", false}},
                                   {{"chat", "space"}, {"reply", true}},
                                   {{"chat", "space_thread"}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(counted[i].first, "message_sent");
        EXPECT_EQ(counted[i].second, want[i]) << counted[i].second.dump();
    }
}

TEST_F(SpaceChatRoom, ARefusedEditKeepsTheTextAndSaysSo) {
    brisomar::testing::Themed ui;
    // The chat goes inside the toast provider, and the provider into the window, so that the
    // message about the refused edit has a place to appear and can be read back from it.
    auto *chat = new HangoutChat({}, member.room.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.show();
    ASSERT_TRUE(member.room->send(QStringLiteral("tea")));
    // No wait is needed: a sent message can be found in the sender's own room at once. A copy is
    // kept because it is used again after the room has changed.
    const HangoutMessage mine = *find(member, QStringLiteral("tea"));
    chat->composer()->startEdit(mine);
    ASSERT_TRUE(chat->composer()->editing());
    // The member loses the right to write meanwhile: the room refuses the edit.
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().ban(member.id())));
    // The ban being done on the owner's side does not mean the member's room has heard of it.
    // Pressing Enter before that could let the edit through.
    ASSERT_TRUE(roomUntil([&] { return !member.room->canEdit(mine); }));
    QPlainTextEdit *field = chat->composer()->field();
    QTest::keyClicks(field, QStringLiteral(" please"));
    QTest::keyClick(field, Qt::Key_Return);
    // The edit began with "tea" in the field, and " please" was typed after it. After the refusal
    // both the text and the editing state remain, so nothing typed is lost and the user can still
    // act on it.
    EXPECT_EQ(field->toPlainText(), "tea please");
    EXPECT_TRUE(chat->composer()->editing());
    ASSERT_TRUE(toasts->current());
    EXPECT_EQ(toasts->current()->message, "Couldn't save the edit");
    EXPECT_EQ(toasts->current()->tone, brisomar::BrisomarToastTone::danger);
}

TEST_F(SpaceChatRoom, EnterDuringAPreeditSendsNothing) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    QPlainTextEdit *field = chat->composer()->field();
    field->setFocus();
    // An input method shows this text in the field while it is still being composed, and it is not
    // yet part of the document. Enter at that moment belongs to the composition, so it must not
    // send.
    QInputMethodEvent preedit(QStringLiteral("にほ"), {});
    QApplication::sendEvent(field, &preedit);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(member.room->messages().empty());
    // The commit puts the final text into the document and ends the composition. The same key then
    // sends, which shows that Enter was held back only for the preedit.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(field, &commit);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("日本")); }));
}

TEST_F(SpaceChatRoom, APendingDeleteGoesWhenTheChatCloses) {
    ASSERT_TRUE(member.room->send(QStringLiteral("oops")));
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("oops")); }));
    {
        brisomar::testing::Themed ui;
        auto *chat = ui.add(new HangoutChat({}, member.room.get()));
        ui.show();
        chat->deleteForEveryone(*find(member, QStringLiteral("oops")));
        // The message can still be found here: deleteForEveryone starts the vanish and leaves the
        // message in the room until it ends.
        EXPECT_TRUE(chat->vanishing(find(member, QStringLiteral("oops"))->id));
        // Closed well within the vanish.
    }
    // Checked without a wait: closing the chat has to carry out the pending deletion before its
    // destruction is over. Otherwise the message would stay for everyone although the user had
    // deleted it.
    EXPECT_FALSE(find(member, QStringLiteral("oops")));
    ASSERT_TRUE(roomUntil([&] { return !find(owner, QStringLiteral("oops")); }));
}

TEST_F(SpaceChatRoom, APendingDeleteGoesWhenItsRowIsRebuiltAway) {
    ASSERT_TRUE(member.room->send(QStringLiteral("oops")));
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    // The id is kept because the message can no longer be looked up once the deletion has gone
    // through, and vanishing is asked about it after that.
    const QString id = find(member, QStringLiteral("oops"))->id;
    chat->deleteForEveryone(*find(member, QStringLiteral("oops")));
    // The vanish runs on while other messages arrive.
    ASSERT_TRUE(owner.room->send(QStringLiteral("next")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("next")); }));
    // The arrival of "next" changes the list while the vanish is running. The pending state is
    // asked by message id, so it has to survive the row's widget being replaced.
    EXPECT_TRUE(chat->vanishing(id));
    // And ends with the deletion.
    ASSERT_TRUE(roomUntil([&] { return !find(owner, QStringLiteral("oops")); }, 5000));
    EXPECT_FALSE(chat->vanishing(id));
}

TEST_F(SpaceChatRoom, EmptyChatSaysSoAndMessagesShowAsPlainText) {
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    // The label is found by its object name, so renaming it in the chat breaks this lookup.
    auto *state = chat->findChild<QLabel *>(QStringLiteral("space-chat-state"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->text(), "No messages yet");
    ASSERT_TRUE(owner.room->send(QStringLiteral("<b>bold</b>")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("<b>bold</b>")); }));
    QWidget *row = chat->rowOf(find(member, QStringLiteral("<b>bold</b>"))->id);
    ASSERT_TRUE(row);
    // The words as written: no markup is read.
    auto *text = row->findChild<EmojiWords *>(QStringLiteral("text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "<b>bold</b>");
}

} // namespace
} // namespace quorvel::hangout_screen

#include "quorvel_screens/spaces/space_automod_screen.h"

#include <QPushButton>

namespace quorvel::hangout_screen {
namespace {

TEST_F(SpaceChatRoom, AHeldMessageShowsTheOwnerTheBarAndApprovedReachesTheOthers) {
    AutomodRules rules;
    rules.held = {QStringLiteral("spoiler")};
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->setAutomod(rules)));
    // The rules have to reach the member's room before the member sends, or the message could go
    // out without being held.
    ASSERT_TRUE(roomUntil([&] { return member.room->automod().held == QStringList{"spoiler"}; }));
    brisomar::testing::Themed ui;
    // The owner's bar and the review screen are separate widgets over the same room. Approving in
    // one is expected to empty the other through the room, with no direct link made between them
    // here.
    auto *bar = ui.add(new AutomodHeldBar(owner.room.get()));
    auto *review = ui.add(new SpaceAutomodScreen(owner.room.get()));
    auto *memberBar = ui.add(new AutomodHeldBar(member.room.get()));
    ui.show();
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(member.room->send(QStringLiteral("a spoiler")));
    ASSERT_TRUE(roomUntil([&] { return bar->count() == 1; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->accessibleName(), "1 held for review");
    // The author without review rights sees no bar.
    EXPECT_FALSE(memberBar->isVisible());
    QPushButton *approve = nullptr;
    // The button exists only once the screen has built a row for the held message, so the search
    // is repeated and the pointer found is kept for the click.
    ASSERT_TRUE(roomUntil([&] { return (approve = review->findChild<QPushButton *>("approve")) != nullptr; }));
    approve->click();
    ASSERT_TRUE(roomUntil([&] { return bar->count() == 0; }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(find(owner, QStringLiteral("a spoiler")));
}

} // namespace
} // namespace quorvel::hangout_screen

#include "quorvel_screens/spaces/pinned_bar.h"

namespace quorvel::hangout_screen {
namespace {

TEST_F(SpaceChatRoom, APinShowsOnEveryChatAndOnlyManagersUnpin) {
    ASSERT_TRUE(member.room->send(QStringLiteral("line one\nline two")));
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("line one\nline two")); }));
    brisomar::testing::Themed ui;
    auto *ownerBar = ui.add(new PinnedBar(owner.room.get(), {}));
    QString shown;
    // The callback gets the id of the pinned message when the bar is clicked. The owner's bar is
    // given an empty one, and is not clicked.
    auto *memberBar = ui.add(new PinnedBar(member.room.get(), [&](const QString &id) { shown = id; }));
    ui.show();
    EXPECT_FALSE(ownerBar->isVisible());
    const HangoutMessage pinned = *find(owner, QStringLiteral("line one\nline two"));
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->setPin(pinned.id)));
    // The member has no right to change the pin, so the call comes back false and the pin stays in
    // place for the checks below.
    EXPECT_FALSE(stelvane::testing::waitFor(member.room->setPin(QString())));
    // Gives an empty string while the label does not exist, so asking a bar that has no title yet
    // does not crash.
    auto title = [](QWidget *bar) {
        auto *l = bar->findChild<QLabel *>("space-pinned-title");
        return l && !l->objectName().isEmpty() ? l->text() : QString();
    };
    ASSERT_TRUE(roomUntil([&] { return memberBar->isVisible() && ownerBar->isVisible(); }));
    // The owner set the pin, yet the title says Member: it names the author of the message, not
    // the one who pinned it.
    EXPECT_EQ(title(ownerBar), "Pinned · Member");
    EXPECT_EQ(title(memberBar), "Pinned · Member");
    // The line break in the message becomes a space, so the words fit on one line of the bar.
    EXPECT_EQ(memberBar->findChild<QLabel *>("space-pinned-words")->text(), "line one line two");
    EXPECT_TRUE(ownerBar->findChild<QWidget *>("space-unpin"));
    EXPECT_FALSE(memberBar->findChild<QWidget *>("space-unpin"));
    QTest::mouseClick(memberBar, Qt::LeftButton);
    EXPECT_EQ(shown, pinned.id);
    // A pinned message that goes takes the bar with it.
    member.room->deleteMessage(*find(member, QStringLiteral("line one\nline two")));
    ASSERT_TRUE(roomUntil([&] { return !memberBar->isVisible() && !ownerBar->isVisible(); }));
}

} // namespace
} // namespace quorvel::hangout_screen

namespace quorvel::hangout_screen {
namespace {

TEST_F(SpaceChatRoom, AReactionShowsItsCountOnEveryChat) {
    ASSERT_TRUE(member.room->send(QStringLiteral("scones?")));
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("scones?")); }));
    brisomar::testing::Themed ui;
    auto *ownerChat = ui.add(new HangoutChat({}, owner.room.get()));
    auto *memberChat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    ASSERT_TRUE(owner.room->react(*find(owner, QStringLiteral("scones?")), QStringLiteral("❤️")));
    // Message, row and chip are looked up anew on each call, because a row may be rebuilt when the
    // reaction arrives. A missing step gives an empty string, which lets roomUntil go on polling.
    auto chip = [&](HangoutChat *chat, RoomClient &c) {
        const HangoutMessage *m = find(c, QStringLiteral("scones?"));
        QWidget *row = m ? chat->rowOf(m->id) : nullptr;
        auto *l = row ? row->findChild<chat_chrome::ReactionChip *>(QStringLiteral("reaction-chip-❤️")) : nullptr;
        return l ? l->shown() : QString();
    };
    ASSERT_TRUE(roomUntil([&] { return chip(memberChat, member) == "❤️ 1" && chip(ownerChat, owner) == "❤️ 1"; }));
}

// The pointer resting on a message brings the chat's one hover bar with what
// the user's rights give (an edit only over the own message); its heart
// reacts, and every chat shows the count.
TEST_F(SpaceChatRoom, TheHoverBarOffersTheRightsAndItsHeartReachesEveryChat) {
    ASSERT_TRUE(member.room->send(QStringLiteral("scones?")));
    ASSERT_TRUE(roomUntil([&] { return find(owner, QStringLiteral("scones?")); }));
    const QString id = find(member, QStringLiteral("scones?"))->id;
    // Each chat has a window of its own, so the pointer resting over one does not depend on the
    // layout of the other.
    brisomar::testing::Themed ownerUi, memberUi;
    auto *ownerChat = ownerUi.add(new HangoutChat({}, owner.room.get()));
    auto *memberChat = memberUi.add(new HangoutChat({}, member.room.get()));
    ownerUi.show();
    memberUi.show();
    // Sends a mouse move to the middle of the message's row and waits up to 3 seconds for the bar,
    // which comes only after the pointer has rested. False means there is no row or the bar did
    // not come.
    const auto rest = [&](HangoutChat *chat) {
        QWidget *row = chat->rowOf(id);
        if (!row)
            return false;
        // Onto the words, not the row: the chat hears the move through them.
        QWidget *deep = row->childAt(row->rect().center());
        QWidget *under = deep ? deep : row;
        // The event carries both the local and the global position of the same point, with no
        // button pressed, so it counts as hovering and not as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(under->rect().center()),
                         QPointF(under->mapToGlobal(under->rect().center())), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(under, &move);
        return roomUntil([&] { return chat->hoverLayer()->barShown(); }, 3000);
    };
    ASSERT_TRUE(roomUntil([&] { return ownerChat->rowOf(id) && memberChat->rowOf(id); }));
    ASSERT_TRUE(rest(memberChat));
    EXPECT_EQ(memberChat->hoverLayer()->key(), id);
    EXPECT_EQ(memberChat->hoverLayer()->buttonLabels(),
              (QStringList{"React ❤️", "React 👍", "React 👎", "Reply", "Reply in thread", "Edit", "More"}));
    ASSERT_TRUE(rest(ownerChat));
    // The same message gives the owner the same buttons except Edit, since the member wrote it.
    EXPECT_EQ(ownerChat->hoverLayer()->buttonLabels(),
              (QStringList{"React ❤️", "React 👍", "React 👎", "Reply", "Reply in thread", "More"}));
    brisomar::BrisomarPressable *heart = nullptr;
    // The button is picked by its label property, so this depends on the wording checked just
    // above. It has to be done while the owner's bar is up.
    for (auto *b : ownerChat->hoverLayer()->bar()->findChildren<brisomar::BrisomarPressable *>())
        if (b->property("label").toString() == QStringLiteral("React ❤️"))
            heart = b;
    ASSERT_TRUE(heart);
    heart->activate();
    auto chip = [&](HangoutChat *chat) {
        QWidget *row = chat->rowOf(id);
        auto *l = row ? row->findChild<chat_chrome::ReactionChip *>(QStringLiteral("reaction-chip-❤️")) : nullptr;
        return l ? l->shown() : QString();
    };
    ASSERT_TRUE(roomUntil([&] { return chip(memberChat) == "❤️ 1" && chip(ownerChat) == "❤️ 1"; }));
    // Using the heart also closes the bar, although no further mouse move was sent.
    EXPECT_FALSE(ownerChat->hoverLayer()->barShown());
}

// Away from the newest message the arrow stands with the count of others'
// messages come since; pressed, the chat is at the newest again and the
// arrow goes. The user's own messages count for nothing.
TEST_F(SpaceChatRoom, TheJumpToLatestCountsOthersMessagesAndTakesTheReaderDown) {
    // Forty messages are far more than a window 480 high can show, so the list has a long way to
    // scroll.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(owner.room->send(QStringLiteral("line %1").arg(i)));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("line 39")); }));
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat({}, member.room.get()));
    ui.window.resize(420, 480);
    ui.show();
    QScrollBar *bar = chat->findChild<QScrollArea *>(QStringLiteral("space-messages"))->verticalScrollBar();
    // The chat opens at the newest message, so the bar has to reach its end without help. A
    // maximum above 600 also puts the halfway mark used further down more than 300 away from the
    // top.
    ASSERT_TRUE(roomUntil([&] { return bar->maximum() > 600 && bar->value() == bar->maximum(); }));
    conversation::JumpArrow *arrow = chat->jumpArrow();
    EXPECT_FALSE(arrow->isVisible());
    bar->setValue(0);
    ASSERT_TRUE(roomUntil([&] { return arrow->isVisible(); }));
    // The messages already there when the reader scrolled up are not counted as new, although many
    // now lie below the view.
    EXPECT_EQ(arrow->count(), 0);
    ASSERT_TRUE(owner.room->send(QStringLiteral("new 1")));
    ASSERT_TRUE(owner.room->send(QStringLiteral("new 2")));
    ASSERT_TRUE(member.room->send(QStringLiteral("mine")));
    // Three messages come while the reader is at the top, two from the owner and one from the
    // member, so the count stops at 2.
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("new 2")) && arrow->count() == 2; }));
    // The member's own message is among the three, so sending from the room does not pull the view
    // down either.
    EXPECT_LT(bar->value(), bar->maximum() / 2) << "the reader stays where they were";
    arrow->click();
    ASSERT_TRUE(roomUntil([&] { return bar->value() == bar->maximum() && !arrow->isVisible(); }));
}

} // namespace
} // namespace quorvel::hangout_screen
