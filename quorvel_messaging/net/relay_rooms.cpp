// The room side of the relay carrier: joins, leaves, room frames, looks,
// anchors, joined-at marks and the settle through a mark room; and the
// proof a hosted relay gives of who it is.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_relay/hub/room_names.h"
#include "quorvel_relay/hub/wire.h"
#include "quorvel_messaging/net/hub_carrier_parts.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;
using hub_detail::integerOf;
using hub_detail::isTrue;
using hub_detail::textOf;
using hub_detail::Waiter;

namespace {

// 32 hex digits in either case, which is the 16 bytes a room frame carries.
bool isRoomId(const QString &hex)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    return pattern.match(hex).hasMatch();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(NetCrypto::sha256(bytes).toHex());
}

// The lists hold pairs of room and value and are searched from the front; an unknown room gives
// end().
template <typename List>
auto findIn(List &list, const QString &key)
{
    return std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.first == key; });
}

} // namespace

// True when the hello's card carries the id in the address and its key signed this connection's
// challenge together with the relay's name. Every missing or unreadable part gives false.
bool HubCarrier::relayProves(const Json &hello, const QString &address)
{
    try {
        // The key must be known to exist first, because indexing a const JSON object by a missing
        // key is undefined.
        if (!hello.is_object() || !hello.contains("relay"))
            return false;
        const auto card = HubRelay::from(hello["relay"]);
        if (!card)
            return false;
        const QUrl u(address.trimmed());
        QString relayId = u.host();
        if (relayId.isEmpty())
            relayId = address.trimmed().mid(16).section(u'?', 0, 0).section(u'/', 0, 0);
        if (card->id.toLower() != relayId.toLower())
            return false;
        const auto sig = textOf(hello, "relaySig");
        const auto challenge = textOf(hello, "hello");
        if (!sig || !challenge)
            return false;
        QString name = QUrlQuery(u.query()).queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded);
        // An address without n is proved under the relay id instead.
        if (name.isEmpty())
            name = relayId;
        // The challenge goes in as raw bytes, not as its hex text, and the name in lower case.
        // Both must match byte for byte what the relay signed.
        const QByteArray message = QByteArrayLiteral("quorvel-hub relay v1 ") +
                                   QByteArray::fromHex(challenge->toLatin1()) + name.toLower().toUtf8();
        return NetCrypto::verify(QByteArray::fromBase64(card->key.toLatin1()), message,
                                 QByteArray::fromBase64(sig->toLatin1()));
    } catch (...) {
        // Exceptions count as no proof, so callers need not guard the call.
        return false;
    }
}

// Derives a companion room from a room and its token, so whoever knows both arrives at the same
// mark room without asking. The id is the first 32 hex digits of one digest, which gives it the
// shape of a room id; the token is the whole of another digest under a different label. With an
// owner, the plain id becomes the base and the admins-only name made from it becomes the mark.
RoomMark HubCarrier::markOf(const QString &room, const QString &token, const std::optional<QString> &owner)
{
    const QString plain =
        sha256Hex((QStringLiteral("stelvane room mark v1 ") + room + u' ' + token).toUtf8()).left(32);
    const QString markToken = sha256Hex((QStringLiteral("stelvane room mark token v1 ") + room + u' ' + token).toUtf8());
    if (!owner)
        return {std::nullopt, plain, markToken};
    // Named from the owner's key bytes, as the relay names it.
    const QString mark =
        relay::room_names::adminsOnly(QByteArray::fromHex(plain.toLatin1()), QByteArray::fromHex(owner->toLatin1()));
    return {plain, mark, markToken};
}

// Tells whether the room is wanted, not whether the relay has confirmed it: join() adds the room
// before an answer comes, and a refusal takes it out again.
bool HubCarrier::joins(const QString &room) const
{
    return std::any_of(_joined.begin(), _joined.end(), [&](const auto &e) { return e.first == room; });
}

// Picks the time sent as "after" when joining. The room's own after callback comes first, then the
// mark held in memory, then the one from joinedAtOf.
qint64 HubCarrier::_afterFor(const QString &room) const
{
    auto s = _settles.find(room);
    if (s != _settles.end() && s->after)
        return std::max<qint64>(0, s->after());
    std::optional<qint64> mark;
    if (_joinedAt.contains(room))
        mark = _joinedAt.value(room);
    else if (joinedAtOf)
        mark = joinedAtOf(room);
    // Steps back 5 seconds from the mark, which leaves an overlap: 12000 gives 7000. A mark of
    // 5000 or less gives 0.
    if (mark && *mark > 5000)
        return *mark - 5000;
    return 0;
}

// Reads the current token, anchor and time, so a message built later reflects changes made since
// join(). A room that is not in _joined gets an empty token.
Json HubCarrier::_joinMessage(const QString &room) const
{
    auto it = std::find_if(_joined.begin(), _joined.end(), [&](const auto &e) { return e.first == room; });
    Json m = Json::object();
    m["join"] = stelvane::toStd(room);
    m["token"] = stelvane::toStd(it == _joined.end() ? QString() : it->second);
    if (_anchors.contains(room))
        m["ro"] = _anchors.value(room);
    m["after"] = _afterFor(room);
    return m;
}

QCoro::Task<QStringList> HubCarrier::join(QString room, QString token, std::function<qint64()> after,
                                          std::optional<Json> ro, std::function<void(std::optional<qint64>)> settled)
{
    auto it = findIn(_joined, room);
    if (it == _joined.end())
        _joined.emplace_back(room, token);
    else
        it->second = token;
    // Each call replaces the earlier settings whole: leaving out ro or after clears what a
    // previous join set.
    if (ro)
        _anchors[room] = *ro;
    else
        _anchors.remove(room);
    if (after)
        _settles[room] = Settle{after, settled};
    else
        _settles.remove(room);
    // A join made while another for the same room is still waiting shares its waiter, so one
    // answer completes both.
    auto waiter = _joining.value(room);
    if (!waiter) {
        waiter = std::make_shared<Waiter<QStringList>>();
        _joining.insert(room, waiter);
    }
    // Without a signed-in link nothing is sent and no timer runs; the room stays recorded and the
    // caller waits on the waiter.
    if (!_link || !_signedIn) {
        auto waiting = hub_detail::outcome(waiter);
        co_return co_await std::move(waiting);
    }
    _say(_joinMessage(room));
    QPointer<stelvane::Timer> timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &stelvane::Timer::timeout, this, [this, room, waiter] {
        // A later join may have put a new waiter in place, and that one must not be removed by
        // this timer.
        if (_joining.value(room) == waiter)
            _joining.remove(room);
        waiter->fail(QStringLiteral("the relay server did not answer"));
    });
    timer->start(joinWaitMs);
    auto waiting = hub_detail::outcomeThenDrop(waiter, timer);
    co_return co_await std::move(waiting);
}

// Forgets the room locally even when offline; the relay is told only over a signed-in link. The
// room's mark rooms are left along with it.
void HubCarrier::leave(const QString &room)
{
    _anchors.remove(room);
    _settles.remove(room);
    auto it = findIn(_joined, room);
    const bool was = it != _joined.end();
    if (was)
        _joined.erase(it);
    for (auto m = _marks.begin(); m != _marks.end();) {
        if (m->second->room != room) {
            ++m;
            continue;
        }
        if (m->second->again)
            m->second->again->deleteLater();
        // A mark asked for on an earlier link means nothing to the present one, so no leave is
        // sent for it.
        if (_signedIn && _link && m->second->link == _link)
            _say({{"leave", stelvane::toStd(m->first)}});
        m = _marks.erase(m);
    }
    if (was && _signedIn && _link)
        _say({{"leave", stelvane::toStd(room)}});
}

namespace {

namespace wire = quorvel::relay::wire;

// One kind byte, 16 bytes of room id, then the payload: 3 bytes of payload make a frame of 20.
QByteArray roomFrame(char kind, const QString &room, const QByteArray &bytes)
{
    QByteArray f(1, kind);
    f.append(QByteArray::fromHex(room.toLatin1()));
    f.append(bytes);
    return f;
}

} // namespace

void HubCarrier::sendRoom(const QString &room, const QByteArray &bytes, bool keep)
{
    // The id's shape is tested because fromHex skips characters that are not hex, and a short id
    // would shift the payload inside the frame.
    if (!_signedIn || !_link || !joins(room) || !isRoomId(room))
        throw CarrierError(QStringLiteral("not in that room"));
    _link->say(roomFrame(keep ? wire::kRoomKept : wire::kRoom, room, bytes));
}

void HubCarrier::sendRoomTo(const QString &room, const QString &member, const QByteArray &bytes)
{
    if (!_signedIn || !_link || !joins(room) || !isRoomId(room) || !isRoomId(member))
        throw CarrierError(QStringLiteral("not in that room"));
    // The member's 16 bytes follow the room's, so the payload starts at offset 33. That is why the
    // member id is held to the same shape as a room id.
    _link->say(roomFrame(wire::kMember, room, QByteArray::fromHex(member.toLatin1()) + bytes));
}

void HubCarrier::sendReaction(const QString &room, const QByteArray &bytes)
{
    if (!_signedIn || !_link || !joins(room) || !isRoomId(room))
        throw CarrierError(QStringLiteral("not in that room"));
    _link->say(roomFrame(wire::kReaction, room, bytes));
}

void HubCarrier::anchorRoom(const QString &room, const Json &settings)
{
    // Changes apply only to a room that was joined with an anchor; others are ignored without an
    // error.
    if (!_anchors.contains(room) || !settings.is_object())
        return;
    // The merged settings are kept for later join messages, while the relay is sent just the
    // changed keys.
    Json merged = _anchors.value(room);
    for (auto it = settings.begin(); it != settings.end(); ++it)
        merged[it.key()] = it.value();
    _anchors[room] = merged;
    if (_signedIn && _link) {
        Json m = Json::object();
        m["anchor"] = stelvane::toStd(room);
        for (auto it = settings.begin(); it != settings.end(); ++it)
            m[it.key()] = it.value();
        _say(m);
    }
}

// The token is stored whether or not there is a link, and a second look at the same room replaces
// it in place.
void HubCarrier::look(const QString &room, const QString &token)
{
    auto it = findIn(_lookTokens, room);
    if (it == _lookTokens.end())
        _lookTokens.emplace_back(room, token);
    else
        it->second = token;
    if (_signedIn && _link)
        _say({{"look", stelvane::toStd(room)}, {"token", stelvane::toStd(token)}});
}

void HubCarrier::unlook(const QString &room)
{
    // The stored answer goes even if the room was not being looked at, so lookAnswer cannot return
    // an outdated list.
    _lookAnswers.remove(room);
    auto it = findIn(_lookTokens, room);
    const bool had = it != _lookTokens.end();
    if (had)
        _lookTokens.erase(it);
    if (had && _signedIn && _link)
        _say({{"unlook", stelvane::toStd(room)}});
}

// None means no answer is held, which is different from an answer with an empty list.
std::optional<QStringList> HubCarrier::lookAnswer(const QString &room) const
{
    auto it = _lookAnswers.find(room);
    if (it == _lookAnswers.end())
        return std::nullopt;
    return *it;
}

void HubCarrier::forgetJoinedAt(const QString &room)
{
    _joinedAt.remove(room);
    if (joinedAtOf && keepJoinedAt) {
        const auto kept = joinedAtOf(room);
        // Overwrites the kept mark with 0, which _afterFor treats as no mark. Nothing is written
        // when there was none.
        if (kept && *kept > 0)
            keepJoinedAt(room, 0);
    }
}

// Records the join time only once the join has lasted joinSettlesMs on the same link. A join that
// breaks off sooner leaves the earlier mark in place, so the next one still asks from that time.
void HubCarrier::_joinedAtLater(const QString &room, qint64 at)
{
    QPointer<HubLink> link = _link;
    stelvane::Clock::instance().singleShot(joinSettlesMs, this, [this, link, room, at] {
        // The null test is needed as well: if the link has gone and no new one exists, both
        // pointers are null and would compare equal.
        if (!link || link != _link || !_signedIn || !joins(room))
            return;
        _joinedAt[room] = at;
        if (keepJoinedAt)
            keepJoinedAt(room, at);
    });
}

// Handles a relay message about a room. The caller must have made sure that "room" is text, since
// it is read without a test.
void HubCarrier::_roomAnswer(HubLink *link, const Json &m)
{
    const QString room = *textOf(m, "room");
    // Answers for mark rooms stay internal and raise no room event. A refusal drops the mark and
    // its timer, so settled is not called for it.
    if (_markRooms.contains(room)) {
        if (m.contains("ok") && !isTrue(m, "ok")) {
            auto it = _marks.find(room);
            if (it != _marks.end()) {
                if (it->second->again)
                    it->second->again->deleteLater();
                _marks.erase(it);
            }
        }
        return;
    }
    if (m.contains("ok")) {
        // Taken out before it is completed, so that a new join gets a waiter of its own. It can be
        // null if the wait has already timed out.
        auto waiter = _joining.take(room);
        if (!isTrue(m, "ok")) {
            auto it = findIn(_joined, room);
            if (it != _joined.end())
                _joined.erase(it);
            _settles.remove(room);
            const auto err = textOf(m, "err");
            QString sentence = QStringLiteral("the room would not let this app in");
            if (err && *err == u"full")
                sentence = QStringLiteral("that room is full");
            else if (err && *err == u"admins only")
                sentence = QStringLiteral("only the circle's admins can join this call");
            if (waiter)
                waiter->fail(sentence);
            return;
        }
        QStringList members;
        if (m.contains("members"))
            members = [&] {
                QStringList out;
                if (m["members"].is_array())
                    for (const auto &v : m["members"])
                        if (v.is_string())
                            out.append(stelvane::toQString(v.get<std::string>()));
                return out;
            }();
        if (m.contains("ice") && m["ice"].is_object())
            _ice = m["ice"];
        if (auto at = integerOf(m, "at")) {
            // A room with a settle goes through its mark room; one without has its time recorded
            // after a delay.
            if (_settles.contains(room))
                _settle(link, room, *at);
            else
                _joinedAtLater(room, *at);
        }
        if (waiter)
            waiter->complete(members);
        RoomEvent e;
        e.room = room;
        e.members = members;
        Q_EMIT roomEvent(e);
        return;
    }
    if (auto came = textOf(m, "came")) {
        RoomEvent e;
        e.room = room;
        e.came = *came;
        Q_EMIT roomEvent(e);
    } else if (auto went = textOf(m, "went")) {
        RoomEvent e;
        e.room = room;
        e.went = *went;
        Q_EMIT roomEvent(e);
    } else if (textOf(m, "out")) {
        // The relay has put this app out, so the room's state is dropped before the event is
        // raised and listeners already find it gone.
        auto it = findIn(_joined, room);
        if (it != _joined.end())
            _joined.erase(it);
        _anchors.remove(room);
        _settles.remove(room);
        RoomEvent e;
        e.room = room;
        e.out = true;
        Q_EMIT roomEvent(e);
    }
}

// Joins the room's mark room and waits for a mark there before the join time is passed on. If the
// entry is still open after markWaitMs, the timer writes a mark itself and asks again; _marked
// then ends the exchange and calls settled with the time stored here.
void HubCarrier::_settle(HubLink *link, const QString &room, qint64 at)
{
    auto joined = findIn(_joined, room);
    auto settle = _settles.find(room);
    if (joined == _joined.end() || settle == _settles.end() || !settle->settled || _settledNow.contains(room))
        return;
    // Further answers for this room return early while it is in this set, so a repeated answer
    // starts no second exchange.
    _settledNow.insert(room);
    std::optional<QString> owner;
    const Json anchor = _anchors.value(room);
    // The owner counts only when the anchor says "only". _askMark makes the same choice, and the
    // two must agree or it would join a different room from the one recorded here.
    if (anchor.is_object() && isTrue(anchor, "only"))
        owner = textOf(anchor, "owner");
    const RoomMark mark = markOf(room, joined->second, owner);
    _markRooms.insert(mark.mark);

    auto entry = std::make_shared<Mark>();
    entry->at = at;
    entry->room = room;
    entry->link = link;
    entry->again = stelvane::Clock::instance().createTimer(this);
    entry->again->setSingleShot(true);
    const QString markId = mark.mark;
    // The lambda owns the entry and the entry refers to the timer, so code that removes a mark
    // also deletes its timer to let both go.
    connect(entry->again, &stelvane::Timer::timeout, this, [this, markId, entry] {
        auto it = _marks.find(markId);
        // Does nothing if the mark was removed or replaced, or if the link it was asked on is no
        // longer the current one.
        if (it == _marks.end() || it->second != entry || !entry->link || entry->link != _link)
            return;
        entry->link->say(roomFrame(wire::kRoomKept, markId, QByteArray(1, '\x01')));
        _askMark(entry->link, markId);
    });
    // Stored before _askMark is called, because that looks the entry up by its id.
    _marks[markId] = entry;
    _askMark(link, markId);
    entry->again->start(markWaitMs);
}

void HubCarrier::_askMark(HubLink *link, const QString &markId)
{
    auto it = _marks.find(markId);
    if (it == _marks.end() || !link)
        return;
    const QString room = it->second->room;
    auto joined = findIn(_joined, room);
    if (joined == _joined.end())
        return;
    std::optional<QString> owner;
    const Json anchor = _anchors.value(room);
    if (anchor.is_object() && isTrue(anchor, "only"))
        owner = textOf(anchor, "owner");
    // Worked out afresh from the current token and anchor, so nothing secret needs to be kept in
    // the entry.
    const RoomMark mark = markOf(room, joined->second, owner);
    Json m = Json::object();
    m["join"] = stelvane::toStd(mark.mark);
    m["token"] = stelvane::toStd(mark.token);
    // base is set exactly when there is an owner, so it can be read here. The relay gets both and
    // can work out the mark's name from them.
    if (owner)
        m["ro"] = {{"base", stelvane::toStd(*mark.base)}, {"owner", stelvane::toStd(*owner)}, {"only", true}};
    m["after"] = 0;
    _sayOn(link, m);
}

void HubCarrier::_marked(HubLink *link, const QString &markId)
{
    auto it = _marks.find(markId);
    // Ignores a mark that is unknown, was already handled, or came over a link other than the one
    // it was asked on.
    if (it == _marks.end() || it->second->link != link || link != _link)
        return;
    // The entry is held by its own pointer because the erase ends the iterator, and it is erased
    // first so that the callback below may join or leave rooms freely.
    auto entry = it->second;
    _marks.erase(it);
    if (entry->again)
        entry->again->deleteLater();
    _say({{"leave", stelvane::toStd(markId)}});
    // An "out" answer drops the room without touching its marks, so an entry can outlast its room.
    if (!joins(entry->room))
        return;
    auto settle = _settles.find(entry->room);
    if (settle == _settles.end() || !settle->settled)
        return;
    try {
        // Passes on the time from the join answer, not the time the mark arrived. An exception in
        // the callback is logged and goes no further.
        settle->settled(entry->at);
    } catch (...) {
        stelvane::logCaught(u"hub", QStringLiteral("a room's settled mark was not taken"));
    }
}

} // namespace quorvel
