/*
 * Chooses the tunnel for this device and runs it through five C functions found in the core
 * library. Starting the core yields a local port, which is handed with a user name to the client's
 * Tunnel so its traffic can go that way. The core doesn't call back, so a timer polls its state
 * and state() is emitted when that changes. down() undoes up(), withdrawing the port before
 * stopping the core.
 */
#include "quorvel_messaging/vpn/vpn_tunnel.h"

#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/vpn/vpn_service.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/ml_kem.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLibrary>
#include <QPointer>
#include <QStringDecoder>

#include <cstdint>
#include <vector>

namespace quorvel {

namespace {

// Where no VPN can run: it says so, and going down is a no-op.
class NoVpnTunnel : public VpnTunnel {
public:
    QCoro::Task<bool> prepare() override {
        // The co_return after the throw is never reached, but it makes the function a coroutine.
        // The error is therefore held in the task and thrown where it is awaited, not at the call.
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
    // 0 and any number not listed count as off.
    return VpnTunnelState::off;
}

} // namespace

std::unique_ptr<VpnTunnel> VpnTunnel::forHere(Tunnel *way) {
    // The real tunnel needs both the bound library and a client tunnel to route through. The
    // callback holds a QPointer because it may run after that Tunnel is gone, and then it does
    // nothing.
    if (auto calls = core_vpn::opened(); calls && way)
        return std::make_unique<CoreVpnTunnel>(
            calls, [held = QPointer<Tunnel>(way)](std::optional<quint16> port, std::optional<QString> user) {
                if (held)
                    held->useVpn(port, std::move(user));
            });
    return std::make_unique<NoVpnTunnel>();
}

namespace core_vpn {

namespace {

using StartFn = int32_t (*)(const char *config, const char *user);
using StateFn = int32_t (*)();
using StatsFn = int32_t (*)(uint64_t *sent, uint64_t *received);
using ProblemFn = int32_t (*)(char *buffer, int32_t capacity);
using StopFn = void (*)();

// looked tells "not searched yet" from "searched and found none", as calls is null in both cases.
struct Bound {
    bool looked = false;
    std::shared_ptr<CoreVpnCalls> calls;
};

Bound &bound() {
    static Bound b;
    return b;
}

// The five exports of one library, or none when one is missing. The calls
// hold the library, so it stays loaded while they live.
std::shared_ptr<CoreVpnCalls> bindFrom(const std::shared_ptr<QLibrary> &library) {
    const auto start = reinterpret_cast<StartFn>(library->resolve("quorvel_vpn_start"));
    const auto state = reinterpret_cast<StateFn>(library->resolve("quorvel_vpn_state"));
    const auto stats = reinterpret_cast<StatsFn>(library->resolve("quorvel_vpn_stats"));
    const auto problem = reinterpret_cast<ProblemFn>(library->resolve("quorvel_vpn_problem"));
    const auto stop = reinterpret_cast<StopFn>(library->resolve("quorvel_vpn_stop"));
    // All or nothing, so users of the calls needn't test each function.
    if (!start || !state || !stats || !problem || !stop)
        return nullptr;
    auto calls = std::make_shared<CoreVpnCalls>();
    // QByteArray keeps a NUL after its bytes: the core reads C texts.
    calls->start = [library, start](const QByteArray &config, const QByteArray &user) {
        return int(start(config.constData(), user.constData()));
    };
    calls->state = [library, state] { return int(state()); };
    calls->problem = [library, problem](char *buffer, int capacity) { return int(problem(buffer, capacity)); };
    calls->stop = [library, stop] { stop(); };
    return calls;
}

} // namespace

std::shared_ptr<CoreVpnCalls> opened() {
    Bound &b = bound();
    if (!b.looked) {
        b.looked = true;
        // The first library with all five exports wins. If none has them, calls stays null and the
        // failed search isn't repeated until forgetOpened().
        for (const std::shared_ptr<QLibrary> &library : stelvane::crypto::coreLibraries())
            if ((b.calls = bindFrom(library)))
                break;
    }
    return b.calls;
}

// Tunnels already made keep their own shared calls; only the next opened() searches again.
void forgetOpened() { bound() = Bound{}; }

QString problem(CoreVpnCalls &calls) {
    std::vector<char> buffer(512);
    const int n = calls.problem(buffer.data(), 512);
    if (n < 1)
        return QString();
    // n is clamped to the buffer: if the core reports 700 bytes, only the 512 held here are read.
    return QStringDecoder(QStringDecoder::Utf8).decode(QByteArrayView(buffer.data(), std::min(n, 512)));
}

// Returns the port on success. -2 and -4 have fixed sentences; any other result, 0 included, asks
// the core for its reason and falls back to a general sentence when it gives none.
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
    // Made once per run from 12 random bytes, giving 24 hex characters. The core and the client's
    // Tunnel must get the same name, so it stays constant across calls and tunnels.
    static const QString u = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(12));
    return u;
}

QCoro::Task<bool> CoreVpnTunnel::prepare() { co_return true; }

QCoro::Task<void> CoreVpnTunnel::up(QString config, QString name) {
    Q_UNUSED(name);
    // A failed start throws here, before the running flag, the route or the timer is touched. A
    // returned port is within 1 to 65535, so the quint16 cast below loses nothing.
    const int port = core_vpn::start(*_calls, config, user());
    _running = true;
    if (_useVpn)
        _useVpn(quint16(port), user());
    // Reads once now, so listeners needn't wait a full interval for the first state.
    _read();
    // A second up() without a down() keeps the existing timer instead of adding another.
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
    // Polling ends first, so no later tick can report a state after off. The route is withdrawn
    // before the core stops, so the client isn't left pointed at a port that has closed.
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
    // Stored before the signal, so a slot that leads back here compares with the new state.
    // Readings of on, on, error emit twice.
    _last = s;
    Q_EMIT state(s);
}

} // namespace quorvel
