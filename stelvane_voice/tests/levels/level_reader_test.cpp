/*
 * Checks how LevelReader turns peer statistics, native taps and the loopback meter into smoothed
 * levels and rated links, with fakes in place of the media. A test fills the two fakes, runs
 * read() or syncTaps() to its end with waitFor, or pumps the event loop until the reader has
 * acted, and then compares the reader's results and the calls the fakes recorded. Time is moved by
 * hand through the fake clock, so intervals can be checked to the millisecond. The expected levels
 * follow one rule: a rise covers 60% of the distance to the new value, a fall 25%.
 */
#include "stelvane_voice/rtc/level_reader.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/gst/level_sources.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>

#include <stdexcept>

using namespace stelvane::voice;
using stelvane::testing::waitFor;

namespace {

StatsReport readerTestInbound(double level)
{
    return {QStringLiteral("inbound-rtp"), {{QStringLiteral("kind"), QStringLiteral("audio")}, {QStringLiteral("audioLevel"), level}}};
}

// Nominated but without a state entry, which is enough for the round trip to count. The time is in
// seconds; above 0.4 it turns a connected link into a poor one.
StatsReport readerTestPair(double rtt)
{
    return {QStringLiteral("candidate-pair"), {{QStringLiteral("nominated"), true}, {QStringLiteral("currentRoundTripTime"), rtt}}};
}

// Plays the media side from plain fields. The meter's state never changes by itself: openMeter()
// and closeMeter() only record the call, so a test sets out and in by hand to show the meter as
// running or gone.
class ReaderTestSources : public LevelSources {
public:
    QStringList people;
    QMap<QString, StatsReports> stats;
    // Persons for whom both peerStats() and peerLevels() throw.
    QSet<QString> failing;
    QMap<QString, PeerLink> links;
    // One entry for each call of peerStats(), so its size tells how often the connections were
    // asked.
    QStringList statsAsked;
    QMap<QString, StatsReports> levels; // what the tracks alone give
    bool out = false, in = false, muted = false;
    StatsReports outStats, inStats;
    int opened = 0, closed = 0;

    QStringList peers() const override { return people; }
    bool hasConnection(const QString &) const override { return true; }
    // Being a coroutine, it does not throw at the call: the exception is kept in the task and
    // comes out where the task is awaited. The request is noted first, so a failing one counts as
    // well.
    QCoro::Task<StatsReports> peerStats(QString person) override
    {
        statsAsked.append(person);
        if (failing.contains(person))
            throw std::runtime_error("stats failed");
        co_return stats.value(person);
    }
    // A plain function, so here the exception leaves the call directly, unlike in peerStats().
    StatsReports peerLevels(const QString &person) const override
    {
        if (failing.contains(person))
            throw std::runtime_error("levels failed");
        return levels.value(person);
    }
    // A person without an entry gives no link; value() alone would hand back a default PeerLink
    // that looks like a real state.
    std::optional<PeerLink> link(const QString &person) const override
    {
        if (!links.contains(person))
            return std::nullopt;
        return links.value(person);
    }
    void setLink(const QString &person, PeerLink l) override { links[person] = l; }
    bool meterOut() const override { return out; }
    bool meterIn() const override { return in; }
    bool meterOpening() const override { return false; }
    QCoro::Task<StatsReports> meterOutStats() override
    {
        StatsReports copy = outStats; // co_return of a member moves out of it
        co_return copy;
    }
    QCoro::Task<StatsReports> meterInStats() override
    {
        StatsReports copy = inStats;
        co_return copy;
    }
    std::function<void()> openFails; // as the media tells a failed opening
    QList<qint64> openedAt;             // steady ms of each opening
    // The try is recorded before openFails runs, so failed openings are counted and timed too. The
    // failure reaches the reader while it is still inside its own call of openMeter().
    void openMeter() override
    {
        ++opened;
        openedAt.append(stelvane::Clock::instance().monotonicMs());
        if (openFails)
            openFails();
    }
    void closeMeter() override { ++closed; }
    QCoro::Task<void> silenceSink() override { co_return; }
    bool micMuted() const override { return muted; }
};

// Stands in for the native level source and records which taps are asked for and dropped.
class ReaderTestNative : public NativeVoiceLevels {
public:
    bool offers = true;
    // Left empty it means that no native reading is available, even while offers is true; the
    // tests of the own level rely on this to get it from the loopback.
    std::optional<LevelMap> answer;
    QSet<QString> refuse;
    QStringList asked, dropped;

    bool offersLevels() const override { return offers; }
    QCoro::Task<std::optional<LevelMap>> levels() override
    {
        std::optional<LevelMap> copy = answer;
        co_return copy;
    }
    QCoro::Task<double> ownLevel() override { co_return 0.0; }
    // Notes person and track as "bob:b1" before deciding, so refused requests can be counted. The
    // refusal goes by person, whatever the track.
    QCoro::Task<bool> hear(QString person, QString trackId) override
    {
        asked.append(person + QLatin1Char(':') + trackId);
        co_return !refuse.contains(person);
    }
    QCoro::Task<void> unhear(QString person) override
    {
        dropped.append(person);
        co_return;
    }
};

class LevelReaderTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the clock and both fakes must
    // exist before the reader that is given them, and outlive it.
    stelvane::FakeClock clock;
    ReaderTestSources sources;
    ReaderTestNative native;
    LevelReader reader{sources, native};

    void SetUp() override { reader.setFollowing(true); }
};

} // namespace

TEST_F(LevelReaderTest, PeersLevelsAndLinksComeFromTheirStatistics)
{
    sources.people = {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cat")};
    sources.stats[QStringLiteral("ann")] = {readerTestInbound(1.0), readerTestPair(0.41)};
    sources.stats[QStringLiteral("bob")] = {readerTestInbound(0.5), readerTestPair(0.2)};
    // cat fails on purpose beside two good peers: one person's error must not cost the others
    // their levels.
    sources.failing = {QStringLiteral("cat")};
    sources.links = {{QStringLiteral("ann"), PeerLink::connected}, {QStringLiteral("bob"), PeerLink::connecting}};
    // Without native levels the peers' statistics are the source.
    native.offers = false;

    waitFor(reader.read());
    // Both start from 0, so the first reading gives 60% of the input: 1.0 becomes 0.6 and 0.5
    // becomes 0.3.
    EXPECT_NEAR(*reader.levels().get(QStringLiteral("ann")), 0.6, 1e-9);
    EXPECT_NEAR(*reader.levels().get(QStringLiteral("bob")), 0.3, 1e-9);
    EXPECT_FALSE(reader.levels().contains(QStringLiteral("cat"))) << "its statistics failed";
    EXPECT_EQ(sources.links.value(QStringLiteral("ann")), PeerLink::poor);
    EXPECT_EQ(sources.links.value(QStringLiteral("bob")), PeerLink::connecting) << "not rated while connecting";
    // Peers are present but no meter runs, so there is nothing to close.
    EXPECT_EQ(sources.closed, 0);
    EXPECT_FALSE(reader.micHeard());
}

TEST_F(LevelReaderTest, MutedMicrophoneReadsZeroAndTheMeterFollowsBeingAlone)
{
    sources.out = sources.in = true;
    // A loud loopback under a muted microphone: the published level has to be 0, while micHeard()
    // still becomes true.
    sources.inStats = {readerTestInbound(0.9)};
    sources.muted = true;
    int changes = 0;
    QObject::connect(&reader, &LevelReader::micHeardChanged, [&] { ++changes; });

    waitFor(reader.read());
    // get() returns an optional, so this also requires that the entry exists; a missing "me" would
    // not equal 0.0.
    EXPECT_EQ(reader.levels().get(QStringLiteral("me")), 0.0);
    EXPECT_TRUE(reader.micHeard());
    waitFor(reader.read());
    // The second reading hears the microphone again, but the signal marks only the change from
    // false to true.
    EXPECT_EQ(changes, 1);

    // The own level from the loopback when not muted; a peer closes the meter.
    sources.muted = false;
    waitFor(reader.read());
    // Rising from the muted 0: 0.9 * 0.6 = 0.54.
    EXPECT_NEAR(*reader.levels().get(QStringLiteral("me")), 0.54, 1e-9);
    sources.people = {QStringLiteral("ann")};
    waitFor(reader.read());
    EXPECT_EQ(sources.closed, 1);
    EXPECT_EQ(sources.opened, 0);

    sources.people.clear();
    // The fake's closeMeter() left both flags set, so they are cleared here; otherwise the reader
    // would still see a running meter and have no reason to open one.
    sources.out = sources.in = false;
    waitFor(reader.read());
    EXPECT_EQ(sources.opened, 1);
}

TEST_F(LevelReaderTest, TappedPeersAreAskedOnlyForTheRoundTripCheck)
{
    sources.people = {QStringLiteral("ann")};
    // The statistics say 0.1 and the tap below says 1.0, so the first published level tells the
    // source: 0.06 from the one, 0.6 from the other.
    sources.stats[QStringLiteral("ann")] = {readerTestInbound(0.1), readerTestPair(0.5)};
    sources.links[QStringLiteral("ann")] = PeerLink::connected;
    reader.setVoiceTracks({{QStringLiteral("ann"), {1, QStringLiteral("t1")}}});
    // The tap has to be in force before the reading, or the statistics would be needed for the
    // level too.
    waitFor(reader.syncTaps());
    native.answer = LevelMap{{QStringLiteral("me"), 0.2}, {QStringLiteral("ann"), 1.0}};

    waitFor(reader.read());
    EXPECT_EQ(sources.statsAsked.size(), 1) << "the first reading checks the round trip";
    EXPECT_NEAR(*reader.levels().get(QStringLiteral("ann")), 0.6, 1e-9) << "the tap's level, not the statistics'";
    EXPECT_EQ(sources.links.value(QStringLiteral("ann")), PeerLink::poor);
    // Both sides of the 3000 ms interval: at 2999 ms the connection is left alone, one millisecond
    // later it is asked again.
    clock.advance(2999);
    waitFor(reader.read());
    EXPECT_EQ(sources.statsAsked.size(), 1);
    clock.advance(1);
    waitFor(reader.read());
    EXPECT_EQ(sources.statsAsked.size(), 2);
}

TEST_F(LevelReaderTest, BetweenRoundTripChecksLevelsComeFromTheTracksAlone)
{
    sources.people = {QStringLiteral("ann")};
    sources.stats[QStringLiteral("ann")] = {readerTestInbound(1.0), readerTestPair(0.5)};
    // The track alone is silent while the full statistics report 1.0, so a falling level shows
    // that the cheaper source was read.
    sources.levels[QStringLiteral("ann")] = {readerTestInbound(0.0)};
    sources.links[QStringLiteral("ann")] = PeerLink::connected;
    native.offers = false;

    waitFor(reader.read());
    EXPECT_EQ(sources.statsAsked.size(), 1) << "the first reading checks the round trip";
    EXPECT_NEAR(*reader.levels().get(QStringLiteral("ann")), 0.6, 1e-9);
    EXPECT_EQ(sources.links.value(QStringLiteral("ann")), PeerLink::poor);

    // A reading every 150 ms: the connection is not asked until 3 s have
    // passed, and the level still follows the track.
    for (int elapsed = 150; elapsed < 3000; elapsed += 150) {
        clock.advance(150);
        waitFor(reader.read());
    }
    // The loop made 19 readings, up to 2850 ms, and the connection was still asked just once.
    EXPECT_EQ(sources.statsAsked.size(), 1);
    // 19 falls of 25% from 0.6 leave about 0.0025.
    EXPECT_LT(*reader.levels().get(QStringLiteral("ann")), 0.05) << "the track's level, read at every tick";
    // A link shown again as connected is rated by the round trip last read.
    sources.links[QStringLiteral("ann")] = PeerLink::connected;
    // Now at 2851 ms, still inside the interval, so the rating must use the remembered 0.5 s.
    clock.advance(1);
    waitFor(reader.read());
    EXPECT_EQ(sources.statsAsked.size(), 1);
    EXPECT_EQ(sources.links.value(QStringLiteral("ann")), PeerLink::poor);
    // The remaining 149 ms complete the 3000.
    clock.advance(3000 - 2851);
    waitFor(reader.read());
    EXPECT_EQ(sources.statsAsked.size(), 2);
}

TEST_F(LevelReaderTest, RefusedTapsWaitForANewTrackAndHiddenCallsDropAll)
{
    native.refuse = {QStringLiteral("bob")};
    reader.setVoiceTracks({{QStringLiteral("ann"), {1, QStringLiteral("a1")}}, {QStringLiteral("bob"), {2, QStringLiteral("b1")}}});
    waitFor(reader.syncTaps());
    EXPECT_TRUE(reader.tapsInForce().contains(QStringLiteral("ann")));
    EXPECT_FALSE(reader.tapsInForce().contains(QStringLiteral("bob")));
    // Syncing again with the same tracks must not repeat the request for bob's b1.
    waitFor(reader.syncTaps());
    EXPECT_EQ(native.asked.count(QStringLiteral("bob:b1")), 1) << "a refusal is not asked again";

    native.refuse.clear();
    // bob gets a new track id, which lifts the earlier refusal; ann keeps a1.
    reader.setVoiceTracks({{QStringLiteral("ann"), {1, QStringLiteral("a1")}}, {QStringLiteral("bob"), {2, QStringLiteral("b2")}}});
    waitFor(reader.syncTaps());
    EXPECT_TRUE(reader.tapsInForce().contains(QStringLiteral("bob")));

    sources.people = {QStringLiteral("ann")};
    reader.setSeen(false);
    // setSeen() does not wait for the taps to be dropped, so the event loop has to run until they
    // are gone.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return reader.tapsInForce().isEmpty(); }));
    EXPECT_EQ(native.dropped.size(), 2);
    EXPECT_TRUE(reader.levels().empty());
    // The test never calls read(), so this one close comes from hiding the call.
    EXPECT_EQ(sources.closed, 1);
}

TEST_F(LevelReaderTest, SeenCallsAreReadEveryTick)
{
    sources.in = true;
    sources.inStats = {readerTestInbound(1.0)};
    // Hidden first, so that showing the call is a real change.
    reader.setSeen(false);
    reader.setSeen(true);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return reader.levels().contains(QStringLiteral("me")); }));
    const double first = *reader.levels().get(QStringLiteral("me"));
    clock.advance(150);
    // No read() is called here. With a steady input of 1.0 the level climbs at each reading, 0.6
    // and then 0.84, so a higher value proves that another one took place.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return *reader.levels().get(QStringLiteral("me")) > first; }));
}

// Alone in a call with a meter whose source fails to open: it is not made
// and closed again at every reading (about 7 a second) but tried after
// pauses that grow to 30 s, and the log says so once. A new microphone is
// tried at the next reading, and an opening resets the pauses.
TEST_F(LevelReaderTest, AMeterThatFailsToOpenIsTriedLessOftenAndSaidOnce)
{
    stelvane::LogCapture log;
    sources.openFails = [&] { reader.meterFailed(QStringLiteral("The audio source could not be opened.")); };
    // Reads first and advances afterwards, so time moves on in whole steps of 150 ms: 5000 gives
    // 34 readings and leaves the clock 5100 ms further.
    const auto readFor = [&](qint64 ms) {
        for (qint64 elapsed = 0; elapsed < ms; elapsed += 150) {
            waitFor(reader.read());
            clock.advance(150);
        }
    };
    readFor(5000);
    EXPECT_GE(sources.opened, 2) << "tried again";
    EXPECT_LE(sources.opened, 4) << "in the first 5 s";
    readFor(120000);
    const auto gap = [&](int i) { return sources.openedAt[i] - sources.openedAt[i - 1]; };
    for (int i = 1; i < sources.openedAt.size(); ++i) {
        EXPECT_GE(gap(i), 1000) << "try " << i;
        // The first gap has no earlier one to compare with. Pauses may not shrink, apart from one
        // step of 150 ms, because a try can only happen at a reading.
        if (i > 1) {
            EXPECT_GE(gap(i), gap(i - 1) - 150) << "try " << i;
        }
        EXPECT_LE(gap(i), 30000 + 150) << "try " << i;
    }
    EXPECT_GE(sources.opened, 8) << "it is still tried every 30 s";
    EXPECT_LE(sources.opened, 12);
    EXPECT_EQ(log.count(u"the meter was not opened"), 1);

    // A new microphone is tried at the next reading.
    const int before = sources.opened;
    reader.meterSourceChanged();
    // The source still fails, so this try starts another pause; only the change of microphone let
    // it come early.
    waitFor(reader.read());
    EXPECT_EQ(sources.opened, before + 1);

    // Opened at last; a later failure starts again from a short pause.
    sources.openFails = {};
    sources.out = true;
    // The reader learns of the success from this reading, where meterOut() is true.
    waitFor(reader.read());
    EXPECT_EQ(log.count(u"the meter opened after"), 1);
    sources.out = false;
    sources.openFails = [&] { reader.meterFailed(QStringLiteral("The audio source could not be opened.")); };
    const int opened = sources.opened;
    readFor(1500);
    // Ten readings, at 0 to 1350 ms: the first tries at once, and a pause of 1000 ms ends at the
    // reading at 1050 ms.
    EXPECT_EQ(sources.opened, opened + 2) << "at once, then after 1 s";
}
