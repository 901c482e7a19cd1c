#pragma once

// The LoRa route around its carrier: the board the user named (setting
// lora_host), a new carrier whenever another board is named, the friends
// heard by radio, and the greetings sent when the carrier comes up, so that
// friends' devices learn this device's radio node.

#include "quorvel_messaging/net/carrier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <vector>

namespace quorvel {

class ChoiceStore;
class LoraCarrier;
class Net;

class LoraRoute : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostGreeted = 12;
    static constexpr qint64 kGreetingGapMs = 2000;

    LoraRoute(Net *net, ChoiceStore *state, QObject *parent = nullptr);
    ~LoraRoute() override;

    // The board's place as typed, "" for none.
    QString board() const;
    // False, changing nothing, for a place no board can be reached at.
    QCoro::Task<bool> setBoard(QString place);
    // The carrier registered under "lora", or none.
    LoraCarrier *carrier() const;
    // Known peers heard by radio, least recently heard first.
    std::vector<Peer> friends() const;
    bool looking() const { return _looking; }

    // At start-up, once the switchboard is made: the carrier for the board
    // named, added to the switchboard (started by the network's apply).
    void attach();
    // The network shuts down: the carrier stays with the switchboard.
    void detach();

Q_SIGNALS:
    void changed();

private:
    LoraCarrier *makeCarrier(const QString &place);
    void watch(LoraCarrier *lora);
    QCoro::Task<void> lookOnLora(QPointer<LoraCarrier> lora);
    QCoro::Task<void> greet(QPointer<LoraCarrier> lora);

    QPointer<Net> _net;
    QPointer<ChoiceStore> _state;
    QMetaObject::Connection _accepted;
    bool _looking = false;
};

} // namespace quorvel
