#pragma once

#include "stelvane_voice/gst/data_channel.h"
#include "stelvane_voice/gst/media_track.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace stelvane::voice {

namespace gst {
class PeerConnection;
class DataChannel;
}

// Music rewritten for its own connection: Opus at 510 kbps stereo, without
// in-band error correction.
QString musicOpus(const QString &sdp);

// The receiving side of a lossless stream on a "music" data channel.
class LosslessReceiver {
public:
    virtual ~LosslessReceiver() = default;
    virtual void take(const QByteArray &message) = 0;
    virtual void set(bool muted, double volume) = 0;
    virtual void playing(bool on) = 0;
    virtual void output(const QString &device) = 0;
    virtual double level() = 0;
    virtual void close() = 0;
};

// The receiving end of a one-way sound connection, as its callers see it.
class MusicEar : public QObject {
    Q_OBJECT
public:
    using CandidateAction = std::function<void(const QVariantMap &candidate)>;
    // true once connected; false when it fails, closes, stays disconnected
    // for 6 s or is not connected 15 s after taking an offer.
    using StateAction = std::function<void(bool connected)>;

    using QObject::QObject;

    virtual QCoro::Task<QString> takeOffer(QString sdp) = 0;
    virtual void candidate(const QVariantMap &candidate) = 0;
    virtual void output(const QString &device) = 0;
    virtual void set(bool muted, double volume) = 0;
    virtual QCoro::Task<void> close() = 0;
    // Whether the music plays at the sender, and whether a lossless stream may be taken.
    virtual void playing(bool on) { Q_UNUSED(on); }
    virtual void lossless(bool allowed) { Q_UNUSED(allowed); }
    // How loud the music plays now, 0..1; 0 when it can't be told.
    virtual QCoro::Task<double> level() { co_return 0.0; }
};

class RtcMusicEar : public MusicEar {
    Q_OBJECT
public:
    // hearing: the lossless stream is heard (the received tracks fall silent);
    // why: the word of the reason it ended, when it ended for one.
    using LosslessAction = std::function<void(bool hearing, std::optional<QString> why)>;
    using LosslessMaker = std::function<std::unique_ptr<LosslessReceiver>(std::function<void(bool hearing)> onHearing,
                                                                          std::function<void(QString why)> onGiveUp)>;

    RtcMusicEar(QVariantList iceServers, bool relayOnly, CandidateAction onCandidate, StateAction onState,
                LosslessAction onLossless = {}, QObject *parent = nullptr);
    ~RtcMusicEar() override;

    QCoro::Task<QString> takeOffer(QString sdp) override;
    void candidate(const QVariantMap &candidate) override;
    void output(const QString &device) override;
    void set(bool muted, double volume) override;
    QCoro::Task<void> close() override;
    void playing(bool on) override;
    void lossless(bool allowed) override;
    QCoro::Task<double> level() override;

    // Makes the lossless stream's receiver; none takes no "music" channel.
    LosslessMaker makeLossless;
    bool hearingLossless() const { return _losslessHeard; }
    LosslessReceiver *losslessReceiver() const { return _lossless.get(); }
    static constexpr int mostEarly = 64;

    const QString &outputDevice() const { return _output; }
    bool muted() const { return _muted; }
    double volume() const { return _volume; }
    const std::vector<gst::TrackRef> &tracks() const { return _tracks; }
    gst::PeerConnection *connection() const { return _pc.get(); }

private:
    void make();
    void state(const QString &state);
    void tell(bool connected);
    void applyTo(const gst::TrackRef &track);
    void apply();
    void opened(gst::DataChannel *channel);
    void endLossless();

    QVariantList _ice;
    bool _relayOnly = false;
    CandidateAction _onCandidate;
    StateAction _onState;
    LosslessAction _onLossless;
    std::unique_ptr<LosslessReceiver> _lossless;
    QPointer<gst::DataChannel> _channel;
    bool _losslessOn = false, _losslessHeard = false, _playing = true;
    std::unique_ptr<gst::PeerConnection> _pc;
    std::vector<QVariantMap> _held;
    std::vector<gst::TrackRef> _tracks;
    QPointer<Timer> _watch;
    QString _output;
    bool _muted = false;
    double _volume = 1.0;
    bool _remoteSet = false;
    bool _connected = false;
    bool _closed = false;
};

} // namespace stelvane::voice
