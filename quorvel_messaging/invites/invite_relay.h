#pragma once

// One request to the relay the device is linked to, and its answer: the
// transport of invite words and text invitations. Requests of one kind
// ("dir") go one at a time, so each answer reaches the request it answers.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvel {

class HubCarrier;

class InviteRelayError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

namespace invite_relay {

constexpr qint64 kAnswerMs = 15'000;

// The two things a request needs of a relay link.
struct RelayAsk {
    // Subscribes to the relay's JSON objects; the connection is dropped after.
    std::function<QMetaObject::Connection(std::function<void(const stelvane::Json &)>)> listen;
    std::function<bool(const stelvane::Json &)> say;
};

QCoro::Task<stelvane::Json> askOn(RelayAsk link, stelvane::Json request);
QCoro::Task<stelvane::Json> askHub(HubCarrier *link, stelvane::Json request);

} // namespace invite_relay
} // namespace quorvel
