#include "stelvane_base/testing/wait.h"
#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_socket.h"

#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace stelvane::web {
namespace {

using testing::caught;
using testing::pumpUntil;

// A P-256 key and a self-signed certificate for 127.0.0.1, made for the test.
struct TestIdentity {
    QSslKey key;
    QSslCertificate certificate;
};

TestIdentity makeIdentity() {
    TestIdentity out;
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, pkey);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const char *ext : {"IP:127.0.0.1,DNS:relay.test"}) {
        X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, ext);
        X509_add_ext(cert, e, -1);
        X509_EXTENSION_free(e);
    }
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

// A TLS door on loopback that hands each connection to an HTTP server
// answering "/ws" with a WebSocket and everything else with "secure".
struct TlsServer {
    TestIdentity id = makeIdentity();
    QSslServer tls;
    HttpServer http;
    int upgrades = 0;

    TlsServer() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(id.certificate);
        conf.setPrivateKey(id.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setSslConfiguration(conf);
        QObject::connect(&tls, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *s = tls.nextPendingConnection())
                http.adopt(s);
        });
        QObject::connect(&http, &HttpServer::request, [this](HttpExchange *ex) {
            if (ex->request().path() != u"/ws") {
                ex->respond(HttpResponse::text(200, QStringLiteral("secure")));
                return;
            }
            if (WebSocket *ws = acceptWebSocket(ex, {}, &http)) {
                ++upgrades;
                QObject::connect(ws, &WebSocket::textReceived, ws, [ws](const QString &t) { ws->sendText(t); });
            }
        });
        EXPECT_TRUE(tls.listen(QHostAddress::LocalHost));
    }
    QString base(const char *scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(tls.serverPort()); }
};

TEST(Tls, UntrustedCertificatesAreRefused) {
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    TlsServer server;
    auto ws = stelvane::testing::waitFor(caught(dialWebSocket(QUrl(server.base("wss") + "/ws"))));
    EXPECT_FALSE(ws.value);
    EXPECT_FALSE(ws.error.isEmpty());
    auto page = stelvane::testing::waitFor(caught(httpFetch(QUrl(server.base("https") + "/"))));
    EXPECT_FALSE(page.value);
    EXPECT_EQ(server.upgrades, 0);
}

TEST(Tls, TrustedAuthorityCarriesWebSocketAndHttp) {
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    TlsServer server;
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates({server.id.certificate});

    WsClientOptions options;
    options.tls = trust;
    auto out = stelvane::testing::waitFor(caught(dialWebSocket(QUrl(server.base("wss") + "/ws"), options)));
    ASSERT_TRUE(out.value) << out.error.toStdString();
    std::unique_ptr<WebSocket> ws(*out.value);
    QStringList texts;
    QObject::connect(ws.get(), &WebSocket::textReceived, [&](const QString &t) { texts << t; });
    ws->sendText(QStringLiteral("over tls"));
    ASSERT_TRUE(pumpUntil([&] { return !texts.isEmpty(); }));
    EXPECT_EQ(texts, QStringList{"over tls"});

    HttpClientOptions httpOptions;
    httpOptions.tls = trust;
    auto page = stelvane::testing::waitFor(caught(httpFetch(QUrl(server.base("https") + "/"), {}, httpOptions)));
    ASSERT_TRUE(page.value) << page.error.toStdString();
    EXPECT_EQ(page.value->body, "secure");

    // Pinned to an address, the name the certificate is checked against is
    // still the URL's: one it names passes, another does not.
    httpOptions.address = QHostAddress::LocalHost;
    const QString port = QString::number(server.tls.serverPort());
    page = stelvane::testing::waitFor(caught(httpFetch(QUrl("https://relay.test:" + port + "/"), {}, httpOptions)));
    ASSERT_TRUE(page.value) << page.error.toStdString();
    EXPECT_EQ(page.value->body, "secure");
    page = stelvane::testing::waitFor(caught(httpFetch(QUrl("https://other.test:" + port + "/"), {}, httpOptions)));
    EXPECT_FALSE(page.value);
}

} // namespace
} // namespace stelvane::web
