#pragma once

// The hop way out: a SOCKS5 proxy on the loopback address whose every
// connection leaves as a WebSocket to another relay's /hop door.

#include "quorvel_messaging/net/way_out_engines.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

namespace stelvane::web {
class WebSocket;
class WireStream;
} // namespace stelvane::web

namespace quorvel {

class RelayHopBridge : public QObject, public HopBridge {
    Q_OBJECT
public:
    static constexpr int mostOpen = 64;
    using Dial = std::function<QCoro::Task<stelvane::web::WebSocket *>(QUrl url)>;

    // Listens on 127.0.0.1 at a port the system picks; fails with a UserError.
    static std::unique_ptr<RelayHopBridge> open(QString hop, bool plain);
    ~RelayHopBridge() override;

    quint16 port() const override;
    std::optional<QString> problem() const override { return _problem; }
    std::optional<QString> user() const override { return _user; }
    void setTwoHops(bool on) override { _twoHops = on; }
    QCoro::Task<void> close() override;

    QUrl hopFor(const QString &host) const;
    int openCount() const { return int(_open.size()); }

    // How the hop is reached: straight, never through the way out.
    Dial dial;
    // The TLS trust for a wss hop; none: the system's.
    std::optional<QSslConfiguration> tls;

private:
    RelayHopBridge(QString hop, bool plain);
    QCoro::Task<void> _took(QPointer<stelvane::web::WireStream> stream);
    QCoro::Task<void> _carry(QPointer<stelvane::web::WireStream> stream, QPointer<stelvane::web::WebSocket> ws);
    void _end(stelvane::web::WireStream *stream, stelvane::web::WebSocket *ws);
    void _setProblem(std::optional<QString> problem);

    QString _hop;
    bool _plain;
    bool _twoHops = false;
    QString _user; // per run: only the app's own connections are served
    std::optional<QString> _problem;
    QTcpServer _server;
    QSet<stelvane::web::WireStream *> _open;
};

} // namespace quorvel
