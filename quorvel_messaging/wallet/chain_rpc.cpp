#include "quorvel_messaging/wallet/chain_rpc.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <memory>

using stelvane::Json;

namespace quorvel {

WalletChain &WalletChain::monadTestnet() {
    static WalletChain chain;
    return chain;
}

QCoro::Task<Json> ChainRpc::call(QString method, Json params) {
    const Json body{{"jsonrpc", "2.0"}, {"id", 1}, {"method", stelvane::toStd(method)}, {"params", params}};
    const QString text = QString::fromUtf8(stelvane::dumpJson(body));
    const int n = int(_chain.rpc.size());
    QString refused;
    QString lastError = QStringLiteral("no address");
    for (int i = 0; i < n; ++i) {
        const int at = (_good + i) % n;
        try {
            // Each address gets 10 seconds.
            auto answer = std::make_shared<std::optional<std::pair<QString, int>>>();
            auto failure = std::make_shared<std::exception_ptr>();
            auto latch = std::make_shared<stelvane::web::Latch>();
            auto run = [](QCoro::Task<std::pair<QString, int>> t, std::shared_ptr<std::optional<std::pair<QString, int>>> out,
                          std::shared_ptr<std::exception_ptr> err, std::shared_ptr<stelvane::web::Latch> l) -> QCoro::Task<void> {
                try {
                    *out = co_await std::move(t);
                } catch (...) {
                    *err = std::current_exception();
                }
                l->wake();
            };
            auto posting = _post(_chain.rpc[at], text);
            auto running = run(std::move(posting), answer, failure, latch);
            stelvane::Clock::instance().singleShot(10000, nullptr, [weak = std::weak_ptr(latch)] {
                if (auto l = weak.lock())
                    l->wake();
            });
            auto woken = latch->wait();
            co_await std::move(woken);
            if (*failure)
                std::rethrow_exception(*failure);
            if (!*answer)
                throw RpcError(QStringLiteral("no answer in time"));
            const auto parsed = stelvane::parseJson((*answer)->first.toUtf8());
            if ((*answer)->second == 200 && parsed && parsed->is_object()) {
                if (auto e = parsed->find("error"); e != parsed->end() && !e->is_null()) {
                    const QString message = e->is_object() && e->contains("message") && (*e)["message"].is_string()
                                                ? stelvane::toQString((*e)["message"].get<std::string>())
                                                : QString();
                    if (!message.isEmpty())
                        refused = message;
                    lastError = message.isEmpty() ? QStringLiteral("an error") : message;
                    continue;
                }
                if (parsed->contains("result")) {
                    _good = at;
                    Json result = (*parsed)["result"];
                    co_return result;
                }
            }
            lastError = QStringLiteral("status %1").arg((*answer)->second);
        } catch (const std::exception &e) {
            lastError = QString::fromUtf8(e.what());
        }
    }
    if (!refused.isEmpty())
        throw RpcError(_chain.network + QStringLiteral(" refused it (") + refused + QStringLiteral(")."));
    throw RpcError(QStringLiteral("Couldn't reach ") + _chain.network + QStringLiteral(" (") + lastError +
                   QStringLiteral(")."));
}

} // namespace quorvel
