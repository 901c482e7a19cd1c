#pragma once

// What a set-up relay shows: its run state, health, figures, traffic, the
// circles it serves, its limits with editing in place, and its activity.

#include "quorvel_messaging/circles/relay_offers.h"
#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/hosting_records.h"
#include "stelvane_base/once_later.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quorvel::relay_host {

class ManagedRelay;
class RelayHost;

enum class TrafficSpan { minute, hour, day };

namespace dashboard {
// Tiles to a line for the width available.
int tileColumns(double width);
// The first of the drives that holds the limits' data.
std::optional<DriveChoice> driveFor(const std::vector<DriveChoice> &drives, const HostLimits &limits);
} // namespace dashboard

class HostRelayDashboard : public QWidget {
    Q_OBJECT
public:
    using OfferState = std::function<HostCircleState(const QString &room)>;
    HostRelayDashboard(ManagedRelay *host, std::vector<HostCircle> circles, std::function<void()> onEdit,
                       OfferState offerState, QWidget *parent = nullptr);

    TrafficSpan span() const { return _span; }
    bool editing() const { return _editing; }
    const std::optional<HostLimits> &draft() const { return _draft; }
    const std::vector<DriveChoice> &drives() const { return _drives; }
    int builds() const { return _builds; }
    // The user's circles changed.
    void setCircles(std::vector<HostCircle> circles);
    // Made again from the relay as it stands.
    void rebuild();

protected:
    bool event(QEvent *e) override;

private:
    static QCoro::Task<void> askDrives(QPointer<HostRelayDashboard> self);
    static QCoro::Task<void> saveDraft(QPointer<HostRelayDashboard> self, HostLimits draft);
    static QCoro::Task<void> goBack(QPointer<HostRelayDashboard> self, QPointer<RelayHost> shared);
    QWidget *build();
    QWidget *top();
    QWidget *awayTop(RelayHost *shared);
    QWidget *tiles();
    QWidget *traffic();
    QWidget *circlesSection();
    QList<QWidget *> limitsSections();
    QWidget *activitySection();
    QWidget *reachSection();
    QWidget *pairingSection(RelayHost *shared);
    void scheduleRebuild();

    QPointer<ManagedRelay> _host;
    std::vector<HostCircle> _circles;
    std::function<void()> _onEdit;
    OfferState _offerState;

    TrafficSpan _span = TrafficSpan::minute;
    std::optional<HostLimits> _draft;
    std::vector<DriveChoice> _drives;
    bool _editing = false;
    bool _allActivity = false;
    bool _reachOpen = false;
    bool _goingBack = false;
    // The pairing shown for this relay: the words typed (its id and a fresh
    // code) and the link copied.
    struct Pairing {
        QString words;
        QString link;
    };
    std::optional<Pairing> _pairing;

    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
    int _builds = 0;
};

} // namespace quorvel::relay_host
