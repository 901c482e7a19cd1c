/*
 * Lets the devices of one account reach each other through a room on the relay server. OwnRoom
 * derives the room's names from a key, joins through the HubCarrier and follows its signals; two
 * OwnRoute carriers expose it to the switchboard, "own" for kept messages and "own-live" for
 * passing ones. Outgoing bytes go from sendToOwn through the switchboard to a route and then to
 * put, which frames them with the device's name; incoming packets are unframed, noted in the list
 * of heard devices and emitted as arrived. State flows through restate, which reports up only once
 * the room itself is joined.
 */
#include "quorvel_messaging/net/own_room.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QStringDecoder>
#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

// ---- the routes ----

OwnRoute::OwnRoute(OwnRoom *room, QString id, bool kept) : Carrier(room), _room(room), _id(std::move(id)), _kept(kept)
{
}

QString OwnRoute::about() const
{
    return QStringLiteral("Through a server on the internet. Works between any two networks; the server sees who "
                          "talks to whom, never what is said.");
}

std::optional<QString> OwnRoute::problem() const
{
    // The room has no error of its own to show; the carrier's last one stands for it.
    return _room && _room->carrier() ? _room->carrier()->lastError() : std::nullopt;
}

// The room's lifetime is the room's own: the switchboard starting or
// stopping its carriers leaves it as it is.
QCoro::Task<void> OwnRoute::start()
{
    co_return;
}

QCoro::Task<void> OwnRoute::stop()
{
    co_return;
}

bool OwnRoute::reaches(const Peer &peer) const
{
    // The one peer reached is the account itself. The empty check keeps a room without a signer
    // from matching a peer with an empty id.
    return _room && !_room->me().isEmpty() && peer.id == _room->me();
}

QCoro::Task<Handed> OwnRoute::send(Peer peer, QByteArray bytes)
{
    // This also proves that the room still exists, since reaches is false once it is gone; the
    // call through the pointer below relies on it.
    if (!reaches(peer))
        throw CarrierError(QStringLiteral("not in that room"));
    QPointer<OwnRoom> room = _room;
    auto t = room->put(std::move(bytes), _kept);
    co_return co_await std::move(t);
}

QCoro::Task<Handed> OwnRoute::sendQuiet(Peer peer, QByteArray bytes)
{
    if (!reaches(peer))
        throw CarrierError(QStringLiteral("not in that room"));
    QPointer<OwnRoom> room = _room;
    // Quiet sends are not kept, even on the "own" route, so they end as passed and skip the wait
    // for the relay.
    auto t = room->put(std::move(bytes), false);
    co_return co_await std::move(t);
}

// ---- names and frames ----

OwnRoom::Names OwnRoom::namesOf(const QByteArray &key, const QByteArray &owner)
{
    // The base is the first 16 bytes of a hash as 32 hex digits; the room name hashes those raw
    // bytes with the owner's public key and keeps 8 bytes, 16 digits. The token is a separate full
    // hash of the key. Devices must derive the same values to meet, so changing a label or a
    // length here splits them into different rooms.
    Names n;
    n.base = NetCrypto::hex(NetCrypto::sha256(QByteArrayLiteral("stelvane own devices room v1") + key)).left(32);
    n.room = NetCrypto::hex(
        NetCrypto::sha256(QByteArrayLiteral("quorvel-adm|") + QByteArray::fromHex(n.base.toLatin1()) + owner).left(16));
    n.token = NetCrypto::hex(NetCrypto::sha256(QByteArrayLiteral("stelvane own devices token v1") + key));
    return n;
}

QByteArray OwnRoom::frame(const QString &device, const QByteArray &payload)
{
    // Layout: the byte 1, one byte with the length of the device name in UTF-8, the name, then the
    // payload. Device "ab" with payload "xyz" gives 01 02 61 62 78 79 7a. The single length byte
    // is why named() limits the name.
    const QByteArray id = device.toUtf8();
    QByteArray out;
    out.reserve(2 + id.size() + payload.size());
    out.append(char(1));
    out.append(char(quint8(id.size())));
    out.append(id);
    out.append(payload);
    return out;
}

std::optional<OwnRoom::Unframed> OwnRoom::unframe(const QByteArray &bytes)
{
    if (bytes.size() < 3 || quint8(bytes[0]) != 1)
        return std::nullopt;
    const int n = quint8(bytes[1]);
    // The name must be non-empty, within the limit and followed by at least one payload byte. In
    // the seven-byte example n is 2 and 4 < 7 passes; with the payload cut off, 4 >= 4 is refused.
    if (n < 1 || n > kLongestDevice || n + 2 >= bytes.size())
        return std::nullopt;
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    const QString device = decode(bytes.mid(2, n));
    // A name that is not valid UTF-8 would otherwise be altered in decoding and count as another
    // device.
    if (decode.hasError())
        return std::nullopt;
    return Unframed{device, bytes.mid(2 + n)};
}

// ---- the room ----

struct OwnRoom::Keeping : stelvane::Pending<Delivery> {};

OwnRoom::OwnRoom(SettleWait settled, HubCarrier *carrier, QByteArray key, Recall recall, Remember remember,
                 QString device, QObject *parent)
    : QObject(parent), _carrier(carrier), _device(std::move(device)), _mineKey(std::move(key)),
      _recall(std::move(recall)), _remember(std::move(remember)), _settled(std::move(settled))
{
    // The owner's public key is part of the room name, so the same key under another account leads
    // to another room.
    const QByteArray owner = carrier && carrier->signer() ? carrier->signer()->publicKey() : QByteArray();
    _names = namesOf(_mineKey, owner);
    _kept = new OwnRoute(this, QStringLiteral("own"), true);
    _live = new OwnRoute(this, QStringLiteral("own-live"), false);
    // Packets from the room surface on the live route alone; wiring both routes would deliver each
    // one twice.
    connect(this, &OwnRoom::arrived, _live, &Carrier::arrived);
    // Has to come after the names are set, because the storage key contains the room name.
    readHeard();
}

OwnRoom::~OwnRoom()
{
    for (auto &c : _subs)
        QObject::disconnect(c);
}

HubCarrier *OwnRoom::carrier() const
{
    return _carrier.data();
}

QString OwnRoom::me() const
{
    return _carrier && _carrier->signer() ? _carrier->signer()->id() : QString();
}

bool OwnRoom::isFor(const HubCarrier *carrier, const QByteArray &key) const
{
    // A null carrier never matches, not even when the room's own carrier is already gone.
    return carrier && carrier == _carrier.data() && key == _mineKey;
}

bool OwnRoom::named() const
{
    // Counted in UTF-8 bytes and not in characters, as frame() writes it. start() does nothing for
    // a name outside the range.
    const qsizetype n = _device.toUtf8().size();
    return n >= 1 && n <= kLongestDevice;
}

QString OwnRoom::keeper() const
{
    if (!_carrier)
        return QString();
    return official_relays::roomsKeptAt(_carrier->url(), _carrier->roomsKeeper());
}

bool OwnRoom::apart() const
{
    // True when the relay names itself as the keeper of its rooms. put() then refuses kept
    // messages but still sends live ones.
    return _carrier && _carrier->roomsKeeper() && *_carrier->roomsKeeper() == _carrier->url();
}

QString OwnRoom::atKey() const
{
    // The stored point belongs to one device, one keeper and one room. With another keeper a
    // different key is read, so a point from one is not used with the other.
    return QStringLiteral("own_room_at|") + _device + QLatin1Char('|') + keeper() + QLatin1Char('|') + _names.room;
}

QString OwnRoom::heardKey() const
{
    return QStringLiteral("own_room_heard|") + _names.room;
}

qint64 OwnRoom::after() const
{
    bool ok = false;
    const qint64 at = _recall ? _recall(atKey()).toLongLong(&ok) : 0;
    // Goes back 5000 from the stored point, so the stretch just before it is asked for again:
    // 12000 gives 7000. Nothing stored, unreadable text or a value up to 5000 gives 0.
    return ok && at > 5000 ? at - 5000 : 0;
}

void OwnRoom::start()
{
    if (_started || _disposed || !named() || !_carrier)
        return;
    // Set before the signals are connected and the room joined, since the handlers and restate()
    // look at it. A second start would otherwise connect everything twice.
    _started = true;
    _subs.push_back(connect(_carrier, &HubCarrier::roomPacket, this, &OwnRoom::packet));
    _subs.push_back(connect(_carrier, &HubCarrier::roomEvent, this, &OwnRoom::event));
    _subs.push_back(connect(_carrier, &Carrier::stateChanged, this, &OwnRoom::hubChanged));
    join();
    restate();
}

void OwnRoom::join()
{
    if (!_carrier)
        return;
    Json owned = Json::object();
    owned["base"] = stelvane::toStd(_names.base);
    owned["owner"] = stelvane::toStd(NetCrypto::hex(_carrier->signer()->publicKey()));
    owned["only"] = true;
    QPointer<OwnRoom> self(this);
    // Handed over as a function, so the stored point is read when it is called and not when the
    // join is set up. The weak pointer lets it outlive the room.
    auto after = [self] { return self ? self->after() : qint64(0); };
    auto settled = [self](std::optional<qint64> at) {
        if (self)
            self->settledAt(at);
    };
    // The answer does not matter: the carrier joins again after every sign-in.
    auto joining = [](QPointer<HubCarrier> carrier, QString room, QString token, std::function<qint64()> after,
                      Json owned, std::function<void(std::optional<qint64>)> settled) -> QCoro::Task<void> {
        if (!carrier)
            co_return;
        try {
            auto t = carrier->join(std::move(room), std::move(token), std::move(after), std::move(owned),
                                   std::move(settled));
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"own", QStringLiteral("the own-devices room was not joined yet: %1")
                                         .arg(stelvane::errorText(e)));
        }
    };
    auto t = joining(_carrier, _names.room, _names.token, std::move(after), std::move(owned), std::move(settled));
    Q_UNUSED(t);
}

void OwnRoom::settledAt(std::optional<qint64> at)
{
    if (!at)
        return;
    // The key is built now, before the wait in storeSettle: the keeper may change in the meantime,
    // and the point must be filed under the one it came from.
    auto t = storeSettle(atKey(), *at);
    Q_UNUSED(t);
}

QCoro::Task<void> OwnRoom::storeSettle(QString key, qint64 at)
{
    QPointer<OwnRoom> self(this);
    try {
        // The point is stored only after this wait has succeeded. If it fails, the old point stays
        // and a later join asks from there again, so nothing is skipped.
        if (_settled) {
            auto waiting = _settled();
            co_await std::move(waiting);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"own", QStringLiteral("the own-devices room did not settle: %1").arg(stelvane::errorText(e)));
        if (self)
            self->_settling = false;
        co_return;
    }
    // The room may have been destroyed during the wait, so members are off limits until this check
    // has passed.
    if (!self)
        co_return;
    _settling = false;
    if (!_disposed && _remember)
        _remember(key, QString::number(at));
}

void OwnRoom::hubChanged()
{
    if (!_carrier)
        return;
    if (_carrier->state() == CarrierState::up) {
        _settling = true;
        // Queued so that the other handlers of this state change run first. By then things may
        // have moved on, hence the full set of conditions again; it joins only if the carrier does
        // not already have the room.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_started && !_disposed && _carrier && _carrier->state() == CarrierState::up &&
                    !_carrier->joins(_names.room))
                    join();
            },
            Qt::QueuedConnection);
    } else {
        // Losing the connection ends membership at once, without waiting for a room event.
        _in = false;
        _settling = false;
    }
    restate();
}

void OwnRoom::event(const RoomEvent &e)
{
    if (e.room != _names.room)
        return;
    if (e.members) {
        // A member list means the room was entered, but it counts only while the carrier is up and
        // still has the room, so a late one cannot mark a room that was left as joined.
        _in = _carrier && _carrier->state() == CarrierState::up && _carrier->joins(_names.room);
    } else if (e.dropped || e.out) {
        _in = false;
    } else {
        return;
    }
    restate();
}

void OwnRoom::packet(const RoomPacket &p)
{
    // Only packets sent under the account's own id are taken; another member's are dropped before
    // their frame is read.
    if (_disposed || p.room != _names.room || p.from != me())
        return;
    const auto framed = unframe(p.bytes);
    // The room can hand back what this device sent. Its own name in the frame marks such a packet,
    // and it must not be listed as a sibling.
    if (!framed || framed->device == _device)
        return;
    hear(framed->device);
    Arrived a;
    a.via = QStringLiteral("own-live");
    a.bytes = framed->payload;
    a.from = me();
    a.device = framed->device;
    Q_EMIT arrived(a);
}

void OwnRoom::hear(const QString &device)
{
    const qint64 now = stelvane::Clock::instance().nowMs();
    // Old entries go before the lookup, so a device silent for longer than kHeardForMs counts as
    // new and is announced again.
    forget();
    auto it = std::find_if(_heardAt.begin(), _heardAt.end(), [&](const auto &e) { return e.first == device; });
    const bool was = it != _heardAt.end();
    if (was)
        _heardAt.erase(it);
    // Erasing and appending keeps the list ordered from the longest silent to the latest heard.
    // forget() relies on that order when it drops from the front.
    _heardAt.emplace_back(device, now);
    forget();
    // Limits writes to storage: a known device heard again within kTellEveryMs changes the list in
    // memory only. The stored time may lag behind by that much, but the next write carries the
    // whole list.
    if (was && _toldAt.contains(device) && now - _toldAt.value(device) < kTellEveryMs)
        return;
    _toldAt[device] = now;
    Json map = Json::object();
    for (const auto &[d, at] : _heardAt)
        map[stelvane::toStd(d)] = at;
    if (_remember)
        _remember(heardKey(), QString::fromStdString(map.dump()));
    if (!was)
        Q_EMIT firstHeard(device);
}

void OwnRoom::forget()
{
    const qint64 now = stelvane::Clock::instance().nowMs();
    std::erase_if(_heardAt, [now](const auto &e) { return now - e.second > kHeardForMs; });
    while (_heardAt.size() > size_t(kMostHeard))
        _heardAt.erase(_heardAt.begin());
    // Told times are dropped along with their devices, so a device that comes back is stored right
    // away and the map does not grow without end.
    for (auto it = _toldAt.begin(); it != _toldAt.end();) {
        const QString d = it.key();
        const bool still = std::any_of(_heardAt.begin(), _heardAt.end(), [&](const auto &e) { return e.first == d; });
        it = still ? std::next(it) : _toldAt.erase(it);
    }
}

void OwnRoom::readHeard()
{
    const QString text = _recall ? _recall(heardKey()) : QString();
    if (!text.isEmpty()) {
        // Parsing with exceptions off yields a discarded value for broken text; it is not an
        // object, so the list simply starts empty.
        const Json j = Json::parse(text.toStdString(), nullptr, false);
        if (j.is_object()) {
            std::vector<std::pair<QString, qint64>> got;
            for (auto it = j.begin(); it != j.end(); ++it) {
                const QString d = QString::fromStdString(it.key());
                if (it.value().is_number_integer() && d != _device)
                    got.emplace_back(d, it.value().get<qint64>());
            }
            // A JSON object comes back in the order of its keys, so the order by time has to be
            // restored for forget().
            std::stable_sort(got.begin(), got.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
            for (const auto &[d, at] : got) {
                _heardAt.emplace_back(d, at);
                // Treated as already stored at that time, so hearing a device soon after a restart
                // does not cause another write.
                _toldAt[d] = at;
            }
        }
    }
    forget();
}

bool OwnRoom::siblings()
{
    return !heard().empty();
}

std::vector<std::pair<QString, qint64>> OwnRoom::heard()
{
    // Drops lapsed devices first, so siblings() turns false once the last one has been silent too
    // long, even if no packet arrives.
    forget();
    return _heardAt;
}

void OwnRoom::restate()
{
    CarrierState next = CarrierState::off;
    if (_started && !_disposed && _carrier) {
        next = _carrier->state();
        // A connected carrier is not enough: until the room is entered, the state is connecting.
        if (next == CarrierState::up && !_in)
            next = CarrierState::connecting;
    }
    // The routes are told each time, also when the room's own state is unchanged; the signal below
    // is for changes only.
    _kept->follow(next);
    _live->follow(next);
    if (next == _state)
        return;
    _state = next;
    Q_EMIT stateChanged(next);
}

bool OwnRoom::coming() const
{
    return _started && !_disposed && !_in && _carrier && _carrier->state() == CarrierState::up &&
           _carrier->joins(_names.room);
}

QCoro::Task<bool> OwnRoom::whenIn()
{
    // Returns at once when already in, or when no join is under way that could be waited for.
    if (_in || !coming())
        co_return _in;
    QPointer<OwnRoom> self(this);
    auto ended = std::make_shared<stelvane::Pending<bool>>();
    const auto watching = connect(this, &OwnRoom::stateChanged, this, [this, ended] {
        // Fires on any end of the joining, whether the room was entered, the connection lost or
        // the room disposed. The value only ends the wait; the answer is _in, read afterwards.
        if (!coming())
            ended->complete(true);
    });
    // Bounds the wait by joinWaitMs, so a join that gets no reply cannot hold a message back for
    // good.
    stelvane::Clock::instance().singleShot(joinWaitMs, this, [ended] { ended->complete(false); });
    auto waiting = stelvane::outcome<bool>(ended);
    co_await std::move(waiting);
    if (!self)
        co_return false;
    QObject::disconnect(watching);
    co_return _in;
}

QCoro::Task<void> OwnRoom::runKept(std::shared_ptr<Keeping> keeping, std::function<QCoro::Task<Delivery>()> send)
{
    try {
        auto t = send();
        Delivery d = co_await std::move(t);
        keeping->complete(std::move(d));
    } catch (...) {
        // A failure is passed on like a result, so every caller waiting on this id is released and
        // sees the same error.
        keeping->fail(std::current_exception());
    }
}

QCoro::Task<Delivery> OwnRoom::keepOnce(QString id, std::function<QCoro::Task<Delivery>()> send)
{
    // A message already held is not sent again; the caller gets a delivery that looks like the
    // first one's.
    if (std::find(_keptIds.begin(), _keptIds.end(), id) != _keptIds.end()) {
        Delivery d;
        d.id = id;
        d.via = QStringLiteral("own");
        d.handed = Handed::held;
        d.notes << QStringLiteral("own");
        co_return d;
    }
    QPointer<OwnRoom> self(this);
    std::shared_ptr<Keeping> keeping = _keeping.value(id);
    const bool mine = !keeping;
    if (mine) {
        keeping = std::make_shared<Keeping>();
        // Entered before the send starts, because the task runs at once: a second call with the
        // same id then waits on this entry. Two overlapping calls for "m1" make one send and get
        // the same delivery.
        _keeping.insert(id, keeping);
        auto running = runKept(keeping, std::move(send));
        Q_UNUSED(running);
    }
    std::exception_ptr error;
    Delivery d;
    try {
        auto waiting = stelvane::outcome<Delivery>(std::static_pointer_cast<stelvane::Pending<Delivery>>(keeping));
        d = co_await std::move(waiting);
    } catch (...) {
        error = std::current_exception();
    }
    if (mine && self) {
        if (_keeping.value(id) == keeping)
            _keeping.remove(id);
        // Only a message the room really holds is remembered. After a failure or a mere pass the
        // id stays free, and a later call sends it again.
        if (!error && d.via == QStringLiteral("own") && d.handed == Handed::held &&
            std::find(_keptIds.begin(), _keptIds.end(), id) == _keptIds.end()) {
            _keptIds.push_back(id);
            // The oldest ids are forgotten beyond kMostKept, and such a message would be sent anew
            // if it came back.
            while (_keptIds.size() > size_t(kMostKept))
                _keptIds.erase(_keptIds.begin());
        }
    }
    if (error)
        std::rethrow_exception(error);
    co_return d;
}

QCoro::Task<Handed> OwnRoom::put(QByteArray payload, bool keep)
{
    QPointer<HubCarrier> carrier = _carrier;
    if (!carrier || carrier->state() != CarrierState::up)
        throw CarrierError(QStringLiteral("not connected to the relay server"));
    // Being connected does not mean being in the room. Kept messages also need a relay that does
    // not keep its rooms apart, see apart().
    if (!_in || (keep && apart()))
        throw CarrierError(QStringLiteral("not in that room"));
    carrier->sendRoom(_names.room, frame(_device, payload), keep);
    if (!keep)
        co_return Handed::passed;
    // sendRoom gives nothing back here, so held is claimed only once the relay has answered a
    // probe made after it. Without an answer within keptWaitMs the send fails, although the frame
    // was handed over.
    auto probing = carrier->alive(keptWaitMs, true);
    const bool alive = co_await std::move(probing);
    if (!alive)
        throw CarrierError(QStringLiteral("the relay server did not answer"));
    co_return Handed::held;
}

QCoro::Task<void> OwnRoom::dispose()
{
    if (_disposed)
        co_return;
    // Set before anything else, so a queued join from hubChanged() and late packets find the room
    // closed. It is never cleared, and start() refuses from then on.
    _disposed = true;
    for (auto &c : _subs)
        QObject::disconnect(c);
    _subs.clear();
    if (_started && _carrier && _carrier->joins(_names.room))
        _carrier->leave(_names.room);
    _in = false;
    restate();
}

// ---- sending to the account's own devices ----

namespace own_room {

namespace {

Delivery unsent(const QString &id, QStringList notes)
{
    Delivery d;
    d.id = id;
    // The empty via is what marks a message as not delivered; the notes say why.
    d.notes = std::move(notes);
    return d;
}

// A relay-held delivery means the relay holds it for the account, not that
// the siblings have it: they collect it in the room.
Delivery onlyRelay(Delivery d, bool siblingsOnly)
{
    // Lowers held to passed when the message is meant for siblings. An acknowledged delivery stays
    // as it is, and so does one that went nowhere.
    if (!siblingsOnly || !d.via || d.acked || d.handed != Handed::held)
        return d;
    d.handed = Handed::passed;
    return d;
}

QCoro::Task<Delivery> byRoom(QPointer<Switchboard> sb, QPointer<OwnRoom> room, Peer me, Envelope envelope,
                             QString route)
{
    try {
        if (room) {
            auto joined = room->whenIn();
            // The answer is not looked at: if the room was not entered, put() throws when the
            // route is used and the reason ends up in the notes.
            co_await std::move(joined);
        }
        if (!sb)
            throw CarrierError(QStringLiteral("the routes are not set up"));
        SendOptions options;
        options.only = QSet<QString>{route};
        auto t = sb->send(std::move(me), envelope, std::move(options));
        Delivery d = co_await std::move(t);
        co_return d;
    } catch (const std::exception &e) {
        // Errors become an unsent delivery with a note such as "own-live: not in that room", so
        // sendToOwn can weigh the room's result against the relay's instead of failing.
        co_return unsent(envelope.id(), {route + QStringLiteral(": ") + stelvane::errorText(e)});
    }
}

} // namespace

QCoro::Task<Delivery> sendToOwn(QPointer<Switchboard> sb, Peer me, Envelope envelope, bool hubOnly,
                                QPointer<OwnRoom> room, bool relay, QString word)
{
    const QString id = envelope.id();
    // Kept messages go to the room once a sibling has been heard; "mine-here" goes there even
    // before that.
    const bool siblingsOnly = word == QLatin1String("kept") && room &&
                              (room->siblings() || envelope.kind() == QLatin1String("mine-here"));
    std::optional<QCoro::Task<Delivery>> roomPart;
    if (room && (room->in() || room->coming())) {
        if (word == QLatin1String("live")) {
            roomPart = byRoom(sb, room, me, envelope, QStringLiteral("own-live"));
        } else if (word == QLatin1String("kept") && siblingsOnly) {
            // A plain lambda that starts byRoom and is no coroutine itself, so its captures are
            // copied into byRoom's parameters and need not outlive the call. keepOnce may also
            // never call it.
            auto send = [sb, room, me, envelope]() { return byRoom(sb, room, me, envelope, QStringLiteral("own")); };
            // The room's task starts here and runs alongside the relay's send below; it is awaited
            // later.
            roomPart = room->keepOnce(id, std::move(send));
        }
    }
    if (!relay) {
        if (!roomPart)
            co_return unsent(id, {QStringLiteral("not in the account's own room")});
        Delivery d = co_await std::move(*roomPart);
        co_return d;
    }
    if (!sb)
        co_return unsent(id, {QStringLiteral("the routes are not set up")});
    SendOptions options;
    // The room's routes are left out of this set, so the relay's send cannot put the same message
    // into the room a second time.
    options.only = hubOnly ? QSet<QString>{QStringLiteral("hub")}
                           : QSet<QString>{QStringLiteral("hub"), QStringLiteral("p2p"), QStringLiteral("lan")};
    std::optional<Delivery> byRelay;
    std::exception_ptr failed;
    try {
        auto t = sb->send(me, envelope, std::move(options));
        byRelay = co_await std::move(t);
    } catch (...) {
        // Held back and not thrown yet, because the message may still get through by the room.
        failed = std::current_exception();
    }
    if (!roomPart) {
        if (failed)
            std::rethrow_exception(failed);
        co_return onlyRelay(*byRelay, siblingsOnly);
    }
    Delivery inRoom = co_await std::move(*roomPart);
    if (failed) {
        // The relay's error counts only if the room did not deliver either.
        if (!inRoom.via)
            std::rethrow_exception(failed);
        co_return inRoom;
    }
    const bool roomHeld = inRoom.via && inRoom.handed == Handed::held;
    if (byRelay->via) {
        // The relay's delivery is returned unchanged if it was acknowledged, or if both hold the
        // message: held is then true for the siblings as well, through the room.
        if (byRelay->acked || (roomHeld && byRelay->handed == Handed::held))
            co_return *byRelay;
        // Relay held but room not: the result drops to passed. Relay merely passed but room held:
        // the room's delivery, the stronger one, is returned below.
        if (!roomHeld)
            co_return onlyRelay(*byRelay, siblingsOnly);
        co_return inRoom;
    }
    if (!inRoom.via)
        co_return unsent(id, byRelay->notes + inRoom.notes);
    co_return inRoom;
}

} // namespace own_room

} // namespace quorvel
