#pragma once

#include <QByteArray>

namespace stelvane::testing {

// Whether OpenSSL itself accepts sig (r and s, 32 bytes each) as an ECDSA
// P-256 / SHA-256 signature of message by the uncompressed point key: an
// oracle beside the code's own field arithmetic.
bool opensslP256Verifies(const QByteArray &key, const QByteArray &message, const QByteArray &sig);

} // namespace stelvane::testing
