#pragma once

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::relay {

namespace turn {
QByteArray sha1(const QByteArray &bytes);
QByteArray hmacSha1(const QByteArray &key, const QByteArray &message);
} // namespace turn

// Time-limited credentials for TURN servers that share a secret with the
// relay: the user name carries its expiry, the password is an HMAC of it.
class TurnConfig {
public:
    static constexpr qint64 kLifetimeS = 86400;

    TurnConfig() = default; // the built-in configuration: no secret, no servers
    TurnConfig(QString secret, QStringList urls, qint64 lifetimeS = kLifetimeS)
        : _secret(std::move(secret)), _urls(std::move(urls)), _lifetimeS(lifetimeS) {}

    // In use only with both a secret and at least one server.
    bool inUse() const { return !_secret.isEmpty() && !_urls.isEmpty(); }
    const QStringList &urls() const { return _urls; }
    qint64 lifetimeS() const { return _lifetimeS; }

    // {"urls", "username", "credential"} for the account at nowMs; none when not in use.
    std::optional<stelvane::Json> serverFor(const QString &account, qint64 nowMs) const;

private:
    QString _secret;
    QStringList _urls;
    qint64 _lifetimeS = kLifetimeS;
};

} // namespace quorvel::relay
