/*
 * Carries envelopes over a PhoneTexts port and turns its incoming texts into arrived signals.
 * start connects to the port, then look asks it whether texts can go and sets the state that
 * reaches depends on. The port is held by a QPointer, so its destruction shows up as null here.
 */
#include "quorvel_messaging/net/sms_carrier.h"

#include "stelvane_base/dev_log.h"

#include <QRegularExpression>

namespace quorvel {

QCoro::Task<void> PhoneTexts::replayEarly()
{
    co_return;
}

SmsCarrier::SmsCarrier(PhoneTexts *port, QObject *parent) : Carrier(parent), _port(port) {}

QString SmsCarrier::about() const
{
    return QStringLiteral("As data texts over the phone network. Needs no internet and reaches a phone whose app is "
                          "closed. Each one counts as a text on your plan, so only small things that matter go this "
                          "way.");
}

bool SmsCarrier::isNumber(const std::optional<QString> &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9 ().\\-]+\\z"));
    // A missing number becomes an empty text, which the pattern refuses.
    const QString number = text.value_or(QString()).trimmed();
    if (!shape.match(number).hasMatch())
        return false;
    int digits = 0;
    for (QChar c : number)
        digits += c >= u'0' && c <= u'9';
    // "(12) 34-567" has seven digits and passes; "12-34-56" has six and fails.
    return digits >= 7;
}

QCoro::Task<void> SmsCarrier::start()
{
    // Testing the connection keeps a second start from connecting twice and reporting each text
    // twice.
    if (_port && !_listening) {
        _listening = connect(_port, &PhoneTexts::incoming, this, [this](const QString &address, const QByteArray &bytes) {
            Arrived a;
            a.via = id();
            a.bytes = bytes;
            a.address = address;
            Q_EMIT arrived(a);
        });
    }
    auto t = look();
    co_await std::move(t);
}

QCoro::Task<void> SmsCarrier::look()
{
    QPointer<SmsCarrier> self(this);
    bool can = false;
    if (QPointer<PhoneTexts> port = _port) {
        try {
            auto asking = port->available();
            // If the question throws, can stays false and the carrier goes down.
            can = co_await std::move(asking);
        } catch (const std::exception &e) {
            stelvane::devLog(u"sms", QStringLiteral("the phone did not say whether data texts can go: %1")
                                         .arg(stelvane::errorText(e)));
        }
    }
    // The carrier may have been destroyed while the phone was answering.
    if (!self)
        co_return;
    if (can) {
        _problem.reset();
        setState(CarrierState::up);
    } else {
        _problem = QStringLiteral("This phone cannot send data texts now: no SIM, or SMS is not allowed for this app");
        setState(CarrierState::down);
    }
}

QCoro::Task<void> SmsCarrier::stop()
{
    QObject::disconnect(_listening);
    // Reset so that a later start connects again.
    _listening = {};
    setState(CarrierState::off);
    co_return;
}

bool SmsCarrier::reaches(const Peer &peer) const
{
    return state() == CarrierState::up && isNumber(peer.address);
}

QCoro::Task<Handed> SmsCarrier::send(Peer peer, QByteArray bytes)
{
    // This also ensures that peer.address holds a value before it is dereferenced below.
    if (!isNumber(peer.address))
        throw CarrierError(QStringLiteral("no number is known for them"));
    if (bytes.size() > traits().maxBytes)
        throw CarrierError(QStringLiteral("too long for a text"));
    QPointer<PhoneTexts> port = _port;
    if (!port)
        throw CarrierError(QStringLiteral("the text could not be sent: the phone link is gone"));
    // Failures of the port leave as CarrierError, the same type as the refusals above.
    std::optional<QString> failure;
    try {
        auto sending = port->send(*peer.address, bytes);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
    }
    if (failure)
        throw CarrierError(QStringLiteral("the text could not be sent: ") + *failure);
    // Reached when the port's send ended without an error; it does not show that the text was
    // delivered.
    co_return Handed::passed;
}

} // namespace quorvel
