#pragma once

#include "stelvane_crypto/crypto_errors.h"

#include <QByteArray>

namespace quorvel::wallet {

// Ed25519 signing (RFC 8032, pure) and X25519 (RFC 7748) over fixed-limb
// field arithmetic; secret scalars only meet constant-time code (ladders
// with masked swaps, masked reductions).
class Ed25519 {
public:
    // a·B of the clamped seed; "An Ed25519 seed is 32 bytes".
    static QByteArray publicKey(const QByteArray &seed);
    static QByteArray sign(const QByteArray &seed, const QByteArray &message);
};

class X25519 {
public:
    // The X25519 function; "X25519 keys are 32 bytes". An all-zero result (a
    // peer key of small order) is refused with "That key gives no shared
    // secret.", since anyone could compute it.
    static QByteArray multiply(const QByteArray &scalar, const QByteArray &u);
    static QByteArray publicKey(const QByteArray &scalar);
};

} // namespace quorvel::wallet
