#include "quorvel_messaging/inbox/network_http.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_start.h"

#include "stelvane_base/user_error.h"

#include <QHostAddress>
#include <QStringDecoder>

namespace quorvel::network_http {

bool mayCarryToken(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

stelvane::web::HttpClientOptions serviceOptions(qint64 answerMs) {
    stelvane::web::HttpClientOptions options;
    options.connectTimeoutMs = 10000;
    options.timeoutMs = answerMs;
    return options;
}

std::optional<QDateTime> isoTime(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

std::optional<stelvane::Json> answerJson(const QByteArray &body) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(body);
    if (strict.hasError())
        throw stelvane::UserError(QStringLiteral("The answer was not UTF-8 text"));
    if (text.trimmed().isEmpty())
        return stelvane::Json::object();
    return stelvane::parseJson(body);
}

QCoro::Task<void> Joined::run(std::function<QCoro::Task<void>()> step) {
    const std::shared_ptr<Slot> slot = _slot;
    if (*slot) {
        auto joined = *slot;
        auto waiting = stelvane::outcome<bool>(joined);
        co_await std::move(waiting);
        co_return;
    }
    auto mine = std::make_shared<stelvane::Pending<bool>>();
    *slot = mine;
    std::exception_ptr failure;
    try {
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The owner may be gone by now: only the shared slot is touched.
    if (*slot == mine)
        slot->reset();
    if (failure) {
        mine->fail(failure);
        std::rethrow_exception(failure);
    }
    mine->complete(true);
}

QCoro::Task<stelvane::web::HttpResponse> sendJson(QUrl address, stelvane::web::HttpRequest request,
                                                  std::optional<stelvane::Json> body) {
    if (body) {
        request.headers.set("content-type", "application/json; charset=utf-8");
        request.body = stelvane::dumpJson(*body);
    }
    stelvane::web::HttpClientOptions options;
    options.connectTimeoutMs = 10000; // a server that takes no call
    options.timeoutMs = 20000;
    auto fetching = stelvane::web::httpFetch(address, std::move(request), options);
    co_return co_await std::move(fetching);
}

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<stelvane::Json> asking,
                                              QString (*plain)(const std::exception &)) {
    try {
        co_await std::move(asking);
    } catch (const std::exception &e) {
        co_return plain(e);
    }
    co_return std::nullopt;
}

bool agreedTo(const std::optional<QString> &failure, std::optional<QString> &error) {
    if (failure)
        error = failure;
    return !failure;
}

void stopTimer(std::unique_ptr<stelvane::PacedTimer> &timer) {
    if (timer)
        timer->cancel();
    timer.reset();
}

QCoro::Task<void> forgetSession(QPointer<AppState> settings, SealSecrets secrets, QString sessionKey,
                                QString secretName) {
    if (!settings)
        co_return;
    settings->set(sessionKey, QString());
    if (secrets.keep) {
        auto keeping = secrets.keep(secretName, QString());
        co_await std::move(keeping);
    }
}

} // namespace quorvel::network_http
