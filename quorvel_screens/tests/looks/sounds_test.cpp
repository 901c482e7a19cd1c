/*
 * Tests how loud the app's sounds are, when they are silent and how clips are played. Clips built
 * in memory check the scaling sample by sample, and a player that records its calls checks what
 * Sounds asks for under each setting. The last tests use the real GStreamer player, once writing
 * into files that sox measures and once into a sink that discards the sound, to check how plays
 * and loops live side by side.
 */
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_screens/tests/looks/looks_fixture.h"
#include "stelvane_voice/sound/clip_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A clip of 16-bit samples after a RIFF header and a format chunk.
QByteArray wavOf(const QList<qint16> &samples, std::optional<quint32> claimed = std::nullopt, bool oddByte = false) {
    // WAV numbers are stored with the lowest byte first, whatever the machine's own order.
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray data;
    for (qint16 s : samples) {
        data.append(char(quint16(s) & 0xFF));
        data.append(char(quint16(s) >> 8));
    }
    if (oddByte)
        data.append(char(0x7F));
    const QByteArray fmt = QByteArray::fromHex("0100" "0100" "80bb0000" "00770100" "0200" "1000"); // PCM, mono, 48 kHz, 16-bit
    // The RIFF size stays 0, so nothing under test can lean on it. The data size can be overstated
    // through claimed.
    QByteArray out = "RIFF" + le32(0) + "WAVE" + "fmt " + le32(quint32(fmt.size())) + fmt + "data" +
                     le32(claimed.value_or(quint32(data.size()))) + data;
    return out;
}

QList<qint16> samplesOf(const QByteArray &wav, qsizetype count) {
    // Skips the "data" tag and its four size bytes. The caller must not ask for more samples than
    // the clip holds.
    const qsizetype at = wav.indexOf("data") + 8;
    QList<qint16> out;
    for (qsizetype i = 0; i < count; ++i)
        out.append(qint16(quint16(quint8(wav[at + 2 * i])) | quint16(quint8(wav[at + 2 * i + 1])) << 8));
    return out;
}

TEST(SoundClips, ScaledSamplesAndTheirEdges) {
    const QByteArray clip = wavOf({30000, -32768, 3, -3, 32767});
    // Halves round away from zero: 1.5 becomes 2, -1.5 becomes -2 and 16383.5 becomes 16384.
    EXPECT_EQ(samplesOf(Sounds::scaled(clip, 0.5), 5), (QList<qint16>{15000, -16384, 2, -2, 16384}));
    const QByteArray same = Sounds::scaled(clip, 0.999);
    // Equal pointers show that both arrays share one buffer, so 0.999 already counts as full
    // loudness.
    EXPECT_EQ(same.constData(), clip.constData()) << "not copied at full loudness";
    // A data chunk that claims more than the file holds, with an odd last byte.
    const QByteArray odd = wavOf({20000, 20000}, 4000, true);
    // The chunk claims 4000 bytes but holds two samples and one spare byte. Scaling has to stop at
    // the real end and leave the half sample as it is.
    const QByteArray s = Sounds::scaled(odd, 0.5);
    EXPECT_EQ(samplesOf(s, 2), (QList<qint16>{10000, 10000}));
    EXPECT_EQ(s.back(), char(0x7F));
    // No data chunk: the copy unscaled.
    const QByteArray headerOnly = clip.left(36);
    // The first 36 bytes are 12 of RIFF and WAVE and 24 of the format chunk, so the cut falls just
    // before "data".
    EXPECT_EQ(Sounds::scaled(headerOnly, 0.5), headerOnly);
}

// A player that keeps what it is asked.
struct KeptPlays : stelvane::voice::ClipPlayer {
    struct Play {
        QByteArray wav;
        bool loop;
        QString output;
    };
    QList<Play> plays;
    int stops = 0;
    void play(const QByteArray &wav, bool loop, const QString &output) override { plays.append({wav, loop, output}); }
    void stop() override { ++stops; }
};

struct SoundsOnStore {
    looks_testing::LookStore store;
    std::shared_ptr<KeptPlays> player = std::make_shared<KeptPlays>();
    // Each sound loads as the single sample 10000, so the sample that reaches the player is the
    // loudness in hundredths of a percent. Declared last because it takes store and player.
    Sounds sounds{store.state.get(), player, [](const QString &) { return wavOf({10000}); }};
    qint16 lastSample() { return samplesOf(player->plays.back().wav, 1).front(); }
};

TEST(SoundsSettings, LoudnessFromTheQuietSetting) {
    SoundsOnStore s;
    s.sounds.play(UiSound::mute);
    // 10000 at 33 percent, the loudness when nothing is set. A value that isn't a number falls
    // back to the same.
    EXPECT_EQ(s.lastSample(), 3300);
    s.store.state->set("sound_quiet", "abc");
    s.sounds.play(UiSound::unmute);
    EXPECT_EQ(s.lastSample(), 3300);
    s.store.state->set("sound_quiet", "0");
    s.sounds.play(UiSound::mute);
    EXPECT_EQ(s.player->plays.size(), 2) << "skipped at 0";
    // The setting is still 0 here, yet a message and a ring play in full: it governs just the
    // quiet sounds.
    s.sounds.play(UiSound::messageIn);
    EXPECT_EQ(s.lastSample(), 10000);
    s.sounds.loop(UiSound::ringIn);
    EXPECT_EQ(s.lastSample(), 10000);
    // Out of range values are stored as the nearest end, 0 or 100.
    s.sounds.setQuiet(250);
    EXPECT_EQ(s.store.state->choice("sound_quiet", {}).toStdString(), "100");
    s.sounds.setQuiet(-5);
    EXPECT_EQ(s.store.state->choice("sound_quiet", {}).toStdString(), "0");
    s.store.state->set("voice_output", "speaker-2");
    s.store.state->set("sound_quiet", "50");
    s.sounds.playNamed("streamStarted");
    EXPECT_EQ(s.player->plays.back().output.toStdString(), "speaker-2");
    s.sounds.setOn(false);
    const auto before = s.player->plays.size();
    s.sounds.play(UiSound::connected);
    s.sounds.loop(UiSound::ringOut);
    EXPECT_EQ(s.player->plays.size(), before) << "sounds off: silence";
}

TEST(SoundsSettings, OneLoopAtATime) {
    SoundsOnStore s;
    s.sounds.loopNamed("ringOut", true);
    // Asking again for the loop that is running must not start it over.
    s.sounds.loopNamed("ringOut", true);
    ASSERT_EQ(s.player->plays.size(), 1);
    EXPECT_TRUE(s.player->plays[0].loop);
    // Stopping a sound that isn't the one looping leaves the player alone.
    s.sounds.stopLoop(UiSound::ringIn);
    EXPECT_EQ(s.player->stops, 0);
    s.sounds.loopNamed("ringOut", false);
    EXPECT_EQ(s.player->stops, 1);
    EXPECT_FALSE(s.sounds.looping());
}

// The packaged clips through the calls' GStreamer into a file; sox measures.
double rmsOf(const QString &path) {
    QProcess sox;
    // The null output makes sox measure without writing a file, and its stat report comes on
    // standard error.
    sox.start(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")});
    sox.waitForFinished(10000);
    const QString text = QString::fromUtf8(sox.readAllStandardError());
    for (const QString &line : text.split(u'\n'))
        if (line.startsWith(QStringLiteral("RMS     amplitude:")))
            return line.section(u':', 1).trimmed().toDouble();
    // Reached when sox gave no such line; the caller's check for a value above 0 then fails.
    return -1;
}

void waitForPlays(stelvane::voice::GstClipPlayer &player) {
    QElapsedTimer t;
    t.start();
    // Gives up quietly after 10 seconds, so callers check playing() afterwards.
    while (player.playing() > 0 && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

TEST(SoundsPlayer, PlaysThePackagedClipAtItsLoudness) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "sox is not installed";
    QTemporaryDir dir;
    const QString full = dir.filePath("full.wav"), quiet = dir.filePath("quiet.wav");
    for (const auto &[path, percent] : {std::pair{full, 100}, std::pair{quiet, 33}}) {
        // The sink description sends the sound to a WAV file instead of a speaker. Each turn has
        // its own player, gone before sox reads the file.
        auto player = std::make_shared<stelvane::voice::GstClipPlayer>(
            QStringLiteral("wavenc ! filesink location=\"%1\"").arg(path));
        looks_testing::LookStore store;
        store.state->set("sound_quiet", QString::number(percent));
        Sounds sounds(store.state.get(), player);
        sounds.play(UiSound::ringOut);
        EXPECT_EQ(player->playing(), 1);
        waitForPlays(*player);
        EXPECT_EQ(player->playing(), 0);
    }
    const double a = rmsOf(full), b = rmsOf(quiet);
    ASSERT_GT(a, 0);
    // RMS amplitude grows in step with the samples, so 33 percent against 100 gives a ratio of
    // 0.33; the margin leaves room for rounding.
    EXPECT_NEAR(b / a, 0.33, 0.01);
}

// The speaker's player: plays mix, one clip loops at a time and a new loop
// ends the old; its stop ends the loop and leaves the other plays be.
TEST(SoundsPlayer, PlaysMixAndANewLoopEndsTheOld) {
    QFile ringIn(":/assets/sounds/ring_in.wav"), ringOut(":/assets/sounds/ring_out.wav"), joined(":/assets/sounds/connected.wav");
    ASSERT_TRUE(ringIn.open(QIODevice::ReadOnly) && ringOut.open(QIODevice::ReadOnly) && joined.open(QIODevice::ReadOnly));
    // With sync on, the sink keeps to the clock, so clips last their real length. Otherwise they
    // could end before playing() is checked.
    stelvane::voice::GstClipPlayer player(QStringLiteral("fakesink sync=true"));
    player.play(ringIn.readAll(), true, {});
    player.play(ringOut.readAll(), true, {});
    EXPECT_EQ(player.playing(), 1) << "the first loop went on";
    EXPECT_TRUE(player.looping());
    player.play(joined.readAll(), false, {});
    EXPECT_EQ(player.playing(), 2);
    player.stop();
    EXPECT_FALSE(player.looping());
    EXPECT_EQ(player.playing(), 1) << "the plain play was stopped too";
    waitForPlays(player);
    EXPECT_EQ(player.playing(), 0);
}

} // namespace
} // namespace quorvel
