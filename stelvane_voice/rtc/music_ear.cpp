/*
 * Receives a one-way sound connection: it answers the sender's offer, exchanges ICE candidates,
 * tells whether the link is up and keeps the received audio tracks at the wanted mute and volume.
 * The connection is built by the first offer, so candidates that come earlier are held until the
 * remote description is in place. A data channel labelled "music" can hand the sound to a lossless
 * receiver; while that one is heard the ordinary tracks are disabled, and they return when it
 * ends. Closing is final: a later offer throws and later candidates are ignored.
 */
#include "stelvane_voice/rtc/music_ear.h"

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/media/highest_opus.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <algorithm>

namespace stelvane::voice {

namespace {
constexpr auto kTopic = u"music ear";
constexpr int kDisconnectedMs = 6000;
constexpr int kConnectMs = 15000;
} // namespace

QString musicOpus(const QString &sdp)
{
    return highestOpus(sdp, 510, false, true);
}

RtcMusicEar::RtcMusicEar(QVariantList iceServers, bool relayOnly, CandidateAction onCandidate, StateAction onState,
                         LosslessAction onLossless, QObject *parent)
    : MusicEar(parent), _ice(std::move(iceServers)), _relayOnly(relayOnly), _onCandidate(std::move(onCandidate)),
      _onState(std::move(onState)), _onLossless(std::move(onLossless))
{
}

RtcMusicEar::~RtcMusicEar()
{
    // Set first, so a state change raised by closing the connection ends in state() without
    // calling anyone back.
    _closed = true;
    if (_lossless)
        _lossless->close();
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
    // An empty candidate string marks the end of gathering and is not passed on.
    connect(c, &gst::PeerConnection::iceCandidate, this, [this](QVariantMap candidate) {
        if (!_closed && !candidate.value(QStringLiteral("candidate")).toString().isEmpty() && _onCandidate)
            _onCandidate(candidate);
    });
    connect(c, &gst::PeerConnection::connectionStateChanged, this, &RtcMusicEar::state);
    connect(c, &gst::PeerConnection::trackAdded, this, [this, c](gst::TrackRef track, QStringList) {
        if (track->kind() != u"audio")
            return;
        RtcMedia::noteConnection(c, track->peerConnectionId());
        if (_closed)
            return;
        // A track announced twice is stored once, compared by id.
        for (const gst::TrackRef &t : _tracks)
            if (t->id() == track->id())
                return;
        _tracks.push_back(track);
        applyTo(track);
    });
    connect(c, &gst::PeerConnection::dataChannel, this, &RtcMusicEar::opened);
    _watch = Clock::instance().createTimer(this);
    _watch->setSingleShot(true);
    // One timer serves both waits: takeOffer() arms it for 15 s, state() for 6 s after a
    // disconnect. When it fires the connection stays open, so a later "connected" still tells
    // true.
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
    // The ear can be deleted or closed during each wait. self tells whether members may be
    // touched, and _closed whether c is still in place, since close() moves the connection out.
    QPointer<RtcMusicEar> self(this);
    gst::PeerConnection *c = _pc.get();
    auto setting = c->setRemoteDescription(QStringLiteral("offer"), sdp);
    co_await std::move(setting);
    if (!self || self->_closed)
        throw gst::MediaError(QStringLiteral("The ear is closed."));
    // Set before the held candidates are handed over, so one that arrives from now on goes
    // straight to the connection. A refused candidate is logged and the rest are still tried.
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
    // The raised text is both set locally and returned, so the sender reads the same parameters
    // this end applied.
    const QString raised = musicOpus(answer);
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
    // An index that is absent or not a number becomes 0, the first media section.
    clean.insert(QStringLiteral("sdpMLineIndex"), candidate.value(QStringLiteral("sdpMLineIndex")).toInt());
    if (!_remoteSet) {
        // Once 64 early candidates wait, further ones are dropped.
        if (int(_held.size()) < mostEarly)
            _held.push_back(clean);
        return;
    }
    _pc->addIceCandidate(clean);
}

void RtcMusicEar::applyTo(const gst::TrackRef &track)
{
    if (!_pc)
        return;
    // Disabled while the lossless stream is heard, or the music would sound twice. The volume is
    // set even then, so it is right when the track comes back.
    _pc->setRemoteEnabled(track, !_muted && !_losslessHeard);
    try {
        _pc->setRemoteVolume(track, _volume);
    } catch (const std::exception &) {
        logCaught(kTopic, QStringLiteral("the volume was not set"));
    }
}

void RtcMusicEar::apply()
{
    if (_lossless)
        _lossless->set(_muted, _volume);
    for (const gst::TrackRef &t : _tracks)
        applyTo(t);
}

void RtcMusicEar::set(bool muted, double volume)
{
    _muted = muted;
    _volume = volume;
    apply();
}

void RtcMusicEar::output(const QString &device)
{
    // Kept as well as passed on: opened() gives the stored device, playing state, mute and volume
    // to a receiver made later.
    _output = device;
    if (_lossless)
        _lossless->output(device);
}

void RtcMusicEar::playing(bool on)
{
    _playing = on;
    if (_lossless)
        _lossless->playing(on);
}

void RtcMusicEar::lossless(bool allowed)
{
    _losslessOn = allowed;
    if (!allowed)
        endLossless();
}

QCoro::Task<double> RtcMusicEar::level()
{
    // The lossless stream's own level while it is heard, else what the
    // connection's statistics say of the received sound.
    if (_lossless && _losslessHeard)
        co_return _lossless->level();
    if (_closed || !_pc || _tracks.empty())
        co_return 0.0;
    QPointer<RtcMusicEar> self(this);
    try {
        auto reading = _pc->getStats();
        const StatsReports reports = co_await std::move(reading);
        if (!self || _closed)
            co_return 0.0;
        // The first matching report with a numeric level wins, held to 0..1: a reading of 1.2
        // gives 1.0. Reports without a number are passed over.
        for (const StatsReport &report : reports) {
            if (report.type != u"inbound-rtp" && report.type != u"track")
                continue;
            const QVariant level = report.values.value(QStringLiteral("audioLevel"));
            const int type = level.typeId();
            if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Float)
                co_return std::clamp(level.toDouble(), 0.0, 1.0);
        }
    } catch (const std::exception &) {
        logCaught(kTopic, QStringLiteral("the level was not read"));
    }
    co_return 0.0;
}

void RtcMusicEar::opened(gst::DataChannel *channel)
{
    if (!channel)
        return;
    if (_closed || channel->label() != u"music" || !_losslessOn || !makeLossless) {
        channel->close();
        return;
    }
    endLossless();
    _channel = channel;
    // The receiver's calls count only while it is the current one.
    auto current = std::make_shared<LosslessReceiver *>(nullptr);
    // The receiver can call back while it is being made or given its first settings. Both
    // callbacks ignore that, because _lossless does not hold it until those steps are done.
    std::unique_ptr<LosslessReceiver> receiver = makeLossless(
        [this, current](bool hearing) {
            if (!*current || _lossless.get() != *current)
                return;
            _losslessHeard = hearing;
            apply();
            if (_onLossless)
                _onLossless(hearing, std::nullopt);
        },
        [this, current](QString why) {
            if (!*current || _lossless.get() != *current)
                return;
            // Ended from inside the receiver: it closes later, outside its own call.
            std::unique_ptr<LosslessReceiver> gone = std::move(_lossless);
            QPointer<gst::DataChannel> was = _channel;
            _channel = nullptr;
            _losslessHeard = false;
            if (was)
                was->close();
            apply();
            QMetaObject::invokeMethod(this, [held = std::shared_ptr<LosslessReceiver>(std::move(gone))] {}, Qt::QueuedConnection);
            if (_onLossless)
                _onLossless(false, why);
        });
    if (!receiver) {
        channel->close();
        _channel = nullptr;
        return;
    }
    *current = receiver.get();
    receiver->output(_output);
    receiver->playing(_playing);
    receiver->set(_muted, _volume);
    _lossless = std::move(receiver);
    // Bytes from a channel that has since been replaced are dropped by the comparison with
    // _channel.
    connect(channel, &gst::DataChannel::binaryMessage, this, [this, channel](QByteArray bytes) {
        if (_channel == channel && _lossless)
            _lossless->take(bytes);
    });
    connect(channel, &gst::DataChannel::closed, this, [this, channel] {
        if (_channel == channel)
            endLossless();
    });
}

void RtcMusicEar::endLossless()
{
    // The members are emptied before anything is closed. Closing the channel can raise its closed
    // signal, whose handler then finds another _channel and does not come back in here.
    std::unique_ptr<LosslessReceiver> receiver = std::move(_lossless);
    QPointer<gst::DataChannel> channel = _channel;
    _channel = nullptr;
    const bool heard = _losslessHeard;
    _losslessHeard = false;
    if (receiver)
        receiver->close();
    if (channel)
        channel->close();
    // A stream that was never heard ends without a word, as the ordinary tracks were not silenced
    // for it.
    if (heard && !_closed) {
        apply();
        if (_onLossless)
            _onLossless(false, std::nullopt);
    }
}

QCoro::Task<void> RtcMusicEar::close()
{
    if (_closed)
        co_return;
    _closed = true;
    if (_watch)
        _watch->stop();
    endLossless();
    std::unique_ptr<gst::PeerConnection> c = std::move(_pc);
    _tracks.clear();
    if (c) {
        try {
            RtcMedia::closeConnection(c.get());
        } catch (const std::exception &) {
            logCaught(kTopic, QStringLiteral("the connection was not closed"));
        }
        // Deleted later, not here, because close() may have been reached from one of the
        // connection's own signals.
        c.release()->deleteLater();
    }
}

} // namespace stelvane::voice
