// The hosted relay's local-network door: the port and on/off settings and the
// addresses the relay is announced under; the door and its HTTP server run
// with the relay core on the relay's thread.

#include "quorvel_messaging/relay_host/relay_build.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/relay_thread.h"

#include <QNetworkInterface>

namespace quorvel::relay_host {

using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

namespace {

const QString kPort = QStringLiteral("relay_host_port");
const QString kLan = QStringLiteral("relay_host_lan");
constexpr int kMostLanAddresses = 4;

} // namespace

// Text that is no whole number, the empty string included, falls back to kDefaultPort. The range
// is checked in setPort, before a value is stored.
int RelayHost::port() const
{
    bool ok = false;
    const int p = _setting(kPort).trimmed().toInt(&ok);
    return ok ? p : kDefaultPort;
}

// Just the exact text "off" closes the door, so the empty string that setLan(true) stores reads as
// on.
bool RelayHost::lan() const
{
    return _setting(kLan) != QLatin1String("off");
}

bool RelayHost::lanAddressOk(const QString &interfaceName, const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
        return false;
    // Mobile-data interfaces, matched by prefix, so "rmnet_data0" falls under "rmnet". They need a
    // test of their own because mobile carriers also hand out 10.x addresses, which the range test
    // below would accept.
    static const QStringList mobile{QStringLiteral("rmnet"), QStringLiteral("ccmni"), QStringLiteral("pdp"),
                                    QStringLiteral("clat"),  QStringLiteral("v4-"),   QStringLiteral("wwan")};
    const QString name = interfaceName.toLower();
    for (const QString &m : mobile)
        if (name.startsWith(m))
            return false;
    const quint32 v = address.toIPv4Address();
    const int a = int(v >> 24), b = int((v >> 16) & 0xff);
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

QStringList RelayHost::lanAddresses()
{
    QStringList out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (out.size() >= kMostLanAddresses)
                return out;
            if (lanAddressOk(iface.name(), entry.ip()))
                out << entry.ip().toString();
        }
    }
    return out;
}

QStringList RelayHost::_listLan() const
{
    // A function supplied through the deps may list more than lanAddresses() would, so the cap is
    // applied here as well.
    QStringList listed = _deps.lanAddresses ? _deps.lanAddresses() : lanAddresses();
    if (listed.size() > kMostLanAddresses)
        listed = listed.mid(0, kMostLanAddresses);
    return listed;
}

QStringList RelayHost::_turnHosts() const
{
    // Where the door listens: the address it is bound to, or this device's
    // local-network addresses when it listens on all; loopback without a door.
    const QStringList loopback{QStringLiteral("127.0.0.1")};
    if (!lan())
        return loopback;
    const QHostAddress bind = _deps.lanBind ? _deps.lanBind() : QHostAddress(QHostAddress::AnyIPv4);
    // AnyIPv4 and the dual-stack Any both mean listening on all addresses, and both go on to the
    // device's own list. A single bound address is used as it is when it is IPv4; an IPv6 one
    // yields loopback.
    if (bind != QHostAddress(QHostAddress::AnyIPv4) && bind != QHostAddress(QHostAddress::Any))
        return bind.protocol() == QAbstractSocket::IPv4Protocol ? QStringList{bind.toString()} : loopback;
    const QStringList listed = _listLan();
    return listed.isEmpty() ? loopback : listed;
}

// Opens the door on the relay's thread and copies the outcome back here. With a door already seen
// it does nothing, so a change of port has to go through _closeLan first.
QCoro::Task<void> RelayHost::_openLan()
{
    if (!running() || _doorSeen)
        co_return;
    QPointer<RelayHost> self(this);
    const int p = port();
    const QHostAddress bind = _deps.lanBind ? _deps.lanBind() : QHostAddress(QHostAddress::AnyIPv4);
    const QStringList addresses = _listLan();
    RelayCore *core = _core;
    auto door = std::make_shared<CoreDoor>();
    auto opening = _thread->run([core, door, p, bind, addresses] { *door = core->openDoor(p, bind, addresses); });
    co_await std::move(opening);
    // Other calls run during the wait: this object may be gone, or the relay stopped or started
    // anew. A door of another core must not be recorded as the current one.
    if (!self || _core != core)
        co_return;
    if (door->problem) {
        _lanProblem = door->problem;
        _lanProblemValues = door->problemValues;
        co_return;
    }
    if (!door->door)
        co_return;
    _doorSeen = door->door;
    // The announced addresses use the port the door reports, not the one in the settings.
    _doorPort = door->port;
    _lanUrls.clear();
    for (const QString &a : addresses)
        _lanUrls << lanUrl(a, _doorPort);
    _lanProblem.reset();
}

void RelayHost::_closeLan()
{
    // The copies are cleared at once, while the door itself closes later on the relay's thread. An
    // _openLan called right after this finds _doorSeen null and goes ahead.
    _lanUrls.clear();
    _doorSeen = nullptr;
    _doorPort = 0;
    if (RelayCore *core = _core)
        _thread->post([core] { core->closeDoor(); });
}

QCoro::Task<std::optional<QString>> RelayHost::setPort(int p)
{
    if (p < 1024 || p > 65535)
        co_return QStringLiteral("A port is a number from 1024 to 65535.");
    QPointer<RelayHost> self(this);
    // Stored before the door reopens, because _openLan reads the port back through port(). The new
    // port stays stored even when the door cannot open on it; the caller then gets the problem as
    // the result.
    if (_deps.remember)
        _deps.remember(kPort, QString::number(p));
    if (running() && lan()) {
        // The door opens again on the new port; the relay core takes the
        // names it is reached under there.
        _closeLan();
        auto opening = _openLan();
        co_await std::move(opening);
        if (!self)
            co_return std::nullopt;
    }
    _notify();
    auto problem = lanProblemShown();
    co_return problem;
}

QCoro::Task<void> RelayHost::setLan(bool on)
{
    QPointer<RelayHost> self(this);
    if (_deps.remember)
        _deps.remember(kLan, on ? QString() : QStringLiteral("off"));
    if (running()) {
        if (on) {
            auto opening = _openLan();
            co_await std::move(opening);
            if (!self)
                co_return;
        } else {
            _closeLan();
            // A closed door has no problem to show, so an earlier failure to open is forgotten.
            _lanProblem.reset();
        }
    }
    _notify();
}

} // namespace quorvel::relay_host
