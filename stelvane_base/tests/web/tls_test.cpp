/*
 * Runs the HTTP and WebSocket clients against a loopback TLS server whose certificate is made for
 * the test. QSslServer does the handshakes and passes each socket to an HttpServer, so one request
 * handler serves both wss and https. The first test dials with default trust and expects refusal;
 * the second puts the server's certificate in the client's authority list, then checks an echo, a
 * page, a file body and the host name check. Both skip when Qt has no TLS backend.
 */
#include "stelvane_base/testing/test_identity.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/web_socket.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

namespace stelvane::web {
namespace {

using testing::caught;
using testing::pumpUntil;

// A TLS door on loopback that hands each connection to an HTTP server
// answering "/ws" with a WebSocket and everything else with "secure".
struct TlsServer {
    // The names given here decide which URLs pass: the address covers those from base(),
    // relay.test covers the pinned request.
    const stelvane::testing::TestIdentity id = stelvane::testing::makeTestIdentity(QStringLiteral("IP:127.0.0.1,DNS:relay.test"));
    QSslServer tls;
    HttpServer http;
    int upgrades = 0;
    std::shared_ptr<QFile> file; // served at "/file" in two spans

    TlsServer() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(id.certificate);
        conf.setPrivateKey(id.key);
        // The server asks clients for no certificate; how the client checks the server is
        // unaffected.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setSslConfiguration(conf);
        // QSslServer emits this signal once a connection's handshake is done, whereas
        // newConnection can come earlier, so http gets sockets ready to carry requests.
        QObject::connect(&tls, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *s = tls.nextPendingConnection())
                http.adopt(s);
        });
        QObject::connect(&http, &HttpServer::request, [this](HttpExchange *ex) {
            // Until a test sets file, this path falls through to the "secure" answer.
            if (ex->request().path() == u"/file" && file) {
                // Over TLS the spans are read and sent as bytes.
                ex->beginBody({});
                // Offset 1 with length 70000, then offset 0 with length 1: a 70001-byte file
                // arrives with its first byte moved to the end, so an ignored offset would show.
                ex->writeBodyFile(file, 1, 70000);
                ex->writeBodyFile(file, 0, 1);
                ex->endBody();
                return;
            }
            if (ex->request().path() != u"/ws") {
                ex->respond(HttpResponse::text(200, QStringLiteral("secure")));
                return;
            }
            // A refused upgrade gives null and is not counted.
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
    // Zero upgrades shows the client gave up before its request reached the handler.
    EXPECT_EQ(server.upgrades, 0);
}

TEST(Tls, TrustedAuthorityCarriesWebSocketAndHttp) {
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    TlsServer server;
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // This replaces the whole list, so the server's own certificate is the only authority trusted.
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

    QTemporaryDir dir;
    QByteArray bytes(70001, Qt::Uninitialized);
    // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is (1792 + 1) & 0xff = 1. A span read from the wrong place then differs.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    {
        // The inner scope closes the writer, flushing its buffer before the file is opened for
        // reading.
        QFile out(dir.filePath(QStringLiteral("f")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    server.file = std::make_shared<QFile>(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(server.file->open(QIODevice::ReadOnly));
    page = stelvane::testing::waitFor(caught(httpFetch(QUrl(server.base("https") + "/file"), {}, httpOptions)));
    ASSERT_TRUE(page.value) << page.error.toStdString();
    EXPECT_TRUE(page.value->body == bytes.mid(1) + bytes.left(1));

    // Pinned to an address, the name the certificate is checked against is
    // still the URL's: one it names passes, another does not.
    httpOptions.address = QHostAddress::LocalHost;
    const QString port = QString::number(server.tls.serverPort());
    page = stelvane::testing::waitFor(caught(httpFetch(QUrl("https://relay.test:" + port + "/"), {}, httpOptions)));
    ASSERT_TRUE(page.value) << page.error.toStdString();
    EXPECT_EQ(page.value->body, "secure");
    // The pinned address still leads to the same server, so only the name can make this fail.
    page = stelvane::testing::waitFor(caught(httpFetch(QUrl("https://other.test:" + port + "/"), {}, httpOptions)));
    EXPECT_FALSE(page.value);
}

} // namespace
} // namespace stelvane::web
