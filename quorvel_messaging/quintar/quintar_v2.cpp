/*
 * Links the device's wallet to the account at the Quintar bridge and spends Quintar with it.
 * send(), buy() and buyVpn() build a request for spend(), which links the wallet if it must, reads
 * the bridge's settings, has the ask checked and signed, and lets follow() poll for the outcome.
 * The account record and the wallet are read anew through the ports, while _v2Info, the client and
 * _linking are kept here. The coroutines can outlive the object, so those that use its members
 * after a wait test a QPointer first.
 */
#include "quorvel_messaging/quintar/quintar_v2.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_error.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

namespace quorvel::quintar {

using stelvane::Json;

namespace {

// An automatic link for one address is tried at most once in ten minutes.
constexpr qint64 kAutoLinkAgainMs = 600'000;

std::string toStd(const QString &s) { return s.toStdString(); }

} // namespace

QuintarV2Ports QuintarV2Ports::of(Me *me, wallet::Wallet *wallet, std::function<QuintarBridgeApi()> makeApi) {
    QuintarV2Ports p;
    p.wallet = wallet;
    // The ports can outlive Me, so the lambdas hold it weakly: once it is gone, chain gives
    // nothing and askSouls does nothing.
    p.chain = [held = QPointer<Me>(me)]() -> std::optional<ChainQuintar> {
        return held ? held->chain() : std::nullopt;
    };
    p.askSouls = [held = QPointer<Me>(me)] {
        if (held)
            held->askSouls();
    };
    p.makeApi = std::move(makeApi);
    return p;
}

QuintarV2::QuintarV2(QuintarV2Ports ports, QObject *parent) : QObject(parent), _p(std::move(ports)) {
    // A sleep given in the ports is kept. follow() calls it without a test, so it has to be set
    // here.
    if (!_p.sleep)
        _p.sleep = [](qint64 ms) -> QCoro::Task<void> {
            auto waiting = stelvane::sleepFor(ms);
            co_await std::move(waiting);
        };
}

std::optional<ChainQuintar> QuintarV2::chain() const { return _p.chain ? _p.chain() : std::nullopt; }

std::shared_ptr<wallet::OwnWallet> QuintarV2::own() const { return _p.wallet ? _p.wallet->own() : nullptr; }

bool QuintarV2::linkedHere() const {
    const std::optional<ChainQuintar> record = chain();
    const std::shared_ptr<wallet::OwnWallet> wallet = own();
    return record && wallet && record->linkedTo(wallet->address());
}

bool QuintarV2::otherLinked() const {
    const std::optional<ChainQuintar> record = chain();
    const std::shared_ptr<wallet::OwnWallet> wallet = own();
    return record && record->wallet && wallet && !record->linkedTo(wallet->address());
}

// Without an account record the built-in testnet stands in. With one, the token is the record's
// and the bridge the one last read into _v2Info; before that read the result has no bridge.
QuintarChain QuintarV2::onChain() const {
    const std::optional<ChainQuintar> record = chain();
    if (!record)
        return QuintarChain::testnet();
    return QuintarChain::withContracts(_v2Info ? _v2Info->bridge : std::nullopt, record->token);
}

std::shared_ptr<QuintarBridgeApi> QuintarV2::api() {
    if (!_p.makeApi)
        return _api;
    // The held client while the relay link's signer still names the same
    // account; one made before there was a signer is never kept.
    QuintarBridgeApi now = _p.makeApi();
    if (_api && !_apiMe.isEmpty() && now.me() == _apiMe)
        return _api;
    _api = std::make_shared<QuintarBridgeApi>(std::move(now));
    _apiMe = _api->me();
    return _api;
}

void QuintarV2::askSouls() {
    if (_p.askSouls)
        _p.askSouls();
}

QCoro::Task<QuintarSpent> QuintarV2::spend(Json request, qint64 n, std::optional<QString> to) {
    QPointer<QuintarV2> self(this);
    if (!linkedHere()) {
        if (!own())
            throw QuintarSpendError::of(QStringLiteral("no_own_wallet"));
        // Tested before linking, since autoLink() also gives up on an account that has a wallet,
        // and the user would then be told "no_wallet" instead.
        if (otherLinked())
            throw QuintarSpendError::of(QStringLiteral("other_wallet"));
        auto linking = autoLink();
        const bool linked = co_await std::move(linking);
        // A link that went through counts at once, even if the account record has not caught up
        // yet. A false from autoLink() is still fine when the record names this wallet by now.
        if (!self || (!linked && !linkedHere()))
            throw QuintarSpendError::of(QStringLiteral("no_wallet"));
    }
    const std::shared_ptr<wallet::OwnWallet> wallet = own();
    const std::shared_ptr<QuintarBridgeApi> bridge = api();
    if (!wallet)
        throw QuintarSpendError::of(QStringLiteral("no_own_wallet"));
    if (!bridge)
        throw QuintarSpendError::of(QStringLiteral("off"));
    if (!_v2Info) {
        std::optional<QuintarV2Info> read;
        try {
            auto reading = bridge->v2();
            read = co_await std::move(reading);
        } catch (const QuintarMoveError &e) {
            throw QuintarSpendError::of(e.code());
        }
        if (!self)
            throw QuintarSpendError::of(QStringLiteral("off"));
        // A missing answer is stored too but counts as unread: this spend ends with "off" and the
        // next one asks again.
        _v2Info = read;
    }
    if (!_v2Info)
        throw QuintarSpendError::of(QStringLiteral("off"));
    const QuintarSpendSettings settings{_v2Info->chain, _v2Info->token};
    std::optional<QuintarSpendSettings> held;
    if (const std::optional<ChainQuintar> record = chain())
        held = QuintarSpendSettings{record->chain, record->token};
    quintar_spend::checkSettings(settings, held);

    // Two passes at most, since a signed ask can come back "stale". The second pass fetches a new
    // ask, checks it and signs that one; a second "stale" is thrown to the caller.
    for (int pass = 0; pass < 2; ++pass) {
        QuintarAsk ask;
        bool owned = false;
        try {
            auto asking = bridge->spend(request);
            ask = co_await std::move(asking);
        } catch (const QuintarMoveError &e) {
            // "owned" is taken as success: nothing is signed, the souls are asked for again, and
            // the result has no transaction or ask id.
            if (e.code() != QLatin1String("owned"))
                throw QuintarSpendError::of(e.code());
            owned = true;
        }
        if (owned) {
            if (self)
                self->askSouls();
            co_return QuintarSpent{QStringLiteral("done"), std::nullopt, std::nullopt};
        }
        // Nothing is signed unless the ask is what was chosen.
        const QString sig = quintar_spend::signAsk(QuintarSpendAsk{request, ask.n, ask.typed}, n, to, settings, *wallet,
                                                   stelvane::Clock::instance().now());
        std::pair<QString, std::optional<QString>> state;
        bool stale = false;
        try {
            auto signing = bridge->sign(ask.ask, sig);
            state = co_await std::move(signing);
        } catch (const QuintarMoveError &e) {
            if (e.code() != QLatin1String("stale") || pass > 0)
                throw QuintarSpendError::of(e.code());
            stale = true;
        }
        if (stale)
            continue;
        // The bridge has taken the signature by now, so with the object gone the spend is reported
        // as "sent" rather than as an error.
        if (!self)
            co_return QuintarSpent{QStringLiteral("sent"), state.second, ask.ask};
        Q_EMIT changed();
        auto following = follow(ask.ask, state.second);
        QuintarSpent spent = co_await std::move(following);
        co_return spent;
    }
    throw QuintarSpendError::of(QStringLiteral("stale"));
}

// Polls the bridge and returns "done", throws "failed", or returns "sent" when the polls run out,
// which leaves the outcome open. It waits before each poll, so 3 polls at 2000 ms take at least 6
// seconds.
QCoro::Task<QuintarSpent> QuintarV2::follow(QString ask, std::optional<QString> tx) {
    QPointer<QuintarV2> self(this);
    const std::shared_ptr<QuintarBridgeApi> bridge = api();
    // Copied before the first wait, as the loop goes on without this object and must not read its
    // members then.
    const int polls_ = polls;
    const qint64 every = pollEvery;
    const auto sleep = _p.sleep;
    for (int i = 0; i < polls_ && bridge; ++i) {
        auto waiting = sleep(every);
        co_await std::move(waiting);
        std::optional<std::pair<QString, std::optional<QString>>> got;
        try {
            auto asking = bridge->spent(ask);
            got = co_await std::move(asking);
        } catch (const std::exception &e) {
            // A failed poll says nothing about the spend itself, so it is logged and just uses up
            // a turn.
            stelvane::devLog(u"quintar", QStringLiteral("following a spend: ") + stelvane::errorText(e));
        }
        if (!got)
            continue;
        if (got->second)
            tx = got->second;
        if (got->first == QLatin1String("done")) {
            if (self) {
                self->askSouls();
                Q_EMIT self->changed();
            }
            co_return QuintarSpent{QStringLiteral("done"), tx, ask};
        }
        if (got->first == QLatin1String("failed")) {
            if (self)
                self->askSouls();
            throw QuintarSpendError::of(QStringLiteral("failed"));
        }
    }
    co_return QuintarSpent{QStringLiteral("sent"), tx, ask};
}

QCoro::Task<QuintarSpent> QuintarV2::send(QString friendId, qint64 n, QString id, std::optional<QString> to) {
    // The request's "to" is the friend's id. The wallet in the parameter isn't sent; it serves to
    // check the one the bridge names.
    Json request{{"kind", "send"}, {"to", toStd(friendId)}, {"n", n}, {"id", toStd(id)}};
    auto spending = spend(std::move(request), n, std::move(to));
    QuintarSpent spent = co_await std::move(spending);
    co_return spent;
}

QCoro::Task<QuintarSpent> QuintarV2::buy(QString item, qint64 n) {
    Json request{{"kind", "shop"}, {"item", toStd(item)}};
    auto spending = spend(std::move(request), n, std::nullopt);
    QuintarSpent spent = co_await std::move(spending);
    co_return spent;
}

QCoro::Task<QuintarSpent> QuintarV2::buyVpn(qint64 gb, qint64 n, QString id) {
    Json request{{"kind", "vpn"}, {"gb", gb}, {"id", toStd(id)}};
    auto spending = spend(std::move(request), n, std::nullopt);
    QuintarSpent spent = co_await std::move(spending);
    co_return spent;
}

QCoro::Task<qint64> QuintarV2::link() {
    const std::shared_ptr<wallet::OwnWallet> wallet = own();
    if (!wallet)
        throw QuintarSpendError::of(QStringLiteral("no_own_wallet"));
    // A second call while one runs does nothing and gives 0, the same as a link that moved no
    // Quintar.
    if (_linking)
        co_return 0;
    const std::shared_ptr<QuintarBridgeApi> bridge = api();
    if (!bridge)
        throw QuintarSpendError::of(QStringLiteral("off"));
    QPointer<QuintarV2> self(this);
    _linking = true;
    Q_EMIT changed();
    // The failure is kept until _linking is cleared and changed() is sent, then thrown on. Leaving
    // earlier would block later links.
    std::exception_ptr failure;
    qint64 moved = 0;
    try {
        // A coroutine lambda reads its captures from the closure, not from its own frame, so the
        // closure must outlive the task it returns. The captured shared pointer keeps the wallet
        // alive while linkWith() runs.
        QuintarBridgeApi::WalletSign sign = [wallet](QString text) -> QCoro::Task<QString> {
            co_return wallet->signText(text);
        };
        auto linking = bridge->linkWith(wallet->address(), sign);
        moved = (co_await std::move(linking)).first;
        if (self)
            self->askSouls();
    } catch (const QuintarMoveError &e) {
        failure = std::make_exception_ptr(QuintarSpendError::of(e.code()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->_linking = false;
        Q_EMIT self->changed();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return moved;
}

// Links only an account that has a record and no wallet yet. Standard exceptions from the bridge
// are logged and end as false, so the caller learns that it failed but not why.
QCoro::Task<bool> QuintarV2::autoLink() {
    const std::optional<ChainQuintar> record = chain();
    if (!record || record->wallet || _linking)
        co_return false;
    QPointer<QuintarV2> self(this);
    const qint64 now = stelvane::Clock::instance().nowMs();
    if (QPointer<wallet::Wallet> w = _p.wallet) {
        try {
            auto loading = w->load();
            co_await std::move(loading);
        } catch (const std::exception &e) {
            stelvane::devLog(u"quintar", QStringLiteral("loading the wallet to link it: ") + stelvane::errorText(e));
        }
    }
    if (!self)
        co_return false;
    const std::shared_ptr<wallet::OwnWallet> wallet = own();
    if (!wallet)
        co_return false;
    // The record is read again because a wallet may have been linked during the load.
    const std::optional<ChainQuintar> again = chain();
    if (again && again->wallet)
        co_return false;
    const QString address = wallet->address();
    // With the last try at 0 ms, one at 599,999 ms is turned away and one at 600,000 ms goes
    // ahead. Only the last address is remembered, so a different wallet isn't held back.
    if (_autoLinkAddress == address && now - _autoLinkAt < kAutoLinkAgainMs)
        co_return false;
    // Set before the bridge is asked, so a failed try also starts the ten minutes.
    _autoLinkAddress = address;
    _autoLinkAt = now;
    const std::shared_ptr<QuintarBridgeApi> bridge = api();
    if (!bridge)
        co_return false;
    try {
        auto reading = bridge->v2();
        const std::optional<QuintarV2Info> info = co_await std::move(reading);
        if (!self)
            co_return false;
        // Kept for spend(), which then needn't read it again.
        _v2Info = info;
        if (!info)
            co_return false;
        auto linking = link();
        co_await std::move(linking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"quintar", QStringLiteral("linking the wallet by itself: ") + stelvane::errorText(e));
        co_return false;
    }
    co_return true;
}

namespace quintar_v2 {

// Buys a shop item through the bridge when v2 is on, else through the account itself. n matters
// only in the first case; me->buy() gets just the item.
QCoro::Task<QuintarSpent> buyWithQuintar(QPointer<QuintarV2> v2, QPointer<Me> me, QString item, qint64 n) {
    if (v2 && v2->on()) {
        auto buying = v2->buy(std::move(item), n);
        QuintarSpent spent = co_await std::move(buying);
        co_return spent;
    }
    if (!me)
        throw QuintarSpendError::of(QStringLiteral("off"));
    bool moving = false;
    try {
        auto buying = me->buy(item);
        co_await std::move(buying);
    } catch (const MeError &e) {
        // Only the code "chain" is handled here: the souls are asked for again and the caller gets
        // "moving". Other errors go on unchanged.
        if (e.code() != QStringLiteral("chain"))
            throw;
        moving = true;
    }
    if (moving) {
        if (me)
            me->askSouls();
        throw QuintarSpendError::of(QStringLiteral("moving"));
    }
    co_return QuintarSpent{QStringLiteral("done"), std::nullopt, std::nullopt};
}

} // namespace quintar_v2

} // namespace quorvel::quintar
