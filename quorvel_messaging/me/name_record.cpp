// The profile's side of the on-chain name record: the claim's state, the
// authorisations it signs, and the chain's word on looked-up names.

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

namespace {

constexpr qint64 kPollMs = 30000;
constexpr int kMostPolls = 20;
constexpr qint64 kSaidFreshMs = 600000;

// _toChain indexes chain and k on a const Json once this holds, and a const index needs the key to
// exist. k must be 64 characters, the hex of 32 bytes. The contract is compared in lower case
// because hex addresses are also written in mixed case.
bool chainFits(const Json &name) {
    auto chain = name.find("chain");
    auto k = name.find("k");
    if (chain == name.end() || !chain->is_object() || k == name.end() || !k->is_string() ||
        k->get<std::string>().size() != 64)
        return false;
    auto contract = chain->find("contract");
    auto id = chain->find("chainId");
    return contract != chain->end() && contract->is_string() &&
           toQString(contract->get<std::string>()).toLower() == NameChain::contract().toLower() &&
           id != chain->end() && id->is_number_integer() && id->get<qint64>() == NameChain::kChainId;
}

// A missing key or a value that isn't a boolean counts as false, so 1 or "true" in the answer sets
// nothing.
bool flag(const Json &m, const char *key) {
    auto it = m.find(key);
    return it != m.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

std::optional<QString> Me::ownChain() const {
    if (NameChain::contract().isEmpty() || !username() || !_store)
        return std::nullopt;
    const QString s = _store->choice(QStringLiteral("me_name_chain"), QString());
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

std::optional<NameOnChain> Me::chainSaid(const QString &handle) const {
    // Handles are tidied before the look-up, so an entry is found only if it was stored under the
    // tidied form.
    const auto it = _chainSaid.find(me::tidyHandle(handle));
    if (it == _chainSaid.end())
        return std::nullopt;
    return it->second;
}

void Me::_setChain(const QString &state) {
    // The watch is set before the early return: a sending state already in the store still needs
    // its timer, though nothing is written or signalled for it.
    _watchChain(state == u"sending");
    if (!_store || _store->choice(QStringLiteral("me_name_chain"), QString()) == state)
        return;
    _store->set(QStringLiteral("me_name_chain"), state);
    Q_EMIT changed();
}

void Me::_watchChain(bool on) {
    if (!on) {
        // deleteLater, because the timer's own timeout handler can be what calls this. The pointer
        // is cleared at once, or the check below would take the dying timer for a live one and
        // start no new one.
        if (_chainTimer)
            _chainTimer->deleteLater();
        _chainTimer.clear();
        return;
    }
    // A running watch keeps its count; each sending answer comes through here again and would
    // otherwise set it back to zero.
    if (_chainTimer)
        return;
    _chainPolls = 0;
    _chainTimer = stelvane::Clock::instance().createTimer(this);
    connect(_chainTimer.data(), &stelvane::Timer::timeout, this, [this] {
        if (++_chainPolls >= kMostPolls)
            _watchChain(false);
        // The tick passes send as false, so it signs nothing. Dropping a QCoro task doesn't stop
        // its coroutine, which is why _toChain guards itself with a QPointer.
        auto t = _toChain(false);
        Q_UNUSED(t);
    });
    _chainTimer->start(kPollMs);
}

// Turns the relay's answer into one stored state, taking the first case that holds: on, pending,
// not ready, ready. Me can be destroyed during a co_await, so self is checked after each one
// before a member is touched. An exception leaves the stored state as it was.
QCoro::Task<void> Me::_toChain(bool send) {
    QPointer<Me> self(this);
    if (NameChain::contract().isEmpty() || !_hub || !_hub->signer())
        co_return;
    try {
        const auto signer = _hub->signer();
        auto asking = _askName();
        const Json name = co_await std::move(asking);
        if (!self || !chainFits(name))
            co_return;
        const Json &chain = name["chain"];
        if (flag(chain, "on")) {
            _setChain(QStringLiteral("on"));
            co_return;
        }
        if (flag(chain, "pending")) {
            _setChain(QStringLiteral("sending"));
            co_return;
        }
        if (!flag(chain, "ready")) {
            _setChain(flag(chain, "other") ? QStringLiteral("failed") : QStringLiteral("waiting"));
            co_return;
        }
        if (!send) {
            _setChain(QStringLiteral("failed"));
            co_return;
        }
        auto nonce = chain.find("nonce");
        if (nonce == chain.end() || !nonce->is_number_integer())
            co_return;
        // Seconds, one hour ahead: 1700000000000 ms gives 1700003600. The same number goes into
        // the signed bytes and the claim, since the signature covers it.
        const qint64 deadline = stelvane::Clock::instance().nowMs() / 1000 + 3600;
        const QByteArray bytes =
            NameChain::signedBytes(NameChain::kChainId, deadline, signer->publicKey(),
                                   stelvane::crypto::NetCrypto::unhex(toQString(name["k"].get<std::string>())),
                                   nonce->get<quint64>(), 1);
        auto signing = signer->sign(bytes);
        const QByteArray sig = co_await std::move(signing);
        if (!self)
            co_return;
        auto claiming = _ask(Json{{"dir", "name-chain"}, {"op", "claim"}, {"deadline", deadline},
                                  {"sig", sig.toBase64().toStdString()}},
                             QStringLiteral("name-chain"));
        const Json reply = co_await std::move(claiming);
        if (!self)
            co_return;
        if (flag(reply, "ok"))
            _setChain(QStringLiteral("sending"));
        else if (stelvane::jsonString(reply, "err") == u"too-new")
            _setChain(QStringLiteral("waiting"));
        else
            _setChain(QStringLiteral("failed"));
    } catch (const std::exception &e) {
        stelvane::devLog(u"me", QStringLiteral("the on-chain name check ended: ") + QString::fromUtf8(e.what()));
    }
}

// Gives the caller the deadline and signature for a release, signed with op 2 where the claim uses
// 1. A name that isn't on chain gives none. Nothing is caught here, so a failure in asking or
// signing reaches the caller.
QCoro::Task<std::optional<Json>> Me::_chainRelease() {
    if (NameChain::contract().isEmpty() || !_hub || !_hub->signer())
        co_return std::nullopt;
    const auto signer = _hub->signer();
    auto asking = _askName();
    const Json name = co_await std::move(asking);
    auto chain = name.find("chain");
    auto k = name.find("k");
    if (chain == name.end() || !chain->is_object() || !flag(*chain, "on") || !chain->contains("nonce") ||
        !(*chain)["nonce"].is_number_integer() || k == name.end() || !k->is_string() ||
        k->get<std::string>().size() != 64)
        co_return std::nullopt;
    const qint64 deadline = stelvane::Clock::instance().nowMs() / 1000 + 3600;
    const QByteArray bytes = NameChain::signedBytes(NameChain::kChainId, deadline, signer->publicKey(),
                                                    stelvane::crypto::NetCrypto::unhex(toQString(k->get<std::string>())),
                                                    (*chain)["nonce"].get<quint64>(), 2);
    auto signing = signer->sign(bytes);
    const QByteArray sig = co_await std::move(signing);
    co_return Json{{"deadline", deadline}, {"sig", sig.toBase64().toStdString()}};
}

} // namespace quorvel
