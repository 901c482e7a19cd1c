/*
 * Runs one room of text, voice presence, votes, reactions and signed space documents. Packets from
 * the hub go through _heard and _open to _dispatch, which picks a handler by kind; messages then
 * pass the paid check, automod and _add into the sorted _messages list. The user's own posts go
 * through _postMine and _say, which seals them and hands them to the route, or queues them until a
 * key or a connection is there. The constructor loads the roster first, because the signed
 * documents loaded after it are checked against it; open() then joins the hub and judges the held
 * messages. Signals and hooks may lead to the room's deletion, so many methods hold a QPointer to
 * themselves and test it after an await or a hook.
 */
#include "quorvel_messaging/voice/hangout_room.h"

#include "quorvel_messaging/automod/automod_check.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/voice/space_history.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

// The same label goes into the seal and open calls of both the blend keys and the circle keys, so
// what one member seals under it another opens under it. Change it in one place and packets
// already kept by the hub are still sealed under the old one.
const QString kSpaceLabel = QStringLiteral("space");

// The id breaks ties, so messages that share a millisecond get one order whatever order they
// arrived in. _add finds the place for a new message by binary search with this comparison, so
// _messages has to stay sorted by it.
bool byTimeAndId(const HangoutMessage &a, const HangoutMessage &b) {
    return a.at != b.at ? a.at < b.at : a.id < b.id;
}

// The text form of a key's value ("id" of edits and deletes).
QString textForm(const Json &m, const char *key) {
    // A string is returned as it is and another value as its JSON text, so an id sent as the
    // number 17 compares equal to "17". A missing key gives an empty string.
    auto it = m.find(key);
    if (it == m.end())
        return {};
    if (it->is_string())
        return stelvane::toQString(it->get<std::string>());
    return stelvane::toQString(it->dump());
}

// The kinds of message whose text may be edited. Files don't count against it: the text beside a
// picture can be changed, that of a poll, sticker, note or voice message can't.
bool isPlain(const HangoutMessage &m) { return !m.poll && !m.sticker && !m.note && !m.voice; }

// Zero stands for "not edited yet", so a first edit with a positive time beats it. Approvals carry
// this stamp too, which ties them to one wording of a message.
qint64 stampOf(const HangoutMessage &m) { return m.edited.value_or(0); }

// The fields are copied after "t" is set, so a "t" among them would replace the kind given here.
Json withKind(const char *kind, const Json &fields) {
    Json j{{"t", kind}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

} // namespace

// Maps an id to the one that stands for its person. It is static, so one mapping serves the whole
// program, and until it is replaced two different ids are two different people.
std::function<QString(const QString &)> HangoutRoom::sameAs = [](const QString &id) { return id; };

// Equal ids settle it without calling the mapping; otherwise both are mapped and the results
// compared. With the mapping cleared, just equal ids match.
bool HangoutRoom::samePerson(const QString &a, const QString &b) {
    if (a == b)
        return true;
    if (!sameAs)
        return false;
    return sameAs(a) == sameAs(b);
}

namespace {

// The first n code points of a text.
QString firstPoints(const QString &text, int n) {
    // Steps two units over a surrogate pair, so a pair is never cut in half. For a letter, an
    // emoji and a letter with n = 2, i goes 0, 1, 3 and three UTF-16 units are returned. A lone
    // surrogate counts as one point.
    qsizetype i = 0;
    for (int points = 0; i < text.size() && points < n; ++points)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

} // namespace

// --- Construction and state --------------------------------------------------

HangoutRoom::HangoutRoom(VoiceChannel channel, QString myName, std::shared_ptr<HubVoiceRoute> route,
                         std::shared_ptr<stelvane::crypto::NetSigner> signer, bool bare,
                         std::shared_ptr<HangoutStore> store, std::optional<QString> username, QObject *parent)
    : QObject(parent), _channel(std::move(channel)), _myName(std::move(myName)), _route(std::move(route)),
      _signer(std::move(signer)), _bare(bare),
      _store(store ? std::move(store) : std::make_shared<MemoryHangoutStore>()), _username(std::move(username)) {
    const QString id = roomId();
    // A stored roster counts just when it was made under this channel's owner key; otherwise the
    // room starts with the unsigned default for its kind. This has to come before the _load calls,
    // which test signatures and rights against _roster.
    auto stored = _store->roster(id);
    if (stored && stored->ownerKey == _channel.ownerKey)
        _roster = std::move(*stored);
    else
        _roster = Roster::fresh(_channel.ownerKey, _channel.kind);
    _messages = _store->messages(id);
    // _ids mirrors the ids in _messages so that duplicates are found without a search. Whatever
    // adds to or takes from the list must change both.
    for (const HangoutMessage &m : _messages)
        _ids.insert(m.id);
    _loadAbout();
    _loadPin();
    _loadAutomod();
    _loadVotes();
    _loadReactions();
    _loadUnsaid();
    _loadUnsent();
    _loadUsernames();
    _loadWorn();
}

HangoutRoom::~HangoutRoom() {
    // The lambdas behind these connections use the room's members. QObject's own destructor would
    // cut them as well, but by then those members are already gone.
    for (const auto &c : _subscriptions)
        disconnect(c);
}

// Traffic goes to this room, while stored data and signatures use roomId(). The two can differ
// when a read-only grant names a room of its own.
QString HangoutRoom::hubRoom() const { return _readOnly ? _readOnly->room : roomId(); }

QString HangoutRoom::me() const { return _route ? _route->me() : QString(); }

// A blended channel is left out even if it names a circle, so a room uses one of the two key
// schemes at a time. Without shared circle keys the room falls back to the channel's own key.
bool HangoutRoom::_circleRoom() const { return _channel.circle && !_channel.blended && CircleKeys::shared(); }

// Someone outside the blend isn't waiting, as _say sends nothing for them either. Messages in
// _unsaid count as waiting even if the key is there by now, since they have yet to go out through
// _keyCame.
bool HangoutRoom::waitingForKey() const {
    if (outOfBlend())
        return false;
    if (!_unsaid.empty())
        return true;
    if (_blendRoom())
        return !_blends().has(_channel.seed);
    if (_circleRoom())
        return CircleKeys::shared()->lacking(*_channel.circle);
    return false;
}

bool HangoutRoom::outOfBlend() const { return _blendRoom() && hooks.outOfBlendNow && hooks.outOfBlendNow(); }

BlendKeys &HangoutRoom::_blends() const { return _blendKeys ? *_blendKeys : BlendKeys::app(); }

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
        if (auto it = _blendTags.constFind(target); it != _blendTags.cend())
            tag = *it;
    }
    return hooks.blendModerates(actor, target, tag);
}

// The pointer leads into _people and is good just until that list changes, so take what you need
// from it before a call that may add, replace or remove people.
const HangoutPerson *HangoutRoom::person(const QString &id) const {
    for (const HangoutPerson &p : _people)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Replaces an entry in place or appends a new one, which keeps one entry for an id and leaves the
// order of the others alone.
void HangoutRoom::_setPerson(HangoutPerson person) {
    for (HangoutPerson &p : _people)
        if (p.id == person.id) {
            p = std::move(person);
            return;
        }
    _people.push_back(std::move(person));
}

// Two mutes are at work here: the roster decides the speak permission, and _mutedHere holds the
// mutes told by "mute" messages, which aren't part of the signed roster.
bool HangoutRoom::heard(const QString &person) const {
    return _roster.can(person, Perm::speak) && !_mutedHere.contains(person);
}

AutomodRules HangoutRoom::automod() const {
    // A circle's rules take the place of the space's own; they aren't merged. With neither,
    // default rules apply.
    if (hooks.circleAutomod)
        return hooks.circleAutomod();
    return _spaceRules ? _spaceRules->rules : AutomodRules{};
}

bool HangoutRoom::_mayPost(const QString &person) const { return !hooks.mayPost || hooks.mayPost(person); }

bool HangoutRoom::_writes(const HangoutMessage &m) const { return _roster.can(m.from, perms::toWrite(m.thread)); }

bool HangoutRoom::mayWriteIn(const std::optional<QString> &thread) const { return thread ? mayComment() : mayWrite(); }

// The conditions that hold whatever the person's role: not removed, not outside the blend, allowed
// to post by the hook and, where the paid hook is set, allowed by that too.
bool HangoutRoom::_mayAtAll() const {
    if (_removedNote)
        return false;
    if (outOfBlend())
        return false;
    if (!_mayPost(me()))
        return false;
    return !hooks.mayPostPaid || hooks.mayPostPaid();
}

// A signer is needed besides the right itself, because a roster change counts for others once it
// is signed.
bool HangoutRoom::canManage() const { return _signer && _roster.canManage(me()); }

// Those named here are exempt from automod and from the name check, both for what they send and
// when their messages are judged on this device.
bool HangoutRoom::_moderator(const QString &person) const {
    return _roster.isOwner(person) || _roster.can(person, Perm::manageMessages) ||
           (hooks.circleModerates && hooks.circleModerates(person));
}

// --- Opening and closing -----------------------------------------------------

QCoro::Task<void> HangoutRoom::open() {
    if (_isOpen)
        co_return;
    // Set before the first suspension, so a second open() made while the join is still running
    // returns at once. _joined follows later, when the hub has answered.
    _isOpen = true;
    const QString id = me();
    // The note is worked out anew at each opening: one left by an earlier kick goes away, while a
    // ban in the roster brings its own back.
    if (_roster.banned.count(id))
        _removedNote = QStringLiteral("You were banned from this space.");
    else
        _removedNote.reset();
    const QString hub = hubRoom();
    // Remembers which hub room this session joined. hubRoom() can change while the room is open,
    // and close() must leave the room that was really entered.
    _joinedRoom = hub;

    // The circle keys are shared between rooms, so their signal is filtered by this circle's seed.
    if (_channel.circle && CircleKeys::shared()) {
        const QString seed = *_channel.circle;
        _subscriptions.push_back(connect(CircleKeys::shared(), &CircleKeys::taken, this, [this, seed](const QString &s) {
            if (s == seed)
                _keyCame();
        }));
    }
    {
        const QString seed = _channel.seed;
        BlendKeys *keys = &_blends();
        _subscriptions.push_back(connect(keys, &BlendKeys::taken, this, [this, seed](const QString &s) {
            if (s == seed)
                _keyCame();
        }));
        if (_blendRoom())
            _subscriptions.push_back(connect(keys, &BlendKeys::replaced, this, [this, seed](const QString &s) {
                if (s == seed)
                    _keySettled();
            }));
    }
    // Listening starts before the join is awaited, so packets and events that come in while it is
    // under way aren't missed. The room name is captured, which shuts out traffic of the carrier's
    // other rooms.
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
                _heardReaction(p.from, p.bytes);
        }));
    }
    // With nothing stored the hub is asked for what it has kept. A room that has messages relies
    // on the sync question below, which names what is already here.
    if (_messages.empty() && _route)
        _route->askAllKept(hub);
    automodChanged(); // the hooks are set by now

    QPointer<HangoutRoom> self(this);
    QStringList members;
    try {
        if (!_route)
            throw CarrierError(QStringLiteral("no relay route"));
        auto join = _readOnly ? _route->joinReadOnly(hub, _channel.chatToken(), *_readOnly)
                              : _route->join(hub, _channel.chatToken());
        members = co_await std::move(join);
    } catch (const std::exception &) {
        // A failed join, or having no route at all, leaves the room open but lost. _event finishes
        // the work when a member list arrives later.
        stelvane::logCaught(u"spaces", QStringLiteral("space room not joined"));
        if (self)
            self->_lost = true;
        co_return;
    }
    // Much can happen during the await: the room may have been deleted, closed, or closed and
    // opened on another hub room. In those cases the answer belongs to nobody here.
    if (!self || !_isOpen || _joinedRoom != hub)
        co_return;
    _joined = true;
    _lost = false;
    // Someone may have arrived or said hello during the join. Their entry already holds more than
    // a blank, so it is left alone.
    for (const QString &m : members)
        if (!person(m))
            _people.push_back(HangoutPerson::blank(m));
    if (hooks.onJoined)
        hooks.onJoined();
    if (!self)
        co_return;
    // The greeting asks the others to introduce themselves and the sync question fetches what was
    // missed. After that come the messages that waited for a key, then those that waited for a
    // connection.
    _hi(true);
    _askSync();
    if (!_unsaid.empty())
        _keyCame();
    _sendUnsent();
    if (_blendRoom())
        _keySettled();
    Q_EMIT changed();
}

QCoro::Task<void> HangoutRoom::close() {
    if (!_isOpen)
        co_return;
    _isOpen = false;
    _joined = false;
    // Leaving uses the remembered hub room and so has to come before the reset. Messages, votes
    // and queues stay in memory; the people list and the subscriptions go.
    if (_route)
        _route->leave(_joinedRoom.value_or(hubRoom()));
    _joinedRoom.reset();
    const auto subscriptions = std::exchange(_subscriptions, {});
    for (const auto &c : subscriptions)
        disconnect(c);
    _people.clear();
    Q_EMIT changed();
}

QCoro::Task<void> HangoutRoom::useRoute(std::shared_ptr<HubVoiceRoute> route) {
    if (route == _route)
        co_return;
    QPointer<HangoutRoom> self(this);
    const bool wasOpen = _isOpen;
    if (wasOpen) {
        // The old route is closed down before it is replaced, so the leave goes out on the
        // connection that made the join. A room that wasn't open just gets the new route.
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

// --- Keys ---------------------------------------------------------------------

std::optional<QByteArray> HangoutRoom::_open(const QByteArray &bytes, const QString &from, bool reaction) {
    // Tells the caller whether the last packet opened with the channel's plain key rather than the
    // blend key. It is overwritten by each call, so _heard and _heardReaction read it for the
    // packet they have just opened.
    _baseOpened = false;
    if (_blendRoom()) {
        const BlendOpened o = _blends().open(_channel.seed, _channel.key(), kSpaceLabel, bytes);
        if (o.stale)
            return std::nullopt;
        // The packet needs a key that isn't here yet. It is kept with its sender and its sort, so
        // _keyCame can hand it to the right handler later; past mostEarly the oldest is let go.
        // The hook then asks for the key.
        if (!o.bytes && o.wanted) {
            _early.push_back({bytes, from, reaction});
            while (int(_early.size()) > mostEarly)
                _early.pop_front();
            if (hooks.askBlendKey)
                hooks.askBlendKey();
        }
        _baseOpened = o.plain;
        return o.bytes;
    }
    if (_circleRoom()) {
        const CircleOpened o = CircleKeys::shared()->open(*_channel.circle, _channel.key(), kSpaceLabel, bytes);
        if (o.stale)
            return std::nullopt;
        // The same waiting list as for the blend, but the missing key is reported to the shared
        // circle keys instead of a hook.
        if (!o.bytes && o.wanted) {
            _early.push_back({bytes, from, reaction});
            while (int(_early.size()) > mostEarly)
                _early.pop_front();
            CircleKeys::shared()->missing(*_channel.circle);
        }
        return o.bytes;
    }
    return NetCrypto::open(_channel.key(), bytes);
}

std::optional<QByteArray> HangoutRoom::_seal(const QByteArray &bytes) const {
    // No value means that the key is lacking and the caller should queue the message through
    // _wait. In a circle room a successful seal is also reported through the onSaid hook.
    if (_blendRoom())
        return _blends().seal(_channel.seed, _channel.key(), kSpaceLabel, bytes);
    if (_circleRoom()) {
        auto sealed = CircleKeys::shared()->seal(*_channel.circle, _channel.key(), kSpaceLabel, bytes);
        if (sealed && hooks.onSaid)
            hooks.onSaid();
        return sealed;
    }
    return NetCrypto::seal(_channel.key(), bytes);
}

void HangoutRoom::_wait(const Json &what, bool keep, bool reaction) {
    // Queues something that can't be sealed yet, dropping the oldest beyond mostUnsaid. The queue
    // is stored straight away, so the words survive a restart, and the missing key is asked for.
    _unsaid.push_back({keep, reaction, what});
    while (int(_unsaid.size()) > mostUnsaid)
        _unsaid.pop_front();
    _keepUnsaid();
    if (_blendRoom()) {
        if (hooks.askBlendKey)
            hooks.askBlendKey();
    } else if (_circleRoom()) {
        CircleKeys::shared()->missing(*_channel.circle);
    }
    Q_EMIT changed();
}

void HangoutRoom::_keyCame() {
    // Goes on just when the key is really there. A room of neither scheme passes straight through,
    // since its channel key is always at hand.
    if (_blendRoom() ? !_blends().has(_channel.seed)
                     : _circleRoom() && CircleKeys::shared()->lacking(*_channel.circle))
        return;
    // The queue is emptied, in memory and in the store, before anything is sent: _say may put an
    // entry back through _wait, and clearing afterwards would lose it.
    const auto unsaid = std::exchange(_unsaid, {});
    _keepUnsaid();
    for (const Unsaid &u : unsaid) {
        if (u.reaction)
            _sendReaction(u.what);
        else
            _say(u.what, u.keep);
    }
    // Packets that came before the key are heard again as if they had just arrived. The list is
    // taken out first, as _open may push some of them back.
    const auto early = std::exchange(_early, {});
    for (const Early &e : early) {
        if (e.reaction)
            _heardReaction(e.from, e.bytes);
        else
            _heard(e.from, e.bytes);
    }
    Q_EMIT changed();
}

// A settled change of blend key: the user's own recent messages go out
// again under the new key, so every circle of the blend can read them.
void HangoutRoom::_keySettled() {
    if (!_joined || !_blends().settled(_channel.seed))
        return;
    const qint64 since = stelvane::nowMs() - oldAfterMs;
    const QString id = me();
    std::vector<const HangoutMessage *> mine;
    for (const HangoutMessage &m : _messages)
        if (m.from == id && m.at >= since)
            mine.push_back(&m);
    // Sends at most the last 100 of the user's recent messages: with 130 of them, from is 30 and
    // the first 30 are passed over. They keep their ids, so members who already have them don't
    // get them twice.
    const size_t from = mine.size() > 100 ? mine.size() - 100 : 0;
    for (size_t i = from; i < mine.size(); ++i)
        _say(withKind("msg", mine[i]->toJson()), true);
    _askSync();
}

// --- Receiving ------------------------------------------------------------------

void HangoutRoom::_event(const RoomEvent &e) {
    // A dropped connection empties the people list, because nobody's presence is known any more.
    // The room remains open and waits for a new member list.
    if (e.dropped) {
        _lost = true;
        _people.clear();
    } else if (e.members) {
        // A member list matters just after a loss, whether the join failed or the connection
        // broke. It then repeats the steps open() takes after joining: hook, greeting, sync
        // question, queued messages and, in a blend, the resending of recent ones.
        if (_lost) {
            _lost = false;
            _joined = true;
            _people.clear();
            for (const QString &m : *e.members)
                _people.push_back(HangoutPerson::blank(m));
            QPointer<HangoutRoom> self(this);
            if (hooks.onJoined)
                hooks.onJoined();
            if (!self)
                return;
            _hi(true);
            _askSync();
            _sendUnsent();
            if (_blendRoom())
                _keySettled();
        }
    } else if (e.came) {
        // A newcomer gets a blank entry, replacing an older one with the same id, then a greeting
        // and the mutes that were told before they came.
        _setPerson(HangoutPerson::blank(*e.came));
        _greet(*e.came);
        _tellMutes(*e.came);
    } else if (e.went) {
        std::erase_if(_people, [&](const HangoutPerson &p) { return p.id == *e.went; });
        // A mute told by message lasts as long as the person stays; one written in the roster
        // isn't touched here.
        _mutedHere.remove(*e.went);
    }
    Q_EMIT changed();
}

void HangoutRoom::_heard(const QString &from, const QByteArray &bytes) {
    const auto plain = _open(bytes, from);
    if (!plain)
        return;
    const auto m = stelvane::parseJson(*plain);
    if (!m || !m->is_object())
        return;
    const QString t = stelvane::jsonString(*m, "t");
    if (_blendRoom()) {
        // The blend talk must open without the blend key, all else only with it.
        const bool control = t == u"blend" || t == u"blend?" || t == u"blend-hi" || t == u"blend-bye";
        // Compares the kind of message with the key that opened it: a "blend" message opened with
        // the blend key is dropped, and so is a "msg" opened with the plain one.
        if (control != _baseOpened)
            return;
    }
    // Where a carrier can't send to one person, a message for one goes to the whole room, and "to"
    // tells the others to skip it. A kick is the exception: bystanders use it to take the person
    // off their list.
    if (m->contains("to")) {
        const QString to = textForm(*m, "to");
        if (to != me()) {
            if (t == u"kick")
                _heardKick(from, *m, true);
            return;
        }
    }
    if (_roster.banned.count(from))
        return;
    if (hooks.putOutOf && hooks.putOutOf(from))
        return;
    _dispatch(from, *m);
}

void HangoutRoom::_dispatch(const QString &from, const Json &m) {
    // One handler for each kind of message ("t"); a kind not listed is passed over.
    using Handler = void (*)(HangoutRoom &room, const QString &from, const Json &m);
    // The table is built once and shared by the rooms, so the handlers capture nothing and get the
    // room as an argument. A new kind of message needs an entry here.
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("msg"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardMsg(from, m); }},
        {QStringLiteral("edit"),
         [](HangoutRoom &r, const QString &from, const Json &m) { r._heardEditMessage(from, m); }},
        {QStringLiteral("del"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardDelete(from, m); }},
        {QStringLiteral("hist"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardHist(from, m); }},
        {QStringLiteral("sync?"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardSyncAsk(from, m); }},
        {QStringLiteral("hi"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             // The user's own greeting may come back through the room; taking it in would list the
             // user as somebody met.
             if (from != r.me())
                 r._heardHi(from, m);
         }},
        {QStringLiteral("typing"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (from != r.me() && r._typing)
                 r._typing->heard(r.typingChat(), from, stelvane::jsonBool(m, "on"));
         }},
        {QStringLiteral("roster"), [](HangoutRoom &r, const QString &, const Json &m) { r._heardRoster(m); }},
        {QStringLiteral("kick"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardKick(from, m, false); }},
        {QStringLiteral("mute"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardMute(from, m); }},
        {QStringLiteral("pic?"), [](HangoutRoom &r, const QString &from, const Json &) { r._heardPictureAsk(from); }},
        {QStringLiteral("pic"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardPicture(from, m); }},
        {QStringLiteral("amok"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             // A single approval has to come from the person who signed it, and the signature must
             // be for this room.
             if (auto a = m.find("a"); a != m.end())
                 if (const auto approval = AutomodApproval::fromJson(*a);
                     approval && approval->by == from && approval->signedIn(r.roomId()))
                     r._takeApproval(*approval);
         }},
        {QStringLiteral("amoks"), [](HangoutRoom &r, const QString &, const Json &m) { r._heardApprovals(m); }},
        {QStringLiteral("automod"),
         [](HangoutRoom &r, const QString &, const Json &m) {
             // Rules, pins, descriptions and rosters carry signatures of their own, so it doesn't
             // matter who passed them on. That is why these handlers ignore the sender.
             if (auto a = m.find("a"); a != m.end())
                 r._heardAutomod(*a);
         }},
        {QStringLiteral("pin"),
         [](HangoutRoom &r, const QString &, const Json &m) {
             if (auto p = m.find("p"); p != m.end())
                 r._heardPin(*p);
         }},
        {QStringLiteral("about"),
         [](HangoutRoom &r, const QString &, const Json &m) {
             if (auto a = m.find("a"); a != m.end())
                 r._heardAbout(*a);
         }},
        {QStringLiteral("vote"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (r._mayPost(from))
                 r._heardVote(from, m);
         }},
        {QStringLiteral("votes"),
         [](HangoutRoom &r, const QString &from, const Json &m) {
             if (auto v = m.find("v"); v != m.end())
                 r._heardVotes(from, *v);
         }},
        {QStringLiteral("react"), [](HangoutRoom &r, const QString &from, const Json &m) { r._takeReaction(from, m); }},
        {QStringLiteral("reacts"), [](HangoutRoom &r, const QString &from, const Json &m) { r._heardReactions(from, m); }},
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

// Someone asks for the user's profile picture.
void HangoutRoom::_heardPictureAsk(const QString &from) {
    const QString picture = Me::instance().picture();
    if (_bare || picture.isEmpty())
        return;
    Json pic{{"t", "pic"}, {"to", stelvane::toStd(from)}, {"p", stelvane::toStd(picture)}};
    // The sharper picture is added just when it differs from the plain one, which saves sending
    // the same data twice.
    if (const QString sharp = Me::instance().pictureSharp(); sharp != picture)
        pic["pp"] = stelvane::toStd(sharp);
    _say(pic, false, from);
}

// A batch of automod approvals, at most 2000 read.
void HangoutRoom::_heardApprovals(const Json &m) {
    auto a = m.find("a");
    if (a == m.end() || !a->is_array())
        return;
    int seen = 0;
    for (const Json &e : *a) {
        if (seen++ >= 2000)
            break;
        // Unlike a lone "amok", a batch is passed on by whoever answers a sync question, so the
        // sender isn't compared with the signer. The signature decides.
        if (const auto approval = AutomodApproval::fromJson(e); approval && approval->signedIn(roomId()))
            _takeApproval(*approval);
    }
}

void HangoutRoom::_heardReactions(const QString &from, const Json &m) {
    auto r = m.find("r");
    // A batch may hold the reactions of many people, but those taken are the sender's own, and
    // just if that person may still comment. Storing and redrawing follow when something changed.
    if (r != m.end() && _reactions.takeAll(*r, [&](const QString &person) {
            return samePerson(person, from) && _mayComment(person);
        })) {
        _keepReactions();
        Q_EMIT changed();
    }
}

// The four blend kinds go to the hook in a blended channel and are passed over elsewhere.
void HangoutRoom::_toBlend(HangoutRoom &room, const QString &from, const Json &m) {
    if (room._channel.blended && room.hooks.onBlend)
        room.hooks.onBlend(from, m);
}

void HangoutRoom::_toSignal(HangoutRoom &room, const QString &from, const Json &m) {
    if (room.hooks.onSignal)
        room.hooks.onSignal(from, m);
}

void HangoutRoom::_heardMsg(const QString &from, const Json &m) {
    // A message that has arrived ends its writer's typing sign, so the sign doesn't linger until
    // its own end message comes.
    if (from != me() && _typing)
        _typing->heard(typingChat(), from, false);
    // The author is the sender of the packet, not a name taken from its contents. The right to
    // write depends on whether the message belongs to a thread.
    auto message = HangoutMessage::fromJson(m, from);
    if (!message || !_writes(*message) || !_mayPost(from))
        return;
    // Remembered so that _blendMod can still place this person when a later action, such as a
    // kick, brings no tag along.
    if (message->blend)
        _blendTags.insert(from, *message->blend);
    if (hooks.paidCheck) {
        // The coroutine starts at once and carries on after its task is let go; _admitPaid tests
        // for itself whether the room still exists.
        auto t = _admitPaid({std::move(*message)});
        Q_UNUSED(t);
    } else {
        _admit({std::move(*message)});
    }
}

QCoro::Task<void> HangoutRoom::_admitPaid(std::vector<HangoutMessage> messages) {
    QPointer<HangoutRoom> self(this);
    std::vector<HangoutMessage> paid;
    for (HangoutMessage &m : messages) {
        // The verdict starts as unpaid, so a check that throws drops the message. A check that
        // ends with "unverified" is different: that message is put aside and asked about again.
        PaidCheck verdict = PaidCheck::unpaid;
        try {
            auto check = hooks.paidCheck(m);
            verdict = co_await std::move(check);
        } catch (const std::exception &) {
            stelvane::logCaught(u"spaces", QStringLiteral("paid post not checked"));
        }
        if (!self)
            co_return;
        if (verdict == PaidCheck::unverified) {
            _holdUnverified(std::move(m));
            continue;
        }
        // A final answer came, so an older copy waiting under the same id is no longer needed,
        // whether the message was paid for or not.
        std::erase_if(_unverified, [&](const HangoutMessage &h) { return h.id == m.id; });
        if (verdict == PaidCheck::paid)
            paid.push_back(std::move(m));
    }
    _admit(std::move(paid));
}

void HangoutRoom::_holdUnverified(HangoutMessage message) {
    if (_ids.contains(message.id))
        return;
    // One entry stands for an id, and a later copy replaces the earlier one in place. The list is
    // bounded by mostUnverified, with the oldest let go first.
    auto same = std::find_if(_unverified.begin(), _unverified.end(),
                             [&](const HangoutMessage &h) { return h.id == message.id; });
    if (same != _unverified.end()) {
        *same = std::move(message);
        return;
    }
    _unverified.push_back(std::move(message));
    if (int(_unverified.size()) > mostUnverified) {
        stelvane::devLog(u"spaces", QStringLiteral("too many unchecked paid posts; the oldest is let go"));
        _unverified.erase(_unverified.begin());
    }
    if (!_paidAgain) {
        _paidAgain = stelvane::Clock::instance().createTimer(this);
        _paidAgain->setSingleShot(true);
        connect(_paidAgain, &stelvane::Timer::timeout, this, &HangoutRoom::recheckPaid);
    }
    // A running timer isn't started again. Otherwise a steady flow of unchecked posts would keep
    // pushing the next check into the future.
    if (!_paidAgain->isActive())
        _paidAgain->start(paidAgainMs);
}

std::vector<HangoutMessage> HangoutRoom::unverified() const {
    return _unverified;
}

void HangoutRoom::recheckPaid() {
    if (_unverified.empty() || !hooks.paidCheck)
        return;
    if (_paidAgain)
        _paidAgain->stop();
    std::vector<HangoutMessage> again;
    // The list is taken out before asking. Posts that still can't be verified come back through
    // _holdUnverified, which also starts the timer again.
    again.swap(_unverified);
    // Who was put out or lost the right to write meanwhile is not asked about.
    std::erase_if(again, [&](const HangoutMessage &m) {
        return _roster.banned.count(m.from) || !_writes(m) || !_mayPost(m.from);
    });
    auto t = _admitPaid(std::move(again));
    Q_UNUSED(t);
}

void HangoutRoom::_admit(std::vector<HangoutMessage> messages) {
    std::vector<HangoutMessage> batch;
    for (const HangoutMessage &incoming : messages) {
        // A message already listed or held isn't added twice, but a copy that carries an edit is
        // treated as that edit. This is how edits missed while away arrive with the history.
        if (_ids.contains(incoming.id) || _held.count(incoming.id)) {
            if (incoming.edited)
                _heardEdit(incoming.id, incoming.from, incoming.text, incoming.mentions, *incoming.edited);
            continue;
        }
        // The order matters: an edit that arrived early is put in first, so automod judges the
        // wording that will be shown, then refused names, quotes and notes are replaced, and then
        // the text is judged.
        const HangoutMessage m = _fit(_withPendingEdit(incoming));
        const auto verdict = _verdict(m);
        if (!verdict)
            batch.push_back(m);
        else if (!_deletedEarly(m))
            _hold(m, *verdict);
    }
    _add(std::move(batch));
}

void HangoutRoom::_heardEditMessage(const QString &from, const Json &m) {
    const QString id = textForm(m, "id");
    const auto x = stelvane::jsonText(m, "x");
    auto ed = m.find("ed");
    if (!x || ed == m.end() || !stelvane::jsonInteger(*ed) || !_mayPost(from))
        return;
    const qint64 at = *stelvane::jsonInteger(*ed);
    const QString text = x->trimmed();
    std::vector<Mention> mentions;
    if (auto mn = m.find("mn"); mn != m.end())
        mentions = Mention::listFromJson(*mn, text);
    const bool known = _held.count(id) || _ids.contains(id);
    if (!known) {
        // Edits can overtake their message. One edit is kept for an unknown id, and a later
        // arrival replaces it; once mostPendingEdits ids wait, edits for further ids are dropped
        // while those already waiting can still be renewed.
        if (_pendingEdits.count(id) || int(_pendingEdits.size()) < mostPendingEdits)
            _pendingEdits[id] = {at, from, mentions, text};
        return;
    }
    _heardEdit(id, from, text, mentions, at);
}

void HangoutRoom::_heardEdit(const QString &id, const QString &from, const QString &text,
                             const std::vector<Mention> &mentions, qint64 at) {
    // A held message stays out of the list while it is edited. The new wording is judged at once
    // and may set the message free.
    if (const HeldMessage *held = _heldOf(id)) {
        const HangoutMessage &m = held->message;
        if (isPlain(m) && samePerson(m.from, from) && stampOf(m) < at)
            _reheld(m.edit(text, mentions, at));
        return;
    }
    auto it = std::find_if(_messages.begin(), _messages.end(), [&](const HangoutMessage &h) { return h.id == id; });
    if (it == _messages.end())
        return;
    // Edits count just from the author and just when newer: against a stored stamp of 500, an edit
    // at 500 or 499 changes nothing. So the same edit heard twice does no harm.
    if (!isPlain(*it) || !samePerson(it->from, from) || stampOf(*it) >= at)
        return;
    const HangoutMessage edited = it->edit(text, mentions, at);
    if (const auto verdict = _verdict(edited)) {
        // The new wording is refused, so the message leaves the list before it is held. An id must
        // not be in both places.
        _drop(id);
        _hold(edited, *verdict);
    } else {
        _applyEdit(id, text, mentions, at);
    }
}

void HangoutRoom::_applyEdit(const QString &id, const QString &text, const std::vector<Mention> &mentions, qint64 at) {
    bool done = false;
    for (HangoutMessage &m : _messages) {
        if (m.id == id && stampOf(m) < at) {
            m = m.edit(text, mentions, at);
        }
        if (m.id == id && m.edited == at)
            done = true;
    }
    // Storing and redrawing happen just when the message now carries this edit; an unknown id, or
    // a message with a newer edit, changes nothing.
    if (done) {
        _storeMessages();
        Q_EMIT changed();
    }
}

HangoutMessage HangoutRoom::_withPendingEdit(const HangoutMessage &message) {
    auto it = _pendingEdits.find(message.id);
    if (it == _pendingEdits.end())
        return message;
    // The waiting edit is used up even if it turns out not to fit. Its author can be checked just
    // now, as the message it names wasn't known when it came.
    const PendingEdit edit = it->second;
    _pendingEdits.erase(it);
    if (isPlain(message) && samePerson(edit.from, message.from) && edit.at > stampOf(message))
        return message.edit(edit.text, edit.mentions, edit.at);
    return message;
}

bool HangoutRoom::_mayRemove(const QString &deleter, const HangoutMessage &message) const {
    // Four ways to the right: being the author, owning the space, managing messages while
    // outranking the author, or moderating across the blend.
    return samePerson(deleter, message.from) || _roster.isOwner(deleter) ||
           (_roster.can(deleter, Perm::manageMessages) && _roster.outranks(deleter, message.from)) ||
           _blendMod(deleter, message.from, message.blend);
}

void HangoutRoom::_heardDelete(const QString &from, const Json &m) {
    const QString id = textForm(m, "id");
    if (const HeldMessage *held = _heldOf(id)) {
        // Who may let a held message through may also throw it out, and its author can withdraw
        // it.
        if (samePerson(from, held->message.from) || _letsThrough(from, held->message))
            _unhold(id);
        return;
    }
    auto it = std::find_if(_messages.begin(), _messages.end(), [&](const HangoutMessage &h) { return h.id == id; });
    if (it == _messages.end()) {
        // The delete came before its message. It is noted with the name of the one who sent it,
        // since the right to delete can be judged just when the author is known; a later delete
        // for the same id replaces the name.
        if (_earlyDeletes.count(id) || int(_earlyDeletes.size()) < mostEarlyDeletes)
            _earlyDeletes[id] = from;
        return;
    }
    if (_mayRemove(from, *it))
        _drop(id);
}

bool HangoutRoom::_deletedEarly(const HangoutMessage &message) {
    auto it = _earlyDeletes.find(message.id);
    if (it == _earlyDeletes.end())
        return false;
    // A delete from someone without the right leaves the message alone and its note in place. One
    // that counts is used up with the message.
    if (!_mayRemove(it->second, message))
        return false;
    _earlyDeletes.erase(it);
    return true;
}

void HangoutRoom::_heardHist(const QString &from, const Json &m) {
    auto list = m.find("m");
    if (list != m.end() && !list->is_array())
        return;
    std::vector<HangoutMessage> taken;
    if (list != m.end()) {
        for (const Json &entry : *list) {
            if (!entry.is_object())
                continue;
            const auto f = stelvane::jsonText(entry, "f");
            // History is believed just for the sender's own words: an entry that names another
            // author is skipped. Those that remain pass the same tests of role, ban and posting
            // right as a live message, then the paid check where there is one.
            if (!f || !samePerson(*f, from))
                continue;
            auto message = HangoutMessage::fromJson(entry, *f);
            if (!message || !_writes(*message) || _roster.banned.count(*f))
                continue;
            if ((hooks.putOutOf && hooks.putOutOf(*f)) || !_mayPost(*f))
                continue;
            taken.push_back(std::move(*message));
        }
    }
    if (taken.empty())
        return;
    if (hooks.paidCheck) {
        auto t = _admitPaid(std::move(taken));
        Q_UNUSED(t);
    } else {
        _admit(std::move(taken));
    }
}

void HangoutRoom::_heardHi(const QString &from, const Json &m) {
    HangoutPerson p;
    p.id = from;
    p.name = _shownName(names::bareName(stelvane::jsonString(m, "n")), from);
    p.username = stelvane::jsonString(m, "u");
    p.inCall = stelvane::jsonBool(m, "a");
    if (p.inCall && !stelvane::jsonBool(m, "g"))
        p.music = firstPoints(stelvane::jsonString(m, "mp"), 120);
    if (p.inCall) {
        // Camera and screen come from one field, so at most one of them is set, and just for
        // someone in the call.
        const QString pv = stelvane::jsonString(m, "pv");
        p.camera = pv == u"c";
        p.screen = pv == u"s";
    }
    p.status = firstPoints(stelvane::jsonString(m, "st"), 80);
    p.pictureHash = stelvane::jsonString(m, "ph");
    if (auto cx = m.find("cx"); cx != m.end())
        p.worn = Cosmetics::fromJson(*cx).value_or(Cosmetics{});
    if (auto ga = m.find("ga"); ga != m.end())
        p.game = GameActivity::fromJson(*ga, stelvane::nowMs());
    if (auto cb = m.find("cb"); _blendRoom() && cb != m.end()) {
        p.blend = BlendTag::fromJson(*cb);
        if (p.blend)
            _blendTags.insert(from, *p.blend);
    }
    if (!p.username.isEmpty())
        _heardUsername(from, p.username);
    _heardWorn(from, p.worn);
    _setPerson(std::move(p));
    Q_EMIT changed();
    // "q" asks for a greeting in return. The reply goes out without "q", so two people don't
    // answer each other forever.
    if (stelvane::jsonBool(m, "q"))
        _greet(from);
}

void HangoutRoom::_heardRoster(const Json &m) {
    auto r = m.find("r");
    if (r == m.end())
        return;
    auto roster = Roster::fromJson(*r);
    // A roster is taken just if its version is higher than the one held and it is trusted for the
    // channel's owner key. Hearing the same roster again therefore does nothing.
    if (!roster || roster->version <= _roster.version || !roster->trustedFor(_channel.ownerKey))
        return;
    _take(*roster);
}

void HangoutRoom::_heardKick(const QString &from, const Json &m, bool forSomeoneElse) {
    const bool remover = _roster.can(from, Perm::removeMembers);
    // Seen from the side: once the sender's right is checked, the person disappears from this
    // device's list and nothing else changes.
    if (forSomeoneElse) {
        const QString target = textForm(m, "to");
        if (!(remover && _roster.outranks(from, target)) && !_blendMod(from, target))
            return;
        std::erase_if(_people, [&](const HangoutPerson &p) { return p.id == target; });
        Q_EMIT changed();
        return;
    }
    if (!(remover && _roster.outranks(from, me())) && !_blendMod(from, me()))
        return;
    // The wording depends on the roster already held, which is why ban() sends the new roster
    // before the kick. The room isn't closed here; the note stops the user from writing and the
    // hook tells the owner of the room.
    _removedNote = _roster.banned.count(me()) ? QStringLiteral("You were banned from this space.")
                                              : QStringLiteral("You were removed from this space.");
    if (hooks.onRoster)
        hooks.onRoster(_roster);
    Q_EMIT changed();
}

// --- The list ---------------------------------------------------------------------

int HangoutRoom::keep() { return SpaceHistory::instance().on() ? 5000 : 300; }

std::vector<HangoutMessage> HangoutRoom::kept(std::vector<HangoutMessage> list, qint64 now) {
    return kept(std::move(list), now, keep());
}

namespace {
// How many messages the cut takes off the front of a sorted list.
size_t cutCount(const std::vector<HangoutMessage> &list, qint64 now, int limit) {
    // Expects the oldest messages in front. The number over the limit goes first: 5200 messages
    // with a limit of 5000 give a drop of 200.
    size_t drop = list.size() > size_t(limit) ? list.size() - size_t(limit) : 0;
    if (limit <= 300 || list.size() - drop <= 300)
        return drop;
    // A long history also loses what is older than oldAfterMs, down to 300 messages. If the first
    // 1000 of those 5200 are too old, drop runs on from 200 to 1000 and 4200 stay.
    while (list.size() - drop > 300 && list[drop].at < now - HangoutRoom::oldAfterMs)
        ++drop;
    return drop;
}
} // namespace

std::vector<HangoutMessage> HangoutRoom::kept(std::vector<HangoutMessage> list, qint64 now, int limit) {
    list.erase(list.begin(), list.begin() + qsizetype(cutCount(list, now, limit)));
    return list;
}

void HangoutRoom::_add(std::vector<HangoutMessage> added) {
    std::vector<HangoutMessage> fresh;
    QSet<QString> seen;
    // Duplicates are left out twice over: those already in the list, and a second copy within the
    // same batch, which _ids doesn't know about yet.
    for (HangoutMessage &m : added) {
        if (_ids.contains(m.id) || seen.contains(m.id))
            continue;
        seen.insert(m.id);
        fresh.push_back(std::move(m));
    }
    // Early deletes and waiting edits are asked about just when there are some, which saves a
    // lookup for each message in the common case.
    if (!_earlyDeletes.empty())
        std::erase_if(fresh, [this](const HangoutMessage &m) { return _deletedEarly(m); });
    if (fresh.empty())
        return;
    if (!_pendingEdits.empty())
        for (HangoutMessage &m : fresh)
            m = _withPendingEdit(m);
    // New messages are mostly the newest: each goes in at its place, and
    // the list is never sorted whole.
    for (const HangoutMessage &m : fresh) {
        _messages.insert(std::upper_bound(_messages.begin(), _messages.end(), m, byTimeAndId), m);
        _ids.insert(m.id);
    }
    const size_t drop = cutCount(_messages, stelvane::nowMs(), keep());
    // The ids of the cut messages go before the messages themselves, while they can still be read.
    // Left behind, they would make _admit take a message for known that the list no longer has.
    for (size_t i = 0; i < drop; ++i)
        _ids.remove(_messages[i].id);
    _messages.erase(_messages.begin(), _messages.begin() + qsizetype(drop));
    _storeMessages();
    // A slot of changed() may delete the room, so the hook is reached just if it is still there.
    // It gets the new messages from a separate copy, which changes to _messages can't disturb.
    QPointer<HangoutRoom> self(this);
    Q_EMIT changed();
    if (self && hooks.onHeard)
        hooks.onHeard(fresh);
}

void HangoutRoom::_drop(const QString &id) {
    const size_t before = _messages.size();
    std::erase_if(_messages, [&](const HangoutMessage &m) { return m.id == id; });
    _ids.remove(id);
    // Without a match nothing is stored or redrawn, so calling this for an unknown id is harmless.
    if (_messages.size() != before) {
        _storeMessages();
        Q_EMIT changed();
    }
}

void HangoutRoom::_storeMessages() { _store->keepMessages(roomId(), _messages); }

std::vector<HangoutMessage> HangoutRoom::timeline() const {
    std::vector<HangoutMessage> out;
    for (const HangoutMessage &m : _messages)
        if (!m.thread)
            out.push_back(m);
    return out;
}

std::map<QString, std::pair<int, HangoutMessage>> HangoutRoom::threads() const {
    std::map<QString, std::pair<int, HangoutMessage>> out;
    for (const HangoutMessage &m : _messages) {
        if (!m.thread)
            continue;
        // Counts the messages of each thread and keeps the last one met. The list is in time
        // order, so that one is the newest.
        auto &entry = out[*m.thread];
        ++entry.first;
        entry.second = m;
    }
    return out;
}

std::vector<HangoutMessage> HangoutRoom::threadOf(const QString &thread) const {
    std::vector<HangoutMessage> out;
    for (const HangoutMessage &m : _messages)
        if (m.thread == thread)
            out.push_back(m);
    return out;
}

std::vector<HangoutMessage> HangoutRoom::missedBy(const std::vector<HangoutMessage> &list, const Json &ask) {
    const qint64 since = ask.contains("since") ? stelvane::jsonInteger(ask["since"]).value_or(0) : 0;
    std::vector<HangoutMessage> out;
    auto have = ask.find("have");
    // An asker who lists no ids gets what is newer than "since", and nothing older.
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
        // Messages from before the asker's listed stretch count as known. With from = 100 and
        // since = 200, one at 90 is skipped, while one at 150 is sent unless its id is listed,
        // which fills gaps in the middle.
        if (m.at < from && m.at <= since)
            continue;
        // Ids are compared by their first 12 characters, the same length _askSync sends. Both
        // places must change together.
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
        // Packs messages into packets of limited size, with one byte added for the comma. If the
        // limit were 1000, messages of 600, 300 and 200 bytes would make one lot of 902 and a
        // second with the last. A message over the limit still goes, in a lot of its own.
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

void HangoutRoom::_askSync() {
    Json ask{{"t", "sync?"}, {"since", _messages.empty() ? 0 : _messages.back().at}};
    if (!_messages.empty()) {
        const size_t first = _messages.size() > size_t(mostAsked) ? _messages.size() - mostAsked : 0;
        // A list below 300 sends 0, so the answerer compares all it has with the ids given. A
        // longer one names the time of the first id listed, and what lies before that isn't asked
        // for.
        ask["from"] = _messages.size() < 300 ? 0 : _messages[first].at;
        Json have = Json::array();
        for (size_t i = first; i < _messages.size(); ++i)
            have.push_back(stelvane::toStd(_messages[i].id.left(12)));
        ask["have"] = std::move(have);
    }
    // The versions of the signed documents held here, 0 for none, let the others send just what is
    // newer.
    ask["v"] = _roster.version;
    ask["av"] = _about ? _about->version : 0;
    ask["pv"] = _pin ? _pin->version : 0;
    ask["amv"] = _spaceRules ? _spaceRules->version : 0;
    ask["ame"] = _spaceRules ? _spaceRules->epoch : 0;
    _say(ask);
}

bool HangoutRoom::_answers(const QString &asker) const {
    // Everyone sorts the same ids, without the asker, and the first in order answers. With a, b
    // and c present and b asking, a answers. It saves the asker several copies, as long as the
    // members see the same people.
    QStringList ids{me()};
    for (const HangoutPerson &p : _people)
        if (p.id != asker && _mayPost(p.id))
            ids << p.id;
    std::sort(ids.begin(), ids.end());
    return ids.first() == me();
}

void HangoutRoom::_heardSyncAsk(const QString &asker, const Json &m) {
    if (asker == me())
        return;
    if (_answers(asker)) {
        std::vector<HangoutMessage> missed = missedBy(_messages, m);
        // A long gap is cut to the newest mostAnswered messages.
        if (missed.size() > size_t(mostAnswered))
            missed.erase(missed.begin(), missed.end() - mostAnswered);
        for (Json &lot : histLots(missed))
            _say(Json{{"t", "hist"}, {"to", stelvane::toStd(asker)}, {"m", std::move(lot)}}, false, asker);
        const Json votes = _votesOf(_messages);
        if (!votes.empty())
            _say(Json{{"t", "votes"}, {"to", stelvane::toStd(asker)}, {"v", votes}}, false, asker);
        QSet<QString> ids;
        for (const HangoutMessage &h : _messages)
            ids.insert(h.id);
        const Json reacts = _reactions.toJson(&ids);
        if (!reacts.empty())
            _say(Json{{"t", "reacts"}, {"to", stelvane::toStd(asker)}, {"r", reacts}}, false, asker);
    }
    auto v = m.find("v");
    const auto asked = v == m.end() ? std::nullopt : stelvane::jsonInteger(*v);
    // From here on the answer doesn't depend on _answers: anyone holding a newer signed document
    // sends it. A roster nobody has signed isn't sent, as the other side would have no reason to
    // believe it.
    if (_roster.isSigned() && (!asked || *asked < _roster.version))
        _say(Json{{"t", "roster"}, {"to", stelvane::toStd(asker)}, {"r", _roster.toJson()}}, false, asker);
    auto lower = [&](const char *key, qint64 held) {
        auto it = m.find(key);
        const auto theirs = it == m.end() ? std::nullopt : stelvane::jsonInteger(*it);
        // An asker that doesn't name a version is treated as having none.
        return !theirs || *theirs < held;
    };
    if (_about && lower("av", _about->version))
        _say(Json{{"t", "about"}, {"to", stelvane::toStd(asker)}, {"a", _about->toJson()}}, false, asker);
    if (_pin && lower("pv", _pin->version))
        _say(Json{{"t", "pin"}, {"to", stelvane::toStd(asker)}, {"p", _pin->toJson()}}, false, asker);
    if (_spaceRules) {
        auto theirs = [&](const char *key) {
            auto it = m.find(key);
            return it == m.end() ? 0 : stelvane::jsonInteger(*it).value_or(0);
        };
        const qint64 ame = theirs("ame"), amv = theirs("amv");
        // The epoch counts before the version, so epoch 2 with version 1 is newer than epoch 1
        // with version 9.
        if (ame < _spaceRules->epoch || (ame == _spaceRules->epoch && amv < _spaceRules->version))
            _say(Json{{"t", "automod"}, {"to", stelvane::toStd(asker)}, {"a", _spaceRules->toJson()}}, false, asker);
    }
    if (_answers(asker) && !_approvals.empty()) {
        Json run = Json::array();
        // Sends what has gathered and starts a new run, and does nothing for an empty one. With
        // 250 approvals the packets hold 100, 100 and 50.
        auto flush = [&] {
            if (!run.empty())
                _say(Json{{"t", "amoks"}, {"to", stelvane::toStd(asker)}, {"a", std::exchange(run, Json::array())}},
                     false, asker);
        };
        for (const auto &[id, list] : _approvals)
            for (const AutomodApproval &a : list) {
                run.push_back(a.toJson());
                if (run.size() == 100)
                    flush();
            }
        flush();
    }
}

void HangoutRoom::_hi(bool ask, std::optional<QString> to) {
    Json hi{{"t", "hi"}, {"n", stelvane::toStd(_myName)}};
    if (_username)
        hi["u"] = stelvane::toStd(*_username);
    // A bare room shows the user's name but not their call, music, picture, status or cosmetics,
    // so each of those is left out below.
    hi["a"] = !_bare && _inVoice;
    if (!_bare && _inVoice && !_music.isEmpty())
        hi["mp"] = stelvane::toStd(_music);
    if (!_bare && _inVoice && !_showing.isEmpty())
        hi["pv"] = stelvane::toStd(_showing);
    if (ask)
        hi["q"] = true;
    if (!_bare) {
        const Me &mine = Me::instance();
        if (const QString status = mine.status(); !status.isEmpty())
            hi["st"] = stelvane::toStd(status);
        if (const QString picture = mine.picture(); !picture.isEmpty())
            hi["ph"] = stelvane::toStd(ProfilePictures::hashOf(picture));
        if (const Cosmetics worn = mine.cosmetics(); !worn.isEmpty())
            hi["cx"] = worn.toJson();
    }
    if (const auto tag = _myBlendTag())
        hi["cb"] = tag->toJson();
    _say(hi, false, std::move(to));
}

void HangoutRoom::_greet(const QString &person) {
    // One greeting per person within greetEveryMs, however often they ask or rejoin. The monotonic
    // clock keeps this right when the system time is changed.
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    auto it = _greeted.constFind(person);
    if (it != _greeted.cend() && now - *it < greetEveryMs)
        return;
    _greeted.insert(person, now);
    _hi(false, person);
}

// --- Fitting ------------------------------------------------------------------------

QString HangoutRoom::_standIn(const QString &person) const {
    QString head;
    int points = 0;
    // Takes the first four code points of the id and keeps surrogate pairs whole: an id "abcd1234"
    // becomes "Member abcd".
    for (qsizetype i = 0; i < person.size() && points < 4; ++i, ++points) {
        head += person[i];
        if (person[i].isHighSurrogate() && i + 1 < person.size())
            head += person[++i];
    }
    return QStringLiteral("Member {id}").replace(QStringLiteral("{id}"), head);
}

QString HangoutRoom::_shownName(const QString &name, const QString &person) const {
    if (name.isEmpty() || samePerson(person, me()) || _moderator(person))
        return name;
    return automodCheckName(name, automod()).ok ? name : _standIn(person);
}

std::optional<SpaceReply> HangoutRoom::_quoteOf(const QString &id) const {
    for (const HangoutMessage &m : _messages)
        if (m.id == id)
            return SpaceReply::of(m);
    return std::nullopt;
}

HangoutMessage HangoutRoom::_fit(const HangoutMessage &message) const {
    // The user's own messages and those of moderators pass unchanged, as they do in _verdict.
    if (samePerson(message.from, me()) || _moderator(message.from))
        return message;
    const AutomodRules rules = automod();
    const QString name = _shownName(message.name, message.from);
    std::optional<SpaceReply> reply = message.reply;
    bool replaced = false;
    if (reply) {
        const HangoutMessage *found = nullptr;
        for (const HangoutMessage &m : _messages)
            if (m.id == reply->id) {
                found = &m;
                break;
            }
        // A quote that matches a message in the list is left alone, since that message was already
        // judged when it came. What differs from it, or quotes something unknown, is judged here,
        // as it could carry any words.
        const bool nameRefused = !reply->name.isEmpty() && (!found || reply->name != found->name) &&
                                 !automodCheckName(reply->name, rules).ok;
        const bool textRefused = !reply->text.isEmpty() &&
                                 automodCheck(reply->text, rules).action != AutomodAction::allow &&
                                 (!found || reply->text != SpaceReply::of(*found).text);
        if (nameRefused || textRefused) {
            SpaceReply r = *reply;
            if (nameRefused)
                r.name = _standIn(r.from);
            if (textRefused)
                r.text = QStringLiteral("…");
            reply = r;
            replaced = true;
        }
    }
    std::optional<PluginChatNote> note = message.note;
    bool dropped = false;
    if (note) {
        QStringList values;
        for (const auto &[k, v] : note->data)
            values << v;
        // The values of a note are joined and judged as one text. If it is refused the whole note
        // goes, because a part of it might make no sense.
        const QString joined = values.join(QLatin1Char('\n'));
        if (!joined.isEmpty() && automodCheck(joined, rules).action != AutomodAction::allow) {
            note.reset();
            dropped = true;
        }
    }
    if (name != message.name || replaced || dropped)
        return message.fit(name, note, reply);
    return message;
}

HangoutMessage HangoutRoom::fitted(const HangoutMessage &message) {
    std::vector<SpaceFile> files = message.files;
    HangoutMessage m = message;
    for (;;) {
        m.files = files;
        // Measures the message as it will be sent, kind included. While it is too big the largest
        // preview goes: with previews of 9, 4 and 6 kB the first to go is the 9, then the 6. It
        // stops when it fits or when no preview is left, even if the text alone is still too long.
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

// --- Sending ------------------------------------------------------------------------

void HangoutRoom::useTyping(Typing *typing) { _typing = typing; }

QString HangoutRoom::typingChat() const { return Typing::roomChat(hubRoom()); }

bool HangoutRoom::send(const QString &text, std::vector<Mention> mentions, std::optional<SpaceReply> reply,
                       std::optional<QString> thread) {
    Post p;
    p.text = text;
    p.mentions = std::move(mentions);
    p.reply = std::move(reply);
    p.thread = std::move(thread);
    return sendWith(p);
}

bool HangoutRoom::sendWith(const Post &post) {
    QString text = post.text.trimmed();
    static const QRegularExpression sticker(HangoutMessage::stickerPattern());
    if (post.sticker && !sticker.match(*post.sticker).hasMatch())
        return false;
    const bool attached = !post.files.empty() || post.sticker;
    // Text may be missing just when a file or a sticker goes along. The check uses the trimmed
    // text, so spaces alone don't count.
    if (text.isEmpty() && !attached)
        return false;
    if (!mayWriteIn(post.thread))
        return false;
    // Shorter next to an attachment. The limits are in UTF-16 units.
    text.truncate(attached ? 2000 : 4000);

    HangoutMessage m;
    // sendFiles fixes the id before the upload begins, so a retry sends the same message and not a
    // second one.
    m.id = post.id.value_or(HangoutMessage::newId());
    m.from = me();
    m.name = post.byName.value_or(_myName);
    m.at = stelvane::nowMs();
    if (!post.sticker)
        m.files.assign(post.files.begin(), post.files.begin() + std::min<size_t>(post.files.size(), 10));
    m.sticker = post.sticker;
    // A voice message is exactly one file without a sticker; with more files the flag is ignored
    // and they go as ordinary ones.
    m.voice = post.voice && post.files.size() == 1 && !post.sticker;
    m.text = text;
    // The mentions are trimmed with the text as typed and then checked against the text as sent,
    // so this has to follow the cut above.
    m.mentions = Mention::checked(Mention::trimmed(post.mentions, post.text), text);
    if (!attached)
        m.note = post.note;
    // A post in a thread without a quote of its own quotes the message the thread is named after,
    // if that is still in the list.
    if (post.reply)
        m.reply = post.reply;
    else if (post.thread)
        m.reply = _quoteOf(*post.thread);
    m.thread = post.thread;
    m.blend = _myBlendTag();
    m = fitted(m);

    return _postMine(std::move(m));
}

// One of the user's own messages, past automod and the paid stamp, into the
// list and out to the room; false when it may not go.
bool HangoutRoom::_postMine(HangoutMessage m) {
    // A blocked text stops here, before the paid stamp is asked for. One that is merely to be held
    // still goes out, and its id is noted so the writer can be told that others may not see it
    // yet.
    const auto verdict = _ownVerdict(automodTextOf(m));
    if (verdict == AutomodAction::block)
        return false;
    if (hooks.paidStamp) {
        auto stamped = hooks.paidStamp(m);
        if (!stamped)
            return false;
        m = std::move(*stamped);
    }
    if (verdict)
        _heldMine(m.id);
    const Json what = withKind("msg", m.toJson());
    // The message is listed here before it is sent. If sending fails it stays visible and waits in
    // a queue, as it is sent with keep set.
    _add({m});
    _say(what, true);
    return true;
}

std::optional<AutomodAction> HangoutRoom::_ownVerdict(const QString &text) const {
    if (_moderator(me()))
        return std::nullopt;
    const AutomodVerdict v = automodCheck(text, automod());
    if (v.action == AutomodAction::allow)
        return std::nullopt;
    return v.action;
}

void HangoutRoom::_heldMine(const QString &id) {
    // One entry for an id, and the oldest beyond mostOwnHeld are forgotten. _takeApproval removes
    // an entry once someone has let the message through.
    if (std::find(_ownHeld.begin(), _ownHeld.end(), id) != _ownHeld.end())
        return;
    _ownHeld.push_back(id);
    while (int(_ownHeld.size()) > mostOwnHeld)
        _ownHeld.pop_front();
}

void HangoutRoom::_say(const Json &what, bool keep, std::optional<QString> to) {
    if (outOfBlend())
        return;
    // While the room is closed, what is worth keeping goes to the unsent queue. Fleeting things
    // such as typing signs are dropped.
    if (!_isOpen) {
        if (keep)
            _notSent(what);
        return;
    }
    const auto sealed = _seal(stelvane::dumpJson(what));
    // No key yet: the message waits in _unsaid, unsealed, and _keyCame sends it. That queue is
    // apart from _unsent, which waits for a connection.
    if (!sealed) {
        _wait(what, keep);
        return;
    }
    const QString hub = _joinedRoom.value_or(hubRoom());
    try {
        if (!_route)
            throw CarrierError(QStringLiteral("not in that room"));
        HubCarrier *carrier = _route->carrier();
        // Sending to one person needs a carrier that can do it and a message that isn't kept.
        // Otherwise it is posted to the room, so callers who mean one person put "to" in the
        // message as well.
        if (to && !keep && carrier && carrier->oneLink())
            _route->sendTo(hub, *to, *sealed);
        else
            _route->post(hub, *sealed, keep);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", keep ? QStringLiteral("room message kept for later")
                                            : QStringLiteral("room message dropped"));
        // A failed send isn't reported to the caller; a kept message is tried again after the next
        // join, another is lost.
        if (keep)
            _notSent(what);
    }
}

void HangoutRoom::sayPlain(const Json &what, bool keep) {
    if (!_isOpen || !_route)
        return;
    try {
        // Seals with the channel's own key, past the blend and circle keys, so someone still
        // without those can read it. Nothing is queued if it fails; keep is just passed on to the
        // route.
        _route->post(_joinedRoom.value_or(hubRoom()), NetCrypto::seal(_channel.key(), stelvane::dumpJson(what)), keep);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", QStringLiteral("plain room message dropped"));
    }
}

void HangoutRoom::_sendReaction(const Json &what) {
    if (outOfBlend())
        return;
    HubCarrier *carrier = _route ? _route->carrier() : nullptr;
    // A closed room, or a carrier without a way of its own for reactions, sends them as ordinary
    // kept messages. _say then does the queueing, and the receiver's "react" handler takes them.
    if (!_isOpen || !carrier || !carrier->reacts()) {
        _say(what, true);
        return;
    }
    const auto sealed = _seal(stelvane::dumpJson(what));
    if (!sealed) {
        // Marked as a reaction, so that _keyCame sends it through here again and not through _say.
        _wait(what, false, true);
        return;
    }
    try {
        _route->sendReaction(_joinedRoom.value_or(hubRoom()), *sealed);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", QStringLiteral("reaction kept for later"));
        _notSent(what, true);
    }
}

void HangoutRoom::_notSent(const Json &what, bool reaction) {
    _unsent.push_back({reaction, what});
    while (int(_unsent.size()) > mostUnsent)
        _unsent.pop_front();
    _keepUnsent();
}

void HangoutRoom::_keepUnsent() {
    Json list = Json::array();
    for (const Unsent &u : _unsent)
        list.push_back(Json{{"w", u.what}, {"r", u.reaction}});
    // The store's votes table also serves as a drawer for small lists, told apart by a suffix to
    // the room id: ":o" unsent, ":u" waiting for a key, ":r" reactions, ":n" usernames and ":cx"
    // cosmetics. The bare id holds the votes.
    _store->keepVotes(roomId() + QStringLiteral(":o"), QString::fromUtf8(stelvane::dumpJson(list)));
}

void HangoutRoom::_keepUnsaid() {
    Json list = Json::array();
    for (const Unsaid &u : _unsaid)
        list.push_back(Json{{"w", u.what}, {"k", u.keep}, {"r", u.reaction}});
    _store->keepVotes(roomId() + QStringLiteral(":u"), QString::fromUtf8(stelvane::dumpJson(list)));
}

namespace {
// The objects of a stored queue whose "w" is an object; empty when unreadable.
std::vector<Json> queueOf(const std::optional<QString> &text) {
    std::vector<Json> out;
    const auto j = stelvane::parseJson(text.value_or(QStringLiteral("[]")).toUtf8());
    if (!j || !j->is_array())
        return out;
    for (const Json &e : *j)
        if (e.is_object() && e.contains("w") && e["w"].is_object())
            out.push_back(e);
    return out;
}
// A missing field or one of another type counts as false, so an odd entry in a stored queue
// doesn't throw.
bool trueAt(const Json &e, const char *key) { return e.contains(key) && e[key].is_boolean() && e[key].get<bool>(); }
} // namespace

void HangoutRoom::_loadUnsent() {
    for (const Json &e : queueOf(_store->votesOf(roomId() + QStringLiteral(":o"))))
        _unsent.push_back({trueAt(e, "r"), e["w"]});
}

void HangoutRoom::_loadUnsaid() {
    for (const Json &e : queueOf(_store->votesOf(roomId() + QStringLiteral(":u"))))
        _unsaid.push_back({trueAt(e, "k"), trueAt(e, "r"), e["w"]});
}

void HangoutRoom::_sendUnsent() {
    if (_unsent.empty())
        return;
    // The queue is emptied first, because whatever fails again is appended to it by _notSent.
    // Walking the live list would visit those entries once more.
    const auto queue = std::exchange(_unsent, {});
    _keepUnsent();
    for (const Unsent &u : queue) {
        if (u.reaction)
            _sendReaction(u.what);
        else
            _say(u.what, true);
    }
}

bool HangoutRoom::canEdit(const HangoutMessage &message) const {
    // Being the author isn't enough: the right to write in that place must still be there, so
    // someone who lost it can't reword old messages.
    return isPlain(message) && samePerson(message.from, me()) && mayWriteIn(message.thread);
}

bool HangoutRoom::edit(const HangoutMessage &message, const QString &newText, const std::vector<Mention> &mentions) {
    if (!canEdit(message))
        return false;
    QString text = newText.trimmed();
    if (text.isEmpty() && message.files.empty())
        return false;
    text.truncate(message.files.empty() ? 4000 : 2000);
    // Text that is unchanged after trimming and cutting isn't an edit and sends nothing.
    if (text == message.text)
        return false;
    const auto verdict = _ownVerdict(automodTextOf(message.withText(text)));
    if (verdict == AutomodAction::block)
        return false;
    if (verdict)
        _heldMine(message.id);
    // The stamp must be higher than the last one or receivers ignore the edit. If the clock says
    // 1000 but the last edit was stamped 1500, this one gets 1501.
    const qint64 stamp = std::max(stelvane::nowMs(), message.edited.value_or(message.at) + 1);
    const std::vector<Mention> checked = Mention::checked(Mention::trimmed(mentions, newText), text);
    _applyEdit(message.id, text, checked, stamp);
    Json what{{"t", "edit"}, {"id", stelvane::toStd(message.id)}, {"x", stelvane::toStd(text)}};
    if (!checked.empty())
        what["mn"] = Mention::listToJson(checked);
    what["ed"] = stamp;
    _say(what, true);
    return true;
}

bool HangoutRoom::canDelete(const HangoutMessage &message) const {
    const QString id = me();
    // Decides what this user may do here; receivers judge the delete again by their own roster in
    // _mayRemove.
    return message.from == id || (_roster.can(id, Perm::manageMessages) && _roster.outranks(id, message.from)) ||
           _roster.isOwner(id) || _blendMod(id, message.from, message.blend);
}

void HangoutRoom::deleteMessage(const HangoutMessage &message) {
    if (!canDelete(message))
        return;
    _drop(message.id);
    _say(Json{{"t", "del"}, {"id", stelvane::toStd(message.id)}}, true);
}

void HangoutRoom::sayMe(std::optional<bool> inVoice) {
    if (inVoice)
        _inVoice = *inVoice;
    _hi();
}

void HangoutRoom::sayPicture(bool camera, bool screen) {
    // A shared screen wins over the camera, as the greeting has room for one of them. An unchanged
    // state isn't sent again.
    const QString showing = screen ? QStringLiteral("s") : camera ? QStringLiteral("c") : QString();
    if (showing == _showing)
        return;
    _showing = showing;
    _hi();
}

void HangoutRoom::sayMusic(const QString &title) {
    const QString music = MessageCard::_cut(title, 120);
    // Compared after the cut, so two titles that differ just beyond it don't cause another
    // greeting.
    if (music == _music)
        return;
    _music = music;
    _hi();
}

void HangoutRoom::sayTyping(bool on) { _say(Json{{"t", "typing"}, {"on", on}}); }

// --- Roster ---------------------------------------------------------------------------

void HangoutRoom::_take(const Roster &roster) {
    _roster = roster;
    _store->keepRoster(roomId(), _roster);
    // Pins, descriptions and rules are looked at again, as their signers may have gained or lost
    // the right. _rulesForRoster changes the rules without judging the held messages, which
    // automodChanged then does once for everything.
    _recheckDocuments();
    _rulesForRoster();
    _rulesApplied.reset(); // a new roster changes who is exempt: judge the held again
    automodChanged();
    if (_roster.banned.count(me()))
        _removedNote = QStringLiteral("You were banned from this space.");
    QPointer<HangoutRoom> self(this);
    if (hooks.onRoster)
        hooks.onRoster(_roster);
    if (self)
        Q_EMIT changed();
}

QCoro::Task<bool> HangoutRoom::publish(Roster roster) {
    // The local copy keeps the signer alive while the signature is being made, even if the room
    // goes away meanwhile.
    auto signer = _signer;
    if (!signer)
        co_return false;
    QPointer<HangoutRoom> self(this);
    auto signing = roster.signedBy(me(), signer->publicKey(),
                                   [signer](QByteArray bytes) { return signer->sign(std::move(bytes)); });
    Roster signedRoster = co_await std::move(signing);
    // The signed roster must pass the same trust test that receivers apply. One signed by a person
    // without the right is neither taken nor sent.
    if (!self || !signedRoster.trustedFor(_channel.ownerKey))
        co_return false;
    _take(signedRoster);
    if (!self)
        co_return true;
    _say(Json{{"t", "roster"}, {"r", signedRoster.toJson()}}, true);
    co_return true;
}

void HangoutRoom::updateChannel(const VoiceChannel &channel) {
    // The seed says which channel this is, so news of another channel is ignored.
    if (channel.seed != _channel.seed)
        return;
    const SpaceKind oldKind = _channel.kind;
    _channel = channel;
    if (!(oldKind == _channel.kind)) {
        const bool published = _roster.version != 0 || _roster.sig;
        // When the kind changes, a manager publishes roles that suit the new kind and the others
        // wait for that roster. If none was ever published, each device simply starts from the
        // defaults.
        if (published && canManage()) {
            const bool files = _channel.kind.id() == SpaceKind::Files;
            const std::vector<Role> defaults = Role::defaultsFor(SpaceKind(SpaceKind::Files));
            std::vector<Role> roles;
            for (Role r : _roster.ranked()) {
                if (files) {
                    // On a change to files, a role gets the file rights just if the default role
                    // with the same id has them. Roles made by hand have no such counterpart and
                    // stay as they were.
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
            auto t = publish(_roster.next(change));
            Q_UNUSED(t);
        } else if (!published) {
            _take(Roster::fresh(_channel.ownerKey, _channel.kind));
        }
    }
    Q_EMIT changed();
}

// --- People controls ------------------------------------------------------------------

bool HangoutRoom::listens(const QString &person) const {
    return stage() && !_roster.can(person, Perm::speak) && !_roster.can(person, Perm::video);
}

bool HangoutRoom::mutedForAll(const QString &person) const {
    return _roster.muted.count(person) || _mutedHere.contains(person);
}

bool HangoutRoom::canMuteForAll(const QString &person) const {
    return (can(Perm::muteOthers) && _roster.outranks(me(), person)) || _blendMod(me(), person);
}

std::optional<QString> HangoutRoom::micLockedWhy() const {
    if (heard(me()))
        return std::nullopt;
    // Named before listening, so a muted listener isn't told that raising a hand would help.
    if (mutedForAll(me()))
        return QStringLiteral("A moderator muted you for everyone. Only a moderator can unmute you.");
    if (listens(me()))
        return QStringLiteral("You're listening. Raise your hand to ask to speak.");
    return QStringLiteral("Your role can't speak in this space.");
}

namespace {
QCoro::Task<QString> grantSigned(std::shared_ptr<stelvane::crypto::NetSigner> signer, QString ownerKey, QString person) {
    // The owner signs a text made from the owner key and the person's id, so a grant can't be used
    // for someone else. The hex form goes into the roster's adminGrants.
    auto signing = signer->sign(Roster::grantMessage(ownerKey, person));
    const QByteArray sig = co_await std::move(signing);
    co_return NetCrypto::hex(sig);
}
} // namespace

QCoro::Task<bool> HangoutRoom::setRole(QString person, QString roleId) {
    const auto role = _roster.roleById(roleId);
    if (!canManage() || !_roster.outranks(me(), person) || !role)
        co_return false;
    QPointer<HangoutRoom> self(this);
    auto grants = _roster.adminGrants;
    if (roleId == u"admin") {
        // Making an admin takes the owner's own signature, so nobody else gets past this point,
        // whatever their rank.
        if (!_roster.isOwner(me()))
            co_return false;
        auto signing = grantSigned(_signer, _channel.ownerKey, person);
        const QString grant = co_await std::move(signing);
        if (!self)
            co_return false;
        grants[person] = grant;
    } else {
        // Any other role takes away an earlier admin grant. Someone who isn't the owner can give
        // just roles below their own: with rank 10, a role of rank 10 is refused and one of 9 is
        // allowed.
        grants.erase(person);
        if (!_roster.isOwner(me()) && role->rank >= _roster.roleOf(me()).rank)
            co_return false;
    }
    auto assigned = _roster.assigned;
    assigned[person] = roleId;
    Roster::Changes c;
    c.assigned = std::move(assigned);
    c.adminGrants = std::move(grants);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutRoom::setSpeaker(QString person, bool on) {
    auto t = setRole(person, on ? QStringLiteral("member") : QStringLiteral("listener"));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutRoom::saveRole(Role role) {
    if (!canManage())
        co_return false;
    const perms::Set existing = perms::of(_channel.kind);
    if (role.id == u"admin") {
        // The admin role can't be weakened: whatever was passed in, it gets the permissions of
        // this kind of space and rank 30. Other roles are held to ranks 1 to 29, so a rank of 45
        // becomes 29, and lose permissions this kind doesn't have.
        role.perms = perms::tidy(existing);
        role.rank = 30;
    } else {
        perms::Set kept;
        for (Perm p : role.perms)
            if (existing.count(p))
                kept.insert(p);
        role.perms = perms::tidy(kept);
        role.rank = std::clamp<qint64>(role.rank, 1, 29);
    }
    std::vector<Role> roles = _roster.ranked();
    auto it = std::find_if(roles.begin(), roles.end(), [&](const Role &r) { return r.id == role.id; });
    if (it != roles.end()) {
        // Works on a copy of the stored role and changes four fields, so whatever else it holds is
        // carried over.
        Role saved = *it;
        saved.name = role.name;
        saved.color = role.color;
        saved.perms = role.perms;
        saved.rank = role.rank;
        *it = saved;
    } else {
        roles.push_back(role);
    }
    Roster::Changes c;
    c.roles = std::move(roles);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

// The role given to newcomers has to exist, so it can't be deleted until another takes its place.
QCoro::Task<bool> HangoutRoom::deleteRole(QString roleId) {
    if (!canManage() || roleId == u"admin" || roleId == _roster.newcomer)
        co_return false;
    std::vector<Role> roles = _roster.ranked();
    std::erase_if(roles, [&](const Role &r) { return r.id == roleId; });
    auto assigned = _roster.assigned;
    // People assigned to the role lose that entry with it, so the roster doesn't point to a role
    // that is gone.
    std::erase_if(assigned, [&](const auto &e) { return e.second == roleId; });
    Roster::Changes c;
    c.roles = std::move(roles);
    c.assigned = std::move(assigned);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutRoom::setNewcomer(QString roleId) {
    if (!canManage() || roleId == u"admin" || !_roster.roleById(roleId))
        co_return false;
    Roster::Changes c;
    c.newcomer = roleId;
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutRoom::setStage(bool on) {
    if (!canManage() || on == stage())
        co_return false;
    std::vector<Role> roles = _roster.ranked();
    // The listener role is added the first time a stage is set up and kept afterwards, so later
    // changes to it survive when the stage is turned off and on again.
    if (std::none_of(roles.begin(), roles.end(), [](const Role &r) { return r.id == u"listener"; })) {
        Role listener;
        listener.id = QStringLiteral("listener");
        listener.name = QStringLiteral("Listener");
        listener.rank = 5;
        listener.perms = {Perm::chat};
        roles.push_back(listener);
    }
    Roster::Changes c;
    c.roles = std::move(roles);
    c.newcomer = on ? QStringLiteral("listener") : QStringLiteral("member");
    // When the stage ends, those assigned as listeners lose that entry; otherwise they would stay
    // silent in an ordinary room.
    if (!on) {
        auto assigned = _roster.assigned;
        std::erase_if(assigned, [](const auto &e) { return e.second == u"listener"; });
        c.assigned = std::move(assigned);
    }
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutRoom::ban(QString person, bool on) {
    if (!can(Perm::ban) || !_roster.outranks(me(), person) || !canManage())
        co_return false;
    QPointer<HangoutRoom> self(this);
    auto banned = _roster.banned;
    if (on)
        banned.insert(person);
    else
        banned.erase(person);
    Roster::Changes c;
    c.banned = std::move(banned);
    auto t = publish(_roster.next(c));
    const bool done = co_await std::move(t);
    if (!self || !done)
        co_return done;
    // The kick follows the published roster, so the person finds the ban there and is told of it
    // rather than of a simple removal. Lifting a ban sends no kick.
    if (on) {
        _say(Json{{"t", "kick"}, {"to", stelvane::toStd(person)}});
        std::erase_if(_people, [&](const HangoutPerson &p) { return p.id == person; });
        Q_EMIT changed();
    }
    co_return true;
}

// A removal is a single message and leaves no trace in the roster, unlike a ban, so the right to
// remove or to moderate across the blend is enough and no signature is made.
bool HangoutRoom::remove(const QString &person) {
    if (!(can(Perm::removeMembers) && _roster.outranks(me(), person)) && !_blendMod(me(), person))
        return false;
    _say(Json{{"t", "kick"}, {"to", stelvane::toStd(person)}});
    std::erase_if(_people, [&](const HangoutPerson &p) { return p.id == person; });
    Q_EMIT changed();
    return true;
}

QCoro::Task<bool> HangoutRoom::muteForAll(QString person, bool on) {
    if (!canMuteForAll(person))
        co_return false;
    // A moderator who can't sign rosters mutes by message, which holds for those present now. One
    // who can writes it into the roster, where it lasts.
    if (!canManage()) {
        _say(Json{{"t", "mute"}, {"who", stelvane::toStd(person)}, {"on", on}});
        _applyMute(person, on);
        co_return true;
    }
    // The person may be muted both ways. The mute told by message is lifted first, and if the
    // roster has none the work is done without publishing.
    if (!on && _mutedHere.contains(person)) {
        _say(Json{{"t", "mute"}, {"who", stelvane::toStd(person)}, {"on", false}});
        _applyMute(person, false);
        if (!_roster.muted.count(person))
            co_return true;
    }
    auto muted = _roster.muted;
    if (on)
        muted.insert(person);
    else
        muted.erase(person);
    Roster::Changes c;
    c.muted = std::move(muted);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

void HangoutRoom::_applyMute(const QString &person, bool on) {
    if (on)
        _mutedHere.insert(person);
    else
        _mutedHere.remove(person);
    QPointer<HangoutRoom> self(this);
    // The roster itself is unchanged, but the hook is called because heard() may now give another
    // answer for this person.
    if (hooks.onRoster)
        hooks.onRoster(_roster);
    if (self)
        Q_EMIT changed();
}

void HangoutRoom::_heardMute(const QString &from, const Json &m) {
    const QString who = textForm(m, "who");
    if (!(_roster.can(from, Perm::muteOthers) && _roster.outranks(from, who)) && !_blendMod(from, who))
        return;
    auto on = m.find("on");
    // Anything but a true boolean lifts the mute, a missing field included.
    _applyMute(who, on != m.end() && on->is_boolean() && on->get<bool>());
}

void HangoutRoom::_tellMutes(const QString &newcomer) {
    if (!can(Perm::muteOthers))
        return;
    // Someone who has just come didn't hear the earlier mute messages. Those who may mute repeat
    // them, each for the people they outrank, as the newcomer checks that right too.
    for (const QString &person : std::as_const(_mutedHere))
        if (_roster.outranks(me(), person))
            _say(Json{{"t", "mute"}, {"to", stelvane::toStd(newcomer)}, {"who", stelvane::toStd(person)}, {"on", true}});
}

QCoro::Task<bool> HangoutRoom::grantAdminAs(std::shared_ptr<stelvane::crypto::NetSigner> ownerSigner, QString person) {
    // True means there is nothing to do: no signer, one that isn't the owner's, or a person who
    // can manage already. A room that isn't connected gives false, so the caller can tell the two
    // apart.
    if (!ownerSigner || NetCrypto::idOf(ownerSigner->publicKey()) != _roster.ownerId() || _roster.canManage(person))
        co_return true;
    if (!_isOpen || _lost)
        co_return false;
    QPointer<HangoutRoom> self(this);
    auto signing = grantSigned(ownerSigner, _channel.ownerKey, person);
    const QString grant = co_await std::move(signing);
    if (!self)
        co_return false;
    auto grants = _roster.adminGrants;
    grants[person] = grant;
    auto assigned = _roster.assigned;
    assigned[person] = QStringLiteral("admin");
    Roster::Changes c;
    c.adminGrants = std::move(grants);
    c.assigned = std::move(assigned);
    // Signed with the owner's signer that was passed in, not the room's own, so the user's device
    // can hold both identities.
    auto resigning = _roster.next(c).signedBy(ownerSigner->id(), ownerSigner->publicKey(),
                                             [ownerSigner](QByteArray b) { return ownerSigner->sign(std::move(b)); });
    const Roster next = co_await std::move(resigning);
    if (!self || !next.trustedFor(_channel.ownerKey))
        co_return false;
    _take(next);
    _say(Json{{"t", "roster"}, {"r", next.toJson()}}, true);
    co_return true;
}

QCoro::Task<void> HangoutRoom::setReadOnly(std::optional<ReadOnlyRoom> grant) {
    if (grant == _readOnly)
        co_return;
    const QString before = hubRoom();
    _readOnly = std::move(grant);
    const bool moved = hubRoom() != before;
    QPointer<HangoutRoom> self(this);
    if (_isOpen) {
        // A grant that leads to another hub room means leaving one and joining the other. If the
        // room stays the same, the new grants are just handed to the route.
        if (moved) {
            auto c = close();
            co_await std::move(c);
            if (!self)
                co_return;
            auto o = open();
            co_await std::move(o);
            if (!self)
                co_return;
        } else if (_readOnly && _route) {
            _route->anchor(_readOnly->room, _readOnly->grantsJson());
        }
    }
    Q_EMIT changed();
}

// --- Messages with files ------------------------------------------------------------

std::shared_ptr<OutgoingMessage> HangoutRoom::sendFiles(const std::vector<FileToSend> &paths,
                                                        std::shared_ptr<FilesStore> store, const FilesPost &post) {
    if (!store || !mayWriteIn(post.thread))
        return nullptr;
    auto out = std::make_shared<OutgoingMessage>();
    // Looks at the first ten paths. One that is missing or isn't a file is skipped but still
    // counts towards the ten.
    for (size_t i = 0; i < paths.size() && i < 10; ++i) {
        const QFileInfo info(paths[i].path);
        if (!info.exists() || !info.isFile())
            continue; // a size that cannot be read
        QString name = paths[i].path;
        // Both kinds of separator are cut, whatever the platform: "C:\docs/plan.txt" ends up as
        // "plan.txt".
        name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        auto f = std::make_shared<OutgoingFile>();
        f->path = paths[i].path;
        f->owned = paths[i].owned;
        f->name = SpaceFile::cleanName(name);
        f->size = info.size();
        f->mime = FileKind::mimeOf(f->name);
        f->retryable = true;
        out->files.push_back(std::move(f));
    }
    // _push divides by the number of files, so an empty message must not get that far.
    if (out->files.empty())
        return nullptr;
    out->id = HangoutMessage::newId();
    out->thread = post.thread;
    out->reply = post.reply;
    out->text = post.text.trimmed().left(2000);
    out->mentions = Mention::trimmed(post.mentions, post.text);
    out->voice = post.voice && out->files.size() == 1;
    _outgoing.push_back(out);
    Q_EMIT changed();
    // The uploads run on after this returns. The caller gets the shared message at once and sees
    // its files fill in as _push works.
    auto t = _push(out, std::move(store));
    Q_UNUSED(t);
    return out;
}

bool HangoutRoom::_isOutgoing(const std::shared_ptr<OutgoingMessage> &message) const {
    // Compares the pointers, not the contents. A message that was sent or discarded is no longer
    // found, which is how a running _push learns to stop.
    return std::find(_outgoing.begin(), _outgoing.end(), message) != _outgoing.end();
}

QCoro::Task<void> HangoutRoom::_push(std::shared_ptr<OutgoingMessage> message, std::shared_ptr<FilesStore> store) {
    QPointer<HangoutRoom> self(this);
    // The budget is shared between the files with a ceiling for one: a single file gets 18432, two
    // get 12288 each and ten get 2457.
    const int budget = std::min(18432, 24576 / int(message->files.size()));
    std::vector<std::pair<std::shared_ptr<OutgoingFile>, QCoro::Task<SpaceFile>>> uploads;
    for (const auto &f : message->files) {
        // Files that went up on an earlier try aren't sent again, so a retry repeats just the
        // failed ones.
        if (f->stored)
            continue;
        auto tell = [self] {
            if (self)
                Q_EMIT self->changed();
        };
        uploads.emplace_back(f, store->uploadForChat(_channel, f, _myName, tell, budget)); // all at once
    }
    // The uploads were all started above; here they are awaited one after another. A failure is
    // noted on its file and doesn't stop the rest.
    for (auto &[file, upload] : uploads) {
        try {
            file->stored = co_await std::move(upload);
            file->error.reset();
            file->waitNote.reset();
        } catch (const std::exception &e) {
            stelvane::logCaught(u"spaces", QStringLiteral("file for a space message not uploaded"));
            const QString why = stelvane::errorText(e);
            file->error = why.isEmpty() ? QStringLiteral("It didn't go up.") : why;
        }
        if (self && _isOutgoing(message))
            Q_EMIT changed();
    }
    if (!self || !_isOutgoing(message))
        co_return;
    std::vector<SpaceFile> stored;
    for (const auto &f : message->files) {
        // One file without a stored copy holds the whole message back. It stays in _outgoing with
        // its errors until it is retried or discarded.
        if (!f->stored)
            co_return; // stays with its file errors
        stored.push_back(*f->stored);
    }
    Post post;
    post.id = message->id;
    post.text = message->text;
    post.files = std::move(stored);
    post.voice = message->voice;
    post.mentions = message->mentions;
    post.reply = message->reply;
    post.thread = message->thread;
    if (sendWith(post))
        std::erase(_outgoing, message);
    else
        message->error = _removedNote.value_or(QStringLiteral("Your role can't send messages here."));
    Q_EMIT changed();
}

void HangoutRoom::discard(const std::shared_ptr<OutgoingMessage> &message, const std::shared_ptr<FilesStore> &store) {
    if (!_isOutgoing(message))
        return;
    // Taken off the list before the transfers are cancelled, so the _push that is waiting for them
    // sees that the message is no longer wanted.
    std::erase(_outgoing, message);
    if (store)
        for (const auto &f : message->files)
            if (f->transfer && !f->stored)
                store->cancel(f->transfer);
    Q_EMIT changed();
}

void HangoutRoom::retry(const std::shared_ptr<OutgoingMessage> &message, std::shared_ptr<FilesStore> store) {
    if (!_isOutgoing(message) || !store)
        return;
    message->error.reset();
    for (const auto &f : message->files)
        f->error.reset();
    // The old errors are cleared and shown as gone before the new attempt, which may set fresh
    // ones.
    Q_EMIT changed();
    auto t = _push(message, std::move(store));
    Q_UNUSED(t);
}

// --- Automod holds and approvals -----------------------------------------------------

bool HangoutRoom::_letsThrough(const QString &decider, const HangoutMessage &message) const {
    return _roster.isOwner(decider) ||
           (_roster.can(decider, Perm::manageMessages) && _roster.outranks(decider, message.from)) ||
           (hooks.circleModerates && hooks.circleModerates(decider)) || _blendMod(decider, message.from, message.blend);
}

bool HangoutRoom::_letThrough(const HangoutMessage &message) const {
    const QString text = automodTextOf(message);
    for (const auto &[id, list] : _approvals) {
        if (id != message.id)
            continue;
        // An approval must cover the present wording, so an edited message needs a new one. The
        // approver's right is tested now, by the current roster, not at the time of signing.
        for (const AutomodApproval &a : list)
            if (a.covers(stampOf(message), text) && _letsThrough(a.by, message))
                return true;
    }
    return false;
}

std::optional<AutomodVerdict> HangoutRoom::_verdict(const HangoutMessage &message) const {
    // No value means the message may be listed. Automod's judgement counts just for people who are
    // neither the user nor a moderator, and when no valid approval exists.
    if (samePerson(message.from, me()) || _moderator(message.from) || _letThrough(message))
        return std::nullopt;
    const AutomodVerdict v = automodCheck(automodTextOf(message), automod());
    if (v.action == AutomodAction::allow)
        return std::nullopt;
    return v;
}

const HeldMessage *HangoutRoom::_heldOf(const QString &id) const {
    // The pointer leads into _held and is gone with its entry, so copy the message before
    // releasing or erasing it.
    auto it = _held.find(id);
    return it == _held.end() ? nullptr : &it->second;
}

std::vector<HeldMessage> HangoutRoom::heldMessages() const {
    // Returns copies, oldest first. automodChanged walks them while _reheld changes _held, which
    // would be unsafe on the map itself.
    std::vector<HeldMessage> out;
    out.reserve(_held.size());
    for (const auto &[id, h] : _held)
        out.push_back(h);
    std::stable_sort(out.begin(), out.end(),
                     [](const HeldMessage &a, const HeldMessage &b) { return byTimeAndId(a.message, b.message); });
    return out;
}

std::vector<HeldMessage> HangoutRoom::reviewable() const {
    std::vector<HeldMessage> out;
    for (const HeldMessage &h : heldMessages())
        if (_letsThrough(me(), h.message))
            out.push_back(h);
    return out;
}

bool HangoutRoom::mayReview() const { return _moderator(me()); }

std::optional<AutomodVerdict> HangoutRoom::automodRefuses(const QString &text) const {
    if (_moderator(me()))
        return std::nullopt;
    const AutomodVerdict v = automodCheck(text, automod());
    // Speaks up just for a block. A text that would be held may still be sent, so no refusal is
    // shown for it.
    if (v.action == AutomodAction::block)
        return v;
    return std::nullopt;
}

void HangoutRoom::_hold(const HangoutMessage &message, const AutomodVerdict &verdict) {
    _held[message.id] = HeldMessage{message, verdict};
    // Over the limit, the message with the oldest time goes, not the one held longest, so a very
    // old message can be let go as soon as it is added.
    while (int(_held.size()) > mostHeld)
        _held.erase(heldMessages().front().message.id);
    _keepHeld();
    Q_EMIT changed();
}

void HangoutRoom::_unhold(const QString &id) {
    if (!_held.erase(id))
        return;
    _keepHeld();
    Q_EMIT changed();
}

void HangoutRoom::_release(const QString &id, std::optional<HangoutMessage> edited) {
    auto it = _held.find(id);
    if (it == _held.end())
        return;
    // The message is taken out of _held before _add lists it, so it isn't found in both places by
    // the slots that _add wakes.
    HangoutMessage m = edited ? std::move(*edited) : it->second.message;
    _held.erase(it);
    _keepHeld();
    _add({m});
    Q_EMIT changed();
}

void HangoutRoom::_reheld(const HangoutMessage &message) {
    // Still refused: the entry is replaced with the new wording and the new verdict. No longer
    // refused: the message moves to the list.
    const auto verdict = _verdict(message);
    if (!verdict) {
        _release(message.id, message);
        return;
    }
    _held[message.id] = HeldMessage{message, *verdict};
    _keepHeld();
    Q_EMIT changed();
}

void HangoutRoom::automodChanged() {
    const AutomodRules rules = automod();
    // Rules equal to the last applied ones need no second look. Where other things changed, such
    // as the roster, the caller resets _rulesApplied to force the judging.
    if (_rulesApplied && *_rulesApplied == rules)
        return;
    _rulesApplied = rules;
    for (const HeldMessage &h : heldMessages())
        _reheld(h.message);
    Q_EMIT changed();
}

QCoro::Task<bool> HangoutRoom::approve(HeldMessage held) {
    auto signer = _signer;
    if (!signer || !_letsThrough(me(), held.message))
        co_return false;
    QPointer<HangoutRoom> self(this);
    // The signature ties together the room, the message, its edit stamp and the words automod
    // judged, so it can't serve another message or a later wording.
    auto signing = AutomodApproval::sign(roomId(), held.message.id, stampOf(held.message),
                                         automodWords(automodTextOf(held.message)), me(), signer->publicKey(),
                                         [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const AutomodApproval approval = co_await std::move(signing);
    if (!self)
        co_return false;
    _takeApproval(approval);
    _say(Json{{"t", "amok"}, {"a", approval.toJson()}}, true);
    co_return true;
}

bool HangoutRoom::dismiss(const HeldMessage &held) {
    if (!_letsThrough(me(), held.message))
        return false;
    // Throws the message out here and tells the others with an ordinary delete, which they judge
    // by their own roster.
    _unhold(held.message.id);
    _say(Json{{"t", "del"}, {"id", stelvane::toStd(held.message.id)}}, true);
    return true;
}

void HangoutRoom::_takeApproval(const AutomodApproval &approval) {
    std::optional<HangoutMessage> found;
    // The approval may come before its message. Then nothing is found and it is stored anyway;
    // _letThrough tests the signer's right when the message arrives.
    if (const HeldMessage *h = _heldOf(approval.message))
        found = h->message;
    else
        for (const HangoutMessage &m : _messages)
            if (m.id == approval.message) {
                found = m;
                break;
            }
    if (found && !_letsThrough(approval.by, *found))
        return;
    // The stamp is the same but the words differ, so this approval is for something else. One with
    // another stamp is kept, as the edit it belongs to may still be on its way.
    if (found && approval.edited == stampOf(*found) && !approval.covers(stampOf(*found), automodTextOf(*found)))
        return;
    auto entry = std::find_if(_approvals.begin(), _approvals.end(), [&](const auto &e) { return e.first == approval.message; });
    std::vector<AutomodApproval> list;
    if (entry != _approvals.end()) {
        // The entry is taken out and added again at the end, so the approvals that fall off the
        // front are those touched longest ago.
        list = std::move(entry->second);
        _approvals.erase(entry);
    }
    auto same = std::find_if(list.begin(), list.end(), [&](const AutomodApproval &a) { return a.by == approval.by; });
    // An approver has one approval for a message, the newest. One that is older, or the same
    // again, changes nothing and isn't stored.
    const bool known = same != list.end() &&
                       (same->edited > approval.edited || (same->edited == approval.edited && same->hash == approval.hash));
    if (!known) {
        if (same != list.end())
            list.erase(same);
        list.push_back(approval);
        while (int(list.size()) > mostApprovalsEach)
            list.erase(list.begin());
    }
    _approvals.emplace_back(approval.message, std::move(list));
    while (int(_approvals.size()) > mostApproved)
        _approvals.erase(_approvals.begin());
    if (known)
        return;
    _keepApprovals();
    // Judged again and not simply released: the approval helps just if it covers the present
    // wording and its signer has the right.
    if (found && _held.count(found->id) && !_verdict(*found))
        _release(found->id);
    if (found) {
        auto own = std::find(_ownHeld.begin(), _ownHeld.end(), found->id);
        // The user's own message has been let through, so its mark as possibly unseen goes.
        if (own != _ownHeld.end() && _letThrough(*found)) {
            _ownHeld.erase(own);
            Q_EMIT changed();
        }
    }
}

void HangoutRoom::_keepHeld() {
    Json list = Json::array();
    for (const HeldMessage &h : heldMessages()) {
        Json j = h.message.toJson();
        // The author is written beside the message as "f", and _loadAutomod needs it to read the
        // entry back.
        j["f"] = stelvane::toStd(h.message.from);
        list.push_back(std::move(j));
    }
    _store->keepAutomod(roomId(), QStringLiteral("h"), QString::fromUtf8(stelvane::dumpJson(list)));
}

void HangoutRoom::_keepApprovals() {
    Json list = Json::array();
    for (const auto &[id, approvals] : _approvals)
        for (const AutomodApproval &a : approvals)
            list.push_back(a.toJson());
    _store->keepAutomod(roomId(), QStringLiteral("a"), QString::fromUtf8(stelvane::dumpJson(list)));
}

void HangoutRoom::_loadAutomod() {
    auto part = [&](const char *name) -> std::optional<Json> {
        const QString text = _store->automodOf(roomId(), QString::fromLatin1(name)).value_or(QString());
        if (text.isEmpty())
            return std::nullopt;
        auto j = stelvane::parseJson(text.toUtf8());
        if (!j || !j->is_array())
            return std::nullopt;
        return j;
    };
    {
        const QString text = _store->automodOf(roomId(), QStringLiteral("r")).value_or(QString());
        const auto json = text.isEmpty() ? std::nullopt : stelvane::parseJson(text.toUtf8());
        const auto record = json ? SpaceAutomod::fromJson(*json) : std::nullopt;
        // Rules that are properly signed, but by someone who can't manage at the moment, are put
        // aside rather than lost. A later roster may bring them back.
        if (record && record->signedIn(roomId(), _roster)) {
            if (_roster.canManage(record->by))
                _spaceRules = record;
            else
                _rulesAside = record;
        }
    }
    if (const auto approvals = part("a")) {
        for (const Json &e : *approvals) {
            const auto a = AutomodApproval::fromJson(e);
            // The store isn't simply believed: signatures are tested again on loading, and of
            // several approvals by one person the last read stands.
            if (!a || !a->signedIn(roomId()))
                continue;
            auto entry = std::find_if(_approvals.begin(), _approvals.end(), [&](const auto &x) { return x.first == a->message; });
            if (entry == _approvals.end()) {
                _approvals.emplace_back(a->message, std::vector<AutomodApproval>{});
                entry = _approvals.end() - 1;
            }
            std::erase_if(entry->second, [&](const AutomodApproval &x) { return x.by == a->by; });
            entry->second.push_back(*a);
        }
    }
    if (const auto held = part("h")) {
        for (const Json &e : *held) {
            if (!e.is_object())
                continue;
            const auto f = stelvane::jsonText(e, "f");
            if (!f)
                continue;
            const auto m = HangoutMessage::fromJson(e, *f);
            // A message that is already in the list isn't held as well, so the two never share an
            // id after loading.
            if (!m || std::any_of(_messages.begin(), _messages.end(), [&](const HangoutMessage &x) { return x.id == m->id; }))
                continue;
            // The owner sets the hooks that name the rules in force only after
            // construction: keep every held message now and judge them when
            // the room opens, so none is lost for want of its rules.
            AutomodVerdict verdict = automodCheck(automodTextOf(*m), automod());
            // Allowed by the rules known so far, but the right ones may be missing; "hold" keeps
            // it until the judging at open().
            if (verdict.action == AutomodAction::allow)
                verdict.action = AutomodAction::hold;
            _held[m->id] = HeldMessage{*m, verdict};
        }
    }
    // Makes the first automodChanged() judge the held messages, even if the rules turn out equal
    // to those used here.
    _rulesApplied.reset();
}

QCoro::Task<bool> HangoutRoom::setAutomod(AutomodRules rules) {
    auto signer = _signer;
    // A space under a circle's rules can't set its own, as automod() would ignore them.
    if (!signer || !canManage() || hooks.circleAutomod)
        co_return false;
    QPointer<HangoutRoom> self(this);
    // Follows on from the rules in force or, lacking those, from the ones set aside, so that the
    // new record counts as newer than what others may still hold.
    auto making = SpaceAutomod::next(roomId(), rules, _spaceRules ? _spaceRules : _rulesAside, me(), stelvane::nowMs(),
                                     _roster.isOwner(me()), signer->publicKey(),
                                     [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const auto record = co_await std::move(making);
    if (!self || !record || !record->trustedFor(roomId(), _roster))
        co_return false;
    _takeAutomod(*record);
    _say(Json{{"t", "automod"}, {"a", record->toJson()}}, true);
    co_return true;
}

void HangoutRoom::_heardAutomod(const Json &value) {
    const auto record = SpaceAutomod::fromJson(value);
    if (!record || !record->newerThan(_spaceRules) || !record->signedIn(roomId(), _roster))
        return;
    // The signature is good, but the signer can't manage by the roster held here. The roster that
    // gives them the right may still be on its way, so the record waits.
    if (_roster.canManage(record->by))
        _takeAutomod(*record);
    else
        _waitRules(*record);
}

void HangoutRoom::_takeAutomod(const SpaceAutomod &record, bool judge) {
    _spaceRules = record;
    _rulesAside.reset();
    // Waiting records that aren't newer than this one could no longer win and are removed.
    std::erase_if(_rulesWaiting, [&](const SpaceAutomod &w) { return !w.newerThan(record); });
    _store->keepAutomod(roomId(), QStringLiteral("r"), QString::fromUtf8(stelvane::dumpJson(record.toJson())));
    if (judge)
        automodChanged();
    Q_EMIT changed();
}

void HangoutRoom::_waitRules(const SpaceAutomod &record) {
    auto it = std::find_if(_rulesWaiting.begin(), _rulesWaiting.end(), [&](const SpaceAutomod &w) { return w.by == record.by; });
    if (it != _rulesWaiting.end()) {
        // One waiting record per signer, the newest, and at most eight signers; after that the one
        // waiting longest goes.
        if (!record.newerThan(*it))
            return;
        _rulesWaiting.erase(it);
    }
    _rulesWaiting.push_back(record);
    while (_rulesWaiting.size() > 8)
        _rulesWaiting.erase(_rulesWaiting.begin());
}

void HangoutRoom::_rulesForRoster() {
    // First the present rules are set aside if the new roster no longer trusts them, then the
    // newest candidate from a current manager is looked for. It may be the very one set aside.
    if (_spaceRules && !_spaceRules->trustedFor(roomId(), _roster)) {
        _rulesAside = _spaceRules;
        _spaceRules.reset();
    }
    std::vector<SpaceAutomod> candidates = _rulesWaiting;
    if (_rulesAside)
        candidates.push_back(*_rulesAside);
    std::optional<SpaceAutomod> best;
    for (const SpaceAutomod &c : candidates) {
        if (!c.newerThan(best))
            continue;
        if (_roster.canManage(c.by) && c.signedIn(roomId(), _roster))
            best = c;
    }
    if (best && best->newerThan(_spaceRules))
        _takeAutomod(*best, false);
}

// --- Pin and description ------------------------------------------------------------

namespace {
template <typename Doc>
void keepWaiting(std::optional<Doc> &waiting, const Doc &doc) {
    // Keeps the highest version; at equal versions the one already waiting stays.
    if (doc.version > (waiting ? waiting->version : 0))
        waiting = doc;
}
} // namespace

QCoro::Task<bool> HangoutRoom::setPin(QString messageId) {
    auto signer = _signer;
    if (!signer || !canManage() || messageId.size() > 64)
        co_return false;
    // Versions count up by one from the pin held here, and receivers compare pins to find the
    // newer.
    const qint64 version = _pin ? _pin->version + 1 : 1;
    QPointer<HangoutRoom> self(this);
    auto signing = SpacePin::sign(roomId(), messageId, version, me(), signer->publicKey(),
                                  [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const SpacePin pin = co_await std::move(signing);
    // Tested after signing, since the roster may have changed during the await and taken the right
    // away.
    if (!self || !pin.trustedFor(roomId(), _roster))
        co_return false;
    _takePin(pin);
    _say(Json{{"t", "pin"}, {"p", pin.toJson()}}, true);
    co_return true;
}

QCoro::Task<bool> HangoutRoom::setAbout(QString text) {
    auto signer = _signer;
    if (!signer || !canManage())
        co_return false;
    const QString description = text.trimmed().left(300);
    const qint64 version = _about ? _about->version + 1 : 1;
    QPointer<HangoutRoom> self(this);
    auto signing = SpaceAbout::sign(roomId(), description, version, me(), signer->publicKey(),
                                    [signer](QByteArray b) { return signer->sign(std::move(b)); });
    const SpaceAbout about = co_await std::move(signing);
    if (!self || !about.trustedFor(roomId(), _roster))
        co_return false;
    _takeAbout(about);
    _say(Json{{"t", "about"}, {"a", about.toJson()}}, true);
    co_return true;
}

std::optional<QString> HangoutRoom::about() const {
    // An empty text counts as no description, so clearing it is done by publishing an empty one.
    if (!_about || _about->text.isEmpty())
        return std::nullopt;
    return _about->text;
}

void HangoutRoom::_heardPin(const Json &value) {
    const auto pin = SpacePin::fromJson(value);
    // A pin that doesn't beat the present one is dropped at once. One that does, but whose signer
    // isn't trusted yet, waits for a roster.
    if (!pin || (_pin && !pin->beats(*_pin)))
        return;
    if (pin->trustedFor(roomId(), _roster))
        _takePin(*pin);
    else
        keepWaiting(_pinWaiting, *pin);
}

void HangoutRoom::_heardAbout(const Json &value) {
    const auto about = SpaceAbout::fromJson(value);
    if (!about || (_about && !about->beats(*_about)))
        return;
    if (about->trustedFor(roomId(), _roster))
        _takeAbout(*about);
    else
        keepWaiting(_aboutWaiting, *about);
}

void HangoutRoom::_takePin(const SpacePin &pin) {
    _pin = pin;
    if (_pinWaiting && pin.version >= _pinWaiting->version)
        _pinWaiting.reset();
    _store->keepPin(roomId(), QString::fromUtf8(stelvane::dumpJson(pin.toJson())));
    Q_EMIT changed();
}

void HangoutRoom::_takeAbout(const SpaceAbout &about) {
    _about = about;
    if (_aboutWaiting && about.version >= _aboutWaiting->version)
        _aboutWaiting.reset();
    _store->keepAbout(roomId(), QString::fromUtf8(stelvane::dumpJson(about.toJson())));
    Q_EMIT changed();
}

void HangoutRoom::_recheckDocuments() {
    const QString room = roomId();
    // A document whose signer lost the right steps back into waiting instead of being deleted, so
    // a later roster can restore it. The waiting one is looked at afterwards, since it may now be
    // the trusted one.
    if (_about && !_about->trustedFor(room, _roster)) {
        keepWaiting(_aboutWaiting, *_about);
        _about.reset();
    }
    if (_aboutWaiting && _aboutWaiting->trustedFor(room, _roster))
        _takeAbout(*_aboutWaiting);
    if (_pin && !_pin->trustedFor(room, _roster)) {
        keepWaiting(_pinWaiting, *_pin);
        _pin.reset();
    }
    if (_pinWaiting && _pinWaiting->trustedFor(room, _roster))
        _takePin(*_pinWaiting);
}

void HangoutRoom::_loadPin() {
    const auto text = _store->pinOf(roomId()).value_or(QString());
    if (text.isEmpty())
        return;
    const auto json = stelvane::parseJson(text.toUtf8());
    const auto pin = json ? SpacePin::fromJson(*json) : std::nullopt;
    if (!pin)
        return;
    // A stored pin that the stored roster doesn't support waits, as if it had just been heard.
    if (pin->trustedFor(roomId(), _roster))
        _pin = pin;
    else
        _pinWaiting = pin;
}

void HangoutRoom::_loadAbout() {
    const auto text = _store->aboutOf(roomId()).value_or(QString());
    if (text.isEmpty())
        return;
    const auto json = stelvane::parseJson(text.toUtf8());
    const auto about = json ? SpaceAbout::fromJson(*json) : std::nullopt;
    if (!about)
        return;
    if (about->trustedFor(roomId(), _roster))
        _about = about;
    else
        _aboutWaiting = about;
}

// --- Polls ----------------------------------------------------------------------------

bool HangoutRoom::sendPoll(const QString &question, const PollSpec &poll) {
    QString text = question.trimmed();
    // A poll needs a question and at least two options, and goes into the main timeline, not into
    // a thread.
    if (text.isEmpty() || poll.options.size() < 2 || !mayWriteIn(std::nullopt))
        return false;
    text.truncate(300);
    HangoutMessage m;
    m.id = HangoutMessage::newId();
    m.from = me();
    m.name = _myName;
    m.text = text;
    m.at = stelvane::nowMs();
    m.poll = poll;
    m.blend = _myBlendTag();
    return _postMine(std::move(m));
}

bool HangoutRoom::vote(const HangoutMessage &message, const std::vector<int> &choices) {
    if (!message.poll || !mayReact())
        return false;
    PollVote v;
    v.choices = PollVote::valid(*message.poll, choices);
    // A second vote within one millisecond must still be the newer one.
    qint64 previous = 0;
    for (const auto &[poll, votes] : _votes)
        if (poll == message.id)
            for (const auto &[person, old] : votes)
                if (person == me())
                    previous = old.at;
    // If the last vote was stamped 5000 and the clock still says 5000, this one gets 5001;
    // _takeVote ignores votes that aren't newer.
    v.at = std::max(stelvane::nowMs(), previous + 1);
    _takeVote(message.id, me(), v);
    _say(Json{{"t", "vote"}, {"p", stelvane::toStd(message.id)}, {"c", v.choices}, {"at", v.at}}, true);
    _keepVotes();
    Q_EMIT changed();
    return true;
}

PollTally HangoutRoom::tally(const HangoutMessage &message) const {
    if (!message.poll)
        return {};
    PollVotes votes;
    for (const auto &[poll, v] : _votes)
        if (poll == message.id)
            votes = v;
    // The votes are counted per person and not per id, by way of _personOf.
    return tallyPoll(*message.poll, votes, me(), [this](const QString &p) { return _personOf(p); });
}

QString HangoutRoom::_personOf(const QString &person) const {
    QString name;
    if (person == me())
        name = _username.value_or(QString());
    else
        name = usernameOf(person);
    // Ids that share a username, ignoring case, get one key, so someone on two devices counts
    // once. Without a known name the id stands for itself. The "u:" keeps names and ids from being
    // mixed up.
    return name.isEmpty() ? person : QStringLiteral("u:") + name.toLower();
}

bool HangoutRoom::_takeVote(const QString &poll, const QString &person, const PollVote &vote) {
    auto it = std::find_if(_votes.begin(), _votes.end(), [&](const auto &e) { return e.first == poll; });
    if (it == _votes.end()) {
        _votes.emplace_back(poll, PollVotes{});
        it = _votes.end() - 1;
    }
    PollVotes &votes = it->second;
    auto mine = std::find_if(votes.begin(), votes.end(), [&](const auto &e) { return e.first == person; });
    // Just a newer vote replaces the one held, so votes may arrive in any order, or twice, and the
    // last one cast stands.
    if (mine != votes.end() && mine->second.at >= vote.at)
        return false;
    if (mine != votes.end())
        mine->second = vote;
    else
        votes.emplace_back(person, vote);
    // Held as the stored copy is: polls for ids that name nothing must not
    // grow without end.
    if (int(_votes.size()) > mostPolls) {
        const std::vector<QString> keep = _votesKept();
        const QSet<QString> kept(keep.begin(), keep.end());
        std::erase_if(_votes, [&](const auto &e) { return !kept.contains(e.first); });
    }
    return true;
}

std::vector<QString> HangoutRoom::_votesKept() const {
    QSet<QString> present;
    for (const HangoutMessage &m : _messages)
        present.insert(m.id);
    std::vector<QString> order;
    for (const auto &[poll, v] : _votes)
        if (present.contains(poll))
            order.push_back(poll);
    for (const auto &[poll, v] : _votes)
        if (!present.contains(poll))
            order.push_back(poll);
    std::reverse(order.begin(), order.end());
    if (int(order.size()) > mostPolls)
        order.resize(mostPolls);
    return order;
}

void HangoutRoom::_heardVote(const QString &from, const Json &m) {
    const auto p = stelvane::jsonText(m, "p");
    auto c = m.find("c");
    auto at = m.find("at");
    if (!p || c == m.end() || !c->is_array() || at == m.end() || !stelvane::jsonInteger(*at))
        return;
    if (!_roster.can(from, Perm::comment))
        return;
    PollVote v;
    v.at = *stelvane::jsonInteger(*at);
    int seen = 0;
    for (const Json &e : *c) {
        // Reads at most ten choices and skips those that don't fit an int, so the conversion below
        // can't wrap around.
        if (seen++ >= 10)
            break;
        if (const auto i = stelvane::jsonInteger(e); i && *i >= INT_MIN && *i <= INT_MAX)
            v.choices.push_back(int(*i));
    }
    if (_takeVote(*p, from, v)) {
        _keepVotes();
        Q_EMIT changed();
    }
}

void HangoutRoom::_heardVotes(const QString &from, const Json &value) {
    if (!value.is_object())
        return;
    bool changed = false;
    int polls = 0;
    for (auto e = value.begin(); e != value.end() && polls < mostPolls; ++e, ++polls) {
        if (!e.value().is_object())
            continue;
        for (auto p = e.value().begin(); p != e.value().end(); ++p) {
            const QString person = stelvane::toQString(p.key());
            const auto v = PollVote::fromJson(p.value());
            // As with reactions, a batch brings just the sender's own votes; those of other people
            // in it are skipped.
            if (!v || !samePerson(person, from) || !_mayComment(person) || !_mayPost(person))
                continue;
            if (_takeVote(stelvane::toQString(e.key()), person, *v))
                changed = true;
        }
    }
    if (changed) {
        _keepVotes();
        // The local flag has the name of the signal, hence the "this->".
        Q_EMIT this->changed();
    }
}

Json HangoutRoom::_votesOf(const std::vector<HangoutMessage> &messages) const {
    Json out = Json::object();
    for (const HangoutMessage &m : messages) {
        if (!m.poll)
            continue;
        for (const auto &[poll, votes] : _votes) {
            // Polls nobody has voted in are left out, so an empty result means there is nothing to
            // send.
            if (poll != m.id || votes.empty())
                continue;
            Json pj = Json::object();
            for (const auto &[person, v] : votes)
                pj[stelvane::toStd(person)] = v.toJson();
            out[stelvane::toStd(poll)] = std::move(pj);
        }
    }
    return out;
}

void HangoutRoom::_keepVotes() {
    Json out = Json::object();
    for (const QString &poll : _votesKept()) {
        for (const auto &[id, votes] : _votes) {
            if (id != poll)
                continue;
            Json pj = Json::object();
            for (const auto &[person, v] : votes)
                pj[stelvane::toStd(person)] = v.toJson();
            out[stelvane::toStd(poll)] = std::move(pj);
        }
    }
    _store->keepVotes(roomId(), QString::fromUtf8(stelvane::dumpJson(out)));
}

void HangoutRoom::_loadVotes() {
    const QString text = _store->votesOf(roomId()).value_or(QString());
    const auto json = stelvane::parseJson((text.isEmpty() ? QStringLiteral("{}") : text).toUtf8());
    if (!json || !json->is_object())
        return;
    for (auto e = json->begin(); e != json->end(); ++e) {
        if (!e.value().is_object())
            continue;
        // Goes through _takeVote like votes from the room, so the limit on polls holds for stored
        // data too.
        for (auto p = e.value().begin(); p != e.value().end(); ++p)
            if (const auto v = PollVote::fromJson(p.value()))
                _takeVote(stelvane::toQString(e.key()), stelvane::toQString(p.key()), *v);
    }
}

// --- Reactions ------------------------------------------------------------------------

bool HangoutRoom::_mayComment(const QString &person) const {
    return !_roster.banned.count(person) && !(hooks.putOutOf && hooks.putOutOf(person)) &&
           _roster.can(person, Perm::comment);
}

bool HangoutRoom::mayReact() const { return !_removedNote && _roster.can(me(), Perm::comment); }

std::vector<ReactionRow> HangoutRoom::reactionsOn(const HangoutMessage &message) const {
    return _reactions.of(message.id, me());
}

bool HangoutRoom::react(const HangoutMessage &message, const QString &emoji) {
    if (!mayReact())
        return false;
    if (std::none_of(_messages.begin(), _messages.end(), [&](const HangoutMessage &m) { return m.id == message.id; }))
        return false;
    // A second tap takes the reaction back: on turns false when the user already has this emoji on
    // the message.
    bool on = true;
    for (const ReactionRow &row : reactionsOn(message))
        if (row.emoji == emoji && row.mine)
            on = false;
    // Two taps within one millisecond still take turns.
    const qint64 at = std::max(stelvane::nowMs(), _reactions.atOf(message.id, me(), emoji) + 1);
    // Taken in here first and sent afterwards. If the list refuses it, nothing is sent or stored.
    if (!_reactions.take(message.id, me(), emoji, at, on))
        return false;
    _sendReaction(Json{{"t", "react"}, {"id", stelvane::toStd(message.id)}, {"e", stelvane::toStd(emoji)}, {"on", on},
                       {"at", at}});
    _keepReactions();
    Q_EMIT changed();
    return true;
}

void HangoutRoom::_takeReaction(const QString &from, const Json &m) {
    const auto id = stelvane::jsonText(m, "id");
    const auto e = stelvane::jsonText(m, "e");
    auto at = m.find("at");
    // Serves both ways a reaction can arrive, as an ordinary message and over the carrier's own
    // path for reactions, so the checks are the same.
    if (!id || !e || at == m.end() || !stelvane::jsonInteger(*at) || !_mayComment(from))
        return;
    if (_reactions.take(*id, from, *e, *stelvane::jsonInteger(*at), stelvane::jsonBool(m, "on"))) {
        _keepReactions();
        Q_EMIT changed();
    }
}

void HangoutRoom::_heardReaction(const QString &from, const QByteArray &bytes) {
    const auto plain = _open(bytes, from, true);
    // In a blend a reaction must have been opened with the blend key; one sealed with the plain
    // key is ignored.
    if (!plain || _baseOpened)
        return;
    const auto m = stelvane::parseJson(*plain);
    if (!m || !m->is_object() || stelvane::jsonString(*m, "t") != u"react")
        return;
    _takeReaction(from, *m);
}

void HangoutRoom::_keepReactions() {
    _store->keepVotes(roomId() + QStringLiteral(":r"), QString::fromUtf8(stelvane::dumpJson(_reactions.toJson())));
}

void HangoutRoom::_loadReactions() {
    const QString text = _store->votesOf(roomId() + QStringLiteral(":r")).value_or(QString());
    const auto json = stelvane::parseJson((text.isEmpty() ? QStringLiteral("{}") : text).toUtf8());
    if (json)
        _reactions.takeAll(*json);
}

// --- Presence -----------------------------------------------------------------

namespace {

// A JSON object of texts kept in one store slot; none when unreadable.
std::optional<Json> keptObject(HangoutStore &store, const QString &slot) {
    const auto text = store.votesOf(slot);
    if (!text)
        return std::nullopt;
    auto value = stelvane::parseJson(text->toUtf8());
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

} // namespace

void HangoutRoom::_heardUsername(const QString &person, const QString &username) {
    auto it = std::find_if(_usernames.begin(), _usernames.end(), [&](const auto &e) { return e.first == person; });
    if (it != _usernames.end() && it->second == username)
        return;
    if (it != _usernames.end())
        _usernames.erase(it);
    // A changed name moves the person to the end, so beyond mostRemembered the ones unchanged for
    // longest are forgotten first.
    _usernames.emplace_back(person, username);
    while (int(_usernames.size()) > mostRemembered)
        _usernames.erase(_usernames.begin());
    Json out = Json::object();
    for (const auto &[who, name] : _usernames)
        out[stelvane::toStd(who)] = stelvane::toStd(name);
    _store->keepVotes(roomId() + QStringLiteral(":n"), QString::fromUtf8(stelvane::dumpJson(out)));
}

void HangoutRoom::_heardWorn(const QString &person, const Cosmetics &worn) {
    auto it = std::find_if(_worn.begin(), _worn.end(), [&](const auto &e) { return e.first == person; });
    // Nothing to do if the person is unknown and wears nothing, or wears the same as before. An
    // empty set for a known person removes the entry.
    if (it == _worn.end() ? worn.isEmpty() : it->second == worn)
        return;
    if (it != _worn.end())
        _worn.erase(it);
    if (!worn.isEmpty())
        _worn.emplace_back(person, worn);
    while (int(_worn.size()) > mostRemembered)
        _worn.erase(_worn.begin());
    Json out = Json::object();
    for (const auto &[who, c] : _worn)
        out[stelvane::toStd(who)] = c.toJson();
    _store->keepVotes(roomId() + QStringLiteral(":cx"), QString::fromUtf8(stelvane::dumpJson(out)));
}

void HangoutRoom::_loadUsernames() {
    const auto kept = keptObject(*_store, roomId() + QStringLiteral(":n"));
    if (!kept)
        return;
    for (auto it = kept->begin(); it != kept->end(); ++it)
        if (const auto name = it.value().is_string() ? std::optional(stelvane::toQString(it.value().get<std::string>()))
                                                     : std::nullopt;
            name && !name->isEmpty() && int(_usernames.size()) < mostRemembered)
            _usernames.emplace_back(stelvane::toQString(it.key()), *name);
}

void HangoutRoom::_loadWorn() {
    const auto kept = keptObject(*_store, roomId() + QStringLiteral(":cx"));
    if (!kept)
        return;
    for (auto it = kept->begin(); it != kept->end(); ++it)
        if (const auto c = Cosmetics::fromJson(it.value()); c && !c->isEmpty() && int(_worn.size()) < mostRemembered)
            _worn.emplace_back(stelvane::toQString(it.key()), *c);
}

QString HangoutRoom::usernameOf(const QString &person) const {
    for (const auto &[who, name] : _usernames)
        if (who == person)
            return name;
    return {};
}

Cosmetics HangoutRoom::wornBy(const QString &person) const {
    // What is remembered comes before what the person's current entry says, so cosmetics are known
    // for people who have left as well.
    for (const auto &[who, c] : _worn)
        if (who == person)
            return c;
    if (const HangoutPerson *p = this->person(person))
        return p->worn;
    return {};
}

QCoro::Task<std::optional<QString>> HangoutRoom::pictureOf(QString person) {
    QPointer<HangoutRoom> self(this);
    const HangoutPerson *present = this->person(person);
    const QString hash = present ? present->pictureHash : QString();
    // Someone present who names no picture has none, whatever was kept from before. For someone
    // absent the kept picture is returned without asking.
    if (present && hash.isEmpty())
        co_return std::nullopt;
    const auto kept = ProfilePictures::instance().of(person, hash);
    if (kept || hash.isEmpty())
        co_return kept;
    auto &slot = _pictureAsks[person];
    if (!slot)
        slot = std::make_shared<stelvane::Pending<std::optional<QString>>>();
    // Callers who ask for the same person at once share one answer. This copy holds the shared
    // wait, so it lasts even after the entry in _pictureAsks is erased.
    const auto ask = slot;
    _say(Json{{"t", "pic?"}, {"to", stelvane::toStd(person)}}, false, person);
    auto forget = [&] {
        if (!self)
            return;
        // Erases the entry just if it is still this wait; another caller may have put a new one in
        // its place.
        if (auto it = _pictureAsks.find(person); it != _pictureAsks.end() && it->second == ask)
            _pictureAsks.erase(it);
    };
    // The outer layer is empty when the time ran out, the inner one when the answer was that there
    // is no picture.
    std::optional<std::optional<QString>> answer;
    try {
        auto waiting = stelvane::within(pictureWaitMs, stelvane::outcome(ask));
        answer = co_await std::move(waiting);
    } catch (...) {
        forget();
        throw;
    }
    forget();
    if (!answer) {
        ask->complete(std::nullopt); // lets the abandoned wait end
        co_return std::nullopt;
    }
    co_return *answer;
}

void HangoutRoom::_heardPicture(const QString &from, const Json &m) {
    const auto p = stelvane::jsonText(m, "p");
    if (!p)
        return;
    const auto pp = stelvane::jsonText(m, "pp");
    // The sharper picture is used where there is one, with the plain one handed over beside it.
    ProfilePictures::instance().keep(from, pp && !pp->isEmpty() ? *pp : *p, *p);
    // A picture that nobody waits for is kept all the same. A wait already ended isn't completed a
    // second time.
    if (auto it = _pictureAsks.find(from); it != _pictureAsks.end() && !it->second->done)
        it->second->complete(ProfilePictures::instance().of(from));
}

bool HangoutRoom::mentionsMe(const HangoutMessage &message) const {
    if (message.mentions.empty() || samePerson(message.from, me()))
        return false;
    const QString mine = _username.value_or(QString());
    // The writer has the user's own username, so this is the user on another device and no mention
    // to report.
    if (!mine.isEmpty() && usernameOf(message.from) == mine)
        return false;
    for (const Mention &mention : message.mentions) {
        if (samePerson(mention.id, me()))
            return true;
        // A mention may name another id of the same person, so a matching username counts as well.
        if (!mine.isEmpty() && usernameOf(mention.id) == mine)
            return true;
    }
    return false;
}

std::optional<QString> HangoutRoom::musicInCall() const {
    // With several people playing music, the first in the list is shown.
    for (const HangoutPerson &p : _people)
        if (p.inCall && !p.music.isEmpty())
            return p.music;
    return std::nullopt;
}

} // namespace quorvel
