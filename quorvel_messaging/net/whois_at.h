#pragma once

// Asks a relay this device is not linked to who holds a username there,
// over a short link of its own signed in with a throw-away key.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class HubLink;
class Tunnel;

class RelayAskError : public stelvane::UserError {
public:
    using UserError::UserError;
};

struct WhoisAnswer {
    std::optional<stelvane::Json> home;
    QString id;
    QString key;
    bool talks = false;
};

namespace whois_at {
// How the relay is dialled; the ordinary relay dial through the way out
// given unless a test puts its own.
std::function<QCoro::Task<HubLink *>(QString address)> &dial();
} // namespace whois_at

// Asks the relay at hub, dialled through way. None when the relay knows
// nobody by that name; throws RelayAskError (also without a way out).
QCoro::Task<std::optional<WhoisAnswer>> whoisAt(Tunnel *way, QString hub, QString username);

} // namespace quorvel
