#pragma once

// The console's place for the relay it hosts: the page "Host Relay" in a
// navigator of its own, so the pages of relays on other devices open and
// close inside the pane.

#include "quorvel_screens/circles/circle_people.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel {
class Circles;
}
namespace quorvel::relay_host {
class ManagedRelay;
class RemoteRelays;
}

namespace stelvane::admin {

// remotes: the paired relays; none: no paired relays section. circles: the
// circles the relay is offered to; none: no circles or offers. share: the
// system's share sheet (a subject and a text), for the door's link; none
// offers no sharing. people: the circle's people list, by which the circles
// offered are counted and their owners named; none: the list over the
// circles alone. The door's QR code opens over the pane.
QWidget *makeHostingPane(quorvel::relay_host::ManagedRelay *host, quorvel::relay_host::RemoteRelays *remotes = nullptr,
                         quorvel::Circles *circles = nullptr,
                         std::function<void(QString subject, QString text)> share = {},
                         std::function<std::vector<quorvel::CirclePerson>(const quorvel::Circle &)> people = {});

} // namespace stelvane::admin
