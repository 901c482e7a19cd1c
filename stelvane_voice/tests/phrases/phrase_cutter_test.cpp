#include "stelvane_voice/phrase_cutter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using stelvane::voice::PhraseCutter;

namespace {

// Frames of 320 samples of one constant value: 451 and up is voiced, since
// the root mean square of a constant is its size.
QByteArray cutterFrames(int frames, int16_t value)
{
    QByteArray out;
    for (int i = 0; i < frames * 320; ++i) {
        out.append(char(uint16_t(value) & 0xFF));
        out.append(char(uint16_t(value) >> 8));
    }
    return out;
}

QByteArray cutterVoiced(int frames) { return cutterFrames(frames, 1000); }
QByteArray cutterQuiet(int frames) { return cutterFrames(frames, 10); }

int16_t cutterSample(const QByteArray &bytes, int i)
{
    return int16_t(uint16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8)));
}

} // namespace

TEST(PhraseCutter, PhrasesNeedAQuarterSecondOfVoice)
{
    struct Case {
        int voicedFrames;
        int phrases;
    };
    const Case cases[] = {{1, 0}, {12, 0}, {13, 1}};
    for (const Case &c : cases) {
        PhraseCutter cutter;
        const auto start = cutter.add(cutterVoiced(c.voicedFrames) + cutterQuiet(27));
        EXPECT_TRUE(start.isEmpty()) << c.voicedFrames << ": 27 quiet frames are not yet a pause";
        EXPECT_TRUE(cutter.speaking());
        const auto got = cutter.add(cutterQuiet(1));
        ASSERT_EQ(got.size(), c.phrases) << c.voicedFrames;
        EXPECT_FALSE(cutter.speaking());
        if (c.phrases) {
            EXPECT_EQ(got[0].size(), (c.voicedFrames + 28) * 320 * 2) << "the voice and the pause that ended it";
        }
    }
}

TEST(PhraseCutter, FramesStraddleCallsAndRmsOf450IsQuiet)
{
    PhraseCutter cutter;
    const QByteArray frame = cutterVoiced(1);
    cutter.add(frame.left(319 * 2));
    EXPECT_FALSE(cutter.speaking()) << "319 samples decide nothing";
    cutter.add(frame.mid(319 * 2, 1)); // half a sample waits: an odd byte is ignored
    EXPECT_FALSE(cutter.speaking());
    cutter.add(frame.mid(319 * 2));
    EXPECT_TRUE(cutter.speaking());

    PhraseCutter edge;
    edge.add(cutterFrames(1, 450));
    EXPECT_FALSE(edge.speaking());
    edge.add(cutterFrames(1, -451));
    EXPECT_TRUE(edge.speaking());
}

TEST(PhraseCutter, PreRollCarriesAQuarterSecondBeforeSpeech)
{
    PhraseCutter cutter;
    QByteArray before;
    for (int i = 0; i < 40 * 320; ++i) { // quiet, numbered samples
        const int16_t s = int16_t(i % 300);
        before.append(char(uint16_t(s) & 0xFF));
        before.append(char(uint16_t(s) >> 8));
    }
    // A quiet frame can still carry large samples: RMS decides.
    const auto got = cutter.add(before + cutterVoiced(13) + cutterQuiet(28));
    ASSERT_EQ(got.size(), 1);
    // 4000 samples of pre-roll end with the first voiced frame.
    EXPECT_EQ(got[0].size(), (4000 + 12 * 320 + 28 * 320) * 2);
    EXPECT_EQ(cutterSample(got[0], 0), int16_t((40 * 320 - (4000 - 320)) % 300));
    EXPECT_EQ(cutterSample(got[0], 4000 - 320), 1000);
}

TEST(PhraseCutter, ContinuousSpeechIsCutEveryFourSeconds)
{
    PhraseCutter cutter;
    // 400 voiced frames: a phrase each time one reaches 64000 samples; the
    // first starts with the 4000-sample pre-roll (so it ends at 64160), each
    // later one with the voiced frame after the cut.
    const auto got = cutter.add(cutterQuiet(20) + cutterVoiced(400));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].size(), 64160 * 2);
    EXPECT_EQ(cutterSample(got[0], 0), 10) << "begins with the pre-roll";
    EXPECT_EQ(got[1].size(), 64000 * 2);
    EXPECT_EQ(cutterSample(got[1], 0), 1000);
}

TEST(PhraseCutter, ResetLosesThePhraseAndThePreRoll)
{
    PhraseCutter cutter;
    cutter.add(cutterQuiet(10) + cutterVoiced(20));
    cutter.reset();
    EXPECT_FALSE(cutter.speaking());
    const auto got = cutter.add(cutterVoiced(13) + cutterQuiet(28));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].size(), (13 + 28) * 320 * 2) << "nothing from before the reset";
}
