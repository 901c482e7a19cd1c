/*
 * Covers the row of tabs over the message list and the short count text. The model puts a main tab
 * first, then the plugin sections, then the extras, and that order decides both the spoken labels
 * and which key a pointer position gives.
 */
#include "quorvel_messaging/plugins/list_controls.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(ListControls, TabsCountsAndThePointerRule) {
    ListSection bills;
    bills.key = "xbills0paid";
    bills.label = "Bills";
    bills.icon = "receipt";
    ListSection spam;
    spam.key = "spam";
    spam.label = "Spam";
    spam.icon = "shield";
    SectionTabsModel tabs;
    tabs.sections = {PluginSection{nullptr, bills}, PluginSection{nullptr, spam}};
    tabs.counts = {{"xbills0paid", 3}, {"spam", 0}};
    tabs.extras = {ListTabExtra{5, "users", "*circles", "Circles"}};
    const auto options = tabs.options();
    // One main tab, two sections and one extra; the indexes and the 100 wide tabs below rest on
    // this total.
    ASSERT_EQ(options.size(), 4);
    QStringList labels;
    for (const auto &o : options)
        labels << o.semanticLabel();
    EXPECT_EQ(labels.join(" | ").toStdString(), "Messages | Bills, 3 | Spam | Circles, 5");
    EXPECT_FALSE(options[2].showsCount()); // a count of 0 shows no number
    EXPECT_EQ(tabs.selectedValue().toStdString(), "");

    // Four tabs across 400: 0-99 the main tab (none), 100-199 Bills, ..., clamped at the ends.
    EXPECT_FALSE(tabs.keyAt(50, 400));
    EXPECT_EQ(tabs.keyAt(100, 400).value_or("none").toStdString(), "xbills0paid");
    // 399.9 / 100 is 3.999, which is cut down to index 3, the last tab.
    EXPECT_EQ(tabs.keyAt(399.9, 400).value_or("none").toStdString(), "*circles");
    EXPECT_EQ(tabs.keyAt(1000, 400).value_or("none").toStdString(), "*circles");
    // Clamped to index 0, the main tab, which has no key.
    EXPECT_FALSE(tabs.keyAt(-5, 400));
}

TEST(ListControls, DialupCountText) {
    // 99 and 100 stand on either side of the cap.
    const struct {
        int count;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {99, "99"}, {100, "99+"}, {12345, "99+"}};
    for (const auto &c : cases)
        EXPECT_EQ(dialupCountText(c.count).toStdString(), c.text) << c.count;
}
