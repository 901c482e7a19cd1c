/*
 * Runs real servers on loopback ports so that the code under test goes through its usual sockets,
 * TLS and HTTP parsing. One cached identity ties both ends together: the TLS servers present its
 * certificate, and the trust settings put into appTls() accept it. A test therefore keeps a
 * TrustFakes alive while it makes HTTPS requests. Both fakes record what reaches them before they
 * answer, so tests can check the requests afterwards.
 */
#pragma once

// Loopback stand-ins for the outside services: an HTTPS server with a test
// certificate authority, and a WebSocket door that says what a test wants.

#include "quorvel_messaging/net/app_http.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_socket.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

#include "stelvane_base/testing/test_identity.h"

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::testing {

using FakeIdentity = stelvane::testing::TestIdentity;

// A P-256 key and a self-signed authority certificate for 127.0.0.1.
inline FakeIdentity makeFakeIdentity() {
    return stelvane::testing::makeTestIdentity(QStringLiteral("IP:127.0.0.1,DNS:localhost"));
}

inline const FakeIdentity &fakeIdentity() {
    // Made once and shared, because servers and trust settings must hold the same certificate.
    static const FakeIdentity id = makeFakeIdentity();
    return id;
}

// The trust settings that accept the fakes.
inline QSslConfiguration fakeTrust() {
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities instead of adding to them.
    trust.setCaCertificates({fakeIdentity().certificate});
    return trust;
}

// Points the app's outside services at the fakes' authority while alive.
struct TrustFakes {
    TrustFakes() { appTls() = fakeTrust(); }
    // Resets the setting rather than restoring an earlier one, so two of these shouldn't overlap.
    ~TrustFakes() { appTls().reset(); }
};

// An HTTPS service on loopback; the handler answers each request.
class HttpsFake {
public:
    using Handler = std::function<stelvane::web::HttpResponse(const stelvane::web::HttpRequest &)>;

    explicit HttpsFake(Handler handler, bool tls = true) : _handler(std::move(handler)) {
        if (tls) {
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(fakeIdentity().certificate);
            conf.setPrivateKey(fakeIdentity().key);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            _tls.setSslConfiguration(conf);
            QObject::connect(&_tls, &QTcpServer::pendingConnectionAvailable, [this] {
                // Takes all waiting connections, as one signal may stand for several.
                while (QTcpSocket *s = _tls.nextPendingConnection())
                    _http.adopt(s);
            });
            EXPECT_TRUE(_tls.listen(QHostAddress::LocalHost));
        } else {
            EXPECT_TRUE(_http.listen(QHostAddress::LocalHost));
        }
        _secure = tls;
        QObject::connect(&_http, &stelvane::web::HttpServer::request, [this](stelvane::web::HttpExchange *ex) {
            // Recorded before the handler runs, so a handler that looks at asked finds its own
            // request there.
            asked.push_back(ex->request());
            ex->respond(_handler(ex->request()));
        });
    }
    // With TLS, _http never listens itself and only adopts sockets, so the port is that of _tls.
    quint16 port() const { return _secure ? _tls.serverPort() : _http.port(); }
    QString base() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(_secure ? "https" : "http").arg(port());
    }

    std::vector<stelvane::web::HttpRequest> asked;

private:
    Handler _handler;
    bool _secure = true;
    QSslServer _tls;
    stelvane::web::HttpServer _http;
};

inline stelvane::web::HttpResponse jsonAnswer(int status, const QByteArray &body) {
    return stelvane::web::HttpResponse::json(status, body);
}

// A WebSocket door on loopback at /hub whose first words the test chooses.
class FakeDoor {
public:
    using Open = std::function<void(stelvane::web::WebSocket *)>;
    explicit FakeDoor(Open open, const QHostAddress &at = QHostAddress::LocalHost) : _open(std::move(open)) {
        QObject::connect(&_http, &stelvane::web::HttpServer::request, [this](stelvane::web::HttpExchange *ex) {
            paths.push_back(QString::fromUtf8(ex->request().target));
            // A status other than 0 turns the door into a plain HTTP refusal; the path is still
            // recorded.
            if (refuseWith) {
                ex->respond(stelvane::web::HttpResponse::text(refuseWith, QStringLiteral("no")));
                return;
            }
            if (auto *ws = stelvane::web::acceptWebSocket(ex, {}, &_http)) {
                sockets.push_back(ws);
                _open(ws);
            }
        });
        EXPECT_TRUE(_http.listen(at));
    }
    quint16 port() const { return _http.port(); }
    // The host changes only the text of the address, not where the door listens.
    QString url(const QString &host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("ws://%1:%2/hub").arg(host).arg(port());
    }

    int refuseWith = 0;
    std::vector<QString> paths;
    // QPointer turns null once a socket is deleted, so check an entry before use.
    std::vector<QPointer<stelvane::web::WebSocket>> sockets;

private:
    Open _open;
    stelvane::web::HttpServer _http;
};

} // namespace quorvel::testing
