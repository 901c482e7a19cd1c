#pragma once

// What the console shows: the circles its user manages, the stand-alone
// spaces the user owns, and the people of a set of circles. Nothing here
// is stored; every call reads the services' current state.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/circles/circle_people.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QObject;

namespace quorvel {
class Circles;
class Net;
}
namespace quorvel::relay_host {
class ManagedRelay;
}

namespace stelvane::admin {

enum class AdminKind { overview, people, circle, space, sdk, addSdk, hosting };

// The member's name ("circle"); its text form is "AdminKind." + that.
QString adminKindName(AdminKind kind);
QString adminKindText(AdminKind kind);

// What the console shows beside its sidebar. id: "" for overview, people,
// addSdk and hosting; the seed of a circle or space; the id of an SDK space.
struct AdminPlace {
    QString id;
    AdminKind kind = AdminKind::overview;
    bool operator==(const AdminPlace &) const = default;
    static AdminPlace overview() { return {}; }
    // "admin-" + the kind's name + "-" + the id: the key of its pane.
    QString paneKey() const;
};

// What the console reads of the client's services: start-up builds them on
// its circles (adminSourcesOf); tests and galleries make their own.
struct AdminSources {
    std::function<std::vector<quorvel::Circle>()> circles;
    std::function<bool(const quorvel::Circle &)> canEdit;
    std::function<bool(const quorvel::Circle &, quorvel::CirclePerm)> can;
    std::function<std::map<QString, QString>(const quorvel::Circle &)> seenIn;
    std::function<std::vector<quorvel::CirclePerson>(const quorvel::Circle &)> people;
    // The signed-in account's id (the spaces signer's), none without one.
    std::function<std::optional<QString>()> me;
    // The spaces the spaces service keeps, in its order.
    std::function<std::vector<quorvel::VoiceChannel>()> spaces;
    // Others present in the circle's control room plus this console; none
    // when the room is not open.
    std::function<std::optional<int>(const quorvel::Circle &)> presentCount;
    // The relay this console hosts (tests, galleries); without it, the one
    // of the console's network (hostedRelayOf).
    std::function<quorvel::relay_host::ManagedRelay *()> hostedRelay;
    // The circles service's steps that put a person out: a kick, and a ban
    // (or, back, its undoing).
    std::function<QCoro::Task<bool>(quorvel::Circle, QString)> kick;
    std::function<QCoro::Task<bool>(quorvel::Circle, QString, bool back)> remove;
    // Calls changed, in context, whenever what the above read may have
    // changed; none: nothing to follow.
    std::function<void(QObject *context, std::function<void()> changed)> follow;
};

// The sources on the circles service and the spaces kept in its settings;
// people are gathered from what people gives (the spaces, their files, the
// user's wear), or from the circles alone when it is empty.
AdminSources adminSourcesOf(quorvel::Circles &circles, std::function<quorvel::CirclePeopleSources()> people = {});

// The relay this console hosts: the sources' own when they have one, else
// the one the network holds once it has started; none before.
quorvel::relay_host::ManagedRelay *hostedRelayOf(const AdminSources &sources, quorvel::Net *net);

struct AdminMembership {
    quorvel::Circle circle;
    quorvel::CirclePerson person;
};

// One person across the circles given to peopleOf.
struct AdminPerson {
    QString id;
    QString name; // never empty once peopleOf has finished
    std::vector<AdminMembership> memberships;
    std::vector<quorvel::Circle> bannedFrom;

    bool here() const;
    // The circles of the memberships, not banned from, in which the user may
    // remove the person.
    std::vector<quorvel::Circle> bannable(const AdminSources &sources) const;
};

std::vector<quorvel::Circle> managedCircles(const AdminSources &sources);
std::vector<quorvel::VoiceChannel> ownSpaces(const AdminSources &sources);
std::vector<AdminPerson> peopleOf(const std::vector<quorvel::Circle> &circles, const AdminSources &sources);
bool personMatches(const AdminPerson &person, const QString &text);

} // namespace stelvane::admin
