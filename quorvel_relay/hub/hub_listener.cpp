#include "quorvel_relay/hub/hub_listener.h"

#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/web/http_server.h"

#include <QPointer>

namespace quorvel::relay {

using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

HubListener::HubListener(Hub *hub, QObject *parent)
    : QObject(parent), _hub(hub), _server(new stelvane::web::HttpServer({}, this))
{
    QPointer<Hub> guard(hub);
    connect(_server, &stelvane::web::HttpServer::request, this, [guard](HttpExchange *exchange) {
        if (guard && exchange->request().path().endsWith(QLatin1String("/hub"))
            && exchange->request().headers.has("upgrade")) {
            guard->accept(exchange);
            return;
        }
        exchange->respond(HttpResponse::text(404, QStringLiteral("Not Found")), true);
    });
}

HubListener::~HubListener() = default;

bool HubListener::listen(const QHostAddress &address, quint16 port)
{
    return _server->listen(address, port);
}

quint16 HubListener::port() const
{
    return _server->port();
}

void HubListener::close()
{
    _server->stopListening();
    _server->closeAll();
}

} // namespace quorvel::relay
