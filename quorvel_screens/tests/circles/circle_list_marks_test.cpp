// The space rows' badges (a blend's, the unread count) and the room under
// the list: the shell's pill, and the sunken panel of the bevelled chrome.
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/circle_voice.h"
#include "quorvel_screens/space_kit/space_kit.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

using circle_screen::CircleSpaceView;

// Builds the smallest view a space row can be made from. The channel is derived from the circle's
// seed and the space, so both have to be set before channelOf is called.
CircleSpaceView spaceView(SpaceKind kind) {
    Circle c;
    c.seed = QString(64, 'e');
    CircleSpaceView v;
    v.space = CircleSpace::make(QStringLiteral("Lounge"), 0, kind);
    v.channel = c.channelOf(v.space);
    return v;
}

// What the badge hook saw. The defaults are also the answer when the hook never runs: no calls,
// not live, full opacity.
struct BlendPaint {
    int calls = 0;
    bool live = false;
    double opacity = 1;
};

// Paints one row and tells how its blend badge was drawn.
BlendPaint paintedRow(const CircleSpaceView &v, bool selected, const QString &preset) {
    brisomar::testing::Themed ui(QStringLiteral("light"), 1, false, preset);
    BlendPaint seen;
    CircleSpaceListHandlers h;
    // The hook writes into seen by reference, so seen has to outlive the grab below. The fade
    // isn't an argument of the hook; it is set on the painter beforehand and has to be read from
    // there.
    h.pieces.paintBlendBadge = [&seen](QPainter &p, const brisomar::Tokens &, const QRectF &box, bool live) {
        ++seen.calls;
        seen.live = live;
        seen.opacity = p.opacity();
        EXPECT_EQ(box.width(), box.height());
    };
    auto *row = ui.add(new CircleSpaceRow(v, selected, h));
    ui.show();
    // grab() renders the row at once, so seen is filled before it is returned. Showing the row may
    // already have painted it, which is why the call count can be above one.
    row->grab();
    return seen;
}

TEST(CircleSpaceRowMarks, BlendBadgeLiveFadedOrNone) {
    struct Case {
        const char *name;
        bool blended;
        bool inCall;
        bool outOfBlend;
        bool selected;
        bool bevel;
        // Compared only as zero or more than zero. When it is 0, the live and opacity columns of
        // that case aren't looked at.
        int calls;
        bool live;
        double opacity;
    };
    const Case cases[] = {
        {"quiet blend", true, false, false, false, false, 1, false, 1},
        {"blend with a call", true, true, false, false, false, 1, true, 1},
        {"taken out of the blend", true, true, true, false, false, 1, false, 0.45},
        {"no blend: the kind's badge", false, true, false, false, false, 0, false, 1},
        {"bevelled, selected: the kind's icon", true, true, false, true, true, 0, false, 1},
        {"bevelled, not selected", true, false, false, false, true, 1, false, 1},
    };
    for (const Case &c : cases) {
        CircleSpaceView v = spaceView(SpaceKind::Voice);
        v.blended = c.blended;
        // The row's view and its channel both carry the flag; they are set together so the two
        // can't disagree within a case.
        v.channel.blended = c.blended;
        v.outOfBlend = c.outOfBlend;
        // A call needs both a talking name and a person of that name. The case taken out of the
        // blend has a call too, yet expects a badge that isn't live.
        if (c.inCall) {
            v.talking = {QStringLiteral("Bo")};
            v.people = {{QStringLiteral("p1"), QStringLiteral("Bo"), false, false}};
        }
        // The "dialup" preset brings the bevelled chrome. There a selected row expects no blend
        // badge at all, even for a blended space with a call.
        const BlendPaint seen = paintedRow(v, c.selected, c.bevel ? QStringLiteral("dialup") : QString());
        EXPECT_EQ(seen.calls > 0, c.calls > 0) << c.name;
        if (seen.calls > 0) {
            EXPECT_EQ(seen.live, c.live) << c.name;
            EXPECT_NEAR(seen.opacity, c.opacity, 0.01) << c.name;
        }
    }
}

TEST(CircleSpaceRowMarks, UnreadBadgeColoursTextAndCorners) {
    brisomar::testing::Themed plain;
    brisomar::testing::Themed bevelled(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    const brisomar::Tokens &t = *plain.tokens();
    const brisomar::Tokens &b = *bevelled.tokens();
    struct Case {
        // Points into one of the two themes above, so both must stay alive for the whole loop.
        const brisomar::Tokens *tokens;
        int unread;
        int mentions;
        // On a highlighted row the two colours trade places: the badge takes app-on-highlight and
        // its text app-highlight, so it stands out from the highlight behind it.
        bool onHighlight;
        const char *text;
        const char *colour;
        const char *ink;
        bool square;
    };
    const Case cases[] = {
        {&t, 12, 0, false, "12", "app-accent", "app-on-accent", false},
        {&t, 12, 2, false, "@12", "app-accent", "app-on-accent", false},
        {&t, 100, 0, false, "99+", "app-accent", "app-on-accent", false},
        {&b, 3, 0, false, "3", "app-accent", "app-on-accent", true},
        {&b, 3, 1, true, "@3", "app-on-highlight", "app-highlight", true},
    };
    for (const Case &c : cases) {
        CircleSpaceView v = spaceView(SpaceKind::Text);
        v.unread = c.unread;
        v.mentions = c.mentions;
        // The text shows the unread count, not the mentions: 12 unread with 2 mentions reads
        // "@12". Mentions add the "@", and 100 unread is shortened to "99+".
        const kit::UnreadBadge badge = circle_list::unreadBadgeOf(*c.tokens, v, c.onHighlight);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(badge.colour, c.tokens->color(QString::fromUtf8(c.colour))) << c.text;
        EXPECT_EQ(badge.ink(), c.tokens->color(QString::fromUtf8(c.ink))) << c.text;
        EXPECT_EQ(badge.square, c.square) << c.text;
    }
}

TEST(CircleSpaceListFoot, PillRoomUnderTheRowsOrUnderTheSunkenPanel) {
    brisomar::testing::Themed plain;
    brisomar::testing::Themed bevelled(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    using circle_list::ListFoot;
    // Step 4 plus the pill and the inset under the rows; under the bevel
    // step 2 inside, the panel inset by step 1, the pill and inset below it.
    EXPECT_EQ(circle_list::listFoot(*plain.tokens(), 0, 0), (ListFoot{16, 0, 0}));
    // Without the bevel everything lands in the first number: 16 + 60 = 76 here, and 16 + 60 + 34
    // = 110 with the inset below.
    EXPECT_EQ(circle_list::listFoot(*plain.tokens(), 60, 0), (ListFoot{76, 0, 0}));
    EXPECT_EQ(circle_list::listFoot(*plain.tokens(), 60, 34), (ListFoot{110, 0, 0}));
    EXPECT_EQ(circle_list::listFoot(*bevelled.tokens(), 0, 0), (ListFoot{8, 4, 0}));
    // With the bevel the pill and inset move to the third number, 60 + 34 = 94, and the first two
    // stay at 8 and 4. The rows then scroll inside a panel that ends above the pill.
    EXPECT_EQ(circle_list::listFoot(*bevelled.tokens(), 60, 34), (ListFoot{8, 4, 94}));

    // The widgets take those numbers.
    circle_screen::CircleView view;
    view.circle.seed = QString(64, 'e');
    view.circle.manifest.name = QStringLiteral("Tea club");
    for (brisomar::testing::Themed *ui : {&plain, &bevelled}) {
        const bool bevel = ui == &bevelled;
        CircleSpaceListHandlers h;
        // The list and its frame get the same hook, so they work from one pill height. Without the
        // bevel the list leaves the room, with it the frame does.
        h.pillRoom = [](const QWidget *) { return 60; };
        auto *list = new CircleSpaceList(view, h);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        auto *frame = ui->add(new CircleListFrame(scroll, bevel, h.pillRoom));
        ui->show();
        EXPECT_EQ(list->layout()->contentsMargins().bottom(), bevel ? 8 : 76);
        EXPECT_EQ(bool(frame->panel()), bevel);
        // The bottom 64 is the panel's inset of 4 plus the pill's 60. The plain frame adds
        // nothing, because the list already has 76 below its rows.
        EXPECT_EQ(frame->layout()->contentsMargins(), bevel ? QMargins(4, 4, 4, 64) : QMargins(0, 0, 0, 0));
        if (bevel) {
            EXPECT_TRUE(frame->panel()->isAncestorOf(scroll));
        }
    }
}

// A space whose call has people and whose threads are listed: the call's
// faces stand between the space's row and its first thread row, and that
// row's line still reaches a spacing step 2 and 2 px up above the row, at
// the badge's centre, right to left too.
TEST(CircleThreadLine, TheFirstThreadRowsLineReachesUpPastTheCallBlock) {
    for (const bool rtl : {false, true}) {
        brisomar::testing::Themed ui;
        circle_screen::CircleView view;
        view.circle.seed = QString(64, 'e');
        CircleSpaceView hall = spaceView(SpaceKind(SpaceKind::Voice));
        hall.people = {{"p1", "Bo", false, false}};
        hall.talking = {"Bo"};
        // The larger last number is the newer thread, so t1 comes first and is the row whose line
        // is measured.
        hall.threads = {{QStringLiteral("t1"), 3, 200}, {QStringLiteral("t2"), 1, 100}};
        hall.threadSummaries.insert(QStringLiteral("t1"), QStringLiteral("Who brings the urn?"));
        view.circle.manifest.spaces = {hall.space};
        view.spaces = {hall};
        space_kit::SpaceKit kit;
        CircleSpaceListHandlers h;
        // Without this hook there would be no call block between the space and its threads, and
        // the reach past it would go untested.
        h.voicePeople = [&kit](const CircleSpaceView &v) -> QWidget * { return new CircleVoicePeople(v, kit, nullptr, {}, {}); };
        auto *list = ui.add(new CircleSpaceList(view, h));
        list->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui.show();
        auto *first = list->findChild<CircleThreadRow *>(QStringLiteral("circle-thread-%1-t1").arg(hall.space.id));
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->first());
        auto *voice = list->findChild<CircleVoicePeople *>();
        ASSERT_NE(voice, nullptr);
        const QPoint top = first->mapTo(list, QPoint(0, 0));
        // Both positions are mapped into the list, since the two widgets may have different
        // parents. The thread's top must not lie above the block's bottom.
        ASSERT_GE(top.y(), voice->mapTo(list, QPoint(0, voice->height())).y()) << "the call block stands below the thread";
        const double rem = ui.tokens()->lenOf(QStringLiteral("1rem"));
        const int reach = int(ui.tokens()->space(2)) + 2;
        // The badge's centre: 4 px, a step 2 and half of a 1.875rem badge. With a rem of 16 px and
        // a step of 8 px that is 4 + 8 + 15 = 27.
        const int cx = 4 + int(ui.tokens()->space(2)) + int(std::lround(1.875 * rem / 2));
        // Pixel columns run from 0 to width - 1, hence the extra 1 when mirroring.
        const int x = top.x() + (rtl ? first->width() - 1 - cx : cx);
        const QImage shot = list->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // Takes list coordinates and scales them, because the image is in device pixels. Without
        // this, a screen at double density would be sampled in the wrong place.
        const auto at = [&](int px, int py) { return shot.pixelColor(int(px * dpr), int(py * dpr)); };
        // The background colour is taken 8 px beside the line, towards the middle of the row in
        // both directions, and at half the line's height.
        const QColor ground = at(x + (rtl ? -8 : 8), top.y() - reach / 2);
        // Samples close to both ends of the line: with a reach of 10 px, 2 and 8 px above the row.
        for (const int up : {2, reach - 2})
            EXPECT_NE(at(x, top.y() - up), ground) << (rtl ? "right to left, " : "") << up << " px above the row";
        // Three px past the expected end the background must be back, so a line that runs on too
        // far fails as well.
        EXPECT_EQ(at(x, top.y() - reach - 3), ground) << (rtl ? "right to left: " : "") << "the line reaches further up";
    }
}

} // namespace
} // namespace quorvel
