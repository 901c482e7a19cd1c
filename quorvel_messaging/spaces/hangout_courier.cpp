/*
 * Carries the room's messages between JSON and sealed bytes, choosing the blend's, the circle's or
 * the channel's own key, and keeps what cannot go through yet. Bytes that lack a key wait in
 * _early, things that cannot be sealed in _unsaid, and things the route did not take in _unsent.
 * _keyCame empties the first two and _sendUnsent the third; whatever fails again goes back into a
 * queue. Each queue drops its oldest entry when full, and _unsaid and _unsent are also stored.
 */
#include "quorvel_messaging/spaces/hangout_courier.h"

#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/spaces/hangout_parts.h"
#include "quorvel_messaging/spaces/hangout_unsent.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

std::optional<QByteArray> HangoutCourier::_open(const QByteArray &bytes, const QString &from, bool reaction) {
    // Describes the latest call alone, so it is cleared first; the blend path is the one place
    // that can set it.
    _baseOpened = false;
    if (_room._blendRoom()) {
        const BlendOpened o = _room._blends().open(_room._channel.seed, _room._channel.key(), kSpaceLabel, bytes);
        if (o.stale)
            return std::nullopt;
        // A wanted key may still come: the bytes are kept with their sender and kind so _keyCame
        // can hand them to the right reader again. The caller sees none, the same as for bytes
        // that do not open.
        if (!o.bytes && o.wanted) {
            _early.push_back({bytes, from, reaction});
            while (int(_early.size()) > HangoutRoom::mostEarly)
                _early.pop_front();
            if (_room.hooks.askBlendKey)
                _room.hooks.askBlendKey();
        }
        _baseOpened = o.plain;
        return o.bytes;
    }
    if (_room._circleRoom()) {
        const CircleOpened o =
            _room._circleKeys()->open(*_room._channel.circle, _room._channel.key(), kSpaceLabel, bytes);
        if (o.stale)
            return std::nullopt;
        if (!o.bytes && o.wanted) {
            _early.push_back({bytes, from, reaction});
            while (int(_early.size()) > HangoutRoom::mostEarly)
                _early.pop_front();
            _room._circleKeys()->missing(*_room._channel.circle);
        }
        return o.bytes;
    }
    return NetCrypto::open(_room._channel.key(), bytes);
}

// None means the key is missing for now, and callers then use _wait. Blend is tested before
// circle, in the same order as _open, so both ends choose the same kind of key.
std::optional<QByteArray> HangoutCourier::_seal(const QByteArray &bytes) const {
    if (_room._blendRoom())
        return _room._blends().seal(_room._channel.seed, _room._channel.key(), kSpaceLabel, bytes);
    if (_room._circleRoom())
        return _room._circleKeys()->seal(*_room._channel.circle, _room._channel.key(), kSpaceLabel, bytes);
    return NetCrypto::seal(_room._channel.key(), bytes);
}

void HangoutCourier::_wait(const Json &what, bool keep, bool reaction) {
    _unsaid.push_back({keep, reaction, what});
    while (int(_unsaid.size()) > HangoutRoom::mostUnsaid)
        _unsaid.pop_front();
    // Queued and stored before the key is asked for, so a key that comes promptly finds the entry
    // there.
    _keepUnsaid();
    if (_room._blendRoom()) {
        if (_room.hooks.askBlendKey)
            _room.hooks.askBlendKey();
    } else if (_room._circleRoom()) {
        _room._circleKeys()->missing(*_room._channel.circle);
    }
    Q_EMIT _room.changed();
}

void HangoutCourier::_keyCame() {
    // A blend room needs its key present and a circle room must not be lacking one; any other room
    // passes straight on.
    if (_room._blendRoom() ? !_room._blends().has(_room._channel.seed)
                           : _room._circleRoom() && _room._circleKeys()->lacking(*_room._channel.circle))
        return;
    // The queue is emptied before sending, because _say and _sendReaction can put entries back
    // through _wait while this loop runs. The early queue below is swapped out for the same
    // reason, as reading may end in _open.
    const auto unsaid = std::exchange(_unsaid, {});
    _keepUnsaid();
    for (const Unsaid &u : unsaid) {
        if (u.reaction)
            _sendReaction(u.what);
        else
            _say(u.what, u.keep);
    }
    const auto early = std::exchange(_early, {});
    for (const Early &e : early) {
        if (e.reaction)
            _room._reactions->_heardReaction(e.from, e.bytes);
        else
            _room._heard(e.from, e.bytes);
    }
    Q_EMIT _room.changed();
}

// A settled change of blend key: the user's own recent messages go out
// again under the new key, so every circle of the blend can read them.
void HangoutCourier::_keySettled() {
    if (!_room._joined || !_room._blends().settled(_room._channel.seed))
        return;
    const qint64 since = stelvane::nowMs() - HangoutRoom::oldAfterMs;
    const QString id = _room.me();
    std::vector<const HangoutMessage *> mine;
    for (const HangoutMessage &m : _room._history->_messages)
        if (m.from == id && m.at >= since)
            mine.push_back(&m);
    // The last 100 at most: with 250 recent messages, from is 150 and entries 150 to 249 go out.
    const size_t from = mine.size() > 100 ? mine.size() - 100 : 0;
    for (size_t i = from; i < mine.size(); ++i)
        _say(withKind("msg", mine[i]->toJson()), true);
    _room._history->_askSync();
}

// Outside the blend the message is dropped. A closed room or a failing route queues it in _unsent
// if keep is set and otherwise loses it, while a missing key makes it wait whatever keep says.
void HangoutCourier::_say(const Json &what, bool keep, std::optional<QString> to) {
    if (_room.outOfBlend())
        return;
    if (!_room._isOpen) {
        if (keep)
            _notSent(what);
        return;
    }
    const auto sealed = _seal(stelvane::dumpJson(what));
    if (!sealed) {
        _wait(what, keep);
        return;
    }
    const QString hub = _room._joinedRoom.value_or(_room.hubRoom());
    try {
        // Thrown to reach the handler below, so having no route is treated like a failed send.
        if (!_room._route)
            throw CarrierError(QStringLiteral("not in that room"));
        HubCarrier *carrier = _room._route->carrier();
        // Goes to one person when it need not be kept and the carrier has one link; otherwise it
        // is posted to the whole room, even if to is given.
        if (to && !keep && carrier && carrier->oneLink())
            _room._route->sendTo(hub, *to, *sealed);
        else
            _room._route->post(hub, *sealed, keep);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", keep ? QStringLiteral("room message kept for later")
                                            : QStringLiteral("room message dropped"));
        if (keep)
            _notSent(what);
    }
}

// Uses the channel's own key instead of _seal, so it can go out while a blend or circle key is
// missing. Nothing is queued on failure; keep is merely passed to the route.
void HangoutCourier::sayPlain(const Json &what, bool keep) {
    if (!_room._isOpen || !_room._route)
        return;
    try {
        _room._route->post(_room._joinedRoom.value_or(_room.hubRoom()),
                           NetCrypto::seal(_room._channel.key(), stelvane::dumpJson(what)), keep);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", QStringLiteral("plain room message dropped"));
    }
}

void HangoutCourier::_sendReaction(const Json &what) {
    if (_room.outOfBlend())
        return;
    HubCarrier *carrier = _room._route ? _room._route->carrier() : nullptr;
    // Without a carrier that handles reactions, or with the room closed, the reaction travels as
    // an ordinary kept message.
    if (!_room._isOpen || !carrier || !carrier->reacts()) {
        _say(what, true);
        return;
    }
    const auto sealed = _seal(stelvane::dumpJson(what));
    if (!sealed) {
        // The false for keep has no effect later, as _keyCame looks at the reaction flag first.
        _wait(what, false, true);
        return;
    }
    try {
        _room._route->sendReaction(_room._joinedRoom.value_or(_room.hubRoom()), *sealed);
    } catch (const std::exception &) {
        stelvane::logCaught(u"spaces", QStringLiteral("reaction kept for later"));
        _notSent(what, true);
    }
}

void HangoutCourier::_notSent(const Json &what, bool reaction) {
    _unsent.push_back({reaction, what});
    while (int(_unsent.size()) > HangoutRoom::mostUnsent)
        _unsent.pop_front();
    _keepUnsent();
    // What shows as not sent yet; told after this turn, as this may run
    // while the room closes.
    QMetaObject::invokeMethod(
        &_room, [room = &_room] { Q_EMIT room->changed(); }, Qt::QueuedConnection);
}

void HangoutCourier::_keepUnsent() {
    Json list = Json::array();
    for (const Unsent &u : _unsent)
        list.push_back(Json{{"w", u.what}, {"r", u.reaction}});
    // The ":o" and ":u" endings keep the two queues apart in the store; the loaders below must use
    // the same ones.
    _room._store->keepVotes(_room.roomId() + QStringLiteral(":o"), QString::fromUtf8(stelvane::dumpJson(list)));
}

void HangoutCourier::_keepUnsaid() {
    Json list = Json::array();
    for (const Unsaid &u : _unsaid)
        list.push_back(Json{{"w", u.what}, {"k", u.keep}, {"r", u.reaction}});
    _room._store->keepVotes(_room.roomId() + QStringLiteral(":u"), QString::fromUtf8(stelvane::dumpJson(list)));
}

void HangoutCourier::_loadUnsent() {
    for (const Json &e : queueOf(_room._store->votesOf(_room.roomId() + QStringLiteral(":o"))))
        _unsent.push_back({trueAt(e, "r"), e["w"]});
}

void HangoutCourier::_loadUnsaid() {
    for (const Json &e : queueOf(_room._store->votesOf(_room.roomId() + QStringLiteral(":u"))))
        _unsaid.push_back({trueAt(e, "k"), trueAt(e, "r"), e["w"]});
}

void HangoutCourier::_sendUnsent() {
    if (_unsent.empty())
        return;
    // Swapped out first, since a send that fails appends to _unsent again through _notSent.
    const auto queue = std::exchange(_unsent, {});
    _keepUnsent();
    // Guards against the room, and this object with it, going away during a send.
    QPointer<HangoutRoom> room(&_room);
    for (const Unsent &u : queue) {
        if (!room)
            return;
        if (u.reaction)
            _sendReaction(u.what);
        else
            _say(u.what, true);
    }
    if (room)
        Q_EMIT _room.changed();
}

bool HangoutCourier::queued(const HangoutRoom &room, const QString &messageId) {
    const std::string id = stelvane::toStd(messageId);
    for (const Unsent &u : room._courier->_unsent) {
        // Reactions are passed over: what counts is an entry of kind "msg" carrying this very id.
        if (u.reaction || !u.what.is_object())
            continue;
        const auto t = u.what.find("t");
        const auto i = u.what.find("id");
        if (t != u.what.end() && i != u.what.end() && t->is_string() && i->is_string() && *t == "msg" && *i == id)
            return true;
    }
    return false;
}

bool notSentYet(const HangoutRoom &room, const QString &messageId) { return HangoutCourier::queued(room, messageId); }

} // namespace quorvel
