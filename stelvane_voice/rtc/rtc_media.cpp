/*
 * Runs the media of a group call. RtcMedia holds the microphone, camera, screen share and one
 * RtcPeer per person; each RtcPeer holds the connection to that person, exchanges descriptions and
 * candidates over it and reports link states, tracks and views back to be published. Those reports
 * count only while the peer is the one registered for its person, so a replaced one can't disturb
 * its successor. A new microphone, camera or screen reaches the peers by swapping tracks on
 * existing transceivers, without a new offer. A separate loopback pair, the meter, carries the own
 * microphone for level reading.
 */
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/sdp_check.h"
#include "stelvane_voice/gst/sdp_lines.h"
#include "stelvane_voice/media/highest_opus.h"
#include "stelvane_voice/rtc/level_reader.h"
#include "stelvane_voice/rtc/track_share_sound.h"
#include "stelvane_voice/voice_fx.h"
#include "stelvane_voice/gst/voice_fx_native.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QUuid>

#include <algorithm>
#include <atomic>

namespace stelvane::voice {

namespace {

// Counts connections across the whole process, starting at 1. A renewed connection takes a new
// number, which keeps its log lines, view id and voice track entry apart from the old one's.
std::atomic<qint64> g_identity{0};
// The native id of each live connection ("rtc connection").
QHash<gst::PeerConnection *, QString> &connectionIds()
{
    // Keyed by plain pointer, so closeConnection() has to take the entry out: a later connection
    // at the same address would otherwise find a stale id.
    static QHash<gst::PeerConnection *, QString> ids;
    return ids;
}

// An ICE server entry may carry one url as a string or several as a list; both come out as a list.
// A value that is absent gives one empty string, which fails the prefix tests of the callers.
QStringList urlsOf(const QVariant &urls)
{
    if (urls.typeId() == QMetaType::QVariantList || urls.typeId() == QMetaType::QStringList)
        return urls.toStringList();
    return {urls.toString()};
}

// A null track, as on a sender with nothing to send, gives an empty kind that matches neither
// audio nor video.
QString kindOf(const gst::TrackRef &t) { return t ? t->kind() : QString(); }

// What a call's far side may describe: sound and pictures, a few sections.
const gst::sdp::ShapeRules &callShape()
{
    static const gst::sdp::ShapeRules rules{RtcPeer::kMaxSections, {QStringLiteral("audio"), QStringLiteral("video")}};
    return rules;
}

// In section order, which takeAnswer() relies on when it compares an answer with the offer.
QStringList midsOf(const QString &sdpText)
{
    QStringList out;
    const int n = gst::sdp::mediaCount(sdpText);
    for (int i = 0; i < n; ++i)
        out << gst::sdp::midOf(sdpText, i);
    return out;
}

// Marks a peer busy with a description for the life of one step.
class Describing {
public:
    explicit Describing(bool &flag, QObject *owner) : _flag(flag), _owner(owner) { _flag = true; }
    // The flag lives inside the owner. A coroutine can end after the peer was deleted, and writing
    // through the reference then would touch freed memory, so the guarded pointer is asked first.
    ~Describing()
    {
        if (_owner)
            _flag = false;
    }
    Describing(const Describing &) = delete;
    Describing &operator=(const Describing &) = delete;

private:
    bool &_flag;
    QPointer<QObject> _owner;
};

} // namespace

// ---- RtcPeer ----

RtcPeer::RtcPeer(RtcMedia *media, QString person, CandidateAction onCandidate, FailAction onFail, bool relayOnly)
    : _media(media), _person(std::move(person)), _onCandidate(std::move(onCandidate)), _onFail(std::move(onFail)),
      _relayOnly(relayOnly), _identity(++g_identity)
{
}

RtcPeer::~RtcPeer()
{
    if (_pc)
        RtcMedia::closeConnection(_pc.get());
}

// True while RtcMedia still lists this very peer for the person. It turns false once gone() has
// removed it, and also when the media itself is gone, so a true answer means that _media may be
// used.
bool RtcPeer::current() const { return _media && _media->peer(_person) == this; }

// Makes the connection on first use, and again after renew() has taken the old one out.
gst::PeerConnection *RtcPeer::pc()
{
    if (!_pc)
        make();
    return _pc.get();
}

void RtcPeer::make()
{
    QVariantMap configuration{{QStringLiteral("iceServers"), _media ? _media->iceServers() : QVariantList{}},
                              {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
    if (_relayOnly)
        configuration.insert(QStringLiteral("iceTransportPolicy"), QStringLiteral("relay"));
    // RtcMedia::make() also filters the servers when the policy is "relay", so the TURN rule need
    // not be repeated here.
    _pc = RtcMedia::make(configuration);
    gst::PeerConnection *c = _pc.get();
    connect(c, &gst::PeerConnection::iceCandidate, this, [this](QVariantMap candidate) {
        if (!candidate.value(QStringLiteral("candidate")).toString().isEmpty() && _onCandidate)
            _onCandidate(candidate);
    });
    connect(c, &gst::PeerConnection::connectionStateChanged, this, &RtcPeer::connectionState);
    connect(c, &gst::PeerConnection::trackAdded, this, [this, c](gst::TrackRef track, QStringList) {
        RtcMedia::noteConnection(c, track->peerConnectionId());
        // Handled at once, in arrival order: the adaptor delivers one by one.
        try {
            took(track);
        } catch (const std::exception &e) {
            devLog(u"rtc", QStringLiteral("track from %1 not shown: %2").arg(_person, errorText(e)));
        }
    });
}

// Runs on every tick of the media watch. Sound is judged by the packet count alone: any change
// restarts the quiet time. If the count stands at 500 when now is 1000 and is still 500
// kMediaTimeoutMs later, the media is marked gone and the link shows as reconnecting, although the
// connection may still say connected. A count that never rose above 0 is not treated as lost
// sound.
void RtcPeer::watchMedia(qint64 now)
{
    if (!_pc || !_everConnected || !current())
        return;
    const qint64 n = _pc->receivedSoundPackets();
    if (n != _packets || !_packetsWatched) {
        // The first look only sets the baseline; it is not news that sound has come back.
        const bool first = !_packetsWatched;
        _packetsWatched = true;
        _packets = n;
        _packetsAt = now;
        if (!first && _mediaGone) {
            devLog(u"rtc",
                   QStringLiteral("sound from %1 comes again on connection %2").arg(_person.left(8)).arg(_identity));
            _mediaGone = false;
            // Shown as connected only if the connection says so too. Otherwise its next state
            // change decides what is shown.
            if (_pc->connectionState() == u"connected")
                _media->setLinkState(_person, PeerLink::connected);
        }
        return;
    }
    if (!_mediaGone && _packets > 0 && now - _packetsAt >= RtcMedia::kMediaTimeoutMs) {
        _mediaGone = true;
        devLog(u"rtc", QStringLiteral("no sound from %1 on connection %2 for %3 ms")
                           .arg(_person.left(8))
                           .arg(_identity)
                           .arg(now - _packetsAt));
        // A link that already shows connecting, reconnecting or failed is left as it is.
        const std::optional<PeerLink> shown = _media->link(_person);
        if (shown == PeerLink::connected || shown == PeerLink::poor)
            _media->setLinkState(_person, PeerLink::reconnecting);
    }
}

// Milliseconds since the packet count last changed, told only once watchMedia() has marked the
// media gone and while the connection still claims to be connected. A dropped connection gives
// nothing here, since its state already tells.
std::optional<qint64> RtcPeer::quietFor(qint64 now) const
{
    if (!_mediaGone || !_pc || _pc->connectionState() != u"connected")
        return std::nullopt;
    return now - _packetsAt;
}

// Like quietFor(), but it does not wait for the timeout: it counts from the first tick of the
// watch, and so also covers a connection on which no sound packet has come yet.
std::optional<qint64> RtcPeer::silentFor(qint64 now) const
{
    if (!_packetsWatched || !_pc || _pc->connectionState() != u"connected")
        return std::nullopt;
    return now - _packetsAt;
}

void RtcPeer::connectionState(const QString &state)
{
    devLog(u"rtc", QStringLiteral("connection %1 to %2 is %3%4")
                       .arg(_identity)
                       .arg(_person.left(8), state, current() ? QString() : QStringLiteral(" (replaced)")));
    if (state == u"connected") {
        // Recorded for a replaced peer as well, since fail() does nothing once a connection has
        // been up.
        _everConnected = true;
        if (_connectWatch)
            _connectWatch->stop();
    }
    if (!current())
        return;
    if (state == u"new" || state == u"connecting")
        _media->setLinkState(_person, PeerLink::connecting);
    else if (state == u"connected") {
        // The connection can return to connected while its sound is still absent. The link then
        // stays reconnecting until watchMedia() sees the count move.
        _media->setLinkState(_person, _mediaGone ? PeerLink::reconnecting : PeerLink::connected);
        // With this connection up, the older quiet one is no longer needed as a way back.
        _media->dropAside(_person, u"a newer connection connected");
    }
    else if (state == u"disconnected")
        _media->setLinkState(_person, PeerLink::reconnecting);
    else if (state == u"failed")
        _media->setLinkState(_person, PeerLink::failed);
    // Asked again, because the link state set above was signalled and a listener may have changed
    // the peers.
    if ((state == u"failed" || state == u"closed") && current()) {
        // Copied out first: fail() runs the owner's callback, which may destroy this peer. For a
        // link that had been up before, fail() returns at once and the peer is simply removed by
        // gone().
        QPointer<RtcMedia> media = _media;
        const QString person = _person;
        if (state == u"failed")
            fail();
        // The failure handling may already have closed this peer and made
        // a new one for the person: that one stays.
        if (media && media->peer(person) == this)
            media->gone(person);
    }
}

// Called before an offer or answer is made. It runs the current servers through the same filter as
// RtcMedia::make(); an empty result means that no turn: or turns: url is left. Peers that may
// connect directly return at once.
void RtcPeer::needsTurn()
{
    if (!_relayOnly || (_media && !RtcMedia::relayedOnlyBy({{QStringLiteral("iceServers"), _media->iceServers()},
                                                          {QStringLiteral("iceTransportPolicy"), QStringLiteral("relay")}})
                                        .value(QStringLiteral("iceServers")).toList().isEmpty()))
        return;
    // Relayed only, and no TURN server to relay through: it can't connect,
    // which shows at once instead of after the connect watch.
    devLog(u"rtc", QStringLiteral("no TURN server for a link that must be relayed"));
    fail();
    throw gst::MediaError(QStringLiteral("There is no TURN server to reach %1 through.").arg(_person));
}

// Builds the first description of a connection this side starts. addOwn() comes before
// createOffer(), since the offer describes the transceivers that exist at that moment.
QCoro::Task<QString> RtcPeer::makeOffer()
{
    needsTurn();
    QPointer<RtcPeer> self(this);
    gst::PeerConnection *c = pc();
    addOwn();
    QString offer = co_await c->createOffer();
    // The peer can be closed or deleted during a wait, so self is tested before any member is
    // read. The same check follows the next wait.
    if (!self || !self->_media || self->_failed)
        throw gst::MediaError(QStringLiteral("The call connection was closed."));
    const VoiceSettings &s = _media->settings;
    // The offer gets the audio bitrate and stereo choice of the settings. The rewritten text is
    // what is set locally and what is sent, so both ends work from the same description.
    const QString rewritten = highestOpus(offer, s.audioKbps(), true, s.audioStereo());
    co_await c->setLocalDescription(QStringLiteral("offer"), rewritten);
    if (!self || self->_failed)
        throw gst::MediaError(QStringLiteral("The call connection was closed."));
    highest();
    co_return rewritten;
}

// Replaces the connection but keeps the peer object, its callbacks and its place in the list. All
// that was learnt from the old description is reset, and takeOffer() then makes the new connection
// through pc().
void RtcPeer::renew()
{
    devLog(u"rtc", QStringLiteral("connection %1 to %2 gives way to a new one for the far side's offer")
                       .arg(_identity)
                       .arg(_person.left(8)));
    if (_connectWatch)
        _connectWatch->stop();
    letGo(std::move(_pc));
    gst::StreamRef view = std::move(_view);
    _view.reset();
    // Remembered so that late candidates for the old description are dropped instead of waiting
    // for one that won't come.
    if (_remoteShape && !_remoteShape->ufrag.isEmpty())
        _pastUfrags.insert(_remoteShape->ufrag);
    // Candidates that named their description wait for it; the rest
    // belonged to the connection that goes.
    for (QVariantMap &c : _pendingCandidates)
        if (!ufragOf(c).isEmpty())
            holdAhead(std::move(c));
    _pendingCandidates.clear();
    _heardAudio.clear();
    _remoteSet = false;
    _remoteShape.reset();
    _everConnected = false;
    _packets = 0;
    _packetsWatched = false;
    _mediaGone = false;
    _identity = ++g_identity;
    ++_renewals;
    // The published view and voice track are withdrawn before the view is stopped below, so no
    // listener is left showing a stopped stream.
    if (current())
        _media->forgetMedia(_person);
    if (view)
        RtcMedia::dispose(view);
}

// Decides what becomes of a connection this peer gives up. One that still says connected although
// its sound stopped is kept aside, since its path may recover. Its signals to this peer are cut
// first; otherwise its state changes would be read as those of the successor. The rest are closed,
// and destroyed when the pointer leaves scope.
void RtcPeer::letGo(std::unique_ptr<gst::PeerConnection> connection)
{
    if (!connection)
        return;
    if (_media && _mediaGone && connection->connectionState() == u"connected") {
        QObject::disconnect(connection.get(), nullptr, this, nullptr);
        _media->setAside(_person, std::move(connection));
        return;
    }
    RtcMedia::closeConnection(connection.get());
}

// Answers an offer from the far side. The offer is checked first; the same session continues on
// the connection in place, and another one goes through renew(). Then come the remote description,
// the own tracks, the answer and the local description, in that order.
QCoro::Task<QString> RtcPeer::takeOffer(QString sdp)
{
    // One description at a time: each step waits, and a second offer or answer in between would
    // mix its steps with these.
    if (_describing)
        throw gst::MediaError(QStringLiteral("A description from %1 is still being taken.").arg(_person));
    if (_failed)
        throw gst::MediaError(QStringLiteral("The call connection was closed."));
    needsTurn();
    // Checked before webrtcbin sees any of it.
    const gst::sdp::Shape shape = gst::sdp::checkedShape(sdp, callShape());
    // Another session (new ICE credentials, other sections) or an offer
    // crossing the connection's own: a connection of its own.
    if (_pc && (_remoteShape ? !gst::sdp::sameSession(*_remoteShape, shape) : !_pc->localDescription().isEmpty()))
        renew();
    QPointer<RtcPeer> self(this);
    const Describing busy(_describing, this);
    gst::PeerConnection *c = pc();
    // webrtcbin pairs the offer's sections with transceivers it already has.
    addOwn();
    co_await c->setRemoteDescription(QStringLiteral("offer"), sdp);
    // close() may have moved the connection out during the wait, so c is compared with the one in
    // place before it is used again.
    if (!self || self->_failed || self->_pc.get() != c)
        throw gst::MediaError(QStringLiteral("The call connection was closed."));
    _remoteShape = shape;
    // The remote description is in place, so held candidates can go in now, without waiting for
    // the answer.
    settled();
    // Before createAnswer(), because the answer announces the directions and tracks the
    // transceivers have at that point.
    fillOwn();
    QString answer = co_await c->createAnswer();
    if (!self || !self->_media || self->_failed || self->_pc.get() != c)
        throw gst::MediaError(QStringLiteral("The call connection was closed."));
    const VoiceSettings &s = _media->settings;
    const QString rewritten = highestOpus(answer, s.audioKbps(), true, s.audioStereo());
    co_await c->setLocalDescription(QStringLiteral("answer"), rewritten);
    if (!self || self->_failed)
        throw gst::MediaError(QStringLiteral("The call connection was closed."));
    highest();
    co_return rewritten;
}

// Completes an offer made by makeOffer(). Without a local description there is nothing to answer,
// and the call throws.
QCoro::Task<void> RtcPeer::takeAnswer(QString sdp)
{
    if (_describing)
        throw gst::MediaError(QStringLiteral("A description from %1 is still being taken.").arg(_person));
    const gst::sdp::Shape shape = gst::sdp::checkedShape(sdp, callShape());
    gst::PeerConnection *c = pc();
    // An answer names the offer's own sections, in order.
    if (c->localDescription().isEmpty() || shape.mids != midsOf(c->localDescription()))
        throw gst::MediaError(QStringLiteral("The answer from %1 does not fit the offer.").arg(_person));
    QPointer<RtcPeer> self(this);
    const Describing busy(_describing, this);
    co_await c->setRemoteDescription(QStringLiteral("answer"), sdp);
    // A peer closed during the wait returns quietly here; there is no result to hand back as in
    // takeOffer().
    if (self && !self->_failed && self->_pc.get() == c) {
        _remoteShape = shape;
        settled();
    }
}

// Runs once a remote description is in place: from now on addCandidate() can pass candidates on
// directly, the connect watch runs, and everything held so far is sorted by the description it
// names.
void RtcPeer::settled()
{
    _remoteSet = true;
    // A watch that is already running is not restarted, so further descriptions can't stretch the
    // time allowed. A connection that has been up once needs no watch.
    if (!_everConnected && !(_connectWatch && _connectWatch->isActive())) {
        if (!_connectWatch) {
            _connectWatch = Clock::instance().createTimer(this);
            _connectWatch->setSingleShot(true);
            connect(_connectWatch, &Timer::timeout, this, [this] { fail(); });
        }
        _connectWatch->start(RtcMedia::kConnectWatchMs);
    }
    std::vector<QVariantMap> held;
    // Both lists are emptied into locals first, because the loop below may put candidates back
    // through holdAhead().
    held.swap(_pendingCandidates);
    std::vector<QVariantMap> ahead;
    ahead.swap(_aheadCandidates);
    for (QVariantMap &c : ahead)
        if (!_pastUfrags.contains(ufragOf(c)))
            held.push_back(std::move(c));
    const QString ufrag = _remoteShape ? _remoteShape->ufrag : QString();
    for (const QVariantMap &c : held) {
        // With fragment "b" in place and "a" in the past, a candidate naming "a" is dropped, one
        // naming "b" or nothing is added, and one naming "c" waits for a later description.
        const QString theirs = ufragOf(c);
        if (!theirs.isEmpty() && !ufrag.isEmpty() && theirs != ufrag) {
            if (!_pastUfrags.contains(theirs))
                holdAhead(c);
            continue;
        }
        try {
            _pc->addIceCandidate(c);
        } catch (const std::exception &) {
            logCaught(u"rtc", QStringLiteral("a held candidate from %1 was not taken").arg(_person));
        }
    }
}

// Sorts one arriving candidate by the same rule as settled(). Before a remote description is in
// place it goes to the pending list, unless it names a fragment already in the past.
void RtcPeer::addCandidate(const QVariantMap &candidate)
{
    if (_failed)
        return;
    const QString theirs = ufragOf(candidate);
    if (!theirs.isEmpty()) {
        // One for a description already replaced is no use to the next.
        if (_pastUfrags.contains(theirs))
            return;
        // One for a newer description than the one in place waits for it.
        if (_remoteSet && _remoteShape && !_remoteShape->ufrag.isEmpty() && theirs != _remoteShape->ufrag) {
            holdAhead(candidate);
            return;
        }
    }
    if (_remoteSet)
        pc()->addIceCandidate(candidate);
    else
        _pendingCandidates.push_back(candidate);
}

// Empty when the candidate does not name its description; it is then taken to belong to the one in
// place.
QString RtcPeer::ufragOf(const QVariantMap &candidate)
{
    return candidate.value(QStringLiteral("usernameFragment")).toString();
}

// The far side decides how many candidates it sends, so the list is bounded. Once kMostAhead wait,
// the new one is dropped and those already held stay.
void RtcPeer::holdAhead(QVariantMap candidate)
{
    if (_aheadCandidates.size() >= kMostAhead) {
        devLog(u"rtc", QStringLiteral("a candidate from %1 for a later description was dropped: too many wait").arg(_person));
        return;
    }
    _aheadCandidates.push_back(std::move(candidate));
}

// Adds one audio and one video section, in that order, and does nothing on a connection that
// already has transceivers. A section is added even without a microphone or picture: its sender
// starts with a null track, and one can be put in later by replaceTrack() without another offer.
void RtcPeer::addOwn()
{
    gst::PeerConnection *c = pc();
    if (!c->transceivers().empty())
        return;
    const gst::StreamRef mic = _media->_mic;
    const gst::TrackRef voice = mic ? mic->first(QStringLiteral("audio")) : nullptr;
    const QStringList streams = mic ? QStringList{mic->id} : QStringList{};
    auto audio = c->addTransceiver(QStringLiteral("audio"), voice, {QStringLiteral("sendrecv"), streams, {}});
    RtcMedia::noteConnection(c, audio->senderConnectionId());
    // The limits for the picture depend on how many people are in the call; retune() works them
    // out again when that number changes.
    const int n = _media->peerCount();
    const SendLimits limits = _media->settings.sendTo(n, videoFor(n));
    gst::SendEncoding encoding;
    encoding.maxBitrate = limits.bitrate;
    encoding.maxFramerate = 30;
    encoding.temporalLayers = 1;
    encoding.scaleResolutionDownBy = limits.scale;
    encoding.priority = QStringLiteral("low");
    c->addTransceiver(QStringLiteral("video"), _media->picture(), {QStringLiteral("sendrecv"), streams, {encoding}});
}

// Puts the current microphone and picture into the transceivers, including those that the far
// side's offer brought about. Transceivers of another kind are left alone.
void RtcPeer::fillOwn()
{
    for (const auto &t : pc()->transceivers()) {
        if (t->kind() == u"audio") {
            const gst::StreamRef mic = _media->_mic;
            t->replaceTrack(mic ? mic->first(QStringLiteral("audio")) : nullptr);
        } else if (t->kind() == u"video") {
            t->replaceTrack(_media->picture());
        } else {
            continue;
        }
        // A transceiver created by a remote offer starts out receiving only. Without this the
        // answer would not announce that this side sends too.
        t->setDirection(QStringLiteral("sendrecv"));
    }
}

// Takes a received track. Sound is remembered even by a replaced peer, but only the current one
// applies the volume and publishes the track.
void RtcPeer::took(const gst::TrackRef &track)
{
    if (track->kind() == u"audio") {
        devLog(u"rtc", QStringLiteral("connection %1 to %2 receives their sound%3")
                           .arg(_identity)
                           .arg(_person.left(8), current() ? QString() : QStringLiteral(" (replaced)")));
        const bool known = std::any_of(_heardAudio.begin(), _heardAudio.end(),
                                       [&](const gst::TrackRef &t) { return t->id() == track->id(); });
        if (!known)
            _heardAudio.push_back(track);
        if (current()) {
            _media->apply(_person);
            // The map is copied, changed and put back as a whole. The entry carries the connection
            // number beside the track id, so a renewed connection gives a new entry.
            VoiceTracks next = _media->_voiceTracks;
            next.insert(_person, VoiceTrack{_identity, track->id()});
            _media->_voiceTracks = next;
            Q_EMIT _media->voiceTracksChanged();
        }
        return;
    }
    if (track->kind() != u"video")
        return;
    // The same video track announced again changes nothing and raises no signal.
    if (_view && _view->first(QStringLiteral("video")) && _view->first(QStringLiteral("video"))->id() == track->id())
        return;
    if (!_view) {
        _view = std::make_shared<gst::MediaStream>();
        _view->id = QStringLiteral("quorvel-view-%1-%2").arg(_person).arg(_identity);
    } else {
        // A view holds one picture: the earlier video track makes way for the new one, while the
        // stream object and its id stay.
        auto &tracks = _view->tracks;
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [](const gst::TrackRef &t) { return kindOf(t) == u"video"; }),
                     tracks.end());
    }
    _view->tracks.push_back(track);
    if (current())
        _media->heard(_person, _view);
}

// For connections that never came up: the connect watch, a failed state and needsTurn() lead here.
// A link lost after it had been connected is not reported this way.
void RtcPeer::fail()
{
    if (_failed || _everConnected)
        return;
    devLog(u"rtc", QStringLiteral("connection %1 to %2 failed to connect").arg(_identity).arg(_person.left(8)));
    // Set before the signal and the callback below, so a second call returns at once and the owner
    // hears of the failure one time.
    _failed = true;
    if (current())
        _media->setLinkState(_person, PeerLink::failed);
    if (_connectWatch)
        _connectWatch->stop();
    // Last, because the owner may destroy this peer in answer to it.
    if (_onFail)
        _onFail();
}

QCoro::Task<void> RtcPeer::close()
{
    if (_connectWatch)
        _connectWatch->stop();
    // Offers and answers that are waiting see this and give up, and fail() has no effect from here
    // on.
    _failed = true;
    std::unique_ptr<gst::PeerConnection> c = std::move(_pc);
    gst::StreamRef view = std::move(_view);
    _view.reset();
    // The peer leaves the list before its connection is let go, so state changes raised by the
    // closing are no longer published.
    if (current())
        _media->gone(_person);
    letGo(std::move(c));
    if (view)
        RtcMedia::dispose(view);
    co_return;
}

// Swaps the picture on the video senders without a new offer; a null track stops it. The limits
// are set anew afterwards, since a shared screen and a camera are sent differently.
QCoro::Task<void> RtcPeer::showCamera(gst::TrackRef track)
{
    gst::PeerConnection *c = pc();
    for (const auto &t : c->transceivers())
        if (t->kind() == u"video")
            t->replaceTrack(track);
    highest();
    co_return;
}

// Sets bitrate, scale and degradation for each sender from the settings and the number of peers.
// It runs again whenever one of these or the picture's source may have changed.
void RtcPeer::highest()
{
    if (!_pc || !_media)
        return;
    const int n = _media->peerCount();
    const SendLimits limits = _media->settings.sendTo(n, videoFor(n));
    const bool sharing = bool(_media->_screen);
    for (const auto &t : _pc->transceivers()) {
        gst::SendParameters p = t->parameters();
        // A sender without encodings has nothing to set yet; a later call reaches it.
        if (p.encodings.empty())
            continue;
        const QString kind = kindOf(t->senderTrack());
        const bool screen = kind == u"video" && sharing;
        for (gst::SendEncoding &e : p.encodings) {
            if (kind == u"audio") {
                // The setting is in kilobits and the sender wants bits: 96 becomes 96000.
                e.maxBitrate = qint64(_media->settings.audioKbps()) * 1000;
            } else if (screen) {
                // A shared screen gets at least 2.5 Mbit/s even when the limit for this many
                // people is lower.
                e.maxBitrate = std::max<qint64>(limits.bitrate, 2'500'000);
                const double h = _media->_screenHeight.value_or(0);
                // Screens are sent at no more than 1080 lines: a height of 2160 gives a scale of
                // 2, while 1080, 720 or an unknown height gives 1.
                e.scaleResolutionDownBy = h > 1080 ? h / 1080.0 : 1.0;
            } else {
                e.maxBitrate = limits.bitrate;
                if (kind == u"video")
                    e.scaleResolutionDownBy = limits.scale;
            }
        }
        if (kind == u"video")
            p.degradationPreference = screen ? QStringLiteral("maintain-resolution") : QStringLiteral("balanced");
        try {
            t->setParameters(p);
        } catch (const std::exception &) {
            logCaught(u"rtc", QStringLiteral("send parameters for %1 not set").arg(_person));
        }
    }
}

// ---- RtcMedia ----

RtcMedia::RtcMedia(VoiceSettings s, RelayHook relay, std::function<bool()> keepsMicMuted, bool light, QObject *parent)
    : RtcMedia(nullptr, std::move(s), std::move(relay), std::move(keepsMicMuted), light, parent)
{
}

// A null device source is replaced by a default one, and an absent mute question by one that says
// no, so both can be used later without a test.
RtcMedia::RtcMedia(std::shared_ptr<SoundDevices> devices, VoiceSettings s, RelayHook relay,
                   std::function<bool()> keepsMicMuted, bool light, QObject *parent)
    : QObject(parent), settings(std::move(s)), _devices(devices ? std::move(devices) : std::make_shared<SoundDevices>()),
      _relay(std::move(relay)),
      _keepsMicMuted(keepsMicMuted ? std::move(keepsMicMuted) : [] { return false; }), _light(light),
      _native(std::make_unique<VoiceFxLevels>()), _reader(std::make_unique<LevelReader>(*this, *_native))
{
    connect(_reader.get(), &LevelReader::micHeardChanged, this, &RtcMedia::micHeardChanged);
    connect(this, &RtcMedia::voiceTracksChanged, this, [this] {
        _reader->setVoiceTracks(_voiceTracks);
        // The reader is passed as a parameter and not captured: the closure is destroyed as soon
        // as this call returns, while the coroutine may still be waiting. Parameters are copied
        // into its own frame.
        [](QPointer<LevelReader> reader) -> QCoro::Task<void> {
            try {
                co_await reader->syncTaps();
            } catch (const std::exception &e) {
                devLog(u"rtc", QStringLiteral("voice taps not kept in line: ") + errorText(e));
            }
        }(_reader.get());
    });
}

RtcMedia::~RtcMedia()
{
    // The order matters. Closing the meter uses the reader, so the reader goes after it; and the
    // reader goes before the peers whose connections it reads.
    closeMeter();
    _reader.reset();
    endScreenSound();
    // Deleted at once, since there is no later event loop turn to rely on; each peer's destructor
    // closes its connection.
    for (auto &[person, peer] : _peers)
        delete peer;
    _peers.clear();
    for (auto &[person, aside] : _aside)
        closeConnection(aside.connection.get());
    _aside.clear();
    // Needs the microphone track, so it comes before the streams are stopped.
    releaseVoiceFx();
    for (const gst::StreamRef &s : {_mic, _cam, _screen})
        if (s)
            s->stopAll();
}

// Takes the voice processing off the current microphone. It has to run while _mic still names the
// track that was attached, so setInput() calls it ahead of the swap.
void RtcMedia::releaseVoiceFx()
{
    if (_mic && _devices && _devices->voiceFx)
        if (auto local = std::dynamic_pointer_cast<gst::LocalTrack>(_mic->first(QStringLiteral("audio"))))
            _devices->voiceFx->detach(local);
}

bool RtcMedia::hasRelay() const { return _relay && _relay().has_value(); }

// The relay is asked anew each time, so a connection uses the entry that holds when it is made.
// STUN urls come first and the relay entry last; without a relay the list is empty.
QVariantList RtcMedia::iceServers() const
{
    const std::optional<QVariantMap> entry = _relay ? _relay() : std::nullopt;
    QVariantList out = stunBeside(entry);
    if (entry)
        out << *entry;
    return out;
}

// Derives STUN urls from the relay's TURN urls. "turn:relay:3478?transport=udp" loses its scheme
// and its query and becomes "stun:relay:3478"; a second url that differs only in transport gives
// the same text and is added once. Urls starting with "turns:" are passed over.
QVariantList RtcMedia::stunBeside(const std::optional<QVariantMap> &entry)
{
    const QStringList urls = entry ? urlsOf(entry->value(QStringLiteral("urls"))) : QStringList{};
    QStringList stun;
    for (const QString &url : urls) {
        if (!url.startsWith(u"turn:"))
            continue;
        const QString rest = url.mid(5).section(u'?', 0, 0);
        if (rest.isEmpty())
            continue;
        const QString s = QStringLiteral("stun:") + rest;
        if (!stun.contains(s))
            stun << s;
    }
    if (stun.isEmpty())
        return {};
    return {QVariantMap{{QStringLiteral("urls"), stun}}};
}

// Under the relay policy only turn: and turns: urls are kept. An entry with both kinds keeps its
// TURN urls together with its other fields, and one with none left is dropped whole, as is an
// entry that is not a map. Under any other policy the configuration comes back unchanged.
QVariantMap RtcMedia::relayedOnlyBy(const QVariantMap &configuration)
{
    if (configuration.value(QStringLiteral("iceTransportPolicy")).toString() != u"relay")
        return configuration;
    QVariantList servers;
    for (const QVariant &server : configuration.value(QStringLiteral("iceServers")).toList()) {
        if (server.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap map = server.toMap();
        QStringList turn;
        for (const QString &url : urlsOf(map.value(QStringLiteral("urls"))))
            if (url.startsWith(u"turn:") || url.startsWith(u"turns:"))
                turn << url;
        if (turn.isEmpty())
            continue;
        map.insert(QStringLiteral("urls"), turn);
        servers << map;
    }
    QVariantMap out = configuration;
    out.insert(QStringLiteral("iceServers"), servers);
    return out;
}

// Peers, the music ear and the meter make their connections here, which puts them all under the
// relay filter.
std::unique_ptr<gst::PeerConnection> RtcMedia::make(const QVariantMap &configuration)
{
    return std::make_unique<gst::PeerConnection>(relayedOnlyBy(configuration));
}

// Closes but does not delete; the caller still owns the object. The id is taken out of the table,
// so a second call for the same connection skips the side stream.
void RtcMedia::closeConnection(gst::PeerConnection *connection)
{
    // The native side lets go of its side stream while the connection it
    // reads is still open.
    const QString id = connectionIds().take(connection);
    if (!id.isEmpty() && VoiceFx::offers(QStringLiteral("aside"))) {
        auto closing = VoiceFx::closeAside(id);
        Q_UNUSED(closing);
    }
    connection->close();
}

// The id is learnt from a track or a sender and may be reported many times. The first one that
// isn't empty is kept.
void RtcMedia::noteConnection(gst::PeerConnection *connection, const QString &nativeId)
{
    if (!connectionIds().contains(connection) && !nativeId.isEmpty())
        connectionIds().insert(connection, nativeId);
}

QString RtcMedia::connectionIdOf(gst::PeerConnection *connection) { return connectionIds().value(connection); }

// Handed out by reference so that another function can be put in its place. The default does
// nothing.
std::function<void(const QString &)> &RtcMedia::muteMode()
{
    static std::function<void(const QString &)> hook = [](const QString &) {};
    return hook;
}

namespace {
bool g_muteModeUntold = true;
}

// Both start() and stop() call this, and the first call in the process is the one that tells. The
// flag falls before the mode is told, so a failure is logged and not tried again.
void RtcMedia::keepMic()
{
    if (!g_muteModeUntold)
        return;
    g_muteModeUntold = false;
    tellMuteMode(QStringLiteral("voiceProcessing"));
}

void RtcMedia::tellMuteMode(const QString &mode)
{
    try {
        if (muteMode())
            muteMode()(mode);
    } catch (const std::exception &e) {
        devLog(u"rtc", QStringLiteral("microphone mute mode %1 not set: %2").arg(mode, errorText(e)));
    }
}

// The music setting overrides two others: with echo and music both on, echo cancellation is still
// asked for as false, and likewise the automatic gain. Noise suppression is asked of the capture
// only when noiseOn() settles on "webrtc". Without a chosen input no device is named.
QVariantMap RtcMedia::micAsked() const
{
    QVariantMap audio{{QStringLiteral("echoCancellation"), settings.echo && !settings.music},
                      {QStringLiteral("noiseSuppression"), noiseOn(settings, [](const QString &mode) { return VoiceFx::offers(mode); }) == u"webrtc"},
                      {QStringLiteral("autoGainControl"), settings.gain && !settings.music}};
    if (!settings.input.isEmpty())
        audio.insert(QStringLiteral("deviceId"), settings.input);
    return audio;
}

// Moves the call to another microphone while it runs. The new device is opened before the old one
// is given up, so if opening throws, the old one goes on working.
QCoro::Task<void> RtcMedia::setInput(QString id, QString name)
{
    settings.input = id;
    settings.inputName = id.isEmpty() ? QString() : name;
    if (!_mic)
        co_return; // the next start opens the one chosen
    QPointer<RtcMedia> self(this);
    // Read now and put on the new track below; otherwise switching devices would unmute someone
    // who is muted.
    const bool muted = micMuted();
    auto opening = _devices->open({{QStringLiteral("audio"), micAsked()}, {QStringLiteral("video"), false}});
    gst::StreamRef fresh = co_await std::move(opening);
    // The call may have stopped while the device was opening. The fresh microphone is then stopped
    // here, as nobody else holds it.
    if (!self || !_mic) {
        fresh->stopAll();
        co_return;
    }
    releaseVoiceFx();
    gst::StreamRef old = std::exchange(_mic, fresh);
    _reader->meterSourceChanged();
    if (_devices->voiceFx)
        if (auto local = std::dynamic_pointer_cast<gst::LocalTrack>(fresh->first(QStringLiteral("audio"))))
            _devices->voiceFx->attach(local);
    setMuted(muted);
    const gst::TrackRef voice = fresh->first(QStringLiteral("audio"));
    for (const auto &[person, peer] : _peers) {
        gst::PeerConnection *c = peer ? peer->connection() : nullptr;
        if (!c)
            continue;
        for (const auto &t : c->transceivers())
            if (t->kind() == u"audio")
                t->replaceTrack(voice);
    }
    if (_meterSender)
        _meterSender->replaceTrack(voice);
    // Stopped last, when the peers and the meter already send the new track.
    dispose(old);
}

// Moves a running camera to another device. With the camera off, or with a move already under way,
// the choice is only stored.
QCoro::Task<void> RtcMedia::setCamera(QString id, QString name)
{
    settings.camera = id;
    settings.cameraName = id.isEmpty() ? QString() : name;
    if (!_cam || _cameraMoving)
        co_return;
    QPointer<RtcMedia> self(this);
    _cameraMoving = true;
    gst::StreamRef before = _cam; // a camera turned off meanwhile stays off
    gst::StreamRef fresh;
    std::exception_ptr failed;
    // The first try opens the new device while the old one still runs. If that fails the old one
    // is released and a second try follows; if that fails too, the last error is thrown to the
    // caller after the peers have been updated.
    for (int attempt = 0; attempt < 2 && !fresh; ++attempt) {
        try {
            auto finding = useCamera();
            const QString device = co_await std::move(finding);
            if (!self)
                co_return;
            auto opening = _devices->open({{QStringLiteral("audio"), false}, {QStringLiteral("video"), videoAsked(device)}});
            fresh = co_await std::move(opening);
            if (!self) {
                fresh->stopAll();
                co_return;
            }
        } catch (...) {
            if (!self)
                co_return;
            failed = std::current_exception();
            // A device that holds one camera at a time: let the old one go
            // and try once more.
            if (_cam != before)
                break;
            if (gst::StreamRef old = std::exchange(_cam, nullptr)) {
                Q_EMIT ownCameraChanged();
                dispose(old);
            }
            before = nullptr;
        }
    }
    // _cam changed during the wait, so someone turned the camera off or on meanwhile. Their choice
    // stands and the fresh stream is stopped.
    if (fresh && _cam != before) {
        _cameraMoving = false;
        dispose(fresh);
        co_return;
    }
    if (!fresh) {
        _cameraMoving = false;
        auto showing = showOnEveryPeer(); // without a picture
        co_await std::move(showing);
        std::rethrow_exception(failed);
    }
    gst::StreamRef old = std::exchange(_cam, fresh);
    _cameraMoving = false;
    Q_EMIT ownCameraChanged();
    auto showing = showOnEveryPeer();
    co_await std::move(showing);
    if (!self)
        co_return;
    // The old camera runs on for 120 ms after the peers were switched, so the new track is in
    // place before the old one stops.
    if (old) {
        auto pause = sleepFor(120);
        co_await std::move(pause);
        dispose(old);
    }
}

// Opens the microphone and starts the watches and the level reading. A repeated call keeps a
// microphone and timers that exist and does not start the reader twice.
QCoro::Task<void> RtcMedia::start()
{
    QPointer<RtcMedia> self(this);
    keepMic();
    // A copy of its own keeps the device source alive through the waits, even if this object goes.
    auto devices = _devices;
    auto warm = devices->ready();
    co_await std::move(warm);
    if (!self)
        co_return;
    auto offered = VoiceFx::modes();
    co_await std::move(offered);
    auto applying = VoiceFx::apply(settings);
    co_await std::move(applying);
    if (!self)
        co_return;
    if (!_mic) {
        // micAsked() consults VoiceFx::offers(), so this comes after the modes have been fetched
        // and the settings applied.
        auto opening = devices->open({{QStringLiteral("audio"), micAsked()}, {QStringLiteral("video"), false}});
        gst::StreamRef mic = co_await std::move(opening);
        if (!self) {
            mic->stopAll();
            co_return;
        }
        _mic = mic;
        _reader->meterSourceChanged();
        if (_devices->voiceFx)
            if (auto local = std::dynamic_pointer_cast<gst::LocalTrack>(mic->first(QStringLiteral("audio"))))
                _devices->voiceFx->attach(local);
    }
    if (!_lossWatch) {
        _lossWatch = Clock::instance().createTimer(this);
        connect(_lossWatch, &Timer::timeout, this, [this] {
            auto reading = readLoss(); // runs on by itself
            Q_UNUSED(reading);
        });
    }
    _lossWatch->start(kLossEveryMs);
    if (!_mediaWatch) {
        _mediaWatch = Clock::instance().createTimer(this);
        connect(_mediaWatch, &Timer::timeout, this, [this] {
            // One clock reading serves all peers in this tick; then the connections kept aside are
            // looked at.
            const qint64 now = Clock::instance().monotonicMs();
            for (const auto &[person, p] : _peers)
                p->watchMedia(now);
            watchAside();
        });
    }
    _mediaWatch->start(kMediaWatchMs);
    // The levels follow the call from here on: the timer while it is seen,
    // the taps in line with the voice tracks, and micHeard false again.
    if (!_reader->following()) {
        _reader->setVoiceTracks(_voiceTracks);
        _reader->setFollowing(true);
        try {
            auto following = _reader->seenChanged();
            co_await std::move(following);
        } catch (const std::exception &e) {
            // Best effort: the next tick reads again.
            if (self)
                devLog(u"rtc", QStringLiteral("the first levels were not read: ") + errorText(e));
        }
    }
}

LevelsValue &RtcMedia::levels() { return _reader->levelsValue(); }

bool RtcMedia::micHeard() const { return _reader->micHeard(); }

// Null when nobody is registered for the person. RtcPeer::current() compares itself with this
// answer.
RtcPeer *RtcMedia::peer(const QString &person) const
{
    for (const auto &[p, peer] : _peers)
        if (p == person)
            return peer;
    return nullptr;
}

// An existing peer is returned as it is; the callbacks and relay choice passed in are then not
// used.
RtcPeer *RtcMedia::peerWith(const QString &person, RtcPeer::CandidateAction onCandidate, RtcPeer::FailAction onFail, bool relayOnly)
{
    if (RtcPeer *existing = peer(person))
        return existing;
    auto *p = new RtcPeer(this, person, std::move(onCandidate), std::move(onFail), relayOnly);
    // Listed before the link state is signalled, so a listener that looks the person up finds the
    // peer.
    _peers.emplace_back(person, p);
    setLinkState(person, PeerLink::connecting);
    // One more person changes the send limits of the others too.
    retune();
    return p;
}

// Sets a person's link state, or removes it when none is given. Nothing is signalled if the state
// is already so, including the removal of an entry that isn't there. The map is replaced before
// the signal, so listeners read the new one.
void RtcMedia::setLinkState(const QString &person, std::optional<PeerLink> state)
{
    const auto it = _links.constFind(person);
    if (state ? (it != _links.cend() && *it == *state) : it == _links.cend())
        return;
    QMap<QString, PeerLink> next = _links;
    if (state)
        next.insert(person, *state);
    else
        next.remove(person);
    _links = next;
    Q_EMIT linksChanged();
}

// Signalled even when the stream object is the same as before, because its video track may have
// been exchanged.
void RtcMedia::heard(const QString &person, const gst::StreamRef &stream)
{
    QMap<QString, gst::StreamRef> next = _remoteViews;
    next.insert(person, stream);
    _remoteViews = next;
    Q_EMIT remoteViewsChanged();
}

// Takes a person out of the peers, views, voice tracks and links. The connection is not closed
// here; the peer does that itself.
void RtcMedia::gone(const QString &person)
{
    auto it = std::find_if(_peers.begin(), _peers.end(), [&](const auto &e) { return e.first == person; });
    if (it != _peers.end()) {
        // The peer object lives on until its closing is done; the call
        // session holds it too and ends it through close().
        it->second->deleteLater();
        _peers.erase(it);
        retune();
    }
    QMap<QString, gst::StreamRef> views = _remoteViews;
    views.remove(person);
    _remoteViews = views;
    Q_EMIT remoteViewsChanged();
    if (_voiceTracks.contains(person)) {
        VoiceTracks next = _voiceTracks;
        next.remove(person);
        _voiceTracks = next;
        Q_EMIT voiceTracksChanged();
    }
    // A failed link stays visible after its peer has gone. Other states disappear with it.
    if (_links.value(person, PeerLink::connecting) != PeerLink::failed)
        setLinkState(person, std::nullopt);
}

void RtcMedia::setAside(const QString &person, std::unique_ptr<gst::PeerConnection> connection)
{
    // The first quiet one stays: it is the one whose path carried sound.
    if (_aside.count(person)) {
        closeConnection(connection.get());
        return;
    }
    // The count at this moment is the mark to compare with: watchAside() takes any other number as
    // sound coming back.
    const qint64 packets = connection->receivedSoundPackets();
    devLog(
        u"rtc",
        QStringLiteral("a quiet connection to %1 is kept aside, %2 sound packets in").arg(person.left(8)).arg(packets));
    _aside[person] = Aside{std::move(connection), packets};
}

void RtcMedia::dropAside(const QString &person, QStringView why) {
    auto it = _aside.find(person);
    if (it == _aside.end())
        return;
    devLog(u"rtc", QStringLiteral("the connection kept aside for %1 goes: %2").arg(person.left(8), why));
    // Moved out and erased before it is closed, so the entry is already gone if the closing leads
    // back here.
    std::unique_ptr<gst::PeerConnection> c = std::move(it->second.connection);
    _aside.erase(it);
    closeConnection(c.get());
}

// Looks after connections that were kept aside. One with a mark of 500 packets that now counts 501
// gets its sound time set and is announced once through wayBack; it is dropped when kAsideHeardMs
// have passed since then. One that no longer says connected is dropped at once.
void RtcMedia::watchAside()
{
    const qint64 now = Clock::instance().monotonicMs();
    // The loop only collects names. dropAside() erases from the map, and a listener of wayBack may
    // do so as well, which must not happen while the map is being walked.
    QStringList back, broken, told;
    for (auto &[person, a] : _aside) {
        if (a.connection->connectionState() != u"connected") {
            broken << person;
        } else if (a.soundAt) {
            if (now - *a.soundAt >= kAsideHeardMs)
                told << person;
        } else if (a.connection->receivedSoundPackets() != a.packets) {
            // It stays open a while: the far side's own watch must see sound
            // on its end of it too, or that side never learns the way is back.
            a.soundAt = now;
            back << person;
        }
    }
    for (const QString &person : broken)
        dropAside(person, u"it no longer says connected");
    for (const QString &person : told)
        dropAside(person, u"sound came on it a while ago");
    for (const QString &person : back) {
        devLog(u"rtc", QStringLiteral("sound from %1 comes again on the connection kept aside").arg(person.left(8)));
        Q_EMIT wayBack(person);
    }
}

// Used when a peer renews its connection: view and voice track are withdrawn as in gone(), but the
// peer stays listed and its link goes back to connecting.
void RtcMedia::forgetMedia(const QString &person)
{
    if (_remoteViews.contains(person)) {
        QMap<QString, gst::StreamRef> views = _remoteViews;
        views.remove(person);
        _remoteViews = views;
        Q_EMIT remoteViewsChanged();
    }
    if (_voiceTracks.contains(person)) {
        VoiceTracks next = _voiceTracks;
        next.remove(person);
        _voiceTracks = next;
        Q_EMIT voiceTracksChanged();
    }
    setLinkState(person, PeerLink::connecting);
}

// Brings the send limits of every open connection in line with the present number of peers.
void RtcMedia::retune()
{
    for (const auto &[person, p] : _peers)
        if (p->hasConnection())
            p->highest();
}

// Multiplies the person's own volume, the overall output volume in percent, the leveler's gain and
// the floor gain. A volume of 1.5 at an output of 120 with gains of 2.0 and 0.5 gives 1.5 * 1.2 *
// 2.0 * 0.5 = 1.8. Someone without an entry counts as 1.0, and the product is held to 0..6.
double RtcMedia::playbackVolume(const QString &person) const
{
    const double v = _volumes.value(person, 1.0) * settings.outVolume / 100.0 * _levelerGains.value(person, 1.0)
                     * _floorGains.value(person, 1.0);
    return std::clamp(v, 0.0, 6.0);
}

// Brings one person's received tracks in line with the stored values. Without a connection it does
// nothing; the values stay stored, and took() calls this again when sound arrives. The volume is
// set for a muted person too, so it is right on unmuting.
void RtcMedia::apply(const QString &person)
{
    RtcPeer *p = peer(person);
    if (!p || !p->connection())
        return;
    const bool enabled = !_deafened && !_mutedPeople.contains(person);
    const double volume = playbackVolume(person);
    for (const gst::TrackRef &t : p->heardAudio()) {
        p->connection()->setRemoteEnabled(t, enabled);
        try {
            p->connection()->setRemoteVolume(t, volume);
        } catch (const std::exception &) {
            logCaught(u"rtc", QStringLiteral("volume of %1 not set").arg(person));
        }
    }
}

void RtcMedia::setPeerVolume(const QString &person, double factor)
{
    _volumes[person] = std::clamp(factor, 0.0, 2.0);
    apply(person);
}

void RtcMedia::setPeerMuted(const QString &person, bool muted)
{
    if (muted)
        _mutedPeople.insert(person);
    else
        _mutedPeople.remove(person);
    apply(person);
}

void RtcMedia::setFloorGain(const QString &person, double gain)
{
    _floorGains[person] = std::clamp(gain, 0.0, 1.0);
    apply(person);
}

bool RtcMedia::removeFloorGain(const QString &person)
{
    // With no gain stored, the volume is already right and nothing is applied.
    if (!_floorGains.remove(person))
        return false;
    apply(person);
    return true;
}

void RtcMedia::setDeafened(bool on)
{
    _deafened = on;
    for (const auto &[person, p] : _peers)
        apply(person);
}

// Muting disables the audio tracks and leaves the device open and the senders as they are. Without
// a microphone nothing happens, and the wish is not remembered.
void RtcMedia::setMuted(bool on)
{
    if (!_mic)
        return;
    for (const gst::TrackRef &t : _mic->tracks)
        if (t->kind() == u"audio")
            t->setEnabled(!on);
}

// Has three answers: true for connected or poor, false while a connection is being made or
// restored, and none for someone unknown or a link that failed.
std::optional<bool> RtcMedia::linkUp(const QString &person) const
{
    if (!_links.contains(person))
        return std::nullopt;
    switch (_links.value(person)) {
    case PeerLink::connected:
    case PeerLink::poor: return true;
    case PeerLink::connecting:
    case PeerLink::reconnecting: return false;
    case PeerLink::failed: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> RtcMedia::quietFor(const QString &person) const
{
    RtcPeer *p = peer(person);
    return p ? p->quietFor(Clock::instance().monotonicMs()) : std::nullopt;
}

std::optional<qint64> RtcMedia::silentFor(const QString &person) const
{
    RtcPeer *p = peer(person);
    return p ? p->silentFor(Clock::instance().monotonicMs()) : std::nullopt;
}

gst::TrackRef RtcMedia::camTrack() const { return _cam ? _cam->first(QStringLiteral("video")) : nullptr; }

// A shared screen goes before the camera. Null means that neither has a video track, and the
// senders then send no picture.
gst::TrackRef RtcMedia::picture() const
{
    if (_screen)
        if (auto t = _screen->first(QStringLiteral("video")))
            return t;
    return camTrack();
}

QVariantMap RtcMedia::videoAsked(const QString &sourceId) const
{
    // The setting is rounded up to the next known size: 720 gives 1280x720, 900 gives 1920x1080,
    // and anything above 1080 gives 3840x2160. Without a chosen device the front camera is asked
    // for.
    const int h = settings.video;
    const QSize size = h <= 480 ? QSize(854, 480) : h <= 720 ? QSize(1280, 720) : h <= 1080 ? QSize(1920, 1080) : QSize(3840, 2160);
    QVariantMap out{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()},
                    {QStringLiteral("frameRate"), 30}};
    if (sourceId.isEmpty())
        out.insert(QStringLiteral("facingMode"), QStringLiteral("user"));
    else
        out.insert(QStringLiteral("optional"), QVariantList{QVariantMap{{QStringLiteral("sourceId"), sourceId}}});
    return out;
}

// Lists the devices of one kind. A null source or a failed listing gives an empty list and no
// error, so callers need not catch anything.
QCoro::Task<DeviceList> RtcMedia::devices(std::shared_ptr<SoundDevices> from, QString kind)
{
    DeviceList out;
    if (!from)
        co_return out;
    try {
        auto listing = from->list();
        const DeviceList all = co_await std::move(listing);
        for (const DeviceInfo &d : all)
            if (d.kind == kind)
                out.push_back(d);
    } catch (const std::exception &) {
        logCaught(u"rtc", QStringLiteral("devices not listed"));
        out.clear();
    }
    co_return out;
}

QCoro::Task<QString> RtcMedia::useCamera()
{
    if (settings.camera.isEmpty())
        co_return QString();
    // Copied before the wait, so that id and name belong to the same choice even if the setting
    // changes meanwhile. An empty result lets videoAsked() ask without a device.
    const QString id = settings.camera;
    const QString name = settings.cameraName;
    auto listing = devices(_devices, QStringLiteral("videoinput"));
    const DeviceList cams = co_await std::move(listing);
    co_return DeviceChoice::resolve(id, name, cams).id;
}

QCoro::Task<void> RtcMedia::showOnEveryPeer()
{
    QPointer<RtcMedia> self(this);
    // Peers can come and go during the waits, so the loop runs over guarded copies and skips those
    // that have been deleted.
    std::vector<QPointer<RtcPeer>> peers;
    for (const auto &[person, p] : _peers)
        peers.emplace_back(p);
    for (const QPointer<RtcPeer> &p : peers) {
        if (!self)
            co_return;
        if (p) {
            // picture() is asked for each peer anew, so a source that changes halfway reaches the
            // remaining peers.
            auto showing = p->showCamera(picture());
            co_await std::move(showing);
        }
    }
}

// Turning the camera on while it runs opens nothing and only shows it to the peers again.
QCoro::Task<void> RtcMedia::setVideo(bool on)
{
    QPointer<RtcMedia> self(this);
    if (on) {
        if (!_cam) {
            auto finding = useCamera();
            const QString device = co_await std::move(finding);
            if (!self)
                co_return;
            auto opening = _devices->open({{QStringLiteral("audio"), false}, {QStringLiteral("video"), videoAsked(device)}});
            gst::StreamRef cam = co_await std::move(opening);
            if (!self) {
                cam->stopAll();
                co_return;
            }
            _cam = cam;
            Q_EMIT ownCameraChanged();
        }
        auto showing = showOnEveryPeer();
        co_await std::move(showing);
        co_return;
    }
    // Emptied before the peers are updated, so that picture() no longer finds the camera and gives
    // the screen or nothing. The stream itself is stopped 120 ms after the switch.
    gst::StreamRef old = std::move(_cam);
    _cam.reset();
    if (old)
        Q_EMIT ownCameraChanged();
    auto showing = showOnEveryPeer();
    co_await std::move(showing);
    if (old) {
        auto pause = sleepFor(120);
        co_await std::move(pause);
        dispose(old);
    }
}

// Starts or ends a screen share. False means that nothing is shared from this call: no source was
// given, opening failed or the stream had no video. In those cases a share already running is left
// alone.
QCoro::Task<bool> RtcMedia::setScreen(bool on, std::function<void()> ended, std::optional<QString> sourceId)
{
    QPointer<RtcMedia> self(this);
    if (!on) {
        auto stopping = stopScreen();
        co_await std::move(stopping);
        co_return true;
    }
    if (!sourceId)
        co_return false;
    gst::StreamRef stream;
    try {
        auto opening = _devices->openDisplay(*sourceId, screenSound);
        stream = co_await std::move(opening);
    } catch (const std::exception &e) {
        devLog(u"rtc", QStringLiteral("the screen was not shared: ") + errorText(e));
        co_return false;
    }
    if (!self) {
        dispose(stream);
        co_return false;
    }
    const gst::TrackRef picture = stream->first(QStringLiteral("video"));
    if (!picture) {
        dispose(stream);
        co_return false;
    }
    // Kept until the peers show the new screen, then stopped.
    gst::StreamRef old = _screen;
    if (std::shared_ptr<TrackShareSound> share = std::move(_screenSoundShare)) {
        _screenSoundShare.reset();
        // The sound of the previous share is ended and waited for before the new share takes its
        // place.
        auto ending = share->end();
        co_await std::move(ending);
        if (!self) {
            dispose(stream);
            co_return false;
        }
    }
    _screen = stream;
    if (screenSound)
        if (gst::TrackRef sound = stream->first(QStringLiteral("audio")))
            _screenSoundShare = std::shared_ptr<TrackShareSound>(new TrackShareSound(sound), [](TrackShareSound *t) { t->deleteLater(); });
    Q_EMIT ownScreenChanged();
    _screenHeight.reset();
    // A size not known yet leaves the height empty, and highest() then sends the screen unscaled.
    if (auto local = std::dynamic_pointer_cast<gst::LocalTrack>(picture); local && local->size().height() > 0)
        _screenHeight = local->size().height();
    connect(picture.get(), &gst::MediaTrack::endedNow, this, [this, stream, ended] {
        // The end of a share that was already replaced must not stop its successor.
        if (_screen != stream)
            return;
        // The share is taken down first and the caller's function runs afterwards, even if this
        // object has gone by then.
        auto run = [](QPointer<RtcMedia> media, std::function<void()> then) -> QCoro::Task<void> {
            if (media) {
                auto stopping = media->stopScreen();
                co_await std::move(stopping);
            }
            if (then)
                then();
        };
        auto running = run(this, ended);
        Q_UNUSED(running);
    });
    auto showing = showOnEveryPeer();
    co_await std::move(showing);
    if (old)
        dispose(old);
    co_return true;
}

QCoro::Task<void> RtcMedia::stopScreen()
{
    if (!_screen)
        co_return;
    QPointer<RtcMedia> self(this);
    // _screen is emptied first: picture() falls back to the camera for the peers, and a second
    // call returns at once.
    gst::StreamRef old = std::move(_screen);
    _screen.reset();
    _screenHeight.reset();
    endScreenSound();
    Q_EMIT ownScreenChanged();
    auto showing = showOnEveryPeer();
    co_await std::move(showing);
    auto pause = sleepFor(120);
    co_await std::move(pause);
    dispose(old);
}

void RtcMedia::endScreenSound()
{
    std::shared_ptr<TrackShareSound> share = std::move(_screenSoundShare);
    _screenSoundShare.reset();
    if (share) {
        // Not waited for: ending closes the connections at once.
        auto ending = share->end();
        Q_UNUSED(ending);
    }
}

namespace {

// The held sources as shown: a nameless source is named by its kind.
ScreenSources namedSources(ScreenSources sources)
{
    for (ScreenSource &s : sources)
        if (s.name.isEmpty())
            s.name = s.window ? QStringLiteral("Window") : QStringLiteral("Screen");
    return sources;
}

} // namespace

// Keeps the held source list current from one capture's signals. Asking again for the same capture
// does nothing; for another one the old signals are cut first, or both would write into one list.
void RtcMedia::followSources(ScreenCapture *capture)
{
    if (_followed == capture)
        return;
    if (_followed)
        disconnect(_followed, nullptr, this, nullptr);
    _followed = capture;
    connect(capture, &ScreenCapture::sourceAdded, this, [this](const ScreenSource &source) {
        // A source whose id is already held is replaced in place, so it keeps its position and
        // does not appear twice.
        auto it = std::find_if(_heldSources.begin(), _heldSources.end(), [&](const ScreenSource &s) { return s.id == source.id; });
        if (it != _heldSources.end())
            *it = source;
        else
            _heldSources.push_back(source);
        _screenList.bump();
    });
    connect(capture, &ScreenCapture::sourceRemoved, this, [this](const QString &id) {
        std::erase_if(_heldSources, [&](const ScreenSource &s) { return s.id == id; });
        _screenList.bump();
    });
    connect(capture, &ScreenCapture::thumbnailChanged, this, [this](const ScreenSource &source) {
        for (ScreenSource &s : _heldSources)
            if (s.id == source.id)
                s.thumbnail = source.thumbnail;
        _screenList.bump();
    });
}

// Answers from the held list where it can. Asked at 0 ms it waits for a full listing; at 3000 it
// only calls update(), as less than 6000 ms have passed; at 10000, which is 7000 after the last
// question, it returns the held sources at once and refreshes them aside. bump() tells listeners
// when the list has changed.
QCoro::Task<ScreenSources> RtcMedia::screenSources()
{
    if (_light)
        co_return ScreenSources{};
    std::shared_ptr<ScreenCapture> capture = _devices->screens();
    if (!capture)
        co_return ScreenSources{};
    followSources(capture.get());
    const qint64 now = Clock::instance().monotonicMs();
    const bool recent = _sourcesAskedAt && now - *_sourcesAskedAt < 6000;
    _sourcesAskedAt = now;
    if (recent) {
        capture->update();
    } else if (_heldSources.empty()) {
        QPointer<RtcMedia> self(this);
        try {
            auto listing = capture->list(QSize(320, 200));
            ScreenSources listed = co_await std::move(listing);
            if (!self)
                co_return ScreenSources{};
            _heldSources = std::move(listed);
            _screenList.bump();
        } catch (const std::exception &e) {
            devLog(u"rtc", QStringLiteral("no screens to share: ") + errorText(e));
            co_return ScreenSources{};
        }
    } else {
        auto aside = listSourcesAside(capture);
        Q_UNUSED(aside);
    }
    co_return namedSources(_heldSources);
}

// One listing at a time; a further request returns at once. If the listing fails, the sources held
// before stay.
QCoro::Task<void> RtcMedia::listSourcesAside(std::shared_ptr<ScreenCapture> capture)
{
    if (_listingAside)
        co_return;
    _listingAside = true;
    QPointer<RtcMedia> self(this);
    try {
        auto listing = capture->list(QSize(320, 200));
        ScreenSources listed = co_await std::move(listing);
        if (!self)
            co_return;
        _listingAside = false;
        _heldSources = std::move(listed);
        _screenList.bump();
    } catch (const std::exception &e) {
        devLog(u"rtc", QStringLiteral("no screens to share: ") + errorText(e));
        if (self)
            self->_listingAside = false;
    }
}

QCoro::Task<bool> RtcMedia::screenSoundReady() { co_return true; }

void RtcMedia::dispose(const gst::StreamRef &stream)
{
    if (stream)
        stream->stopAll();
}

QCoro::Task<void> RtcMedia::readLoss()
{
    // A round can take longer than the timer's interval; the flag keeps the next tick from
    // starting a second one beside it.
    if (_readingLoss)
        co_return;
    QPointer<RtcMedia> self(this);
    _readingLoss = true;
    for (const QString &person : peers()) {
        // Looked up again on each turn, since a person may have left while the statistics of
        // another were awaited.
        RtcPeer *p = peer(person);
        if (!p || !p->connection() || p->connection()->closed())
            continue;
        try {
            auto reading = p->connection()->getStats();
            co_await std::move(reading);
        } catch (const std::exception &) {
            logCaught(u"rtc", QStringLiteral("the loss of %1 was not read").arg(person));
        }
        if (!self)
            co_return;
    }
    _readingLoss = false;
}

// Ends the call's media and leaves the object ready for another start(). The timers stop first, so
// no tick runs between the waits below.
QCoro::Task<void> RtcMedia::stop()
{
    QPointer<RtcMedia> self(this);
    if (_lossWatch)
        _lossWatch->stop();
    if (_mediaWatch)
        _mediaWatch->stop();
    _reader->setFollowing(false); // the timer stops and the levels are emptied
    closeMeter();
    // Emptied with one signal up front; gone() then finds no link entry to remove for each person.
    if (!_links.isEmpty()) {
        _links = {};
        Q_EMIT linksChanged();
    }
    // A copy, because closing a peer takes it out of _peers through gone().
    const auto copy = _peers;
    for (const auto &[person, p] : copy) {
        QPointer<RtcPeer> peer(p);
        auto closing = p->close();
        co_await std::move(closing);
        if (!self)
            co_return;
        if (peer)
            peer->deleteLater();
    }
    _peers.clear();
    // After the peers, since closing a quiet peer can itself put a connection aside.
    while (!_aside.empty())
        dropAside(_aside.begin()->first);
    _remoteViews = {};
    Q_EMIT remoteViewsChanged();
    _voiceTracks = {};
    Q_EMIT voiceTracksChanged(); // drops every native tap: nothing is followed now
    endScreenSound();
    // Detached while the microphone track is still held and running.
    releaseVoiceFx();
    for (const gst::StreamRef &s : {_mic, _cam, _screen})
        dispose(s);
    _mic.reset();
    _cam.reset();
    _screen.reset();
    _screenHeight.reset();
    Q_EMIT ownCameraChanged();
    Q_EMIT ownScreenChanged();
    keepMic();
}

// ---- LevelSources ----

QStringList RtcMedia::peers() const
{
    QStringList out;
    for (const auto &[person, p] : _peers)
        out << person;
    return out;
}

bool RtcMedia::hasConnection(const QString &person) const
{
    RtcPeer *p = peer(person);
    return p && p->hasConnection();
}

QCoro::Task<StatsReports> RtcMedia::peerStats(QString person)
{
    RtcPeer *p = peer(person);
    if (!p || !p->connection())
        throw gst::MediaError(QStringLiteral("No connection with that person."));
    auto reading = p->connection()->getStats();
    StatsReports out = co_await std::move(reading);
    co_return out;
}

// Reads the level reports directly, without a wait. A closed connection is refused, like one that
// does not exist.
StatsReports RtcMedia::peerLevels(const QString &person) const
{
    RtcPeer *p = peer(person);
    if (!p || !p->connection() || p->connection()->closed())
        throw gst::MediaError(QStringLiteral("No connection with that person."));
    return p->connection()->levelStats();
}

std::optional<PeerLink> RtcMedia::link(const QString &person) const
{
    const auto it = _links.constFind(person);
    if (it == _links.cend())
        return std::nullopt;
    return *it;
}

void RtcMedia::setLink(const QString &person, PeerLink link) { setLinkState(person, link); }

// ---- The meter ----

// Of the sending side's statistics only its sound source's are read, and
// those come from the microphone's own level readings: the connection is
// not asked for the rest at every reading.
QCoro::Task<StatsReports> RtcMedia::meterOutStats()
{
    if (!_meterOut)
        throw gst::MediaError(QStringLiteral("The meter is closed."));
    co_return _meterOut->sourceStats();
}

// Whether the meter's sender is active at the moment, which silenceSink() switches. Closed, or
// without encodings, it counts as not sending.
bool RtcMedia::meterSending() const
{
    if (!_meterOut || !_meterSender)
        return false;
    const gst::SendParameters p = _meterSender->parameters();
    return !p.encodings.empty() && p.encodings.front().active;
}

QCoro::Task<StatsReports> RtcMedia::meterInStats()
{
    if (!_meterIn)
        throw gst::MediaError(QStringLiteral("The meter is closed."));
    auto reading = _meterIn->getStats();
    StatsReports out = co_await std::move(reading);
    co_return out;
}

void RtcMedia::openMeter()
{
    auto opening = openMeterNow(); // runs on by itself
    Q_UNUSED(opening);
}

namespace {

// Candidates crossing between the two ends of the meter, held until both
// descriptions are set.
struct MeterCrossing {
    bool settled = false;
    std::vector<std::pair<QPointer<gst::PeerConnection>, QVariantMap>> held;

    void hand(gst::PeerConnection *to, const QVariantMap &candidate)
    {
        if (candidate.value(QStringLiteral("candidate")).toString().isEmpty())
            return;
        if (!settled) {
            held.emplace_back(to, candidate);
            return;
        }
        try {
            to->addIceCandidate(candidate);
        } catch (const std::exception &e) {
            devLog(u"rtc", QStringLiteral("a meter candidate was not taken: ") + errorText(e));
        }
    }
    void settle()
    {
        // Set before the loop, or hand() would put the candidates back on hold. An end that was
        // deleted meanwhile is skipped.
        settled = true;
        auto now = std::move(held);
        held.clear();
        for (auto &[to, candidate] : now)
            if (to)
                hand(to, candidate);
    }
};

// The meter's one sound: 16 kbit/s, low priority. It shows a level a few
// times a second, so packets of 60 ms carry it at a sixth of a call's
// packet rate.
gst::SendEncoding meterEncoding()
{
    gst::SendEncoding encoding;
    encoding.maxBitrate = 16000;
    encoding.ptime = 60;
    encoding.temporalLayers = 1;
    encoding.scaleResolutionDownBy = 1.0;
    encoding.priority = QStringLiteral("low");
    return encoding;
}

// Hands each end's candidates to the other, through one crossing.
std::shared_ptr<MeterCrossing> crossCandidates(gst::PeerConnection *o, gst::PeerConnection *i)
{
    auto crossing = std::make_shared<MeterCrossing>();
    // The receiving end is the context of the connection, so Qt drops the handler when either end
    // is deleted and the plain pointer in it is not used after that.
    QObject::connect(o, &gst::PeerConnection::iceCandidate, i, [crossing, i](QVariantMap c) { crossing->hand(i, c); });
    QObject::connect(i, &gst::PeerConnection::iceCandidate, o, [crossing, o](QVariantMap c) { crossing->hand(o, c); });
    return crossing;
}

} // namespace

// Links two local connections: one sends the microphone, the other receives it. They need to reach
// only each other, so no ICE servers are given. Offer, answer and descriptions run in the usual
// order, and the members are filled at the end, so the meter counts as open only when it is
// complete.
QCoro::Task<void> RtcMedia::openMeterNow()
{
    if (_meterOut || _meterOpening || !_mic)
        co_return;
    const gst::StreamRef micStream = _mic;
    const gst::TrackRef mic = micStream->first(QStringLiteral("audio"));
    // Nothing to send: no connections are made only to be closed again.
    if (!mic || mic->id().isEmpty())
        co_return;
    QPointer<RtcMedia> self(this);
    _meterOpening = true;
    std::unique_ptr<gst::PeerConnection> out, in;
    const auto gone = [] { return gst::MediaError(QStringLiteral("The call's media is gone.")); };
    try {
        const QVariantMap configuration{{QStringLiteral("iceServers"), QVariantList{}},
                                        {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
        out = make(configuration);
        in = make(configuration);
        // While the two ends are still locals of this coroutine, these pointers are how
        // closeMeter() and the destructor find and close them.
        _openingOut = out.get();
        _openingIn = in.get();
        gst::PeerConnection *o = out.get();
        gst::PeerConnection *i = in.get();
        auto crossing = crossCandidates(o, i);
        _meterTracks.clear();
        _meterSilencer.clear();
        connect(i, &gst::PeerConnection::trackAdded, this, [this, i](gst::TrackRef track, QStringList) {
            noteConnection(i, track->peerConnectionId());
            const bool known = std::any_of(_meterTracks.begin(), _meterTracks.end(),
                                           [&](const gst::TrackRef &t) { return t->id() == track->id(); });
            // Only audio tracks with the meter's prefix are kept, each once; these are the ones
            // silenceSink() works on.
            if (track->kind() == u"audio" && track->id().startsWith(levels::kMeterPrefix) && !known)
                _meterTracks.push_back(track);
            auto silencing = silenceSink();
            Q_UNUSED(silencing);
        });

        auto audio = o->addTransceiver(QStringLiteral("audio"), mic, {QStringLiteral("sendonly"), {micStream->id}, {meterEncoding()}});
        noteConnection(o, audio->senderConnectionId());
        _meterSender = audio;

        auto offering = o->createOffer();
        const QString offer = co_await std::move(offering);
        if (!self)
            throw gone();
        auto placing = o->setLocalDescription(QStringLiteral("offer"), offer);
        co_await std::move(placing);
        if (!self)
            throw gone();
        // The offer announces the sender's own track id (a=msid): that is
        // the id the receiving side must not take for the microphone.
        const QString announced = gst::sdp::msidOf(offer, 0).track;
        // Closed as any failed opening, the half-made pair not left behind.
        if (!levels::meterOfferUsable(offer, announced))
            throw gst::MediaError(QStringLiteral("The meter's offer carries no track it can tell apart."));
        // The receiving end gets an altered copy of the offer, while the sending end keeps the one
        // it made.
        auto taking = i->setRemoteDescription(QStringLiteral("offer"), levels::meterApart(offer, micStream->id, announced));
        co_await std::move(taking);
        if (!self)
            throw gone();
        auto answering = i->createAnswer();
        const QString answer = co_await std::move(answering);
        if (!self)
            throw gone();
        auto placingAnswer = i->setLocalDescription(QStringLiteral("answer"), answer);
        co_await std::move(placingAnswer);
        if (!self)
            throw gone();
        auto closing = o->setRemoteDescription(QStringLiteral("answer"), answer);
        co_await std::move(closing);
        if (!self)
            throw gone();
        // Both ends have both descriptions now, so candidates held so far can be delivered.
        crossing->settle();
        // silenceSink() does nothing without _meterIn, so this is set before the call. _meterOut
        // comes last: until then meterOutStats() reports the meter as closed.
        _meterIn = std::move(in);
        auto silencing = silenceSink();
        co_await std::move(silencing);
        if (!self)
            throw gone();
        _meterOut = std::move(out);
    } catch (const std::exception &e) {
        // Not reported: the meter stays closed and the reader tries again
        // after a while.
        if (!self)
            co_return; // the media closed both ends as it went
        for (auto *c : {out.get(), in.get()})
            if (c)
                closeConnection(c);
        out.reset();
        in.reset();
        if (!_meterOut)
            _meterSender.reset();
        _reader->meterFailed(errorText(e));
        // The failure came after the receiving end was handed over, so half a meter is open and is
        // closed as a whole.
        if (_meterIn && !_meterOut)
            closeMeter();
    }
    _meterOpening = false;
    _openingOut = nullptr;
    _openingIn = nullptr;
    // Opening takes time. If the levels are no longer seen or followed by now, the finished meter
    // is closed again at once.
    if (!_reader->seen() || !_reader->following())
        closeMeter();
}

void RtcMedia::closeMeter()
{
    // Moved out before anything is closed. The comparison in the loop below matters because the
    // opening pointers can still name an end that has already become a member, which would then be
    // closed twice.
    std::unique_ptr<gst::PeerConnection> out = std::move(_meterOut);
    std::unique_ptr<gst::PeerConnection> in = std::move(_meterIn);
    // Ends still being linked are closed too: their linking ends on the next
    // answer, and a pipeline left running outlives the process's clean-up.
    for (gst::PeerConnection *c : {_openingOut.data(), _openingIn.data()})
        if (c && c != out.get() && c != in.get())
            closeConnection(c);
    _reader->micEnergy().clear();
    _meterTracks.clear();
    _meterSilencer.clear();
    _meterSender.reset();
    if (out)
        closeConnection(out.get());
    if (in)
        closeConnection(in.get());
}

// Makes the own voice audible in the loopback or silences it, depending on whether the user wants
// to hear it and whether anyone else is in the call. It runs when a track arrives and at the end
// of opening.
QCoro::Task<void> RtcMedia::silenceSink()
{
    if (!_meterIn)
        co_return;
    const bool audible = levels::loopbackAudible(_reader->hearSelf(), !_peers.empty());
    // The level is read on the sending side from the microphone itself, so
    // sound crosses the loopback only while it can be heard (and until its
    // copy has come, which arrives with the first sound): a silenced meter
    // encodes, encrypts and decodes nothing.
    if (_meterSender) {
        // With nothing audible and no track received yet, sending stays on, as the track arrives
        // with the first sound. Once it is there, sending goes off.
        const bool send = audible || _meterTracks.empty();
        gst::SendParameters p = _meterSender->parameters();
        // Parameters are set only when the active flag really changes.
        if (!p.encodings.empty() && p.encodings.front().active != send) {
            p.encodings.front().active = send;
            try {
                _meterSender->setParameters(p);
            } catch (const std::exception &e) {
                devLog(u"rtc", QStringLiteral("the meter's sending was not changed: ") + errorText(e));
            }
        }
    }
    const std::vector<gst::TrackRef> tracks = _meterTracks;
    for (const gst::TrackRef &t : tracks) {
        try {
            // The step says what has to change for this track; a part that is not set is left as
            // it is.
            const SilenceStep step = _meterSilencer.step(t->id(), t->enabled(), audible);
            if (step.enable)
                _meterIn->setRemoteEnabled(t, *step.enable);
            if (step.volume)
                _meterIn->setRemoteVolume(t, *step.volume);
        } catch (const std::exception &e) {
            devLog(u"rtc", QStringLiteral("the meter's sound was not silenced: ") + errorText(e));
        }
    }
}

// True when there is a microphone and none of its audio tracks is enabled. Without a microphone
// the answer is false.
bool RtcMedia::micMuted() const
{
    if (!_mic)
        return false;
    for (const gst::TrackRef &t : _mic->tracks)
        if (t->kind() == u"audio" && t->enabled())
            return false;
    return true;
}

} // namespace stelvane::voice
