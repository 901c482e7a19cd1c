#include "stelvane_voice/record/recording_mix.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stelvane::voice::record;

TEST(RecordingMix, FadersClampAndABackToOneFaderHasNoEntry)
{
    RecordingMix mix;
    QSignalSpy notes(&mix, &RecordingMix::changed);
    mix.setFader("a", 10, 2.5);
    EXPECT_EQ(mix.fader("a"), 2);
    mix.setFader("a", 20, -1);
    EXPECT_EQ(mix.fader("a"), 0);
    EXPECT_EQ(mix.gain("a"), 0);
    EXPECT_FALSE(mix.muted("a"));
    mix.setFader("a", 30, 1);
    EXPECT_FALSE(mix.faders().contains("a"));
    EXPECT_EQ(mix.curves().value("a"), (GainCurve{{2, 10}, {0, 20}, {1, 30}}));
    // The present value again changes nothing.
    const int before = mix.changes();
    mix.setFader("a", 40, 1);
    EXPECT_EQ(mix.changes(), before);
    EXPECT_EQ(notes.count(), 3);
}

TEST(RecordingMix, SoloAndMuteRecordEveryTrackWhoseGainMoved)
{
    RecordingMix mix;
    const QStringList all{"a", "b", "c"};
    mix.setSolo("a", true, 100, all);
    EXPECT_EQ(mix.gain("b"), 0);
    EXPECT_FALSE(mix.curves().contains("a"));
    EXPECT_EQ(mix.curves().value("b"), (GainCurve{{0, 100}}));
    EXPECT_EQ(mix.curves().value("c"), (GainCurve{{0, 100}}));
    // Unmuting b while a is soloed leaves b silent and its curve alone.
    mix.setMuted("b", true, 150, all);
    mix.setMuted("b", false, 160, all);
    EXPECT_EQ(mix.curves().value("b").size(), 1u);
    // Two changes at one position fold into one point; an earlier position
    // (after seeking back) overwrites the last point's gain in place.
    mix.setSolo("a", false, 200, all);
    mix.setMuted("c", true, 200, all);
    EXPECT_EQ(mix.curves().value("c"), (GainCurve{{0, 100}, {0, 200}}));
    mix.setFader("b", 50, 0.5);
    EXPECT_EQ(mix.curves().value("b"), (GainCurve{{0, 100}, {0.5, 200}}));
    // Muting what is muted changes nothing; a negative position is 0.
    const int before = mix.changes();
    mix.setMuted("c", true, 300, all);
    EXPECT_EQ(mix.changes(), before);
    mix.setFader("new", -5, 0.25);
    EXPECT_EQ(mix.curves().value("new"), (GainCurve{{0.25, 0}}));

    QSignalSpy notes(&mix, &RecordingMix::changed);
    mix.clear();
    mix.clear();
    EXPECT_EQ(notes.count(), 2);
    EXPECT_TRUE(mix.curves().isEmpty());
    EXPECT_EQ(mix.changes(), before + 3);
}

TEST(RecordingMix, ACurveGivesTheGainOfItsLastPointSoFar)
{
    const GainCurve curve{{0.5, 100}, {0, 200}, {2, 300}};
    const struct {
        qint64 sample;
        double gain;
    } cases[] = {{0, 1}, {99, 1}, {100, 0.5}, {199, 0.5}, {200, 0}, {299, 0}, {300, 2}, {1'000'000, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(gainAt(curve, c.sample), c.gain) << c.sample;
    EXPECT_EQ(gainAt({}, 50), 1);

    RecordingMix mix;
    mix.setMuted("a", true, 10, {"a", "a", "b"});
    mix.setSolo("b", true, 20, {"a", "b"});
    EXPECT_EQ(mix.mutes(), QSet<QString>{"a"});
    EXPECT_EQ(mix.solos(), QSet<QString>{"b"});
    EXPECT_EQ(mix.curves().value("a"), (GainCurve{{0, 10}})); // muted and soloed-out: silent once
}
