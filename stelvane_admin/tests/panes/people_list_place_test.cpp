// The people place opened from the home's sidebar, with more people than
// the list shows at once: choosing someone far down, or a circle changing
// under the list, leaves the list where the user scrolled it.

#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/panes/people_pane.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_view/lazy_list.h"

#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::PanesWindow;
using testing::PanesWorld;

QString listedId(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

class PeopleListPlace : public ::testing::Test {
protected:
    PanesWorld world;
    PanesWindow ui;
    AdminHome *home = nullptr;

    void SetUp() override {
        registerConsolePanes();
        auto &tea = world.people[world.circles[0].seed];
        for (int i = 0; i < 80; ++i)
            tea.push_back({listedId(i + 1), QStringLiteral("Walker %1").arg(i + 100), false, false, std::nullopt,
                           false, false});
        home = ui.put(new AdminHome(world.home()));
        ui.show();
        auto *place = home->sidebar()->findChild<QWidget *>("admin-place-people");
        ASSERT_NE(place, nullptr);
        place->findChild<brisomar::BrisomarPressable *>()->activate();
        ui.settle();
    }
    stelvane::view::LazyList *list() const { return home->pane()->findChild<stelvane::view::LazyList *>("admin-people-list"); }
    brisomar::BrisomarPressable *row(const QString &id) const {
        QWidget *w = list() ? list()->itemWidget("admin-person-row-" + id) : nullptr;
        return w ? w->findChild<brisomar::BrisomarPressable *>() : nullptr;
    }
};

TEST_F(PeopleListPlace, ChoosingSomeoneFarDownKeepsTheListWhereItWas) {
    ASSERT_NE(list(), nullptr);
    ASSERT_GT(list()->maxOffset(), 600);
    list()->setOffset(600);
    ui.settle();
    // The first row in view, from the top of the viewport down.
    QString pick;
    for (int i = 0; i < 80 && pick.isEmpty(); ++i)
        if (auto *r = row(listedId(i + 1)); r && r->isVisible() && r->mapTo(list()->viewport(), QPoint()).y() >= 0)
            pick = listedId(i + 1);
    ASSERT_FALSE(pick.isEmpty());
    row(pick)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row(pick), Qt::Key_Space);
    ui.settle();

    auto *pane = qobject_cast<PeoplePane *>(home->pane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->chosen(), pick);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->offset(), 600);
    ASSERT_NE(row(pick), nullptr);
    EXPECT_TRUE(row(pick)->isVisible());
    EXPECT_TRUE(row(pick)->hasFocus()) << "the pressed row keeps the keyboard's place";

    // A circle's change (a new manifest, say) comes as new circles, as the
    // circles service's signal gives them.
    pane->setCircles(managedCircles(world.sources));
    ui.settle();
    EXPECT_EQ(list()->offset(), 600);
}

TEST_F(PeopleListPlace, TheFindFieldsSearchIconIs16) {
    auto *find = home->pane()->findChild<brisomar::BrisomarInput *>("admin-people-find");
    ASSERT_NE(find, nullptr);
    auto *icon = find->findChild<brisomar::AppIcon *>("brisomar-input-icon-art");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(16, 16));
}

} // namespace
} // namespace stelvane::admin
