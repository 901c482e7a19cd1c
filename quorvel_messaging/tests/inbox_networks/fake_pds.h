#pragma once

// A fake personal data server for Bluesky on loopback, and the stand-ins the
// network asks for (its secrets, whether the app is in view): shared by the
// network's tests and the client's start-up tests.

#include "quorvel_messaging/inbox/bluesky/bluesky.h"

#include "stelvane_base/json.h"
#include "stelvane_base/web/http_server.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace quorvel::testing {

using stelvane::Json;

// Rotates tokens as a real server does: a refresh token works once.
struct FakePds {
    stelvane::web::HttpServer server;
    // Counts good refreshes and names the tokens: the first one turns r0 into r1 and gives out a1.
    int generation = 0;
    QString refresh = QStringLiteral("r0");
    QString access;
    Json convos = Json::array();
    Json messages = Json::array();
    QList<stelvane::web::HttpRequest> seen;
    // The next answer of a path, once.
    QHash<QString, std::pair<int, Json>> once;
    // Makes the current access token fail until the next good refresh, which clears this again.
    bool expireAccess = false;
    // Stays on through a refresh, so a client that refreshes and retries is still turned away.
    bool refuseChats = false;

    FakePds() {
        server.listen();
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) { answer(x); });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    QList<stelvane::web::HttpRequest> to(const QString &method) const {
        QList<stelvane::web::HttpRequest> out;
        for (const auto &r : seen)
            if (r.path() == QStringLiteral("/xrpc/") + method)
                out.append(r);
        return out;
    }
    void reply(stelvane::web::HttpExchange *x, int status, const Json &body) {
        x->respond(stelvane::web::HttpResponse::json(status, stelvane::dumpJson(body)));
    }
    void answer(stelvane::web::HttpExchange *x) {
        const auto &r = x->request();
        seen.append(r);
        const QString path = r.path();
        const QByteArray bearer = r.header("authorization");
        // Looked up before any token check, so a test can replace even the refresh answer; the
        // tokens then stay as they were.
        if (const auto it = once.find(path); it != once.end()) {
            // Copied out first, because erasing the entry ends the iterator's life.
            const auto [status, body] = *it;
            once.erase(it);
            reply(x, status, body);
            return;
        }
        if (path == QLatin1String("/xrpc/com.atproto.server.refreshSession")) {
            // Only the newest refresh token matches: once r1 is given out, r0 gets this 400.
            if (bearer != "Bearer " + refresh.toUtf8()) {
                reply(x, 400, Json{{"error", "ExpiredToken"}, {"message", "Token has been revoked"}});
                return;
            }
            ++generation;
            refresh = QStringLiteral("r%1").arg(generation);
            access = QStringLiteral("a%1").arg(generation);
            expireAccess = false;
            reply(x, 200, Json{{"accessJwt", access.toStdString()}, {"refreshJwt", refresh.toStdString()},
                               {"did", "did:plc:me"}, {"handle", "me.test"}});
            return;
        }
        if (path == QLatin1String("/xrpc/com.atproto.server.deleteSession")) {
            reply(x, 200, Json::object());
            return;
        }
        // Comes before the token check, so a current token is refused too, with a 401 instead of
        // the 400 for an expired one.
        if (refuseChats) {
            reply(x, 401, Json{{"error", "AuthenticationRequired"}, {"message", "Authentication Required"}});
            return;
        }
        if (expireAccess || bearer != "Bearer " + access.toUtf8()) {
            reply(x, 400, Json{{"error", "ExpiredToken"}, {"message", "Token has expired"}});
            return;
        }
        if (path.endsWith(QLatin1String("listConvos")))
            reply(x, 200, Json{{"convos", convos}});
        else if (path.endsWith(QLatin1String("getMessages")))
            reply(x, 200, Json{{"messages", messages}, {"cursor", "c1"}});
        else if (path.endsWith(QLatin1String("sendMessage"))) {
            const auto body = stelvane::parseJson(r.body);
            reply(x, 200, Json{{"id", "m9"}, {"text", (*body)["message"]["text"]}, {"sentAt", "2026-01-02T03:04:05.000Z"},
                               {"sender", {{"did", "did:plc:me"}}}});
        } else
            reply(x, 200, Json::object());
    }
};

struct MemorySecrets {
    QHash<QString, QString> kept;
    SealSecrets secrets() {
        return {[this](QString name) -> QCoro::Task<std::optional<QString>> {
                    // A name never stored gives nullopt, while one stored as an empty string gives
                    // that empty string.
                    const auto v = kept.contains(name) ? std::optional(kept.value(name)) : std::nullopt;
                    co_return v;
                },
                [this](QString name, QString value) -> QCoro::Task<void> {
                    kept.insert(name, value);
                    co_return;
                }};
    }
};

struct Seen {
    bool now = true;
    std::function<void(bool)> changed;
    stelvane::Visibility visibility() {
        return {[this] { return now; }, [this](std::function<void(bool)> f) -> std::shared_ptr<void> {
                    // One callback is held, so a later watcher takes the place of an earlier one.
                    changed = std::move(f);
                    return std::make_shared<int>(0);
                }};
    }
    void set(bool v) {
        // Set before the callback runs, so a callback that asks for the state reads the new value.
        now = v;
        if (changed)
            changed(v);
    }
};

} // namespace quorvel::testing
