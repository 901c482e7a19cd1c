#pragma once

// The user's circles as the hosting screens see them.

#include "quorvel_messaging/relay_host/hosting_records.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {
class Circle;
class Circles;
}

namespace quorvel::relay_host {

// Who a circle has, as the circle screens' people list counts them.
struct HostCirclePeople {
    int count = 0;
    QString owner;             // the owner's shown name, empty without one
    std::optional<bool> ownerIsMe; // none without an owner row
};
using HostPeopleOf = std::function<HostCirclePeople(const Circle &)>;

// One record per circle, in the order of the circle list, built fresh.
// Without people the circle model alone is counted: the owner, the admins,
// the people present and remembered, and the user.
std::vector<HostCircle> hostCirclesOf(const Circles &circles, const HostPeopleOf &people = {});
// The same, read when called, over the circles given while they last;
// none without them.
std::function<std::vector<HostCircle>()> hostCirclesNow(Circles *circles, HostPeopleOf people = {});

} // namespace quorvel::relay_host
