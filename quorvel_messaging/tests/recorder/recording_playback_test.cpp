/*
 * Follows a made-up recording through the life of a playback: it is written to a temporary folder,
 * opened, sought, played, remixed with one voice muted, saved and disposed of. The saved file is
 * judged from outside, by its layout, its title tag and the loudness of the sound taken back out
 * of it. Both tests share a fixture whose recorder and playback work on the same folder, which is
 * how the remix turns up among the recorder's kept recordings. The second test covers recordings
 * that must end in an error text instead of opening.
 */
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/recording_playback.h"
#include "quorvel_messaging/tests/recorder/recorder_room.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/record/track_player.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;
using namespace stelvane::voice;
using stelvane::testing::waitFor;

namespace {

// Loudness of a raw file of signed 16-bit samples. The loop drops a tenth at each end, and the
// divisor counts just the samples summed: for n = 24000 it runs from 2400 to 21599, which is 19200
// samples. An empty or unreadable file gives 0/0, a NaN, which fails EXPECT_NEAR.
double pcmFileRms(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    const auto *s = reinterpret_cast<const qint16 *>(b.constData());
    const qsizetype n = b.size() / 2;
    double sum = 0;
    for (qsizetype i = n / 10; i < n - n / 10; ++i) // away from the codec's edges
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(n - 2 * (n / 10)));
}

struct PlaybackFixture : ::testing::Test {
    QTemporaryDir folder;
    CallRecorder recorder;

    void SetUp() override
    {
        gst::requireElements({"filesrc", "rawaudioparse", "opusenc", "mp4mux", "qtdemux", "decodebin", "opusdec", "fakesink"});
        recorder.setFolder(folder.path());
        // The sink is a static setting of the player, so it outlives the fixture and TearDown has
        // to put it back. With sync=true the fake sink keeps to the clock, so playing takes real
        // time without a sound device.
        record::TrackPlayer::setSink("fakesink sync=true");
    }
    void TearDown() override
    {
        recorder.setFolder(QString());
        record::TrackPlayer::setSink("autoaudiosink");
    }

    // Half a second each of two voices, and their mix.
    record::Recording makeRecording(const QString &id, const QStringList &names)
    {
        return quorvel::testing::toneRecording(folder.path(), id, names);
    }
};

} // namespace

TEST_F(PlaybackFixture, AReopenedRecordingPlaysSeeksAndSavesARemix)
{
    const record::Recording original = makeRecording("rec0a", {"Everyone", "Ann", "Bo"});
    RecordingPlayback playback(recorder, original, true);
    try {
        // The failure line is reached only when save() doesn't throw, so a silent success can't
        // pass.
        waitFor(playback.save(), 1000);
        ADD_FAILURE() << "saved before it was open";
    } catch (const stelvane::UserError &e) {
        EXPECT_EQ(e.sentence(), "The recording isn't open yet.");
    }
    std::vector<double> progress;
    QObject::connect(&playback, &RecordingPlayback::changed, [&] {
        // The signal also comes when there is no progress to tell, so those calls are left out of
        // the list.
        if (playback.progress())
            progress.push_back(*playback.progress());
    });
    waitFor(playback.open(), 30000);
    ASSERT_TRUE(playback.isOpen()) << playback.error().value_or("").toStdString();
    // The last step seen is 0.8: the end is told by progress becoming empty, not by a 1.
    EXPECT_EQ(progress, (std::vector<double>{0, 0.4, 0.8}));
    EXPECT_FALSE(playback.progress());
    // The mix, "Everyone", isn't offered as a track; the voices start at id "1".
    EXPECT_EQ(playback.tracks(), (std::vector<record::DeskTrack>{{"1", true, "Ann"}, {"2", true, "Bo"}}));
    EXPECT_EQ(playback.markers(), std::vector<double>{0.25});
    // Lengths and positions are in samples: half a second at 48000 a second is 24000, and seeking
    // to 0.25 s below gives 12000.
    EXPECT_NEAR(double(playback.length()), 24000, 1000);

    playback.seek(0.25);
    EXPECT_EQ(playback.position(), 12000);
    // A target beyond the end is held to the length.
    playback.seek(99);
    EXPECT_EQ(playback.position(), playback.length());
    playback.seek(0);
    playback.toggle();
    EXPECT_TRUE(playback.playing());
    playback.toggle();
    EXPECT_FALSE(playback.playing());

    // Bo muted: the remix's "Everyone" holds Ann alone.
    playback.setMuted("2", true);
    const record::Recording remix = waitFor(playback.save(), 30000);
    EXPECT_EQ(remix.from, std::optional<QString>("rec0a"));
    EXPECT_EQ(remix.people, (QStringList{"Ann", "Bo"}));
    EXPECT_EQ(recorder.kept().front().id, remix.id);
    const record::Mp4Layout layout = record::readMp4Layout(remix.path);
    EXPECT_TRUE(record::isRecordingLayout(layout));
    EXPECT_EQ(quorvel::testing::ffprobed(remix.path).value("format").toObject().value("tags").toObject().value("title").toString(),
              record::recordingTitle(remix));
    EXPECT_TRUE(record::recordingTitle(remix).endsWith(" · mixed again"));
    const QString everyone = QDir(folder.path()).filePath("everyone.pcm");
    record::extractSoundTrack(remix.path, 0, everyone);
    // A sine of amplitude 3000 has an RMS of about 2121, so 1821 to 2421 passes. Two unrelated
    // tones of that size together would come near 3000 and fail.
    EXPECT_NEAR(pcmFileRms(everyone), 3000 / std::sqrt(2.0), 300);
    // The same output path is used again, so the remix has to be measured before this call.
    record::extractSoundTrack(original.path, 0, everyone);
    EXPECT_NEAR(pcmFileRms(everyone), 3000 / std::sqrt(2.0), 300); // the source's own mix was one tone too

    // Opened in passing: the working copies go with it.
    EXPECT_TRUE(QDir(folder.path()).exists("opened/rec0a"));
    playback.dispose();
    EXPECT_FALSE(QDir(folder.path()).exists("opened/rec0a"));
}

TEST_F(PlaybackFixture, AFileWithoutVoicesOfItsOwnIsNotOpened)
{
    // Only the mix is in this file, so there is no voice to mute or mix again. Opening ends
    // normally and leaves the reason in error().
    const record::Recording lone = makeRecording("rec0b", {"Everyone"});
    RecordingPlayback playback(recorder, lone);
    waitFor(playback.open(), 30000);
    EXPECT_FALSE(playback.isOpen());
    EXPECT_EQ(playback.error(), std::optional<QString>("This recording has no voices of its own to mix."));
    // A copy whose path leads nowhere. Just the start of the sentence is compared, since the part
    // in brackets is the detail of the failure.
    record::Recording broken = lone;
    broken.path = QDir(folder.path()).filePath("missing.mp4");
    RecordingPlayback missing(recorder, broken);
    waitFor(missing.open(), 30000);
    ASSERT_TRUE(missing.error());
    EXPECT_TRUE(missing.error()->startsWith("This recording couldn't be opened (")) << missing.error()->toStdString();
}
