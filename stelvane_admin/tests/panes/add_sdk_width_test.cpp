// The add-a-space place and the overview opened from the home's sidebar:
// their two columns stand side by side once the pane itself, padding and
// all, is wider than 900 (the overview: 960), and one above the other up to
// that width.

#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/panes/pane_parts.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::PanesWindow;
using testing::PanesWorld;

TEST(ConsolePaneWidth, ColumnsStandSideBySideOnceThePaneIsWiderThanTheirBreakpoint) {
    const struct Place {
        const char *key;
        int breakpoint;
    } places[] = {{"admin-place-addSdk", 900}, {"admin-place-overview", 960}};
    for (const Place &place : places) {
        SCOPED_TRACE(place.key);
        registerConsolePanes();
        PanesWorld world;
        PanesWindow ui(true, 1, 1, {1400, 800});
        auto *home = ui.put(new AdminHome(world.home()));
        ui.show();
        home->sidebar()->findChild<QWidget *>(place.key)->findChild<brisomar::BrisomarPressable *>()->activate();
        ui.settle();
        QWidget *pane = home->pane();
        ASSERT_NE(pane, nullptr);
        auto *columns = pane->findChild<WidthColumns *>();
        ASSERT_NE(columns, nullptr);
        const int besides = ui.window.width() - pane->width();
        const int b = place.breakpoint;
        const struct {
            int width;
            bool side;
        } cases[] = {{b, false}, {b + 1, true}, {b + 12, true}, {1100, true}, {700, false}};
        for (const auto &c : cases) {
            ui.window.resize(besides + c.width, 800);
            ui.settle();
            ASSERT_EQ(pane->width(), c.width);
            EXPECT_EQ(columns->sideBySide(), c.side) << c.width;
        }
    }
}

} // namespace
} // namespace stelvane::admin
