/*
 * Checks the snooze choices for one message, from offering times through storing one to undoing
 * it, and the text that tells when the message wakes. The clock handed to the choices is a lambda
 * over a local variable, so moving that variable moves the time they are built from. Both tests
 * count from the same fixed Thursday, which keeps the weekday and date wordings stable.
 */
#include "quorvel_screens/chat_chrome/message_snooze.h"
#include "quorvel_screens/chat_helpers/snoozed.h"
#include "stelvane_base/testing/marked_words.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

QDateTime at(int h, int m) { return QDateTime(QDate(2026, 12, 24), QTime(h, m)); } // a Thursday

TEST(MessageSnooze, ChoicesSnoozeAndUndo) {
    Snoozed snoozed;
    QDateTime now = at(16, 59);
    QWidget context;
    MessageSnooze deps{snoozed, [&] { return now; }, false};
    EXPECT_EQ(messageSnoozeChoices(&context, deps, "text:7", "m1", "Ana", "hi").size(), 5);
    // The lambda in deps holds now by reference, so this reaches the choices without a new deps.
    // One minute takes the count from five to four.
    now = at(17, 0);
    const auto choices = messageSnoozeChoices(&context, deps, "text:7", "m1", "Ana", "hi");
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(messageSnoozeTitle(false), "Snooze this message: it comes back pinned at the top of the chat.");
    EXPECT_EQ(messageSnoozeTitle(true),
              "Snooze this message: it comes back pinned at the top of the chat, with a notification.");

    EXPECT_EQ(snoozeMessageChoice(&context, deps, "text:7", "m1", "Ana", "hi").label, "Snooze…");
    // "Until tomorrow (9 AM)"
    const auto tomorrow = std::find_if(choices.begin(), choices.end(),
                                       [](const kit::Choice &c) { return c.label.contains("tomorrow"); });
    ASSERT_NE(tomorrow, choices.end());
    // Only running the action stores the snooze; building the choices leaves snoozed as it was.
    tomorrow->action();
    ASSERT_TRUE(snoozed.messageUntil("text:7", "m1"));
    const kit::Choice off = snoozeMessageChoice(&context, deps, "text:7", "m1", "Ana", "hi");
    EXPECT_EQ(off.label, "Unsnooze");
    EXPECT_EQ(off.detail, "Until Tomorrow 9:00 AM");
    off.action();
    EXPECT_FALSE(snoozed.messageUntil("text:7", "m1"));
    EXPECT_EQ(snoozeMessageChoice(&context, deps, "text:7", "m1", "Ana", "hi").label, "Snooze…");
}

TEST(MessageSnooze, WakeTexts) {
    const QDateTime now = at(10, 0);
    EXPECT_EQ(wakeText(at(18, 0), now), "Until Today 6:00 PM");
    // Four days after the 24th is Monday the 28th, close enough for a weekday name. Eight days on
    // is January 1, which is shown as a date.
    EXPECT_EQ(wakeText(now.addDays(4), now), "Until Monday 10:00 AM");
    EXPECT_EQ(wakeText(now.addDays(8), now), "Until Jan 1 10:00 AM");
    // In the language in use: the sentence, the day's and the month's names.
    const stelvane::testing::MarkedWords marked;
    EXPECT_EQ(wakeText(at(18, 0), now), QStringLiteral("⟦Until ⟦Today⟧ 6:00 PM⟧"));
    EXPECT_EQ(wakeText(now.addDays(4), now), QStringLiteral("⟦Until ⟦Monday⟧ 10:00 AM⟧"));
    // The brackets nest in the order of translation: the month first, then the date around it,
    // then the whole sentence.
    EXPECT_EQ(wakeText(now.addDays(8), now), QStringLiteral("⟦Until ⟦⟦Jan⟧ 1⟧ 10:00 AM⟧"));
}

} // namespace
} // namespace quorvel::chat_chrome
