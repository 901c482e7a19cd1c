#pragma once

#include "stelvane_crypto/crypto_errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel::wallet {

// Why an envelope did not open; never carries any of its text.
class WcSealError : public stelvane::crypto::CryptoError {
public:
    using CryptoError::CryptoError;
};

// The relay WalletConnect clients sign in to (build setting).
inline constexpr const char *kWalletConnectRelay = "wss://relay.walletconnect.org";

// Byte-level pieces of WalletConnect v2: encodings, the relay sign-in
// token, topics, key agreement and the sealed envelopes.
class WcCrypto {
public:
    static QByteArray randomBytes(int n);
    static QString hex(const QByteArray &bytes);
    // Even-length hex of either case; CryptoFormatError "not hex".
    static QByteArray unhex(const QString &text);
    static QString b64url(const QByteArray &bytes);
    static QString base58(const QByteArray &bytes);
    static QString didKey(const QByteArray &publicKey);
    static QString relayToken(const QDateTime &now, const QByteArray &seed,
                              const QString &audience = QString::fromLatin1(kWalletConnectRelay));
    static QString topicOf(const QByteArray &key);
    // HKDF-SHA-256 (RFC 5869); an empty salt is 32 zero bytes.
    static QByteArray hkdf(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length);
    // HKDF of the X25519 secret; a zero secret (small-order key) is refused.
    static QByteArray deriveSymKey(const QByteArray &privateKey, const QByteArray &publicKey);
    static QString seal(const QByteArray &key, const QString &text);
    static QString open(const QString &text, const std::optional<QByteArray> &privateKey,
                        const std::optional<QByteArray> &symKey);
    // ChaCha20-Poly1305 (RFC 8439) without associated data: ciphertext then
    // tag; none when a tag does not verify.
    static std::optional<QByteArray> chacha(bool encrypt, const QByteArray &key, const QByteArray &nonce,
                                            const QByteArray &data, const QByteArray &aad = {});
    // A kind-1 envelope (sender key inside); only tests and peers make them.
    static QString sealKind1(const QByteArray &key, const QByteArray &senderPublic, const QString &text);
};

} // namespace quorvel::wallet
