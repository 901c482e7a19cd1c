/*
 * Carries messages straight between devices on one local network. While open, it sends beacons
 * whose marks can be recomputed by people who share a key with this device, and looks for known
 * people in the beacons it hears. A sighting leads through meet() and dial() to a three-message
 * handshake, which take() answers on the other side; adopt() then stores the link and listen()
 * reads it until it ends. start(), stop() and setAway() lead to settle(), which opens or shuts the
 * route. Each shut raises _gen, and handshakes compare it after a suspension to notice that their
 * opening is over.
 */
#include "quorvel_messaging/net/lan/lan_carrier.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel::lan {

using stelvane::crypto::NetCrypto;

namespace {

// Bounds the caller's bytes, before say() adds the 9-byte header, the seal and the leading type
// byte.
constexpr int kLanLongest = 61440;
// The limits below bound memory and key work when many devices, or one noisy address, send at
// once. Dials and knocks per address are counted over a sliding window of deadAfter; the pending
// and link limits count what is open at the moment.
constexpr int kMostDials = 4;
constexpr int kDialsPerAddress = 3;
constexpr int kKnocksPerAddress = 12;
constexpr int kPendingPerAddress = 4;
constexpr int kPendingUnsighted = 16;
constexpr int kLinksPerDevice = 2;
constexpr int kLinksPerPerson = 8;
constexpr int kMostLinks = 64;
constexpr int kMostNobody = 512;
constexpr int kDevicesPerPerson = 16;

quint32 readN32(const QByteArray &bytes, qsizetype at)
{
    // Big-endian: 00 00 01 02 gives 258. The caller has to check first that four bytes exist from
    // at on. The casts come before the shifts, since a byte promoted to int could overflow when
    // shifted by 24.
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

qint64 bucketGap(quint32 a, quint32 b)
{
    // Widened to signed 64 bits first: 5 and 7 give 2, where unsigned subtraction would wrap to
    // 4294967294.
    return qAbs(qint64(a) - qint64(b));
}

QByteArray runBytes(const QString &run)
{
    return QByteArray::fromHex(run.toLatin1());
}

// A handshake step that did not hold; the wire is closed, nothing is said.
class Refused : public std::exception {
public:
    const char *what() const noexcept override { return "refused"; }
};

void dropOlder(QList<qint64> &times, qint64 now, qint64 window)
{
    // A time exactly window old stays: with now 10000 and window 3000, 7000 is kept and 6999
    // dropped.
    times.removeIf([&](qint64 t) { return now - t > window; });
}

} // namespace

void LanBucket::fill(qint64 now)
{
    // rate is in tokens a second and e in milliseconds: at a rate of 10, 250 ms add 2.5 tokens,
    // capped at size. If the clock has stepped back, nothing is added and at stays, so refilling
    // resumes once the clock has passed it.
    const qint64 e = now - at;
    if (e > 0) {
        tokens = std::min(double(size), tokens + double(e) * rate / 1000.0);
        at = now;
    }
}

bool LanBucket::take(qint64 now)
{
    fill(now);
    if (tokens < 1)
        return false;
    tokens -= 1;
    return true;
}

bool LanBucket::full(qint64 now)
{
    fill(now);
    return tokens >= size;
}

LanLink::LanLink(QString id_, QString run_, WirePtr wire_, QByteArray sendKey_, QByteArray openKey_, qint64 now)
    : id(std::move(id_)), run(std::move(run_)), wire(std::move(wire_)), sendKey(std::move(sendKey_)),
      openKey(std::move(openKey_)), heardAt(now), saidAt(now), frameBudget(LanBucket::make(400, 200, now)),
      dataBudget(LanBucket::make(100, 10, now))
{
}

bool LanLink::say(quint8 kind, const QByteArray &payload, qint64 now)
{
    if (!open || !wire || wire->isClosed())
        return false;
    // The plain text is epoch (4 bytes), count (4), kind (1), then the payload from offset 9, the
    // layout listen() takes apart. The receiver accepts just the number it expects next, so frames
    // have to go out in the order they are numbered.
    QByteArray plain = LanWords::n32(sendEpoch) + LanWords::n32(sendCount);
    plain += char(kind);
    plain += payload;
    // When the count passes 4294967295 it returns to 0 and the epoch rises, so the pair does not
    // repeat under one key.
    if (++sendCount == 0)
        ++sendEpoch;
    wire->send(QByteArray(1, '\x04') + NetCrypto::seal(sendKey, plain));
    saidAt = now;
    return true;
}

LanCarrier::LanCarrier(std::unique_ptr<LanSockets> sockets, QString ownId, People people, LanPolicy policy,
                       QObject *parent)
    : Carrier(parent), _sockets(std::move(sockets)), _me(std::move(ownId)), _peopleOf(std::move(people)),
      _policy(policy), _random([](int n) { return NetCrypto::randomBytes(n); })
{
    const qint64 t = now();
    _beaconBudget = LanBucket::make(200, 100, t);
    _knownBudget = LanBucket::make(300, 300, t);
    _lookBudget = LanBucket::make(120, 10, t);
    _dialBudget = LanBucket::make(16, 0.25, t);
    auto &clock = stelvane::Clock::instance();
    _beatTimer = clock.createTimer(this);
    connect(_beatTimer, &stelvane::Timer::timeout, this, &LanCarrier::beat);
    _sweepTimer = clock.createTimer(this);
    connect(_sweepTimer, &stelvane::Timer::timeout, this, &LanCarrier::sweep);
    _retry = clock.createTimer(this);
    _retry->setSingleShot(true);
    connect(_retry, &stelvane::Timer::timeout, this, [this] {
        auto t = settle();
        Q_UNUSED(t);
    });
}

LanCarrier::~LanCarrier()
{
    // Closing a wire resumes its reader at once: the tables are emptied first
    // and the generation moves on, so the readers find nothing to act on.
    ++_gen;
    const auto links = std::move(_links);
    _links.clear();
    const auto pending = std::move(_pending);
    _pending.clear();
    for (const LinkPtr &link : links) {
        link->open = false;
        link->wire->close();
    }
    for (const auto &[w, entry] : pending)
        entry.first->close();
}

QString LanCarrier::about() const
{
    return QStringLiteral(
        "Straight between your devices and your friends' while they are on the same Wi-Fi or wired network as this "
        "one, with no server and no internet. Their devices learn this device's address on that network. The network "
        "sees that a copy of the app is here, never who you are or what is said.");
}

qint64 LanCarrier::now() const
{
    return stelvane::nowMs();
}

quint16 LanCarrier::doorPort() const
{
    return _door ? _door->port() : 0;
}

void LanCarrier::set(CarrierState state, std::optional<QString> problem)
{
    _problem = std::move(problem);
    setState(state);
}

void LanCarrier::bump()
{
    ++_changes;
    Q_EMIT changesChanged(_changes);
}

// ---- lifecycle

QCoro::Task<void> LanCarrier::start()
{
    _wanted = true;
    auto t = settle();
    co_await std::move(t);
}

QCoro::Task<void> LanCarrier::stop()
{
    _wanted = false;
    auto t = settle();
    co_await std::move(t);
}

QCoro::Task<void> LanCarrier::setAway(bool away)
{
    if (away == _away)
        co_return;
    _away = away;
    auto t = settle();
    co_await std::move(t);
}

QCoro::Task<void> LanCarrier::settle()
{
    QPointer<LanCarrier> self(this);
    // _wanted can hold while wanted() does not; the route is then shut but shown as connecting and
    // not as off. The guard is tested after the await because a slot reached from shut() may
    // delete the carrier.
    if (!wanted()) {
        auto t = shut();
        co_await std::move(t);
        if (!self)
            co_return;
        set(_wanted ? CarrierState::connecting : CarrierState::off, std::nullopt);
        co_return;
    }
    if (!_air && !_opening) {
        auto t = open();
        co_await std::move(t);
    }
}

QCoro::Task<void> LanCarrier::open()
{
    QPointer<LanCarrier> self(this);
    _opening = true;
    _retry->stop();
    set(CarrierState::connecting, std::nullopt);
    const int g = _gen;
    std::unique_ptr<LanDoor> door;
    std::unique_ptr<LanAir> air;
    try {
        // Each opening draws a fresh run. Other devices know this one by person and run together,
        // so after a reopening they see a new device and link again.
        _run = bytes(8);
        _noiseKey = bytes(32);
        _runHex = NetCrypto::hex(_run);
        _locals = _sockets->addresses();
        door = _sockets->door([self](WirePtr wire) {
            if (self)
                self->came(std::move(wire));
        });
        air = _sockets->air(
            [self](const QByteArray &datagram, const QString &from) {
                if (self)
                    self->heard(datagram, from);
            },
            [self, g] {
                // The generation this socket was made for goes with the call, so a late loss of an
                // earlier socket does not reopen the current one.
                if (self)
                    self->lostAir(g);
            });
    } catch (const std::exception &e) {
        // The door may have opened before the air failed, so it is closed here. The next attempt
        // comes after twice redialAfter, unless the route was shut or is no longer wanted.
        if (door) {
            door->close();
            door.release()->deleteLater();
        }
        _opening = false;
        if (wanted() && _gen == g) {
            set(CarrierState::down, QStringLiteral("The local network can't be used on this device now (") +
                                        stelvane::errorText(e) + QStringLiteral(")."));
            _retry->start(2 * _policy.redialAfter);
        } else {
            set(_wanted ? CarrierState::connecting : CarrierState::off, std::nullopt);
        }
        co_return;
    }
    _opening = false;
    if (wanted() && _gen == g) {
        _door = std::move(door);
        _air = std::move(air);
        const qint64 t = now();
        _openedAt = t;
        _beaconBudget = LanBucket::make(200, 100, t);
        _knownBudget = LanBucket::make(300, 300, t);
        _lookBudget = LanBucket::make(120, 10, t);
        _dialBudget = LanBucket::make(16, 0.25, t);
        set(CarrierState::up, std::nullopt);
        _beatTimer->start(_policy.beatEvery);
        _sweepTimer->start(_policy.sweepEvery);
        beat();
        co_return;
    }
    // Reached when the route was shut or stopped being wanted while the sockets were made. They
    // are not stored in the members at this point, so shut() could not close them. After a change
    // of generation settle() decides afresh.
    door->close();
    door.release()->deleteLater();
    air->close();
    air.release()->deleteLater();
    if (_gen != g) {
        auto t = settle();
        co_await std::move(t);
    }
}

QCoro::Task<void> LanCarrier::shut()
{
    // Raised before anything is closed: closing a wire can resume a coroutine at once, and it must
    // already see that its opening is over.
    ++_gen;
    _opening = false;
    _beatTimer->stop();
    _sweepTimer->stop();
    _retry->stop();
    for (auto &[d, timer] : _meeting) {
        timer->stop();
        timer->deleteLater();
    }
    _meeting.clear();
    LanAir *air = _air.release();
    LanDoor *door = _door.release();
    // A copy, because closeLink() erases from _links while this loop runs.
    const auto links = _links;
    for (const LinkPtr &link : links)
        closeLink(link);
    const auto pending = std::move(_pending);
    _pending.clear();
    for (const auto &[w, entry] : pending)
        entry.first->close();
    const bool hadSeen = !_seen.empty();
    _seen.clear();
    _nobody.clear();
    _nobodySet.clear();
    _failedAt.clear();
    _dialedAt.clear();
    _acceptedAt.clear();
    _fromAddress.clear();
    _fromPerson.clear();
    _locals.clear();
    // Closed here, deleted by the event loop: a shut may come from their own callbacks.
    if (air) {
        air->close();
        air->deleteLater();
    }
    if (door) {
        door->close();
        door->deleteLater();
    }
    if (hadSeen)
        bump();
    co_return;
}

QCoro::Task<void> LanCarrier::reopen()
{
    QPointer<LanCarrier> self(this);
    // Links, sightings and the run are given up here; settle() opens again just if the route is
    // still wanted by then.
    auto t = shut();
    co_await std::move(t);
    if (!self)
        co_return;
    auto s = settle();
    co_await std::move(s);
}

void LanCarrier::lostAir(int gen)
{
    if (gen != _gen || !isOpen())
        return;
    stelvane::devLog(u"lan", QStringLiteral("the beacon socket was lost; the local network reopens"));
    auto t = reopen();
    Q_UNUSED(t);
}

QCoro::Task<void> LanCarrier::setMode(QString mode)
{
    // A mode other than "invisible" counts as visible. A change while open reopens the route, so
    // existing links end and the next beacons carry a new run.
    const bool invisible = mode == QLatin1String("invisible");
    if (invisible == _invisible)
        co_return;
    _invisible = invisible;
    bump();
    if (isOpen() || _opening) {
        auto t = reopen();
        co_await std::move(t);
    }
}

void LanCarrier::refresh()
{
    QSet<QString> ids;
    for (const Peer &p : people())
        ids.insert(p.id);
    const auto links = _links;
    for (const LinkPtr &link : links) {
        if (!ids.contains(link->id))
            closeLink(link);
    }
    std::erase_if(_seen, [&](const auto &e) { return !ids.contains(e.second.id); });
    std::erase_if(_keys, [&](const auto &e) { return !ids.contains(e.first); });
    std::erase_if(_fromPerson, [&](const auto &e) { return !ids.contains(e.first); });
    // A beacon that named nobody may name a person added since, so these remembered answers no
    // longer hold.
    _nobody.clear();
    _nobodySet.clear();
    bump();
    beat();
}

QCoro::Task<void> LanCarrier::dispose()
{
    QPointer<LanCarrier> self(this);
    _wanted = false;
    auto t = shut();
    co_await std::move(t);
    if (self)
        set(CarrierState::off, std::nullopt);
}

// ---- people and addresses

std::vector<Peer> LanCarrier::everyone() const
{
    std::vector<Peer> out;
    if (!_peopleOf)
        return out;
    for (Peer &p : _peopleOf()) {
        if (p.hasKey() && p.id.size() == 32)
            out.push_back(std::move(p));
    }
    return out;
}

std::vector<Peer> LanCarrier::people() const
{
    std::vector<Peer> out = everyone();
    // Invisible leaves just the own id: this account's other devices are still marked, recognised
    // and linked, while friends are neither marked nor answered.
    if (_invisible)
        std::erase_if(out, [&](const Peer &p) { return p.id != _me; });
    return out;
}

std::optional<Peer> LanCarrier::person(const QString &id) const
{
    for (Peer &p : people()) {
        if (p.id == id)
            return std::move(p);
    }
    return std::nullopt;
}

std::optional<QByteArray> LanCarrier::lanKey(const Peer &peer)
{
    if (!peer.hasKey())
        return std::nullopt;
    auto it = _keys.find(peer.id);
    // The key is stored with the peer key it came from, so a changed peer key misses here and is
    // derived anew.
    if (it != _keys.end() && it->second.from == *peer.key)
        return it->second.key;
    const QByteArray key = LanWords::keyOf(*peer.key);
    _keys[peer.id] = Keyed{*peer.key, key};
    return key;
}

bool LanCarrier::allowed(const QString &address) const
{
    if (!_sockets->isLocal(address))
        return false;
    return std::any_of(_locals.begin(), _locals.end(),
                       [&](const QString &local) { return _sockets->sameNet(local, address); });
}

// ---- beacons

void LanCarrier::beat()
{
    if (!_air || !_door)
        return;
    const int g = _gen;
    _locals = _sockets->addresses();
    if (_locals.isEmpty()) {
        set(CarrierState::down,
            QStringLiteral("This device is on no Wi-Fi or wired network of the kind this route uses now."));
        return;
    }
    const quint32 bucket = LanWords::bucketOf(now());
    // Sized by everyone() and not by people(), so turning invisible does not change the number of
    // marks asked for.
    const int size = LanBeacon::sizeFor(int(everyone().size()));
    std::vector<Peer> marked = people();
    if (marked.size() > size_t(LanBeacon::kMostMarks)) {
        std::vector<Peer> sorted = marked;
        std::sort(sorted.begin(), sorted.end(), [](const Peer &a, const Peer &b) { return a.id < b.id; });
        // Each bucket starts kMostMarks further along the sorted list and wraps round, so people
        // take turns. With M marks and M + 1 people, bucket 0 covers places 0 to M - 1, and bucket
        // 1 covers place M and then 0 to M - 2. The product is 64 bits wide because a 32-bit one
        // could overflow.
        const size_t start = size_t((quint64(bucket) * LanBeacon::kMostMarks) % sorted.size());
        marked.clear();
        for (int i = 0; i < LanBeacon::kMostMarks; ++i)
            marked.push_back(sorted[(start + size_t(i)) % sorted.size()]);
    }
    const quint16 port = _door->port();
    bool said = false;
    // A copy, since a loss of the air reported during say() leads to shut(), which clears _locals;
    // the test after each say() leaves the loop in that case.
    const QStringList locals = _locals;
    for (const QString &local : locals) {
        QList<QByteArray> marks;
        for (const Peer &p : marked) {
            const auto key = lanKey(p);
            if (!key)
                continue;
            // A mark is tied to the address it leaves from, so each local address gets its own
            // beacon. The receiver repeats this call in senderOf() with the same values: the
            // sender's address, id, run and port, and its own id last.
            if (auto m = LanWords::mark(*key, local, bucket, _me, _run, port, p.id))
                marks << *m;
        }
        // Noise fills the beacon up to size, and the sort below mixes it with the real marks, so
        // neither count nor position tells how many people are marked.
        for (quint32 index = 0; marks.size() < size; ++index)
            marks << LanWords::noise(_noiseKey, local, bucket, index);
        std::sort(marks.begin(), marks.end(), [](const QByteArray &a, const QByteArray &b) { return byBytes(a, b) < 0; });
        const LanBeacon beacon{_run, port, bucket, marks};
        said = _air->say(local, beacon.encode()) || said;
        if (_gen != g || !_air)
            return;
    }
    if (said || !_links.empty())
        set(CarrierState::up, std::nullopt);
    else
        set(CarrierState::down, QStringLiteral("Nothing can be said on the local network now: this device is on none, "
                                               "or its system settings keep Stelvane off the local network."));
}

// A beacon from a run already seen at this address: true when its marks name one of the known.
bool LanCarrier::matchedKnown(const QStringList &known, const LanBeacon &beacon, const QString &from, qint64 t)
{
    bool matched = false;
    for (const QString &d : known) {
        auto it = _seen.find(d);
        if (it == _seen.end())
            continue;
        const auto p = person(it->second.id);
        const auto key = p ? lanKey(*p) : std::nullopt;
        if (!key)
            continue;
        // Run and address already match a sighting, but both can be copied from the network.
        // Without a fitting mark, a foreign beacon could renew the sighting or change its port.
        const auto m = LanWords::mark(*key, from, beacon.bucket, it->second.id, beacon.run, beacon.port, _me);
        if (m && beacon.marks.contains(*m)) {
            it->second.port = beacon.port;
            it->second.at = t;
            matched = true;
            const Seen s = it->second;
            meet(s.id, s.run);
        }
    }
    return matched;
}

// The person a beacon's marks name, among those not known at this address yet.
std::optional<Peer> LanCarrier::senderOf(const LanBeacon &beacon, const QString &from, const QSet<QString> &knownIds)
{
    std::optional<Peer> sender;
    for (const Peer &p : people()) {
        if (knownIds.contains(p.id))
            continue;
        const auto key = lanKey(p);
        if (!key)
            continue;
        const auto m = LanWords::mark(*key, from, beacon.bucket, p.id, beacon.run, beacon.port, _me);
        if (m && beacon.marks.contains(*m)) {
            sender = p;
            break;
        }
    }
    return sender;
}

// A new device of the person: the oldest of their devices without a link
// make room, so that no person holds more than kDevicesPerPerson.
void LanCarrier::makeRoomFor(const QString &id)
{
    std::vector<std::pair<qint64, QString>> unlinked;
    // c ends as the number of devices beyond 15, which leaves one of the 16 places for the
    // newcomer: 16 devices give -15 + 16 = 1, so the oldest unlinked one goes, while 15 give 0 and
    // none goes. Linked devices are counted but not removed.
    int c = -(kDevicesPerPerson - 1);
    for (const auto &[key, s] : _seen) {
        if (s.id != id)
            continue;
        ++c;
        if (!linkTo(s.id, s.run))
            unlinked.emplace_back(s.at, key);
    }
    std::sort(unlinked.begin(), unlinked.end());
    for (const auto &[at, key] : unlinked) {
        if (c <= 0)
            break;
        _seen.erase(key);
        if (auto m = _meeting.find(key); m != _meeting.end()) {
            m->second->stop();
            m->second->deleteLater();
            _meeting.erase(m);
        }
        --c;
    }
}

void LanCarrier::heard(const QByteArray &bytes, const QString &from)
{
    if (!isOpen() || !allowed(from))
        return;
    const qint64 t = now();
    // The checks run from cheap to costly: the run alone is read first, then a budget is spent,
    // then the beacon is decoded, and the search through people's keys comes last. An own beacon
    // that comes back is recognised by its run.
    const auto run = LanBeacon::runOf(bytes);
    if (!run || *run == _runHex)
        return;
    QStringList known;
    QSet<QString> knownIds;
    for (const auto &[d, s] : _seen) {
        if (s.run == *run && s.address == from) {
            known << d;
            knownIds.insert(s.id);
        }
    }
    const quint32 nowBucket = LanWords::bucketOf(t);
    std::optional<LanBeacon> beacon;
    if (!known.isEmpty()) {
        // Devices already sighted at this address draw on their own budget, so a flood of unknown
        // beacons does not make their sightings go stale. A beacon that fails the match goes on as
        // an unknown one and pays again below.
        if (!_knownBudget.take(t)) {
            ++_beaconsDropped;
            return;
        }
        beacon = LanBeacon::decode(bytes);
        if (!beacon || bucketGap(beacon->bucket, nowBucket) > 1)
            return;
        if (matchedKnown(known, *beacon, from, t))
            return;
    }
    if (!_beaconBudget.take(t)) {
        ++_beaconsDropped;
        return;
    }
    if (!beacon) {
        beacon = LanBeacon::decode(bytes);
        if (!beacon || bucketGap(beacon->bucket, nowBucket) >= 2)
            return;
    }
    const QString k = *run + QLatin1Char(':') + QString::number(beacon->bucket) + QLatin1Char(':') +
                      QString::number(beacon->port) + QLatin1Char(':') + from;
    // A beacon may repeat within its bucket, and one already found to name nobody costs no further
    // key search. Bucket, port and address are part of k because the marks depend on them.
    if (_nobodySet.contains(k))
        return;
    auto fromIt = _fromAddress.find(from);
    if (fromIt == _fromAddress.end())
        fromIt = _fromAddress.emplace(from, LanBucket::make(6, 0.1, t)).first;
    // Spent before the shared look budget, so that one busy address runs dry by itself before it
    // uses up the searches left for others.
    if (!fromIt->second.take(t))
        return;
    if (!_lookBudget.take(t))
        return;
    const std::optional<Peer> sender = senderOf(*beacon, from, knownIds);
    if (!sender) {
        _nobody << k;
        _nobodySet.insert(k);
        while (_nobody.size() > kMostNobody)
            _nobodySet.remove(_nobody.takeFirst());
        return;
    }
    const QString d = keyOf(sender->id, *run);
    auto it = _seen.find(d);
    // The same person and run heard from another address: the first address holds while it is
    // fresh or linked, so a beacon repeated from elsewhere can't redirect the dials.
    if (it != _seen.end() && it->second.address != from) {
        if (t - it->second.at <= _policy.seenFor || linkTo(sender->id, *run))
            return;
    } else if (it == _seen.end()) {
        makeRoomFor(sender->id);
    }
    _seen[d] = Seen{sender->id, *run, from, beacon->port, t};
    bump();
    meet(sender->id, *run);
}

// ---- links

void LanCarrier::meet(const QString &id, const QString &run)
{
    const QString d = keyOf(id, run);
    if (linkTo(id, run) || _dialing.count(d) || _meeting.count(d))
        return;
    // Both devices tend to see each other, so the one with the smaller run dials at once and the
    // other waits meetAfter, which avoids double links: "1a" dials "9f" immediately, while "9f"
    // dials just if no link stands when its timer fires.
    if (_runHex < run) {
        auto t = dial(id, run);
        Q_UNUSED(t);
        return;
    }
    stelvane::Timer *timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &stelvane::Timer::timeout, this, [this, timer, d, id, run] {
        auto it = _meeting.find(d);
        if (it != _meeting.end() && it->second == timer)
            _meeting.erase(it);
        timer->deleteLater();
        if (isOpen() && !linkTo(id, run)) {
            auto t = dial(id, run);
            Q_UNUSED(t);
        }
    });
    _meeting[d] = timer;
    timer->start(_policy.meetAfter);
}

QCoro::Task<bool> LanCarrier::dial(QString id, QString run)
{
    QPointer<LanCarrier> self(this);
    const QString d = keyOf(id, run);
    // A second call for the same device waits for the first dial and shares its result, so send()
    // and meet() do not open two wires.
    if (auto it = _dialing.find(d); it != _dialing.end()) {
        auto waiting = stelvane::outcome<bool>(it->second);
        const bool linked = co_await std::move(waiting);
        co_return linked;
    }
    if (linkTo(id, run))
        co_return true;
    const auto seenIt = _seen.find(d);
    const qint64 t = now();
    if (seenIt == _seen.end() || !isOpen() || int(_dialing.size()) >= kMostDials)
        co_return false;
    // A device that failed is left alone for redialAfter; adopt() erases this record, so a link
    // that comes in from the other side lifts the pause early.
    if (auto f = _failedAt.find(d); f != _failedAt.end() && t - f->second < _policy.redialAfter)
        co_return false;
    const Seen seen = seenIt->second;
    QList<qint64> &times = _dialedAt[seen.address];
    dropOlder(times, t, _policy.deadAfter);
    if (times.size() >= kDialsPerAddress || !allowed(seen.address) || !_dialBudget.take(t))
        co_return false;
    times << t;
    auto pending = std::make_shared<stelvane::Pending<bool>>();
    _dialing[d] = pending;
    auto connecting = connectTo(seen, d);
    const bool linked = co_await std::move(connecting);
    // Completed even if the carrier is gone, or calls waiting on this dial would not resume.
    pending->complete(linked);
    if (self) {
        auto it = _dialing.find(d);
        if (it != _dialing.end() && it->second == pending)
            _dialing.erase(it);
    }
    co_return linked;
}

QCoro::Task<bool> LanCarrier::connectTo(Seen seen, QString device)
{
    QPointer<LanCarrier> self(this);
    const int g = _gen;
    WirePtr wire;
    // Called after each wait of the handshake: meanwhile the carrier may have been deleted or
    // shut, or the person removed, and the handshake must then end instead of going on with an old
    // key.
    auto keyNow = [&]() -> QByteArray {
        if (!self || _gen != g || !isOpen())
            throw Refused();
        const auto p = person(seen.id);
        const auto key = p ? lanKey(*p) : std::nullopt;
        if (!key)
            throw Refused();
        return *key;
    };
    try {
        auto dialling = _sockets->dial(seen.address, seen.port, _policy.dialTimeout);
        wire = co_await std::move(dialling);
        if (!self) {
            wire->close();
            co_return false;
        }
        // Listed while the handshake lasts, so that shut() can close the wire and count it among
        // the pending ones.
        _pending[wire.get()] = {wire, seen.address};
        QByteArray key = keyNow();
        const QByteArray theirRun = runBytes(seen.run);
        const QByteArray nonce = bytes(16);
        const quint32 bucket = LanWords::bucketOf(now());
        // 45 bytes in all: type 1, run 8, nonce 16, bucket 4, tag 16. take() cuts at offsets 1, 9,
        // 25 and 29, so both ends must change together.
        QByteArray knock(1, '\x01');
        knock += _run + nonce + LanWords::n32(bucket);
        knock += LanWords::knock(key, bucket, _run, _me, theirRun, nonce, seen.id);
        wire->send(knock);
        auto reading = wire->next(_policy.answerWait);
        const auto answer = co_await std::move(reading);
        // 49 bytes: the type, 16 of the other side's nonce and 32 of its proof. The proof is made
        // over a transcript with both nonces, so an answer recorded from an earlier handshake does
        // not fit.
        if (!answer || answer->size() != 49 || answer->at(0) != 2)
            throw Refused();
        key = keyNow();
        const QByteArray transcript = LanWords::transcript(_me, seen.id, _run, theirRun, nonce, answer->mid(1, 16));
        if (!LanWords::sameBytes(answer->mid(17, 32), LanWords::proof(key, transcript, false)))
            throw Refused();
        wire->send(QByteArray(1, '\x03') + LanWords::proof(key, transcript, true));
        dropPending(wire);
        // The last argument tells the direction: the dialler seals with true and opens with false,
        // and take() has them the other way round. If both sides used the same order, neither
        // could open the other's frames.
        auto link = std::make_shared<LanLink>(seen.id, seen.run, wire, LanWords::sealKey(key, transcript, true),
                                              LanWords::sealKey(key, transcript, false), now());
        if (!adopt(link))
            co_return false;
        auto listening = listen(link);
        Q_UNUSED(listening);
        co_return true;
    } catch (const Refused &) {
        stelvane::devLog(u"lan", QStringLiteral("a device on the local network did not complete the handshake"));
    } catch (const std::exception &e) {
        stelvane::devLog(u"lan", QStringLiteral("a dial on the local network failed: %1").arg(stelvane::errorText(e)));
    }
    if (self) {
        if (_gen == g)
            _failedAt[device] = now();
        if (wire)
            dropPending(wire);
    }
    if (wire)
        wire->close();
    co_return false;
}

LinkPtr LanCarrier::linkTo(const QString &id, const QString &run) const
{
    // Searched from the end, where adopt() appends: of two links to one device the newer is found.
    for (auto it = _links.rbegin(); it != _links.rend(); ++it) {
        if ((*it)->open && (*it)->id == id && (*it)->run == run)
            return *it;
    }
    return nullptr;
}

std::vector<LinkPtr> LanCarrier::linksOf(const QString &id) const
{
    std::vector<LinkPtr> out;
    QHash<QString, size_t> place;
    for (const LinkPtr &link : _links) {
        if (!link->open || link->id != id)
            continue;
        // A newer link takes the place of the older one, so each run appears once and a message is
        // not sent twice to one device.
        if (auto it = place.constFind(link->run); it != place.constEnd()) {
            out[*it] = link;
        } else {
            place.insert(link->run, out.size());
            out.push_back(link);
        }
    }
    return out;
}

bool LanCarrier::adopt(const LinkPtr &link)
{
    auto oldestOf = [&](auto same) -> std::pair<int, LinkPtr> {
        int count = 0;
        LinkPtr oldest;
        for (const LinkPtr &l : _links) {
            if (l->open && same(*l)) {
                ++count;
                if (!oldest)
                    oldest = l;
            }
        }
        return {count, oldest};
    };
    const auto sameDevice = [&](const LanLink &l) { return l.id == link->id && l.run == link->run; };
    const auto samePerson = [&](const LanLink &l) { return l.id == link->id; };
    // Room is made before the new link is added: with 2 links to the device the older is closed,
    // and the newcomer makes it 2 again. The limit of 8 for each person works the same way.
    for (auto [n, oldest] = oldestOf(sameDevice); n >= kLinksPerDevice; std::tie(n, oldest) = oldestOf(sameDevice))
        closeLink(oldest);
    for (auto [n, oldest] = oldestOf(samePerson); n >= kLinksPerPerson; std::tie(n, oldest) = oldestOf(samePerson))
        closeLink(oldest);
    // At the overall limit, links of other people are not closed to make room; the newcomer is
    // turned away.
    if (_links.size() >= size_t(kMostLinks)) {
        link->open = false;
        link->wire->close();
        return false;
    }
    _links.push_back(link);
    _failedAt.erase(keyOf(link->id, link->run));
    if (isOpen() && state() == CarrierState::down)
        set(CarrierState::up, std::nullopt);
    bump();
    return true;
}

QCoro::Task<void> LanCarrier::listen(LinkPtr link)
{
    QPointer<LanCarrier> self(this);
    const WirePtr wire = link->wire;
    while (link->open) {
        auto reading = wire->next(0);
        const auto frame = co_await std::move(reading);
        if (!self)
            co_return;
        if (!frame || !link->open)
            break;
        const qint64 t = now();
        // Too many frames end the link, whereas a data overrun below loses one message. This frame
        // has not been opened or counted yet, so skipping it would leave the numbers out of step.
        if (!link->frameBudget.take(t)) {
            ++_framesDropped;
            break;
        }
        if (frame->isEmpty() || frame->at(0) != 4)
            break;
        const auto plain = NetCrypto::open(link->openKey, frame->mid(1));
        if (!plain || plain->size() < 9)
            break;
        // The numbers must be exactly the next ones, so a repeated, missing or reordered frame
        // ends the link.
        if (readN32(*plain, 0) != link->openEpoch || readN32(*plain, 4) != link->openCount)
            break;
        if (++link->openCount == 0)
            ++link->openEpoch;
        // A frame that opened and fits counts as a sign of life, a keepalive of kind 0 included;
        // the steps below are for kind 1 alone.
        link->heardAt = t;
        if (plain->at(8) != 1)
            continue;
        auto personIt = _fromPerson.find(link->id);
        if (personIt == _fromPerson.end())
            personIt = _fromPerson.emplace(link->id, LanBucket::make(150, 15, t)).first;
        // Both budgets must allow the message, one for this link and one for the person across all
        // links, so opening more links does not raise the person's rate. The count has already
        // moved on, so dropping the message keeps the link in step.
        if (!link->dataBudget.take(t) || !personIt->second.take(t)) {
            ++_framesDropped;
            continue;
        }
        Arrived a;
        a.via = id();
        a.bytes = plain->mid(9);
        a.link = link;
        a.from = link->id;
        Q_EMIT arrived(a);
        if (!self)
            co_return;
    }
    closeLink(link);
}

void LanCarrier::closeLink(const LinkPtr &link)
{
    // The link may already be removed, as when listen() ends after shut(); then the wire is closed
    // again but no change is announced. open is cleared before the wire closes, because its reader
    // can resume at once and must find it false.
    const auto it = std::find(_links.begin(), _links.end(), link);
    const bool was = it != _links.end();
    if (was)
        _links.erase(it);
    link->open = false;
    link->wire->close();
    if (was)
        bump();
}

void LanCarrier::dropPending(const WirePtr &wire)
{
    _pending.erase(wire.get());
}

void LanCarrier::came(WirePtr wire)
{
    auto t = take(std::move(wire));
    Q_UNUSED(t);
}

QCoro::Task<void> LanCarrier::take(WirePtr wire)
{
    QPointer<LanCarrier> self(this);
    const int g = _gen;
    const qint64 t = now();
    const QString from = wire->address();
    if (!isOpen() || !allowed(from)) {
        wire->close();
        co_return;
    }
    // Admission, before any key work.
    QList<qint64> &times = _acceptedAt[from];
    dropOlder(times, t, _policy.deadAfter);
    int fromHere = 0;
    int unsighted = 0;
    auto sighted = [&](const QString &address, bool fresh) {
        return std::any_of(_seen.begin(), _seen.end(), [&](const auto &e) {
            return e.second.address == address && (!fresh || t - e.second.at <= _policy.seenFor);
        });
    };
    for (const auto &[w, entry] : _pending) {
        if (entry.second == from)
            ++fromHere;
        if (!sighted(entry.second, false))
            ++unsighted;
    }
    // Waiting wires are limited by address, and those from addresses without a sighting also share
    // 16 places. An address sighted within seenFor is exempt from the shared limit, so strangers
    // can't crowd it out.
    if (times.size() >= kKnocksPerAddress || fromHere >= kPendingPerAddress ||
        (!sighted(from, true) && unsighted >= kPendingUnsighted)) {
        if (times.isEmpty())
            _acceptedAt.erase(from);
        wire->close();
        co_return;
    }
    times << t;
    _pending[wire.get()] = {wire, from};
    try {
        auto knocking = wire->next(_policy.knockWait);
        const auto knock = co_await std::move(knocking);
        if (!self)
            co_return;
        if (!knock || _gen != g || !isOpen() || knock->size() != 45 || knock->at(0) != 1)
            throw Refused();
        const QByteArray dialRun = knock->mid(1, 8);
        const QByteArray dialNonce = knock->mid(9, 16);
        const quint32 bucket = readN32(*knock, 25);
        const QByteArray tag = knock->mid(29, 16);
        if (NetCrypto::hex(dialRun) == _runHex || bucketGap(bucket, LanWords::bucketOf(now())) > 1)
            throw Refused();
        std::optional<Peer> dialler;
        QByteArray key;
        // The knock does not say who is calling. The caller is the person whose key and id
        // reproduce the tag, so people are tried one by one until a tag fits.
        for (const Peer &p : people()) {
            const auto k = lanKey(p);
            if (k && LanWords::sameBytes(LanWords::knock(*k, bucket, dialRun, p.id, _run, dialNonce, _me), tag)) {
                dialler = p;
                key = *k;
                break;
            }
        }
        if (!dialler)
            throw Refused();
        const QByteArray nonce = bytes(16);
        const QByteArray transcript = LanWords::transcript(dialler->id, _me, dialRun, _run, dialNonce, nonce);
        wire->send(QByteArray(1, '\x02') + nonce + LanWords::proof(key, transcript, false));
        auto confirming = wire->next(_policy.answerWait);
        const auto confirm = co_await std::move(confirming);
        if (!self)
            co_return;
        // person() is asked again, since the caller may have been removed, or the mode turned
        // invisible, during the wait.
        if (!confirm || _gen != g || !isOpen() || !person(dialler->id) || confirm->size() != 33 ||
            confirm->at(0) != 3 || !LanWords::sameBytes(confirm->mid(1), LanWords::proof(key, transcript, true)))
            throw Refused();
        dropPending(wire);
        auto link = std::make_shared<LanLink>(dialler->id, NetCrypto::hex(dialRun), wire,
                                              LanWords::sealKey(key, transcript, false),
                                              LanWords::sealKey(key, transcript, true), now());
        if (!adopt(link))
            co_return;
        auto listening = listen(link);
        Q_UNUSED(listening);
        co_return;
    } catch (const Refused &) {
        stelvane::devLog(u"lan", QStringLiteral("an incoming handshake on the local network was refused"));
    } catch (const std::exception &) {
        stelvane::logCaught(u"lan", QStringLiteral("an incoming handshake on the local network failed"));
    }
    if (self)
        dropPending(wire);
    wire->close();
}

// ---- sending

QCoro::Task<Handed> LanCarrier::send(Peer peer, QByteArray bytes)
{
    if (bytes.size() > kLanLongest)
        throw CarrierError(QStringLiteral("too long for the local network"));
    if (!isOpen())
        throw CarrierError(QStringLiteral("the local network route is not running"));
    QPointer<LanCarrier> self(this);
    auto links = linksOf(peer.id);
    if (links.empty()) {
        QStringList runs;
        for (const auto &[d, s] : _seen) {
            if (s.id == peer.id)
                runs << s.run;
        }
        if (runs.isEmpty())
            throw CarrierError(QStringLiteral("they are not on this network now"));
        std::vector<QCoro::Task<bool>> dials;
        // QCoro tasks start when called, so the dials run side by side and the loop below gathers
        // them. Their results are ignored, as linksOf() shows afterwards which links stand.
        for (const QString &run : runs)
            dials.push_back(dial(peer.id, run));
        for (auto &d : dials)
            co_await std::move(d);
        if (!self)
            throw CarrierError(QStringLiteral("the local network route is not running"));
        links = linksOf(peer.id);
        if (links.empty())
            throw CarrierError(QStringLiteral("their device on this network could not be linked with"));
    }
    co_return put(links, bytes);
}

QCoro::Task<Handed> LanCarrier::sendLinked(Peer peer, QByteArray bytes)
{
    if (bytes.size() > kLanLongest)
        throw CarrierError(QStringLiteral("too long for the local network"));
    const auto links = linksOf(peer.id);
    if (links.empty())
        throw CarrierError(QStringLiteral("no link to them is open on this network"));
    co_return put(links, bytes);
}

QCoro::Task<Handed> LanCarrier::sendOn(Peer peer, std::shared_ptr<CarrierLink> link, QByteArray bytes)
{
    if (bytes.size() > kLanLongest)
        throw CarrierError(QStringLiteral("too long for the local network"));
    auto mine = std::dynamic_pointer_cast<LanLink>(link);
    // A link that is closed, belongs to another person or is not in _links falls back to the open
    // links of this peer, without dialling.
    if (mine && mine->open && mine->id == peer.id && std::find(_links.begin(), _links.end(), mine) != _links.end())
        co_return put({mine}, bytes);
    auto t = sendLinked(std::move(peer), std::move(bytes));
    co_return co_await std::move(t);
}

Handed LanCarrier::put(const std::vector<LinkPtr> &links, const QByteArray &bytes)
{
    const qint64 t = now();
    bool took = false;
    // say() stands first, so each link is tried even after one has succeeded; a single success is
    // enough. No confirmation from the other device is awaited.
    for (const LinkPtr &link : links)
        took = link->say(1, bytes, t) || took;
    if (!took)
        throw CarrierError(QStringLiteral("no link on this network took it"));
    return Handed::passed;
}

// ---- queries and upkeep

bool LanCarrier::reaches(const Peer &peer) const
{
    if (!isOpen())
        return false;
    if (linked(peer))
        return true;
    const qint64 t = now();
    return std::any_of(_seen.begin(), _seen.end(), [&](const auto &e) {
        return e.second.id == peer.id && t - e.second.at <= _policy.seenFor;
    });
}

bool LanCarrier::linked(const Peer &peer) const
{
    return std::any_of(_links.begin(), _links.end(), [&](const LinkPtr &l) { return l->open && l->id == peer.id; });
}

bool LanCarrier::linkedToSomeone() const
{
    return std::any_of(_links.begin(), _links.end(), [&](const LinkPtr &l) { return l->open && l->id != _me; });
}

int LanCarrier::seen() const
{
    // A device can be both sighted and linked, so the keys go into a set: 3 sighted and 2 linked,
    // with one in both, give 4.
    QSet<QString> devices;
    for (const auto &[d, s] : _seen)
        devices.insert(d);
    for (const LinkPtr &l : _links)
        devices.insert(keyOf(l->id, l->run));
    return int(devices.size());
}

QList<LanLinked> LanCarrier::links() const
{
    QList<LanLinked> out;
    QHash<QString, qsizetype> place;
    for (const LinkPtr &l : _links) {
        const QString d = keyOf(l->id, l->run);
        const LanLinked entry{l->id, l->wire->address()};
        if (auto it = place.constFind(d); it != place.constEnd()) {
            out[*it] = entry;
        } else {
            place.insert(d, out.size());
            out << entry;
        }
    }
    return out;
}

QSet<QString> LanCarrier::linkedAccounts() const
{
    QSet<QString> ids;
    for (const LinkPtr &l : _links)
        ids.insert(l->id);
    return ids;
}

void LanCarrier::sweep()
{
    const qint64 t = now();
    const size_t sightings = _seen.size();
    const auto links = _links;
    for (const LinkPtr &link : links) {
        // Silence for longer than deadAfter closes the link. Otherwise an empty frame of kind 0
        // goes out if nothing was said for keepAliveAfter; say() renews saidAt, so messages make
        // keepalives unnecessary.
        if (t - link->heardAt > _policy.deadAfter)
            closeLink(link);
        else if (t - link->saidAt > _policy.keepAliveAfter)
            link->say(0, {}, t);
    }
    std::erase_if(_seen, [&](const auto &e) {
        return t - e.second.at > _policy.seenFor && !linkTo(e.second.id, e.second.run);
    });
    std::erase_if(_failedAt, [&](const auto &e) { return t - e.second > _policy.redialAfter; });
    for (auto *table : {&_acceptedAt, &_dialedAt}) {
        for (auto &[address, times] : *table)
            dropOlder(times, t, _policy.deadAfter);
        std::erase_if(*table, [](const auto &e) { return e.second.isEmpty(); });
    }
    // A full bucket holds no record of recent spending, so the address can be forgotten until it
    // is heard again.
    for (auto it = _fromAddress.begin(); it != _fromAddress.end();)
        it = it->second.full(t) ? _fromAddress.erase(it) : std::next(it);
    if (_seen.size() != sightings)
        bump();
    // With nothing linked and no dial under way, a reopening cuts nobody off, and it brings new
    // sockets, a new run and an empty table of sightings.
    if (isOpen() && _links.empty() && _dialing.empty() && t - _openedAt > _policy.reopenEvery) {
        auto r = reopen();
        Q_UNUSED(r);
    }
}

} // namespace quorvel::lan
