#define OPENSSL_SUPPRESS_DEPRECATED
#include "stelvane_crypto/net_crypto.h"

#include "stelvane_base/hex.h"
#include "stelvane_base/p256.h"

#include "stelvane_crypto/fast_gcm.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QHash>

#include <cstring>
#include <deque>
#include <memory>

namespace stelvane::crypto {
namespace {

const char kPlainAad[] = "quorvel-net-v1";
const char kDirectedAad[] = "quorvel-net-v2";
const char kDirectedInfo[] = "quorvel-net dir v2";
const char kDerivePrefix[] = "quorvel-net ";
const char kConversationInfo[] = "quorvel-messaging e2e v1";
constexpr int kMemoSize = 2048;

struct PointFree {
    void operator()(EC_POINT *p) const { EC_POINT_clear_free(p); }
};
using Point = std::unique_ptr<EC_POINT, PointFree>;

// P-256 and its scratch space, one set per thread.
struct Curve {
    EC_GROUP *group = nullptr;
    BN_CTX *ctx = nullptr;

    Curve() {
        group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
        ctx = BN_CTX_new();
        if (!group || !ctx)
            throw CryptoStateError(QStringLiteral("P-256 is not available"));
    }
    ~Curve() {
        BN_CTX_free(ctx);
        EC_GROUP_free(group);
    }
};

Curve &curve() {
    thread_local Curve c;
    return c;
}

const unsigned char *ubytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// A compressed point other than infinity, or null.
Point decodePointAfresh(const QByteArray &bytes) {
    Curve &c = curve();
    Point p(EC_POINT_new(c.group));
    if (!p || EC_POINT_oct2point(c.group, p.get(), ubytes(bytes), 33, c.ctx) != 1)
        return nullptr;
    if (EC_POINT_is_at_infinity(c.group, p.get()) || EC_POINT_is_on_curve(c.group, p.get(), c.ctx) != 1)
        return nullptr;
    return p;
}

// Decompressing costs a modular square root; the same few public keys (a
// peer's prekeys, a signer's key) come back envelope after envelope, so the
// last valid ones decoded on this thread are kept, the least recently used
// leaving first. Public data only.
constexpr size_t kDecodedKept = 16;
struct DecodedPoints {
    struct Kept {
        QByteArray bytes;
        Point point;
    };
    std::deque<Kept> kept;
};

Point decodePoint(const QByteArray &bytes) {
    if (bytes.size() != 33 || (bytes[0] != 2 && bytes[0] != 3))
        return nullptr;
    Curve &c = curve(); // made first, so the points kept go before it
    thread_local DecodedPoints decoded;
    for (auto k = decoded.kept.begin(); k != decoded.kept.end(); ++k)
        if (k->bytes == bytes) {
            Point copy(EC_POINT_dup(k->point.get(), c.group));
            if (!copy)
                throw CryptoStateError(QStringLiteral("out of memory"));
            if (k + 1 != decoded.kept.end()) { // the most recent last
                auto moved = std::move(*k);
                decoded.kept.erase(k);
                decoded.kept.push_back(std::move(moved));
            }
            return copy;
        }
    Point p = decodePointAfresh(bytes);
    if (!p)
        return nullptr;
    Point kept(EC_POINT_dup(p.get(), c.group));
    if (!kept)
        throw CryptoStateError(QStringLiteral("out of memory"));
    if (decoded.kept.size() >= kDecodedKept)
        decoded.kept.pop_front();
    decoded.kept.push_back({bytes, std::move(kept)});
    return p;
}

using CheckContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// OpenSSL's check of a signer's signatures, made ready from the signer's
// decoded point; a key made costs OpenSSL a group of its own, so the last
// ones made on this thread are kept as the points are. Null when refused.
EVP_PKEY_CTX *signerCheck(const QByteArray &bytes, const EC_POINT *q) {
    struct Kept {
        QByteArray bytes;
        CheckContext check;
    };
    thread_local std::deque<Kept> kept;
    for (auto k = kept.begin(); k != kept.end(); ++k)
        if (k->bytes == bytes) {
            if (k + 1 != kept.end()) { // the most recent last
                Kept moved = std::move(*k);
                kept.erase(k);
                kept.push_back(std::move(moved));
            }
            return kept.back().check.get();
        }
    Curve &c = curve();
    unsigned char plain[65];
    if (EC_POINT_point2oct(c.group, q, POINT_CONVERSION_UNCOMPRESSED, plain, sizeof plain, c.ctx) != sizeof plain)
        return nullptr;
    char group[] = SN_X9_62_prime256v1;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                           OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, plain, sizeof plain),
                           OSSL_PARAM_construct_end()};
    CheckContext from(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY *made = nullptr;
    if (!from || EVP_PKEY_fromdata_init(from.get()) != 1 ||
        EVP_PKEY_fromdata(from.get(), &made, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return nullptr;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, EVP_PKEY_free);
    CheckContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_verify_init(check.get()) != 1)
        return nullptr;
    if (kept.size() >= kDecodedKept)
        kept.pop_front();
    kept.push_back({bytes, std::move(check)});
    return kept.back().check.get();
}

using MacContext = std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)>;

// HMAC-SHA-256 without a key, one a thread: a copy of it is keyed without
// looking the digest up again.
const EVP_MAC_CTX *hmacSha256() {
    thread_local const MacContext unkeyed = [] {
        std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
        MacContext ctx(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, EVP_MAC_CTX_free);
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (!ctx || EVP_MAC_CTX_set_params(ctx.get(), params) != 1)
            throw CryptoStateError(QStringLiteral("HMAC-SHA-256 is not available"));
        return ctx;
    }();
    return unkeyed.get();
}

// HMAC-SHA-256 with the key's inner and outer states kept, so a key can be
// used for several messages cheaply (the nonce generator runs many): each
// run starts from a copy of the keyed state. Contexts are wiped when freed.
class Hmac {
public:
    explicit Hmac(const uint8_t *key, size_t length) : _keyed(EVP_MAC_CTX_dup(hmacSha256()), EVP_MAC_CTX_free) {
        static const uint8_t none = 0; // an empty key still needs an address
        if (!_keyed || EVP_MAC_init(_keyed.get(), length ? key : &none, length, nullptr) != 1)
            throw CryptoStateError(QStringLiteral("HMAC-SHA-256 is not available"));
    }

    struct Run {
        MacContext mac;
        Run &add(const void *data, size_t length) {
            if (EVP_MAC_update(mac.get(), static_cast<const unsigned char *>(data), length) != 1)
                throw CryptoStateError(QStringLiteral("HMAC-SHA-256 failed"));
            return *this;
        }
        void finish(uint8_t out[32]) {
            size_t written = 0;
            if (EVP_MAC_final(mac.get(), out, &written, 32) != 1 || written != 32)
                throw CryptoStateError(QStringLiteral("HMAC-SHA-256 failed"));
        }
    };
    Run start() const {
        Run run{MacContext(EVP_MAC_CTX_dup(_keyed.get()), EVP_MAC_CTX_free)};
        if (!run.mac)
            throw CryptoStateError(QStringLiteral("out of memory"));
        return run;
    }

private:
    MacContext _keyed;
};

QByteArray hmacOf(const QByteArray &key, std::initializer_list<QByteArrayView> parts) {
    Hmac h(ubytes(key), size_t(key.size()));
    Hmac::Run run = h.start();
    for (const QByteArrayView &p : parts)
        run.add(p.data(), size_t(p.size()));
    QByteArray out(32, Qt::Uninitialized);
    run.finish(reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// The P-256 group order, big-endian.
constexpr uint8_t kOrderBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                     0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// RFC 6979's nonces for P-256 with HMAC-SHA-256, one candidate a call: the
// first from the key x and the digest h1, each further one after the
// generator's step for a candidate the signer threw away.
class DeterministicNonces {
public:
    DeterministicNonces(const uint8_t x[32], const uint8_t h1[32]) {
        // bits2octets(h1): h1 mod n, as 32 bytes; h1 is public
        uint8_t hq[32];
        std::memcpy(hq, h1, 32);
        if (std::memcmp(hq, kOrderBytes, 32) >= 0) {
            uint32_t borrow = 0;
            for (int i = 31; i >= 0; --i) {
                const uint32_t d = uint32_t(hq[i]) - uint32_t(kOrderBytes[i]) - borrow;
                hq[i] = uint8_t(d);
                borrow = d >> 31;
            }
        }
        std::memset(_v, 0x01, 32);
        std::memset(_k, 0x00, 32);
        const uint8_t zero = 0x00, one = 0x01;
        {
            Hmac mac(_k, 32);
            mac.start().add(_v, 32).add(&zero, 1).add(x, 32).add(hq, 32).finish(_k);
        }
        Hmac(_k, 32).start().add(_v, 32).finish(_v);
        {
            Hmac mac(_k, 32);
            mac.start().add(_v, 32).add(&one, 1).add(x, 32).add(hq, 32).finish(_k);
        }
        Hmac(_k, 32).start().add(_v, 32).finish(_v);
    }
    ~DeterministicNonces() {
        OPENSSL_cleanse(_k, sizeof _k);
        OPENSSL_cleanse(_v, sizeof _v);
    }
    DeterministicNonces(const DeterministicNonces &) = delete;
    DeterministicNonces &operator=(const DeterministicNonces &) = delete;

    void next(uint8_t k[32]) {
        if (_given) {
            const uint8_t zero = 0x00;
            Hmac(_k, 32).start().add(_v, 32).add(&zero, 1).finish(_k);
            Hmac(_k, 32).start().add(_v, 32).finish(_v);
        }
        Hmac(_k, 32).start().add(_v, 32).finish(_v);
        std::memcpy(k, _v, 32);
        _given = true;
    }

private:
    uint8_t _k[32];
    uint8_t _v[32];
    bool _given = false;
};

struct Memo {
    QHash<QByteArray, bool> answers;
    std::deque<QByteArray> order;
};

} // namespace

// ---- NetKeys

// The scalar is read and checked in fixed width, and d·G made, by the base
// library's constant-time P-256: the key never becomes one of OpenSSL's
// numbers.
NetKeys NetKeys::generate() {
    for (;;) {
        if (std::optional<QByteArray> d = p256::scalarOf(NetCrypto::randomBytes(32))) {
            QByteArray pub = p256::publicOf(*d);
            return NetKeys(std::move(*d), std::move(pub));
        }
    }
}

NetKeys NetKeys::fromScalar(const QByteArray &scalar) {
    std::optional<QByteArray> d = p256::scalarOf(scalar);
    if (!d)
        throw CryptoArgumentError(QStringLiteral("That key can't be used."));
    QByteArray pub = p256::publicOf(*d);
    return NetKeys(std::move(*d), std::move(pub));
}

NetKeys NetKeys::fromPair(const QByteArray &scalar, const QByteArray &publicKey) {
    std::optional<QByteArray> d = p256::scalarOf(scalar);
    if (!d || publicKey.size() != 33)
        throw CryptoArgumentError(QStringLiteral("That key can't be used."));
    return NetKeys(std::move(*d), publicKey);
}

QString NetKeys::id() const { return NetCrypto::idOf(_public); }

// ---- NetCrypto

QByteArray NetCrypto::randomBytes(int count) {
    if (count < 0)
        throw CryptoArgumentError(QStringLiteral("a count of random bytes is not negative"));
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw CryptoStateError(QStringLiteral("the random generator failed"));
    return out;
}

QString NetCrypto::hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray NetCrypto::unhex(const QString &text) {
    // Stored keys and seeds are read here: without a branch on any digit.
    std::optional<QByteArray> out = stelvane::decodeHex(text);
    if (!out)
        throw CryptoFormatError(QStringLiteral("not hex"));
    return std::move(*out);
}

QByteArray NetCrypto::sha256(const QByteArray &bytes) {
    QByteArray out(32, Qt::Uninitialized);
    SHA256(ubytes(bytes), size_t(bytes.size()), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray NetCrypto::hmac(const QByteArray &key, const QByteArray &data) { return hmacOf(key, {data}); }

QByteArray NetCrypto::hkdf(const QByteArray &ikm, const QByteArray &info, const QByteArray &salt) {
    const QByteArray prk = hmacOf(salt, {ikm});
    return hmacOf(prk, {info, QByteArrayView("\x01", 1)});
}

QByteArray NetCrypto::derive(const QByteArray &key, const QString &label) {
    return hmacOf(key, {QByteArrayView(kDerivePrefix), label.toUtf8(), QByteArrayView("\x01", 1)});
}

// On the base library's constant-time P-256, as signing is: the own key
// never becomes one of OpenSSL's numbers. The peer's key is checked there
// as it is read (a compressed point of the curve), and a product at
// infinity has no x.
std::optional<QByteArray> NetCrypto::agree(const NetKeys &own, const QByteArray &peerPublic) {
    try {
        return p256::sharedX(own.scalar(), peerPublic);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> NetCrypto::conversationKey(const NetKeys &own, const QByteArray &peerPublic) {
    const std::optional<QByteArray> shared = agree(own, peerPublic);
    if (!shared)
        return std::nullopt;
    const QByteArray &mine = own.publicKey();
    bool mineFirst = true;
    const qsizetype common = std::min(mine.size(), peerPublic.size());
    for (qsizetype i = 0; i < common; ++i) {
        const auto a = uint8_t(mine[i]), b = uint8_t(peerPublic[i]);
        if (a != b) {
            mineFirst = a < b;
            break;
        }
    }
    const QByteArray salt = mineFirst ? mine + peerPublic : peerPublic + mine;
    const QByteArray prk = hmacOf(salt, {*shared});
    return hmacOf(prk, {QByteArrayView(kConversationInfo), QByteArrayView("\x01", 1)});
}

QByteArray NetCrypto::directedKey(const QByteArray &key, const QString &from, const QString &to) {
    return hmacOf(key, {QByteArrayView(kDirectedInfo), unhex(from), unhex(to), QByteArrayView("\x01", 1)});
}

QByteArray NetCrypto::seal(const QByteArray &key, const QByteArray &plaintext) {
    const QByteArray nonce = randomBytes(12);
    FastGcm gcm(key);
    return nonce + gcm.seal(nonce, QByteArray(kPlainAad), plaintext);
}

std::optional<QByteArray> NetCrypto::open(const QByteArray &key, const QByteArray &sealed) {
    if (sealed.size() <= 27)
        return std::nullopt;
    try {
        FastGcm gcm(key);
        return gcm.open(sealed.left(12), QByteArray(kPlainAad), sealed.mid(12));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

namespace {

QByteArray directedAad(const QString &from, const QString &to) {
    return QByteArray(kDirectedAad) + NetCrypto::unhex(from) + NetCrypto::unhex(to);
}

} // namespace

QByteArray NetCrypto::sealFrom(const QByteArray &key, const QByteArray &plaintext, const QString &from,
                               const QString &to) {
    if (unhex(from) == unhex(to))
        throw CryptoArgumentError(QStringLiteral("a direction has two ends"));
    const QByteArray nonce = randomBytes(12);
    FastGcm gcm(directedKey(key, from, to));
    return nonce + gcm.seal(nonce, directedAad(from, to), plaintext);
}

std::optional<QByteArray> NetCrypto::openFrom(const QByteArray &key, const QByteArray &sealed, const QString &from,
                                              const QString &to) {
    if (sealed.size() <= 27)
        return std::nullopt;
    try {
        if (unhex(from) == unhex(to))
            return std::nullopt;
        FastGcm gcm(directedKey(key, from, to));
        return gcm.open(sealed.left(12), directedAad(from, to), sealed.mid(12));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// On the base library's one constant-time P-256 signer: neither the key nor
// the nonce becomes one of OpenSSL's numbers, whose reading and trimming
// branch on their words.
QByteArray NetCrypto::sign(const NetKeys &keys, const QByteArray &message) {
    if (keys.scalar().size() != 32)
        throw CryptoArgumentError(QStringLiteral("That key can't be used."));
    uint8_t h1[32];
    SHA256(ubytes(message), size_t(message.size()), h1);
    DeterministicNonces nonces(ubytes(keys.scalar()), h1);
    return p256::signDigest(keys.scalar(), h1, [&nonces](uint8_t k[32]) {
        nonces.next(k);
        return true;
    });
}

bool NetCrypto::verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    if (signature.size() != 64 || publicKey.size() != 33)
        return false;
    try {
        Point q = decodePoint(publicKey);
        if (!q)
            return false;
        EVP_PKEY_CTX *check = signerCheck(publicKey, q.get());
        if (!check)
            return false;
        std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
        if (!sig)
            return false;
        BIGNUM *r = BN_bin2bn(ubytes(signature), 32, nullptr);
        BIGNUM *s = BN_bin2bn(ubytes(signature) + 32, 32, nullptr);
        if (!r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
            BN_free(r);
            BN_free(s);
            return false;
        }
        unsigned char *der = nullptr;
        const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
        if (derLength <= 0)
            return false;
        std::unique_ptr<unsigned char, void (*)(unsigned char *)> derOwned(der, [](unsigned char *p) { OPENSSL_free(p); });
        uint8_t digest[32];
        SHA256(ubytes(message), size_t(message.size()), digest);
        return EVP_PKEY_verify(check, der, size_t(derLength), digest, sizeof digest) == 1;
    } catch (const std::exception &) {
        return false;
    }
}

bool NetCrypto::verifyOnce(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    if (signature.size() != 64 || publicKey.size() != 33)
        return false;
    thread_local Memo memo;
    QByteArray key;
    key.reserve(publicKey.size() + signature.size() + message.size() + 2);
    key.append(publicKey).append('\0').append(signature).append('\0').append(message);
    const auto hit = memo.answers.constFind(key);
    if (hit != memo.answers.constEnd())
        return hit.value();
    if (memo.order.size() >= size_t(kMemoSize)) {
        memo.answers.remove(memo.order.front());
        memo.order.pop_front();
    }
    const bool answer = verify(publicKey, message, signature);
    memo.answers.insert(key, answer);
    memo.order.push_back(std::move(key));
    return answer;
}

QString NetCrypto::idOf(const QByteArray &publicKey) { return hex(sha256(publicKey).left(16)); }

bool NetCrypto::isPoint(const QByteArray &bytes) {
    try {
        return decodePoint(bytes) != nullptr;
    } catch (const std::exception &) {
        return false;
    }
}

// ---- KeysSigner

QCoro::Task<QByteArray> KeysSigner::sign(QByteArray bytes) { co_return NetCrypto::sign(_keys, bytes); }

} // namespace stelvane::crypto
