#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>

namespace stelvane::web {
class HttpServer;
struct HttpServerOptions;
} // namespace stelvane::web

namespace quorvel::relay {

class Hub;
class Files;

// A plain HTTP listener in front of a relay core: upgrade requests whose path
// ends in "/hub" go to the core, everything else is answered 404. Connections
// are counted per place as the core counts sockets: loopback is not capped.
class HubListener : public QObject {
    Q_OBJECT
public:
    // Sockets hand their bytes to the system on threads of their own (see
    // stelvane::web::SendPool::defaultThreads()).
    explicit HubListener(Hub *hub, QObject *parent = nullptr);
    // As many send threads as given; 0: sockets send on this thread.
    HubListener(Hub *hub, int sendThreads, QObject *parent = nullptr);
    // The server's options; the address key is always the relay's place.
    HubListener(Hub *hub, const stelvane::web::HttpServerOptions &options, QObject *parent = nullptr);
    ~HubListener() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    void close();
    int connectionCount() const;
    // Requests under "/files" go to the file service from now on.
    void serveFiles(Files *files);

private:
    Hub *_hub;
    stelvane::web::HttpServer *_server;
    QPointer<Files> _files;
};

} // namespace quorvel::relay
