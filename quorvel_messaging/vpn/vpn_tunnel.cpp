#include "quorvel_messaging/vpn/vpn_tunnel.h"

#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/vpn/vpn_service.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <QStringDecoder>

#include <vector>

namespace quorvel {

namespace {

// Where no VPN can run: it says so, and going down is a no-op.
class NoVpnTunnel : public VpnTunnel {
public:
    QCoro::Task<bool> prepare() override {
        throw VpnError(QStringLiteral("not_offered"));
        co_return false;
    }
    QCoro::Task<void> up(QString, QString) override {
        throw VpnError(QStringLiteral("not_offered"));
        co_return;
    }
    QCoro::Task<void> down() override { co_return; }
};

VpnTunnelState stateOf(int n) {
    switch (n) {
    case 1: return VpnTunnelState::connecting;
    case 2: return VpnTunnelState::on;
    case 3: return VpnTunnelState::error;
    }
    return VpnTunnelState::off;
}

} // namespace

std::unique_ptr<VpnTunnel> VpnTunnel::forHere(Tunnel *way) {
    if (auto calls = core_vpn::opened(); calls && way)
        return std::make_unique<CoreVpnTunnel>(
            calls, [held = QPointer<Tunnel>(way)](std::optional<quint16> port, std::optional<QString> user) {
                if (held)
                    held->useVpn(port, std::move(user));
            });
    return std::make_unique<NoVpnTunnel>();
}

namespace core_vpn {

std::shared_ptr<CoreVpnCalls> &opened() {
    static std::shared_ptr<CoreVpnCalls> calls;
    return calls;
}

QString problem(CoreVpnCalls &calls) {
    std::vector<char> buffer(512);
    const int n = calls.problem(buffer.data(), 512);
    if (n < 1)
        return QString();
    return QStringDecoder(QStringDecoder::Utf8).decode(QByteArrayView(buffer.data(), std::min(n, 512)));
}

int start(CoreVpnCalls &calls, const QString &config, const QString &user) {
    const int port = calls.start(config.toUtf8(), user.toUtf8());
    if (port >= 1 && port <= 65535)
        return port;
    if (port == -2)
        throw stelvane::UserError(QStringLiteral("The VPN's proxy couldn't open on this device."));
    if (port == -4)
        throw stelvane::UserError(QStringLiteral("The VPN server's address couldn't be found."));
    QString why = problem(calls);
    if (why.isEmpty())
        why = QStringLiteral("The VPN couldn't be set up.");
    throw stelvane::UserError(why);
}

} // namespace core_vpn

CoreVpnTunnel::CoreVpnTunnel(std::shared_ptr<CoreVpnCalls> calls, UseVpn useVpn, QObject *parent)
    : VpnTunnel(parent), _calls(std::move(calls)), _useVpn(std::move(useVpn)) {}

CoreVpnTunnel::~CoreVpnTunnel() = default;

const QString &CoreVpnTunnel::user() {
    static const QString u = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(12));
    return u;
}

QCoro::Task<bool> CoreVpnTunnel::prepare() { co_return true; }

QCoro::Task<void> CoreVpnTunnel::up(QString config, QString name) {
    Q_UNUSED(name);
    const int port = core_vpn::start(*_calls, config, user());
    _running = true;
    if (_useVpn)
        _useVpn(quint16(port), user());
    _read();
    if (!_poll) {
        _poll.reset(stelvane::Clock::instance().createTimer(nullptr));
        connect(_poll.get(), &stelvane::Timer::timeout, this, [this] {
            if (_running)
                _read();
        });
        _poll->start(stateEveryMs);
    }
    co_return;
}

QCoro::Task<void> CoreVpnTunnel::down() {
    _running = false;
    _poll.reset();
    if (_useVpn)
        _useVpn(std::nullopt, std::nullopt);
    _calls->stop();
    _say(VpnTunnelState::off);
    co_return;
}

void CoreVpnTunnel::_read() { _say(stateOf(_calls->state())); }

void CoreVpnTunnel::_say(VpnTunnelState s) {
    if (s == _last)
        return;
    _last = s;
    Q_EMIT state(s);
}

} // namespace quorvel
