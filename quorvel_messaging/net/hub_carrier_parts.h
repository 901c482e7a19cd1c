#pragma once

// Pieces shared by the relay carrier's source files.

#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

namespace hub_detail {

// A pending answer: completed once, by a value or a carrier error.
template <typename T>
struct Waiter {
    stelvane::web::Latch latch;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    void complete(T v)
    {
        if (done)
            return;
        done = true;
        value = std::move(v);
        latch.wake();
    }
    void fail(const QString &sentence)
    {
        if (done)
            return;
        done = true;
        error = std::make_exception_ptr(CarrierError(sentence));
        latch.wake();
    }
};

template <typename T>
QCoro::Task<T> outcome(std::shared_ptr<Waiter<T>> waiter)
{
    auto waiting = waiter->latch.wait();
    co_await std::move(waiting);
    if (waiter->error)
        std::rethrow_exception(waiter->error);
    // A copy: several callers may wait on one answer, and co_return may move.
    T value = *waiter->value;
    co_return value;
}

// The answer, once it comes or fails; the time-out timer goes either way.
template <typename T>
QCoro::Task<T> outcomeThenDrop(std::shared_ptr<Waiter<T>> waiter, QPointer<stelvane::Timer> timer)
{
    std::exception_ptr error;
    std::optional<T> value;
    try {
        auto waiting = outcome(waiter);
        value = co_await std::move(waiting);
    } catch (...) {
        error = std::current_exception();
    }
    if (timer)
        timer->deleteLater();
    if (error)
        std::rethrow_exception(error);
    T answer = std::move(*value);
    co_return answer;
}

} // namespace hub_detail

struct HubCarrier::Probe {
    std::shared_ptr<hub_detail::Waiter<bool>> waiter = std::make_shared<hub_detail::Waiter<bool>>();
    bool room = false;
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

inline bool isTrue(const stelvane::Json &m, const char *key)
{
    auto it = m.find(key);
    return it != m.end() && it->is_boolean() && it->get<bool>();
}

inline std::optional<QString> textOf(const stelvane::Json &m, const char *key)
{
    auto it = m.find(key);
    if (it == m.end() || !it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

inline std::optional<qint64> integerOf(const stelvane::Json &m, const char *key)
{
    auto it = m.find(key);
    if (it == m.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

} // namespace hub_detail

} // namespace quorvel
