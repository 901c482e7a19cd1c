#pragma once

#include "stelvane_base/p256.h"

#include <QByteArray>

namespace quorvel::relay {

// Raised by P256::sign and P256::publicOf for secrets that cannot sign.
using P256Error = stelvane::p256::P256Error;

// ECDSA over P-256 with SHA-256, on the base library's one signer. Keys are
// 33-byte compressed points, signatures 64 bytes r then s; callers pass
// messages, never digests.
class P256 {
public:
    // In constant time, with a nonce hashed from fresh random bytes, the
    // secret and the message; s is not normalised to the lower half. The
    // secret is 32 bytes in 1..n-1. Throws P256Error when it cannot sign.
    static QByteArray sign(const QByteArray &secret, const QByteArray &message);
    // Never throws; false for any malformed key or signature.
    static bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
    // Throws P256Error for a secret that is a multiple of n.
    static QByteArray publicOf(const QByteArray &secret);
    static bool isKey(const QByteArray &bytes);
};

} // namespace quorvel::relay
