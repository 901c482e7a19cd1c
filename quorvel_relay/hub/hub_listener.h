#pragma once

#include <QHostAddress>
#include <QObject>

namespace stelvane::web { class HttpServer; }

namespace quorvel::relay {

class Hub;

// A plain HTTP listener in front of a relay core: upgrade requests whose path
// ends in "/hub" go to the core, everything else is answered 404.
class HubListener : public QObject {
    Q_OBJECT
public:
    explicit HubListener(Hub *hub, QObject *parent = nullptr);
    ~HubListener() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    void close();

private:
    Hub *_hub;
    stelvane::web::HttpServer *_server;
};

} // namespace quorvel::relay
