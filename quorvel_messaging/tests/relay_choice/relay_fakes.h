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

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::testing {

struct FakeIdentity {
    QSslKey key;
    QSslCertificate certificate;
};

// A P-256 key and a self-signed authority certificate for 127.0.0.1.
inline FakeIdentity makeFakeIdentity() {
    FakeIdentity out;
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, pkey);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_EXTENSION *bc = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert, bc, -1);
    X509_EXTENSION_free(bc);
    X509_sign(cert, pkey, EVP_sha256());
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    out.key = QSslKey(QByteArray(data, n), QSsl::Ec);
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    n = BIO_get_mem_data(bio, &data);
    out.certificate = QSslCertificate(QByteArray(data, n));
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(pkey);
    return out;
}

inline const FakeIdentity &fakeIdentity() {
    static const FakeIdentity id = makeFakeIdentity();
    return id;
}

// The trust settings that accept the fakes.
inline QSslConfiguration fakeTrust() {
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates({fakeIdentity().certificate});
    return trust;
}

// Points the app's outside services at the fakes' authority while alive.
struct TrustFakes {
    TrustFakes() { appTls() = fakeTrust(); }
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
                while (QTcpSocket *s = _tls.nextPendingConnection())
                    _http.adopt(s);
            });
            EXPECT_TRUE(_tls.listen(QHostAddress::LocalHost));
        } else {
            EXPECT_TRUE(_http.listen(QHostAddress::LocalHost));
        }
        _secure = tls;
        QObject::connect(&_http, &stelvane::web::HttpServer::request, [this](stelvane::web::HttpExchange *ex) {
            asked.push_back(ex->request());
            ex->respond(_handler(ex->request()));
        });
    }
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
    QString url(const QString &host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("ws://%1:%2/hub").arg(host).arg(port());
    }

    int refuseWith = 0;
    std::vector<QString> paths;
    std::vector<QPointer<stelvane::web::WebSocket>> sockets;

private:
    Open _open;
    stelvane::web::HttpServer _http;
};

} // namespace quorvel::testing
