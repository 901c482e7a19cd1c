#pragma once

// What the hosting screens ask of a relay they manage, whether it runs in
// this app or on another device.

#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/hosting_records.h"
#include "quorvel_messaging/relay_host/relay_activity.h"
#include "quorvel_messaging/relay_host/relay_stats.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace quorvel::relay_host {

enum class HostState { off, starting, up, failed };
QString hostStateName(HostState state);
std::optional<HostState> hostStateNamed(const QString &name);

enum class ViaKind { off, linking, stays, linkedOnly, refused, down };
QString viaKindName(ViaKind kind);
std::optional<ViaKind> viaKindNamed(const QString &name);

// How a relay stands with the public relay it stays linked to.
struct ViaLink {
    ViaKind kind = ViaKind::off;
    std::optional<QString> reason;
    std::optional<QDateTime> until;
    bool operator==(const ViaLink &) const = default;
};

class ManagedRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool on() const = 0;
    virtual QCoro::Task<void> setOn(bool on) = 0;
    virtual HostState state() const = 0;
    virtual std::optional<QString> problem() const = 0;
    // Set up once it has limits (or hosting is on).
    virtual bool setUp() const = 0;
    virtual bool phone() const = 0;
    // The latest snapshot; statsChanged() tells of each new one.
    virtual const RelayStats &stats() const = 0;
    virtual const std::optional<HostLimits> &limits() const = 0;
    virtual QCoro::Task<std::optional<HostLimits>> loadLimits() = 0;
    // None when kept, else the problem sentence.
    virtual QCoro::Task<std::optional<QString>> setLimits(HostLimits limits) = 0;
    virtual QCoro::Task<void> setPass(std::optional<QString> pass) = 0;
    // Whether setPass can set a pass phrase on this relay; screens offer the
    // pass-phrase field only then.
    virtual bool takesPass() const = 0;
    virtual ViaLink viaLink() const = 0;
    virtual std::optional<QDateTime> runningSince() const = 0;
    virtual int connections() const = 0;
    virtual std::vector<RelayActivity> activity() const = 0;
    virtual QSet<QString> circlesChosen() const = 0;
    virtual void chooseCircle(const QString &room, bool on, const QString &name) = 0;
    // The chosen circles' space rooms, by circle room.
    virtual void circleRooms(const QMap<QString, QSet<QString>> &map) = 0;
    virtual QCoro::Task<void> setGrants(std::vector<nlohmann::ordered_json> grants) = 0;
    virtual QCoro::Task<std::vector<DriveChoice>> drives() = 0;

Q_SIGNALS:
    // State, problem, limits or choices changed.
    void changed();
    void statsChanged();
};

} // namespace quorvel::relay_host
