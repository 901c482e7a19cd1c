// The lossless receiver on a scripted player: priming, gaps, late chunks,
// troubles, the backlog's corrections, and the frame corrections themselves.

#include "quorvel_messaging/call_addons/music_receiver.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A player on a script: answers each write with the queue and underruns set here.
class ScriptedSink : public MusicSink {
public:
    // Both go out with every write's answer and stay as set, since this player doesn't drain by
    // itself. The underruns are a running total, so a test raises the number to report a new one.
    qint64 queued = 0, underruns = 0;
    bool opens = true;
    // While set, open waits for the test to complete it and returns that value instead of opens.
    std::shared_ptr<stelvane::Pending<bool>> holdOpen;
    int opened = 0, closed = 0, cleared = 0;
    std::vector<std::pair<bool, double>> sets;
    std::vector<QByteArray> writes;
    // Holds the devices named on opening as well as those of later changes, in one order.
    QStringList outputs;

    QCoro::Task<bool> open(QString device) override
    {
        outputs << device;
        // Counted before any waiting, so an open that is still held already shows as 1.
        ++opened;
        if (holdOpen) {
            auto waiting = stelvane::outcome(holdOpen);
            const bool ok = co_await std::move(waiting);
            co_return ok;
        }
        co_return opens;
    }
    QCoro::Task<void> set(bool silent, double volume) override
    {
        sets.emplace_back(silent, volume);
        co_return;
    }
    QCoro::Task<std::optional<SinkNow>> write(QByteArray pcm) override
    {
        writes.push_back(pcm);
        co_return SinkNow{queued, underruns};
    }
    QCoro::Task<void> clear() override
    {
        ++cleared;
        co_return;
    }
    QCoro::Task<void> close() override
    {
        ++closed;
        co_return;
    }
    QCoro::Task<void> output(QString device) override
    {
        outputs << device;
        co_return;
    }
    QCoro::Task<MusicWay> way(QString) override { co_return MusicWay{}; }

    // A frame is two 16-bit samples, 4 bytes.
    qint64 framesOf(size_t write) const { return writes.at(write).size() / 4; }
    bool silent(size_t write) const { return writes.at(write).count('\0') == writes.at(write).size(); }
};

// A PCM chunk with every sample at one value. Neither byte of 1,000 is zero, so silent() can tell
// such a chunk from filled-in silence.
QByteArray receiverChunk(qint64 position, int frames = 1024, qint16 value = 1000)
{
    MusicChunk c;
    c.position = position;
    c.frames = frames;
    c.payload.resize(frames * 4);
    for (int i = 0; i < frames * 2; ++i)
        qToLittleEndian<qint16>(value, c.payload.data() + 2 * i);
    return c.write();
}

struct ReceiverFixture : ::testing::Test {
    stelvane::FakeClock clock;
    std::shared_ptr<ScriptedSink> sink = std::make_shared<ScriptedSink>();
    std::vector<bool> hearings;
    std::vector<LosslessWhy> givenUp;
    // The ear shares the sink with the fixture, which lets a test change the script and read the
    // calls while the ear plays. The two callbacks note when hearing changes and why lossless was
    // given up.
    std::unique_ptr<LosslessEar> ear = std::make_unique<LosslessEar>(
        sink, [this](bool h) { hearings.push_back(h); }, [this](LosslessWhy why) { givenUp.push_back(why); });
    // The position the next chunk will carry. Adding to it between feeds makes a gap of that many
    // frames.
    qint64 next = 0;

    void feed(int chunks, int frames = 1024)
    {
        for (int i = 0; i < chunks; ++i) {
            ear->take(receiverChunk(next, frames));
            next += frames;
        }
    }
    // Primed and playing: the 29 chunks that open the sink.
    void prime()
    {
        // 28 chunks hold 28,672 frames, just under the 28,800 the backlog is kept near; the 29th
        // brings 29,696.
        feed(29);
        ASSERT_FALSE(ear->priming());
    }
};

} // namespace

TEST(MusicDrift, OneFrameIsAddedOrTakenWhereNeighboursDifferLeast)
{
    // Read as frames, this is 0, 10, 10, 30. The two tens differ least, so the extra frame, their
    // average, goes between them, and taking a frame away leaves one ten.
    const std::vector<qint16> block{0, 0, 10, 10, 10, 10, 30, 30};
    EXPECT_EQ(Drift::more(block), (std::vector<qint16>{0, 0, 10, 10, 10, 10, 10, 10, 30, 30}));
    EXPECT_EQ(Drift::fewer(block), (std::vector<qint16>{0, 0, 10, 10, 30, 30}));
    // Halving truncates toward zero: (-3 + -4) / 2 is -3.
    const std::vector<qint16> negative{-3, -3, -4, -4, 100, 100, 300, 300};
    EXPECT_EQ(Drift::more(negative), (std::vector<qint16>{-3, -3, -3, -3, -4, -4, 100, 100, 300, 300}));
    // Ties keep the earlier place; fewer than four frames stay as they are.
    const std::vector<qint16> flat{5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(Drift::more(flat).size(), 12u);
    EXPECT_EQ(Drift::fewer(flat).size(), 8u);
    const std::vector<qint16> short3{1, 1, 2, 2, 3, 3};
    EXPECT_EQ(Drift::more(short3), short3);
    EXPECT_EQ(Drift::fewer(short3), short3);
}

TEST_F(ReceiverFixture, TheSinkOpensAtTheTwentyNinthChunkAndIsHeardAfterOneSecondPlayed)
{
    feed(28);
    EXPECT_EQ(sink->opened, 0);
    EXPECT_TRUE(ear->priming());
    feed(1);
    EXPECT_EQ(sink->opened, 1);
    ASSERT_FALSE(sink->sets.empty());
    EXPECT_TRUE(sink->sets.front().first) << "opened silent";
    // The chunks held back while priming are all written once the sink is open, each as its own
    // write.
    EXPECT_EQ(sink->writes.size(), 29u);
    EXPECT_TRUE(hearings.empty());
    // The backlog is low, so each chunk gains a frame (1,025 each). After 19
    // more chunks 47,123 frames have played, after 20 48,148: heard then.
    sink->queued = 2048;
    // Played means written less queued: 29 × 1,024 + 19 × 1,025 − 2,048 = 47,123 frames, still
    // under 48,000. The next chunk passes it.
    feed(19);
    EXPECT_FALSE(ear->hearing());
    EXPECT_TRUE(sink->sets.back().first);
    feed(1);
    EXPECT_TRUE(ear->hearing());
    EXPECT_EQ(hearings, std::vector<bool>{true});
    EXPECT_FALSE(sink->sets.back().first);
    EXPECT_TRUE(givenUp.empty());
}

TEST_F(ReceiverFixture, GapsFillWithSilenceWhilePlayingAndLateChunksAreOnlyCounted)
{
    struct Case {
        const char *name;
        bool primed;
        qint64 gap;
        bool filled, reset;
    };
    const Case cases[] = {
        {"playing, 1024 frames", true, 1024, true, false},
        {"priming, 1024 frames", false, 1024, false, false},
        {"playing, 48,001 frames", true, 48001, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gap counts and priming belong to one ear, so each case starts with a new sink, a new ear
        // and position 0.
        sink = std::make_shared<ScriptedSink>();
        ear = std::make_unique<LosslessEar>(sink, [this](bool h) { hearings.push_back(h); },
                                            [this](LosslessWhy why) { givenUp.push_back(why); });
        next = 0;
        if (c.primed)
            prime();
        else
            feed(3);
        const size_t before = sink->writes.size();
        // The next chunk arrives this many frames later than expected. It counts as one gap
        // whatever its size.
        next += c.gap;
        feed(1);
        EXPECT_EQ(ear->gaps(), 1);
        if (c.filled) {
            // The silence is a write of its own, exactly as long as the gap, and comes before the
            // chunk, so the music after it keeps its place in time.
            ASSERT_EQ(sink->writes.size(), before + 2);
            EXPECT_EQ(sink->framesOf(before), c.gap);
            EXPECT_TRUE(sink->silent(before));
            EXPECT_FALSE(sink->silent(before + 1));
        } else {
            EXPECT_EQ(sink->writes.size(), before);
        }
        // For the gap of 48,001 frames the player is cleared and priming begins again, so the
        // chunk waits and nothing is written.
        EXPECT_EQ(sink->cleared, c.reset ? 1 : 0);
        EXPECT_EQ(ear->priming(), !c.primed || c.reset);
    }
    // A chunk at a position already passed: dropped and counted, no trouble.
    sink = std::make_shared<ScriptedSink>();
    std::vector<bool> heard;
    ear = std::make_unique<LosslessEar>(sink, [&](bool h) { heard.push_back(h); }, [](LosslessWhy) {});
    next = 0;
    prime();
    const size_t before = sink->writes.size();
    // After 29 chunks next is 29,696, so this chunk covers 27,648 to 28,671, all of it already
    // passed.
    ear->take(receiverChunk(next - 2048));
    EXPECT_EQ(ear->lates(), 1);
    EXPECT_EQ(ear->gaps(), 0);
    EXPECT_EQ(sink->writes.size(), before);
    EXPECT_FALSE(ear->priming());
}

TEST_F(ReceiverFixture, ThreeTroublesWithinAMinuteGiveUpSlow)
{
    struct Case {
        qint64 apartMs;
        bool slow;
    };
    // The first and third gaps lie two steps apart: 2 × 29,500 is 59,000 ms, within the minute,
    // and 2 × 30,500 is 61,000, outside it.
    for (const Case c : {Case{29500, true}, Case{30500, false}}) {
        SCOPED_TRACE(c.apartMs);
        givenUp.clear();
        sink = std::make_shared<ScriptedSink>();
        ear = std::make_unique<LosslessEar>(sink, [](bool) {}, [this](LosslessWhy why) { givenUp.push_back(why); });
        next = 0;
        // Five chunks in all don't open the sink, so gaps met while still priming count as
        // troubles too.
        feed(2);
        for (int gap = 0; gap < 3; ++gap) {
            if (gap > 0)
                clock.advance(c.apartMs);
            next += 512;
            feed(1);
        }
        EXPECT_EQ(givenUp, c.slow ? std::vector<LosslessWhy>{LosslessWhy::slow} : std::vector<LosslessWhy>{});
        EXPECT_EQ(ear->closed(), c.slow);
    }
}

TEST_F(ReceiverFixture, TheBacklogIsEvenedOneFramePerChunk)
{
    // The first answer after play began sets the smoothed backlog.
    feed(28);
    // Set before the 29th chunk, because that one opens the sink and its first answer is taken
    // whole as the smoothed backlog.
    sink->queued = 33000;
    feed(1);
    ASSERT_TRUE(ear->fill());
    EXPECT_EQ(*ear->fill(), 33000);
    size_t at = sink->writes.size();
    feed(1);
    EXPECT_EQ(ear->drift(), 1);
    EXPECT_EQ(sink->framesOf(at), 1023);
    // The backlog falls; removing stops once it is within 960 frames of 28,800.
    sink->queued = 28000;
    // Ends the loop after 400 chunks if the backlog doesn't settle, so a failure shows below
    // instead of hanging the test.
    int guard = 0;
    while (ear->drift() != 0 && guard++ < 400) {
        // Taken before the feed, since a chunk is corrected by the backlog known when it arrives;
        // its own answer counts from the next one on. The limit is 28,800 + 960 = 29,760.
        const double before = *ear->fill();
        at = sink->writes.size();
        feed(1);
        if (ear->drift() == 0) {
            EXPECT_LT(before, 29760);
            EXPECT_EQ(sink->framesOf(at), 1024);
        } else {
            EXPECT_GE(before, 29760);
            EXPECT_EQ(sink->framesOf(at), 1023);
        }
    }
    EXPECT_EQ(ear->drift(), 0);
    EXPECT_GT(ear->evened(), 1);
    // Far below: frames are added.
    sink->queued = 20000;
    // The backlog is smoothed, so the fall to 20,000 takes several chunks to show; the loop feeds
    // until adding starts.
    for (int i = 0; i < 400 && ear->drift() == 0; ++i)
        feed(1);
    EXPECT_EQ(ear->drift(), -1);
    at = sink->writes.size();
    feed(1);
    EXPECT_EQ(sink->framesOf(at), 1025);
}

TEST_F(ReceiverFixture, UnreadableChunksAreBadOrAnotherVersion)
{
    QByteArray badLength = receiverChunk(0);
    // One frame is cut off, so the header still declares 4,096 bytes where 4,092 follow.
    badLength.chop(4);
    ear->take(badLength);
    ear->take(QByteArray());
    EXPECT_EQ(ear->bads(), 2);
    EXPECT_TRUE(givenUp.empty());
    QByteArray newer = receiverChunk(0);
    // The first byte is the version. Bad chunks are counted and passed over, but a single one of
    // another version ends lossless and closes the ear.
    newer[0] = 2;
    ear->take(newer);
    EXPECT_EQ(givenUp, std::vector<LosslessWhy>{LosslessWhy::version});
    EXPECT_TRUE(ear->closed());
}

TEST_F(ReceiverFixture, UnderrunsAfterAPauseAreQuietAndClosingWhileOpeningClosesTheSink)
{
    prime();
    sink->queued = 30000;
    feed(1);
    ear->playing(false);
    // The total rises from 0 to 1, which the ear learns from the answer to the next write. It
    // primes again, but while paused this is no trouble.
    sink->underruns = 1;
    feed(1);
    EXPECT_TRUE(ear->priming());
    // Underruns while paused are never counted: a dozen of them give nothing up.
    for (int i = 0; i < 12; ++i) {
        ear->playing(false);
        // The underrun sent the ear back to priming, so it takes 29 chunks to play again before
        // the next underrun can be reported.
        feed(29);
        ASSERT_FALSE(ear->priming());
        sink->underruns += 1;
        feed(1);
        EXPECT_TRUE(ear->priming());
    }
    EXPECT_TRUE(givenUp.empty());
    // Running low while paused is quiet too.
    feed(29);
    ASSERT_FALSE(ear->priming());
    // No chunk arrives here, so no write brings an answer; the ear has to find by the clock that
    // its backlog ran low.
    clock.advance(2000);
    EXPECT_TRUE(ear->priming());
    EXPECT_TRUE(givenUp.empty());
    // Playing again, three underruns within a minute give up.
    ear->playing(true);
    // The clock stands still through the loop, so the three underruns fall within one minute.
    for (int i = 0; i < 3; ++i) {
        feed(29);
        sink->underruns += 1;
        feed(1);
    }
    EXPECT_EQ(givenUp, std::vector<LosslessWhy>{LosslessWhy::slow});

    auto holding = std::make_shared<ScriptedSink>();
    holding->holdOpen = std::make_shared<stelvane::Pending<bool>>();
    LosslessEar other(holding, [](bool) {}, [](LosslessWhy) {});
    for (int i = 0; i < 29; ++i)
        other.take(receiverChunk(qint64(i) * 1024));
    EXPECT_EQ(holding->opened, 1);
    // Closed while open is still waiting. When the open then succeeds, the ear must close the sink
    // it was given and not write the 29 chunks it held.
    other.close();
    holding->holdOpen->complete(true);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return holding->closed == 1; }, 2000));
    EXPECT_TRUE(holding->writes.empty());
}

TEST_F(ReceiverFixture, MuteAndLevelFollowWhatPlays)
{
    prime();
    sink->queued = 0;
    // Well past one second played, which the test needs: until the ear is hearing, the sink is
    // kept silent whatever the mute says.
    feed(48);
    ASSERT_TRUE(ear->hearing());
    ear->set(true, 0.5);
    EXPECT_EQ(sink->sets.back(), std::make_pair(true, 0.5));
    ear->set(false, 0.5);
    EXPECT_EQ(sink->sets.back(), std::make_pair(false, 0.5));
    // The block playing now holds samples of 1000.
    EXPECT_NEAR(ear->level(), 1000 / 32768.0, 1e-9);
    ear->output(QStringLiteral("phones"));
    EXPECT_EQ(sink->outputs.back(), QStringLiteral("phones"));
}
