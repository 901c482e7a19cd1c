// The lossless receiver playing on the sound server's player: a private
// server's null sink, chunks arriving at the music's own pace.

#include "quorvel_messaging/call_addons/channel_sink.h"
#include "quorvel_messaging/call_addons/music_receiver.h"

#include "stelvane_base/testing/sound_server.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/music_host.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// One chunk of a 440 Hz tone at its place in the stream.
QByteArray toneChunk(qint64 position, int frames)
{
    MusicChunk c;
    c.position = position;
    c.frames = frames;
    c.payload.resize(frames * 4);
    auto *out = reinterpret_cast<uchar *>(c.payload.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(std::lround(8000 * std::sin(2 * M_PI * 440 * double(position + i) / 48000)));
        qToLittleEndian(v, out + i * 4);
        qToLittleEndian(v, out + i * 4 + 2);
    }
    return c.write();
}

} // namespace

TEST(LosslessOnTheSoundServer, ChunksAtTheirPaceAreHeardAfterASecondPlayed)
{
    stelvane::testing::SoundServer sound;
    const QString address = sound.start();
    ASSERT_FALSE(address.isEmpty()) << sound.why().toStdString();
    stelvane::voice::PlatformChannels::install(ChannelSink::channel, std::make_shared<stelvane::voice::MusicHost>(address));
    std::vector<bool> heard;
    std::optional<LosslessWhy> gaveUp;
    LosslessEar ear(std::make_shared<ChannelSink>(), [&](bool h) { heard.push_back(h); },
                    [&](LosslessWhy why) { gaveUp = why; });
    ear.output(stelvane::testing::SoundServer::sink);
    QElapsedTimer since;
    since.start();
    qint64 position = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // Every chunk due by now, 1,024 frames each.
        while (position * 1000 / 48000 <= since.elapsed()) {
            ear.take(toneChunk(position, 1024));
            position += 1024;
        }
    });
    pace.start(5);
    // 0.6 s buffered, then a second played before it is heard.
    ASSERT_TRUE(pumpUntil([&] { return !heard.empty() || gaveUp; }, 10000));
    EXPECT_FALSE(gaveUp) << losslessWord(*gaveUp).toStdString() << " after " << since.elapsed() << " ms";
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_GE(since.elapsed(), 1600);
    EXPECT_TRUE(ear.opened());
    // It keeps playing: the tone's level, no gaps, no corrections needed yet.
    pumpUntil([] { return false; }, 1000);
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_FALSE(gaveUp);
    EXPECT_NEAR(ear.level(), 8000.0 / 32768, 0.01);
    EXPECT_EQ(ear.gaps(), 0);
    EXPECT_EQ(ear.lates(), 0);
    ear.close();
    stelvane::voice::PlatformChannels::uninstall(ChannelSink::channel);
}

// A receiver's start, 0.6 s written in 1,024-frame pieces at once, on a sink
// that already plays another stream: the player must not start on the first
// piece and run dry between the next ones, which the receiver would count as
// the listener falling behind.
TEST(LosslessOnTheSoundServer, AStartWrittenAtOnceBesideAnotherStreamNeverRunsDry)
{
    stelvane::testing::SoundServer sound;
    const QString address = sound.start();
    ASSERT_FALSE(address.isEmpty()) << sound.why().toStdString();
    const QVariantMap device{{QStringLiteral("device"), stelvane::testing::SoundServer::sink}};
    stelvane::voice::MusicHost other(address), player(address);
    ASSERT_TRUE(waitFor(other.invoke(QStringLiteral("open"), device)).toBool());
    // Three seconds of the other stream, playing throughout.
    waitFor(other.invoke(QStringLiteral("write"), {{QStringLiteral("pcm"), QByteArray(3 * 48000 * 4, '\1')}}));
    pumpUntil([] { return false; }, 300);
    const QByteArray piece = toneChunk(0, 1024).mid(MusicChunk::headerBytes);
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(waitFor(player.invoke(QStringLiteral("open"), device)).toBool());
        qint64 underruns = 0;
        for (int i = 0; i < 29; ++i) {
            const QVariantList now = waitFor(player.invoke(QStringLiteral("write"), {{QStringLiteral("pcm"), piece}})).toList();
            ASSERT_EQ(now.size(), 2);
            underruns = now[1].toLongLong();
        }
        // The server's notices come a moment later.
        pumpUntil([] { return false; }, 100);
        const QVariantList now = waitFor(player.invoke(QStringLiteral("write"), {{QStringLiteral("pcm"), piece}})).toList();
        ASSERT_EQ(now.size(), 2);
        EXPECT_EQ(std::max(underruns, now[1].toLongLong()), 0);
        waitFor(player.invoke(QStringLiteral("close"), {}));
    }
    waitFor(other.invoke(QStringLiteral("close"), {}));
}
