/*
 * Carries the account's hidden threads and messages from the relay to the phone. A pull fetches
 * the kept lists through Me, picks out the well-formed entries and passes them to a replaceable
 * hand function, which goes to the phone link by default.
 */
#include "quorvel_messaging/me/hidden_lists.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/json.h"

#include <QPointer>

using stelvane::Json;

namespace quorvel {

HiddenLists HiddenLists::of(const Json &kept) {
    HiddenLists out;
    if (!kept.is_object())
        return out;
    if (auto it = kept.find("threads"); it != kept.end() && it->is_object())
        for (auto t = it->begin(); t != it->end(); ++t)
            if (t.value().is_number_integer())
                out.threads.insert(stelvane::toQString(t.key()), t.value().get<qint64>());
    if (auto it = kept.find("msgs"); it != kept.end() && it->is_array())
        for (const Json &m : *it)
            if (m.is_string())
                out.msgs << stelvane::toQString(m.get<std::string>());
    return out;
}

namespace {

// Takes everything by value, because the coroutine can outlast its caller. A phone link that is
// gone counts as nothing handed over.
QCoro::Task<bool> handToPhone(QPointer<Sms> phone, QHash<QString, qint64> threads, QStringList msgs) {
    if (!phone)
        co_return false;
    auto adding = phone->addHiddenLists(std::move(threads), std::move(msgs));
    const bool added = co_await std::move(adding);
    co_return added;
}

} // namespace

KeptLists::KeptLists(Me &me) : _me(me) {
    // The function holds this object's address, so the object must not move while it is in use.
    hand = [this](QHash<QString, qint64> threads, QStringList msgs) {
        return handToPhone(_me.phone, std::move(threads), std::move(msgs));
    };
}

QCoro::Task<bool> KeptLists::pull() {
    QPointer<Me> alive(&_me);
    auto fetching = _me.kept();
    const std::optional<Json> kept = co_await std::move(fetching);
    // Set even when nothing was kept, but a fetch that throws skips it.
    if (alive)
        pulled = true;
    if (!alive || !kept || !hand)
        co_return false;
    HiddenLists lists = HiddenLists::of(*kept);
    if (lists.empty())
        co_return false;
    auto handing = hand(std::move(lists.threads), std::move(lists.msgs));
    const bool handed = co_await std::move(handing);
    co_return handed;
}

} // namespace quorvel
