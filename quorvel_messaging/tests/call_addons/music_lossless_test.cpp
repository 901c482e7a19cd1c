// The lossless stream's parts: the chunk's bytes, one way's pacing, the
// DJ's desk deciding who gets a way, the relay check, where music would
// play and why not lossless, and the shown level.

#include "quorvel_messaging/call_addons/music_lossless.h"
#include "quorvel_messaging/call_addons/music_source.h"

#include "stelvane_base/testing/wait.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Builds the 12 bytes in front of a payload. Frames and length are two bytes each, low byte first:
// 256 frames become 00 01. Bytes 4 to 9, the position, stay zero.
QByteArray chunkHeader(int version, int flags, int frames, int length)
{
    QByteArray b(12, '\0');
    b[0] = char(version);
    b[1] = char(flags);
    b[2] = char(frames & 0xff);
    b[3] = char(frames >> 8);
    b[10] = char(length & 0xff);
    b[11] = char(length >> 8);
    return b;
}

// The header tells the payload's true length unless declared is given, which lets a case claim 99
// bytes while carrying 100.
QByteArray chunkOf(int version, int flags, int frames, int payload, int declared = -1)
{
    return chunkHeader(version, flags, frames, declared < 0 ? payload : declared) + QByteArray(payload, 'p');
}

} // namespace

TEST(MusicChunkRead, TheFormatsEdges)
{
    struct ChunkCase {
        const char *what;
        QByteArray bytes;
        bool chunk;
    };
    // PCM takes 4 bytes a frame, so 256 frames need exactly 1,024 bytes, while a FLAC payload may
    // have another length. The cases for 15 and 4,097 frames and for the overlong chunk use FLAC,
    // so that the PCM length rule can't be what refuses them. The last one is 12 + 16,449 = 16,461
    // bytes.
    const ChunkCase cases[] = {
        {"12 bytes", chunkHeader(1, 0, 16, 0), false},
        {"PCM 256 frames", chunkOf(1, 0, 256, 1024), true},
        {"PCM one byte short", chunkOf(1, 0, 256, 1023), false},
        {"PCM one byte over", chunkOf(1, 0, 256, 1025), false},
        {"FLAC of any length", chunkOf(1, 1, 256, 333), true},
        {"version 2", chunkOf(2, 0, 256, 1024), false},
        {"flags 2", chunkOf(1, 2, 256, 1024), false},
        {"15 frames", chunkOf(1, 1, 15, 60), false},
        {"4097 frames", chunkOf(1, 1, 4097, 100), false},
        {"4096 frames of PCM", chunkOf(1, 0, 4096, 16384), true},
        {"a length that isn't the rest", chunkOf(1, 1, 256, 100, 99), false},
        {"16,461 bytes", chunkOf(1, 1, 256, 16449), false},
    };
    for (const ChunkCase &c : cases)
        EXPECT_EQ(MusicChunk::read(c.bytes).has_value(), c.chunk) << c.what;
    EXPECT_EQ(chunkOf(1, 0, 256, 1024).size(), 1036);

    // The position has a bit set in both of its parts. Its low 32 bits go to bytes 4 to 7 and the
    // next 16 to bytes 8 and 9, each low byte first, so swapped parts or a wrong byte order would
    // show. The payload is 16 × 4 = 64 bytes, as PCM needs.
    MusicChunk c{0x000100000002LL, 16, false, QByteArray(64, 'x')};
    const QByteArray wire = c.write();
    EXPECT_EQ(wire.mid(4, 4), QByteArray::fromHex("02000000"));
    EXPECT_EQ(wire.mid(8, 2), QByteArray::fromHex("0100"));
    EXPECT_EQ(MusicChunk::read(wire), c);
}

TEST(LosslessWayPacing, AFullBufferKeepsTheFiveNewestAndARelayedWayGetsNothing)
{
    LosslessWay way;
    QList<QByteArray> sent;
    way.send = [&](const QByteArray &b) { sent << b; };
    // Read by reference each time the way asks, so setting it to 0 further down plays a buffer
    // that has drained.
    qint64 reported = 49152;
    way.buffered = [&]() -> QCoro::Task<qint64> { co_return reported; };
    way.open = true;
    way.direct = true;
    // The way's own idea of the fill starts equal to what the buffer reports, so the first push
    // already finds it full. At exactly 49,152 bytes nothing is sent.
    way.inBuffer = 49152;
    // Chunks a to g are pushed. Five places hold c to g, so a and b are the two dropped: old music
    // gives way to new.
    for (int i = 0; i < 7; ++i)
        way.push(QByteArray(1036, char('a' + i)));
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(way.queue.size(), 5u);
    EXPECT_EQ(way.queue.front()[0], 'c');
    EXPECT_EQ(way.dropped, 2);
    // The buffer empties: what waits goes out in order.
    reported = 0;
    // Asking learns the new fill and then sends what waits, without another push being needed. The
    // way counts whole chunks, headers included: 5 × 1,036 bytes.
    stelvane::testing::waitFor(way.ask());
    EXPECT_EQ(sent.size(), 5);
    EXPECT_EQ(sent.front()[0], 'c');
    EXPECT_EQ(way.sent, 5);
    EXPECT_EQ(way.bytes, 5 * 1036);
    // Relayed: nothing is sent or kept, open or not.
    way.direct = false;
    way.push(QByteArray(1036, 'z'));
    EXPECT_EQ(sent.size(), 5);
    EXPECT_TRUE(way.queue.empty());
}

TEST(MusicRelayed, TheSelectedPairsCandidates)
{
    // The transport names the pair and the pair names both candidates in every set. A null leaves
    // that candidate's own report out, so the pair then points at an id nobody describes.
    const auto reports = [](const char *local, const char *remote) {
        std::vector<QVariantMap> r{{{"id", "t"}, {"type", "transport"}, {"selectedCandidatePairId", "p"}},
                                   {{"id", "p"}, {"localCandidateId", "l"}, {"remoteCandidateId", "r"}}};
        if (local)
            r.push_back({{"id", "l"}, {"candidateType", local}});
        if (remote)
            r.push_back({{"id", "r"}, {"candidateType", remote}});
        return r;
    };
    EXPECT_EQ(musicRelayed(reports("host", "srflx")), false);
    EXPECT_EQ(musicRelayed(reports("relay", "host")), true);
    // One relayed end settles the matter even if the other is unknown. A single host end doesn't,
    // since the unknown end might be relayed, so that answer stays open.
    EXPECT_EQ(musicRelayed(reports(nullptr, "relay")), true);
    EXPECT_EQ(musicRelayed(reports("host", nullptr)), std::nullopt);
    EXPECT_EQ(musicRelayed({}), std::nullopt);
}

namespace {

// The desk reads time through now and the listeners' counters through seen, so a test moves both
// by hand and then calls look, which returns the decisions that are new.
struct DeskFixture : ::testing::Test {
    qint64 now = 1000;
    LosslessDesk desk{[this] { return now; }};
    std::map<QString, LosslessSeen> seen;

    void join(const QString &id)
    {
        desk.asked(id, true);
        desk.offered(id, true);
        seen[id] = LosslessSeen{0, 0, true, false};
        // Ten milliseconds between joins give each listener its own starting time, so that "the
        // newest" names exactly one of them.
        now += 10;
    }
};

} // namespace

TEST_F(DeskFixture, ASeventhListenerIsToldFullOnce)
{
    for (int i = 0; i < 7; ++i)
        join(QStringLiteral("l%1").arg(i));
    auto first = desk.look(seen);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], LosslessDo(LosslessEnd{"l6", LosslessWhy::full})) << "the newest of seven goes";
    EXPECT_EQ(desk.having(), 6);
    now += 1000;
    EXPECT_TRUE(desk.look(seen).empty()) << "told once, not at every look";
}

TEST_F(DeskFixture, TwoCrowdedListenersShrinkTheSlotsAndTheNewestEndsFull)
{
    for (int i = 0; i < 6; ++i)
        join(QStringLiteral("l%1").arg(i));
    EXPECT_TRUE(desk.look(seen).empty());
    now += 1000;
    // The dropped counts are running totals. Going from 0 to 6 and then to 12 shows the desk six
    // more drops at each of two looks.
    seen["l1"].dropped = 6;
    seen["l2"].dropped = 6;
    now += 1000;
    desk.look(seen);
    seen["l1"].dropped = 12;
    seen["l2"].dropped = 12;
    now += 1000;
    // Six ways are active and the slots are now five, so one must go. It is l5, the last to join,
    // and not one of the two crowded listeners.
    const auto decided = desk.look(seen);
    EXPECT_EQ(desk.slotCount(), 5);
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0], LosslessDo(LosslessEnd{"l5", LosslessWhy::full}));
}

TEST_F(DeskFixture, RestsDoubleAndALongStreamStartsAgainAtAMinute)
{
    join("a");
    desk.look(seen);
    // Puts the way through one full rest and returns its length. The trouble has to be said first,
    // because that sets the restUntil read right after, and the length is taken before now moves.
    const auto restOnce = [&] {
        desk.said("a", true, false);
        const qint64 until = *desk.entry("a")->restUntil - now;
        // It ends, waits its rest out and begins again.
        desk.look(seen);
        now += until;
        desk.look(seen);
        return until;
    };
    EXPECT_EQ(restOnce(), 60000);
    EXPECT_EQ(restOnce(), 120000);
    EXPECT_EQ(restOnce(), 240000);
    ASSERT_TRUE(desk.entry("a")->active);
    // The way has been active since the last rest ended, so these eleven minutes count as
    // streaming. Without them the next rest wouldn't return to 60,000.
    now += 11 * 60000;
    EXPECT_EQ(restOnce(), 60000) << "eleven minutes of streaming start the back-off again";
}

TEST_F(DeskFixture, ARelayedPathIsToldAfterTenSecondsAndNotCounted)
{
    join("a");
    desk.look(seen);
    seen["a"].relay = true;
    now += 1000;
    EXPECT_TRUE(desk.look(seen).empty());
    // A relayed way leaves the count at the first look that sees it, while the listener is told
    // later, once the relay has lasted ten seconds.
    EXPECT_EQ(desk.having(), 0) << "relayed ways don't count";
    now += 10000;
    auto told = desk.look(seen);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], LosslessDo(LosslessTell{"a", LosslessWhy::relay}));
    seen["a"].relay = false;
    now += 1000;
    told = desk.look(seen);
    ASSERT_EQ(told.size(), 1u);
    // A tell without a reason takes the earlier one back. The return to a direct path is told at
    // the next look, with no ten-second wait.
    EXPECT_EQ(told[0], LosslessDo(LosslessTell{"a", std::nullopt}));
    // Bits per second from the bytes between looks.
    seen["a"].bytes = 125000;
    // 125,000 bytes more than at the last look, times 8, over 1,000 ms make 1,000,000 bits per
    // second.
    now += 1000;
    desk.look(seen);
    EXPECT_DOUBLE_EQ(desk.bits, 1000000.0);
}

TEST(LosslessBar, TheWayTheSettingAndTheAnswer)
{
    struct BarCase {
        MusicWay way;
        bool on, said;
        std::optional<LosslessWhy> bar;
    };
    // The setting is judged first: with it off, even a way with no output gives off and not sink.
    // Headphones at 16,000 count as a call headset, but a rate of 0 isn't held against them. The
    // listener's word opens an unknown output and doesn't open speakers.
    const BarCase cases[] = {
        {{MusicTo::headphones, "abc", 16000}, true, false, LosslessWhy::callHeadset},
        {{MusicTo::headphones, "abc", 48000}, true, false, std::nullopt},
        {{MusicTo::headphones, "abc", 0}, true, false, std::nullopt},
        {{MusicTo::unknown, "abc", 48000}, true, false, LosslessWhy::unknown},
        {{MusicTo::unknown, "abc", 48000}, true, true, std::nullopt},
        {{MusicTo::speakers, "abc", 48000}, true, true, LosslessWhy::speakers},
        {{MusicTo::none, "", 0}, true, false, LosslessWhy::sink},
        {{MusicTo::none, "", 0}, false, false, LosslessWhy::off},
        {{MusicTo::headphones, "abc", 48000}, false, false, LosslessWhy::off},
    };
    for (const BarCase &c : cases)
        EXPECT_EQ(losslessBar(c.way, c.on, c.said), c.bar) << int(c.way.to) << " " << c.way.rate;

    // The rate is cut and not rounded, so 16000.7 gives 16,000. A rate sent as text counts as 0,
    // an unfamiliar output word as speakers, and an empty map as no output.
    EXPECT_EQ(MusicWay::of({{"to", "call"}, {"rate", 16000.7}, {"id", "x"}}), (MusicWay{MusicTo::callHeadset, "x", 16000}));
    EXPECT_EQ(MusicWay::of({{"to", "hdmi"}, {"rate", "48000"}}), (MusicWay{MusicTo::speakers, "", 0}));
    EXPECT_EQ(MusicWay::of({}), (MusicWay{MusicTo::none, "", 0}));

    for (const LosslessWhy why : {LosslessWhy::off, LosslessWhy::relay, LosslessWhy::version, LosslessWhy::callHeadset})
        EXPECT_EQ(losslessSaid(losslessWord(why)), why);
    EXPECT_EQ(losslessSaid(""), std::nullopt);
    EXPECT_EQ(losslessSaid("nonsense"), std::nullopt);
    EXPECT_EQ(losslessWords(LosslessWhy::relay),
              QStringLiteral("Your connection to the DJ goes through the relay, which isn't sent lossless music."));

    // 0.5 shows as 0.25, its square. 0.009 shows as exactly 0, which squaring alone wouldn't give,
    // and anything as high as 3.0 stops at 1.
    EXPECT_EQ(musicLevelShown(0.009), 0.0);
    EXPECT_EQ(musicLevelShown(0.5), 0.25);
    EXPECT_EQ(musicLevelShown(3.0), 1.0);
}

TEST(ChunkPacker, CutsWholeChunksAndCarriesTheRest)
{
    ChunkPacker packer;
    std::vector<qint16> stereo(2 * 1500);
    // Left samples hold their index and right samples its negative, so each value checked below
    // tells which sample of the input it was.
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = qint16(i % 2 ? -int(i) : int(i));
    // The count is in samples, not frames: 3,000 samples are 1,500 frames, enough for one chunk of
    // 1,024.
    auto chunks = packer.add(stereo.data(), qsizetype(stereo.size()));
    ASSERT_EQ(chunks.size(), 1u);
    const auto first = MusicChunk::read(chunks[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->position, 0);
    EXPECT_EQ(first->frames, 1024);
    EXPECT_FALSE(first->flac);
    EXPECT_EQ(chunks[0].size(), 12 + 4096);
    EXPECT_EQ(qFromLittleEndian<qint16>(first->payload.constData() + 2), -1);
    EXPECT_EQ(qFromLittleEndian<qint16>(first->payload.constData() + 2046 * 2), 2046);
    // 476 frames carried over, 548 more make the second chunk, which goes on from the first.
    chunks = packer.add(stereo.data(), 2 * 548);
    ASSERT_EQ(chunks.size(), 1u);
    const auto second = MusicChunk::read(chunks[0]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->position, 1024);
    EXPECT_EQ(qFromLittleEndian<qint16>(second->payload.constData()), 2048) << "the carried frames come first";
    // The 476 carried frames take 476 × 4 = 1,904 bytes, and right behind them comes sample 0 of
    // the new input.
    EXPECT_EQ(qFromLittleEndian<qint16>(second->payload.constData() + 476 * 4), 0);
    EXPECT_EQ(packer.position(), 2048);
    EXPECT_TRUE(packer.add(stereo.data(), 2).empty());
}
