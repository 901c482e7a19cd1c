#include "quorvel_relay/p256.h"

#include "quorvel_relay/sha256.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

namespace quorvel::relay {

namespace {

const uint8_t *digestBytes(const QByteArray &digest) { return reinterpret_cast<const uint8_t *>(digest.constData()); }

} // namespace

// Each nonce is SHA-256 of 32 fresh random bytes, the secret and the
// digest, so a weak random source alone does not give the nonce away; 64
// candidates at most (one is thrown away about once in 2^32).
QByteArray P256::sign(const QByteArray &secret, const QByteArray &message)
{
    const QByteArray digest = sha256::sha256(message);
    int tries = 0;
    const stelvane::p256::NonceSource nonces = [&](uint8_t k[32]) {
        if (tries++ >= 64)
            return false;
        uint8_t fresh[32];
        if (RAND_priv_bytes(fresh, sizeof fresh) != 1)
            return false;
        sha256::Sha256 nonce;
        nonce.add(reinterpret_cast<const char *>(fresh), sizeof fresh);
        nonce.add(secret);
        nonce.add(digest);
        QByteArray candidate = nonce.close(); // data(): g++ takes constData() for the empty array's one byte
        std::memcpy(k, candidate.data(), 32);
        OPENSSL_cleanse(candidate.data(), size_t(candidate.size()));
        OPENSSL_cleanse(fresh, sizeof fresh);
        return true;
    };
    return stelvane::p256::signDigest(secret, digestBytes(digest), nonces);
}

bool P256::verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != 33 || signature.size() != 64)
        return false;
    const QByteArray digest = sha256::sha256(message);
    return stelvane::p256::verifyDigest(publicKey, digestBytes(digest), signature);
}

QByteArray P256::publicOf(const QByteArray &secret) { return stelvane::p256::publicOf(secret); }

bool P256::isKey(const QByteArray &bytes) { return stelvane::p256::isKey(bytes); }

} // namespace quorvel::relay
