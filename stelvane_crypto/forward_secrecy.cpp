// Prekeys, bundles and the stored records of ForwardSecrecy.

#include "stelvane_crypto/forward_secrecy.h"
#include "stelvane_base/bytes.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include "stelvane_base/signal_wait.h"

#include <QRegularExpression>

#include <algorithm>

namespace stelvane::crypto {

namespace {

// Keeps this device's prekeys and what it has heard from other devices in memory, and mirrors both
// as JSON text: prekeys in the secrets store, all other records in the settings store. Loading
// must come first, because refreshing and the routine saves do nothing until _loaded is set.
// Incoming bundles pass through heard into _peers, targets prunes and lists them, and bundleFor
// answers with the newest prekey and the post-quantum state drawn from those targets. Store access
// is asynchronous, so the object may be destroyed while a coroutine waits.
const QString kPrekeys = QStringLiteral("fs_prekeys");
const QString kPeers = QStringLiteral("fs_peers");
const QString kSeen = QStringLiteral("fs_seen");
const QString kPassed = QStringLiteral("fs_passed");
const QString kOld = QStringLiteral("fs_old");

using stelvane::nowMs;

QString jsonText(const Json &j) { return QString::fromUtf8(dumpJson(j)); }

// Missing and empty text both mean no record; wipe relies on this when it overwrites records with
// empty text.
std::optional<Json> parseText(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return parseJson(text->toUtf8());
}

// Starts a write without waiting for it; its failure is only logged.
void writeDetached(const std::shared_ptr<FsStore> &store, const QString &name, const QString &text) {
    // The values are passed as parameters, not captured: parameters live in the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](std::shared_ptr<FsStore> s, QString n, QString t) -> QCoro::Task<void> {
        try {
            auto task = s->write(n, t);
            co_await std::move(task);
        } catch (const std::exception &e) {
            devLog(u"fs", QStringLiteral("could not store %1: %2").arg(n, QString::fromUtf8(e.what())));
        }
    }(store, name, text);
}

// The device's prekeys as stored; throws when the record is damaged.
std::vector<FsPrekey> prekeysFrom(const std::optional<QString> &prekeyText) {
    std::vector<FsPrekey> prekeys;
    if (prekeyText && !prekeyText->isEmpty()) {
        const auto list = parseJson(prekeyText->toUtf8());
        if (!list || !list->is_array()) {
            // Without its prekeys this device cannot offer forward secrecy;
            // say so each time instead of failing quietly.
            devLog(u"fs", QStringLiteral("the stored prekeys (fs_prekeys) are unreadable; forward secrecy stays "
                                         "off until they are replaced"));
            throw CryptoError(QStringLiteral("The stored forward-secrecy keys are damaged."));
        }
        // A single entry that does not parse is skipped, while a record that is not a list at all
        // throws above. An absent or empty record gives no prekeys, and refresh then makes the
        // first one.
        for (const auto &item : *list)
            if (auto p = FsPrekey::fromJson(item))
                prekeys.push_back(std::move(*p));
    }
    return prekeys;
}

// A record read leniently: whatever cannot be read is empty.
QCoro::Task<std::optional<Json>> readLeniently(std::shared_ptr<FsStore> store, QString name) {
    try {
        auto task = store->read(name);
        const auto text = co_await std::move(task);
        co_return parseText(text);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

// The outcome of one refresh, held by shared pointer so that callers who joined it can still read
// the result after _refresh is reset or the object is gone.
struct ForwardSecrecy::RefreshRun {
    bool done = false;
    std::exception_ptr error;
};

ForwardSecrecy::ForwardSecrecy(QString deviceId, std::shared_ptr<FsStore> settings, std::shared_ptr<FsStore> secrets,
                               QObject *parent)
    : QObject(parent), _device(std::move(deviceId)), _settings(std::move(settings)), _secrets(std::move(secrets)) {
    if (!stelvane::isLowerHex(_device, 32))
        throw CryptoArgumentError(QStringLiteral("a device is named by 32 hex digits"));
    // Single-shot, so one timeout covers all the changes gathered since startSave armed it.
    _saveTimer = Clock::instance().createTimer(this);
    _saveTimer->setSingleShot(true);
    connect(_saveTimer, &Timer::timeout, this, [this] { flush(); });
}

ForwardSecrecy::~ForwardSecrecy() = default;

// ---- Loading ----

QCoro::Task<bool> ForwardSecrecy::tryLoad() {
    if (_loaded)
        co_return true;
    try {
        auto task = load();
        co_await std::move(task);
        co_return true;
    } catch (const std::exception &) {
        // load sets _loaded before its refresh, so a refresh that throws would leave it true.
        // Clearing it makes the next tryLoad read everything again.
        _loaded = false;
        co_return false;
    }
}

// The prekeys are read strictly and any failure is thrown on, because carrying on without them
// would let refresh overwrite the stored ones. The other records can be lost at less cost and are
// read leniently.
QCoro::Task<void> ForwardSecrecy::load() {
    QPointer<ForwardSecrecy> self(this);
    const QString prekeysName = kPrekeys;
    std::optional<QString> prekeyText;
    try {
        auto readPrekeys = _secrets->read(prekeysName);
        prekeyText = co_await std::move(readPrekeys);
    } catch (const std::exception &e) {
        devLog(u"fs", QStringLiteral("the stored prekeys (fs_prekeys) could not be read (%1); forward secrecy "
                                     "stays off for now")
                          .arg(QString::fromUtf8(e.what())));
        throw;
    }
    if (!self)
        co_return;

    // Parsed into a local before any member changes, so a damaged record throws and leaves the
    // current state as it was.
    std::vector<FsPrekey> prekeys = prekeysFrom(prekeyText);

    auto peersTask = readLeniently(_settings, kPeers);
    const auto peers = co_await std::move(peersTask);
    auto seenTask = readLeniently(_settings, kSeen);
    const auto seen = co_await std::move(seenTask);
    auto passedTask = readLeniently(_settings, kPassed);
    const auto passed = co_await std::move(passedTask);
    auto oldTask = readLeniently(_settings, kOld);
    const auto old = co_await std::move(oldTask);
    if (!self)
        co_return;

    _prekeys = std::move(prekeys);

    _peers.clear();
    if (peers && peers->is_object()) {
        for (auto it = peers->begin(); it != peers->end(); ++it) {
            if (!it.value().is_object())
                continue;
            InsertionMap<FsBundle> devices;
            for (const auto &b : it.value())
                if (auto bundle = FsBundle::fromJson(b))
                    devices.set(bundle->device, std::move(*bundle));
            // Unreadable bundles are skipped one by one, and an identity left with none gets no
            // entry.
            if (!devices.empty())
                _peers.set(toQString(it.key()), std::move(devices));
        }
    }

    // Stored as a list of pairs, which keeps the insertion order that InsertionMap needs to know
    // its oldest entry.
    _seen.clear();
    if (seen && seen->is_array()) {
        for (const auto &e : *seen)
            if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string())
                _seen.set(toQString(e[0].get<std::string>()), toQString(e[1].get<std::string>()));
    }

    _passed.clear();
    if (passed && passed->is_object()) {
        for (auto it = passed->begin(); it != passed->end(); ++it)
            if (it.value().is_number_integer())
                _passed.set(toQString(it.key()), int(it.value().get<int64_t>()));
    } else if (passed && passed->is_array()) {
        // This form has no counts, so each key starts at 1, the value markPassed gives. flush
        // writes the object form.
        for (const auto &e : *passed)
            if (e.is_string())
                _passed.set(toQString(e.get<std::string>()), 1);
    }

    _old.clear();
    if (old && old->is_object()) {
        for (auto it = old->begin(); it != old->end(); ++it) {
            InsertionMap<qint64> marks;
            if (it.value().is_number_integer()) {
                // A bare number is a mark without a device name. It goes under the empty name, the
                // same slot sawOld uses when it is given no device.
                marks.set(QString(), it.value().get<int64_t>());
            } else if (it.value().is_object()) {
                for (auto m = it.value().begin(); m != it.value().end(); ++m)
                    if (m.value().is_number_integer())
                        marks.set(toQString(m.key()), m.value().get<int64_t>());
            }
            if (!marks.empty())
                _old.set(toQString(it.key()), std::move(marks));
        }
    }

    // Must be set before the refresh, because runRefresh returns at once while it is false.
    _loaded = true;
    auto refreshTask = refresh();
    co_await std::move(refreshTask);
}

// ---- Prekeys ----

const FsPrekey *ForwardSecrecy::newest() const {
    // The pointer leads into _prekeys and is void once runRefresh replaces that vector, so it must
    // not be kept across a suspension. On equal dates the earlier entry wins.
    const FsPrekey *best = nullptr;
    for (const auto &p : _prekeys)
        if (!best || p.made() > best->made())
            best = &p;
    return best;
}

// A missing prekey, or a newest one without a KEM seed, counts as due. The limits are one
// millisecond short of the full span and compared with >, so a prekey exactly 6 hours old
// (21600000 ms) is already due.
bool ForwardSecrecy::due() const {
    const FsPrekey *n = newest();
    if (!n || !n->kemSeed())
        return true;
    const qint64 now = nowMs();
    if (now - n->made() > kRotateMs)
        return true;
    return std::any_of(_prekeys.begin(), _prekeys.end(),
                       [now](const FsPrekey &p) { return now - p.made() > kPrekeyLifeMs; });
}

QCoro::Task<void> ForwardSecrecy::refresh() {
    if (_refresh) {
        // Share the run in progress.
        auto run = _refresh;
        // The loop checks this run's own flag, since a wake-up alone does not prove that this run
        // has ended. If the object goes away first, the wait ends without an error.
        QPointer<ForwardSecrecy> self(this);
        while (!run->done && self) {
            auto ended = stelvane::untilSignal(this, &ForwardSecrecy::refreshEnded);
            co_await std::move(ended);
        }
        if (run->error)
            std::rethrow_exception(run->error);
        co_return;
    }
    auto run = std::make_shared<RefreshRun>();
    // Set before the work starts, so a caller arriving during its first suspension joins this run
    // and does not generate a second prekey.
    _refresh = run;
    QPointer<ForwardSecrecy> self(this);
    try {
        auto task = runRefresh();
        co_await std::move(task);
    } catch (...) {
        // Kept and not thrown at once, so that the waiters are released first and then see the
        // same error as the starter.
        run->error = std::current_exception();
    }
    // The order matters: done is set before the signal so that woken waiters leave their loop, and
    // _refresh is cleared before it so that a refresh begun in response is a new run.
    run->done = true;
    if (self) {
        _refresh.reset();
        Q_EMIT refreshEnded();
    }
    if (run->error)
        std::rethrow_exception(run->error);
}

QCoro::Task<void> ForwardSecrecy::runRefresh() {
    if (!_loaded)
        co_return;
    const qint64 now = nowMs();
    // The work is done on a copy, and _prekeys stays in use untouched until the new list has been
    // stored.
    std::vector<FsPrekey> kept;
    QStringList expired;
    for (const auto &p : _prekeys) {
        if (now - p.made() > kPrekeyLifeMs)
            expired << p.id();
        else
            kept.push_back(p);
    }
    // Points into kept, so it must not be used after the emplace_back below, which may move the
    // elements.
    FsPrekey *latest = nullptr;
    for (auto &p : kept)
        if (!latest || p.made() > latest->made())
            latest = &p;

    // Three outcomes: a fresh prekey, a KEM seed added to the latest one, or just the removal of
    // expired ones. Adding a seed keeps id, keys and date, so bundles already handed out under
    // that id still match.
    if (!latest || now - latest->made() > kRotateMs || latest->made() - now > kFutureMs) {
        QString id;
        // Four random bytes give an 8-digit id; it is drawn again if a kept prekey has it, since
        // prekeys are told apart by id in bundles and in _seen.
        do {
            id = NetCrypto::hex(NetCrypto::randomBytes(4));
        } while (std::any_of(kept.begin(), kept.end(), [&](const FsPrekey &p) { return p.id() == id; }));
        kept.emplace_back(id, NetKeys::generate(), now, MlKem768::generate().seed);
    } else if (!latest->kemSeed()) {
        *latest = FsPrekey(latest->id(), latest->keys(), latest->made(), MlKem768::generate().seed);
    } else if (expired.isEmpty()) {
        // Nothing was added or dropped, so the store is not written.
        co_return;
    }

    Json list = Json::array();
    for (const auto &p : kept)
        list.push_back(p.toJson());
    QPointer<ForwardSecrecy> self(this);
    const QString name = kPrekeys;
    const QString text = jsonText(list);
    auto write = _secrets->write(name, text);
    co_await std::move(write); // a failed write leaves the prekeys as they were
    if (!self)
        co_return;
    // Taken into use only after the write. Otherwise bundleFor could offer a prekey that a restart
    // would lose, along with the means to open what was sealed to it.
    _prekeys = std::move(kept);

    if (!expired.isEmpty()) {
        const QSet<QString> gone(expired.begin(), expired.end());
        // Values in _seen are prekey ids. What was sealed to a dropped prekey can no longer be
        // opened, so its replay entries serve no purpose.
        _seen.removeIf([&](const QString &, const QString &prekey) { return gone.contains(prekey); });
        startSave();
    }
}

// ---- Bundles ----

std::optional<FsBundle> ForwardSecrecy::bundleFor(const QString &peer, const QString &own) {
    const FsPrekey *n = newest();
    if (!_loaded || !n)
        return std::nullopt;
    FsBundle b;
    if (pqWith(peer, own)) {
        const auto t = targets(peer);
        // The KEM key is large, so it is sent until every target device lists our newest prekey in
        // heard. With two devices and one confirmation it still goes out; with no known devices it
        // does too.
        const bool unconfirmed =
            t.empty() || std::any_of(t.begin(), t.end(), [&](const FsBundle &x) { return !x.heard.contains(n->id()); });
        if (n->kem() && unconfirmed)
            b.kem = n->kem()->encapsulationKey;
        // Names the prekeys whose KEM key we hold, which lets the other side stop sending theirs.
        for (const auto &x : t)
            if (x.kem)
                b.heard << x.prekey;
        b.heard.sort();
        b.heard.removeDuplicates();
        b.wantsPq = _pq;
    }
    b.device = _device;
    b.prekey = n->id();
    b.key = n->keys().publicKey();
    b.made = n->made();
    // The replaced device is announced for 30 days from _replacedAt.
    if (!_replaced.isEmpty() && nowMs() - _replacedAt < kReplacedAnnouncedMs)
        b.replaces = _replaced;
    // readsNew looks for this number, and needs at least 2 from every device of an identity.
    b.version = 2;
    return b;
}

// Returns true only when a bundle was stored as new; repeats, stale bundles, refused ones and this
// device's own give false. A repeat may still update the stored post-quantum details.
bool ForwardSecrecy::heard(const QString &peer, const Json &object) {
    auto parsed = FsBundle::fromJson(object);
    if (!parsed || parsed->device == _device)
        return false;
    FsBundle bundle = std::move(*parsed);
    const qint64 now = nowMs();

    bool unnamedOld = false;
    if (auto *marks = _old.find(peer)) {
        // True while a mark without a device name is at most 7 days old. It is handed to the
        // callback, as such a mark cannot be tied to the device now heard.
        if (const qint64 *unnamed = marks->find(QString()))
            unnamedOld = now - *unnamed < kOldBuildMs + 1;
        // A device that sends a bundle no longer counts as an old build. marks is dangling once
        // the identity is removed, so it is not touched after that.
        if (marks->remove(bundle.device)) {
            if (marks->empty())
                _old.remove(peer);
            writeOld();
        }
    }

    // The date decides which bundle is newest, so one dated far ahead would block the device's
    // later bundles. Up to a day of clock difference is accepted.
    if (bundle.made - now > kFutureMs)
        return false;

    auto *devices = _peers.find(peer);
    if (devices) {
        if (FsBundle *stored = devices->find(bundle.device)) {
            // The same bundle again, perhaps with new post-quantum details. A missing KEM key
            // keeps the stored one, because bundleFor leaves the key out once it has been
            // confirmed.
            if (stored->made == bundle.made && stored->prekey == bundle.prekey) {
                FsBundle updated =
                    stored->withPq(bundle.heard, bundle.kem ? bundle.kem : stored->kem, bundle.version, bundle.wantsPq);
                if (!updated.samePq(*stored)) {
                    *stored = std::move(updated);
                    writePeers();
                }
                return false;
            }
            // A late or repeated older bundle must not displace a newer one, and an equal date
            // with another prekey is refused as well.
            if (stored->made >= bundle.made)
                return false;
        }
    }
    if (!NetCrypto::isPoint(bundle.key))
        return false;

    if (!devices) {
        _peers.set(peer, InsertionMap<FsBundle>());
        devices = _peers.find(peer);
    }
    devices->set(bundle.device, bundle);
    // Above eight devices the bundle with the earliest date is dropped, whatever the order of
    // arrival.
    while (devices->size() > size_t(kDevicesPerIdentity)) {
        const FsBundle *oldest = nullptr;
        for (const auto &[id, b] : *devices)
            if (!oldest || b.made < oldest->made)
                oldest = &b;
        devices->remove(oldest->device);
    }
    writePeers();
    if (_onNewBundle)
        _onNewBundle(peer, bundle, unnamedOld);
    return true;
}

// Not a plain getter: it drops bundles past their 7 days and saves the change, so pointers into
// _peers must not be held across a call.
std::vector<FsBundle> ForwardSecrecy::targets(const QString &identity) {
    std::vector<FsBundle> out;
    auto *devices = _peers.find(identity);
    if (!devices)
        return out;
    const qint64 now = nowMs();
    const bool removed = devices->removeIf([now](const QString &, const FsBundle &b) { return now - b.made > kPeerLifeMs; });
    if (devices->empty())
        _peers.remove(identity);
    if (removed)
        writePeers();
    // Looked up again because the entry may just have been removed. This device is left out, which
    // matters when the identity is our own.
    if ((devices = _peers.find(identity))) {
        for (const auto &[id, b] : *devices)
            if (b.device != _device)
                out.push_back(b);
    }
    // Ordering by device id makes the result independent of the order in which bundles arrived.
    std::sort(out.begin(), out.end(), [](const FsBundle &a, const FsBundle &b) { return a.device < b.device; });
    return out;
}

// One willing side is enough: this device's setting, any device of the peer, or any other device
// of our own identity. When the peer is ourselves, the second check has already covered the third.
bool ForwardSecrecy::pqWith(const QString &peer, const QString &own) {
    if (_pq)
        return true;
    const auto theirs = targets(peer);
    if (std::any_of(theirs.begin(), theirs.end(), [](const FsBundle &b) { return b.wantsPq; }))
        return true;
    if (peer == own)
        return false;
    const auto mine = targets(own);
    return std::any_of(mine.begin(), mine.end(), [](const FsBundle &b) { return b.wantsPq; });
}

bool ForwardSecrecy::pqReady(const QString &peer, const std::vector<FsBundle> &t, const QString &own) {
    // One device without a KEM key rules out the post-quantum form for all of them. The empty case
    // is tested apart because all_of is true for an empty list.
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](const FsBundle &b) { return b.kem.has_value(); }))
        return false;
    return pqWith(peer, own);
}

bool ForwardSecrecy::readsNew(const QString &identity) {
    const auto t = targets(identity);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](const FsBundle &b) { return b.version >= 2; }))
        return false;
    return !needsOld(identity);
}

bool ForwardSecrecy::needsOld(const QString &identity) const {
    const auto *marks = _old.find(identity);
    if (!marks)
        return false;
    const qint64 now = nowMs();
    for (const auto &[device, at] : *marks) {
        if (now - at > kOldBuildMs)
            continue;
        // A mark that names a device counts for its full 7 days; one without a name counts only
        // until a fixed cut-off time as well.
        if (!device.isEmpty() || now < kOldBuildsCopiedUntil)
            return true;
    }
    return false;
}

void ForwardSecrecy::sawOld(const QString &identity, const QString &device) {
    const qint64 now = nowMs();
    if (!_old.contains(identity))
        _old.set(identity, InsertionMap<qint64>());
    auto *marks = _old.find(identity);
    const qint64 *previous = marks->find(device);
    // Worked out before set overwrites the old time in place, or the difference would be zero. The
    // mark in memory moves at each sighting, while the store is written for a first sighting or
    // when the last one is over an hour old.
    const bool rewrite = !previous || now - *previous > kOldBuildRewriteMs;
    marks->set(device, now);
    if (device.isEmpty() && _onOldBuild)
        _onOldBuild(identity);
    if (rewrite)
        writeOld();
}

// ---- Saving ----

Json ForwardSecrecy::peersJson() const {
    Json j = Json::object();
    for (const auto &[identity, devices] : _peers) {
        Json d = Json::object();
        for (const auto &[device, bundle] : devices)
            d[toStd(device)] = bundle.toJson();
        j[toStd(identity)] = d;
    }
    return j;
}

// The shape load reads back: identity to device to time, with an unnamed mark under the empty key.
Json ForwardSecrecy::oldJson() const {
    Json j = Json::object();
    for (const auto &[identity, marks] : _old) {
        Json m = Json::object();
        for (const auto &[device, at] : marks)
            m[toStd(device)] = at;
        j[toStd(identity)] = m;
    }
    return j;
}

// Before loading, _peers does not hold the stored bundles, and writing it would erase them.
// writeOld has the same guard.
void ForwardSecrecy::writePeers() {
    if (_loaded)
        writeDetached(_settings, kPeers, jsonText(peersJson()));
}

void ForwardSecrecy::writeOld() {
    if (_loaded)
        writeDetached(_settings, kOld, jsonText(oldJson()));
}

// A running timer is not restarted, so steady changes cannot put off the save beyond 2 seconds
// from the first one.
void ForwardSecrecy::startSave() {
    if (!_saveTimer->isActive())
        _saveTimer->start(kSaveDelayMs);
}

QCoro::Task<void> ForwardSecrecy::flush() {
    _saveTimer->stop();
    if (!_loaded)
        co_return;
    Json seen = Json::array();
    for (const auto &[key, prekey] : _seen)
        seen.push_back(Json::array({toStd(key), toStd(prekey)}));
    Json passed = Json::object();
    for (const auto &[key, count] : _passed)
        passed[toStd(key)] = count;
    auto store = _settings;
    const QString seenName = kSeen, passedName = kPassed;
    // Both texts are built before the first suspension, so they show the same moment, and no
    // member is used after it in case the object is gone.
    const QString seenText = jsonText(seen), passedText = jsonText(passed);
    auto w1 = store->write(seenName, seenText);
    co_await std::move(w1);
    auto w2 = store->write(passedName, passedText);
    co_await std::move(w2);
}

QCoro::Task<void> ForwardSecrecy::wipe() {
    _prekeys.clear();
    _peers.clear();
    _seen.clear();
    _passed.clear();
    _old.clear();
    _saveTimer->stop();
    // Local copies keep the stores alive and reachable if the object is destroyed during the
    // writes.
    auto secrets = _secrets;
    auto settings = _settings;
    const QString empty;
    const QString prekeysName = kPrekeys;
    // The prekeys go first, so a failure in a later write, which ends the wipe with an exception,
    // leaves no secret keys in the store.
    auto w = secrets->write(prekeysName, empty);
    co_await std::move(w);
    const QStringList names{kPeers, kSeen, kOld, kPassed};
    for (const QString &name : names) {
        auto t = settings->write(name, empty);
        co_await std::move(t);
    }
}

// ---- Passing records ----

bool ForwardSecrecy::markPassed(const QString &key) {
    if (_passed.contains(key))
        return false;
    _passed.set(key, 1);
    // Beyond 1000 keys the oldest is forgotten, and wasPassed then answers false for it.
    while (_passed.size() > size_t(kPassedMax))
        _passed.removeOldest();
    startSave();
    return true;
}

bool ForwardSecrecy::passAgain(const QString &key) {
    int *count = _passed.find(key);
    // The count starts at 1 in markPassed, so this succeeds twice, reaching 2 and 3, and refuses
    // after that. A key that was not marked is refused too.
    if (!count || *count >= 3)
        return false;
    ++*count;
    startSave();
    return true;
}

bool ForwardSecrecy::wasPassed(const QString &key) const { return _passed.contains(key); }

} // namespace stelvane::crypto
