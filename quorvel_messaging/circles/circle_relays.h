/*
 * Declares the store of relay records and the calls by which members offer, accept, withdraw and
 * renew. Records arrive through take, directly or by way of heardIn and load, and are read back as
 * a standing by waiting, liveOf and statusIn. The circle passed in mainly names the seed: rights
 * are judged by the manifest held in Circles where there is one.
 */
#pragma once

// Relays that members lend to their circles: the offer, grant and
// withdrawal records of every circle, each relay's standing derived from
// them, and the answers to members who ask for the records.

#include "quorvel_messaging/circles/circle_relay_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Circle;
class CircleRoom;
class Circles;

// Derived from the record times by statusOf. An accepted relay returns to offered when its grant
// runs out.
enum class CircleRelayStatus { offered, accepted, declined, withdrawn };

// One accepted relay as liveOf reports it; host is the member who offered it, and grant is the
// signed record itself.
struct CircleRelay {
    QString relay, addr, host;
    qint64 disk = 0, up = 0, down = 0;
    stelvane::Json grant;
};

// What a member is willing to lend. Unless directWhenDown is set, offerRelay leaves the direct
// address out.
struct CircleRelayLimits {
    qint64 disk = 0, up = 0, down = 0;
    bool directWhenDown = false;
};

class CircleRelays : public QObject {
    Q_OBJECT
public:
    // A circle keeps at most this many relays, and one member may offer at
    // most this many of them; further offers are refused.
    static constexpr int mostRelaysEach = 64;
    static constexpr int mostOffersByOne = 8;
    // Counts records, not relays: 20 relays that hold all three kinds fill an answer. It bounds
    // what is sent and also what is read from others.
    static constexpr int mostInAnswer = 60;

    explicit CircleRelays(Circles *circles);

    QCoro::Task<bool> offerRelay(Circle circle, CircleRelayLimits limits, QString address, std::optional<QString> direct,
                                 QString relay);
    QCoro::Task<bool> accept(Circle circle, QString relay);
    QCoro::Task<bool> withdraw(Circle circle, QString relay);
    QCoro::Task<int> renew();
    bool mayGrant(const Circle &circle) const;
    std::vector<CircleRelayOffer> waiting(const Circle &circle) const;
    std::vector<CircleRelay> liveOf(const Circle &circle) const;
    std::optional<CircleRelayStatus> statusIn(const Circle &circle, const QString &relay) const;
    std::optional<CircleRelayOffer> offerOf(const Circle &circle, const QString &relay) const;
    // Counts relays, each once, however many of the three records it has.
    int recordsIn(const QString &seed) const;

    void heardIn(const Circle &circle, const stelvane::Json &message);
    void asked(const Circle &circle, CircleRoom *room, const QString &from);
    void load();
    void forget(const QString &seed);
    bool take(const Circle &circle, const stelvane::Json &wire);

Q_SIGNALS:
    void changed();

private:
    // The newest accepted record of each kind for one relay. Each may be missing, as they can
    // arrive in different order.
    struct Record {
        std::optional<CircleRelayOffer> offer;
        std::optional<CircleRelayGrant> grant;
        std::optional<CircleRelayWithdraw> withdrawal;
        bool empty() const { return !offer && !grant && !withdrawal; }
    };
    using Records = std::vector<std::pair<QString, Record>>; // insertion order

    QCoro::Task<bool> grantNow(Circle circle, QString relay, QString addr, std::optional<QString> direct, qint64 disk,
                               qint64 up, qint64 down);
    CircleRelayStatus statusOf(const Circle &circle, const Record &r) const;
    bool believe(const Circle &circle, const CircleRelayGrant &g) const;
    void noteChange(const Circle &circle, const QString &relay, const Record &r, std::optional<CircleRelayStatus> was);
    void changedNow();
    void keep();
    const Circle *held(const Circle &circle) const;
    const Record *recordOf(const QString &seed, const QString &relay) const;
    std::vector<stelvane::Json> wiresOf(const QString &seed) const;
    qint64 now() const;

    QPointer<Circles> _circles;
    std::map<QString, Records> _records;
    // Answers still waiting, keyed by circle seed and asker, at most one for each pair.
    std::map<QString, stelvane::Timer *> _answerTimers;
};

} // namespace quorvel
