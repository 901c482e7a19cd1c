// A new view of the same circle keeps each space's row and updates it;
// only what came, went or moved is made or laid out again, and the drops
// act on the order shown now.
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_page.h"
#include "quorvel_screens/circles/circle_voice.h"
#include "quorvel_screens/circles/circle_screen.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QStyleHints>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using circle_screen::CircleSpaceView;
using circle_screen::CircleView;

CircleView keyedView(const QStringList &names, bool manage = true) {
    CircleView view;
    view.circle.seed = QString(64, 'k');
    view.circle.manifest.name = QStringLiteral("Keys");
    view.canManage = manage;
    for (int i = 0; i < names.size(); ++i) {
        CircleSpaceView v;
        v.space = CircleSpace::make(names[i], i, SpaceKind::Voice);
        v.space.id = names[i].toLower();
        v.channel = view.circle.channelOf(v.space);
        view.spaces.push_back(v);
    }
    return view;
}

CircleSpaceView &keyedSpace(CircleView &view, const QString &id) {
    for (CircleSpaceView &v : view.spaces)
        if (v.space.id == id)
            return v;
    throw std::out_of_range("no such space");
}

QStringList keyedIds(const QList<CircleSpaceRow *> &rows) {
    QStringList out;
    for (CircleSpaceRow *r : rows)
        out << r->view().space.id;
    return out;
}

struct KeyedPlace {
    QString space;
    std::optional<QString> grouping;
    std::optional<QString> before;
};

struct KeyedList {
    brisomar::testing::Themed ui;
    std::vector<KeyedPlace> placed;
    int voiceMade = 0;
    CircleSpaceList *list = nullptr;

    CircleSpaceListHandlers handlers() {
        CircleSpaceListHandlers h;
        h.onNewSpace = [](std::optional<QString>) {};
        h.onPlace = [this](const QString &s, std::optional<QString> g, std::optional<QString> b) {
            placed.push_back({s, g, b});
        };
        h.voicePeople = [this](const CircleSpaceView &v) -> QWidget * {
            ++voiceMade;
            return new QLabel(v.talking.join(u','));
        };
        return h;
    }
    explicit KeyedList(const CircleView &view) {
        list = ui.add(new CircleSpaceList(view, handlers()));
        ui.show();
    }
    void present(const CircleView &view) {
        list->present(view, handlers());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CircleSpaceRow *row(const QString &id) const {
        return list->findChild<CircleSpaceRow *>(QStringLiteral("circle-space-") + id);
    }
};

// A press held on a space row or a grouping's heading opens its menu, as a
// right click does, and its release presses nothing; a quick click presses.
TEST(CircleSpaceListHold, AHeldPressOpensTheMenuAQuickClickOpensTheSpace) {
    brisomar::testing::Themed ui;
    CircleView view = keyedView({"Hall", "Lounge"});
    view.circle.manifest.extra = view.circle.manifest.withGroupings({"Games"});
    view.spaces[1].space.section = QStringLiteral("Games");
    QStringList heard;
    CircleSpaceListHandlers h;
    h.onSpace = [&](const CircleSpaceView &v) { heard << "open " + v.space.id; };
    h.onSpaceMenu = [&](const CircleSpaceView &v) { heard << "menu " + v.space.id; };
    h.onGroupingMenu = [&](const QString &g) { heard << "menu " + g; };
    auto *list = ui.add(new CircleSpaceList(view, h));
    ui.show();
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    const auto held = [&](QWidget *w, const QString &expected) {
        heard.clear();
        QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
        QElapsedTimer waited;
        waited.start();
        while (heard.isEmpty() && waited.elapsed() < hold + 3000)
            QTest::qWait(10);
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->rect().center());
        EXPECT_EQ(heard, QStringList{expected});
    };
    auto *hall = list->findChild<CircleSpaceRow *>(QStringLiteral("circle-space-hall"));
    ASSERT_TRUE(hall);
    held(hall, QStringLiteral("menu hall"));
    auto *heading = list->findChild<QWidget *>(QStringLiteral("circle-grouping-Games"));
    ASSERT_TRUE(heading);
    held(heading, QStringLiteral("menu Games"));
    heard.clear();
    QTest::mouseClick(hall, Qt::LeftButton, {}, hall->rect().center());
    EXPECT_EQ(heard, QStringList{QStringLiteral("open hall")});
}

TEST(CircleSpaceListKeyed, FactsUpdateTheSameRowsAndOnlyNewSpacesMakeRows) {
    CircleView view = keyedView({"Hall", "Lounge", "Den"});
    KeyedList k(view);
    ASSERT_EQ(k.list->rowsMade(), 3);
    const QPointer<CircleSpaceRow> hall = k.row("hall"), lounge = k.row("lounge");
    // The row in the keyboard's hands keeps it through the changes.
    k.ui.window.activateWindow();
    lounge->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&k.ui.window));
    ASSERT_TRUE(lounge->hasFocus());

    // Name, unread and who talks: the same rows, with the new facts.
    keyedSpace(view, "hall").space.name = QStringLiteral("Great hall");
    keyedSpace(view, "lounge").unread = 4;
    keyedSpace(view, "lounge").talking = {QStringLiteral("Bo")};
    keyedSpace(view, "lounge").people = {{QStringLiteral("p1"), QStringLiteral("Bo"), false, false}};
    k.present(view);
    EXPECT_EQ(k.list->rowsMade(), 3);
    ASSERT_TRUE(hall && lounge);
    EXPECT_EQ(k.row("hall"), hall.data());
    EXPECT_EQ(hall->spokenLabel(), "Great hall, Chat & voice");
    EXPECT_EQ(lounge->view().unread, 4);
    EXPECT_EQ(lounge->accessibleName(), "Lounge, Chat & voice, 4 unread, Bo is talking");
    EXPECT_EQ(k.voiceMade, 1);
    EXPECT_TRUE(k.list->findChild<QLabel *>() && k.list->findChild<QLabel *>()->isVisibleTo(k.list));
    // The same call again makes no new faces.
    keyedSpace(view, "lounge").unread = 5;
    k.present(view);
    EXPECT_EQ(k.voiceMade, 1);

    // A space added, one removed: one row made, one gone, the rest kept.
    view.spaces.erase(view.spaces.begin() + 2);
    CircleView grown = keyedView({"Hall", "Lounge", "Den", "Attic"});
    view.spaces.push_back(grown.spaces[3]);
    k.present(view);
    EXPECT_EQ(k.list->rowsMade(), 4);
    EXPECT_TRUE(lounge->hasFocus());
    EXPECT_FALSE(k.row("den"));
    EXPECT_EQ(keyedIds(k.list->rows()), (QStringList{"hall", "lounge", "attic"}));
    EXPECT_TRUE(k.row("attic")->isVisibleTo(k.list));
    EXPECT_EQ(k.row("lounge"), lounge.data());
}

TEST(CircleSpaceListKeyed, MovesKeepRowsAndDropsFollowTheNewOrder) {
    CircleView view = keyedView({"Hall", "Lounge", "Den"});
    KeyedList k(view);
    const QPointer<CircleSpaceRow> den = k.row("den");
    // Den moved into grouping "Games": the same row, under the heading.
    view.circle.manifest.extra = view.circle.manifest.withGroupings({"Games"});
    keyedSpace(view, "den").space.section = QStringLiteral("Games");
    k.present(view);
    ASSERT_TRUE(den);
    EXPECT_EQ(k.row("den"), den.data());
    EXPECT_EQ(k.list->rowsMade(), 3);
    ASSERT_TRUE(k.list->findChild<QWidget *>(QStringLiteral("circle-grouping-Games")));
    EXPECT_EQ(keyedIds(k.list->rows()), (QStringList{"hall", "lounge", "den"}));

    // A drop on the lower half of Hall, the row made before the move: before
    // Lounge, in the ungrouped section as it stands now.
    auto *zone = qobject_cast<CircleDropZone *>(k.row("hall")->parentWidget());
    ASSERT_TRUE(zone);
    zone->dropped(CircleSpaceDrag{QStringLiteral("den")}, QPointF(1, zone->height() - 1));
    ASSERT_EQ(k.placed.size(), 1u);
    EXPECT_EQ(k.placed[0].grouping, std::nullopt);
    EXPECT_EQ(k.placed[0].before, QStringLiteral("lounge"));
    // Lounge gone: the same drop now lands at the section's end.
    view.spaces.erase(view.spaces.begin() + 1);
    k.present(view);
    zone->dropped(CircleSpaceDrag{QStringLiteral("den")}, QPointF(1, zone->height() - 1));
    ASSERT_EQ(k.placed.size(), 2u);
    EXPECT_EQ(k.placed[1].before, std::nullopt);
}

TEST(CircleSpaceListKeyed, LosingTheRightToManageMakesThePartsAgain) {
    CircleView view = keyedView({"Hall", "Lounge"});
    KeyedList k(view);
    ASSERT_TRUE(k.list->findChild<QWidget *>(QStringLiteral("circle-new-space")));
    const QPointer<CircleSpaceRow> hall = k.row("hall");
    view.canManage = false;
    k.present(view);
    EXPECT_FALSE(hall);
    EXPECT_EQ(k.list->rowsMade(), 4);
    EXPECT_FALSE(k.list->findChild<QWidget *>(QStringLiteral("circle-new-space")));
    EXPECT_EQ(keyedIds(k.list->rows()), (QStringList{"hall", "lounge"}));
    // Rows made for a member drag nothing and take no drop.
    auto *zone = qobject_cast<CircleDropZone *>(k.row("hall")->parentWidget());
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->dragEnter(CircleSpaceDrag{QStringLiteral("lounge")}));
    // With every space gone the note shows, and goes when one comes back.
    view.spaces.clear();
    k.present(view);
    EXPECT_TRUE(k.list->rows().isEmpty());
    ASSERT_TRUE(k.list->findChild<QLabel *>(QStringLiteral("circle-no-spaces")));
    // Made a manager again: the note says what to add, the new-space row is back.
    view.canManage = true;
    k.present(view);
    auto *note = k.list->findChild<QLabel *>(QStringLiteral("circle-no-spaces"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisibleTo(k.list));
    EXPECT_EQ(note->text(), "No spaces yet. Add one for chat and voice, texting or files.");
    auto *add = k.list->findChild<QWidget *>(QStringLiteral("circle-new-space"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisibleTo(k.list));
    k.present(keyedView({"Hall"}, false));
    EXPECT_FALSE(k.list->findChild<QLabel *>(QStringLiteral("circle-no-spaces")));
}

TEST(CircleSpaceListKeyed, ASpaceAddedOnTheScreenKeepsThePageAndTheOtherRows) {
    brisomar::testing::Themed ui;
    Circles circles;
    Circle club;
    club.seed = QString(64, 'f');
    club.manifest.name = QStringLiteral("Book club");
    club.manifest.spaces = {CircleSpace::make(QStringLiteral("General"), 0, SpaceKind::Text)};
    CirclesTestAccess::put(circles, club);
    circle_screen::CircleScreenServices s;
    s.circles = &circles;
    auto *screen = ui.add(new CircleScreen(club.seed, s));
    ui.show();
    const QPointer<QWidget> page = screen->findChild<QWidget *>(QStringLiteral("circle-page"));
    const QPointer<CircleSpaceRow> general = screen->findChild<CircleSpaceRow *>();
    auto *title = screen->findChild<CircleTitle *>();
    ASSERT_TRUE(page && general && title);
    EXPECT_EQ(title->summary(), "1 space");
    club.manifest.spaces.push_back(CircleSpace::make(QStringLiteral("Reading room"), 1, SpaceKind::Text));
    CirclesTestAccess::replace(circles, club);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("circle-page")), page.data());
    EXPECT_TRUE(general);
    EXPECT_EQ(screen->findChild<CircleTitle *>(), title);
    EXPECT_EQ(title->summary(), "2 spaces");
    EXPECT_EQ(title->pressable()->semanticLabel(), "Book club, 2 spaces, options");
    EXPECT_EQ(screen->findChildren<CircleSpaceRow *>().size(), 2);
}

// A call's block takes new counts in place while the same people show.
TEST(CircleSpaceListKeyed, ACallsBlockKeepsItsRowsWhileTheSamePeopleShow) {
    brisomar::testing::Themed ui;
    CircleView circle = keyedView({"Lounge"});
    CircleSpaceView v = circle.spaces[0];
    const auto callOf = [&v](int n) {
        CircleSpaceView c = v;
        c.listeners = n;
        for (int i = 0; i < n; ++i) {
            c.people.push_back({QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i), false, false});
            c.talking << QStringLiteral("P%1").arg(i);
        }
        return c;
    };
    auto *block = ui.add(new CircleVoicePeople(callOf(13), {}, nullptr, {}, {}));
    ui.show();
    const QPointer<QWidget> first = block->findChild<QWidget *>(QStringLiteral("circle-voice-lounge-p0"));
    ASSERT_TRUE(first);
    // A fourteenth person: still the same twelve rows, two more and six listening.
    EXPECT_TRUE(block->present(callOf(14), {}, {}));
    EXPECT_TRUE(first);
    auto textOf = [block](const char *key) {
        auto *l = block->findChild<QLabel *>(QStringLiteral("circle-voice-lounge-") + QLatin1String(key));
        return l ? l->text() : QString();
    };
    EXPECT_EQ(textOf("more"), "and 2 more");
    EXPECT_EQ(textOf("stage-words"), "Stage · 14 listening");
    EXPECT_TRUE(block->accessibleName().endsWith(u"P13")) << block->accessibleName().toStdString();
    // Back to twelve: the "more" line goes, the rows stay.
    EXPECT_TRUE(block->present(callOf(12), {}, {}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first);
    EXPECT_FALSE(block->findChild<QLabel *>(QStringLiteral("circle-voice-lounge-more")));
    EXPECT_TRUE(block->present(callOf(13), {}, {}));
    EXPECT_EQ(textOf("more"), "and 1 more");
    // Fewer than twelve, a renamed person or a camera: made again.
    EXPECT_FALSE(block->present(callOf(11), {}, {}));
    CircleSpaceView renamed = callOf(14);
    renamed.people[0].name = QStringLiteral("Bo");
    EXPECT_FALSE(block->present(renamed, {}, {}));
    CircleSpaceView camera = callOf(14);
    camera.people[3].video = true;
    EXPECT_FALSE(block->present(camera, {}, {}));
}

} // namespace
} // namespace quorvel
