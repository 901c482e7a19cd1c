#include "quorvel_messaging/wallet/wc/wc_client.h"

namespace quorvel::wallet {

QCoro::Task<void> WcConnecting::done() const {
    auto waiting = stelvane::outcome<bool>(_done);
    co_await std::move(waiting);
}

} // namespace quorvel::wallet
