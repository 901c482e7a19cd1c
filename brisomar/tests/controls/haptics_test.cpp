/*
 * Checks touch feedback in layers: signals played by the motor on a fake clock, the tracker that
 * decides whether a touch counts as a tap, and the lookup of the haptic kind that applies to a
 * widget. The last test joins them, as a touch sent to a window reaches a marked button and ends
 * in the recorder. The recorder and the motor switch are shared state, so the tests that read the
 * recorder clear it first.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "controls_fixture.h"
#include "stelvane_base/clock.h"

#include <QPointingDevice>

using namespace brisomar;
using S = HapticSignal;

namespace {

struct Motor : ::testing::Test {
    // Members initialise in declaration order, so this clock must stay above t0, whose initialiser
    // reads Clock::instance().
    stelvane::FakeClock clock{1'000'000};
    void SetUp() override {
        hapticRecorder().clear();
        haptics::setMotorOn(true);
    }
    // The switch outlives the fixture, so it is turned off again here for the next test.
    void TearDown() override { haptics::setMotorOn(false); }
    QList<std::pair<S, qint64>> played() const {
        QList<std::pair<S, qint64>> out;
        for (const auto &p : hapticRecorder().played())
            out.append({p.signal, p.atMs - t0});
        return out;
    }
    qint64 t0 = stelvane::Clock::instance().monotonicMs();
};

TEST_F(Motor, KindsPlayTheirSignalsAndPatternsOnTheClock) {
    struct Case {
        HapticKind kind;
        QList<std::pair<S, qint64>> want;
    };
    const QList<Case> cases{
        {HapticKind::selection, {{S::selectionClick, 0}}},
        {HapticKind::light, {{S::lightImpact, 0}}},
        {HapticKind::medium, {{S::mediumImpact, 0}}},
        {HapticKind::heavy, {{S::heavyImpact, 0}}},
        {HapticKind::success, {{S::lightImpact, 0}, {S::mediumImpact, 52}}},
        {HapticKind::warning, {{S::mediumImpact, 0}, {S::mediumImpact, 76}}},
        {HapticKind::error, {{S::heavyImpact, 0}, {S::heavyImpact, 62}, {S::heavyImpact, 124}}},
    };
    for (const Case &c : cases) {
        hapticRecorder().clear();
        // Each earlier case moved the clock on by 200, so the zero point is taken again and the
        // wanted times stay relative to the shot.
        t0 = clock.monotonicMs();
        haptics::fireMotor(c.kind);
        // The longest pattern here ends at 124, so 200 lets it finish before the comparison.
        clock.advance(200);
        EXPECT_EQ(played(), c.want) << toString(c.kind).toStdString();
    }
}

TEST_F(Motor, NothingWhileTheSwitchIsOffButStartedPatternsFinish) {
    haptics::setMotorOn(false);
    haptics::fireMotor(HapticKind::error);
    clock.advance(200);
    EXPECT_TRUE(hapticRecorder().played().isEmpty());

    haptics::setMotorOn(true);
    haptics::fireMotor(HapticKind::error);
    // Switching off straight after the shot leaves the later pulses of the error pattern due, and
    // they still play: three in total.
    haptics::setMotorOn(false);
    clock.advance(200);
    EXPECT_EQ(hapticRecorder().played().size(), 3);
}

TEST_F(Motor, HapticTellsTheListenersAndTheProviderRulesTheSwitch) {
    haptics::setMotorOn(false);
    int heard = 0;
    const int id = addFeedbackListener([&](const FeedbackEvent &) { ++heard; });
    haptic(HapticKind::light); // no provider: the event still goes out
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(hapticRecorder().played().isEmpty());
    {
        // The provider is a child of root and dies with it at the closing brace, which is what
        // turns the motor off again below.
        QWidget root;
        auto *provider = new HapticsProvider(&root);
        EXPECT_TRUE(haptics::motorOn());
        HapticsProvider::of(&root)(HapticKind::medium);
        Q_UNUSED(provider);
    }
    EXPECT_FALSE(haptics::motorOn());
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(hapticRecorder().played().size(), 1);
    // The listener holds a reference to the local heard, so it must be removed before this test
    // returns.
    removeFeedbackListener(id);
}

TEST(TouchHaptics, ShortTapsWithinTenPixelsAndSevenHundredMillisecondsFire) {
    struct Case {
        // The limit holds per axis: (110, 110) is 10 away on each axis and fires, though the
        // straight distance is about 14.1, while 110.5 on one axis does not.
        QPointF up;
        // In microseconds, so 700'000 is the last time that fires and 700'001 is too late.
        qint64 upUs;
        bool fires;
    };
    // Down at (100, 100) at time 0.
    const QList<Case> cases{
        {{110, 110}, 700'000, true},   {{90, 90}, 0, true},          {{110.5, 100}, 100, false},
        {{100, 89.5}, 100, false},     {{100, 100}, 701'000, false}, {{100, 100}, 700'001, false},
    };
    for (const Case &c : cases) {
        TouchHaptics t;
        t.down(1, true, {100, 100}, 0, HapticKind::medium);
        const auto fired = t.up(1, c.up, c.upUs);
        EXPECT_EQ(fired.has_value(), c.fires) << c.up.x() << "," << c.up.y() << " at " << c.upUs;
        if (c.fires) {
            EXPECT_EQ(*fired, HapticKind::medium);
        }
        // Lifting the finger ends the tracking whether or not the tap fired.
        EXPECT_FALSE(t.tracking());
    }
}

TEST(TouchHaptics, MiceUnmarkedAreasAndReplacedTouchesFireNothing) {
    TouchHaptics t;
    t.down(1, false, {0, 0}, 0, HapticKind::light); // a mouse
    EXPECT_FALSE(t.up(1, {0, 0}, 10));
    t.down(1, true, {0, 0}, 0, std::nullopt); // no kind under it
    EXPECT_FALSE(t.up(1, {0, 0}, 10));
    t.down(1, true, {0, 0}, 0, HapticKind::light);
    t.down(2, true, {50, 0}, 5, HapticKind::heavy); // a second finger
    // The second touch replaced the first, so lifting pointer 1 gives nothing, and it also leaves
    // pointer 2 tracked, which fires next.
    EXPECT_FALSE(t.up(1, {0, 0}, 10));
    EXPECT_EQ(t.up(2, {50, 0}, 10), HapticKind::heavy);
    t.down(3, true, {0, 0}, 0, HapticKind::light);
    t.cancel();
    EXPECT_FALSE(t.up(3, {0, 0}, 10));
}

TEST(HapticMarks, TheInnermostMarkDecidesAndADisabledPressableSilences) {
    BrisomarPressable outer;
    outer.setOnTap([] {});
    outer.setHaptic(HapticKind::heavy);
    auto *inner = new BrisomarPressable(&outer); // no tap handler: disabled
    auto *leaf = new QWidget(inner);
    auto *plain = new QWidget(&outer);
    EXPECT_EQ(hapticMarkAt(plain).kind, HapticKind::heavy);
    // The search stops at the disabled inner pressable: found is true but the kind is empty, so
    // the heavy mark of outer is not used.
    const HapticMark m = hapticMarkAt(leaf);
    EXPECT_TRUE(m.found);
    EXPECT_FALSE(m.kind.has_value());
    QWidget lone;
    EXPECT_FALSE(hapticMarkAt(&lone).found);
}

TEST(HapticsProviderTouch, ATapOnAMarkedPressableFiresAndAMouseClickDoesNot) {
    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    auto *provider = new HapticsProvider(&ui.window);
    Q_UNUSED(provider);
    auto *button = ui.add(new BrisomarPressable);
    button->setOnTap([] {});
    button->setHaptic(HapticKind::selection);
    button->setPreferredSize(QSize(120, 40));
    ui.show();
    hapticRecorder().clear();

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(hapticRecorder().played().isEmpty());

    static QPointingDevice *touch = QTest::createTouchDevice();
    const QPoint at = button->mapTo(&ui.window, QPoint(20, 20));
    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // press and release arrive as two events.
    QTest::touchEvent(&ui.window, touch).press(0, at, &ui.window);
    QTest::touchEvent(&ui.window, touch).release(0, at, &ui.window);
    ASSERT_EQ(hapticRecorder().played().size(), 1);
    EXPECT_EQ(hapticRecorder().played().front().signal, S::selectionClick);
}

} // namespace
