/*
 * Places, receives and ends calls between two friends, with small JSON messages whose "t" names
 * the step and whose "i" names the call. An outgoing call joins the shared space, sends "call" and
 * waits in _pending until the friend joins, declines, the caller leaves or the timer runs out;
 * each of these ends in _settle. An incoming one becomes a ring in Voice, which a "cancel" from
 * the caller or an "answered" from one's own devices clears. Everything outside is reached through
 * ports, and side messages and notes are sent without waiting, their failures only logged.
 */
#include "quorvel_messaging/spaces/friend_calls.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/guarded_call.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

const QString kRingOut = QStringLiteral("ringOut");
const QString kVoice = QStringLiteral("voice");
// The reasons given to _cancel. It compares against the first alone, which picks the note's
// wording and decides whether a notice is shown.
const QString kNoAnswer = QStringLiteral("no answer");
const QString kCancelled = QStringLiteral("cancelled");

QString callWord(bool video) { return video ? QStringLiteral("video call") : QStringLiteral("call"); }

// A sentence of the app looked up whole, then its marks ("{name}") filled in
// one pass: a name that itself holds a mark stays as written.
QString sentence(const QString &english, const QList<std::pair<QString, QString>> &marks) {
    static const QRegularExpression mark(QStringLiteral("\\{[a-z]+\\}"));
    // Looked up with its marks still in place, since the filled sentence would differ for every
    // name and match no entry.
    const QString said = stelvane::words::t(english);
    QString out;
    qsizetype at = 0;
    for (auto it = mark.globalMatch(said); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += said.mid(at, m.capturedStart() - at);
        // Starts as the mark itself, so a mark without a value stays visible. With name "{relay}"
        // and relay "north", "{name} is on {relay}" becomes "{relay} is on north", because filled
        // text isn't searched again.
        QString value = m.captured();
        for (const auto &[key, filled] : marks)
            if (key == value) {
                value = filled;
                break;
            }
        out += value;
        at = m.capturedEnd();
    }
    return out + said.mid(at);
}

Envelope voiceEnvelope(Json body) { return Envelope::make(kVoice, {.body = std::move(body)}); }

// Sends without waiting; a failure is logged and goes no further.
QCoro::Task<void> sendAside(std::function<QCoro::Task<bool>(Peer, Envelope, bool)> send, Peer peer, Envelope envelope,
                            bool urgent) {
    // The send function, peer and envelope are by-value parameters because this goes on after the
    // caller has returned. The call sits inside the try as well, so a throw before the first wait
    // is also caught.
    try {
        auto t = send(std::move(peer), std::move(envelope), urgent);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"calls", QStringLiteral("call message not sent: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> sendMineAside(std::function<QCoro::Task<void>(Envelope)> send, Envelope envelope) {
    try {
        auto t = send(std::move(envelope));
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"calls", QStringLiteral("call message to own devices not sent: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> noteAside(std::function<QCoro::Task<void>(QString, QString, qint64, bool)> note, QString address,
                            QString body, qint64 at, bool out) {
    try {
        auto t = note(std::move(address), std::move(body), at, out);
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::logCaught(u"calls", QStringLiteral("call note not written: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> noteOnPhone(QPointer<Sms> phone, QString address, QString body, qint64 at, bool out) {
    // Thrown rather than passed over, so that noteAside logs that the note was not written.
    if (!phone)
        throw std::runtime_error("no phone link to file the note in");
    auto t = phone->callNote(std::move(address), std::move(body), at, out);
    co_await std::move(t);
}

} // namespace

// Ports left empty get defaults here, so the rest of the class calls them without testing. The
// defaults hold guarded pointers instead of this object, because a coroutine begun through a port
// can outlast both it and the network.
FriendCalls::FriendCalls(FriendCallPorts ports, QObject *parent) : QObject(parent), _ports(std::move(ports)) {
    const QPointer<Net> net = _ports.net;
    if (!_ports.ownId)
        _ports.ownId = [net] { return net ? net->me() : std::nullopt; };
    if (!_ports.peerOf)
        _ports.peerOf = [net](const QString &id) { return net ? net->byId(id) : std::nullopt; };
    if (!_ports.send)
        _ports.send = [net](Peer peer, Envelope envelope, bool urgent) -> QCoro::Task<bool> {
            if (!net)
                co_return false;
            SendOptions options;
            options.urgent = urgent;
            auto t = net->send(std::move(peer), std::move(envelope), options);
            const Delivery d = co_await std::move(t);
            co_return d.sent();
        };
    if (!_ports.sendMine)
        _ports.sendMine = [net](Envelope envelope) -> QCoro::Task<void> {
            if (!net)
                throw std::runtime_error("no network to reach the other devices");
            auto t = net->sendMine(std::move(envelope), QStringLiteral("kept"), true, false);
            co_await std::move(t);
        };
    // Without this port nobody counts as a friend, so received lets incoming calls pass without
    // ringing.
    if (!_ports.friendOf)
        _ports.friendOf = [](const QString &) { return std::optional<Buddy>(); };
    if (!_ports.apart)
        _ports.apart = [](const Buddy &) { return false; };
    if (!_ports.callNote)
        _ports.callNote = [phone = _ports.phone](QString address, QString body, qint64 at, bool out) {
            return noteOnPhone(phone, std::move(address), std::move(body), at, out);
        };
    if (!_ports.myName)
        _ports.myName = [] { return QString(); };
    if (!_ports.loop)
        _ports.loop = [](const QString &, bool) {};
    if (!_ports.capture)
        _ports.capture = [](const QString &, const Json &) {};
    const QPointer<Voice> voice = _ports.voice;
    if (!_ports.join)
        _ports.join = [voice](VoiceChannel space, bool video) { return joinWhileThere(voice, std::move(space), video); };
    if (!_ports.leave)
        _ports.leave = [voice] { return leaveWhileThere(voice); };
    if (!_ports.liveCallRoom)
        _ports.liveCallRoom = [voice]() -> std::optional<QString> {
            if (const VoiceSession *live = voice ? voice->liveCall() : nullptr)
                return live->channel.room();
            return std::nullopt;
        };
}

FriendCalls::~FriendCalls() = default;

// ---- the call's space ----

VoiceChannel FriendCalls::channelWith(const QString &first, const QString &second, const QString &name) {
    // Both sides must reach the same seed without exchanging it, so the ids are sorted first: "b"
    // calling "a" and "a" calling "b" both hash "quorvel-voice call|a|b". The name stays out of
    // the hash, since each side shows the other's.
    QStringList ids{first, second};
    std::sort(ids.begin(), ids.end());
    const QByteArray text = (QStringLiteral("quorvel-voice call|") + ids.join(u'|')).toUtf8();
    VoiceChannel space;
    space.seed = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    space.name = name;
    space.group = QStringLiteral("call");
    space.kind = SpaceKind(SpaceKind::Voice);
    return space;
}

// Relies on the group that channelWith sets; the two literals must stay equal.
bool FriendCalls::isCall(const VoiceChannel &space) { return space.group == QStringLiteral("call"); }

QString FriendCalls::callElsewhereWords(const QString &name, const QString &relay, bool relayTalks) {
    // An empty relay name means it isn't known, and the sentence then says "another one".
    const QString where = relay.isEmpty() ? stelvane::words::t(QStringLiteral("another one")) : relay;
    return sentence(relayTalks ? QStringLiteral("Calls don't reach another relay yet. {name} is on {relay}; you can "
                                                "still write to each other.")
                               : QStringLiteral("Calls don't reach another relay yet. {name} is on {relay}, and your "
                                                "relay doesn't pass messages to theirs."),
                    {{QStringLiteral("{name}"), name}, {QStringLiteral("{relay}"), where}});
}


// ---- placing a call ----

std::optional<QString> FriendCalls::pendingCall() const {
    if (!_pending)
        return std::nullopt;
    return _pending->id;
}

QString FriendCalls::_myName() const {
    const QString name = _ports.myName();
    return name.isEmpty() ? QStringLiteral("Someone") : name;
}

// Notes are filed under this address: the username "ann" gives "@ann".
QString FriendCalls::_addressOf(const Buddy &friendRecord) { return u'@' + friendRecord.username; }

Voice *FriendCalls::_voice() const { return _ports.voice.data(); }

// Answers true only once the request was sent and the ringing began. The space is joined before
// the friend is told, so the caller is already there when the friend picks up.
QCoro::Task<bool> FriendCalls::call(Buddy friendRecord, bool video) {
    const auto own = _ports.ownId();
    const auto peer = _ports.peerOf(friendRecord.id);
    if (!own || !peer)
        co_return false;
    // Told before the relay test, so a call that stops there is counted too.
    _ports.capture(QStringLiteral("call_started"), Json{{"kind", "friend"}, {"video", video}});
    if (_ports.apart(friendRecord))
        co_return false;
    // Both waits below can outlast this object, so self is tested after each before any member is
    // used.
    QPointer<FriendCalls> self(this);
    const VoiceChannel space = channelWith(*own, friendRecord.id, friendRecord.shown());
    auto joining = _ports.join(space, video);
    co_await std::move(joining);
    if (!self)
        co_return false;
    // Eight random bytes, 16 hex digits. The cancel, decline and answered messages repeat this id,
    // so a late one can't touch a newer call.
    const QString id = QString::fromLatin1(NetCrypto::randomBytes(8).toHex());
    const Json body{{"t", "call"}, {"i", stelvane::toStd(id)}, {"v", video}, {"n", stelvane::toStd(_myName())}};
    auto sending = _ports.send(*peer, voiceEnvelope(body), true);
    const bool went = co_await std::move(sending);
    if (!self || !went)
        co_return false;
    // An earlier call still pending gets no cancel and no note. Should its timer fire before it is
    // deleted, the weak pointer or the test in _unanswered stops it.
    if (_pending && _pending->timer)
        _pending->timer->deleteLater(); // replaced without a word
    auto outgoing = std::make_shared<Outgoing>(Outgoing{id, friendRecord, video, space});
    _pending = outgoing;
    _ports.loop(kRingOut, true);
    outgoing->timer = stelvane::Clock::instance().createTimer(this);
    outgoing->timer->setSingleShot(true);
    // Held weakly, so the timer's connection doesn't keep a settled call alive.
    std::weak_ptr<Outgoing> weak = outgoing;
    connect(outgoing->timer, &stelvane::Timer::timeout, this, [this, weak] {
        if (auto o = weak.lock())
            _unanswered(o);
    });
    outgoing->timer->start(noAnswerMs);
    co_return true;
}

// The one way a pending call ends, apart from being replaced: timer, record and ringing tone go
// together. Calling it with nothing pending does nothing. A caller that still needs the call must
// hold its own shared pointer, as the record is dropped here.
void FriendCalls::_settle() {
    if (!_pending)
        return;
    if (_pending->timer) {
        _pending->timer->stop();
        _pending->timer->deleteLater();
        _pending->timer = nullptr;
    }
    _pending.reset();
    _ports.loop(kRingOut, false);
}

void FriendCalls::_unanswered(const std::shared_ptr<Outgoing> &outgoing) {
    if (outgoing != _pending)
        return;
    // Cancelled before leaving: _pending is empty by then, so if leaving brings a call to left, no
    // second cancel and no "Cancelled" note follow.
    _cancel(outgoing, kNoAnswer);
    const auto live = _ports.liveCallRoom();
    // The user may be in another call by now, and that one must not be left.
    if (live && *live == outgoing->space.room()) {
        auto t = _ports.leave();
        Q_UNUSED(t);
    }
}

// The pointer is taken by value on purpose: left passes _pending itself, and _settle empties it
// while the call is still needed below.
void FriendCalls::_cancel(std::shared_ptr<Outgoing> outgoing, const QString &reason) {
    if (outgoing == _pending)
        _settle();
    _sendTo(outgoing->friendRecord.id, Json{{"t", "cancel"}, {"i", stelvane::toStd(outgoing->id)}}, false);
    const bool noAnswer = reason == kNoAnswer;
    _note(outgoing->friendRecord,
          (noAnswer ? QStringLiteral("No answer · ") : QStringLiteral("Cancelled ")) + callWord(outgoing->video), true);
    if (noAnswer)
        _setNotice(sentence(QStringLiteral("{name} didn't answer"), {{QStringLiteral("{name}"), outgoing->friendRecord.shown()}}));
}

// Ends the waiting without a message or a note. A space other than the pending call's changes
// nothing.
void FriendCalls::joined(const VoiceChannel &space) {
    if (_pending && _pending->space.room() == space.room())
        _settle();
}

void FriendCalls::left(const VoiceChannel &space) {
    // Leaving while the friend hasn't answered calls the attempt off; once joined has settled it,
    // leaving sends nothing.
    if (_pending && _pending->space.room() == space.room())
        _cancel(_pending, kCancelled);
}

// ---- receiving ----

bool FriendCalls::received(const Received &r, bool fromSelf) {
    // Returns true for a message that belongs to calls, even one that is then ignored, and false
    // when it has no "i" or an unknown "t".
    const Json &body = r.envelope.body();
    const auto id = stelvane::jsonText(body, "i");
    if (!id)
        return false;
    const QString t = stelvane::jsonString(body, "t");
    const QString sender = r.peer.id;
    if (t == u"call") {
        const auto buddy = _ports.friendOf(sender);
        const auto own = _ports.ownId();
        // Requests from anyone who isn't a confirmed friend end here, with no ring and no note.
        if (!buddy || !buddy->is("yes") || !own)
            return true;
        // Only a JSON true makes it a video call; a missing or other value means sound alone.
        const bool video = body.contains("v") && body.at("v") == true;
        if (_ports.apart(*buddy)) {
            _note(*buddy, QStringLiteral("Missed ") + callWord(video) + QStringLiteral(" · calls don't reach another relay yet"),
                  false);
            return true;
        }
        const qint64 now = stelvane::nowMs();
        // A request that arrives late must not ring for a caller who has stopped waiting, so it is
        // filed as missed. One aged exactly freshRequestMs still rings.
        if (now - r.envelope.at() > freshRequestMs) {
            _missed(*buddy, video);
            return true;
        }
        VoiceRing ring;
        // Worked out from the two ids, not taken from the message, so a sender can't steer the
        // ring to another room.
        ring.channel = channelWith(*own, buddy->id, buddy->shown());
        ring.from = buddy->shown();
        ring.at = now;
        ring.call = *id;
        ring.video = video;
        ring.caller = buddy->id;
        // Voice keeps the callback, which may run after this object is gone, so it holds a guarded
        // pointer and its own copies.
        QPointer<FriendCalls> self(this);
        const Buddy caller = *buddy;
        if (Voice *voice = _voice())
            voice->ringFor(ring, [self, caller, video] {
                if (self)
                    self->_missed(caller, video);
            });
        return true;
    }
    if (t == u"cancel") {
        Voice *voice = _voice();
        if (!voice)
            return true;
        const auto &ring = voice->ringing();
        // Only the caller may call off their own ring.
        if (ring && ring->call == *id && ring->caller == sender) {
            // Copied because ring refers to Voice's own state, which clearRing changes, and the
            // video flag is needed afterwards.
            const VoiceRing held = *ring;
            voice->clearRing(held);
            if (const auto buddy = _ports.friendOf(sender))
                _missed(*buddy, held.video);
        }
        return true;
    }
    if (t == u"decline") {
        // Counts only when it names the pending call and comes from the person called, so a
        // decline of an earlier call has no effect.
        if (_pending && _pending->id == *id && sender == _pending->friendRecord.id) {
            // Keeps the call's details alive past _settle, which drops _pending. Settling before
            // leaving also means left finds nothing to cancel.
            const std::shared_ptr<Outgoing> was = _pending;
            _settle();
            _note(was->friendRecord, QStringLiteral("Declined · ") + callWord(was->video), true);
            _setNotice(sentence(QStringLiteral("{name} declined"), {{QStringLiteral("{name}"), was->friendRecord.shown()}}));
            const auto live = _ports.liveCallRoom();
            if (live && *live == was->space.room()) {
                auto leaving = _ports.leave();
                Q_UNUSED(leaving);
            }
        }
        return true;
    }
    if (t == u"answered") {
        Voice *voice = _voice();
        if (!voice)
            return true;
        const auto &ring = voice->ringing();
        // Only one's own devices may silence the ring this way; the same message from anyone else
        // is ignored.
        if (fromSelf && ring && ring->call == *id)
            voice->clearRing(*ring);
        return true;
    }
    return false;
}

void FriendCalls::decline(const VoiceRing &ring) {
    if (!ring.call || !ring.caller)
        return;
    _sendTo(*ring.caller, Json{{"t", "decline"}, {"i", stelvane::toStd(*ring.call)}}, false);
    // A decline is told to one's own devices as "answered" too, because either way they should
    // stop ringing.
    answered(ring);
}

void FriendCalls::answered(const VoiceRing &ring) {
    if (!ring.call)
        return;
    auto t = sendMineAside(_ports.sendMine, voiceEnvelope(Json{{"t", "answered"}, {"i", stelvane::toStd(*ring.call)}}));
    Q_UNUSED(t);
}

// ---- small steps ----

void FriendCalls::_missed(const Buddy &friendRecord, bool video) {
    _note(friendRecord, QStringLiteral("Missed ") + callWord(video), false);
}

void FriendCalls::_note(const Buddy &friendRecord, const QString &body, bool out) {
    auto t = noteAside(_ports.callNote, _addressOf(friendRecord), body, stelvane::nowMs(), out);
    Q_UNUSED(t);
}

void FriendCalls::_sendTo(const QString &id, const Json &body, bool urgent) {
    // Looked up anew for each message; when the peer isn't known, nothing is sent.
    const auto peer = _ports.peerOf(id);
    if (!peer)
        return;
    auto t = sendAside(_ports.send, *peer, voiceEnvelope(body), urgent);
    Q_UNUSED(t);
}

void FriendCalls::_setNotice(const QString &text) {
    // The signal goes out even when the text is the same as before, so a second unanswered call to
    // one friend is told again.
    _notice = text;
    Q_EMIT noticeChanged();
}

} // namespace quorvel
