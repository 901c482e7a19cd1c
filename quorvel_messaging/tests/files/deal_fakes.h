/*
 * Answers share requests from JSON records in public members, so a test arranges a state by
 * writing them and checks the traffic by reading seen. Each request takes one path: it is
 * recorded, its signature is checked, a forced failure may answer it, and then its method and path
 * pick the route. POST adds a record, GET returns the records or the views, and PATCH and DELETE
 * work on the record whose id ends the path. The vault is a plain map that can be told to refuse
 * reads.
 */
#pragma once

// A share service on loopback and a vault in memory, for the share link
// tests of the store and of the screens.

#include "quorvel_messaging/files/deal_rooms.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHostAddress>

#include <map>
#include <vector>

namespace quorvel::deal_fakes {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

class MemoryVault : public DealVault {
public:
    std::map<QString, QString> secrets;
    bool unreadable = false;
    int writes = 0;
    QCoro::Task<std::optional<QString>> read(QString name) override {
        // An unreadable vault throws while an unknown name gives nullopt, so a caller can tell
        // "can't be read" from "nothing kept". As this is a coroutine, the error comes out where
        // the task is awaited.
        if (unreadable)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        const auto it = secrets.find(name);
        co_return it == secrets.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString name, QString text) override {
        // Counted so that a test can prove nothing was written, even if the text would have been
        // the same.
        ++writes;
        secrets[name] = text;
        co_return;
    }
};

// A share service on loopback that checks each request's signature.
class FakeShareService {
public:
    // Answers GET /share with this status when set.
    int listStatus = 0;
    // When set, answers POST /share with this status and adds no record.
    int makeStatus = 0;
    stelvane::web::HttpServer server;
    Json shares = Json::array();
    // Returned for any link, as the views route doesn't look at the id.
    Json viewList = Json::array();
    // Includes requests that then fail the signature check.
    std::vector<stelvane::web::HttpRequest> seen;
    int badSignatures = 0;
    // The id the next made link gets, when set.
    std::string nextId;

    FakeShareService() {
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) { x->respond(answer(x->request())); });
        // Port 0 lets the system choose a free port, which filesBase reads back.
        server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl filesBase() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/files").arg(server.port())); }

private:
    stelvane::web::HttpResponse answer(const stelvane::web::HttpRequest &r) {
        seen.push_back(r);
        // The query is cut off before signing and routing: "/share?a=1" becomes "/share".
        const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        // The signed words are five lines: version, method, path, time and the hash of the body. A
        // client that differs in any of them gets a 401.
        const QByteArray words = "quorvel-files v1\n" + r.method + '\n' + path + '\n' + r.header("x-quorvel-time") +
                                 '\n' + NetCrypto::hex(NetCrypto::sha256(r.body)).toUtf8();
        if (!NetCrypto::verify(QByteArray::fromBase64(r.header("x-quorvel-key")), words,
                               QByteArray::fromBase64(r.header("x-quorvel-sig")))) {
            ++badSignatures;
            return stelvane::web::HttpResponse::json(401, R"({"err":"Bad signature."})");
        }
        if (r.method == "POST" && path == "/share" && makeStatus)
            return stelvane::web::HttpResponse::json(makeStatus, R"({"err":"No room for links here."})");
        if (r.method == "GET" && path == "/share" && listStatus)
            return stelvane::web::HttpResponse::json(listStatus, "{}");
        if (r.method == "POST" && path == "/share") {
            const Json body = *stelvane::parseJson(r.body);
            // The first link is "link1". A set nextId is used for each further link until a test
            // changes it.
            const std::string id = nextId.empty() ? "link" + std::to_string(shares.size() + 1) : nextId;
            shares.push_back(Json{{"id", id},
                                  {"manifest", body["manifest"]},
                                  {"expires", body["expires"]},
                                  {"created", 5},
                                  {"views", 2},
                                  {"revoked", false}});
            return stelvane::web::HttpResponse::json(201, stelvane::dumpJson(Json{{"id", id}}));
        }
        if (r.method == "GET" && path == "/share")
            return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(Json{{"shares", shares}}));
        if (r.method == "GET" && path.endsWith("/views"))
            return stelvane::web::HttpResponse::json(200, stelvane::dumpJson(Json{{"views", viewList}}));
        if (r.method == "PATCH" || r.method == "DELETE") {
            const std::string id = path.mid(path.lastIndexOf('/') + 1).toStdString();
            for (auto it = shares.begin(); it != shares.end(); ++it) {
                if ((*it)["id"] != id)
                    continue;
                if (r.method == "DELETE") {
                    // Erasing invalidates the iterator, so the loop has to end here.
                    shares.erase(it);
                    break;
                }
                const Json body = *stelvane::parseJson(r.body);
                if (body.contains("revoked")) {
                    if (body["revoked"].get<bool>())
                        (*it)["gone"] = "revoked";
                    else
                        it->erase("gone");
                }
                if (body.contains("expires")) {
                    (*it)["expires"] = body["expires"];
                    // A new expiry also revives a revoked link. It is handled last, so a body with
                    // both "revoked": true and an expiry leaves the link open.
                    it->erase("gone");
                }
                break;
            }
            return stelvane::web::HttpResponse::json(200, "{}");
        }
        return stelvane::web::HttpResponse::json(404, "{}");
    }
};

} // namespace quorvel::deal_fakes
