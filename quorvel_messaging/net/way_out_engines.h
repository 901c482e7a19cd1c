#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

enum class TunnelWay { off, hop, tor };
enum class TorState { off, starting, ready, failed };

// A local SOCKS5 proxy whose connections leave through another relay (the
// hop). It listens from the moment it is opened until close().
class HopBridge {
public:
    virtual ~HopBridge() = default;

    // The local port it listens on (127.0.0.1).
    virtual quint16 port() const = 0;
    // The last problem reaching the hop, as a sentence; none after a
    // connection got through.
    virtual std::optional<QString> problem() const = 0;
    // The user name a client must give to be served; none: any client.
    virtual std::optional<QString> user() const { return std::nullopt; }
    // Whether the hop passes connections on through a second relay; applies
    // to connections taken after the change.
    virtual void setTwoHops(bool on) = 0;
    // Stops listening and drops every open connection.
    virtual QCoro::Task<void> close() = 0;

    // Called when problem() changes.
    std::function<void()> onChange;
};

// The Tor engine. Opening one starts nothing and destroying one leaves
// Tor as it is: start() and stop() do that.
class TorEngine {
public:
    virtual ~TorEngine() = default;

    // Starts Tor and gives its local SOCKS5 port (Tor goes on starting in
    // the background); fails with a UserError carrying a sentence.
    virtual QCoro::Task<quint16> start() = 0;
    virtual TorState state() const = 0;
    // Start-up progress, 0 to 100.
    virtual int progress() const = 0;
    // The engine's last problem, "" when none.
    virtual QString problem() const = 0;
    virtual void stop() = 0;
};

} // namespace quorvel
