/*
 * Runs one space room: joins it at the hub, opens what arrives and hands each message to the part
 * that deals with its kind. Packets go from _heard, which opens and filters them, to _dispatch,
 * which picks a handler by "t". Arrivals, departures and lost links come through _event, which
 * also finishes a join that open() could not. open() connects the signals and close() undoes that;
 * useRoute() does both around a change of route. Many public methods near the end simply forward
 * to a part.
 */
#include "quorvel_messaging/spaces/hangout_room.h"

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QHash>
#include <QPointer>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;
using namespace hangout;

// Maps an id to the one that stands for the person, and is shared by all rooms. As set here each
// id stands for itself, so samePerson is then a plain comparison.
std::function<QString(const QString &)> HangoutRoom::sameAs = [](const QString &id) { return id; };

bool HangoutRoom::samePerson(const QString &a, const QString &b) {
    if (a == b)
        return true;
    if (!sameAs)
        return false;
    return sameAs(a) == sameAs(b);
}

// --- Construction and state --------------------------------------------------

HangoutRoom::HangoutRoom(VoiceChannel channel, QString myName, std::shared_ptr<HubVoiceRoute> route,
                         std::shared_ptr<stelvane::crypto::NetSigner> signer, bool bare,
                         std::shared_ptr<HangoutStore> store, std::optional<QString> username, QObject *parent)
    : QObject(parent), _channel(std::move(channel)), _myName(std::move(myName)), _route(std::move(route)),
      _signer(std::move(signer)), _bare(bare),
      _store(store ? std::move(store) : std::make_shared<MemoryHangoutStore>()), _username(std::move(username)) {
    // Each part gets a reference to this room and reaches the others through it. All are made
    // before the first load below, so that a load can use any of them; while the parts are being
    // made, the later pointers are still null.
    _courier = std::make_unique<HangoutCourier>(*this);
    _presence = std::make_unique<HangoutPresence>(*this);
    _history = std::make_unique<HangoutHistory>(*this);
    _posts = std::make_unique<HangoutPosts>(*this);
    _moderation = std::make_unique<HangoutModeration>(*this);
    _automod = std::make_unique<HangoutAutomod>(*this);
    _documents = std::make_unique<HangoutDocuments>(*this);
    _polls = std::make_unique<HangoutPolls>(*this);
    _reactions = std::make_unique<HangoutReactions>(*this);
    const QString id = roomId();
    // A stored roster counts only if it carries this channel's owner key. With none stored, or one
    // of another owner, the room starts from a fresh roster for its kind.
    auto stored = _store->roster(id);
    if (stored && stored->ownerKey == _channel.ownerKey)
        _moderation->_roster = std::move(*stored);
    else
        _moderation->_roster = Roster::fresh(_channel.ownerKey, _channel.kind);
    _history->_messages = _store->messages(id);
    for (const HangoutMessage &m : _history->_messages)
        _history->_ids.insert(m.id);
    _documents->_loadAbout();
    _documents->_loadPin();
    _automod->_loadAutomod();
    _polls->_loadVotes();
    _reactions->_loadReactions();
    _courier->_loadUnsaid();
    _courier->_loadUnsent();
    _presence->_loadUsernames();
    _presence->_loadWorn();
}

// The body runs before the members are destroyed, so no carrier or key signal reaches a part that
// is already gone.
HangoutRoom::~HangoutRoom() {
    for (const auto &c : _subscriptions)
        disconnect(c);
}

// In read-only mode the hub knows the room by another name. Use this one towards the hub; stored
// data is kept under roomId().
QString HangoutRoom::hubRoom() const { return _moderation->_readOnly ? _moderation->_readOnly->room : roomId(); }

QString HangoutRoom::me() const { return _route ? _route->me() : QString(); }

CircleKeys *HangoutRoom::_circleKeys() const { return _circleKeysOf ? _circleKeysOf() : nullptr; }

// Blended channels are left out, as they go by the blend key. The answer is false without circle
// keys at hand, so after a true result _circleKeys() can be used without a null check, as
// waitingForKey() does.
bool HangoutRoom::_circleRoom() const { return _channel.circle && !_channel.blended && _circleKeys(); }

void HangoutRoom::_noteSaid() {
    if (_circleRoom() && hooks.onSaid)
        hooks.onSaid();
}

bool HangoutRoom::waitingForKey() const {
    // Being out of the blend wins over everything else, queued messages included. After that,
    // unsaid messages mean waiting in any kind of room, and only then is the blend or circle key
    // itself looked up.
    if (outOfBlend())
        return false;
    if (!_courier->_unsaid.empty())
        return true;
    if (_blendRoom())
        return !_blends().has(_channel.seed);
    if (_circleRoom())
        return _circleKeys()->lacking(*_channel.circle);
    return false;
}

bool HangoutRoom::outOfBlend() const { return _blendRoom() && hooks.outOfBlendNow && hooks.outOfBlendNow(); }

// Borrowed, not owned. open() connects to the keys in use at that moment, so this belongs before
// it.
void HangoutRoom::useBlendKeys(BlendKeys *keys) { _blendKeys = keys; }

BlendKeys &HangoutRoom::_blends() const {
    if (_blendKeys)
        return *_blendKeys;
    // With no shared keys given, the room makes a set of its own on first use, so callers get an
    // object in either case.
    if (!_ownBlendKeys)
        _ownBlendKeys = std::make_unique<BlendKeys>();
    return *_ownBlendKeys;
}

std::optional<BlendTag> HangoutRoom::_myBlendTag() const {
    if (!_blendRoom() || !hooks.blendTag)
        return std::nullopt;
    return hooks.blendTag();
}

// Whether the actor may moderate the target across the blend: the tag of
// the message concerned, else the user's own when the user is the target,
// else the one last seen from the target.
bool HangoutRoom::_blendMod(const QString &actor, const QString &target, std::optional<BlendTag> tag) const {
    if (!_blendRoom() || !hooks.blendModerates)
        return false;
    if (!tag && target == me())
        tag = _myBlendTag();
    if (!tag) {
        if (auto it = _presence->_blendTags.constFind(target); it != _presence->_blendTags.cend())
            tag = *it;
    }
    return hooks.blendModerates(actor, target, tag);
}

// --- Opening and closing -----------------------------------------------------

QCoro::Task<void> HangoutRoom::open() {
    // A second call on an open room returns at once. The flag is set before the first wait, so a
    // call made during the join returns too. A failed join leaves it set, and the room then waits
    // for a member list in _event.
    if (_isOpen)
        co_return;
    _isOpen = true;
    const QString id = me();
    if (_moderation->_roster.banned.count(id))
        _moderation->_removedNote = QStringLiteral("You were banned from this space.");
    else
        _moderation->_removedNote.reset();
    const QString hub = hubRoom();
    // Remembered because hubRoom() depends on the read-only state, which can change while the room
    // is open; close() has to leave the room that was joined.
    _joinedRoom = hub;

    if (CircleKeys *circleKeys = _channel.circle ? _circleKeys() : nullptr) {
        const QString seed = *_channel.circle;
        _subscriptions.push_back(
            connect(circleKeys, &CircleKeys::taken, this, [this, seed](const QString &s) {
                if (s == seed)
                    _courier->_keyCame();
            }));
    }
    {
        const QString seed = _channel.seed;
        BlendKeys *keys = &_blends();
        _subscriptions.push_back(connect(keys, &BlendKeys::taken, this, [this, seed](const QString &s) {
            if (s == seed)
                _courier->_keyCame();
        }));
        if (_blendRoom())
            _subscriptions.push_back(connect(keys, &BlendKeys::replaced, this, [this, seed](const QString &s) {
                if (s == seed)
                    _courier->_keySettled();
            }));
    }
    // Connected before the join is awaited, so packets and events that arrive meanwhile are
    // handled. The carrier's signals name their room, and each handler takes only those for the
    // captured hub name.
    if (HubCarrier *carrier = _route ? _route->carrier() : nullptr) {
        _subscriptions.push_back(connect(carrier, &HubCarrier::roomPacket, this, [this, hub](const RoomPacket &p) {
            if (p.room == hub)
                _heard(p.from, p.bytes);
        }));
        _subscriptions.push_back(connect(carrier, &HubCarrier::roomEvent, this, [this, hub](const RoomEvent &e) {
            if (e.room == hub)
                _event(e);
        }));
        _subscriptions.push_back(connect(carrier, &HubCarrier::roomReaction, this, [this, hub](const RoomPacket &p) {
            if (p.room == hub)
                _reactions->_heardReaction(p.from, p.bytes);
        }));
    }
    // Only an empty list asks the route for all that is kept. A room with stored messages goes by
    // _askSync() below.
    if (_history->_messages.empty() && _route)
        _route->askAllKept(hub);
    _automod->automodChanged(); // the hooks are set by now

    // The room can be destroyed while the join is awaited, so after the wait its members are
    // touched only once this pointer has been checked.
    QPointer<HangoutRoom> self(this);
    QStringList members;
    try {
        // Thrown so that a missing route takes the same path as a failed join: both end with _lost
        // set.
        if (!_route)
            throw CarrierError(QStringLiteral("no relay route"));
        auto join = _moderation->_readOnly ? _route->joinReadOnly(hub, _channel.chatToken(), *_moderation->_readOnly)
                                           : _route->join(hub, _channel.chatToken());
        members = co_await std::move(join);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", QStringLiteral("space room not joined"));
        // With _lost set, _event treats the next member list as a completed join, so the room
        // recovers without another open().
        if (self)
            self->_lost = true;
        co_return;
    }
    // During the wait the room may have been destroyed, closed, or closed and opened again on
    // another hub room. The result is then stale and must not touch the state.
    if (!self || !_isOpen || _joinedRoom != hub)
        co_return;
    _joined = true;
    _lost = false;
    // Someone may have come through _event during the wait. Ids already listed are passed over, so
    // a greeting heard by then is not blanked.
    for (const QString &m : members)
        if (!_presence->person(m))
            _presence->_people.push_back(_presence->_cameBack(m));
    if (hooks.onJoined)
        hooks.onJoined();
    if (!self)
        co_return;
    // This greeting carries "q", so those present answer with their own and fill in the records
    // just made.
    _presence->_hi(true);
    _history->_askSync();
    if (!_courier->_unsaid.empty())
        _courier->_keyCame();
    _courier->_sendUnsent();
    if (_blendRoom())
        _courier->_keySettled();
    Q_EMIT changed();
}

QCoro::Task<void> HangoutRoom::close() {
    if (!_isOpen)
        co_return;
    // The flag goes down first: an open() still waiting for its join sees it and gives up.
    _isOpen = false;
    _joined = false;
    if (_route)
        _route->leave(_joinedRoom.value_or(hubRoom()));
    _joinedRoom.reset();
    const auto subscriptions = std::exchange(_subscriptions, {});
    for (const auto &c : subscriptions)
        disconnect(c);
    _presence->_people.clear();
    Q_EMIT changed();
}

QCoro::Task<void> HangoutRoom::useRoute(std::shared_ptr<HubVoiceRoute> route) {
    if (route == _route)
        co_return;
    QPointer<HangoutRoom> self(this);
    // close() has to run while _route is still the old one, as it leaves the hub room through it.
    // A room that was closed takes the new route and stays closed.
    const bool wasOpen = _isOpen;
    if (wasOpen) {
        auto c = close();
        co_await std::move(c);
        if (!self)
            co_return;
    }
    _route = std::move(route);
    if (wasOpen) {
        auto o = open();
        co_await std::move(o);
    }
}

// --- Receiving ------------------------------------------------------------------

void HangoutRoom::_event(const RoomEvent &e) {
    // The first kind that is set decides, and the others are not looked at. On a drop the people
    // go, but the messages and the open state stay, so the room can come back by itself.
    if (e.dropped) {
        _lost = true;
        _presence->_people.clear();
    } else if (e.members) {
        // A member list is used only after a lost link or a failed join. It then stands for the
        // join and runs much the same steps as the end of open(). At other times `came` and `went`
        // keep the list right.
        if (_lost) {
            _lost = false;
            _joined = true;
            _presence->_people.clear();
            for (const QString &m : *e.members)
                _presence->_people.push_back(_presence->_cameBack(m));
            QPointer<HangoutRoom> self(this);
            if (hooks.onJoined)
                hooks.onJoined();
            if (!self)
                return;
            _presence->_hi(true);
            _history->_askSync();
            _courier->_sendUnsent();
            if (_blendRoom())
                _courier->_keySettled();
        }
    } else if (e.came) {
        // A person already listed is set back to a blank record with the remembered name, as their
        // old call state may no longer hold. The greeting that follows gives them the user's
        // state.
        _presence->_setPerson(_presence->_cameBack(*e.came));
        _presence->_greet(*e.came);
        _moderation->_tellMutes(*e.came);
    } else if (e.went) {
        std::erase_if(_presence->_people, [&](const HangoutPerson &p) { return p.id == *e.went; });
        // A mute kept in _mutedHere ends with the person's presence, so someone who returns starts
        // without it.
        _moderation->_mutedHere.remove(*e.went);
    }
    Q_EMIT changed();
}

void HangoutRoom::_heard(const QString &from, const QByteArray &bytes) {
    // What does not open, or is not a JSON object, is dropped silently. The blend test below reads
    // _baseOpened for this packet, so no other packet may be opened in between.
    const auto plain = _courier->_open(bytes, from);
    if (!plain)
        return;
    const auto m = stelvane::parseJson(*plain);
    if (!m || !m->is_object())
        return;
    const QString t = stelvane::jsonString(*m, "t");
    if (_blendRoom()) {
        // The blend talk must open without the blend key, all else only with it.
        const bool control = t == u"blend" || t == u"blend?" || t == u"blend-hi" || t == u"blend-bye";
        // For example, "msg" opened with the base key gives `control` false and _baseOpened true;
        // they differ, so it is dropped. "blend-hi" opened the same way gives true and true, and
        // passes.
        if (control != _courier->_baseOpened)
            return;
    }
    // Messages addressed to someone else stop here. Only a kick goes further, with true as its
    // last argument to mark that the user is not its target.
    if (m->contains("to")) {
        const QString to = textForm(*m, "to");
        if (to != me()) {
            if (t == u"kick")
                _moderation->_heardKick(from, *m, true);
            return;
        }
    }
    if (_moderation->_roster.banned.count(from))
        return;
    if (hooks.putOutOf && hooks.putOutOf(from))
        return;
    _dispatch(from, *m);
}

void HangoutRoom::_dispatch(const QString &from, const Json &m) {
    // One handler for each kind of message ("t"); a kind not listed is passed over.
    using Handler = void (*)(HangoutRoom &room, const QString &from, const Json &m);
    // Built once and shared by all rooms, which is why the handlers get the room as an argument
    // and capture nothing. A new kind needs an entry here, and if it has to work before the blend
    // key is there, a place in the `control` test of _heard too.
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("msg"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._history->_heardMsg(from, m); }},
        {QStringLiteral("edit"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._history->_heardEditMessage(from, m); }},
        {QStringLiteral("del"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._history->_heardDelete(from, m); }},
        {QStringLiteral("hist"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._history->_heardHist(from, m); }},
        {QStringLiteral("sync?"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._history->_heardSyncAsk(from, m); }},
        {QStringLiteral("hi"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (from != r.me())
                 r._presence->_heardHi(from, m);
         }},
        {QStringLiteral("typing"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (from != r.me() && r._typing)
                 r._typing->heard(r.typingChat(), from, stelvane::jsonBool(m, "on"));
         }},
        {QStringLiteral("roster"),
         [](HangoutRoom &r, const QString &, const Json &m) { r._moderation->_heardRoster(m); }},
        {QStringLiteral("kick"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._moderation->_heardKick(from, m, false); }},
        {QStringLiteral("mute"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._moderation->_heardMute(from, m); }},
        {QStringLiteral("pic?"),
         [](HangoutRoom &r, const QString &from, const Json &) { r._presence->_heardPictureAsk(from); }},
        {QStringLiteral("pic"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._presence->_heardPicture(from, m); }},
        {QStringLiteral("amok"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             // Taken only when the approver named inside is also the sender and signedIn() accepts
             // the approval for this room.
             if (auto a = m.find("a"); a != m.end())
                 if (const auto approval = AutomodApproval::fromJson(*a);
                     approval && approval->by == from && approval->signedIn(r.roomId()))
                     r._automod->_takeApproval(*approval);
         }},
        {QStringLiteral("amoks"),
         [](HangoutRoom &r, const QString &, const Json &m) { r._automod->_heardApprovals(m); }},
        {QStringLiteral("automod"),
         [](HangoutRoom &r, const QString &, const Json &m) {
             if (auto a = m.find("a"); a != m.end())
                 r._automod->_heardAutomod(*a);
         }},
        {QStringLiteral("pin"),
         [](HangoutRoom &r, const QString &, const Json &m) {
             if (auto p = m.find("p"); p != m.end())
                 r._documents->_heardPin(*p);
         }},
        {QStringLiteral("about"),
         [](HangoutRoom &r, const QString &, const Json &m) {
             if (auto a = m.find("a"); a != m.end())
                 r._documents->_heardAbout(*a);
         }},
        {QStringLiteral("vote"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (r._moderation->_mayPost(from))
                 r._polls->_heardVote(from, m);
         }},
        {QStringLiteral("votes"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (auto v = m.find("v"); v != m.end())
                 r._polls->_heardVotes(from, *v);
         }},
        {QStringLiteral("react"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._reactions->_takeReaction(from, m); }},
        {QStringLiteral("reacts"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._reactions->_heardReactions(from, m); }},
        {QStringLiteral("blend"), &HangoutRoom::_toBlend},
        {QStringLiteral("blend?"), &HangoutRoom::_toBlend},
        {QStringLiteral("blend-hi"), &HangoutRoom::_toBlend},
        {QStringLiteral("blend-bye"), &HangoutRoom::_toBlend},
        {QStringLiteral("sms?"), &HangoutRoom::_toSignal},
        {QStringLiteral("sms#"), &HangoutRoom::_toSignal},
    };
    if (const auto it = handlers.constFind(stelvane::jsonString(m, "t")); it != handlers.constEnd())
        (*it)(*this, from, m);
}

// Static, so that it fits the handler table. Blend talk is passed on only for a channel marked as
// blended and with the hook set; otherwise it is dropped.
void HangoutRoom::_toBlend(HangoutRoom &room, const QString &from, const Json &m) {
    if (room._channel.blended && room.hooks.onBlend)
        room.hooks.onBlend(from, m);
}

void HangoutRoom::_toSignal(HangoutRoom &room, const QString &from, const Json &m) {
    if (room.hooks.onSignal)
        room.hooks.onSignal(from, m);
}

// --- The list ---------------------------------------------------------------------

int HangoutRoom::keep() const { return _keptIn && _keptIn->on() ? 5000 : 300; }

// Borrowed, not owned. While this history is set and on, keep() allows 5000 messages instead of
// 300; null goes back to 300.
void HangoutRoom::useHistory(SpaceHistory *history) { _keptIn = history; }

std::vector<HangoutMessage> HangoutRoom::kept(std::vector<HangoutMessage> list, qint64 now, int limit) {
    // cutCount() says how many entries to drop, and they go from the front, so what remains is one
    // unbroken run up to the end of the list.
    list.erase(list.begin(), list.begin() + qsizetype(cutCount(list, now, limit)));
    return list;
}

std::vector<HangoutMessage> HangoutRoom::missedBy(const std::vector<HangoutMessage> &list, const Json &ask) {
    const qint64 since = ask.contains("since") ? stelvane::jsonInteger(ask["since"]).value_or(0) : 0;
    std::vector<HangoutMessage> out;
    auto have = ask.find("have");
    // Without a "have" list the time alone decides: with `since` at 100, a message at 100 is left
    // out and one at 101 is sent.
    if (have == ask.end() || !have->is_array()) {
        for (const HangoutMessage &m : list)
            if (m.at > since)
                out.push_back(m);
        return out;
    }
    const qint64 from = ask.contains("from") ? stelvane::jsonInteger(ask["from"]).value_or(0) : 0;
    QSet<QString> had;
    for (const Json &e : *have)
        had.insert(e.is_string() ? stelvane::toQString(e.get<std::string>()) : stelvane::toQString(e.dump()));
    for (const HangoutMessage &m : list) {
        // With `from` at 50 and `since` at 100, a message at 40 is left out. One at 70 is compared
        // with the ids the asker holds, which fills gaps before `since`. One at 120 is compared as
        // well, even if `from` were 200, because it is newer than `since`.
        if (m.at < from && m.at <= since)
            continue;
        // Only the first 12 characters of an id are compared, so "have" must hold such prefixes; a
        // longer full id in it would match nothing.
        if (had.contains(m.id.left(12)))
            continue;
        out.push_back(m);
    }
    return out;
}

std::vector<Json> HangoutRoom::histLots(const std::vector<HangoutMessage> &list) {
    std::vector<Json> lots;
    Json lot = Json::array();
    qint64 size = 0;
    for (const HangoutMessage &m : list) {
        Json j = m.toJson();
        j["f"] = stelvane::toStd(m.from);
        const qint64 bytes = qint64(stelvane::dumpJson(j).size()) + 1;
        // If histLotBytes were 100, entries of 60, 30 and 20 bytes would give two lots: 60 and 30
        // make 90, and 20 more would pass 100. The test for an empty lot lets a message larger
        // than the limit travel alone and avoids sending an empty lot before it.
        if (!lot.empty() && size + bytes > histLotBytes) {
            lots.push_back(std::exchange(lot, Json::array()));
            size = 0;
        }
        lot.push_back(std::move(j));
        size += bytes;
    }
    if (!lot.empty())
        lots.push_back(std::move(lot));
    return lots;
}

// --- Fitting ------------------------------------------------------------------------

HangoutMessage HangoutRoom::fitted(const HangoutMessage &message) {
    // Measures the whole "msg" JSON, drops the largest thumbnail and measures again until it fits.
    // With thumbnails of 30 and 50 bytes, the one of 50 goes first. Once none is left the loop
    // stops, so the result can still be larger than postBytes and callers have to reckon with
    // that.
    std::vector<SpaceFile> files = message.files;
    HangoutMessage m = message;
    for (;;) {
        m.files = files;
        if (stelvane::dumpJson(withKind("msg", m.toJson())).size() <= postBytes)
            break;
        int biggest = -1;
        for (int i = 0; i < int(files.size()); ++i)
            if (files[i].thumb && (biggest < 0 || files[i].thumb->size() > files[biggest].thumb->size()))
                biggest = i;
        if (biggest < 0)
            break;
        files[biggest] = files[biggest].withoutThumb();
    }
    return message.withFiles(files);
}

// --- Roster ---------------------------------------------------------------------------

void HangoutRoom::updateChannel(const VoiceChannel &channel) {
    // The seed tells which space this is, so an update with another seed is not for this room.
    if (channel.seed != _channel.seed)
        return;
    const SpaceKind oldKind = _channel.kind;
    _channel = channel;
    // The file rights in the roles depend on the kind. A published roster is changed only by a
    // user who can manage, through publish(); for others it stays as it is here. One never
    // published is made afresh for the new kind.
    if (!(oldKind == _channel.kind)) {
        const bool published = _moderation->_roster.version != 0 || _moderation->_roster.sig;
        if (published && _moderation->canManage()) {
            const bool files = _channel.kind.id() == SpaceKind::Files;
            const std::vector<Role> defaults = Role::defaultsFor(SpaceKind(SpaceKind::Files));
            std::vector<Role> roles;
            for (Role r : _moderation->_roster.ranked()) {
                if (files) {
                    // A role gains a file right only if the default role with the same id has it.
                    // A role without such a default gains nothing, and rights it already has are
                    // left alone.
                    for (const Role &d : defaults)
                        if (d.id == r.id)
                            for (Perm p : {Perm::uploadFiles, Perm::manageFiles})
                                if (d.perms.count(p))
                                    r.perms.insert(p);
                } else {
                    r.perms.erase(Perm::uploadFiles);
                    r.perms.erase(Perm::manageFiles);
                }
                roles.push_back(std::move(r));
            }
            Roster::Changes change;
            change.roles = std::move(roles);
            // The outcome is not awaited, so changed() below goes out whether or not publishing
            // has finished.
            auto t = _moderation->publish(_moderation->_roster.next(change));
            Q_UNUSED(t);
        } else if (!published) {
            _moderation->_take(Roster::fresh(_channel.ownerKey, _channel.kind));
        }
    }
    Q_EMIT changed();
}

// --- The parts' doors ----------------------------------------------------------

const std::optional<QString> &HangoutRoom::removedNote() const { return _moderation->removedNote(); }
const Roster &HangoutRoom::roster() const { return _moderation->roster(); }
const std::vector<HangoutMessage> &HangoutRoom::messages() const { return _history->messages(); }
// This refers to the live list, which close(), a dropped link and new arrivals change, so copy
// whatever has to outlast a co_await.
const std::vector<HangoutPerson> &HangoutRoom::people() const { return _presence->people(); }
const HangoutPerson *HangoutRoom::person(const QString &id) const { return _presence->person(id); }
const std::deque<QString> &HangoutRoom::ownHeld() const { return _posts->ownHeld(); }
bool HangoutRoom::heard(const QString &person) const { return _presence->heard(person); }
AutomodRules HangoutRoom::automod() const { return _automod->automod(); }
QCoro::Task<bool> HangoutRoom::setAutomod(AutomodRules rules) { return _automod->setAutomod(rules); }
const std::optional<SpaceAutomod> &HangoutRoom::spaceRules() const { return _automod->spaceRules(); }
std::vector<HangoutMessage> HangoutRoom::timeline() const { return _history->timeline(); }
std::map<QString, std::pair<int, HangoutMessage>> HangoutRoom::threads() const { return _history->threads(); }
std::vector<HangoutMessage> HangoutRoom::threadOf(const QString &thread) const { return _history->threadOf(thread); }
bool HangoutRoom::sendWith(const Post &post) { return _posts->sendWith(post); }
bool HangoutRoom::send(const QString &text, std::vector<Mention> mentions, std::optional<SpaceReply> reply,
                       std::optional<QString> thread) {
    return _posts->send(text, mentions, reply, thread);
}
bool HangoutRoom::canEdit(const HangoutMessage &message) const { return _posts->canEdit(message); }
bool HangoutRoom::edit(const HangoutMessage &message, const QString &text, const std::vector<Mention> &mentions) {
    return _posts->edit(message, text, mentions);
}
bool HangoutRoom::canDelete(const HangoutMessage &message) const { return _posts->canDelete(message); }
void HangoutRoom::deleteMessage(const HangoutMessage &message) { return _posts->deleteMessage(message); }
bool HangoutRoom::mayWriteIn(const std::optional<QString> &thread) const { return _moderation->mayWriteIn(thread); }
bool HangoutRoom::canManage() const { return _moderation->canManage(); }
bool HangoutRoom::can(Perm perm) const { return _moderation->can(perm); }
bool HangoutRoom::mayWrite() const { return _moderation->mayWrite(); }
bool HangoutRoom::mayComment() const { return _moderation->mayComment(); }
bool HangoutRoom::stage() const { return _moderation->stage(); }
bool HangoutRoom::listens(const QString &person) const { return _moderation->listens(person); }
bool HangoutRoom::mutedForAll(const QString &person) const { return _moderation->mutedForAll(person); }
bool HangoutRoom::canMuteForAll(const QString &person) const { return _moderation->canMuteForAll(person); }
std::optional<QString> HangoutRoom::micLockedWhy() const { return _moderation->micLockedWhy(); }
const std::optional<ReadOnlyRoom> &HangoutRoom::readOnly() const { return _moderation->readOnly(); }
HangoutModeration &HangoutRoom::moderation() { return *_moderation; }
void HangoutRoom::sayMe(std::optional<bool> inVoice) { return _presence->sayMe(inVoice); }
void HangoutRoom::sayPicture(bool camera, bool screen) { return _presence->sayPicture(camera, screen); }
void HangoutRoom::sayMusic(const QString &title) { return _presence->sayMusic(title); }
void HangoutRoom::sayTyping(bool on) { return _presence->sayTyping(on); }
QString HangoutRoom::typingChat() const { return _presence->typingChat(); }
void HangoutRoom::useTyping(Typing *typing) { _typing = typing; }
Typing *HangoutRoom::typing() const { return _typing; }

void HangoutRoom::usePeople(Me *me, ProfilePictures *pictures) {
    _me = me;
    _pictures = pictures;
    // Null only clears the profile. With name and username both known there is nothing left to
    // learn, so no connection is made.
    if (!me || (!_myName.isEmpty() && _username))
        return;
    // A room made before the profile knew the user's name and username
    // (a console's rooms open as it starts) takes them once known, and says
    // so to the others present.
    QPointer<Me> who(me);
    // Not put in _subscriptions, so the connection survives close() and ends with the room or the
    // profile.
    connect(me, &Me::changed, this, [this, who] {
        // A profile replaced by a later usePeople() can still emit this signal; the comparison
        // keeps it from setting the name.
        if (!who || _me != who)
            return;
        bool fresh = false;
        if (_myName.isEmpty() && !who->shownName().isEmpty()) {
            _myName = who->shownName();
            fresh = true;
        }
        if (const auto u = who->username(); !_username && u && !u->isEmpty()) {
            _username = u;
            fresh = true;
        }
        // Before the join nothing is said, since the greeting sent after joining carries the new
        // name anyway.
        if (fresh && _joined)
            sayMe();
    });
}
void HangoutRoom::sayPlain(const stelvane::Json &what, bool keep) { return _courier->sayPlain(what, keep); }
size_t HangoutRoom::unsentCount() const { return _courier->unsentCount(); }
size_t HangoutRoom::unsaidCount() const { return _courier->unsaidCount(); }
size_t HangoutRoom::earlyCount() const { return _courier->earlyCount(); }
Cosmetics HangoutRoom::wornBy(const QString &person) const { return _presence->wornBy(person); }
const std::vector<std::pair<QString, Cosmetics>> &HangoutRoom::rememberedWear() const {
    return _presence->remembered();
}
QString HangoutRoom::usernameOf(const QString &person) const { return _presence->usernameOf(person); }
QCoro::Task<std::optional<QString>> HangoutRoom::pictureOf(QString person) { return _presence->pictureOf(person); }
bool HangoutRoom::mentionsMe(const HangoutMessage &message) const { return _presence->mentionsMe(message); }
std::optional<QString> HangoutRoom::musicInCall() const { return _presence->musicInCall(); }
std::vector<HangoutMessage> HangoutRoom::unverified() const { return _history->unverified(); }
void HangoutRoom::recheckPaid() { return _history->recheckPaid(); }
bool HangoutRoom::mayReact() const { return _reactions->mayReact(); }
std::vector<ReactionRow> HangoutRoom::reactionsOn(const HangoutMessage &message) const {
    return _reactions->reactionsOn(message);
}
bool HangoutRoom::react(const HangoutMessage &message, const QString &emoji) {
    return _reactions->react(message, emoji);
}
bool HangoutRoom::sendPoll(const QString &question, const PollSpec &poll) { return _polls->sendPoll(question, poll); }
bool HangoutRoom::vote(const HangoutMessage &message, const std::vector<int> &choices) {
    return _polls->vote(message, choices);
}
PollTally HangoutRoom::tally(const HangoutMessage &message) const { return _polls->tally(message); }
size_t HangoutRoom::pollsHeld() const { return _polls->pollsHeld(); }
QCoro::Task<bool> HangoutRoom::setPin(QString messageId) { return _documents->setPin(messageId); }
QCoro::Task<bool> HangoutRoom::setAbout(QString text) { return _documents->setAbout(text); }
const std::optional<SpacePin> &HangoutRoom::pin() const { return _documents->pin(); }
std::optional<QString> HangoutRoom::about() const { return _documents->about(); }
void HangoutRoom::automodChanged() { return _automod->automodChanged(); }
std::optional<AutomodVerdict> HangoutRoom::automodRefuses(const QString &text) const {
    return _automod->automodRefuses(text);
}
std::vector<HeldMessage> HangoutRoom::heldMessages() const { return _automod->heldMessages(); }
std::vector<HeldMessage> HangoutRoom::reviewable() const { return _automod->reviewable(); }
bool HangoutRoom::mayReview() const { return _automod->mayReview(); }
QCoro::Task<bool> HangoutRoom::approve(HeldMessage held) { return _automod->approve(held); }
bool HangoutRoom::dismiss(const HeldMessage &held) { return _automod->dismiss(held); }
std::shared_ptr<OutgoingMessage> HangoutRoom::sendFiles(const std::vector<FileToSend> &paths,
                                                        std::shared_ptr<FilesStore> store, const FilesPost &post) {
    return _posts->sendFiles(paths, store, post);
}
void HangoutRoom::discard(const std::shared_ptr<OutgoingMessage> &message, const std::shared_ptr<FilesStore> &store) {
    return _posts->discard(message, store);
}
void HangoutRoom::retry(const std::shared_ptr<OutgoingMessage> &message, std::shared_ptr<FilesStore> store) {
    return _posts->retry(message, store);
}
const std::vector<std::shared_ptr<OutgoingMessage>> &HangoutRoom::outgoing() const { return _posts->outgoing(); }

bool mayWriteInSpace(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread) {
    // The room's own rules and the circle's must both agree. With null circles the room decides
    // alone.
    return room.mayWriteIn(thread) && (!circles || circles->mayPostIn(room.channel(), room.me()));
}

// Needs the right to write in that thread first, then the circle's right for files. With null
// circles the answer is the same as from mayWriteInSpace().
bool mayAttachInSpace(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread) {
    // Both ask by the channel's seed, which is the space's id in its circle.
    return mayWriteInSpace(circles, room, thread) && (!circles || circles->allows(room.channel(), CirclePerm::files));
}

} // namespace quorvel
