/*
 * Wraps a key under a secret agreed between a one-time key pair and the recipient's key pair, and
 * unwraps it from the recipient's side; both directions get their sealing key from wrapKeyOf.
 */
#include "stelvane_crypto/key_seal.h"

namespace stelvane::crypto::key_seal {

namespace {

std::optional<QByteArray> wrapKeyOf(const NetKeys &own, const QByteArray &otherPublic, const QByteArray &oneTimePublic,
                                    const QByteArray &recipientPublic) {
    auto shared = NetCrypto::agree(own, otherPublic);
    if (!shared)
        return std::nullopt;
    // Both public keys go in, one-time key first. wrap and unwrap must pass them in this same
    // order, or the two sides derive different keys and open fails.
    return NetCrypto::hkdf(*shared, QByteArrayLiteral("quorvel-key-slot v1"), oneTimePublic + recipientPublic);
}

} // namespace

std::optional<QByteArray> wrap(const NetKeys &oneTime, const QByteArray &recipientPublic, const QByteArray &key) {
    if (!NetCrypto::isPoint(recipientPublic))
        return std::nullopt;
    auto wrapKey = wrapKeyOf(oneTime, recipientPublic, oneTime.publicKey(), recipientPublic);
    if (!wrapKey)
        return std::nullopt;
    return NetCrypto::seal(*wrapKey, key);
}

std::optional<QByteArray> unwrap(const NetKeys &own, const QByteArray &oneTimePublic, const QByteArray &wrapped) {
    if (!NetCrypto::isPoint(oneTimePublic))
        return std::nullopt;
    auto wrapKey = wrapKeyOf(own, oneTimePublic, oneTimePublic, own.publicKey());
    if (!wrapKey)
        return std::nullopt;
    return NetCrypto::open(*wrapKey, wrapped);
}

} // namespace stelvane::crypto::key_seal
