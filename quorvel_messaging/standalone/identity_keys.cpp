#include "quorvel_messaging/standalone/identity_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QRegularExpression>

#include <memory>

namespace quorvel {
namespace {

struct Free {
    void operator()(BIGNUM *p) const { BN_free(p); }
    void operator()(BN_CTX *p) const { BN_CTX_free(p); }
    void operator()(EC_GROUP *p) const { EC_GROUP_free(p); }
    void operator()(EC_POINT *p) const { EC_POINT_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
    void operator()(OSSL_PARAM_BLD *p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM *p) const { OSSL_PARAM_free(p); }
    void operator()(ECDSA_SIG *p) const { ECDSA_SIG_free(p); }
};
template<typename T>
using Own = std::unique_ptr<T, Free>;

Own<EC_GROUP> group() { return Own<EC_GROUP>(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)); }

// The compressed or uncompressed octets of scalar * G.
std::optional<QByteArray> publicOf(const BIGNUM *d, point_conversion_form_t form) {
    auto g = group();
    Own<BN_CTX> ctx(BN_CTX_new());
    Own<EC_POINT> p(EC_POINT_new(g.get()));
    if (!g || !ctx || !p || !EC_POINT_mul(g.get(), p.get(), d, nullptr, nullptr, ctx.get()))
        return std::nullopt;
    unsigned char out[65];
    const size_t n = EC_POINT_point2oct(g.get(), p.get(), form, out, sizeof out, ctx.get());
    if (n == 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(out), qsizetype(n));
}

Own<EVP_PKEY> pkeyFrom(const QByteArray *scalar, const QByteArray &pubOctets) {
    Own<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    Own<BIGNUM> d;
    if (!bld)
        return nullptr;
    OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pubOctets.constData(),
                                     size_t(pubOctets.size()));
    if (scalar) {
        d.reset(BN_bin2bn(reinterpret_cast<const unsigned char *>(scalar->constData()), int(scalar->size()),
                          nullptr));
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
    }
    Own<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    Own<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return Own<EVP_PKEY>(key);
}

// The uncompressed octets of a compressed point; none when it is no point.
std::optional<QByteArray> uncompressed(const QByteArray &compressed) {
    if (compressed.size() != 33)
        return std::nullopt;
    auto g = group();
    Own<BN_CTX> ctx(BN_CTX_new());
    Own<EC_POINT> p(EC_POINT_new(g.get()));
    if (!g || !ctx || !p ||
        !EC_POINT_oct2point(g.get(), p.get(), reinterpret_cast<const unsigned char *>(compressed.constData()),
                            33, ctx.get()))
        return std::nullopt;
    unsigned char out[65];
    if (EC_POINT_point2oct(g.get(), p.get(), POINT_CONVERSION_UNCOMPRESSED, out, 65, ctx.get()) != 65)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(out), 65);
}

} // namespace

IdentityKeys IdentityKeys::generate() {
    for (;;) {
        QByteArray s(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(s.data()), 32) != 1)
            continue;
        if (auto k = fromScalar(s))
            return *k;
    }
}

std::optional<IdentityKeys> IdentityKeys::fromScalar(const QByteArray &scalar) {
    if (scalar.isEmpty() || scalar.size() > 32)
        return std::nullopt;
    Own<BIGNUM> d(BN_bin2bn(reinterpret_cast<const unsigned char *>(scalar.constData()), int(scalar.size()),
                            nullptr));
    auto g = group();
    if (!d || !g || BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(g.get())) >= 0)
        return std::nullopt;
    auto pub = publicOf(d.get(), POINT_CONVERSION_COMPRESSED);
    if (!pub)
        return std::nullopt;
    IdentityKeys k;
    k._scalar = QByteArray(32, '\0');
    BN_bn2binpad(d.get(), reinterpret_cast<unsigned char *>(k._scalar.data()), 32);
    k._public = *pub;
    return k;
}

QByteArray IdentityKeys::sign(const QByteArray &message) const {
    Own<BIGNUM> d(BN_bin2bn(reinterpret_cast<const unsigned char *>(_scalar.constData()), 32, nullptr));
    auto full = publicOf(d.get(), POINT_CONVERSION_UNCOMPRESSED);
    if (!full)
        return {};
    auto key = pkeyFrom(&_scalar, *full);
    Own<EVP_MD_CTX> md(EVP_MD_CTX_new());
    if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) <= 0)
        return {};
    size_t len = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(message.constData());
    if (EVP_DigestSign(md.get(), nullptr, &len, data, size_t(message.size())) <= 0)
        return {};
    QByteArray der(qsizetype(len), '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char *>(der.data()), &len, data,
                       size_t(message.size())) <= 0)
        return {};
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    Own<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, long(len)));
    if (!sig)
        return {};
    QByteArray out(64, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), reinterpret_cast<unsigned char *>(out.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), reinterpret_cast<unsigned char *>(out.data()) + 32, 32);
    return out;
}

std::optional<QByteArray> IdentityKeys::conversationKey(const QByteArray &peerPublic) const {
    auto peerFull = uncompressed(peerPublic);
    if (!peerFull || !valid())
        return std::nullopt;
    Own<BIGNUM> d(BN_bin2bn(reinterpret_cast<const unsigned char *>(_scalar.constData()), 32, nullptr));
    auto mineFull = publicOf(d.get(), POINT_CONVERSION_UNCOMPRESSED);
    auto mine = pkeyFrom(&_scalar, *mineFull);
    auto peer = pkeyFrom(nullptr, *peerFull);
    if (!mine || !peer)
        return std::nullopt;
    Own<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    size_t len = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &len) <= 0)
        return std::nullopt;
    QByteArray secret(qsizetype(len), '\0');
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(secret.data()), &len) <= 0)
        return std::nullopt;
    secret.resize(qsizetype(len));
    const QByteArray a = _public, b = peerPublic;
    const QByteArray pair = a < b ? a + b : b + a;
    const QByteArray first = hmac(pair, secret);
    QByteArray label("quorvel-messaging e2e v1");
    label.append(char(1));
    return hmac(first, label);
}

QString IdentityKeys::idOf(const QByteArray &publicKey) { return hex(sha256(publicKey).left(16)); }

QByteArray IdentityKeys::derive(const QByteArray &key, const QString &label) {
    QByteArray data = QByteArrayLiteral("quorvel-net ") + label.toUtf8();
    data.append(char(1));
    return hmac(key, data);
}

QByteArray IdentityKeys::sha256(const QByteArray &bytes) {
    QByteArray out(32, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray IdentityKeys::hmac(const QByteArray &key, const QByteArray &data) {
    QByteArray out(32, '\0');
    unsigned int len = 32;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
         size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &len);
    return out;
}

QString IdentityKeys::hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

std::optional<QByteArray> IdentityKeys::unhex(const QString &text) {
    static const QRegularExpression hexOnly(QStringLiteral("^(?:[0-9a-fA-F]{2})*$"));
    if (!hexOnly.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace quorvel
