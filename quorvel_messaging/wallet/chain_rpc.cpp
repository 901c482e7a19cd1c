/*
 * Asks a chain's nodes JSON-RPC questions and turns their loosely typed answers into checked
 * values. Each question goes through call(), which tries the nodes in turn, starting with the one
 * that last answered, and throws RpcError when none gives a result. Posting is done by the
 * function given at construction or else by postThroughRelay(), which wraps the node's address in
 * a request to the relay and caps the size of what comes back. The relay address and the tunnel
 * come from process-wide functions that must be set before the default post can work; until then
 * it fails with RpcError.
 */
#include "quorvel_messaging/wallet/chain_rpc.h"

#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QHostAddress>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>


#include <map>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

constexpr int kAnswerCap = 262144;
constexpr int kTryMs = 10000;

std::optional<BigInt> quantityIn(const Json &v) {
    if (!v.is_string())
        return std::nullopt;
    return chains::quantityOf(toQString(v.get<std::string>()));
}

// Decides whether a ws relay may be spoken to over plain HTTP. No name is looked up: apart from
// localhost, a host counts just when it is a loopback address in numbers.
bool isLoopback(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress a(host);
    return !a.isNull() && a.isLoopback();
}

} // namespace

ChainRpc::ChainRpc(WalletChain chain, Post post) : _chain(std::move(chain)), _post(std::move(post)) {}

// Keyed by the chain's id alone, so a second chain value with the same id gets the client built
// from the first, nodes included. Clients stay for the whole run, which keeps the returned
// reference valid.
ChainRpc &ChainRpc::of(const WalletChain &chain) {
    static std::map<int64_t, std::unique_ptr<ChainRpc>> shared;
    auto &slot = shared[chain.id];
    if (!slot)
        slot = std::make_unique<ChainRpc>(chain);
    return *slot;
}

std::function<QString()> &ChainRpc::relayHub() {
    static std::function<QString()> hub = [] { return QString(); };
    return hub;
}

std::function<Tunnel *()> &ChainRpc::wayOut() {
    static std::function<Tunnel *()> way = []() -> Tunnel * { return nullptr; };
    return way;
}

// Copies what it needs from the client into locals before the first wait, since the client may
// have been moved when an answer comes; code after the wait must not touch members.
QCoro::Task<Json> ChainRpc::call(QString method, Json params) {
    const Json request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", toStd(method)}, {"params", std::move(params)}};
    const QString body = toQString(request.dump());
    const QStringList rpcs = _chain.rpcs;
    const QString network = _chain.name;
    const Post post = _post ? _post : Post([](QUrl node, QString body) {
        return postThroughRelay(ChainRpc::wayOut() ? ChainRpc::wayOut()() : nullptr, std::move(node), std::move(body));
    });
    const std::shared_ptr<int> lastGood = _lastGood;
    const int n = int(rpcs.size());
    const int start = *lastGood;
    std::optional<QString> refusal;
    QString failure = QStringLiteral("no node to ask");
    for (int i = 0; i < n; ++i) {
        // Goes once round the list from the last good node: with 3 nodes and start 2 the order is
        // 2, 0, 1. An empty list skips the loop and reports that there is no node to ask.
        const int index = (i + start) % n;
        try {
            const QUrl url(rpcs[index], QUrl::StrictMode);
            if (!url.isValid())
                throw RpcError(QStringLiteral("an unusable node address"));
            // The whole try, connecting included, within 10 seconds.
            auto posting = stelvane::within<ChainAnswer>(kTryMs, post(url, body));
            const std::optional<ChainAnswer> came = co_await std::move(posting);
            if (!came)
                throw RpcError(QStringLiteral("no answer within 10 seconds"));
            const ChainAnswer &answer = *came;
            const Json parsed = stelvane::parseJson(answer.body.toUtf8()).value_or(Json());
            // A null result counts as an answer, and a null error as no error: nodes answer null
            // for a transaction or receipt they don't know, which the readers turn into none.
            if (answer.status == 200 && parsed.is_object() && parsed.contains("result") &&
                (!parsed.contains("error") || parsed["error"].is_null())) {
                *lastGood = index;
                co_return parsed["result"];
            }
            if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object() &&
                parsed["error"].contains("message") && parsed["error"]["message"].is_string()) {
                const QString message = toQString(parsed["error"]["message"].get<std::string>()).trimmed();
                if (!message.isEmpty()) {
                    // A refusal is kept apart from failures and the next node is still asked, as
                    // it may answer. A later result wins outright; otherwise the last refusal is
                    // reported even if other nodes couldn't be reached.
                    refusal = message;
                    continue;
                }
            }
            failure = QStringLiteral("status %1").arg(answer.status);
        } catch (const std::exception &e) {
            failure = stelvane::errorText(e);
        }
    }
    if (refusal)
        throw RpcError(QStringLiteral("%1 refused it (%2).").arg(network, *refusal));
    throw RpcError(QStringLiteral("Couldn't reach %1 (%2).").arg(network, failure));
}

QCoro::Task<int64_t> ChainRpc::head() {
    auto asking = call(QStringLiteral("eth_blockNumber"), Json::array());
    const Json r = co_await std::move(asking);
    const auto q = quantityIn(r);
    if (!q || *q > std::numeric_limits<int64_t>::max())
        throw RpcError(QStringLiteral("%1 didn't say how far it has got.").arg(_chain.name));
    co_return q->convert_to<int64_t>();
}

QCoro::Task<BigInt> ChainRpc::balance(QString address) {
    const QString network = _chain.name;
    auto asking = call(QStringLiteral("eth_getBalance"), Json::array({toStd(address), "latest"}));
    const auto q = quantityIn(co_await std::move(asking));
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say what that address holds.").arg(network));
    co_return *q;
}

QCoro::Task<BigInt> ChainRpc::tokenBalance(QString token, QString owner) {
    const QString network = _chain.name;
    const Json params = Json::array(
        {Json{{"to", toStd(token)}, {"data", toStd(chains::erc20BalanceOf(owner))}}, "latest"});
    // The 32-byte word a token returns is 64 hex digits, the most quantityOf() takes. An address
    // without a contract returns 0x, which has no digits and so ends in the error, not in a
    // balance of 0.
    auto asking = call(QStringLiteral("eth_call"), params);
    const auto q = quantityIn(co_await std::move(asking));
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say what that address holds.").arg(network));
    co_return *q;
}

QCoro::Task<bool> ChainRpc::hasCode(QString address) {
    auto asking = call(QStringLiteral("eth_getCode"), Json::array({toStd(address), "latest"}));
    const Json r = co_await std::move(asking);
    // Nodes answer 0x for an address without code. False is also given for an answer that isn't a
    // string, while a failed question throws.
    co_return r.is_string() && r.get<std::string>() != "" && r.get<std::string>() != "0x";
}

QCoro::Task<BigInt> ChainRpc::estimateGas(Json callObject) {
    const QString network = _chain.name;
    auto asking = call(QStringLiteral("eth_estimateGas"), Json::array({std::move(callObject)}));
    const auto q = quantityIn(co_await std::move(asking));
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say how much gas that takes.").arg(network));
    co_return *q;
}

QCoro::Task<BigInt> ChainRpc::priorityFee() {
    const QString network = _chain.name;
    auto asking = call(QStringLiteral("eth_maxPriorityFeePerGas"), Json::array());
    const auto q = quantityIn(co_await std::move(asking));
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say what gas costs.").arg(network));
    co_return *q;
}

QCoro::Task<BigInt> ChainRpc::baseFee() {
    const QString network = _chain.name;
    // false asks for transaction hashes in place of whole transactions, which keeps the answer
    // small. A block with no baseFeePerGas ends in the error.
    auto asking = call(QStringLiteral("eth_getBlockByNumber"), Json::array({"latest", false}));
    const Json block = co_await std::move(asking);
    const auto q = block.is_object() && block.contains("baseFeePerGas") ? quantityIn(block["baseFeePerGas"])
                                                                         : std::nullopt;
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say what gas costs.").arg(network));
    co_return *q;
}

// pending counts transfers still waiting in the node's pool as well, so the result is the number
// for the next transfer: with 5 mined and 2 waiting it is 7, where minedCount() gives 5.
QCoro::Task<BigInt> ChainRpc::nonce(QString address) {
    const QString network = _chain.name;
    auto asking = call(QStringLiteral("eth_getTransactionCount"), Json::array({toStd(address), "pending"}));
    const auto q = quantityIn(co_await std::move(asking));
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say how many transfers that address has made.").arg(network));
    co_return *q;
}

QCoro::Task<BigInt> ChainRpc::minedCount(QString address) {
    const QString network = _chain.name;
    auto asking = call(QStringLiteral("eth_getTransactionCount"), Json::array({toStd(address), "latest"}));
    const auto q = quantityIn(co_await std::move(asking));
    if (!q)
        throw RpcError(QStringLiteral("%1 didn't say how many transfers that address has made.").arg(network));
    co_return *q;
}

// An error here doesn't prove that the transfer is unsent: a node may take it and answer too late,
// after which call() offers the same bytes to the next node. The same signed bytes carry the same
// nonce and hash, so a repeat can't pay twice.
QCoro::Task<QString> ChainRpc::sendRaw(QString signedHex) {
    const QString network = _chain.name;
    auto asking = call(QStringLiteral("eth_sendRawTransaction"), Json::array({toStd(signedHex)}));
    const Json r = co_await std::move(asking);
    const auto hash = r.is_string() ? EthAddress::hash(toQString(r.get<std::string>())) : std::nullopt;
    if (!hash)
        throw RpcError(QStringLiteral("%1 didn't take the transfer.").arg(network));
    co_return *hash;
}

QCoro::Task<std::optional<ChainTx>> ChainRpc::transaction(QString hash) {
    auto asking = call(QStringLiteral("eth_getTransactionByHash"), Json::array({toStd(hash)}));
    co_return transactionOf(co_await std::move(asking));
}

QCoro::Task<std::optional<ChainReceipt>> ChainRpc::receipt(QString hash) {
    auto asking = call(QStringLiteral("eth_getTransactionReceipt"), Json::array({toStd(hash)}));
    co_return receiptOf(co_await std::move(asking));
}

QCoro::Task<std::vector<InnerMove>> ChainRpc::innerMoves(QString hash) {
    auto asking = call(QStringLiteral("debug_traceTransaction"),
                       Json::array({toStd(hash), Json{{"tracer", "callTracer"}}}));
    co_return movesOf(co_await std::move(asking));
}

std::optional<ChainTx> ChainRpc::transactionOf(const Json &r) {
    if (!r.is_object() || !r.contains("from") || !r["from"].is_string() || !r.contains("value"))
        return std::nullopt;
    const auto value = quantityIn(r["value"]);
    if (!value)
        return std::nullopt;
    ChainTx tx;
    if (r.contains("to") && r["to"].is_string())
        tx.to = toQString(r["to"].get<std::string>());
    tx.value = *value;
    // Kept so that a payment check can compare the payer.
    tx.from = toQString(r["from"].get<std::string>());
    return tx;
}

std::optional<ChainReceipt> ChainRpc::receiptOf(const Json &r) {
    if (!r.is_object())
        return std::nullopt;
    const auto status = r.contains("status") ? quantityIn(r["status"]) : std::nullopt;
    const auto block = r.contains("blockNumber") ? quantityIn(r["blockNumber"]) : std::nullopt;
    if (!status || !block || *block > std::numeric_limits<int64_t>::max())
        return std::nullopt;
    ChainReceipt out{*status == 1, block->convert_to<int64_t>(), {}};
    if (r.contains("logs") && r["logs"].is_array()) {
        int seen = 0;
        for (const Json &log : r["logs"]) {
            // Malformed entries count too, so at most 500 are looked at and logs past that are
            // left out.
            if (++seen > 500)
                break;
            if (!log.is_object() || !log.contains("address") || !log["address"].is_string() ||
                !log.contains("topics") || !log["topics"].is_array() || !log.contains("data") ||
                !log["data"].is_string())
                continue;
            ChainLog entry{toQString(log["address"].get<std::string>()).toLower(),
                           toQString(log["data"].get<std::string>()).toLower(),
                           {}};
            for (const Json &t : log["topics"])
                if (t.is_string())
                    entry.topics << toQString(t.get<std::string>()).toLower();
            out.logs.push_back(std::move(entry));
        }
    }
    return out;
}

namespace {

// Depth first; false once the frame budget is spent.
bool walkFrames(const Json &frame, int &counted, std::vector<InnerMove> &out) {
    if (!frame.is_object())
        return true;
    // The count is shared by the whole walk, so 5000 bounds the frames of the entire trace and not
    // of one branch.
    if (++counted > 5000)
        return false;
    // A failed call is undone with all the calls inside it, so its whole branch is skipped.
    if (frame.contains("error") && !frame["error"].is_null())
        return true;
    // Only CALL frames are listed: a DELEGATECALL repeats its caller's value without moving it.
    // The calls inside are walked whatever the type.
    if (frame.value("type", Json()) == "CALL" && frame.contains("to") && frame["to"].is_string()) {
        const auto value = frame.contains("value") ? quantityIn(frame["value"]) : std::optional<BigInt>(0);
        if (value && *value > 0)
            out.push_back({toQString(frame["to"].get<std::string>()), *value});
    }
    if (frame.contains("calls") && frame["calls"].is_array())
        for (const Json &inner : frame["calls"])
            if (!walkFrames(inner, counted, out))
                return false;
    return true;
}

} // namespace

// The outermost frame is walked as well, so the transaction's own value is listed along with the
// inner moves. When the frame budget runs out, the moves found so far are returned.
std::vector<InnerMove> ChainRpc::movesOf(const Json &trace) {
    std::vector<InnerMove> out;
    int counted = 0;
    walkFrames(trace, counted, out);
    return out;
}

namespace {

// What an answer brought: its byte count and its head, kept to read the
// length it states.
struct AnswerBytes {
    qint64 count = 0;
    QByteArray head;
    void add(const QByteArray &bytes) {
        count += bytes.size();
        if (head.size() < 65536 && !head.contains("\r\n\r\n"))
            head += bytes.left(65536 - head.size());
    }
    bool past(qint64 cap) const {
        if (count > cap)
            return true;
        // A stated length settles it before the bytes come: 300000 in Content-Length is past a cap
        // of 262144 though only the headers have arrived. Lines keep a carriage return after the
        // split, hence the trimming.
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        for (const QByteArray &line : head.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
                bool ok = false;
                const qint64 stated = line.mid(colon + 1).trimmed().toLongLong(&ok);
                return ok && stated > cap;
            }
        }
        return false;
    }
};

} // namespace

QCoro::Task<ChainAnswer> postThroughRelay(Tunnel *way, QUrl node, QString body) {
    QPointer<Tunnel> held(way);
    const auto bridge = relay_web::relayHttpAt(ChainRpc::relayHub()(), QStringLiteral("/chain"),
                                               {{QStringLiteral("u"), node.toString(QUrl::FullyEncoded)}});
    if (!bridge)
        throw RpcError(QStringLiteral("no relay to ask through"));
    if (!held)
        throw RpcError(QStringLiteral("no way out"));
    auto connecting = held->connect(*bridge);
    stelvane::web::WireStream *stream = co_await std::move(connecting);
    // However the coroutine leaves from here on, by return or by throw, the stream is aborted and
    // then deleted from the event loop.
    struct Closer {
        stelvane::web::WireStream *s;
        ~Closer() {
            s->abort();
            s->deleteLater();
        }
    } closer{stream};
    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.target = bridge->toString(QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority).toUtf8();
    request.headers.set("host", bridge->authority(QUrl::FullyEncoded).toUtf8());
    request.headers.set("content-type", "application/json");
    request.body = body.toUtf8();
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = kTryMs;
    // Reading stops as soon as the body passes the cap, or at once when its
    // stated length does; what came tells that stop from a garbled answer.
    options.limits.bodyBytes = kAnswerCap;
    // Shared with the handler below, which lives as long as the stream and so can outlast this
    // frame until the deferred deletion.
    auto came = std::make_shared<AnswerBytes>();
    QObject::connect(stream, &stelvane::web::WireStream::received, stream,
                     [came](const QByteArray &bytes) { came->add(bytes); });
    stelvane::web::HttpResponse answer;
    bool tooLong = false;
    try {
        auto asking = stelvane::web::httpRequest(stream, request, options);
        answer = co_await std::move(asking);
    } catch (const stelvane::web::WebError &) {
        // An error while the answer is within the cap is a real one and goes on to the caller;
        // past the cap it means the reading was cut short.
        if (!came->past(kAnswerCap))
            throw;
        tooLong = true;
    }
    if (tooLong)
        throw RpcError(QStringLiteral("an answer too long to read"));
    // The header must be there so that another server's page isn't read as a node's answer. The
    // status is passed on as it is for call() to judge.
    if (answer.header("x-relay-pass") != "chain")
        throw RpcError(QStringLiteral("a relay that doesn't ask chains"));
    if (answer.body.size() > kAnswerCap)
        throw RpcError(QStringLiteral("an answer too long to read"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    co_return ChainAnswer{utf8.decode(answer.body), answer.status};
}

namespace relay_web {

// Gives none for an address it can't turn into HTTP: one that is malformed or has no host, a
// scheme other than ws or wss, or ws to another device. Only host, port and path prefix are
// carried over.
std::optional<QUrl> relayHttpAt(const QString &relayAddress, const QString &path, const QMap<QString, QString> &query) {
    const QUrl relay(relayAddress.trimmed(), QUrl::StrictMode);
    if (!relay.isValid() || relay.host().isEmpty())
        return std::nullopt;
    QUrl out;
    if (relay.scheme() == QStringLiteral("wss"))
        out.setScheme(QStringLiteral("https"));
    else if (relay.scheme() == QStringLiteral("ws") && isLoopback(relay.host()))
        out.setScheme(QStringLiteral("http"));
    else
        return std::nullopt;
    out.setHost(relay.host());
    if (relay.port() != -1)
        out.setPort(relay.port());
    // Keeps what stands before /hub: /a/hub with path /chain gives /a/chain. A path with another
    // ending is dropped whole.
    const QString base = relay.path().endsWith(QStringLiteral("/hub")) ? relay.path().chopped(4) : QString();
    out.setPath(base + path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Values are encoded beforehand so that an & in one, as in a node address with its own
        // query, doesn't split it.
        for (auto it = query.begin(); it != query.end(); ++it)
            q.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        out.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return out;
}

} // namespace relay_web

} // namespace quorvel::wallet
