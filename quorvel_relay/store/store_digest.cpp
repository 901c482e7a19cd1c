/*
 * Gives the store its hashing and P-256 signature checks as plain functions; idOfKey() keeps the
 * first 16 bytes of a key's SHA-256, written as 32 hex digits.
 */
#include "quorvel_relay/store/store_digest.h"

#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"

namespace quorvel::relay::store {

QByteArray sha256Of(const QByteArray &bytes) { return sha256::sha256(bytes); }

QString hexOf(const QByteArray &bytes) { return sha256::hexOf(bytes); }

QString idOfKey(const QByteArray &key) { return hexOf(sha256Of(key).left(16)); }

bool verifyP256(const QByteArray &key, const QByteArray &message, const QByteArray &signature) {
    return P256::verify(key, message, signature);
}

} // namespace quorvel::relay::store
