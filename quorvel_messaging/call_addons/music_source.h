#pragma once

// The DJ's music on connections to each listener: one native sound track,
// sent to every listener on a send-only connection of its own, with the
// "music" data channel beside it for listeners that may get lossless.

#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/rtc/stats_report.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

namespace stelvane::voice::gst {
class PeerConnection;
class DataChannel;
}

namespace quorvel {

// Cuts interleaved 16-bit stereo into PCM chunks of 1,024 frames, numbered
// by a frame counter that runs on for the packer's life.
class ChunkPacker {
public:
    static constexpr int chunkFrames = 1024;
    std::vector<QByteArray> add(const qint16 *samples, qsizetype count);
    qint64 position() const { return _position; }

private:
    qint64 _position = 0;
    std::vector<qint16> _carry;
};

class TrackMusicSource : public QObject, public MusicSource {
    Q_OBJECT
public:
    // track: the music's sound; none refuses Start with "sound".
    explicit TrackMusicSource(stelvane::voice::gst::TrackRef track, QObject *parent = nullptr);
    ~TrackMusicSource() override;

    QCoro::Task<void> begin() override;
    void end() override;
    QCoro::Task<double> level() override;
    QCoro::Task<int> rate() override { co_return _track ? 48000 : 0; }
    QCoro::Task<std::map<QString, LosslessSeen>> losslessState() override;
    QCoro::Task<void> lossless(QString listener, bool on) override;

    QCoro::Task<std::optional<QString>> offer(QString to, bool lossless, bool relayOnly, QVariantList servers) override;
    QCoro::Task<bool> answer(QString to, QString sdp) override;
    QCoro::Task<void> candidate(QString to, QVariantMap candidate) override;
    QCoro::Task<void> close(QString to) override;

    // A lossless chunk for every open way.
    void push(const QByteArray &chunk);
    // When set, the capture's native side cuts the chunks: it is told when
    // packing starts and stops, and its chunks come in through push.
    std::function<void(bool on)> packs;
    // Reads a connection's statistics, which tell whether its path goes
    // through the relay; the connection's own reading unless replaced.
    std::function<QCoro::Task<stelvane::voice::StatsReports>(stelvane::voice::gst::PeerConnection *)> readStats;
    stelvane::voice::gst::PeerConnection *connection(const QString &to) const;
    const LosslessWay *way(const QString &to) const;

private:
    struct Held {
        std::unique_ptr<stelvane::voice::gst::PeerConnection> connection;
        QPointer<stelvane::voice::gst::DataChannel> channel;
        std::shared_ptr<LosslessWay> way;
    };
    void _closeNow(const QString &to);
    void _openWay(const QString &to, Held &held);
    void _closeWay(Held &held);
    // Chunks are cut from the track's sound while some way exists.
    void _pack();

    stelvane::voice::gst::TrackRef _track;
    std::map<QString, Held> _held;
    std::shared_ptr<ChunkPacker> _packer = std::make_shared<ChunkPacker>();
    bool _packing = false;
};

} // namespace quorvel
