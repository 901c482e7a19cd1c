#pragma once

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

// A home record argument that no record can hold.
class HomeRecordError : public stelvane::UserError {
public:
    using UserError::UserError;
};

// A statement, signed by an account's key, of the relays where the account
// lives, most preferred first.
struct HomeRecord {
    static constexpr qint64 aheadMs = 300000;
    static constexpr qint64 lifeMs = 2592000000LL;

    QString a;      // account id, 32 lower-case hex digits
    QByteArray k;   // 33-byte compressed key
    QStringList h;  // 1 to 3 addresses
    quint32 n = 0;  // sequence number, from 1
    qint64 t = 0;   // signed at, ms since the epoch
    QByteArray s;   // 64-byte signature

    static QCoro::Task<HomeRecord> make(std::shared_ptr<stelvane::crypto::NetSigner> signer, QStringList addresses,
                                        qint64 n, qint64 nowMs);
    // The record in a received value when every rule holds; never throws.
    static std::optional<HomeRecord> check(const stelvane::Json &value, const std::optional<QString> &forId = std::nullopt,
                                           const std::optional<QString> &forKey = std::nullopt,
                                           std::optional<qint64> nowMs = std::nullopt);
    static QByteArray signedBytes(const QString &a, const QStringList &h, quint32 n, qint64 t);
    static bool plain(const QString &address);

    stelvane::Json toJson() const;
    int order(const HomeRecord &other) const;
    bool newerThan(const HomeRecord &other) const { return order(other) > 0; }
    bool names(const QString &address) const;
};

namespace home_record {

// The canonical form of a ws or wss relay URL, or none.
std::optional<QString> canonicalHub(const QString &url);

} // namespace home_record

bool goodRelayHost(const QString &host);
bool dialableRelayHost(const QString &host);
bool publicIPv4(const QByteArray &address);
std::optional<QString> hubOfHost(const QString &host);
QString hostOfHome(const QString &address);
std::pair<QString, std::optional<QString>> splitUsername(const QString &typed);

} // namespace quorvel
