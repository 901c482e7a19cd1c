/*
 * Hands registerAdminPane a maker function per kind of place. A maker turns the home's inputs into
 * a new pane, and the space, sdk and addSdk makers return null when what they need isn't there.
 * The overview and people makers also tie their pane to followServices, which folds a burst of
 * change signals into one refresh; the other makers hook up no refresh here.
 */
#include "stelvane_admin/panes/register_panes.h"

#include "stelvane_admin/admin_panes.h"
#include "stelvane_admin/panes/circle_pane.h"
#include "stelvane_admin/panes/hosting_pane.h"
#include "stelvane_admin/panes/overview_pane.h"
#include "stelvane_admin/panes/people_pane.h"
#include "stelvane_admin/panes/sdk_panes.h"
#include "stelvane_admin/panes/space_pane.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/relay_manage.h"

#include <QTimer>

#include <memory>

namespace stelvane::admin {
namespace {

// The home makes a pane once per place; the overview and the people pane
// follow the services on their own, as the home does, once per turn.
void followServices(QWidget *pane, const AdminPaneInputs &in, std::function<void()> refresh) {
    // Shared because each connection below keeps its own copy of later: a plain bool captured by
    // value would give every copy a separate flag, and three signals in one turn would mean three
    // refreshes instead of one.
    auto pending = std::make_shared<bool>(false);
    auto later = [pane, pending, refresh] {
        if (*pending)
            return;
        *pending = true;
        // With pane as the context, the timer's call is dropped if the pane is destroyed first, so
        // refresh may hold a raw pane pointer. The flag is cleared before refresh runs, so a
        // change raised during the refresh queues another one.
        QTimer::singleShot(0, pane, [pending, refresh] {
            *pending = false;
            refresh();
        });
    };
    if (in.sources.follow)
        in.sources.follow(pane, later);
    if (in.sdk)
        QObject::connect(in.sdk.data(), &SdkSpaces::changed, pane, later);
    if (in.me)
        QObject::connect(in.me.data(), &quorvel::Me::changed, pane, later);
    if (in.net)
        QObject::connect(in.net.data(), &quorvel::Net::changed, pane, later);
}

} // namespace

void registerConsolePanes() {
    registerAdminPane(AdminKind::overview, [](const AdminPaneInputs &in) -> QWidget * {
        auto *pane = new OverviewPane(in.managed, in.own, in.choose, in.sources, in.sdk);
        // The sources are copied into the closure because it runs long after the reference in has
        // ended.
        followServices(pane, in, [pane, sources = in.sources] {
            pane->setInputs(managedCircles(sources), ownSpaces(sources));
        });
        return pane;
    });
    registerAdminPane(AdminKind::people, [](const AdminPaneInputs &in) -> QWidget * {
        auto *pane = new PeoplePane(in.managed, in.sources);
        followServices(pane, in, [pane, sources = in.sources] { pane->setCircles(managedCircles(sources)); });
        return pane;
    });
    registerAdminPane(AdminKind::circle, [](const AdminPaneInputs &in) -> QWidget * {
        return new CirclePane(in.place.id, in.sources, in.screens);
    });
    registerAdminPane(AdminKind::space, [](const AdminPaneInputs &in) -> QWidget * {
        for (const quorvel::VoiceChannel &v : in.own)
            if (v.seed == in.place.id)
                return new SpacePane(v, in.screens);
        return nullptr;
    });
    registerAdminPane(AdminKind::sdk, [](const AdminPaneInputs &in) -> QWidget * {
        // A missing service and an unknown id both end up as an empty optional, so one check
        // covers both.
        auto space = in.sdk ? in.sdk->byId(in.place.id) : std::nullopt;
        if (!space)
            return nullptr;
        auto choose = in.choose;
        return new SdkPane(*in.sdk, *space, in.screens, [choose] { choose(AdminPlace::overview()); });
    });
    registerAdminPane(AdminKind::hosting, [](const AdminPaneInputs &in) -> QWidget * {
        // The net may be null here and then no relays are passed, but screens is dereferenced
        // unchecked and must be set.
        return makeHostingPane(hostedRelayOf(in.sources, in.net),
                               in.net ? &quorvel::relay_host::RemoteRelays::on(*in.net) : nullptr, in.screens->circles,
                               in.screens->share, in.sources.people);
    });
    registerAdminPane(AdminKind::addSdk, [](const AdminPaneInputs &in) -> QWidget * {
        if (!in.sdk)
            return nullptr;
        auto choose = in.choose;
        // The new id becomes the place's id, which is what the sdk maker above looks up with byId.
        return new AddSdkPane(*in.sdk, [choose](const QString &id) { choose({id, AdminKind::sdk}); });
    });
}

} // namespace stelvane::admin
