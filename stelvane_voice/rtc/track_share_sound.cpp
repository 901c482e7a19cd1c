/*
 * Sends one audio track to many listeners, each over a peer connection of their own, kept in a map
 * by person. offer() makes the connection and returns its session description; answer() and
 * candidate() then find it by person and do nothing when there is none. Entries leave the map
 * through closeNow(), whether replaced, failed, closed singly or ended together. offer() suspends
 * while the connection works, and meanwhile its entry may be replaced or this object destroyed, so
 * it checks both after each wait.
 */
#include "stelvane_voice/rtc/track_share_sound.h"

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/share_sound.h"

#include "stelvane_base/dev_log.h"

#include <QPointer>

namespace stelvane::voice {

namespace {
constexpr auto kTopic = u"screen sound";
}

TrackShareSound::TrackShareSound(gst::TrackRef track, QObject *parent) : QObject(parent), _track(std::move(track)) {}

TrackShareSound::~TrackShareSound()
{
    _ended = true;
    while (!_connections.empty())
        closeNow(_connections.begin()->first);
}

// The map keeps ownership; the pointer is for use until the person's connection is closed or
// replaced.
gst::PeerConnection *TrackShareSound::connection(const QString &person) const
{
    const auto it = _connections.find(person);
    return it == _connections.end() ? nullptr : it->second.get();
}

void TrackShareSound::closeNow(const QString &person)
{
    auto it = _connections.find(person);
    if (it == _connections.end())
        return;
    // Taken out of the map before it is closed, so connection() no longer finds it and signals
    // raised during closing are ignored by the handlers from offer().
    std::unique_ptr<gst::PeerConnection> c = std::move(it->second);
    _connections.erase(it);
    try {
        RtcMedia::closeConnection(c.get());
    } catch (const std::exception &) {
        logCaught(kTopic, QStringLiteral("the connection to %1 was not closed").arg(person));
    }
    // Its queued callbacks may still be on their way: it goes on a later turn.
    c.release()->deleteLater();
}

// The arguments are taken by value because the coroutine can outlive the caller's own. An old
// connection is closed before the new one is tried, so a failure leaves the person with none.
QCoro::Task<std::optional<QString>> TrackShareSound::offer(QString person, bool relayOnly, QVariantList iceServers)
{
    if (_ended)
        co_return std::nullopt;
    closeNow(person);
    QPointer<TrackShareSound> self(this);
    gst::PeerConnection *c = nullptr;
    try {
        QVariantMap configuration{{QStringLiteral("iceServers"), iceServers},
                                  {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
        if (relayOnly)
            configuration.insert(QStringLiteral("iceTransportPolicy"), QStringLiteral("relay"));
        std::unique_ptr<gst::PeerConnection> made = RtcMedia::make(configuration);
        c = made.get();
        _connections[person] = std::move(made);
        // Tells whether a signal still comes from the current connection. If A was replaced by B,
        // a late signal from A finds B in the map and is dropped.
        const auto mine = [this, person, c] { return connection(person) == c; };
        connect(c, &gst::PeerConnection::iceCandidate, this, [this, person, mine](QVariantMap candidate) {
            // An empty candidate string marks the end of gathering in WebRTC and is not passed on.
            if (mine() && !candidate.value(QStringLiteral("candidate")).toString().isEmpty() && onCandidate)
                onCandidate(person, candidate);
        });
        connect(c, &gst::PeerConnection::connectionStateChanged, this, [this, person, mine](QString state) {
            if (!mine() || !onState)
                return;
            // Other states are folded into one, so "new" and "disconnected" are both reported as
            // "connecting".
            if (state != u"connected" && state != u"failed" && state != u"closed")
                state = QStringLiteral("connecting");
            onState(person, state);
        });
        gst::SendEncoding encoding;
        encoding.active = true;
        // In bits per second, so 256 kbit/s for each listener.
        encoding.maxBitrate = 256000;
        encoding.temporalLayers = 1;
        encoding.scaleResolutionDownBy = 1.0;
        encoding.priority = QStringLiteral("low");
        auto sender = c->addTransceiver(QStringLiteral("audio"), _track, {QStringLiteral("sendonly"), {}, {encoding}});
        RtcMedia::noteConnection(c, sender->senderConnectionId());
        auto making = c->createOffer();
        const QString offer = co_await std::move(making);
        // self is tested first, since connection() reads this object's map. The throw leads to the
        // catch below, which ends in no offer.
        if (!self || connection(person) != c)
            throw gst::MediaError(QStringLiteral("The connection was replaced."));
        const QString raised = shareSoundOpus(offer);
        auto setting = c->setLocalDescription(QStringLiteral("offer"), raised);
        co_await std::move(setting);
        if (!self || connection(person) != c)
            throw gst::MediaError(QStringLiteral("The connection was replaced."));
        // The text returned is the one set as the local description, so both sides work from the
        // same offer.
        co_return raised;
    } catch (const std::exception &e) {
        // Uses just the coroutine's own copies, as this object may be gone by now.
        devLog(kTopic, QStringLiteral("no connection to %1: %2").arg(person, errorText(e)));
    }
    // Only a connection that is still this person's is closed here; a
    // replaced one was closed by whoever replaced it.
    if (self && c && connection(person) == c)
        closeNow(person);
    co_return std::nullopt;
}

QCoro::Task<bool> TrackShareSound::answer(QString person, QString sdp)
{
    gst::PeerConnection *c = connection(person);
    if (!c)
        co_return false;
    try {
        // The answer gets the same treatment as the offer before it is applied.
        auto setting = c->setRemoteDescription(QStringLiteral("answer"), shareSoundOpus(sdp));
        co_await std::move(setting);
        co_return true;
    } catch (const std::exception &e) {
        devLog(kTopic, QStringLiteral("%1's answer not taken: %2").arg(person, errorText(e)));
    }
    co_return false;
}

QCoro::Task<void> TrackShareSound::candidate(QString person, QVariantMap candidate)
{
    gst::PeerConnection *c = connection(person);
    if (!c)
        co_return;
    // Forces the index to an int: "1" becomes 1, and a missing one becomes 0, the first media
    // section.
    candidate.insert(QStringLiteral("sdpMLineIndex"), candidate.value(QStringLiteral("sdpMLineIndex")).toInt());
    try {
        c->addIceCandidate(candidate);
    } catch (const std::exception &) {
        logCaught(kTopic, QStringLiteral("a candidate from %1 was not taken").arg(person));
    }
}

QCoro::Task<void> TrackShareSound::end()
{
    // Set before closing, so that no offer() can add a connection from here on.
    _ended = true;
    while (!_connections.empty())
        closeNow(_connections.begin()->first);
    co_return;
}

// Ends one listener's connection and leaves the sharing running; a later offer() can connect the
// person again.
QCoro::Task<void> TrackShareSound::close(QString person)
{
    closeNow(person);
    co_return;
}

} // namespace stelvane::voice
