#include "quorvel_relay/store/store_digest.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

namespace quorvel::relay::store {
namespace {

struct PkeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct PctxFree { void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); } };
struct MdFree { void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); } };
struct SigFree { void operator()(ECDSA_SIG *p) const { ECDSA_SIG_free(p); } };

std::unique_ptr<EVP_PKEY, PkeyFree> publicKey(const QByteArray &key) {
    std::unique_ptr<EVP_PKEY_CTX, PctxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
        return nullptr;
    char group[] = "prime256v1";
    QByteArray point = key;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY *out = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(out);
}

} // namespace

QByteArray sha256Of(const QByteArray &bytes) {
    QByteArray out(32, '\0');
    unsigned int n = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(out.data()), &n,
               EVP_sha256(), nullptr);
    return out;
}

QString hexOf(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QString idOfKey(const QByteArray &key) { return hexOf(sha256Of(key).left(16)); }

bool verifyP256(const QByteArray &key, const QByteArray &message, const QByteArray &signature) {
    if (key.size() != 33 || (key[0] != 2 && key[0] != 3) || signature.size() != 64)
        return false;
    auto pkey = publicKey(key);
    if (!pkey)
        return false;
    std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
    BIGNUM *r = BN_bin2bn(reinterpret_cast<const unsigned char *>(signature.constData()), 32, nullptr);
    BIGNUM *s = BN_bin2bn(reinterpret_cast<const unsigned char *>(signature.constData()) + 32, 32, nullptr);
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char *der = nullptr;
    const int derLen = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLen <= 0)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdFree> md(EVP_MD_CTX_new());
    bool ok = md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
              EVP_DigestVerify(md.get(), der, size_t(derLen),
                               reinterpret_cast<const unsigned char *>(message.constData()),
                               size_t(message.size())) == 1;
    OPENSSL_free(der);
    return ok;
}

} // namespace quorvel::relay::store
