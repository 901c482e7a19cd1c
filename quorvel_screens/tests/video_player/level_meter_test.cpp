#include "quorvel_screens/recordings/level_meter.h"

#include "stelvane_base/clock.h"
#include "stelvane_voice/record/recording_meter.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::recordings {
namespace {

TEST(LevelMeterScale, Table)
{
    const struct {
        double amplitude, at;
    } cases[] = {{1.0, 1.0}, {2.0, 1.0}, {0.5, 0.8885}, {0.001, 0.0}, {0.0, 0.0}, {-1.0, 0.0}, {std::pow(10.0, -12.0 / 20.0), 0.7778}};
    for (const auto &c : cases)
        EXPECT_NEAR(onMeterScale(c.amplitude), c.at, 1e-3) << c.amplitude;
    EXPECT_DOUBLE_EQ(MeterZones::amberAt, 0.7777777777777778);
    EXPECT_DOUBLE_EQ(MeterZones::redAt, 0.9444444444444444);
}

TEST(LevelMeterMotion, BarsFallAndTheHoldWaits)
{
    MeterMotion m;
    m.heard(1.0, 1.0, false);
    m.settle();
    EXPECT_TRUE(m.heard(0.0, 0.0, false)); // from full scale to silence
    double peakDown = -1, rmsDown = -1, holdLeft = -1;
    for (int frame = 1; frame <= 400; ++frame) {
        const double now = frame * 0.01;
        m.tick(now);
        if (peakDown < 0 && m.peakShown == 0)
            peakDown = now;
        if (rmsDown < 0 && m.rmsShown == 0)
            rmsDown = now;
        if (holdLeft < 0 && m.hold < 1)
            holdLeft = now;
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

} // namespace
} // namespace quorvel::recordings
