#pragma once

// The members drawer's relay blocks: offers waiting for an answer, above the
// member groups, and the granted relays with their limits, below them.

#include "quorvel_messaging/circles/circle_relay_records.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_people.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QWidget;

namespace quorvel {

class Voice;

namespace circle_relays_ui {

// Decimal units of 1000: "0 B", "1.5 KB", "2 GB", "1 KB" for 1049.
QString relaySize(qint64 bytes);
// "{disk}", or "{disk}, up to {rate}/s" with the larger of the two rates.
QString relayLimitsLine(qint64 disk, qint64 up, qint64 down);

// The circle's relays as the circles service keeps them; of() fills it.
struct RelayRowsServices {
    std::function<bool(const Circle &)> mayGrant;
    std::function<std::vector<CircleRelayOffer>(const Circle &)> waiting;
    std::function<std::vector<CircleRelay>(const Circle &)> live;
    std::function<QCoro::Task<bool>(Circle, QString relay)> accept;
    std::function<QCoro::Task<bool>(Circle, QString relay)> withdraw;
    // The user's account id; none when signed out.
    std::function<QString()> me;
    // The circle's people.
    std::function<std::vector<CirclePerson>(const Circle &)> people;
    static RelayRowsServices of(QPointer<Circles> circles, QPointer<Voice> voice);
};

// "You", the person's name (isolated right to left), or "Someone".
QString hostName(const RelayRowsServices &s, const Circle &circle, const QString &id);

QList<QWidget *> circleRelayOffers(const RelayRowsServices &s, const Circle &circle);
QList<QWidget *> circleRelayRows(const RelayRowsServices &s, const Circle &circle);

} // namespace circle_relays_ui
} // namespace quorvel
