#pragma once

// A key wrapped for one holder of a P-256 key pair: the sender's one-time
// key agrees with the holder's public key, and the agreed secret seals the
// key. Only the holder's own scalar unwraps it, so a holder can open such a
// slot for its caller without ever handing its scalar out.

#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>

#include <optional>

namespace stelvane::crypto::key_seal {

// A wrapped key is nonce(12) | ciphertext | tag(16) of NetCrypto::seal.
// None when the recipient key is no point.
std::optional<QByteArray> wrap(const NetKeys &oneTime, const QByteArray &recipientPublic, const QByteArray &key);
// None when the slot was not made for own's public key or is damaged.
std::optional<QByteArray> unwrap(const NetKeys &own, const QByteArray &oneTimePublic, const QByteArray &wrapped);

} // namespace stelvane::crypto::key_seal
