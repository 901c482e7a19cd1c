/*
 * Runs a real HTTP server inside the test process and answers from public fields, which a test
 * fills beforehand and reads afterwards. Each request is first checked for its signature and
 * recorded in seen, then goes past silentPaths and special to the open reads, and only with a good
 * signature on to the reviewer's and the developer's calls. Package replies can be held back until
 * releasePackages() is called. The work is done in the server's request signal, so a waiting test
 * has to keep its event loop running. pythonVerifies stands apart and checks a signature with a
 * second implementation.
 */
#pragma once

// A marketplace service on 127.0.0.1 for the client's tests: the catalogue
// with its entity tag, the revoked list, packages and pictures by SHA-256,
// and the signed calls, each signature checked over the signed text.

#include "quorvel_messaging/market/market_api.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/review.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QList>

#include <functional>
#include <optional>

namespace quorvel::market_tests {

// A copy of one request, so tests can still read it after the exchange is gone.
struct SeenRequest {
    QByteArray method;
    QString path;
    stelvane::web::HttpHeaders headers;
    QByteArray body;
    bool signedWell = false; // the x-quorvel-* headers checked out
};

class FakeMarket {
public:
    FakeMarket()
    {
        server.listen();
        // The lambda keeps this, so the object has to stay where it was built. With the server as
        // context, the connection ends together with the server member.
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) { answer(x); });
    }

    // The port is known only once the server listens, which the constructor sees to, so the
    // address is built on each call and not stored.
    QString hub() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }

    // The key is the hash of the bytes themselves, so adding the same bytes twice leaves one
    // entry, and the returned hash is the last part of the path they are fetched from.
    QString addPackage(const QByteArray &bytes)
    {
        const QString sha = hexSha(bytes);
        packages.insert(sha, bytes);
        return sha;
    }

    static QString hexSha(const QByteArray &bytes)
    {
        return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(bytes));
    }

    // Matches the whole path exactly and keeps the order of arrival; requests that were refused or
    // never answered are included.
    QList<SeenRequest> seenAt(const QString &path) const
    {
        QList<SeenRequest> out;
        for (const SeenRequest &r : seen) {
            if (r.path == path)
                out << r;
        }
        return out;
    }

    stelvane::web::HttpServer server;
    QList<SeenRequest> seen;
    stelvane::Json catalogJson = stelvane::Json{{"v", 1}, {"at", 1700000000000LL}, {"plugins", stelvane::Json::array()}};
    // The quotes belong to the value, which is compared whole with if-none-match. A test that
    // changes catalogJson has to change this too, or a client that sends the old tag gets 304. An
    // empty value turns the tag off: no header and no 304.
    QByteArray etag = "\"c1\"";
    stelvane::Json revokedJson = stelvane::Json{{"revoked", stelvane::Json::array()}, {"retired", stelvane::Json::array()}};
    QHash<QString, QByteArray> packages;
    QHash<QString, QByteArray> shots;
    // The reviewer's writes answer "not_admin" while this is on.
    bool notAdmin = false;
    // Requests to these paths are taken and never answered.
    QSet<QString> silentPaths;
    // Packages are answered only once released while this is on.
    bool holdPackages = false;
    void releasePackages()
    {
        // Cleared first, so packages asked for from now on are answered at once. The list is
        // emptied before the loop, so nothing added while responding can disturb it.
        holdPackages = false;
        for (const auto &[exchange, response] : std::exchange(_held, {})) {
            // The pointer turns null when the exchange was destroyed in the meantime, for example
            // because the client gave up.
            if (exchange)
                exchange->respond(response);
        }
    }
    // Report ids handed out, one per report taken.
    int reportsTaken = 0;
    // The developer's calls: submissions sent (kept here by sid), withdrawn,
    // and the owner's listing switch.
    QList<stelvane::Json> submitted;
    int nextSid = 1;

    // Gives nullopt when the request is none of these calls, so the caller can try the next route.
    // parts is the path cut at the slashes, with "market" at index 0.
    std::optional<stelvane::web::HttpResponse> developerAnswer(const SeenRequest &r, const QStringList &parts)
    {
        using stelvane::Json;
        // Checked here as well because the method is public: a test can call it from special,
        // which runs before answer() turns unsigned requests away.
        if (!r.signedWell)
            return std::nullopt;
        const auto body = stelvane::parseJson(r.body);
        // A body with "check" is not stored as a submission; it falls through to the plain {"ok":
        // true} at the end of answer().
        if (parts.size() == 2 && parts[1] == u"submissions" && r.method == "POST" && body && body->is_object() &&
            !body->contains("check")) {
            // The decoded package is read as JSON and serves as its own manifest, so tests send
            // manifest text and no real archive. If it does not parse, id, version and name come
            // out empty.
            const QByteArray pack = QByteArray::fromBase64(QByteArray::fromStdString((*body)["package"].get<std::string>()));
            const auto manifest = stelvane::parseJson(pack).value_or(Json::object());
            Json shots = Json::array();
            for (const Json &shot : (*body)["shots"]) {
                // A shot either names a picture to keep by its hash or brings new base64 data,
                // which is hashed here. The bytes are not added to the shots member, so fetching
                // that hash works only if the test put it there.
                const QString sha = shot.contains("keep") ? QString::fromStdString(shot["keep"].get<std::string>())
                                                          : hexSha(QByteArray::fromBase64(
                                                                QByteArray::fromStdString(shot["data"].get<std::string>())));
                shots.push_back(Json{{"sha256", sha.toStdString()}, {"mime", "image/png"}});
            }
            // The sid is the counter as 24 hex digits: the first is 23 zeros and a 1, and the
            // tenth ends in "a".
            Json view{{"sid", QStringLiteral("%1").arg(nextSid++, 24, 16, QChar(u'0')).toStdString()},
                      {"plugin", manifest.value("id", "")},
                      {"version", manifest.value("version", "")},
                      {"sha256", hexSha(pack).toStdString()},
                      {"size", pack.size()},
                      {"status", "submitted"},
                      {"name", manifest.value("name", "")},
                      {"list", (*body)["list"]},
                      {"shots", shots},
                      {"submittedAt", 1741176000000LL}};
            submitted << view;
            return json(200, Json{{"ok", true}, {"submission", view}});
        }
        // Withdrawing changes the stored record and does not remove it, so a test can read the new
        // status in submitted, and a second DELETE gets the same answer.
        if (parts.size() == 3 && parts[1] == u"submissions" && r.method == "DELETE") {
            for (Json &s : submitted) {
                if (s["sid"] == parts[2].toStdString()) {
                    s["status"] = "withdrawn";
                    return json(200, Json{{"ok", true}, {"submission", s}});
                }
            }
            return json(404, Json{{"ok", false}, {"error", "not_found"}, {"message", "No such submission."}});
        }
        // Echoes the switch and stores nothing. answer() asks reviewerWrite first, which replies
        // to this same path as "admin", so a test that wants the "owner" reply calls this method
        // from special.
        if (parts.size() == 4 && parts[1] == u"plugins" && parts[3] == u"listing" && r.method == "POST" && body) {
            const bool listed = body->value("listed", false);
            return json(200, Json{{"ok", true},
                                  {"plugin", Json{{"id", parts[2].toStdString()},
                                                  {"listing", listed ? "listed" : "unlisted"},
                                                  {"current", "1.2.3"},
                                                  {"by", "owner"}}}});
        }
        return std::nullopt;
    }

    // Answers a path before the routes below, when it gives one.
    std::function<std::optional<stelvane::web::HttpResponse>(const SeenRequest &)> special;

private:
    QList<std::pair<QPointer<stelvane::web::HttpExchange>, stelvane::web::HttpResponse>> _held;

    // Rebuilds the signed text from the request as it arrived and checks the signature over it. A
    // missing key, signature or time counts as unsigned, not as an error.
    static bool signatureHolds(const SeenRequest &r)
    {
        using stelvane::crypto::NetCrypto;
        const QByteArray key = QByteArray::fromBase64(r.headers.value("x-quorvel-key"));
        const QByteArray sig = QByteArray::fromBase64(r.headers.value("x-quorvel-sig"));
        const QByteArray time = r.headers.value("x-quorvel-time");
        if (key.isEmpty() || sig.isEmpty() || time.isEmpty())
            return false;
        // Worked out for an empty body too, because the digest is part of the signed text in
        // either case.
        const QString digest = NetCrypto::hex(NetCrypto::sha256(r.body));
        // The hash and length headers are required only when there is a body; without one they are
        // not looked at.
        if (!r.body.isEmpty() && (r.headers.value("x-quorvel-body-sha256") != digest.toLatin1() ||
                                  r.headers.value("x-quorvel-body-length") != QByteArray::number(r.body.size())))
            return false;
        // Five lines joined by newlines with none at the end: prefix, method, path, time and body
        // digest in hex. The client has to build the same bytes. The time is used as sent and not
        // compared with a clock, so a test may sign with a fixed one.
        const QByteArray text = "yxxyqpj-xowowu l2\n" + r.method + '\n' + r.path.toUtf8() + '\n' + time + '\n' +
                                digest.toLatin1();
        return NetCrypto::verify(key, text, sig);
    }

    static stelvane::web::HttpResponse json(int status, const stelvane::Json &j)
    {
        return stelvane::web::HttpResponse::json(status, stelvane::dumpJson(j));
    }

    // Decisions, listing, withdrawals, blocks and plug-in reports, all signed.
    std::optional<stelvane::web::HttpResponse> reviewerWrite(const SeenRequest &r, const QStringList &parts)
    {
        using stelvane::Json;
        if (r.method != "POST")
            return std::nullopt;
        const QString call = parts[1];
        const std::optional<Json> body = stelvane::parseJson(r.body);
        // A missing or malformed body becomes an empty object, so the value() calls below fall
        // back to their defaults.
        const Json sent = body && body->is_object() ? *body : Json::object();
        // Handled before the notAdmin check, since reporting is open to anyone who signs. The id
        // is the count in decimal padded to 16 digits, so the first report gets 15 zeros and a 1.
        if (call == u"report" && parts.size() == 2) {
            ++reportsTaken;
            return json(200, Json{{"ok", true}, {"id", QStringLiteral("%1").arg(reportsTaken, 16, 10, QChar(u'0')).toStdString()}});
        }
        const bool review = call == u"review" && parts.size() == 3;
        const bool plugin = call == u"plugins" && parts.size() == 4 && (parts[3] == u"listing" || parts[3] == u"revoke");
        const bool block = call == u"developers" && parts.size() == 4 && parts[3] == u"block";
        if (!review && !plugin && !block)
            return std::nullopt;
        // Comes after the path is recognised, so only the reviewer's writes are refused and other
        // signed calls go on as usual.
        if (notAdmin)
            return json(403, Json{{"ok", false}, {"error", "not_admin"}, {"message", "Sign in as an admin again."}});
        if (review) {
            // Any decision other than the three named here, a missing one included, ends as
            // "rejected".
            const std::string decision = sent.value("decision", std::string());
            const std::string status = decision == "approve" ? "approved"
                                       : decision == "start" ? "in_review"
                                       : decision == "changes" ? "changes_requested"
                                                               : "rejected";
            Json row{{"sid", parts[2].toStdString()}, {"status", status}};
            // Only an approval puts the plug-in on the list; the other replies carry no listing at
            // all.
            if (decision == "approve")
                row["listing"] = "listed";
            return json(200, Json{{"ok", true}, {"submission", row}});
        }
        if (plugin) {
            Json state{{"id", parts[2].toStdString()}, {"by", "admin"}};
            // A listing call follows the sent flag, with a missing one read as false, while a
            // revoke answers "unlisted" whatever was sent.
            if (parts[3] == u"listing")
                state["listing"] = sent.value("listed", false) ? "listed" : "unlisted";
            else
                state["listing"] = "unlisted";
            return json(200, Json{{"ok", true}, {"plugin", state}});
        }
        return json(200, Json{{"ok", true},
                              {"developer", Json{{"id", parts[2].toStdString()}, {"blocked", sent.value("blocked", false)}}}});
    }

    void answer(stelvane::web::HttpExchange *x)
    {
        using stelvane::Json;
        using stelvane::web::HttpResponse;
        const auto &q = x->request();
        SeenRequest r{q.method, q.path(), q.headers, q.body, false};
        // Has to be settled before the request is added to seen, which keeps a copy that later
        // changes would not reach.
        r.signedWell = signatureHolds(r);
        seen << r;
        // Recorded but left open without a reply, which lets a test see how the client behaves
        // when the service hangs.
        if (silentPaths.contains(r.path))
            return;
        // Runs for unsigned requests too, so a handler that cares has to look at signedWell
        // itself.
        if (special) {
            if (auto s = special(r)) {
                x->respond(*s);
                return;
            }
        }
        // Empty parts are dropped, so "/market/plugins/x/listing" gives four parts with the id at
        // index 2, the positions the write handlers count on.
        const QStringList parts = r.path.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts[0] != u"market") {
            x->respond(json(404, Json{{"ok", false}, {"error", "not_found"}}));
            return;
        }
        const QString call = parts[1];
        if (call == u"catalog") {
            if (!etag.isEmpty() && r.headers.value("if-none-match") == etag) {
                HttpResponse notModified;
                notModified.status = 304;
                x->respond(notModified);
                return;
            }
            // Works on a copy, so "ok" does not end up in the catalogue the test set.
            Json body = catalogJson;
            body["ok"] = true;
            HttpResponse out = json(200, body);
            if (!etag.isEmpty())
                out.headers.set("ETag", etag);
            x->respond(out);
        } else if (call == u"revoked") {
            Json body = revokedJson;
            body["ok"] = true;
            x->respond(json(200, body));
        } else if ((call == u"packages" || call == u"shots") && parts.size() == 3) {
            const auto &store = call == u"packages" ? packages : shots;
            if (!store.contains(parts[2])) {
                x->respond(json(404, Json{{"ok", false}, {"error", "not_found"}, {"message", "No such file."}}));
                return;
            }
            HttpResponse out;
            out.status = 200;
            out.headers.set("Content-Type", "application/octet-stream");
            out.body = store.value(parts[2]);
            // The reply is already complete when it is held, so later changes to packages do not
            // affect it. Pictures are never held.
            if (holdPackages && call == u"packages")
                _held.append({QPointer<stelvane::web::HttpExchange>(x), out});
            else
                x->respond(out);
        } else if (!r.signedWell) {
            // The reads above need no signature, but everything after this branch does, so an
            // unsigned call to an unknown path gets 401 and not 404.
            x->respond(json(401, Json{{"ok", false}, {"error", "bad_signature"}}));
        } else if (auto mine = reviewerWrite(r, parts)) {
            x->respond(*mine);
        } else if (auto developer = developerAnswer(r, parts)) {
            x->respond(*developer);
        } else if (call == u"submissions" && r.method == "POST") {
            // Left for signed submissions that developerAnswer passed over, such as those with
            // "check".
            x->respond(json(200, Json{{"ok", true}}));
        } else if (call == u"review") {
            // Decisions posted with a sid were taken by reviewerWrite, so what arrives here is the
            // queue, which is always empty.
            x->respond(json(200, Json{{"ok", true}, {"items", Json::array()}}));
        } else if (call == u"mine") {
            x->respond(json(200, Json{{"ok", true}, {"blocked", false}, {"submissions", Json::array()},
                                      {"plugins", Json::array()}}));
        } else {
            x->respond(json(404, Json{{"ok", false}, {"error", "not_found"}}));
        }
    }
};

// Checks with python3-cryptography that sig (r then s) signs text under the
// compressed P-256 key.
inline bool pythonVerifies(const QByteArray &key, const QByteArray &text, const QByteArray &sig)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("signed.txt")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    // Closing writes out the buffered text before the other process reads the file.
    f.close();
    // The signature arrives as r and s side by side, 32 bytes each, while the library wants DER,
    // so the script converts it first. A mismatch makes verify raise, which ends the script with
    // an error code and without "ok".
    const QString script = QStringLiteral(
        "import sys, base64\n"
        "from cryptography.hazmat.primitives.asymmetric import ec\n"
        "from cryptography.hazmat.primitives import hashes\n"
        "from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature\n"
        "key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), base64.b64decode(sys.argv[1]))\n"
        "raw = base64.b64decode(sys.argv[2])\n"
        "der = encode_dss_signature(int.from_bytes(raw[:32], 'big'), int.from_bytes(raw[32:], 'big'))\n"
        "key.verify(der, open(sys.argv[3], 'rb').read(), ec.ECDSA(hashes.SHA256()))\n"
        "print('ok')\n");
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::fromLatin1(key.toBase64()),
                                        QString::fromLatin1(sig.toBase64()), f.fileName()});
    // Also false when python3 cannot be started, so a false result alone does not prove that the
    // signature is bad.
    if (!p.waitForFinished(20000))
        return false;
    return p.exitCode() == 0 && p.readAllStandardOutput().trimmed() == "ok";
}

} // namespace quorvel::market_tests
