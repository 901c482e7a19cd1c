/*
 * Checks that a recording still being written can be read wherever the file breaks off. Raw PCM
 * parts, one per voice, grow on disk; restart() writes the MP4 from what they hold, and append()
 * adds what has come since. The test notes the file size after each write, cuts copies at and
 * between those sizes and has ffprobe read them. At the end the voices are taken back out and
 * compared with the raw parts, and ffmpeg decodes the whole file.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/live_recording.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace stelvane::voice::record;

namespace {

// Adds `samples` of a tone to a raw part.
void grow(const QString &path, double frequency, int samples)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Two bytes make a sample, so this is the index of the first new one. Starting the sine from
    // it keeps the wave unbroken where one call's sound meets the next.
    const qint64 at = f.size() / 2;
    std::vector<qint16> tone(static_cast<size_t>(samples));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = qint16(5000 * std::sin(2 * M_PI * frequency * double(at + qint64(i)) / 48000));
    f.write(reinterpret_cast<const char *>(tone.data()), qint64(tone.size()) * 2);
}

struct Probed {
    bool read = false;
    double seconds = 0;
    QString title;
    QStringList tracks;
    QString said;
};

Probed probe(const QString &path)
{
    // Returned as it is, with read still false, when ffprobe is missing or does not finish in
    // time, so callers need check only that field.
    Probed p;
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) {
        ADD_FAILURE() << "ffprobe is missing (Debian package ffmpeg)";
        return p;
    }
    QProcess run;
    run.start("ffprobe", {"-v", "error", "-show_entries", "format=duration:format_tags=title:stream_tags=handler_name", "-of", "json", path});
    if (!run.waitForFinished(60000))
        return p;
    p.said = QString::fromUtf8(run.readAllStandardError());
    const QJsonObject o = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    // Both are needed: a clean exit, and a format section in the answer.
    p.read = run.exitCode() == 0 && o.contains("format");
    p.seconds = o.value("format").toObject().value("duration").toString().toDouble();
    p.title = o.value("format").toObject().value("tags").toObject().value("title").toString();
    for (const auto &s : o.value("streams").toArray())
        p.tracks << s.toObject().value("tags").toObject().value("handler_name").toString();
    return p;
}

} // namespace

TEST(LiveRecordingFile, ACutFilePlaysUpToItsLastWholeFragment)
{
    stelvane::voice::gst::requireElements({"filesrc", "qtdemux", "decodebin", "audioconvert", "audioresample", "filesink"});
    QTemporaryDir dir;
    const QString ann = dir.filePath("me.pcm"), ben = dir.filePath("p1.pcm");
    // The parts differ in length on purpose: 48000 samples against 20000. The file must run as
    // long as the longer one.
    grow(ann, 440, 48000);
    grow(ben, 660, 20000);
    const QString out = dir.filePath("rec00000000000000aa.mp4");
    LiveRecordingFile live(out, "Studio · 5 Mar, 3:07 pm");
    // Gain curves are matched to the parts by position: none for Ann, one for Ben.
    live.restart({{"Ann", ann}, {"Ben", ben}}, {std::nullopt, GainCurve{{0.5, 0}}});
    EXPECT_FALSE(QFile::exists(out + ".live"));
    // Entry f is the file size once f + 1 fragments are written; the cuts below are worked out
    // from these sizes.
    std::vector<qint64> ends{QFileInfo(out).size()};
    for (int second = 0; second < 3; ++second) {
        grow(ann, 440, 48000);
        grow(ben, 660, 48000);
        live.append({std::nullopt, GainCurve{{0.5, 0}}});
        ends.push_back(QFileInfo(out).size());
    }
    live.append({}); // nothing new: nothing written
    EXPECT_EQ(QFileInfo(out).size(), ends.back());

    QFile whole(out);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Cut at each fragment's end, inside the next one's header, and inside
    // its sound: every cut reads, as long as the whole fragments before it
    // at least and no longer than the fragment it cuts.
    const auto secondsAt = [](size_t fragments) {
        // Whole-number division comes first and drops the samples that do not fill a frame;
        // multiplying then gives the length that can really be in the file.
        return double(48000 * qint64(fragments) / LiveRecordingFile::kFrame * LiveRecordingFile::kFrame) / 48000;
    };
    for (size_t f = 0; f < ends.size(); ++f) {
        // A cut at the end of fragment f may hold exactly f + 1 fragments. The two cuts beyond it
        // may show part of the next: for f = 0 they must read at least secondsAt(1) and at most
        // secondsAt(2). The last fragment has no next one, so it gets a single cut.
        std::vector<std::pair<qint64, double>> cuts{{ends[f], secondsAt(f + 1)}};
        if (f + 1 < ends.size())
            cuts.insert(cuts.end(), {{ends[f] + 20, secondsAt(f + 2)}, {(ends[f] + ends[f + 1]) / 2, secondsAt(f + 2)}});
        for (const auto &[cut, most] : cuts) {
            SCOPED_TRACE(cut);
            const QString path = dir.filePath(QStringLiteral("cut%1.mp4").arg(cut));
            QFile c(path);
            ASSERT_TRUE(c.open(QIODevice::WriteOnly));
            c.write(bytes.left(cut));
            c.close();
            const Probed p = probe(path);
            ASSERT_TRUE(p.read) << p.said.toStdString();
            EXPECT_EQ(p.title, "Studio · 5 Mar, 3:07 pm");
            // The mix of everyone is track 0, so the voices start at 1, which the extraction below
            // relies on.
            EXPECT_EQ(p.tracks, (QStringList{"Everyone", "Ann", "Ben"}));
            EXPECT_GE(p.seconds, secondsAt(f + 1) - 0.001);
            EXPECT_LE(p.seconds, most + 0.001);
        }
    }
    // The app's own reading: a recording's layout, and each voice as it was
    // recorded, to its last whole frame (GStreamer's demuxer).
    EXPECT_TRUE(isRecordingLayout(readMp4Layout(out)));
    for (const auto &[track, part] : std::vector<std::pair<int, QString>>{{1, ann}, {2, ben}}) {
        SCOPED_TRACE(track);
        const QString back = dir.filePath(QStringLiteral("back%1.pcm").arg(track));
        extractSoundTrack(out, track, back);
        QFile a(part), b(back);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray written = a.readAll();
        // Equal byte for byte, so the voice tracks lose nothing, and the curve passed for Ben
        // leaves his own track as recorded. Only the samples after the last whole frame are
        // missing.
        EXPECT_TRUE(b.readAll() == written.left(written.size() / (2 * LiveRecordingFile::kFrame) * 2 * LiveRecordingFile::kFrame));
    }
    // The sound decodes to the file's end.
    QProcess decode;
    // Decodes every track and throws the result away. At this log level ffmpeg prints only errors,
    // so the empty error output is checked as well as the exit code.
    decode.start("ffmpeg", {"-v", "error", "-i", out, "-map", "0", "-f", "null", "-"});
    ASSERT_TRUE(decode.waitForFinished(60000));
    EXPECT_EQ(decode.exitCode(), 0);
    EXPECT_EQ(decode.readAllStandardError(), QByteArray());
}
