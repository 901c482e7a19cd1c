#pragma once

// The tunnel that carries the VPN: the core library's WireGuard tunnel with
// its local proxy for the app's own connections.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Tunnel;

enum class VpnTunnelState { off, connecting, on, error };

class VpnTunnel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // True when the tunnel may be used; fails with VpnError "not_offered"
    // where the device can't run one.
    virtual QCoro::Task<bool> prepare() = 0;
    virtual QCoro::Task<void> up(QString config, QString name) = 0;
    virtual QCoro::Task<void> down() = 0;

    // The VPN this build can run, telling way the proxy it opens; none
    // (a tunnel that says it isn't offered) without the engine or a way out.
    static std::unique_ptr<VpnTunnel> forHere(Tunnel *way);

Q_SIGNALS:
    void state(quorvel::VpnTunnelState state);
};

// The core library's VPN entry points as the app calls them.
struct CoreVpnCalls {
    // The local proxy port (1 to 65535), or a negative error number.
    std::function<int(const QByteArray &config, const QByteArray &user)> start;
    std::function<int()> state; // 0 off, 1 connecting, 2 on, 3 error
    std::function<int(char *buffer, int capacity)> problem;
    std::function<void()> stop;
};

namespace core_vpn {
// The core library's VPN calls, bound from the first core library beside the
// program that exports all five; none without one. Decided once a run.
std::shared_ptr<CoreVpnCalls> opened();
// Tests: the next opened() looks again.
void forgetOpened();
// Starts the core VPN: the proxy port, or fails with a UserError sentence.
int start(CoreVpnCalls &calls, const QString &config, const QString &user);
QString problem(CoreVpnCalls &calls);
} // namespace core_vpn

class CoreVpnTunnel : public VpnTunnel {
    Q_OBJECT
public:
    static constexpr qint64 stateEveryMs = 1000;
    using UseVpn = std::function<void(std::optional<quint16>, std::optional<QString>)>;

    CoreVpnTunnel(std::shared_ptr<CoreVpnCalls> calls, UseVpn useVpn, QObject *parent = nullptr);
    ~CoreVpnTunnel() override;

    // The local proxy's user name for this run: 24 hex digits.
    static const QString &user();

    QCoro::Task<bool> prepare() override;
    QCoro::Task<void> up(QString config, QString name) override;
    QCoro::Task<void> down() override;
    VpnTunnelState last() const { return _last; }

private:
    void _say(VpnTunnelState s);
    void _read();

    std::shared_ptr<CoreVpnCalls> _calls;
    UseVpn _useVpn;
    std::unique_ptr<stelvane::Timer> _poll;
    VpnTunnelState _last = VpnTunnelState::off;
    bool _running = false;
};

} // namespace quorvel
