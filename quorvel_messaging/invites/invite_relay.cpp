/*
 * Sends one request over a relay link and waits for the message that answers it. askHub checks
 * that the hub is up and wraps it as the two functions askOn needs. askOn queues behind the
 * previous request of the same dir, subscribes, sends, and then waits for an answer, a refusal or
 * the timeout. The queue lives in one map shared by all callers, so requests with different dirs
 * don't hold each other up.
 */
#include "quorvel_messaging/invites/invite_relay.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace quorvel::invite_relay {

using stelvane::Json;

namespace {

const QString kUnreachable = QStringLiteral("The relay server can't be reached right now.");

// The last request of each kind; the next one waits for it.
QHash<QString, std::shared_ptr<stelvane::web::Latch>> &tails() {
    static QHash<QString, std::shared_ptr<stelvane::web::Latch>> t;
    return t;
}

} // namespace

QCoro::Task<Json> askOn(RelayAsk link, Json request) {
    const QString dir = stelvane::jsonString(request, "dir");
    auto before = tails().value(dir);
    // The own latch replaces the earlier one before the first suspension, so a third request waits
    // for the second and not for the first.
    auto mine = std::make_shared<stelvane::web::Latch>();
    tails().insert(dir, mine);
    // Runs on every way out, thrown errors included; otherwise the next request of this dir would
    // wait forever.
    struct Release {
        QString dir;
        std::shared_ptr<stelvane::web::Latch> mine;
        ~Release() {
            mine->wake();
            // A later request may have put its own latch here by now, and that one has to stay.
            if (tails().value(dir) == mine)
                tails().remove(dir);
        }
    } release{dir, mine};
    if (before) {
        auto waiting = before->wait();
        co_await std::move(waiting);
    }

    auto outcome = std::make_shared<stelvane::web::Latch>();
    auto answer = std::make_shared<std::optional<Json>>();
    auto failure = std::make_shared<std::optional<QString>>();
    // Subscribes before sending, so an answer that arrives during say is not lost.
    const QMetaObject::Connection listening = link.listen([outcome, answer, failure, dir](const Json &m) {
        if (outcome->isWoken() || !m.is_object())
            return;
        const QString said = stelvane::jsonString(m, "dir");
        // For the dir "invite", an answer has dir "invite", while a refusal has dir "err" and
        // about "invite".
        if (said == dir) {
            *answer = m;
            outcome->wake();
        } else if (said == QLatin1String("err") && stelvane::jsonString(m, "about") == dir) {
            const QString err = stelvane::jsonString(m, "err");
            *failure = err.isEmpty() ? QStringLiteral("The relay server said no.") : err;
            outcome->wake();
        }
    });
    struct Unlisten {
        QMetaObject::Connection c;
        ~Unlisten() { QObject::disconnect(c); }
    } unlisten{listening};

    if (!link.say(request))
        throw InviteRelayError(kUnreachable);
    // The wait and its timer are needed only if say did not already bring the outcome.
    if (!outcome->isWoken()) {
        stelvane::Timer *timer = stelvane::Clock::instance().createTimer(outcome.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &stelvane::Timer::timeout, outcome.get(), [outcome, failure] {
            if (!outcome->isWoken()) {
                *failure = QStringLiteral("The relay server did not answer.");
                outcome->wake();
            }
        });
        timer->start(kAnswerMs);
        auto waiting = outcome->wait();
        co_await std::move(waiting);
        timer->stop();
    }
    // The outcome is woken only after the answer or the failure is set, so without a failure the
    // answer is there.
    if (*failure)
        throw InviteRelayError(**failure);
    Json out = **answer;
    co_return out;
}

QCoro::Task<Json> askHub(HubCarrier *link, Json request) {
    QPointer<HubCarrier> hub(link);
    if (!hub || hub->state() != CarrierState::up)
        throw InviteRelayError(kUnreachable);
    RelayAsk ask;
    ask.listen = [hub](std::function<void(const Json &)> fn) {
        return QObject::connect(hub.data(), &HubCarrier::handles, hub.data(), [fn](const Json &m) { fn(m); });
    };
    // The hub may vanish while the request waits for its turn; false then makes askOn throw the
    // unreachable error.
    ask.say = [hub](const Json &m) { return hub && hub->sayHandles(m); };
    auto asking = askOn(std::move(ask), std::move(request));
    co_return co_await std::move(asking);
}

} // namespace quorvel::invite_relay
