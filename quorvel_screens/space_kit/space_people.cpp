/*
 * Works out who belongs to a space, under what name, role, colour and presence, from the room, its
 * roster and the circle and voice services. No result is kept between calls. The lists are
 * gathered through addOnce, which fixes their order and keeps out duplicates. Circle data is
 * reached through circleOfRoom, whose null sends a caller to its rule for a space without a
 * circle.
 */
#include "quorvel_screens/space_kit/space_people.h"

#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/spaces.h"

namespace quorvel::hangout_screen {

namespace {

// A non-null result also proves that s.circles is set, so callers test only the circle before
// using the service.
const Circle *circleOfRoom(const PeopleSources &s, const HangoutRoom &room) {
    return s.circles ? s.circles->circleOf(room.channel()) : nullptr;
}

void addOnce(QStringList &list, QSet<QString> &seen, const QString &id) {
    if (id.isEmpty() || seen.contains(id))
        return;
    seen.insert(id);
    list.append(id);
}

} // namespace

// An empty name at one step falls through to the next: the person in the room, their messages from
// the end of the list backwards, the names seen in the circle, then voice. The last resort keeps
// six characters of the id, so a1b2c3d4 becomes "Someone (a1b2c3)" and unnamed people can be told
// apart.
QString _nameOf(const PeopleSources &s, const HangoutRoom &room, const QString &id) {
    if (const HangoutPerson *present = room.person(id); present && !present->name.isEmpty())
        return present->name;
    const auto &messages = room.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->from == id && !it->name.isEmpty())
            return it->name;
    if (const Circle *circle = circleOfRoom(s, room)) {
        const auto seen = s.circles->seenIn(*circle);
        if (auto found = seen.find(id); found != seen.end() && !found->second.isEmpty())
            return found->second;
    }
    const QString told = s.voice ? s.voice->nameOf(id) : QString();
    if (told.isEmpty() || told == u"Someone")
        return QStringLiteral("Someone (") + id.left(6) + QLatin1Char(')');
    return told;
}

QStringList spaceCircleMembers(const PeopleSources &s, const HangoutRoom &room) {
    QStringList out;
    const Circle *circle = circleOfRoom(s, room);
    if (!circle)
        return out;
    QSet<QString> seen;
    for (const auto &[id, name] : s.circles->seenIn(*circle))
        addOnce(out, seen, id);
    const QSet<QString> here = s.circles->presentIn(*circle);
    // A QSet iterates in no fixed order; sorting the ids keeps the list from reshuffling between
    // calls.
    QStringList present(here.begin(), here.end());
    present.sort();
    for (const QString &id : present)
        addOnce(out, seen, id);
    return out;
}

PeopleByRole spacePeopleByRole(const PeopleSources &s, const HangoutRoom &room, bool withCircle) {
    const Roster &roster = room.roster();
    QStringList ids;
    QSet<QString> seen;
    addOnce(ids, seen, roster.ownerId());
    for (const HangoutPerson &p : room.people())
        addOnce(ids, seen, p.id);
    for (const auto &[id, role] : roster.assigned)
        addOnce(ids, seen, id);
    addOnce(ids, seen, room.me());
    if (withCircle)
        for (const QString &id : spaceCircleMembers(s, room))
            addOnce(ids, seen, id);
    PeopleByRole out;
    for (const QString &id : ids) {
        if (roster.banned.count(id))
            continue;
        const QString role = roster.roleOf(id).id;
        // Searching a vector keeps the roles in the order first met. Ids a, b, c with roles x, y,
        // x give x: a, c and then y: b; a role without a holder gets no entry.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &entry) { return entry.first == role; });
        if (it == out.end())
            out.emplace_back(role, QStringList{id});
        else
            it->second.append(id);
    }
    return out;
}

std::optional<QColor> roleInk(const brisomar::Tokens &tokens, const Role &role) {
    const auto shown = role.shownColor();
    if (!shown)
        return std::nullopt;
    return tokens.colorOf(*shown);
}

// Inside a circle the roster's role colours play no part. A hue set in the manifest wins, looked
// up under the id from sameAs before the given one; next comes a fixed red for the owner or a
// person with a grant, under either id.
std::optional<QColor> spaceNameInk(const brisomar::Tokens &tokens, const PeopleSources &s, const HangoutRoom &room,
                                   const QString &id) {
    const Circle *circle = circleOfRoom(s, room);
    if (!circle)
        return roleInk(tokens, room.roster().roleOf(id));
    const QString now = s.circles->sameAs(id);
    const CircleManifest &manifest = circle->manifest;
    auto hue = manifest.nameHueOf(now);
    if (!hue)
        hue = manifest.nameHueOf(id);
    if (hue)
        return kit::app_colors::hueSwatch(tokens, *hue);
    const QString owner = manifest.ownerId();
    for (const QString &one : {now, id})
        if ((!owner.isEmpty() && one == owner) || manifest.granted(one))
            return tokens.colorOf(QStringLiteral("#e74c3c"));
    return std::nullopt;
}

// The call is checked first, so a person in it gets 0 even when the room does not list them. The
// voice list may hold the user as "me" instead of their id, hence the second test.
int presenceLevel(const PeopleSources &s, const HangoutRoom &room, const QString &id) {
    if (s.voice) {
        const QStringList inCall = s.voice->inChannel(room.channel());
        if (inCall.contains(id) || (id == room.me() && inCall.contains(QStringLiteral("me"))))
            return 0;
    }
    // The user is here while the room is joined, though never among its people.
    return room.person(id) || (id == room.me() && room.joined()) ? 1 : 2;
}

} // namespace hangout_screen
