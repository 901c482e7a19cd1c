/*
 * Gives a relay its lasting identity towards other relays and keeps its links, peers and waiting
 * work from going stale. The constructor loads or makes the P-256 key, start() sets a one-second
 * timer, tick() then walks hellos, links, peers and expiring records in a fixed order, and stop()
 * closes what is open and saves the book. Work waits on a peer (queue, asks) or on a link
 * (inFlight, asked), with separate timeouts. Closing a socket or answering a request can change
 * these tables, so loops that do so walk copies. With federation off, no key is loaded and start()
 * does nothing.
 */
#include "quorvel_relay/federation/federation.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/federation/circle_grants.h"
#include "quorvel_relay/federation/public_store.h"
#include "quorvel_relay/federation/relay_key_file.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"
#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/p256.h"
#include "stelvane_base/secret_bytes.h"
#include "stelvane_base/secret_json.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>

namespace quorvel::relay::fed {

using stelvane::Json;
using stelvane::nowMs;

namespace {

void note(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

} // namespace

bool FedConfig::isRelayHost(const QString &text)
{
    // Each dot-separated label has 1 to 63 characters and neither starts nor ends with a hyphen.
    // Upper case fails, so callers lower-case first, as hubAt() does. The \z anchor refuses a
    // trailing newline, which a plain $ would let through.
    static const QRegularExpression host(QStringLiteral(
        "^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*(:[0-9]{1,5})?\\z"));
    return host.match(text).hasMatch();
}

bool FedConfig::isRelayName(const QString &text)
{
    return stelvane::isLowerHex(text, 32);
}

// A window starts at the first take after the last one ended, not on a clock boundary. A refused
// take uses nothing up: with a limit of 10 and 8 used, taking 3 fails and leaves 8, and taking 2
// then succeeds.
bool Count::take(qint64 now, qint64 window, qint64 limit, qint64 by)
{
    if (over(now, window)) {
        since = now;
        used = 0;
    }
    if (used + by > limit)
        return false;
    used += by;
    return true;
}

bool Meter::over(qint64 now) const
{
    // Every counter must have run out, since _sweep() deletes the whole meter on this word.
    // Dropping it while the day's byte count still ran would hand that relay a fresh allowance. A
    // counter that was never used counts as over.
    return frames.over(now, 60000) && bytes.over(now, 86400000) && lookups.over(now, 3600000)
        && records.over(now, 60000) && spare.over(now, 60000);
}

bool Sender::over(qint64 now) const
{
    return frames.over(now, 60000) && bytes.over(now, 86400000) && newRelays.over(now, 3600000);
}

void Out::tell(std::optional<bool> answer, const QString &err)
{
    if (told)
        return;
    // Set before the callback runs, so a nested call finds the frame already told. The first
    // answer wins: a later tell() is silently ignored.
    told = true;
    if (done) {
        // The callback may queue more; it runs once, on a copy.
        auto d = done;
        d(answer, err);
    }
}

void Ask::answer(const Json &value)
{
    if (answered)
        return;
    // Marked first, as in Out::tell(), so a late reply and a timeout can't both reach the asker.
    answered = true;
    if (reply) {
        auto r = reply;
        r(value);
    }
}

void Link::add(const QByteArray &bytes) const
{
    // A closed or destroyed socket drops the bytes without a word; the sender learns of it from
    // the link's timeouts, not from here.
    if (isOpen())
        socket->addBinary(bytes);
}

void Link::addText(const QString &text) const
{
    if (isOpen())
        socket->addText(text);
}

void Link::wireText(const Json &object)
{
    if (isOpen())
        socket->addText(QString::fromUtf8(stelvane::dumpJson(object)));
}

Federation::Federation(FedConfig config, std::optional<QString> folder, Dial dial, std::shared_ptr<HomeBook> book,
                       QObject *parent)
    : QObject(parent), _config(std::move(config)), _folder(std::move(folder)), _dial(std::move(dial)),
      _book(std::move(book)), _dialGuard(_config.dialRules)
{
    if (!_book)
        _book = std::make_shared<HomeBook>(std::nullopt);
    // The system generator is used because these bytes become the private scalar. This must be set
    // before _loadKey(), which may draw from it; a later setRandom() does not change a key already
    // made.
    _random = [](int n) {
        QByteArray out(n, '\0');
        for (int i = 0; i < n; ++i)
            out[i] = char(QRandomGenerator::system()->bounded(256));
        return out;
    };
    if (!_dial)
        _dial = [this](QString address) { return _dialGuard.dial(std::move(address), this); };
    // An off relay keeps an empty scalar, key and id, so card() and signReached() test isOff()
    // before they use them.
    if (isOff())
        return;
    _loadKey();
    _book->load();
    if (!_config.grantsFile.isEmpty()) {
        _circleGrants = std::make_unique<CircleGrantsFile>(_config.grantsFile);
        _circleGrants->reload();
    }
    if (_sharesPublic())
        _publicStore = std::make_unique<PublicStore>(
            _config.publicBytes, _folder ? std::optional<QString>(*_folder + QStringLiteral("/public")) : std::nullopt);
}

Federation::~Federation()
{
    // The relay core may be gone already: nothing is told to it from here.
    _core = {};
    // A live timer means start() ran without a matching stop(), so links are still to be closed
    // and the book saved.
    if (!_stopped && _tickTimer)
        stop();
    stelvane::wipe(_scalar);
}

QByteArray Federation::_randomBytes(int n) const
{
    return _random(n);
}

QByteArray Federation::_freshScalar() const
{
    // Not every 32-byte value is a valid P-256 scalar. One that scalarOf() refuses is thrown away
    // and new bytes are drawn, and the raw draw is wiped either way.
    for (;;) {
        QByteArray v = _randomBytes(32);
        std::optional<QByteArray> scalar = stelvane::p256::scalarOf(v);
        stelvane::wipe(v);
        if (scalar)
            return std::move(*scalar);
    }
}

QByteArray Federation::_sign(const QByteArray &message) const
{
    return P256::sign(_scalar, message);
}

void Federation::_loadKey()
{
    // Every copy of the key made here is wiped before it is let go: the
    // file's bytes and parsed text (by readRelayScalar), and the hex
    // written out.
    const std::optional<QString> file =
        _folder ? std::optional<QString>(*_folder + QStringLiteral("/relay-key.json")) : std::nullopt;
    if (file && QFile::exists(*file)) {
        if (std::optional<QByteArray> scalar = readRelayScalar(*file))
            _scalar = std::move(*scalar);
        if (_scalar.isEmpty()) {
            // The unreadable file is moved aside under a time-stamped name, because the new key is
            // written to the same path below and would otherwise replace it.
            const QString aside = *file + QStringLiteral(".broken-") + QString::number(nowMs());
            QFile::rename(*file, aside);
            note(QStringLiteral("relay: relay-key.json could not be read; kept as ") + aside.mid(aside.lastIndexOf('/') + 1)
                 + QStringLiteral(", and a new key made (this relay has a new name)"));
        }
    }
    // True for a first run, for a file that could not be read and for a relay without a folder. In
    // the last case the key is written nowhere and the next run makes another.
    const bool fresh = _scalar.isEmpty();
    if (fresh)
        _scalar = _freshScalar();
    _key = P256::publicOf(_scalar);
    // The id is derived from the public key, so a new key also means a new id to other relays.
    _id = Hub::nameOf(_key);
    if (fresh && file) {
        QString error;
        Json out = Json::object();
        out["v"] = 1;
        out["id"] = stelvane::toStd(_id);
        out["key"] = _key.toBase64().toStdString();
        QByteArray hex = _scalar.toHex();
        out["scalar"] = std::string(hex.constData(), size_t(hex.size()));
        stelvane::wipe(hex);
        QByteArray text = stelvane::dumpJson(out);
        // The JSON tree holds the scalar as text too, so it is wiped as soon as it is dumped. The
        // dumped text must live until the write is over and is wiped after it, whether or not the
        // write worked.
        stelvane::wipeTexts(out);
        if (!stelvane::durable::ensureDir(*_folder) || !writePrivately(*file, text, &error))
            note(QStringLiteral("relay: relay-key.json could not be written (") + error.section('\n', 0, 0)
                 + QStringLiteral("); this relay's key lasts until it stops"));
        stelvane::wipe(text);
    }
}

bool Federation::writePrivately(const QString &file, const QByteArray &bytes, QString *error)
{
    // The private scalar stays readable by the relay's own user only.
    return stelvane::durable::writeAtomic(file, bytes, stelvane::durable::Access::OwnerOnly, error);
}

void Federation::bind(FederationCore core)
{
    _core = std::move(core);
    if (auto *moves = dynamic_cast<AccountMoves *>(_core.moves)) {
        // The moves object keeps this callback and may outlive the federation; the guarded pointer
        // turns a late call into nothing.
        QPointer<Federation> self(this);
        moves->setTellPeers([self](const MoveEntry &entry) {
            if (self)
                self->tellMove(entry);
        });
    }
}

Json Federation::card() const
{
    if (isOff())
        return Json();
    Json c = Json::object();
    c["id"] = stelvane::toStd(_id);
    c["key"] = _key.toBase64().toStdString();
    if (!_config.via.isEmpty())
        c["via"] = stelvane::toStd(_config.via);
    // A relay without a via says true at once. A hosted one says true only while its via link is
    // up and the peer is marked as staying, so the answer can change from one call to the next.
    bool fed = true;
    if (hosted()) {
        const auto v = viaLink();
        fed = v && v->linked && v->stays;
    }
    c["fed"] = fed;
    return c;
}

std::optional<Federation::ViaState> Federation::viaLink() const
{
    // No value means there is no via to speak of. A value with linked false means there is one but
    // it is down, with the next try and the problem filled in if the peer is known.
    if (isOff() || _config.via.isEmpty())
        return std::nullopt;
    ViaState s;
    const PeerPtr peer = _peers.value(QStringLiteral("u:") + _config.via);
    if (peer && _linkFor(*peer)) {
        s.linked = true;
        s.stays = peer->stays;
    } else if (peer) {
        s.nextTry = peer->nextTry;
        s.problem = peer->problem;
    }
    return s;
}

QByteArray Federation::reachedMessage(const QByteArray &challenge, const QString &name)
{
    // Signer and checker must build exactly these bytes. Lower-casing the name makes Relay.Example
    // and relay.example give the same message.
    return QByteArrayLiteral("quorvel-hub relay v1 ") + challenge + name.toLower().toUtf8();
}

QByteArray Federation::signReached(const QByteArray &challenge, const QString &name) const
{
    if (isOff())
        return {};
    return _sign(reachedMessage(challenge, name));
}

QString Federation::placeMark(const QString &text)
{
    // Made on first use and held in memory, so a text keeps its mark for the life of this object
    // and gets another after a restart. The hash is cut to its first 8 bytes.
    if (_placeSecret.isEmpty())
        _placeSecret = _randomBytes(32);
    return sha256::hexOf(sha256::sha256(_placeSecret + text.toUtf8()).left(8));
}

bool Federation::guestLinkOpen(int number) const
{
    for (const LinkPtr &l : _links)
        if (l->number == number && l->isOpen())
            return true;
    return false;
}

bool Federation::_hex(const Json &value, int length)
{
    return value.is_string() && stelvane::isLowerHex(value.get_ref<const std::string &>(), length);
}

QByteArray Federation::_unhex(const QString &text)
{
    // An odd last digit is cut off, since fromHex() pairs digits from the right. "abc" becomes
    // "ab" and gives the byte ab; passed whole it would give 0a and bc.
    const QString even = text.left(text.size() & ~qsizetype(1));
    return QByteArray::fromHex(even.toLatin1());
}

std::optional<QString> Federation::hubAt(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t.size() > 120 || !FedConfig::isRelayHost(t))
        return std::nullopt;
    return canonicalHub(QStringLiteral("wss://") + t + QStringLiteral("/hub"));
}

qint64 Federation::backoff(int n)
{
    // The first failure waits 5 s and each further one doubles it: n = 7 gives 320 s, and n = 8
    // would give 640 s but is held at 600 s. Capping the exponent keeps the shift from overflowing
    // however large n grows.
    const int e = std::min(std::max(n - 1, 0), 10);
    return std::clamp<qint64>(5000LL << e, 5000, 600000);
}

qint64 Federation::pauseAfter(int n)
{
    // The same doubling from 15 s up to an hour: n = 8 gives 1920 s, and from n = 9 on 3840 s is
    // held at 3600 s.
    const int e = std::min(std::max(n - 1, 0), 8);
    return std::clamp<qint64>(15000LL << e, 15000, 3600000);
}

PeerPtr Federation::peerOf(const QString &key) const
{
    return _peers.value(key);
}

bool Federation::hasQueued() const
{
    for (const PeerPtr &p : _peers)
        if (!p->queue.empty())
            return true;
    return false;
}

void Federation::start()
{
    if (isOff())
        return;
    // Cleared before the first tick, because _keepLinksAwake() and _dialViaAgain() do nothing
    // while it is set.
    _stopped = false;
    if (_config.via.isEmpty() && _config.publicHub.isEmpty())
        note(QStringLiteral("relay: QUORVEL_FED is on, but QUORVEL_PUBLIC_HUB is not set: this relay can ask other "
                            "relays who someone is, but can't pass its people's packets to them, and takes no other "
                            "relay's hello"));
    // A second start() keeps the running timer, so ticks never double up.
    if (!_tickTimer) {
        _tickTimer = stelvane::Clock::instance().createTimer(this);
        connect(_tickTimer, &stelvane::Timer::timeout, this, [this] { tick(); });
        _tickTimer->start(1000);
    }
    // The first pass runs at once, so the via relay is wanted without waiting a second.
    tick();
}

void Federation::stop()
{
    // Set before any link is lost, so nothing below finds the relay still running.
    _stopped = true;
    for (stelvane::Timer **t : {&_tickTimer, &_saveTimer}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
    if (isOff())
        return;
    // The pending save timer was dropped above, so changes it was waiting to write must go out
    // now.
    _book->saveNow();
    const auto hellos = _hellos;
    for (const HelloPtr &h : hellos) {
        // Marked done before the close, so whatever the close sets off finds this sign-in already
        // over.
        h->done = true;
        if (h->socket && h->socket->isOpen())
            h->socket->close(1001);
    }
    _hellos.clear();
    const auto links = _links;
    for (const LinkPtr &l : links) {
        if (l->isOpen())
            l->socket->close(1001);
        _lost(l);
    }
    // No dial is left to clear the flag. _tickPeers() neither gives up nor forgets a busy peer, so
    // a flag left set would hold it in the table after a later start().
    for (const PeerPtr &p : std::as_const(_peers))
        p->busy = false;
}

void Federation::_changed()
{
    // The first change starts a two-second timer and later ones join it, so a burst ends in one
    // save. A book without a file has nothing to write.
    if (!_book->hasFile() || !_book->changed() || _saveTimer)
        return;
    _saveTimer = stelvane::Clock::instance().createTimer(this);
    _saveTimer->setSingleShot(true);
    connect(_saveTimer, &stelvane::Timer::timeout, this, [this] {
        if (_saveTimer)
            _saveTimer->deleteLater();
        // Cleared before the save, so a change made during it can start a new timer. The old one
        // goes by deleteLater() because its own signal is still running.
        _saveTimer = nullptr;
        _book->save();
    });
    _saveTimer->start(2000);
}

void Federation::tick()
{
    const qint64 now = nowMs();
    // Links are handled before peers, so a peer is judged without links already dropped in this
    // pass. The via dial follows the keep-alive, so a via link closed there as quiet can be wanted
    // again in the same tick.
    _closeSlowHellos(now);
    _tickLinks(now);
    _tickPeers(now);
    if (!isOff())
        _lookAtGrants(now);
    _keepLinksAwake(now);
    _hops.tick(); // hop pipes that went idle
    _dialViaAgain();
    _tickPublic(now);
    _sweep(now);
}

// Sign-ins that missed their deadline.
void Federation::_closeSlowHellos(qint64 now)
{
    const auto hellos = _hellos;
    for (const HelloPtr &h : hellos)
        if (!h->done && now >= h->deadline && h->socket)
            h->socket->close(1000, QStringLiteral("slow"));
}

// Links that closed, are stuck or idle go; asks on them that are late are answered "down".
void Federation::_tickLinks(qint64 now)
{
    const auto links = _links;
    for (const LinkPtr &l : links) {
        if (!l->isOpen()) {
            _lost(l);
            continue;
        }
        bool stuck = false;
        // One frame unanswered for 30 s is enough to condemn the link, however many others are
        // younger.
        for (const auto &[id, out] : l->inFlight)
            if (now - out->sentAt >= 30000)
                stuck = true;
        const bool kept = l->url && _isKeptUrl(*l->url);
        // Only a link that nobody relies on and that carries no work may go idle, after ten
        // minutes unused.
        const bool idle = !l->standing && !l->isVia && !kept && l->inFlight.empty() && l->asked.empty()
                       && now - l->lastUsed >= 600000;
        if (stuck || idle) {
            l->socket->close(1000, stuck ? QStringLiteral("stuck") : QStringLiteral("idle"));
            _lost(l);
            continue;
        }
        // Ids are gathered first, since erasing inside the loop would spoil its iterator. Each ask
        // then leaves the map before its reply runs, so the reply can't meet it there again.
        std::vector<quint32> late;
        for (const auto &[q, ask] : l->asked)
            if (now - ask->at >= 8000)
                late.push_back(q);
        for (quint32 q : late) {
            AskPtr ask = l->asked[q];
            l->asked.erase(q);
            ask->answer(Json{{"none", true}, {"why", "down"}});
        }
    }
}

// Peers: given up when never reached, their queues and asks timed out,
// pumped while they have work, forgotten after an hour unused.
void Federation::_tickPeers(qint64 now)
{
    const auto peers = _peers.values();
    for (const PeerPtr &p : peers) {
        // The list is a snapshot, and giving up or answering for an earlier peer may have removed
        // this one.
        if (!_peers.contains(p->key))
            continue;
        const bool linked = bool(_linkFor(*p));
        const bool work = !p->queue.empty() || !p->asks.empty();
        // Two minutes with work waiting and no success ends a peer that was never reached. One
        // with a dial under way is left alone until that dial ends.
        if (!p->known && p->url && !p->busy && !linked && work && now - p->addedAt >= 120000) {
            _giveUp(p);
            continue;
        }
        const auto queue = p->queue;
        for (const OutPtr &o : queue) {
            if (now - o->at >= 7LL * 86400000) {
                // Never delivered: told as a refusal, not as a frame another relay took.
                _dequeue(o);
                o->tell(std::nullopt, QStringLiteral("far"));
            } else if (p->known && !o->told && now - o->at >= 4000) {
                // The sender hears after 4 s that there is no verdict yet, with an empty error,
                // while the frame stays queued. Being told once, it hears nothing more if the
                // frame is dropped after seven days.
                o->tell(std::nullopt, {});
            }
        }
        const auto asks = p->asks;
        for (const AskPtr &a : asks)
            if (!a->answered && now - a->at >= 8000)
                a->answer(Json{{"none", true}, {"why", "down"}});
        std::erase_if(p->asks, [](const AskPtr &a) { return a->answered; });
        if (!p->queue.empty() || !p->asks.empty()) {
            // The via peer is kept however long it is unused, since viaLink() reads its next try
            // and problem. The link is looked up again because the callbacks above may have
            // changed it.
            _pump(p);
        } else if (p->key != QStringLiteral("u:") + _config.via && !p->busy && !_linkFor(*p)
                   && now - p->lastUsed >= 3600000) {
            _peers.remove(p->key);
        }
    }
}

// Keep-alive of the via and kept links, while someone depends on them.
void Federation::_keepLinksAwake(qint64 now)
{
    // Worked out once a tick and kept, so _staysAwake() is a plain read between ticks.
    if (!isOff())
        _awake = _circle() || !manage().managers().isEmpty();
    if (isOff() || _stopped || !_staysAwake())
        return;
    const auto ls = _links;
    for (const LinkPtr &l : ls) {
        if (!l->dialled || !l->url || !_viaOrKept(*l->url))
            continue;
        // Pings go out every 20 s, so a via link that hears nothing has had at least two of them
        // before the 50 s are up.
        if (now - l->heardAt >= 50000) {
            l->socket->close(1000, QStringLiteral("quiet"));
            _lost(l);
            continue;
        }
        // Only a via link whose address is not also a kept one is pinged here; the first ping goes
        // out at once, as no earlier time is set.
        if (l->isVia && !_isKeptUrl(*l->url) && (!l->lastPingAt || now - *l->lastPingAt >= 20000)) {
            l->lastPingAt = now;
            l->pingMs = now;
            _tell(*l, Json{{"ping", now}});
        }
    }
}

// The via relay is dialled again and again.
void Federation::_dialViaAgain()
{
    if (isOff() || _config.via.isEmpty() || _stopped)
        return;
    PeerPtr via = _peerAt(_config.via);
    if (via && !_linkFor(*via))
        _wantLink(via);
}

// Records that outlived their time: addresses, believed keys, given-up
// addresses, meters, senders, checks and lookups.
void Federation::_sweep(qint64 now)
{
    // Stops at the first entry young enough to stay, which is right only while the map keeps its
    // entries in order of time.
    auto sweep = [now](store::LinkedMap<qint64> &map, qint64 age) {
        while (!map.empty() && now - map.oldest().second >= age)
            map.remove(map.oldest().first);
    };
    sweep(_meUrls, 3600000);
    sweep(_linkedUrls, 30LL * 86400000);
    while (!_believedKeys.empty() && now - _believedKeys.oldest().second.first >= 3600000)
        _believedKeys.remove(_believedKeys.oldest().first);
    // For maps whose order says nothing about expiry: every entry is tested, and keys are gathered
    // first because removing during the walk would break it.
    auto dropWhere = [](auto &map, auto gone) {
        std::vector<QString> keys;
        for (const auto &[key, value] : map)
            if (gone(value))
                keys.push_back(key);
        for (const QString &k : keys)
            map.remove(k);
    };
    // These values are end times, not start times, so they are compared with now directly.
    dropWhere(_givenUpUrls, [now](qint64 until) { return now >= until; });
    dropWhere(_meters, [now](const auto &meter) { return meter.over(now); });
    dropWhere(_senders, [now](const auto &sender) { return sender.over(now); });
    dropWhere(_checks, [now](const auto &checks) { return checks.hour.over(now, 3600000); });
    dropWhere(_lookups, [now](const auto &count) { return count.over(now, 3600000); });
}

bool Federation::_isKeptUrl(const QString &address) const
{
    // An exact text match, so the address must be written just as it is in the config.
    return _config.kept.contains(address);
}

bool Federation::_viaOrKept(const QString &address) const
{
    // Without the empty test, a relay with no via would take an empty address for its via.
    return (!_config.via.isEmpty() && address == _config.via) || _isKeptUrl(address);
}

QString Federation::_whoOf(const Link &link) const
{
    // A relay that dialled this one has no address here: it is metered by its id.
    if (!link.url)
        return QStringLiteral("r:") + link.id;
    // The via peer is keyed in _peers in this same form, address behind "u:", and the "r:" prefix
    // keeps ids from clashing with addresses.
    return QStringLiteral("u:") + *link.url;
}

} // namespace quorvel::relay::fed
