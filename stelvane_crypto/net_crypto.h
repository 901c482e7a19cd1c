#pragma once

#include "stelvane_base/worker.h"
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/net_signer.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace stelvane::crypto {

// Jobs that must not hold up the UI thread (sealing invites, for one) go
// through stelvane::runAside from stelvane_base/worker.h.
using stelvane::runAside;

// Verdict of the seen-envelope store on an arriving envelope.
enum class Seen { fresh, before, tooOld, tooNew };

// A P-256 key pair. Owners keep scalar() and rebuild with fromScalar().
class NetKeys {
public:
    // Scalar drawn uniformly from 1 .. n-1.
    static NetKeys generate();
    // The pair of a big-endian private scalar; 0 and values >= n are
    // refused with CryptoArgumentError "That key can't be used.".
    static NetKeys fromScalar(const QByteArray &scalar);
    // A pair whose public key the caller already holds (one made by
    // generate or fromScalar and kept): the scalar's range is checked as in
    // fromScalar, the public key is taken as it is and must be 33 bytes.
    static NetKeys fromPair(const QByteArray &scalar, const QByteArray &publicKey);

    // 32 bytes, big-endian, left-padded.
    const QByteArray &scalar() const { return _scalar; }
    // 33 bytes, SEC 1 compressed.
    const QByteArray &publicKey() const { return _public; }
    // NetCrypto::idOf(publicKey()).
    QString id() const;

private:
    NetKeys(QByteArray scalar, QByteArray pub) : _scalar(std::move(scalar)), _public(std::move(pub)) {}
    QByteArray _scalar;
    QByteArray _public;
};

// The system's cryptographic vocabulary. Labels and layouts here are part
// of every stored record and wire format; do not change them.
class NetCrypto {
public:
    static QByteArray randomBytes(int count);

    // Lower-case, no separators.
    static QString hex(const QByteArray &bytes);
    // Upper or lower case; an unpaired last digit is ignored. Anything but
    // hex digits throws CryptoFormatError "not hex". In constant time: no
    // branch on a digit, only on the length and on whether all were digits.
    static QByteArray unhex(const QString &text);

    static QByteArray sha256(const QByteArray &bytes);
    // HMAC-SHA-256, key of any length.
    static QByteArray hmac(const QByteArray &key, const QByteArray &data);
    // HKDF-SHA-256 with a single 32-byte output block.
    static QByteArray hkdf(const QByteArray &ikm, const QByteArray &info, const QByteArray &salt);
    // HMAC(key, "quorvel-net " + label + 0x01).
    static QByteArray derive(const QByteArray &key, const QString &label);

    // ECDH: the 32-byte X coordinate, or none for a bad peer key.
    static std::optional<QByteArray> agree(const NetKeys &own, const QByteArray &peerPublic);
    // The same on both sides of a conversation.
    static std::optional<QByteArray> conversationKey(const NetKeys &own, const QByteArray &peerPublic);
    // Key for the direction from -> to; ids are 32 hex digits.
    static QByteArray directedKey(const QByteArray &key, const QString &from, const QString &to);

    // nonce(12) | ciphertext | tag(16), AAD "quorvel-net-v1".
    static QByteArray seal(const QByteArray &key, const QByteArray &plaintext);
    static std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);
    // Directed seal; equal ends throw CryptoArgumentError "a direction has two ends".
    static QByteArray sealFrom(const QByteArray &key, const QByteArray &plaintext, const QString &from,
                               const QString &to);
    static std::optional<QByteArray> openFrom(const QByteArray &key, const QByteArray &sealed, const QString &from,
                                              const QString &to);

    // ECDSA P-256 / SHA-256 with RFC 6979 nonces; r | s, s not normalised.
    static QByteArray sign(const NetKeys &keys, const QByteArray &message);
    static bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
    // verify() with a memo of the last 2048 answers (per thread).
    static bool verifyOnce(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

    // Hex of the first 16 bytes of SHA-256 over the key.
    static QString idOf(const QByteArray &publicKey);
    // A valid compressed P-256 point other than infinity.
    static bool isPoint(const QByteArray &bytes);
};

// Signs with held keys; finishes at once.
class KeysSigner : public NetSigner {
public:
    explicit KeysSigner(NetKeys keys) : _keys(std::move(keys)) {}

    QString id() const override { return _keys.id(); }
    QByteArray publicKey() const override { return _keys.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray bytes) override;

    const NetKeys &keys() const { return _keys; }

private:
    NetKeys _keys;
};

} // namespace stelvane::crypto
