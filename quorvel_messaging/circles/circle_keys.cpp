/*
 * Keeps the circles' epochs, the numbered generations of their keys, and uses them to seal and
 * open payloads, to make new epochs and to hand keys to other devices. rotate() signs an epoch
 * record, saves it and wraps the key in one box per recipient inbox; on the receiving side take()
 * checks the record against the manifest and openBox() unwraps the box meant for this device. The
 * state is saved as one JSON text through save(), whose callers share a single writer, pump().
 * load() brings that state back and makes whatever part of this device's own inbox is absent.
 */
#include "quorvel_messaging/circles/circle_keys.h"

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>
#include <QRegularExpression>


#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::FsStore;
using stelvane::crypto::MlKem768;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::crypto::NetSigner;

namespace {

// Marks a payload sealed under an epoch key. open() reads the fields behind it at fixed offsets,
// so its three bytes are part of the format.
const QByteArray kMagic("QE1");

// Accepts lower case only, so a value has one spelling and can be compared as text. The length
// counts digits: 64 stands for 32 bytes.
bool hexOfLength(const QString &t, int n) {
    if (t.size() != n)
        return false;
    for (QChar c : t)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Mixes the epoch key with the circle's base key, so neither alone opens a payload. The label and
// number in the text give each purpose and epoch a key of its own.
QByteArray keyFor(const QByteArray &epochKey, const QByteArray &baseKey, const QString &label, qint64 e) {
    return NetCrypto::hkdf(baseKey, (QStringLiteral("quorvel-circle epoch v1|") + label + u'|' + QString::number(e)).toUtf8(),
                           epochKey);
}

// Ties a box key to the circle, epoch, commitment, account and device. A box copied to another
// recipient or epoch leads to a different key and doesn't open.
QByteArray boxInfo(const QString &seed, const CircleEpoch &ep, const QString &account, const QString &device) {
    return (QStringLiteral("quorvel-circle box v1|") + seed + u'|' + QString::number(ep.e) + u'|' + ep.c + u'|' +
            account + u'|' + device)
        .toUtf8();
}

// Adds the hash of the ML-KEM ciphertext under a prefix of its own, so a box whose "c" was removed
// or exchanged derives another key and stays closed.
QByteArray boxPqInfo(const QString &seed, const CircleEpoch &ep, const QString &account, const QString &device,
                     const QByteArray &ciphertext) {
    return (QStringLiteral("quorvel-circle box pq1|") + seed + u'|' + QString::number(ep.e) + u'|' + ep.c + u'|' +
            account + u'|' + device + u'|' + NetCrypto::hex(NetCrypto::sha256(ciphertext)))
        .toUtf8();
}

// An ML-KEM-768 encapsulation key has 1184 bytes, the first 1152 of them 12-bit numbers packed two
// to three bytes, each of which must be below 3329. Bytes 00 1d 00 give a = 256 * 13 = 3328 and c
// = 1, which fits; 01 1d 00 gives a = 3329 and the key is refused.
bool kemKeyFits(const QByteArray &ek) {
    if (ek.size() != 1184)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(ek.constData());
    for (int i = 0; i < 1152; i += 3) {
        const int a = b[i] + 256 * (b[i + 1] % 16);
        const int c = b[i + 1] / 16 + 16 * b[i + 2];
        if (a > 3328 || c > 3328)
            return false;
    }
    return true;
}

// Gives devices that hold the same epochs the same winner, whatever order they arrived in. Of 5
// with commitment "b…", 5 with "a…" and 4 with "0…", the second comes first.
bool before(const CircleEpoch &a, const CircleEpoch &b) {
    // Higher number first; on a tie the smaller commitment.
    if (a.e != b.e)
        return a.e > b.e;
    return a.c < b.c;
}

} // namespace

// ---- the epoch record ----

QByteArray CircleEpoch::signedBytes() const {
    // The signature covers exactly these bytes, so changing the order, the separators or the
    // prefix makes signatures already given fail. Every field except sig itself is included.
    return (QStringLiteral("quorvel-circle epoch v2|") + s + u'|' + QString::number(e) + u'|' + c + u'|' + by + u'|' +
            k + u'|' + QString::number(at) + u'|' + QString::number(gv))
        .toUtf8();
}

Json CircleEpoch::toJson() const {
    Json j = Json::object();
    j["s"] = toStd(s);
    j["e"] = e;
    j["c"] = toStd(c);
    j["by"] = toStd(by);
    j["k"] = toStd(k);
    j["at"] = at;
    j["sig"] = toStd(sig);
    j["gv"] = gv;
    return j;
}

// Checks shape and ranges only; whether the signature holds is left to trusted(). Any required
// field that is absent or malformed refuses the whole record, while a gv that isn't an integer is
// read as 0.
std::optional<CircleEpoch> CircleEpoch::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    CircleEpoch x;
    auto s = stelvane::jsonText(v, "s");
    auto c = stelvane::jsonText(v, "c");
    auto by = stelvane::jsonText(v, "by");
    auto k = stelvane::jsonText(v, "k");
    auto sig = stelvane::jsonText(v, "sig");
    auto eIt = v.find("e");
    auto atIt = v.find("at");
    if (!s || !c || !by || !k || !sig || eIt == v.end() || atIt == v.end())
        return std::nullopt;
    auto e = jsonInteger(*eIt);
    auto at = jsonInteger(*atIt);
    if (!e || *e < 1 || *e > kMostEpoch || !at || !hexOfLength(*c, 64) || sig->size() != 128)
        return std::nullopt;
    x.s = *s;
    x.e = *e;
    x.c = *c;
    x.by = *by;
    x.k = *k;
    x.at = *at;
    x.sig = *sig;
    if (auto g = v.find("gv"); g != v.end())
        x.gv = jsonInteger(*g).value_or(0);
    return x;
}

bool CircleEpoch::trusted(const CircleManifest &manifest) const {
    auto key = hexBytes(k);
    auto signature = hexBytes(sig);
    // The key travels inside the record, so it proves nothing until its id matches the account
    // named in by. Only then do the manifest's permission and the signature speak of the same
    // account.
    if (!key || !signature || NetCrypto::idOf(*key) != by)
        return false;
    if (!manifest.canSign(by))
        return false;
    return NetCrypto::verifyOnce(*key, signedBytes(), *signature);
}

// ---- the store ----

CircleKeys::CircleKeys(QString deviceId, std::shared_ptr<FsStore> secrets, QObject *parent)
    : QObject(parent), _secrets(std::move(secrets)), _inbox(NetKeys::generate()) {
    // An id of any other form is replaced by a random one, and load() puts the stored id over
    // either. The pattern ends in \z because $ would also accept a trailing newline.
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{32}\\z"));
    _deviceId = id.match(deviceId).hasMatch() ? deviceId : NetCrypto::hex(NetCrypto::randomBytes(16));
    clock = [] { return stelvane::Clock::instance().nowMs(); };
    postQuantum = [] { return true; };
}

CircleKeys::~CircleKeys() {
    _failure = nullptr;
    // Resumes the savers still waiting, whatever their ticket, while the members exist; left
    // suspended they would never run on.
    wakeWriters(true);
}


// An HMAC under the epoch key itself. It can stand openly in the signed record without giving the
// key away, and openBox() uses it to check that a box really holds the key of that epoch.
QString CircleKeys::commitOf(const QString &seed, qint64 e, const QByteArray &key) {
    return NetCrypto::hex(
        NetCrypto::hmac(key, (QStringLiteral("quorvel-circle commit v1|") + seed + u'|' + QString::number(e)).toUtf8()));
}

// Builds the whole state, not a difference, which is what lets one write stand for several saves.
QString CircleKeys::savedText() const {
    Json j = Json::object();
    j["d"] = toStd(_deviceId);
    j["i"] = toStd(NetCrypto::hex(_inbox.scalar()));
    j["iq"] = toStd(NetCrypto::hex(_inboxKem));
    j["im"] = _inboxMade;
    Json io = Json::array();
    for (const Retired &r : _retired) {
        Json e = Json::object();
        e["s"] = toStd(NetCrypto::hex(r.keys.scalar()));
        e["r"] = r.at;
        if (r.kem)
            e["q"] = toStd(NetCrypto::hex(*r.kem));
        io.push_back(e);
    }
    j["io"] = io;
    Json c = Json::object(), ik = Json::object(), kh = Json::object(), ss = Json::object();
    for (const auto &[seed, pc] : _circles) {
        // A circle being forgotten is left out of the text while it is still in memory, so
        // forget() can drop it there once the write has succeeded.
        if (_leaving.contains(seed))
            continue;
        if (!pc.epochs.empty() || !pc.keys.empty() || !pc.unwritten.empty()) {
            Json h = Json::array();
            for (const CircleEpoch &e : pc.epochs)
                h.push_back(e.toJson());
            Json k = Json::object();
            for (const auto &[name, key] : pc.keys)
                k[toStd(name)] = toStd(NetCrypto::hex(key));
            // Epochs still waiting for their first write are stored like the others. If the
            // program ends before rotate() adopts one, the next load() reads it as an ordinary
            // epoch with its key.
            for (const Unwritten &u : pc.unwritten) {
                h.push_back(u.epoch.toJson());
                k[toStd(u.epoch.name())] = toStd(NetCrypto::hex(u.key));
            }
            c[toStd(seed)] = Json{{"h", h}, {"k", k}};
        }
        if (pc.inboxKeptAt)
            ik[toStd(seed)] = *pc.inboxKeptAt;
        if (pc.hint > 0)
            kh[toStd(seed)] = pc.hint;
        if (pc.saidAt)
            ss[toStd(seed)] = *pc.saidAt;
    }
    j["c"] = c;
    j["ik"] = ik;
    j["kh"] = kh;
    j["ss"] = ss;
    return QString::fromUtf8(stelvane::dumpJson(j));
}

// Returns once a write holding this state, or a newer one, has been answered. If tickets 2, 3 and
// 4 are drawn while the write of ticket 1 runs, one further write with the text of 4 answers all
// three. A QCoro task starts at once, so callers that drop it, such as hint(), still get their
// write.
QCoro::Task<void> CircleKeys::save() {
    _pendingText = savedText();
    const quint64 mine = ++_ticket;
    // A running pump() picks up the new text by itself; a second one could let an older state land
    // after a newer one.
    if (!_writing) {
        auto t = pump();
        Q_UNUSED(t);
    }
    WrittenWait wait{this, mine};
    co_await wait;
}

void CircleKeys::wakeWriters(bool all) {
    std::vector<std::coroutine_handle<>> ready;
    // The handles are collected before any is resumed, because a resumed saver may call save() and
    // change _writeWaiters, or destroy this object. The second loop touches only the local list.
    for (auto it = _writeWaiters.begin(); it != _writeWaiters.end();) {
        if (all || it->first <= _writtenTicket) {
            ready.push_back(it->second);
            it = _writeWaiters.erase(it);
        } else {
            ++it;
        }
    }
    for (std::coroutine_handle<> h : ready)
        h.resume();
}

QCoro::Task<void> CircleKeys::pump() {
    QPointer<CircleKeys> self(this);
    _writing = true;
    while (self && _pendingText) {
        const QString text = *_pendingText;
        // The ticket is taken together with the text, before the wait. Saves made during the write
        // draw higher tickets and are left for the next round.
        const quint64 ticket = _ticket;
        _pendingText.reset();
        // Keeps the storage alive through the write even if this object goes away.
        auto secrets = _secrets;
        std::exception_ptr failed;
        try {
            auto t = secrets->write(QStringLiteral("circle_keys"), text);
            co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("circle keys not written: %1").arg(QString::fromUtf8(e.what())));
            failed = std::current_exception();
        }
        if (!self)
            co_return;
        // A newer state waits: its write, of everything, answers these savers too.
        if (failed && _pendingText)
            continue;
        // The range says which savers the failure belongs to: with 4 answered and a failed write
        // of ticket 7, it is 5 to 7. A later success under ticket 8 lies outside it.
        if (failed) {
            _failedFrom = _writtenTicket + 1;
            _failedTo = ticket;
            _failure = failed;
        }
        // Moves on after a failure too, so it means answered rather than stored; otherwise the
        // savers of a failed write would wait on.
        _writtenTicket = ticket;
        if (!failed)
            Q_EMIT written();
        wakeWriters(false);
        // A resumed saver may have destroyed this object, so the members can't be read before this
        // check.
        if (!self)
            co_return;
    }
    if (self)
        _writing = false;
}

// Inbox keys given up earlier, kept a while for what is still on its way.
void CircleKeys::readRetired(const Json &j) {
    _retired.clear();
    if (auto io = j.find("io"); io != j.end() && io->is_array())
        for (const Json &e : *io) {
            if (!e.is_object())
                continue;
            auto s = stelvane::jsonText(e, "s");
            auto r = e.find("r");
            if (!s || s->size() != 64 || !hexBytes(*s) || r == e.end() || !jsonInteger(*r))
                continue;
            try {
                Retired x{std::nullopt, NetKeys::fromScalar(*hexBytes(*s)), *jsonInteger(*r)};
                // Without a well-formed second half the entry is still kept, and openBox() then
                // uses it only for boxes that carry no "c".
                if (auto q = stelvane::jsonText(e, "q"); q && q->size() == 128 && hexBytes(*q))
                    x.kem = *hexBytes(*q);
                _retired.push_back(std::move(x));
            } catch (const std::exception &ex) {
                stelvane::devLog(u"circles", QStringLiteral("retired inbox refused: %1").arg(QString::fromUtf8(ex.what())));
            }
        }
}

// Each circle's epochs and keys.
void CircleKeys::readCircles(const Json &j) {
    if (auto c = j.find("c"); c != j.end() && c->is_object())
        for (auto it = c->begin(); it != c->end(); ++it) {
            if (!it.value().is_object())
                continue;
            // Creates the circle's entry if needed and adds to it. load() has emptied the old
            // epochs and keys beforehand, so nothing is listed twice.
            PerCircle &pc = _circles[toQString(it.key())];
            if (auto h = it.value().find("h"); h != it.value().end() && h->is_array())
                for (const Json &e : *h)
                    if (auto ep = CircleEpoch::fromJson(e))
                        pc.epochs.push_back(*ep);
            if (auto k = it.value().find("k"); k != it.value().end() && k->is_object())
                for (auto kt = k->begin(); kt != k->end(); ++kt)
                    if (kt.value().is_string()) {
                        // A value that isn't 64 hex digits is passed over alone. The epoch it
                        // belonged to stays on record without a key, which lacking() can then
                        // report.
                        const QString v = toQString(kt.value().get<std::string>());
                        if (hexOfLength(v.toLower(), 64))
                            pc.keys[toQString(kt.key())] = *hexBytes(v);
                    }
        }
}

QCoro::Task<void> CircleKeys::load() {
    auto secrets = _secrets;
    auto t = secrets->read(QStringLiteral("circle_keys"));
    const std::optional<QString> text = co_await std::move(t);
    // The entries themselves stay and only the listed parts are emptied. The unwritten epoch of a
    // rotation under way is among what remains, so rotate() still finds it.
    for (auto &[seed, pc] : _circles) {
        pc.epochs.clear();
        pc.keys.clear();
        pc.hint = 0;
        pc.saidAt.reset();
        pc.saidWrittenAt.reset();
    }
    bool haveScalar = false, haveKem = false;
    if (text && !text->isEmpty()) {
        auto j = stelvane::parseJson(text->toUtf8());
        // Thrown before _loaded is set and before load() writes anything, so load() itself doesn't
        // replace a text it couldn't read.
        if (!j || !j->is_object())
            throw stelvane::crypto::CryptoFormatError(QStringLiteral("The circle keys on this device can't be read."));
        if (auto d = stelvane::jsonText(*j, "d"); d && hexOfLength(*d, 32))
            _deviceId = *d;
        if (auto i = stelvane::jsonText(*j, "i"); i && i->size() == 64 && hexBytes(*i)) {
            try {
                _inbox = NetKeys::fromScalar(*hexBytes(*i));
                haveScalar = true;
            } catch (const std::exception &e) {
                stelvane::devLog(u"circles", QStringLiteral("inbox key refused: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        if (auto q = stelvane::jsonText(*j, "iq"); q && q->size() == 128 && hexBytes(*q)) {
            _inboxKem = *hexBytes(*q);
            haveKem = true;
        }
        auto im = j->find("im");
        // An inbox stored without its made time counts as made now and gets a full life from here.
        _inboxMade = im != j->end() && jsonInteger(*im) ? *jsonInteger(*im) : now();
        readRetired(*j);
        readCircles(*j);
        auto ints = [&](const char *key, auto put) {
            auto m = j->find(key);
            if (m == j->end() || !m->is_object())
                return;
            for (auto it = m->begin(); it != m->end(); ++it)
                if (auto v = jsonInteger(it.value()))
                    put(_circles[toQString(it.key())], *v);
        };
        ints("ik", [](PerCircle &pc, qint64 v) { pc.inboxKeptAt = v; });
        // The stored time is by definition the last one written, so noteSaid() can go on spacing
        // its writes from it after a restart.
        ints("ss", [](PerCircle &pc, qint64 v) {
            pc.saidAt = v;
            pc.saidWrittenAt = v;
        });
        ints("kh", [](PerCircle &pc, qint64 v) {
            if (v >= 1 && v <= kMostEpoch)
                pc.hint = v;
        });
    }
    bool made = false;
    if (!haveScalar) {
        _inbox = NetKeys::generate();
        _inboxMade = now();
        made = true;
    }
    // A new scalar always brings a new ML-KEM seed. When only the seed is absent the scalar and
    // its made time stay, so boxes sealed to the scalar alone can still be opened.
    if (made || !haveKem) {
        _inboxKem = NetCrypto::randomBytes(64);
        made = true;
    }
    _loaded = true;
    // Old inboxes are dropped here only when nothing was made. Otherwise they wait for
    // renewInbox(), and openBox() passes over expired ones by their age anyway.
    if (!made && !dropOldInboxes())
        co_return;
    // What was read is good whether or not this write lands; the next save
    // writes the whole state again.
    try {
        auto s = save();
        co_await std::move(s);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("circle keys not written back: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Looks at all recorded epochs, whether or not their key is here; current() is the counterpart for
// those that can be used.
std::optional<CircleEpoch> CircleKeys::newest(const QString &seed) const {
    auto it = _circles.find(seed);
    if (it == _circles.end() || it->second.epochs.empty())
        return std::nullopt;
    const CircleEpoch *best = nullptr;
    for (const CircleEpoch &e : it->second.epochs)
        if (!best || before(e, *best))
            best = &e;
    return *best;
}

// Skips epochs whose key hasn't arrived. With the key of 4 and only the record of 5, newest()
// gives 5, current() gives 4, and lacking() is true.
std::optional<CircleEpoch> CircleKeys::current(const QString &seed) const {
    auto it = _circles.find(seed);
    if (it == _circles.end())
        return std::nullopt;
    const CircleEpoch *best = nullptr;
    for (const CircleEpoch &e : it->second.epochs)
        if (it->second.keys.count(e.name()) && (!best || before(e, *best)))
            best = &e;
    if (!best)
        return std::nullopt;
    return *best;
}

// The highest number heard of, from a verified record or merely from a hint; 0 when there is none.
qint64 CircleKeys::known(const QString &seed) const {
    auto it = _circles.find(seed);
    if (it == _circles.end())
        return 0;
    const auto n = newest(seed);
    return std::max<qint64>({0, n ? n->e : 0, it->second.hint});
}

// Holds seal() back while a later epoch is known than this device has a key for. A circle without
// any epoch lacks nothing, since it uses the base key.
bool CircleKeys::lacking(const QString &seed) const {
    const qint64 k = known(seed);
    if (k <= 0)
        return false;
    const auto c = current(seed);
    return !c || c->e < k;
}

// Payloads of an older epoch are accepted as current for graceMs after a higher number became
// known, as they may have been on their way. takenAt isn't saved, so after a restart older epochs
// count as stale at once.
bool CircleKeys::stale(const QString &seed, qint64 e) const {
    if (e >= known(seed))
        return false;
    auto it = _circles.find(seed);
    if (it == _circles.end() || !it->second.takenAt)
        return true;
    return now() - *it->second.takenAt > graceMs;
}

bool CircleKeys::hint(const QString &seed, qint64 e) {
    if (e < 1 || e > kMostEpoch)
        return false;
    PerCircle &pc = _circles[seed];
    if (pc.hint >= e)
        return false;
    // Read before the hint is stored, since known() takes the hint into account and would
    // otherwise never be below e.
    const qint64 k = known(seed);
    pc.hint = e;
    auto t = save();
    Q_UNUSED(t);
    // With epoch 5 on record a first hint of 4 is kept but returns false, while a hint of 7
    // returns true and starts the grace period for older payloads.
    if (k >= e)
        return false;
    pc.takenAt = now();
    return true;
}

void CircleKeys::missing(const QString &seed) {
    if (onMissing)
        onMissing(seed);
}

std::optional<QByteArray> CircleKeys::keyOf(const QString &seed, const CircleEpoch &epoch) const {
    auto it = _circles.find(seed);
    if (it == _circles.end())
        return std::nullopt;
    auto k = it->second.keys.find(epoch.name());
    if (k == it->second.keys.end())
        return std::nullopt;
    return k->second;
}

// Held in memory only, so after a restart no epoch counts as made here and shouldChangeAgain()
// stays false for it.
bool CircleKeys::madeHere(const QString &seed, const CircleEpoch &epoch) const {
    return _madeHere.contains(seed + u':' + epoch.name());
}

// Gives nothing while a newer key is awaited, so that nothing goes out under a key already
// replaced. A circle with no epoch falls back to the base key and its plain format.
std::optional<QByteArray> CircleKeys::seal(const QString &seed, const QByteArray &baseKey, const QString &label,
                                           const QByteArray &plain) {
    if (lacking(seed))
        return std::nullopt;
    const auto cur = current(seed);
    const auto key = cur ? keyOf(seed, *cur) : std::nullopt;
    if (!cur || !key)
        return NetCrypto::seal(baseKey, plain);
    QByteArray header = kMagic;
    const quint32 e = quint32(cur->e);
    // The number goes out with its high byte first, 258 as 00 00 01 02, followed by the first four
    // bytes of the commitment to tell apart epochs of the same number.
    header.append(char(e >> 24)).append(char(e >> 16)).append(char(e >> 8)).append(char(e));
    header.append(QByteArray::fromHex(cur->c.left(8).toLatin1()));
    const QByteArray nonce = NetCrypto::randomBytes(12);
    stelvane::crypto::FastGcm gcm(keyFor(*key, baseKey, label, cur->e));
    // The header and label are authenticated along with the text, so a payload opened under
    // another label or with an altered header fails.
    const QByteArray sealed = gcm.seal(nonce, header + (u'|' + label).toUtf8(), plain);
    return header + nonce + sealed;
}

CircleOpened CircleKeys::open(const QString &seed, const QByteArray &baseKey, const QString &label,
                              const QByteArray &payload) {
    bool wanted = false;
    // The prefix, number, commitment part and nonce take 3 + 4 + 4 + 12 = 23 bytes, so 40 leaves
    // at least 17 for the sealed part.
    if (payload.size() >= 40 && payload.startsWith(kMagic)) {
        const auto *b = reinterpret_cast<const unsigned char *>(payload.constData());
        const qint64 e = (qint64(b[3]) << 24) | (qint64(b[4]) << 16) | (qint64(b[5]) << 8) | qint64(b[6]);
        // Rebuilds the name under which keys are stored: number 5 and bytes 0a 1b 2c 3d give
        // "5:0a1b2c3d".
        const QString name = QString::number(e) + u':' + QString::fromLatin1(payload.mid(7, 4).toHex());
        auto it = _circles.find(seed);
        const QByteArray *key = nullptr;
        if (it != _circles.end()) {
            auto k = it->second.keys.find(name);
            if (k != it->second.keys.end())
                key = &k->second;
        }
        if (!key) {
            // Only reported if the base key fails as well, since a payload sealed with that key
            // might begin with the same bytes by chance.
            wanted = true;
        } else {
            stelvane::crypto::FastGcm gcm(keyFor(*key, baseKey, label, e));
            auto plain = gcm.open(payload.mid(11, 12), payload.left(11) + (u'|' + label).toUtf8(), payload.mid(23));
            if (plain)
                return {*plain, stale(seed, e), false};
        }
    }
    if (auto plain = NetCrypto::open(baseKey, payload))
        return {*plain, stale(seed, 0), false};
    return {std::nullopt, false, wanted};
}

// True only when a key was gained. A new record without a box for this device is still saved and
// announced through taken(), but returns false.
bool CircleKeys::take(const Circle &circle, const QString &me, const Json &message) {
    auto hIt = message.find("h");
    if (hIt == message.end())
        return false;
    auto ep = CircleEpoch::fromJson(*hIt);
    if (!ep || ep->s != circle.seed || !ep->trusted(circle.manifest))
        return false;
    PerCircle &pc = _circles[circle.seed];
    bool recorded = false, got = false;
    bool have = false;
    // The name holds only part of the commitment, so the full one is compared too.
    for (const CircleEpoch &e : pc.epochs)
        have = have || (e.name() == ep->name() && e.c == ep->c);
    if (!have) {
        // Asked before the record is added, because known() would then include it. The grace
        // period starts only when the number rises, not for a second epoch of the same number.
        if (known(circle.seed) < ep->e)
            pc.takenAt = now();
        pc.epochs.push_back(*ep);
        recorded = true;
    }
    // Tried even for a record already held: messagesOf() repeats the record in each batch, and the
    // box for this device may be in a later one.
    if (!pc.keys.count(ep->name())) {
        auto x = message.find("x");
        if (x != message.end())
            if (auto key = openBox(*ep, circle.seed, circle.key(), me, *x)) {
                pc.keys[ep->name()] = *key;
                got = recorded = true;
            }
    }
    if (recorded) {
        auto t = save();
        Q_UNUSED(t);
        Q_EMIT taken(circle.seed);
    }
    return got;
}

// Deriving the pair from its seed is done once and then remembered. dropOldInboxes() and wipe()
// erase entries, so anything needed across a wait has to be copied first, as inboxSaid() does.
const stelvane::crypto::MlKemKeyPair &CircleKeys::kemOf(const QByteArray &seed) {
    auto it = _kemCache.find(seed);
    if (it == _kemCache.end())
        it = _kemCache.emplace(seed, MlKem768::keyPairFromSeed(seed)).first;
    return it->second;
}

// Tries every box addressed to this account and device against the present inbox, then the retired
// ones. It returns the first key that matches the epoch's commitment.
std::optional<QByteArray> CircleKeys::openBox(const CircleEpoch &ep, const QString &seed, const QByteArray &circleKey,
                                              const QString &me, const Json &x) {
    if (!x.is_array())
        return std::nullopt;
    struct Try {
        const NetKeys *keys;
        std::optional<QByteArray> kem;
    };
    std::vector<Try> inboxes{{&_inbox, _inboxKem}};
    // Retired inboxes are appended as they are given up, so walking backwards tries the latest
    // first. Age is checked here as well because expired ones may not have been removed yet.
    for (auto it = _retired.rbegin(); it != _retired.rend(); ++it)
        if (now() - it->at < retiredLifeMs)
            inboxes.push_back({&it->keys, it->kem});
    for (const Json &b : x) {
        if (!b.is_object() || stelvane::jsonText(b, "i") != me || stelvane::jsonText(b, "d") != _deviceId)
            continue;
        auto o = stelvane::jsonText(b, "o");
        auto s = stelvane::jsonText(b, "s");
        if (!o || !s)
            continue;
        std::optional<QByteArray> ct;
        // A "c" that is present but unreadable skips the box; it is never treated as a box without
        // one.
        if (b.contains("c")) {
            auto c = stelvane::jsonText(b, "c");
            if (!c)
                continue;
            auto bytes = QByteArray::fromBase64Encoding(c->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // The ciphertext of ML-KEM-768 always has 1088 bytes.
            if (!bytes || bytes.decoded.size() != 1088)
                continue;
            ct = bytes.decoded;
        }
        auto other = hexBytes(*o);
        auto sealed = QByteArray::fromBase64Encoding(s->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!other || !sealed)
            continue;
        const QByteArray sealedBytes = sealed.decoded;
        for (const Try &in : inboxes) {
            try {
                auto secret = NetCrypto::agree(*in.keys, *other);
                if (!secret || (ct && !in.kem))
                    continue;
                QByteArray boxKey;
                if (ct) {
                    const QByteArray shared = MlKem768::decapsulate(kemOf(*in.kem).decapsulationKey, *ct);
                    // The order, agreed secret first and ML-KEM secret second, has to match box(),
                    // or the two sides derive different keys.
                    boxKey = NetCrypto::hkdf(*secret + shared, boxPqInfo(seed, ep, me, _deviceId, *ct), circleKey);
                } else {
                    boxKey = NetCrypto::hkdf(*secret, boxInfo(seed, ep, me, _deviceId), circleKey);
                }
                auto key = NetCrypto::open(boxKey, sealedBytes);
                // That a box opens says only that it was sealed for this inbox. The commitment
                // ties its content to the signed record, so a different 32-byte key is refused.
                if (key && key->size() == 32 && commitOf(seed, ep.e, *key) == ep.c)
                    return key;
            } catch (const std::exception &e) {
                // A failure here ends this one attempt; the remaining inboxes and boxes are still
                // tried.
                stelvane::devLog(u"circles", QStringLiteral("key box not opened: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    return std::nullopt;
}

// Makes the next epoch and returns the messages that carry it. The result is empty when the signer
// may not sign, the numbers are used up, or the store or circle went away during a wait; a failed
// write is thrown and the epoch isn't adopted.
QCoro::Task<std::optional<std::vector<Json>>> CircleKeys::rotate(Circle circle, std::shared_ptr<NetSigner> signer,
                                                                 std::vector<CircleInbox> inboxes) {
    if (!signer || !circle.manifest.canSign(signer->id()))
        co_return std::nullopt;
    // Counts hints too, so the number lies above every epoch heard of: with 5 held and 7 hinted,
    // the new one is 8.
    const qint64 number = known(circle.seed) + 1;
    if (number > kMostEpoch)
        co_return std::nullopt;
    const QByteArray key = NetCrypto::randomBytes(32);
    CircleEpoch ep;
    ep.s = circle.seed;
    ep.e = number;
    ep.c = commitOf(circle.seed, number, key);
    ep.by = signer->id();
    ep.k = NetCrypto::hex(signer->publicKey());
    ep.at = now();
    ep.gv = circle.manifest.grantsVersion;
    QPointer<CircleKeys> self(this);
    auto t = signer->sign(ep.signedBytes());
    const QByteArray signature = co_await std::move(t);
    if (!self)
        co_return std::nullopt;
    ep.sig = NetCrypto::hex(signature);
    // Kept on disk before the key seals anything or goes to anyone.
    _circles[circle.seed].unwritten.push_back({ep, key});
    std::exception_ptr failed;
    try {
        auto s = save();
        co_await std::move(s);
    } catch (...) {
        failed = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    bool still = false;
    // Looked up afresh, because forget() or wipe() may have erased the circle during the write.
    // The entry is taken out after a failure as well; left there, the next save would store an
    // epoch that was never adopted.
    if (auto it = _circles.find(circle.seed); it != _circles.end()) {
        auto &list = it->second.unwritten;
        auto u = std::find_if(list.begin(), list.end(),
                              [&](const Unwritten &x) { return x.epoch.name() == ep.name() && x.epoch.c == ep.c; });
        if (u != list.end()) {
            list.erase(u);
            still = true;
        }
    }
    if (failed)
        std::rethrow_exception(failed);
    if (!still)
        co_return std::nullopt; // the circle was forgotten meanwhile
    PerCircle &pc = _circles[circle.seed];
    pc.epochs.push_back(ep);
    pc.keys[ep.name()] = key;
    pc.takenAt = now();
    _madeHere.insert(circle.seed + u':' + ep.name());
    std::vector<CircleInbox> to;
    for (CircleInbox &in : inboxes)
        if (!(in.account == signer->id() && in.device == _deviceId))
            to.push_back(std::move(in));
    // Decided once for the whole rotation. Above the limit no box gets the ML-KEM part, whose
    // ciphertext alone adds 1452 base64 characters to each.
    const bool pq = int(to.size()) <= mostPqRecipients;
    auto b = boxesAway(circle.key(), circle.seed, ep, key, std::move(to), pq);
    std::vector<Json> boxes = co_await std::move(b);
    co_return messagesOf(ep, boxes);
}

QCoro::Task<void> CircleKeys::forget(QString seed) {
    auto it = _circles.find(seed);
    if (it == _circles.end())
        co_return;
    const bool had = !it->second.epochs.empty() || it->second.hint > 0 || !it->second.keys.empty() ||
                     !it->second.unwritten.empty() || it->second.inboxKeptAt.has_value();
    if (!had) {
        _circles.erase(it);
        co_return;
    }
    QPointer<CircleKeys> self(this);
    // Hides the circle from savedText() while its entry stays usable. If the write fails the entry
    // remains as it was, in step with what is still stored.
    _leaving.insert(seed);
    std::exception_ptr failed;
    try {
        auto t = save();
        co_await std::move(t);
    } catch (const std::exception &) {
        failed = std::current_exception();
    }
    if (!self)
        co_return;
    _leaving.remove(seed);
    if (!failed)
        _circles.erase(seed); // what was written holds it no more
    if (failed)
        std::rethrow_exception(failed);
}

// The device id stays, but both halves of the inbox are new and the retired ones are gone, so
// boxes sealed earlier for this device no longer open here. The awaited save puts the emptied
// state over the stored one.
QCoro::Task<void> CircleKeys::wipe() {
    _circles.clear();
    _leaving.clear();
    _retired.clear();
    _kemCache.clear();
    _madeHere.clear();
    _changingAgain.clear();
    _inbox = NetKeys::generate();
    _inboxKem = NetCrypto::randomBytes(64);
    _inboxMade = now();
    auto t = save();
    co_await std::move(t);
}

// ---- renewal ----

bool CircleKeys::renewDue(const QString &seed, qint64 inboxCount, qint64 delayMs) const {
    // While two epochs share the newest number the periodic renewal stands back;
    // shouldChangeAgain() picks who resolves that.
    if (split(seed))
        return false;
    auto it = _circles.find(seed);
    if (it == _circles.end() || !it->second.saidAt)
        return false;
    const qint64 said = *it->second.saidAt;
    const auto n = newest(seed);
    // With no epoch yet, the first one is due as soon as the delay has passed since the noted
    // time.
    if (!n)
        return now() - said >= delayMs;
    // Nothing has been noted since this epoch was made, so there is no use to end and an idle
    // circle isn't renewed over and over.
    if (n->at >= said)
        return false;
    constexpr qint64 day = 86400000;
    // Larger circles renew less often, with the limits themselves in the shorter class: 1000
    // inboxes still mean 7 days, 1001 mean 14. At 1500 inboxes and a delay of one hour the key is
    // due after 14 days and 1 hour.
    const qint64 period = inboxCount > 10000 ? 30 * day : inboxCount > 1000 ? 14 * day : 7 * day;
    return now() - n->at >= period + delayMs;
}

void CircleKeys::noteSaid(const QString &seed) {
    PerCircle &pc = _circles[seed];
    const qint64 t = now();
    pc.saidAt = t;
    // The time in memory is always current, but this method asks for a write at most once an hour.
    // Any other save stores the latest value too.
    if (pc.saidWrittenAt && t - *pc.saidWrittenAt <= 3600000)
        return;
    pc.saidWrittenAt = t;
    auto s = save();
    Q_UNUSED(s);
}

std::optional<qint64> CircleKeys::saidAt(const QString &seed) const {
    auto it = _circles.find(seed);
    return it == _circles.end() ? std::nullopt : it->second.saidAt;
}

// Two rotations made without knowledge of each other can give the same number to different keys.
// at() can't throw here, as newest() has just found the circle.
bool CircleKeys::split(const QString &seed) const {
    const auto n = newest(seed);
    if (!n)
        return false;
    for (const CircleEpoch &e : _circles.at(seed).epochs)
        if (e.e == n->e && e.c != n->c)
            return true;
    return false;
}

// True only on the device that made a losing epoch. If one device made 6 with commitment "3…" and
// another made 6 with "9…", the first wins and the second is to rotate again, which avoids both
// doing so at once.
bool CircleKeys::shouldChangeAgain(const QString &seed) const {
    const auto n = newest(seed);
    if (!n || !split(seed) || _changingAgain.contains(seed + u':' + QString::number(n->e)))
        return false;
    for (const CircleEpoch &e : _circles.at(seed).epochs)
        if (e.e == n->e && e.c != n->c && madeHere(seed, e))
            return true;
    return false;
}

void CircleKeys::changingAgain(const QString &seed) {
    // Marks the newest number, so it has to be called before the new rotation adds a higher one.
    if (const auto n = newest(seed))
        _changingAgain.insert(seed + u':' + QString::number(n->e));
}

// ---- inboxes and boxes ----

QByteArray CircleKeys::inboxMessage(const QString &seed, const QString &device, const QByteArray &inboxKey) {
    // The circle and device are part of the signed text, so an announcement can't be moved to
    // another. The prefixes of the three inbox messages differ, which keeps a signature for one
    // from passing as another.
    return (QStringLiteral("quorvel-circle inbox v1|") + seed + u'|' + device + u'|' + NetCrypto::hex(inboxKey)).toUtf8();
}

QByteArray CircleKeys::inboxMadeMessage(const QString &seed, const QString &device, const QByteArray &inboxKey,
                                        qint64 made) {
    return (QStringLiteral("quorvel-circle inbox made v1|") + seed + u'|' + device + u'|' + NetCrypto::hex(inboxKey) +
            u'|' + QString::number(made))
        .toUtf8();
}

QByteArray CircleKeys::inboxPqMessage(const QString &seed, const QString &device, const QByteArray &inboxKey,
                                      const QByteArray &kem) {
    return (QStringLiteral("quorvel-circle inbox pq1|") + seed + u'|' + device + u'|' + NetCrypto::hex(inboxKey) + u'|' +
            NetCrypto::hex(NetCrypto::sha256(kem)))
        .toUtf8();
}

// Signs the key, its made time and the ML-KEM key separately. inboxOf() needs only the first
// signature and can therefore use an announcement without the other parts.
QCoro::Task<Json> CircleKeys::inboxSaid(QString seed, std::shared_ptr<NetSigner> signer) {
    Json j = Json::object();
    j["t"] = "ik";
    j["k"] = toStd(NetCrypto::hex(signer->publicKey()));
    j["d"] = toStd(_deviceId);
    const QByteArray pub = _inbox.publicKey();
    j["b"] = toStd(NetCrypto::hex(pub));
    const QString device = _deviceId;
    const bool pq = postQuantum && postQuantum();
    QByteArray ek;
    // Copied before the first wait, as is the public key, so the two stay a pair even if
    // renewInbox() replaces the inbox while the signer works.
    if (pq)
        ek = kemOf(_inboxKem).encapsulationKey;
    auto t = signer->sign(inboxMessage(seed, device, pub));
    const QByteArray sig = co_await std::move(t);
    j["sig"] = toStd(NetCrypto::hex(sig));
    // The made time, signed, so that an older announcement replayed later
    // never replaces a newer one.
    const qint64 made = _inboxMade;
    auto tm = signer->sign(inboxMadeMessage(seed, device, pub, made));
    const QByteArray sm = co_await std::move(tm);
    j["im"] = made;
    j["sm"] = toStd(NetCrypto::hex(sm));
    if (pq) {
        j["q"] = toStd(QString::fromLatin1(ek.toBase64()));
        auto t2 = signer->sign(inboxPqMessage(seed, device, pub, ek));
        const QByteArray sq = co_await std::move(t2);
        j["sq"] = toStd(NetCrypto::hex(sq));
    }
    co_return j;
}

// Without a valid first signature from the sender nothing is returned. A fault in the made time or
// the ML-KEM key only leaves that field empty.
std::optional<CircleInbox> CircleKeys::inboxOf(const QString &seed, const QString &sender, const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto k = stelvane::jsonText(v, "k");
    auto d = stelvane::jsonText(v, "d");
    auto b = stelvane::jsonText(v, "b");
    auto sig = stelvane::jsonText(v, "sig");
    if (!k || !d || !b || !sig)
        return std::nullopt;
    // A compressed curve point: 02 or 03, then 32 bytes in hex, 66 digits in all.
    static const QRegularExpression key(QStringLiteral("^0[23][0-9a-f]{64}\\z"));
    if (!key.match(*k).hasMatch() || !key.match(*b).hasMatch() || !hexOfLength(*d, 32) || sig->size() != 128)
        return std::nullopt;
    auto sigBytes = hexBytes(*sig);
    if (!sigBytes)
        return std::nullopt;
    const QByteArray kBytes = QByteArray::fromHex(k->toLatin1());
    const QByteArray bBytes = QByteArray::fromHex(b->toLatin1());
    // The announcement brings its own key, which counts only if its id is the sender's.
    if (NetCrypto::idOf(kBytes) != sender)
        return std::nullopt;
    if (!NetCrypto::verifyOnce(kBytes, inboxMessage(seed, *d, bBytes), *sigBytes))
        return std::nullopt;
    CircleInbox in{sender, *d, bBytes, std::nullopt, std::nullopt};
    if (auto im = v.find("im"); im != v.end())
        if (auto made = jsonInteger(*im); made && *made >= 0)
            if (auto sm = stelvane::jsonText(v, "sm"); sm && hexOfLength(*sm, 128) &&
                NetCrypto::verifyOnce(kBytes, inboxMadeMessage(seed, *d, bBytes, *made), *hexBytes(*sm)))
                in.made = *made;
    auto q = stelvane::jsonText(v, "q");
    auto sq = stelvane::jsonText(v, "sq");
    if (q && sq && hexOfLength(*sq, 128)) {
        auto ek = QByteArray::fromBase64Encoding(q->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The form is checked first, so a key that encapsulation couldn't use is left out even
        // when correctly signed, and box() then does without ML-KEM for this inbox.
        if (ek && kemKeyFits(ek.decoded) &&
            NetCrypto::verifyOnce(kBytes, inboxPqMessage(seed, *d, bBytes, ek.decoded), *hexBytes(*sq)))
            in.kem = ek.decoded;
    }
    return in;
}

// Wraps the epoch key for one inbox and is the counterpart of openBox(). A fresh key pair is made
// per box and only its public half is sent, as "o", from which the recipient derives the same
// secret.
std::optional<Json> CircleKeys::box(const QByteArray &circleKey, const QString &seed, const CircleEpoch &ep,
                                    const QByteArray &epochKey, const CircleInbox &inbox, bool pq) {
    const NetKeys fresh = NetKeys::generate();
    auto secret = NetCrypto::agree(fresh, inbox.publicKey);
    if (!secret)
        return std::nullopt;
    QByteArray boxKey;
    QByteArray ct;
    // An inbox that announced no ML-KEM key still gets a box, made from the curve secret alone.
    if (pq && inbox.kem) {
        const auto enc = MlKem768::encapsulate(*inbox.kem);
        ct = enc.ciphertext;
        boxKey = NetCrypto::hkdf(*secret + enc.sharedSecret, boxPqInfo(seed, ep, inbox.account, inbox.device, ct),
                                 circleKey);
    } else {
        boxKey = NetCrypto::hkdf(*secret, boxInfo(seed, ep, inbox.account, inbox.device), circleKey);
    }
    Json b = Json::object();
    b["i"] = toStd(inbox.account);
    b["d"] = toStd(inbox.device);
    b["o"] = toStd(NetCrypto::hex(fresh.publicKey()));
    if (!ct.isEmpty())
        b["c"] = toStd(QString::fromLatin1(ct.toBase64()));
    b["s"] = toStd(QString::fromLatin1(NetCrypto::seal(boxKey, epochKey).toBase64()));
    return b;
}

QCoro::Task<std::vector<Json>> CircleKeys::boxesAway(QByteArray circleKey, QString seed, CircleEpoch ep,
                                                     QByteArray epochKey, std::vector<CircleInbox> inboxes, bool pq) {
    // Works on copies and uses no member of the store, so it can run on another thread and finish
    // even if the store is gone. Inboxes for which box() gives nothing are left out.
    auto job = [circleKey, seed, ep, epochKey, inboxes, pq]() {
        std::vector<Json> out;
        for (const CircleInbox &in : inboxes)
            if (auto b = box(circleKey, seed, ep, epochKey, in, pq))
                out.push_back(std::move(*b));
        return out;
    };
    // A single box is made on the spot, without the round trip through a worker.
    if (inboxes.size() < 2)
        co_return job();
    auto t = stelvane::runAside(std::move(job));
    co_return co_await std::move(t);
}

std::vector<Json> CircleKeys::messagesOf(const CircleEpoch &ep, const std::vector<Json> &boxes) {
    std::vector<Json> out;
    Json batch = Json::array();
    qint64 size = 0;
    auto close = [&] {
        Json m = Json::object();
        // The first message of a rotation is "rk" and the rest are "kb". Each repeats the record,
        // so a receiver can use whichever one holds its box without the others.
        m["t"] = out.empty() ? "rk" : "kb";
        m["h"] = ep.toJson();
        m["x"] = batch;
        out.push_back(std::move(m));
        batch = Json::array();
        size = 0;
    };
    for (const Json &b : boxes) {
        const qint64 s = qint64(stelvane::dumpJson(b).size()) + 1;
        // Boxes of 200 bytes fill a batch by count, so 450 make 200, 200 and 50. Boxes of 1700
        // bytes close it at 29, as 29 * 1701 = 49329 and one more would pass 50000. A box too
        // large by itself still goes out, alone in its batch.
        if (!batch.empty() && (batch.size() >= 200 || size + s > 50000))
            close();
        batch.push_back(b);
        size += s;
    }
    // Without any box one "rk" is still made, so the new record reaches the circle.
    if (!batch.empty() || out.empty())
        close();
    return out;
}

// Gives one inbox the keys held here with a number above since and a time later than after. With
// 3, 4 and 6 held and since 3, it gets 4 and 6, provided both are late enough.
std::vector<Json> CircleKeys::handOnSince(const Circle &circle, const CircleInbox &inbox, qint64 since, qint64 after) {
    std::vector<Json> out;
    auto it = _circles.find(circle.seed);
    if (it == _circles.end())
        return out;
    std::vector<CircleEpoch> eps;
    for (const CircleEpoch &e : it->second.epochs)
        if (e.e > since && e.at > after && it->second.keys.count(e.name()))
            eps.push_back(e);
    // Epochs are stored in the order they arrived, so they are sorted to go out with rising
    // numbers.
    std::stable_sort(eps.begin(), eps.end(), [](const CircleEpoch &a, const CircleEpoch &b) { return a.e < b.e; });
    for (const CircleEpoch &e : eps) {
        try {
            if (auto b = box(circle.key(), circle.seed, e, it->second.keys[e.name()], inbox, true)) {
                Json m = Json::object();
                m["t"] = "kb";
                m["h"] = e.toJson();
                m["x"] = Json::array({*b});
                out.push_back(std::move(m));
            }
        } catch (const std::exception &ex) {
            // An epoch whose box can't be made is passed over, and the others still go out.
            stelvane::devLog(u"circles", QStringLiteral("key box not made: %1").arg(QString::fromUtf8(ex.what())));
        }
    }
    return out;
}

// Tells whether anything was removed; saving is up to the caller.
bool CircleKeys::dropOldInboxes() {
    const qint64 t = now();
    const auto before = _retired.size();
    _retired.erase(std::remove_if(_retired.begin(), _retired.end(), [&](const Retired &r) { return t - r.at >= retiredLifeMs; }),
                   _retired.end());
    if (_retired.size() == before)
        return false;
    // Key pairs derived from a dropped seed go too, otherwise they would outlive their inbox in
    // memory. Those of the present and the remaining retired inboxes are kept.
    for (auto it = _kemCache.begin(); it != _kemCache.end();) {
        bool used = it->first == _inboxKem;
        for (const Retired &r : _retired)
            used = used || (r.kem && *r.kem == it->first);
        it = used ? std::next(it) : _kemCache.erase(it);
    }
    return true;
}

bool CircleKeys::renewInbox() {
    // Until load() has finished, the inbox in memory is only a provisional one, and saving it
    // would put it over the stored one.
    if (!_loaded)
        return false;
    const qint64 t = now();
    // The second test catches a made time far in the future, as after the clock was set back; by
    // age alone such an inbox would stay in use too long.
    const bool due = t - _inboxMade >= inboxLifeMs || _inboxMade - t > keptEveryMs;
    const bool dropped = dropOldInboxes();
    if (due) {
        // Retired with the present time, not its made time, so boxes already on their way to it
        // can be opened for retiredLifeMs from now.
        _retired.push_back({_inboxKem, _inbox, t});
        _inbox = NetKeys::generate();
        _inboxKem = NetCrypto::randomBytes(64);
        _inboxMade = t;
        auto s = save();
        Q_UNUSED(s);
        Q_EMIT renewed();
        return true;
    }
    if (dropped) {
        auto s = save();
        Q_UNUSED(s);
    }
    return false;
}

// True when the inbox was never noted as kept for this circle, when the note is older than the
// present inbox, or when keptEveryMs has passed. An inbox made at 1000 with a note from 900 is
// therefore due again.
bool CircleKeys::keepInboxNow(const QString &seed) const {
    auto it = _circles.find(seed);
    if (it == _circles.end() || !it->second.inboxKeptAt)
        return true;
    const qint64 kept = *it->second.inboxKeptAt;
    return kept < _inboxMade || now() - kept > keptEveryMs;
}

void CircleKeys::keptInbox(const QString &seed) {
    // Stored per circle, so after a restart keepInboxNow() doesn't ask again before it is due.
    _circles[seed].inboxKeptAt = now();
    auto s = save();
    Q_UNUSED(s);
}

} // namespace quorvel
