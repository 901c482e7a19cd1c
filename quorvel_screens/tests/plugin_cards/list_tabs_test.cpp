/*
 * Checks the row of list tabs and the filter button with its count badge. A SectionTabs is built
 * from a model and two callbacks, and clicks, a long press and an arrow key are turned into select
 * or menu calls carrying the tab's key, or none for the main tab. The test logs those calls in one
 * list, so their order counts as well.
 */
#include "quorvel_screens/plugins/cards/list_tabs.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

PluginSection tabSection(const QString &key, const QString &label)
{
    PluginSection s;
    s.section.key = key;
    s.section.label = label;
    s.section.icon = "receipt";
    return s;
}

} // namespace

TEST(SectionTabsControl, CountsLabelsPickAndMenuByPointerAndKeys) {
    SectionTabsModel m;
    m.sections = {tabSection("bills", "Bills"), tabSection("codes", "Codes"), tabSection("promo", "Sales")};
    // A count of 0 and a missing count both leave the label without a number, as for Codes and
    // Sales.
    m.counts = {{"bills", 3}, {"codes", 0}};
    m.extras = {ListTabExtra{7, "users", "circles", "Circles"}};
    QStringList heard;
    SectionTabs tabs(m, [&](std::optional<QString> k) { heard << "select:" + k.value_or("none"); },
                     [&](std::optional<QString> k) { heard << "menu:" + k.value_or("none"); });
    // Five tabs share 500 pixels, 100 each, so x = 150 is the second tab and 450 the fifth.
    tabs.resize(500, 40);
    tabs.show();
    QStringList labels;
    for (const ListTabOption &o : tabs.options())
        labels << o.semanticLabel();
    EXPECT_EQ(labels.join("|").toStdString(), "Messages|Bills, 3|Codes|Sales|Circles, 7");

    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(150, 20)); // the second of five
    QTest::mouseClick(&tabs, Qt::RightButton, {}, QPoint(450, 20));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(10, 20));
    // a long press on the main tab opens its menu, with none
    QTest::mousePress(&tabs, Qt::LeftButton, {}, QPoint(10, 20));
    // Held long enough to count as a long press; the release must then add no select of its own.
    QTest::qWait(600);
    QTest::mouseRelease(&tabs, Qt::LeftButton, {}, QPoint(10, 20));
    tabs.setFocus();
    QTest::keyClick(&tabs, Qt::Key_Left); // wraps to the last
    EXPECT_EQ(heard.join(" ").toStdString(), "select:bills menu:circles select:none menu:none select:circles");

    // right to left: the first tab stands at the right
    heard.clear();
    tabs.setLayoutDirection(Qt::RightToLeft);
    QTest::mouseClick(&tabs, Qt::RightButton, {}, QPoint(490, 20));
    // Mirrored, the second tab covers 300 to 400.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(350, 20));
    EXPECT_EQ(heard.join(" ").toStdString(), "menu:none select:bills");
}

TEST(FilterButtonControl, TipAndLabelNameTheHiddenCount) {
    FilterButton none(0, {}, false);
    EXPECT_EQ(none.toolTip().toStdString(), "Filter");
    EXPECT_EQ(none.accessibleName().toStdString(), "Filter");
    FilterButton some(12, {}, true);
    // The tip sets the count off with a dot and the accessible name with a comma; with 0 hidden
    // neither mentions a count.
    EXPECT_EQ(some.toolTip().toStdString(), "Filter · 12 hidden");
    EXPECT_EQ(some.accessibleName().toStdString(), "Filter, 12 hidden");
    DialupCount badge(99);
    EXPECT_EQ(badge.text().toStdString(), "99");
    // 99 still fits as it is; 100 is shown as 99+.
    badge.setCount(100);
    EXPECT_EQ(badge.text().toStdString(), "99+");
    EXPECT_GE(badge.sizeHint().height(), 18);
    EXPECT_GE(badge.sizeHint().width(), 18);
}
