#pragma once

// This device's network identity: a P-256 key pair, with the few operations
// the phone-link store needs (id, signature, the pairwise key of a friend),
// over the system's crypto vocabulary (stelvane_crypto).

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

class IdentityKeys {
public:
    IdentityKeys() = default;

    static IdentityKeys generate();
    // From a big-endian private scalar; none when no valid key results
    // (0, or not below the group order).
    static std::optional<IdentityKeys> fromScalar(const QByteArray &scalar);

    bool valid() const { return _scalar.size() == 32; }
    QByteArray scalar() const { return _scalar; }           // 32 bytes
    QByteArray publicKey() const { return _public; }        // 33 bytes, compressed
    QString id() const { return idOf(_public); }            // 32 hex digits

    // ECDSA P-256 over SHA-256, deterministic nonce: 64 bytes r then s.
    QByteArray sign(const QByteArray &message) const;
    // ECDH with a peer's compressed key, then the two-step derivation over
    // the ordered pair of public keys; none when the peer key is not valid.
    std::optional<QByteArray> conversationKey(const QByteArray &peerPublic) const;

    static QString idOf(const QByteArray &publicKey);
    // HMAC-SHA-256 of key over "quorvel-net " + label + 0x01.
    static QByteArray derive(const QByteArray &key, const QString &label);
    static QByteArray sha256(const QByteArray &bytes);
    static QByteArray hmac(const QByteArray &key, const QByteArray &data);
    static QString hex(const QByteArray &bytes);
    static std::optional<QByteArray> unhex(const QString &text);

private:
    QByteArray _scalar;
    QByteArray _public;
};

} // namespace quorvel
