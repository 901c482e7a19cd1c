// The circle screen through the client's start-up and its real root: a
// circle opened in the shell shows its spaces, a press opens a space in the
// pane; and a gallery (STELVANE_TEST_OUT, else ./test-output) in light and
// dark at 2x, at 150 % text and right to left, with long and empty content.
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/shell/app_shell.h"
#include "quorvel_messaging/tests/circle_screens/circles_access.h"
#include "quorvel_messaging/ui/circles/circle_list.h"
#include "quorvel_messaging/ui/circles/circle_screen.h"
#include "stelvane_view/frame_scheduler.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::Circle;
using quorvel::CircleSpace;
using quorvel::SpaceKind;

// Runs a fixed 40 steps of 16 ms, so 640 ms of the fake clock pass whatever is going on; it waits
// for no condition. Anything that needs longer than that is still under way when the next line
// runs.
void settleCircles(stelvane::FakeClock &clock) {
    for (int i = 0; i < 40; ++i) {
        // The clock moves first so that the frames pumped next see the new time; events come last,
        // so what a frame queued is handled before the next step.
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
}

CircleSpace circleSpaceOf(const QString &name, qint64 order, SpaceKind kind, std::optional<QString> grouping = {}) {
    CircleSpace s = CircleSpace::make(name, order, kind);
    // Without a grouping the section is empty, and the space belongs to none of the circle's
    // groupings.
    s.section = grouping;
    return s;
}

Circle galleryCircle(bool full) {
    Circle c;
    // The same seed for the full and the bare circle, so the two can't be told apart in one store;
    // each run below fills a Circles of its own.
    c.seed = QString(64, 'f');
    if (!full) {
        c.manifest.name = QStringLiteral("Tea club");
        return c;
    }
    c.manifest.name = QStringLiteral("The Northern Allotments Tea, Bread and Long Walks Society");
    c.manifest.hue = QStringLiteral("rose");
    c.manifest.icon = QStringLiteral("utensils");
    // Three groupings, the last named by no space below, so a heading with nothing under it is
    // covered too. The other two hold two spaces each, and General and the announcements stand
    // outside them.
    c.manifest.extra = c.manifest.withGroupings(
        {QStringLiteral("Games"), QStringLiteral("مجموعة النقاش الطويلة جدا"), QStringLiteral("Empty grouping")});
    // Each order equals the place in the list, and the tests pick spaces by that place: 1 is the
    // announcements, 2 is Lounge. A space put in earlier shifts both.
    c.manifest.spaces = {
        circleSpaceOf(QStringLiteral("General"), 0, SpaceKind::Voice),
        circleSpaceOf(QStringLiteral("Announcements and notices from the committee, read before posting"), 1,
                      SpaceKind::Text),
        circleSpaceOf(QStringLiteral("Lounge"), 2, SpaceKind::Voice, QStringLiteral("Games")),
        circleSpaceOf(QStringLiteral("Chess by post"), 3, SpaceKind::Open, QStringLiteral("Games")),
        circleSpaceOf(QStringLiteral("قاعة الاجتماعات"), 4, SpaceKind::Text,
                      QStringLiteral("مجموعة النقاش الطويلة جدا")),
        circleSpaceOf(QStringLiteral("Recipes"), 5, SpaceKind::Files, QStringLiteral("مجموعة النقاش الطويلة جدا")),
    };
    return c;
}

TEST(CircleScreensStartUp, AnOpenedCircleShowsItsSpacesAndOpensOne) {
    client_gallery::ClientShot shot({"light", 1, 100, {1000, 680}});
    // Declared before the host, which is handed its address through the services: locals go in
    // reverse order, so the host is gone first.
    quorvel::Circles circles;
    const Circle club = galleryCircle(true);
    quorvel::CirclesTestAccess::put(circles, club);
    ClientServices services;
    services.circles = &circles;
    ClientHost host(&shot.state, &shot.keys, nullptr, services);
    QWidget *window = host.open();
    settleCircles(shot.clock);
    host.shell()->openCircle(club.seed);
    settleCircles(shot.clock);
    auto *screen = window->findChild<quorvel::CircleScreen *>();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisibleTo(window));
    const auto rows = screen->findChildren<quorvel::CircleSpaceRow *>();
    // One row for each space of the manifest; the groupings, the empty one included, add none.
    ASSERT_EQ(rows.size(), 6);
    // A press on Lounge opens its page in the pane; the space screen is not here yet.
    auto *lounge = screen->findChild<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") +
                                                                 club.manifest.spaces[2].id);
    ASSERT_TRUE(lounge);
    QTest::mouseClick(lounge, Qt::LeftButton);
    settleCircles(shot.clock);
    // An absent value becomes an empty string, which fails the comparison instead of being read.
    EXPECT_EQ(host.shell()->showing().value_or(QString()), QStringLiteral("circle"));
    // Only labels visible within the window count, as the search also returns hidden ones.
    QStringList sentences;
    for (auto *l : window->findChildren<QLabel *>(QStringLiteral("stand-in-sentence")))
        if (l->isVisibleTo(window))
            sentences << l->text();
    EXPECT_TRUE(sentences.contains(QStringLiteral("The space screen is not in this build.")))
        << sentences.join(" | ").toStdString();
    delete window;
    // Deletions put off with deleteLater are carried out here, while the circles, the services and
    // the shot still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct CircleLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
    bool narrow;
};

// Five looks, each with the full and the bare circle, give ten pictures.
TEST(CircleScreensGallery, LightDarkLargeTextRightToLeftLongAndEmpty) {
    const CircleLook looks[] = {
        {"light-2x", "light", 100, false, false},   {"dark-2x", "dark", 100, false, false},
        {"light-150-2x", "light", 150, false, false}, {"dark-rtl-2x", "dark", 100, true, false},
        {"light-narrow-2x", "light", 100, false, true},
    };
    for (const CircleLook &look : looks)
        for (const bool full : {true, false}) {
            const QSize size = look.narrow ? QSize(420, 720) : QSize(980, 640);
            client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
            quorvel::Circles circles;
            const Circle club = galleryCircle(full);
            quorvel::CirclesTestAccess::put(circles, club);
            ClientServices services;
            services.circles = &circles;
            ClientHost host(&shot.state, &shot.keys, nullptr, services);
            QWidget *window = host.open();
            window->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            window->resize(size);
            settleCircles(shot.clock);
            host.shell()->openCircle(club.seed);
            settleCircles(shot.clock);
            // The bare circle has no space to press, and the narrow look keeps the list itself in
            // the picture.
            if (full && !look.narrow) {
                // The first space shown beside the list, marked in it.
                auto *first = window->findChild<quorvel::CircleSpaceRow *>();
                ASSERT_TRUE(first);
                QTest::mouseClick(first, Qt::LeftButton);
                settleCircles(shot.clock);
                // The second space takes the focus as if by Tab, so one picture holds both a
                // chosen row and a focused one.
                if (auto *row = window->findChild<quorvel::CircleSpaceRow *>(QStringLiteral("circle-space-") +
                                                                              club.manifest.spaces[1].id))
                    row->setFocus(Qt::TabFocusReason);
                settleCircles(shot.clock);
            }
            // The full circle in the dark right-to-left look gives circle-screen-long-dark-rtl-2x;
            // look names must differ, or two pictures share a name.
            const QString name =
                QStringLiteral("circle-screen-%1-%2").arg(full ? "long" : "empty", QString::fromUtf8(look.name));
            shot.saveAndClose(window, name.toUtf8().constData());
        }
}

} // namespace
} // namespace stelvane::admin
