#pragma once

// The way out's proxy on loopback for tests of the app's own services: says
// yes to each connection, keeps the request that came through and answers it
// with a JSON body.

#include "quorvel_messaging/net/socks5.h"
#include "stelvane_base/web/wire_stream.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace quorvel::testing {

// The VPN's SOCKS5 proxy as the way out sees it (Tunnel::useVpn at its port).
struct BridgeWayProxy {
    struct Through {
        SocksAsk ask;
        QByteArray request;
    };
    QTcpServer server;
    QList<Through> seen;
    QByteArray info; // the answer's body
    std::vector<std::unique_ptr<stelvane::web::DeviceStream>> streams;
    std::vector<std::unique_ptr<SocketBytes>> readers;
    std::vector<QCoro::Task<void>> running;

    BridgeWayProxy() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                streams.push_back(std::make_unique<stelvane::web::DeviceStream>(s));
                readers.push_back(std::make_unique<SocketBytes>(streams.back().get(), 0));
                running.push_back(serve(streams.back().get(), readers.back().get()));
            }
        });
    }
    QCoro::Task<void> serve(stelvane::web::DeviceStream *stream, SocketBytes *bytes) {
        const SocksAsk ask = co_await readSocksAsk(stream, bytes);
        socksAnswer(stream, 0);
        QByteArray request;
        while (!request.endsWith("\r\n\r\n"))
            request += co_await bytes->take(1);
        seen.append({ask, request});
        stream->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(info.size()) + "\r\nConnection: close\r\n\r\n" + info);
    }
};

} // namespace quorvel::testing
