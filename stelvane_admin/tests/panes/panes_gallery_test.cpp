// Renders every pane of the console from a fixture through the console's
// real root and look to PNG files for people to look at, in every gallery
// look (light and dark, 1x and 2x, 150 % text, right to left).
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/overview_pane.h"
#include "stelvane_admin/panes/people_pane.h"
#include "stelvane_admin/panes/sdk_panes.h"
#include "stelvane_admin/panes/space_pane.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/panes/register_panes.h"

#include "stelvane_admin/tests/common/panes_fixture.h"
#include "stelvane_admin/tests/common/app_gallery.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/clock.h"

#include <QDir>
#include <QPointer>

#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/settings/circle_settings.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::FakeSpaceRoom;
using testing::PanesWorld;
using testing::ShotLook;

// Takes one picture per gallery look: make builds the pane, before may act on it, then the result
// is saved under name. make and before run again for every look on the same world, so whatever
// they change in it is still there for the next look.
void panesShot(const QString &name, const std::function<QWidget *(PanesWorld &)> &make,
               const std::function<void(QWidget *, AppShot &, PanesWorld &)> &before = {}) {
    // One world for every look: its keys and links are drawn once, so each
    // look's picture shows the same pane.
    stelvane::FakeClock clock;
    PanesWorld world;
    world.keepSdkSpaces();
    // Hands back the room a space already has and adds one only the first time, so later looks
    // reuse it and don't pile up rooms.
    world.screens->sdkRoom = [&world](const SdkSpace &s) -> SpaceRoom * {
        if (FakeSpaceRoom *r = world.roomOf(s.space.seed))
            return r;
        return world.addRoom(s.space);
    };
    for (const ShotLook &look : testing::galleryLooks()) {
        // Made anew inside the loop, so each look's window is gone before the next begins and
        // before the world is.
        AppShot ui(look);
        QWidget *pane = ui.put(make(world));
        ui.show();
        // The condition never comes true, so this pumps events for its whole limit of 50.
        stelvane::testing::pumpUntil([&] { return false; }, 50); // holds settle
        if (before)
            before(pane, ui, world);
        // Comes after before, so that whatever it started on this clock has moved on by 400 when
        // the picture is saved.
        clock.advance(400);
        ui.save(name);
    }
}

// The circles' settings pages as start-up gives them, on a circles service
// of their own holding the world's circles (signed in as its user); the
// service goes with owner.
void givesCircleSettings(PanesWorld &w, QObject *owner, const std::vector<quorvel::Circle> &held) {
    auto *circles = new quorvel::Circles;
    circles->setParent(owner);
    for (const quorvel::Circle &c : held)
        quorvel::CirclesTestAccess::put(*circles, c);
    quorvel::CirclesTestAccess::signAs(*circles, w.me.signer);
    // The factory below is stored in the world's screens, which outlast the service. The QPointer
    // turns null when owner deletes the service, and a later call then returns no page.
    QPointer<quorvel::Circles> kept(circles);
    w.screens->circleSettings = [kept, &w](const QString &seed) -> QWidget * {
        if (!kept)
            return nullptr;
        quorvel::circle_settings::CircleSettingsServices s;
        s.circles = kept;
        s.siteHost = QStringLiteral("quorvel.net");
        // Copied into the callback, so a page keeps the people as they were when it was made and
        // holds no reference into the world. A circle without an entry gives an empty list.
        const auto people = w.people;
        s.people = [people](const quorvel::Circle &c) {
            const auto it = people.find(c.seed);
            return it == people.end() ? std::vector<quorvel::CirclePerson>{} : it->second;
        };
        return new quorvel::CircleSettingsPage(seed, s, quorvel::circle_settings::Section::overview, true);
    };
}

// The key may name the pressable itself or a widget that holds one; the first is tried before the
// second. If neither is found nothing happens, and the picture shows the pane untouched.
void panesTap(QWidget *root, const QString &key) {
    if (auto *p = root->findChild<brisomar::BrisomarPressable *>(key))
        p->activate();
    else if (QWidget *w = root->findChild<QWidget *>(key))
        if (auto *inner = w->findChild<brisomar::BrisomarPressable *>())
            inner->activate();
}

// The console as it stands: the home's sidebar beside the registered panes.
TEST(PanesGallery, HomeWithEachPane) {
    registerConsolePanes();
    // The place is a function because the seeds it needs exist only once panesShot has made its
    // world.
    struct Shown {
        const char *name;
        std::function<AdminPlace(PanesWorld &)> place;
    } shown[] = {
        {"home-overview", [](PanesWorld &) { return AdminPlace::overview(); }},
        {"home-people", [](PanesWorld &) { return AdminPlace{QString(), AdminKind::people}; }},
        {"home-circle", [](PanesWorld &w) { return AdminPlace{w.circles[0].seed, AdminKind::circle}; }},
        {"home-space", [](PanesWorld &w) { return AdminPlace{w.own.seed, AdminKind::space}; }},
    };
    for (const Shown &s : shown)
        panesShot(
            s.name,
            [](PanesWorld &w) {
                // Made without a parent because the home doesn't exist yet, and the settings
                // factory is put in place before the home is built. Giving held to the home
                // afterwards makes the service go when the home does.
                auto *held = new QObject;
                givesCircleSettings(w, held, w.circles);
                auto *home = new AdminHome(w.home());
                held->setParent(home);
                return home;
            },
            [&s](QWidget *pane, AppShot &ui, PanesWorld &world) {
                auto *home = qobject_cast<AdminHome *>(pane);
                home->choose(s.place(world));
                home->refresh();
                ui.settle();
                // Choosing a place brings up a new pane after the wait in panesShot, so its holds
                // get their own time here, followed by another settle for the layout.
                stelvane::testing::pumpUntil([] { return false; }, 50); // holds settle
                ui.settle();
                // A circle's pane shows its settings page, not an empty body.
                if (QByteArray(s.name) == "home-circle") {
                    auto *page = pane->findChild<quorvel::CircleSettingsPage *>();
                    ASSERT_NE(page, nullptr);
                    EXPECT_TRUE(page->isVisibleTo(pane));
                    // A page can count as visible and still have been given no room by the layout,
                    // so its height is checked too.
                    EXPECT_GT(page->height(), 0);
                }
            });
}

TEST(PanesGallery, Overview) {
    panesShot("overview", [](PanesWorld &w) {
        return new OverviewPane(w.circles, {w.own}, [](const AdminPlace &) {}, w.sources, &w.sdk);
    });
}

// Long names, one of them written right to left, in the overview's columns.
TEST(PanesGallery, OverviewLongAndRightToLeftNames) {
    panesShot("overview-long-names", [](PanesWorld &w) {
        // A copy, so the long names stay in this pane and the world shared by the looks keeps its
        // own.
        auto circles = w.circles;
        circles[0].manifest.name = QString::fromUtf8("\xD7\x9E\xD7\x95\xD7\xA2\xD7\x93\xD7\x95\xD7\x9F "
                                                     "\xD7\x94\xD7\xA9\xD7\x97\xD7\x9E\xD7\x98 ")
                                       .repeated(4);
        circles[1].manifest.name = QStringLiteral("A chess club whose name goes on and on past every column ").repeated(2);
        return new OverviewPane(circles, {w.own}, [](const AdminPlace &) {}, w.sources, &w.sdk);
    });
}

TEST(PanesGallery, OverviewEmpty) {
    // Neither circles nor own spaces are passed, while the SDK list is still the world's, with the
    // spaces panesShot keeps in it.
    panesShot("overview-empty",
              [](PanesWorld &w) { return new OverviewPane({}, {}, [](const AdminPlace &) {}, w.sources, &w.sdk); });
}

TEST(PanesGallery, PeopleWithBobChosen) {
    panesShot(
        "people", [](PanesWorld &w) { return new PeoplePane(w.circles, w.sources); },
        [](QWidget *pane, AppShot &ui, PanesWorld &) {
            // Bob's row is found by the prefix of its parent's name and by its spoken label. The
            // loop ends right after the press, so it never touches the rows it collected once the
            // pane has changed.
            for (auto *row : pane->findChildren<brisomar::BrisomarPressable *>())
                if (row->parentWidget()->objectName().startsWith("admin-person-row-") && row->semanticLabel() == "Bob") {
                    row->activate();
                    break;
                }
            ui.settle();
        });
}

TEST(PanesGallery, CircleChats) {
    panesShot(
        "circle-chats", [](PanesWorld &w) { return new CirclePane(w.circles[0].seed, w.sources, w.screens); },
        [](QWidget *pane, AppShot &ui, PanesWorld &) {
            // Segment 1 is the chats tab. Without a tab control the step is skipped and the
            // picture shows the pane as it opened.
            if (auto *tabs = pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs"))
                tabs->segment(1)->activate();
            ui.settle();
        });
}

TEST(PanesGallery, CircleChatsWithARowFocusedFromTheKeyboard) {
    panesShot(
        "circle-chats-focus", [](PanesWorld &w) { return new CirclePane(w.circles[0].seed, w.sources, w.screens); },
        [](QWidget *pane, AppShot &ui, PanesWorld &w) {
            if (auto *tabs = pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs"))
                tabs->segment(1)->activate();
            ui.settle();
            // Focus and key presses need an active window, so this comes before the first Tab.
            QApplication::setActiveWindow(pane->window());
            const QString second = w.circles[0].channels()[1].seed;
            auto *row = pane->findChild<brisomar::BrisomarPressable *>("admin-circle-space-" + second);
            // Tab keys, so the ring is the keyboard's.
            for (int i = 0; row && i < 12 && !row->hasFocus(); ++i) {
                // Before anything has focus the first Tab goes to the window, which then passes
                // focus to a widget inside it.
                QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : pane->window();
                QTest::keyClick(from, Qt::Key_Tab);
                ui.settle();
            }
        });
}

TEST(PanesGallery, CircleSettings) {
    // The circle's settings page, embedded, on a circles service of its own.
    panesShot("circle-settings", [](PanesWorld &w) {
        auto *held = new QObject;
        // Only this one circle is put into the service. The factory must be in w.screens before
        // the pane is made with them, so held gets its parent afterwards.
        givesCircleSettings(w, held, {w.circles[1]}); // a granted admin of Chess
        auto *pane = new CirclePane(w.circles[1].seed, w.sources, w.screens);
        held->setParent(pane);
        return pane;
    });
}

TEST(PanesGallery, SpacePosting) {
    panesShot(
        "space-posting", [](PanesWorld &w) { return new SpacePane(w.own, w.screens); },
        [](QWidget *pane, AppShot &ui, PanesWorld &) {
            // The room's admin view is looked up, not assumed: if no room is open the tab step is
            // skipped.
            if (auto *admin = pane->findChild<RoomAdmin *>())
                admin->setTab("posting");
            ui.settle();
        });
}

TEST(PanesGallery, SpaceWaiting) {
    panesShot("space-waiting", [](PanesWorld &w) {
        // Taking the rooms away before the pane is built leaves it none to open, so it shows its
        // waiting state.
        w.holds->rooms.clear();
        return new SpacePane(w.own, w.screens);
    });
}

TEST(PanesGallery, SdkPosting) {
    // front() needs at least one SDK space, which panesShot provides by keeping them before it
    // calls make. The room comes from the sdkRoom factory set there.
    panesShot(
        "sdk-posting", [](PanesWorld &w) { return new SdkPane(w.sdk, w.sdk.all().front(), w.screens, [] {}); },
        [](QWidget *pane, AppShot &ui, PanesWorld &) {
            if (auto *admin = pane->findChild<RoomAdmin *>())
                admin->setTab("posting");
            ui.settle();
        });
}

TEST(PanesGallery, AddSdk) {
    panesShot("add-sdk", [](PanesWorld &w) { return new AddSdkPane(w.sdk, [](const QString &) {}); });
}

TEST(PanesGallery, AddSdkMadeWithAProblem) {
    panesShot(
        "add-sdk-made", [](PanesWorld &w) { return new AddSdkPane(w.sdk, [](const QString &) {}); },
        [](QWidget *pane, AppShot &ui, PanesWorld &) {
            // Makes a space first and then tries a bad link, so one picture shows both the made
            // space and the problem.
            panesTap(pane, "admin-make-go");
            ui.settle();
            if (auto *add = qobject_cast<AddSdkPane *>(pane)) {
                pane->findChild<brisomar::BrisomarInput *>("admin-add-link")->setValue("not a link");
                panesTap(pane, "admin-add-go");
                // The problem may come some turns after the press, so this waits for it, up to
                // 2000, before the picture is taken.
                stelvane::testing::pumpUntil([&] { return add->problem().has_value(); }, 2000);
            }
            ui.settle();
        });
}


// The people place in the console's home with Bob chosen: his circles' lines
// keep their name, role, status and kick and ban whole beside the sidebar
// and the list, at 150 % too.
TEST(PanesGallery, HomePeopleWithBobChosen) {
    registerConsolePanes();
    panesShot(
        "home-people-chosen",
        [](PanesWorld &w) {
            auto *home = new AdminHome(w.home());
            // Chosen before the window is shown, so the home comes up on the people place, and
            // Bob's row is there to find once it has settled.
            home->choose(AdminPlace{QString(), AdminKind::people});
            return home;
        },
        [](QWidget *pane, AppShot &ui, PanesWorld &) {
            ui.settle();
            for (auto *row : pane->findChildren<brisomar::BrisomarPressable *>())
                if (row->parentWidget()->objectName().startsWith("admin-person-row-") && row->semanticLabel() == "Bob") {
                    row->activate();
                    break;
                }
            ui.settle();
            int lines = 0;
            // Covers only the lines of the chosen person's circles, found by the prefix of their
            // names; hidden ones are passed over, as they have no visible width to compare.
            for (QWidget *line : pane->findChildren<QWidget *>()) {
                if (!line->objectName().startsWith("admin-person-in-") || !line->isVisibleTo(pane))
                    continue;
                ++lines;
                const QRect shown = line->visibleRegion().boundingRect();
                EXPECT_EQ(shown.width(), line->width()) << line->objectName().toStdString() << " runs past its pane";
                // Narrower than its size hint, a button would have to cut its label, so kick and
                // ban must get at least that much.
                for (auto *button : line->findChildren<AdminButton *>())
                    EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
                for (auto *text : line->findChildren<AdminText *>())
                    EXPECT_GT(text->width(), 0) << text->text().toStdString();
            }
            // If Bob's row were not found, no line would show and the checks in the loop would
            // pass without having looked at anything.
            EXPECT_GT(lines, 0);
        });
}

} // namespace
} // namespace stelvane::admin
