/*
 * Takes a real window through MiniWindowSide's "mini" call, on twice, off, then on in full screen,
 * and checks size and answer.
 */
#include "stelvane_admin/mini_window.h"

#include "stelvane_base/testing/wait.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(MiniWindowSide, KeepsTheGeometryShrinksAndGivesItBack)
{
    QWidget window;
    window.setMinimumSize(600, 400);
    window.setGeometry(100, 80, 1100, 720);
    window.show();
    MiniWindowSide side(&window);
    // 340 by 236 lies below the 600 by 400 minimum, so shrinking has to lift that minimum and
    // switching off has to restore it.
    const QVariantMap on{{"on", true}, {"width", 340}, {"height", 236}};
    EXPECT_TRUE(stelvane::testing::waitFor(side.invoke("mini", on)).toBool());
    EXPECT_EQ(window.size(), QSize(340, 236));
    // Asked twice, the first geometry is the one kept.
    EXPECT_TRUE(stelvane::testing::waitFor(side.invoke("mini", on)).toBool());
    stelvane::testing::waitFor(side.invoke("mini", {{"on", false}}));
    EXPECT_EQ(window.geometry(), QRect(100, 80, 1100, 720));
    EXPECT_EQ(window.minimumSize(), QSize(600, 400));

    // Full screen refuses the call and leaves small() false.
    window.showFullScreen();
    EXPECT_FALSE(stelvane::testing::waitFor(side.invoke("mini", on)).toBool());
    EXPECT_FALSE(side.small());
}

} // namespace
} // namespace stelvane::admin
