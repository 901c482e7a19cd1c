/*
 * Sets up an HTTP server whose options pass through two steps, waiting and send threads first,
 * then the address key, before the server is built. Each request then meets one handler that tries
 * the file paths, then the hub, then falls to 404. The hub and the file service are held but not
 * owned, while the server is a child object and goes with the listener.
 */
#include "quorvel_relay/hub/hub_listener.h"

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/send_pool.h"

#include <QPointer>

namespace quorvel::relay {

using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;

namespace {

stelvane::web::HttpServerOptions countedByPlace(stelvane::web::HttpServerOptions options)
{
    options.addressKey = [](const QString &peer) {
        QHostAddress address;
        // A peer that does not parse as an address gets an empty key, the same as a place that is
        // not known.
        if (!address.setAddress(peer))
            return QString();
        const QString place = Places::placeOf(Places::clientOf(address, std::nullopt));
        return Places::_placeKnown(place) ? place : QString();
    };
    return options;
}

// Clients behind one address (a proxy, this machine) each get their head's
// whole time, however many never finish theirs.
stelvane::web::HttpServerOptions waitingOptions(int sendThreads)
{
    stelvane::web::HttpServerOptions options;
    options.waitingBeyond = options.maxConnections;
    if (sendThreads > 0)
        options.senders = std::make_shared<stelvane::web::SendPool>(sendThreads);
    return options;
}

} // namespace

HubListener::HubListener(Hub *hub, QObject *parent)
    : HubListener(hub, stelvane::web::SendPool::defaultThreads(), parent)
{
}

HubListener::HubListener(Hub *hub, int sendThreads, QObject *parent)
    : HubListener(hub, waitingOptions(sendThreads), parent)
{
}

HubListener::HubListener(Hub *hub, const stelvane::web::HttpServerOptions &options, QObject *parent)
    : QObject(parent), _hub(hub), _server(new stelvane::web::HttpServer(countedByPlace(options), this))
{
    // The hub may be destroyed before the listener; the guard is then null and its requests get
    // the 404 below.
    QPointer<Hub> guard(hub);
    connect(_server, &stelvane::web::HttpServer::request, this, [this, guard](HttpExchange *exchange) {
        // An upgrade on a file path is not left to the file service but goes on to the tests
        // below.
        if (_files && Files::isFilesPath(exchange->request().path()) && !exchange->isWebSocketUpgrade())
            return; // answered by the file service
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
    // Listening stops first, so no new connection can slip in once the open ones are closed.
    _server->stopListening();
    _server->closeAll();
}

void HubListener::serveFiles(Files *files)
{
    // Must not be null, as it is used at once.
    _files = files;
    files->serveOn(_server);
}

int HubListener::connectionCount() const
{
    return _server->connectionCount();
}

} // namespace quorvel::relay
