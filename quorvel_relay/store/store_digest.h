#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::relay::store {

// The digests and the signature check the relay's stores use, from the
// relay library's own code.
QByteArray sha256Of(const QByteArray &bytes);
QString hexOf(const QByteArray &bytes);
// The id of a compressed public key: hex of the first 16 bytes of its SHA-256.
QString idOfKey(const QByteArray &key);
// ECDSA P-256 over the SHA-256 of message; key a 33-byte compressed point,
// signature 64 bytes r then s. False for anything malformed.
bool verifyP256(const QByteArray &key, const QByteArray &message, const QByteArray &signature);

} // namespace quorvel::relay::store
