/*
 * Tests the settings sidebar of a circle as a widget on its own, fed by a struct of inputs with no
 * settings page or circles service behind it. A small fixture builds the circle and the inputs;
 * the widget tests put a new sidebar in a themed window and read back its labels, headings and
 * rows by object name. A pressed row reports through the pick callback into the fixture's list, so
 * the fixture has to outlive the window.
 */
#include "quorvel_screens/circles/settings/circle_settings_sidebar.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace cs = circle_settings;

struct SidebarCase {
    Circle circle;
    std::vector<cs::Section> picked;

    SidebarCase() {
        circle.seed = QString(64, 'c');
        circle.manifest.name = "<b>Night</b> Owls";
        circle.manifest.spaces = {CircleSpace::make("Lounge", 0)};
    }
    // The pick callback holds this, so a case must not be moved or die while a sidebar can still
    // call it. The tests declare the case before the window for that reason: locals are destroyed
    // in reverse order.
    CircleSettingsSidebarInputs inputs(bool owner) {
        CircleSettingsSidebarInputs in;
        in.circle = circle;
        in.selected = cs::Section::roles;
        in.people = 1;
        in.owner = owner;
        // overview, roles: "Circle"; members: "People"; spaces: "Spaces", then
        // "Circle" again after another heading.
        in.shown = {cs::infoOf(cs::Section::overview), cs::infoOf(cs::Section::roles),
                    cs::infoOf(cs::Section::members), cs::infoOf(cs::Section::spaces)};
        in.pick = [this](cs::Section s) { picked.push_back(s); };
        in.leave = [] {};
        in.remove = [] {};
        return in;
    }
};

TEST(CircleSettingsSidebarTest, CountsLine) {
    EXPECT_EQ(circleCountLine(1, 1), "1 space · 1 person");
    EXPECT_EQ(circleCountLine(0, 2), "0 spaces · 2 people");
    EXPECT_EQ(circleCountLine(3, 12), "3 spaces · 12 people");
}

TEST(CircleSettingsSidebarTest, OwnerSeesDeleteMemberDoesNot) {
    SidebarCase c;
    brisomar::testing::Themed ui("dark");
    auto *mine = ui.add(new CircleSettingsSidebar(c.inputs(true)));
    auto *theirs = ui.add(new CircleSettingsSidebar(c.inputs(false)));
    ui.show();
    EXPECT_NE(mine->findChild<QWidget *>("circle-delete"), nullptr);
    EXPECT_NE(mine->findChild<QWidget *>("circle-leave"), nullptr);
    EXPECT_EQ(theirs->findChild<QWidget *>("circle-delete"), nullptr);
    EXPECT_NE(theirs->findChild<QWidget *>("circle-leave"), nullptr);
    EXPECT_EQ(mine->findChild<QLabel *>("circle-settings-counts")->text(), "1 space · 1 person");
    // The name holds tags on purpose. A QLabel left on its automatic format would take them for
    // rich text and draw "Night" in bold.
    auto *name = mine->findChild<QLabel *>("circle-settings-name");
    EXPECT_EQ(name->textFormat(), Qt::PlainText) << "a circle's name is drawn as it stands";
    // Consecutive sections of one group share a heading.
    EXPECT_EQ(mine->headings(), QStringList({"CIRCLE", "PEOPLE", "SPACES"}));
    auto *members = mine->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-members-press");
    ASSERT_NE(members, nullptr);
    members->activate();
    // The press is reported and nothing more: the selected mark comes from the inputs, which still
    // say roles, so members stays unselected below.
    EXPECT_EQ(c.picked, std::vector<cs::Section>({cs::Section::members}));
    EXPECT_TRUE(mine->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-roles-press")->accessibleFacts().selected);
    EXPECT_FALSE(mine->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-members-press")->accessibleFacts().selected);
}

TEST(CircleSettingsSidebarTest, AHeadingThatComesBackIsShownAgain) {
    SidebarCase c;
    brisomar::testing::Themed ui;
    CircleSettingsSidebarInputs in = c.inputs(false);
    in.shown = {cs::infoOf(cs::Section::overview), cs::infoOf(cs::Section::members), cs::infoOf(cs::Section::plugins)};
    auto *bar = ui.add(new CircleSettingsSidebar(in));
    ui.show();
    EXPECT_EQ(bar->headings(), QStringList({"CIRCLE", "PEOPLE", "CIRCLE"}));
}

TEST(CircleSettingsSidebarTest, RetroChromeKeepsTheWrittenCase) {
    SidebarCase c;
    brisomar::testing::Themed ui("dark");
    // A copy is changed, not the theme's own sheet, which is reached through a shared pointer.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*ui.theme_->tokens()->sheet());
    for (brisomar::TokenRule r : brisomar::TokenSheet::parse(
             ":root:root:root:root:root { --app-chrome-style: bevel; }").rules) {
        // The high order, with the repeated :root, lets this rule win over the sheet's own value
        // once sort() has run.
        r.order = 100000;
        sheet->rules.append(r);
    }
    sheet->sort();
    // The sheet is set before the sidebar is built, so its headings are made under the bevel style
    // and keep "Circle" where the other tests see "CIRCLE".
    ui.theme_->setSheet(sheet);
    auto *bar = ui.add(new CircleSettingsSidebar(c.inputs(false)));
    ui.show();
    EXPECT_EQ(bar->headings(), QStringList({"Circle", "People", "Spaces"}));
}

} // namespace
} // namespace quorvel
