/*
 * Checks the sound side of a recording at 48,000 signed 16-bit samples a second: mixing parts
 * under gain curves, placing arriving blocks on a timeline, and reading peaks for the meters. The
 * mixing tests write raw samples to a temporary folder, run mixPcm and compare the file it leaves.
 * The TakePart tests append blocks stamped with the time of their end in microseconds. A curve is
 * a list of {gain, sample} points in rising sample order, and a point sets a target that the gain
 * then approaches. Levels are fractions of 32768.
 */
#include "stelvane_voice/record/pcm_mix.h"
#include "stelvane_voice/record/recording_meter.h"
#include "stelvane_voice/record/take_part.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace stelvane::voice::record;

namespace {

// The ASSERT leaves this helper alone, not the test that called it, so a failed open is reported
// but the test runs on.
void writePcmFile(const QString &path, const std::vector<qint16> &samples)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size()) * 2);
}

std::vector<qint16> readPcmFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    // Bytes become samples two at a time, so an odd last byte is dropped. A file that can't be
    // opened gives the same empty result as an empty one, which is why callers compare sizes or
    // whole contents.
    std::vector<qint16> out(size_t(b.size() / 2));
    std::memcpy(out.data(), b.constData(), out.size() * 2);
    return out;
}

// The gain the mix must apply at each sample, worked out independently: a
// gain starting at 1 that steps 1/240 a sample towards the curve's value.
std::vector<double> expectedGains(const GainCurve &curve, size_t length)
{
    std::vector<double> out(length);
    double gain = 1, target = 1;
    size_t next = 0;
    for (size_t s = 0; s < length; ++s) {
        // Points at or before this sample are used up before the step is taken, so the last of
        // several wins and a point already acts on its own sample: with {0, 0}, sample 0 has gain
        // 239/240, not 1.
        while (next < curve.size() && curve[next].sample <= qint64(s))
            target = curve[next++].gain;
        const double step = 1.0 / 240;
        // min and max stop the last step at the target, so rounding in 1/240 can't make the gain
        // swing around it.
        gain = gain < target ? std::min(target, gain + step) : std::max(target, gain - step);
        out[s] = gain;
    }
    return out;
}

} // namespace

struct RampCase {
    const char *what;
    GainCurve curve;
    size_t length;
};

TEST(PcmMix, GainMovesByOneIn240PerSampleTowardsEachPoint)
{
    // The ramp from 47900 reaches silence at sample 48139, so it straddles sample 48000 and shows
    // whether the gain carries over. In the last case the gain has fallen to 140/240 at sample
    // 199, then turns and is back at 1 at sample 299, without a jump.
    const std::vector<RampCase> cases{
        {"down to silence at the start", {{0, 0}}, 1000},
        {"down, then up again later", {{0, 0}, {1, 480}}, 1000},
        {"up to the fader's top", {{2, 0}}, 600},
        {"a ramp across the one-second boundary", {{0, 47900}}, 48400},
        {"a change before the last ramp ended", {{0, 100}, {1, 200}}, 600},
    };
    QTemporaryDir dir;
    for (const RampCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<qint16> input(c.length, 1000);
        writePcmFile(dir.filePath("in.pcm"), input);
        mixPcm({dir.filePath("in.pcm")}, dir.filePath("out.pcm"), {c.curve});
        const auto out = readPcmFile(dir.filePath("out.pcm"));
        ASSERT_EQ(out.size(), c.length);
        const auto gains = expectedGains(c.curve, c.length);
        for (size_t s = 0; s < c.length; ++s)
            ASSERT_EQ(out[s], qint16(std::lround(1000 * gains[s]))) << "at sample " << s;
    }
    // The full step from 1 to 0 takes 240 samples.
    writePcmFile(dir.filePath("in.pcm"), std::vector<qint16>(300, 1000));
    mixPcm({dir.filePath("in.pcm")}, dir.filePath("out.pcm"), {GainCurve{{0, 0}}});
    const auto out = readPcmFile(dir.filePath("out.pcm"));
    // Sample 238 is the 239th step: 1000 * 1/240 is 4.17, rounded to 4. One step later the gain is
    // 0.
    EXPECT_EQ(out[238], 4);
    EXPECT_EQ(out[239], 0);
}

TEST(PcmMix, PartsAreSummedRoundedAndClampedToSixteenBits)
{
    struct SumCase {
        const char *what;
        std::vector<std::vector<qint16>> parts;
        std::vector<std::optional<GainCurve>> curves;
        std::vector<qint16> expected;
    };
    // The second sample of each clamping case lands exactly on the limit (20000 + 12767 = 32767),
    // so a limit set one too tight would fail. In the curve case 995.83 rounds to 996 and the
    // other part adds its 5 unscaled, giving 1001. An empty curve list leaves the parts at gain 1.
    const std::vector<SumCase> cases{
        {"plain sum", {{100, -200, 300}, {1, 2, 3}}, {}, {101, -198, 303}},
        {"clamped high", {{30000, 20000}, {30000, 12767}}, {}, {32767, 32767}},
        {"clamped low", {{-30000, -20000}, {-30000, -12768}}, {}, {-32768, -32768}},
        {"as long as the longest part", {{10}, {1, 2, 3}}, {}, {11, 2, 3}},
        {"a part with its curve, one without", {{1000, 1000}, {5, 5}}, {GainCurve{{0, 0}}, std::nullopt},
         {qint16(std::lround(1000 * 239.0 / 240) + 5), qint16(std::lround(1000 * 238.0 / 240) + 5)}},
        {"gain 2 still clamps", {{30000, 30000}}, {GainCurve{{2, 0}}}, {30125, 30250}},
    };
    QTemporaryDir dir;
    for (const SumCase &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList paths;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            paths << dir.filePath(QStringLiteral("p%1.pcm").arg(i));
            writePcmFile(paths.back(), c.parts[i]);
        }
        mixPcm(paths, dir.filePath("out.pcm"), c.curves);
        EXPECT_EQ(readPcmFile(dir.filePath("out.pcm")), c.expected);
    }
    // Doubling takes 240 samples to build up, so a longer part is needed to pass the limit: at
    // gain 2 the last sample would be 60000.
    writePcmFile(dir.filePath("loud.pcm"), std::vector<qint16>(480, 30000));
    mixPcm({dir.filePath("loud.pcm")}, dir.filePath("out.pcm"), {GainCurve{{2, 0}}});
    EXPECT_EQ(readPcmFile(dir.filePath("out.pcm")).back(), 32767);
}

TEST(PcmMix, AMissingPartIsAnError)
{
    // Both ends of the mix are covered: an input that does not exist, and an output whose folder
    // does not exist.
    QTemporaryDir dir;
    writePcmFile(dir.filePath("a.pcm"), {1, 2});
    EXPECT_THROW(mixPcm({dir.filePath("a.pcm"), dir.filePath("gone.pcm")}, dir.filePath("out.pcm"), {}), RecordingError);
    EXPECT_THROW(mixPcm({dir.filePath("a.pcm")}, dir.filePath("no/such/folder/out.pcm"), {}), RecordingError);
}

TEST(TakePart, ALateStartOrAStallIsFilledWithSilence)
{
    QTemporaryDir dir;
    TakePart part(dir.filePath("p.pcm"), 1'000'000);
    const std::vector<qint16> block(480, 7); // 10 ms
    // Ends arriving one second into the take: silence up to its start.
    part.append(block.data(), 480, 2'000'000);
    EXPECT_EQ(part.samples(), 48000);
    // Steady arrival, and jitter of 30 ms, add no silence.
    part.append(block.data(), 480, 2'010'000);
    // This block ends 1.05 s into the take but the part holds only 1.01 s before it, a gap of 30
    // ms that is let pass. The half second missing before the next block is filled.
    part.append(block.data(), 480, 2'050'000);
    EXPECT_EQ(part.samples(), 48000 + 960);
    // After a stall the sound goes where its time says: ends at 1.55 s.
    part.append(block.data(), 480, 2'550'000);
    EXPECT_EQ(part.samples(), 74400);
    // The length given here is in samples, and the part is padded with silence up to it.
    part.finish(200000);
    const auto out = readPcmFile(dir.filePath("p.pcm"));
    ASSERT_EQ(out.size(), 200000u);
    // Each pair straddles the first sample of a block: 48000 - 480 = 47520 and 74400 - 480 =
    // 73920.
    EXPECT_EQ(out[47519], 0);
    EXPECT_EQ(out[47520], 7);
    EXPECT_EQ(out[73919], 0);
    EXPECT_EQ(out[73920], 7);
    EXPECT_EQ(out[74400], 0);
    EXPECT_EQ(part.peak(), 7);
}

TEST(TakePart, MeterReadsTenthsAndTheLast50Ms)
{
    QTemporaryDir dir;
    TakePart part(dir.filePath("p.pcm"), 0);
    const std::vector<qint16> half(4800, 16384), full(4800, -32767);
    part.append(half.data(), 4800, 100'000);
    part.append(full.data(), 4800, 200'000);
    part.append(half.data(), 100, 202'000); // a tenth begun, not finished
    const auto tenths = part.takeTenths();
    ASSERT_EQ(tenths.size(), 2u);
    EXPECT_DOUBLE_EQ(tenths[0], 0.5);
    EXPECT_NEAR(tenths[1], 1.0, 0.001);
    // Taking the tenths hands them over once; the 100 samples of the unfinished tenth are not
    // given out early.
    EXPECT_TRUE(part.takeTenths().empty());
    // The last 50 ms: 100 samples at half, 2,300 at full.
    const auto [peak, rms] = part.recentLevel();
    EXPECT_NEAR(peak, 1.0, 0.001);
    EXPECT_NEAR(rms, std::sqrt((100 * 0.25 + 2300 * 1.0) / 2400), 0.001);

    RecordingMeter meter;
    meter.add("me", tenths, {peak, rms});
    // Neither 0.98 as a tenth nor 0.97 as a recent peak counts as clipped, but a recent peak of
    // 0.985 does, even with no new tenths. A person once marked stays marked.
    meter.add("ann", {0.5, 0.98}, {0.97, 0.5});
    EXPECT_EQ(meter.levels().value("me"), tenths);
    EXPECT_EQ(meter.clipped(), QSet<QString>{"me"});
    meter.add("ann", {}, {0.985, 0.5});
    EXPECT_EQ(meter.clipped(), (QSet<QString>{"me", "ann"}));
}

TEST(PcmTenths, PeaksOfEachTenthAndTheShortLastOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.pcm");
    // Two whole tenths and 100 samples more; the peaks stand at odd places,
    // one of them negative and one the lowest sample there is.
    std::vector<qint16> samples(4800 * 2 + 100, 0);
    // Samples 4799 and 4800 are the last of one tenth and the first of the next, so a border off
    // by one would change a peak. -32768 has no positive twin in 16 bits and must still read as
    // 1.0.
    samples[17] = 16384;
    samples[4799] = -8192;
    samples[4800] = -32768;
    samples[9650] = 3276;
    writePcmFile(path, samples);
    const std::vector<double> tenths = pcmTenths(path);
    ASSERT_EQ(tenths.size(), 3u);
    EXPECT_DOUBLE_EQ(tenths[0], 0.5);
    EXPECT_DOUBLE_EQ(tenths[1], 1.0);
    EXPECT_NEAR(tenths[2], 0.1, 1e-4);

    // An empty file is valid and has no tenths, while a missing one throws, so callers can tell
    // the two apart.
    writePcmFile(path, {});
    EXPECT_TRUE(pcmTenths(path).empty());
    EXPECT_THROW(pcmTenths(dir.filePath("missing.pcm")), RecordingError);
}
