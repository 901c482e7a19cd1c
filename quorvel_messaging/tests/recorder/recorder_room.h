#pragma once

// A call of a few people in one process for the recorder's tests, and a
// recording file made from tones.

#include "quorvel_messaging/calls/voice_session.h"

#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/record/recording_index.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace quorvel::testing {

using stelvane::voice::RtcMedia;
using stelvane::voice::SoundDevices;
using stelvane::voice::VoiceSettings;

// Each person's microphone is a tone of its own.
class RecorderTestDevices : public SoundDevices {
public:
    QCoro::Task<stelvane::voice::gst::StreamRef> open(QVariantMap) override
    {
        namespace gst = stelvane::voice::gst;
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("recorder-test-%1").arg(++opened);
        stream->tracks.push_back(gst::LocalTrack::open(
            "audio", QStringLiteral("audiotestsrc is-live=true volume=0.3 freq=%1").arg(220 * opened)));
        co_return stream;
    }
    int opened = 0;
};

// One person in the call; what it says reaches everyone else in the room.
struct RecorderSide {
    QString id;
    RtcMedia media;
    VoiceSession session;
    RecorderSide(std::shared_ptr<SoundDevices> devices, const VoiceChannel &space, const QString &who)
        : id(who), media(std::move(devices), VoiceSettings{}),
          session(space, nullptr, &media, who.toUpper(), 510, true, std::nullopt, [](const QString &) { return true; })
    {
        session.me = [who] { return who; };
    }
};

struct RecorderRoom {
    std::shared_ptr<SoundDevices> devices; // what every side's media open
    std::vector<std::unique_ptr<RecorderSide>> sides = {};
    std::vector<QCoro::Task<void>> acting = {};

    RecorderSide &add(const VoiceChannel &space, const QString &who)
    {
        sides.push_back(std::make_unique<RecorderSide>(devices, space, who));
        RecorderSide *from = sides.back().get();
        from->session.sendPort = [this, from](const QString &, const QByteArray &bytes) {
            for (auto &to : sides) {
                if (to.get() == from)
                    continue;
                VoiceSession *s = &to->session;
                const QString sender = from->id;
                QTimer::singleShot(0, s, [this, s, sender, bytes] { acting.push_back(s->_act(sender, bytes)); });
            }
        };
        return *from;
    }
};

// Samples of a 3000-high tone at 48 kHz, written as raw 16-bit sound.
inline void writeToneFile(const QString &path, double frequency, int samples)
{
    std::vector<qint16> tone(static_cast<size_t>(samples));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = qint16(3000 * std::sin(2 * M_PI * frequency * double(i) / 48000));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(reinterpret_cast<const char *>(tone.data()), qint64(tone.size()) * 2);
}

// A recording in folder of a tone a track (the first named "Everyone"),
// samples long, with one marker at a quarter second.
inline stelvane::voice::record::Recording toneRecording(const QString &folder, const QString &id, const QStringList &names,
                                                        int samples = 24000)
{
    namespace record = stelvane::voice::record;
    const QDir dir(folder);
    std::vector<record::TrackSource> sources;
    for (int i = 0; i < names.size(); ++i) {
        const QString pcm = dir.filePath(QStringLiteral("src%1.pcm").arg(i));
        writeToneFile(pcm, 300.0 * (i + 1), samples);
        sources.push_back({names[i], pcm});
    }
    record::Recording r;
    r.id = id;
    r.path = dir.filePath(id + ".mp4");
    r.people = names.mid(1);
    r.markers = {0.25};
    record::writeRecordingMp4(r.path, sources, QStringLiteral("Tones"));
    return r;
}

// The streams gst-discoverer-1.0 reports: each sound stream's title.
// The length gst-discoverer-1.0 reads in a file, in seconds; -1 when it
// reads none.
inline double discoveredSeconds(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable("gst-discoverer-1.0");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "gst-discoverer-1.0 is missing (Debian package gstreamer1.0-plugins-base-apps)";
        return -1;
    }
    QProcess run;
    run.start(tool, {path});
    if (!run.waitForFinished(60000) || run.exitCode() != 0)
        return -1;
    const auto m = QRegularExpression(R"(Duration: (\d+):(\d+):(\d+\.\d+))").match(QString::fromUtf8(run.readAllStandardOutput()));
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
}

inline QStringList discoveredSoundTitles(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable("gst-discoverer-1.0");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "gst-discoverer-1.0 is missing (Debian package gstreamer1.0-plugins-base-apps)";
        return {};
    }
    QProcess run;
    run.start(tool, {"-v", path});
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        ADD_FAILURE() << "gst-discoverer-1.0 did not read the file: " << run.readAllStandardError().toStdString();
        return {};
    }
    QStringList titles;
    bool inSound = false;
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (QRegularExpression(R"(^(audio|video|subtitles|unknown) #\d+:)").match(t).hasMatch()) {
            inSound = t.startsWith("audio");
            if (inSound)
                titles << QString();
        } else if (inSound && t.startsWith("title: ") && titles.last().isEmpty()) {
            titles.last() = t.mid(7);
        }
    }
    return titles;
}

// What ffprobe (Debian package ffmpeg) reads of a file: its "format" (length,
// tags) and "streams" (each track's tags); empty when it reads nothing.
inline QJsonObject ffprobed(const QString &path)
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) {
        ADD_FAILURE() << "ffprobe is missing (Debian package ffmpeg)";
        return {};
    }
    QProcess run;
    run.start("ffprobe", {"-v", "error", "-show_entries", "format=duration:format_tags=title:stream_tags=handler_name", "-of",
                          "json", path});
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe did not read the file: " << run.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(run.readAllStandardOutput()).object();
}

} // namespace quorvel::testing
