#pragma once

// The listener's side of the lossless music stream: the local player of
// 48 kHz 16-bit stereo samples, the single-frame corrections that keep its
// backlog steady, and the receiver that orders chunks, fills short gaps,
// buffers 0.6 s and hands the music to the player.

#include "quorvel_messaging/call_addons/music_lossless.h"
#include "stelvane_voice/rtc/music_ear.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

// The player's answer to a write.
struct SinkNow {
    qint64 queued = 0;    // frames still queued
    qint64 underruns = 0; // times it ran dry since it opened
    bool operator==(const SinkNow &) const = default;
};

// A native player of interleaved 16-bit little-endian stereo at 48 kHz.
class MusicSink {
public:
    virtual ~MusicSink() = default;
    virtual QCoro::Task<bool> open(QString device) = 0;
    virtual QCoro::Task<void> set(bool silent, double volume) = 0;
    // None when the player gave no usable answer.
    virtual QCoro::Task<std::optional<SinkNow>> write(QByteArray pcm) = 0;
    virtual QCoro::Task<void> clear() = 0;
    virtual QCoro::Task<void> close() = 0;
    virtual QCoro::Task<void> output(QString device) = 0;
    virtual QCoro::Task<MusicWay> way(QString device) = 0;
};

// One stereo frame added or taken away where neighbouring frames differ least.
struct Drift {
    static std::vector<qint16> more(const std::vector<qint16> &samples);
    static std::vector<qint16> fewer(const std::vector<qint16> &samples);
};

class LosslessEar : public stelvane::voice::LosslessReceiver {
public:
    LosslessEar(std::shared_ptr<MusicSink> sink, std::function<void(bool hearing)> onHearing,
                std::function<void(LosslessWhy why)> onGiveUp);
    ~LosslessEar() override;

    void take(const QByteArray &message) override;
    void set(bool muted, double volume) override;
    void playing(bool on) override;
    void output(const QString &device) override;
    double level() override;
    void close() override;

    // Read by tests and the panel.
    bool priming() const { return _priming; }
    bool hearing() const { return _hearing; }
    bool closed() const { return _closed; }
    bool opened() const { return _opened; }
    std::optional<qint64> expected() const { return _expected; }
    std::optional<double> fill() const { return _fill; }
    int drift() const { return _drift; }
    qint64 given() const { return _given; }
    int bads() const { return _bads; }
    int gaps() const { return _gaps; }
    int lates() const { return _lates; }
    int evened() const { return _evened; }

    static constexpr qint64 primeFrames = 28800, hearFrames = 48000, mostFrames = 96000;
    static constexpr qint64 lowFrames = 5760, bigGap = 48000;
    static constexpr int mostPeaks = 200;

private:
    void _bad();
    void _trouble(bool quiet = false);
    void _restart();
    void _reset();
    void _giveUp(LosslessWhy why);
    QCoro::Task<void> _begin();
    void _give(const std::vector<qint16> &samples);
    QCoro::Task<void> _write(QByteArray pcm, qint64 frames);
    void _said(qint64 frames, const std::optional<SinkNow> &now);
    void _watchLow();
    void _even(const std::vector<qint16> &samples);
    void _hear(bool h);
    void _tune();
    // Runs a sink call whose errors don't matter.
    void _quietly(QCoro::Task<void> call);

    std::shared_ptr<MusicSink> _sink;
    std::function<void(bool)> _onHearing;
    std::function<void(LosslessWhy)> _onGiveUp;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _opened = false, _opening = false, _closed = false;
    bool _priming = true, _hearing = false;
    std::optional<qint64> _expected;
    std::deque<std::vector<qint16>> _pending;
    qint64 _pendingFrames = 0, _queued = 0, _inFlight = 0, _underruns = -1, _sinceStart = 0;
    std::optional<double> _fill;
    int _drift = 0;
    QPointer<stelvane::Timer> _lowTimer;
    std::deque<qint64> _troubles;
    bool _playing = true, _quiet = false;
    qint64 _given = 0;
    int _bads = 0, _gaps = 0, _lates = 0, _evened = 0;
    std::deque<std::pair<double, qint64>> _peaks;
    double _volume = 1.0;
    bool _muted = false;
    QString _device;
};

} // namespace quorvel
