/*
 * Feeds made-up mouse events to a circle's drop zones and space list, then checks what they
 * report. ListWorld builds a small circle, shows its list in a themed window and records handler
 * calls in tapped, placed and moved. dragTo turns one gesture into a run of sendMouse calls, all
 * sent to the widget first pressed, so the target row gets no event from it. The tests then
 * compare those records and read the arena's state, sometimes with the drag still under way.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/circles/circle_drag.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>

namespace quorvel {
namespace {

using Side = CircleDropZone::Side;

// Sends one mouse event to the pressed widget, as the pointer's grab would.
void sendMouse(QWidget *grab, QEvent::Type type, QPoint global, Qt::MouseButtons buttons,
               const QPointingDevice *device = QPointingDevice::primaryPointingDevice()) {
    // Worked out afresh from the global point, so it can lie outside the pressed widget once the
    // pointer is over another row.
    const QPointF local = grab->mapFromGlobal(QPointF(global));
    // Qt reports no causing button on a move; the buttons still held travel separately, and are
    // none on release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier, device);
    // Delivery is synchronous, so the event can live on the stack and its effects can be checked
    // on return.
    QApplication::sendEvent(grab, &e);
}

// Presses on from's centre, drags to the point at fraction y of to's height.
void dragTo(QWidget *from, QWidget *to, double y, bool release = true) {
    const QPoint start = from->mapToGlobal(from->rect().center());
    sendMouse(from, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(from, QEvent::MouseMove, start + QPoint(0, 3), Qt::LeftButton);
    // The pointer has travelled 30 pixels from the press before it jumps to the target.
    sendMouse(from, QEvent::MouseMove, start + QPoint(0, 30), Qt::LeftButton);
    // The fraction is cut to a whole pixel: 0.75 of a height of 40 gives 30.
    const QPoint end = to->mapToGlobal(QPoint(to->width() / 2, int(to->height() * y)));
    sendMouse(from, QEvent::MouseMove, end, Qt::LeftButton);
    // Without the release the drag stays open, so a test can look at it midway.
    if (release)
        sendMouse(from, QEvent::MouseButtonRelease, end, Qt::NoButton);
}

TEST(CircleDropZoneSide, HalvesTheMiddleAndThePlaceRule) {
    brisomar::testing::Themed ui;
    const CircleDrag space = CircleSpaceDrag{"s"};
    auto make = [&](bool splits, CircleDropZone::Place place = {}) {
        auto *body = new QWidget;
        body->setFixedHeight(40);
        // A fixed height keeps the layout from stretching the zone; the y values below count on
        // 40.
        body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); // as rows are
        return ui.add(new CircleDropZone(body, [](const CircleDrag &) { return true; }, {}, splits, place));
    };
    CircleDropZone *halves = make(true);
    CircleDropZone *whole = make(false);
    // This rule answers true whatever the point, so even y = 2 counts as after, though the zone
    // doesn't split.
    CircleDropZone *always = make(false, [](const CircleDrag &, bool) -> std::optional<bool> { return true; });
    ui.show();
    ASSERT_EQ(halves->height(), 40);
    struct Case {
        CircleDropZone *zone;
        double y;
        bool after;
    };
    // The middle of 40 is 20, and exactly 20 still counts as before; 20.5 is after. A zone that
    // neither splits nor has a rule says before even at 35.
    const Case cases[] = {{halves, 10, false}, {halves, 20, false}, {halves, 20.5, true}, {halves, 39, true},
                          {whole, 35, false},  {always, 2, true},   {always, 38, true}};
    for (const Case &c : cases)
        EXPECT_EQ(c.zone->after(space, QPointF(5, c.y)), c.after) << c.y;

    // The line moves only when the pointer crosses the middle.
    ASSERT_TRUE(halves->dragEnter(space));
    halves->dragMove(space, {5, 5});
    // Counted after the first move, so drawing done on entering is left out. The move to 15 stays
    // in the upper half and adds nothing; 30 crosses over and adds one.
    const int once = halves->redraws();
    EXPECT_EQ(halves->side(), Side::Before);
    halves->dragMove(space, {5, 15});
    EXPECT_EQ(halves->redraws(), once);
    halves->dragMove(space, {5, 30});
    EXPECT_EQ(halves->side(), Side::After);
    EXPECT_EQ(halves->redraws(), once + 1);
    auto *line = halves->findChild<QWidget *>("circle-drop-line");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    // QRect's bottom is top + height - 1, so the two-pixel line fills rows 38 and 39 of 40.
    EXPECT_EQ(line->geometry().bottom(), halves->height() - 1);
    EXPECT_EQ(line->height(), 2);
    halves->dragLeave();
    EXPECT_FALSE(line->isVisible());
}

// One onPlace call. No grouping means ungrouped, and no before means last in its grouping; an
// empty space marks a case where no call is expected.
struct Placed {
    QString space;
    std::optional<QString> grouping;
    std::optional<QString> before;
    bool operator==(const Placed &) const = default;
};

// A circle of Hall (ungrouped), Games: Chess, Go, and an empty Music.
struct ListWorld {
    explicit ListWorld(bool manage) {
        ui.window.resize(480, 700);
        view.circle.seed = QString(64, 'a');
        view.circle.manifest.name = "Club";
        // Music has no spaces, so it exists only through this list.
        view.circle.manifest.extra = view.circle.manifest.withGroupings({"Games", "Music"});
        view.canManage = manage;
        auto add = [&](const QString &name, std::optional<QString> grouping) {
            circle_screen::CircleSpaceView v;
            v.space = CircleSpace::make(name, int(view.spaces.size()), SpaceKind::Text);
            if (grouping)
                v.space.section = grouping;
            // The size is read before the push, so the seeds start at b, then c and d, and none
            // equals the circle's own run of a.
            v.channel.seed = QString(64, QChar(char16_t(u'b' + view.spaces.size())));
            ids[name] = v.space.id;
            view.spaces.push_back(v);
        };
        add("Hall", std::nullopt);
        add("Chess", "Games");
        add("Go", "Games");
        // The handlers capture this, so a ListWorld must stay where it was built.
        h.onSpace = [this](const circle_screen::CircleSpaceView &v) { tapped << v.space.name; };
        h.onPlace = [this](const QString &s, std::optional<QString> g, std::optional<QString> b) {
            placed.push_back({s, g, b});
        };
        h.onMoveGrouping = [this](const QString &g, int at) { moved.push_back({g, at}); };
        list = ui.add(new CircleSpaceList(view, h));
        ui.show();
    }
    QWidget *row(const QString &name) { return list->findChild<QWidget *>("circle-space-" + ids[name]); }
    QWidget *heading(const QString &g) { return list->findChild<QWidget *>("circle-grouping-" + g); }
    std::optional<QString> id(const QString &name) { return ids[name]; }

    brisomar::testing::Themed ui;
    circle_screen::CircleView view;
    CircleSpaceListHandlers h;
    CircleSpaceList *list = nullptr;
    QHash<QString, QString> ids;
    QStringList tapped;
    std::vector<Placed> placed;
    std::vector<std::pair<QString, int>> moved;
};

TEST(CircleSpaceListDrag, SpacesLandBeforeAfterOrAtTheTopOfAGrouping) {
    ListWorld w(true);
    // The ungrouped spaces, Games and the empty Music.
    ASSERT_EQ(w.view.sections().size(), 3u);
    ASSERT_TRUE(w.row("Hall") && w.row("Go") && w.heading("Games"));
    struct Case {
        QString from;
        QString onto; // a row, or "#Games" for a heading, "top" for the zone above
        double y;
        Placed placed;
    };
    // The handlers only record, so each case starts from the same order. After Chess is told as
    // before Go; after Go nothing follows, so before is empty. A heading means the top of its
    // grouping at either height, but a space is never placed before itself: Chess on Games gives
    // Go.
    const Case cases[] = {
        {"Go", "Chess", 0.25, {w.ids["Go"], "Games", w.id("Chess")}},
        {"Hall", "Chess", 0.75, {w.ids["Hall"], "Games", w.id("Go")}},
        {"Chess", "Chess", 0.75, {}}, // its own zone refuses it
        {"Hall", "Go", 0.75, {w.ids["Hall"], "Games", std::nullopt}},
        {"Go", "#Games", 0.1, {w.ids["Go"], "Games", w.id("Chess")}},
        {"Chess", "#Games", 0.9, {w.ids["Chess"], "Games", w.id("Go")}},
        {"Go", "#Music", 0.5, {w.ids["Go"], "Music", std::nullopt}},
        {"Chess", "top", 0.9, {w.ids["Chess"], std::nullopt, w.id("Hall")}},
        {"Hall", "top", 0.5, {w.ids["Hall"], std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) {
        w.placed.clear();
        QWidget *onto = c.onto == "top"             ? w.list->findChild<QWidget *>("circle-drop-top")
                        : c.onto.startsWith('#')    ? w.heading(c.onto.mid(1))
                                                    : w.row(c.onto);
        // Stops here on a missing widget, since dragTo would dereference it.
        ASSERT_TRUE(onto) << c.onto.toStdString();
        dragTo(w.row(c.from), onto, c.y);
        if (c.placed.space.isEmpty())
            EXPECT_TRUE(w.placed.empty()) << c.from.toStdString() << " onto " << c.onto.toStdString();
        else
            EXPECT_EQ(w.placed, std::vector<Placed>{c.placed}) << c.from.toStdString() << " onto " << c.onto.toStdString();
        EXPECT_FALSE(w.list->arena()->dragging());
    }
    EXPECT_TRUE(w.tapped.isEmpty()) << "a drag is no tap";
}

TEST(CircleSpaceListDrag, TheCardTheFaintRowAndGroupingsMoving) {
    ListWorld w(true);
    dragTo(w.row("Go"), w.row("Chess"), 0.75, false);
    CircleDragArena *arena = w.list->arena();
    ASSERT_TRUE(arena->dragging());
    ASSERT_TRUE(arena->card());
    EXPECT_EQ(arena->card()->objectName(), "circle-drag-card");
    // The card must let mouse events through to what lies beneath it.
    EXPECT_TRUE(arena->card()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Must repeat dragTo's end point exactly; the card sits 12 right of it and 16 above.
    const QPoint pointer = w.row("Chess")->mapToGlobal(QPoint(w.row("Chess")->width() / 2, int(w.row("Chess")->height() * 0.75)));
    EXPECT_EQ(arena->card()->mapToGlobal(QPoint(0, 0)), pointer + QPoint(12, -16));
    auto *faint = qobject_cast<QGraphicsOpacityEffect *>(w.row("Go")->graphicsEffect());
    ASSERT_TRUE(faint);
    EXPECT_DOUBLE_EQ(faint->opacity(), 0.35);
    ASSERT_TRUE(arena->hovered());
    EXPECT_EQ(arena->hovered()->side(), Side::After);
    // Escape puts it back where it was.
    QTest::keyClick(w.row("Go"), Qt::Key_Escape);
    EXPECT_FALSE(arena->dragging());
    EXPECT_FALSE(arena->card());
    EXPECT_FALSE(w.row("Go")->graphicsEffect());
    EXPECT_TRUE(w.placed.empty());

    // Music dragged by its heading: before Games is index 0, after it 1.
    dragTo(w.heading("Music"), w.heading("Games"), 0.2);
    dragTo(w.heading("Music"), w.heading("Games"), 0.8);
    // Dropped on itself, Games adds no move, so only Music's two are recorded.
    dragTo(w.heading("Games"), w.heading("Games"), 0.8);
    EXPECT_EQ(w.moved, (std::vector<std::pair<QString, int>>{{"Music", 0}, {"Music", 1}}));
    // A grouping never lands on a row.
    dragTo(w.heading("Music"), w.row("Hall"), 0.8);
    EXPECT_TRUE(w.placed.empty());
    // moved is not cleared in between, so a count still at two shows the drop on Hall added
    // nothing.
    EXPECT_EQ(w.moved.size(), 2u);
}

TEST(CircleSpaceListDrag, MembersAndTouchNeverDragAndTapsStillOpen) {
    ListWorld member(false);
    dragTo(member.row("Go"), member.row("Chess"), 0.25, false);
    EXPECT_FALSE(member.list->arena()->dragging());
    // The point is inside Chess but outside Go, which holds the press, so it is no tap on either.
    sendMouse(member.row("Go"), QEvent::MouseButtonRelease, member.row("Chess")->mapToGlobal(QPoint(5, 5)), Qt::NoButton);
    EXPECT_TRUE(member.placed.empty());
    EXPECT_TRUE(member.tapped.isEmpty()) << "let go beside the row";
    QTest::mouseClick(member.row("Hall"), Qt::LeftButton);
    EXPECT_EQ(member.tapped, QStringList{"Hall"});

    ListWorld manager(true);
    // The events stay mouse events; only the device they carry marks them as touch.
    const QPointingDevice touch("test touch", 91, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    QWidget *go = manager.row("Go");
    const QPoint start = go->mapToGlobal(go->rect().center());
    sendMouse(go, QEvent::MouseButtonPress, start, Qt::LeftButton, &touch);
    sendMouse(go, QEvent::MouseMove, start - QPoint(0, 60), Qt::LeftButton, &touch);
    EXPECT_FALSE(manager.list->arena()->dragging()) << "a touch drag scrolls, never drags";
    // Ends the touch press before the click below, which must be the only tap recorded.
    sendMouse(go, QEvent::MouseButtonRelease, start - QPoint(0, 60), Qt::NoButton, &touch);
    EXPECT_TRUE(manager.placed.empty());
    QTest::mouseClick(manager.row("Chess"), Qt::LeftButton);
    EXPECT_EQ(manager.tapped, QStringList{"Chess"});
}

} // namespace
} // namespace quorvel
