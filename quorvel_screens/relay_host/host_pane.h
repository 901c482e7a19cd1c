#pragma once

// The one place where a relay is set up and watched: the set-up wizard until
// the relay is set up, its dashboard afterwards.

#include "quorvel_messaging/circles/relay_offers.h"
#include "quorvel_messaging/relay_host/hosting_records.h"
#include "quorvel_messaging/relay_host/host_circles.h"
#include "stelvane_base/once_later.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quorvel {
class Circles;
class Net;
class RelayOffers;
}

namespace quorvel::relay_host {

class ManagedRelay;
class RemoteRelays;

// How the circles' relay offers stand for a relay, and how to bring them in
// step; the circles' side gives them.
struct PaneOffers {
    std::function<HostCircleState(const ManagedRelay &relay, const QString &room)> stateOf;
    std::function<void(ManagedRelay *relay)> sync;
    // Notifies when the circles' relay state changes; may be none.
    QPointer<QObject> notifier;
    const char *signal = nullptr; // SIGNAL() of the notifier
};

class HostRelayPane : public QWidget {
    Q_OBJECT
public:
    using CirclesNow = std::function<std::vector<HostCircle>()>;
    HostRelayPane(ManagedRelay *host, CirclesNow circlesNow, PaneOffers offers = {}, QWidget *parent = nullptr);

    bool loaded() const { return _loaded; }
    bool editing() const { return _editing; }
    // The wizard or the dashboard now; none while loading.
    QWidget *shown() const { return _current; }
    int builds() const { return _builds; }
    void rebuild();

private Q_SLOTS:
    void later();

private:
    static QCoro::Task<void> load(QPointer<HostRelayPane> self);

    QPointer<ManagedRelay> _host;
    CirclesNow _circlesNow;
    PaneOffers _offers;
    bool _loaded = false;
    bool _editing = false;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
    int _builds = 0;
};

// The circles' offers of relay: what each circle made of the offer of
// relay, and bringing the offers in step with its limits and chosen circles.
// None for a relay that is neither hosted here nor paired.
PaneOffers circlesOffers(ManagedRelay *relay, RelayOffers *offers, Circles *circles);
// The same over the given circles' offers; none without circles.
PaneOffers circlesOffers(ManagedRelay *relay, Circles *circles);

// The content of the settings page "Host Relay": the pane on the hosted
// relay, the section of the separate relay app (for the relay hosted here)
// and the relays of other devices. Empty without a relay.
QWidget *hostRelayPage(ManagedRelay *host, RemoteRelays *remotes, HostRelayPane::CirclesNow circlesNow,
                       PaneOffers offers, Circles *offering = nullptr);
// The same on the network's hosted relay, once the network has started,
// for the circles given.
// people: how the circles' people are counted; none: by the circles alone.
QWidget *hostRelayPage(Net *net, Circles *circles, HostPeopleOf people = {});

} // namespace quorvel::relay_host
