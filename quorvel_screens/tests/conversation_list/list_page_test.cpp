// The list page's small rules: the pull that refreshes, the usage names'
// slugs and what a plug-in row says to assistive tools.

#include "quorvel_screens/conversation_list/conversations_screen.h"
#include "quorvel_screens/conversation_list/plugin_row.h"
#include "quorvel_screens/conversation_list/pull_refresh.h"

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

TEST(PullTrackTest, ArmsPastSixtyOrOnAnOverscrollAtTheTopAndRefreshesOnce) {
    struct Case {
        double position;
        bool refreshes;
    };
    for (const Case c : {Case{-61, true}, Case{-60, false}, Case{-50, false}, Case{20, false}}) {
        PullTrack t;
        t.scrolled(c.position);
        EXPECT_EQ(t.ended(), c.refreshes) << c.position;
        EXPECT_FALSE(t.ended()) << "disarmed after one end";
    }
    PullTrack over;
    over.overscroll(-4, 0);
    EXPECT_TRUE(over.ended());
    over.overscroll(-4, 12); // below the top: a scroll, not a pull
    over.overscroll(3, 0);   // pushing past the far end
    EXPECT_FALSE(over.ended());
}

TEST(UsageSlugTest, LowerCaseAndOneDashForEachRun) {
    EXPECT_EQ(usageSlug(QStringLiteral("signal_main")), QStringLiteral("signal-main"));
    EXPECT_EQ(usageSlug(QStringLiteral("--Sign-in  Codes!!")), QStringLiteral("sign-in-codes"));
    EXPECT_EQ(usageSlug(QStringLiteral("Ünïcode 2")), QStringLiteral("n-code-2"));
    EXPECT_EQ(usageSlug(QStringLiteral("***")), QString());
}

TEST(PluginRowSpoken, SelectionThenMainActionThenNothing) {
    PluginRowProps p;
    p.title = QStringLiteral("Bank");
    p.preview = QStringLiteral("Your code is 123456");
    EXPECT_EQ(p.spoken(), QString());
    p.mainLabel = QStringLiteral("Copy 123456");
    EXPECT_EQ(p.spoken(), QStringLiteral("Bank, Your code is 123456. Copy 123456"));
    p.bigText = QStringLiteral("123456");
    EXPECT_EQ(p.spoken(), QStringLiteral("Bank, 123456. Copy 123456"));
    p.selecting = true;
    EXPECT_EQ(p.spoken(), QStringLiteral("Bank, not selected"));
    p.selected = true;
    EXPECT_EQ(p.spoken(), QStringLiteral("Bank, selected"));
}

} // namespace
} // namespace quorvel::conversation_list
