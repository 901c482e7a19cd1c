#include "stelvane_voice/rtc/music_ear.h"

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/share_sound.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace stelvane::voice {

namespace {
constexpr auto kTopic = u"music ear";
constexpr int kMostHeld = 128;
constexpr int kDisconnectedMs = 6000;
constexpr int kConnectMs = 15000;
} // namespace

RtcMusicEar::RtcMusicEar(QVariantList iceServers, bool relayOnly, CandidateAction onCandidate, StateAction onState,
                         QObject *parent)
    : MusicEar(parent), _ice(std::move(iceServers)), _relayOnly(relayOnly), _onCandidate(std::move(onCandidate)),
      _onState(std::move(onState))
{
}

RtcMusicEar::~RtcMusicEar()
{
    _closed = true;
    if (_pc)
        RtcMedia::closeConnection(_pc.get());
}

void RtcMusicEar::make()
{
    QVariantMap configuration{{QStringLiteral("iceServers"), _ice}, {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
    if (_relayOnly)
        configuration.insert(QStringLiteral("iceTransportPolicy"), QStringLiteral("relay"));
    _pc = RtcMedia::make(configuration);
    gst::PeerConnection *c = _pc.get();
    connect(c, &gst::PeerConnection::iceCandidate, this, [this](QVariantMap candidate) {
        if (!_closed && !candidate.value(QStringLiteral("candidate")).toString().isEmpty() && _onCandidate)
            _onCandidate(candidate);
    });
    connect(c, &gst::PeerConnection::connectionStateChanged, this, &RtcMusicEar::state);
    connect(c, &gst::PeerConnection::trackAdded, this, [this, c](gst::TrackRef track, QStringList) {
        if (track->kind() != u"audio")
            return;
        RtcMedia::noteConnection(c, track->peerConnectionId());
        _tracks.push_back(track);
        applyTo(track);
    });
    _watch = Clock::instance().createTimer(this);
    _watch->setSingleShot(true);
    connect(_watch, &Timer::timeout, this, [this] {
        if (!_connected)
            tell(false);
    });
}

void RtcMusicEar::tell(bool connected)
{
    if (_closed || !_onState)
        return;
    _onState(connected);
}

void RtcMusicEar::state(const QString &state)
{
    if (_closed)
        return;
    if (state == u"connected") {
        _connected = true;
        _watch->stop();
        tell(true);
    } else if (state == u"failed" || state == u"closed") {
        _connected = false;
        _watch->stop();
        tell(false);
    } else if (state == u"disconnected") {
        _connected = false;
        _watch->start(kDisconnectedMs);
    }
}

QCoro::Task<QString> RtcMusicEar::takeOffer(QString sdp)
{
    if (_closed)
        throw gst::MediaError(QStringLiteral("The ear is closed."));
    if (!_pc)
        make();
    QPointer<RtcMusicEar> self(this);
    gst::PeerConnection *c = _pc.get();
    auto setting = c->setRemoteDescription(QStringLiteral("offer"), sdp);
    co_await std::move(setting);
    if (!self || self->_closed)
        throw gst::MediaError(QStringLiteral("The ear is closed."));
    _remoteSet = true;
    if (!_connected)
        _watch->start(kConnectMs);
    std::vector<QVariantMap> held;
    held.swap(_held);
    for (const QVariantMap &candidate : held) {
        try {
            c->addIceCandidate(candidate);
        } catch (const std::exception &) {
            logCaught(kTopic, QStringLiteral("a held candidate was not taken"));
        }
    }
    auto making = c->createAnswer();
    const QString answer = co_await std::move(making);
    if (!self || self->_closed)
        throw gst::MediaError(QStringLiteral("The ear is closed."));
    const QString raised = shareSoundOpus(answer);
    auto local = c->setLocalDescription(QStringLiteral("answer"), raised);
    co_await std::move(local);
    if (!self || self->_closed)
        throw gst::MediaError(QStringLiteral("The ear is closed."));
    co_return raised;
}

void RtcMusicEar::candidate(const QVariantMap &candidate)
{
    if (_closed)
        return;
    QVariantMap clean = candidate;
    clean.insert(QStringLiteral("sdpMLineIndex"), candidate.value(QStringLiteral("sdpMLineIndex")).toInt());
    if (!_remoteSet) {
        if (int(_held.size()) < kMostHeld)
            _held.push_back(clean);
        return;
    }
    _pc->addIceCandidate(clean);
}

void RtcMusicEar::applyTo(const gst::TrackRef &track)
{
    if (!_pc)
        return;
    _pc->setRemoteEnabled(track, !_muted);
    try {
        _pc->setRemoteVolume(track, _volume);
    } catch (const std::exception &) {
        logCaught(kTopic, QStringLiteral("the volume was not set"));
    }
}

void RtcMusicEar::set(bool muted, double volume)
{
    _muted = muted;
    _volume = volume;
    for (const gst::TrackRef &t : _tracks)
        applyTo(t);
}

QCoro::Task<void> RtcMusicEar::close()
{
    if (_closed)
        co_return;
    _closed = true;
    if (_watch)
        _watch->stop();
    std::unique_ptr<gst::PeerConnection> c = std::move(_pc);
    _tracks.clear();
    if (c) {
        try {
            RtcMedia::closeConnection(c.get());
        } catch (const std::exception &) {
            logCaught(kTopic, QStringLiteral("the connection was not closed"));
        }
        c.release()->deleteLater();
    }
}

} // namespace stelvane::voice
