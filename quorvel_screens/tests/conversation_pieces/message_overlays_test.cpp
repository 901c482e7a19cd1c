// The popover, the hover bar and the report sheet.

#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/message_popover.h"
#include "quorvel_screens/conversation/pieces/report_sheet.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace quorvel::conversation {
namespace {

// The column asks for 500 by 300 and gets the least of its own width, 360 and the screen less 16,
// so 360 here. Under the message it starts at 160 + 8 = 168 and ends at 468, well inside the 800
// px screen, so it goes below.
TEST(PopoverPlacing, BelowAboveOrClampedAndOnTheMessagesSide) {
    const QSizeF screen(400, 800);
    const QSizeF column(500, 300);
    // Fits below, others' message: the left edges line up; never wider than 360.
    PopoverPlace p = PopoverPlace::of(QRectF(20, 100, 200, 60), column, screen, {}, 8, false);
    EXPECT_TRUE(p.below);
    EXPECT_EQ(p.column, QRectF(20, 168, 360, 300));
    // Near the foot: above it; the user's own: the right edges line up (clamped in).
    p = PopoverPlace::of(QRectF(180, 600, 200, 60), column, screen, {}, 8, true);
    // Below would end at 660 + 8 + 300 = 968, past the foot of the screen. The column therefore
    // ends 8 px over the message, at 600 - 8 = 592, and its right edge is the message's, 180 + 200
    // = 380.
    EXPECT_FALSE(p.below);
    EXPECT_EQ(p.column.bottom(), 592);
    EXPECT_EQ(p.column.right(), 380);
    EXPECT_EQ(p.scaleOrigin, p.column.topRight());
    // Fits neither: clamped inside the 8 px margin and the insets.
    p = PopoverPlace::of(QRectF(20, 300, 200, 300), QSizeF(300, 400), QSizeF(400, 700), QMarginsF(0, 20, 0, 30), 8, false);
    // Below would end at 1008 and above would start at -108, so neither side can take 400 px. The
    // free band runs from 20 + 8 = 28 to 700 - 30 - 8 = 662; the checks ask for those bounds, not
    // for an exact spot.
    EXPECT_GE(p.column.top(), 28);
    EXPECT_LE(p.column.bottom(), 700 - 38);
    // A narrow screen: the screen less 16.
    EXPECT_EQ(PopoverPlace::of(QRectF(0, 0, 50, 50), column, QSizeF(300, 800), {}, 8, false).column.width(), 284);

    // The scrim is probed by points. x = 18 tells the hole from the message itself: it lies
    // outside the message, which starts at 20, but inside the hole, which starts at 16.
    const QPainterPath scrim = scrimShape(QRectF(0, 0, 400, 800), QRectF(20, 100, 200, 60), 12);
    EXPECT_TRUE(scrim.contains(QPointF(10, 10)));
    EXPECT_FALSE(scrim.contains(QPointF(120, 130)));
    EXPECT_FALSE(scrim.contains(QPointF(18, 130))); // the hole is the message grown by 4
}

// One popover is walked through its states: the menu, the effects page, the menu again after one
// Escape, hidden after the second. The steps depend on each other, because Escape does something
// different on each page.
TEST(PopoverMenu, RowsInOrderAndTheEffectsPage) {
    brisomar::testing::Themed ui;
    QList<effects::ScreenEffect> got;
    QStringList reacted;
    int deleted = 0;
    PopoverRequest r;
    r.message = QRectF(20, 40, 200, 50);
    // Delete comes first in the request but is expected last, below the effects row: the menu
    // orders its rows itself instead of keeping the order given.
    kit::Choice del{QStringLiteral("Delete message"), stelvane::icons::lucide::trash, [&] { ++deleted; }};
    del.danger = true;
    r.choices = {del, kit::Choice{QStringLiteral("Reply"), stelvane::icons::lucide::reply}};
    r.effects = {effects::ScreenEffect::balloons, effects::ScreenEffect::snow};
    // These decide the wording checked below. 👍 is in both mine and quick, so its button says
    // Remove, while 🔥 says React; the balloons' emoji is here too, so that effect is offered as
    // "Take back" and snow as "React with".
    r.mine = {effects::reactionEmoji(effects::ScreenEffect::balloons), QStringLiteral("👍")};
    r.quick = {QStringLiteral("👍"), QStringLiteral("🔥")};
    r.onEffect = [&](effects::ScreenEffect e) { got.append(e); };
    r.onReact = [&](const QString &e) { reacted.append(e); };
    auto *pop = ui.add(new MessagePopover(r));
    pop->setMinimumSize(400, 500);
    ui.show();
    EXPECT_EQ(pop->rowLabels(),
              (QStringList{"Reply", "Effects: react with one over the whole screen", "Delete message"}));
    // static_cast checks nothing at run time. This holds as long as pill() is a scroll area with a
    // ReactionRow inside, so a change to how the pill is built has to be followed here.
    auto *pill = static_cast<ReactionRow *>(static_cast<QScrollArea *>(pop->pill())->widget());
    ASSERT_EQ(pill->buttons().size(), 2);
    EXPECT_EQ(pill->buttons()[0]->accessibleName(), QStringLiteral("Remove 👍"));
    EXPECT_EQ(pill->buttons()[1]->accessibleName(), QStringLiteral("React 🔥"));

    pop->showEffects(true);
    const QStringList page = pop->rowLabels();
    // One row ahead of the way back, the way back itself, and one for each of the two effects. The
    // assert stops the test before a shorter list is indexed.
    ASSERT_EQ(page.size(), 4);
    EXPECT_EQ(page[1], QStringLiteral("Back to the menu"));
    EXPECT_EQ(page[2], QStringLiteral("Take back ") + effects::effectLabel(effects::ScreenEffect::balloons));
    EXPECT_EQ(page[3], QStringLiteral("React with ") + effects::effectLabel(effects::ScreenEffect::snow) +
                           QStringLiteral(", over the whole screen"));
    QTest::keyClick(pop, Qt::Key_Escape); // back to the menu first
    EXPECT_FALSE(pop->showsEffects());
    EXPECT_TRUE(pop->isVisible());
    QTest::keyClick(pop, Qt::Key_Escape);
    EXPECT_FALSE(pop->isVisible());

    // The choices stay in the request, so just the effects row should drop out. The second popover
    // is not shown, so its rows have to be right from construction on.
    r.effects.clear();
    MessagePopover plain(r);
    EXPECT_EQ(plain.rowLabels(), (QStringList{"Reply", "Delete message"}));
}

// With neither choices nor effects only the pill stands: no menu box under it.
TEST(PopoverMenu, WithoutChoicesOrEffectsOnlyThePillShows) {
    brisomar::testing::Themed ui;
    PopoverRequest r;
    r.message = QRectF(20, 40, 200, 50);
    r.quick = {QStringLiteral("👍"), QStringLiteral("🔥")};
    auto *pop = ui.add(new MessagePopover(r));
    pop->setMinimumSize(400, 500);
    ui.show();
    ASSERT_NE(pop->pill(), nullptr);
    // isVisibleTo(pop) tells whether the menu would show along with the popover, so a hidden box
    // passes just as a missing one does.
    EXPECT_TRUE(pop->menu() == nullptr || !pop->menu()->isVisibleTo(pop));
    EXPECT_EQ(pop->pill()->parentWidget()->height(), pop->pill()->height()) << "no gap and no box under the pill";
}

TEST(HoverBarMath, PlacingAndKeepingInView) {
    EXPECT_DOUBLE_EQ(hover_bar::barWidth(5, 16, 4), 5 * 28 + 4 + 2);
    // The bubble ends at x = 240, so the bar starts at 240 - 12 = 228. y = 85 is 100 less half the
    // bar's height, which centres the bar on the bubble's top edge. It ends at 328, inside the
    // row's 400.
    const QRectF bubble(40, 100, 200, 60);
    const QRectF row(0, 90, 400, 80);
    // For the bubble that ends at 390, an outward bar would run from 378 to 478, past the row's
    // end at 400, so it ends at 378 instead.
    const QSizeF bar(100, 30);
    // Others' messages: outward from the top right corner, 12 px over it.
    EXPECT_EQ(hover_bar::place(bubble, row, bar, false, false, 4), QRectF(228, 85, 100, 30));
    // No room outward: inward over the bubble.
    EXPECT_EQ(hover_bar::place(QRectF(200, 100, 190, 60), row, bar, false, false, 4).right(), 378);
    // The user's own: the top left corner; right to left mirrors it.
    EXPECT_EQ(hover_bar::place(QRectF(150, 100, 200, 60), row, bar, true, false, 4).right(), 162);
    // The user's own message read left to right and another's read right to left land on the same
    // spot: the bubble's left edge, 150 + 12 = 162.
    EXPECT_EQ(hover_bar::place(QRectF(150, 100, 200, 60), row, bar, false, true, 4).right(), 162);

    // keepInView takes the bar's middle and height and gives the shift to add. With the margin,
    // the bar has to lie between 54 and 446; around 200 it spans 185 to 215 and stays put.
    const QRectF list(0, 50, 400, 400);
    EXPECT_EQ(hover_bar::keepInView(200, 30, list, 4), 0);
    EXPECT_EQ(hover_bar::keepInView(40, 30, list, 4), 50 + 4 - (40 - 15)); // pushed down to the top + margin
    // The bar's top would be at 445 and may be at most 450 - 4 - 30 = 416, so the shift is -29.
    EXPECT_EQ(hover_bar::keepInView(460, 30, list, 4), (450 - 4 - 30) - (460 - 15));
    // A list shorter than the bar and two margins: never moved up.
    EXPECT_EQ(hover_bar::keepInView(60, 30, QRectF(0, 0, 400, 20), 4), 0);
    EXPECT_EQ(hover_bar::keepInView(60, 30, std::nullopt, 4), 0);
}

// Sends the event straight to the widget, with no need to move the real cursor. The device travels
// with the event, which lets a test pose as a mouse or a touch screen. sendEvent delivers before
// it returns, so the clock can be advanced right after.
void hoverEnter(QWidget *w, const QPointingDevice *device) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), device);
    QApplication::sendEvent(w, &e);
}
void hoverLeave(QWidget *w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

TEST(HoverBarShows, AfterFiveHundredMsOfTheMouseAndGoesAfterOneTwenty) {
    // The bar is not handed this clock, yet advance() drives its delays, so no real time has to
    // pass. Declared first, it is destroyed after the widgets.
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    int more = 0;
    QStringList reacted;
    HoverBarSettings s;
    s.onMore = [&] { ++more; };
    s.quick = {QStringLiteral("❤️"), QStringLiteral("👍"), QStringLiteral("👎")};
    s.onReact = [&](const QString &e) { reacted.append(e); };
    s.onReply = [] {};
    auto *label = new QLabel(QStringLiteral("hello there"));
    auto *hover = ui.add(new MessageHoverBar(label, s, &ui.window));
    hover->setFixedHeight(60);
    ui.show();
    const QPointingDevice *mouse = QPointingDevice::primaryPointingDevice();

    hoverEnter(label, mouse);
    // Both sides of the limit are tried: nothing at 499 ms, the bar at 500.
    clock.advance(499);
    EXPECT_FALSE(hover->barShown());
    clock.advance(1);
    ASSERT_TRUE(hover->barShown());
    EXPECT_EQ(hover->buttonLabels(), (QStringList{"React ❤️", "React 👍", "React 👎", "Reply", "More"}));
    for (const char *key : {"hover-react-👍", "hover-reply", "hover-more"})
        EXPECT_TRUE(hover->bar()->findChild<QWidget *>(QString::fromUtf8(key))) << key;
    EXPECT_FALSE(hover->bar()->findChild<QWidget *>(QStringLiteral("hover-edit")));
    hoverLeave(label);
    clock.advance(119);
    EXPECT_TRUE(hover->barShown());
    // One millisecond of the 120 is left when the pointer arrives. The 200 ms that follow would
    // have hidden the bar had entering it not called the hide off.
    hoverEnter(hover->bar(), mouse); // onto the bar in time: it stays
    clock.advance(200);
    EXPECT_TRUE(hover->barShown());
    hoverLeave(hover->bar());
    clock.advance(120);
    EXPECT_FALSE(hover->barShown());

    // Leaving before 500 ms cancels the show; touch never shows it.
    hoverEnter(label, mouse);
    // 300 + 600 goes past the 500 ms mark, so a show left pending would be visible by the check.
    clock.advance(300);
    hoverLeave(label);
    clock.advance(600);
    EXPECT_FALSE(hover->barShown());
    QPointingDevice touch(QStringLiteral("screen"), 77, QInputDevice::DeviceType::TouchScreen,
                          QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    hoverEnter(label, &touch);
    clock.advance(600);
    EXPECT_FALSE(hover->barShown());
    hoverLeave(label);

    // A disabled bar (a pending message) never shows.
    s.enabled = false;
    hover->setSettings(s);
    hoverEnter(label, mouse);
    clock.advance(600);
    EXPECT_FALSE(hover->barShown());
}

TEST(ReportSheetCloses, OnEscapeBackAndAfterSending) {
    brisomar::testing::Themed ui;
    ReportTarget target;
    target.name = QStringLiteral("Bob");
    target.messages = {{QStringLiteral("@bob"), QStringLiteral("Bob"), 1, QStringLiteral("spam spam"), true, false},
                       {QStringLiteral("me"), QStringLiteral("You"), 2, QStringLiteral("hi"), false, true}};
    QList<stelvane::Json> sent;
    QStringList toasts;
    bool fail = true;
    ReportSheetDeps deps;
    // The payload comes by value and so lives in the coroutine's own frame. The captures refer to
    // the test's locals, so a send has to end before the test returns; the pumpUntil calls wait
    // for that.
    deps.send = [&](stelvane::Json j) -> QCoro::Task<void> {
        // The exception is kept in the task and comes out where the task is awaited. The sheet is
        // expected to drop "Exception: " and put its own words in front.
        if (fail)
            throw stelvane::UserError(QStringLiteral("Exception: the relay said no"));
        sent.append(j);
        co_return;
    };
    deps.toast = [&](const QString &t, bool) { toasts.append(t); };

    auto *sheet = ui.add(new ReportSheet(target, deps));
    ui.show();
    EXPECT_EQ(sheet->title(), QStringLiteral("Report message"));
    int closed = 0;
    QObject::connect(sheet, &ReportSheet::closed, sheet, [&] { ++closed; });
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    sheet->show();
    sheet->backButton()->click();
    EXPECT_EQ(closed, 2);

    sheet->show();
    sheet->sendButton()->click();
    // Sending is asynchronous, so the test waits for busy() to fall before it looks. A failure
    // gives a toast and leaves the sheet open: closed stays at 2.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !sheet->busy(); }));
    EXPECT_EQ(toasts, QStringList{"Couldn't send the report: the relay said no"});
    EXPECT_EQ(closed, 2);
    // The same sheet and button are used again, so a failed try must leave the sheet able to send.
    // sent then holds one report, since the failing try threw before it could append.
    fail = false;
    sheet->sendButton()->click();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return closed == 3; }));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["messages"][0]["r"], true);
    EXPECT_EQ(sent[0]["who"]["n"], "Bob");
}

} // namespace
} // namespace quorvel::conversation
