/*
 * Answers JSON-RPC over HTTP from plain fields, so a test scripts the chain by setting them and
 * then reads the logs to see what was asked. Each request goes through answer(), which logs it,
 * picks a branch by method name and wraps the outcome in a reply. Fields are read at the time of
 * the request, so a change between two requests shows in the second. Nothing is simulated: an
 * accepted send alters neither balance nor nonce.
 */
#pragma once

// A chain node behind a relay's "/chain" bridge, on loopback.

#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "stelvane_base/web/http_server.h"

#include <QUrlQuery>

#include <functional>
#include <map>

namespace quorvel::wallet::testing {

// One device asks several questions at once, and closed connections may
// still count for a moment: no cap per address.
inline stelvane::web::HttpServerOptions loopbackChainOptions() {
    stelvane::web::HttpServerOptions o;
    o.maxPerAddress = 0;
    return o;
}

struct LoopbackChain {
    stelvane::web::HttpServer server{loopbackChainOptions()};
    QString balance = QStringLiteral("0xde0b6b3a7640000"); // 1 MON
    QString nonce = QStringLiteral("0x3");
    QString baseFee = QStringLiteral("0xba43b7400");  // 50 gwei
    QString priority = QStringLiteral("0x77359400"); // 2 gwei
    QString estimate = QStringLiteral("0x10001");    // 65537
    QString tokenHeld = QStringLiteral("0x0");
    // Entries must be lowercase, because eth_getCode lowers the asked address before looking it
    // up. A listed address gets non-empty code, others a bare "0x".
    QSet<QString> contracts;
    bool relayMark = true;
    // none: take it and answer its hash.
    std::optional<stelvane::Json> sendAnswer;
    // Wins over sendAnswer when both are set; the text becomes the message of the JSON-RPC error.
    std::optional<QString> refuseSend;
    // Hashes that eth_getTransactionByHash finds, compared exactly. Only a send under
    // loseSendAnswer adds to it, so after an ordinary send a test must insert the hash itself if
    // it should be found.
    QSet<QString> knownTx;
    bool txLookupFails = false;
    // Takes the raw transaction (known by its hash from then on) but the
    // answer is lost on the way back.
    bool loseSendAnswer = false;
    // When set, the gas estimate is refused with it.
    std::optional<QString> refuseEstimate;
    // Filled before the outcome is chosen, so refused and lost sends count too.
    QStringList raws;
    QStringList methods;
    QStringList estimated; // the data of each gas estimate asked
    // The decoded "u" query value of each request, at the same index as its entry in methods.
    QStringList nodes;
    // When set, answers eth_call from its "to" and "data"; none refuses it.
    std::function<std::optional<QString>(const QString &to, const QString &data)> callAnswer;
    // Stays empty while callAnswer is unset, since tokenHeld then answers without logging.
    QStringList callData;

    // The handler captures this, so the object has to stay where it was built. Listening comes
    // first, and hub() reads the port from the server.
    LoopbackChain() {
        server.listen();
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) { x->respond(answer(x->request())); });
    }

    QString hub() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(server.port()); }

    stelvane::web::HttpResponse answer(const stelvane::web::HttpRequest &request) {
        using stelvane::Json;
        // The target holds just path and query; a dummy scheme and host make it a full URL to
        // parse. The path itself is not checked.
        const QUrl target(QStringLiteral("http://x") + QString::fromUtf8(request.target));
        nodes << QUrlQuery(target).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
        const Json ask = Json::parse(request.body.toStdString(), nullptr, false);
        const std::string method = ask.value("method", "");
        methods << QString::fromStdString(method);
        // Requests need a "params" entry even when it is empty, as [] on a const Json does not
        // create a missing key.
        const Json &params = ask["params"];
        // Logged ahead of the branches so that an estimate turned down by refuseEstimate is
        // recorded as well.
        if (method == "eth_estimateGas")
            estimated << QString::fromStdString(params[0].value("data", ""));
        Json reply{{"jsonrpc", "2.0"}, {"id", 1}};
        const auto result = [&](const Json &v) { reply["result"] = v; };
        const auto refuse = [&](const QString &m) { reply["error"] = Json{{"code", -32000}, {"message", m.toStdString()}}; };
        // Order matters for the methods listed twice: the refusal is tried before the plain
        // estimate, and callAnswer before tokenHeld.
        if (method == "eth_getBalance")
            result(balance.toStdString());
        else if (method == "eth_getTransactionCount")
            result(nonce.toStdString());
        else if (method == "eth_getBlockByNumber")
            result(Json{{"number", "0x10"}, {"baseFeePerGas", baseFee.toStdString()}});
        else if (method == "eth_maxPriorityFeePerGas")
            result(priority.toStdString());
        else if (method == "eth_getCode")
            result(contracts.contains(QString::fromStdString(params[0].get<std::string>()).toLower()) ? "0x6001" : "0x");
        else if (method == "eth_estimateGas" && refuseEstimate)
            refuse(*refuseEstimate);
        else if (method == "eth_estimateGas")
            result(estimate.toStdString());
        else if (method == "eth_call" && callAnswer) {
            const QString to = QString::fromStdString(params[0].value("to", ""));
            const QString data = QString::fromStdString(params[0].value("data", ""));
            callData << data;
            if (auto a = callAnswer(to, data))
                result(a->toStdString());
            else
                refuse(QStringLiteral("execution reverted"));
        } else if (method == "eth_call")
            result(tokenHeld.toStdString());
        else if (method == "eth_sendRawTransaction") {
            const QString raw = QString::fromStdString(params[0].get<std::string>());
            raws << raw;
            // Comes before the other send settings, so neither refuseSend nor sendAnswer has a say
            // in a lost send. The hash is computed from the raw bytes, letting a later look-up
            // find what the sender was told had failed.
            if (loseSendAnswer) {
                knownTx.insert(eth_tx::txHashOf(eth_tx::hexBytes(raw)));
                return stelvane::web::HttpResponse::text(502, QStringLiteral("bad gateway"));
            }
            if (refuseSend)
                refuse(*refuseSend);
            else if (sendAnswer)
                result(*sendAnswer);
            else
                result(eth_tx::txHashOf(eth_tx::hexBytes(raw)).toStdString());
        } else if (method == "eth_getTransactionByHash") {
            const QString hash = QString::fromStdString(params[0].get<std::string>());
            if (txLookupFails)
                return stelvane::web::HttpResponse::text(502, QStringLiteral("bad gateway"));
            // The details are the same for whichever known hash is asked. An unknown one gives a
            // null result, not an error.
            if (knownTx.contains(hash))
                result(Json{{"from", "0x70997970c51812dc3a010c7d01b50e0d17dc79c8"}, {"value", "0x1"}, {"to", "0x01"}});
            else
                result(nullptr);
        } else
            refuse(QStringLiteral("method not found"));
        // Refusals also travel with status 200 and differ only in the body; the 502 replies return
        // earlier and so never carry the relay header.
        stelvane::web::HttpResponse r = stelvane::web::HttpResponse::json(200, QByteArray::fromStdString(reply.dump()));
        if (relayMark)
            r.headers.set("x-relay-pass", "chain");
        return r;
    }
};

} // namespace quorvel::wallet::testing
