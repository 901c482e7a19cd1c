#pragma once

// One HTTP exchange for the app's own services, dialled through the way out
// (Tunnel::connect), with a cap on the answer's size.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class Tunnel;

struct AppHttpAnswer {
    QByteArray body;
    int status = 0;
};

struct AppHttpAsk {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The largest answer body taken; a longer one fails with "too long".
    qint64 most = 65536;
    qint64 connectMs = 15000;
    qint64 allMs = 20000;
    // Whether the VPN's proxy may carry it.
    bool vpn = true;
    std::optional<QSslConfiguration> tls;
};

// Fails with a stelvane::web::WebError (connection, time limit, size cap,
// or the way out gone).
QCoro::Task<AppHttpAnswer> appHttp(Tunnel &way, AppHttpAsk ask);

// appHttp through way, as one function; fails once way is gone.
using AppHttp = std::function<QCoro::Task<AppHttpAnswer>(AppHttpAsk)>;
AppHttp appHttpVia(Tunnel &way);

// Trust settings for the app's outside services; tests add their own
// authority. None: the system's.
std::optional<QSslConfiguration> &appTls();

} // namespace quorvel
