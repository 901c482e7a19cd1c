#pragma once

// The carrier interface: one way of reaching devices (relay server, local
// network, SMS, LoRa, the own-devices routes), and the values that carriers
// and the switchboard exchange.

#include "quorvel_messaging/net/envelope.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace quorvel {

// A carrier's send failed. The sentence is a short lower-case phrase
// ("not in that room", "too long for the local network").
class CarrierError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

enum class CarrierState { off, connecting, up, down };

// The outcome of one carrier send: handed on towards the recipient now, or
// kept by the far end for a recipient who is away.
enum class Handed { passed, held };

QString stateName(CarrierState state);

// Fixed traits of a carrier class.
struct CarrierTraits {
    int maxBytes = 61440;    // largest packet part it takes
    int maxParts = 1;        // most parts one packet may be split into
    bool metered = false;    // each use costs the user
    bool awaitsAck = true;   // senders wait for the acknowledgement before later carriers
    bool lastResort = false; // reaches a phone wherever it is
    qint64 timeoutMs = 4000; // how long a sender waits for the acknowledgement
    bool onlyNamed = false;  // used only when a send names it

    // Only large carriers get forward-secret packets and pass packets on.
    bool large() const { return maxBytes > 512; }
    // May a packet of n bytes go on this carrier, whole or in parts?
    bool fits(qsizetype n) const;

    static CarrierTraits hub() { return {61440, 1, false, true, false, 4000, false}; }
    static CarrierTraits lan() { return {61440, 1, false, true, false, 4000, false}; }
    static CarrierTraits sms() { return {133, 6, true, false, true, 4000, false}; }
    static CarrierTraits lora() { return {200, 6, false, false, false, 4000, false}; }
    static CarrierTraits own() { return {61440, 1, false, false, false, 4000, true}; }
};

// An account the network can reach.
struct Peer {
    QString id;                     // 32 lower-case hex digits
    std::optional<QByteArray> key;  // the key that seals to it
    std::optional<QString> address; // phone number or contact address
    std::optional<QString> name;

    bool hasKey() const { return key.has_value() && !key->isEmpty(); }
    QString toString() const;
};

// An open two-way link of a link carrier; arrivals name the link they came by.
class CarrierLink {
public:
    virtual ~CarrierLink() = default;
};

// Bytes that came in on a carrier, with what the carrier vouches for.
struct Arrived {
    QString via; // carrier id
    QByteArray bytes;
    std::shared_ptr<CarrierLink> link;
    std::optional<QString> from;    // sender id as the carrier vouches for it
    std::optional<QString> address; // sender's address on the carrier
    std::optional<QString> device;  // the sending device, when named
};

// An envelope handed up by the switchboard.
struct Received {
    Peer peer;
    Envelope envelope;
    QString via;
    bool sealed = true;
    Arrived arrived;
};

// Which carriers last carried something to and from a peer.
struct RouteUse {
    std::optional<QString> sentBy{};
    std::optional<qint64> sentAt{};
    std::optional<QString> cameBy{};
    std::optional<qint64> cameAt{};

    std::optional<qint64> last() const;
};

// One way of reaching devices, registered with the switchboard by id.
// Carriers live on the UI thread; sends fail by throwing CarrierError.
class Carrier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Carrier() override = default;

    virtual QString id() const = 0;   // "hub", "lan", "sms", "lora", "own", "own-live"
    virtual QString name() const = 0; // shown for the route, e.g. "Relay server"
    virtual QString about() const { return {}; }
    virtual std::optional<QString> problem() const { return std::nullopt; }
    virtual CarrierTraits traits() const = 0;

    CarrierState state() const { return _state; }

    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual bool reaches(const Peer &peer) const = 0;
    // Hands one packet part to the carrier for the peer.
    virtual QCoro::Task<Handed> send(Peer peer, QByteArray bytes) = 0;

    // Carriers with a quiet form (the relay server, the own-devices routes)
    // answer true and override sendQuiet.
    virtual bool hasQuiet() const { return false; }
    virtual QCoro::Task<Handed> sendQuiet(Peer peer, QByteArray bytes);

    // Link carriers keep open two-way links to devices and override these.
    virtual bool isLinkCarrier() const { return false; }
    virtual bool linked(const Peer &) const { return false; }
    virtual bool linkedToSomeone() const { return false; }
    // Send only over an already open link, never dial.
    virtual QCoro::Task<Handed> sendLinked(Peer peer, QByteArray bytes);
    // Send over the link an arrival came by when it is still open and the
    // peer's, else as sendLinked.
    virtual QCoro::Task<Handed> sendOn(Peer peer, std::shared_ptr<CarrierLink> link, QByteArray bytes);

Q_SIGNALS:
    void stateChanged(quorvel::CarrierState state);
    void arrived(const quorvel::Arrived &arrival);

protected:
    // Sets the state and tells listeners when it changed.
    void setState(CarrierState state);

private:
    CarrierState _state = CarrierState::off;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::Arrived)
Q_DECLARE_METATYPE(quorvel::CarrierState)
