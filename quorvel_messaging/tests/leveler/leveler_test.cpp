/*
 * Checks the automatic volume leveller in two layers. LevelerCore turns heard levels into a
 * loudness estimate and a slowly moving gain per person; AutoLeveler listens to a LevelsValue,
 * feeds the core and passes gains to the call's media. The tests use a recording media object and
 * work by setting levels and reading what arrived there. They also fix when gains are kept,
 * dropped or taken back: on silence, on an empty map, when the plug-in goes off and when another
 * call is followed.
 */
#include "quorvel_messaging/calls/leveler.h"

#include "stelvane_voice/gst/leveler_media.h"
#include "stelvane_voice/rtc/levels_value.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>

using quorvel::AutoLeveler;
using quorvel::LevelerCore;
using stelvane::voice::LevelMap;
using stelvane::voice::LevelsValue;

namespace {

// Keeps gains in a map and logs every applyPlayback call in order, repeats included, so the length
// of applied is the number of volume changes made.
class LevelerTestMedia : public stelvane::voice::LevelerMedia {
public:
    QMap<QString, double> gains;
    QStringList applied;

    bool hasLevelerGain(const QString &person) const override { return gains.contains(person); }
    void setLevelerGain(const QString &person, double gain) override { gains[person] = gain; }
    void removeLevelerGain(const QString &person) override { gains.remove(person); }
    void applyPlayback(const QString &person) override { applied.append(person); }
};

} // namespace

TEST(LevelerCore, FirstLoudLevelIsCutAtMostNineDecibels)
{
    LevelerCore core;
    const auto gains = core.feed({{QStringLiteral("ann"), 0.5}, {QStringLiteral("me"), 0.9}, {QStringLiteral("bob"), 0.01}});
    // A level of 0.5 is 20 * log10(0.5) = -6.02 dB.
    EXPECT_NEAR(core.estimates().value(QStringLiteral("ann")), -6.0206, 1e-3);
    const double wanted = std::pow(10.0, -9.0 / 20.0); // clamped from -16 dB
    EXPECT_NEAR(wanted, 0.355, 1e-3);
    // One feed only gets to 0.923 on the way to 0.355: the gain moves in small steps and does not
    // jump, so tests for a final value feed many times.
    EXPECT_NEAR(gains.value(QStringLiteral("ann")), 0.923, 1e-3);
    // The entry named me is left out however loud it is.
    EXPECT_FALSE(gains.contains(QStringLiteral("me")));
    EXPECT_FALSE(gains.contains(QStringLiteral("bob"))) << "never above 0.03";
    EXPECT_FALSE(core.estimates().contains(QStringLiteral("bob")));
}

TEST(LevelerCore, BoostIsLimitedAndSilenceDoesNotPullTheGainUp)
{
    // Heard levels are above 0.03 (about -30 dB), so the default 9.5 dB limit
    // shows with a higher target: a -30 dB voice would want +20 dB.
    LevelerCore raised(-10.0, 9.5, 9.0);
    for (int i = 0; i < 300; ++i)
        raised.feed({{QStringLiteral("ann"), 0.0316}});
    // The wanted +20 dB is cut to 9.5, and 10^(9.5 / 20) = 2.985. The 300 feeds give the gain time
    // to arrive.
    EXPECT_NEAR(raised.gains().value(QStringLiteral("ann")), 2.985, 1e-3);

    LevelerCore core;
    for (int i = 0; i < 300; ++i)
        core.feed({{QStringLiteral("ann"), 0.5}});
    const double estimate = core.estimates().value(QStringLiteral("ann"));
    const double gain = core.gains().value(QStringLiteral("ann"));
    EXPECT_NEAR(gain, 0.355, 1e-3);
    // 0.02 is under the 0.03 gate, so it counts as silence. The estimate must stay exactly as it
    // was; if silence were averaged in, the estimate would sink and the gain would climb in every
    // pause.
    for (int i = 0; i < 300; ++i)
        core.feed({{QStringLiteral("ann"), 0.02}});
    EXPECT_EQ(core.estimates().value(QStringLiteral("ann")), estimate);
    EXPECT_NEAR(core.gains().value(QStringLiteral("ann")), gain, 1e-9);

    // A person missing from the levels is forgotten.
    EXPECT_TRUE(core.feed({{QStringLiteral("me"), 0.4}}).isEmpty());
    EXPECT_TRUE(core.estimates().isEmpty());
}

TEST(AutoLeveler, HandsGainsOnWhileThePluginHolds)
{
    AutoLeveler leveler;
    bool on = true;
    // The check reads the local variable by reference, so flipping it later acts as switching the
    // plug-in off, with no signal sent.
    leveler.setPluginCheck([&] { return on; });
    LevelsValue levels;
    LevelerTestMedia media;
    leveler.follow(&levels, &media);
    EXPECT_TRUE(leveler.active());

    levels.set({{QStringLiteral("ann"), 0.5}, {QStringLiteral("me"), 0.5}});
    EXPECT_NEAR(media.gains.value(QStringLiteral("ann")), 0.923, 1e-3);
    EXPECT_FALSE(media.gains.contains(QStringLiteral("me")));
    EXPECT_EQ(media.applied, QStringList{QStringLiteral("ann")});
    EXPECT_NEAR(leveler.dbOf(QStringLiteral("ann")), 20 * std::log10(0.923), 1e-2);
    // Someone without a gain reads as 0 dB, which is unchanged volume.
    EXPECT_EQ(leveler.dbOf(QStringLiteral("bob")), 0.0);

    // Steps below 0.03 are not handed on: a steady voice settles and then
    // causes no volume calls.
    for (int i = 0; i < 100; ++i)
        levels.set({{QStringLiteral("ann"), 0.5}});
    const qsizetype settled = media.applied.size();
    EXPECT_GT(settled, 1);
    // The way from 1 to 0.355 is 0.645 long, and steps under 0.03 are held back, so about a
    // hundred updates lead to fewer than 20 calls.
    EXPECT_LT(settled, 20);
    // The tolerance is 0.03 because a last remainder smaller than that is never handed on.
    EXPECT_NEAR(media.gains.value(QStringLiteral("ann")), 0.355, 0.03);
    for (int i = 0; i < 50; ++i)
        levels.set({{QStringLiteral("ann"), 0.5}});
    EXPECT_EQ(media.applied.size(), settled);

    // An empty map empties the leveller but leaves the media's gains.
    levels.set({});
    EXPECT_TRUE(leveler.core().gains().isEmpty());
    EXPECT_TRUE(leveler.applied().isEmpty());
    EXPECT_TRUE(media.gains.contains(QStringLiteral("ann")));

    // With the plug-in off nothing is fed, and what was given is taken back.
    levels.set({{QStringLiteral("ann"), 0.5}});
    on = false;
    EXPECT_FALSE(leveler.active());
    // Flipping the check changes active() at once, but the clearing asserted below is looked for
    // only after this next level update.
    levels.set({{QStringLiteral("ann"), 0.5}, {QStringLiteral("bob"), 0.9}});
    EXPECT_TRUE(leveler.core().gains().isEmpty());
    EXPECT_TRUE(leveler.core().estimates().isEmpty());
    EXPECT_FALSE(media.gains.contains(QStringLiteral("ann")));
    EXPECT_FALSE(media.gains.contains(QStringLiteral("bob")));
}

TEST(AutoLeveler, FollowingAnotherCallClearsTheOldOnesGains)
{
    AutoLeveler leveler;
    leveler.setPluginCheck([] { return true; });
    LevelsValue first, second;
    LevelerTestMedia oldMedia, newMedia;
    leveler.follow(&first, &oldMedia);
    first.set({{QStringLiteral("ann"), 0.5}});
    ASSERT_TRUE(oldMedia.gains.contains(QStringLiteral("ann")));

    // Switching calls must remove the gains from the old media and empty the core, so that an
    // estimate from one call does not carry into the next.
    leveler.follow(&second, &newMedia);
    EXPECT_FALSE(oldMedia.gains.contains(QStringLiteral("ann")));
    EXPECT_TRUE(leveler.core().gains().isEmpty());
    first.set({{QStringLiteral("ann"), 0.5}});
    EXPECT_TRUE(newMedia.gains.isEmpty()) << "the old call's levels are no longer heard";
    second.set({{QStringLiteral("bob"), 0.5}});
    EXPECT_TRUE(newMedia.gains.contains(QStringLiteral("bob")));

    // Following nothing takes the gains back too, and active() turns false although the plug-in
    // check still says true.
    leveler.follow(nullptr, nullptr);
    EXPECT_FALSE(newMedia.gains.contains(QStringLiteral("bob")));
    EXPECT_FALSE(leveler.active());
}
