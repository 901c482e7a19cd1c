// When received sound is decoded with in-band error correction: only while
// packets go missing and can carry it.

#include "stelvane_voice/gst/decoder_fec.h"

#include <gtest/gtest.h>

#include <vector>

using stelvane::voice::gst::DecoderFec;

namespace {

// Opus tables of contents, 10 ms frames: speech, mixed and music modes.
constexpr quint8 kSilk = 1 << 3;    // configuration 1: narrow-band speech
constexpr quint8 kHybrid = 13 << 3; // configuration 13: full-band mixed
constexpr quint8 kCelt = 30 << 3;   // configuration 30: full-band music

// Packets every 10 ms for `ms`, dropping every `lossEvery`-th (0: none);
// whether correction was on at the end, and how often it changed.
struct FecRun {
    bool on = false;
    int changes = 0;
};
FecRun feed(DecoderFec &fec, quint16 &seq, qint64 &now, qint64 ms, quint8 toc, int lossEvery)
{
    FecRun run;
    for (qint64 end = now + ms; now < end; now += 10, ++seq) {
        if (lossEvery > 0 && seq % lossEvery == 0)
            continue;
        run.changes += fec.note(seq, toc, now) ? 1 : 0;
    }
    run.on = fec.on();
    return run;
}

TEST(DecoderFecSwitch, OnOnlyWhilePacketsGoMissingAndCanCarryIt)
{
    struct Case {
        const char *what;
        quint8 toc;
        int lossEvery;
        bool on;
    };
    const std::vector<Case> cases{
        {"clean speech", kSilk, 0, false},
        {"clean music mode", kCelt, 0, false},
        {"speech at 5 % loss", kSilk, 20, true},
        {"mixed mode at 15 % loss", kHybrid, 7, true},
        {"music mode at 15 % loss carries nothing", kCelt, 7, false},
        {"speech at 0.5 % loss", kSilk, 200, false},
    };
    for (const Case &c : cases) {
        DecoderFec fec;
        quint16 seq = 65000; // wraps on the way
        qint64 now = 0;
        EXPECT_EQ(feed(fec, seq, now, 8000, c.toc, c.lossEvery).on, c.on) << c.what;
    }
}

TEST(DecoderFecSwitch, GoesOffTenSecondsAfterTheLastLossOrWhenFewPacketsCarryIt)
{
    DecoderFec fec;
    quint16 seq = 0;
    qint64 now = 0;
    ASSERT_TRUE(feed(fec, seq, now, 3000, kSilk, 10).on);
    // A clean link: still on within 10 s of the last loss, off after.
    EXPECT_TRUE(feed(fec, seq, now, 9000, kSilk, 0).on);
    EXPECT_FALSE(feed(fec, seq, now, 2000, kSilk, 0).on);

    // Lossy again, then the sender turns to music mode: off once most
    // packets of the latest two windows carry nothing, and only once.
    ASSERT_TRUE(feed(fec, seq, now, 3000, kSilk, 10).on);
    const FecRun music = feed(fec, seq, now, 10000, kCelt, 10);
    EXPECT_FALSE(music.on);
    EXPECT_EQ(music.changes, 1);
}

TEST(DecoderFecSwitch, AFewMixedPacketsAmongMusicModeOnesDoNotPay)
{
    // At 5 % loss a far encoder sends about one mixed packet in twenty.
    DecoderFec fec;
    bool everOn = false;
    qint64 now = 0;
    for (quint16 seq = 0; seq < 1500; ++seq, now += 10) {
        if (seq % 20 == 0)
            continue;
        fec.note(seq, seq % 20 == 1 ? kHybrid : kCelt, now);
        everOn = everOn || fec.on();
    }
    EXPECT_FALSE(everOn);
}

TEST(DecoderFecSwitch, RepeatedPacketsAndRestartedSendersAreNoLoss)
{
    DecoderFec fec;
    qint64 now = 0;
    quint16 seq = 100;
    for (int i = 0; i < 300; ++i, now += 10) {
        fec.note(seq++, kSilk, now);
        // Every tenth packet again, and one from well before.
        if (i % 10 == 0)
            fec.note(quint16(seq - 1), kSilk, now);
        if (i == 150)
            fec.note(quint16(seq - 40), kSilk, now);
    }
    // A sender that started again far away in the numbers.
    seq = quint16(seq + 20000);
    for (int i = 0; i < 100; ++i, now += 10)
        fec.note(seq++, kSilk, now);
    EXPECT_FALSE(fec.on());
}

} // namespace
