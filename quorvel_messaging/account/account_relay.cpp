// The relay asker and the phone-link port of the account.

#include "quorvel_messaging/account/account.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/reply_waiter.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"

#include <QScopeGuard>

using stelvane::Json;
using stelvane::toQString;

namespace quorvel {

namespace {

const QString kUnreachable = QStringLiteral("The relay server can't be reached right now.");

QString dirOf(const Json &m) {
    if (!m.is_object())
        return {};
    auto it = m.find("dir");
    return it != m.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

} // namespace

QCoro::Task<Json> HubAccountRelay::ask(Json request) {
    const QString kind = dirOf(request);
    std::shared_ptr<ReplyWaiter> before = _pending.value(kind);
    auto mine = std::make_shared<ReplyWaiter>();
    _pending.insert(kind, mine);
    const std::shared_ptr<bool> alive = _alive;
    if (before && !before->done) {
        auto waiting = before->latch.wait();
        co_await std::move(waiting);
        if (!*alive)
            throw AccountError(kUnreachable);
    }
    std::exception_ptr error;
    Json answer;
    try {
        auto asking = _ask(std::move(request));
        answer = co_await std::move(asking);
    } catch (...) {
        error = std::current_exception();
    }
    mine->complete(Json());
    if (!*alive)
        throw AccountError(kUnreachable);
    if (_pending.value(kind) == mine)
        _pending.remove(kind);
    if (error)
        std::rethrow_exception(error);
    co_return answer;
}

QCoro::Task<void> HubAccountRelay::_up(QPointer<HubCarrier> carrier) {
    if (!carrier)
        throw AccountError(kUnreachable);
    if (carrier->state() == CarrierState::up)
        co_return;
    // Listening before waiting: a dial that fails at once changes the state
    // several times before the wait would begin.
    auto up = std::make_shared<stelvane::Pending<bool>>();
    const auto heard = QObject::connect(carrier.data(), &Carrier::stateChanged, carrier.data(), [up](CarrierState s) {
        if (s == CarrierState::up)
            up->complete(true);
    });
    QObject::connect(carrier.data(), &QObject::destroyed, carrier.data(), [up] { up->complete(false); });
    const auto cancel = qScopeGuard([heard] { QObject::disconnect(heard); });
    auto answered = stelvane::outcome<bool>(up);
    auto waiting = stelvane::within<bool>(upWaitMs, std::move(answered));
    co_await std::move(waiting);
    // Ends the wait left running after a time-out.
    up->complete(false);
    if (!carrier || carrier->state() != CarrierState::up)
        throw AccountError(kUnreachable);
}

QCoro::Task<Json> HubAccountRelay::_ask(Json request) {
    if (want)
        want();
    QPointer<HubCarrier> carrier = carrierOf ? carrierOf() : nullptr;
    if (!carrier)
        throw AccountError(kUnreachable);
    {
        auto up = _up(carrier);
        co_await std::move(up);
    }
    bool alive = false;
    if (carrier) {
        auto pinging = carrier->alive(aliveWaitMs);
        alive = co_await std::move(pinging);
    }
    if (!alive) {
        if (carrier)
            carrier->redial(QStringLiteral("an account asking found it not answering"));
        auto up = _up(carrier);
        co_await std::move(up);
    }
    if (!carrier)
        throw AccountError(kUnreachable);

    const QString kind = dirOf(request);
    auto waiter = std::make_shared<ReplyWaiter>();
    // Listens before sending; the wait stays armed even when the send fails.
    auto *timer = stelvane::Clock::instance().createTimer(carrier.data());
    timer->setSingleShot(true);
    auto conn = QObject::connect(carrier.data(), &HubCarrier::handles, timer, [waiter, kind, timer](const Json &m) {
        const QString dir = dirOf(m);
        if (dir == kind || (dir == u"err" && m.contains("about") && m["about"].is_string() &&
                            toQString(m["about"].get<std::string>()) == kind)) {
            waiter->complete(m);
            timer->deleteLater();
        }
    });
    QObject::connect(timer, &stelvane::Timer::timeout, timer, [waiter, timer, c = QPointer<HubCarrier>(carrier)] {
        if (c)
            c->redial(QStringLiteral("an account asking was not answered"));
        waiter->fail(std::make_exception_ptr(AccountUnanswered(QStringLiteral("The relay server did not answer."))));
        timer->deleteLater();
    });
    QObject::connect(carrier.data(), &QObject::destroyed, timer, [waiter] {
        waiter->fail(std::make_exception_ptr(AccountError(kUnreachable)));
    });
    timer->start(answerWaitMs);
    Q_UNUSED(conn);
    if (!carrier->sayHandles(request))
        throw AccountError(kUnreachable);
    auto waiting = outcomeOf(waiter);
    const Json answer = co_await std::move(waiting);
    if (dirOf(answer) == u"err") {
        auto it = answer.find("err");
        throw AccountError(it != answer.end() && it->is_string() ? toQString(it->get<std::string>())
                                                                 : QStringLiteral("That did not work."));
    }
    co_return answer;
}

bool HubAccountRelay::unanswered(const std::exception &e) {
    if (dynamic_cast<const AccountUnanswered *>(&e))
        return true;
    return dynamic_cast<const AccountError *>(&e) && QString::fromUtf8(e.what()) == kUnreachable;
}

QCoro::Task<bool> HubAccountRelay::hubMade() {
    for (int i = 0; i < 80; ++i) {
        if (carrierOf && carrierOf())
            co_return true;
        auto pause = stelvane::sleepFor(250);
        co_await std::move(pause);
    }
    co_return carrierOf && carrierOf();
}

QString HubAccountRelay::hubId() const {
    if (HubCarrier *c = carrierOf ? carrierOf() : nullptr)
        if (c->signer())
            return c->signer()->id();
    return ownId ? ownId() : QString();
}

// ---- the phone-link port -----------------------------------------------------

Sms &SmsAccountPort::phone() const {
    Sms *link = _account.me().phone;
    if (!link)
        throw AccountError(QStringLiteral("This computer has no phone link."));
    return *link;
}

bool SmsAccountPort::followsPhone() const {
    Sms *link = _account.me().phone;
    return link && link->followsPhone();
}

bool SmsAccountPort::standalone() const {
    Sms *link = _account.me().phone;
    return link && link->standalone();
}

void SmsAccountPort::own() const {
    if (followsPhone())
        throw AccountError(QStringLiteral("This computer hasn't become the same you as your phone yet."));
}

QCoro::Task<QByteArray> SmsAccountPort::identityExport() {
    own();
    auto t = phone().identityExport();
    QByteArray scalar = co_await std::move(t);
    co_return scalar;
}

QCoro::Task<void> SmsAccountPort::identityImport(QByteArray scalar, QByteArray publicKey) {
    own();
    auto t = phone().identityImport(std::move(scalar), std::move(publicKey));
    co_await std::move(t);
}

QCoro::Task<std::optional<QString>> SmsAccountPort::secretRead(QString name) {
    own();
    auto t = phone().secretRead(std::move(name));
    auto text = co_await std::move(t);
    co_return text;
}

QCoro::Task<void> SmsAccountPort::secretKeep(QString name, QString value) {
    own();
    auto t = phone().secretKeep(std::move(name), std::move(value));
    co_await std::move(t);
}

QCoro::Task<bool> SmsAccountPort::restart() {
    own();
    auto t = phone().restartApp();
    const bool ok = co_await std::move(t);
    co_return ok;
}

QCoro::Task<bool> SmsAccountPort::identityForget() {
    auto t = phone().identityForget();
    const bool ok = co_await std::move(t);
    co_return ok;
}

QCoro::Task<void> SmsAccountPort::wipeHere(std::optional<QString> note) {
    auto t = phone().wipeHere(std::move(note));
    co_await std::move(t);
}

QCoro::Task<void> SmsAccountPort::buddiesKeep(QString listText) {
    auto t = phone().buddiesKeep(std::move(listText));
    co_await std::move(t);
}

} // namespace quorvel
