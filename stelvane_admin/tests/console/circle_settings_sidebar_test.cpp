/*
 * Builds the circle settings sidebar from plain inputs and checks its counts line, group headings,
 * buttons and section presses. SidebarCase supplies one circle with a known owner, and each test
 * varies only the viewer's id or the theme. Presses come back through a callback that records
 * section names in the case.
 */
#include "stelvane_admin/circle_settings_sidebar.h"

#include "../common/console_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_icons/src/icon_data.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::ConsoleWindow;
namespace lucide = stelvane::icons::lucide;

struct SidebarCase {
    crypto::NetKeys owner = crypto::NetKeys::generate();
    quorvel::Circle circle;
    std::vector<QString> opened;

    SidebarCase() {
        circle.seed = QString(64, 'c');
        circle.manifest.name = "Night Owls";
        circle.manifest.owner = crypto::NetCrypto::hex(owner.publicKey());
        circle.manifest.spaces = {quorvel::CircleSpace::make("Lounge", 0)};
    }
    // The viewer's id decides what is offered, and nullopt means nobody is signed in. The callback
    // keeps a pointer to this case, so the case must outlive the sidebar.
    CircleSettingsSidebarInputs inputs(std::optional<QString> me) {
        CircleSettingsSidebarInputs in;
        in.circle = circle;
        in.open = "roles";
        in.people = 1;
        in.me = me;
        in.shown = {{"overview", "Overview", lucide::layoutGrid, "blue", "Circle"},
                    {"roles", "Roles", lucide::users, "purple", "Circle"},
                    {"members", "Members", lucide::users, "green", "People"}};
        in.openSection = [this](const CircleSettingsSection &s) { opened.push_back(s.name); };
        in.leave = [] {};
        in.remove = [] {};
        return in;
    }
};

// Only a count of exactly one takes the singular, so zero reads "0 spaces".
TEST(CircleSettingsSidebarTest, CountsLine) {
    EXPECT_EQ(circleCountLine(1, 1), "1 space · 1 person");
    EXPECT_EQ(circleCountLine(0, 2), "0 spaces · 2 people");
    EXPECT_EQ(circleCountLine(3, 12), "3 spaces · 12 people");
}

TEST(CircleSettingsSidebarTest, OwnerSeesDeleteMemberDoesNot) {
    SidebarCase c;
    ConsoleWindow w("dark", 1, {300, 600});
    // This viewer's id is derived from the key in the manifest's owner field, which is what brings
    // up the delete button.
    auto *mine = w.add(new CircleSettingsSidebar(c.inputs(crypto::NetCrypto::idOf(c.owner.publicKey()))));
    auto *theirs = w.add(new CircleSettingsSidebar(c.inputs(QString(32, 'f'))));
    w.show();
    EXPECT_NE(mine->findChild<QWidget *>("circle-delete"), nullptr);
    EXPECT_NE(mine->findChild<QWidget *>("circle-leave"), nullptr);
    EXPECT_EQ(theirs->findChild<QWidget *>("circle-delete"), nullptr);
    EXPECT_NE(theirs->findChild<QWidget *>("circle-leave"), nullptr);
    EXPECT_EQ(mine->findChild<AdminText *>("circle-settings-counts")->text(), "1 space · 1 person");
    // Consecutive sections of one group share a heading.
    EXPECT_EQ(mine->headings(), QStringList({"CIRCLE", "PEOPLE"}));
    auto *members = mine->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-members-press");
    ASSERT_NE(members, nullptr);
    members->activate();
    EXPECT_EQ(c.opened, std::vector<QString>({"members"}));
    EXPECT_TRUE(mine->findChild<brisomar::BrisomarPressable *>("circle-settings-tab-roles-press")->accessibleFacts().selected);
}

TEST(CircleSettingsSidebarTest, RetroChromeKeepsTheWrittenCase) {
    SidebarCase c;
    ConsoleWindow w("dark", 1, {300, 600});
    // A copy, so the rule added below doesn't change the sheet the theme already holds.
    auto sheet = std::make_shared<brisomar::TokenSheet>(*w.theme_->tokens()->sheet());
    for (brisomar::TokenRule r : brisomar::TokenSheet::parse(
             ":root:root:root:root:root[data-theme-preset='blueprint'] { --app-chrome-style: bevel; }").rules) {
        // A high order places the added rule after the sheet's own, so that it wins.
        r.order = 100000;
        sheet->rules.append(r);
    }
    // The rule was appended at the end, so the sheet is sorted again before the theme takes it.
    sheet->sort();
    w.theme_->setSheet(sheet);
    auto *bar = w.add(new CircleSettingsSidebar(c.inputs(std::nullopt)));
    w.show();
    // With the bevel chrome style the group names stay as written; the test above gets "CIRCLE"
    // and "PEOPLE" from the same sections.
    EXPECT_EQ(bar->headings(), QStringList({"Circle", "People"}));
}

} // namespace
} // namespace stelvane::admin
