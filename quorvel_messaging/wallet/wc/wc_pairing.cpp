/*
 * Makes the link a wallet scans to pair, and turns the wallet's answer key into the session's key
 * and topic. Both topics are hashes of their keys, so either side can work them out alone.
 */
#include "quorvel_messaging/wallet/wc/wc_pairing.h"

#include "quorvel_messaging/wallet/wc/wc_crypto.h"

namespace quorvel::wallet {

WcPairingOffer WcPairingOffer::fresh(const QDateTime &now) {
    WcPairingOffer o;
    o.symKey = WcCrypto::randomBytes(32);
    o.pairingTopic = WcCrypto::topicOf(o.symKey);
    // The offer lapses after five minutes: made at second 1000, it carries 1300.
    o.expiryTimestamp = now.toSecsSinceEpoch() + 300;
    return o;
}

QString WcPairingOffer::uri() const {
    return QStringLiteral("wc:%1@2?expiryTimestamp=%2&relay-protocol=irn&symKey=%3")
        .arg(pairingTopic)
        .arg(expiryTimestamp)
        .arg(WcCrypto::hex(symKey));
}

namespace wc_pairing {

std::optional<WcSessionKey> sessionKeyFor(const QByteArray &privateKey, const QString &responderPublicKey) {
    QByteArray responder;
    try {
        responder = WcCrypto::unhex(responderPublicKey);
    } catch (const stelvane::crypto::CryptoFormatError &) {
        return std::nullopt;
    }
    // Checked here so that a wrong length ends as none, like text that isn't hex.
    if (responder.size() != 32)
        return std::nullopt;
    try {
        const QByteArray key = WcCrypto::deriveSymKey(privateKey, responder);
        return WcSessionKey{key, WcCrypto::topicOf(key)};
    } catch (const stelvane::crypto::CryptoArgumentError &) {
        return std::nullopt; // a zero shared secret
    }
}

} // namespace wc_pairing

} // namespace quorvel::wallet
