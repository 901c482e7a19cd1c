#pragma once

// The LoRa route as a carrier: small packets by radio through a Meshtastic
// board on the network (the radio itself is stelvane_routes' LoraRadio).

#include "quorvel_messaging/net/carrier.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace stelvane::routes {
class LoraRadio;
class MeshLink;
} // namespace stelvane::routes

namespace quorvel {

class LoraCarrier : public Carrier {
    Q_OBJECT
public:
    explicit LoraCarrier(std::unique_ptr<stelvane::routes::MeshLink> link, QObject *parent = nullptr);
    ~LoraCarrier() override;

    QString id() const override { return QStringLiteral("lora"); }
    QString name() const override { return QStringLiteral("LoRa"); }
    QString about() const override;
    std::optional<QString> problem() const override;
    CarrierTraits traits() const override { return CarrierTraits::lora(); }

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    // Up, and the peer has a key: an unheard device is reached by broadcast.
    bool reaches(const Peer &peer) const override;
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override;

    stelvane::routes::LoraRadio *radio() const { return _radio; }
    // Device ids heard by radio, least recently first.
    QStringList heardFrom() const;
    int heardCount() const;
    // The switchboard handed up an envelope: a sealed one that came by this
    // carrier ties its sender to the radio node it came from.
    void accepted(const Received &received);

Q_SIGNALS:
    void heardChanged(int count);

private:
    stelvane::routes::LoraRadio *_radio = nullptr; // a child
};

} // namespace quorvel
