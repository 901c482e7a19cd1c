#pragma once

// A speaker for the interface sounds that keeps each clip it is given, and
// the clips the app ships, to compare what was heard with; and test sinks
// that play each clip through the calls' GStreamer into a file.

#include "quorvel_messaging/looks/sounds.h"
#include "stelvane_voice/sound/clip_player.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <utility>
#include <vector>

namespace quorvel::call_testing {

struct HeardClips : stelvane::voice::ClipPlayer {
    std::vector<std::pair<QByteArray, bool>> plays; // the clip and whether it loops
    int stops = 0;
    void play(const QByteArray &wav, bool loop, const QString &) override { plays.push_back({wav, loop}); }
    void stop() override { ++stops; }
};

// Each clip handed to it plays on a player of its own into its own file of
// raw 16-bit mono samples at the clips' 16 kHz, in real time, a loop
// appending each round; one loop at a time, as on a speaker.
struct SunkClips : HeardClips {
    explicit SunkClips(QString folder) : folder(std::move(folder)) {}

    void play(const QByteArray &wav, bool loop, const QString &output) override {
        if (loop)
            stop();
        HeardClips::play(wav, loop, output);
        files.push_back(QDir(folder).filePath(QStringLiteral("heard-%1.raw").arg(files.size())));
        players.push_back(std::make_unique<stelvane::voice::GstClipPlayer>(
            QStringLiteral("audio/x-raw,format=S16LE,channels=1,rate=16000 ! filesink sync=true append=true location=\"%1\"")
                .arg(files.back())));
        players.back()->play(wav, loop, output);
    }
    void stop() override {
        HeardClips::stop();
        for (auto &p : players)
            p->stop();
    }
    qint64 heardBytes(size_t i) const { return QFileInfo(files.at(i)).size(); }
    bool playing() const {
        return std::any_of(players.begin(), players.end(), [](const auto &p) { return p->playing() > 0; });
    }

    QString folder;
    std::vector<QString> files;
    std::vector<std::unique_ptr<stelvane::voice::GstClipPlayer>> players;
};

// The RMS amplitude sox reads from a sink's file (its first samples, when
// given), or from a WAV clip's file.
inline double soxRms(const QString &path, bool raw = true, qint64 samples = 0) {
    QStringList args;
    if (raw)
        args << "-t" << "raw" << "-r" << "16000" << "-e" << "signed" << "-b" << "16" << "-c" << "1";
    args << path << "-n";
    if (samples > 0)
        args << "trim" << "0" << QString::number(samples) + u's';
    args << "stat";
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(QStringLiteral("sox"), args);
    sox.waitForFinished(10000);
    for (const QString &line : QString::fromUtf8(sox.readAll()).split(u'\n'))
        if (line.startsWith(QStringLiteral("RMS     amplitude:")))
            return line.section(u':', 1).trimmed().toDouble();
    return -1;
}

// The RMS amplitude sox reads from a WAV clip's bytes.
inline double soxRms(const QByteArray &wav) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("clip.wav")));
    if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
        return -1;
    f.close();
    return soxRms(f.fileName(), false);
}

inline QByteArray packaged(UiSound sound) {
    QFile f(QStringLiteral(":/assets/sounds/") + Sounds::fileOf(sound) + QStringLiteral(".wav"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace quorvel::call_testing
