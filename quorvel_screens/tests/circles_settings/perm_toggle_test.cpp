/*
 * Drives a three-way permission toggle by key presses, direct activation and accessibility
 * queries. The tests put real toggles into a themed window and show it before touching a segment.
 * In the key and tap tests the toggle's callback appends to a local vector, so the checks compare
 * the full sequence of reports, not just a final state.
 */
#include "quorvel_screens/circles/settings/perm_toggle.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(PermTriToggleTest, ArrowKeysStepWithoutWrappingAndFollowTheTextDirection) {
    const struct {
        PermOverride from;
        Qt::Key key;
        bool rtl;
        // Empty means the step would leave the row: Right from allow or Left from deny must report
        // nothing rather than wrap round.
        std::optional<PermOverride> to;
    } cases[] = {
        {PermOverride::inherit, Qt::Key_Right, false, PermOverride::allow},
        {PermOverride::inherit, Qt::Key_Left, false, PermOverride::deny},
        {PermOverride::allow, Qt::Key_Right, false, std::nullopt},
        {PermOverride::deny, Qt::Key_Left, false, std::nullopt},
        {PermOverride::inherit, Qt::Key_Left, true, PermOverride::allow},
        {PermOverride::allow, Qt::Key_Right, true, PermOverride::inherit},
    };
    for (const auto &c : cases) {
        brisomar::testing::Themed ui;
        std::vector<PermOverride> told;
        auto *toggle = ui.add(new PermTriToggle(c.from, [&told](PermOverride v) { told.push_back(v); }, "Write for everyone"));
        // Mirroring swaps the keys' meaning: from inherit, Left gives deny in left-to-right layout
        // but allow in right-to-left.
        toggle->setLayoutDirection(c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui.show();
        // The key is sent to the segment of the starting value, which has to hold the focus first.
        auto *seg = toggle->segment(c.from);
        seg->setFocus(Qt::TabFocusReason);
        QTest::keyClick(seg, c.key);
        if (c.to) {
            EXPECT_EQ(told, std::vector<PermOverride>{*c.to}) << PermTriToggle::nameOf(c.from).toStdString();
        } else {
            EXPECT_TRUE(told.empty()) << PermTriToggle::nameOf(c.from).toStdString();
        }
    }
}

TEST(PermTriToggleTest, TapsReportEvenTheChosenValueUnlessDisabled) {
    brisomar::testing::Themed ui;
    std::vector<PermOverride> told;
    // Both toggles write to the same vector; the extra true disables the second one.
    auto *toggle = ui.add(new PermTriToggle(PermOverride::deny, [&told](PermOverride v) { told.push_back(v); }, "Talk for Helpers"));
    auto *off = ui.add(new PermTriToggle(PermOverride::allow, [&told](PermOverride v) { told.push_back(v); }, "Talk for Helpers", true));
    ui.show();
    toggle->segment(PermOverride::deny)->activate();
    toggle->segment(PermOverride::allow)->activate();
    // Deny was already chosen, yet tapping it is reported, so the callback can't be taken as a
    // sign of change.
    EXPECT_EQ(told, (std::vector<PermOverride>{PermOverride::deny, PermOverride::allow}));
    // Emptied so that the last check sees reports from the disabled toggle alone.
    told.clear();
    off->segment(PermOverride::deny)->activate();
    // Calling step directly shows that the disabled state is honoured there too, not just in key
    // handling. From allow, -1 would otherwise have somewhere to go.
    off->step(-1);
    off->segment(PermOverride::allow)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(off->segment(PermOverride::allow), Qt::Key_Left);
    EXPECT_TRUE(told.empty()) << "a disabled control ignores taps and keys";
    // Segments keep their order from the start edge, with their keys.
    EXPECT_EQ(toggle->segment(PermOverride::deny)->objectName(), "perm-deny");
    EXPECT_LT(toggle->segment(PermOverride::deny)->x(), toggle->segment(PermOverride::allow)->x());
}

TEST(PermTriToggleTest, OneGroupOfExclusiveChoicesForAssistiveTechnology) {
    brisomar::testing::Themed ui;
    auto *toggle = ui.add(new PermTriToggle(PermOverride::inherit, [](PermOverride) {}, "Write for everyone"));
    ui.show();
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->text(QAccessible::Name), "Write for everyone");
    EXPECT_EQ(group->text(QAccessible::Value), "As the circle says");
    // Counting over the three values catches both no selection and a double one, which a look at
    // inherit alone would miss.
    int chosen = 0;
    for (PermOverride v : {PermOverride::deny, PermOverride::inherit, PermOverride::allow}) {
        const auto facts = toggle->segment(v)->accessibleFacts();
        EXPECT_EQ(facts.role, QAccessible::RadioButton);
        if (facts.selected)
            ++chosen;
    }
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(toggle->segment(PermOverride::allow)->semanticLabel(), "Allow, Write for everyone");
}

} // namespace
} // namespace quorvel
