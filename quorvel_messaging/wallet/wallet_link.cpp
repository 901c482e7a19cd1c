// The wallet's relay link: woken while it is needed, redialled after drops,
// let sleep after the last screen leaves; and connecting outside wallets.

#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <array>

namespace quorvel::wallet {

namespace {

// The pause between the last release() and hanging up, so moving from one wallet screen to another
// keeps the link.
constexpr qint64 kSleepAfterMs = 45000;
constexpr std::array<qint64, 6> kRedialMs{1000, 2000, 5000, 10000, 20000, 30000};

const QString kNotSetUp = QStringLiteral("Wallet connections aren't set up in this build of Stelvane.");

// The pointer is cleared at once while the timer itself goes later, so the caller can put a new
// timer in its place right away.
void stop(QPointer<stelvane::Timer> &timer) {
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer.clear();
}

} // namespace

// Turns a failed connection attempt into a sentence for the screen. A null error throws nothing
// and falls through to the last return.
QString Wallet::connectWords(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const WcRelayError &e) {
        return e.sentence();
    } catch (const WcError &e) {
        if (e.code() == 4001 || (e.code() >= 5000 && e.code() <= 5003))
            return QStringLiteral("The wallet said no. Nothing was connected.");
        if (e.code() == -1)
            return QStringLiteral("No wallet answered within five minutes. Try again.");
        return e.sentence();
    } catch (...) {
        return QStringLiteral("That didn't work. Try again.");
    }
    return QStringLiteral("That didn't work. Try again.");
}

// Answers true also when there was nothing to wake: with neither a session nor an open offer no
// link is dialled.
QCoro::Task<bool> Wallet::wake() {
    QPointer<Wallet> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self || !_client || !_relay || !_config.ready())
        co_return false;
    try {
        if (_client->hasSession()) {
            auto attending = _client->attend();
            co_await std::move(attending);
        } else if (_connecting) {
            auto connecting = _relay->connect();
            co_await std::move(connecting);
            if (self && _relay) {
                auto fetching = _relay->fetch();
                co_await std::move(fetching);
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("wallet"), QStringLiteral("waking the relay link: ") + stelvane::errorText(e));
        // _dialAgain sets a timer that calls wake() again, so failed wakes repeat until one
        // succeeds or nobody needs the link.
        if (self)
            _dialAgain();
        co_return false;
    }
    co_return true;
}

void Wallet::_dialAgain() {
    stop(_dialTimer);
    // Without a screen, a request awaiting its answer or an open offer, a dropped link stays down.
    if (_holds <= 0 && !_waiting && !_connecting)
        return;
    // The first retry waits 1000 ms, the fourth 10000, and from the sixth on each waits 30000;
    // _line(true) starts the row again.
    const qint64 delay = kRedialMs[size_t(std::min<int>(_dials, int(kRedialMs.size()) - 1))];
    ++_dials;
    _dialTimer = stelvane::Clock::instance().createTimer(this);
    _dialTimer->setSingleShot(true);
    QPointer<stelvane::Timer> timer = _dialTimer;
    connect(_dialTimer, &stelvane::Timer::timeout, this, [this, timer] {
        if (timer)
            timer->deleteLater();
        // Clears the member only if it still names this timer, so a newer one is not lost.
        if (_dialTimer == timer)
            _dialTimer.clear();
        auto waking = wake();
        Q_UNUSED(waking);
    });
    _dialTimer->start(delay);
}

// The relay's onLine callback, set in _load(). A link that is up makes a planned redial pointless.
void Wallet::_line(bool up) {
    if (up) {
        _dials = 0;
        stop(_dialTimer);
        return;
    }
    _dialAgain();
}

void Wallet::hold() {
    ++_holds;
    stop(_sleepTimer);
}

// The count never falls below zero. The last release only starts the sleep timer, and a hold()
// within 45 seconds stops it.
void Wallet::release() {
    if (_holds > 0)
        --_holds;
    if (_holds >= 1)
        return;
    stop(_sleepTimer);
    _sleepTimer = stelvane::Clock::instance().createTimer(this);
    _sleepTimer->setSingleShot(true);
    QPointer<stelvane::Timer> timer = _sleepTimer;
    connect(_sleepTimer, &stelvane::Timer::timeout, this, [this, timer] {
        if (timer)
            timer->deleteLater();
        if (_sleepTimer == timer)
            _sleepTimer.clear();
        // Looked at again when the timer fires: an offer or a request still open needs the link
        // even with no screen left.
        if (_holds > 0 || _connecting || _waiting)
            return;
        // The redial timer goes first, or it would bring the link back after the hang-up.
        stop(_dialTimer);
        if (_relay)
            _relay->hangUp();
    });
    _sleepTimer->start(kSleepAfterMs);
}

void Wallet::setWaiting(std::optional<qint64> id) {
    if (_waiting == id)
        return;
    _waiting = id;
    Q_EMIT changed();
}

// Done once the offer stands, not once a wallet has joined; _follow waits for that. Failures are
// not thrown but left in _connectError, announced by changed().
QCoro::Task<void> Wallet::startConnecting() {
    QPointer<Wallet> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self)
        co_return;
    // A former offer is given up first; its _follow then finds _connecting changed and leaves this
    // attempt alone.
    cancelConnecting();
    _connectError.reset();
    if (!_config.ready() || !_client) {
        _connectError = kNotSetUp;
        Q_EMIT changed();
        co_return;
    }
    QStringList chains;
    // A chain with id 1 becomes "eip155:1".
    for (const WalletChain &c : WalletChain::connectable())
        chains << QStringLiteral("eip155:") + QString::number(c.id);
    std::shared_ptr<WcConnecting> offer;
    try {
        auto asking = _client->connect(chains);
        offer = co_await std::move(asking);
    } catch (...) {
        if (self) {
            _connectError = connectWords(std::current_exception());
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self || !offer)
        co_return;
    _connecting = offer;
    Q_EMIT changed();
    auto following = _follow(offer);
    Q_UNUSED(following);
}

QCoro::Task<void> Wallet::_follow(std::shared_ptr<WcConnecting> offer) {
    QPointer<Wallet> self(this);
    std::exception_ptr failure;
    try {
        auto settling = offer->done();
        co_await std::move(settling);
    } catch (...) {
        failure = std::current_exception();
    }
    // An offer that was cancelled or replaced changes nothing.
    if (!self || _connecting != offer)
        co_return;
    _connecting.reset();
    if (failure) {
        bool cancelled = false;
        try {
            std::rethrow_exception(failure);
        } catch (const WcError &e) {
            // A cancelled offer is no failure to show, so it leaves _connectError as it was.
            cancelled = e.code() == -5;
        } catch (...) {
            cancelled = false;
        }
        if (!cancelled)
            _connectError = connectWords(failure);
    }
    Q_EMIT changed();
}

void Wallet::cancelConnecting() {
    if (!_connecting)
        return;
    // Moved out before cancel(), so a _follow that resumes during that call already sees the offer
    // gone and announces nothing.
    const auto offer = std::move(_connecting);
    _connecting.reset();
    offer->cancel();
    Q_EMIT changed();
}

// Changes no wallet state itself: the session and its pending sends are cleared in
// _sessionChanged, when the client reports that no session is left.
QCoro::Task<void> Wallet::disconnect() {
    QPointer<Wallet> self(this);
    auto loading = load();
    co_await std::move(loading);
    if (!self || !_client)
        co_return;
    auto ending = _client->disconnect();
    co_await std::move(ending);
}

QCoro::Task<bool> Wallet::openWallet() { co_return false; }

} // namespace quorvel::wallet
