/*
 * Turns an incoming HTTP request into a hub socket: a stopped or full hub answers 503, otherwise
 * the peer's address becomes a place and the upgrade is tried.
 */
#include "quorvel_relay/hub/hub.h"

#include "quorvel_relay/hub/ws_hub_socket.h"
#include "quorvel_relay/ws_door.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_socket.h"

namespace quorvel::relay {

void Hub::accept(stelvane::web::HttpExchange *exchange)
{
    if (!exchange)
        return;
    if (_stopped || _places.full()) {
        exchange->respond(stelvane::web::HttpResponse::text(503, QStringLiteral("Service Unavailable")), true);
        return;
    }
    QHostAddress peer;
    const bool hasPeer = peer.setAddress(exchange->peerAddress());
    const QString place = Places::placeOf(Places::clientOf(hasPeer ? std::optional<QHostAddress>(peer) : std::nullopt, std::nullopt));
    // The upgrade gets an empty place when this one isn't known; attach gets the computed place
    // either way.
    auto *ws = upgradeGuarded(exchange, _budget, Places::_placeKnown(place) ? place : QString());
    if (!ws)
        return;
    ws->pingOn(_pings);
    attach(new WebSocketHubSocket(ws), place);
}

} // namespace quorvel::relay
