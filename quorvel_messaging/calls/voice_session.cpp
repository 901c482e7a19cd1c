/*
 * Runs the user's side of one group voice call over an untrusted-content relay room: messages are
 * JSON maps, sealed by _seal, sent through sendPort, and opened again in _act, which hands them on
 * by their "t" value. Audio and pictures travel on one RtcPeer per person, set up by offer, answer
 * and candidate messages. join must get an answer from the room before anything is said,
 * markJoined then starts the mend timer, and leave undoes both. Member events, link changes and
 * that timer share the offer and mend maps to decide who is offered a new connection and when.
 */
#include "quorvel_messaging/calls/voice_session.h"

#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/media/highest_opus.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <algorithm>
#include <QJsonObject>

#include <algorithm>

namespace quorvel {

using stelvane::crypto::NetCrypto;
using stelvane::voice::RtcPeer;

namespace {

// Given to both the blend and the circle keys with each seal and open here. A message sealed under
// one label has to be opened under the same one, so _seal, _open and _keyHeld must keep using this
// constant together.
const QString kCallLabel = QStringLiteral("call");
// The end-of-call sound plays at most once in this many milliseconds.
constexpr qint64 kEndedSoundGapMs = 5000;
// How long an offer is held back when both sides offered at once, and how
// many candidates are held with it.
constexpr int kKeepOfferMs = 1500;
constexpr std::size_t kKeptCandidates = 64;

// Eight random bytes give 16 hex digits. The id tells this join from another join by the same
// user: it goes out as "j" in offers and "moved", and _takeAnswer and _act compare it with joinId
// when it comes back.
QString newJoinId() { return QString::fromLatin1(NetCrypto::randomBytes(8).toHex()); }

// The links' steps in the developer log, each under both people's short ids.
void noteLink(const QString &mine, const QString &person, const QString &what) {
    stelvane::devLog(u"call", QStringLiteral("%1 with %2: %3").arg(mine.left(8), person.left(8), what));
}

// A join the relay did not let through in time.
class CallJoinError : public stelvane::UserError {
public:
    using UserError::UserError;
};

} // namespace

// The route is reached through the three functions set here, sendPort, leavePort and me, and each
// looks at _route when it is called. Without a route nothing is sent or left, and me gives an
// empty id. The rest of the class goes through these functions, so a replacement for one takes
// effect everywhere it is used.
VoiceSession::VoiceSession(VoiceChannel channel_, HubVoiceRoute *route, stelvane::voice::RtcMedia *media_, QString myName_,
                           int kbps_, bool stereo_, std::optional<QString> username_,
                           std::function<bool(const QString &)> directRule, QObject *parent)
    : QObject(parent), channel(std::move(channel_)), media(media_), myName(std::move(myName_)), username(std::move(username_)),
      kbps(kbps_), stereo(stereo_), joinId(newJoinId()), _route(route), _directRule(std::move(directRule))
{
    sendPort = [this](const QString &room, const QByteArray &bytes) {
        if (_route)
            _route->send(room, bytes);
    };
    leavePort = [this](const QString &room) {
        if (_route)
            _route->leave(room);
    };
    me = [this] { return _route ? _route->me() : QString(); };
    if (media) {
        // Two different signs from the media side: linksChanged may reveal that somebody's link
        // went up or down, while wayBack names one person whose set-aside connection carried sound
        // again.
        connect(media, &stelvane::voice::RtcMedia::linksChanged, this, &VoiceSession::_linksMoved);
        connect(media, &stelvane::voice::RtcMedia::wayBack, this, &VoiceSession::_pathBack);
    }
}

VoiceSession::~VoiceSession() = default;

// ---- sending ----

QByteArray VoiceSession::_baseKey() const { return channel._derive(QStringLiteral("voice key")); }
bool VoiceSession::_blendRoom() const { return channel.blended; }
CircleKeys *VoiceSession::_circleKeys() const { return circleKeys ? circleKeys() : nullptr; }
// A blended channel is not a circle room even when it has a circle, so the blend keys win. A
// circle without circle keys at hand counts as neither, and _seal and _open then use the base key
// directly.
bool VoiceSession::_circleRoom() const { return channel.circle && !channel.blended && _circleKeys(); }
BlendKeys &VoiceSession::_blends() const {
    if (blendKeys)
        return *blendKeys;
    // Made on first need and kept for the life of the session, so that _seal, _open and _keyHeld
    // work on the same keys when no shared blendKeys were given.
    if (!_ownBlendKeys)
        _ownBlendKeys = std::make_unique<BlendKeys>();
    return *_ownBlendKeys;
}

// An empty result means that no key is held for the room yet, and the caller sends nothing.
// keysMissing remembers this, so that _keyCame can later repeat the state and the offers that were
// lost. A circle room also reports the lack to the circle keys.
std::optional<QByteArray> VoiceSession::_seal(const QByteArray &bytes)
{
    if (_blendRoom()) {
        auto sealed = _blends().seal(channel.seed, _baseKey(), kCallLabel, bytes);
        if (!sealed)
            keysMissing = true;
        return sealed;
    }
    if (_circleRoom()) {
        auto sealed = _circleKeys()->seal(*channel.circle, _baseKey(), kCallLabel, bytes);
        if (!sealed) {
            keysMissing = true;
            _circleKeys()->missing(*channel.circle);
        }
        return sealed;
    }
    return NetCrypto::seal(_baseKey(), bytes);
}

// Must choose between blend, circle and base key in the same order as _seal, or the two sides
// would use different keys for one room. An empty result makes _act drop the packet; keysMissing
// is left alone, as it speaks of sending.
std::optional<QByteArray> VoiceSession::_open(const QByteArray &sealed)
{
    if (_blendRoom()) {
        auto opened = _blends().open(channel.seed, _baseKey(), kCallLabel, sealed);
        return opened.bytes;
    }
    if (_circleRoom()) {
        auto opened = _circleKeys()->open(*channel.circle, _baseKey(), kCallLabel, sealed);
        return opened.bytes;
    }
    return NetCrypto::open(_baseKey(), sealed);
}

void VoiceSession::_say(const QVariantMap &message)
{
    if (!joined)
        return;
    _sayText(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact));
}

void VoiceSession::_sayText(const QByteArray &bytes)
{
    // Checked here as well as in _say, because sayMusicInOrder comes straight to this method.
    if (!joined)
        return;
    try {
        const auto sealed = _seal(bytes);
        if (sealed && sendPort)
            sendPort(channel.room(), *sealed);
    } catch (const std::exception &) {
        // Best effort: a call message that cannot go is dropped.
        stelvane::logCaught(u"call", QStringLiteral("call message dropped"));
    }
}

// Sends the whole state rather than a change, so a reader can replace what it knew, and a lost
// message is made good by the next one. Flags that are off are left out: a plain state reads
// {"t":"me","n":"x","m":false,"v":false,"rs":1}. Any method that changes a field told here has to
// call this afterwards.
void VoiceSession::_sayState()
{
    if (!joined)
        return;
    // Keys in the order the others expect.
    std::vector<std::pair<QString, QJsonValue>> keys{
        {"t", "me"}, {"n", myName}, {"m", deafened ? true : muted}, {"v", video ? true : screen}};
    if (screen)
        keys.emplace_back("s", 1);
    if (screen && screenSound)
        keys.emplace_back("sa", 1);
    if (username)
        keys.emplace_back("u", *username);
    keys.emplace_back("rs", 1);
    if (recordingId) {
        keys.emplace_back("r", *recordingId);
        if (recordingVideo)
            keys.emplace_back("rv", 1);
    }
    if (!consented.isEmpty())
        keys.emplace_back("ry", QJsonValue::fromVariant(consented));
    if (!refused.isEmpty())
        keys.emplace_back("rn", QJsonValue::fromVariant(refused));
    if (!consentedVideo.isEmpty())
        keys.emplace_back("rp", QJsonValue::fromVariant(consentedVideo));
    if (wantsCaptions)
        keys.emplace_back("cw", 1);
    if (handRaised)
        keys.emplace_back("h", 1);
    // Last, and only when set: readers that know no "g" pass it by.
    if (asGuest)
        keys.emplace_back("g", 1);
    // QJsonObject sorts keys too: the text is written by hand in order.
    QStringList parts;
    // Each pair is made into an object of its own so that Qt does the quoting and escaping, and
    // then the outer braces are cut off: {"m":true} becomes "m":true. The pieces are joined with
    // commas inside one new pair of braces, which keeps the order of keys.
    for (const auto &[k, v] : keys) {
        QJsonObject one{{k, v}};
        QByteArray text = QJsonDocument(one).toJson(QJsonDocument::Compact);
        parts << QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    const QByteArray bytes = (u'{' + parts.join(u',') + u'}').toUtf8();
    try {
        const auto sealed = _seal(bytes);
        if (sealed && sendPort)
            sendPort(channel.room(), *sealed);
    } catch (const std::exception &) {
        stelvane::logCaught(u"call", QStringLiteral("call state dropped"));
    }
}

void VoiceSession::sayMusic(const QVariantMap &fields)
{
    // The map is turned to text and read back to get the Json type that sayMusicInOrder takes.
    // Anything that does not come back as an object is sent as an empty set of fields.
    const auto parsed =
        stelvane::parseJson(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact));
    sayMusicInOrder(parsed && parsed->is_object() ? *parsed : stelvane::Json::object());
}

void VoiceSession::sayMusicInOrder(const stelvane::Json &fields)
{
    stelvane::Json m = stelvane::Json::object();
    m["t"] = "mu";
    // A "t" among the caller's fields is passed over, since it would replace the "mu" by which the
    // receiver's _act knows the message.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.key() != "t")
            m[it.key()] = it.value();
    _sayText(stelvane::dumpJson(m));
}

void VoiceSession::sayShareSound(const QVariantMap &fields)
{
    QVariantMap m = fields;
    // Put in after the copy, so it replaces a "t" the caller may have given. sayWatch does the
    // same with its own kind.
    m.insert(QStringLiteral("t"), QStringLiteral("ss"));
    _say(m);
}

void VoiceSession::sayWatch(const QVariantMap &fields)
{
    QVariantMap m = fields;
    m.insert(QStringLiteral("t"), QStringLiteral("wt"));
    _say(m);
}

void VoiceSession::saySound(const QString &id)
{
    _say({{QStringLiteral("t"), QStringLiteral("sb")}, {QStringLiteral("s"), id}});
}

void VoiceSession::sayCaption(const QString &text, bool final)
{
    // The end of a long caption is kept, not its start: of 700 characters the first 100 are cut,
    // so the newest words still arrive.
    _say({{QStringLiteral("t"), QStringLiteral("cap")}, {QStringLiteral("x"), text.right(600)}, {QStringLiteral("f"), final}});
}

void VoiceSession::setGuest(bool on)
{
    if (asGuest == on)
        return;
    asGuest = on;
    _sayState();
    Q_EMIT changed();
}

void VoiceSession::setWantsCaptions(bool on)
{
    if (wantsCaptions == on)
        return;
    wantsCaptions = on;
    _sayState();
    Q_EMIT changed();
}

void VoiceSession::_sayEnded()
{
    // Measured on the monotonic clock, so a change of the wall time neither silences nor repeats
    // the sound. A suppressed call does not move the mark: after a sound at 0 ms, one at 3000 is
    // skipped and one at 5000 plays. Both the last member going and the user's own leave come
    // here.
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    if (_lastEndedSound && now - *_lastEndedSound < kEndedSoundGapMs)
        return;
    _lastEndedSound = now;
    if (playSound)
        playSound(QStringLiteral("disconnected"));
}

// ---- links ----

bool VoiceSession::_links(const QString &person) const
{
    // Two listeners need no link, as neither has sound for the other. A listener is linked with
    // those who do not listen, and somebody who does not listen is linked with everyone. Without a
    // listens rule there are no exceptions.
    if (listens && listens(me()))
        return !listens(person);
    return true;
}

bool VoiceSession::mayGoDirect(const QString &person) const { return _directRule && _directRule(person); }

// Gives the standing connection when there is one, and then relayOnly has no effect on it.
// Otherwise a new one is made, which goes through the relay if the caller asks for it or if the
// direct rule does not allow this person.
RtcPeer *VoiceSession::_peerFor(const QString &person, bool relayOnly)
{
    if (auto it = peers.find(person); it != peers.end() && it->second)
        return it->second;
    // The peer an offer of the user's was made on is gone (its connection
    // failed): a new one, made for a candidate or an offer that came, waits
    // for no answer, and their offer is not held back for one.
    offeredByMe.remove(person);
    const bool relay = relayOnly || !mayGoDirect(person);
    QPointer<VoiceSession> self(this);
    // The failure callback is built before the peer exists, so it shares this holder, which is
    // filled in by the assignment below. _failed thereby learns which connection failed and can
    // ignore one that has been replaced since.
    auto made = std::make_shared<QPointer<RtcPeer>>();
    *made = media->peerWith(
        person,
        [self, person](QVariantMap candidate) {
            if (self)
                self->_say({{"t", "ice"}, {"to", person}, {"c", candidate}});
        },
        [self, person, made] {
            if (self)
                self->_failed(person, made->data());
        },
        relay);
    peers[person] = *made;
    return *made;
}

// Sets up or replaces the user's half of a link: notes the try, picks relay or direct, makes the
// description and sends it. The arguments are held by value because the callers drop the task and
// return while it is still waiting.
QCoro::Task<void> VoiceSession::_offer(QString person, bool again, std::optional<bool> relayOnly)
{
    QPointer<VoiceSession> self(this);
    // Wall time, as in answeredAt, since _wayBack compares both with its own wall marks. mendSince
    // and wentAt are monotonic; the two kinds must not be mixed.
    offeredAt[person] = stelvane::Clock::instance().nowMs();
    // _holdBack looks this up when both sides offer at once: a repeated offer gives way to a first
    // one.
    if (again)
        offeredAgain.insert(person);
    else
        offeredAgain.remove(person);
    // With no choice from the caller, the relay is used whenever there is one. A caller may ask
    // for a direct try with false, but the direct rule below still has the last word and turns it
    // into a relayed one.
    bool relay = relayOnly ? *relayOnly : media->hasRelay();
    if (!relay && !mayGoDirect(person))
        relay = true;
    if (relay)
        relayOnlyPeople.insert(person);
    else
        relayOnlyPeople.remove(person);
    // _peerFor clears offeredByMe when it makes a new peer, so the mark is set after it. It is
    // also set before the wait for the description, so that an offer arriving meanwhile is seen by
    // _offerPending as a clash.
    QPointer<RtcPeer> peer = _peerFor(person, relay);
    offeredByMe.insert(person);
    auto making = peer->makeOffer();
    QString sdp;
    bool superseded = false;
    try {
        sdp = co_await std::move(making);
    } catch (const std::exception &) {
        // A peer closed meanwhile (the other side's offer was taken, the
        // link mended or the call left) ends its offer quietly.
        superseded = !self || !peer || peer->failed();
        if (!superseded)
            throw;
    }
    // The wait above may have outlived the session or the peer. An offer for a connection that is
    // gone must not go out, for its answer would have nothing to land on.
    if (superseded || !self || !peer) {
        if (self)
            noteLink(me(), person, QStringLiteral("the offer was dropped before it went"));
        co_return;
    }
    noteLink(me(), person,
             QStringLiteral("offers%1%2")
                 .arg(again ? QStringLiteral(" again") : QString(), relay ? QStringLiteral(" relayed") : QString()));
    // "j" comes back in the answer and ties it to this join. "r" makes the other side build a
    // relayed connection too, and "a" marks a repeat for their _holdBack.
    QVariantMap m{{"t", "offer"}, {"to", person}, {"sdp", stelvane::voice::highestOpus(sdp, kbps, true, stereo)}, {"j", joinId}};
    if (relay)
        m.insert("r", 1);
    if (again)
        m.insert("a", 1);
    _say(m);
}

// Brings the links into line after the answer of _links may have changed. People who may now be
// linked get a connection, and those who may not lose theirs and are put into unlinked, which is
// the record of who is deliberately without one.
void VoiceSession::relink()
{
    if (!joined)
        return;
    const QString mine = me();
    QStringList ids;
    for (const auto &[id, m] : members)
        ids << id;
    for (const QString &id : ids) {
        const bool hasPeer = peers.count(id) && peers[id];
        if (_links(id)) {
            if (!unlinked.contains(id))
                continue;
            // A connection that already stands is simply kept. Without one, the side whose id
            // sorts first offers, so that the two do not offer together; the other side leaves the
            // person in unlinked until a later call finds a peer.
            if (hasPeer) {
                unlinked.remove(id);
            } else if (mine < id) {
                unlinked.remove(id);
                auto offering = _offer(id);
                Q_UNUSED(offering);
            }
            continue;
        }
        unlinked.insert(id);
        _dropKept(id);
        offeredAt.erase(id);
        offeredAgain.remove(id);
        if (hasPeer) {
            offeredByMe.remove(id);
            // The entry leaves the map before the connection is closed, so a failure reported
            // while it closes finds no peer in _failed and starts no retry.
            QPointer<RtcPeer> p = peers[id];
            peers.erase(id);
            auto closing = p->close();
            Q_UNUSED(closing);
            media->dropAside(id);
        }
    }
}

void VoiceSession::_dropKept(const QString &person)
{
    keptOffers.erase(person);
    keptCandidates.erase(person);
    // _takeKept runs inside this timer's own timeout and comes here, so the timer is stopped and
    // deleted later rather than at once.
    if (auto it = keptTimers.find(person); it != keptTimers.end()) {
        if (it->second) {
            it->second->stop();
            it->second->deleteLater();
        }
        keptTimers.erase(it);
    }
}

// Ends the call and clears what belongs to it. The order matters: the room is left while joined is
// still true, then joined goes false so that nothing more is said and no offer is made, and after
// that the connections are closed one by one. The session may be destroyed during a wait, hence
// the checks of self.
QCoro::Task<void> VoiceSession::leave()
{
    QPointer<VoiceSession> self(this);
    // Set before anything else, because a join that is still waiting looks at it after each of its
    // waits and then gives up.
    leaving = true;
    if (joined && !movingOn)
        _sayEnded();
    if (joined && leavePort)
        leavePort(channel.room());
    joined = false;
    connected = false;
    relayLost = false;
    _unlisten();
    if (_mendTimer)
        _mendTimer->stop();
    roomDown = false;
    offeredAt.clear();
    answeredAt.clear();
    _wayBackFrom.reset();
    absentAtBack.clear();
    mendSince.clear();
    mendCount.clear();
    offeredAgain.clear();
    nextOffers.clear();
    wentAt.clear();
    keysMissing = false;
    // _dropKept erases from both maps, so the names are gathered first instead of erasing during
    // the walk. Somebody present in both is listed twice, which does no harm as the second call
    // finds nothing.
    QStringList kept;
    for (const auto &[person, offer] : keptOffers)
        kept << person;
    for (const auto &[person, timer] : keptTimers)
        kept << person;
    for (const QString &person : kept)
        _dropKept(person);
    // The loop waits between closings, and other code may run then. It therefore walks a copy, and
    // the shared map is empty from the start.
    const auto open = peers;
    peers.clear();
    for (const auto &[person, p] : open) {
        if (!p)
            continue;
        auto closing = p->close();
        co_await std::move(closing);
        if (!self)
            co_return;
    }
    offeredByMe.clear();
    retried.clear();
    relayOnlyPeople.clear();
    unlinked.clear();
    members.clear();
    screenSoundPeople.clear();
    screenSound = false;
    auto stopping = media->stop();
    co_await std::move(stopping);
    if (self)
        Q_EMIT changed();
}

bool VoiceSession::anyoneWantsCaptions() const
{
    if (wantsCaptions)
        return true;
    return std::any_of(members.begin(), members.end(), [](const auto &m) { return m.second.wantsCaptions; });
}

// ---- joining and receiving, the least of it ----

QCoro::Task<QStringList> VoiceSession::_joinRoom()
{
    QPointer<HubCarrier> carrier = _route ? _route->carrier() : nullptr;
    if (!carrier)
        throw CallJoinError(QStringLiteral("The relay server isn't connected."));
    std::optional<stelvane::Json> ro;
    if (adminsOnlyJoin)
        ro = stelvane::parseJson(*adminsOnlyJoin);
    auto t = carrier->join(channel.room(), channel.voiceToken(), {}, std::move(ro));
    co_return co_await std::move(t);
}

// Called by join before the room is entered, so that nothing sent right after entry is missed by
// the connections. Old subscriptions are dropped first, or a second call would deliver each packet
// twice.
void VoiceSession::_listen()
{
    _unlisten();
    HubCarrier *carrier = _route ? _route->carrier() : nullptr;
    if (!carrier)
        return;
    const QString room = channel.room();
    _subscriptions.push_back(connect(carrier, &HubCarrier::roomPacket, this, [this, room](const RoomPacket &p) {
        // Packets for another room are skipped, as are those from before the room has answered
        // join.
        if (p.room != room || !connected)
            return;
        auto acting = _act(p.from, p.bytes);
        Q_UNUSED(acting);
    }));
    _subscriptions.push_back(connect(carrier, &HubCarrier::roomEvent, this, [this](const RoomEvent &e) { _event(e); }));
}

void VoiceSession::_unlisten()
{
    for (const QMetaObject::Connection &c : _subscriptions)
        disconnect(c);
    _subscriptions.clear();
}

// Goes through microphone, relay and done, with joinStep and changed showing the progress. After
// each of the first two waits the session may be gone or leaving, and nothing further may be
// touched. The newcomer makes the offers to those present, who in turn offer only to somebody who
// has just dropped out and returned.
QCoro::Task<void> VoiceSession::join(bool withVideo)
{
    QPointer<VoiceSession> self(this);
    startedAt = stelvane::Clock::instance().nowMs();
    joinStep = JoinStep::microphone;
    Q_EMIT changed();
    auto starting = media->start();
    co_await std::move(starting);
    if (!self || leaving)
        co_return;
    joinStep = JoinStep::relay;
    Q_EMIT changed();
    _listen();
    // The entry is bounded by joinRoomMs; an empty result means the time ran out, which differs
    // from an empty list, a room with nobody else in it.
    auto entering = joinPort ? joinPort(channel.room(), channel.voiceToken()) : _joinRoom();
    auto bounded = stelvane::within(joinRoomMs, std::move(entering));
    const std::optional<QStringList> present = co_await std::move(bounded);
    if (!self || leaving)
        co_return;
    if (!present)
        throw CallJoinError(QStringLiteral("The call's relay room did not answer."));
    connected = true;
    joined = true; // markJoined below says the state and starts mending
    joinStep = JoinStep::done;
    joinedAt = stelvane::Clock::instance().nowMs();
    if (playSound && !joinSound.isEmpty())
        playSound(joinSound);
    // Tells the user's other devices in this call that it moved here.
    _say({{"t", "moved"}, {"at", *joinedAt}, {"j", joinId}});
    for (const QString &id : *present)
        if (!(putOut && putOut(id)))
            addMember(id);
    markJoined();
    // addMember has put those without a link into unlinked, so they are passed over. The ids are
    // copied out before offering starts.
    QStringList linked;
    for (const auto &[id, m] : members)
        if (!unlinked.contains(id))
            linked << id;
    for (const QString &id : linked) {
        auto offering = _offer(id);
        Q_UNUSED(offering);
    }
    Q_EMIT changed();
    if (withVideo) {
        try {
            auto camera = setVideo(true);
            co_await std::move(camera);
        } catch (const std::exception &e) {
            // The call goes on without the camera; setVideo told everyone.
            stelvane::devLog(u"call", QStringLiteral("camera not on at join: %1").arg(stelvane::errorText(e)));
        }
    }
}

// Forgets the person and closes the connection. Going by an id that is not a member changes
// nothing. The peer is taken out of the map before closing, as in relink.
void VoiceSession::_dropMember(const QString &person)
{
    auto it = std::find_if(members.begin(), members.end(), [&](const auto &m) { return m.first == person; });
    if (it == members.end())
        return;
    members.erase(it);
    unlinked.remove(person);
    media->dropAside(person);
    offeredByMe.remove(person);
    offeredAt.erase(person);
    answeredAt.erase(person);
    screenSoundPeople.remove(person);
    if (auto p = peers.find(person); p != peers.end()) {
        QPointer<RtcPeer> peer = p->second;
        peers.erase(p);
        if (peer) {
            auto closing = peer->close();
            Q_UNUSED(closing);
        }
    }
}

// Handles one kind of event at a time, in the order out, dropped, members, came, went. A dropped
// room does not end the call: connected and joined stay true and the links may carry on, but
// roomDown halts mending until a member list arrives.
void VoiceSession::_event(const RoomEvent &e)
{
    if (e.room != channel.room() || !connected)
        return;
    if (e.out) {
        if (onEnd)
            onEnd();
        return;
    }
    if (e.dropped) {
        relayLost = true;
        roomDown = true;
        Q_EMIT changed();
        return;
    }
    if (e.members) {
        const bool back = roomDown;
        relayLost = false;
        roomDown = false;
        // Back after the room's link dropped (a restarted relay sends no
        // "went" for those who left meanwhile): who is not in the room now
        // leaves the call once their link is down, at once when it is.
        if (back) {
            absentAtBack.clear();
            for (const auto &[id, m] : members)
                if (!e.members->contains(id))
                    absentAtBack.insert(id);
            _absentGone();
        }
        // Adds whoever is not known yet; known people are left as they are. Nobody is removed by
        // this list itself, since that is the work of _absentGone.
        for (const QString &id : *e.members)
            if (!(putOut && putOut(id)))
                addMember(id);
        _sayState();
        // Needs roomDown to be false by now, or _wayBack would return at once. Passing true means
        // that offers made during the break are not trusted to have arrived.
        if (back)
            _wayBack(true);
        Q_EMIT changed();
        return;
    }
    if (e.came) {
        const QString id = *e.came;
        absentAtBack.remove(id);
        if (id == me() || (putOut && putOut(id)))
            return;
        const bool fresh = !member(id);
        addMember(id);
        // An offer from before they came no longer counts as a try when _wayBack asks for the last
        // one.
        offeredAt.erase(id);
        // Back after the relay put them out (a frozen or cut-off app): what
        // is left of the old connection is gone on their side, so a fresh
        // one is offered now rather than at the next mend.
        const auto went = wentAt.find(id);
        const qint64 now = stelvane::Clock::instance().monotonicMs();
        if (went != wentAt.end()) {
            // With returnMs at, say, 60000, somebody who went at 10000 and comes at 50000 is
            // offered a new connection here, while one who comes at 80000 is not. The note is used
            // up either way.
            const bool recent = now - went->second <= returnMs;
            wentAt.erase(went);
            if (recent && fresh && _links(id)) {
                unlinked.remove(id);
                mendSince.erase(id);
                mendCount.erase(id);
                _dropKept(id);
                _dropOwn(id);
                auto offering = _offer(id, true);
                Q_UNUSED(offering);
            }
        }
        if (fresh && playSound)
            playSound(QStringLiteral("userJoined"));
        _sayState();
        Q_EMIT changed();
        return;
    }
    if (e.went) {
        absentAtBack.remove(*e.went);
        if (!member(*e.went))
            return;
        _memberWent(*e.went);
        Q_EMIT changed();
    }
}

void VoiceSession::_memberWent(const QString &person)
{
    // Written before the member is dropped and read when the same person comes again, to tell a
    // short absence from a new arrival.
    wentAt[person] = stelvane::Clock::instance().monotonicMs();
    _dropMember(person);
    if (members.empty())
        _sayEnded();
}

// Removes those who were missing from the member list after a break and whose link is down as
// well. People whose media still flows stay in the call. Returns whether anyone went, so that the
// caller can emit changed once for the lot.
bool VoiceSession::_absentGone()
{
    bool any = false;
    // The loop and _memberWent change the set, so a copy is walked.
    for (const QString &id : QStringList(absentAtBack.begin(), absentAtBack.end())) {
        if (!member(id)) {
            absentAtBack.remove(id);
            continue;
        }
        // A connection that came up and never carried sound before the cut
        // stays "connected" by its own word: silence counts as down here.
        const std::optional<qint64> silent = media->silentFor(id);
        // A link of unknown state counts as down. One that says it is up is believed unless it has
        // been silent for kMediaTimeoutMs or longer; no figure for the silence leaves it believed.
        if (media->linkUp(id).value_or(false) && !(silent && *silent >= stelvane::voice::RtcMedia::kMediaTimeoutMs))
            continue;
        noteLink(me(), id, QStringLiteral("not in the room since it came back, and the link is down: gone"));
        absentAtBack.remove(id);
        _memberWent(id);
        any = true;
    }
    return any;
}

void VoiceSession::setMuted(bool on, bool quiet)
{
    // While notHeard is set the user cannot unmute, but muting still works.
    if (!on && notHeard)
        return;
    if (on != muted && !quiet && playSound)
        playSound(on ? QStringLiteral("mute") : QStringLiteral("unmute"));
    muted = on;
    // muted holds the user's own choice and deafened is added only for the media. Somebody not
    // muted who deafens is silent meanwhile, and setDeafened(false) brings the microphone back;
    // somebody muted before stays muted after.
    media->setMuted(muted || deafened);
    _sayState();
    Q_EMIT changed();
}

void VoiceSession::setDeafened(bool on)
{
    if (on != deafened && playSound)
        playSound(on ? QStringLiteral("deafen") : QStringLiteral("undeafen"));
    deafened = on;
    media->setDeafened(on);
    media->setMuted(muted || deafened);
    _sayState();
    Q_EMIT changed();
}

void VoiceSession::raiseHand(bool on)
{
    handRaised = on;
    _sayState();
    Q_EMIT changed();
}

void VoiceSession::markJoined()
{
    joined = true;
    _sayState();
    // The timer is made once and started anew by a later call, so _mendAll is connected a single
    // time.
    if (!_mendTimer) {
        _mendTimer = stelvane::Clock::instance().createTimer(this);
        connect(_mendTimer, &stelvane::Timer::timeout, this, &VoiceSession::_mendAll);
    }
    _mendTimer->start(mendEveryMs);
}

// The pointer leads into members itself, so it must not be kept over a call that adds or drops a
// member, nor over a wait.
VoiceMember *VoiceSession::member(const QString &person)
{
    for (auto &[id, m] : members)
        if (id == person)
            return &m;
    return nullptr;
}

void VoiceSession::addMember(const QString &person, VoiceMember m)
{
    // The user and people already known are passed over, which lets the callers hand in whole
    // member lists repeatedly. Known members keep the state they have told.
    if (person == me() || member(person))
        return;
    members.emplace_back(person, std::move(m));
    if (!_links(person))
        unlinked.insert(person);
}

// Replaces the person's whole state, the counterpart of _sayState. A missing key reads as off or
// empty: after {"t":"me","n":"x","v":true,"s":1} the screen is shared, the hand is down and no
// recording runs. A state from somebody who is not a member is ignored.
void VoiceSession::_heardMe(const QString &from, const QVariantMap &m)
{
    if (VoiceMember *who = member(from)) {
        const bool wasSharing = who->screen;
        who->name = m.value("n").toString();
        who->muted = m.value("m").toBool();
        who->video = m.value("v").toBool();
        who->screen = m.value("s").toInt() == 1;
        who->hand = m.value("h").toInt() == 1;
        who->wantsCaptions = m.value("cw").toInt() == 1;
        who->guest = m.value("g").toInt() == 1;
        const QVariant told = m.value("u");
        who->username.reset();
        if (told.typeId() == QMetaType::QString && !told.toString().isEmpty())
            who->username = told.toString();
        const QString recording = m.value("r").toString();
        who->recording.reset();
        if (!recording.isEmpty())
            who->recording = recording;
        // The video mark counts only together with a recording id, so takesVideo cannot meet one
        // without the other.
        who->recordingVideo = who->recording && m.value("rv").toInt() == 1;
        who->consented = m.value("ry").toStringList();
        who->refused = m.value("rn").toStringList();
        who->consentedVideo = m.value("rp").toStringList();
        if (who->screen && m.value("sa").toInt() == 1)
            screenSoundPeople.insert(from);
        else
            screenSoundPeople.remove(from);
        if (who->screen != wasSharing && playSound)
            playSound(who->screen ? QStringLiteral("streamStarted") : QStringLiteral("streamEnded"));
        Q_EMIT changed();
    }
}

// Both sides offered at once: true when this side holds theirs back.
bool VoiceSession::_holdBack(const QString &from, const QVariantMap &m)
{
    // A repeat gives way to a first offer; otherwise the side whose id sorts
    // first answers, and the other holds the offer back, expecting that answer.
    const bool theirsAgain = m.value("a").toInt() == 1;
    const bool mineAgain = offeredAgain.contains(from);
    // With equal marks the ids decide: between "a1" and "b2", a1 answers and b2 holds theirs back.
    // If only theirs is a repeat it is answered, and if only the user's is, theirs is held. Each
    // side reaches the opposite result, so exactly one offer goes on.
    const bool answerNow = theirsAgain != mineAgain ? theirsAgain : me() < from;
    if (!answerNow) {
        noteLink(me(), from, QStringLiteral("both offered; theirs waits for the answer to the user's"));
        _dropKept(from);
        keptOffers[from] = m;
        auto *timer = stelvane::Clock::instance().createTimer(this);
        timer->setSingleShot(true);
        connect(timer, &stelvane::Timer::timeout, this, [this, from] { _takeKept(from); });
        // If the expected answer does not come within kKeepOfferMs, _takeKept takes the held offer
        // instead. _takeAnswer removes it when the answer does come.
        keptTimers[from] = timer;
        timer->start(kKeepOfferMs);
        return true;
    }
    noteLink(me(), from, QStringLiteral("both offered; theirs is taken"));
    _dropOwn(from);
    return false;
}

QCoro::Task<void> VoiceSession::_takeAnswer(QString from, QVariantMap m)
{
    QPointer<VoiceSession> self(this);
    // An answer carrying another join's id belongs to an offer made elsewhere by the same user.
    // One without "j" is let through.
    if (m.contains("j") && m.value("j").toString() != joinId)
        co_return;
    auto it = peers.find(from);
    // Without a pending offer, or after an answer was already taken, there is nothing this
    // description could complete.
    if (it == peers.end() || !it->second || !_offerPending(from))
        co_return;
    QPointer<RtcPeer> peer = it->second;
    // Candidates that came while their own offer was held back belong
    // to the connection that answers ours.
    const std::vector<QVariantMap> held = keptCandidates[from];
    _dropKept(from);
    noteLink(me(), from, QStringLiteral("takes their answer"));
    try {
        auto taking = peer->takeAnswer(m.value("sdp").toString());
        co_await std::move(taking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"call", QStringLiteral("an answer was not taken: %1").arg(stelvane::errorText(e)));
        co_return;
    }
    if (!self || !peer)
        co_return;
    // Added only after the answer is in place, because a WebRTC connection needs the remote
    // description before it can use candidates. One that is refused does not stop the others.
    for (const QVariantMap &c : held) {
        try {
            peer->addCandidate(c);
        } catch (const std::exception &) {
            stelvane::logCaught(u"call", QStringLiteral("a held candidate was not taken"));
        }
    }
}

void VoiceSession::_heardCandidate(const QString &from, const QVariantMap &m)
{
    // While their offer waits, its candidates must not reach the peer of the user's own offer. Up
    // to kKeptCandidates are stored per person and further ones are dropped; _takeAnswer or
    // _takeKept hands them on.
    if (keptOffers.count(from)) {
        auto &held = keptCandidates[from];
        if (held.size() < kKeptCandidates)
            held.push_back(m.value("c").toMap());
        return;
    }
    try {
        // A candidate may overtake its offer. _peerFor then makes the connection, and the offer
        // finds it standing.
        _peerFor(from)->addCandidate(m.value("c").toMap());
    } catch (const std::exception &e) {
        stelvane::devLog(u"call", QStringLiteral("a candidate was not taken: %1").arg(stelvane::errorText(e)));
    }
}

// Takes its arguments by value because the signal handler drops the task and its packet may be
// gone after the first wait. Packets that do not open are dropped, and text that is no JSON object
// gives an empty "t" that matches no branch.
QCoro::Task<void> VoiceSession::_act(QString from, QByteArray sealed)
{
    const auto plain = _open(sealed);
    if (!plain)
        co_return;
    const QVariantMap m = QJsonDocument::fromJson(*plain).object().toVariantMap();
    const QString t = m.value("t").toString();
    const QString mine = me();
    // The room hears every message, so one meant for a single person names them in "to". Messages
    // without it are for everybody.
    if (m.contains("to") && m.value("to").toString() != mine)
        co_return;
    if (t == u"me") {
        _heardMe(from, m);
    } else if (t == u"offer") {
        // If no offer is pending, _holdBack is not asked. If it is asked and gives false, it has
        // already closed the user's own try, and theirs is answered on a new connection.
        if (_offerPending(from) && _holdBack(from, m))
            co_return;
        auto answering = _answer(from, m);
        co_await std::move(answering);
    } else if (t == u"answer") {
        auto taking = _takeAnswer(from, m);
        co_await std::move(taking);
    } else if (t == u"ice") {
        _heardCandidate(from, m);
    } else if (t == u"ss") {
        if (joined && onShareSound)
            onShareSound(from, m);
    } else if (t == u"mu") {
        if (joined && onMusic)
            onMusic(from, m);
    } else if (t == u"wt") {
        if (joined && onWatch)
            onWatch(from, m);
    } else if (t == u"sb") {
        if (joined && onSound && m.value("s").typeId() == QMetaType::QString)
            onSound(from, m.value("s").toString());
    } else if (t == u"cap") {
        if (joined && onCaption && m.value("x").typeId() == QMetaType::QString)
            onCaption(from, m.value("x").toString(), m.value("f").toBool());
    } else if (t == u"os" || t == u"osg") {
        if (!joined || !openFloor)
            co_return;
        // Read again from the plain text, since openFloor takes the Json type and not the Qt map.
        if (const auto parsed = stelvane::parseJson(*plain); parsed && parsed->is_object())
            openFloor(from, *parsed);
    } else if (t == u"moved") {
        // The user's own other device joined this call: it moved there.
        if (from == mine) {
            if (m.value("j").toString() != joinId && onMovedAway)
                onMovedAway();
            co_return;
        }
        // Another person moved to a different device: the connection leads to the old one and is
        // closed here. The new device makes its own offer when it joins.
        if (auto it = peers.find(from); it != peers.end() && it->second) {
            QPointer<RtcPeer> p = it->second;
            peers.erase(it);
            auto closing = p->close();
            media->dropAside(from);
            co_await std::move(closing);
        }
    }
}

QCoro::Task<void> VoiceSession::_answer(QString from, QVariantMap offer)
{
    // One at a time: an offer that comes while another is being taken
    // waits, and only the latest of those is taken after it.
    if (answering.contains(from)) {
        // Replaces an earlier waiting offer. If B and C arrive while A is being taken, C
        // overwrites B, and after A only C is taken.
        nextOffers[from] = offer;
        co_return;
    }
    QPointer<VoiceSession> self(this);
    answering.insert(from);
    QVariantMap next = offer;
    for (;;) {
        try {
            auto one = _answerOne(from, next);
            co_await std::move(one);
        } catch (const std::exception &e) {
            // A description the connection refused is dropped; the link
            // mends from the next good one.
            stelvane::devLog(u"call", QStringLiteral("an offer was not taken: %1").arg(stelvane::errorText(e)));
        }
        if (!self)
            co_return;
        // Looked up again after each wait, as an offer may have come in the meantime. When the
        // call was left, the waiting one is thrown away with the cleanup below.
        auto it = nextOffers.find(from);
        if (it == nextOffers.end() || !joined)
            break;
        next = it->second;
        nextOffers.erase(it);
    }
    // The mark in answering has to go at the end, or later offers from this person would be stored
    // and not taken.
    nextOffers.erase(from);
    answering.remove(from);
}

QCoro::Task<void> VoiceSession::_answerOne(QString from, QVariantMap offer)
{
    QPointer<VoiceSession> self(this);
    // A peer whose connection failed or was closed takes no description
    // any more: the offer starts a new one.
    if (auto it = peers.find(from); it != peers.end() && (!it->second || it->second->failed()))
        _dropOwn(from);
    noteLink(me(), from,
             QStringLiteral("takes their offer%1")
                 .arg(offer.value("a").toInt() == 1 ? QStringLiteral(" again") : QString()));
    // An existing healthy connection takes the new offer itself; only a new one follows the "r" in
    // the offer.
    QPointer<RtcPeer> peer = _peerFor(from, offer.value("r").toInt() == 1);
    auto taking = peer->takeOffer(offer.value("sdp").toString());
    const QString answer = co_await std::move(taking);
    if (!self || !peer)
        co_return;
    QVariantMap reply{{"t", "answer"}, {"to", from}, {"sdp", stelvane::voice::highestOpus(answer, kbps, true, stereo)}};
    // Sent back unchanged, so the offering side can tell which of its joins is answered. An offer
    // without it gets an answer without it.
    if (offer.contains("j"))
        reply.insert("j", offer.value("j"));
    // Counts as a try at this link, just like an offer of the user's, when _wayBack decides
    // whether one is still under way.
    answeredAt[from] = stelvane::Clock::instance().nowMs();
    _say(reply);
    _sayState();
}

// offeredByMe stays set after the answer was taken, so it is the missing remote description that
// shows the offer is still waiting. A peer that is gone leaves nothing pending.
bool VoiceSession::_offerPending(const QString &person) const
{
    if (!offeredByMe.contains(person))
        return false;
    auto it = peers.find(person);
    return it != peers.end() && it->second && !it->second->remoteSet();
}

// Clears the way for a new connection. Unlike _dropMember it leaves the membership and the
// connection set aside by the media alone.
void VoiceSession::_dropOwn(const QString &person)
{
    offeredByMe.remove(person);
    auto it = peers.find(person);
    if (it == peers.end())
        return;
    QPointer<RtcPeer> p = it->second;
    peers.erase(it);
    if (p) {
        auto closing = p->close();
        Q_UNUSED(closing);
    }
}

// The hold on an offer ran out: it is taken only while the user's own
// offer is still unanswered.
void VoiceSession::_takeKept(const QString &person)
{
    auto it = keptOffers.find(person);
    if (it == keptOffers.end())
        return;
    // Both are copied before _dropKept erases the entries they come from.
    const QVariantMap offer = it->second;
    const std::vector<QVariantMap> held = keptCandidates[person];
    _dropKept(person);
    if (!joined || !_offerPending(person)) {
        noteLink(me(), person, QStringLiteral("their held offer goes: the user's was answered"));
        return;
    }
    noteLink(me(), person, QStringLiteral("their held offer is taken: the user's was not answered"));
    _dropOwn(person);
    // This lambda captures nothing and takes its data as parameters: those are kept with the
    // running coroutine, whereas captures would go with the lambda when this method returns. The
    // candidates follow the answer, as in _takeAnswer.
    auto run = [](QPointer<VoiceSession> self, QString from, QVariantMap m, std::vector<QVariantMap> candidates) -> QCoro::Task<void> {
        auto answering = self->_answer(from, m);
        co_await std::move(answering);
        if (!self)
            co_return;
        auto it = self->peers.find(from);
        if (it == self->peers.end() || !it->second)
            co_return;
        for (const QVariantMap &c : candidates) {
            try {
                it->second->addCandidate(c);
            } catch (const std::exception &) {
                stelvane::logCaught(u"call", QStringLiteral("a held candidate was not taken"));
            }
        }
    };
    auto running = run(this, person, offer, held);
    Q_UNUSED(running);
}

// Runs at each tick and offers anew to members whose link has been down long enough. Nothing is
// tried while the room is down, since the offers could not get through.
void VoiceSession::_mendAll()
{
    if (!joined || roomDown)
        return;
    if (_absentGone())
        Q_EMIT changed();
    const QString mine = me();
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    QStringList ids;
    for (const auto &[id, m] : members)
        ids << id;
    for (const QString &id : ids) {
        if (!_links(id) || (putOut && putOut(id)))
            continue;
        const std::optional<bool> up = media->linkUp(id);
        if (up.value_or(false)) {
            mendSince.erase(id);
            mendCount.erase(id);
            continue;
        }
        // The connection still stands and may carry sound again by itself.
        if (const auto quiet = media->quietFor(id); quiet && *quiet < mendQuietMs) {
            // The waiting starts over but the count stays, so if the link does fail after all, its
            // longer waits are kept.
            mendSince.erase(id);
            continue;
        }
        auto since = mendSince.find(id);
        // The first tick that finds a link down only notes the time; a try comes on a later tick.
        if (since == mendSince.end()) {
            mendSince[id] = now;
            continue;
        }
        const int attempts = mendCount.count(id) ? mendCount[id] : 0;
        // With mendFirstMs at, say, 3000 the waits are 3000, 6000, 12000, 24000 and then 24000
        // each time. The side whose id sorts first uses that base and the other uses mendOtherMs.
        // The last term asks whether the state is known, not whether it is up: a link known to be
        // down adds nothing.
        const qint64 wait = (qint64(1) << std::min(attempts, 3)) * (mine < id ? mendFirstMs : mendOtherMs)
                            + (up ? 0 : mendUnknownMs);
        if (now - since->second < wait)
            continue;
        // Each attempt starts a new round, so the waits grow between
        // attempts instead of running out for good after the fourth.
        const int count = attempts + 1;
        noteLink(mine, id, QStringLiteral("mends, try %1").arg(count));
        mendCount[id] = count;
        mendSince[id] = now;
        _dropKept(id);
        _dropOwn(id);
        // When there is a relay, tries 2, 4 and so on go through it, while tries 1 and 3 go
        // directly if the rule allows. A link that one way cannot carry thus gets the other in
        // turn.
        auto offering = _offer(id, true, media->hasRelay() && count % 2 == 0);
        Q_UNUSED(offering);
    }
}

void VoiceSession::_linksMoved()
{
    // A link that has just gone down may be the last thing that kept an absent person in the call.
    if (joined && !roomDown && _absentGone())
        Q_EMIT changed();
    const QMap<QString, stelvane::voice::PeerLink> &links = media->links();
    QSet<QString> up;
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        if (*it == stelvane::voice::PeerLink::connected)
            up.insert(it.key());
    // Compares with the last set: going from A and B to A, B and C counts as coming up, going from
    // A and B to A does not. Somebody who drops and returns counts again.
    const bool cameUp = !(up - _linkedUp).isEmpty();
    _linkedUp = up;
    // Media got through again to someone: the way is likely clear for the
    // others too.
    if (cameUp)
        _wayBack(false);
}

// Offers anew to members whose link is not up. With roomBack true they are offered without looking
// at earlier tries; otherwise a try that may still succeed is left alone. If both sides do this
// together, both offers are repeats and _holdBack settles it by id.
void VoiceSession::_wayBack(bool roomBack)
{
    if (!joined || roomDown)
        return;
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    const qint64 wall = stelvane::Clock::instance().nowMs();
    if (!roomBack) {
        // Signs that follow each other within wayBackHoldMs form one return. With a hold of 10000,
        // signs at 0, 6000 and 14000 keep the start at 0, and one at 30000 begins a new return.
        if (!_wayBackFrom || wall - _wayBackLast > wayBackHoldMs)
            _wayBackFrom = wall;
        _wayBackLast = wall;
    }
    QStringList ids;
    for (const auto &[id, m] : members)
        ids << id;
    for (const QString &id : ids) {
        if (!_links(id) || (putOut && putOut(id)) || media->linkUp(id).value_or(false))
            continue;
        // A standing connection that only went quiet may carry sound again
        // by itself, as the mend would let it.
        if (const auto quiet = media->quietFor(id); quiet && *quiet < mendQuietMs)
            continue;
        // Offers sent while the room was down may never have arrived. When
        // media came back, a link whose last try (an offer of either side)
        // went out since then, within wayBackHoldMs, is left to finish, as
        // is one not tried yet. A try from before, a first one too, began
        // while nothing got through: its checks may have given up, even a
        // moment ago, and it is tried again.
        if (!roomBack) {
            const auto offered = offeredAt.find(id);
            const auto answered = answeredAt.find(id);
            std::optional<qint64> last;
            if (offered != offeredAt.end())
                last = offered->second;
            if (answered != answeredAt.end())
                last = std::max(last.value_or(answered->second), answered->second);
            // Say media came back at 50000 and it is now 52000, with a hold of 10000. A last try
            // at 51000 is left to finish, one at 49000 is replaced, and with no try at all the
            // person is skipped.
            if (!last || (*last >= *_wayBackFrom && wall - *last < wayBackHoldMs))
                continue;
        }
        noteLink(me(), id,
                 roomBack ? QStringLiteral("the room is back") : QStringLiteral("media got through to someone"));
        // The mend counts from this offer with its shortest wait, so it does not replace the new
        // try straight away.
        mendSince[id] = now;
        mendCount.erase(id);
        unlinked.remove(id);
        _dropKept(id);
        _dropOwn(id);
        auto offering = _offer(id, true);
        Q_UNUSED(offering);
    }
}

void VoiceSession::_pathBack(const QString &person)
{
    if (!joined || roomDown || !member(person) || !_links(person) || (putOut && putOut(person)) ||
        media->linkUp(person).value_or(false)) {
        noteLink(me(), person, QStringLiteral("sound came on the connection set aside; nothing to mend"));
        return;
    }
    // A try still in flight, even a fresh one, began while nothing got
    // through, and its checks may have given up already: it is replaced
    // too. The sign comes once for each connection kept aside.
    mendSince[person] = stelvane::Clock::instance().monotonicMs();
    // The side that waits for the other's offer also starts again at its shortest mend wait,
    // counted from now.
    mendCount.erase(person);
    // Both sides see the sign; the one whose id sorts first makes the try,
    // and the other's mend offers only when that one does not come.
    if (!(me() < person)) {
        noteLink(me(), person, QStringLiteral("sound came on the connection set aside; their offer is awaited"));
        return;
    }
    noteLink(me(), person, QStringLiteral("sound came on the connection set aside; a new try goes"));
    unlinked.remove(person);
    _dropKept(person);
    _dropOwn(person);
    auto offering = _offer(person, true);
    Q_UNUSED(offering);
}

// Seals nothing at all just to see whether a key is there; the result is thrown away. A lack is
// not reported from here, unlike in _seal. Rooms on the base key need no such test, as that key is
// derived from the channel.
bool VoiceSession::_keyHeld()
{
    if (_blendRoom())
        return _blends().seal(channel.seed, _baseKey(), kCallLabel, {}).has_value();
    if (_circleRoom())
        return _circleKeys()->seal(*channel.circle, _baseKey(), kCallLabel, {}).has_value();
    return true;
}

void VoiceSession::_keyCame()
{
    // Does nothing unless an earlier message failed for want of a key, so a key that comes in the
    // normal course does not tear down working links.
    if (!joined || !keysMissing || !_keyHeld())
        return;
    // Cleared before the state is said, because _seal sets it again if the key turns out to be
    // missing after all.
    keysMissing = false;
    // As after the room came back: the state again, and fresh offers to
    // everyone the link rule allows, since nothing could be said before.
    _sayState();
    QStringList ids;
    for (const auto &[id, m] : members)
        ids << id;
    for (const QString &id : ids) {
        _dropKept(id);
        mendSince.erase(id);
        mendCount.erase(id);
        if (!_links(id) || (putOut && putOut(id))) {
            unlinked.insert(id);
            continue;
        }
        unlinked.remove(id);
        _dropOwn(id);
        auto offering = _offer(id);
        Q_UNUSED(offering);
    }
    Q_EMIT changed();
}

void VoiceSession::_failed(const QString &person, RtcPeer *peer)
{
    // The report may be late: if the map already holds another connection for this person, or
    // none, the failed one no longer matters.
    if (!joined || !peer || !peers.count(person) || peers[person] != peer)
        return;
    // The side that made the offer makes the second try. It gets one per person until leave clears
    // retried; after that the mend timer takes care of the link.
    if (!offeredByMe.contains(person) || retried.contains(person) || !member(person))
        return;
    const bool wasRelay = relayOnlyPeople.contains(person);
    // The second try goes the other way: after a relayed failure directly, if the rule allows it,
    // and after a direct one through the relay, if there is one. With no other way open, nothing
    // is done here.
    if (wasRelay ? !mayGoDirect(person) : !media->hasRelay())
        return;
    retried.insert(person);
    peers.erase(person);
    QPointer<RtcPeer> p = peer;
    QPointer<VoiceSession> self(this);
    // Closes the old connection before the new offer is made. As in _takeKept, the data goes in as
    // parameters so that it lives as long as the coroutine.
    auto again = [](QPointer<VoiceSession> s, QPointer<RtcPeer> old, QString who, bool relay) -> QCoro::Task<void> {
        if (old) {
            auto closing = old->close();
            co_await std::move(closing);
        }
        if (s) {
            auto offering = s->_offer(who, true, relay);
            co_await std::move(offering);
        }
    };
    auto running = again(self, p, person, !wasRelay);
    Q_UNUSED(running);
}

// ---- pictures ----

QCoro::Task<void> VoiceSession::setVideo(bool on)
{
    // The lock stops turning on but not turning off. setScreen follows the same rule.
    if (on && videoLocked)
        co_return;
    QPointer<VoiceSession> self(this);
    video = on;
    try {
        auto switching = media->setVideo(on);
        co_await std::move(switching);
    } catch (const std::exception &) {
        // A camera that would not open: the flag must not say it is on.
        if (self && on) {
            video = false;
            _sayState();
            Q_EMIT changed();
        }
        throw;
    }
    if (!self)
        co_return;
    _sayState();
    Q_EMIT changed();
}

// Returns whether the request was met: false when locked, true when there was no screen to stop,
// and otherwise what the media reports. A start that gives false leaves screen off.
QCoro::Task<bool> VoiceSession::setScreen(bool on, bool sound, std::optional<QString> source)
{
    if (on && videoLocked)
        co_return false;
    if (!on && !screen)
        co_return true;
    QPointer<VoiceSession> self(this);
    // Set ahead of the media's setScreen below, which is the call that starts the sharing.
    media->screenSound = on && sound;
    // For a share that ends without a call to this method. It acts only while screen is true, so a
    // second report, or one for a share that did not start, plays no sound.
    auto ended = [self] {
        if (!self || !self->screen)
            return;
        self->screen = false;
        self->screenSound = false;
        if (self->playSound)
            self->playSound(QStringLiteral("streamEnded"));
        self->_sayState();
        Q_EMIT self->changed();
    };
    auto sharing = media->setScreen(on, ended, source);
    const bool result = co_await std::move(sharing);
    if (!self)
        co_return result;
    // Read after the wait on purpose: if ended ran meanwhile, screen is already false, and the
    // sound of the end is not played twice.
    const bool was = screen;
    screen = on ? result : false;
    // Tells what is really shared and not what was asked for, so a share without sound is not
    // announced with "sa".
    screenSound = screen && media->sharesScreenSound();
    if (screen != was && playSound)
        playSound(screen ? QStringLiteral("streamStarted") : QStringLiteral("streamEnded"));
    if (screen && !was && capture)
        capture(QStringLiteral("screen_shared"), {{QStringLiteral("sound"), screenSound}});
    _sayState();
    Q_EMIT changed();
    co_return result;
}

// ---- recordings ----

std::vector<std::pair<QString, QString>> VoiceSession::recordingsByOthers() const
{
    // Each pair is the recording's id first and then the person's. The user's own recording is not
    // in it.
    std::vector<std::pair<QString, QString>> out;
    for (const auto &[id, m] : members)
        if (m.recording)
            out.emplace_back(*m.recording, id);
    return out;
}

bool VoiceSession::takesVideo(const QString &recording) const
{
    // The user's own recording is looked at first; for any other id one member who tells it with
    // the video mark is enough.
    if (recordingId && *recordingId == recording)
        return recordingVideo;
    return std::any_of(members.begin(), members.end(),
                       [&](const auto &m) { return m.second.recording == recording && m.second.recordingVideo; });
}

void VoiceSession::answerRecording(const QString &recording, bool yes)
{
    // A recording id stands in one of the two lists at most. After yes to "r1" with video,
    // consented and consentedVideo hold it; after a later no, refused alone does.
    QStringList &into = yes ? consented : refused;
    QStringList &outOf = yes ? refused : consented;
    if (!into.contains(recording))
        into << recording;
    outOf.removeAll(recording);
    // Removed before it may be added again, so repeated answers leave no duplicates, and a yes to
    // a recording that no longer takes video drops the earlier consent to it.
    consentedVideo.removeAll(recording);
    if (yes && takesVideo(recording))
        consentedVideo << recording;
    _sayState();
    Q_EMIT changed();
}

} // namespace quorvel
