/*
 * Makes P-256 keys and signatures with OpenSSL and converts between its formats and the fixed-size
 * ones of the tests. OpenSSL signs and verifies DER signatures of varying length, so sign()
 * unpacks DER into 64 bytes and verify() packs them again. Results of the OpenSSL calls are mostly
 * not checked, so a failure there shows up only in the tests using the key.
 */
#include "quorvel_relay/tests/common/test_keys.h"

#include "quorvel_relay/hub/hub.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

namespace quorvel::relay::testing {

// Owns the key and keeps OpenSSL's types out of the header. Freeing a null key does nothing.
struct TestKey::Impl {
    EVP_PKEY *key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

TestKey::TestKey() : _impl(std::make_unique<Impl>())
{
    _impl->key = EVP_EC_gen("P-256");
}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TestKey::~TestKey() = default;
TestKey::TestKey(TestKey &&) noexcept = default;
TestKey &TestKey::operator=(TestKey &&) noexcept = default;

namespace {
QByteArray encodedPoint(EVP_PKEY *key, bool compressed)
{
    unsigned char buf[80];
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, buf, sizeof buf, &len);
    const QByteArray full(reinterpret_cast<char *>(buf), qsizetype(len)); // 0x04, x, y
    if (!compressed)
        return full;
    // The compressed form is x behind a prefix that tells the parity of y: byte 64 is the last of
    // y, and an odd one gives 0x03, an even one 0x02.
    return QByteArray(1, (uint8_t(full[64]) & 1) ? '\x03' : '\x02') + full.mid(1, 32);
}
} // namespace

QByteArray TestKey::publicKey() const { return encodedPoint(_impl->key, true); }
QByteArray TestKey::publicKeyLong() const { return encodedPoint(_impl->key, false); }

QByteArray TestKey::secret() const
{
    BIGNUM *d = nullptr;
    EVP_PKEY_get_bn_param(_impl->key, OSSL_PKEY_PARAM_PRIV_KEY, &d);
    QByteArray out(32, '\0');
    // Pads on the left to 32 bytes; a number with leading zero bytes would otherwise come out
    // shorter.
    BN_bn2binpad(d, reinterpret_cast<unsigned char *>(out.data()), 32);
    BN_clear_free(d);
    return out;
}

QString TestKey::account() const { return Hub::nameOf(publicKey()); }

QByteArray TestKey::sign(const QByteArray &message) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, _impl->key);
    size_t len = 0;
    // Asks for the largest possible size first. The second call sets len to the real size, which
    // can be smaller, so the parser below gets len and not the size of der.
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    QByteArray der(qsizetype(len), '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(der.data()), &len,
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    // The parser moves the pointer it is given, so it gets one of its own.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, long(len));
    QByteArray out(64, '\0');
    // Both halves are padded to 32 bytes, so s starts at byte 32 whatever the size of r.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char *>(out.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char *>(out.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return out;
}

bool TestKey::verify(const QByteArray &message, const QByteArray &signature) const
{
    ECDSA_SIG *sig = ECDSA_SIG_new();
    // The signature must hold 64 bytes, as both halves are read at fixed offsets. set0 hands the
    // two numbers over to sig, and freeing sig frees them too.
    ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char *>(signature.constData()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char *>(signature.constData()) + 32, 32, nullptr));
    unsigned char *der = nullptr;
    const int derLen = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, _impl->key);
    const int ok = EVP_DigestVerify(ctx, der, size_t(derLen), reinterpret_cast<const unsigned char *>(message.constData()),
                                    size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    // Only 1 means a valid signature; a mismatch gives 0 and other errors can be negative.
    return ok == 1;
}

} // namespace quorvel::relay::testing
