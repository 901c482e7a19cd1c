#pragma once

#include "quorvel_messaging/net/places.h"
#include "quorvel_messaging/net/way_out_engines.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/stream_reader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}
namespace stelvane::web {
class WireStream;
}

namespace quorvel {

class ChoiceStore;

// How this device's connections leave it, and the one place where every
// outgoing TCP connection of the app's HTTP clients and WebSockets is made.
class Tunnel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 dialDirectMs = 10000;

    // A way out of its own, off until used; each client makes one, on its
    // own folders (Tor keeps its state under the kept root).
    explicit Tunnel(Places places = {});
    ~Tunnel() override;

    // Reads the stored way out and starts it; completes applied().
    QCoro::Task<void> useForApp(ChoiceStore *state);
    // Changes the way out (hop: the typed address, or the stored one when
    // none). Gives none, or the problem as a sentence; a refused choice
    // leaves the running way out as it was.
    QCoro::Task<std::optional<QString>> choose(TunnelWay way, std::optional<QString> hop);
    // Stores the two-hops switch and hands it to a running bridge.
    void setTwoHops(bool on);
    bool twoHops() const { return _twoHops; }
    bool isApplied() const { return _applied.isWoken(); }

    TunnelWay way() const { return _way; }
    std::optional<quint16> port() const { return _port; }
    const QString &hop() const { return _hop; }
    const QSet<QString> &hopCarries() const { return _hopCarries; }
    const QHash<QString, QString> &onions() const { return _onions; }
    std::optional<QString> problem() const { return _problem; }
    std::optional<quint16> vpnPort() const { return _vpnPort; }
    std::optional<QString> vpnUser() const { return _vpnUser; }

    // Records or clears the VPN tunnel's local SOCKS port and user name.
    void useVpn(std::optional<quint16> port, std::optional<QString> user);

    TorState torState() const;
    int torProgress() const;
    // problem(), else the running bridge's own problem.
    std::optional<QString> trouble() const;
    bool ready() const;

    // Whether the way out carries connections to the host.
    bool carries(const QString &host) const;
    // The time a dial to the host may take.
    qint64 dialWithin(const QString &host) const;
    // The lower-case host of the relay in use, or "".
    QString relayHost() const;
    // Remembers the onion address the relay at host announced.
    void learnOnion(const QString &host, const QString &onion);

    // A connected stream for the URL: straight, through the way out's local
    // SOCKS5 port, or through the VPN's; with TLS already up for https/wss.
    QCoro::Task<stelvane::web::WireStream *> connect(QUrl url, std::optional<QSslConfiguration> tls = std::nullopt,
                                                     bool vpn = true);

    static bool isLocal(const QString &host);
    static quint16 portOf(const QUrl &url);
    // host, or host:port when the port is neither 443 nor 80; none when unusable.
    static std::optional<QString> hopAddress(const QString &text);
    static QHash<QString, QString> readOnions(const QString &text);

    // Installed by the network facade when it starts.
    std::function<QCoro::Task<void>()> wayChanged;
    // The engines that carry the way out; none in a build without them.
    // openBridge is given the hop address and whether it is a local one.
    std::function<std::unique_ptr<HopBridge>(QString hop, bool plain)> openBridge;
    std::function<std::unique_ptr<TorEngine>()> openTor;

    // For tests: the way out as if it were running, without engines.
    void setRunning(TunnelWay way, std::optional<quint16> port, QSet<QString> hopCarries = {});
    void reset();

Q_SIGNALS:
    void changed();

private:

    QCoro::Task<std::optional<QString>> _start(TunnelWay way);
    std::optional<QString> _openHop();
    QCoro::Task<void> _stop();
    void _watchTor();
    QCoro::Task<std::optional<QSet<QString>>> _askHop(QString hop);
    QCoro::Task<void> _refreshCarries(QString hop, quint64 generation);
    static bool _plainHop(const QString &hop);
    std::shared_ptr<TorEngine> _openTor() const;
    void store(const QString &key, const QString &value);
    void callWayChanged();

    ChoiceStore *_state = nullptr;
    stelvane::web::Latch _applied;
    TunnelWay _way = TunnelWay::off;
    QString _hop;
    bool _twoHops = false;
    std::optional<quint16> _port;
    std::unique_ptr<HopBridge> _bridge;
    std::shared_ptr<TorEngine> _tor; // shared with a start still under way
    Places _places;
    std::unique_ptr<stelvane::Timer> _torWatch;
    quint64 _generation = 0; // raised by every stop
    QSet<QString> _hopCarries;
    QHash<QString, QString> _onions;
    std::optional<QString> _problem;
    std::optional<quint16> _vpnPort;
    std::optional<QString> _vpnUser;
};

// A relay's card, as a relay sends it in its hello.
struct HubRelay {
    QString id;
    QString key; // base64 of the 33-byte compressed public key
    std::optional<QString> url;
    std::optional<QString> via;
    bool federates = false;

    static std::optional<HubRelay> from(const stelvane::Json &value);
};

} // namespace quorvel
