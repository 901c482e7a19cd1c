/*
 * Builds a TURN server entry from the configuration alone: serverFor joins an expiry time and an
 * account prefix into a user name, then has hmacSha1 sign that name with the shared secret.
 * Nothing is stored per account.
 */
#include "quorvel_relay/accounts/turn_credentials.h"

#include "quorvel_relay/sha1.h"

namespace quorvel::relay {

namespace turn {

QByteArray sha1(const QByteArray &bytes)
{
    return quorvel::relay::sha1::sha1(bytes);
}

QByteArray hmacSha1(const QByteArray &key, const QByteArray &message)
{
    constexpr int kBlock = 64;
    // A key over 64 bytes is hashed down to 20 first, so the padding length below cannot be
    // negative.
    QByteArray k = key.size() > kBlock ? sha1(key) : key;
    k.append(QByteArray(kBlock - k.size(), '\0'));
    QByteArray inner(kBlock, '\0'), outer(kBlock, '\0');
    for (int i = 0; i < kBlock; ++i) {
        inner[i] = char(k[i] ^ 0x36);
        outer[i] = char(k[i] ^ 0x5c);
    }
    return sha1(outer + sha1(inner + message));
}

} // namespace turn

std::optional<stelvane::Json> TurnConfig::serverFor(const QString &account, qint64 nowMs) const
{
    if (!inUse())
        return std::nullopt;
    const qint64 expiry = nowMs / 1000 + _lifetimeS;
    // With nowMs 5000 and the default lifetime the name starts "86405:", followed by at most 16
    // characters of the account.
    const QString username = QString::number(expiry) + QLatin1Char(':') + account.left(16);
    const QByteArray credential = turn::hmacSha1(_secret.toUtf8(), username.toUtf8()).toBase64();
    stelvane::Json urls = stelvane::Json::array();
    for (const QString &u : _urls)
        urls.push_back(stelvane::toStd(u));
    return stelvane::Json{{"urls", urls},
                          {"username", stelvane::toStd(username)},
                          {"credential", credential.toStdString()}};
}

} // namespace quorvel::relay
