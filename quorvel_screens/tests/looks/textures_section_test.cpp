/*
 * Builds the textures section for a stored look and checks which rows it offers, which row carries
 * the check mark and what a press writes back to the state. The look is set before the section is
 * built, so the rows read are those made for that look. Rows are found by object name, and a mark
 * by the row's key with "-check" added.
 */
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_screens/looks/textures_section.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

struct TexturesOf {
    std::unique_ptr<QWidget> section;
    kit::SettingRow *row(const QString &key) const { return section->findChild<kit::SettingRow *>(key); }
    // A row that does not exist gives false too, so a false answer only means "unchecked" once
    // keys() has shown the row to be there.
    bool checked(const QString &key) const { return row(key) && row(key)->findChild<QWidget *>(key + "-check"); }
    QStringList keys() const {
        QStringList out;
        for (auto *r : section->findChildren<kit::SettingRow *>())
            out << r->objectName();
        return out;
    }
    bool says(const QString &words) const {
        for (auto *l : section->findChildren<QLabel *>())
            if (l->text() == words)
                return true;
        return false;
    }
};

TEST(TexturesSection, TheBaseLookThenItsPacksWithTheChosenOneChecked) {
    looks_testing::LookStore s;
    AppState &state = *s.state;
    state.set("look", "sharp");
    TexturesOf sharp{std::unique_ptr<QWidget>(texturesSection(state))};
    EXPECT_EQ(sharp.keys(), QStringList{"pack-none"});
    EXPECT_TRUE(sharp.says("Nobody has made a pack for Sharp yet."));
    EXPECT_TRUE(sharp.checked("pack-none"));

    state.set("look", "mist");
    TexturesOf mist{std::unique_ptr<QWidget>(texturesSection(state))};
    EXPECT_EQ(mist.keys(), (QStringList{"pack-none", "pack-mist", "pack-lamplight"}));
    EXPECT_TRUE(mist.says("What Stelvane is drawn with. Each pack brings its own colours, and is light or dark by itself."));
    EXPECT_EQ(mist.row("pack-none")->row().title, "Stelvane");
    EXPECT_FALSE(mist.checked("pack-none"));
    EXPECT_TRUE(mist.checked("pack-mist"));
    EXPECT_FALSE(mist.checked("pack-lamplight"));

    // Pressing a pack chooses it and drops an own theme; the base row goes
    // back to the plain look.
    CustomTheme::use(state, CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ")));
    ASSERT_TRUE(CustomTheme::used(state));
    // The handler is called directly, without a mouse event, and on the section built while mist
    // was chosen.
    mist.row("pack-lamplight")->row().onPress();
    EXPECT_EQ(state.choice("look", {}), "lamplight");
    EXPECT_FALSE(CustomTheme::used(state));
    mist.row("pack-none")->row().onPress();
    EXPECT_EQ(state.choice("look", {}), "quorvel");
}

TEST(TexturesSection, PressingTheBaseWhileItIsChosenChangesNothing) {
    looks_testing::LookStore s;
    AppState &state = *s.state;
    state.set("look", "quorvel");
    CustomTheme::use(state, CustomTheme::decode(QStringLiteral("QT1AP____Tx6hYYHQx_elNlYQ")));
    TexturesOf plain{std::unique_ptr<QWidget>(texturesSection(state))};
    ASSERT_TRUE(plain.checked("pack-none"));
    // The counter is connected only after the look and the own theme are set, so it counts what
    // the press emits and none of the setup.
    int changes = 0;
    QObject::connect(&state, &AppState::changed, [&] { ++changes; });
    plain.row("pack-none")->row().onPress();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(CustomTheme::used(state)); // the own theme stays
}

} // namespace
} // namespace quorvel
