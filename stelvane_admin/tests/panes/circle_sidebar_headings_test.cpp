// The group headings of a circle's settings sidebar, opened in the console's
// circle pane from the sidebar, stand inset by a space step at both sides, so
// their words start where the section rows' icons start, in either direction.
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/panes/register_panes.h"

#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "stelvane_base/testing/wait.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>

#include <cmath>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::PanesWorld;
using testing::ShotLook;

// The circle pane's settings page, on a circles service of its own that holds
// the world's circles; the service goes with owner.
void settingsPagesOn(PanesWorld &w, QObject *owner) {
    auto *circles = new quorvel::Circles;
    circles->setParent(owner);
    for (const quorvel::Circle &c : w.circles)
        quorvel::CirclesTestAccess::put(*circles, c);
    quorvel::CirclesTestAccess::signAs(*circles, w.me.signer);
    QPointer<quorvel::Circles> kept(circles);
    w.screens->circleSettings = [kept, &w](const QString &seed) -> QWidget * {
        if (!kept)
            return nullptr;
        quorvel::circle_settings::CircleSettingsServices s;
        s.circles = kept;
        s.siteHost = QStringLiteral("quorvel.net");
        const auto people = w.people;
        s.people = [people](const quorvel::Circle &c) {
            const auto it = people.find(c.seed);
            return it == people.end() ? std::vector<quorvel::CirclePerson>{} : it->second;
        };
        return new quorvel::CircleSettingsPage(seed, s, quorvel::circle_settings::Section::overview, true);
    };
}

// Opens the settings of the Chess circle (run by Cyd, the user an admin)
// from the console's sidebar and waits for its group headings.
QList<QLabel *> openChessSidebar(AppShot &ui, PanesWorld &world, QWidget **overviewRow) {
    const QString seed = world.circles[1].seed;
    brisomar::BrisomarPressable *place = nullptr;
    stelvane::testing::pumpUntil([&] {
        ui.settle();
        if (QWidget *row = ui.window.findChild<QWidget *>("admin-place-circle-" + seed))
            place = row->findChild<brisomar::BrisomarPressable *>();
        return place && place->isVisible();
    });
    if (!place)
        return {};
    place->activate();
    QList<QLabel *> headings;
    QWidget *row = nullptr;
    stelvane::testing::pumpUntil([&] {
        ui.settle();
        headings.clear();
        for (QLabel *h : ui.window.findChildren<QLabel *>(QStringLiteral("circle-settings-group")))
            if (h->isVisible())
                headings << h;
        row = ui.window.findChild<QWidget *>(QStringLiteral("circle-settings-tab-overview"));
        return !headings.isEmpty() && row && row->isVisible();
    });
    if (overviewRow)
        *overviewRow = row;
    return headings;
}

TEST(CircleSidebarHeadings, WordsStartWithTheRowsIcons) {
    registerConsolePanes();
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        PanesWorld world;
        auto *owner = new QObject;
        settingsPagesOn(world, owner);
        AppShot ui(ShotLook{QStringLiteral("dark"), 1, 100, rtl, {1280, 720}});
        auto *home = ui.put(new AdminHome(world.home()));
        owner->setParent(home);
        ui.show();
        QWidget *row = nullptr;
        const QList<QLabel *> headings = openChessSidebar(ui, world, &row);
        ASSERT_FALSE(headings.isEmpty());
        ASSERT_NE(row, nullptr);
        const int step = int(std::lround(ui.tokens()->space(3)));
        const QPoint rowAt = row->mapTo(&ui.window, QPoint(0, 0));
        const int iconStart = rtl ? rowAt.x() + row->width() - step : rowAt.x() + step;
        for (QLabel *h : headings) {
            SCOPED_TRACE(h->text().toStdString());
            const QRect words = h->contentsRect();
            const QPoint at = h->mapTo(&ui.window, QPoint(0, 0));
            const int wordsStart = rtl ? at.x() + words.x() + words.width() : at.x() + words.x();
            EXPECT_EQ(wordsStart, iconStart);
            EXPECT_EQ(words.x(), step);
            EXPECT_EQ(h->width() - words.x() - words.width(), step);
        }
    }
}

// Assistive technology hears each group heading as a heading, by its name as
// written, while the page draws it in capitals.
TEST(CircleSidebarHeadings, AreAnnouncedAsHeadingsByTheirWrittenNames) {
    registerConsolePanes();
    PanesWorld world;
    auto *owner = new QObject;
    settingsPagesOn(world, owner);
    AppShot ui(ShotLook{QStringLiteral("dark"), 1, 100, false, {1280, 720}});
    auto *home = ui.put(new AdminHome(world.home()));
    owner->setParent(home);
    ui.show();
    const QList<QLabel *> headings = openChessSidebar(ui, world, nullptr);
    ASSERT_FALSE(headings.isEmpty());
    for (QLabel *h : headings) {
        SCOPED_TRACE(h->text().toStdString());
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(h);
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->role(), QAccessible::Heading);
        const QString name = said->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(name.toUpper().toStdString(), h->text().toStdString());
        EXPECT_NE(name.toStdString(), h->text().toStdString()) << "announced in the drawn capitals";
    }
}

} // namespace
} // namespace stelvane::admin
