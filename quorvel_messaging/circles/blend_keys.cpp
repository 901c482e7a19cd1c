/*
 * Holds blend keys by seed and epoch, encrypts payloads with the newest one, and makes, reads and
 * checks the signed rosters that hand keys out. A roster carries the key in one box per invited
 * place, which unbox() opens with that place's invite key; take() accepts such a key into the
 * store. Changes made through take(), settled() and forget() run through changed(), which calls
 * the hook and, once keepIn() has attached a secret store, starts a write. Reading a roster says
 * nothing about who made it, so trustedFor() must be asked before its contents are relied on.
 */
#include "quorvel_messaging/circles/blend_keys.h"

#include "quorvel_messaging/circles/circle.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <QRegularExpression>

#include <openssl/crypto.h>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::FastGcm;
using stelvane::crypto::NetCrypto;

namespace {

std::optional<qint64> integerAt(const Json &v, const char *key) {
    auto it = v.find(key);
    if (it == v.end())
        return std::nullopt;
    return jsonInteger(*it);
}

const QByteArray kBlendMagic("QB1");
// The blend box label: fifteen ASCII characters, the same on every device.
const QByteArray kBoxLabel("quorvel-blendbx");

bool isKeyText(const QString &t) {
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{64}\\z"));
    return key.match(t).hasMatch();
}

// Both keys go into the result, so holding just one does not open a payload; the label and epoch
// give each use its own key.
QByteArray keyFor(const QByteArray &blendKey, const QByteArray &baseKey, const QString &label, qint64 e) {
    return NetCrypto::hkdf(baseKey, (QStringLiteral("quorvel-blend v1|") + label + u'|' + QString::number(e)).toUtf8(),
                           blendKey);
}

// Bound to the seed, epoch and invite key, so a box made for one place or epoch does not open as
// another's.
QByteArray boxKeyOf(const QString &seed, qint64 epoch, const QString &inviteKey) {
    return NetCrypto::hkdf(kBoxLabel, (QStringLiteral("quorvel-blend box v1|") + seed + u'|' + QString::number(epoch)).toUtf8(),
                           QByteArray::fromHex(inviteKey.toLatin1()));
}

// Authenticated but not encrypted. box() and unbox() must build exactly the same bytes, or opening
// fails.
QByteArray boxAad(const QString &seed, qint64 epoch, const QString &inviteKey) {
    return (seed + u'|' + QString::number(epoch) + u'|' + blendIdOf(inviteKey)).toUtf8();
}

bool verifyHex(const QString &keyHex, const QByteArray &message, const QString &sigHex) {
    auto key = hexBytes(keyHex);
    auto sig = hexBytes(sigHex);
    return key && sig && NetCrypto::verify(*key, message, *sig);
}

} // namespace

// ---- the key store ----

BlendKeys::BlendKeys(QObject *parent) : QObject(parent) {
    clock = [] { return stelvane::Clock::instance().nowMs(); };
}

// The map is ordered, so its last entry is the highest epoch. 0 means no key, which cannot be
// mistaken for an epoch because they start at 1.
qint64 BlendKeys::newest(const QString &seed) const {
    auto it = _keys.find(seed);
    return it == _keys.end() || it->second.empty() ? 0 : it->second.rbegin()->first;
}

void BlendKeys::changed() {
    if (onChange)
        onChange();
    // Before a store is attached, changes stay in memory only. The write is not awaited; write()
    // handles its own errors.
    if (_secrets) {
        auto t = write();
        Q_UNUSED(t);
    }
}

// Returns true only when the store took the key. An epoch not yet held is added; one already held
// changes only when replacing is set and the key differs.
bool BlendKeys::take(const QString &seed, qint64 epoch, const QByteArray &key, bool replacing) {
    if (epoch < 1 || key.size() != 32)
        return false;
    auto &held = _keys[seed];
    auto it = held.find(epoch);
    if (it == held.end()) {
        // Must be read before the insert, to tell whether this key becomes the newest. The lookup
        // above may have just created an empty entry, for which newest() gives 0.
        const qint64 before = newest(seed);
        held[epoch] = key;
        // Over the limit, the lowest epochs go first.
        while (int(held.size()) > mostEpochs)
            held.erase(held.begin());
        // Only a key that becomes the newest restarts the grace period; a late older key leaves it
        // alone.
        if (epoch > before)
            _takenAt[seed] = clock();
        changed();
        Q_EMIT taken(seed);
        return true;
    }
    if (!replacing)
        return false;
    // Compares in constant time. Both sides are 32 bytes: the new key was checked above, and
    // load() admits only 64 hex digits.
    if (CRYPTO_memcmp(it->second.constData(), key.constData(), 32) == 0)
        return false;
    it->second = key;
    // A replaced key leaves the seed pending until settled() is called; the mark is saved along
    // with the keys.
    _pending.insert(seed);
    changed();
    Q_EMIT replaced(seed);
    Q_EMIT taken(seed);
    return true;
}

bool BlendKeys::settled(const QString &seed) {
    if (!_pending.remove(seed))
        return false;
    changed();
    return true;
}

void BlendKeys::forget(const QString &seed) {
    const bool had = _keys.erase(seed) > 0;
    const bool pending = _pending.remove(seed);
    _takenAt.erase(seed);
    // Forgetting a seed with neither keys nor a mark causes no write.
    if (had || pending)
        changed();
}

bool BlendKeys::stale(const QString &seed, qint64 epoch) const {
    if (epoch >= newest(seed))
        return false;
    // The times are not saved, so after a restart the newest key counts as taken at 0 and older
    // epochs are stale at once.
    auto it = _takenAt.find(seed);
    return clock() - (it == _takenAt.end() ? 0 : it->second) > graceMs;
}

std::optional<QByteArray> BlendKeys::seal(const QString &seed, const QByteArray &baseKey, const QString &label,
                                          const QByteArray &plain) const {
    const qint64 e = newest(seed);
    if (e <= 0)
        return std::nullopt;
    // The payload is 3 magic bytes, the epoch in 4 bytes, a 12-byte nonce and then the encrypted
    // content. Epoch 258 is written as 0, 0, 1, 2.
    QByteArray header = kBlendMagic;
    const quint32 n = quint32(e);
    header.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    const QByteArray nonce = NetCrypto::randomBytes(12);
    FastGcm gcm(keyFor(_keys.at(seed).at(e), baseKey, label, e));
    // Header and label are authenticated with the content, so altering the epoch or opening under
    // a different label fails.
    return header + nonce + gcm.seal(nonce, header + (u'|' + label).toUtf8(), plain);
}

BlendOpened BlendKeys::open(const QString &seed, const QByteArray &baseKey, const QString &label,
                            const QByteArray &payload) const {
    bool wanted = false;
    // 36 is 19 bytes of header and nonce, a 16-byte tag and at least one byte of content.
    if (payload.size() >= 36 && payload.startsWith(kBlendMagic)) {
        const auto *b = reinterpret_cast<const unsigned char *>(payload.constData());
        const qint64 e = (qint64(b[3]) << 24) | (qint64(b[4]) << 16) | (qint64(b[5]) << 8) | qint64(b[6]);
        const QByteArray *key = nullptr;
        if (auto it = _keys.find(seed); it != _keys.end())
            if (auto k = it->second.find(e); k != it->second.end())
                key = &k->second;
        if (!key) {
            // Only an epoch above the newest held is reported as wanted; a missing older one is
            // not.
            wanted = e > newest(seed);
        } else {
            FastGcm gcm(keyFor(*key, baseKey, label, e));
            if (auto plain = gcm.open(payload.mid(7, 12), payload.left(7) + (u'|' + label).toUtf8(), payload.mid(19)))
                return {*plain, false, stale(seed, e), false};
        }
    }
    // Reached when there is no blend header, no key for the epoch, or the blend key did not open
    // it. The first flag in the result tells the caller that the base key alone was used.
    if (auto plain = NetCrypto::open(baseKey, payload))
        return {*plain, true, false, false};
    return {std::nullopt, false, false, wanted};
}

Json BlendKeys::toJson() const {
    Json j = Json::object();
    for (const auto &[seed, held] : _keys) {
        if (held.empty())
            continue;
        Json m = Json::object();
        for (const auto &[e, key] : held)
            m[QString::number(e).toStdString()] = toStd(NetCrypto::hex(key));
        j[toStd(seed)] = m;
    }
    if (!_pending.isEmpty()) {
        // The set has no fixed order, so the seeds are sorted to make equal states give equal
        // text.
        QStringList sorted(_pending.begin(), _pending.end());
        sorted.sort();
        Json list = Json::array();
        for (const QString &s : sorted)
            list.push_back(toStd(s));
        j["settled"] = list;
    }
    return j;
}

void BlendKeys::load(const Json &v) {
    // Adds to what is held without clearing it, and skips malformed entries one by one. It does
    // not call changed(), so loading causes no write and no signal.
    if (!v.is_object())
        return;
    if (auto s = v.find("settled"); s != v.end() && s->is_array())
        for (const Json &x : *s)
            if (x.is_string() && isKeyText(toQString(x.get<std::string>())))
                _pending.insert(toQString(x.get<std::string>()));
    for (auto it = v.begin(); it != v.end(); ++it) {
        const QString seed = toQString(it.key());
        // Also passes over the "settled" list, which is neither a key text nor an object.
        if (!isKeyText(seed) || !it.value().is_object())
            continue;
        for (auto kt = it.value().begin(); kt != it.value().end(); ++kt) {
            bool ok = false;
            const qint64 e = toQString(kt.key()).toLongLong(&ok);
            if (!ok || e < 1 || !kt.value().is_string())
                continue;
            const QString key = toQString(kt.value().get<std::string>());
            if (isKeyText(key))
                _keys[seed][e] = QByteArray::fromHex(key.toLatin1());
        }
    }
}

QCoro::Task<void> BlendKeys::keepIn(std::shared_ptr<stelvane::crypto::FsStore> secrets) {
    QPointer<BlendKeys> self(this);
    _secrets = secrets;
    // The coroutine's own shared pointer keeps the store alive during the read, even if this
    // object goes away.
    auto t = secrets->read(QStringLiteral("blend_keys"));
    const std::optional<QString> text = co_await std::move(t);
    if (!self)
        co_return;
    if (text && !text->isEmpty()) {
        if (auto j = stelvane::parseJson(text->toUtf8()))
            load(*j);
        else
            stelvane::devLog(u"circles", QStringLiteral("blend keys unreadable; starting without them"));
    }
}

QCoro::Task<void> BlendKeys::write() {
    // Only one write runs at a time. A call during it just asks for another round, so three
    // changes in that time cost one more write, not three.
    if (_writing) {
        _again = true;
        co_return;
    }
    QPointer<BlendKeys> self(this);
    _writing = true;
    do {
        // Cleared before the state is taken, so a change arriving during the wait sets it again
        // and is not lost.
        _again = false;
        const QString text = QString::fromUtf8(stelvane::dumpJson(toJson()));
        auto secrets = _secrets;
        try {
            auto t = secrets->write(QStringLiteral("blend_keys"), text);
            co_await std::move(t);
        } catch (const std::exception &e) {
            // A failed write is not retried by itself; the keys stay in memory, and the next
            // change writes the whole state again.
            stelvane::devLog(u"circles", QStringLiteral("blend keys not written: %1").arg(QString::fromUtf8(e.what())));
        }
        if (!self)
            co_return;
    } while (_again);
    _writing = false;
}

// ---- rosters ----

QString BlendRoster::bodyOf(qint64 at, const std::map<QString, QString> &boxes, qint64 epoch,
                            const std::vector<BlendMember> &members, const QString &seed, qint64 version) {
    // The signature covers this exact text, so it is kept and sent as a string and not rebuilt
    // from the fields. A version of 0 is left out and reads back as 0.
    Json b = Json::object();
    b["s"] = toStd(seed);
    b["e"] = epoch;
    b["at"] = at;
    if (version > 0)
        b["v"] = version;
    Json c = Json::array();
    for (const BlendMember &m : members)
        c.push_back(m.toJson());
    b["c"] = c;
    Json x = Json::object();
    for (const auto &[id, box] : boxes) // std::map: sorted by place id
        x[toStd(id)] = toStd(box);
    b["x"] = x;
    return QString::fromUtf8(stelvane::dumpJson(b));
}

QString BlendRoster::box(const QString &seed, qint64 epoch, const QString &inviteKey, const QByteArray &blendKey) {
    const QByteArray nonce = NetCrypto::randomBytes(12);
    FastGcm gcm(boxKeyOf(seed, epoch, inviteKey));
    // 12 bytes of nonce, 32 of key and 16 of tag make 60 bytes, or 120 hex digits, which is the
    // minimum unbox() accepts.
    return NetCrypto::hex(nonce + gcm.seal(nonce, boxAad(seed, epoch, inviteKey), blendKey));
}

std::optional<QByteArray> BlendRoster::unbox(const QString &seed, qint64 epoch, const QString &inviteKey,
                                             const QString &boxText) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{120,}\\z"));
    if (!hex.match(boxText).hasMatch() || boxText.size() % 2)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(boxText.toLatin1());
    FastGcm gcm(boxKeyOf(seed, epoch, inviteKey));
    // Nonce and content are split where box() joined them; a wrong invite key, seed or epoch gives
    // nothing.
    auto key = gcm.open(bytes.left(12), boxAad(seed, epoch, inviteKey), bytes.mid(12));
    if (!key || key->size() != 32)
        return std::nullopt;
    return key;
}

QCoro::Task<BlendRoster> BlendRoster::make(Standing standing, BlendHost host, QStringList hostMods, BlendMember hostTag,
                                           QString seed, Signer signer, qint64 version) {
    BlendRoster r;
    r.seed = seed;
    r.epoch = host.e;
    r.at = stelvane::Clock::instance().nowMs();
    r.version = version;
    // The host must come first with the id "h", as fromJson() refuses any other order.
    r.members.push_back(BlendMember{QStringLiteral("h"), hostTag.n, hostTag.h, hostMods, 0});
    for (const BlendCircle &c : host.joined())
        r.members.push_back(BlendMember{blendIdOf(c.x), c.n.isEmpty() ? QStringLiteral("Circle") : c.n, c.h, c.m, c.j});
    const QByteArray key = QByteArray::fromHex(host.k.toLatin1());
    // Members are only those who joined, but boxes go to waiting places too, so an invited circle
    // can get the key before it is listed.
    for (const BlendCircle &c : host.c)
        r.boxes[blendIdOf(c.x)] = box(seed, host.e, c.x, key);
    r.body = bodyOf(r.at, r.boxes, r.epoch, r.members, r.seed, r.version);
    r.by = signer.id;
    r.k = NetCrypto::hex(signer.publicKey);
    r.g = standing.grant;
    // The grant list and its version mean something only with the owner's signature over them, so
    // the three go together or not at all.
    if (standing.gs) {
        r.gv = standing.gv;
        r.grants = standing.grants;
        r.gs = standing.gs;
    }
    // Signing comes after body, by, k and g are set, because the signed bytes are built from them.
    auto t = signer.sign(r.signedBytes());
    const QByteArray sig = co_await std::move(t);
    r.s = NetCrypto::hex(sig);
    co_return r;
}

QByteArray BlendRoster::signedBytes() const {
    // The grant list is not covered here; it has its own signature from the owner.
    return (QStringLiteral("quorvel-blend roster v1|") + body + u'|' + by + u'|' + k + u'|' + g.value_or(QString())).toUtf8();
}

bool BlendRoster::trustedFor(const QString &ownerKey, qint64 leastGrantsVersion) const {
    if (ownerKey.isEmpty() || by.isEmpty() || k.isEmpty() || s.isEmpty())
        return false;
    auto key = hexBytes(k);
    auto ownerBytes = hexBytes(ownerKey);
    // The id must be the one derived from k. Otherwise a valid signature by one key could be
    // presented under another signer's id.
    if (!key || !ownerBytes || NetCrypto::idOf(*key) != by || !verifyHex(k, signedBytes(), s))
        return false;
    // The owner needs no grant, so the grant fields are not looked at.
    if (by == NetCrypto::idOf(*ownerBytes))
        return true;
    // An admin: the grant, and a grant list the owner signed that still
    // holds it, no older than what was seen from this owner.
    if (!g || !verifyHex(ownerKey, CircleManifest::grantMessage(ownerKey, by), *g))
        return false;
    auto listed = grants.find(by);
    // If version 5 is the least allowed, a list of version 4 is refused even with a good
    // signature, so an admin removed since then cannot pass with the old list.
    if (!gs || gv < 1 || gv < leastGrantsVersion || listed == grants.end() || listed->second != *g)
        return false;
    return verifyHex(ownerKey, CircleManifest::grantsMessage(ownerKey, gv, grants), *gs);
}

qint64 BlendRoster::listVersion(const QString &ownerKey) const {
    if (!gs || gv < 1 || ownerKey.isEmpty())
        return 0;
    // The number is reported only when the owner's signature over it holds; an unproven version
    // gives 0.
    return verifyHex(ownerKey, CircleManifest::grantsMessage(ownerKey, gv, grants), *gs) ? gv : 0;
}

Json BlendRoster::toJson() const {
    Json j = Json::object();
    j["b"] = toStd(body);
    j["by"] = toStd(by);
    j["k"] = toStd(k);
    if (g)
        j["g"] = toStd(*g);
    j["s"] = toStd(s);
    if (gs) {
        j["gv"] = gv;
        Json list = Json::object();
        for (const auto &[id, sig] : grants)
            list[toStd(id)] = toStd(sig);
        j["gl"] = list;
        j["gs"] = toStd(*gs);
    }
    return j;
}

std::optional<BlendRoster> BlendRoster::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto b = stelvane::jsonText(v, "b");
    if (!b || b->size() > 30000)
        return std::nullopt;
    // A field of the wrong type refuses the whole roster. A missing one is let through here, but
    // without by, k or s trustedFor() says no.
    for (const char *key : {"by", "k", "g", "s"})
        if (v.contains(key) && !v[key].is_string())
            return std::nullopt;
    auto body = stelvane::parseJson(b->toUtf8());
    if (!body || !body->is_object())
        return std::nullopt;
    auto seed = stelvane::jsonText(*body, "s");
    auto e = integerAt(*body, "e");
    auto at = integerAt(*body, "at");
    auto c = body->find("c");
    if (!seed || !isKeyText(*seed) || !e || *e < 1 || !at || c == body->end() || !c->is_array())
        return std::nullopt;
    BlendRoster r;
    int i = 0;
    for (const Json &m : *c) {
        // Eight is the host and the seven invited circles a blend can have; unreadable entries
        // count toward it.
        if (i++ >= 8)
            break;
        if (auto member = BlendMember::fromJson(m))
            r.members.push_back(*member);
    }
    // If the host's own entry was unreadable, the next one would be first and the roster is
    // refused.
    if (r.members.empty() || r.members.front().i != u"h")
        return std::nullopt;
    if (auto x = body->find("x"); x != body->end() && x->is_object())
        for (auto it = x->begin(); it != x->end(); ++it)
            if (it.value().is_string())
                r.boxes[toQString(it.key())] = toQString(it.value().get<std::string>());
    r.seed = *seed;
    r.epoch = *e;
    r.at = *at;
    auto ver = integerAt(*body, "v");
    r.version = ver && *ver >= 1 ? *ver : 0;
    // Kept character for character, because dumping the parsed JSON again could change the text
    // and break the signature.
    r.body = *b;
    r.by = stelvane::jsonText(v, "by").value_or(QString());
    r.k = stelvane::jsonText(v, "k").value_or(QString());
    r.g = stelvane::jsonText(v, "g");
    r.s = stelvane::jsonText(v, "s").value_or(QString());
    if (auto gs = stelvane::jsonText(v, "gs")) {
        auto gv = integerAt(v, "gv");
        auto gl = v.find("gl");
        // An incomplete set of grant fields is ignored as a whole; the owner's roster can still
        // pass without it, but an admin's cannot.
        if (gv && gl != v.end() && gl->is_object()) {
            r.gs = *gs;
            r.gv = *gv;
            for (auto it = gl->begin(); it != gl->end(); ++it)
                if (it.value().is_string())
                    r.grants[toQString(it.key())] = toQString(it.value().get<std::string>());
        }
    }
    return r;
}

} // namespace quorvel
