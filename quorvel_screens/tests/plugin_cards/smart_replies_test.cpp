/*
 * Exercises a strip of reply chips that starts with the plug-in's replies and then asks a local
 * model for better ones and for a summary. The model is a set of coroutine lambdas, some of which
 * wait on a shared pending value, so a test can look at the strip before the answer and complete
 * it afterwards. The order matters: a pending value must be completed before the test waits for
 * the task that depends on it. Empty model replies leave the first ones in place, and an empty
 * summary becomes a toast.
 */
#include "quorvel_screens/plugins/cards/smart_replies.h"

#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;


TEST(SmartReplyChips, TheModelsRepliesTheSummaryChipAndClosing) {
    // A count of 1 gives the bare word, while 12 is named in the text. During summing the count no
    // longer matters.
    EXPECT_EQ(SmartReplyChips::summaryChipText({1, true, "long"}, false).toStdString(), "Summarize");
    EXPECT_EQ(SmartReplyChips::summaryChipText({12, false, "x"}, false).toStdString(), "Summarize 12 messages");
    EXPECT_EQ(SmartReplyChips::summaryChipText({12, false, "x"}, true).toStdString(), "Summing up…");

    // Shared by the test and the lambda below, so the summary stays unfinished until the test
    // completes it.
    auto summed = std::make_shared<stelvane::Pending<std::optional<QString>>>();
    QStringList toasts;
    QList<QList<RecentLine>> asked;
    LocalAiCalls ai;
    ai.replies = [&asked](QList<RecentLine> recent) -> QCoro::Task<QStringList> {
        asked << recent;
        co_return QStringList{"Sure", "On my way"};
    };
    ai.status = []() -> QCoro::Task<QString> { co_return QStringLiteral("available"); };
    int sums = 0;
    // The call is counted before the wait, so a second request would show up even while the first
    // is unfinished.
    ai.summarize = [&sums, summed](QString) -> QCoro::Task<std::optional<QString>> {
        ++sums;
        auto waiting = stelvane::outcome(summed);
        std::optional<QString> got = co_await std::move(waiting);
        co_return got;
    };
    ChipServices services;
    services.write = [](const QString &) {};
    services.toast = [&toasts](const QString &t, bool) { toasts << t; };
    const QList<RecentLine> recent{{1000, false, "Are you coming?", "Ann"}};
    SmartReplyChips strip({"Yes", "No", "Maybe"}, recent, replies::CatchUp{12, false, "all of it"}, services, ai);
    strip.resize(420, 200);
    strip.show();
    // The strip asks the model by itself; this turn of the event loop lets the answers for the
    // replies and the status land.
    QApplication::processEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(strip.shownReplies().join(",").toStdString(), "Sure,On my way");
    ASSERT_TRUE(strip.summaryChip());
    EXPECT_EQ(strip.summaryChip()->text().toStdString(), "Summarize 12 messages");

    // The task is kept in a variable because it cannot finish yet, and is waited for further down.
    auto running = strip.sum();
    QApplication::processEvents();
    ASSERT_TRUE(strip.summaryChip());
    EXPECT_EQ(strip.summaryChip()->text().toStdString(), "Summing up…");
    EXPECT_FALSE(strip.summaryChip()->isEnabled());
    auto second = strip.sum(); // does nothing while summing
    EXPECT_EQ(sums, 1);
    summed->complete(QStringLiteral("  Ann asks if you are coming.  "));
    // This wait can only end because the pending value was completed just before it.
    stelvane::testing::waitFor(std::move(running));
    // The spaces around the model's text are trimmed before it is kept.
    EXPECT_EQ(strip.summary().value_or("").toStdString(), "Ann asks if you are coming.");
    EXPECT_TRUE(strip.summaryShown());
    EXPECT_FALSE(strip.summaryChip()) << "no second summary while one is shown";
    strip.closeSummary();
    EXPECT_FALSE(strip.summaryShown());
    EXPECT_FALSE(strip.summaryChip()) << "closing does not bring the chip back";
    EXPECT_TRUE(toasts.isEmpty());
}

TEST(SmartReplyChips, AMissingModelKeepsThePluginsRepliesAndAFailedSumIsTold) {
    QStringList toasts;
    ChipServices services;
    services.toast = [&toasts](const QString &t, bool) { toasts << t; };
    // The empty braces give no model functions at all, and the services have no writer: the
    // replies are still shown, but their chips are disabled.
    SmartReplyChips none({"Yes", "No"}, {{1000, false, "hi", "Ann"}}, replies::CatchUp{1, true, "x"}, services, {});
    EXPECT_EQ(none.shownReplies().join(",").toStdString(), "Yes,No");
    EXPECT_FALSE(none.summaryChip()) << "no model says it is available";
    for (auto *chip : none.findChildren<IconChip *>())
        EXPECT_FALSE(chip->isEnabled()) << "nothing to write into";

    LocalAiCalls ai;
    // The model answers here, but with no replies, which must not wipe out the plug-in's.
    ai.replies = [](QList<RecentLine>) -> QCoro::Task<QStringList> { co_return QStringList{}; };
    ai.status = []() -> QCoro::Task<QString> { co_return QStringLiteral("available"); };
    // Only spaces remain of this summary, so after trimming it counts as a failure and not as an
    // empty text to show.
    ai.summarize = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("   "); };
    SmartReplyChips failing({"Yes"}, {{1000, false, "hi", "Ann"}}, replies::CatchUp{1, true, "x"}, services, ai);
    EXPECT_EQ(failing.shownReplies().join(",").toStdString(), "Yes");
    ASSERT_TRUE(failing.summaryChip());
    EXPECT_EQ(failing.summaryChip()->text().toStdString(), "Summarize");
    auto t = failing.sum();
    stelvane::testing::waitFor(std::move(t));
    EXPECT_EQ(toasts.join("|").toStdString(), "Couldn't sum that up");
    ASSERT_TRUE(failing.summaryChip()) << "offered again";
}

// The device's replies arriving once the strip is shown cross-fade with the
// plug-in's over 180 ms; then the strip stands alone again.
TEST(SmartReplyChips, NewRepliesCrossFadeWithTheOldOnes) {
    // Holding the answer back makes sure the old replies are on screen first, as the fade needs
    // something to fade from.
    auto answer = std::make_shared<stelvane::Pending<QStringList>>();
    LocalAiCalls ai;
    ai.replies = [answer](QList<RecentLine>) -> QCoro::Task<QStringList> {
        auto waiting = stelvane::outcome(answer);
        QStringList got = co_await std::move(waiting);
        co_return got;
    };
    ChipServices services;
    services.write = [](const QString &) {};
    SmartReplyChips strip({"Yes", "No"}, {{1000, false, "Coming?", "Ann"}}, std::nullopt, services, ai);
    strip.resize(420, 120);
    strip.show();
    QApplication::processEvents();
    EXPECT_FALSE(strip.findChild<QWidget *>("smart-replies-leaving"));
    answer->complete(QStringList{"Sure", "On my way"});
    // The new replies are already the shown ones while the old ones are still leaving, so both
    // checks hold during the fade.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return strip.shownReplies().front() == "Sure"; }, 2000));
    EXPECT_TRUE(strip.findChild<QWidget *>("smart-replies-leaving")) << "the old replies fade out over the new";
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !strip.findChild<QWidget *>("smart-replies-leaving"); }, 2000));
    // An effect left on the container would keep altering how the chips are painted, so it must be
    // gone once the fade ends.
    for (auto *chips : strip.findChildren<ReplyChips *>())
        EXPECT_FALSE(chips->parentWidget()->graphicsEffect()) << "faded in whole";
}
