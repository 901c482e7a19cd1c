#pragma once

// The SMS route: small envelopes as data texts to a peer's phone number,
// through the phone link. Every text counts against the user's plan, so the
// switchboard uses it only for sends that allow metered carriers.

#include "quorvel_messaging/net/carrier.h"

#include <QPointer>

#include <memory>

namespace quorvel {

// What the carrier needs of the phone: whether data texts can go now,
// sending one, and the data texts that come in (the phone link's are
// standalone/phone_net.h's PhoneSms).
class PhoneTexts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<bool> available() = 0;
    virtual QCoro::Task<void> send(QString address, QByteArray bytes) = 0;
    // Tells the texts that came before the network started as incoming, as
    // if they had just come; none by default.
    virtual QCoro::Task<void> replayEarly();

Q_SIGNALS:
    void incoming(const QString &address, const QByteArray &bytes);
};

class SmsCarrier : public Carrier {
    Q_OBJECT
public:
    // The port is shared: the carrier does not own it.
    explicit SmsCarrier(PhoneTexts *port, QObject *parent = nullptr);

    QString id() const override { return QStringLiteral("sms"); }
    QString name() const override { return QStringLiteral("SMS"); }
    QString about() const override;
    std::optional<QString> problem() const override { return _problem; }
    CarrierTraits traits() const override { return CarrierTraits::sms(); }

    // Listens to incoming texts (once), then looks.
    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    // Asks the phone whether data texts can go now and sets the state.
    QCoro::Task<void> look();
    bool reaches(const Peer &peer) const override;
    QCoro::Task<Handed> send(Peer peer, QByteArray bytes) override;

    // A phone number texts can go to: an optional leading plus, then digits,
    // spaces, parentheses, dots and dashes, with at least 7 digits.
    static bool isNumber(const std::optional<QString> &text);

private:
    QPointer<PhoneTexts> _port;
    std::optional<QString> _problem;
    QMetaObject::Connection _listening;
};

} // namespace quorvel
