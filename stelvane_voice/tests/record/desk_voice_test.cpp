/*
 * Checks DeskVoice, which records a GStreamer source into a WAV file and can read the length of a
 * sound file from its bytes. The source is given as a pipeline description, so test tones take the
 * place of a microphone. A recording goes from start() to either finish(), which leaves a file and
 * reports its path and length, or cancel(), which leaves none. Files are compared with what ffmpeg
 * writes and ffprobe reads, so both tools must be installed.
 */
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/desk_voice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::voice::record {
namespace {

// Being live, this source delivers sound at the pace of the clock, so the time a test waits is
// roughly the length it records.
const QString kTone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");

QString probed(const QString &path, const QString &entries) {
    QProcess probe;
    // The output options strip section marks and key names, which leaves bare values, one per
    // line.
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1:nokey=1", path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// Lengths read from the headers of files the standard tools wrote.
TEST(DeskVoiceLength, ReadsWhatFfmpegWrote) {
    ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty()) << "ffmpeg is missing (Debian package ffmpeg)";
    QTemporaryDir dir;
    struct Case {
        const char *name;
        const char *seconds;
        QStringList codec;
        qint64 millis;
    };
    // Wanted lengths are in milliseconds. The two WAV rows differ in rate and channels, so a
    // length worked out from a fixed byte rate would fail one of them.
    const Case cases[] = {
        {"a.wav", "1.5", {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "1"}, 1500},
        {"b.wav", "0.25", {"-c:a", "pcm_s16le", "-ar", "8000", "-ac", "2"}, 250},
        {"c.ogg", "2", {"-c:a", "libopus", "-b:a", "32k"}, 2000},
        {"d.m4a", "2.5", {"-c:a", "aac", "-b:a", "64k"}, 2500},
    };
    for (const Case &c : cases) {
        const QString out = dir.filePath(QString::fromLatin1(c.name));
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-f", "lavfi", "-i",
                                                       QStringLiteral("sine=frequency=300:duration=%1").arg(c.seconds)} +
                                               c.codec + QStringList{"-y", out});
        ASSERT_TRUE(ff.waitForFinished(60000)) << c.name;
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name << ff.readAllStandardError().toStdString();
        const qint64 told = DeskVoice::lengthOf(f.readAll());
        // The encoders pad to whole frames: within one AAC frame (21 ms at 48 kHz).
        EXPECT_NEAR(double(told), double(c.millis), 25.0) << c.name;
    }
    // Input that is empty, cut off after its mark or of no known format gives 0. The last item is
    // a valid eight-byte box followed by one that claims far more bytes than there are. Its
    // lengths are given because the text starts with zero bytes, and the literal is split so that
    // the "f" of "ftyp" is not read as part of the hex escape.
    for (const QByteArray &junk : {QByteArray(), QByteArray("RIFF"), QByteArray("OggS"), QByteArray(64, 'x'),
                                   QByteArray("\0\0\0\x08" "ftyp", 8) + QByteArray("\xff\xff\xff\xff" "moov", 8)})
        EXPECT_EQ(DeskVoice::lengthOf(junk), 0);
}

// A recording of a tone: levels while it runs, then a WAV file that ffprobe
// reads as 48 kHz 16-bit mono of the length the answer gives.
TEST(DeskVoiceRecording, RecordsLevelsAndAWavFile) {
    ASSERT_FALSE(QStandardPaths::findExecutable("ffprobe").isEmpty()) << "ffprobe is missing (Debian package ffmpeg)";
    QTemporaryDir dir;
    DeskVoice voice([] { return kTone; });
    voice.setFolder(dir.filePath("voice"));
    const QVariantMap started = voice.start();
    EXPECT_EQ(started.value("ok").toBool(), true);
    EXPECT_EQ(started.value("seconds").toInt(), 300);
    // A tone at volume 0.5 has to read above 0.8, so the level is not the plain amplitude.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voice.level() > 0.8; }, 20000)) << voice.level();
    // Enough further sound for the file to be longer than the 300 ms asked for below.
    QTest::qWait(400);
    const QVariantMap done = voice.finish();
    const QString path = done.value("path").toString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("voice-") && path.endsWith(".wav")) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.filePath("voice")).absolutePath());
    // ffprobe prints fields in its own order, so the codec name comes first although it was asked
    // for last.
    EXPECT_EQ(probed(path, "stream=sample_rate,channels,codec_name"), QStringLiteral("pcm_s16le\n48000\n1"));
    const double seconds = probed(path, "format=duration").toDouble();
    EXPECT_NEAR(seconds * 1000, done.value("millis").toDouble(), 2.0);
    EXPECT_GT(done.value("millis").toLongLong(), 300);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(DeskVoice::lengthOf(f.readAll()), done.value("millis").toLongLong());
    // The level falls back to zero with the recording, so a meter does not stay at the last value.
    EXPECT_EQ(voice.level(), 0.0);
    EXPECT_THROW(voice.finish(), gst::MediaError) << "nothing is recording now";
}

// A source that is not live fills the 300 seconds at once: the recording is
// full and keeps no more than that.
TEST(DeskVoiceRecording, StopsTakingAtItsLength) {
    QTemporaryDir dir;
    DeskVoice voice([] { return QStringLiteral("audiotestsrc is-live=false wave=sine volume=0.3"); });
    voice.setFolder(dir.path());
    voice.start();
    // 300 seconds of sound have to fit into a 60 second wait, which works only because the source
    // runs faster than the clock.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voice.full(); }, 60000));
    EXPECT_EQ(voice.level(), 0.0);
    EXPECT_EQ(voice.finish().value("millis").toLongLong(), 300000);
}

TEST(DeskVoiceRecording, CancelKeepsNothingAndABrokenSourceSaysWhy) {
    QTemporaryDir dir;
    DeskVoice voice([] { return kTone; });
    voice.setFolder(dir.path());
    voice.start();
    // Waits until sound has really come in; cancelling earlier would not show that recorded sound
    // is dropped.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return voice.level() > 0; }, 20000));
    voice.cancel();
    EXPECT_FALSE(voice.recording());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    DeskVoice broken([] { return QStringLiteral("nosuchsource-x"); });
    // The bad description must fail inside start() itself and leave the object not recording.
    EXPECT_THROW(broken.start(), gst::MediaError);
    EXPECT_FALSE(broken.recording());
}

} // namespace
} // namespace stelvane::voice::record
