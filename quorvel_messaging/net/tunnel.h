#pragma once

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
#include <optional>

namespace stelvane::web {
class WireStream;
}

namespace quorvel {

class AppState;

enum class TunnelWay { off, hop, tor };
enum class TorState { off, starting, ready, failed };

// How this device's connections leave it, and the one place where every
// outgoing TCP connection of the app's HTTP clients and WebSockets is made.
class Tunnel : public QObject {
    Q_OBJECT
public:
    static Tunnel &instance();
    static constexpr qint64 dialDirectMs = 10000;

    // Reads the stored way out and applies it; completes applied().
    QCoro::Task<void> useForApp(AppState *state);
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
    std::optional<QString> trouble() const { return _problem; }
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

    // For tests and the way out's own engines.
    void setRunning(TunnelWay way, std::optional<quint16> port, QSet<QString> hopCarries = {});
    void reset();

Q_SIGNALS:
    void changed();

private:
    Tunnel() = default;
    void start(TunnelWay way);
    void callWayChanged();

    AppState *_state = nullptr;
    stelvane::web::Latch _applied;
    TunnelWay _way = TunnelWay::off;
    QString _hop;
    bool _twoHops = false;
    std::optional<quint16> _port;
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
