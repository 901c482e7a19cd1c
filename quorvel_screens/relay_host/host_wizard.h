#pragma once

// Setting up relay hosting in five steps. The wizard edits copies of the
// limits and of the chosen circles; nothing reaches the relay before the
// last step's button.

#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/hosting_records.h"
#include "stelvane_base/once_later.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::relay_host {

class ManagedRelay;

namespace host_wizard {
// The limits of a relay set up for the first time.
HostLimits firstLimits();
// The limits fitted to a drive: its path, and the disk within what it holds.
HostLimits fitTo(const DriveChoice &drive, const HostLimits &limits);
} // namespace host_wizard

class HostRelayWizard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 5;
    HostRelayWizard(ManagedRelay *host, std::vector<HostCircle> circles, std::optional<HostLimits> limits,
                    std::function<void()> onDone, std::function<void()> onCancel = {}, QWidget *parent = nullptr);

    int step() const { return _step; }
    void goTo(int step);
    const HostLimits &draft() const { return _limits; }
    const QSet<QString> &chosen() const { return _chosen; }
    const std::optional<std::vector<DriveChoice>> &drives() const { return _drives; }
    bool busy() const { return _busy; }
    // Whether the last step asks for a pass phrase.
    bool asksPass() const;
    int builds() const { return _builds; }
    void rebuild();

protected:
    bool event(QEvent *e) override;

private:
    static QCoro::Task<void> askDrives(QPointer<HostRelayWizard> self);
    static QCoro::Task<void> finish(QPointer<HostRelayWizard> self);
    void setDraft(const HostLimits &limits);
    void later();
    QWidget *build();
    QWidget *head();
    QWidget *nav();
    QList<QWidget *> whatItIs();
    QList<QWidget *> storage();
    QList<QWidget *> traffic();
    QList<QWidget *> circlesStep();
    QList<QWidget *> ready();
    std::optional<DriveChoice> chosenDrive() const;

    QPointer<ManagedRelay> _host;
    std::vector<HostCircle> _circles;
    std::function<void()> _onDone, _onCancel;

    int _step = 0;
    HostLimits _limits;
    QSet<QString> _chosen;
    brisomar::BrisomarInput *_pass;
    std::optional<std::vector<DriveChoice>> _drives;
    bool _busy = false;

    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
    int _builds = 0;
    int _builtStep = -1; // the step the page on show was built for
};

} // namespace quorvel::relay_host
