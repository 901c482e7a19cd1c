#pragma once

#include "quorvel_relay/federation/fed_config.h"
#include "stelvane_base/user_error.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel::relay {
class HubSocket;
class WireBudget;
}

namespace quorvel::relay::fed {

// A dial the guard would not make; the sentence says why.
class DialRefused : public stelvane::UserError {
public:
    using UserError::UserError;
};

// The kinds of dial; the first two get kDialsPerMinute each, later ones kFewDialsPerMinute.
enum class DialKind { own, retry };

// Checks and paces the relay's own dials to other relays, looks a name up
// once and connects to the address it found ("pinned"), so that a second
// look-up cannot lead elsewhere.
class DialGuard {
public:
    using Kind = DialKind;
    using Lookup = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;
    // One pinned attempt: the address (URL) and one internet address.
    using Connect = std::function<QCoro::Task<HubSocket *>(QString address, QHostAddress ip)>;

    static constexpr int kPort = 443;
    static constexpr int kDialsPerMinute = 30;
    static constexpr int kFewDialsPerMinute = 10;
    static constexpr qint64 kLookupMs = 5000;
    static constexpr int kMostTried = 3;

    struct Checked {
        QList<QHostAddress> addresses;
        std::optional<QString> problem;
    };

    explicit DialGuard(DialRules rules = {});

    // Why an address does not have the shape of a relay's door, or none.
    std::optional<QString> shape(const QString &address) const;
    // Counts one dial of this kind against the last minute's; false when spent.
    bool take(Kind kind, qint64 nowMs);
    // The addresses a door's address may be dialled at, or why none.
    QCoro::Task<Checked> check(QString address) const;
    // A public unicast address.
    static bool isPublic(const QHostAddress &address);
    // Dials the address at one of its first three checked addresses; the
    // socket is the caller's. Throws DialRefused or the last attempt's error.
    QCoro::Task<HubSocket *> dial(QString address, QObject *parent);

    void setLookup(Lookup lookup) { _lookup = std::move(lookup); }
    void setConnect(Connect connect) { _connect = std::move(connect); }
    // The one budget (made with the defaults, no traffic) that every link
    // this guard dials books its bytes on.
    const std::shared_ptr<WireBudget> &budget() const { return _budget; }

private:
    static bool _publicV4(quint32 v4);
    bool _allowed(const QHostAddress &address) const
    {
        return isPublic(address) || (_rules.sameMachine && address.isLoopback());
    }

    DialRules _rules;
    std::shared_ptr<WireBudget> _budget;
    Lookup _lookup;
    Connect _connect;
    QHash<int, std::deque<qint64>> _recent;
};

// Connects to ip at the URL's port, runs TLS for wss with the URL's host as
// the server name, and the guarded handshake, all within 10 seconds. tls may
// add trusted authorities (tests); the host is checked either way.
QCoro::Task<HubSocket *> connectPinned(QString address, QHostAddress ip,
                                       std::optional<QSslConfiguration> tls = std::nullopt,
                                       std::shared_ptr<WireBudget> budget = nullptr);

} // namespace quorvel::relay::fed
