/*
 * Sends one audio track to several listeners, each over a peer connection of its own, with
 * everything about a listener kept in its _held entry. offer() builds the connection and returns
 * the session description, answer() and candidate() complete the handshake, and connection events
 * go back through onIce and onLinkState. A lossless listener also gets a data channel wrapped in a
 * LosslessWay; while at least one way exists, _pack() has the samples cut into chunks that reach
 * the ways through push(). An entry can be replaced or the source destroyed while a coroutine
 * waits, so offer() and losslessState() look again after each wait.
 */
#include "quorvel_messaging/call_addons/music_source.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/data_channel.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/music_ear.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QtEndian>

namespace quorvel {

namespace {
constexpr auto kSourceTopic = u"spotify";
}

// The count is in single samples, not frames: 1,024 stereo frames are 2,048 samples and make a
// payload of 4,096 bytes. With 500 samples carried over and 4,000 added, two chunks come out and
// 404 samples stay in _carry for the next call.
std::vector<QByteArray> ChunkPacker::add(const qint16 *samples, qsizetype count)
{
    std::vector<QByteArray> chunks;
    _carry.insert(_carry.end(), samples, samples + count);
    constexpr size_t perChunk = size_t(chunkFrames) * 2;
    size_t at = 0;
    for (; _carry.size() - at >= perChunk; at += perChunk) {
        MusicChunk c;
        // Positions count frames, so chunks carry 0, 1024, 2048 and so on; after 2^48 - 1024 the
        // mask below brings the counter back to 0.
        c.position = _position;
        c.frames = chunkFrames;
        c.payload.resize(qsizetype(perChunk * 2));
        auto *out = reinterpret_cast<uchar *>(c.payload.data());
        for (size_t i = 0; i < perChunk; ++i)
            qToLittleEndian(_carry[at + i], out + 2 * i);
        chunks.push_back(c.write());
        // The counter is 48 bits wide.
        _position = (_position + chunkFrames) & ((qint64(1) << 48) - 1);
    }
    // One erase after the loop moves the leftover samples to the front once, not once per chunk.
    _carry.erase(_carry.begin(), _carry.begin() + qsizetype(at));
    return chunks;
}

TrackMusicSource::TrackMusicSource(stelvane::voice::gst::TrackRef track, QObject *parent)
    : QObject(parent), _track(std::move(track))
{
}

TrackMusicSource::~TrackMusicSource()
{
    // _closeNow() erases the entry, so the loop takes begin() afresh each round instead of
    // iterating over a map that shrinks under it.
    while (!_held.empty())
        _closeNow(_held.begin()->first);
    if (_track)
        _track->setStereoTap({});
}

QCoro::Task<void> TrackMusicSource::begin()
{
    // The track exists before the source does, so starting only has to check that there is one.
    if (!_track)
        throw SpotifyRefused(QStringLiteral("sound"));
    co_return;
}

void TrackMusicSource::end()
{
    // The ways close while _track is still set: _pack() does nothing without a track, so packs
    // would otherwise not be told to stop.
    while (!_held.empty())
        _closeNow(_held.begin()->first);
    if (_track)
        _track->setStereoTap({});
    _packing = false;
    // From here offer() returns nothing and level() is 0; an offer() still making its connection
    // notices that the track has changed.
    _track = nullptr;
}

QCoro::Task<double> TrackMusicSource::level()
{
    co_return _track ? _track->audioLevel() : 0.0;
}

stelvane::voice::gst::PeerConnection *TrackMusicSource::connection(const QString &to) const
{
    const auto it = _held.find(to);
    return it == _held.end() ? nullptr : it->second.connection.get();
}

const LosslessWay *TrackMusicSource::way(const QString &to) const
{
    const auto it = _held.find(to);
    return it == _held.end() ? nullptr : it->second.way.get();
}

void TrackMusicSource::_closeNow(const QString &to)
{
    auto it = _held.find(to);
    if (it == _held.end())
        return;
    // The entry leaves the map before anything closes, so connection(to) is already null for late
    // signals and _pack() no longer counts this way.
    Held held = std::move(it->second);
    _held.erase(it);
    _closeWay(held);
    if (!held.connection)
        return;
    try {
        stelvane::voice::RtcMedia::closeConnection(held.connection.get());
    } catch (const std::exception &) {
        stelvane::logCaught(kSourceTopic, QStringLiteral("the connection to %1 was not closed").arg(to));
    }
    // Its queued callbacks may still be on their way: it goes on a later turn.
    held.connection.release()->deleteLater();
}

void TrackMusicSource::_openWay(const QString &to, Held &held)
{
    stelvane::voice::gst::DataChannel *channel = held.connection->createDataChannel(QStringLiteral("music"));
    held.channel = channel;
    // Direct once a look at the connection's path has said so.
    auto way = std::make_shared<LosslessWay>();
    held.way = way;
    // The way is shared and may outlive the channel, so its functions hold the channel through a
    // guarded pointer: after that, sends are dropped and the buffered amount is 0.
    QPointer<stelvane::voice::gst::DataChannel> guard(channel);
    way->send = [guard](const QByteArray &bytes) {
        if (guard && guard->readyState() == u"open")
            guard->send(bytes);
    };
    way->buffered = [guard]() -> QCoro::Task<qint64> { co_return guard ? guard->bufferedAmount() : 0; };
    // The way is open exactly while its channel is.
    const std::weak_ptr<LosslessWay> weak = way;
    // Each handler holds the way of its own channel, and only weakly. A late signal from a channel
    // that lossless() has replaced finds that way gone and leaves the new one alone.
    connect(channel, &stelvane::voice::gst::DataChannel::opened, this, [weak] {
        if (const auto w = weak.lock())
            w->open = true;
    });
    connect(channel, &stelvane::voice::gst::DataChannel::closed, this, [weak] {
        if (const auto w = weak.lock())
            w->open = false;
    });
    // The state is also read directly, because a channel that was open before the handlers were
    // connected would not announce it again.
    way->open = channel->readyState() == u"open";
    Q_UNUSED(to);
    // Comes after held.way is set, since _pack() looks for ways in the map; the first one starts
    // the packing.
    _pack();
}

void TrackMusicSource::_closeWay(Held &held)
{
    if (held.way)
        held.way->open = false;
    if (held.channel)
        held.channel->close();
    held.way.reset();
    held.channel = nullptr;
    // Must follow the reset above: a way still in place would be counted and packing would go on.
    _pack();
}

void TrackMusicSource::_pack()
{
    bool on = false;
    // A way counts from its creation, even if its channel has not opened yet.
    for (const auto &[to, held] : _held)
        on = on || held.way != nullptr;
    // Acts only on a change, so a second lossless listener does not install the tap again, nor
    // does the first of two leaving remove it.
    if (on == _packing || !_track)
        return;
    // Set before packs is called, so that a call back into _pack() from there sees the new state
    // and returns.
    _packing = on;
    if (packs) {
        packs(on);
        return;
    }
    if (!on) {
        _track->setStereoTap({});
        return;
    }
    // On the track's streaming thread; the chunks go out on this one. A
    // cleared tap is never called again, and queued calls die with this.
    const std::shared_ptr<ChunkPacker> packer = _packer;
    _track->setStereoTap([this, packer](const qint16 *samples, qsizetype count) {
        std::vector<QByteArray> chunks = packer->add(samples, count);
        if (chunks.empty())
            return;
        // push() walks _held, which has no lock, so the chunks are queued over to this object's
        // thread.
        QMetaObject::invokeMethod(
            this, [this, chunks = std::move(chunks)] {
                // Calls queued before packing stopped can still arrive after it; their chunks are
                // dropped here.
                if (_packing)
                    for (const QByteArray &c : chunks)
                        push(c);
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<std::optional<QString>> TrackMusicSource::offer(QString to, bool lossless, bool relayOnly, QVariantList servers)
{
    if (!_track)
        co_return std::nullopt;
    // A new offer to the same listener replaces the earlier connection and its way.
    _closeNow(to);
    const stelvane::voice::gst::TrackRef track = _track;
    QPointer<TrackMusicSource> self(this);
    // Declared outside the try so that the clean-up at the end can tell this connection from one
    // that has replaced it.
    stelvane::voice::gst::PeerConnection *c = nullptr;
    try {
        QVariantMap configuration{{QStringLiteral("iceServers"), servers},
                                  {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
        if (relayOnly)
            configuration.insert(QStringLiteral("iceTransportPolicy"), QStringLiteral("relay"));
        std::unique_ptr<stelvane::voice::gst::PeerConnection> made = stelvane::voice::RtcMedia::make(configuration);
        if (_track != track) {
            // The capture ended meanwhile.
            stelvane::voice::RtcMedia::closeConnection(made.get());
            made.release()->deleteLater();
            co_return std::nullopt;
        }
        c = made.get();
        Held &held = _held[to];
        held.connection = std::move(made);
        // Signals from a replaced connection may still come in; comparing addresses keeps them
        // from being reported as the new one's.
        const auto mine = [this, to, c] { return connection(to) == c; };
        connect(c, &stelvane::voice::gst::PeerConnection::iceCandidate, this, [this, to, mine](QVariantMap candidate) {
            const QString text = candidate.value(QStringLiteral("candidate")).toString();
            if (mine() && !text.isEmpty() && onIce)
                onIce(to, QString(),
                      {{QStringLiteral("candidate"), text},
                       {QStringLiteral("sdpMid"), candidate.value(QStringLiteral("sdpMid"))},
                       {QStringLiteral("sdpMLineIndex"), candidate.value(QStringLiteral("sdpMLineIndex"))}});
        });
        connect(c, &stelvane::voice::gst::PeerConnection::connectionStateChanged, this, [this, to, mine](QString state) {
            if (!mine() || !onLinkState)
                return;
            // Three states pass through by name; any other, such as "disconnected", is reported as
            // "connecting".
            if (state != u"connected" && state != u"failed" && state != u"closed")
                state = QStringLiteral("connecting");
            onLinkState(to, state);
        });
        stelvane::voice::gst::SendEncoding encoding;
        encoding.maxBitrate = 510000;
        auto sender = c->addTransceiver(QStringLiteral("audio"), track, {QStringLiteral("sendonly"), {}, {encoding}});
        stelvane::voice::RtcMedia::noteConnection(c, sender->senderConnectionId());
        // The data channel has to exist before createOffer() so that the offer describes it.
        if (lossless)
            _openWay(to, held);
        auto making = c->createOffer();
        const QString offer = co_await std::move(making);
        // self is tested first because connection() reads a member. The throw lands in the catch
        // below, which logs it, and the caller gets no offer.
        if (!self || connection(to) != c)
            throw stelvane::voice::gst::MediaError(QStringLiteral("The connection was replaced."));
        // The same altered text is set locally and returned, so the listener answers exactly what
        // this side has applied.
        const QString music = stelvane::voice::musicOpus(offer);
        auto setting = c->setLocalDescription(QStringLiteral("offer"), music);
        co_await std::move(setting);
        if (!self || connection(to) != c)
            throw stelvane::voice::gst::MediaError(QStringLiteral("The connection was replaced."));
        co_return music;
    } catch (const std::exception &e) {
        stelvane::devLog(kSourceTopic, QStringLiteral("no connection to %1: %2").arg(to, stelvane::errorText(e)));
    }
    // Closes only the connection made by this call; if a newer offer() has taken the entry, that
    // one stays.
    if (self && c && connection(to) == c)
        _closeNow(to);
    co_return std::nullopt;
}

QCoro::Task<bool> TrackMusicSource::answer(QString to, QString sdp)
{
    stelvane::voice::gst::PeerConnection *c = connection(to);
    if (!c)
        co_return false;
    try {
        auto setting = c->setRemoteDescription(QStringLiteral("answer"), stelvane::voice::musicOpus(sdp));
        co_await std::move(setting);
        co_return true;
    } catch (const std::exception &e) {
        stelvane::devLog(kSourceTopic, QStringLiteral("%1's answer not taken: %2").arg(to, stelvane::errorText(e)));
    }
    co_return false;
}

QCoro::Task<void> TrackMusicSource::candidate(QString to, QVariantMap candidate)
{
    stelvane::voice::gst::PeerConnection *c = connection(to);
    if (!c)
        co_return;
    // Makes the index an int whatever type it arrived as; a missing one becomes 0.
    candidate.insert(QStringLiteral("sdpMLineIndex"), candidate.value(QStringLiteral("sdpMLineIndex")).toInt());
    try {
        c->addIceCandidate(candidate);
    } catch (const std::exception &) {
        stelvane::logCaught(kSourceTopic, QStringLiteral("a candidate from %1 was not taken").arg(to));
    }
}

QCoro::Task<void> TrackMusicSource::close(QString to)
{
    _closeNow(to);
    co_return;
}

QCoro::Task<std::map<QString, LosslessSeen>> TrackMusicSource::losslessState()
{
    QPointer<TrackMusicSource> self(this);
    // Names and guarded pointers are copied first, because _held may change while the statistics
    // are awaited and an iterator into it could not be kept.
    std::vector<std::pair<QString, QPointer<stelvane::voice::gst::PeerConnection>>> looked;
    for (const auto &[to, held] : _held)
        if (held.way && held.connection)
            looked.emplace_back(to, held.connection.get());
    std::map<QString, LosslessSeen> seen;
    for (const auto &[to, connection] : looked) {
        // Whether the path goes through the relay, as the connection's statistics say.
        std::optional<bool> relay;
        try {
            if (connection) {
                stelvane::voice::StatsReports reports;
                if (readStats) {
                    auto reading = readStats(connection.data());
                    reports = co_await std::move(reading);
                } else {
                    auto reading = connection->getStats();
                    reports = co_await std::move(reading);
                }
                std::vector<QVariantMap> maps;
                for (const stelvane::voice::StatsReport &r : reports) {
                    QVariantMap m = r.values;
                    // The report holds its type beside the values, so it is merged in to give
                    // musicRelayed() a single map for each report.
                    m.insert(QStringLiteral("type"), r.type);
                    maps.push_back(std::move(m));
                }
                relay = musicRelayed(maps);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(kSourceTopic, QStringLiteral("the path to %1 was not read: %2").arg(to, stelvane::errorText(e)));
        }
        if (!self)
            co_return std::map<QString, LosslessSeen>{};
        // Only a listener that still has this way and connection is told of.
        const auto it = _held.find(to);
        if (it == _held.end() || !it->second.way || !connection || it->second.connection.get() != connection.data())
            continue;
        LosslessWay &way = *it->second.way;
        // If the statistics could not be read or gave no verdict, direct keeps its earlier value.
        if (relay)
            way.direct = !*relay;
        seen[to] = LosslessSeen{way.bytes, way.dropped, way.open, relay};
    }
    co_return seen;
}

QCoro::Task<void> TrackMusicSource::lossless(QString listener, bool on)
{
    // Closes the listener's way; on opens a new one on its connection.
    const auto it = _held.find(listener);
    if (it == _held.end())
        co_return;
    // Closes first even when on is true, so turning it on again for the sole lossless listener
    // stops packing and starts it again.
    _closeWay(it->second);
    if (on && it->second.connection)
        _openWay(listener, it->second);
    co_return;
}

void TrackMusicSource::push(const QByteArray &chunk)
{
    for (auto &[to, held] : _held)
        if (held.way)
            held.way->push(chunk);
}

} // namespace quorvel
