// The reminder strip: its cards follow the store, a tap shows the message,
// the close button only puts the reminder away.

#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/chat_helpers/snoozed_reminders.h"
#include "brisomar/src/components/pressable.h"
#include "stelvane_base/clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Runs one strip over one store and drives it from both ends, through the store's calls and
// through the cards' own buttons. Snoozes that are already due turn into reminders when wakeDue is
// called, and the strip is then expected to hold a card for each one in its own chat. Cards are
// found by object name, made of "snoozed-" and the message id. No event loop runs here, so
// deferred deletes are delivered by hand between the steps.
TEST(SnoozedReminderStrip, CardsShowPutAwayAndFollowTheStore) {
    stelvane::FakeClock clock;
    Snoozed store;
    const QString chat = Snoozed::text(3);
    // One millisecond before the fake now, so wakeDue finds all three due without the clock
    // moving.
    const QDateTime past = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 1);
    QStringList shown;
    SnoozedReminders strip(store, chat, [&](const QString &id) { shown << id; });
    EXPECT_TRUE(strip.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^snoozed-m"))).isEmpty());

    store.snoozeMessage(chat, QStringLiteral("m1"), past, QStringLiteral("Ana"), QStringLiteral("the <b>keys</b>"));
    store.snoozeMessage(chat, QStringLiteral("m2"), past, QStringLiteral("Ana"), QString());
    // Chat 33 begins with the same characters as chat 3, so matching chats by prefix would wrongly
    // bring m3 into this strip.
    store.snoozeMessage(Snoozed::text(33), QStringLiteral("m3"), past, QStringLiteral("Bo"), QStringLiteral("other chat"));
    store.wakeDue();
    // A widget given to deleteLater stays a child until this event is delivered, and findChild
    // would still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(strip.findChild<QWidget *>(QStringLiteral("snoozed-m1")), nullptr);
    ASSERT_NE(strip.findChild<QWidget *>(QStringLiteral("snoozed-m2")), nullptr);
    EXPECT_EQ(strip.findChild<QWidget *>(QStringLiteral("snoozed-m3")), nullptr);

    auto *show = strip.findChild<QWidget *>(QStringLiteral("snoozed-m1"))->findChild<brisomar::BrisomarPressable *>();
    EXPECT_EQ(show->semanticLabel(), QStringLiteral("Show the snoozed message"));
    show->activate();
    EXPECT_EQ(shown, QStringList{QStringLiteral("m1")});
    // Showing m1 uses up its reminder, so m2 is the one left.
    EXPECT_EQ(store.remindersIn(chat).size(), 1);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *close = strip.findChild<QWidget *>(QStringLiteral("snoozed-m2"))->findChild<QAbstractButton *>(QStringLiteral("snoozed-put-away"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Put the reminder away"));
    close->click();
    // Still the single id from the tap on m1: closing a card does not call the show callback.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(store.remindersIn(chat).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(strip.findChild<QWidget *>(QStringLiteral("snoozed-m2")), nullptr);
}

} // namespace
} // namespace quorvel
