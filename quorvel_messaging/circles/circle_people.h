#pragma once

// The rows of a circle's people list: the owner, the admins, and the
// members present now or seen by name, one row per account.

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

class Circle;
class Circles;

struct CirclePerson {
    QString id;
    QString name;                   // the shown name; may be empty
    bool owner = false;
    bool admin = false;             // holds an admin grant and is not the owner
    std::optional<QString> role;    // the name of the person's first role
    bool here = false;              // present in the circle's room now
    bool me = false;                // the signed-in user's own row
    bool operator==(const CirclePerson &) const = default;
};

// The owner first, then admins, then the others, each group by name.
std::vector<CirclePerson> circlePeople(const Circles &circles, const Circle &circle);

} // namespace quorvel
