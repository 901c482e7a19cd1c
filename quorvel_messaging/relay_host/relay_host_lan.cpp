// The hosted relay's local-network door: the port and on/off settings, the
// HTTP server behind the door, and the addresses the relay is announced under.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/relay_host/lan_door.h"
#include "quorvel_messaging/relay_host/relay_build.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_socket.h"

#include <QNetworkInterface>
#include <QTcpServer>

namespace quorvel::relay_host {

using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

namespace {

const QString kTopic = QStringLiteral("relay-host");
const QString kPort = QStringLiteral("relay_host_port");
const QString kLan = QStringLiteral("relay_host_lan");
constexpr qint64 kDoorIdleMs = 5000;
constexpr int kMostLanAddresses = 4;

HttpResponse plainAnswer(int status)
{
    return HttpResponse::text(status, QStringLiteral("Quorvel Messaging relay, hosted from an app\n"));
}

QString firstSegment(const QString &path)
{
    const QString p = path.section(u'?', 0, 0);
    return p.section(u'/', 1, 1, QString::SectionSkipEmpty);
}

} // namespace

QString lanUrl(const QString &address, quint16 port)
{
    const QString host = address.contains(u':') ? u'[' + address + u']' : address;
    return QStringLiteral("ws://%1:%2/hub").arg(host).arg(port);
}

int RelayHost::port() const
{
    bool ok = false;
    const int p = _setting(kPort).trimmed().toInt(&ok);
    return ok ? p : kDefaultPort;
}

bool RelayHost::lan() const
{
    return _setting(kLan) != QLatin1String("off");
}

bool RelayHost::lanAddressOk(const QString &interfaceName, const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
        return false;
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
    QStringList listed = _deps.lanAddresses ? _deps.lanAddresses() : lanAddresses();
    if (listed.size() > kMostLanAddresses)
        listed = listed.mid(0, kMostLanAddresses);
    return listed;
}

QStringList RelayHost::_lanHosts(const QStringList &addresses, quint16 port)
{
    // The door also takes this device's own loopback connections.
    QStringList hosts{QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("localhost:%1").arg(port)};
    for (const QString &address : addresses)
        hosts << HubCarrier::hostOf(lanUrl(address, port));
    return hosts;
}

void RelayHost::_openLan()
{
    if (!running() || _lanServer)
        return;
    const int p = port();
    const QHostAddress bind = _deps.lanBind ? _deps.lanBind() : QHostAddress(QHostAddress::AnyIPv4);
    auto *tcp = new QTcpServer();
    if (!tcp->listen(bind, quint16(p))) {
        if (tcp->serverError() == QAbstractSocket::AddressInUseError)
            _lanProblem = QStringLiteral("Devices on this network can't reach it: port %1 is taken on this device. "
                                         "Choose another port.")
                              .arg(p);
        else
            _lanProblem = QStringLiteral("Devices on this network can't reach it: port %1 couldn't be opened (%2).")
                              .arg(p)
                              .arg(tcp->errorString());
        stelvane::devLog(kTopic, *_lanProblem);
        delete tcp;
        return;
    }
    const quint16 bound = tcp->serverPort();
    _lanSet.clear();
    const QStringList addresses = _listLan();
    for (const QString &a : addresses)
        _lanSet.insert(a);

    QPointer<RelayHost> self(this);
    // Loopback is this device itself; other arrivals must come on one of its
    // local-network addresses (not a tunnel's).
    _door = std::make_unique<LanDoor>(tcp, [self](const QHostAddress &local) {
        if (local.isLoopback())
            return true;
        QHostAddress plain = local;
        bool mapped = false;
        const quint32 v4 = local.toIPv4Address(&mapped);
        if (mapped)
            plain = QHostAddress(v4);
        return self && self->_lanSet.contains(plain.toString());
    });
    stelvane::web::HttpServerOptions options;
    options.idleTimeoutMs = kDoorIdleMs;
    options.maxPerAddress = 0; // the door counts
    _lanServer = std::make_unique<stelvane::web::HttpServer>(options);
    _lanServer->setHeadCheck([self](const stelvane::web::HttpRequest &head,
                                    qint64 &limit) -> std::optional<HttpResponse> {
        if (!self || !self->_build || !self->_build->files || firstSegment(head.path()) != QLatin1String("files"))
            return std::nullopt;
        return self->_build->files->checkHead(head, limit);
    });
    connect(_door.get(), &LanDoor::taken, _lanServer.get(),
            [server = _lanServer.get()](stelvane::web::WireStream *stream) { server->adopt(stream); });
    connect(_lanServer.get(), &stelvane::web::HttpServer::request, this, [this](HttpExchange *exchange) {
        _serveDoor(exchange);
    });

    _lanUrls.clear();
    for (const QString &a : addresses)
        _lanUrls << lanUrl(a, bound);
    _build->hub->addNames(_lanHosts(addresses, bound));
    _lanProblem.reset();
    stelvane::devLog(kTopic, QStringLiteral("local-network door open on port %1").arg(bound));
}

void RelayHost::_closeLan()
{
    _lanUrls.clear();
    auto door = std::move(_door);
    auto server = std::move(_lanServer);
    if (door)
        door->close();
    if (server) {
        server->stopListening();
        server->closeAll();
    }
}

void RelayHost::_serveDoor(HttpExchange *exchange)
{
    const bool may = !_door || _door->through(exchange->peerAddress(), exchange->peerPort());
    const bool upgrade = exchange->isWebSocketUpgrade();
    if (!may) {
        if (upgrade) {
            auto *ws = stelvane::web::acceptWebSocket(exchange);
            if (ws) {
                const stelvane::Json said{
                    {"ok", false},
                    {"err", "This relay takes only a few connections from one device at a time, and this device has "
                            "them. Close Stelvane elsewhere on this device, or try again in a moment."},
                    {"door", "full"}};
                ws->sendTextUtf8(stelvane::dumpJson(said));
                ws->close(4429, QStringLiteral("full"));
                connect(ws, &stelvane::web::WebSocket::closed, ws, &QObject::deleteLater);
            }
            return;
        }
        HttpResponse refused;
        refused.status = 429;
        exchange->respond(refused, true);
        return;
    }
    const QString path = exchange->request().path().section(u'?', 0, 0);
    if (running() && upgrade && path.endsWith(QLatin1String("/hub"))) {
        _build->hub->accept(exchange);
        return;
    }
    if (_build && _build->files && !upgrade && firstSegment(path) == QLatin1String("files")) {
        auto handling = _build->files->handle(exchange);
        Q_UNUSED(handling);
        return;
    }
    exchange->respond(plainAnswer(upgrade ? 404 : 200), true);
}

QCoro::Task<std::optional<QString>> RelayHost::setPort(int p)
{
    if (p < 1024 || p > 65535)
        co_return QStringLiteral("A port is a number from 1024 to 65535.");
    if (_deps.remember)
        _deps.remember(kPort, QString::number(p));
    if (running() && lan()) {
        // The door opens again on the new port; the relay core takes the
        // names it is reached under there.
        _closeLan();
        _openLan();
    }
    _notify();
    auto problem = _lanProblem;
    co_return problem;
}

QCoro::Task<void> RelayHost::setLan(bool on)
{
    if (_deps.remember)
        _deps.remember(kLan, on ? QString() : QStringLiteral("off"));
    if (running()) {
        if (on) {
            _openLan();
        } else {
            _closeLan();
            _lanProblem.reset();
        }
    }
    _notify();
    co_return;
}

} // namespace quorvel::relay_host
