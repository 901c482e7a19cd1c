#include "stelvane_admin/panes/hosting_pane.h"

#include "stelvane_admin/panes/hosted.h"
#include "quorvel_messaging/relay_host/host_circles.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_messaging/relay_host/screens/host_pages.h"
#include "quorvel_messaging/relay_host/screens/host_pane.h"

namespace stelvane::admin {

QWidget *makeHostingPane(quorvel::relay_host::ManagedRelay *host, quorvel::relay_host::RemoteRelays *remotes) {
    namespace rh = quorvel::relay_host;
    if (!host)
        return nullptr;
    QWidget *content = rh::hostRelayPage(host, remotes ? remotes : &rh::RemoteRelays::instance(), &rh::hostCirclesNow,
                                         rh::circlesOffers(host));
    return new PaneNavigator(rh::remote_relay_ui::page(QStringLiteral("Host Relay"), {content}, false));
}

} // namespace stelvane::admin
