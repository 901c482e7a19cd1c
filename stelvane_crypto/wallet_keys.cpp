// Wallet keys of AccountCrypto: BIP-32 over secp256k1, checksummed
// addresses, and signatures with a recovery byte.

#include "stelvane_crypto/account_crypto.h"

#include "stelvane_crypto/keccak.h"
#include "stelvane_crypto/secret_bytes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <secp256k1.h>
#include <secp256k1_recovery.h>

namespace stelvane::crypto {

namespace {

// One context for the process; after randomisation it is only read.
const secp256k1_context *context() {
    // A function-local static is set up once, even when threads make the first call together. The
    // context is kept until the process ends, so the pointer stays good for every caller.
    static secp256k1_context *ctx = [] {
        secp256k1_context *c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        const QByteArray seed = NetCrypto::randomBytes(32);
        // Randomising blinds the library's arithmetic on private keys. If it fails the process
        // stops, rather than going on with an unblinded context.
        if (!secp256k1_context_randomize(c, reinterpret_cast<const unsigned char *>(seed.constData())))
            qFatal("secp256k1 context could not be randomised");
        return c;
    }();
    return ctx;
}

// The pointer belongs to the array: it holds only while the array lives and is not changed.
const unsigned char *u8(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// Gives 64 bytes that derive cuts in half: a key or tweak on the left, a chain code on the right.
// The result is secret, and clearing it is left to the caller.
QByteArray hmacSha512(const QByteArray &key, const QByteArray &data) {
    QByteArray out(64, '\0');
    unsigned int len = 64;
    if (!HMAC(EVP_sha512(), key.constData(), int(key.size()), u8(data), size_t(data.size()),
              reinterpret_cast<unsigned char *>(out.data()), &len))
        throw CryptoError(QStringLiteral("HMAC-SHA-512 failed"));
    return out;
}

QByteArray serialize(const secp256k1_pubkey &pub, bool compressed) {
    QByteArray out(compressed ? 33 : 65, '\0');
    // On entry the library reads len as the room available, so it must match the buffer: 33 bytes
    // compressed, 65 not.
    size_t len = size_t(out.size());
    secp256k1_ec_pubkey_serialize(context(), reinterpret_cast<unsigned char *>(out.data()), &len, &pub,
                                  compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    return out;
}

// Brings a big-endian number to exactly 32 bytes. One of 31 bytes gains a single leading zero and
// keeps its value; a longer one keeps just its last 32 bytes.
QByteArray leftPad32(const QByteArray &b) {
    if (b.size() >= 32)
        return b.right(32);
    return QByteArray(32 - b.size(), '\0') + b;
}

} // namespace

// The BIP-44 path m/44'/60'/0'/0/index, where 60 is Ethereum's coin type. The first three steps
// are hardened, and wallets differ only in the last.
std::vector<uint32_t> AccountCrypto::walletPath(uint32_t index) {
    return {kHardened | 44u, kHardened | 60u, kHardened | 0u, 0u, index};
}

// Walks from the master key down the path, one HMAC for each step; an empty path returns the
// master key. Throws CryptoError when the seed or a step yields no usable key.
QByteArray AccountCrypto::derive(const QByteArray &seed, const std::vector<uint32_t> &path) {
    // Every step's key and chain code is wiped once used; only the last key leaves.
    QByteArray master = hmacSha512(QByteArrayLiteral("Bitcoin seed"), seed);
    WipeOnExit wipeMaster(master);
    // Bytes 0 to 31 are the key and 32 to 63 the chain code. Both are copies with storage of their
    // own, so wiping master does not clear them.
    QByteArray k(master.constData(), 32);
    QByteArray c(master.constData() + 32, 32);
    WipeOnExit wipeChain(c);
    // A private key must lie between 1 and n - 1; about any other 32 bytes the library says no.
    if (!secp256k1_ec_seckey_verify(context(), u8(k))) {
        wipe(k);
        throw CryptoError(QStringLiteral("unusable seed"));
    }
    for (const uint32_t index : path) {
        // Made at its full size at once, so that no grown-out copy is left behind.
        QByteArray data;
        // 33 bytes of key material and 4 of index make 37 in both branches below.
        data.reserve(37);
        // A plain step hashes the parent's public key, a hardened one a zero byte and the private
        // key. The zero brings 32 bytes up to the same 33.
        if (index < kHardened)
            data.append(publicOf(k, true));
        else
            data.append('\0').append(k);
        WipeOnExit wipeData(data);
        // The index goes in big-endian: 1000000000 is 0x3b9aca00 and adds 3b, 9a, ca, 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char((index >> shift) & 0xFF));
        QByteArray i = hmacSha512(c, data);
        WipeOnExit wipeI(i);
        QByteArray tweak(i.constData(), 32);
        WipeOnExit wipeTweak(tweak);
        // Fails when IL is not below n or the sum is zero.
        if (!secp256k1_ec_seckey_tweak_add(context(), reinterpret_cast<unsigned char *>(k.data()), u8(tweak))) {
            wipe(k);
            throw CryptoError(QStringLiteral("unusable index"));
        }
        // Wiped before the assignment, which would merely let go of the old bytes. It must come
        // after the HMAC above, which is keyed with the old chain code.
        wipe(c);
        c = QByteArray(i.constData() + 32, 32);
    }
    return k;
}

QByteArray AccountCrypto::publicOf(const QByteArray &privateKey, bool compressed) {
    secp256k1_pubkey pub;
    // The length is checked first because the library reads 32 bytes whatever the array holds.
    // Zero, or a value not below n, ends in the same exception.
    if (privateKey.size() != 32 || !secp256k1_ec_pubkey_create(context(), &pub, u8(privateKey)))
        throw CryptoArgumentError(QStringLiteral("That key can't be used."));
    return serialize(pub, compressed);
}

QByteArray AccountCrypto::keccak(const QByteArray &bytes) { return Keccak::keccak256Of(bytes); }

// Needs the uncompressed key: dropping its first byte leaves x and y, and the address is the last
// 20 of the digest's 32 bytes.
QString AccountCrypto::addressOf(const QByteArray &publicKey) {
    const QByteArray digest = keccak(publicKey.mid(1));
    return checksummed(QString::fromLatin1(digest.right(20).toHex()));
}

// Follows EIP-55: the hash is taken over the lower-case hex text without "0x", not over the 20
// bytes it stands for. Neither length nor digits are checked here.
QString AccountCrypto::checksummed(const QString &address) {
    QString plain = address.toLower();
    if (plain.startsWith(QLatin1String("0x")))
        plain = plain.mid(2);
    const QByteArray hash = keccak(plain.toUtf8()).toHex();
    QString out = QStringLiteral("0x");
    out.reserve(plain.size() + 2);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar ch = plain[i];
        // Letters sort after digits, so hash digits a to f count as high too. Under a hash digit 7
        // an address digit "a" stays, under "c" it becomes "A"; decimal digits look the same
        // either way.
        const bool high = i < hash.size() && QChar::fromLatin1(hash[i]) >= QLatin1Char('8');
        out.append(high ? ch.toUpper() : ch);
    }
    return out;
}

// The prefix carries the message's length in bytes, written in decimal: "Some data" is hashed as
// the prefix, "9" and then the text.
QByteArray AccountCrypto::personalHash(const QByteArray &message) {
    const QByteArray prefix =
        QByteArrayLiteral("\x19" "Ethereum Signed Message:\n") + QByteArray::number(message.size());
    return keccak(prefix + message);
}

// Returns 65 bytes: r, s, then the recovery byte. The hash is signed as it stands, so any message
// prefix must already be in it.
QByteArray AccountCrypto::signHash(const QByteArray &privateKey, const QByteArray &hash) {
    if (privateKey.size() != 32 || hash.size() != 32)
        throw CryptoArgumentError(QStringLiteral("A signature needs a 32-byte key and a 32-byte hash."));
    secp256k1_ecdsa_recoverable_signature sig;
    // RFC 6979 nonces; the library always gives s in the lower half.
    if (!secp256k1_ecdsa_sign_recoverable(context(), &sig, u8(hash), u8(privateKey),
                                          secp256k1_nonce_function_rfc6979, nullptr))
        throw CryptoArgumentError(QStringLiteral("That key can't be used."));
    QByteArray out(65, '\0');
    int recid = -1;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(context(), reinterpret_cast<unsigned char *>(out.data()),
                                                            &recid, &sig);
    // Confirm the id the way a verifier will find it.
    const QByteArray own = publicOf(privateKey);
    // Just 0 and 1 are tried, the two ids recover accepts; the id whose recovered key equals the
    // signer's own is the one written.
    for (int id = 0; id < 2; ++id) {
        const auto back = recover(hash, out.left(32), out.mid(32, 32), id);
        if (back && *back == own) {
            out[64] = char(27 + id);
            return out;
        }
    }
    throw CryptoError(QStringLiteral("no recovery id"));
}

QByteArray AccountCrypto::sign(const QByteArray &privateKey, const QByteArray &message) {
    return signHash(privateKey, personalHash(message));
}

// Returns the uncompressed public key, or nothing when the input is malformed or leads to no key.
// r and s may arrive short, without their leading zeros.
std::optional<QByteArray> AccountCrypto::recover(const QByteArray &hash, const QByteArray &r, const QByteArray &s,
                                                 int recoveryId) {
    if (hash.size() != 32 || r.size() > 32 || s.size() > 32 || recoveryId < 0 || recoveryId > 1)
        return std::nullopt;
    const QByteArray rs = leftPad32(r) + leftPad32(s);
    const QByteArray zero(32, '\0');
    // Neither half of an ECDSA signature may be zero. An empty r or s, padded to 32 zeros, ends
    // here as well.
    if (rs.left(32) == zero || rs.mid(32) == zero)
        return std::nullopt;
    secp256k1_ecdsa_recoverable_signature sig;
    // Parsing refuses r or s that are not below n.
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(context(), &sig, u8(rs), recoveryId))
        return std::nullopt;
    secp256k1_pubkey pub;
    if (!secp256k1_ecdsa_recover(context(), &pub, &sig, u8(hash)))
        return std::nullopt;
    return serialize(pub, false);
}

std::optional<QString> AccountCrypto::signer(const QByteArray &message, const QByteArray &signature) {
    if (signature.size() != 65)
        return std::nullopt;
    const int v = uint8_t(signature[64]);
    // Takes both spellings: 27 and 28 become 0 and 1, while 0 and 1 stand. 29 becomes 2 and 26
    // stays 26, so both are refused.
    const int id = v >= 27 ? v - 27 : v;
    if (id != 0 && id != 1)
        return std::nullopt;
    const auto pub = recover(personalHash(message), signature.left(32), signature.mid(32, 32), id);
    if (!pub)
        return std::nullopt;
    // Tells who signed, not whether that is the expected party; an altered message can still yield
    // an address, so the caller has to compare.
    return addressOf(*pub);
}

} // namespace stelvane::crypto
