#pragma once

// What the hosting screens ask of a relay they manage, whether it runs in
// this app or on another device.

#include "quorvel_messaging/relay_host/host_limits.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel::relay_host {

enum class HostState { off, starting, up, failed };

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
    virtual const std::optional<HostLimits> &limits() const = 0;
    virtual QCoro::Task<std::optional<HostLimits>> loadLimits() = 0;
    // None when kept, else the problem sentence.
    virtual QCoro::Task<std::optional<QString>> setLimits(HostLimits limits) = 0;
    virtual std::optional<QDateTime> runningSince() const = 0;
    virtual int connections() const = 0;

Q_SIGNALS:
    // State, problem, limits or choices changed.
    void changed();
};

} // namespace quorvel::relay_host
