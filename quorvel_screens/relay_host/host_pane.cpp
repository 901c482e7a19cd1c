/*
 * Keeps one slot filled with either a relay's set-up wizard or its dashboard, and puts together
 * the settings page around it. The constructor starts loading the relay's limits, and the first
 * build waits for that load to end. From then on, changes of the relay or of the circles' offers
 * go through later() to rebuild(). A rebuild first tells the relay which rooms its chosen circles
 * have, then queues a sync of the offers, and last updates or replaces the page shown. The
 * closures for the offers come from circlesOffers and share one view of the relay.
 */
#include "quorvel_screens/relay_host/host_pane.h"

#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/host_circles.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/managed_relay.h"
#include "quorvel_messaging/relay_host/offers_view.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_messaging/relay_host/remote_relay.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_dashboard.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "quorvel_screens/relay_host/host_wizard.h"
#include "stelvane_base/dev_log.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::relay_host {

HostRelayPane::HostRelayPane(ManagedRelay *host, CirclesNow circlesNow, PaneOffers offers, QWidget *parent)
    : QWidget(parent), _host(host), _circlesNow(std::move(circlesNow)), _offers(std::move(offers)) {
    setObjectName(QStringLiteral("host-pane"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_host)
        connect(_host, &ManagedRelay::changed, this, &HostRelayPane::later);
    // The signal is known only as a string at run time, so this is the string form of connect, and
    // later() has to stay a declared slot.
    if (_offers.notifier && _offers.signal)
        connect(_offers.notifier, _offers.signal, this, SLOT(later()));
    // Nobody awaits this task. Dropping it does not stop the coroutine, which may end after the
    // pane is gone.
    auto t = load(this);
    Q_UNUSED(t);
}

// Static with a guarded pointer, since the pane can be deleted while the limits load; self is
// checked again after the wait.
QCoro::Task<void> HostRelayPane::load(QPointer<HostRelayPane> self) {
    if (!self || !self->_host)
        co_return;
    try {
        auto loading = self->_host->loadLimits();
        co_await std::move(loading);
    } catch (const std::exception &e) {
        // Not shown here: the relay's own state and problem show on the screens.
        stelvane::devLog(QStringLiteral("hosting"), QStringLiteral("loading the relay's limits: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    // Reached after a failed load too, so a relay that did not answer still gets its wizard or
    // dashboard.
    self->_loaded = true;
    self->rebuild();
}

// Changes before the load ends are dropped, as load() builds from the newest state anyway.
void HostRelayPane::later() {
    if (_loaded)
        _rebuildLater.ask();
}

void HostRelayPane::rebuild() {
    if (!_host || !_loaded)
        return;
    const std::vector<HostCircle> circles = _circlesNow ? _circlesNow() : std::vector<HostCircle>{};
    const QSet<QString> chosen = _host->circlesChosen();
    QMap<QString, QSet<QString>> rooms;
    // Only circles both known and chosen are passed on: with a and b known and a and c chosen, the
    // map holds a alone.
    for (const HostCircle &c : circles)
        if (chosen.contains(c.room))
            rooms.insert(c.room, QSet<QString>(c.rooms.begin(), c.rooms.end()));
    _host->circleRooms(rooms);
    if (auto *own = qobject_cast<RelayHost *>(_host.data()))
        own->noteCircles(circles);
    const bool setUp = _host->setUp();
    if (setUp && _offers.sync) {
        QPointer<ManagedRelay> host = _host;
        auto sync = _offers.sync;
        // Runs from the event loop, after this build has returned. The pane as context cancels it
        // when the pane goes first, and the relay has its own guard.
        QTimer::singleShot(0, this, [host, sync] {
            if (host)
                sync(host);
        });
    }
    // A dashboard kept over a rebuild keeps its span, draft and open flags.
    auto *dashboard = qobject_cast<HostRelayDashboard *>(_current.data());
    // While editing, the dashboard must give way to the wizard even though the relay is set up.
    if (setUp && !_editing && dashboard) {
        dashboard->setCircles(circles);
        ++_builds;
        return;
    }
    // A wizard is never kept like the dashboard: each rebuild that gets this far makes a new page.
    retirePage(_current);
    QPointer<HostRelayPane> self = this;
    if (setUp && !_editing) {
        QPointer<ManagedRelay> host = _host;
        auto stateOf = _offers.stateOf;
        _current = new HostRelayDashboard(
            _host, circles,
            [self] {
                if (!self)
                    return;
                self->_editing = true;
                self->later();
            },
            [host, stateOf](const QString &room) {
                return host && stateOf ? stateOf(*host, room) : HostCircleState::chosen;
            });
    } else {
        // Stays empty during a first set-up, where there is no dashboard to go back to.
        std::function<void()> cancel;
        if (_editing)
            cancel = [self] {
                if (!self || !self->_editing)
                    return;
                self->_editing = false;
                self->later();
            };
        _current = new HostRelayWizard(
            _host, circles, _host->limits(),
            [self] {
                if (!self)
                    return;
                self->_editing = false;
                self->later();
            },
            cancel);
    }
    ++_builds;
    placePage(_column, _current);
}

namespace {

// The coroutine's own copy of the shared pointer keeps the view alive during the wait, as sync()
// gets only a raw pointer.
QCoro::Task<void> syncOffers(QPointer<RelayOffers> offers, std::shared_ptr<OffersView> view) {
    if (!offers)
        co_return;
    try {
        auto syncing = offers->sync(view.get());
        co_await std::move(syncing);
    } catch (const std::exception &e) {
        // Tried again on the pane's next build.
        stelvane::devLog(QStringLiteral("hosting"), QStringLiteral("the circles' relay offers: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

PaneOffers circlesOffers(ManagedRelay *relay, RelayOffers *offers, Circles *circles) {
    std::shared_ptr<OffersView> view;
    // A relay of neither kind leaves the view null, and the empty result switches off sync and
    // notifications in the pane.
    if (auto *own = qobject_cast<RelayHost *>(relay))
        view = std::make_shared<OffersView>(own);
    else if (auto *remote = qobject_cast<RemoteRelay *>(relay))
        view = std::make_shared<OffersView>(remote);
    if (!view || !offers)
        return {};
    // One view for the pane's life: the offers run once per relay at a time
    // by its address.
    QPointer<RelayOffers> held = offers;
    PaneOffers out;
    // The relay passed in is ignored in favour of the view, so the result belongs to the relay it
    // was made for and must not go to a pane on another.
    out.stateOf = [held, view](const ManagedRelay &, const QString &room) {
        return held ? held->stateOf(*view, room) : HostCircleState::chosen;
    };
    out.sync = [held, view](ManagedRelay *) {
        auto t = syncOffers(held, view);
        Q_UNUSED(t);
    };
    if (circles) {
        out.notifier = circles->relays();
        out.signal = SIGNAL(changed());
    }
    return out;
}

PaneOffers circlesOffers(ManagedRelay *relay, Circles *circles) {
    return circles ? circlesOffers(relay, &RelayOffers::of(*circles), circles) : PaneOffers{};
}

QWidget *hostRelayPage(ManagedRelay *host, RemoteRelays *remotes, HostRelayPane::CirclesNow circlesNow,
                       PaneOffers offers, Circles *offering) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("host-relay-page"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    if (!host)
        return page;
    col->setSpacing(20); // space step 5
    // circlesNow is copied because the section of other relays needs it too; offers has its last
    // use here and is moved.
    col->addWidget(new HostRelayPane(host, circlesNow, std::move(offers)));
    if (auto *own = qobject_cast<RelayHost *>(host))
        col->addWidget(new StelvaneRelaySection(own));
    if (remotes)
        col->addWidget(new RemoteRelaysSection(remotes, circlesNow, offering));
    col->addStretch(1);
    return page;
}

QWidget *hostRelayPage(Net *net, Circles *circles, HostPeopleOf people) {
    // A network that is missing or not yet started counts as no relay and gives the empty page,
    // not a null pointer.
    RelayHost *host = net && net->started() ? hostedBy(*net) : nullptr;
    if (!host)
        return hostRelayPage(nullptr, nullptr, {}, {});
    return hostRelayPage(host, &RemoteRelays::on(*net), hostCirclesNow(circles, std::move(people)),
                         circlesOffers(host, circles), circles);
}

} // namespace quorvel::relay_host
