#pragma once

// How the space screens name the people of a space, gather them by role
// and colour their names, so that a person reads the same everywhere in a
// space. Everything is read from the room and the services at the call.

#include <QColor>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace brisomar {
class Tokens;
}

namespace quorvel {

class Circles;
class HangoutRoom;
class Role;
class Voice;

namespace hangout_screen {

// What the naming rules read besides the room; either may be missing.
struct PeopleSources {
    const Voice *voice = nullptr;
    const Circles *circles = nullptr;
};

// The name of a person in a space; never empty, never "You".
QString _nameOf(const PeopleSources &s, const HangoutRoom &room, const QString &id);

// The circle's people of a circle's space, in the order first met.
QStringList spaceCircleMembers(const PeopleSources &s, const HangoutRoom &room);

// Role id to the ids holding it, keys and ids in the order met; banned
// people and the empty id left out.
using PeopleByRole = std::vector<std::pair<QString, QStringList>>;
PeopleByRole spacePeopleByRole(const PeopleSources &s, const HangoutRoom &room, bool withCircle = false);

// The colour of names of people holding role; none for no shown colour.
std::optional<QColor> roleInk(const brisomar::Tokens &tokens, const Role &role);

// The colour of a person's name in the chat; none for the default ink.
std::optional<QColor> spaceNameInk(const brisomar::Tokens &tokens, const PeopleSources &s, const HangoutRoom &room,
                                   const QString &id);

// 0 in the space's call, 1 present in the room, 2 away.
int presenceLevel(const PeopleSources &s, const HangoutRoom &room, const QString &id);

} // namespace hangout_screen
} // namespace quorvel
