/*
 * Stands in for a real carrier in tests. The send methods all end in hand, which notes the call,
 * then fails or passes the bytes on to a far carrier through a zero timer, where arrive emits them
 * as a real arrival would. Tests steer it by setting the public fields before a send and read back
 * what was sent. A small peer book backed by a map goes with it.
 */
#pragma once

#include "quorvel_messaging/net/carrier.h"
#include "quorvel_messaging/net/switchboard.h"

#include <QMap>
#include <QPointer>
#include <QTimer>

namespace quorvel::testing {

// A carrier that records what it is given and, when wired to a far
// carrier, delivers it there on the next turn of the event loop.
class FakeCarrier : public Carrier {
public:
    struct Sent {
        QString peer;
        QByteArray bytes;
        QString how; // "send", "quiet", "linked", "on"
    };

    FakeCarrier(QString id, CarrierTraits traits, QString me, QObject *parent = nullptr)
        : Carrier(parent), _id(std::move(id)), _traits(traits), _me(std::move(me))
    {
    }

    QString id() const override { return _id; }
    QString name() const override { return _id; }
    CarrierTraits traits() const override { return _traits; }
    QCoro::Task<void> start() override
    {
        ++starts;
        setState(CarrierState::up);
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        setState(CarrierState::off);
        co_return;
    }
    bool reaches(const Peer &) const override { return reach; }
    // Neither the state nor reach, link or quietKind is looked at when sending, so a test sees
    // each call the switchboard makes, even one on a carrier that is down.
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override { return hand(peer, bytes, QStringLiteral("send")); }
    bool hasQuiet() const override { return quietKind; }
    QCoro::Task<Handed> sendQuiet(Peer peer, QByteArray bytes) override
    {
        return hand(peer, bytes, QStringLiteral("quiet"));
    }
    bool isLinkCarrier() const override { return linkKind; }
    bool linked(const Peer &) const override { return link; }
    QCoro::Task<Handed> sendLinked(Peer peer, QByteArray bytes) override
    {
        return hand(peer, bytes, QStringLiteral("linked"));
    }
    QCoro::Task<Handed> sendOn(Peer peer, std::shared_ptr<CarrierLink>, QByteArray bytes) override
    {
        return hand(peer, bytes, QStringLiteral("on"));
    }

    void up() { setState(CarrierState::up); }
    void down() { setState(CarrierState::down); }
    // Emits an arrival as if it came in on this carrier.
    void arrive(const QByteArray &bytes, std::optional<QString> from = std::nullopt,
                std::optional<QString> address = std::nullopt)
    {
        Arrived a;
        a.via = _id;
        a.bytes = bytes;
        a.from = std::move(from);
        a.address = std::move(address);
        Q_EMIT arrived(a);
    }

    // Failed sends are listed too, since hand notes the call before it throws.
    QList<Sent> sent;
    QPointer<FakeCarrier> far; // where sends are delivered
    Handed handed = Handed::passed;
    QString failWith;
    bool reach = true;
    bool quietKind = false;
    bool linkKind = false;
    bool link = false;
    bool vouch = true; // deliveries carry the sender as vouched
    int starts = 0;
    int stops = 0;

private:
    QCoro::Task<Handed> hand(Peer peer, QByteArray bytes, QString how)
    {
        sent.push_back({peer.id, bytes, how});
        // Thrown inside a coroutine, so the caller meets the error when it awaits the task, not at
        // the call itself.
        if (!failWith.isEmpty())
            throw CarrierError(failWith);
        if (far) {
            // Copied out because the timer runs after this call, when this carrier may be gone or
            // vouch changed. The far carrier is the timer's context, so if it is destroyed first
            // nothing is delivered.
            QPointer<FakeCarrier> to = far;
            const bool vouched = vouch;
            const QString me = _me;
            QTimer::singleShot(0, to, [to, bytes, vouched, me] {
                if (to)
                    to->arrive(bytes, vouched ? std::optional<QString>(me) : std::nullopt);
            });
        }
        co_return handed;
    }

    QString _id;
    CarrierTraits _traits;
    QString _me;
};

// Looks peers up by the map's key, not by the id inside the Peer, so a test must insert each under
// its own id. What it gives back is a copy.
class MapPeers : public PeerBook {
public:
    std::optional<Peer> byId(const QString &id) const override
    {
        auto it = peers.find(id);
        if (it == peers.end())
            return std::nullopt;
        return *it;
    }
    QMap<QString, Peer> peers;
};

} // namespace quorvel::testing
