/*
 * Holds small pieces for talking to a relay: waiters that turn a failed answer into a
 * CarrierError, state records for a probe and a mark, and readers that take typed fields out of a
 * JSON message.
 */
#pragma once

// Pieces shared by the relay carrier's source files.

#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

namespace hub_detail {

// A pending answer from the relay; a failure is a carrier error.
template <typename T>
struct Waiter : stelvane::Pending<T> {
    void fail(const QString &sentence) { stelvane::Pending<T>::fail(std::make_exception_ptr(CarrierError(sentence))); }
};

template <typename T>
QCoro::Task<T> outcome(std::shared_ptr<Waiter<T>> waiter)
{
    return stelvane::outcome<T>(std::move(waiter));
}

template <typename T>
QCoro::Task<T> outcomeThenDrop(std::shared_ptr<Waiter<T>> waiter, QPointer<stelvane::Timer> timer)
{
    return stelvane::outcomeThenDrop<T>(std::move(waiter), std::move(timer));
}

} // namespace hub_detail

struct HubCarrier::Probe {
    std::shared_ptr<hub_detail::Waiter<bool>> waiter = std::make_shared<hub_detail::Waiter<bool>>();
    bool room = false;
    // Both pointers read null once the timer or the link is deleted elsewhere; this record keeps
    // neither alive.
    QPointer<stelvane::Timer> timer;
    QPointer<HubLink> link;
};

struct HubCarrier::Mark {
    QPointer<stelvane::Timer> again;
    qint64 at = 0;
    QString room;
    QPointer<HubLink> link;
};

namespace hub_detail {

inline bool isTrue(const stelvane::Json &m, const char *key) { return stelvane::jsonBool(m, key); }
inline std::optional<QString> textOf(const stelvane::Json &m, const char *key) { return stelvane::jsonText(m, key); }

inline std::optional<qint64> integerOf(const stelvane::Json &m, const char *key)
{
    auto it = m.find(key);
    // A missing key, a string such as "7" or a fraction such as 7.5 gives nullopt, so get() is
    // reached with integers alone and nothing is converted silently.
    if (it == m.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

} // namespace hub_detail

} // namespace quorvel
