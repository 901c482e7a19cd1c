#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::wallet {

// What a session remembers of the wallet app, cleaned for showing.
struct WcPeer {
    QString name = QStringLiteral("Wallet");
    QString url;
    QString description;
    QString icon;
    QString link;

    stelvane::Json toJson() const;
    static WcPeer fromJson(const stelvane::Json &value);
    static WcPeer ofMetadata(const stelvane::Json &metadata);
    bool operator==(const WcPeer &) const = default;
};

// The settled connection with one outside wallet.
class WcSession {
public:
    WcSession(QStringList accounts, int64_t expiry, QStringList methods, WcPeer peer, QByteArray symKey, QString topic,
              QString active = {});

    const QString &topic() const { return _topic; }
    const QByteArray &symKey() const { return _symKey; }
    const WcPeer &peer() const { return _peer; }
    const QStringList &accounts() const { return _accounts; }
    int64_t expiry() const { return _expiry; }
    const QString &active() const { return _active; }
    const QStringList &methods() const { return _methods; }

    stelvane::Json toJson() const;
    static std::optional<WcSession> fromJson(const stelvane::Json &value);
    bool expiredAt(const QDateTime &time) const { return time.toSecsSinceEpoch() >= _expiry; }
    WcSession copyWith(std::optional<QStringList> accounts = std::nullopt, std::optional<QString> active = std::nullopt,
                       std::optional<int64_t> expiry = std::nullopt,
                       std::optional<QStringList> methods = std::nullopt) const;
    // The session's address on a chain: the active account's when it is
    // there, else the first on that chain.
    std::optional<QString> addressOn(int64_t chainId) const;
    bool allows(const QString &method) const { return _methods.contains(method); }

    static QStringList accountsOf(const stelvane::Json &namespaces);
    static QStringList methodsOf(const stelvane::Json &namespaces);
    bool operator==(const WcSession &) const = default;

private:
    QString _topic;
    QByteArray _symKey;
    WcPeer _peer;
    QStringList _accounts;
    int64_t _expiry;
    QString _active;
    QStringList _methods;
};

namespace wc_peer {
// Peer text cleaning and the secure-link check.
QString words(const stelvane::Json &value, int limit, const QString &fallback = {});
QString https(const stelvane::Json &value);
} // namespace wc_peer

} // namespace quorvel::wallet
