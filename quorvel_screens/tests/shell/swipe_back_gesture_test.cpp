// Swipe back from synthesised touches and pen strokes: a finger's drag goes
// to the route, a mouse's never, a refused start moves nothing, a cancel ends
// without speed, and a quick flick carries its speed.

#include "quorvel_screens/shell/swipe_back_gesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>

#include <gtest/gtest.h>

namespace quorvel::shell {
namespace {

// Stands in for the route: it counts and sums what the gesture reports, so a test can check calls
// and values without any navigation.
struct SwipeRecord {
    // Read through the callback at call time, so a test can flip it after the gesture is built.
    bool enabled = true;
    int starts = 0;
    double moved = 0;
    QList<double> ends;
    // The callbacks hold this record's address, so it must stay in place while the gesture may
    // call them. Steps are signed and summed, which makes moved the net travel; the second
    // argument is ignored.
    SwipeBackCalls calls() {
        return SwipeBackCalls{[this] { return enabled; }, [this] { ++starts; },
                              [this](double step, double) { moved += step; }, [this](double v) { ends << v; }};
    }
};

QPointingDevice *swipeTouchScreen() {
    // Made on first use and kept for the whole process, so all the tests share one device.
    static QPointingDevice *device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

// Sends straight to the page and returns once it is handled, so checks can follow at once and the
// page need not be shown.
void touch(QWidget &page, QEvent::Type type, QPointF at, quint64 ms) {
    const QEventPoint::State state = type == QEvent::TouchBegin ? QEventPoint::State::Pressed
                                     : type == QEvent::TouchEnd ? QEventPoint::State::Released
                                                                : QEventPoint::State::Updated;
    // A cancel carries no points, so its position is ignored.
    QTouchEvent e(type, swipeTouchScreen(), Qt::NoModifier,
                  type == QEvent::TouchCancel ? QList<QEventPoint>{} : QList<QEventPoint>{QEventPoint(1, state, at, at)});
    // Speeds rest on these given times rather than on how fast the test runs.
    e.setTimestamp(ms);
    QApplication::sendEvent(&page, &e);
}

TEST(SwipeBackTouches, AFingerDragGoesToTheRouteAMouseDragNever) {
    QWidget page;
    page.resize(400, 600);
    SwipeRecord r;
    auto *g = new SwipeBackGesture(&page, r.calls());
    // The mouse across the whole page: nothing.
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(20, 300));
    QTest::mouseMove(&page, QPoint(300, 300));
    QTest::mouseRelease(&page, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(r.starts, 0);
    // A finger: started past the slop, moved by its steps, ended slowly (no speed).
    touch(page, QEvent::TouchBegin, {20, 300}, 1000);
    touch(page, QEvent::TouchUpdate, {60, 302}, 1100);
    EXPECT_TRUE(g->dragging());
    touch(page, QEvent::TouchUpdate, {140, 303}, 1200);
    // The finger has rested for 300 ms since its last move, so the earlier travel no longer counts
    // as speed.
    touch(page, QEvent::TouchEnd, {140, 303}, 1500);
    EXPECT_EQ(r.starts, 1);
    // From 20 to 140: the 40 px that got past the slop are handed on too, not swallowed.
    EXPECT_DOUBLE_EQ(r.moved, 120);
    EXPECT_EQ(r.ends, QList<double>{0});
    EXPECT_FALSE(g->dragging());
}

TEST(SwipeBackTouches, RefusedStartsMoveNothingCancelsEndWithoutSpeedFlicksCarryIt) {
    QWidget page;
    page.resize(400, 600);
    SwipeRecord r;
    new SwipeBackGesture(&page, r.calls());
    r.enabled = false;
    touch(page, QEvent::TouchBegin, {20, 300}, 0);
    touch(page, QEvent::TouchUpdate, {200, 300}, 50);
    touch(page, QEvent::TouchEnd, {200, 300}, 60);
    EXPECT_EQ(r.starts, 0);
    EXPECT_TRUE(r.ends.isEmpty());
    EXPECT_EQ(r.moved, 0);

    r.enabled = true;
    touch(page, QEvent::TouchBegin, {20, 300}, 100);
    touch(page, QEvent::TouchUpdate, {80, 300}, 150);
    // 60 px in 50 ms would be a fast flick if released; cancelled, it must still end, but with 0.
    touch(page, QEvent::TouchCancel, {}, 160);
    EXPECT_EQ(r.ends, QList<double>{0});

    // A flick right: 40 px in 40 ms is 1000 px a second; left the same, negative.
    r.ends.clear();
    touch(page, QEvent::TouchBegin, {20, 300}, 200);
    touch(page, QEvent::TouchUpdate, {40, 300}, 220);
    touch(page, QEvent::TouchUpdate, {80, 300}, 260);
    // Lifting 10 ms later at the same spot must not thin the speed: 60 px over the full 70 ms
    // would give about 857.
    touch(page, QEvent::TouchEnd, {80, 300}, 270);
    touch(page, QEvent::TouchBegin, {300, 300}, 400);
    touch(page, QEvent::TouchUpdate, {280, 300}, 420);
    touch(page, QEvent::TouchUpdate, {240, 300}, 460);
    touch(page, QEvent::TouchEnd, {240, 300}, 470);
    ASSERT_EQ(r.ends.size(), 2);
    EXPECT_DOUBLE_EQ(r.ends[0], 1000);
    EXPECT_DOUBLE_EQ(r.ends[1], -1000);
    // An up-and-down drag is no swipe.
    touch(page, QEvent::TouchBegin, {100, 100}, 600);
    touch(page, QEvent::TouchUpdate, {104, 200}, 650);
    touch(page, QEvent::TouchEnd, {104, 200}, 660);
    // The count runs over the whole test: the cancelled drag and the two flicks. The refused drag
    // and the vertical one add nothing.
    EXPECT_EQ(r.starts, 3);
}

TEST(SwipeBackTouches, APenDragSwipesToo) {
    QWidget page;
    page.resize(400, 600);
    SwipeRecord r;
    new SwipeBackGesture(&page, r.calls());
    const QPointingDevice *pen = QPointingDevice::primaryPointingDevice();
    const auto stroke = [&](QEvent::Type type, QPointF at, quint64 ms) {
        // The event type makes this a pen stroke; the device is just the primary pointer.
        QTabletEvent e(type, pen, at, at, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        e.setTimestamp(ms);
        QApplication::sendEvent(&page, &e);
    };
    stroke(QEvent::TabletPress, {10, 10}, 0);
    stroke(QEvent::TabletMove, {60, 12}, 30);
    stroke(QEvent::TabletRelease, {60, 12}, 400);
    EXPECT_EQ(r.starts, 1);
    // A single move both starts the swipe and delivers its full 50 px.
    EXPECT_DOUBLE_EQ(r.moved, 50);
}

// The page's controls still take taps through it; a drag that becomes a
// swipe lets go of the control it started on, which then does nothing.
TEST(SwipeBackTouches, AControlUnderTheFingerIsTappedButNotBySwipe) {
    QWidget page;
    page.resize(400, 600);
    auto *button = new QPushButton(QStringLiteral("Go"), &page);
    button->setGeometry(20, 280, 120, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    SwipeRecord r;
    new SwipeBackGesture(&page, r.calls());
    page.show();
    // These touches go through the window, which finds the button under the point, so it must be
    // on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Each statement sends one touch event, as the temporary sequence commits when it is
    // destroyed.
    QTest::touchEvent(&page, swipeTouchScreen()).press(0, QPoint(60, 300));
    QTest::touchEvent(&page, swipeTouchScreen()).release(0, QPoint(60, 300));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(r.starts, 0);
    QTest::touchEvent(&page, swipeTouchScreen()).press(0, QPoint(60, 300));
    QTest::touchEvent(&page, swipeTouchScreen()).move(0, QPoint(130, 302));
    EXPECT_EQ(r.starts, 1);
    // The button spans x 20 to 139, so the finger at 130 is still on it: it came up because of the
    // swipe, not because the finger left.
    EXPECT_FALSE(button->isDown());
    QTest::touchEvent(&page, swipeTouchScreen()).move(0, QPoint(90, 302));
    // Lifted over the button again, where a press still held would have clicked.
    QTest::touchEvent(&page, swipeTouchScreen()).release(0, QPoint(90, 302));
    EXPECT_EQ(clicks, 1) << "the swipe pressed the button it started on";
    // Only the swipe ended; the tap before it reported nothing.
    EXPECT_EQ(r.ends.size(), 1);
}

} // namespace
} // namespace quorvel::shell
