#pragma once

// The people of a circle as the screens show them: the owner, the admins,
// everyone present in its rooms or met in its spaces' messages and files,
// everyone whose name the device remembers for it, and the user; one row
// per account, sorted by rank and name. Built fresh on every call.

#include "quorvel_messaging/relay_host/host_circles.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

class Circle;
class CircleBlends;
class Circles;
class FilesStore;
class HangoutRoom;
class Me;
class Voice;

struct CirclePerson {
    QString id;                  // never empty
    QString name;                // the shown name
    bool owner = false;
    bool admin = false;          // a grant that verifies, not the owner
    std::optional<QString> role = {}; // the first role held, in role order
    bool here = false;           // the user, or present now
    bool me = false;
    std::optional<QString> nameHue = {}; // the hue of the first coloured role
    QString status = {};         // the activity line, empty when none
    QPointer<HangoutRoom> seenRoom = {}; // the first space room they were seen in
    QString plate = {};          // the name plate worn, empty when none
    bool operator==(const CirclePerson &) const = default;
};

// What the list is gathered from; only circles is needed.
struct CirclePeopleSources {
    QPointer<Circles> circles;
    QPointer<Voice> voice;
    QPointer<FilesStore> files;
    QPointer<CircleBlends> blends;
    QPointer<Me> me;
};

// Also keeps every space room of the circle open through the spaces service,
// and remembers the names seen for the circle: after the current event, and
// only when they change.
std::vector<CirclePerson> circlePeople(const CirclePeopleSources &from, const Circle &circle);
std::vector<CirclePerson> circlePeople(Circles &circles, const Circle &circle);

// "Someone (abcdef)": the name of a person nobody knows by name.
QString someoneNamed(const QString &id);

// Who a circle has as the hosting screens count it, from the people list:
// its length, the owner's row and whether that row is the user.
relay_host::HostPeopleOf hostingPeopleOf(std::function<std::vector<CirclePerson>(const Circle &)> people);

} // namespace quorvel
