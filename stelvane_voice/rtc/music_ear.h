#pragma once

#include "stelvane_voice/gst/media_track.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace stelvane {
class Timer;
}

namespace stelvane::voice {

namespace gst {
class PeerConnection;
}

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
};

class RtcMusicEar : public MusicEar {
    Q_OBJECT
public:
    RtcMusicEar(QVariantList iceServers, bool relayOnly, CandidateAction onCandidate, StateAction onState,
                QObject *parent = nullptr);
    ~RtcMusicEar() override;

    QCoro::Task<QString> takeOffer(QString sdp) override;
    void candidate(const QVariantMap &candidate) override;
    void output(const QString &device) override { _output = device; }
    void set(bool muted, double volume) override;
    QCoro::Task<void> close() override;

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

    QVariantList _ice;
    bool _relayOnly = false;
    CandidateAction _onCandidate;
    StateAction _onState;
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
