#pragma once

// The user's own relays lent to the circles chosen for each: offered with
// limits shared out by weight, withdrawn where no longer chosen, granted at
// once where the user may sign, and handed the grants in force for them.

#include "quorvel_messaging/circles/circle_relay_records.h"
#include "quorvel_messaging/circles/circle_relays.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

namespace quorvel {

class Circles;

// The limits the user set for a relay.
struct HostLimits {
    qint64 disk = 0, up = 0, down = 0;
    bool directWhenDown = false;
    bool isPublic = false;
    std::map<QString, qint64> shares; // room hash or "public" -> weight
    qint64 weightOf(const QString &key) const {
        auto it = shares.find(key);
        return it == shares.end() ? 1 : it->second;
    }
};

enum class HostCircleState { chosen, waiting, accepted, declined };

// A relay the user runs, hosted here or managed remotely, as the hosting
// side presents it.
class ManagedRelay {
public:
    virtual ~ManagedRelay() = default;
    virtual std::optional<QString> relayId() const = 0;
    virtual std::optional<QString> via() const = 0;
    virtual std::optional<HostLimits> limits() const = 0;
    // Room hashes of the circles the user lends it to.
    virtual QSet<QString> circlesChosen() const = 0;
    virtual QCoro::Task<void> setGrants(std::vector<stelvane::Json> grants) = 0;
};

class RelayOffers : public QObject {
    Q_OBJECT
public:
    explicit RelayOffers(Circles *circles, QObject *parent = nullptr);
    // The circles' own offers, made on first use as their child.
    static RelayOffers &of(Circles &circles);

    HostCircleState stateOf(const ManagedRelay &relay, const QString &roomHash) const;
    static std::optional<QuorvelRelayAddress> addressOf(const ManagedRelay &relay);
    static CircleRelayLimits limitsFor(const ManagedRelay &relay, const QString &roomHash);
    QCoro::Task<int> sync(ManagedRelay *relay);

private:
    QCoro::Task<int> syncNow(ManagedRelay *relay);
    // One relay however many views of it ask: by its relay id, when it has one.
    static QString keyOf(const ManagedRelay &relay);

    QPointer<Circles> _circles;
    QSet<QString> _running;
    QSet<QString> _again;
};

} // namespace quorvel
