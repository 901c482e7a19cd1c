/*
 * Turns keys, tokens and messages into the texts WalletConnect exchanges, and back, keeping no
 * state between calls. An envelope is the base64 of a kind byte, for kind 1 the sender's public
 * key, a nonce, then ciphertext and tag. seal and sealKind1 write the two kinds and open reads
 * both, for kind 1 first deriving the key by X25519 and HKDF. chacha reports a failed tag as none
 * and open turns that into WcSealError, so a caller meets one error type for an envelope that
 * can't be read.
 */
#include "quorvel_messaging/wallet/wc/wc_crypto.h"

#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/hex.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace quorvel::wallet {

using stelvane::crypto::CryptoArgumentError;
using stelvane::crypto::CryptoError;

QByteArray WcCrypto::randomBytes(int n) { return stelvane::crypto::NetCrypto::randomBytes(n); }

QString WcCrypto::hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray WcCrypto::unhex(const QString &text) {
    // Keys and seeds come this way: read without a branch on a digit.
    std::optional<QByteArray> out = text.size() % 2 == 0 ? stelvane::decodeHex(text) : std::nullopt;
    if (!out)
        throw stelvane::crypto::CryptoFormatError(QStringLiteral("not hex"));
    return std::move(*out);
}

QString WcCrypto::b64url(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Example: the bytes 00 01 00 hold the number 256, which is 4 * 58 + 24. The first pass gives
// digit 24, 'R', the second digit 4, '5', and the leading zero byte adds a '1', so the text is
// "15R".
QString WcCrypto::base58(const QByteArray &bytes) {
    static const char alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<uint8_t> number(bytes.begin(), bytes.end());
    QString out;
    // Repeated division of the big-endian number by 58.
    size_t start = 0;
    while (start < number.size() && number[start] == 0)
        ++start;
    for (size_t at = start; at < number.size();) {
        unsigned rest = 0;
        for (size_t i = at; i < number.size(); ++i) {
            // rest is at most 57, so v is at most 57 * 256 + 255 = 14847 and the quotient at most
            // 255, which fits back into the byte.
            const unsigned v = rest * 256 + number[i];
            number[i] = uint8_t(v / 58);
            rest = v % 58;
        }
        out.prepend(QLatin1Char(alphabet[rest]));
        // Skips the bytes the division has emptied; the outer loop ends once the whole quotient is
        // zero.
        while (at < number.size() && number[at] == 0)
            ++at;
    }
    // Leading zero bytes add nothing to the number, so each is kept as a '1'; without this, keys
    // differing only in them would read the same.
    for (qsizetype i = 0; i < bytes.size() && bytes[i] == 0; ++i)
        out.prepend(QLatin1Char('1'));
    return out;
}

// The two bytes in front are the multicodec mark of an Ed25519 public key, and the "z" says that
// base58 follows.
QString WcCrypto::didKey(const QByteArray &publicKey) {
    return QStringLiteral("did:key:z") + base58(QByteArray("\xed\x01", 2) + publicKey);
}

QString WcCrypto::relayToken(const QDateTime &now, const QByteArray &seed, const QString &audience) {
    const QByteArray header = R"({"alg":"EdDSA","typ":"JWT"})";
    // Whole seconds. Issued a minute back, to bear a relay clock that runs slightly behind, and
    // valid for 86400 s in all: t = 1000000 gives iat 999940 and exp 1086340.
    const qint64 t = now.toMSecsSinceEpoch() / 1000;
    const QString claims = QStringLiteral(R"({"iss":"%1","sub":"%2","aud":"%3","iat":%4,"exp":%5})")
                               .arg(didKey(Ed25519::publicKey(seed)), hex(randomBytes(32)), audience)
                               .arg(t - 60)
                               .arg(t + 86340);
    const QString signedPart = b64url(header) + QLatin1Char('.') + b64url(claims.toUtf8());
    // The signature covers the encoded text, not the JSON, so the very string that was signed must
    // be sent.
    return signedPart + QLatin1Char('.') + b64url(Ed25519::sign(seed, signedPart.toLatin1()));
}

QString WcCrypto::topicOf(const QByteArray &key) {
    return hex(QCryptographicHash::hash(key, QCryptographicHash::Sha256));
}

QByteArray WcCrypto::hkdf(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    // Stays null when the fetch failed, so the one check below covers both steps.
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                  EVP_KDF_CTX_free);
    if (!ctx)
        throw CryptoError(QStringLiteral("HKDF is not available"));
    QByteArray s = salt.isEmpty() ? QByteArray(32, '\0') : salt;
    // OSSL_PARAM takes non-const pointers and copies nothing, so these local copies must live
    // until EVP_KDF_derive has run.
    QByteArray k = ikm;
    QByteArray i = info;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, k.data(), size_t(k.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, s.data(), size_t(s.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, i.data(), size_t(i.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(length, '\0');
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), size_t(length), params) != 1)
        throw CryptoError(QStringLiteral("HKDF failed"));
    return out;
}

// Either side multiplies its own private key by the other's public key and reaches the same
// secret, so the symmetric key itself is never sent.
QByteArray WcCrypto::deriveSymKey(const QByteArray &privateKey, const QByteArray &publicKey) {
    return hkdf(X25519::multiply(privateKey, publicKey), {}, {}, 32);
}

// Encrypting n bytes gives n + 16, decrypting takes the last 16 as the tag: 5 bytes become 21 and
// come back as 5. Wrong key or nonce sizes throw, whereas input too short to hold a tag gives
// none.
std::optional<QByteArray> WcCrypto::chacha(bool encrypt, const QByteArray &key, const QByteArray &nonce,
                                           const QByteArray &data, const QByteArray &aad) {
    if (key.size() != 32 || nonce.size() != 12)
        throw CryptoArgumentError(QStringLiteral("a 32-byte key and a 12-byte nonce"));
    if (!encrypt && data.size() < 16)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    const qsizetype bodySize = encrypt ? data.size() : data.size() - 16;
    QByteArray out(bodySize, '\0');
    int len = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, k, n, encrypt ? 1 : 0) != 1)
        throw CryptoError(QStringLiteral("ChaCha20-Poly1305 is not available"));
    // A null output pointer marks these bytes as associated data: authenticated, not encrypted.
    // They must go in before the body.
    if (!aad.isEmpty() && EVP_CipherUpdate(ctx.get(), nullptr, &len,
                                           reinterpret_cast<const unsigned char *>(aad.constData()),
                                           int(aad.size())) != 1)
        return std::nullopt;
    // The expected tag has to be set before the final call, which compares it.
    if (!encrypt) {
        QByteArray tag = data.right(16);
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data());
    }
    if (bodySize > 0 &&
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                         reinterpret_cast<const unsigned char *>(data.constData()), int(bodySize)) != 1)
        return std::nullopt;
    unsigned char tail[16];
    // When decrypting, out already holds unverified text here; it may be returned only after this
    // call has accepted the tag.
    if (EVP_CipherFinal_ex(ctx.get(), tail, &len) != 1)
        return std::nullopt;
    // The tag exists only once the final call has run.
    if (encrypt) {
        QByteArray tag(16, '\0');
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag.data());
        out += tag;
    }
    return out;
}

QString WcCrypto::seal(const QByteArray &key, const QString &text) {
    // A new nonce for each message: using one twice under the same key would expose how the two
    // texts differ and weaken the tag.
    const QByteArray nonce = randomBytes(12);
    const auto body = chacha(true, key, nonce, text.toUtf8());
    return QString::fromLatin1((QByteArray(1, '\0') + nonce + *body).toBase64());
}

// The key is used as given, so it must be the one the receiver will derive from senderPublic and
// its own private key.
QString WcCrypto::sealKind1(const QByteArray &key, const QByteArray &senderPublic, const QString &text) {
    const QByteArray nonce = randomBytes(12);
    const auto body = chacha(true, key, nonce, text.toUtf8());
    return QString::fromLatin1((QByteArray(1, '\1') + senderPublic + nonce + *body).toBase64());
}

QString WcCrypto::open(const QString &text, const std::optional<QByteArray> &privateKey,
                       const std::optional<QByteArray> &symKey) {
    // Both base64 alphabets are accepted, with or without padding, by bringing the text to the
    // standard alphabet unpadded.
    QByteArray t = text.trimmed().toLatin1();
    t.replace('-', '+').replace('_', '/');
    while (t.endsWith('='))
        t.chop(1);
    const auto bytes = stelvane::base64Strict(QByteArrayView(t));
    if (!bytes)
        throw WcSealError(QStringLiteral("not base64"));
    const QByteArray &b = *bytes;
    if (b.isEmpty())
        throw WcSealError(QStringLiteral("empty"));
    std::optional<QByteArray> key;
    qsizetype at = 0;
    const int kind = uint8_t(b[0]);
    if (kind == 0) {
        key = symKey;
        at = 1;
    } else if (kind == 1) {
        // 33 bytes are the kind byte and the 32-byte sender key.
        if (b.size() < 33 || !privateKey)
            throw WcSealError(QStringLiteral("no key for a kind-1 envelope"));
        try {
            key = deriveSymKey(*privateKey, b.mid(1, 32));
        } catch (const CryptoArgumentError &) {
            throw WcSealError(QStringLiteral("no key"));
        }
        at = 33;
    } else {
        throw WcSealError(QStringLiteral("an envelope of kind %1").arg(kind));
    }
    if (!key || key->size() != 32)
        throw WcSealError(QStringLiteral("no key"));
    // 28 is the 12-byte nonce plus the 16-byte tag, so an envelope with an empty text has 29 bytes
    // for kind 0 and 61 for kind 1. Past this check chacha gets a full nonce.
    if (b.size() < at + 28)
        throw WcSealError(QStringLiteral("too short"));
    const auto plain = chacha(false, *key, b.mid(at, 12), b.mid(at + 12));
    if (!plain)
        throw WcSealError(QStringLiteral("could not be opened"));
    // Stateless makes a character cut off at the end count as an error too. The decoding happens
    // on conversion to QString, so hasError must be asked after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString out = utf8.decode(*plain);
    if (utf8.hasError())
        throw WcSealError(QStringLiteral("could not be opened"));
    return out;
}

} // namespace quorvel::wallet
