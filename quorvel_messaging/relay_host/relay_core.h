#pragma once

// One run of the hosted relay as it lives on the relay's thread: the relay
// core and its parts, the local-network door and its HTTP server, and the
// in-memory links attached to it. Made, used and dropped on that thread only;
// what the app's side learns of it comes back as value records.

#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/public_share.h"
#include "quorvel_messaging/relay_host/relay_stats.h"
#include "quorvel_messaging/relay_host/relay_turn.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::web {
class HttpExchange;
class HttpServer;
} // namespace stelvane::web

namespace quorvel::relay {
class CircleStore;
class Hub;
struct RelayPlace;
namespace fed {
class PublicStore;
}
} // namespace quorvel::relay

namespace quorvel::relay_host {

class LanDoor;
class MemoryPair;
struct RelayBuild;

// What a start is made from, read on the app's side.
struct CorePlan {
    std::optional<QString> folder;
    std::optional<HostLimits> limits;
    std::vector<std::pair<QString, QSet<QString>>> circles;
    QString via;
    QStringList helpers;
    QString pass;
    std::optional<QString> placeCity;
    double placeLat = 0, placeLon = 0;
    bool sharePublic = false;
    // The TURN server started beside the relay; none: the relay gives none.
    std::optional<TurnPlan> turn;
    // Manage requests addressed to this relay; called on the relay's thread.
    std::function<std::optional<nlohmann::ordered_json>(const nlohmann::ordered_json &message)> directory;
};

// What a start made.
struct CoreMade {
    QString id;
    qint64 heldBudget = 0;
    qint64 keptBudget = 0;
    bool heldOnDisk = false;
    bool hasTraffic = false;
    relay::Hub *hub = nullptr;
    relay::fed::PublicStore *publicStore = nullptr;
    relay::CircleStore *circleStore = nullptr; // with limits and a data folder
    std::optional<TurnSeen> turn; // none: no TURN server runs beside it
};

// A look at the running relay: its statistics without what the limits add.
struct CoreReading {
    int connections = 0;
    ViaLink via;
    PublicShareView share;
    bool metered = false; // statistics below come from a traffic counter
    RelayStats stats;
    QString month;
    bool capped = false;
    bool diskLow = false;
};

// The local-network door once opened: the problem when it could not be,
// in the words table's English with {places}, and what goes in them.
struct CoreDoor {
    std::optional<QString> problem;
    QList<std::pair<QString, QString>> problemValues;
    quint16 port = 0;
    LanDoor *door = nullptr;
};

class RelayCore : public QObject {
    Q_OBJECT
public:
    RelayCore();
    ~RelayCore() override;

    // Builds and starts the relay; throws with the reason when it can't.
    QCoro::Task<void> start(CorePlan plan);
    const CoreMade &made() const { return _made; }
    // Stops the door, the links and the relay, in that order.
    void stop();

    // The count of connections, the link to the network and the public
    // share; read() adds the statistics.
    CoreReading glance() const;
    CoreReading read();
    void setLimits(const HostLimits &limits);
    void setCircles(std::vector<std::pair<QString, QSet<QString>>> circles);

    // The door on port (0: any free one) at bind; the local-network
    // addresses it is reached under.
    CoreDoor openDoor(int port, const QHostAddress &bind, const QStringList &addresses);
    void closeDoor();
    // The door's addresses changed: arrivals on them are let in and the
    // relay answers to their names.
    void setAddresses(const QStringList &addresses);

    // Attaches the relay's end of an in-memory link.
    void attach(const std::shared_ptr<MemoryPair> &pair);

    // The names the relay answers to on a door at port: loopback and addresses.
    static QStringList hostsOf(const QStringList &addresses, quint16 port);

private:
    void _serveDoor(stelvane::web::HttpExchange *exchange);

    std::unique_ptr<RelayBuild> _build;
    CoreMade _made;
    std::unique_ptr<stelvane::web::HttpServer> _server;
    std::unique_ptr<LanDoor> _door;
    QSet<QString> _lanSet;
    std::vector<std::weak_ptr<MemoryPair>> _pairs;
};

} // namespace quorvel::relay_host
