/*
 * Shows a HangoutScreen for two spaces over the same services, one that the textedSpace hook turns
 * down and one that it accepts, and looks for the button by its object name. A click must reach
 * the textedPeople hook with the right space, and the page that the hook builds must end up inside
 * the enclosing Navigator.
 */
#include "quorvel_messaging/ui/space/hangout_screen.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::hangout_screen {
namespace {

// "People by text" shows only for a space carried by text, and pushes the
// page the root hands in.
TEST(HangoutScreenTexted, PeopleByTextPushesTheRootsPageForATextedSpace) {
    const VoiceChannel texted = VoiceChannel::make(QStringLiteral("Allotment"), SpaceKind(SpaceKind::Text), {});
    const VoiceChannel plain = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Text), {});
    QStringList asked;
    SpaceServices s;
    // Both hooks hold locals by reference. Those locals are declared before nav, so they are still
    // alive when nav goes at the end of the test.
    s.textedSpace = [&](const VoiceChannel &space) { return space.name == texted.name; };
    s.textedPeople = [&](const VoiceChannel &space) -> QWidget * {
        asked << space.name;
        auto *page = new QLabel(QStringLiteral("people"));
        page->setObjectName(QStringLiteral("texted-page"));
        return page;
    };
    auto *first = new QWidget;
    stelvane::view::Navigator nav(first);
    nav.resize(420, 640);
    nav.show();

    auto *other = new HangoutScreen(s, plain);
    EXPECT_EQ(other->findChild<QAbstractButton *>(QStringLiteral("space-texted-people")), nullptr);
    // This screen was never pushed and has no parent, so the test deletes it by hand.
    delete other;

    auto *page = new HangoutScreen(s, texted);
    nav.push(page);
    auto *button = page->findChild<QAbstractButton *>(QStringLiteral("space-texted-people"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName().isEmpty() ? button->toolTip() : button->accessibleName(),
              QStringLiteral("People by text"));
    button->click();
    EXPECT_EQ(asked, QStringList{texted.name});
    // The hook has run by the time click() returns, but the page gets up to two seconds to turn up
    // under the navigator.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return nav.findChild<QWidget *>(QStringLiteral("texted-page")) != nullptr; }, 2000));
}

} // namespace
} // namespace quorvel::hangout_screen
