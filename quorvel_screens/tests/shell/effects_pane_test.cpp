// The message effects pane on its section page: the switch and the effect
// previews played over the page.
#include "brisomar/src/components/switch.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/effects/effect_layer.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/settings/own_sections.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "stelvane_base/testing/wait.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::settings_screens {
namespace {

// Opens the effects section on a real page and drives it as a user would: it counts the rows,
// presses one and clicks the switch. effectsSectionOf finds the section by id, and the page's
// model works on an AppState local to the test, so the switch's result is read straight from that
// state. The effect and the switch are both waited for with pumpUntil, since their results may
// come after the press returns.
SettingsSection effectsSectionOf() {
    for (const SettingsSection &s : settings_panes::ownSections())
        if (s.id == u"effects")
            return s;
    ADD_FAILURE() << "no effects section";
    return {};
}

TEST(EffectsPane, EveryEffectWithItsWordsAndATapPlaysItOverThePage) {
    AppState state;
    SettingsServices services;
    services.state = &state;
    SettingsModel model(services);
    brisomar::testing::Themed ui;
    ui.column->setContentsMargins(0, 0, 0, 0);
    auto *page = ui.add(new SectionPage(effectsSectionOf(), &model, std::nullopt));
    ui.window.resize(420, 900);
    ui.show();
    ASSERT_TRUE(page->effectLayer());
    EXPECT_EQ(page->effectLayer()->parentWidget(), page->scroll());
    auto rows = page->findChildren<kit::SettingRow *>();
    int effectRows = 0;
    // startsWith gives a bool, which adds 0 or 1. The dash in the prefix keeps names such as
    // effects-on-switch out of the sum.
    for (auto *r : rows)
        effectRows += r->objectName().startsWith(u"effect-");
    EXPECT_EQ(effectRows, 20);
    auto *balloons = page->findChild<kit::SettingRow *>(QStringLiteral("effect-balloons"));
    ASSERT_TRUE(balloons);
    EXPECT_EQ(balloons->row().subtitle, QStringLiteral("\"happy birthday\", \"happy bday\"  🎂 🎈 🥳"));

    auto *snow = page->findChild<kit::SettingRow *>(QStringLiteral("effect-snow"));
    ASSERT_TRUE(snow && snow->row().onPress);
    snow->row().onPress();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->effectLayer()->effect().has_value(); }));
    EXPECT_EQ(page->effectLayer()->effect(), effects::ScreenEffect::snow);
    EXPECT_EQ(page->effectLayer()->text(), QStringLiteral("Snow"));

    // The state must start on, so that one click turns it off. If it were off from the start, the
    // wait below would pass without the switch doing anything.
    EXPECT_TRUE(state.effects());
    auto *sw = page->findChild<brisomar::BrisomarSwitch *>(QStringLiteral("effects-on-switch"));
    ASSERT_TRUE(sw);
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !state.effects(); }, 2000));
}

} // namespace
} // namespace quorvel::settings_screens
