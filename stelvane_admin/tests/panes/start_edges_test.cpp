// The chosen row of a list beside the sidebar (a circle's space in its Chats
// tab, a person in the people pane) carries its coloured edge on the start
// side: the left in left to right, the right in right to left. Reached from
// the console's root, by the sidebar and the rows, as the user goes.
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/panes/register_panes.h"

#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "stelvane_base/testing/wait.h"

#include <QImage>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::PanesWorld;
using testing::ShotLook;

brisomar::BrisomarPressable *edgePressOf(QWidget *root, const QString &key) {
    QWidget *w = root->findChild<QWidget *>(key);
    if (!w)
        return nullptr;
    if (auto *p = qobject_cast<brisomar::BrisomarPressable *>(w))
        return p;
    return w->findChild<brisomar::BrisomarPressable *>();
}

// Presses the row of that key and lets the console settle; false when the
// row is not there.
bool pressRow(AppShot &ui, const QString &key) {
    brisomar::BrisomarPressable *p = nullptr;
    stelvane::testing::pumpUntil([&] {
        ui.settle();
        p = edgePressOf(&ui.window, key);
        return p && p->isVisible();
    });
    if (!p)
        return false;
    p->activate();
    ui.settle();
    return true;
}

// The colour of the row's own picture at (x, middle).
QColor edgeColumn(QWidget *row, int x) {
    const QImage img = row->grab().toImage();
    return img.pixelColor(x, img.height() / 2);
}

bool sameInk(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

struct EdgeCase {
    const char *name;
    bool rtl;
};

const EdgeCase kEdgeCases[] = {{"left to right", false}, {"right to left", true}};

// The chosen row's edge, 2 wide, lies on the start side only.
void expectStartEdge(QWidget *row, const QColor &ink, bool rtl) {
    ASSERT_GT(row->width(), 8);
    const int start = rtl ? row->width() - 1 : 0;
    const int end = rtl ? 0 : row->width() - 1;
    EXPECT_TRUE(sameInk(edgeColumn(row, start), ink)) << edgeColumn(row, start).name().toStdString();
    EXPECT_TRUE(sameInk(edgeColumn(row, rtl ? start - 1 : start + 1), ink));
    EXPECT_FALSE(sameInk(edgeColumn(row, end), ink)) << edgeColumn(row, end).name().toStdString();
}

TEST(PaneStartEdges, ShownSpaceInACirclesChats) {
    registerConsolePanes();
    for (const EdgeCase &c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        PanesWorld world;
        AppShot ui(ShotLook{QStringLiteral("dark"), 1, 100, c.rtl, {1100, 640}});
        ui.put(new AdminHome(world.home()));
        ui.show();
        const quorvel::Circle &circle = world.circles[0];
        ASSERT_TRUE(pressRow(ui, "admin-place-circle-" + circle.seed));
        brisomar::BrisomarSegmentedControl *tabs = nullptr;
        stelvane::testing::pumpUntil([&] {
            ui.settle();
            tabs = ui.window.findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs");
            return tabs && tabs->isVisible();
        });
        ASSERT_NE(tabs, nullptr);
        tabs->segment(1)->activate(); // "Chats"
        ui.settle();
        const QString first = circle.channels().front().seed;
        QWidget *row = nullptr;
        stelvane::testing::pumpUntil([&] {
            ui.settle();
            row = edgePressOf(&ui.window, "admin-circle-space-" + first);
            return row && row->isVisible();
        });
        ASSERT_NE(row, nullptr);
        expectStartEdge(row, adminInk(*ui.tokens(), QColor(0xC9A6F5)), c.rtl);
    }
}

TEST(PaneStartEdges, ChosenPersonInThePeoplePane) {
    registerConsolePanes();
    for (const EdgeCase &c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        PanesWorld world;
        AppShot ui(ShotLook{QStringLiteral("dark"), 1, 100, c.rtl, {1100, 640}});
        ui.put(new AdminHome(world.home()));
        ui.show();
        ASSERT_TRUE(pressRow(ui, QStringLiteral("admin-place-people")));
        const QString key = "admin-person-row-" + world.bob.id();
        ASSERT_TRUE(pressRow(ui, key));
        QWidget *row = nullptr;
        stelvane::testing::pumpUntil([&] {
            ui.settle();
            row = edgePressOf(&ui.window, key);
            return row && row->isVisible() && ui.window.findChild<QWidget *>("admin-person-" + world.bob.id());
        });
        ASSERT_NE(row, nullptr);
        expectStartEdge(row, adminInk(*ui.tokens(), QColor(0x8FC1E3)), c.rtl);
    }
}

} // namespace
} // namespace stelvane::admin
