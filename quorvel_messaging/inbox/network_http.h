#pragma once

// What the HTTP networks share: which server addresses may carry a token,
// ISO times, one answer's JSON, a change the server has to agree to, a
// session forgotten on sign-out, and a step that runs once for all who ask
// while it runs (a token renewal).

#include "stelvane_base/json.h"
#include "stelvane_base/paced_timer.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/http_client.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class AppState;
struct SealSecrets;
} // namespace quorvel

namespace quorvel::network_http {

// https, or plain http to this machine only (a token must not cross a
// network in the clear).
bool mayCarryToken(const QUrl &url);
// One request to a work service (Teams, Google Chat): 10 s to connect,
// then `answerMs` for the answer.
stelvane::web::HttpClientOptions serviceOptions(qint64 answerMs);
// An ISO 8601 time in local time, or none.
std::optional<QDateTime> isoTime(const QString &text);
// An answer body: empty is {}, anything not JSON none; throws
// stelvane::UserError for a body that is not UTF-8.
std::optional<stelvane::Json> answerJson(const QByteArray &body);

// Sends the request, with `body` as its JSON when there is one; waits 20
// seconds at the most.
QCoro::Task<stelvane::web::HttpResponse> sendJson(QUrl address, stelvane::web::HttpRequest request,
                                                  std::optional<stelvane::Json> body);

// Waits for a change the server has to agree to: none when it did, else the
// failure's sentence.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<stelvane::Json> asking,
                                              QString (*plain)(const std::exception &));
// True when the server agreed; else the failure's sentence becomes `error`.
bool agreedTo(const std::optional<QString> &failure, std::optional<QString> &error);

// Stops a poll and lets it go.
void stopTimer(std::unique_ptr<stelvane::PacedTimer> &timer);

// Forgets a signed-in session: the record kept in the settings under
// `sessionKey` and the secret kept as `secretName`.
QCoro::Task<void> forgetSession(QPointer<AppState> settings, SealSecrets secrets, QString sessionKey,
                                QString secretName);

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
