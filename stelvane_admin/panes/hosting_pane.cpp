/*
 * Builds the console pane for the relay hosted on this computer. makeHostingPane gathers what the
 * shared host page needs: the ways to show and share the door's link, the circles with their
 * people, and the offers made to them. It puts that page inside a scope carrying those ways, then
 * inside a scrolling body under a head card, and last inside a navigator. Control runs inward from
 * the arguments to the page, and no state is kept here.
 */
#include "stelvane_admin/panes/hosting_pane.h"

#include "stelvane_admin/panes/hosted.h"
#include "quorvel_messaging/relay_host/host_circles.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "quorvel_screens/relay_host/host_pane.h"
#include "quorvel_screens/relay_host/host_reach.h"
#include "quorvel_screens/settings/own_sections.h"
#include "stelvane_view/scope.h"
#include "stelvane_admin/admin_frame.h"
#include "stelvane_icons/src/icon_data.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stelvane::admin {

namespace {

// The hosting content as a place of the console: its head card over the
// sections, scrolling on the console's ground (not the client's page).
QWidget *consoleHostPage(QWidget *content) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("host-page-body"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(0);
    col->addWidget(new AdminPlaceHead({.icon = stelvane::icons::lucide::hardDrive,
                                       .color = QColor(0x8F, 0xC1, 0xE3),
                                       .title = QStringLiteral("Host Relay"),
                                       .subtitle = QStringLiteral("A relay on this computer for your circles: its "
                                                                  "traffic, its storage and who may use it.")}));
    col->addWidget(content);
    // The stretch takes the spare height, so in a tall pane the card and the content stay together
    // at the top.
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("host-page-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The body follows the viewport's width. With the horizontal bar off, content must fit that
    // width, and only its height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    return scroll;
}

} // namespace

QWidget *makeHostingPane(quorvel::relay_host::ManagedRelay *host, quorvel::relay_host::RemoteRelays *remotes,
                         quorvel::Circles *circles, std::function<void(QString subject, QString text)> share,
                         std::function<std::vector<quorvel::CirclePerson>(const quorvel::Circle &)> people) {
    namespace rh = quorvel::relay_host;
    // Without a host the result is null, not an empty pane, so a caller has to check it before
    // use.
    if (!host)
        return nullptr;
    // The circles offered are counted as their people lists count them.
    if (!people && circles)
        people = [held = QPointer<quorvel::Circles>(circles)](const quorvel::Circle &circle) {
            // The QPointer turns null when the Circles object is deleted, so a count asked for
            // later gets an empty list instead of reading a dead object.
            return held ? quorvel::circlePeople(*held, circle) : std::vector<quorvel::CirclePerson>{};
        };
    // The door's rows show its QR code and share its link from here too.
    rh::ReachWays ways;
    ways.showCode = [](QWidget *context, QString address) { quorvel::settings_screens::showRelayCode(context, address); };
    ways.share = std::move(share);
    auto *reach = new stelvane::view::Scope<rh::ReachWays>(ways);
    reach->setObjectName(QStringLiteral("host-reach-ways"));
    // The people function is moved away here, so its default has to be filled in before this
    // point.
    auto circlesNow = rh::hostCirclesNow(circles, quorvel::hostingPeopleOf(std::move(people)));
    reach->setContent(rh::hostRelayPage(host, remotes, std::move(circlesNow), rh::circlesOffers(host, circles), circles));
    return new PaneNavigator(consoleHostPage(reach));
}

} // namespace stelvane::admin
