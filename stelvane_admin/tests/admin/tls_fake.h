#pragma once

// An outside HTTPS service stood in for by the walks: a loopback address of
// the process's own, under the test's authority, over the project's server.

#include "stelvane_base/testing/test_identity.h"
#include "stelvane_base/web/http_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <functional>
#include <vector>

namespace stelvane::admin::walk {

// An address of this process's own, so that walks run side by side each
// have theirs; salt tells two services of one process apart.
inline QString ownLoopback(int salt = 0) {
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.%1.%2.%3").arg(((pid >> 16) & 0xff) ^ salt).arg((pid >> 8) & 0xff).arg(pid & 0xff);
}

class TlsFake {
public:
    using Answer = std::function<stelvane::web::HttpResponse(const stelvane::web::HttpRequest &)>;
    TlsFake(QString host, Answer answer)
        : _host(std::move(host)), _answer(std::move(answer)),
          _id(stelvane::testing::makeTestIdentity(QStringLiteral("IP:") + _host)) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(_id.certificate);
        conf.setPrivateKey(_id.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        _tls.setSslConfiguration(conf);
        QObject::connect(&_tls, &QTcpServer::pendingConnectionAvailable, &_tls, [this] {
            while (QTcpSocket *s = _tls.nextPendingConnection())
                _http.adopt(s);
        });
        QObject::connect(&_http, &stelvane::web::HttpServer::request, &_http, [this](stelvane::web::HttpExchange *x) {
            asked.push_back(x->request());
            x->respond(_answer(x->request()), true);
        });
    }
    // Port 0: one the system picks.
    bool listenOn(quint16 port) { return _tls.listen(QHostAddress(_host), port); }
    quint16 port() const { return _tls.serverPort(); }
    // The app's TLS trust that takes this service's certificate.
    QSslConfiguration trust() const {
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates({_id.certificate});
        return trust;
    }

    std::vector<stelvane::web::HttpRequest> asked;

private:
    QString _host;
    Answer _answer;
    stelvane::testing::TestIdentity _id;
    QSslServer _tls;
    stelvane::web::HttpServer _http;
};

} // namespace stelvane::admin::walk
