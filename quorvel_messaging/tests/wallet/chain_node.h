#pragma once

// A real local EVM node on loopback (installed by the build from
// tools/chain_node), and the relay's "/chain" bridge in front of it as the
// network's relay offers it: the posted body goes to the node and its
// answer comes back marked "x-relay-pass: chain".

#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"

#include <QCoro/QCoroTask>

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

namespace quorvel::wallet::chaintest {

// The node and the tests agree on these.
struct ChainNodeOptions {
    QString mnemonic;
    int64_t chainId = 10143;
    // What each of its accounts holds at the start, in whole coins.
    QString balance = QStringLiteral("1234");
    int accounts = 3;
    // "eager": a send is answered once it is in a block; "strict": at once,
    // which a send that can't go into a block needs.
    QString instamine = QStringLiteral("eager");
};

class ChainNode {
public:
    explicit ChainNode(const ChainNodeOptions &o) {
#if defined(STELVANE_CHAIN_NODE) && defined(STELVANE_NODE)
        const QString cli = QStringLiteral(STELVANE_CHAIN_NODE);
        const QString node = QStringLiteral(STELVANE_NODE);
        if (node.isEmpty() || !QFileInfo::exists(cli)) {
            _why = QStringLiteral("no local chain node installed (needs node and npm at configure time)");
            return;
        }
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                _why = QStringLiteral("no free port");
                return;
            }
            _port = probe.serverPort();
        }
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(node, {cli, QStringLiteral("--server.host"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("--server.port"), QString::number(_port), QStringLiteral("--chain.chainId"),
                              QString::number(o.chainId), QStringLiteral("--wallet.mnemonic"), o.mnemonic,
                              QStringLiteral("--wallet.totalAccounts"), QString::number(o.accounts),
                              QStringLiteral("--wallet.defaultBalance"), o.balance, QStringLiteral("--miner.instamine"),
                              o.instamine});
        const bool up = stelvane::testing::pumpUntil(
            [&] {
                _log += _process.readAll();
                return _log.contains("RPC Listening on") || _process.state() == QProcess::NotRunning;
            },
            60000);
        if (!up || !_log.contains("RPC Listening on")) {
            _why = QStringLiteral("the chain node did not start: ") + QString::fromUtf8(_log.right(2000));
            stop();
        }
#else
        Q_UNUSED(o);
        _why = QStringLiteral("no local chain node in this build");
#endif
    }
    ~ChainNode() { stop(); }
    ChainNode(const ChainNode &) = delete;
    ChainNode &operator=(const ChainNode &) = delete;

    bool running() const { return _process.state() == QProcess::Running; }
    const QString &why() const { return _why; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_port)); }

    // One question straight to the node: the test's own look at the chain.
    stelvane::Json call(const QString &method, stelvane::Json params = stelvane::Json::array()) {
        const stelvane::Json ask{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method.toStdString()},
                                 {"params", std::move(params)}};
        stelvane::web::HttpRequest request;
        request.method = "POST";
        request.headers.set("content-type", "application/json");
        request.body = QByteArray::fromStdString(ask.dump());
        auto asking = stelvane::web::httpFetch(url(), request);
        const stelvane::web::HttpResponse answer = stelvane::testing::waitFor(std::move(asking));
        const stelvane::Json parsed = stelvane::Json::parse(answer.body.toStdString(), nullptr, false);
        return parsed.is_object() && parsed.contains("result") ? parsed["result"] : stelvane::Json();
    }

private:
    void stop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.kill();
        _process.waitForFinished(10000);
    }

    QProcess _process;
    quint16 _port = 0;
    QByteArray _log;
    QString _why;
};

// The bridge on loopback. answer may change the node's answer to a request,
// or lose it (false: the node had the request, the asker gets a 502);
// other takes requests for any other path (a relay's own door).
class ChainBridge {
public:
    // On `port` of loopback; 0: any free one.
    explicit ChainBridge(QUrl node, quint16 port = 0) : _node(std::move(node)), server(options()) {
        server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) { take(x); });
    }

    QString hub() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()); }

    std::function<bool(const stelvane::Json &ask, stelvane::Json &answer)> answer;
    std::function<bool(stelvane::web::HttpExchange *x)> other;
    QStringList methods;
    QStringList nodes;

private:
    static stelvane::web::HttpServerOptions options() {
        stelvane::web::HttpServerOptions o;
        o.maxPerAddress = 0; // one device asks several questions at once
        return o;
    }

    void take(stelvane::web::HttpExchange *x) {
        const stelvane::web::HttpRequest &r = x->request();
        const QUrl target(QStringLiteral("http://x") + QString::fromUtf8(r.target));
        if (target.path() != u"/chain") {
            if (other && other(x))
                return;
            x->respond(stelvane::web::HttpResponse::text(404, QStringLiteral("Not Found")), true);
            return;
        }
        nodes << QUrlQuery(target).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
        const stelvane::Json ask = stelvane::Json::parse(r.body.toStdString(), nullptr, false);
        const QString method = QString::fromStdString(ask.is_object() ? ask.value("method", "") : "");
        methods << method;
        auto forwarding = forward(QPointer<stelvane::web::HttpExchange>(x), ask, r.body);
        Q_UNUSED(forwarding);
    }

    QCoro::Task<void> forward(QPointer<stelvane::web::HttpExchange> x, stelvane::Json ask, QByteArray body) {
        stelvane::web::HttpRequest request;
        request.method = "POST";
        request.headers.set("content-type", "application/json");
        request.body = body;
        stelvane::web::HttpResponse reply;
        try {
            auto asking = stelvane::web::httpFetch(_node, request);
            reply = co_await std::move(asking);
        } catch (const std::exception &) {
            reply = stelvane::web::HttpResponse::text(502, QStringLiteral("no node"));
        }
        if (!x)
            co_return;
        stelvane::Json parsed = stelvane::Json::parse(reply.body.toStdString(), nullptr, false);
        if (answer && parsed.is_object()) {
            if (!answer(ask, parsed)) {
                x->respond(stelvane::web::HttpResponse::text(502, QStringLiteral("bad gateway")), true);
                co_return;
            }
            reply.body = QByteArray::fromStdString(parsed.dump());
        }
        stelvane::web::HttpResponse out = stelvane::web::HttpResponse::json(reply.status, reply.body);
        out.headers.set("x-relay-pass", "chain");
        x->respond(out);
    }

    QUrl _node;

public:
    stelvane::web::HttpServer server;
};

} // namespace quorvel::wallet::chaintest
