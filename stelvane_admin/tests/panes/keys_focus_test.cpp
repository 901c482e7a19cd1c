// Keys and focus through the console's real root and look: every Tab stop
// of a screen shows that it has the focus, and sheets close on Escape.
#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/overview_pane.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/panes/space_pane.h"

#include "stelvane_admin/tests/common/app_gallery.h"
#include "stelvane_admin/tests/common/panes_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/me/me.h"
#include "stelvane_icons/src/icon_data.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::PanesWorld;
using testing::ShotLook;

// Settles until the focus's animations have stood still.
void keysSettle(AppShot &shot) {
    stelvane::testing::staysFalse(
        [&] {
            shot.settle();
            return false;
        },
        250);
}

// The Tab stops inside root, each with whether the frame changed around it
// when it took the focus.
struct TabStop {
    QString name;
    bool shows = false;
};
std::vector<TabStop> tabStops(AppShot &shot, QWidget *root) {
    std::vector<TabStop> out;
    QApplication::setActiveWindow(&shot.window);
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    keysSettle(shot);
    const QImage without = shot.grab();
    QWidget *first = nullptr;
    for (int i = 0; i < 80; ++i) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : &shot.window;
        QTest::keyClick(from, Qt::Key_Tab);
        keysSettle(shot);
        QWidget *f = QApplication::focusWidget();
        if (!f || f == first)
            break;
        if (!first)
            first = f;
        if (!root->isAncestorOf(f))
            continue;
        const QImage with = shot.grab();
        const QRect around =
            QRect(f->mapTo(&shot.window, QPoint(0, 0)), f->size()).adjusted(-6, -6, 6, 6).intersected(shot.window.rect());
        bool changed = false;
        for (int y = around.top(); y <= around.bottom() && !changed; ++y)
            for (int x = around.left(); x <= around.right() && !changed; ++x)
                changed = with.pixel(x, y) != without.pixel(x, y);
        QString name = f->objectName();
        for (QWidget *p = f->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
            name = p->objectName();
        out.push_back({QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(f->metaObject()->className())), changed});
    }
    return out;
}

TEST(KeysAndFocus, EveryTabStopOfTheOverviewShowsItsFocus) {
    registerConsolePanes();
    PanesWorld world;
    world.keepSdkSpaces();
    AppShot shot;
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    home->choose(AdminPlace::overview());
    shot.settle();
    const std::vector<TabStop> stops = tabStops(shot, home);
    EXPECT_GE(stops.size(), 5u);
    for (const TabStop &s : stops)
        EXPECT_TRUE(s.shows) << s.name.toStdString() << " takes the focus and shows nothing";
}

TEST(KeysAndFocus, EveryTabStopOfACirclesChatsShowsItsFocus) {
    registerConsolePanes();
    PanesWorld world;
    AppShot shot;
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    home->choose({world.circles[0].seed, AdminKind::circle});
    shot.settle();
    home->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs")->segment(1)->activate();
    shot.settle();
    auto *chats = home->findChild<CircleChats *>();
    ASSERT_NE(chats, nullptr);
    const std::vector<TabStop> stops = tabStops(shot, chats);
    EXPECT_GE(stops.size(), world.circles[0].channels().size());
    for (const TabStop &s : stops)
        EXPECT_TRUE(s.shows) << s.name.toStdString() << " takes the focus and shows nothing";
}

// Focus that Qt passes on by itself (the focused row rebuilt or hidden as a
// place opens) shows no ring; the first Tab brings one.
TEST(KeysAndFocus, NoRingShowsAtRestUntilAKeyBringsTheFocus) {
    registerConsolePanes();
    PanesWorld world;
    world.keepSdkSpaces();
    AppShot shot;
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    QApplication::setActiveWindow(&shot.window);
    // The pointer was the last input (an earlier test may have pressed keys).
    QTest::mouseClick(&shot.window, Qt::LeftButton, {}, QPoint(4, shot.window.height() - 4));
    auto ringsShown = [&] {
        QStringList shown;
        for (auto *ring : home->findChildren<brisomar::BrisomarFocusRing *>())
            if (ring->ringVisible() && ring->isVisibleTo(home))
                shown << (ring->parentWidget() ? ring->parentWidget()->objectName() : QString());
        return shown;
    };
    for (const AdminPlace &place : {AdminPlace::overview(), AdminPlace{QString(), AdminKind::people}, AdminPlace::overview()}) {
        home->choose(place);
        home->refresh();
        keysSettle(shot);
        EXPECT_TRUE(ringsShown().isEmpty()) << ringsShown().join(QStringLiteral(", ")).toStdString();
    }
    // Tab on to the first row with a ring of its own.
    for (int i = 0; i < 10 && ringsShown().isEmpty(); ++i) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : &shot.window;
        QTest::keyClick(from, Qt::Key_Tab);
        keysSettle(shot);
    }
    EXPECT_EQ(ringsShown().size(), 1);
}

TEST(KeysAndFocus, TheSignOutSheetHasCancelAndClosesOnEscape) {
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    AppShot shot;
    auto *from = shot.put(new QWidget);
    shot.show();
    for (const bool escape : {true, false}) {
        quorvel::askSignOut(from, &account);
        QPointer<QWidget> sheet;
        ASSERT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                shot.settle();
                sheet = shot.window.findChild<QWidget *>("choice-sheet");
                return sheet && sheet->isVisible();
            },
            2000));
        QStringList labels;
        for (QLabel *l : sheet->findChildren<QLabel *>())
            labels << l->text();
        EXPECT_TRUE(labels.contains("Cancel")) << labels.join(", ").toStdString();
        if (escape) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sheet);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            auto *cancel = sheet->findChild<QWidget *>(QStringLiteral("choice-2"));
            ASSERT_NE(cancel, nullptr);
            auto *press = cancel->findChild<brisomar::BrisomarPressable *>();
            ASSERT_NE(press, nullptr);
            press->activate();
        }
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] {
                shot.settle();
                return !sheet || !sheet->isVisible();
            },
            2000))
            << (escape ? "Escape" : "Cancel");
        EXPECT_EQ(account.address(), std::nullopt);
    }
}

// The sign-in against an account that reaches no server: the failure leaves
// the focus on the button, which was busy (dimmed, "Signing in…", taking
// no second press) while the request ran.
TEST(KeysAndFocus, AFailedSignInKeepsTheFocusAndTheButtonShowsItIsBusy) {
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    AppShot shot;
    auto *screen = new quorvel::SignInScreen(quorvel::SignInWay::account, &account);
    shot.put(new AdminFramedPage(screen), false);
    shot.show();
    screen->usernameField()->setText(QStringLiteral("alice"));
    screen->passwordField()->setText(QStringLiteral("correct horse"));
    auto *go = screen->findChild<quorvel::PairButton *>(QStringLiteral("sign-in-go"));
    ASSERT_NE(go, nullptr);
    QApplication::setActiveWindow(&shot.window);
    go->setFocus(Qt::TabFocusReason);
    QTest::keyClick(go, Qt::Key_Return);
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] {
            shot.settle();
            return !screen->problem().isEmpty();
        },
        20000));
    EXPECT_FALSE(go->busy());
    EXPECT_EQ(QApplication::focusWidget(), go) << (QApplication::focusWidget()
                                                       ? QApplication::focusWidget()->objectName().toStdString()
                                                       : std::string("nothing"));

    const QImage idle = go->grab().toImage();
    int pressed = 0;
    quorvel::PairButton busy(QStringLiteral("Sign in"), stelvane::icons::lucide::keyRound, [&] { ++pressed; });
    busy.setBusy(true, QStringLiteral("Signing in…"));
    busy.click();
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(busy.accessibleName(), "Signing in…");
    go->setBusy(true, QStringLiteral("Signing in…"));
    EXPECT_NE(go->grab().toImage(), idle);
}

// A small icon button's ring in the console's square look: a whole square
// round the button, each side drawn (not corners left by a cut circle).
TEST(KeysAndFocus, ASmallIconButtonsRingIsWholeInTheSquareLook) {
    AppShot shot(ShotLook{QStringLiteral("dark"), 2});
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(40, 40, 40, 40);
    auto *tap = new brisomar::IconTap(stelvane::icons::lucide::arrowLeft, QStringLiteral("Back"));
    tap->setBox(32);
    v->addWidget(tap, 0, Qt::AlignLeft | Qt::AlignTop);
    shot.put(page);
    shot.show();
    QApplication::setActiveWindow(&shot.window);
    // Focus given to an inactive window arrives only as the window's own
    // when it turns active, which is no keyboard's: wait for it first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shot.window));
    // The window's first stop took the focus as it turned active; Tab onto it
    // from nowhere.
    tap->clearFocus();
    QTest::keyClick(&shot.window, Qt::Key_Tab);
    ASSERT_TRUE(tap->hasFocus());
    const QColor ring = shot.tokens()->color(QStringLiteral("brisomar-focus-ring"));
    const QImage img = shot.grab();
    const QRect r(tap->mapTo(&shot.window, QPoint(0, 0)), tap->size());
    auto near = [&](QPoint p) {
        const QColor c = img.pixelColor(p * 2);
        return std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40 &&
               std::abs(c.blue() - ring.blue()) < 40;
    };
    // Each side's middle, just inside the button.
    for (const QPoint p : {QPoint(r.center().x(), r.top() + 1), QPoint(r.center().x(), r.bottom() - 1),
                           QPoint(r.left() + 1, r.center().y()), QPoint(r.right() - 1, r.center().y())}) {
        bool found = false;
        for (int d = -1; d <= 1 && !found; ++d)
            found = near(p + QPoint(r.center().x() == p.x() ? 0 : d, r.center().x() == p.x() ? d : 0));
        EXPECT_TRUE(found) << "no ring at " << p.x() << "," << p.y();
    }
}

// The welcome, as a fresh console shows it: its scrolling takes no Tab stop
// of its own, and every stop shows the focus.
TEST(KeysAndFocus, EveryTabStopOfTheWelcomeShowsItsFocus) {
    AppShot shot;
    shot.show();
    QWidget *welcome = shot.window.findChild<QWidget *>(QStringLiteral("admin-welcome"));
    ASSERT_NE(welcome, nullptr);
    const std::vector<TabStop> stops = tabStops(shot, welcome);
    EXPECT_GE(stops.size(), 2u);
    for (const TabStop &s : stops)
        EXPECT_TRUE(s.shows) << s.name.toStdString() << " takes the focus and shows nothing";
}

// The own space's posting tab, opened by the user's path: its sidebar row,
// then the pane's "Posting" tab. Null when it did not open.
QWidget *openOwnSpacesPosting(AppShot &shot, AdminHome *home, const PanesWorld &world) {
    auto *row = home->findChild<brisomar::BrisomarPressable *>(QStringLiteral("admin-place-space-") + world.own.seed +
                                                              QStringLiteral("-press"));
    if (!row)
        return nullptr;
    row->activate();
    RoomAdmin *admin = nullptr;
    if (!stelvane::testing::pumpUntil([&] { return (admin = home->findChild<RoomAdmin *>()) != nullptr; }, 2000))
        return nullptr;
    auto *tabs = admin->findChild<brisomar::BrisomarSegmentedControl *>(QStringLiteral("admin-pane-tabs"));
    if (!tabs)
        return nullptr;
    tabs->segment(1)->activate(); // "Posting"
    shot.settle();
    QWidget *posting = admin->findChild<QWidget *>(QStringLiteral("admin-room-posting"));
    return posting && posting->isVisible() ? posting : nullptr;
}

TEST(KeysAndFocus, EveryTabStopOfASpacesPostingTabShowsItsFocus) {
    registerConsolePanes();
    PanesWorld world;
    AppShot shot;
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    QWidget *posting = openOwnSpacesPosting(shot, home, world);
    ASSERT_NE(posting, nullptr);
    const std::vector<TabStop> stops = tabStops(shot, posting);
    EXPECT_GE(stops.size(), 1u);
    for (const TabStop &s : stops)
        EXPECT_TRUE(s.shows) << s.name.toStdString() << " takes the focus and shows nothing";
}

// The pane's tabs are one Tab stop; an arrow key chooses the next tab and
// the focus, with its ring, goes along to it.
TEST(KeysAndFocus, AnArrowOnThePaneTabsTakesTheRingToTheTabItChose) {
    registerConsolePanes();
    PanesWorld world;
    AppShot shot;
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    auto *row = home->findChild<brisomar::BrisomarPressable *>(QStringLiteral("admin-place-space-") + world.own.seed +
                                                              QStringLiteral("-press"));
    ASSERT_NE(row, nullptr);
    row->activate();
    RoomAdmin *admin = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return (admin = home->findChild<RoomAdmin *>()) != nullptr; }, 2000));
    auto *tabs = admin->findChild<brisomar::BrisomarSegmentedControl *>(QStringLiteral("admin-pane-tabs"));
    ASSERT_NE(tabs, nullptr);
    shot.settle();
    QApplication::setActiveWindow(&shot.window);
    int at = -1;
    for (int i = 0; i < 80 && at < 0; ++i) {
        QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : &shot.window;
        QTest::keyClick(from, Qt::Key_Tab);
        keysSettle(shot);
        for (int s = 0; s < tabs->segmentCount(); ++s)
            if (tabs->segment(s)->hasFocus())
                at = s;
    }
    ASSERT_GE(at, 0) << "Tab never reached the pane's tabs";
    ASSERT_TRUE(tabs->segment(at)->pressState().focused);
    QTest::keyClick(tabs->segment(at), Qt::Key_Right);
    keysSettle(shot);
    const int next = (at + 1) % tabs->segmentCount();
    ASSERT_TRUE(tabs->segment(next)->hasFocus());
    EXPECT_EQ(tabs->selectedIndex(), next);
    EXPECT_TRUE(tabs->segment(next)->pressState().focused) << "the chosen tab has the focus but shows no ring";
    // The ring is whole: its top edge is drawn inside the segment, not cut off.
    const QImage seg = tabs->segment(next)->grab().toImage();
    const QColor ring = shot.tokens()->color(QStringLiteral("brisomar-focus-ring"));
    int longest = 0;
    for (int y = 0; y < seg.height() / 2; ++y) {
        int run = 0;
        for (int x = 0; x < seg.width(); ++x) {
            const QColor c = seg.pixelColor(x, y);
            const bool near = std::abs(c.red() - ring.red()) < 48 && std::abs(c.green() - ring.green()) < 48 &&
                              std::abs(c.blue() - ring.blue()) < 48;
            run = near ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GE(longest, 12) << "the ring's top edge is cut off by the segment";
}

TEST(KeysAndFocus, EveryTabStopOfTheAddASpacePlaceShowsItsFocus) {
    registerConsolePanes();
    PanesWorld world;
    AppShot shot;
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    home->sidebar()->findChild<QWidget *>("admin-place-addSdk")->findChild<brisomar::BrisomarPressable *>()->activate();
    shot.settle();
    ASSERT_NE(home->pane(), nullptr);
    const std::vector<TabStop> stops = tabStops(shot, home->pane());
    EXPECT_GE(stops.size(), 2u);
    for (const TabStop &s : stops)
        EXPECT_TRUE(s.shows) << s.name.toStdString() << " takes the focus and shows nothing";
}

// Scrolled to its end, the last card keeps its gap and the list's inset
// below it: space-3 each.
TEST(KeysAndFocus, ThePostingListEndsWithTheLastCardsGapAndItsInset) {
    registerConsolePanes();
    PanesWorld world;
    ShotLook look;
    look.size = QSize(1280, 360);
    AppShot shot(look);
    auto *home = shot.put(new AdminHome(world.home()));
    shot.show();
    auto *posting = qobject_cast<QScrollArea *>(openOwnSpacesPosting(shot, home, world));
    ASSERT_NE(posting, nullptr);
    QScrollBar *bar = posting->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the cards are taller than the window";
    bar->setValue(bar->maximum());
    shot.settle();
    QWidget *last = nullptr;
    QLayout *cards = posting->widget()->layout();
    for (int i = 0; i < cards->count(); ++i)
        if (QWidget *w = cards->itemAt(i)->widget())
            last = w;
    ASSERT_NE(last, nullptr);
    const int bottom = last->mapTo(posting->viewport(), QPoint(0, last->height())).y();
    const int space3 = int(std::lround(shot.tokens()->space(3)));
    EXPECT_EQ(posting->viewport()->height() - bottom, 2 * space3);
}

} // namespace
} // namespace stelvane::admin
