/*
 * Wraps the system's network crypto behind plain byte arrays. An identity keeps only its scalar
 * and public key; signing and key agreement rebuild the NetKeys from the scalar on each call.
 * Every non-empty identity made here passes through fromScalar, which fills both fields together.
 */
#include "quorvel_messaging/standalone/identity_keys.h"

#include "stelvane_base/hex.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {

using stelvane::crypto::CryptoError;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

// Dereferenced unchecked: the scalar comes from a key NetKeys has already made, so fromScalar is
// expected to accept it.
IdentityKeys fromNet(const NetKeys &k) {
    return *IdentityKeys::fromScalar(k.scalar());
}

} // namespace

IdentityKeys IdentityKeys::generate() { return fromNet(NetKeys::generate()); }

std::optional<IdentityKeys> IdentityKeys::fromScalar(const QByteArray &scalar) {
    if (scalar.isEmpty() || scalar.size() > 32)
        return std::nullopt;
    try {
        const NetKeys k = NetKeys::fromScalar(scalar);
        IdentityKeys out;
        // Taken back from NetKeys rather than from the argument, which may be shorter than the 32
        // bytes valid() asks for.
        out._scalar = k.scalar();
        out._public = k.publicKey();
        return out;
    } catch (const CryptoError &) {
        return std::nullopt;
    }
}

QByteArray IdentityKeys::sign(const QByteArray &message) const {
    return NetCrypto::sign(NetKeys::fromScalar(_scalar), message);
}

std::optional<QByteArray> IdentityKeys::conversationKey(const QByteArray &peerPublic) const {
    // A default-made identity has an empty scalar and gets none here, before NetKeys sees it.
    if (!valid())
        return std::nullopt;
    return NetCrypto::conversationKey(NetKeys::fromScalar(_scalar), peerPublic);
}

QString IdentityKeys::idOf(const QByteArray &publicKey) { return NetCrypto::idOf(publicKey); }

QByteArray IdentityKeys::derive(const QByteArray &key, const QString &label) { return NetCrypto::derive(key, label); }

QByteArray IdentityKeys::sha256(const QByteArray &bytes) { return NetCrypto::sha256(bytes); }

QByteArray IdentityKeys::hmac(const QByteArray &key, const QByteArray &data) { return NetCrypto::hmac(key, data); }

QString IdentityKeys::hex(const QByteArray &bytes) { return NetCrypto::hex(bytes); }

std::optional<QByteArray> IdentityKeys::unhex(const QString &text) {
    // Whole bytes only: a stray last digit is no key. The stored key comes
    // this way, so its digits are read without a branch on them.
    if (text.size() % 2 != 0)
        return std::nullopt;
    return stelvane::decodeHex(text);
}

} // namespace quorvel
