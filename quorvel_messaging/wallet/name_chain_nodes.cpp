/*
 * Sends JSON-RPC calls for the name chain straight to its nodes: call() goes through the ChainRpc,
 * which is given straight() as its way to reach a node.
 */
#include "quorvel_messaging/wallet/name_chain_nodes.h"

#include "stelvane_base/web/http_client.h"

#include <QHostAddress>

namespace quorvel::wallet {

NameChainNodes::NameChainNodes(WalletChain chain)
    : _rpc(std::move(chain), [](QUrl node, QString body) { return straight(std::move(node), std::move(body)); }) {}

QCoro::Task<ChainAnswer> NameChainNodes::straight(QUrl url, QString body) {
    // Only a literal IP address parses here. A host name such as "localhost" gives a null address,
    // so plain HTTP to it is refused.
    const QHostAddress host(url.host());
    const bool loopback = !host.isNull() && host.isLoopback();
    // A man in the middle must not be able to answer for the chain.
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && loopback))
        throw RpcError(QStringLiteral("a chain address that isn't https"));
    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.headers.set("content-type", "application/json");
    request.body = body.toUtf8();
    stelvane::web::HttpClientOptions options;
    // The caps keep a node from tying up the caller: at most 512 KiB of answer and ten seconds of
    // waiting.
    options.limits.bodyBytes = 524288;
    options.timeoutMs = 10000;
    auto fetching = stelvane::web::httpFetch(url, request, options);
    const stelvane::web::HttpResponse response = co_await std::move(fetching);
    // The HTTP status is passed on with the body, not judged here.
    co_return ChainAnswer{QString::fromUtf8(response.body), response.status};
}

QCoro::Task<stelvane::Json> NameChainNodes::call(QString method, stelvane::Json params) {
    return _rpc.call(std::move(method), std::move(params));
}

QString NameChainNodes::txPage(const QString &hash) const { return _rpc.chain().txPage(hash); }

QString NameChainNodes::addressPage(const QString &address) const { return _rpc.chain().addressPage(address); }

} // namespace quorvel::wallet
