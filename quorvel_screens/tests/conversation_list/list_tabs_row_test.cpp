// The filter menu's rows and what their presses store, the line under the
// tabs row, and the tab menu's title.

#include "quorvel_screens/conversation_list/list_tabs_row.h"

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

using Flags = QList<std::pair<QString, bool>>;

// Builds two kinds with fixed counts, 3 for sales and 0 for bills, plus 5 for the others, so the
// number in a described row tells which group it came from. The zero also lets the cases show that
// a group with nothing in it still gets its row.
FilterFacts twoKinds(bool salesShown, bool billsShown, bool othersShown, int held) {
    FilterFacts f;
    f.kinds = {FilterGroup{QStringLiteral("sales"), QStringLiteral("Sales"), QStringLiteral("ticket"), salesShown, 3},
               FilterGroup{QStringLiteral("bills"), QStringLiteral("Bills"), QStringLiteral("receipt"), billsShown, 0}};
    f.othersShown = othersShown;
    f.othersCount = 5;
    f.held = held;
    return f;
}

// Flattens a row into one string: key, semantic, mark and count, then the flags in a fixed order,
// each added when set. The expected strings in the tests depend on that order. A sales row that is
// shown comes out as "filter-row-filter_sales|Sales, shown|check|3|stays".
QString describe(const ListChoice &c) {
    QString out = c.key + u'|' + c.semantic + u'|';
    // The mark has three outcomes: no value gives "-", true gives "check" and false gives "room".
    // The optional is tested before it is dereferenced.
    out += c.checked ? (*c.checked ? QStringLiteral("check") : QStringLiteral("room")) : QStringLiteral("-");
    out += u'|' + QString::number(c.count);
    out += c.ruleBefore ? QStringLiteral("|rule") : QString();
    out += c.dim ? QStringLiteral("|dim") : QString();
    out += c.staysOpen ? QStringLiteral("|stays") : QString();
    out += c.chevron ? QStringLiteral("|chevron") : QString();
    return out;
}

QStringList describeAll(const QList<ListChoice> &rows) {
    QStringList out;
    for (const ListChoice &c : rows)
        out << describe(c);
    return out;
}

// Compares whole lists of rows, so the order is checked along with the content: "all" first, then
// the others, then the kinds in the order of the facts, and the held row last.
TEST(ListFilterRows, RowsByKindsAndHeld) {
    struct Case {
        const char *name;
        FilterFacts facts;
        QStringList rows;
    };
    // This form of the held row has no "rule" because nothing stands above it. The case with kinds
    // spells the row out again with "rule" in it.
    const QString held2 = QStringLiteral("humancheck-held-filter|2 held for a human check. Show them.|-|2|chevron");
    const QList<Case> cases = {
        {"nothing to filter", FilterFacts{}, {}},
        {"only held, no rule", FilterFacts{{}, true, 0, 2}, {held2}},
        {"kinds, one hidden, and held",
         twoKinds(true, false, true, 2),
         {QStringLiteral("filter-row-all|All|room|0|stays"),
          QStringLiteral("filter-row-filter_other|Personal & other, shown|check|5|rule|stays"),
          QStringLiteral("filter-row-filter_sales|Sales, shown|check|3|stays"),
          QStringLiteral("filter-row-filter_bills|Bills, hidden|room|0|dim|stays"),
          QStringLiteral("humancheck-held-filter|2 held for a human check. Show them.|-|2|rule|chevron")}},
        {"everything shown, nothing held",
         twoKinds(true, true, true, 0),
         {QStringLiteral("filter-row-all|All, shown|check|0|stays"),
          QStringLiteral("filter-row-filter_other|Personal & other, shown|check|5|rule|stays"),
          QStringLiteral("filter-row-filter_sales|Sales, shown|check|3|stays"),
          QStringLiteral("filter-row-filter_bills|Bills, shown|check|0|stays")}},
    };
    // Both callbacks are left empty, as no row is pressed here. Joining the rows into one string
    // makes a mismatch print the full list.
    for (const Case &c : cases)
        EXPECT_EQ(describeAll(filterRows(c.facts, {}, {})).join(u'\n').toStdString(), c.rows.join(u'\n').toStdString())
            << c.name;
}

// Presses the first row and looks at what it hands to the store callback. The new value is false
// when every flag was true, and true as soon as one was false.
TEST(ListFilterRows, AllHidesEverythingOnlyWhenEverythingIsShown) {
    struct Case {
        bool sales, bills, others;
        bool to; // what every flag is set to
    };
    for (const Case &c : {Case{true, true, true, false}, Case{true, false, true, true}, Case{true, true, false, true},
                          Case{false, false, false, true}}) {
        // Starts empty for each case, so a press that stores nothing fails against the three
        // expected flags.
        Flags stored;
        const QList<ListChoice> rows = filterRows(twoKinds(c.sales, c.bills, c.others, 0),
                                                  [&stored](Flags f) { stored = f; }, {});
        // Stops the test before rows[0] is read from an empty list.
        ASSERT_FALSE(rows.isEmpty());
        rows[0].choose();
        // List equality goes by position, so the order counts: the kinds first and filter_other
        // last, although the row of the others is drawn above the kinds.
        const Flags want{{QStringLiteral("filter_sales"), c.to},
                         {QStringLiteral("filter_bills"), c.to},
                         {QStringLiteral("filter_other"), c.to}};
        EXPECT_EQ(stored, want) << c.sales << c.bills << c.others;
    }
    // A group's row flips only its own flag; the held row opens the held chats.
    Flags stored;
    int opened = 0;
    // With one held chat the rows are all, others, sales, bills, held, at indexes 0 to 4.
    const QList<ListChoice> rows =
        filterRows(twoKinds(true, false, true, 1), [&stored](Flags f) { stored = f; }, [&opened] { ++opened; });
    // Bills starts hidden, so its press stores true. The callback gets a list with that single
    // flag, not the state of the whole filter.
    rows[3].choose();
    EXPECT_EQ(stored, (Flags{{QStringLiteral("filter_bills"), true}}));
    // The others start shown, so this press stores false. The assignment in the callback replaces
    // the earlier value, so nothing of the bills press remains.
    rows[1].choose();
    EXPECT_EQ(stored, (Flags{{QStringLiteral("filter_other"), false}}));
    // The held row goes through the second callback, which is counted to show that one press opens
    // once.
    rows.last().choose();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(rows.last().staysOpen);
}

TEST(ListFilterLine, ShownOnHiddenAndOnAKindsTabOnly) {
    // The key is what ties a tab to a kind here, so the other fields keep their defaults.
    PluginSection sales;
    sales.section.key = QStringLiteral("sales");
    const QList<PluginSection> kinds{sales};
    struct Case {
        std::optional<QString> tab;
        std::optional<QString> line;
    };
    const QList<Case> cases = {
        {std::nullopt, std::nullopt},
        {circlesTab, std::nullopt},
        {QStringLiteral("*inbox-fake"), std::nullopt},
        {QStringLiteral("bills"), std::nullopt}, // a section that is no kind
        {ListPlugins::hiddenTab, QStringLiteral("Hidden by the filter")},
        {QStringLiteral("sales"), QStringLiteral("Only Sales")},
    };
    // Runs the two functions as a chain: the first judges the tab against the kinds, and its
    // answer goes into the second. The label "Sales" is passed for every tab, so the empty results
    // show that a label alone does not bring up the line.
    for (const Case &c : cases) {
        const bool active = filterActive(c.tab, kinds);
        EXPECT_EQ(filterLineText(c.tab, active, QStringLiteral("Sales")), c.line) << c.tab.value_or("main").toStdString();
    }
}

TEST(ListTabMenu, TitleAndTheTabUnderThePointer) {
    EXPECT_EQ(tabMenuTitle(QStringLiteral("Messages"), 3).toStdString(), "Messages · 3 unread");
    EXPECT_EQ(tabMenuTitle(QStringLiteral("Fake"), 0).toStdString(), "Fake · nothing unread");
    // One extra tab next to the main one makes two tabs. The main tab has no key, which is why the
    // press at 0 gives nullopt.
    SectionTabsModel m;
    m.extras = {ListTabExtra{2, QStringLiteral("circle-dot"), circlesTab, QStringLiteral("Circles")}};
    // "Messages" and "Circles" on 200 px: a press at the very right edge picks the last tab.
    EXPECT_EQ(m.keyAt(0, 200), std::nullopt);
    EXPECT_EQ(m.keyAt(199.9, 200), circlesTab);
    // With 100 px for each tab, 200 and 260 would both divide to index 2, one past the last tab,
    // yet the last key is expected. A press on or beyond the edge therefore has to be held to the
    // last index.
    EXPECT_EQ(m.keyAt(200, 200), circlesTab);
    EXPECT_EQ(m.keyAt(260, 200), circlesTab);
}

} // namespace
} // namespace quorvel::conversation_list
