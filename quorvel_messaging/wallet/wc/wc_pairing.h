#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel::wallet {

// A pairing offered to an outside wallet as a "wc:" link.
struct WcPairingOffer {
    QByteArray symKey;
    QString pairingTopic;
    int64_t expiryTimestamp = 0;

    static WcPairingOffer fresh(const QDateTime &now);
    QString uri() const;
};

// The session key and topic a pairing answer gives.
struct WcSessionKey {
    QByteArray key;
    QString topic;
};

namespace wc_pairing {
// From the proposer's X25519 private key and the wallet's answer key (hex
// of 32 bytes); none for a malformed key or one of small order, whose
// shared secret is zero and so known to anyone.
std::optional<WcSessionKey> sessionKeyFor(const QByteArray &privateKey, const QString &responderPublicKey);
} // namespace wc_pairing

} // namespace quorvel::wallet
