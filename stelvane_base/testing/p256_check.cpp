/*
 * Checks a P-256 signature through OpenSSL's EVP interface: the raw point becomes an EVP_PKEY, the
 * raw r and s become DER, and one digest-verify call over the message decides. A wrong signature
 * length, a key that will not load and a signature that does not match all give false.
 */
#include "stelvane_base/testing/p256_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace stelvane::testing {

bool opensslP256Verifies(const QByteArray &key, const QByteArray &message, const QByteArray &sig) {
    if (sig.size() != 64)
        return false;
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char *>(key.constData()), size_t(key.size())),
        OSSL_PARAM_construct_end()};
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY *pkey = nullptr;
    bool ok = pctx && EVP_PKEY_fromdata_init(pctx) == 1 && EVP_PKEY_fromdata(pctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(pctx);
    if (!ok)
        return false;
    ECDSA_SIG *s = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes ownership of both numbers, so ECDSA_SIG_free releases them too.
    ECDSA_SIG_set0(s, BN_bin2bn(reinterpret_cast<const unsigned char *>(sig.constData()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char *>(sig.constData()) + 32, 32, nullptr));
    // EVP takes ECDSA signatures as DER, not as 64 raw bytes. With der null, i2d_ECDSA_SIG
    // allocates the buffer, which OPENSSL_free must release.
    unsigned char *der = nullptr;
    const int derLen = i2d_ECDSA_SIG(s, &der);
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // Errors can come back as negative values, so only 1 counts as accepted.
    ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
         EVP_DigestVerify(md, der, size_t(derLen), reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size())) == 1;
    EVP_MD_CTX_free(md);
    OPENSSL_free(der);
    ECDSA_SIG_free(s);
    EVP_PKEY_free(pkey);
    return ok;
}

} // namespace stelvane::testing
