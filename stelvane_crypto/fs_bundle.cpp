/*
 * Checks, parses and writes two JSON records: the public FsBundle and the FsPrekey, which holds
 * the private half. Both parsers return none when a required field is malformed and catch what
 * throws, so callers meet a single kind of failure. A bad optional field is dropped and the rest
 * of the record kept. The writers leave out optional fields that are unset, and the parsers read
 * that absence back as the default.
 */
#include "stelvane_crypto/fs_bundle.h"
#include "stelvane_base/bytes.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace stelvane::crypto {

// Each 3 bytes hold two 12-bit coefficients, low bits first, so a value can reach 4095 and has to
// be compared with the modulus. The bytes ff 0c 00 give c0 = 0xcff = 3327 and pass; 01 0d 00 give
// c0 = 0xd01 = 3329 and fail. The last 32 of the 1184 bytes are the matrix seed, where any value
// is valid.
bool FsBundle::isKemKey(const QByteArray &bytes) {
    if (bytes.size() != MlKem768::kEncapsulationKeyBytes)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    for (int i = 0; i < 1152; i += 3) {
        const int c0 = p[i] | ((p[i + 1] & 0x0F) << 8);
        const int c1 = (p[i + 1] >> 4) | (p[i + 2] << 4);
        if (c0 >= 3329 || c1 >= 3329)
            return false;
    }
    return true;
}

std::optional<FsBundle> FsBundle::fromJson(const Json &value) {
    try {
        if (!value.is_object())
            return std::nullopt;
        const auto d = value.find("d"), p = value.find("p"), k = value.find("k"), m = value.find("m");
        if (d == value.end() || !d->is_string() || !stelvane::isLowerHex(d->get<std::string>(), 32))
            return std::nullopt;
        if (p == value.end() || !p->is_string() || !stelvane::isLowerHex(p->get<std::string>(), 8))
            return std::nullopt;
        if (k == value.end() || !k->is_string() || m == value.end() || !m->is_number_integer())
            return std::nullopt;
        // Only the form is checked: a compressed point starts with 2 or 3. If agree can make
        // nothing of the key, seal throws.
        const auto key = stelvane::base64Strict(k->get<std::string>());
        if (!key || key->size() != 33 || (key->at(0) != 2 && key->at(0) != 3))
            return std::nullopt;

        FsBundle b;
        b.device = toQString(d->get<std::string>());
        b.prekey = toQString(p->get<std::string>());
        b.key = *key;
        b.made = m->get<int64_t>();

        const auto q = value.find("q");
        if (q != value.end() && q->is_string()) {
            const auto kem = stelvane::base64Strict(q->get<std::string>());
            if (kem && isKemKey(*kem))
                b.kem = *kem;
        }
        const auto h = value.find("h");
        if (h != value.end() && h->is_array()) {
            int seen = 0;
            for (const auto &item : *h) {
                // Counts good and bad items alike, so a long array costs at most 16 checks.
                if (seen++ >= 16)
                    break;
                if (item.is_string() && stelvane::isLowerHex(item.get<std::string>(), 8))
                    b.heard << toQString(item.get<std::string>());
            }
            b.heard.sort();
        }
        const auto r = value.find("r");
        // A device cannot replace itself, so its own id is ignored here.
        if (r != value.end() && r->is_string() && stelvane::isLowerHex(r->get<std::string>(), 32) &&
            r->get<std::string>() != d->get<std::string>())
            b.replaces = toQString(r->get<std::string>());
        const auto v = value.find("v");
        if (v != value.end() && v->is_number_integer()) {
            const auto n = v->get<int64_t>();
            // The range is tested on the 64-bit value before narrowing: 999 stays, 1000 becomes 0,
            // which toJson leaves out.
            b.version = n >= 1 && n <= 999 ? int(n) : 0;
        }
        const auto w = value.find("w");
        // Both 1 and 1.0 count as yes; a JSON true is no number and reads as false.
        b.wantsPq = w != value.end() && w->is_number() && w->get<double>() == 1.0;
        return b;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Json FsBundle::toJson() const {
    Json j = Json::object();
    j["d"] = toStd(device);
    j["p"] = toStd(prekey);
    j["k"] = key.toBase64().toStdString();
    j["m"] = made;
    if (kem)
        j["q"] = kem->toBase64().toStdString();
    if (!heard.isEmpty()) {
        // withPq stores ids in whatever order it is given, so sorting a copy here makes the same
        // list give the same text.
        QStringList sorted = heard;
        sorted.sort();
        Json list = Json::array();
        for (const auto &id : sorted)
            list.push_back(toStd(id));
        j["h"] = list;
    }
    if (wantsPq)
        j["w"] = 1;
    if (!replaces.isEmpty())
        j["r"] = toStd(replaces);
    if (version >= 1 && version <= 999)
        j["v"] = version;
    return j;
}

// Compares just the fields that withPq sets; device, prekey, key, made and replaces play no part.
// The order of heard does not matter.
bool FsBundle::samePq(const FsBundle &other) const {
    if (wantsPq != other.wantsPq || version != other.version || heard.size() != other.heard.size())
        return false;
    const QSet<QString> mine(heard.begin(), heard.end());
    for (const auto &id : other.heard)
        if (!mine.contains(id))
            return false;
    if (kem.has_value() != other.kem.has_value())
        return false;
    return !kem || *kem == *other.kem;
}

FsBundle FsBundle::withPq(QStringList newHeard, std::optional<QByteArray> newKem, int newVersion,
                          bool newWantsPq) const {
    FsBundle b = *this;
    b.heard = std::move(newHeard);
    b.kem = std::move(newKem);
    b.version = newVersion;
    b.wantsPq = newWantsPq;
    return b;
}

// ---- FsPrekey ----

FsPrekey::FsPrekey(QString id, NetKeys keys, qint64 made, std::optional<QByteArray> kemSeed)
    : _id(std::move(id)), _keys(std::move(keys)), _made(made), _kemSeed(std::move(kemSeed)),
      _kem(std::make_shared<std::optional<MlKemKeyPair>>()) {}

// The cache sits behind a shared pointer, so this const method can fill it, and copies made before
// the first call see the pair too. The returned pointer is valid as long as this prekey or a copy
// of it lives.
const MlKemKeyPair *FsPrekey::kem() const {
    if (!_kemSeed)
        return nullptr;
    if (!_kem->has_value())
        *_kem = MlKem768::keyPairFromSeed(*_kemSeed);
    return &**_kem;
}

std::optional<FsPrekey> FsPrekey::fromJson(const Json &value) {
    try {
        if (!value.is_object())
            return std::nullopt;
        const auto i = value.find("i"), s = value.find("s"), m = value.find("m");
        if (i == value.end() || !i->is_string() || s == value.end() || !s->is_string() || m == value.end() ||
            !m->is_number_integer())
            return std::nullopt;
        const std::string scalar = s->get<std::string>();
        if (scalar.size() != 64)
            return std::nullopt;
        std::optional<QByteArray> seed;
        const auto q = value.find("q");
        // 128 digits are a 64-byte seed. Without a usable seed the prekey still opens classic
        // messages, but find refuses it for post-quantum ones.
        if (q != value.end() && q->is_string() && q->get<std::string>().size() == 128) {
            try {
                seed = NetCrypto::unhex(toQString(q->get<std::string>()));
            } catch (const CryptoError &) {
                seed.reset(); // an unreadable seed is no seed
            }
        }
        return FsPrekey(toQString(i->get<std::string>()), NetKeys::fromScalar(NetCrypto::unhex(toQString(scalar))),
                        m->get<int64_t>(), seed);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Writes the private scalar and the seed as plain hex, so the result belongs where secrets are
// kept. The expanded ML-KEM pair is left out because kem() rebuilds it.
Json FsPrekey::toJson() const {
    Json j = Json::object();
    j["i"] = toStd(_id);
    j["s"] = toStd(NetCrypto::hex(_keys.scalar()));
    j["m"] = _made;
    if (_kemSeed)
        j["q"] = toStd(NetCrypto::hex(*_kemSeed));
    return j;
}

} // namespace stelvane::crypto
