/*
 * Drives a pressable button with mouse, keyboard, hover and focus events and checks its handlers,
 * its state and its content scale. Most cases go through one fixture, which builds the button with
 * chosen handlers and counts what they do, while a fake clock decides when a press becomes long.
 * Other tests cover the focus ring around a field and the difference between having focus and
 * showing it.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace brisomar;
using brisomar::testing::Themed;

namespace {

// The clock is declared before ui, so it exists before the widgets are made and outlives them. The
// handlers capture this, so the counters below must live as long as the button.
struct Pressing : ::testing::Test {
    stelvane::FakeClock clock;
    Themed ui;
    BrisomarPressable *p = nullptr;
    int taps = 0;
    int menus = 0;
    int builds = 0;
    PressState last;

    void make(bool tap, bool menu, bool reduced = false) {
        // Reduced motion is set and the theme rebuilt before the button is created, so the button
        // starts out under the chosen setting.
        ui.view.reducedMotion = reduced;
        ui.theme_->rebuild();
        p = ui.add(new BrisomarPressable);
        p->setPreferredSize(QSize(120, 40));
        if (tap)
            p->setOnTap([this] { ++taps; });
        if (menu)
            p->setOnMenu([this] { ++menus; });
        p->setPainter([this](QPainter &, const QRectF &, const PressState &s) { last = s; });
        // Each call of the builder is one rebuild of the content, which lets the hover test count
        // rebuilds.
        p->setBuilder([this](const PressState &) {
            ++builds;
            return stelvane::view::widget<QWidget>(QStringLiteral("content"));
        });
        ui.show();
    }
};

TEST_F(Pressing, WithoutATapHandlerItIsDisabledInEveryWay) {
    // Only a menu handler is set. Without a tap handler the button is disabled as a whole, so the
    // long press and the right click must not open the menu either.
    make(false, true);
    EXPECT_EQ(p->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(p->focusPolicy(), Qt::NoFocus);
    QTest::mouseMove(p, QPoint(10, 10));
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(10, 10));
    clock.advance(600); // a long press
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(p, Qt::RightButton, {}, QPoint(10, 10));
    p->setFocus();
    QTest::keyClick(p, Qt::Key_Return);
    QTest::keyClick(p, Qt::Key_Space);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(p->pressState(), (PressState{false, false, false, true}));
    EXPECT_FALSE(hapticMarkAt(p).kind.has_value());
    EXPECT_TRUE(p->accessibleFacts().disabled);
    EXPECT_FALSE(p->accessibleFacts().press);
}

TEST_F(Pressing, TapsKeysLongPressesAndRightClicks) {
    make(true, true);
    EXPECT_EQ(p->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(p, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(taps, 1);

    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(p->pressState().pressed);
    // The long press fires at 500: nothing at 499, the menu one step later, while the button is
    // still held down.
    clock.advance(499);
    EXPECT_EQ(menus, 1);
    clock.advance(1);
    EXPECT_EQ(menus, 2);
    EXPECT_FALSE(p->pressState().pressed);
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1); // the long press won

    p->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(p->pressState().focused);
    QTest::keyClick(p, Qt::Key_Return);
    QTest::keyClick(p, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(p, Qt::Key_Space);
    QTest::keyClick(p, Qt::Key_Return, Qt::ShiftModifier); // a modifier: not activation
    // One earlier click plus Return, keypad Enter and Space makes four. The keypad modifier is
    // accepted, but Shift with Return adds nothing.
    EXPECT_EQ(taps, 4);
    // Holding Enter: each repeat activates.
    QTest::sendKeyEvent(QTest::KeyAction::Press, p, Qt::Key_Return, QString("\r"), {}, 0);
    // The last argument marks the event as an auto-repeat, as sent while a key is held down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString("\r"), true);
    QApplication::sendEvent(p, &repeat);
    QApplication::sendEvent(p, &repeat);
    // Four so far, plus the first press and two repeats.
    EXPECT_EQ(taps, 7);
    // No haptic was set, so light is what a button with a tap handler gives by itself.
    EXPECT_EQ(hapticMarkAt(p).kind, HapticKind::light);
    EXPECT_EQ(p->accessibleFacts().role, QAccessible::Button);
}

TEST_F(Pressing, AMenuHandlerAloneDoesNothingAndADragCancelsTheTap) {
    make(true, false);
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(10, 10));
    clock.advance(600);
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1); // no long press competes without a menu handler

    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(10, 10));
    // The pointer moves 50 pixels but stays inside the 120 by 40 button, so it is the distance
    // that cancels the tap, not leaving the button.
    QTest::mouseMove(p, QPoint(60, 12));
    EXPECT_FALSE(p->pressState().pressed);
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(taps, 1);
}

TEST_F(Pressing, HoverThatRepeatsItsValueCausesNoRebuild) {
    make(true, false);
    // The event is sent straight to the button, so the same hover value can be repeated without a
    // real pointer move.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(p, &enter);
    // Taken after the first enter, which may rebuild. The repeats must add nothing, and the leave
    // exactly one.
    const int after = builds;
    EXPECT_TRUE(p->pressState().hovered);
    QApplication::sendEvent(p, &enter);
    QApplication::sendEvent(p, &enter);
    EXPECT_EQ(builds, after);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(p, &leave);
    EXPECT_EQ(builds, after + 1);
}

TEST_F(Pressing, PressShrinksToNinetySixHundredthsUnlessMotionIsReduced) {
    for (bool reduced : {false, true}) {
        make(true, false, reduced);
        p->setPressScale(PressScale::chip);
        QTest::mousePress(p, Qt::LeftButton, {}, QPoint(10, 10));
        // Long enough for the scale to settle. The frames are pumped afterwards so that the value
        // at the new time is the one read.
        clock.advance(400);
        stelvane::view::pumpFrames();
        EXPECT_DOUBLE_EQ(p->contentScale(), reduced ? 1.0 : 0.96) << reduced;
        QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(10, 10));
        clock.advance(400);
        stelvane::view::pumpFrames();
        EXPECT_DOUBLE_EQ(p->contentScale(), 1.0);
        // Both passes share one ui, so the old button is removed before make() adds the next.
        delete p;
    }
}

TEST(FocusRing, GeometryFollowsOffsetWidthAndRadius) {
    struct Case {
        QSizeF child;
        // Without a radius the corner is half the ring's height, as 36 gives 18 and 46 gives 23.
        // With one, it grows by the same amount as each side: 8 becomes 11 and 0 becomes 3.
        std::optional<double> radius;
        // Each side grows by the offset plus half the width: 2 + 1 = 3, so 100 by 40 becomes 106
        // by 46. An offset of -1 with width 2 gives 0 and leaves the size alone.
        double offset, width;
        QSizeF ring;
        double corner;
    };
    const QList<Case> cases{
        {{100, 30}, std::nullopt, 2, 2, {106, 36}, 18},
        {{100, 40}, std::nullopt, 2, 2, {106, 46}, 23},
        {{100, 40}, 8, 2, 2, {106, 46}, 11},
        {{100, 40}, 6, -1, 2, {100, 40}, 6},
        {{100, 40}, 0, 2, 2, {106, 46}, 3},
    };
    for (const Case &c : cases) {
        const FocusRingGeometry g = focusRingGeometry(QRectF(QPointF(0, 0), c.child), c.radius, c.offset, c.width);
        EXPECT_EQ(g.rect.size(), c.ring);
        EXPECT_DOUBLE_EQ(g.radius, c.corner);
        EXPECT_EQ(g.rect.center(), QPointF(c.child.width() / 2, c.child.height() / 2));
    }
}

TEST(FocusRing, ShowingTheRingKeepsTheChildItsTextAndCaret) {
    Themed ui;
    auto *field = new QLineEdit;
    auto *ring = ui.add(new BrisomarFocusRing(field, 2, 2));
    ui.show();
    field->setFocus();
    QTest::keyClicks(field, "hello");
    field->setCursorPosition(2);
    ring->setVisibleRing(true);
    QApplication::processEvents();
    EXPECT_EQ(ring->child(), field);
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_TRUE(field->hasFocus());
    ring->setVisibleRing(false);
    EXPECT_TRUE(field->hasFocus());
    // The ring is hidden by now, yet its geometry still counts 3 on each side, so hiding it does
    // not change the measure.
    EXPECT_EQ(ring->geometryNow().rect.size(), QSizeF(field->size()) + QSizeF(6, 6));
}

} // namespace

namespace {

TEST(PressableFocus, ItNeverTakesFocusByItselfWhenFirstShown) {
    Themed ui;
    auto *p = ui.add(new BrisomarPressable);
    p->setOnTap([] {});
    ui.show();
    QApplication::processEvents();
    EXPECT_FALSE(p->hasFocus());
    EXPECT_FALSE(p->pressState().focused);
    p->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(p->pressState().focused);
}

// A page opened by a press of the pointer focuses its first stop without
// the keyboard ring; opened by Enter, the ring shows; Tab always shows it.
TEST(PressableFocus, APageOpenedByThePointerShowsNoRingOnItsFirstStop) {
    for (const bool byKeys : {false, true}) {
        Themed ui;
        auto *opener = new BrisomarPressable;
        opener->setPreferredSize(QSize(120, 40));
        opener->setFocusable(true);
        auto *nav = ui.add(new stelvane::view::Navigator(opener));
        nav->setMinimumSize(300, 200);
        // Both are null until the opener is tapped, and turn null again if the page is deleted.
        QPointer<BrisomarPressable> first, second;
        opener->setOnTap([&] {
            auto *page = new QWidget;
            auto *col = new QVBoxLayout(page);
            for (QPointer<BrisomarPressable> *p : {&first, &second}) {
                *p = new BrisomarPressable;
                (*p)->setPreferredSize(QSize(120, 40));
                (*p)->setOnTap([] {});
                col->addWidget(*p);
            }
            // The transition is instant because the focus is checked right after the press, with
            // no frames pumped in between.
            nav->push(page, stelvane::view::Transition::instant());
        });
        ui.show();
        if (byKeys) {
            opener->setFocus(Qt::TabFocusReason);
            QTest::keyClick(opener, Qt::Key_Return);
        } else {
            QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
        }
        // Stops here if the tap opened no page, since the lines below use the pointer.
        ASSERT_TRUE(first) << byKeys;
        EXPECT_TRUE(first->hasFocus()) << byKeys;
        // The first stop has real focus either way; only pressState().focused, which drives the
        // ring, depends on how the page was opened.
        EXPECT_EQ(first->pressState().focused, byKeys);
        QTest::keyClick(first, Qt::Key_Tab);
        EXPECT_TRUE(second->hasFocus()) << byKeys;
        EXPECT_TRUE(second->pressState().focused) << byKeys;
    }
}

} // namespace
