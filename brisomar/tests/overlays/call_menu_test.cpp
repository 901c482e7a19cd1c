/*
 * Builds call menu cards in a shown window and checks their rows by position, then presses some of
 * them. In the first test the callbacks append to one shared log, so the log shows both which
 * callback ran and in what order. The second test builds a card from a default model and checks
 * what remains.
 */
#include "brisomar/src/components/call_menu.h"
#include "brisomar/src/components/panel_accessibility.h"
#include "overlay_fixture.h"

#include "stelvane_icons/src/icon_data.h"

#include <gtest/gtest.h>

using namespace brisomar;
using brisomar::testing::ThemedWindow;

namespace {

TEST(CallMenu, RowsOfACallWithExtras) {
    ThemedWindow w;
    std::vector<QString> log;
    SpaceCallMenuModel call;
    call.devices = [&](QWidget *) { log.push_back("devices"); };
    call.settings = [&](QWidget *) { log.push_back("settings"); };
    call.leave = [&] { log.push_back("leave"); };
    call.extras.push_back({"Share screen", "", stelvane::icons::lucide::screenShare, [&](QWidget *) { log.push_back("share"); }, false, true});
    // Both extras pass an empty second string, yet their rows are expected to have a subtitle.
    call.extras.push_back({"A very long plug-in action label that will not fit in the card at all", "", stelvane::icons::lucide::puzzle,
                           [&](QWidget *) { log.push_back("plugin"); }, true, false});
    auto *card = new CallMenuCard(call, [&] { log.push_back("close"); });
    w.column->addWidget(card);
    w.column->addStretch(1);
    w.show();
    const auto rows = card->rows();
    // Three fixed rows, two extras and Leave make 3 + 2 + 1 = 6. This has to be an assertion that
    // stops the test, because the lines below index up to 5.
    ASSERT_EQ(rows.size(), 6u);
    const char *titles[] = {"Invite", "Devices", "Settings", "Share screen",
                            "A very long plug-in action label that will not fit in the card at all", "Leave"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->title(), titles[i]);
    EXPECT_EQ(rows[3]->subtitle(), "A screen or a window, to everyone here");
    EXPECT_EQ(rows[4]->subtitle(), "A plugin");
    EXPECT_TRUE(rows[4]->danger());
    EXPECT_TRUE(rows[5]->danger());
    // The widget is wider than the visible card by one shadow margin on either side. Without them
    // the card is 270 wide, even with the long label.
    EXPECT_EQ(card->width() - 2 * card->shadowMargin(), 270);

    // No invite action: shown disabled, presses ignored.
    EXPECT_FALSE(rows[0]->hasAction());
    EXPECT_FALSE(rows[0]->isEnabled());
    w.click(rows[0]);
    EXPECT_TRUE(log.empty());
    // The card closes before the action runs.
    w.click(rows[1]);
    w.click(rows[5]);
    // Pressing row 1 adds "close" and "devices", pressing row 5 adds "close" and "leave".
    EXPECT_EQ(log, (std::vector<QString>{"close", "devices", "close", "leave"}));
    EXPECT_EQ(accessibleRoleOf(card), QAccessible::PopupMenu);
    EXPECT_EQ(rows[1]->accessibleName(), "Devices");
    EXPECT_TRUE(card->findChild<QWidget *>("call-menu-rule"));
}

TEST(CallMenu, WithoutExtrasThreeRowsARuleAndLeave) {
    ThemedWindow w;
    auto *card = new CallMenuCard({}, [] {});
    w.column->addWidget(card);
    w.show();
    ASSERT_EQ(card->rows().size(), 4u);
    EXPECT_EQ(card->rows()[3]->title(), "Leave");
    EXPECT_EQ(card->rows()[3]->subtitle(), "Leave voice");
}

} // namespace
