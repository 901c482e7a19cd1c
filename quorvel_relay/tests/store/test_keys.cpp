/*
 * Implements the test key on OpenSSL: it makes a P-256 key pair, derives the id from the public
 * key and signs with SHA-256, turning OpenSSL's DER signature into a fixed 64 bytes.
 */
#include "test_keys.h"

#include "quorvel_relay/store/store_digest.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

namespace quorvel::relay::testing {

// Owns the key and frees it; a moved-from TestKey has no Impl and must not be used.
struct TestKey::Impl {
    EVP_PKEY *key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

TestKey::TestKey() : _d(std::make_unique<Impl>()) {
    _d->key = EVP_EC_gen("P-256");
    // Without this the point would be exported uncompressed, as 65 bytes instead of 33.
    EVP_PKEY_set_utf8_string_param(_d->key, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "compressed");
}

TestKey::~TestKey() = default;
TestKey::TestKey(TestKey &&) noexcept = default;
TestKey &TestKey::operator=(TestKey &&) noexcept = default;

QByteArray TestKey::publicKey() const {
    QByteArray out(100, '\0');
    size_t n = 0;
    EVP_PKEY_get_octet_string_param(_d->key, OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char *>(out.data()),
                                    size_t(out.size()), &n);
    out.resize(qsizetype(n));
    return out;
}

QString TestKey::id() const { return store::idOfKey(publicKey()); }

QByteArray TestKey::sign(const QByteArray &message) const {
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, _d->key);
    // The first call only asks for the largest possible length. The second sets len to the real
    // one, which can be shorter, so parsing uses len and not der.size().
    size_t len = 0;
    EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char *>(message.constData()),
                   size_t(message.size()));
    QByteArray der(qsizetype(len), '\0');
    EVP_DigestSign(md, reinterpret_cast<unsigned char *>(der.data()), &len,
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(md);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, long(len));
    QByteArray out(64, '\0');
    // Pads with leading zeros to 32 bytes, so s always starts at offset 32 even when r is shorter.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char *>(out.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char *>(out.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return out;
}

} // namespace quorvel::relay::testing
