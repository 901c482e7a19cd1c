/*
 * Stands in for a managed relay with plain fields, so a screen can be tested with no process, disk
 * or network behind it. A test sets the fields, the screen reads them through the overridden
 * getters, and its requests change the same fields and are noted in calls. The coroutines await
 * nothing, so they run to their end within the call. Two signals tell a screen to look again:
 * changed() after a request that alters the state, and statsChanged() from publish(). Fields set
 * by hand emit nothing.
 */
#pragma once

// A relay in memory for the hosting screens: every call is recorded, and the
// fixture sets what it reports.

#include "quorvel_messaging/relay_host/managed_relay.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvel::relay_host::testing {

// No Q_OBJECT of its own: the console's tests include this header too.
class ScreensRelay : public ManagedRelay {
public:
    // Kept apart from hostState so that a test can have a relay that is on but still starting, or
    // on and failed. setOn() brings the two back in line.
    bool isOn = false;
    HostState hostState = HostState::off;
    std::optional<QString> hostProblem;
    RelayStats snapshot;
    std::optional<HostLimits> stored;
    // While this is set, setLimits() answers with it and stores nothing.
    std::optional<QString> refuseLimits;
    std::optional<QDateTime> since;
    ViaLink via;
    std::vector<RelayActivity> log;
    QSet<QString> chosen;
    std::vector<DriveChoice> driveList;
    bool drivesFail = false;
    bool passTaken = true;
    // Run while the limits are stored and while hosting is switched on.
    std::function<void()> whileStoring;
    // Runs for switching off as well, before isOn has changed.
    std::function<void()> whileStarting;

    // What the screens did, in order.
    QStringList calls;
    // Holds accepted limits only; a refused request shows in calls alone.
    std::vector<HostLimits> limitsSet;
    // Empty before any call and also after a pass phrase is taken away; calls tells the two apart.
    std::optional<QString> passSet;

    bool on() const override { return isOn; }
    QCoro::Task<void> setOn(bool on) override {
        // The flag is written as a number, so switching on is recorded as "setOn 1".
        calls << QStringLiteral("setOn %1").arg(on);
        if (whileStarting)
            whileStarting();
        isOn = on;
        hostState = on ? HostState::up : HostState::off;
        // Comes after both fields are set, so a listener never sees one without the other.
        Q_EMIT changed();
        co_return;
    }
    HostState state() const override { return hostState; }
    std::optional<QString> problem() const override { return hostProblem; }
    bool setUp() const override { return stored.has_value() || isOn; }
    bool phone() const override { return false; }
    const RelayStats &stats() const override { return snapshot; }
    const std::optional<HostLimits> &limits() const override { return stored; }
    QCoro::Task<std::optional<HostLimits>> loadLimits() override {
        calls << QStringLiteral("loadLimits");
        co_return stored;
    }
    QCoro::Task<std::optional<QString>> setLimits(HostLimits limits) override {
        calls << QStringLiteral("setLimits");
        // Runs before the refusal is looked at, so the hook can still decide how this very call
        // ends.
        if (whileStoring)
            whileStoring();
        if (refuseLimits) {
            // A copy is returned and the field stays set, so each later call is refused too until
            // the test clears it.
            std::optional<QString> refused = refuseLimits;
            co_return refused;
        }
        limitsSet.push_back(limits);
        stored = limits;
        Q_EMIT changed();
        co_return std::nullopt;
    }
    // Only noted: no signal follows, and what takesPass() says does not change.
    QCoro::Task<void> setPass(std::optional<QString> pass) override {
        calls << QStringLiteral("setPass");
        passSet = pass;
        co_return;
    }
    bool takesPass() const override { return passTaken; }
    ViaLink viaLink() const override { return via; }
    std::optional<QDateTime> runningSince() const override { return since; }
    int connections() const override { return int(snapshot.connections); }
    std::vector<RelayActivity> activity() const override { return log; }
    QSet<QString> circlesChosen() const override { return chosen; }
    void chooseCircle(const QString &room, bool on, const QString &name) override {
        calls << QStringLiteral("chooseCircle %1 %2 %3").arg(room, on ? QStringLiteral("on") : QStringLiteral("off"), name);
        if (on)
            chosen.insert(room);
        else
            chosen.remove(room);
        // Sent even when the circle was already in the state asked for.
        Q_EMIT changed();
    }
    QMap<QString, QSet<QString>> roomsHanded;
    // Each map replaces the one before.
    void circleRooms(const QMap<QString, QSet<QString>> &map) override { roomsHanded = map; }
    QCoro::Task<void> setGrants(std::vector<nlohmann::ordered_json>) override { co_return; }
    QCoro::Task<std::vector<DriveChoice>> drives() override {
        calls << QStringLiteral("drives");
        // The error reaches the screen where it awaits the task, as a failed look-up would.
        if (drivesFail)
            throw std::runtime_error("no drives");
        std::vector<DriveChoice> list = driveList;
        co_return list;
    }

    // The one way here to have a screen read again after fields were set by hand.
    void publish(RelayStats s) {
        snapshot = std::move(s);
        Q_EMIT statsChanged();
    }
};

// Every field but the disk and the month keeps its default; a month of 0 sets no monthly cap.
inline HostLimits screensLimits(qint64 disk, qint64 month = 0) {
    HostLimits::Fields f;
    f.disk = disk;
    f.month = month;
    return HostLimits(f);
}

} // namespace quorvel::relay_host::testing
