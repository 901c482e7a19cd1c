/*
 * Checks the level meter from the inside out: the amplitude scale as a table, the falling bars
 * frame by frame, then the widget and its clip mark. The widget tests feed the meter through
 * callbacks over local variables, and a publish on the source is its signal to read them again.
 * After a drop in level it animates until its bars have settled. One widget test moves time with a
 * fake clock; the clip button test runs the real event loop and needs an active window.
 */
#include "quorvel_screens/recordings/level_meter.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/record/recording_meter.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QTest>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

TEST(LevelMeterScale, Table)
{
    // The expected places fit a scale in decibels from -54 to 0. Half amplitude is about -6.02 dB,
    // and (54 - 6.02) / 54 = 0.8885; -12 dB gives 42 / 54 = 0.7778. Amplitudes above 1 stop at the
    // top. 0.001 is -60 dB, below the range, so it lands on 0 together with zero and negative
    // input, which have no logarithm.
    const struct {
        double amplitude, at;
    } cases[] = {{1.0, 1.0}, {2.0, 1.0}, {0.5, 0.8885}, {0.001, 0.0}, {0.0, 0.0}, {-1.0, 0.0}, {std::pow(10.0, -12.0 / 20.0), 0.7778}};
    for (const auto &c : cases)
        EXPECT_NEAR(onMeterScale(c.amplitude), c.at, 1e-3) << c.amplitude;
    // The zones sit on the same scale: 42 / 54 is -12 dB and 51 / 54 is -3 dB.
    EXPECT_DOUBLE_EQ(MeterZones::amberAt, 0.7777777777777778);
    EXPECT_DOUBLE_EQ(MeterZones::redAt, 0.9444444444444444);
}

TEST(LevelMeterMotion, BarsFallAndTheHoldWaits)
{
    MeterMotion m;
    m.heard(1.0, 1.0, false);
    // Puts the bars at full scale at once, so that the fall below starts from a known place.
    m.settle();
    EXPECT_TRUE(m.heard(0.0, 0.0, false)); // from full scale to silence
    // A negative time means "not seen yet", so each variable keeps the first frame at which its
    // condition held.
    double peakDown = -1, rmsDown = -1, holdLeft = -1;
    // 400 frames of 10 ms cover 4 s, longer than the slowest fall of about 3.38 s, so the motion
    // can be expected to have settled afterwards.
    for (int frame = 1; frame <= 400; ++frame) {
        const double now = frame * 0.01;
        m.tick(now);
        if (peakDown < 0 && m.peakShown == 0)
            peakDown = now;
        if (rmsDown < 0 && m.rmsShown == 0)
            rmsDown = now;
        if (holdLeft < 0 && m.hold < 1)
            holdLeft = now;
        // The hold mark may never drop under the peak bar, neither while it waits nor while it
        // falls.
        EXPECT_GE(m.hold, m.peakShown);
    }
    EXPECT_NEAR(peakDown, 2.08, 0.03);
    EXPECT_NEAR(rmsDown, 3.38, 0.03);
    EXPECT_NEAR(holdLeft, 1.5, 0.03);
    EXPECT_TRUE(m.settled());
    EXPECT_FALSE(m.heard(0.0, 0.0, false)); // nothing moves: no animation
}

TEST(LevelMeterWidget, FollowsTheMeterOnAFakeClockAndClearsTheClip)
{
    stelvane::FakeClock clock;
    stelvane::voice::record::RecordingMeter source;
    // These locals are declared before the meter because its callbacks capture them by reference;
    // the meter is destroyed first.
    std::pair<double, double> level{1.0, 0.5};
    bool clipped = true;
    int cleared = 0;
    LevelMeter meter(LevelMeterSettings{.read = [&] { return level; },
                                        .listenable = &source,
                                        .clipped = [&] { return clipped; },
                                        .onClear = [&] { ++cleared; },
                                        .width = 10,
                                        .showScale = true});
    meter.resize(30, 100);
    meter.show();
    EXPECT_EQ(meter.motion().peakShown, 1.0); // the first reading without motion
    EXPECT_FALSE(meter.animating());
    level = {0.0, 0.0};
    source.publish();
    EXPECT_TRUE(meter.animating());
    // Four seconds in milliseconds, enough for the slower RMS bar to reach the bottom too.
    clock.advance(4000);
    EXPECT_FALSE(meter.animating()); // settled: an idle meter costs nothing
    EXPECT_EQ(meter.motion().peakShown, 0.0);

    QMouseEvent tap(QEvent::MouseButtonPress, QPointF(4, 2), QPointF(4, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&meter, &tap);
    EXPECT_EQ(cleared, 1);
    clipped = false;
    QCoreApplication::sendEvent(&meter, &tap);
    EXPECT_EQ(cleared, 1); // an unlit mark does nothing

    QSignalSpy heard(&source, &stelvane::voice::record::RecordingMeter::changed);
    source.clearClip("me"); // not lit: no notification
    EXPECT_EQ(heard.count(), 0);
}

// The lit clip mark is a button in the table's words: a click, Space from
// the keyboard and an assistive press each clear it; unlit, there is none.
TEST(LevelMeterWidget, TheLitClipMarkIsAButtonThatClears)
{
    // Set up before the meter is built, so the mark's label comes out in the ⟦⟧ brackets expected
    // below.
    stelvane::testing::MarkedWords words;
    stelvane::voice::record::RecordingMeter source;
    bool clipped = false;
    int cleared = 0;
    QWidget window;
    // Created before the meter, this widget comes ahead of the clip mark in the tab order, which
    // the Tab press below relies on.
    auto *before = new QWidget(&window);
    before->setFocusPolicy(Qt::TabFocus);
    auto *meter = new LevelMeter(LevelMeterSettings{.read = [] { return std::pair<double, double>{0.2, 0.1}; },
                                                    .listenable = &source,
                                                    .clipped = [&] { return clipped; },
                                                    .onClear = [&] { ++cleared; },
                                                    .width = 10},
                                 &window);
    meter->setGeometry(0, 10, 10, 100);
    window.resize(40, 120);
    window.show();
    // The mark exists from the start and is merely hidden while unlit, so this pointer serves the
    // whole test.
    auto *mark = meter->findChild<QAbstractButton *>(QStringLiteral("level-clip"));
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->isVisible());

    clipped = true;
    source.publish();
    ASSERT_TRUE(mark->isVisible());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(mark);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "⟦Clipped. Clear⟧");
    ASSERT_TRUE(face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Qt animates a button pressed through accessibility and clicks it on a later turn of the
    // event loop, so the count has to be waited for.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return cleared == 1; }));

    QTest::mouseClick(mark, Qt::LeftButton, {}, QPoint(4, 2));
    EXPECT_EQ(cleared, 2);

    window.activateWindow();
    // A widget reports focus only in the active window, so the keyboard steps must wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(mark->hasFocus());
    QTest::keyClick(mark, Qt::Key_Space);
    EXPECT_EQ(cleared, 3);

    clipped = false;
    source.publish();
    EXPECT_FALSE(mark->isVisible());
}

} // namespace
} // namespace quorvel::recordings
