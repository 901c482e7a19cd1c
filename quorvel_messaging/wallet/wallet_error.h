#pragma once

#include "stelvane_base/user_error.h"

namespace quorvel::wallet {

// A wallet failure the screens show; maybeSent: the transfer may have gone
// out, so look before sending again; reconnect: connect the wallet anew.
class WalletError : public stelvane::UserError {
public:
    explicit WalletError(QString sentence, bool maybeSent = false, bool reconnect = false)
        : UserError(std::move(sentence)), _maybeSent(maybeSent), _reconnect(reconnect) {}
    const QString &message() const { return sentence(); }
    bool maybeSent() const { return _maybeSent; }
    bool reconnect() const { return _reconnect; }

private:
    bool _maybeSent;
    bool _reconnect;
};

} // namespace quorvel::wallet
