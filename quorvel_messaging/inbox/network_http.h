#pragma once

// What the HTTP networks share: which server addresses may carry a token,
// ISO times, one answer's JSON, and a step that runs once for all who ask
// while it runs (a token renewal).

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QDateTime>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::network_http {

// https, or plain http to this machine only (a token must not cross a
// network in the clear).
bool mayCarryToken(const QUrl &url);
// An ISO 8601 time in local time, or none.
std::optional<QDateTime> isoTime(const QString &text);
// An answer body: empty is {}, anything not JSON none; throws
// stelvane::UserError for a body that is not UTF-8.
std::optional<stelvane::Json> answerJson(const QByteArray &body);

// Runs a step once however many callers ask while it runs; each caller gets
// its outcome.
class Joined {
public:
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> step);
    bool running() const { return bool(*_slot); }

private:
    using Slot = std::shared_ptr<stelvane::Pending<bool>>;
    // Shared with the runs, which may outlive the owner.
    std::shared_ptr<Slot> _slot = std::make_shared<Slot>();
};

} // namespace quorvel::network_http
