#include "quorvel_relay/federation/fed_dial.h"

#include "quorvel_relay/hub/ws_hub_socket.h"
#include "quorvel_relay/store/home_book.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/web_socket.h"

#include <QUrl>

namespace quorvel::relay::fed {

std::optional<QString> DialGuard::shape(const QString &address)
{
    const auto canonical = canonicalHub(address);
    if (!canonical || *canonical != address)
        return QStringLiteral("not a relay address");
    if (!address.endsWith(QLatin1String("/hub")))
        return QStringLiteral("not a relay door");
    return std::nullopt;
}

bool DialGuard::take(Kind kind, qint64 nowMs)
{
    Q_UNUSED(kind);
    if (_windowAt < 0 || nowMs - _windowAt >= 60000) {
        _windowAt = nowMs;
        _used = 0;
    }
    if (_used >= kMostPerMinute)
        return false;
    ++_used;
    return true;
}

QCoro::Task<HubSocket *> DialGuard::dial(QString address, QObject *parent)
{
    if (auto problem = shape(address))
        throw stelvane::web::WebError(*problem);
    stelvane::web::WsClientOptions options;
    options.timeoutMs = 10000;
    auto task = stelvane::web::dialWebSocket(QUrl(address), options);
    stelvane::web::WebSocket *socket = co_await std::move(task);
    co_return new WebSocketHubSocket(socket, parent);
}

} // namespace quorvel::relay::fed
