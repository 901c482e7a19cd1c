/*
 * Shared behaviour of the carriers: size arithmetic, fallbacks for the optional ways of sending,
 * and the state change signal. The fallbacks chain: sendOn ignores its link and goes to
 * sendLinked, which refuses unless overridden, while sendQuiet becomes a plain send.
 */
#include "quorvel_messaging/net/carrier.h"

#include <algorithm>

namespace quorvel {

QString stateName(CarrierState state)
{
    switch (state) {
    case CarrierState::off: return QStringLiteral("off");
    case CarrierState::connecting: return QStringLiteral("connecting");
    case CarrierState::up: return QStringLiteral("up");
    case CarrierState::down: return QStringLiteral("down");
    }
    return QStringLiteral("off");
}

bool CarrierTraits::fits(qsizetype n) const
{
    if (n <= maxBytes)
        return true;
    if (maxParts < 2)
        return false;
    // 17: the packet's flags and sender; 23: the head of each part.
    return qint64(maxBytes - 23) * maxParts >= qint64(n) - 17;
}

QString Peer::toString() const
{
    QString text = QStringLiteral("Peer(") + id.left(6);
    if (name && !name->isEmpty())
        text += QLatin1Char(' ') + *name;
    return text + QLatin1Char(')');
}

std::optional<qint64> RouteUse::last() const
{
    if (sentAt && cameAt)
        return std::max(*sentAt, *cameAt);
    if (sentAt)
        return sentAt;
    return cameAt;
}

QCoro::Task<Handed> Carrier::sendQuiet(Peer peer, QByteArray bytes)
{
    auto t = send(std::move(peer), std::move(bytes));
    co_return co_await std::move(t);
}

QCoro::Task<Handed> Carrier::sendLinked(Peer, QByteArray)
{
    throw CarrierError(QStringLiteral("no link to them is open"));
    // Never reached, but it makes this a coroutine, so the error surfaces when the task is
    // awaited.
    co_return Handed::passed;
}

QCoro::Task<Handed> Carrier::sendOn(Peer peer, std::shared_ptr<CarrierLink>, QByteArray bytes)
{
    auto t = sendLinked(std::move(peer), std::move(bytes));
    co_return co_await std::move(t);
}

void Carrier::setState(CarrierState state)
{
    if (state == _state)
        return;
    // Set before the signal, so listeners calling state() see the new value.
    _state = state;
    Q_EMIT stateChanged(state);
}

} // namespace quorvel
