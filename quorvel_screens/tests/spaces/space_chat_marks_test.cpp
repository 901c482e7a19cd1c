// What stands around a space's messages: read marks while the chat is on
// screen and the app in front, the reminders of snoozed messages, who else
// is typing and the space's scheduled messages, over real rooms on the
// project's relay on loopback.
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/spaces/lone_voice.h"
#include "quorvel_screens/tests/spaces/space_chat_room.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

// The chat's marks over the same room as the chat's own tests.
class SpaceChatMarks : public chat_testing::SpaceChatRoom {};

// On screen the chat names its space and marks it read after each room
// change, but only while the app is in front; coming back to the front
// marks at once, and the chat's end takes the name away.
TEST_F(SpaceChatMarks, TheChatMarksItsSpaceReadOnlyWhileTheAppIsInFront) {
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    SpaceHistory history;
    Voice voice(spaces_testing::loneVoicePorts(&history));
    waitFor(voice.start(&settings));
    AppSeen seen;
    SpaceServices s;
    s.voice = &voice;
    s.seen = &seen;
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    ui.show();
    seen.apply(Qt::ApplicationActive);
    EXPECT_EQ(voice.spaceOnScreen(), space.seed);
    ASSERT_TRUE(roomUntil([&] { return voice.readMark(space.seed).has_value(); }));
    const qint64 first = *voice.readMark(space.seed);

    seen.apply(Qt::ApplicationInactive);
    QTest::qWait(5);
    ASSERT_TRUE(owner.room->send(QStringLiteral("while away")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("while away")); }));
    QTest::qWait(20);
    EXPECT_EQ(voice.readMark(space.seed), first);

    seen.apply(Qt::ApplicationActive);
    EXPECT_GT(voice.readMark(space.seed).value_or(0), first);
    EXPECT_TRUE(seen.following());

    delete chat;
    EXPECT_EQ(voice.spaceOnScreen(), std::nullopt);
}

// A reminder tapped shows its message and goes; a reminder of a thread's
// reply, and a message asked for before the chat opened, open that thread.
TEST_F(SpaceChatMarks, RemindersShowTheirMessageAndARepliesThread) {
    ASSERT_TRUE(owner.room->send(QStringLiteral("root")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("root")); }));
    const HangoutMessage root = *find(member, QStringLiteral("root"));
    ASSERT_TRUE(owner.room->send(QStringLiteral("in the thread"), {}, std::nullopt, root.id));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("in the thread")); }));
    const QString reply = find(member, QStringLiteral("in the thread"))->id;
    const QString chatKey = Snoozed::space(space.room());
    Snoozed snoozed;
    snoozed.snoozeMessage(chatKey, root.id, QDateTime::currentDateTime().addSecs(-60), QStringLiteral("General"),
                          QStringLiteral("root"));
    snoozed.wakeDue();
    ASSERT_EQ(snoozed.remindersIn(chatKey).size(), 1);
    SpaceServices s;
    s.snoozed = &snoozed;
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    ui.window.resize(1000, 700);
    ui.show();
    QWidget *card = nullptr;
    ASSERT_TRUE(roomUntil([&] { return (card = chat->findChild<QWidget *>("snoozed-" + root.id)) != nullptr; }));
    auto *show = card->findChild<brisomar::BrisomarPressable *>(QStringLiteral("snoozed-show"));
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_TRUE(snoozed.remindersIn(chatKey).isEmpty());
    EXPECT_FALSE(chat->threadRoot().has_value()); // a top-level message scrolls, no thread
    ASSERT_NE(chat->rowOf(root.id), nullptr);

    // The mark left by a reminder elsewhere, for a reply: its thread opens.
    snoozed.showLater(Snoozed::message(chatKey, reply));
    auto *again = ui.add(new HangoutChat(s, member.room.get()));
    ASSERT_TRUE(roomUntil([&] { return again->threadRoot().has_value(); }));
    EXPECT_EQ(again->threadRoot()->id, root.id);
    EXPECT_EQ(snoozed.takeShow(chatKey), std::nullopt);
}

// A thread asked for just before its space opens (a circle's thread entry)
// opens once in that space's chat, never in another's; a root that went
// says so.
TEST_F(SpaceChatMarks, AThreadAskedFromElsewhereOpensOnceInItsSpace) {
    ASSERT_TRUE(owner.room->send(QStringLiteral("root")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("root")); }));
    const QString root = find(member, QStringLiteral("root"))->id;
    spaces_testing::SpacesPrefsScope phone;
    AppState settings{phone.link};
    SpaceHistory history;
    Voice voice(spaces_testing::loneVoicePorts(&history));
    waitFor(voice.start(&settings));
    SpaceServices s;
    s.voice = &voice;
    voice.askThread(root, QString(64, QLatin1Char('f')));
    brisomar::testing::Themed ui;
    auto *chat = new HangoutChat(s, member.room.get());
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(chat));
    ui.window.resize(1000, 700);
    ui.show();
    EXPECT_TRUE(voice.threadAsked().has_value()) << "another space's ask stays";
    EXPECT_FALSE(chat->threadRoot().has_value());

    voice.askThread(root, space.seed);
    ASSERT_TRUE(roomUntil([&] { return chat->threadRoot().has_value(); }));
    EXPECT_EQ(chat->threadRoot()->id, root);
    EXPECT_FALSE(voice.threadAsked().has_value()) << "taken once";

    voice.askThread(QStringLiteral("gone"), space.seed);
    ASSERT_TRUE(roomUntil([&] { return toasts->current().has_value(); }));
    EXPECT_EQ(toasts->current()->message, "That thread isn't here any more");
}

// Typing in one chat names the typist on the other's composer, never on
// the typist's own; clearing the field takes the line away.
TEST_F(SpaceChatMarks, TheTypingLineNamesTheOthersWhoType) {
    brisomar::testing::Themed ui;
    auto *ownerChat = ui.add(new HangoutChat({}, owner.room.get()));
    auto *memberChat = ui.add(new HangoutChat({}, member.room.get()));
    ui.show();
    auto line = [](HangoutChat *chat) {
        return chat->composer()->findChild<effects::TypingLine *>(QStringLiteral("space-typing"));
    };
    ASSERT_NE(line(ownerChat), nullptr);
    type(memberChat->composer()->field(), QStringLiteral("tea?"));
    ASSERT_TRUE(roomUntil([&] { return line(ownerChat)->shows(); }));
    EXPECT_TRUE(line(ownerChat)->words().contains(QStringLiteral("Member"))) << line(ownerChat)->words().toStdString();
    EXPECT_FALSE(line(memberChat)->shows());
    memberChat->composer()->field()->clear();
    ASSERT_TRUE(roomUntil([&] { return !line(ownerChat)->shows(); }));
}

// The space's scheduled messages stand over the top-level composer, not
// while editing, and never in a thread's composer.
TEST_F(SpaceChatMarks, TheScheduledStripListsTheSpacesMessages) {
    Sms phone;
    Scheduled scheduled{phone};
    scheduled.add(ScheduleTarget{QStringLiteral("space"), space.seed, space.name}, QStringLiteral("tea at four"),
                  QDateTime::currentDateTime().addSecs(3600));
    scheduled.add(ScheduleTarget{QStringLiteral("space"), QString(64, QLatin1Char('f')), QStringLiteral("Other")},
                  QStringLiteral("elsewhere"), QDateTime::currentDateTime().addSecs(3600));
    SpaceServices s;
    s.scheduled = &scheduled;
    brisomar::testing::Themed ui;
    auto *chat = ui.add(new HangoutChat(s, member.room.get()));
    auto *strip = chat->composer()->findChild<chat_chrome::ScheduledStrip *>();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->rows().size(), 1);
    EXPECT_EQ(strip->rows().front()->message().text, "tea at four");

    ASSERT_TRUE(member.room->send(QStringLiteral("mine")));
    ASSERT_TRUE(roomUntil([&] { return find(member, QStringLiteral("mine")); }));
    chat->composer()->startEdit(*find(member, QStringLiteral("mine")));
    EXPECT_TRUE(strip->rows().isEmpty());
    chat->composer()->stopEditing();
    EXPECT_EQ(strip->rows().size(), 1);

    SpaceComposer inThread(s, member.room.get(), find(member, QStringLiteral("mine"))->id);
    EXPECT_EQ(inThread.findChild<chat_chrome::ScheduledStrip *>(), nullptr);
}

} // namespace
} // namespace quorvel::hangout_screen
