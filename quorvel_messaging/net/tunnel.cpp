#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/bytes.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/hop_bridge.h"
#include "quorvel_messaging/net/socks5.h"
#include "quorvel_messaging/net/tor_core.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::web::WireStream;

namespace {

const QString kTorMissing = QStringLiteral("Tor isn't in this build of Stelvane.");
const QString kBridgeMissing = QStringLiteral("The hop bridge isn't in this build of Stelvane.");

} // namespace

QHash<QString, QString> Tunnel::readOnions(const QString &text) {
    QHash<QString, QString> out;
    auto json = stelvane::parseJson(text.toUtf8());
    if (!json || !json->is_object())
        return out;
    for (auto it = json->begin(); it != json->end(); ++it)
        if (it->is_string())
            out.insert(stelvane::toQString(it.key()), stelvane::toQString(it->get<std::string>()));
    return out;
}

std::optional<QString> Tunnel::hopAddress(const QString &text) {
    QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    if (!t.contains(u"://"))
        t = QStringLiteral("https://") + t;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded);
    if (url.host().contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9.\\-\\[\\]:]+\\z"));
    if (!pattern.match(host).hasMatch())
        return std::nullopt;
    const int port = url.port();
    if (port > 0 && port != 443 && port != 80)
        return host + QLatin1Char(':') + QString::number(port);
    return host;
}

Tunnel::Tunnel(Places places) : _places(std::move(places)) {
    openBridge = [](QString hop, bool plain) -> std::unique_ptr<HopBridge> {
        return RelayHopBridge::open(std::move(hop), plain);
    };
    openTor = [this]() -> std::unique_ptr<TorEngine> {
        auto calls = TorCore::open();
        if (!calls)
            return nullptr;
        return std::make_unique<TorCore>(std::move(calls), _places);
    };
}
Tunnel::~Tunnel() = default;

QCoro::Task<void> Tunnel::useForApp(ChoiceStore *state) {
    _state = state;
    _hop = state->choice(QStringLiteral("net_hop"), QString());
    _twoHops = state->choice(QStringLiteral("net_hops"), QString()) == u"2";
    _onions = readOnions(state->choice(QStringLiteral("net_onions"), QString()));
    const QString stored = state->choice(QStringLiteral("net_tunnel"), QString());
    TunnelWay way = TunnelWay::off;
    if (stored == u"hop")
        way = TunnelWay::hop;
    else if (stored == u"tor")
        way = TunnelWay::tor;
    if (way != TunnelWay::off) {
        auto starting = _start(way);
        const std::optional<QString> problem = co_await std::move(starting);
        Q_UNUSED(problem);
    }
    if (!_applied.isWoken())
        _applied.wake();
}

QCoro::Task<std::optional<QString>> Tunnel::choose(TunnelWay way, std::optional<QString> hop) {
    if (way == TunnelWay::hop) {
        QString typed = _hop;
        if (hop)
            typed = *hop;
        const std::optional<QString> address = hopAddress(typed);
        if (!address)
            co_return QStringLiteral("Type a relay's address, like relay.example.com.");
        const QString relay = relayHost();
        if (address->section(QLatin1Char(':'), 0, 0) == relay)
            co_return QStringLiteral("That's the relay you already use. A hop has to be another one.");
        auto asking = _askHop(*address);
        const std::optional<QSet<QString>> carried = co_await std::move(asking);
        if (!carried)
            co_return QStringLiteral("That relay doesn't carry hops.");
        if (!relay.isEmpty() && !carried->contains(relay))
            co_return QStringLiteral("That relay doesn't carry hops to yours.");
        _hop = *address;
        _hopCarries = *carried;
        store(QStringLiteral("net_hop"), _hop);
    }
    if (way == TunnelWay::tor && !_openTor())
        co_return kTorMissing;

    auto stopping = _stop();
    co_await std::move(stopping);
    _way = TunnelWay::off;
    std::optional<QString> result;
    if (way != TunnelWay::off) {
        auto starting = _start(way);
        std::optional<QString> started = co_await std::move(starting);
        result = std::move(started);
    }
    QString stored;
    if (_way == TunnelWay::tor)
        stored = QStringLiteral("tor");
    else if (_way == TunnelWay::hop)
        stored = QStringLiteral("hop");
    store(QStringLiteral("net_tunnel"), stored);
    Q_EMIT changed();
    if (wayChanged) {
        try {
            auto telling = wayChanged();
            co_await std::move(telling);
        } catch (...) {
            stelvane::logCaught(u"way out", QStringLiteral("the change hook failed"));
        }
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> Tunnel::_start(TunnelWay way) {
    _way = way;
    _problem.reset();
    const quint64 generation = _generation;
    if (way == TunnelWay::hop) {
        _problem = _openHop();
    } else if (way == TunnelWay::tor) {
        std::shared_ptr<TorEngine> engine = _openTor();
        if (engine) {
            _tor = engine;
            std::optional<QString> failure;
            std::optional<quint16> port;
            try {
                auto starting = engine->start();
                port = co_await std::move(starting);
            } catch (const stelvane::UserError &e) {
                failure = e.sentence();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            if (generation == _generation) {
                _problem = failure;
                if (port) {
                    _port = port;
                    _watchTor();
                }
            }
        } else {
            _problem = kTorMissing;
        }
    }
    Q_EMIT changed();
    // A copy: g++ 12 moves from a member named in co_return.
    std::optional<QString> result = _problem;
    co_return result;
}

std::optional<QString> Tunnel::_openHop() {
    const std::optional<QString> address = hopAddress(_hop);
    if (!address)
        return QStringLiteral("no hop chosen");
    std::unique_ptr<HopBridge> bridge;
    try {
        if (openBridge)
            bridge = openBridge(*address, _plainHop(*address));
    } catch (const stelvane::UserError &e) {
        return e.sentence();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    if (!bridge)
        return kBridgeMissing;
    bridge->onChange = [this] { Q_EMIT changed(); };
    bridge->setTwoHops(_twoHops);
    _port = bridge->port();
    _bridge = std::move(bridge);
    auto refreshing = _refreshCarries(*address, _generation);
    Q_UNUSED(refreshing);
    return std::nullopt;
}

QCoro::Task<void> Tunnel::_stop() {
    ++_generation;
    _torWatch.reset();
    std::unique_ptr<HopBridge> bridge = std::move(_bridge);
    std::shared_ptr<TorEngine> tor = std::move(_tor);
    _bridge.reset();
    _tor.reset();
    _port.reset();
    if (bridge) {
        bridge->onChange = nullptr;
        auto closing = bridge->close();
        co_await std::move(closing);
    }
    if (tor)
        tor->stop();
}

void Tunnel::_watchTor() {
    _torWatch.reset();
    _torWatch.reset(stelvane::Clock::instance().createTimer(nullptr));
    stelvane::Timer *watch = _torWatch.get();
    auto seen = std::make_shared<std::pair<TorState, int>>(torState(), torProgress());
    QObject::connect(watch, &stelvane::Timer::timeout, watch, [this, watch, seen] {
        const std::pair<TorState, int> now{torState(), torProgress()};
        if (now != *seen) {
            *seen = now;
            if (now.first == TorState::failed) {
                QString why;
                if (_tor)
                    why = _tor->problem();
                if (why.isEmpty())
                    why = QStringLiteral("Tor couldn't find its way into the network.");
                _problem = why;
            }
            Q_EMIT changed();
        }
        if (now.first == TorState::ready || now.first == TorState::failed)
            watch->stop();
    });
    watch->start(500);
}

std::shared_ptr<TorEngine> Tunnel::_openTor() const {
    if (!openTor)
        return nullptr;
    return std::shared_ptr<TorEngine>(openTor());
}

bool Tunnel::_plainHop(const QString &hop) {
    static const QRegularExpression port(QStringLiteral(":\\d+$"));
    QString host = hop;
    host.remove(port);
    return isLocal(host);
}

QCoro::Task<std::optional<QSet<QString>>> Tunnel::_askHop(QString hop) {
    QString scheme = QStringLiteral("https");
    if (_plainHop(hop))
        scheme = QStringLiteral("http");
    const QUrl url(scheme + QStringLiteral("://") + hop + QStringLiteral("/hop"));
    std::unique_ptr<WireStream> stream;
    std::optional<QSet<QString>> result;
    try {
        // Straight to the hop, never through the way out.
        auto dialling = stelvane::web::dialStream(url, 8000);
        stream.reset(co_await std::move(dialling));
        stelvane::web::HttpRequest request;
        request.target = "/hop";
        request.headers.set("Host", hop.toUtf8());
        request.headers.set("Connection", "close");
        stelvane::web::HttpClientOptions options;
        options.timeoutMs = 10000;
        auto asking = stelvane::web::httpRequest(stream.get(), std::move(request), options);
        const stelvane::web::HttpResponse response = co_await std::move(asking);
        if (response.status == 200) {
            const std::optional<stelvane::Json> json = stelvane::parseJson(response.body);
            if (json && json->is_object()) {
                auto says = json->find("hop");
                auto to = json->find("to");
                if (says != json->end() && says->is_boolean() && says->get<bool>() && to != json->end() &&
                    to->is_array()) {
                    QSet<QString> hosts;
                    for (const auto &item : *to)
                        if (item.is_string())
                            hosts.insert(stelvane::toQString(item.get<std::string>()).toLower());
                    result = std::move(hosts);
                }
            }
        }
    } catch (...) {
        result.reset();
    }
    if (stream)
        stream->abort();
    co_return result;
}

QCoro::Task<void> Tunnel::_refreshCarries(QString hop, quint64 generation) {
    auto asking = _askHop(hop);
    std::optional<QSet<QString>> carried = co_await std::move(asking);
    // Only for the bridge it was asked for.
    if (!carried || generation != _generation || _way != TunnelWay::hop)
        co_return;
    _hopCarries = std::move(*carried);
    Q_EMIT changed();
}

void Tunnel::setTwoHops(bool on) {
    if (on == _twoHops)
        return;
    _twoHops = on;
    if (_bridge)
        _bridge->setTwoHops(on);
    QString stored;
    if (on)
        stored = QStringLiteral("2");
    store(QStringLiteral("net_hops"), stored);
    Q_EMIT changed();
    callWayChanged();
}

void Tunnel::store(const QString &key, const QString &value) {
    if (_state)
        _state->set(key, value);
}

void Tunnel::setRunning(TunnelWay way, std::optional<quint16> port, QSet<QString> hopCarries) {
    _way = way;
    _port = port;
    _hopCarries = std::move(hopCarries);
    _problem.reset();
    Q_EMIT changed();
}

void Tunnel::reset() {
    ++_generation;
    _torWatch.reset();
    _bridge.reset();
    _tor.reset();
    openBridge = nullptr;
    openTor = nullptr;
    _state = nullptr;
    _applied.reset();
    _way = TunnelWay::off;
    _hop.clear();
    _twoHops = false;
    _port.reset();
    _hopCarries.clear();
    _onions.clear();
    _problem.reset();
    _vpnPort.reset();
    _vpnUser.reset();
    wayChanged = nullptr;
}

void Tunnel::callWayChanged() {
    if (wayChanged) {
        auto running = wayChanged();
        Q_UNUSED(running);
    }
}

void Tunnel::useVpn(std::optional<quint16> port, std::optional<QString> user) {
    if (!port)
        user.reset();
    if (port == _vpnPort && user == _vpnUser)
        return;
    _vpnPort = port;
    _vpnUser = user;
    Q_EMIT changed();
    callWayChanged();
}

TorState Tunnel::torState() const {
    if (_tor)
        return _tor->state();
    return _way == TunnelWay::tor && _port ? TorState::ready : TorState::off;
}

int Tunnel::torProgress() const {
    if (_tor)
        return std::clamp(_tor->progress(), 0, 100);
    return torState() == TorState::ready ? 100 : 0;
}

std::optional<QString> Tunnel::trouble() const {
    if (_problem)
        return _problem;
    if (_way == TunnelWay::hop && _bridge)
        return _bridge->problem();
    return std::nullopt;
}

bool Tunnel::ready() const {
    switch (_way) {
    case TunnelWay::off: return false;
    case TunnelWay::hop: return _port.has_value() && !_problem;
    case TunnelWay::tor: return _port.has_value() && torState() == TorState::ready;
    }
    return false;
}

QString Tunnel::relayHost() const {
    QString hub = _state ? _state->choice(QStringLiteral("net_hub"), QString()).trimmed() : QString();
    if (hub.isEmpty())
        hub = defaultRelayAddress();
    const QUrl url(hub);
    return url.isValid() ? url.host().toLower() : QString();
}

bool Tunnel::carries(const QString &host) const {
    if (_way == TunnelWay::off)
        return false;
    const QString h = host.toLower();
    if (isLocal(h))
        return false;
    if (_way == TunnelWay::tor)
        return true;
    if (h == _hop.section(QLatin1Char(':'), 0, 0))
        return false;
    if (h == relayHost())
        return true;
    return _hopCarries.contains(h);
}

bool Tunnel::isLocal(const QString &host) {
    QString h = host;
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h == u"localhost" || h.endsWith(u".localhost") || h.endsWith(u".local"))
        return true;
    QHostAddress a;
    if (!a.setAddress(h))
        return false;
    if (a.isLoopback() || a.isLinkLocal())
        return true;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v = a.toIPv4Address();
        const quint8 b0 = v >> 24, b1 = (v >> 16) & 0xFF;
        return b0 == 10 || (b0 == 172 && b1 >= 16 && b1 <= 31) || (b0 == 192 && b1 == 168) ||
               (b0 == 100 && b1 >= 64 && b1 <= 127);
    }
    const Q_IPV6ADDR v6 = a.toIPv6Address();
    return (v6[0] & 0xFE) == 0xFC;
}

quint16 Tunnel::portOf(const QUrl &url) {
    const int p = url.port();
    if (p > 0)
        return quint16(p);
    const QString s = url.scheme().toLower();
    return s == u"https" || s == u"wss" ? 443 : 80;
}

qint64 Tunnel::dialWithin(const QString &host) const {
    const QString h = host.toLower();
    if (h.endsWith(u".onion") || (_way == TunnelWay::tor && carries(h)))
        return 120000 + dialDirectMs;
    return dialDirectMs;
}

void Tunnel::learnOnion(const QString &host, const QString &onion) {
    const QString h = host.toLower();
    if (h.isEmpty() || h.endsWith(u".onion"))
        return;
    static const QRegularExpression pattern(QStringLiteral("^[a-z2-7]{56}\\.onion\\z"));
    if (!pattern.match(onion).hasMatch())
        return;
    if (_onions.value(h) == onion)
        return;
    _onions.insert(h, onion);
    if (_state) {
        stelvane::Json all = stelvane::Json::object();
        for (auto it = _onions.cbegin(); it != _onions.cend(); ++it)
            all[stelvane::toStd(it.key())] = stelvane::toStd(it.value());
        _state->set(QStringLiteral("net_onions"), QString::fromUtf8(stelvane::dumpJson(all)));
    }
}

QCoro::Task<WireStream *> Tunnel::connect(QUrl url, std::optional<QSslConfiguration> tls, bool vpn) {
    const QString scheme = url.scheme().toLower();
    const bool wantTls = scheme == u"https" || scheme == u"wss";
    const QString host = url.host();
    const quint16 port = portOf(url);

    if (!_applied.isWoken() && !isLocal(host.toLower())) {
        // Wait for the stored way out, at most 10 seconds.
        stelvane::web::Latch gate;
        QObject::connect(&_applied, &stelvane::web::Latch::woke, &gate, &stelvane::web::Latch::wake);
        stelvane::Clock::instance().singleShot(10000, &gate, [&gate] { gate.wake(); });
        co_await gate.wait();
        // Not known yet whether a way out is stored: nothing goes out
        // straight that was meant to go through Tor or a hop.
        if (!_applied.isWoken())
            throw SocksError(QStringLiteral("the way out isn't set up yet"));
    }

    if (carries(host)) {
        if (!_port) {
            // (no ?: on class temporaries inside coroutines: g++ 12 destroys them twice)
            QString why = QStringLiteral("the hop isn't open");
            if (_way == TunnelWay::tor)
                why = QStringLiteral("Tor isn't running");
            throw SocksError(why);
        }
        if (_way == TunnelWay::hop && !wantTls)
            throw SocksError(QStringLiteral("a hop carries only TLS to a relay"));
        const QString lower = host.toLower();
        SocksConnectOptions o;
        o.tls = wantTls;
        o.tlsHost = host;
        o.tlsConfig = tls;
        QString target = host;
        if (_way == TunnelWay::tor) {
            target = _onions.value(lower, host);
            o.user = lower;
        } else if (_bridge) {
            o.user = _bridge->user();
        }
        auto dial = socksConnect(*_port, target, port, o);
        co_return co_await std::move(dial);
    }
    if (vpn && _vpnPort && !isLocal(host.toLower())) {
        SocksConnectOptions o;
        o.tls = wantTls;
        o.tlsHost = host;
        o.tlsConfig = tls;
        o.user = _vpnUser;
        o.timeoutMs = 30000;
        auto dial = socksConnect(*_vpnPort, host, port, o);
        co_return co_await std::move(dial);
    }
    auto dial = stelvane::web::dialStream(url, dialDirectMs, tls);
    co_return co_await std::move(dial);
}

std::optional<HubRelay> HubRelay::from(const stelvane::Json &value) {
    if (!value.is_object())
        return std::nullopt;
    auto id = value.find("id");
    auto key = value.find("key");
    if (id == value.end() || !id->is_string() || key == value.end() || !key->is_string())
        return std::nullopt;
    HubRelay r;
    r.id = stelvane::toQString(id->get<std::string>());
    r.key = stelvane::toQString(key->get<std::string>());
    const auto decoded = stelvane::base64Strict(r.key.toLatin1());
    if (!decoded || decoded->size() != 33 || stelvane::crypto::NetCrypto::idOf(*decoded) != r.id)
        return std::nullopt;
    static const QRegularExpression address(QStringLiteral("^wss?://[^\\s?#@]+/hub\\z"));
    for (auto [name, field] : {std::pair{"url", &r.url}, std::pair{"via", &r.via}}) {
        auto it = value.find(name);
        if (it != value.end() && it->is_string()) {
            const QString s = stelvane::toQString(it->get<std::string>());
            if (s.size() <= 200 && address.match(s).hasMatch())
                *field = s;
        }
    }
    auto fed = value.find("fed");
    r.federates = fed != value.end() && fed->is_boolean() && fed->get<bool>();
    return r;
}

} // namespace quorvel
