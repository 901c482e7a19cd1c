#pragma once

// The app's one model of the paid VPN: nodes, the chosen node, the lease
// this device holds, the month's usage, the phase and its problem.

#include "quorvel_messaging/net/app_http.h"
#include "quorvel_messaging/vpn/vpn_service.h"
#include "quorvel_messaging/vpn/vpn_tunnel.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::crypto {
class NetSigner;
}
namespace stelvane::web {
class Latch;
}

namespace quorvel::wallet {
class Wallet;
}

namespace quorvel {

class Net;
class Sms;
class Tunnel;

enum class VpnPhase { off, connecting, signing, on };

// What the VPN takes from the wallet.
struct VpnWallet {
    // Waits for the wallet; false when none is ready.
    std::function<QCoro::Task<bool>()> load;
    // The address on the first chain; none without one.
    std::function<std::optional<QString>()> address;
    // Signs a message; fails with VpnError "wallet" (message, reconnect).
    std::function<QCoro::Task<QString>(QString text)> signMessage;
    std::function<void()> stopWaiting;
};

// What the VPN takes from the in-app token.
struct VpnQuintar {
    std::function<bool()> on;
    // Spends for a pack; fails with VpnError of the spend's code.
    std::function<QCoro::Task<void>(int gb, qint64 price, QString id)> buyVpn;
    std::function<void(qint64 balance)> soulsNow;
    std::function<void()> askSouls;
};

// Where the VPN's state is kept between runs (the device's secrets).
struct VpnVault {
    std::function<QCoro::Task<std::optional<QString>>()> read;
    std::function<QCoro::Task<void>(QString text)> write;
};

class Vpn : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pollEveryMs = 60000;
    using Http = std::function<QCoro::Task<AppHttpAnswer>(AppHttpAsk)>;

    struct Setup {
        QUrl base = defaultBase();
        std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> identity;
        VpnVault vault;
        Http http;
        VpnWallet wallet;
        VpnQuintar quintar;
        bool offered = false;
        std::function<std::unique_ptr<VpnTunnel>()> makeTunnel;
    };

    static QUrl defaultBase();
    // The app's model: the network's signer, the phone link's secrets, the
    // wallet, and the client's way out for its asks and its tunnel.
    static Setup appSetup(Sms &phone, wallet::Wallet &wallet, Net &net, Tunnel &way);
    explicit Vpn(Setup setup, QObject *parent = nullptr);
    ~Vpn() override;

    QCoro::Task<void> load();
    QCoro::Task<void> loadNodes();
    std::optional<VpnNodeInfo> node() const;
    VpnTunnel *tunnel();
    QCoro::Task<void> choose(QString code);
    QCoro::Task<void> turnOn();
    QCoro::Task<void> turnOff(std::optional<VpnError> problem);
    QCoro::Task<void> refreshUsage();
    QCoro::Task<void> pollUsage();
    QCoro::Task<bool> buy(int gb);
    // After a restart: reconnects when the stored wish is on and the held
    // lease still good, else clears the wish.
    QCoro::Task<void> resume();

    const std::vector<VpnNodeInfo> &nodes() const { return _nodes; }
    const std::optional<QString> &chosen() const { return _chosen; }
    const std::optional<VpnUsage> &usage() const { return _usage; }
    VpnPhase phase() const { return _phase; }
    const std::optional<VpnError> &problem() const { return _problem; }
    const std::optional<VpnHeld> &lease() const { return _lease; }
    bool wantOn() const { return _wantOn; }
    // The switch as shown: from the phase, never from a stored wish alone.
    bool switchOn() const { return _phase != VpnPhase::off; }
    bool loaded() const { return _loaded; }
    // Whether this device's core library carries the VPN.
    bool offered() const { return _setup.offered; }
    bool nodesTried() const { return _nodesTried; }
    bool buying() const { return _buying; }
    int quintarPerGb() const { return _quintarPerGb; }
    const std::vector<int> &packs() const { return _packs; }
    const std::optional<VpnError> &buyProblem() const { return _buyProblem; }
    static QDateTime monthEnd(const QDateTime &at);

    // The service's requests (public for the page's tests).
    QCoro::Task<stelvane::Json> ask(QByteArray method, QUrl url, std::optional<QByteArray> body);
    QCoro::Task<stelvane::Json> askSigned(QString name, stelvane::Json fields);
    QUrl at(const QString &name) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _load();
    void _save();
    void _set(VpnPhase phase, std::optional<VpnError> problem);
    // A join that failed: the network stays off and says why, unless cancelled.
    void _failed(const VpnError &e);
    QCoro::Task<VpnHeld> _newLease(VpnNodeInfo node);
    QCoro::Task<void> _join(VpnHeld lease, VpnNodeInfo node);
    void _listen();
    QCoro::Task<void> _again();
    QCoro::Task<bool> _buyOnChain(int gb, QString id);

    Setup _setup;
    qint64 _lastTime = 0;
    std::unique_ptr<VpnTunnel> _tunnel;
    std::vector<VpnNodeInfo> _nodes;
    std::optional<QString> _chosen;
    std::optional<VpnUsage> _usage;
    VpnPhase _phase = VpnPhase::off;
    std::optional<VpnError> _problem;
    std::optional<VpnHeld> _lease;
    bool _wantOn = false;
    bool _loaded = false;
    bool _nodesTried = false;
    bool _buying = false;
    int _quintarPerGb = 0;
    std::vector<int> _packs;
    std::optional<VpnError> _buyProblem;
    std::unique_ptr<stelvane::web::Latch> _loadedLatch;
    bool _loadStarted = false;
    std::unique_ptr<stelvane::Timer> _pollTimer;
    bool _listening = false;
};

} // namespace quorvel
