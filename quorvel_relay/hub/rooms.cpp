/*
 * Takes room messages and binary frames from sockets and keeps the room table in step with them.
 * said() dispatches the JSON: a join finds or opens the room under its key (the bare name, or
 * "ro:" plus the name when anchored), compares token hashes and lists the socket, and frame() then
 * relays only for sockets listed there. Membership is held twice, in end->rooms and in the room's
 * members, so both must change together. Admins come from owner-signed grants, which _takeGrants
 * checks against an allowance and remembers. outOf() has to run when a socket goes, because rooms
 * hold shared pointers to it.
 */
#include "quorvel_relay/hub/rooms.h"

#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/accounts/turn_credentials.h"
#include "quorvel_relay/hub/keeping.h"
#include "quorvel_relay/hub/kept_boxes.h"
#include "quorvel_relay/hub/places.h"
#include "quorvel_relay/hub/room_names.h"
#include "quorvel_relay/hub/sign_in_words.h"
#include "quorvel_relay/hub/wire.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

#include <algorithm>

namespace quorvel::relay {

using stelvane::Json;
using namespace wire;

namespace {

using stelvane::nowMs;
// The room and look limits refuse what goes over them, while kEndedRooms and kGrantsRemembered
// drop their oldest entry to make space.
constexpr int kRoomsPerSocket = 2000;
constexpr int kRooms = 50000;
constexpr int kRoomsPerPlace = 25000;
constexpr int kLooksPerSocket = 200;
constexpr size_t kEndedRooms = 20000;
constexpr int kGrantEntries = 200;
constexpr int kGrantsRemembered = 20000;
constexpr qint64 kDayMs = 86400000;

// Throws when v is not a string, so callers check its type or shape first.
QString str(const Json &v) { return stelvane::toQString(v.get<std::string>()); }

bool ownerShape(const Json &v)
{
    // The _hex check comes first because get_ref throws on a value that is not a string. A
    // compressed key starts with 02 or 03, depending on the parity of its y coordinate.
    return SignInWords::_hex(v, 66) && (v.get_ref<const std::string &>().rfind("02", 0) == 0
                                        || v.get_ref<const std::string &>().rfind("03", 0) == 0);
}

} // namespace

// Refills for the time passed, up to most, then says whether n tokens are there. It takes none:
// the caller subtracts them once all its checks pass. At rate 5, a call 2000 ms after the last
// adds 10 tokens.
bool Allowance::has(double n, qint64 t, double rate, double most)
{
    if (filledAt < t)
        tokens = std::min(most, tokens + rate * double(t - filledAt) / 1000.0);
    // Set even when the answer is no, so the same stretch of time is not credited twice. If the
    // clock stepped back, nothing is added and counting starts again from the earlier time.
    filledAt = t;
    return tokens >= n;
}

// Points at the live list inside members, or is null when the account has no entry. Don't hold the
// pointer across an insert or removal in members.
std::vector<EndPtr> *Room::socketsOf(const QString &account)
{
    for (auto &[a, list] : members)
        if (a == account)
            return &list;
    return nullptr;
}

QStringList Room::accounts() const
{
    QStringList out;
    for (const auto &[a, list] : members)
        out << a;
    return out;
}

void Room::removeAccount(const QString &account)
{
    for (auto it = members.begin(); it != members.end(); ++it)
        if (it->first == account) {
            // Erasing invalidates the iterator, so the loop ends here. One entry per account is
            // enough to look for, since _join adds one only when socketsOf finds none.
            members.erase(it);
            return;
        }
}

// The kept boxes, keeping and turn config are held by reference and must outlive this object. The
// traffic function is asked anew at each use and may give null, which turns counting off.
Rooms::Rooms(KeptBoxes &kept, Keeping &keeping, const TurnConfig &turn, std::function<Traffic *()> traffic, Tell tell)
    : _kept(kept), _keeping(keeping), _turn(turn), _traffic(std::move(traffic)), _tell(std::move(tell))
{
}

QString Rooms::anchoredName(const QByteArray &base, const QByteArray &owner)
{
    return room_names::anchored(base, owner);
}

QString Rooms::adminsOnlyName(const QByteArray &base, const QByteArray &owner)
{
    return room_names::adminsOnly(base, owner);
}

QByteArray Rooms::grantMessage(const QString &owner, const QString &account)
{
    // Both owner and account are in the signed text, so a signature for one account does not
    // verify for another.
    return (QStringLiteral("quorvel-circle admin|") + owner + QLatin1Char('|') + account).toUtf8();
}

QByteArray Rooms::grantsMessage(const QString &owner, qint64 version, const std::vector<std::pair<QString, QString>> &grants)
{
    // The signature covers exact bytes, so the grants are sorted before they go into the map: the
    // same set gives the same text whatever order it arrived in.
    std::vector<std::pair<QString, QString>> sorted = grants;
    std::sort(sorted.begin(), sorted.end());
    Json map = Json::object();
    for (const auto &[a, s] : sorted)
        map[stelvane::toStd(a)] = stelvane::toStd(s);
    return QByteArrayLiteral("quorvel-circle grants|") + owner.toUtf8() + '|' + QByteArray::number(version) + '|'
         + stelvane::dumpJson(map);
}

QString Rooms::_nameOfKey(const QString &key)
{
    return key.startsWith(QLatin1String("ro:")) ? key.mid(3) : key;
}

// The anchored key wins if the socket is in that room; otherwise the bare name comes back, even
// when the socket is in neither, so callers still check membership. _join refuses a socket both
// keys of one name, which keeps the answer unambiguous.
QString Rooms::_keyIn(const EndPtr &end, const QString &name) const
{
    const QString ro = QStringLiteral("ro:") + name;
    return end->rooms.contains(ro) ? ro : name;
}

RoomPtr Rooms::_looked(const QString &name) const
{
    if (RoomPtr r = _rooms.value(name))
        return r;
    // An anchored room is shown to lookers only when it is admins-only. Any other anchored room
    // counts as absent here, and its lookers see an empty list.
    RoomPtr r = _rooms.value(QStringLiteral("ro:") + name);
    return r && r->adminsOnly ? r : nullptr;
}

// The token hash of a room that ended within the last 24 hours. An older entry is erased when it
// is asked for, and the name is then free for any token.
std::optional<QString> Rooms::_roomWas(const QString &key)
{
    for (auto it = _endedRooms.begin(); it != _endedRooms.end(); ++it) {
        if (it->first != key)
            continue;
        if (nowMs() - it->second.first <= kDayMs)
            return it->second.second;
        _endedRooms.erase(it);
        return std::nullopt;
    }
    return std::nullopt;
}

void Rooms::_roomGone(const QString &key)
{
    RoomPtr room = _rooms.take(key);
    if (!room)
        return;
    // Gives back the count _openRoom took for the place. The entry goes at zero, so the hash holds
    // just places with open rooms.
    if (!room->place.isEmpty()) {
        auto it = _roomCounts.find(room->place);
        if (it != _roomCounts.end() && --it.value() <= 0)
            _roomCounts.erase(it);
    }
    // Only a room that somebody really joined leaves its token hash behind. One opened for a
    // joiner who was then turned away claims nothing.
    if (room->used) {
        // Any earlier entry for the key goes first, so _roomWas finds one entry per key and the
        // list stays ordered by ending time.
        _endedRooms.remove_if([&](const auto &e) { return e.first == key; });
        _endedRooms.emplace_back(key, std::make_pair(nowMs(), room->tokenHash));
        while (_endedRooms.size() > kEndedRooms)
            _endedRooms.pop_front();
    }
}

bool Rooms::isRoomSaid(const Json &message)
{
    for (const char *k : {"join", "anchor", "leave", "look", "unlook"})
        if (message.contains(k))
            return true;
    return false;
}

void Rooms::said(const EndPtr &end, const Json &message)
{
    // The first matching word decides: a message with both "join" and "leave" is handled as a join
    // alone.
    if (message.contains("join")) {
        _join(end, message);
    } else if (message.contains("anchor")) {
        const Json &a = message["anchor"];
        if (!a.is_string())
            return;
        const QString key = QStringLiteral("ro:") + str(a);
        RoomPtr room = _rooms.value(key);
        if (!end->rooms.contains(key) || !room)
            return;
        // Brings newer grants into a room the socket is already in. The sweep follows at once,
        // since a new set may have dropped admins who are still members.
        _takeGrants(end, room, message);
        _onlyAdmins(key, room);
    } else if (message.contains("leave")) {
        const Json &l = message["leave"];
        if (!l.is_string())
            return;
        const QString key = _keyIn(end, str(l));
        if (end->rooms.contains(key))
            _leaveRoom(end, key);
    } else if (message.contains("look")) {
        _look(end, message["look"], message.value("token", Json()));
    } else if (message.contains("unlook")) {
        const Json &u = message["unlook"];
        if (u.is_string())
            _unlook(end, str(u));
    }
}

namespace {

// An anchored room's name is made from its base and owner (and whether
// only admins write): true when it is, with those read out.
bool anchorHolds(const QString &name, const Json &ro, bool &adminsOnly, QString &owner)
{
    // Anything but a boolean true counts as false, and the name must then match the anchored form
    // instead.
    adminsOnly = ro.contains("only") && ro["only"].is_boolean() && ro["only"].get<bool>();
    const Json base = ro.value("base", Json());
    const Json ownerValue = ro.value("owner", Json());
    if (!SignInWords::_hex(base, 32) || !ownerShape(ownerValue))
        return false;
    owner = str(ownerValue);
    const QByteArray b = QByteArray::fromHex(base.get<std::string>().c_str());
    const QByteArray o = QByteArray::fromHex(owner.toLatin1());
    return name == (adminsOnly ? Rooms::adminsOnlyName(b, o) : Rooms::anchoredName(b, o));
}

} // namespace

RoomPtr Rooms::_openRoom(const EndPtr &end, const QString &key, const QString &hash, bool adminsOnly,
                         const std::optional<QString> &owner, const char **refusal)
{
    // A name stays with the token that first claimed it: kept history is asked first, then the
    // rooms that ended lately. A different hash is refused; with neither, the joiner's hash
    // becomes the room's.
    std::optional<QString> remembered = _kept.hashOf(key);
    if (!remembered)
        remembered = _roomWas(key);
    if (remembered && *remembered != hash) {
        *refusal = "refused";
        return nullptr;
    }
    // A joiner with no known place is not counted by place, but the total limit still holds.
    const QString place = Places::_placeKnown(end->place) ? end->place : QString();
    if (_rooms.size() >= kRooms || (!place.isEmpty() && _roomCounts.value(place) >= kRoomsPerPlace)) {
        *refusal = "full";
        return nullptr;
    }
    RoomPtr room = std::make_shared<Room>();
    room->tokenHash = hash;
    room->adminsOnly = adminsOnly;
    if (owner) {
        room->owner = *owner;
        // The owner's account is derived from the key bytes, so the owner is an admin without
        // needing a grant.
        room->ownerAccount = SignInWords::nameOf(QByteArray::fromHex(owner->toLatin1()));
        room->admins.insert(room->ownerAccount);
    }
    room->place = place;
    _rooms.insert(key, room);
    if (!place.isEmpty())
        _roomCounts[place] += 1;
    return room;
}

void Rooms::_handHistory(const EndPtr &end, const QString &key, const QString &name, const QString &hash,
                         const Json &after)
{
    // What is handed over is counted as history and as the room's outgoing bytes, with 0 incoming.
    auto frames = _kept.forJoiner(key, hash, nowMs(), after);
    if (Traffic *t = _traffic()) {
        qint64 n = 0;
        for (const HeldPtr &h : frames)
            n += h->length();
        if (n > 0) {
            t->kind(TrafficKind::history, n);
            t->room(name, n, 0);
        }
    }
    _keeping.handOver(end->socket, frames, nullptr);
}

void Rooms::_tellCame(const RoomPtr &room, const QString &name, const QString &account, const QStringList &others)
{
    const Json came = {{"room", stelvane::toStd(name)}, {"came", stelvane::toStd(account)}};
    for (const QString &a : others)
        if (auto *s = room->socketsOf(a)) {
            // Loops over a copy, so a change to the live list while _tell runs cannot upset the
            // iteration. The same holds for the other copies taken before sending.
            const std::vector<EndPtr> copy = *s;
            for (const EndPtr &e : copy)
                _tell(e, came);
        }
}

void Rooms::_join(const EndPtr &end, const Json &message)
{
    const Json nameValue = message["join"];
    const Json token = message.value("token", Json());
    auto answerFail = [&](const char *err) {
        _tell(end, Json{{"room", nameValue}, {"ok", false}, {"err", err}});
    };
    if (!SignInWords::_hex(nameValue, 32) || !SignInWords::_hex(token, 64)) {
        answerFail("bad room");
        return;
    }
    const QString name = str(nameValue);
    const Json ro = message.contains("ro") && message["ro"].is_object() ? message["ro"] : Json();
    const bool anchored = ro.is_object();
    bool adminsOnly = false;
    QString owner;
    if (anchored && !anchorHolds(name, ro, adminsOnly, owner)) {
        answerFail("bad anchor");
        return;
    }
    const QString key = anchored ? QStringLiteral("ro:") + name : name;
    const QString otherKey = anchored ? name : QStringLiteral("ro:") + name;
    // One socket may not hold the plain and the anchored room of one name, because its frames and
    // leaves carry just the name and _keyIn has to pick one.
    if (end->rooms.contains(otherKey)) {
        answerFail("refused");
        return;
    }
    const QString hash = sha256::hexOf(sha256::sha256(QByteArray::fromStdString(token.get<std::string>())));
    // Joining a room again is still allowed at the limit, as it adds no key.
    if (!end->rooms.contains(key) && end->rooms.size() >= kRoomsPerSocket) {
        answerFail("full");
        return;
    }
    RoomPtr room = _rooms.value(key);
    if (!room) {
        const char *refusal = nullptr;
        room = _openRoom(end, key, hash, adminsOnly, anchored ? std::optional<QString>(owner) : std::nullopt, &refusal);
        if (!room) {
            answerFail(refusal);
            return;
        }
    }
    // The cap counts accounts, not sockets, and depends on who is joining. With 64 accounts
    // inside, a new account without greetsOne gets "full", while one that does greet, or a further
    // socket of a member, gets in.
    const size_t cap = end->greetsOne ? 500 : 64;
    const bool member = room->socketsOf(end->account) != nullptr;
    if (room->tokenHash != hash || room->adminsOnly != adminsOnly || (room->members.size() >= cap && !member)) {
        // "full" is said only to a joiner whose token and kind of room were right; the others hear
        // "refused" whether or not there was space.
        answerFail(room->tokenHash == hash && room->adminsOnly == adminsOnly ? "full" : "refused");
        if (room->members.empty())
            _roomGone(key);
        return;
    }
    if (room->adminsOnly) {
        // Grants are taken before the admin check, so a joiner can bring the very grant that lets
        // it in.
        _takeGrants(end, room, ro);
        if (!room->admins.contains(end->account)) {
            answerFail("admins only");
            // The room may have been opened just for this joiner. Left in the table it would be
            // empty and still count against the limits.
            if (room->members.empty())
                _roomGone(key);
            return;
        }
        // New grants may oust present members. If the last one goes, _leaveRoom ends the room and
        // takes it out of the table, so the same room, kept alive by this pointer, is put back
        // with its place count for the joiner.
        _onlyAdmins(key, room);
        if (!_rooms.contains(key)) {
            _rooms.insert(key, room);
            if (!room->place.isEmpty())
                _roomCounts[room->place] += 1;
        }
    }
    // Read before the joiner is added and without its own account, so both the member list in the
    // answer and the "came" notices concern other accounts.
    QStringList others = room->accounts();
    others.removeAll(end->account);
    bool first = false;
    auto *list = room->socketsOf(end->account);
    if (!list) {
        room->members.emplace_back(end->account, std::vector<EndPtr>{});
        list = &room->members.back().second;
    }
    if (list->empty())
        first = true;
    // A repeated join doesn't list the socket twice, but it is answered in full again, history
    // included.
    if (std::find(list->begin(), list->end(), end) == list->end())
        list->push_back(end);
    room->used = true;
    end->rooms.insert(key);
    // In an anchored room that is open to readers, this is where the grants are first read. It
    // precedes the answer so that "writer" or "reader" already reflects them.
    if (anchored)
        _takeGrants(end, room, ro);

    Json members = Json::array();
    for (const QString &a : others)
        members.push_back(stelvane::toStd(a));
    Json answer = {{"room", stelvane::toStd(name)}, {"ok", true}, {"members", members}};
    if (room->owner)
        answer["ro"] = room->admins.contains(end->account) ? "writer" : "reader";
    answer["at"] = nowMs();
    if (auto ice = _turn.serverFor(end->account, nowMs()))
        answer["ice"] = *ice;
    _tell(end, answer);

    // History follows the answer, and only when the kept hash is this joiner's. With nothing kept
    // there is no hash to match and nothing is handed over.
    if (_kept.hashOf(key) == hash)
        _handHistory(end, key, name, hash, message.value("after", Json()));
    // Told for the account's first socket only; a second device joining is not announced.
    if (first)
        _tellCame(room, name, end->account, others);
    // The same rooms that _looked lets lookers see.
    if (!room->owner || room->adminsOnly)
        _showLookers(name);
}

void Rooms::_leaveRoom(const EndPtr &end, const QString &key)
{
    // Dropped first, so the socket forgets the key even when the room has already gone.
    end->rooms.remove(key);
    RoomPtr room = _rooms.value(key);
    if (!room)
        return;
    auto *list = room->socketsOf(end->account);
    if (!list)
        return;
    auto pos = std::find(list->begin(), list->end(), end);
    if (pos == list->end())
        return;
    list->erase(pos);
    // The account is still present through another socket, so nobody is told and the member stays.
    if (!list->empty())
        return;
    room->removeAccount(end->account);
    const QString name = _nameOfKey(key);
    // With nobody left to tell, the room ends. Otherwise every remaining socket hears "went".
    if (room->members.empty()) {
        _roomGone(key);
    } else {
        const Json went = {{"room", stelvane::toStd(name)}, {"went", stelvane::toStd(end->account)}};
        const auto copy = room->members;
        for (const auto &[a, sockets] : copy)
            for (const EndPtr &e : sockets)
                _tell(e, went);
    }
    if (!room->owner || room->adminsOnly)
        _showLookers(name);
}

void Rooms::_onlyAdmins(const QString &key, const RoomPtr &room)
{
    if (!room->adminsOnly)
        return;
    const QString name = _nameOfKey(key);
    // _leaveRoom below erases from the live member list, so the sweep walks a copy. Ousting the
    // last member also ends the room, so callers must not assume it is still in the table.
    const auto copy = room->members;
    for (const auto &[a, sockets] : copy) {
        if (room->admins.contains(a))
            continue;
        for (const EndPtr &e : sockets) {
            _tell(e, Json{{"room", stelvane::toStd(name)}, {"out", "admins only"}});
            _leaveRoom(e, key);
        }
    }
}

void Rooms::outOf(const EndPtr &end)
{
    // _leaveRoom and _unlook remove from these very sets, hence the copies.
    const QSet<QString> rooms = end->rooms;
    for (const QString &key : rooms)
        _leaveRoom(end, key);
    const QSet<QString> looking = end->looking;
    for (const QString &name : looking)
        _unlook(end, name);
}

void Rooms::_look(const EndPtr &end, const Json &nameValue, const Json &token)
{
    if (!SignInWords::_hex(nameValue, 32) || !SignInWords::_hex(token, 64))
        return;
    const QString name = str(nameValue);
    if (end->looking.size() >= kLooksPerSocket && !end->looking.contains(name))
        return;
    const QString hash = sha256::hexOf(sha256::sha256(QByteArray::fromStdString(token.get<std::string>())));
    // This creates the entry when missing. It never stays empty, since the socket is added below
    // if it was not found.
    auto &lookers = _lookers[name];
    bool found = false;
    for (auto &[w, h] : lookers)
        if (w.lock() == end) {
            // Looking again replaces the token hash rather than adding a second entry.
            h = hash;
            found = true;
        }
    if (!found)
        lookers.emplace_back(end, hash);
    end->looking.insert(name);
    RoomPtr r = _looked(name);
    // With the wrong token the socket gets no answer but stays registered; _showLookers compares
    // its hash again at each change. With no such room, any token gets an empty list.
    if (r && r->tokenHash != hash)
        return;
    Json list = Json::array();
    if (r)
        for (const QString &a : r->accounts())
            list.push_back(stelvane::toStd(a));
    _tell(end, Json{{"room", stelvane::toStd(name)}, {"look", list}});
}

void Rooms::_unlook(const EndPtr &end, const QString &name)
{
    end->looking.remove(name);
    auto it = _lookers.find(name);
    if (it == _lookers.end())
        return;
    auto &v = it.value();
    // Entries whose socket no longer exists are swept out along with this one.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const auto &p) { auto e = p.first.lock(); return !e || e == end; }),
            v.end());
    if (v.empty())
        _lookers.erase(it);
}

void Rooms::_showLookers(const QString &name)
{
    auto it = _lookers.find(name);
    if (it == _lookers.end())
        return;
    RoomPtr r = _looked(name);
    Json list = Json::array();
    if (r)
        for (const QString &a : r->accounts())
            list.push_back(stelvane::toStd(a));
    const Json message = {{"room", stelvane::toStd(name)}, {"look", list}};
    const auto copy = it.value();
    for (const auto &[w, hash] : copy) {
        auto e = w.lock();
        // When the room is gone, every living looker gets the empty list, as there is no hash left
        // to compare. Otherwise only those with the room's token are told.
        if (e && (!r || hash == r->tokenHash))
            _tell(e, message);
    }
}

// Remembers a checked signature, or a checked set's digest, as the newest entry. _grants holds
// iterators into _grantOrder, which stay valid while other list nodes come and go, so both must be
// changed together.
void Rooms::_grantGood(const QString &key, const QString &value)
{
    if (auto it = _grants.find(key); it != _grants.end()) {
        _grantOrder.erase(it.value());
        _grants.erase(it);
    }
    _grantOrder.emplace_back(key, value);
    _grants.insert(key, std::prev(_grantOrder.end()));
    while (_grants.size() > kGrantsRemembered) {
        _grants.remove(_grantOrder.front().first);
        _grantOrder.pop_front();
    }
}

// Asks leave for n signature checks. The socket's allowance (5 a second, at most 400) and its
// place's (20 a second, at most 2000) must both cover n.
bool Rooms::_mayCheck(const EndPtr &end, int n)
{
    if (n == 0)
        return true;
    const qint64 t = nowMs();
    Allowance placeCopy;
    Allowance *place = nullptr;
    if (Places::_placeKnown(end->place)) {
        auto it = _checkAllowances.find(end->place);
        if (it == _checkAllowances.end())
            it = _checkAllowances.insert(end->place, Allowance{2000, t});
        placeCopy = it.value();
        // Past 20000 places, the full allowances are dropped. That can include this place's own
        // entry, and erasing invalidates iterators, so it is looked up again below and the copy
        // serves this call if it is gone.
        if (_checkAllowances.size() > 20000) {
            for (auto j = _checkAllowances.begin(); j != _checkAllowances.end();)
                j = j.value().full(t) ? _checkAllowances.erase(j) : std::next(j);
        }
        auto again = _checkAllowances.find(end->place);
        place = again != _checkAllowances.end() ? &again.value() : &placeCopy;
    }
    if (!end->allowance.has(n, t, 5, 400))
        return false;
    if (place && !place->has(n, t, 20, 2000))
        return false;
    // Tokens are taken only after both allowances agreed. For n = 3 with 400 at the socket but 2
    // at the place, the answer is no and neither pays.
    end->allowance.tokens -= n;
    if (place)
        place->tokens -= n;
    return true;
}

// Reads the owner's grants in one of two ways. Without a version ("gv" missing or below 1) each
// signed grant adds an admin; with one, a signed set newer than the room's replaces all admins.
void Rooms::_takeGrants(const EndPtr &end, const RoomPtr &room, const Json &source)
{
    if (!room->owner || !source.is_object())
        return;
    const QString owner = *room->owner;
    const QByteArray ownerKey = QByteArray::fromHex(owner.toLatin1());
    const Json gv = source.value("gv", Json());
    const qint64 v = gv.is_number_integer() ? gv.get<qint64>() : 0;
    std::vector<std::pair<QString, QString>> grants;
    int entries = 0;
    if (source.contains("g") && source["g"].is_object()) {
        for (auto it = source["g"].begin(); it != source["g"].end(); ++it) {
            // Entries are counted before their shape is checked. Past 200 the rest are ignored
            // when unversioned, while a versioned set is refused whole.
            ++entries;
            if (entries > kGrantEntries)
                continue;
            if (SignInWords::_hex(Json(it.key()), 32) && SignInWords::_hex(it.value(), 128))
                grants.emplace_back(stelvane::toQString(it.key()), str(it.value()));
        }
    }
    auto remembered = [&](const QString &a, const QString &sig) {
        auto it = _grants.find(owner + QLatin1Char('|') + a);
        return it != _grants.end() && it.value()->second == sig;
    };
    // Charges nothing itself, so the caller must pass _mayCheck first for each signature not yet
    // remembered.
    auto granted = [&](const QString &a, const QString &sig) {
        if (remembered(a, sig))
            return true;
        const QByteArray s = QByteArray::fromHex(sig.toLatin1());
        if (!P256::verify(ownerKey, grantMessage(owner, a), s))
            return false;
        _grantGood(owner + QLatin1Char('|') + a, sig);
        return true;
    };
    if (v < 1) {
        // Once a versioned set was taken, single grants no longer count; otherwise an old one
        // could bring back an admin the set had dropped.
        if (room->grantsVersion > 0)
            return;
        room->grantsVersion = 0;
        for (const auto &[a, sig] : grants) {
            if (room->admins.contains(a))
                continue;
            // When the allowance runs out the rest is skipped, but admins already added in this
            // loop stay.
            if (!remembered(a, sig) && !_mayCheck(end, 1))
                return;
            if (granted(a, sig))
                room->admins.insert(a);
        }
        return;
    }
    // The same or an older version changes nothing, so replaying an earlier set cannot undo a
    // newer one.
    if (room->grantsVersion >= v)
        return;
    const Json gs = source.value("gs", Json());
    if (!SignInWords::_hex(gs, 128) || entries > kGrantEntries)
        return;
    const QByteArray signedBytes = grantsMessage(owner, v, grants);
    const QString digest = sha256::hexOf(sha256::sha256(signedBytes));
    const QString setKey = owner + QLatin1Char('|') + QString::number(v) + QLatin1Char('|') + str(gs);
    auto setIt = _grants.find(setKey);
    // The digest must match too: the same version and signature sent with other entries is checked
    // afresh.
    const bool setRemembered = setIt != _grants.end() && setIt.value()->second == digest;
    // One check for the set and one for each grant not remembered: a new set of 5 grants with 3
    // remembered costs 3. It is paid at once, before any verification, so a set is not left half
    // checked for lack of allowance.
    int cost = setRemembered ? 0 : 1;
    for (const auto &[a, sig] : grants)
        if (!remembered(a, sig))
            ++cost;
    if (!_mayCheck(end, cost))
        return;
    if (!setRemembered) {
        if (!P256::verify(ownerKey, signedBytes, QByteArray::fromHex(gs.get<std::string>().c_str())))
            return;
        _grantGood(setKey, digest);
    }
    // Reached only with a good set signature, so a bad set leaves version and admins untouched.
    // The owner goes back in after the clear, and each grant still needs its own good signature to
    // count.
    room->grantsVersion = v;
    room->admins.clear();
    room->admins.insert(room->ownerAccount);
    for (const auto &[a, sig] : grants)
        if (granted(a, sig))
            room->admins.insert(a);
}

// bytes must not be empty, as the first byte is the kind. Frames from a socket not listed in the
// room are dropped without an answer.
void Rooms::frame(const EndPtr &end, const QByteArray &bytes)
{
    const int kind = uint8_t(bytes[0]);
    const QString name = hexIdAt(bytes, kRoomNameAt);
    const QString key = _keyIn(end, name);
    RoomPtr room = _rooms.value(key);
    if (!room)
        return;
    auto *mine = room->socketsOf(end->account);
    if (!mine || std::find(mine->begin(), mine->end(), end) == mine->end())
        return;
    // The sender's id comes from the signed-in account, not from the frame, so a member cannot
    // write under another's name.
    const QByteArray sender = QByteArray::fromHex(end->account.toLatin1());
    const bool restricted = room->owner && !room->admins.contains(end->account);

    qint64 sent = 0;
    // Skips only the sending socket; the account's other sockets get the frame as well. Each
    // delivery raises sent, which count() multiplies: 100 bytes to 3 sockets count as 300 out.
    auto sendTo = [&](const QString &account, const QByteArray &frame) {
        auto *list = room->socketsOf(account);
        if (!list)
            return;
        const std::vector<EndPtr> copy = *list;
        for (const EndPtr &e : copy)
            if (e != end && e->isOpen()) {
                e->socket->addBinary(frame);
                ++sent;
            }
    };
    auto count = [&](const QByteArray &frame) {
        if (Traffic *t = _traffic())
            t->room(name, frame.size() * sent, bytes.size());
    };

    if (kind == kMember) {
        const QString target = hexIdAt(bytes, kMemberAt);
        // In an anchored room a reader may write to an admin and an admin to anyone, but two
        // readers cannot reach each other.
        if (room->owner && !room->admins.contains(end->account) && !room->admins.contains(target))
            return;
        // Goes out as an ordinary room frame: the target's id is left out and the sender's put in.
        QByteArray frame = QByteArray(1, char(kRoom)) + bytes.mid(kRoomNameAt, kIdBytes) + sender + bytes.mid(kMemberPayloadAt);
        sendTo(target, frame);
        count(frame);
        return;
    }
    QByteArray frame = QByteArray(1, char(kind == kReaction ? kReaction : kRoom)) + bytes.mid(kRoomNameAt, kIdBytes) + sender
                     + bytes.mid(kRoomPayloadAt);
    // A reader may not add room messages to the history and is told so. Its reactions do pass, and
    // are kept.
    if (kind == kRoomKept && restricted) {
        _tell(end, Json{{"room", stelvane::toStd(name)}, {"ro", "refused"}});
        return;
    }
    // Kept under the room's token hash, which a later joiner's hash must match to be handed the
    // history.
    if (kind == kRoomKept || kind == kReaction)
        _kept.keep(key, room->tokenHash, Places::_placeNo(end->place), frame);
    const QStringList accounts = room->accounts();
    for (const QString &a : accounts) {
        // A reader's ordinary frame reaches admins only, whereas reactions go to all members.
        if (kind != kReaction && restricted && !room->admins.contains(a))
            continue;
        sendTo(a, frame);
    }
    count(frame);
}

} // namespace quorvel::relay
