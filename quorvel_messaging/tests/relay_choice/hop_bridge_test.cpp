// The hop bridge: a loopback SOCKS5 proxy whose connections leave as
// WebSockets to another relay's /hop door; checked with curl.

#include "relay_fakes.h"

#include "quorvel_messaging/net/hop_bridge.h"
#include "quorvel_messaging/net/socks5.h"
#include "stelvane_base/web/wire_stream.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

namespace quorvel::testing {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;
using stelvane::web::HttpServer;
using stelvane::web::WebSocket;

// A relay's hop door: GET /hop says where it carries; a WebSocket to /hop
// takes the bytes (or is refused with a status).
struct FakeHop {
    HttpServer http;
    // Zero takes the WebSocket; any other value is the HTTP status it is refused with.
    int refuseWith = 0;
    // Paths of the upgrade requests, noted before a refusal, so refused attempts are in here too.
    // The plain GET isn't.
    std::vector<QString> targets;
    // Bytes from all sockets, joined in the order they came.
    QByteArray got;
    std::vector<QPointer<WebSocket>> sockets;

    FakeHop() {
        QObject::connect(&http, &HttpServer::request, [this](HttpExchange *ex) {
            if (!stelvane::web::isWebSocketUpgrade(ex->request())) {
                ex->respond(HttpResponse::json(200, R"({"hop":true,"to":["127.0.0.2"]})"));
                return;
            }
            targets.push_back(QString::fromUtf8(ex->request().target));
            if (refuseWith) {
                ex->respond(HttpResponse::text(refuseWith, QStringLiteral("no")));
                return;
            }
            if (WebSocket *ws = stelvane::web::acceptWebSocket(ex, {}, &http)) {
                sockets.push_back(ws);
                QObject::connect(ws, &WebSocket::binaryReceived, ws, [this, ws](const QByteArray &b) {
                    got += b;
                    // The prefix tells echoed bytes from the ones the client sent.
                    ws->sendBinary("back:" + b);
                });
            }
        });
        EXPECT_TRUE(http.listen(QHostAddress::LocalHost));
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(http.port()); }
};

// The -1 stands until curl's own exit code is filled in.
struct CurlRun {
    int exitCode = -1;
    QByteArray output;
};

// Runs curl through the proxy and returns its exit code and output. The host name is handed to the
// proxy unresolved, and error messages are merged into the output so tests can search them.
// Without a user no credentials are given to curl; with one, the password is a plain "-".
CurlRun curlThrough(quint16 socksPort, const QString &url, std::optional<QString> user) {
    QProcess curl;
    QStringList args{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--max-time"),
                     QStringLiteral("5"), QStringLiteral("--insecure"), QStringLiteral("--socks5-hostname"),
                     QStringLiteral("127.0.0.1:%1").arg(socksPort)};
    if (user)
        args << QStringLiteral("--proxy-user") << *user + QStringLiteral(":-");
    args << url;
    curl.setProcessChannelMode(QProcess::MergedChannels);
    curl.start(QStringLiteral("curl"), args);
    EXPECT_TRUE(curl.waitForStarted(5000));
    // Bridge and hop run on this thread's event loop, so it has to keep turning while curl works;
    // a blocking wait would leave curl without an answer. The 15 s leave room beyond curl's own
    // limit of 5.
    EXPECT_TRUE(pumpUntil([&] { return curl.state() == QProcess::NotRunning; }, 15000));
    CurlRun run;
    run.exitCode = curl.exitCode();
    run.output = curl.readAll();
    return run;
}

TEST(HopBridgeCurl, PortsUserNamesAndTheHopRequest) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "no curl";
    FakeHop hop;
    auto bridge = RelayHopBridge::open(hop.address(), true);
    ASSERT_TRUE(bridge->user());
    // The name is made for this bridge, and a client has to show it to be let through.
    EXPECT_EQ(bridge->user()->size(), 24);

    // Port 80 is refused with reply 2, and the hop is never dialled.
    const CurlRun plain = curlThrough(bridge->port(), QStringLiteral("http://127.0.0.2:80/"), bridge->user());
    // The wording differs between curl builds, so either the phrase or the reply number will do.
    EXPECT_NE(plain.exitCode, 0);
    EXPECT_TRUE(plain.output.contains("not allowed") || plain.output.contains("(2)")) << plain.output.toStdString();
    EXPECT_TRUE(hop.targets.empty());

    // A client without the run's user name is refused.
    const CurlRun stranger = curlThrough(bridge->port(), QStringLiteral("https://127.0.0.2:443/hub"), std::nullopt);
    EXPECT_NE(stranger.exitCode, 0);
    // A wrong name must fare no better than none, and neither attempt may reach the hop.
    const CurlRun guesser = curlThrough(bridge->port(), QStringLiteral("https://127.0.0.2:443/hub"), QStringLiteral("x"));
    EXPECT_NE(guesser.exitCode, 0);
    EXPECT_TRUE(hop.targets.empty());

    // Port 443 reaches the hop's WebSocket at /hop?to=<host>, the client's TLS first.
    curlThrough(bridge->port(), QStringLiteral("https://127.0.0.2:443/hub"), bridge->user());
    // Curl's exit code is not looked at: the hop only echoes bytes, so the TLS handshake can't
    // finish. What counts is that one connection arrived and what it carried first.
    ASSERT_EQ(hop.targets.size(), 1u);
    EXPECT_EQ(hop.targets[0], QStringLiteral("/hop?to=127.0.0.2"));
    ASSERT_FALSE(hop.got.isEmpty());
    EXPECT_EQ(quint8(hop.got.at(0)), 0x16); // a TLS handshake record
    EXPECT_FALSE(bridge->problem());
}

// Uses the SOCKS client directly instead of curl, so the exact reply code can be compared. One
// bridge stays open throughout, which shows its problem text being replaced and then cleared.
TEST(HopBridgeCurl, RefusalsAndTwoHops) {
    FakeHop hop;
    auto bridge = RelayHopBridge::open(hop.address(), true);
    int changes = 0;
    bridge->onChange = [&] { ++changes; };
    // Gives 0 when the connection stands and "hello" has reached the hop, or else the SOCKS reply
    // code. The stream is deleted here, as the caller owns it.
    auto dialOnce = [&]() -> int {
        try {
            SocksConnectOptions o;
            o.user = bridge->user();
            o.timeoutMs = 10000;
            stelvane::web::WireStream *s = waitFor(socksConnect(bridge->port(), "relay.example", 443, o));
            s->write("hello");
            EXPECT_TRUE(pumpUntil([&] { return hop.got.contains("hello"); }, 5000));
            delete s;
            return 0;
        } catch (const SocksError &e) {
            return e.code();
        }
    };
    // A 403 means the hop won't carry to that relay and becomes reply 2, not allowed; another
    // refusal such as 404 becomes reply 4, host unreachable.
    hop.refuseWith = 403;
    EXPECT_EQ(dialOnce(), 2);
    EXPECT_EQ(bridge->problem(), QStringLiteral("That relay doesn't carry hops to yours."));
    hop.refuseWith = 404;
    EXPECT_EQ(dialOnce(), 4);
    EXPECT_EQ(bridge->problem(), QStringLiteral("That relay didn't take the hop."));
    // One call for each new problem text.
    EXPECT_EQ(changes, 2);

    // The setting takes hold on the open bridge: the next dial adds hops=2 to its path, and its
    // success clears the problem left by the 404.
    hop.refuseWith = 0;
    bridge->setTwoHops(true);
    EXPECT_EQ(dialOnce(), 0);
    EXPECT_FALSE(bridge->problem());
    EXPECT_EQ(hop.targets.back(), QStringLiteral("/hop?to=relay.example&hops=2"));
    // Opened with false, the bridge reaches its hop over TLS. The others are opened with true
    // because FakeHop speaks plain HTTP.
    EXPECT_EQ(RelayHopBridge::open(QStringLiteral("hop.example.com"), false)->hopFor("a.example").scheme(),
              QStringLiteral("wss"));
    // Locals are destroyed in reverse order, so "changes" goes before the bridge whose onChange
    // refers to it; closing is waited for while both still exist.
    waitFor(bridge->close());
}

} // namespace
} // namespace quorvel::testing
