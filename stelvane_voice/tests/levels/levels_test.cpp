/*
 * Checks the calculations behind the voice levels apart from any reader, media or clock:
 * smoothing, the test for a change worth publishing, the rating of links by round trip, the own
 * level from energy, and the rules of the loopback meter. Most are plain functions fed with tables
 * of cases, whose name or input is printed when one fails. MicEnergy and MeterSilencer remember
 * earlier calls, so the order of the calls in their tests matters.
 */
#include "stelvane_voice/rtc/levels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stelvane::voice;

namespace {

// Feeds each result back in as the published level, as successive readings do, and returns the
// level after every step toward a constant target.
std::vector<double> levelsTestTrace(double from, double to, int steps)
{
    LevelMap published{{QStringLiteral("p"), from}};
    std::vector<double> out;
    for (int i = 0; i < steps; ++i) {
        published = levels::smoothed(published, LevelMap{{QStringLiteral("p"), to}});
        out.push_back(*published.get(QStringLiteral("p")));
    }
    return out;
}

} // namespace

TEST(Levels, RiseFastAndFallSlowly)
{
    const auto up = levelsTestTrace(0, 1, 3);
    // Each step covers 60% of what is left: 0.6, then 0.6 + 0.4 * 0.6 = 0.84, then 0.84 + 0.16 *
    // 0.6 = 0.936.
    EXPECT_NEAR(up[0], 0.6, 1e-9);
    EXPECT_NEAR(up[1], 0.84, 1e-9);
    EXPECT_NEAR(up[2], 0.936, 1e-9);
    const auto down = levelsTestTrace(1, 0, 2);
    // Falling keeps 75% at each step: 1, 0.75, 0.5625.
    EXPECT_NEAR(down[0], 0.75, 1e-9);
    EXPECT_NEAR(down[1], 0.5625, 1e-9);

    // A person no longer measured decays and stays; new persons come last.
    const LevelMap next = levels::smoothed({{QStringLiteral("a"), 0.8}, {QStringLiteral("b"), 0.2}},
                                           {{QStringLiteral("c"), 0.5}, {QStringLiteral("b"), 0.4}});
    ASSERT_EQ(next.size(), 3);
    EXPECT_EQ(next.entries()[0].first, QStringLiteral("a"));
    EXPECT_NEAR(next.entries()[0].second, 0.6, 1e-9);
    EXPECT_EQ(next.entries()[1].first, QStringLiteral("b"));
    EXPECT_NEAR(next.entries()[1].second, 0.32, 1e-9);
    EXPECT_EQ(next.entries()[2].first, QStringLiteral("c"));
    EXPECT_NEAR(next.entries()[2].second, 0.3, 1e-9);
}

TEST(Levels, PublishesOnlyWhatMoved)
{
    const LevelMap was{{QStringLiteral("a"), 0.5}};
    struct Case {
        const char *name;
        LevelMap next;
        bool moved;
    };
    // A difference of 0.009 is held back and one of 0.02 is published. The set of persons counts
    // as well: a newcomer at level 0, or another person at the same level, is a change although no
    // number moved.
    const Case cases[] = {
        {"same", {{QStringLiteral("a"), 0.5}}, false},
        {"noise", {{QStringLiteral("a"), 0.509}}, false},
        {"moved", {{QStringLiteral("a"), 0.52}}, true},
        {"person came", {{QStringLiteral("a"), 0.5}, {QStringLiteral("b"), 0}}, true},
        {"person swapped", {{QStringLiteral("b"), 0.5}}, true},
        {"empty", {}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(levels::moved(was, c.next), c.moved) << c.name;
}

TEST(Levels, RoundTripRatesLinksThatAreUp)
{
    const auto pair = [](double rtt, bool nominated, const char *state) {
        return StatsReport{QStringLiteral("candidate-pair"),
                           {{QStringLiteral("nominated"), nominated},
                            {QStringLiteral("state"), QString::fromLatin1(state)},
                            {QStringLiteral("currentRoundTripTime"), rtt}}};
    };
    // The succeeded pair gives the time though it is not nominated: the nominated one, still in
    // progress, does not win by coming first, nor the failed one by its larger value.
    EXPECT_EQ(levels::roundTrip({pair(0.1, true, "in-progress"), pair(0.41, false, "succeeded"),
                                 pair(2.0, false, "failed")}),
              0.41);
    // A pair neither nominated nor succeeded does not count, and a nominated one without a time
    // gives no result rather than 0, which would pass for a perfect link.
    EXPECT_FALSE(levels::roundTrip({pair(0.3, false, "waiting"),
                                    {QStringLiteral("candidate-pair"), {{QStringLiteral("nominated"), true}}}}));

    struct Case {
        PeerLink current;
        double rtt;
        PeerLink rated;
    };
    // 0.4 s itself is still good; only more than that is poor. Rating moves a link between
    // connected and poor in both directions, and the other states stay whatever the time.
    const Case cases[] = {
        {PeerLink::connected, 0.41, PeerLink::poor},
        {PeerLink::poor, 0.4, PeerLink::connected},
        {PeerLink::connecting, 0.9, PeerLink::connecting},
        {PeerLink::reconnecting, 0.9, PeerLink::reconnecting},
        {PeerLink::failed, 0.1, PeerLink::failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(levels::rated(c.current, c.rtt), c.rated) << int(c.current) << " " << c.rtt;
}

TEST(Levels, OwnLevelFromEnergyNeedsTwoReports)
{
    MicEnergy energy;
    const auto report = [](double e, double d) {
        return QVariantMap{{QStringLiteral("totalAudioEnergy"), e}, {QStringLiteral("totalSamplesDuration"), d}};
    };
    // Energy and duration are running totals, so a single report has nothing to be compared with.
    EXPECT_FALSE(energy.level(report(1.0, 10.0)));
    // The level is the root of added energy over added time: 0.09 / 0.5 = 0.18, whose root is
    // about 0.42.
    EXPECT_NEAR(*energy.level(report(1.09, 10.5)), std::sqrt(0.09 / 0.5), 1e-9);
    // The duration stands still at 10.5, and dividing by the added time would divide by zero.
    EXPECT_FALSE(energy.level(report(1.2, 10.5))) << "no new samples";
    EXPECT_EQ(*energy.level(report(9.0, 11.0)), 1.0) << "limited to 1";
    // A report that carries audioLevel needs no earlier one; a value that is not a number gives no
    // level.
    EXPECT_EQ(energy.level({{QStringLiteral("audioLevel"), 0.25}}), 0.25);
    EXPECT_FALSE(energy.level({{QStringLiteral("audioLevel"), QStringLiteral("loud")}}));
    energy.clear();
    // After clear() the earlier totals are forgotten, so this report is a first one again.
    EXPECT_FALSE(energy.level(report(20.0, 12.0)));
}

TEST(Levels, MeterModel)
{
    // Stream and track ids stand in both the msid and the ssrc line, and both must be renamed
    // alike, or the description would contradict itself.
    EXPECT_EQ(levels::meterApart(QStringLiteral("a=msid:stream1 track1\r\na=ssrc:1 msid:stream1 track1\r\n"),
                                 QStringLiteral("stream1"), QStringLiteral("track1")),
              QStringLiteral("a=msid:quorvel-meter-stream1 quorvel-meter-track1\r\n"
                             "a=ssrc:1 msid:quorvel-meter-stream1 quorvel-meter-track1\r\n"));

    EXPECT_TRUE(levels::meterOfferUsable(QStringLiteral("a=msid:s t1\r\n"), QStringLiteral("t1")));
    // An offer made for another track does not fit the current one, and without a current track
    // none does.
    EXPECT_FALSE(levels::meterOfferUsable(QStringLiteral("a=msid:s t1\r\n"), QStringLiteral("t2")));
    EXPECT_FALSE(levels::meterOfferUsable(QStringLiteral("a=msid:s t1\r\n"), QString()));

    // With a peer present the loopback stays silent even when hearing oneself;
    // alone it plays at volume 1. The volume is set once per change.
    MeterSilencer silencer;
    const bool withPeer = levels::loopbackAudible(true, true);
    EXPECT_FALSE(withPeer);
    // The second argument is whether the track is enabled now, the third whether it should be
    // heard.
    SilenceStep step = silencer.step(QStringLiteral("t"), true, withPeer);
    EXPECT_EQ(step.enable, false);
    EXPECT_EQ(step.volume, 0.0);
    step = silencer.step(QStringLiteral("t"), false, withPeer);
    // These ask whether the optionals are empty, not whether they hold false: the track is already
    // disabled and the volume already 0, so there is nothing to set.
    EXPECT_FALSE(step.enable);
    EXPECT_FALSE(step.volume);
    const bool alone = levels::loopbackAudible(true, false);
    step = silencer.step(QStringLiteral("t"), false, alone);
    EXPECT_EQ(step.enable, true);
    EXPECT_EQ(step.volume, 1.0);
    EXPECT_FALSE(levels::loopbackAudible(false, false));

    using levels::MeterStep;
    struct Case {
        const char *name;
        levels::MeterState state;
        MeterStep step;
    };
    // The flags stand in this order: peer present, meter there, opening, native level running,
    // hearing oneself, call seen. Closing needs a meter to close, and hearing oneself needs the
    // loopback even while the native level runs.
    const Case cases[] = {
        {"alone and seen", {false, false, false, false, false, true}, MeterStep::open},
        {"alone, not seen", {false, false, false, false, false, false}, MeterStep::keep},
        {"already opening", {false, false, true, false, false, true}, MeterStep::keep},
        {"native level runs", {false, false, false, true, false, true}, MeterStep::keep},
        {"native level, hearing self", {false, false, false, true, true, true}, MeterStep::open},
        {"a peer came", {true, true, false, false, false, true}, MeterStep::close},
        {"a peer, no meter", {true, false, false, false, false, true}, MeterStep::keep},
    };
    for (const Case &c : cases)
        EXPECT_EQ(levels::meterUpkeep(c.state), c.step) << c.name;
}
