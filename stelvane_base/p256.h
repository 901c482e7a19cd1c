#pragma once

// ECDSA and ECDH over P-256: the one signer of the client and the relay.
// Keys are 33-byte compressed points, signatures 64 bytes r then s (32
// bytes each, big-endian); these functions take digests, the callers hash.
// Signing, agreeing and making a public key work in constant time on the
// secret and the nonce: no branch and no memory index depends on either,
// and neither becomes a number of a library that branches on its value.
// Verifying works on public data.

#include "stelvane_base/user_error.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

namespace stelvane::p256 {

// Raised by signDigest and publicOf for secrets that cannot sign.
class P256Error : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// Writes the next nonce candidate, 32 big-endian bytes, into k; false when
// it has none left. The caller chooses the scheme (fresh random bytes, or
// the deterministic nonce of the key and the message).
using NonceSource = std::function<bool(uint8_t k[32])>;

// The signature of a 32-byte digest by a 32-byte secret d, read mod n. A
// candidate outside 1..n-1, or one that gives r = 0 or s = 0, takes the
// next; only that a candidate was thrown away is told. s is as it comes, not
// normalised to the lower half. Throws P256Error "a secret number that signs
// nothing" for a secret of another length, or when the source runs dry.
QByteArray signDigest(const QByteArray &secret, const uint8_t digest[32], const NonceSource &nonces);
// Never throws; false for any malformed key or signature.
bool verifyDigest(const QByteArray &publicKey, const uint8_t digest[32], const QByteArray &signature);
// The big-endian number of `bytes`, of any length, as 32 bytes when it lies
// in 1..n-1, else none; without a branch or an index on its value: only
// whether it does is told.
std::optional<QByteArray> scalarOf(const QByteArray &bytes);
// d·G, compressed, for a big-endian secret of any length, read mod n.
// Throws P256Error for a multiple of n.
QByteArray publicOf(const QByteArray &secret);
// A valid compressed point on the curve.
bool isKey(const QByteArray &bytes);
// ECDH: the x coordinate of d·Q, 32 big-endian bytes, for a 32-byte
// big-endian secret d and a compressed peer key Q; in constant time on d,
// as signing is. None for a peer key that is not a point of the curve, or
// for a product at infinity (d a multiple of n). Throws P256Error "a secret
// number that agrees nothing" for a secret of another length.
std::optional<QByteArray> sharedX(const QByteArray &secret, const QByteArray &peerKey);

} // namespace stelvane::p256
