#pragma once

// A relay on another of the user's devices, seen through the same interface
// as the relay hosted here: it asks the relay for its state every 3 seconds
// and turns the screens' changes into manage requests.

#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/relay_manage.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace stelvane {
class Timer;
}

namespace quorvel::relay_host {

class RemoteRelay : public ManagedRelay {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 3000;

    using Recall = RemoteRelays::Recall;
    using Remember = RemoteRelays::Remember;

    // Starts a refresh at once and the 3-second poll.
    RemoteRelay(PairedRelay paired, std::shared_ptr<HubManageLink> link, Recall recall, Remember remember,
                QObject *parent = nullptr);
    ~RemoteRelay() override;

    const PairedRelay &paired() const { return _paired; }
    bool loaded() const { return _loaded; }

    // ManagedRelay
    bool on() const override { return _on; }
    QCoro::Task<void> setOn(bool on) override;
    HostState state() const override { return _state; }
    std::optional<QString> problem() const override { return _problem; }
    bool setUp() const override { return _limits.has_value() || _on; }
    bool phone() const override { return false; }
    const RelayStats &stats() const override { return _stats; }
    const std::optional<HostLimits> &limits() const override { return _limits; }
    QCoro::Task<std::optional<HostLimits>> loadLimits() override;
    QCoro::Task<std::optional<QString>> setLimits(HostLimits limits) override;
    // No manage request carries a pass phrase: this always fails, so that no
    // screen reports a phrase that was never set. takesPass() is false.
    QCoro::Task<void> setPass(std::optional<QString> pass) override;
    bool takesPass() const override { return false; }
    ViaLink viaLink() const override { return ViaLink{_viaKind, std::nullopt, std::nullopt}; }
    std::optional<QDateTime> runningSince() const override { return _on ? _since : std::nullopt; }
    int connections() const override { return int(_connections); }
    std::vector<RelayActivity> activity() const override { return _activity; }
    QSet<QString> circlesChosen() const override;
    void chooseCircle(const QString &room, bool on, const QString &name) override;
    void circleRooms(const QMap<QString, QSet<QString>> &) override {}
    QCoro::Task<void> setGrants(std::vector<nlohmann::ordered_json> grants) override;
    QCoro::Task<std::vector<DriveChoice>> drives() override;

    // Asks "stats" and reads the answer.
    QCoro::Task<void> refresh();
    // Reads the body of a "stats" answer; throws when a time in it is beyond
    // the range of dates.
    void readAnswer(const nlohmann::ordered_json &body);

private:
    QString _circlesKey() const;

    PairedRelay _paired;
    std::shared_ptr<HubManageLink> _link;
    Recall _recall;
    Remember _remember;
    QPointer<stelvane::Timer> _poll;
    bool _on = false;
    bool _loaded = false;
    HostState _state = HostState::starting;
    std::optional<QString> _problem;
    qint64 _connections = 0;
    std::optional<QDateTime> _since;
    ViaKind _viaKind = ViaKind::off;
    std::optional<HostLimits> _limits;
    bool _limitsLoaded = false;
    std::vector<RelayActivity> _activity;
    std::vector<DriveChoice> _drivesListed;
    std::optional<DriveChoice> _driveInUse;
    RelayStats _stats;
    std::optional<QString> _lastGrants;
};

} // namespace quorvel::relay_host
