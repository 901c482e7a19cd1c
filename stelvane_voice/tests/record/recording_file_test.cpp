/*
 * Checks how recordings are written as MP4 files with several sound tracks and how they are
 * recognised again. Small files built box by box drive readMp4Layout and isRecordingLayout through
 * accepted, rejected and damaged layouts without an encoder. The later tests send generated tones
 * through writeRecordingMp4 and judge the result by readMp4Layout, by GStreamer and FFmpeg tools,
 * and by a separate box reader that looks at the Opus timing fields. The source sound files must
 * be complete and closed before the writer is called.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/record/pcm_mix.h"
#include "stelvane_voice/record/recording_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace stelvane::voice::record;

namespace {

// The size field counts its own four bytes and the four of the type as well as the payload, so a
// 4-byte payload gives 12. Boxes nest by passing finished boxes as the payload, which keeps the
// outer sizes right.
QByteArray mp4Box(const char *type, const QByteArray &payload)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), out.data());
    return out + QByteArray(type, 4) + payload;
}

// A track as a muxer lays it out: the handler in mdia/hdlr, the title in
// udta/meta/ilst/©nam (empty: no title, the handler's name stands).
QByteArray mp4Trak(const char *handler, const QByteArray &title, const QByteArray &handlerName = "SoundHandler")
{
    // The handler type stands after eight bytes (version, flags and a reserved field), and the
    // name follows twelve more and ends with a zero byte.
    const QByteArray hdlr = mp4Box("hdlr", QByteArray(8, '\0') + QByteArray(handler, 4) + QByteArray(12, '\0') + handlerName + '\0');
    QByteArray trak = mp4Box("tkhd", QByteArray(84, '\0')) + mp4Box("mdia", mp4Box("mdhd", QByteArray(24, '\0')) + hdlr);
    if (!title.isEmpty()) {
        // The data box starts with type 1, which means UTF-8 text, and four locale bytes. The
        // length is given explicitly because the literal contains zero bytes that would otherwise
        // end it.
        const QByteArray nam = mp4Box("\xa9nam", mp4Box("data", QByteArray("\0\0\0\1\0\0\0\0", 8) + title));
        // meta has four bytes of version and flags before its children, unlike plain containers
        // such as udta, so a reader has to step over them to find ilst.
        const QByteArray meta = mp4Box("meta", QByteArray(4, '\0') + mp4Box("hdlr", QByteArray(25, '\0')) + mp4Box("ilst", nam));
        trak += mp4Box("udta", meta);
    }
    return mp4Box("trak", trak);
}

QByteArray mp4File(const std::vector<QByteArray> &traks)
{
    // Offsets 12 and 16 are those of a version 0 header, whose times are 32 bits wide. 2500 units
    // at 1000 a second make the 2.5 seconds the layout test expects.
    QByteArray mvhd(100, '\0');
    qToBigEndian<quint32>(1000, mvhd.data() + 12); // time scale
    qToBigEndian<quint32>(2500, mvhd.data() + 16); // duration
    QByteArray moov = mp4Box("mvhd", mvhd);
    for (const QByteArray &t : traks)
        moov += t;
    // moov comes after the sound data, so a reader must skip a box it has no use for to reach the
    // tracks.
    return mp4Box("ftyp", "isom\0\0\0\0") + mp4Box("mdat", QByteArray(64, 'x')) + mp4Box("moov", moov);
}

QString writeMp4File(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    // Opening for writing truncates, so the loops can reuse one name without leftovers from a
    // longer earlier file.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(RecordingFile, OnlySeveralSoundTracksLedByEveryoneMakeARecording)
{
    struct LayoutCase {
        const char *what;
        std::vector<QByteArray> traks;
        bool recording;
    };
    // Titled tracks keep "SoundHandler" as their handler name, so the first case passes only if
    // the title is preferred. The order and the case of the names both matter, and one track that
    // is not sound rules the file out even beside two good ones.
    const std::vector<LayoutCase> cases{
        {"the mix and one voice", {mp4Trak("soun", "Everyone"), mp4Trak("soun", "Ann")}, true},
        {"the mix and three voices", {mp4Trak("soun", "Everyone"), mp4Trak("soun", "Ann"), mp4Trak("soun", "Bo"), mp4Trak("soun", "Cy")}, true},
        {"named by the handler alone", {mp4Trak("soun", "", "Everyone"), mp4Trak("soun", "", "Ann")}, true},
        {"one track only", {mp4Trak("soun", "Everyone")}, false},
        {"no track", {}, false},
        {"first track not the mix", {mp4Trak("soun", "Ann"), mp4Trak("soun", "Everyone")}, false},
        {"the name's case differs", {mp4Trak("soun", "everyone"), mp4Trak("soun", "Ann")}, false},
        {"a picture track", {mp4Trak("soun", "Everyone"), mp4Trak("vide", "Ann")}, false},
        {"a text track", {mp4Trak("soun", "Everyone"), mp4Trak("soun", "Ann"), mp4Trak("text", "Words")}, false},
    };
    QTemporaryDir dir;
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Mp4Layout layout = readMp4Layout(writeMp4File(dir, "t.mp4", mp4File(c.traks)));
        // Reading succeeds for the rejected layouts too, even with no track at all. Whether a file
        // is a recording is decided separately, from the layout.
        EXPECT_EQ(layout.tracks.size(), c.traks.size());
        EXPECT_DOUBLE_EQ(layout.seconds, 2.5);
        EXPECT_EQ(isRecordingLayout(layout), c.recording);
    }
}

TEST(RecordingFile, WhatIsNoMp4IsAnError)
{
    QTemporaryDir dir;
    const QByteArray whole = mp4File({mp4Trak("soun", "Everyone"), mp4Trak("soun", "Ann")});
    // Four ways to fail: nothing at all, another container's header, a moov cut short so that its
    // stated size runs past the end, and a box claiming close to 4 GB in a file of a few bytes.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("RIFF....WAVEfmt "), whole.left(whole.size() - 20),
                                    mp4Box("ftyp", "isom") + QByteArray("\xff\xff\xff\xffmoov", 8)}) {
        SCOPED_TRACE(bytes.left(16).toHex().toStdString());
        EXPECT_THROW(readMp4Layout(writeMp4File(dir, "bad.mp4", bytes)), RecordingError);
    }
    EXPECT_THROW(readMp4Layout(dir.filePath("none.mp4")), RecordingError);
}

TEST(RecordingFile, WrittenTracksComeBackInOrderWithTheirNames)
{
    stelvane::voice::gst::requireElements({"filesrc", "rawaudioparse", "audioconvert", "opusenc", "mp4mux", "filesink"});
    QTemporaryDir dir;
    // Half a second of a tone each; names that a pipeline description
    // would take apart.
    const QStringList names{"Everyone", "Ann", R"(Zoë "Z" ! tee name=x)"};
    std::vector<TrackSource> sources;
    for (int t = 0; t < names.size(); ++t) {
        std::vector<qint16> tone(24000);
        // Each track gets its own pitch, as the step per sample grows with t.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(8000 * std::sin(double(i) * (t + 1) * 0.05));
        const QString path = dir.filePath(QStringLiteral("t%1.pcm").arg(t));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(tone.data()), qint64(tone.size()) * 2);
        // The file closes at the end of each turn of the loop, so its samples are on disk before
        // the writer reads them.
        sources.push_back({names[t], path});
    }
    const QString out = dir.filePath("rec00ff.mp4");
    writeRecordingMp4(out, sources, "Lounge · 5 Mar, 3:07 pm");
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(QFile::exists(out + ".part"));
    const Mp4Layout layout = readMp4Layout(out);
    ASSERT_EQ(layout.tracks.size(), 3u);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(layout.tracks[size_t(t)].handler, "soun");
        EXPECT_EQ(layout.tracks[size_t(t)].name, names[t]);
    }
    // Encoded sound comes in whole packets, so the length is only close to the half second put in.
    EXPECT_NEAR(layout.seconds, 0.5, 0.05);
    EXPECT_TRUE(isRecordingLayout(layout));

    // Players read the names too: GStreamer's as each stream's title,
    // FFmpeg's as each stream's handler name.
    QProcess discoverer;
    discoverer.start("gst-discoverer-1.0", {"-v", out});
    ASSERT_TRUE(discoverer.waitForFinished(60000));
    const QString discovered = QString::fromUtf8(discoverer.readAllStandardOutput());
    // This shows that each title is present, not which stream has it; the handler names below are
    // compared stream by stream.
    for (const QString &name : names)
        EXPECT_TRUE(discovered.contains(QStringLiteral("title: ") + name)) << name.toStdString();
    // FFmpeg's too (Debian's ffmpeg package); the file has a title of its
    // own, not its last track's.
    ASSERT_FALSE(QStandardPaths::findExecutable("ffprobe").isEmpty()) << "ffprobe is missing (Debian package ffmpeg)";
    {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=index:stream_tags:format_tags", "-of", "json", out});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QJsonObject probed = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
        EXPECT_EQ(probed.value("format").toObject().value("tags").toObject().value("title").toString().toStdString(),
                  "Lounge · 5 Mar, 3:07 pm");
        const QJsonArray streams = probed.value("streams").toArray();
        ASSERT_EQ(streams.size(), 3);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(streams[t].toObject().value("tags").toObject().value("handler_name").toString().toStdString(),
                      names[t].toStdString());
        // The sound is where it was: every stream decodes to its end.
        QProcess decode;
        // Mapping all of input 0 matters: by default FFmpeg would pick a single audio stream and
        // leave the others undecoded. The null output discards the sound, so only decoding is
        // tested.
        decode.start("ffmpeg", {"-v", "error", "-i", out, "-map", "0", "-f", "null", "-"});
        ASSERT_TRUE(decode.waitForFinished(60000));
        EXPECT_EQ(decode.exitCode(), 0) << decode.readAllStandardError().toStdString();
    }

    // An empty track is refused before anything is written.
    QFile(dir.filePath("empty.pcm")).open(QIODevice::WriteOnly);
    // The three good tracks stay in the list, so one empty track is enough to refuse the whole
    // recording.
    sources.push_back({"Dee", dir.filePath("empty.pcm")});
    EXPECT_THROW(writeRecordingMp4(dir.filePath("other.mp4"), sources, "Other"), RecordingError);
    EXPECT_FALSE(QFile::exists(dir.filePath("other.mp4")));
}

namespace {

// The payload of the first box of a type on a path of nested boxes
// ("moov/trak/edts/elst"), read here apart from the code under test;
// skips holds the bytes before the children of sample entries.
QByteArray opusTimingBox(const QByteArray &d, qint64 from, qint64 to, QStringList path, int nth = 0)
{
    // Each level of the recursion takes one name off its own copy of the path; when none is left,
    // the box just found is the answer.
    const QString want = path.takeFirst();
    int seen = 0;
    for (qint64 at = from; at + 8 <= to;) {
        const qint64 size = qFromBigEndian<quint32>(d.constData() + at);
        // A size below 8 can't cover its own header and would stall or mislead the walk. That also
        // ends the search at the special sizes 0 and 1, which this reader does not follow. The
        // result is then empty, so callers check the length before reading at fixed offsets.
        if (size < 8 || at + size > to)
            break;
        // nth picks among trak boxes only, and for other types the first match is taken. With nth
        // 1 the first trak is counted and passed over, and the second is entered.
        if (QString::fromLatin1(d.mid(at + 4, 4)) == want && (path.isEmpty() || seen++ == nth || want != "trak")) {
            if (path.isEmpty())
                return d.mid(at + 8, size - 8);
            // Before its children, stsd has version, flags and an entry count, 8 bytes in all, and
            // the Opus entry has the 28 bytes of fixed audio sample fields.
            const qint64 skip = want == "stsd" ? 8 : want == "Opus" ? 28 : 0;
            return opusTimingBox(d, at + 8 + skip, at + size, path, nth);
        }
        at += size;
    }
    return {};
}

} // namespace

TEST(RecordingFile, OpusTracksCarryTheirPreSkipInTheEditList)
{
    stelvane::voice::gst::requireElements({"filesrc", "rawaudioparse", "audioconvert", "opusenc", "mp4mux", "filesink", "qtdemux", "decodebin"});
    QTemporaryDir dir;
    std::vector<TrackSource> sources;
    for (int t = 0; t < 2; ++t) {
        std::vector<qint16> tone(48000); // one second
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(6000 * std::sin(double(i) * 0.03 * (t + 1)));
        const QString path = dir.filePath(QStringLiteral("o%1.pcm").arg(t));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(tone.data()), qint64(tone.size()) * 2);
        sources.push_back({t == 0 ? QStringLiteral("Everyone") : QStringLiteral("Ann"), path});
    }
    const QString out = dir.filePath("rec0opus.mp4");
    writeRecordingMp4(out, sources, "Opus");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray d = f.readAll();
    const QByteArray mvhd = opusTimingBox(d, 0, d.size(), {"moov", "mvhd"});
    ASSERT_GE(mvhd.size(), 20);
    const quint32 movieScale = qFromBigEndian<quint32>(mvhd.constData() + 12);
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        // The decoder configuration, big-endian as the mapping of Opus has it.
        const QByteArray dops = opusTimingBox(d, 0, d.size(), {"moov", "trak", "mdia", "minf", "stbl", "stsd", "Opus", "dOps"}, t);
        // Eleven bytes is the shortest full dOps: version, channel count, pre-skip (2), input rate
        // (4), output gain (2) and mapping family.
        ASSERT_GE(dops.size(), 11);
        const quint16 preSkip = qFromBigEndian<quint16>(dops.constData() + 2);
        EXPECT_EQ(qFromBigEndian<quint32>(dops.constData() + 4), 48000u);
        EXPECT_GT(preSkip, 0);
        // The upper bound is 100 ms and also catches swapped bytes: a pre-skip of 312 stored low
        // byte first would read as 14337.
        EXPECT_LT(preSkip, 4800);
        // One edit: from the pre-skip, for the second of sound.
        const QByteArray elst = opusTimingBox(d, 0, d.size(), {"moov", "trak", "edts", "elst"}, t);
        const QByteArray mdhd = opusTimingBox(d, 0, d.size(), {"moov", "trak", "mdia", "mdhd"}, t);
        ASSERT_GE(elst.size(), 20);
        ASSERT_GE(mdhd.size(), 20);
        // Version 0 means 32-bit fields: the entry count at 4, the duration at 8 and the media
        // time at 12. Version 1 would move the last of these.
        ASSERT_EQ(elst[0], 0);
        EXPECT_EQ(qFromBigEndian<quint32>(elst.constData() + 4), 1u);
        const quint32 mediaScale = qFromBigEndian<quint32>(mdhd.constData() + 12);
        // The two fields use different clocks. The start is in the track's own time scale, so a
        // pre-skip of 312 at 48000 stays 312 but would be 65 at a scale of 10000; the duration is
        // in the movie's scale.
        EXPECT_EQ(qFromBigEndian<qint32>(elst.constData() + 12), qint32(quint64(preSkip) * mediaScale / 48000));
        EXPECT_NEAR(double(qFromBigEndian<quint32>(elst.constData() + 8)) / movieScale, 1.0, 0.011);
    }
    // GStreamer reads it as long as what was recorded.
    const QString pcm = dir.filePath("back.pcm");
    extractSoundTrack(out, 1, pcm);
    // Two bytes a sample at 48,000 a second turn the file size into seconds.
    EXPECT_NEAR(double(QFileInfo(pcm).size()) / 2 / 48000, 1.0, 0.011);
}
