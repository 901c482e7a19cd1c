/*
 * Declares the records read from the VPN's node service, the error type that carries its codes,
 * and the builders for signed texts and the tunnel's configuration. Replies enter through the of()
 * parsers, and a lease leaves and returns through toJson() and fromJson().
 */
#pragma once

// The paid VPN's node service: its records, how requests are signed, and
// the words shown for its errors.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel {

// The code is for program logic and the lookup in vpnProblemWords(); the message is optional text
// for codes that have no sentence there.
class VpnError : public stelvane::UserError {
public:
    // The base is initialized before the members, so it reads message and code before they are
    // moved from.
    VpnError(QString code, std::optional<QString> message = std::nullopt, bool reconnect = false)
        : UserError(message.value_or(code)), _code(std::move(code)), _message(std::move(message)),
          _reconnect(reconnect) {}
    const QString &code() const { return _code; }
    const std::optional<QString> &message() const { return _message; }
    bool reconnect() const { return _reconnect; }
    QString toString() const { return _message ? _code + QStringLiteral(": ") + *_message : _code; }

private:
    QString _code;
    std::optional<QString> _message;
    bool _reconnect;
};

struct VpnNodeInfo {
    QString code, city, endpoint, server, api;
    bool full = false;

    // Only a node whose service address is HTTPS is taken: its answer sets
    // up the tunnel.
    static std::optional<VpnNodeInfo> of(const stelvane::Json &json);
};

// id, node and until are copies of values inside signedLease, so change them only together. The
// key is held beside the reply, not taken from it.
struct VpnHeld {
    stelvane::Json signedLease;
    QString id, node, key;
    qint64 until = 0;

    static std::optional<VpnHeld> of(const stelvane::Json &json, const QString &key);
    static std::optional<VpnHeld> fromJson(const stelvane::Json &json);
    stelvane::Json toJson() const;
    // Both times are in milliseconds, and exactly a minute left is already too little: with until
    // at 1000000, 939999 is good and 940000 isn't.
    bool goodAt(qint64 nowMs) const { return until - nowMs > 60000; }
};

struct VpnUsage {
    qint64 used = 0, free = 0, extra = 0, limit = 0;
    QDateTime resetsAt;
    qint64 mbit = 20;
    std::optional<QString> wallet, lease;

    static std::optional<VpnUsage> of(const stelvane::Json &json);
};

QByteArray vpnAppWords(const QString &path, qint64 time, const QByteArray &bodyHashHex);
QString vpnWalletWords(const QString &device, const QString &id, const QString &node, const QString &nonce,
                       const QString &wallet);
QString vpnProblemWords(const VpnError &error);

// The WireGuard configuration in wg-quick form.
QString wgQuickConfig(const QString &address, const QString &allowed, const QString &dns, const QString &endpoint,
                      const QString &privateKey, const QString &serverKey);
bool isWireGuardKey(const QString &text);

} // namespace quorvel
